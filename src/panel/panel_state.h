#pragma once
// The overlay panel's part of the shell's state: move mode and hide all across the
// overlays, and the panel window's own flags, selection, layout lock, eye repeat guard
// and notice cache. Each flag is read and set on its own, from any thread; the locks
// are leaves (see shell/shared.h).

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "settings/names.h"
#include "supervisor/supervisor_state.h"

// Everything the panel's model is made from, taken without building it: what is in
// memory as it is, the files by their versions, the overlays' notices as last read.
// Equal inputs make the same model.
struct PanelModelInputs {
  struct Child {
    std::string name;
    ChildState state = ChildState::stopped;
    bool edit = false;
    bool operator==(const Child&) const = default;
  };
  std::vector<Child> children;
  std::map<std::string, std::string, std::less<>> notices;
  std::vector<DatablockName> blocks;
  std::optional<platform::FileVersion> layout_file;
  std::optional<platform::FileVersion> settings_file;
  std::optional<platform::FileVersion> engineer_file;
  uint64_t revision = 0;
  int selected = 0;
  bool hide_all = false;
  bool stay_open = false;
  bool group_move = false;
  bool blocks_enabled = false;
  bool auto_hide = false;
  bool at_start = false;
  bool operator==(const PanelModelInputs&) const = default;
};

struct PanelState {
  // On while data blocks move as a group.
  std::atomic<bool> datablocks_group_move{false};
  // Hide all: every overlay hidden. Changed only by set_hide_all.
  std::atomic<bool> hide_all{false};
  // The moving state last published, to tell a change from a repeat.
  std::atomic<bool> published_moving{false};
  // Set while the move hint's window is being made, so it is made once.
  std::atomic<bool> move_hint_creating{false};

  // Held over every read-modify-write of run/panel-layout.json.
  std::mutex layout_lock;
  // The panel was opened from Home or at start: it does not hide itself.
  std::atomic<bool> panel_stay_open{false};
  // The row of the panel's overlay table that the selection keys move, 0..23.
  std::atomic<int> panel_selected{0};
  // Set while the panel's window is being made, so it is made once.
  std::atomic<bool> panel_creating{false};
  // At most one drag of the panel at a time.
  std::atomic<bool> panel_dragging{false};
  // The layout's one-time return of the Data Blocks row ran in this run.
  std::atomic<bool> layout_repair_done{false};

  // The last eye click: the row's name and when it came.
  std::mutex eye_guard_lock;
  std::string eye_last_name;
  std::optional<std::chrono::steady_clock::time_point> eye_last_at;

  // The last notices of the overlays that were running (`notices_of`), read from their
  // logs at most once a second and again when another overlay starts.
  std::mutex notices_lock;
  std::optional<std::chrono::steady_clock::time_point> notices_read_at;
  std::vector<std::string> notices_of;
  std::map<std::string, std::string, std::less<>> notices;
  // The notices the pages were last told of (publish_overlay_notices).
  std::map<std::string, std::string, std::less<>> notices_told;

  // The panel model's last text and its generation, counted up each time the text
  // changes: a poll that names the generation it has gets an empty answer. The text
  // is built again only when its inputs are no longer `answer_inputs` (none: not to
  // be trusted, a file it was read from had only just changed); `answer_builds`
  // counts the builds.
  std::mutex answer_lock;
  std::string answer_body;
  int64_t answer_gen = 0;
  std::optional<PanelModelInputs> answer_inputs;
  uint64_t answer_builds = 0;
};

// The part of the shell's state that panel code works on.
struct PanelShared : SupervisorShared, PanelState {
  using SupervisorShared::SupervisorShared;
};

using PanelHandle = std::shared_ptr<PanelShared>;

// The setters of the flags the pages show: each tells the pages once per real change.
inline void set_panel_selected(PanelShared& sh, int row) {
  if (sh.panel_selected.exchange(row) != row) sh.changes.changed(kShellTopic);
}
inline void set_panel_stay_open(PanelShared& sh, bool on) {
  if (sh.panel_stay_open.exchange(on) != on) sh.changes.changed(kShellTopic);
}
inline void set_group_move_flag(PanelShared& sh, bool on) {
  if (sh.datablocks_group_move.exchange(on) != on) sh.changes.changed(kShellTopic);
}
