/*
 * Reads whole files, parses JSON text and replaces files on disk by way of a temporary file in the
 * same folder. JSON text loses its byte-order mark and has its depth counted before the parser
 * sees it; failures come back as empty optionals, error codes or a Status. A write tries to make
 * missing folders, then writes, flushes and closes the temporary file and renames it last, so the
 * target name never points at a half-written file.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace core_sim {

int64_t unix_ms_now() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}

std::string dump_compact(const json& value) {
  // Indent -1 keeps the text on one line; the replace handler turns invalid UTF-8 into U+FFFD
  // where the default one would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

std::string_view strip_bom(std::string_view bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.remove_prefix(3);
  }
  return bytes;
}

namespace {

// Whether objects and arrays nest deeper than `limit` anywhere in the text, counted on
// the bytes outside strings without building anything.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The byte after a backslash is passed over, so an escaped quote does not end the string and
      // brackets after it stay uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[1]]" passes and "[[[" returns true at its third bracket.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<json> parse_json_text(std::string_view bytes) {
  bytes = strip_bom(bytes);
  // Copying or writing a value recurses once per level: a deep text from outside would
  // overflow the stack, so it counts as not JSON.
  if (nests_deeper_than(bytes, kMaxJsonDepth)) return std::nullopt;
  // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
  json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

std::error_code create_private_dirs(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::is_directory(dir, ec)) return {};
  const fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    // Parents come first because mkdir makes one level only.
    if (std::error_code up = create_private_dirs(parent)) return up;
  }
  // EEXIST may mean another process made the folder in between; the next check settles whether the
  // name is a folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  if (!fs::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

Status write_file_replacing(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) (void)create_private_dirs(path.parent_path());
  // A name taken by anything (a stale file, a planted link) is passed over for another.
  std::random_device random;
  for (int attempt = 0; attempt < 32; ++attempt) {
    char tag[17];
    // Two 32-bit draws fill the 16 hex digits; tag has one more byte for the closing zero.
    const uint64_t value = (static_cast<uint64_t>(random()) << 32) ^ random();
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(value));
    fs::path tmp = path;
    tmp += "." + std::to_string(::getpid()) + "." + tag + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == ELOOP) continue;
      return Error{"could not write " + tmp.string()};
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write may take only part of the bytes, so the loop goes on from done; a return of zero
      // counts as failure, or it could spin forever.
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (!ok) {
      fs::remove(tmp, ec);
      return Error{"could not write " + tmp.string()};
    }
    fs::rename(tmp, path, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(tmp, ignored);
      return Error{"could not replace " + path.string() + ": " + ec.message()};
    }
    return Done{};
  }
  return Error{"could not write beside " + path.string() + ": no free temporary name"};
}

bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.size() > 512) return false;
  size_t start = 0;
  // The loop also runs when start equals the size, so "a/" is refused for its empty second
  // segment, while "a/b.txt" passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg.front() == '.') return false;
    for (char c : seg) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
      if (!ok) return false;
    }
    start = end + 1;
    if (end == path.size()) break;
  }
  return true;
}

}  // namespace core_sim
