/*
 * Finds a car make's logo on disk and returns it as a data URL, with a trace of what was tried. A
 * make is first reduced to a key by normalize_make_key, and the file must be named after that key
 * with the extension svg or png. lookup_logo tries the main folder, then its subfolders, then the
 * application's own logos folder, and passes each to load_logo_data_url; list_logos applies the
 * same file checks to count what the main folder offers. The one state kept between calls is
 * LogoLogBudget, which limits the log lines.
 */
#include "logos/logos.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "common/text.h"

namespace {

constexpr uint64_t kMaxLogoBytes = 524288;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every three bytes begun: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts matter where char is signed: a byte from 0x80 up would otherwise spread
    // its sign over the other bits.
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over and are padded to four characters: the single byte "M" becomes
  // "TQ==".
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool svg_usable(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return false;
  std::string_view rest = bytes;
  // Skips byte-order marks and white space in whatever order they come, so the tag test below sees
  // the first real character.
  for (;;) {
    if (starts_with(rest, "\xEF\xBB\xBF")) {
      rest.remove_prefix(3);
    } else if (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
      rest.remove_prefix(1);
    } else {
      break;
    }
  }
  const std::string low = ascii_lower(rest);
  const bool opens = starts_with(low, "<svg") || starts_with(low, "<?xml") || starts_with(low, "<!--") ||
                     starts_with(low, "<!doctype svg");
  // An XML declaration or a comment may come first, but an svg tag has to follow somewhere.
  if (!opens || low.find("<svg") == std::string::npos) return false;
  // A plain search through the lower-cased text, so entries must be in lower case. A file that
  // merely mentions one of them in a comment is refused too.
  for (const char* bad : {"<script", "foreignobject", " onload", " onerror", "javascript:"}) {
    if (low.find(bad) != std::string::npos) return false;
  }
  return true;
}

bool png_usable(std::string_view bytes) {
  // Only the signature and the length are looked at; the picture is not decoded.
  return bytes.size() > 24 && starts_with(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace

std::filesystem::path logos_dir(const std::filesystem::path& app_dir, const platform::EnvLookup& env) {
  // The first variable that is set and not empty decides, whether or not its folder exists.
  if (auto v = env("OMBRIK_LOGOS_DIR"); v && !v->empty()) return *v;
  if (auto v = env("APPDATA"); v && !v->empty()) return std::filesystem::path(*v) / "Ombrik-Beta" / "logos";
  return app_dir / "logos";
}

std::filesystem::path logos_dir(const std::filesystem::path& app_dir) {
  return logos_dir(app_dir, platform::process_env());
}

// Keeps ASCII letters and digits, lower-cased, and turns each run of anything else between them
// into one underscore: " Foo -- Bar!" becomes "foo_bar". A result normalizes to itself, which the
// lookups use to test whether a key is already normal.
std::string normalize_make_key(std::string_view make) {
  std::string out;
  bool gap = false;
  size_t pos = 0;
  while (pos < make.size()) {
    int32_t cp = next_code_point(make, pos);
    // Full lower-casing maps two code points outside ASCII onto kept letters.
    if (cp == 0x0130) cp = 'i';
    if (cp == 0x212A) cp = 'k';
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    const bool kept = (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9');
    if (!kept) {
      // The underscore is only noted here and written before the next kept character, so none
      // appears at the start or the end.
      gap = !out.empty();
      continue;
    }
    if (gap) out += '_';
    gap = false;
    out += static_cast<char>(cp);
  }
  // The cut can fall just behind an underscore, which is why trailing ones are removed afterwards.
  if (out.size() > 40) out.resize(40);
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

namespace {

enum class Check { missing, bad_size, unreadable, invalid, usable };

// The checks of one file; the bytes are kept only when asked for.
Check check_logo_file(const std::filesystem::path& file, bool svg, std::string* bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) return Check::missing;
  // The size is asked only of a regular file, so a folder with a logo's name ends as bad_size.
  const uint64_t size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(file, ec) : 0;
  if (!std::filesystem::is_regular_file(status) || ec || size < 1 || size > kMaxLogoBytes) return Check::bad_size;
  // The limit is given again because the file may have grown since its size was read.
  FileRead read = read_app_file(file, kMaxLogoBytes);
  if (!read.ok()) return Check::unreadable;
  if (!(svg ? svg_usable(read.bytes) : png_usable(read.bytes))) return Check::invalid;
  if (bytes) *bytes = std::move(read.bytes);
  return Check::usable;
}

// The order is the preference: a usable SVG wins over a PNG of the same make.
const char* const kExtensions[] = {"svg", "png"};

}  // namespace

LogoLoad load_logo_data_url(const std::filesystem::path& folder, std::string_view key) {
  LogoLoad out;
  // The key becomes part of a file name. Demanding its normal form leaves only a-z, 0-9 and "_",
  // so no dot or separator can lead out of the folder; "Foo" is refused as well.
  if (key.empty() || normalize_make_key(key) != key) {
    out.trace = "refused: not a normalized make key";
    return out;
  }
  for (const char* ext : kExtensions) {
    const std::filesystem::path file = folder / (std::string(key) + "." + ext);
    if (!out.trace.empty()) out.trace += "; ";
    out.trace += file.string() + ": ";
    const bool svg = std::string_view(ext) == "svg";
    std::string bytes;
    // Each `continue` goes on to the next extension of the outer loop; only a usable file breaks
    // out of the switch and reaches the code below.
    switch (check_logo_file(file, svg, &bytes)) {
      case Check::missing: out.trace += "missing"; continue;
      case Check::bad_size: out.trace += "unusable size or not a file"; continue;
      case Check::unreadable: out.trace += "unreadable"; continue;
      case Check::invalid: out.trace += std::string("not a valid ") + ext; continue;
      case Check::usable: break;
    }
    out.trace += "used";
    out.data_url = std::string("data:") + (svg ? "image/svg+xml" : "image/png") + ";base64," + base64(bytes);
    return out;
  }
  return out;
}

LogoList list_logos(const std::filesystem::path& folder) {
  LogoList out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return out;
  out.listed = true;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // An error in mid-walk ends the list but keeps the keys found so far.
    if (ec) break;
    const std::string file = it->path().filename().string();
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= file.size()) continue;
    const std::string stem = file.substr(0, dot);
    const std::string ext = ascii_lower(file.substr(dot + 1));
    if (!is_valid_utf8(file) || (ext != "svg" && ext != "png")) continue;
    // Skips names a lookup could not ask for, and the second file of a make already listed.
    if (normalize_make_key(stem) != stem || out.keys.count(stem)) continue;
    // The same order as a lookup: the SVG first, then the PNG.
    for (const char* e : kExtensions) {
      // Tests the name a lookup would build, not the entry just read, so a key is listed only when
      // a lookup in this folder would find its logo.
      if (check_logo_file(folder / (stem + "." + e), std::string_view(e) == "svg", nullptr) == Check::usable) {
        out.keys.insert(stem);
        break;
      }
    }
  }
  return out;
}

bool LogoLogBudget::first_time(const std::string& key, bool found) {
  std::lock_guard<std::mutex> hold(lock_);
  auto pair = std::make_pair(key, found);
  // Found and not found are separate pairs, so a make whose logo turns up later is logged once
  // more. Once kMaxPairs are held, new pairs are not logged.
  if (pairs_.count(pair) || pairs_.size() >= kMaxPairs) return false;
  pairs_.insert(std::move(pair));
  return true;
}

LogoLogBudget& LogoLogBudget::process() {
  static LogoLogBudget budget;
  return budget;
}

LogoLoad lookup_logo(const std::filesystem::path& app_dir, std::string_view key, const applog::Log* log,
                     const platform::EnvLookup& env, LogoLogBudget& budget) {
  const std::filesystem::path dir = logos_dir(app_dir, env);
  LogoLoad out = load_logo_data_url(dir, key);
  // A refused key would be refused in every other folder too, so the wider search is skipped.
  const bool refused = key.empty() || normalize_make_key(key) != key;
  if (!out.data_url && !refused) {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // A separate error code, so one entry that cannot be examined does not end the walk.
      std::error_code kind;
      if (it->is_directory(kind) && !kind) folders.push_back(it->path());
    }
    // Directory order is unspecified; sorting before the cut to eight makes the same folders, and
    // the same winner, come up each time.
    std::sort(folders.begin(), folders.end());
    if (folders.size() > 8) folders.resize(8);
    const std::filesystem::path own = app_dir / "logos";
    // Added after the cut, so it is tried however many subfolders there are, unless it is the main
    // folder already searched.
    if (own.lexically_normal() != dir.lexically_normal()) folders.push_back(own);
    std::string traces = out.trace;
    for (const auto& folder : folders) {
      LogoLoad one = load_logo_data_url(folder, key);
      if (one.data_url) {
        // The trace of the successful folder replaces the collected one; the full list is kept
        // only when nothing was found.
        out = std::move(one);
        break;
      }
      traces += "; " + one.trace;
    }
    if (!out.data_url) out.trace = traces;
  }
  const bool found = out.data_url.has_value();
  if (log) {
    // The make comes from a page: logged and remembered cut.
    std::string make = applog::cut_page_text(key);
    // Long keys that are equal after the cut share one place in the budget.
    if (budget.first_time(make, found)) {
      applog::log_info(*log, "logo_lookup", {{"make", make}, {"found", found}, {"tried", out.trace}});
    }
  }
  return out;
}

LogoLoad lookup_logo(const std::filesystem::path& app_dir, std::string_view key, const applog::Log* log) {
  return lookup_logo(app_dir, key, log, platform::process_env(), LogoLogBudget::process());
}

std::string logo_pack_info(const std::filesystem::path& app_dir, const platform::EnvLookup& env) {
  const std::filesystem::path dir = logos_dir(app_dir, env);
  const LogoList list = list_logos(dir);
  // The count is of makes, not files, and covers the main folder alone; `exists` is false also
  // when the folder is there but could not be opened.
  nlohmann::json out = {{"count", list.keys.size()}, {"dir", dir.string()}, {"exists", list.listed}};
  return out.dump();
}

std::string logo_pack_info(const std::filesystem::path& app_dir) {
  return logo_pack_info(app_dir, platform::process_env());
}
