#pragma once
// JSON text from outside the program (a page's arguments and saves, a preset file)
// is parsed with a bound on its nesting. Copying, writing, comparing or freeing a
// value recurses once per level, so a few hundred kilobytes of brackets would
// overflow a thread's stack; the program's own documents stay far below the bound.

#include <string>
#include <string_view>
#include <vector>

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

// Parses the text unless it nests deeper than `max_depth`: a deeper text is refused
// before any value is built. A NUL byte anywhere is refused as not JSON: the parser
// would stop reading at one after the value and take the text as a whole.
BoundedJson parse_json_bounded(std::string_view text, int max_depth = kJsonMaxDepth);

// What one pass over a JSON text finds without building its value. The text is
// taken or refused as the parser above would take or refuse it (a number beyond the
// range of a double is refused too), with the same fault, so a text that is only to be
// checked and kept need not be parsed into a value.
struct JsonTextScan {
  struct Member {
    std::string name;  // unescaped
    char opens = 0;    // the value's first byte: '{' for an object, '[' for an array, ...
  };

  BoundedJson::Fault fault = BoundedJson::Fault::none;
  int max_depth = kJsonMaxDepth;
  bool compact = true;              // no white space between or around the tokens
  bool top_object = false;          // the value is an object
  std::vector<Member> top_members;  // its members, in the text's order

  bool ok() const { return fault == BoundedJson::Fault::none; }
  // As BoundedJson's.
  std::string error() const;
};

JsonTextScan scan_json_text(std::string_view text, int max_depth = kJsonMaxDepth);
