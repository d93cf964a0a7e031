#pragma once
// The overlay panel's part of the shell's state: move mode and hide all across the
// overlays. Each flag is read and set on its own, from any thread.

#include <atomic>
#include <memory>

#include "supervisor/supervisor_state.h"

struct PanelState {
  // On while data blocks move as a group.
  std::atomic<bool> datablocks_group_move{false};
  // Hide all: every overlay hidden. Changed only by set_hide_all.
  std::atomic<bool> hide_all{false};
  // The moving state last published, to tell a change from a repeat.
  std::atomic<bool> published_moving{false};
  // Set while the move hint's window is being made, so it is made once.
  std::atomic<bool> move_hint_creating{false};
};

// The part of the shell's state that panel code works on.
struct PanelShared : SupervisorShared, PanelState {
  using SupervisorShared::SupervisorShared;
};

using PanelHandle = std::shared_ptr<PanelShared>;
