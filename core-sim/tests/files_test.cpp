// What the core writes goes where it was meant to and is the user's alone: a link
// planted at a temporary name or at the log never redirects a write, and files and
// folders are private whatever the umask.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "core_log.h"
#include "files.h"
#include "heartrate.h"
#include "tool.h"
#include "tool_table.h"
#include "support.h"

using core_sim::json;
namespace fs = std::filesystem;

namespace {

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// The stand-in's download of a small installer into the folder's updates/.
void download_update(const fs::path& app) {
  test::TempDir source;
  test::write_text(source.path() / "setup", "#!/bin/sh\n");
  const json answer = core_sim::run_tool({"get-update", "--url=file://" + (source.path() / "setup").string(),
                                          "--sha256=" + core_sim::sha256_hex("#!/bin/sh\n"),
                                          "--out=" + (app / "updates/Ombrik-Beta-Setup").string()},
                                         [] { return std::string(); })
                          .answer;
  EXPECT_EQ(answer["ok"], true) << answer;
}

class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : before_(::umask(mask)) {}
  ~UmaskFor() { ::umask(before_); }

 private:
  mode_t before_;
};

}  // namespace

TEST(CoreFiles, PlantedLinksNeverRedirectAWrite) {
  struct Case {
    const char* name;
    const char* link;     // planted under the application folder, to the outside file
    const char* written;  // the file that now holds the write; nullptr: the write is refused
    std::function<void(const fs::path& app)> write;
    bool link_stays = true;  // false: the link is taken away, not followed
  };
  const std::vector<Case> cases = {
      {"the heart-rate token store", "heartrate/pulsoid.json.tmp", "heartrate/pulsoid.json",
       [](const fs::path& app) {
         core_sim::HeartrateToolEnv env;
         env.paths = core_sim::AppPaths{app};
         env.now_ms = [] { return int64_t{1'700'000'000'000}; };
         EXPECT_EQ(core_sim::heartrate_tool("token-set", {{"token", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}}, env),
                   json({{"ok", true}}));
       }},
      {"a replacing write", "settings/alerts-mute.json.tmp", "settings/alerts-mute.json",
       [](const fs::path& app) {
         EXPECT_TRUE(core_sim::write_file_replacing(app / "settings/alerts-mute.json", "{}").ok());
       }},
      {"the core's log", "logs/core.log", nullptr,
       [](const fs::path& app) { core_sim::CoreLog(app / "logs/core.log").info("hello"); }},
      {"an update's download", "updates/Ombrik-Beta-Setup.part", "updates/Ombrik-Beta-Setup",
       [](const fs::path& app) { download_update(app); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir app;
    test::TempDir elsewhere;
    const fs::path outside = elsewhere.path() / "victim";
    test::write_text(outside, "untouched");
    fs::permissions(outside, fs::perms(0644));
    fs::create_directories((app.path() / c.link).parent_path());
    fs::create_symlink(outside, app.path() / c.link);
    c.write(app.path());
    EXPECT_EQ(test::read_text(outside), "untouched");
    EXPECT_EQ(mode_of(outside), 0644u);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(app.path() / c.link)), c.link_stays);
    if (c.written) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(app.path() / c.written)));
  }
}

TEST(CoreFiles, ModesUnderAPermissiveUmask) {
  const UmaskFor open_to_all(0);
  test::TempDir app;
  ASSERT_TRUE(core_sim::write_file_replacing(app.path() / "engineer/deep/flag.json", "{}").ok());
  core_sim::CoreLog(app.path() / "logs/core.log").info("hello");
  download_update(app.path());
  for (const char* op : {"check", "note"}) {
    (void)core_sim::run_tool({"updater", op, "--app-dir=" + app.path().string(), "--current=0.0.167", "--busy=",
                              "--exe=", "--defaults={}", "--args={\"what\":\"shown\",\"page\":\"home\"}"},
                             [] { return std::string(); });
  }
  struct Case {
    const char* path;
    unsigned mode;
  };
  const std::vector<Case> cases = {
      {"updates", 0700},
      {"updates/Ombrik-Beta-Setup", 0700},
      {"updater", 0700},
      {"updater/state.json", 0600},
      {"updater/notes.jsonl", 0600},
      {"engineer", 0700},
      {"engineer/deep", 0700},
      {"engineer/deep/flag.json", 0600},
      {"logs", 0700},
      {"logs/core.log", 0600},
  };
  for (const Case& c : cases) EXPECT_EQ(mode_of(app.path() / c.path), c.mode) << c.path;
  // Only the file itself: no temporary is left beside it.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(app.path() / "engineer/deep")) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}
