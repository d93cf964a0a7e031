#pragma once
// The branding strip's dragged spots, one {x, y} per look, saved by the stream page's
// own overlay process into its section.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"

inline constexpr size_t kStreamBrandMaxBytes = 4096;
inline constexpr size_t kStreamBrandMaxLooks = 16;

// Checks the patch {"brand_strip_xy": {look: {x, y}, ...}} rule by rule, rounds the
// spots and merges it into the section `page`: {ok: true}, or {ok: false, error} with
// the section as it was. Only the process of the overlay named `page` saves; every
// other answers as for an unknown page.
nlohmann::json save_stream_brand(std::string_view overlay, std::string_view page, std::string_view json_text,
                                 const std::filesystem::path& root, const applog::Log& log);
