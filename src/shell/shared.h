#pragma once
// The shell's one state record, shared by the event loop, the shell's threads and every
// shell command through a reference-counted handle. It is composed of the states of the
// subsystems, each declared in its own folder with its locks beside it:
//   ShellContext     (shell_context.h)            the run: options, identity, folder, log, start, shutting down
//   SettingsState    (settings/settings_state.h)  the live record, its save lock, the status text
//   SupervisorState  (supervisor/supervisor_state.h)  child table, owned list, tick memory, shutdown
//   PanelState       (panel/panel_state.h)        move mode, hide all, the overlay panel
//   UpdaterState     (updater/tool_jobs.h)        the core's long jobs and the last download
//   beep::Player     (chat/beep.h)                the chat beeps' sounds made so far and the output
//   and, of the shell itself, the settings pages' mail and the control window's memory
//   (shell/settings_pages.h, shell/control_window_state.h).
// A function takes the narrowest of them it needs. `SettingsShared`, `SupervisorShared`
// and `PanelShared` are the run plus the states of a layer and the layers below it, for
// code in that layer's folder, which never names `Shared`; each is a base of the next,
// so a `Shared` is handed to any of them as it is.
//
// Lock order. Every lock of the shell, what it guards and what may be taken under it.
// Locks are held for short steps; none is held across a wait on a process, a window or
// the event loop. A log's own lock (applog) may be taken under any of them.
// - `settings_save_lock` (SettingsState): held by a read-modify-write of the live record
//   over its whole copy, save and replace, so concurrent patches never lose one another.
//   Under it: `settings_lock`, the settings document's locks (below), `children_lock`.
// - `settings_lock` (SettingsState): copy or replace the live record. Nothing under it.
// - `settings_status_lock` (SettingsState): the status text. Nothing under it.
// - `children_lock` (SupervisorState): children are started, ended, sent lines and
//   logged under it. Under it: `owned.lock` (a start lists its process; owned.json is
//   written after release), `tick.crash_notice`'s lock, the settings document's locks
//   (a start reads its section). Never the settings locks above, never `owned.file_lock`.
// - `owned.file_lock` (OwnedList): held over each copy and write of owned.json, so two
//   writers never share the temporary file and an older copy never lands after a newer
//   one. Taken under no shell lock. Under it: `owned.lock`.
// - `owned.lock` (OwnedList): the entries. Nothing under it.
// - `tick.settings_stamp_lock`, `tick.pending_lock`, `tick.perf_log_lock`,
//   `tick.perf_sample_lock`, `tick.crash_notice`'s lock (TickMemory), `perf.lock`
//   (PerfSlot): leaves, each guarding its own field. Nothing under them.
// - `shutdown.tray_lock`, `shutdown.watchdog_lock` (ShutdownState): leaves, held only
//   to take or set the slot; the tray's removal and the watchdog's join run after release.
// - `DatablockList::lock` (settings/datablock_list.h, one list per process): the
//   data-block instances and their interned names. Nothing under it.
// - The settings document's locks (settings/section_store.cpp, per process, not per
//   shell): the read cache's lock is a leaf; the write lock is held over a whole
//   read-modify-write of settings.json and takes the `settings.lock` file lock and then
//   the cache's lock under it.
// - `layout_lock` (PanelState): held over a read-modify-write of panel-layout.json.
//   Nothing under it.
// - `eye_guard_lock`, `notices_lock`, `answer_lock` (PanelState): leaves, each guarding
//   its own fields; the notice cache's logs are read outside it, and the panel's answer
//   is built outside `answer_lock`.
// - Process-wide leaves below the shell state, each held for one step with nothing under
//   it: the logo lookups' log budget (logos/logos.h, `LogoLogBudget`), the log files'
//   registry lock (applog.cpp), the monitor snapshot's lock (platform/linux/monitors.cpp),
//   the ended and unreaped process lists' locks (platform/linux/process.cpp) and the
//   window registry's lock (webview/window.cpp).
// - `updater.jobs`'s lock (ToolJobList) and `updater.installer_lock` (UpdaterState):
//   leaves, each held to read or replace one text; never both at once.
// - `page_mail`'s two mailbox locks (shell/settings_pages.h): leaves, held only to set
//   or take the text.
// - `control` (ControlWindowState, shell/control_window_state.h) has no lock: its page
//   flag is atomic and its placement memory is used on the event loop's thread only.
// - The hotkeys' locks (HotkeyState, hotkeys/hotkey_state.h): `states_lock`,
//   `bindings_lock`, `lists_lock`, `texts_lock`, `input_lock`, `generation_lock`,
//   `capture_lock`, `queue_lock`, `fired_lock`: leaves, each guarding its own fields;
//   a message to the hotkey thread is posted after `input_lock` is released.
// - The controllers' locks (`HotkeyState::devices`, hotkeys/device_state.h):
//   `joy_wake_lock` (the joystick poll's wake-up) may take `lists_lock` under it to
//   decide whether the poll is still needed; `joy_table_lock`, `listener_lock` and
//   `held_lock` are leaves, each guarding its own fields.
// - `beeps`'s lock (beep::Player): held over one sound's making and its hand-over to the
//   sound thread, which takes it at once (it never waits on the event loop). Taken under
//   no other lock; nothing under it.
// - `alerts_mute_lock()` (alerts/alerts_mute.h, one per process): held over each write
//   of alerts-mute.json by the mute key and the `alerts_mute` command, and the read
//   around it; logged after release. Taken under no other lock; nothing under it.
// - The chat follower's lock (ChatFollower, chat/chat_follow.h): over the follower's
//   state, released while the core is asked; taken under no other lock, nothing under it
//   (its change is queued to the pages, which takes no lock of the shell).
// - `changes` (ChangeSignal, in ShellContext): a leaf, held while a change is counted and
//   queued to the pages; taken after the lock of the fact that changed is released.
// - `published_lock` (SupervisorState): a leaf, held to compare and keep what the pages
//   were last told of the children; taken after `children_lock` is released.
// - `test_commands`'s lock (TestCommandQueue): a leaf, held to queue or take one text.
// - `threads` (ThreadSet, in ShellContext): its join lock is held over a whole stop and
//   join and is taken under no other lock; nothing but its own field lock under it.

#include <memory>
#include <optional>
#include <string>

#include "chat/beep.h"
#include "hotkeys/hotkey_state.h"
#include "panel/panel_state.h"
#include "shell/control_window_state.h"
#include "shell/settings_pages.h"
#include "shell/test_command_queue.h"
#include "updater/tool_jobs.h"

struct Shared : PanelShared {
  using PanelShared::PanelShared;
  // The threads use the members below: they are stopped and joined before those go.
  ~Shared() { threads.stop_and_join(); }
  SettingsPageMail page_mail;  // the control window's page notes
  ControlWindowState control;  // the control window's page and placement memory
  HotkeyState hotkeys;         // key bindings, their states and the key capture
  UpdaterState updater;        // the core's long jobs
  beep::Player beeps{platform::create_system_sound_output, beep::built_in_sound};  // `play_beep`
  TestCommandQueue test_commands;  // cmd.txt texts for the test-command thread (--test-cmds)
};

using SharedHandle = std::shared_ptr<Shared>;
