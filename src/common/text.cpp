/*
 * Decodes and encodes UTF-8, parses strict decimal numbers and tests a few plain-text forms.
 * next_code_point is the core: the validity check, the lossy copy and the control filter walk a
 * text with it, and since it moves on even at a broken byte, those walks end. The number parsers
 * share one digit loop, which is told the largest magnitude allowed. The functions that return a
 * string_view point into the caller's bytes, which must outlive the result.
 */
#include "common/text.h"

#include <algorithm>
#include <limits>

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}
}  // namespace

std::string_view strip_utf8_bom(std::string_view bytes) {
  if (bytes.substr(0, 3) == kBom) bytes.remove_prefix(3);
  return bytes;
}

std::string_view strip_all_utf8_boms(std::string_view bytes) {
  while (bytes.substr(0, 3) == kBom) bytes.remove_prefix(3);
  return bytes;
}

int32_t next_code_point(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(pos);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  int len;
  uint32_t cp;
  uint32_t min;
  // C0 and C1 could only begin overlong forms of ASCII, and F5 and up would pass U+10FFFF, so
  // these leads fall to the last branch together with stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  // The full length is checked before the continuation bytes are read, so the loop below stays
  // inside the text.
  if (pos + len > s.size()) {
    ++pos;
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    const unsigned char cc = byte(pos + i);
    if ((cc & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Well-formed bytes can still spell a forbidden value: E0 80 80 gives 0, below the three-byte
  // minimum of 0x800; ED A0 80 gives the surrogate U+D800; F4 90 80 80 gives U+110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += len;
  return static_cast<int32_t>(cp);
}

bool is_valid_utf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (next_code_point(bytes, pos) < 0) return false;
  }
  return true;
}

// Encodes without checking, so the caller must pass a code point up to U+10FFFF that is not a
// surrogate.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {
bool parse_digits(std::string_view text, uint64_t limit, uint64_t& out) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const uint64_t d = static_cast<uint64_t>(ch - '0');
    // Tests v * 10 + d > limit without computing it, since that could wrap. With the limit
    // 9223372036854775807, a last digit 8 after 922337203685477580 is refused because (limit - 8)
    // / 10 is 922337203685477579; a 7 still fits. The limit must be at least 9, or limit - d would
    // wrap.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Written only on success, so a refused text leaves the caller's value as it was.
  out = v;
  return true;
}
}  // namespace

bool parse_u64(std::string_view text, uint64_t& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_digits(text, std::numeric_limits<uint64_t>::max(), out);
}

bool parse_i64(std::string_view text, int64_t& out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The negative side reaches one further: -9223372036854775808 is accepted, +9223372036854775808
  // is not.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude;
  if (!parse_digits(text, limit, magnitude)) return false;
  // Negated while unsigned: for 2^63 this gives 2^63 again, which converts to the lowest int64_t,
  // whereas negating a signed value of that size would overflow.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

namespace {

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

bool ascii_starts_with_nocase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower_char(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

size_t utf8_char_length(std::string_view text, size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  const size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  size_t len = 1;
  while (len < want && pos + len < text.size() && (static_cast<unsigned char>(text[pos + len]) & 0xC0) == 0x80) ++len;
  return len;
}

std::string without_controls(std::string_view raw, size_t max_chars) {
  std::string out;
  size_t chars = 0, pos = 0;
  while (pos < raw.size() && chars < max_chars) {
    const size_t at = pos;
    const int32_t cp = next_code_point(raw, pos);
    // C0, DEL and C1 (U+0080..U+009F) go.
    if (cp >= 0 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) continue;
    // A byte that starts no character is replaced, never kept: kept, it could join the
    // bytes around a dropped control into a new character (C2 01 85 into U+0085).
    if (cp < 0) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(raw.substr(at, pos - at));
    }
    // Dropped controls do not reach this count, so they use up none of `max_chars`.
    ++chars;
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const int32_t cp = next_code_point(bytes, pos);
    append_utf8(out, cp < 0 ? 0xFFFD : static_cast<uint32_t>(cp));
  }
  return out;
}

bool is_base64_data_url(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (const std::string_view prefix : prefixes) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    const std::string_view payload = text.substr(prefix.size());
    // The first prefix that matches decides; later ones are not tried even when this payload
    // fails.
    return !payload.empty() && std::all_of(payload.begin(), payload.end(), base64_char);
  }
  return false;
}

std::optional<std::string_view> loopback_address_rest(std::string_view url) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = url.substr(prefix.size());
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // Counting the digits first keeps out the '+' that parse_u64 would take, and refuses a run of
  // six even when leading zeros make its value small.
  if (digits < 1 || digits > 5) return std::nullopt;
  uint64_t port = 0;
  if (!parse_u64(rest.substr(0, digits), port) || port < 1 || port > 65535) return std::nullopt;
  const std::string_view after = rest.substr(digits);
  if (!after.empty() && after.front() != '/' && after.front() != '?') return std::nullopt;
  return after;
}
