/*
 * Hashes bytes in memory with one call, or a file in pieces of 64 KiB, and writes the digest as
 * hex. The path form opens the file and hands its descriptor to the descriptor form, which does
 * the reading.
 */
#include "common/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

std::string hex_of(const unsigned char* digest, unsigned int size) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return hex_of(digest, size);
}

std::optional<std::string> file_sha256_hex(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The descriptor form leaves `fd` open, so it is closed here whether or not the hashing worked.
  std::optional<std::string> digest = descriptor_sha256_hex(fd);
  ::close(fd);
  return digest;
}

std::optional<std::string> descriptor_sha256_hex(int fd) {
  // An installer can be large: it is hashed in pieces, never held whole.
  Context ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  char buf[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buf, sizeof buf, at);
    // A signal can interrupt the read before a byte arrives; `at` has not moved, so the same
    // offset is read again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(got)) != 1) return std::nullopt;
    // A read may give fewer bytes than asked for, so the offset moves by what came.
    at += got;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return std::nullopt;
  return hex_of(digest, size);
}
