// The updater role as the shell and the Updates card drive it: each call's answer and
// the state it leaves for the next `status`.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "support.h"
#include "tool.h"
#include "updater_store.h"

using core_sim::json;
namespace fs = std::filesystem;

namespace {

json updater(const fs::path& app, const std::string& op, const json& args = json::object(),
             const json& defaults = json::object()) {
  return core_sim::run_tool({"updater", op, "--app-dir=" + app.string(), "--current=0.0.167", "--busy=", "--exe=",
                             "--defaults=" + defaults.dump(), "--args=" + args.dump()},
                            [] { return std::string(); })
      .answer;
}

// Every key of `expected` has that value in `actual`.
void expect_fields(const json& actual, const json& expected, const char* what) {
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(actual[key], value) << what << " " << key << ": " << actual;
}

const json kFeed = {
    {"beta", {{"version", "0.0.168"}, {"required", false}, {"notes_en", "Faster"}, {"notes_es", "Más rápido"},
              {"download_ms", 0}}},
    {"stable", {{"version", "0.0.166"}}}};

}  // namespace

TEST(ToolUpdater, ChecksDownloadsInstallsReportsAndGoesBack) {
  test::TempDir t;
  const fs::path app = t.path();
  const fs::path pending = app / "updater/pending.json";
  struct Step {
    const char* name;
    const char* op;
    json args;
    json answer;  // the keys checked
    json status;  // the keys checked in the next status
    bool pending;
    std::function<void()> before = [] {};
  };
  const json none = nullptr;
  const std::vector<Step> steps = {
      {"a fresh folder", "status", {},
       {{"ok", true}, {"state", "idle"}, {"available", none}, {"current", "0.0.167"}, {"latest", none},
        {"last_check", none}, {"channel", "beta"}, {"go_back", none}, {"go_back_offer", false}, {"busy_reason", ""}},
       {{"state", "idle"}}, false},
      {"no feed", "check", {}, {{"ok", false}, {"error", "no_key"}}, {{"state", "no_key"}}, false},
      {"the feed offers an update", "check", {}, {{"ok", true}, {"state", "available"}, {"available", "0.0.168"}},
       {{"state", "available"}, {"available", "0.0.168"}, {"latest", "0.0.168"}, {"required", false},
        {"notes_en", "Faster"}, {"notes_es", "Más rápido"}},
       false, [&] { test::write_text(app / "updater/feed.json", kFeed.dump()); }},
      {"put off", "later", {}, {{"ok", true}, {"state", "later"}}, {{"state", "later"}}, false},
      {"a later check keeps it put off", "check", {}, {{"ok", true}, {"state", "later"}}, {{"state", "later"}}, false},
      {"downloaded", "download", {}, {{"ok", true}, {"state", "ready"}}, {{"state", "ready"}}, false},
      {"approved for the next launch", "approve", {{"when", "next"}}, {{"ok", true}, {"state", "pending_next"}},
       {{"state", "pending_next"}, {"available", "0.0.168"}}, false},
      {"the page's note", "note", {{"what", "next_launch"}, {"page", "home"}}, {{"ok", true}},
       {{"state", "pending_next"}}, false},
      {"the next start applies it", "startup", {},
       {{"ok", true}, {"applying", true}, {"restored", false}, {"error", ""}},
       {{"state", "idle"}, {"available", none}, {"current", "0.0.168"}, {"go_back", "0.0.167"}}, true},
      {"the start after it applies nothing", "startup", {}, {{"applying", false}, {"restored", false}},
       {{"current", "0.0.168"}}, true},
      {"it came up healthy", "healthy", {}, {{"ok", true}}, {{"go_back", "0.0.167"}, {"go_back_offer", false}},
       false},
      {"the feed has nothing newer", "check", {}, {{"ok", true}, {"state", "idle"}, {"available", none}},
       {{"state", "idle"}, {"latest", "0.0.168"}}, false},
      {"go back asked", "go-back", {}, {{"ok", true}}, {{"current", "0.0.168"}}, false},
      {"the close rolls back", "on-close", {}, {{"ok", true}, {"starting", true}},
       {{"current", "0.0.167"}, {"go_back", none}}, false},
      {"the next start says so", "startup", {}, {{"applying", false}, {"restored", true}}, {{"state", "idle"}}, false},
      {"once", "startup", {}, {{"restored", false}}, {{"state", "idle"}}, false},
      {"the version gone back from is not offered again", "check", {}, {{"state", "idle"}, {"available", none}},
       {{"latest", "0.0.168"}}, false},
      {"a newer one is", "check", {}, {{"state", "available"}}, {{"available", "0.0.169"}}, false,
       [&] { test::write_text(app / "updater/feed.json", json{{"beta", {{"version", "0.0.169"}, {"download_ms", 0}}}, {"stable", kFeed["stable"]}}.dump()); }},
      {"downloaded again", "download", {}, {{"state", "ready"}}, {{"state", "ready"}}, false},
      {"install now", "approve", {}, {{"ok", true}, {"state", "pending_close"}}, {{"state", "pending_close"}}, false},
      {"the close installs", "on-close", {}, {{"ok", true}, {"starting", true}},
       {{"state", "idle"}, {"current", "0.0.169"}}, true},
      {"it did not come up", "unhealthy", {}, {{"ok", true}}, {{"go_back", "0.0.167"}, {"go_back_offer", true}},
       false},
      {"a close with nothing to do", "on-close", {}, {{"ok", true}, {"starting", false}}, {{"go_back_offer", true}},
       false},
      {"another channel", "set-channel", {{"channel", "stable"}}, {{"ok", true}, {"channel", "stable"}},
       {{"state", "idle"}, {"channel", "stable"}, {"latest", none}}, false},
      {"its feed is older", "check", {}, {{"ok", true}, {"state", "idle"}}, {{"latest", "0.0.166"}}, false},
  };
  EXPECT_EQ(updater(app, "startup")["applying"], false);
  EXPECT_FALSE(fs::exists(app / "updater")) << "a start with nothing pending creates nothing";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    expect_fields(updater(app, step.op, step.args), step.answer, "answer");
    expect_fields(updater(app, "status"), step.status, "status");
    EXPECT_EQ(fs::exists(pending), step.pending);
  }
  std::istringstream notes(test::read_text(app / "updater/notes.jsonl"));
  std::string line;
  ASSERT_TRUE(std::getline(notes, line));
  expect_fields(json::parse(line), {{"what", "next_launch"}, {"page", "home"}, {"version", "0.0.168"}}, "note");
  EXPECT_FALSE(std::getline(notes, line));
}

TEST(ToolUpdater, KeepsTheNewestNotesOnly) {
  test::TempDir t;
  const size_t written = core_sim::kNotesKept + 5;
  for (size_t i = 1; i <= written; ++i) {
    ASSERT_EQ(updater(t.path(), "note", {{"what", "shown"}, {"page", "p" + std::to_string(i)}})["ok"], true) << i;
  }
  std::istringstream notes(test::read_text(t.path() / "updater/notes.jsonl"));
  std::vector<std::string> pages;
  for (std::string line; std::getline(notes, line);) pages.push_back(json::parse(line).value("page", ""));
  ASSERT_EQ(pages.size(), core_sim::kNotesKept);
  EXPECT_EQ(pages.front(), "p6") << "the oldest went first";
  EXPECT_EQ(pages.back(), "p" + std::to_string(written));
}

TEST(ToolUpdater, RefusesWhatTheStateDoesNotAllow) {
  struct Case {
    const char* name;
    json feed_entry;
    std::vector<const char*> first;  // operations run before, with no arguments
    const char* op;
    json args;
    const char* error;
  };
  const json offer = {{"version", "0.0.168"}};
  const std::vector<Case> cases = {
      {"a required update put off", {{"version", "0.0.168"}, {"required", true}}, {"check"}, "later", {}, "required"},
      {"an install before the download", offer, {"check"}, "approve", {}, "not_ready"},
      {"a download with nothing offered", {{"version", "0.0.167"}}, {"check"}, "download", {}, "nothing_to_download"},
      {"a later with nothing offered", offer, {}, "later", {}, "nothing_to_put_off"},
      {"a go-back without an install", offer, {}, "go-back", {}, "no_previous_version"},
      {"an unknown channel", offer, {}, "set-channel", {{"channel", "nightly"}}, "bad_channel"},
      {"a note of an unknown kind", offer, {}, "note", {{"what", "clicked"}, {"page", "home"}}, "bad_note"},
      {"a note without its page", offer, {}, "note", {{"what", "shown"}}, "bad_note"},
      {"a health report with no install", offer, {"check"}, "healthy", {}, "nothing_pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    test::write_text(t.path() / "updater/feed.json", json{{"beta", c.feed_entry}}.dump());
    for (const char* op : c.first) updater(t.path(), op);
    const json before = updater(t.path(), "status");
    expect_fields(updater(t.path(), c.op, c.args), {{"ok", false}, {"error", c.error}}, "answer");
    EXPECT_EQ(updater(t.path(), "status"), before) << "a refused call changes nothing";
    EXPECT_FALSE(fs::exists(t.path() / "updater/notes.jsonl"));
  }
}

TEST(ToolUpdater, ReadsTheFeedOfTheChannelFromItsAddressOrTheFolder) {
  struct Case {
    const char* name;
    std::string feed;  // updater/feed.json
    json defaults;     // beta.json's part of the call; "@" in the address stands for the folder
    json answer;
    json status;
  };
  const json none = nullptr;
  const auto entry = [](const json& e) { return json{{"beta", e}}.dump(); };
  const std::vector<Case> cases = {
      {"paused", entry({{"version", "0.0.168"}, {"state", "paused"}}), {},
       {{"ok", true}, {"state", "paused"}, {"available", none}}, {{"state", "paused"}, {"latest", "0.0.168"}}},
      {"no key", entry({{"version", "0.0.168"}, {"state", "no_key"}}), {}, {{"ok", false}, {"error", "no_key"}},
       {{"state", "no_key"}, {"available", none}}},
      {"an error", entry({{"version", "0.0.168"}, {"state", "error"}}), {}, {{"ok", false}, {"error", "error"}},
       {{"state", "error"}, {"last_check", none}}},
      {"an entry without a version", entry({{"notes_en", "x"}}), {}, {{"ok", false}, {"error", "error"}},
       {{"state", "error"}}},
      {"a feed that is not JSON", "{", {}, {{"ok", false}, {"error", "no_key"}}, {{"state", "no_key"}}},
      {"a file address wins over the folder's feed", entry({{"version", "0.0.168"}}),
       {{"update_feed_url", "file://@/other.json"}}, {{"ok", true}, {"available", "0.0.170"}},
       {{"state", "available"}, {"available", "0.0.170"}}},
      {"another address falls back to the folder's feed", entry({{"version", "0.0.168"}}),
       {{"update_feed_url", "https://updates.example/feed.json"}}, {{"ok", true}, {"available", "0.0.168"}},
       {{"available", "0.0.168"}}},
      {"beta.json's channel picks the entry",
       json{{"beta", {{"version", "0.0.168"}}}, {"stable", {{"version", "0.0.169"}, {"required", true}}}}.dump(),
       {{"update_channel", "stable"}}, {{"ok", true}, {"available", "0.0.169"}},
       {{"channel", "stable"}, {"required", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    test::write_text(t.path() / "updater/feed.json", c.feed);
    test::write_text(t.path() / "other.json", entry({{"version", "0.0.170"}}));
    json defaults = c.defaults;
    if (defaults.contains("update_feed_url")) {
      std::string url = defaults["update_feed_url"];
      if (const auto at = url.find('@'); at != std::string::npos) url.replace(at, 1, t.path().string());
      defaults["update_feed_url"] = url;
    }
    expect_fields(updater(t.path(), "check", {}, defaults), c.answer, "answer");
    expect_fields(updater(t.path(), "status", {}, defaults), c.status, "status");
  }
}
