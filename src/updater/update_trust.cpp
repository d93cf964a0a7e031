/*
 * Checks download addresses, version numbers and signed manifests, answering from the arguments
 * alone without touching disk or network. The address and version checks work on plain text and
 * answer false for malformed input. read_signed_manifest passes the raw manifest text to
 * verify_ed25519, and parses it and fills a SignedManifest after the signature has matched.
 * Nothing is remembered between calls.
 */
#include "updater/update_trust.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/json_depth.h"
#include "common/json_int.h"
#include "common/text.h"

namespace {

// The cast to unsigned char in the loop keeps UTF-8 bytes above 0x7F from turning negative and
// counting as control characters.
bool has_space_or_control(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Strict base64 (standard alphabet, padding required), to exactly `size` bytes.
std::optional<std::vector<unsigned char>> base64_bytes(std::string_view text, size_t size) {
  // EVP_DecodeBlock skips white space at the ends by itself, so white space is refused here to
  // stay strict. The 1024 limit also keeps the size well within the int that the decoder takes.
  if (text.empty() || text.size() % 4 != 0 || text.size() > 1024 || has_space_or_control(text)) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t padding = 0;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so it is taken off again. A 32-byte key
  // is 44 characters with one '=': 33 decoded bytes less 1. A 64-byte signature is 88 characters
  // with two: 66 less 2.
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) ++padding;
  const size_t length = static_cast<size_t>(n) - padding;
  if (length != size) return std::nullopt;
  out.resize(length);
  return out;
}

// The dotted decimal parts, none when a part is empty or not all digits.
std::optional<std::vector<uint64_t>> version_parts(std::string_view version) {
  std::vector<uint64_t> parts;
  size_t pos = 0;
  for (;;) {
    const size_t dot = version.find('.', pos);
    const std::string_view part =
        version.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    uint64_t value = 0;
    // The '+' is refused before parse_u64 sees it, so "+1" is no version part whatever that parser
    // accepts. A trailing dot as in "1." leaves an empty last part and fails here too.
    if (part.empty() || part.front() == '+' || !parse_u64(part, value)) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) return parts;
    pos = dot + 1;
  }
}

}  // namespace

bool is_file_address(std::string_view address) { return ascii_starts_with_nocase(address, "file://"); }

// For https the host may be any name; for plain http the authority is split into host and port,
// and the host must equal one of three loopback names. Comparing the whole host keeps
// "localhost.example" out.
bool safe_download_address(std::string_view address) {
  if (has_space_or_control(address)) return false;
  bool https = ascii_starts_with_nocase(address, "https://");
  if (!https && !ascii_starts_with_nocase(address, "http://")) return false;
  const std::string_view rest = address.substr(https ? 8 : 7);
  // The authority ends at the first '/', '?' or '#', so an '@' later in the path or query is not
  // taken for a user part.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A user part makes what a reader takes for the host something else.
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      authority.find('\\') != std::string_view::npos) {
    return false;
  }
  if (https) return authority.front() != ':';
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host holds colons itself, so its port is looked for after the bracket: "[::1]:8080"
  // gives host "[::1]" and port ":8080".
  if (host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  if (!port.empty()) {
    uint64_t number = 0;
    // The port still carries its colon here, which refuses text stuck to the bracket, as in
    // "[::1]8080", and a colon with no digits after it.
    if (port.front() != ':' || port.size() < 2 || port[1] == '+' || !parse_u64(port.substr(1), number) ||
        number > 65535) {
      return false;
    }
  }
  const std::string lower = ascii_lower(host);
  return lower == "127.0.0.1" || lower == "localhost" || lower == "[::1]";
}

bool version_newer(std::string_view offered, std::string_view current) {
  auto a = version_parts(offered);
  auto b = version_parts(current);
  if (!a || !b) return false;
  // Vector comparison ranks a shorter vector below a longer one with the same start, so both are
  // padded with zeros first: "1.2" against "1.2.0" is then equal, not older. Parts compare as
  // numbers, so "0.0.10" is newer than "0.0.9".
  a->resize(std::max(a->size(), b->size()), 0);
  b->resize(a->size(), 0);
  return *a > *b;
}

// Decodes both texts to their exact sizes, then runs OpenSSL's one-shot verification over the
// whole message. Every failure returns an error, so a caller need only test the status.
Status verify_ed25519(std::string_view public_key_base64, std::string_view signature_base64,
                      std::string_view message) {
  const auto key_bytes = base64_bytes(public_key_base64, 32);
  if (!key_bytes) return make_error("the publisher key is not a base64 Ed25519 public key");
  const auto signature = base64_bytes(signature_base64, 64);
  if (!signature) return make_error("the update has no readable signature");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_bytes->data(), key_bytes->size()), &EVP_PKEY_free);
  if (!key) return make_error("the publisher key is not a base64 Ed25519 public key");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // named here.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return make_error("the signature cannot be checked");
  }
  const int verified = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                                        reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // EVP_DigestVerify returns 1 for a match, 0 for a mismatch and may return a negative number on
  // other errors, so a test for non-zero would accept an error as a match.
  if (verified != 1) return make_error("the update's signature does not match the publisher key");
  return ok_status();
}

namespace {

// Takes lower case alone; read_signed_manifest lowers the text first, so a manifest with
// upper-case digits still passes.
bool lower_hex_64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Result<SignedManifest> read_signed_manifest(std::string_view public_key_base64, std::string_view manifest_text,
                                            std::string_view signature_base64) {
  if (manifest_text.empty()) return make_error("the update has no signed manifest");
  // The signature covers the exact bytes, so the text is verified as received; parsing and writing
  // it out again could change spacing or member order and break the match.
  const Status signed_by = verify_ed25519(public_key_base64, signature_base64, manifest_text);
  if (!signed_by) return make_error(signed_by.error());
  // Signed by the publisher, but still read as carefully as any outside text.
  const nlohmann::json doc = parse_json_bounded(manifest_text).value;
  if (!doc.is_object()) return make_error("the signed manifest is not a JSON object");
  SignedManifest m;
  // Gives false for a missing, non-text or empty member and leaves `out` untouched then.
  auto text = [&](const char* key, std::string& out) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return false;
    out = it->get<std::string>();
    return true;
  };
  const auto size = doc.find("size");
  const std::optional<int64_t> bytes = size == doc.end() ? std::nullopt : json_int64(*size);
  if (!text("channel", m.channel) || !text("file", m.file) || !text("sha256", m.sha256) ||
      !text("version", m.version) || !bytes || *bytes < 0) {
    return make_error("the signed manifest lacks its channel, file, sha256, size or version");
  }
  m.sha256 = ascii_lower(m.sha256);
  if (!lower_hex_64(m.sha256)) return make_error("the signed manifest's sha256 is not a SHA-256");
  // Negative sizes were refused above, so this cast cannot turn -1 into a huge size.
  m.size = static_cast<uint64_t>(*bytes);
  return m;
}

std::string address_file_name(std::string_view address) {
  const std::string_view path = address.substr(0, address.find_first_of("?#"));
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
