#pragma once
// `read_section` for the shell and for an overlay process: a settings section, and for
// `core` the core's live status from its port files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace webview {
class CommandTable;
}

inline constexpr int64_t kDefaultCorePort = 8775;
inline constexpr size_t kBusyByChars = 80;
inline constexpr size_t kEngineErrorChars = 240;

// The section as compact JSON text; for `core`, completed with the core's port files.
// Never fails.
std::string read_section_with_core_status(std::string_view name, const std::filesystem::path& app_dir);

// The first `limit` characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, size_t limit);

// An overlay's reduced read of the shell's record: only the Ask key's text, as
// {"action_keys":{"ask_engineer":<text>}}, else {}; the rest of it stays unreadable.
std::string overlay_shell_keys(const std::filesystem::path& app_dir);

// Adds `read_section` to an overlay process's table, reading from its own folder
// (`shell` reduced to the Ask key's text).
void add_overlay_read_section(webview::CommandTable& table, std::filesystem::path app_dir);
