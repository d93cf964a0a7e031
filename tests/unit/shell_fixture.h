#pragma once
// A shell state over a temporary application folder, and readers of its log.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "settings/section_store.h"
#include "shell/shared.h"
#include "test_util.h"

namespace testutil {

// The log lines with the given event, parsed, in file order.
inline std::vector<nlohmann::json> log_events(const std::filesystem::path& app_dir, const std::string& event) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(read_file(app_dir / "logs" / "shell.log"));
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("ev", "") == event) out.push_back(std::move(j));
  }
  return out;
}

// The line's fields without `ts`, `level` and `ev`.
inline nlohmann::json log_fields(nlohmann::json line) {
  line.erase("ts");
  line.erase("level");
  line.erase("ev");
  return line;
}

struct ShellFixture {
  TempDir dir;
  std::shared_ptr<Shared> sh;

  explicit ShellFixture(ShellSettings settings = settings_default()) {
    sh = std::make_shared<Shared>(RunOptions{}, std::nullopt, dir.path(), applog::open_shell_log(dir.path()),
                                  std::move(settings), "Settings loaded");
  }
  const std::filesystem::path& app() const { return dir.path(); }
  std::filesystem::path settings_dir() const { return dir / "settings"; }
  std::filesystem::path settings_file() const { return dir / "settings/settings.json"; }
  void put_settings(const nlohmann::json& doc) const { write_file(settings_file(), doc.dump(2)); }
  nlohmann::json settings_doc() const { return nlohmann::json::parse(read_file(settings_file())); }
  std::vector<nlohmann::json> events(const std::string& event) const { return log_events(app(), event); }
};

}  // namespace testutil
