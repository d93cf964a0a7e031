#pragma once
// What the updater role keeps in `<app>/updater`: its state record, the feed it reads,
// the install marker the shell's health report waits on and the pages' notes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common.h"

namespace core_sim {

struct UpdaterState {
  std::string state = "idle";
  std::string channel;  // empty: beta.json's channel
  std::optional<std::string> available;
  std::optional<std::string> latest;
  std::optional<int64_t> last_check;  // Unix seconds of the last check that read the feed
  bool required = false;
  std::string notes_en;
  std::string notes_es;
  std::string downloaded;  // the version whose download finished
  std::string installed;   // the version the last install put in place
  std::optional<std::string> go_back;
  bool go_back_offer = false;
  bool rolling_back = false;  // a go-back waits for the close or the next start
  bool restored = false;      // a rollback done at close, for the next start to report
  std::string went_back_from;  // the version a rollback left: not offered again

  bool operator==(const UpdaterState&) const = default;
};

struct UpdaterFiles {
  std::filesystem::path dir;  // <app>/updater

  std::filesystem::path state_file() const { return dir / "state.json"; }
  std::filesystem::path lock_file() const { return dir / "state.lock"; }
  std::filesystem::path pending_file() const { return dir / "pending.json"; }
  std::filesystem::path notes_file() const { return dir / "notes.jsonl"; }
  std::filesystem::path feed_file() const { return dir / "feed.json"; }
};

// The record; a missing or damaged file reads as a fresh one.
UpdaterState load_updater_state(const UpdaterFiles& files);
Status save_updater_state(const UpdaterFiles& files, const UpdaterState& state);

// The feed's entry for the channel: from a `file://` feed address, else the folder's
// feed.json. Nothing when there is no feed or it names no such channel.
std::optional<json> read_feed_entry(const UpdaterFiles& files, const std::string& feed_address,
                                    const std::string& channel);

// The pages' notes are kept to the newest this many lines: the oldest go first.
inline constexpr size_t kNotesKept = 200;

// Adds a line to the notes, keeping at most kNotesKept.
Status append_note(const UpdaterFiles& files, const json& line);

}  // namespace core_sim
