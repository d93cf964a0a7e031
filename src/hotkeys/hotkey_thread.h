#pragma once
// The two input threads: the hotkey thread, which registers the keyboard bindings with
// the window system, watches every key of the desktop and serves the key capture; and
// the action thread, which logs the key events and runs the action of each fired id.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "applog.h"
#include "hotkeys/hotkey_state.h"
#include "platform/input.h"

// Registers the parsed bindings again and records their states. Runs on the hotkey
// thread; `registered` holds the ids it registered and is replaced.
void run_registrar(HotkeyState& st, platform::KeyboardInput& input, std::vector<uint32_t>& registered);

// The hotkey thread's body: runs until stopped or sent quit. `states_set` is called each
// time the bindings' states were recorded anew (pages show them).
void hotkey_thread(std::stop_token stop, HotkeyState& st, std::shared_ptr<platform::KeyboardInput> input,
                   const applog::Log& log, const std::function<void()>& states_set = {});

// The action thread's body: sleeps until an id is fired or a key event is queued, logs
// the queued key events, then runs `dispatch` with the id, if any.
void input_event_pump(std::stop_token stop, HotkeyState& st, const applog::Log& log,
                      const std::function<void(uint32_t)>& dispatch);

// One log line of a key event.
void hotkey_event_log(const applog::Log& log, const HotkeyEvent& event);
// Writes every queued note as `key_input` and empties the queue.
void log_key_input_notes(HotkeyState& st, const applog::Log& log);
