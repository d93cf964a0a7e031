/*
 * Classifies code points as white space and trims or splits UTF-8 text by them. Trimming takes the
 * test to use as a parameter, so the Unicode and JavaScript forms share one walk. The results are
 * views into the caller's text, which must outlive them.
 */
#include "common/white_space.h"

#include "common/text.h"

bool is_white_space(int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_js_white_space(int32_t c) { return (is_white_space(c) && c != 0x85) || c == 0xFEFF; }

namespace {

using SpaceTest = bool (*)(int32_t);

// The end of the first white-space character at `pos`, or `pos` when there is none.
size_t skip_one_space(std::string_view text, size_t pos, SpaceTest is_space = is_white_space) {
  // Works on a copy of the position, so a character that is not white space leaves the caller's
  // place alone. A broken byte decodes to -1, which neither test accepts. `pos` must be below the
  // text's size.
  size_t next = pos;
  return is_space(next_code_point(text, next)) ? next : pos;
}

std::string_view trim(std::string_view text, SpaceTest is_space) {
  size_t begin = 0;
  for (size_t next; begin < text.size() && (next = skip_one_space(text, begin, is_space)) != begin;) begin = next;
  // Walk forward once more to find where the trailing run of white space starts.
  size_t end = begin;
  size_t pos = begin;
  while (pos < text.size()) {
    const size_t next = skip_one_space(text, pos, is_space);
    if (next != pos) {
      pos = next;
      continue;
    }
    next_code_point(text, pos);
    // Moves up after each character that is not white space, so inner spaces stay and the trailing
    // run is left out: " a b " gives begin 1 and end 4, hence "a b". Blank text keeps end equal to
    // begin.
    end = pos;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) { return trim(text, is_white_space); }

std::string_view trim_js_white_space(std::string_view text) { return trim(text, is_js_white_space); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // npos means that no piece is open, so a run of several spaces closes a piece once and adds no
  // empty ones.
  size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const size_t next = skip_one_space(text, pos);
    if (next != pos) {
      if (start != std::string_view::npos) parts.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
      pos = next;
      continue;
    }
    if (start == std::string_view::npos) start = pos;
    next_code_point(text, pos);
  }
  if (start != std::string_view::npos) parts.push_back(text.substr(start));
  return parts;
}
