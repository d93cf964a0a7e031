#include "common/json_depth.h"

#include <charconv>
#include <cstdint>

namespace {

// Calls `f` with every byte that lies outside the text's strings (their quotes
// included) until it answers false. Bytes of multi-byte UTF-8 sequences are never
// quotes, brackets or white space, so a byte walk sees the structure exactly.
template <class F>
void for_each_byte_outside_strings(std::string_view text, F f) {
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if (!f(c)) return;
  }
}

}  // namespace

int json_text_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  for_each_byte_outside_strings(text, [&](char c) {
    switch (c) {
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return false;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
    return true;
  });
  return deepest > limit ? limit + 1 : deepest;
}

std::string BoundedJson::error() const {
  switch (fault) {
    case Fault::none: return {};
    case Fault::not_json: return "not valid JSON";
    case Fault::too_deep: return "nested deeper than " + std::to_string(max_depth) + " levels";
  }
  return {};
}

BoundedJson parse_json_bounded(std::string_view text, int max_depth) {
  BoundedJson out;
  out.max_depth = max_depth;
  if (json_text_depth(text, max_depth) > max_depth) {
    out.fault = BoundedJson::Fault::too_deep;
  } else if (text.find('\0') != std::string_view::npos) {
    // No JSON text holds a NUL byte, but the parser stops reading at one after the value.
    out.fault = BoundedJson::Fault::not_json;
  } else {
    out.value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (out.value.is_discarded()) out.fault = BoundedJson::Fault::not_json;
    return out;
  }
  out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  return out;
}

namespace {

// A strict one-pass reader of JSON text: the grammar of RFC 8259, well-formed UTF-8 in
// strings, escaped surrogates only in pairs, a byte-order mark allowed before the
// value, and no number whose value a double cannot hold.
class TextScanner {
 public:
  TextScanner(std::string_view text, JsonTextScan& out) : s_(text), n_(text.size()), out_(out) {}

  // False on the first fault, which `out_` then names.
  bool run() {
    if (n_ >= 3 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
    skip_space();
    if (i_ < n_ && s_[i_] == '{') out_.top_object = true;
    if (!value()) return false;
    for (;;) {
      skip_space();
      if (stack_.empty()) return i_ == n_;
      const char open = stack_.back();
      if (i_ >= n_) return false;
      const char c = s_[i_];
      if (c == ',') {
        ++i_;
        skip_space();
        if (open == '{' && !member_name()) return false;
        if (!value()) return false;
      } else if ((open == '{' && c == '}') || (open == '[' && c == ']')) {
        ++i_;
        stack_.pop_back();
      } else {
        return false;
      }
    }
  }

  bool too_deep = false;

 private:
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void skip_space() {
    const size_t from = i_;
    while (i_ < n_ && space(s_[i_])) ++i_;
    if (i_ != from) out_.compact = false;
  }

  // One value; an object or array is opened and its first member read, the rest is
  // left to the loop in run().
  bool value() {
    if (i_ >= n_) return false;
    switch (s_[i_]) {
      case '{':
      case '[': return open(s_[i_]);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool open(char bracket) {
    if (static_cast<int>(stack_.size()) >= out_.max_depth) {
      too_deep = true;
      return false;
    }
    stack_.push_back(bracket);
    ++i_;
    skip_space();
    const char close = bracket == '{' ? '}' : ']';
    if (i_ < n_ && s_[i_] == close) {
      ++i_;
      stack_.pop_back();
      return true;
    }
    if (bracket == '{' && !member_name()) return false;
    return value();
  }

  // `"name"`, white space, `:` and white space; the top level's members are kept.
  bool member_name() {
    const size_t from = i_;
    if (i_ >= n_ || s_[i_] != '"' || !string()) return false;
    const size_t to = i_;
    skip_space();
    if (i_ >= n_ || s_[i_] != ':') return false;
    ++i_;
    skip_space();
    if (stack_.size() == 1 && i_ < n_) keep_member(s_.substr(from, to - from), s_[i_]);
    return true;
  }

  void keep_member(std::string_view quoted, char opens) {
    const auto name = quoted.find('\\') == std::string_view::npos
                          ? nlohmann::json(quoted.substr(1, quoted.size() - 2))
                          : nlohmann::json::parse(quoted, nullptr, /*allow_exceptions=*/false);
    if (name.is_string()) out_.top_members.push_back({name.get<std::string>(), opens});
  }

  bool word(std::string_view w) {
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }

  int hex4() {
    if (n_ - i_ < 4) return -1;
    int v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = s_[i_ + k];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return -1;
      v = v * 16 + d;
    }
    i_ += 4;
    return v;
  }

  bool escape() {
    if (i_ >= n_) return false;
    switch (s_[i_++]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': return true;
      case 'u': break;
      default: return false;
    }
    const int unit = hex4();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    if (unit < 0xD800 || unit > 0xDBFF) return true;
    // A high surrogate stands only before an escaped low one.
    if (n_ - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
    i_ += 2;
    const int low = hex4();
    return low >= 0xDC00 && low <= 0xDFFF;
  }

  // A multi-byte UTF-8 sequence at i_, well formed (no overlong form, no surrogate,
  // nothing past U+10FFFF).
  bool utf8() {
    const auto byte = [this](size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
    const auto cont = [&](size_t k, unsigned lo, unsigned hi) { return byte(k) >= lo && byte(k) <= hi; };
    const unsigned b = byte(0);
    size_t len;
    bool ok;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      ok = n_ - i_ >= 2 && cont(1, 0x80, 0xBF);
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
      const unsigned hi = b == 0xED ? 0x9F : 0xBF;
      ok = n_ - i_ >= 3 && cont(1, lo, hi) && cont(2, 0x80, 0xBF);
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
      const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
      ok = n_ - i_ >= 4 && cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF);
    } else {
      return false;
    }
    if (ok) i_ += len;
    return ok;
  }

  bool string() {
    ++i_;  // the opening quote
    for (;;) {
      // Plain characters, the most of any history, in a tight loop.
      while (i_ < n_) {
        const auto c = static_cast<unsigned char>(s_[i_]);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++i_;
      }
      if (i_ >= n_) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++i_;
        if (!escape()) return false;
      } else if (!utf8()) {
        return false;
      }
    }
  }

  size_t digits() {
    const size_t from = i_;
    while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ - from;
  }

  bool number() {
    const size_t start = i_;
    if (i_ < n_ && s_[i_] == '-') ++i_;
    if (i_ >= n_) return false;
    // The decimal order of the first significant digit, to tell a number a double
    // holds from one it does not.
    int64_t order;
    bool zero = false;
    if (s_[i_] == '0') {
      ++i_;
      zero = true;
      order = 0;
    } else if (s_[i_] >= '1' && s_[i_] <= '9') {
      order = static_cast<int64_t>(digits()) - 1;
    } else {
      return false;
    }
    if (i_ < n_ && s_[i_] == '.') {
      ++i_;
      const size_t from = i_;
      if (digits() == 0) return false;
      if (zero) {
        size_t k = from;
        while (k < i_ && s_[k] == '0') ++k;
        zero = k == i_;
        order = -static_cast<int64_t>(k - from) - 1;
      }
    }
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      bool minus = false;
      if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) minus = s_[i_++] == '-';
      const size_t from = i_;
      if (digits() == 0) return false;
      int64_t e = 0;
      for (size_t k = from; k < i_ && e < 1000000000; ++k) e = e * 10 + (s_[k] - '0');
      order += minus ? -e : e;
    }
    if (zero || order < 308) return true;
    if (order > 308) return false;
    double v = 0;
    const auto r = std::from_chars(s_.data() + start, s_.data() + i_, v);
    return r.ec == std::errc();
  }

  std::string_view s_;
  size_t n_;
  size_t i_ = 0;
  std::vector<char> stack_;
  JsonTextScan& out_;
};

}  // namespace

std::string JsonTextScan::error() const {
  BoundedJson as_parsed;
  as_parsed.fault = fault;
  as_parsed.max_depth = max_depth;
  return as_parsed.error();
}

JsonTextScan scan_json_text(std::string_view text, int max_depth) {
  JsonTextScan out;
  out.max_depth = max_depth;
  TextScanner scanner(text, out);
  if (!scanner.run()) {
    // Depth is judged on the whole text first, as the parse above does.
    const bool deep = scanner.too_deep || json_text_depth(text, max_depth) > max_depth;
    out.fault = deep ? BoundedJson::Fault::too_deep : BoundedJson::Fault::not_json;
    out.compact = false;
    out.top_object = false;
    out.top_members.clear();
  }
  return out;
}
