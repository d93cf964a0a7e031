#pragma once
// One call of a shell command that opens an address through the system's opener: a
// folder with a recording `xdg-open` (or none at all), the shell's log there, and the
// PATH pointed at that folder for the call.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "applog.h"
#include "stub_core.h"
#include "webview/commands.h"

namespace testutil {

struct OpenerRun {
  TempDir dir;
  std::filesystem::path seen = dir / "seen.txt";  // what the opener was handed, once it ran
  applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  webview::CommandTable table;
  bool opener;

  explicit OpenerRun(bool with_opener) : opener(with_opener) {
    std::filesystem::create_directories(dir / "bin");
    if (opener) write_recording_opener(dir / "bin", seen);
  }
  std::function<const applog::Log&()> logger() const {
    return [this]() -> const applog::Log& { return log; };
  }
  // Without an opener the PATH holds only the empty folder: the machine's own is not found.
  Result<nlohmann::json> dispatch(std::string_view command, const std::string& args) {
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", ((dir / "bin").string() + (opener ? ":" + saved : "")).c_str(), 1);
    auto answer = webview::dispatch_command(table, command, args);
    ::setenv("PATH", saved.c_str(), 1);
    return answer;
  }
  std::string log_text() const { return read_file(dir / "logs" / "shell.log"); }
};

}  // namespace testutil
