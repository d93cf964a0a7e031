#pragma once
// The Stream Deck's way in: its plugin drops one small JSON file per button press into
// settings/shell-cmd, and a shell thread runs each file once, in name order, with the
// source "stream deck". Back the other way the plugin reads shell-state.json and
// panel-state.json, which start each run as "off".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/action_dispatch.h"
#include "panel/move_mode.h"

inline constexpr auto kDeckPollInterval = std::chrono::milliseconds(60);
// A command is a few dozen bytes; anything past this is not one.
inline constexpr size_t kDeckCommandMaxBytes = 64 * 1024;
// A file that does not parse yet may still be being written: it is read again while
// its last change is this recent.
inline constexpr int64_t kDeckPartialGraceMs = 200;
inline constexpr std::string_view kDeckSource = "stream deck";

// What the commands run; the shell hands its operations, tests hand fakes.
struct DeckOps {
  ActionOps actions;  // the folder, the log, the named actions and the Ask the Engineer switch
  std::function<void(SwitchMode)> move_all;
  std::function<void(SwitchMode)> hide_all;
  std::function<void(std::string_view name, SwitchMode want)> overlay;
  std::function<void(SwitchMode show)> panel;
  std::function<int64_t()> now_ms;  // Unix milliseconds, for the age of a file
  std::function<std::error_code(const std::filesystem::path&)> remove_file;
};

// `<app>/settings/shell-cmd`.
std::filesystem::path deck_command_dir(const std::filesystem::path& app_dir);

// The next entry of the listing named `*.json` (the extension exactly), or none at the end.
std::optional<std::filesystem::path> next_command_file(std::filesystem::directory_iterator& it);

// Runs one parsed command (an object with a string `act`); anything else is logged as
// an unknown request.
void run_deck_command(const DeckOps& ops, const nlohmann::json& command);

// The command folder of one run of the shell.
class DeckFolder {
 public:
  explicit DeckFolder(DeckOps ops);

  // Creates the folder, writes both state files as "off" and deletes every file left
  // in the folder without running it (presses from before this run).
  void start();

  // Runs each command file found now, in byte order of the names: read, delete, run.
  // Answers whether a file was left for a later look (one still being written, or the
  // folder could not be listed).
  bool pass();

  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Stamp {
    uintmax_t size = 0;
    uint64_t modified = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Files that could not be deleted: run once and skipped while unchanged, so a stuck
  // toggle does not flip on every pass.
  std::map<std::string, Stamp> undeletable_;
  DeckOps ops_;
  std::filesystem::path dir_;
};

// While nothing happens the loop sleeps on a watch of the folder, so an idle shell does
// not wake 16 times a second. It still looks this often, for a change a watch missed (a
// stop wakes the wait at once).
inline constexpr auto kDeckIdleLook = std::chrono::milliseconds(5000);

// The shell's thread: start, then a pass whenever the folder changes (every 60 ms while
// a file is still being written, or when the system gives no watch) until `stop` or
// `shutting_down`.
void deck_command_loop(std::stop_token stop, DeckOps ops, const std::function<bool()>& shutting_down);
