#include "supervisor/tick_duties.h"

// Placeholders until the periodic duties and the position commands take these steps over.
void tick_datablock_rows(Shared&) {}
void tick_perf_log(Shared&) {}
void collect_dropped_positions(Shared&) {}
void tick_size_results(Shared&) {}
void tick_test_commands(Shared&) {}
void tick_show_request(Shared&) {}
