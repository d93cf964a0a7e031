#pragma once
// The shell's tick: at most every 250 ms, in a fixed order, the data-block rows, the
// performance line, dropped positions, size results, taking test commands, a due crash marker,
// the second start's show request, and the children's exits and restarts.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shared.h"
#include "supervisor/supervisor_tick.h"

// One tick, in its fixed order of steps. Returns at once while the shell shuts down.
void supervisor_tick(Shared& sh);
void supervisor_tick(Shared& sh, const TickContext& ctx);

// The tick thread's body until it is stopped or the shell shuts down. Ticks are at
// least 250 ms apart; at rest the thread waits for an event (a file completed in run/ or
// the settings folder, a child's exit, a switch from a page) or the next due moment
// (rest_tick_due), and ticks at least once a minute.
void shell_tick_loop(std::stop_token stop, SharedHandle sh);
inline constexpr std::chrono::seconds kLongestRest{60};

// When a tick is due at rest whatever happens; none: only an event calls for one.
// Unwatched folders call for every tick, and a running overlay for one a second (its
// notices are read from its log).
std::optional<std::chrono::steady_clock::time_point> rest_tick_due(const TickWaits& waits,
                                                                  std::chrono::steady_clock::time_point now,
                                                                  bool folders_watched);

// Step 6, only with --test-cmds: a finished run/cmd.txt is taken and queued for the
// test-command thread, which runs its lines in order; the tick never waits on a page.
void tick_test_commands(Shared& sh);
void tick_test_commands(Shared& sh, const RunListing& listed);
// The lines of one cmd.txt text, in order; a stop ends a waiting eval and the rest.
void run_test_commands(Shared& sh, std::string_view text, std::stop_token stop);
// The test-command thread's body: the queued texts, one after another, until stopped.
void test_command_loop(std::stop_token stop, SharedHandle sh);
void tick_show_request(Shared& sh);   // step 8
void tick_show_request(Shared& sh, const RunListing& listed);

// `eval ID PAGE EXPRESSION`: the answer of the expression in the first of the shell's pages
// at ombrik://localhost/PAGE ("-": any of them) goes to run/eval-ID.json, as
// {"ok":true,"value":...} or {"ok":false,"error":"..."}. A promise is waited for.
struct TestEval {
  std::string id;
  std::string page;  // empty: any page of the program
  std::string expression;
};
inline constexpr std::chrono::seconds kTestEvalLimit{10};
// None when the line is not a well-formed eval line.
std::optional<TestEval> parse_test_eval(std::string_view line);

// The lines of a cmd.txt text, each trimmed and without a byte-order mark.
std::vector<std::string> test_command_lines(std::string_view text);
