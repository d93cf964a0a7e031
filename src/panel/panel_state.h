#pragma once
// The overlay panel's part of the shell's state.

#include <atomic>

struct PanelState {
  // On while data blocks move as a group.
  std::atomic<bool> datablocks_group_move{false};
};
