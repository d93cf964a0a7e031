// Every reader of a file in the program's folders, against what another process could
// leave under that file's name: a FIFO with no writer, a link to /dev/zero, a link to a
// good file, a folder, a file one byte over its cap. None may wait, read without end or
// follow the link: each is read as a missing file (settings: as an unreadable one, so
// that nothing replaces it), stays where it is, and is logged once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_dir.h"
#include "app_files.h"
#include "alerts/alerts_mute.h"
#include "engineer/engineer_switch.h"
#include "incidents/incidents_commands.h"
#include "overlay/placement.h"
#include "panel/panel_layout.h"
#include "settings/load_at_start.h"
#include "settings/section_read.h"
#include "settings/section_store.h"
#include "shell/settings_pages.h"
#include "supervisor/run_files.h"
#include "supervisor/supervisor_tick.h"
#include "test_util.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

enum class Hostile { fifo, link_to_zero, link_to_good_file, folder, over_cap };

const char* name_of(Hostile h) {
  switch (h) {
    case Hostile::fifo: return "a FIFO with no writer";
    case Hostile::link_to_zero: return "a link to /dev/zero";
    case Hostile::link_to_good_file: return "a link to a good file";
    case Hostile::folder: return "a folder";
    case Hostile::over_cap: return "a good file one byte over its cap";
  }
  return "";
}

// Puts the hostile thing at `path`; `good` is what a regular file there would hold.
void plant(Hostile h, const fs::path& path, const std::string& good, size_t cap) {
  fs::create_directories(path.parent_path());
  switch (h) {
    case Hostile::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Hostile::link_to_zero:
      fs::create_symlink("/dev/zero", path);
      break;
    case Hostile::link_to_good_file:
      testutil::write_file(path.parent_path() / "elsewhere.txt", good);
      fs::create_symlink(path.parent_path() / "elsewhere.txt", path);
      break;
    case Hostile::folder:
      fs::create_directory(path);
      break;
    case Hostile::over_cap:
      // Blanks after the good text: read whole, it would still be taken.
      testutil::write_file(path, good + std::string(cap + 1 - good.size(), ' '));
      break;
  }
}

size_t refusals_logged(const fs::path& log_dir, const fs::path& path) {
  const std::string text = testutil::read_file(log_dir / "refusals.log");
  size_t n = 0;
  for (size_t at = 0; (at = text.find("\"file_refused\"", at)) != std::string::npos; ++at) {
    const size_t end = text.find('\n', at);
    if (text.substr(at, end - at).find(path.string()) != std::string::npos) ++n;
  }
  return n;
}

TEST(HostileFiles, EveryReaderTakesThemAsMissingLeavesThemAndLogsThemOnce) {
  testutil::TempDir logs;
  const applog::Log log = applog::open_log(logs.path(), "refusals", 1000000, 1);
  log_file_refusals_to(log);

  struct Reader {
    const char* name;
    std::string file;  // under the application folder
    std::string good;  // a content the reader takes
    size_t cap;
    std::function<std::string(const fs::path& app)> read;
    // What a refused file reads as, where it is not what a missing one reads as.
    std::optional<std::string> refused = std::nullopt;
    bool whole = true;  // false: only the file's end is read, so no size is too big
  };
  const std::vector<Reader> readers = {
      {"a run file the tick takes", "run/pos-relative.json", R"({"x":10,"y":20})", kSmallFileMaxBytes,
       [&](const fs::path& app) {
         const auto doc = take_run_json(app / "run/pos-relative.json", log);
         return doc ? doc->dump() : "none";
       }},
      {"settings at start", "settings/settings.json", R"({"shell":{}})", kSettingsFileMaxBytes,
       [](const fs::path& app) { return std::to_string(load_settings_at_start(app).code); }, "3"},
      {"a settings section", "settings/settings.json", R"({"relative":{"a":1}})", kSettingsFileMaxBytes,
       [](const fs::path& app) { return read_settings_section(settings_dir_of(app), "relative").dump(); }},
      {"a settings save", "settings/settings.json", R"({"relative":{"a":1}})", kSettingsFileMaxBytes,
       [](const fs::path& app) {
         const auto saved = save_settings_section(settings_dir_of(app), "relative", json{{"b", 2}});
         return saved ? "saved " + read_settings_section(settings_dir_of(app), "relative").dump() : "refused";
       },
       "refused"},
      {"the core's port file (chat follower, core section)", "run/core-port.json", R"({"port":9123})",
       kSmallFileMaxBytes,
       [](const fs::path& app) { return json::parse(read_section_with_core_status("core", app)).value("engine", ""); }},
      {"the panel layout", "run/panel-layout.json", R"({"order":["relative"]})", kSmallFileMaxBytes,
       [](const fs::path& app) { return read_panel_layout(app).dump(); }},
      {"an overlay's insets", "run/inset-relative.json", R"({"l":3,"t":4,"r":5,"b":6})", kSmallFileMaxBytes,
       [](const fs::path& app) {
         const ContentInsets in = read_content_insets(app, "relative");
         return std::to_string(in.l) + "," + std::to_string(in.t) + "," + std::to_string(in.r) + "," + std::to_string(in.b);
       }},
      {"beta.json", "beta.json", R"({"channel":"beta"})", kSmallFileMaxBytes,
       [](const fs::path& app) { return read_beta_json_at(app / "beta.json").dump(); }},
      {"the alerts' mute", "settings/alerts-mute.json", R"({"muted":true})", kSmallFileMaxBytes,
       [](const fs::path& app) { return std::string(read_alerts_muted(app) ? "muted" : "not muted"); }},
      {"the Engineer's switch", "engineer/flag.json", R"({"on":true})", kSmallFileMaxBytes,
       [](const fs::path& app) { return std::string(engineer_enabled(app) ? "on" : "off"); }},
      {"the driver history", "driver_history.json", R"({"drivers":{}})", kDriverHistoryMaxBytes,
       [](const fs::path& app) { return read_driver_history(app); }},
      {"the replay jump's result", "run/replay-jump-result.json", R"({"ok":true})", kReplayResultMaxBytes,
       [](const fs::path& app) { return read_replay_jump_result(app); }},
      {"the settings windows' sizes", "run/settings-window-sizes.json", R"({"relative":{"w":500}})",
       kSmallFileMaxBytes, [](const fs::path& app) { return read_settings_window_sizes(app).dump(); }},
      {"the core's log tail", "logs/core.log", "Traceback (most recent call last)", 4 * kCoreLogTailChars,
       [](const fs::path& app) { return core_log_tail(app); }, std::nullopt, false},
  };

  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    testutil::TempDir missing_app;
    const std::string missing = r.read(missing_app.path());
    testutil::TempDir good_app;
    testutil::write_file(good_app / r.file, r.good);
    invalidate_settings_cache();
    ASSERT_NE(r.read(good_app.path()), missing) << "the fixture's good file must change what is read";

    for (const Hostile h : {Hostile::fifo, Hostile::link_to_zero, Hostile::link_to_good_file, Hostile::folder,
                            Hostile::over_cap}) {
      if (h == Hostile::over_cap && !r.whole) continue;
      SCOPED_TRACE(name_of(h));
      testutil::TempDir app;
      const fs::path path = app / r.file;
      plant(h, path, r.good, r.cap);
      const auto before = fs::symlink_status(path).type();
      invalidate_settings_cache();
      EXPECT_EQ(r.read(app.path()), r.refused.value_or(missing));
      EXPECT_EQ(r.read(app.path()), r.refused.value_or(missing)) << "read again";
      EXPECT_EQ(fs::symlink_status(path).type(), before) << "left where it was";
      EXPECT_EQ(refusals_logged(logs.path(), path), 1u);
    }
  }
  log_file_refusals_to(std::nullopt);
}

TEST(HostileFiles, AFileAtItsCapIsReadWholeAndATailOfAnySize) {
  testutil::TempDir app;
  const fs::path path = app / "run/panel-layout.json";
  const std::string good = R"({"order":["relative"]})";
  testutil::write_file(path, good + std::string(kSmallFileMaxBytes - good.size(), ' '));
  EXPECT_EQ(read_panel_layout(app.path()), json::parse(good));

  testutil::write_file(app / "logs/core.log", std::string(300000, 'x') + "\nTraceback");
  EXPECT_EQ(core_log_tail(app.path(), 9), "Traceback");
}

}  // namespace
