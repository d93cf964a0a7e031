#pragma once
// Unicode white space (the White_Space property) over UTF-8 text: trimming and splitting.

#include <cstdint>
#include <string_view>
#include <vector>

bool is_white_space(int32_t code_point);

// The text without white space at either end. Invalid bytes are not white space.
std::string_view trim_white_space(std::string_view text);

// What JavaScript's String.prototype.trim() removes: White_Space less U+0085, and U+FEFF.
bool is_js_white_space(int32_t code_point);

// The text as the pages' trim() leaves it, so a check here reads what a page will.
std::string_view trim_js_white_space(std::string_view text);

// The pieces between runs of white space; none for blank text.
std::vector<std::string_view> split_white_space(std::string_view text);
