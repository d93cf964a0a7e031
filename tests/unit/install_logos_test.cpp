/*
 * Runs install_logo_pack against a stub core and judges it by the events it leaves in the shell
 * log, as the call's return value is not used here. Each test that runs it makes a temporary app
 * folder, opens the log there, makes the call and reads the events back from the same folder by
 * name. Where a tool is set to record itself, its command line is checked as well.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>

#include "shell_fixture.h"
#include "stub_core.h"
#include "updater/install_logos.h"

using json = nlohmann::json;
using testutil::log_events;
using testutil::log_fields;
using testutil::recorded_lines;
using testutil::StubCore;
using testutil::TempDir;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// Points the logos folder at a temporary one for the test, and back afterwards.
struct LogosDirEnv {
  // The destructor's body runs before this member is destroyed, so the variable no longer names
  // the folder by the time the folder's own cleanup runs.
  TempDir dir;
  // Empty means the variable was not set at all, which is undone by unsetting it; a variable set
  // to an empty text is put back as such.
  std::optional<std::string> saved;
  LogosDirEnv() {
    // Copied into a string at once, since the pointer from getenv may not outlive the setenv that
    // follows.
    if (const char* v = ::getenv("OMBRIK_LOGOS_DIR")) saved = v;
    ::setenv("OMBRIK_LOGOS_DIR", dir.path().c_str(), 1);
  }
  ~LogosDirEnv() {
    if (saved) {
      ::setenv("OMBRIK_LOGOS_DIR", saved->c_str(), 1);
    } else {
      ::unsetenv("OMBRIK_LOGOS_DIR");
    }
  }
};

// The eight-byte PNG signature and 40 filler bytes, 48 in all, with no image data behind the
// signature.
std::string png_bytes() { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'); }

}  // namespace

TEST(InstallLogos, LastObjectLine) {
  // The last line that opens with a brace after blanks wins, here the third of four. Its leading
  // spaces stay, its carriage return goes.
  EXPECT_EQ(last_object_line("progress 10%\n{\"a\":1}\n  {\"done\":true}\r\nbye\n"), "  {\"done\":true}");
  EXPECT_EQ(last_object_line("{\"a\":1}"), "{\"a\":1}");
  // The line is not parsed: an opening brace is enough, so broken JSON comes back as it stands.
  EXPECT_EQ(last_object_line("\t{broken"), "\t{broken");
  EXPECT_EQ(last_object_line("no object\n[1]\n"), "");
  EXPECT_EQ(last_object_line(""), "");
}

TEST(InstallLogos, RunsTheToolAndLogsItsResult) {
  LogosDirEnv logos;
  write_file(logos.dir / "acme.png", png_bytes());
  write_file(logos.dir / "zeta.png", png_bytes());
  struct Case {
    const char* name;
    std::string tool;  // empty: no core and no interpreter
    std::string result;
  };
  const std::vector<Case> cases = {
      {"progress then two object lines",
       "echo 'fetching'\necho '{\"stage\":\"download\",\"pct\":50}'\necho '  {\"done\":true,\"ok\":true}'",
       "  {\"done\":true,\"ok\":true}"},
      {"no object line", "echo 'nothing useful'\nexit 3", ""},
      {"tool cannot start", "", R"({"done":true,"error":"python3 not found on the search path","ok":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubCore core;
    // The recording part stands ahead of the case's own script, so the call is written down even
    // when the script exits with 3.
    if (!c.tool.empty()) core.set_tool(core.record() + c.tool);
    TempDir app;
    // The address has blanks and a newline round it; the expected --manifest word below has none,
    // so it must be trimmed on the way.
    install_logo_pack(app.path(), "  https://packs.example/logos.json \n", applog::open_shell_log(app.path()),
                      core.place);
    const auto start = log_events(app.path(), "setup_logo_pack_start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].value("url_set", false), true);
    const auto done = log_events(app.path(), "setup_logo_pack");
    ASSERT_EQ(done.size(), 1u);
    // The stub adds no files, so the count is that of the two put in the folder beforehand, and it
    // is logged even when the tool gives no result or cannot start.
    EXPECT_EQ(log_fields(done[0]), json({{"result", c.result}, {"count", 2}}));
    if (!c.tool.empty()) {
      const std::vector<std::string> words = {"tool", "logo-pack", "--manifest=https://packs.example/logos.json",
                                              "--dest=" + logos.dir.path().string(),
                                              "--state=" + (app.path() / "run/logo_pack.json").string()};
      EXPECT_EQ(recorded_lines(core.calls()), words);
    }
  }
}

TEST(InstallLogos, BlankAddressRunsNothing) {
  StubCore core;
  core.set_tool(core.record() + "echo '{}'");
  TempDir app;
  install_logo_pack(app.path(), " \t", applog::open_shell_log(app.path()), core.place);
  // The fallback is the opposite of the wanted value, so a missing field fails the check too.
  EXPECT_FALSE(log_events(app.path(), "setup_logo_pack_start").at(0).value("url_set", true));
  const auto skipped = log_events(app.path(), "logo_pack_skipped");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(log_fields(skipped[0]), json({{"why", "no url"}, {"when", "setup"}}));
  EXPECT_TRUE(log_events(app.path(), "setup_logo_pack").empty());
  // The stub would have recorded any call, so a missing file shows that it was not started.
  EXPECT_FALSE(fs::exists(core.calls()));
}

TEST(InstallLogos, AToolThatHangsIsEndedAtTheLimit) {
  StubCore core;
  // With exec, sleep takes over the shell's own process, so ending that process leaves no child
  // behind that holds the output open.
  core.set_tool("echo '{\"stage\":\"download\"}'\nexec sleep 60");
  TempDir app;
  const auto began = std::chrono::steady_clock::now();
  install_logo_pack(app.path(), "https://packs.example/logos.json", applog::open_shell_log(app.path()), core.place,
                    std::chrono::milliseconds(1000));
  // A loose bound: a slow machine stays under 30 s, but waiting out the 60 s sleep does not.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
  const auto timeout = log_events(app.path(), "setup_logo_pack_timeout");
  ASSERT_EQ(timeout.size(), 1u);
  EXPECT_EQ(timeout[0].value("limit_s", -1), 1);
  const auto done = log_events(app.path(), "setup_logo_pack");
  ASSERT_EQ(done.size(), 1u);
  // The object line printed before the hang is not used; the timeout result takes its place.
  EXPECT_EQ(done[0].value("result", ""), R"({"done":true,"error":"timeout","ok":false})");
}
