// The legacy installer update: a feed manifest {version, url, sha256, manifest,
// manifest_signature} says what is offered, the last two being the publisher's signed
// manifest of the installer, passed on for the shell to check; the download copies the
// file in steps, checks its digest and leaves it executable. `sign-update` writes such a
// feed manifest for the demo installer, signed with the Ed25519 private key named by
// `--key`: this core holds no key of its own.

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "files.h"
#include "tool_table.h"

namespace fs = std::filesystem;

namespace core_sim {

namespace {

constexpr int kCopySteps = 10;

std::string base64(const unsigned char* bytes, size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// The base64 Ed25519 signature of the bytes with the private key in the PEM file `key_file`,
// or why it cannot sign.
std::pair<std::string, std::string> ed25519_signature(const std::filesystem::path& key_file, std::string_view bytes) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(key_file.c_str(), "r"), &BIO_free);
  if (!in) return {{}, "the key " + key_file.string() + " cannot be read"};
  // A key under a passphrase is refused rather than asked for: this runs unattended.
  pem_password_cb* no_passphrase = [](char*, int, int, void*) { return -1; };
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(in.get(), nullptr, no_passphrase, nullptr),
                                                          &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    return {{}, "the key " + key_file.string() + " is not an Ed25519 private key (PEM)"};
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char sig[64];
  size_t size = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    return {{}, "the key cannot sign"};
  }
  return {base64(sig, size), {}};
}

json check_update(const ToolCall& call, const ToolIo& io) {
  const std::string address = tool_option(call, "manifest");
  if (address.find_first_not_of(" \t") == std::string::npos) return job_failed("no address");
  const auto path = file_address(address);
  if (!path) return job_failed("this core cannot download updates");
  io.say({{"stage", "check"}, {"pct", 0}});
  const auto text = read_file(*path);
  const auto manifest = text ? parse_json_text(*text) : std::nullopt;
  if (!manifest || !manifest->is_object()) return job_failed("the manifest cannot be read");
  const std::string version = text_of(*manifest, "version");
  if (version.empty()) return job_failed("the manifest names no version");
  json answer = {{"available", version_newer(version, tool_option(call, "current"))},
                 {"version", version},
                 {"url", text_of(*manifest, "url")},
                 {"sha256", text_of(*manifest, "sha256")}};
  // The publisher's signed manifest, passed on as it is for the shell to check.
  for (const char* key : {"manifest", "manifest_signature"}) {
    if (const std::string text = text_of(*manifest, key); !text.empty()) answer[key] = text;
  }
  return job_done(true, std::move(answer));
}

// Writes a feed manifest offering `--file` as `--version` of `--channel` (beta), at
// `--url` (the file's own file:// address), to `--out`, signed with `--key`.
json sign_update(const ToolCall& call) {
  const std::filesystem::path file = tool_option(call, "file");
  const std::string version = tool_option(call, "version");
  const std::string out = tool_option(call, "out");
  const std::filesystem::path key = tool_option(call, "key");
  if (key.empty()) {
    return job_failed("--key is needed: the Ed25519 private key (PEM) to sign with, such as the build's "
                      "update-key/update-signing-key.pem");
  }
  if (file.empty() || version.empty() || out.empty()) return job_failed("--file, --version and --out are needed");
  const auto bytes = read_file(file);
  if (!bytes) return job_failed("the file cannot be read");
  const std::string channel = tool_option(call, "channel").empty() ? "beta" : tool_option(call, "channel");
  std::string url = tool_option(call, "url");
  if (url.empty()) url = "file://" + std::filesystem::absolute(file).lexically_normal().string();
  const std::string digest = sha256_hex(*bytes);
  const std::string signed_text = json{{"channel", channel},
                                       {"file", file.filename().string()},
                                       {"sha256", digest},
                                       {"size", bytes->size()},
                                       {"version", version}}
                                      .dump();
  const auto [signature, why] = ed25519_signature(key, signed_text);
  if (signature.empty()) return job_failed(why);
  const json feed = {{"manifest", signed_text},
                     {"manifest_signature", signature},
                     {"sha256", digest},
                     {"url", url},
                     {"version", version}};
  if (!write_file_replacing(out, feed.dump())) return job_failed("the manifest cannot be written");
  return job_done(true, feed);
}

// The download's part file, made new: a link or file planted at its name is taken away,
// never followed, written through or given the installer's rights.
int open_new_part(const fs::path& part) {
  if (::unlink(part.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
}

bool write_all(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

json get_update(const ToolCall& call, const ToolIo& io) {
  const auto source = file_address(tool_option(call, "url"));
  if (!source) return job_failed("this core cannot download updates");
  const std::string out = tool_option(call, "out");
  if (out.empty()) return job_failed("no destination");
  const auto bytes = read_file(*source);
  if (!bytes) return job_failed("the file cannot be read");
  fs::path tmp = out;
  tmp += ".part";
  std::error_code ec;
  if (create_private_dirs(tmp.parent_path())) return job_failed("the file cannot be written");
  const int fd = open_new_part(tmp);
  if (fd < 0) return job_failed("the file cannot be written");
  bool written = true;
  const size_t step = bytes->size() / kCopySteps + 1;
  for (size_t done = 0; written && done < bytes->size(); done += step) {
    written = write_all(fd, std::string_view(*bytes).substr(done, std::min(step, bytes->size() - done)));
    io.say({{"stage", "download"}, {"pct", static_cast<int>(std::min(done + step, bytes->size()) * 100 / bytes->size())}});
  }
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (!written) {
    fs::remove(tmp, ec);
    return job_failed("the file cannot be written");
  }
  std::string expected = tool_option(call, "sha256");
  for (char& c : expected) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (sha256_hex(*bytes) != expected) {
    fs::remove(tmp, ec);
    return job_failed("checksum");
  }
  io.say({{"stage", "install"}, {"pct", 100}});
  fs::rename(tmp, out, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return job_failed("the file cannot be written");
  }
  return job_done(true, {{"file", out}});
}

}  // namespace

void add_update_ops(ToolTable& table) {
  table.push_back({"check-update", "", false,
                   [](const ToolCall& call, const json&, const ToolIo& io) { return check_update(call, io); }});
  table.push_back({"get-update", "", false,
                   [](const ToolCall& call, const json&, const ToolIo& io) { return get_update(call, io); }});
  table.push_back({"sign-update", "", false,
                   [](const ToolCall& call, const json&, const ToolIo&) { return sign_update(call); }});
}

}  // namespace core_sim
