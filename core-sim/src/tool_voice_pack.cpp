// The voice pack: this core's voices are built in, so the job only checks and notes
// when it did.

#include "files.h"
#include "tool_table.h"

namespace core_sim {

void add_voice_pack_ops(ToolTable& table) {
  table.push_back({"voice-pack", "", false, [](const ToolCall& call, const json&, const ToolIo& io) {
                     io.say({{"stage", "check"}, {"pct", 0}});
                     io.say({{"stage", "install"}, {"pct", 50}});
                     const std::string state = tool_option(call, "state");
                     if (!state.empty()) {
                       const Status saved = write_file_replacing(state, dump_compact({{"checked_ms", unix_ms_now()}}));
                       if (!saved) return job_failed("the state file cannot be written");
                     }
                     return job_done(true, {{"changed", false}});
                   }});
}

}  // namespace core_sim
