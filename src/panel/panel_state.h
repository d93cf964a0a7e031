#pragma once
// The overlay panel's part of the shell's state. Locks and what may be taken under
// them: see shell/shared.h.

#include <atomic>
#include <memory>

#include "supervisor/supervisor_state.h"

struct PanelState {
  // On while data blocks move as a group.
  std::atomic<bool> datablocks_group_move{false};
};

// The part of the shell's state that panel code works on.
struct PanelShared : SupervisorShared, PanelState {
  using SupervisorShared::SupervisorShared;
};

using PanelHandle = std::shared_ptr<PanelShared>;
