/*
 * Turns JSON files dropped into a folder into actions of the shell. The loop owns one DeckFolder:
 * start() prepares and empties the folder, then repeated passes list, sort, read, delete and run
 * what has arrived. run_deck_command picks the work by the `act` member: a callback of DeckOps, a
 * change of a settings section, or a named action. Between passes undeletable_ remembers the files
 * that would not go away, so their commands are not repeated. The folder watch sits between passes
 * and just decides how soon the next one comes.
 */
#include "streamdeck/deck_command.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "common/thread_set.h"
#include "common/white_space.h"
#include "hotkeys/action_names.h"
#include "panel/panel_window.h"
#include "platform/files.h"
#include "settings/section_store.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Counted in code points after the white space is folded, not in bytes.
constexpr size_t kAudioNameMax = 64;
// Milliseconds between 1601-01-01 and 1970-01-01, to set a file's time against Unix time.
constexpr int64_t kUnixEpochFrom1601Ms = 11644473600000;

void info(const DeckOps& ops, std::string_view ev, const applog::Fields& fields) {
  if (ops.actions.log) applog::log_info(*ops.actions.log, ev, fields);
}
void warn(const DeckOps& ops, std::string_view ev, const applog::Fields& fields) {
  if (ops.actions.log) applog::log_warn(*ops.actions.log, ev, fields);
}

void unknown_request(const DeckOps& ops) { warn(ops, "shell_cmd", {{"why", "unknown request"}}); }

// A missing member and one that is not a string both give an empty text. For `do` that text
// matches neither word in mode_of, so {"act": "move"} alone is a toggle.
std::string text_member(const json& command, const char* key) {
  const auto it = command.find(key);
  return it != command.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "on"/"off" (move), "show"/"hide" (overlay, panel) and "hide"/"show" (hide all), each
// with anything else meaning a toggle.
SwitchMode mode_of(std::string_view word, std::string_view on_word, std::string_view off_word) {
  if (word == on_word) return SwitchMode::on;
  if (word == off_word) return SwitchMode::off;
  return SwitchMode::toggle;
}

// Two independent halves: `value` is saved in the settings and `shown` switches the overlay.
// Either may be missing and is then logged as "-". A refused value ends the command before `shown`
// is looked at.
void deck_set(const DeckOps& ops, const json& command) {
  const std::string name = text_member(command, "name");
  const ActionCycle* cycle = nullptr;
  if (name == "telemetry") cycle = &telemetry_view_cycle();
  if (name == "delta") cycle = &delta_reference_cycle();
  if (!cycle) return;

  bool ok = true;
  std::string value_text = "-";
  if (const auto value = command.find("value"); value != command.end()) {
    const std::string value_str = value->is_string() ? value->get<std::string>() : std::string();
    // The type is tested again here because a value that is not a string was turned into an empty
    // text above and must be refused as such.
    const bool allowed = value->is_string() && std::any_of(cycle->values, cycle->values + cycle->count,
                                                           [&](std::string_view v) { return v == value_str; });
    if (!allowed) {
      warn(ops, "deck_set", {{"name", name}, {"why", "unknown value"}});
      return;
    }
    const fs::path settings_dir = settings_dir_of(ops.actions.app_dir);
    // The counter is worked out from the section as it stood before this change, so the read has
    // to come before the save; value and counter then go out in one patch.
    const json section = read_settings_section(settings_dir, cycle->section);
    const json patch = {{std::string(cycle->value_key), value_str},
                        {std::string(cycle->counter_key), cycle_counter_after(section, *cycle)}};
    ok = save_settings_section(settings_dir, cycle->section, patch).ok();
    value_text = value_str;
  }
  std::string shown_text = "-";
  if (const auto shown = command.find("shown"); shown != command.end() && shown->is_boolean()) {
    // `ok` in the log tells of the save alone: it stays true when just `shown` was given.
    const bool on = shown->get<bool>();
    if (ops.overlay) ops.overlay(name, on ? SwitchMode::on : SwitchMode::off);
    shown_text = on ? "on" : "off";
  }
  info(ops, "deck_set", {{"name", name}, {"value", value_text}, {"shown", shown_text}, {"ok", ok}});
}

// next_code_point moves `pos` on itself, so the loop header has nothing to do but count.
size_t code_point_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) (void)next_code_point(text, pos);
  return n;
}

// The device name with its white space folded to single blanks; none when too long.
std::optional<std::string> audio_device_name(const json& command, const char* key) {
  const auto it = command.find(key);
  if (it == command.end() || !it->is_string()) return std::nullopt;
  std::string out;
  // "  USB   Mic " becomes "USB Mic", 7 code points. A text of nothing but white space becomes an
  // empty name, which is a value and gets saved, unlike none.
  for (std::string_view word : split_white_space(it->get_ref<const std::string&>())) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  if (code_point_count(out) > kAudioNameMax) return std::nullopt;
  return out;
}

void engineer_audio(const DeckOps& ops, const json& command) {
  // A missing switch counts as off, and nothing is read or saved then.
  if (!ops.actions.engineer_on || !ops.actions.engineer_on()) {
    info(ops, "engineer_audio", {{"ok", false}, {"why", "off"}});
    return;
  }
  const fs::path settings_dir = settings_dir_of(ops.actions.app_dir);
  json section = read_settings_section(settings_dir, "ask_engineer");
  // Setting a member by key throws on a JSON value such as a text or a number, so anything that is
  // not an object is replaced by an empty one.
  if (!section.is_object()) section = json::object();
  const std::optional<std::string> out = audio_device_name(command, "out");
  const std::optional<std::string> in = audio_device_name(command, "in");
  // A name that is missing or too long leaves the stored one as it was, so one device can be
  // changed without the other.
  if (out) section["audio_out"] = *out;
  if (in) section["audio_in"] = *in;
  if (!out && !in) return;
  const bool ok = save_settings_section(settings_dir, "ask_engineer", section).ok();
  info(ops, "engineer_audio", {{"ok", ok}, {"set_out", out.has_value()}, {"set_in", in.has_value()}});
}

// The hook, when set, takes the place of the real deletion. fs::remove reports no error for a file
// that is already gone, so that counts as deleted.
std::error_code remove_with(const DeckOps& ops, const fs::path& path) {
  if (ops.remove_file) return ops.remove_file(path);
  std::error_code ec;
  fs::remove(path, ec);
  return ec;
}

}  // namespace

fs::path deck_command_dir(const fs::path& app_dir) { return app_dir / "settings" / "shell-cmd"; }

std::optional<fs::path> next_command_file(fs::directory_iterator& it) {
  std::error_code ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::path path = it->path();
    // The extension is what follows the last dot, so "a.json.tmp" and "a.JSON" are passed over,
    // and so is a file named just ".json", which has no extension.
    if (path.extension() == ".json") {
      // The path was copied first, since moving on changes the entry. The iterator already stands
      // on the next entry when the caller asks again; after an error it is set to the end, so this
      // file is still handed out and the next call answers none.
      it.increment(ec);
      if (ec) it = fs::directory_iterator();
      return path;
    }
  }
  return std::nullopt;
}

void run_deck_command(const DeckOps& ops, const json& command) {
  // The member is looked for before it is read: in a const JSON object, `[]` on a missing key is
  // undefined behaviour.
  if (!command.is_object() || !command.contains("act") || !command["act"].is_string()) {
    unknown_request(ops);
    return;
  }
  const std::string act = command["act"].get<std::string>();
  const std::string word = text_member(command, "do");
  if (act == "move") {
    if (ops.move_all) ops.move_all(mode_of(word, "on", "off"));
  } else if (act == "panel") {
    // Until the app reports that it is ready, a panel request is dropped and not kept for later.
    if (ops.panel && ops.actions.app_ready && ops.actions.app_ready()) ops.panel(mode_of(word, "show", "hide"));
  } else if (act == "overlay") {
    if (ops.overlay) ops.overlay(text_member(command, "name"), mode_of(word, "show", "hide"));
  } else if (act == "hide_all") {
    // Here "on" means hidden, so "hide" is the on word, the reverse of the panel and overlay
    // commands.
    if (ops.hide_all) ops.hide_all(mode_of(word, "hide", "show"));
  } else if (act == "deck_set") {
    deck_set(ops, command);
  } else if (act == "engineer_audio") {
    engineer_audio(ops, command);
  } else if (is_action_name(act) || act.starts_with("toggle_")) {
    // Any overlay kind toggles by its name, also those without a key of their own.
    dispatch_action_key(ops.actions, act, kDeckSource);
  } else {
    unknown_request(ops);
  }
}

// dir_ is built from ops_, not from the moved-out parameter. This relies on ops_ being declared
// before dir_ in the class, as members are initialised in that order.
DeckFolder::DeckFolder(DeckOps ops) : ops_(std::move(ops)), dir_(deck_command_dir(ops_.actions.app_dir)) {}

void DeckFolder::start() {
  std::error_code ec = create_private_dirs(dir_);
  const fs::path settings = dir_.parent_path();
  (void)write_file_synced(settings / "panel-state.json", panel_state_file_text(false, 0));
  (void)write_file_synced(settings / "shell-state.json", shell_state_text(false, false, 0));
  // Collected first and deleted afterwards, so the folder does not change under the iterator.
  std::vector<fs::path> left;
  for (fs::directory_iterator it(dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A link is removed itself, never what it points to; folders are not files.
    if (!fs::is_directory(it->symlink_status())) left.push_back(it->path());
  }
  for (const fs::path& path : left) (void)remove_with(ops_, path);
}

bool DeckFolder::pass() {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(dir_, ec);
  if (ec) return true;
  bool left = false;
  while (const std::optional<fs::path> file = next_command_file(it)) files.push_back(*file);
  // A listing has no set order. Names compare byte by byte, so "10.json" runs before "9.json";
  // names must be of equal width to sort by number.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

  std::map<std::string, Stamp> still_stuck;
  for (const fs::path& path : files) {
    // Only regular files are commands: a link or a FIFO under that name is left alone.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    // Taken before the file is read, so a later write shows up as a different stamp. A time that
    // cannot be read counts as 0.
    Stamp stamp;
    stamp.size = fs::file_size(path, ec);
    stamp.modified = platform::file_modified_time(path).value_or(0);
    const std::string name = path.filename().string();
    // Same name, size and time means the same press, already run. It has to be carried into the
    // new map, or the next pass would run it again.
    if (const auto stuck = undeletable_.find(name); stuck != undeletable_.end() && stuck->second == stamp) {
      still_stuck.emplace(name, stamp);
      continue;
    }

    const platform::BoundedRead read = platform::read_regular_file(path, kDeckCommandMaxBytes);
    // The entry can have been replaced since the status check, so the type is judged again at the
    // read.
    if (read.end == platform::BoundedRead::End::not_regular) continue;
    json command;  // null: an unknown request
    // With any other outcome the command stays null: the file is deleted and logged as an unknown
    // request.
    if (read.end == platform::BoundedRead::End::ok) {
      command = parse_json_bounded(strip_utf8_bom(read.bytes)).value;
      if (command.is_discarded()) {
        // A press caught while the plugin still writes it is kept for the next pass.
        const int64_t changed_ms = static_cast<int64_t>(stamp.modified / 10000) - kUnixEpochFrom1601Ms;
        const int64_t now_ms = ops_.now_ms ? ops_.now_ms() : unix_ms_now();
        // `modified` counts 100-nanosecond steps from 1601, hence the division by 10000. A file
        // changed 150 ms ago waits for another pass, one changed 200 ms ago does not. The absolute
        // difference also covers a time slightly ahead of the clock, and a stamp of 0 lies far
        // outside the grace.
        if (std::llabs(now_ms - changed_ms) < kDeckPartialGraceMs) {
          left = true;
          continue;
        }
        command = json();
      }
    }

    // Deleted before it runs, so a later pass cannot find the command again. When that fails it
    // still runs this once, and its stamp holds it back from then on.
    if (const std::error_code removed = remove_with(ops_, path); removed) {
      still_stuck.emplace(name, stamp);
      warn(ops_, "shell_cmd", {{"why", "cannot delete"}, {"err", error_text(removed)}});
    }
    run_deck_command(ops_, command);
  }
  // A stuck file that is gone, or changed, is forgotten.
  undeletable_ = std::move(still_stuck);
  return left;
}

void deck_command_loop(std::stop_token stop, DeckOps ops, const std::function<bool()>& shutting_down) {
  DeckFolder folder(std::move(ops));
  folder.start();
  // Watched from before the first pass, so a file dropped in between is not missed.
  auto watch = std::make_unique<platform::FolderWatch>(folder.dir());
  while (!stop.stop_requested() && !(shutting_down && shutting_down())) {
    const bool left = folder.pass();
    if (!watch->ok()) {
      // The folder went away or the system gives no watch: look on the timer, and watch
      // again once the folder is back.
      if (!sleep_unless_stopped(stop, kDeckPollInterval)) return;
      // The loop goes back to a pass before it waits, so files that came before the new watch
      // existed are still found.
      watch = std::make_unique<platform::FolderWatch>(folder.dir());
      continue;
    }
    // A partly written file may bring no further change to wake the watch, so it is looked at
    // again after 60 ms instead of 5 seconds.
    const platform::FolderWatch::Wake wake = watch->wait(stop, left ? kDeckPollInterval : kDeckIdleLook);
    if (wake == platform::FolderWatch::Wake::stopped) return;
  }
}
