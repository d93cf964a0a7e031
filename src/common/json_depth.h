#pragma once
// JSON text from outside the program (a page's arguments and saves, a preset file)
// is parsed with a bound on its nesting. Copying, writing, comparing or freeing a
// value recurses once per level, so a few hundred kilobytes of brackets would
// overflow a thread's stack; the program's own documents stay far below the bound.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Levels of objects and arrays: `{}` is one level, `{"a":[1]}` two.
inline constexpr int kJsonMaxDepth = 64;

struct BoundedJson {
  enum class Fault { none, not_json, too_deep };

  nlohmann::json value;  // discarded unless `fault` is none
  Fault fault = Fault::none;
  int max_depth = kJsonMaxDepth;

  bool ok() const { return fault == Fault::none; }
  // "not valid JSON" or "nested deeper than <max_depth> levels"; empty when ok.
  std::string error() const;
};

// The deepest nesting of objects and arrays in the text, counted without building
// anything; stops counting once `limit` is passed and answers limit + 1.
int json_text_depth(std::string_view text, int limit);

// Whether a JSON text has no white space between its tokens (the form a compact
// writer gives); a text that is not JSON gives no meaningful answer.
bool json_text_compact(std::string_view text);

// Parses the text unless it nests deeper than `max_depth`: a deeper text is refused
// before any value is built.
BoundedJson parse_json_bounded(std::string_view text, int max_depth = kJsonMaxDepth);
