#pragma once
// The overlay's control-line reader: carries out, in order, each line the shell
// writes to the process's standard input, against the window and its page.

#include <filesystem>
#include <string>
#include <string_view>

#include "applog.h"
#include "overlay/control_lines.h"

// The thread body: reads standard input until `quit`, `crash` or the end of input.
void overlay_stdin_loop(std::string name, std::string label, std::filesystem::path root, applog::Log log);

// Reads lines from `fd` instead; the body above uses descriptor 0.
void overlay_control_loop(int fd, const std::string& name, const std::string& label,
                          const std::filesystem::path& root, const applog::Log& log);

// Evaluates the page's guarded pause hook; nothing happens without the window.
void set_page_pause(std::string_view label, bool paused);

// The guarded hook scripts, with the argument in single quotes.
std::string page_hook_script(std::string_view global, std::string_view arg);
