#pragma once
// The size file `run/size-<name>.json` that an overlay leaves after a corner resize in
// move mode, and the size ranges that both its writer and the shell's reader apply.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/catalogue.h"


// The overlay kinds that have a size, in the order the shell visits them.
struct SizeRow {
  std::string_view name;
  SizeRange range;
};
const std::vector<SizeRow>& size_rows();

// The range for a kind or a data-block instance; none for every other name.
std::optional<SizeRange> size_range(std::string_view name);

// Whether the kind's size file carries a width (its catalogue row says so).
bool has_width_cap(std::string_view name);
inline constexpr int32_t kWidthCapMax = 3000;

// Rounds half away from zero and limits to the range (saturating first).
int32_t size_pct_in_range(double pct, SizeRange range);
int32_t width_cap(double width_px);

// The file's compact JSON text; none when the name has no range or the percentage is
// not finite. A width is written only for the two kinds that have one and only when
// it is finite.
std::optional<std::string> size_file_text(std::string_view name, double size_pct, std::optional<double> width_px);
