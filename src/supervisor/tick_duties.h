#pragma once
// The supervisor tick's steps that belong to other work: each is called in its place
// in the tick's order and does nothing until its own module fills it in.
// - data-block rows, the per-minute performance line, size results, test commands
//   and the second start's show request come with the supervisor's periodic duties;
// - dropped positions come with the shell-side position commands.

#include "shell/shared.h"

void tick_datablock_rows(Shared& sh);        // step 2: when settings.json changed
void tick_perf_log(Shared& sh);              // step 3: at most once a minute
void collect_dropped_positions(Shared& sh);  // step 4
void tick_size_results(Shared& sh);          // step 5
void tick_test_commands(Shared& sh);         // step 6: only with --test-cmds
void tick_show_request(Shared& sh);          // step 8
