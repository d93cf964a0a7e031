// The voice pack: this core's voices are built in, so the job only goes through the
// languages as an install would (each one's `lang`, `n` of `m` and `try`) and answers
// the voice names, `changed` the first time the state file records them. A second job
// while one runs answers `busy`, as the settings page expects of another install.

#include <QLockFile>
#include <QString>

#include <filesystem>
#include <optional>

#include "files.h"
#include "tool_table.h"

namespace core_sim {

namespace {

struct PackVoice {
  const char* lang;
  const char* name;
};

constexpr PackVoice kVoices[] = {
    {"es-MX", "Spanish (Mexico)"}, {"es-ES", "Spanish (Spain)"}, {"en-US", "English (United States)"}};

json voice_names() {
  json names = json::array();
  for (const PackVoice& v : kVoices) names.push_back(v.name);
  return names;
}

bool recorded(const std::string& state) {
  const auto text = state.empty() ? std::nullopt : read_file(state);
  const auto doc = text ? parse_json_text(*text) : std::nullopt;
  return doc && doc->is_object() && doc->value("voices", json()) == voice_names();
}

json run_voice_pack(const ToolCall& call, const ToolIo& io) {
  const std::string state = tool_option(call, "state");
  // The lock goes with the process, so a job that was killed leaves none behind.
  std::optional<QLockFile> lock;
  if (!state.empty()) {
    (void)create_private_dirs(std::filesystem::path(state).parent_path());
    lock.emplace(QString::fromStdString(state + ".lock"));
    if (!lock->tryLock(0)) {
      if (lock->error() == QLockFile::LockFailedError) return job_failed("an install is already running", {{"busy", true}});
      return job_failed("the state folder cannot be written");
    }
  }
  io.say({{"stage", "check"}, {"pct", 0}});
  if (recorded(state)) return job_done(true, {{"changed", false}, {"voices", voice_names()}});
  const int m = static_cast<int>(std::size(kVoices));
  for (int n = 1; n <= m; ++n) {
    io.say({{"stage", "install"}, {"pct", 10 + 85 * (n - 1) / m}, {"lang", kVoices[n - 1].lang}, {"n", n},
            {"m", m}, {"try", 1}});
  }
  if (!state.empty()) {
    const Status saved =
        write_file_replacing(state, dump_compact({{"voices", voice_names()}, {"checked_ms", unix_ms_now()}}));
    if (!saved) return job_failed("the state file cannot be written");
  }
  return job_done(true, {{"changed", true}, {"voices", voice_names()}});
}

}  // namespace

void add_voice_pack_ops(ToolTable& table) {
  table.push_back({"voice-pack", "", false,
                   [](const ToolCall& call, const json&, const ToolIo& io) { return run_voice_pack(call, io); }});
}

}  // namespace core_sim
