/*
 * Covers a shell starting in a folder that another shell may use or have used: the lock, the check
 * of the recorded shell, the ending of overlays left running and the writing of the new record.
 * The steps are tested apart, but owned.json links them: check_second_shell returns its parsed
 * content, scan_leftovers_at_start works on such a document, and register_shell replaces the file.
 * A process is identified by pid and creation time together, so a reused pid counts as someone
 * else. Long-running sleep processes play the other shell, the overlays and the helper.
 */
#include <gtest/gtest.h>

#include "process_test_util.h"
#include "shell/crash_records.h"
#include "shell/single_shell.h"
#include "shell_fixture.h"
#include "supervisor/owned.h"

using json = nlohmann::json;
using testutil::Child;
using testutil::log_events;
using testutil::log_fields;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// `parent` is a json value rather than a number, so a test can pass a wrong type.
json entry(const std::string& role, uint32_t pid, uint64_t created, json parent = 0) {
  return {{"created", created}, {"name", "x"}, {"parent", parent}, {"pid", pid}, {"role", role}};
}

// The creation time comes first in the braces, then the pid. It falls back to 0 if the time cannot
// be read.
platform::ProcessIdentity own_identity() {
  const uint32_t pid = platform::current_pid();
  return {platform::process_alive(pid).value_or(0), pid};
}

}  // namespace

// The lock lasts as long as the ShellLockTry that holds it. Even a second try from the same
// process has to be turned away.
TEST(ShellLock, OneHolderPerFolder) {
  testutil::TempDir dir;
  ShellLockTry first = take_shell_lock(dir.path(), 1234, platform::ProcessIdentity{99, 1234});
  ASSERT_EQ(first.outcome, ShellLockTry::Outcome::held);
  ShellLockTry second = take_shell_lock(dir.path(), 5678, std::nullopt);
  EXPECT_EQ(second.outcome, ShellLockTry::Outcome::busy);
  // The busy try reports the first holder's identity, creation time 99 and pid 1234, and not its
  // own pid 5678.
  EXPECT_EQ(second.holder, (platform::ProcessIdentity{99, 1234}));
  // Assigning an empty value drops the lock the old one held; without this the third try would be
  // busy too.
  first = ShellLockTry{};  // the holder ends
  ShellLockTry third = take_shell_lock(dir.path(), 5678, std::nullopt);
  EXPECT_EQ(third.outcome, ShellLockTry::Outcome::held);
  // The file holds the pid and then the creation time, 0 here because no identity was given. The
  // exact match also shows that nothing of the first holder's text remains.
  EXPECT_EQ(read_file(shell_lock_path(dir.path())), "5678 0");
}

// A damaged or missing file must never block a start. Content that parses is handed on whatever
// its shape, so even the array `[1,2]` gives a document; checking the shape is left to the later
// steps.
TEST(SecondShell, ReadingTheOwnedFile) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    bool is_folder = false;
    const char* warning;               // the event logged, or empty
    bool document;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, false, "", false},
      {"a folder in its place", std::nullopt, true, "owned_file_unreadable", false},
      {"not UTF-8", "{\"shell\":\"\xff\"}", false, "owned_file_unreadable", false},
      {"not JSON", "{\"shell\":", false, "owned_file_invalid", false},
      {"several byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"owned\":[]}", false, "", true},
      {"an array", "[1,2]", false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    if (c.bytes) write_file(owned_json_path(f.app()), *c.bytes);
    if (c.is_folder) fs::create_directories(owned_json_path(f.app()));
    const SecondShellCheck check = check_second_shell(*f.sh);
    EXPECT_FALSE(check.refused);
    EXPECT_EQ(check.document.has_value(), c.document);
    // Both event names are checked in each case, so a warning of the wrong kind fails as well as a
    // missing one.
    for (const char* ev : {"owned_file_unreadable", "owned_file_invalid"}) {
      EXPECT_EQ(f.events(ev).size(), std::string_view(ev) == c.warning ? 1u : 0u) << ev;
    }
    EXPECT_FALSE(fs::exists(show_request_path(f.app())));
  }
}

// A refusal needs a record whose pid and creation time both match a running process other than
// this one. An incomplete or malformed record lets the start go on.
TEST(SecondShell, RefusedOnlyWhenTheRecordedShellStillRuns) {
  Child other({"/bin/sleep", "3600"});
  // A creation time of 0 would mean it could not be read, and the cases below depend on the real
  // one.
  ASSERT_NE(other.created(), 0u);
  const auto self = own_identity();
  struct Case {
    const char* name;
    json shell;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"recorded shell runs", {{"pid", other.pid()}, {"created", other.created()}}, true},
      {"its id now names another program", {{"pid", other.pid()}, {"created", other.created() + 1}}, false},
      {"our own id", {{"pid", self.pid}, {"created", self.created}}, false},
      {"created missing", {{"pid", other.pid()}}, false},
      {"negative pid", {{"pid", -1}, {"created", other.created()}}, false},
      {"null", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    const std::string bytes = json{{"owned", json::array()}, {"shell", c.shell}}.dump();
    write_file(owned_json_path(f.app()), bytes);
    const SecondShellCheck check = check_second_shell(*f.sh);
    EXPECT_EQ(check.refused, c.refused);
    // The document is returned just when the start may go on, as input for the leftover scan.
    EXPECT_EQ(check.document.has_value(), !c.refused);
    EXPECT_EQ(fs::exists(show_request_path(f.app())), c.refused);
    if (c.refused) {
      // The request left for the running shell contains the pid of the process that asked, here
      // the test itself.
      EXPECT_EQ(read_file(show_request_path(f.app())), std::to_string(platform::current_pid()));
      const auto already = f.events("already_running");
      ASSERT_EQ(already.size(), 1u);
      EXPECT_EQ(already[0]["level"], "error");
      EXPECT_EQ(log_fields(already[0]),
                json({{"pid", other.pid()},
                      {"created", other.created()},
                      {"note", "another shell of this app is running; nothing was touched"}}));
      EXPECT_EQ(f.events("second_start").size(), 1u);
      // The refused shell must leave the other one's record byte for byte as it was.
      EXPECT_EQ(read_file(owned_json_path(f.app())), bytes);
    }
  }
}

// Of the three real processes, only the overlay with a matching identity may be ended. The helper
// is reported but left running, and the reused pid is neither reported nor touched.
TEST(Leftovers, EndsOnlyRecordedOverlaysThatStillRun) {
  Child overlay({"/bin/sleep", "3600"});
  Child helper({"/bin/sleep", "3600"});
  Child reused({"/bin/sleep", "3600"});
  ShellFixture f;
  const json doc = {
      {"owned",
       {entry("overlay:relative", overlay.pid(), overlay.created(), 7),
        entry("helper:ombrik-core", helper.pid(), helper.created(), "not a number"),
        entry("overlay:fuel", reused.pid(), reused.created() + 1),  // the id now belongs to another process
        json{{"role", "overlay:odd"}, {"pid", -3}, {"created", 1}},
        "not an object"}},
      {"shell", nullptr}};
  scan_leftovers_at_start(*f.sh, doc);

  EXPECT_FALSE(platform::process_alive(overlay.pid()).has_value());
  EXPECT_TRUE(platform::process_alive(helper.pid()).has_value());
  EXPECT_TRUE(platform::process_alive(reused.pid()).has_value());

  std::vector<json> found;
  // The helper's parent was recorded as text and is logged as 0, so a wrong type there does not
  // discard the entry.
  for (const auto& l : f.events("leftover_found")) found.push_back(log_fields(l));
  const std::vector<json> expected_found = {
      {{"role", "overlay:relative"}, {"name", "x"}, {"pid", overlay.pid()}, {"created", overlay.created()}, {"parent", 7}},
      {{"role", "helper:ombrik-core"}, {"name", "x"}, {"pid", helper.pid()}, {"created", helper.created()}, {"parent", 0}},
  };
  EXPECT_EQ(found, expected_found);
  const auto terminated = f.events("leftover_terminated");
  ASSERT_EQ(terminated.size(), 1u);
  EXPECT_EQ(log_fields(terminated[0]), json({{"pid", overlay.pid()}, {"ok", true}}));
  const auto done = f.events("leftover_scan_done");
  ASSERT_EQ(done.size(), 1u);
  // Five entries give two found: the creation time off by one, the negative pid and the plain
  // string are skipped. One of the two is an overlay, hence one ended.
  EXPECT_EQ(log_fields(done[0]), json({{"found", 2}, {"overlays_ended", 1}, {"overlays_still_running", 0}}));
}

// An array, a number and an object whose `owned` is no list must each end in the closing line with
// zero counts, not in an exception.
TEST(Leftovers, DocumentsWithNothingToDoStillReport) {
  for (const json& doc : {json::array({1, 2}), json(5), json{{"owned", "nope"}}}) {
    ShellFixture f;
    scan_leftovers_at_start(*f.sh, doc);
    const auto done = f.events("leftover_scan_done");
    ASSERT_EQ(done.size(), 1u) << doc;
    EXPECT_EQ(log_fields(done[0]), json({{"found", 0}, {"overlays_ended", 0}, {"overlays_still_running", 0}}));
  }
}

TEST(Registration, OwnedFileDescribesTheNewShell) {
  {
    testutil::TempDir dir;
    const auto self = own_identity();
    auto sh = std::make_shared<Shared>(RunOptions{}, self, dir.path(), applog::open_shell_log(dir.path()),
                                       settings_default(), "Settings loaded");
    // An older record is put there first: the single entry expected below proves that registering
    // replaces the list instead of adding to it.
    write_file(owned_json_path(dir.path()), R"({"owned":[{"role":"overlay:x"}],"shell":null})");
    register_shell(*sh);
    const json doc = json::parse(read_file(owned_json_path(dir.path())));
    EXPECT_EQ(doc["shell"], json({{"created", self.created}, {"pid", self.pid}}));
    ASSERT_EQ(doc["owned"].size(), 1u);
    EXPECT_EQ(doc["owned"][0],
              json({{"created", self.created}, {"name", "Ombrik.exe"}, {"parent", 0}, {"pid", self.pid}, {"role", "shell"}}));
  }
  {
    // Without an identity the file is still written, with a null shell and an empty list, so a
    // later start finds no process to compare with.
    ShellFixture f;  // no identity
    register_shell(*f.sh);
    const json doc = json::parse(read_file(owned_json_path(f.app())));
    EXPECT_TRUE(doc["shell"].is_null());
    EXPECT_TRUE(doc["owned"].empty());
  }
}
