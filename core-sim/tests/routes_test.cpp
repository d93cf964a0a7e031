// The HTTP routes as the router answers them, against a temporary application folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "files.h"
#include "heartrate.h"
#include "route_table.h"
#include "routes.h"
#include "sim/race.h"
#include "support.h"

using core_sim::HttpRequest;
using core_sim::HttpResponse;
using core_sim::json;

namespace {

// Runs a real router over a temporary folder and a default race, with the outside world replaced
// by hooks that read or count in the fixture's members. GoogleTest builds a new fixture for each
// test, so files, counters and the router's state start afresh. The router is given the folder's
// path, the log and the race, so those members must stay declared ahead of it.
class RoutesTest : public ::testing::Test {
 protected:
  RoutesTest()
      : race_(core_sim::RaceConfig{}),
        router_(core_sim::AppPaths{app_.path()}, race_, hooks(), log_) {
    // The host and origin rows below name this port; with another one the requests they expect to
    // be served would be refused.
    router_.set_port(8775);
  }

  // The router is built from this while the members declared after it do not exist yet. That works
  // because the hooks hold just the fixture's address and look at those members when they are
  // called, so they must not run during construction.
  core_sim::RouterHooks hooks() {
    core_sim::RouterHooks h;
    // Pages come from the map instead of a folder, and a name that is not in it reads as a missing
    // page.
    h.read_page = [this](const std::string& rel) -> std::optional<std::string> {
      const auto it = pages_.find(rel);
      if (it == pages_.end()) return std::nullopt;
      return it->second;
    };
    h.want_cars = [this] { ++cars_wanted_; };
    h.want_spotter = [this] { ++spotter_wanted_; };
    // A fixed clock makes times in written files exact: the alerts test expects this number, and
    // the heart rate codes expire at 1800000000000, safely later.
    h.now_ms = [] { return int64_t{1'700'000'000'000}; };
    h.refs_failing = [this] { return refs_fail_; };
    h.trackmap_answer = [this] { return trackmap_answer_; };
    return h;
  }

  // Splits the target at its first question mark and leaves both halves percent-encoded, so
  // decoding and the checks on decoded names are the router's work. The method keeps its default;
  // tests of other methods build their own request.
  HttpResponse get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest r;
    const auto q = target.find('?');
    r.path = target.substr(0, q);
    r.query = q == std::string::npos ? "" : target.substr(q + 1);
    r.headers = std::move(headers);
    return router_.handle(r);
  }

  // Replaces the whole settings document, so sections from an earlier call are gone.
  void settings(const std::string& text) { test::write_text(app_.path() / "settings" / "settings.json", text); }

  // Collects the commands waiting for the shell and deletes them, so a second call returns just
  // what was dropped in between. A folder that does not exist yet counts as no commands.
  std::vector<json> deck_files() {
    std::vector<std::filesystem::path> files;
    const auto dir = app_.path() / "settings" / "shell-cmd";
    if (std::filesystem::exists(dir)) {
      for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    }
    // A directory is listed in no fixed order. Sorting by name gives the order of the presses,
    // which holds as long as the file names sort by arrival.
    std::sort(files.begin(), files.end());
    std::vector<json> out;
    for (const auto& f : files) {
      // A leftover temporary file would show up here as a wrong extension.
      EXPECT_EQ(f.extension(), ".json");
      out.push_back(json::parse(test::read_text(f)));
      std::filesystem::remove(f);
    }
    return out;
  }

  test::TempDir app_;
  core_sim::CoreLog log_;
  core_sim::Race race_;
  core_sim::Router router_;
  std::map<std::string, std::string> pages_;
  // Empty leaves the track map route to answer from the race, "fail" makes it a failed request,
  // and other text is sent as the answer.
  std::string trackmap_answer_;
  int cars_wanted_ = 0, spotter_wanted_ = 0;
  bool refs_fail_ = false;
};

}  // namespace

// A well-formed section name with nothing usable behind it still gets 200 and an empty object, so
// a page can fall back on its defaults. A name with a capital, a slash or a space is refused with
// 400 instead. Members come back sorted by name: b and a are stored, a and b are served.
TEST_F(RoutesTest, SectionRoute) {
  struct Case {
    const char* settings;  // nullptr: no settings file
    const char* path;
    int status;
    const char* body;
  };
  const std::vector<Case> cases = {
      {R"({"theme":{"b":1,"a":"x"}})", "/ombrik/section/theme", 200, R"({"a":"x","b":1})"},
      {"\xEF\xBB\xBF{\"relative\":{\"rows_ahead\":3}}", "/ombrik/section/relative", 200, R"({"rows_ahead":3})"},
      {R"({"theme":{"a":1}})", "/ombrik/section/relative", 200, "{}"},       // no such section stored
      {nullptr, "/ombrik/section/theme", 200, "{}"},                         // no settings file
      {"not json", "/ombrik/section/theme", 200, "{}"},
      {R"({"theme":[1,2]})", "/ombrik/section/theme", 200, "{}"},            // not an object
      {R"({"shell":{"x":1}})", "/ombrik/section/shell", 404, nullptr},       // the shell's record is no section
      {R"({"theme":{}})", "/ombrik/section/Theme", 400, nullptr},
      {R"({"theme":{}})", "/ombrik/section/..%2Fsettings", 400, nullptr},
      {R"({"theme":{}})", "/ombrik/section/the%20me", 400, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears the file of the row before, so a row with nullptr really runs without one. Removing a
    // file that is not there is no error.
    std::filesystem::remove(app_.path() / "settings" / "settings.json");
    if (c.settings) settings(c.settings);
    const auto r = get(c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, "application/json");
    if (c.body) EXPECT_EQ(r.body, c.body);
  }
}

// A host may leave out the port, but a wrong port is refused even on a loopback address. A request
// without an origin passes this check, since programs other than browsers send none; an origin
// that is present has to be one of the two known ones.
TEST_F(RoutesTest, OnlyLoopbackHostsAndTheProgramsOwnOriginsAreServed) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    bool cors;
  };
  const std::vector<Case> cases = {
      {{}, 200, false},
      {{{"host", "127.0.0.1:8775"}}, 200, false},
      {{{"host", "localhost:8775"}}, 200, false},
      {{{"host", "127.0.0.1"}}, 200, false},  // the shell's own HTTP/1.0 request
      {{{"host", "evil.example:8775"}}, 403, false},
      {{{"host", "127.0.0.1:9999"}}, 403, false},
      {{{"origin", "ombrik://localhost"}}, 200, true},
      {{{"origin", "http://127.0.0.1:8775"}}, 200, false},  // a page the core served itself
      {{{"origin", "http://evil.example"}}, 403, false},
      {{{"origin", "null"}}, 403, false},
      {{{"origin", "http://127.0.0.1:9999"}}, 403, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers.empty() ? "none" : c.headers[0].second);
    const auto r = get("/ombrik/overlay/gforce/state", c.headers);
    EXPECT_EQ(r.status, c.status);
    // The header is sent just to the origin that needs it: a page served by the core shares its
    // origin with the route and can read the answer without it.
    const bool cors = std::any_of(r.headers.begin(), r.headers.end(), [](const auto& h) {
      return h.first == "Access-Control-Allow-Origin" && h.second == "ombrik://localhost";
    });
    EXPECT_EQ(cors, c.cors);
  }
  // A refused request has no effect; the reset is our pages' alone (not a script's or
  // an image's on a page elsewhere, which carry no origin).
  EXPECT_EQ(get("/ombrik/overlay/gforce/reset_peaks", {{"origin", "http://evil.example"}}).status, 403);
  EXPECT_EQ(get("/ombrik/overlay/gforce/reset_peaks").status, 403);
  EXPECT_EQ(get("/ombrik/overlay/gforce/reset_peaks", {{"sec-fetch-site", "cross-site"}}).status, 403);
  // The count is still 0 after three refusals, so the origin is checked ahead of the route's work
  // and not merely reported afterwards.
  EXPECT_EQ(get("/ombrik/overlay/gforce/state").body, R"({"resets":0})");
  EXPECT_EQ(get("/ombrik/overlay/gforce/reset_peaks", {{"origin", "ombrik://localhost"}}).status, 200);
  EXPECT_EQ(get("/ombrik/overlay/gforce/state").body, R"({"resets":1})");
}

TEST_F(RoutesTest, StreamDeckAndScrollRoutesDropShellCommands) {
  // These are the values the cycle starts from: session_optimal is followed by last, while "weird"
  // is not in the telemetry cycle. The route passes the next value to the shell as a command.
  settings(R"({"delta":{"reference":"session_optimal"},"telemetry":{"view":"weird"}})");
  struct Case {
    const char* path;
    const char* command;  // nullptr: refused, nothing written
  };
  const std::vector<Case> cases = {
      {"/ombrik/overlay/relative/toggle", R"({"act":"overlay","name":"relative"})"},
      {"/ombrik/overlay/datablocks_ab1/toggle", R"({"act":"overlay","name":"datablocks_ab1"})"},
      {"/ombrik/overlay/Bad%2Fname/toggle", nullptr},
      {"/ombrik/panel/toggle", R"({"act":"panel"})"},
      {"/ombrik/overlays/hide_all/toggle", R"({"act":"hide_all"})"},
      {"/ombrik/move/toggle", R"({"act":"move"})"},
      {"/ombrik/relative/scroll/up", R"({"act":"relative_scroll_up"})"},
      {"/ombrik/standings/scroll/reset", R"({"act":"standings_scroll_reset"})"},
      {"/ombrik/relative/scroll/sideways", nullptr},
      {"/ombrik/overlay/delta/deck_cycle", R"({"act":"deck_set","name":"delta","value":"last"})"},
      // A value outside the cycle moves to its second entry.
      {"/ombrik/overlay/telemetry/deck_cycle", R"({"act":"deck_set","name":"telemetry","value":"brake"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = get(c.path);
    // Taken after each request, refused ones too, so that a row's command cannot be counted for
    // the next row.
    const auto files = deck_files();
    if (c.command) {
      EXPECT_EQ(r.status, 200);
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0], json::parse(c.command));
    } else {
      // Which error is sent does not matter here; the point is that a refusal leaves no command
      // behind.
      EXPECT_GE(r.status, 400);
      EXPECT_TRUE(files.empty());
    }
  }
  // Several presses are run by the shell in the order they came.
  get("/ombrik/panel/toggle");
  get("/ombrik/move/toggle");
  get("/ombrik/panel/toggle");
  const auto files = deck_files();
  // Two of the three presses are the same command, so a file named after its command would be
  // overwritten and leave two. With "move" in the middle, sorting by command would also put it in
  // the wrong place.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1]["act"], "move");
}

// A web page the user has open elsewhere can make the browser send these GETs to the
// loopback port; the browser marks such a request and the button is not pressed.
TEST_F(RoutesTest, ButtonRoutesRefuseRequestsThatAnotherSiteSent) {
  struct Case {
    const char* path;
    const char* fetch_site;  // nullptr: no such header (the Stream Deck, a script)
    int status;
    size_t files;  // commands the request dropped
  };
  // The browser sets this mark and a page's script cannot change it. "none" means the user opened
  // the address directly, and a missing mark means a caller that is no such browser. The mark is
  // compared without regard to case, as the "Cross-Site" row shows.
  const std::vector<Case> cases = {
      {"/ombrik/overlays/hide_all/toggle", "cross-site", 403, 0},
      {"/ombrik/relative/scroll/down", "same-site", 403, 0},
      {"/ombrik/overlay/delta/deck_cycle", "Cross-Site", 403, 0},
      {"/ombrik/move/toggle", nullptr, 200, 1},
      {"/ombrik/move/toggle", "none", 200, 1},
      {"/ombrik/panel/toggle", "same-origin", 200, 1},
      // A read is not guarded: OBS and our own pages read from other origins.
      {"/ombrik/telemetry/refs", "cross-site", 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.fetch_site ? c.fetch_site : "-"));
    std::vector<std::pair<std::string, std::string>> headers;
    // A missing header and an empty one are different requests, so nullptr adds nothing at all.
    if (c.fetch_site) headers.emplace_back("sec-fetch-site", c.fetch_site);
    const auto r = get(c.path, headers);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 403) EXPECT_EQ(json::parse(r.body), json({{"ok", false}, {"error", "cross-site request"}}));
    // Checked for refused rows as well: the status alone would not show whether the command was
    // dropped before the refusal.
    EXPECT_EQ(deck_files().size(), c.files);
  }
}

// The pit menu is set only by our own pages: a request without their origin (an image
// or a link on a page elsewhere, a script) is refused before the menu is touched.
TEST_F(RoutesTest, PitCommandRouteTakesOnlyOurPages) {
  // The encoded value is {"tearoff":true}, a command the pit menu accepts, so a refusal can come
  // only from who is asking.
  const std::string cmd = "/ombrik/pitdash/cmd?want=%7B%22tearoff%22%3Atrue%7D";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // The accepted row comes last on purpose. Once the job reads "sending", a wrongly accepted
  // command in a later row would leave the state unchanged and go unnoticed.
  const std::vector<Case> cases = {
      {"no origin", {}, 403},
      {"an image on another site", {{"sec-fetch-site", "cross-site"}}, 403},
      {"the core's own origin", {{"origin", "http://127.0.0.1:8775"}, {"sec-fetch-site", "same-origin"}}, 403},
      {"another site's page", {{"origin", "https://example.com"}}, 403},
      // Our pages are of another site than the loopback address: the browser marks them so.
      {"our page", {{"origin", "ombrik://localhost"}, {"sec-fetch-site", "cross-site"}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read straight from the race and not through a route, so the comparison does not depend on
    // the router under test.
    const std::string before = race_.pitdash_state(0)["job"]["state"];
    const auto r = get(cmd, c.headers);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 403) EXPECT_EQ(race_.pitdash_state(0)["job"]["state"], before);
    else EXPECT_EQ(race_.pitdash_state(0)["job"]["state"], "sending");
  }
  // Reading the state stays open to any reader.
  EXPECT_EQ(get("/ombrik/pitdash/state").status, 200);
}

// A script can have the reference routes fail, as a core in trouble would, and answer again.
TEST_F(RoutesTest, TheReferenceRoutesFailWhileTheScriptSaysSo) {
  test::write_text(app_.path() / "settings" / "telemetry-refs" / "a.json", R"({"meta":{"id":"a"},"data":{}})");
  const std::vector<std::pair<std::string, int>> paths = {{"/ombrik/telemetry/refs", 200}, {"/ombrik/telemetry/ref/a", 200}};
  for (const bool fail : {true, false}) {
    // Failure comes first and the normal answer second, which shows that the routes recover as
    // soon as the flag is cleared and keep nothing of the failed answer.
    refs_fail_ = fail;
    for (const auto& [path, ok] : paths) {
      const auto r = get(path, {{"origin", "ombrik://localhost"}});
      EXPECT_EQ(r.status, fail ? 503 : ok) << path;
      // The page reads a failure too, across origins.
      EXPECT_NE(std::find(r.headers.begin(), r.headers.end(),
                          std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "ombrik://localhost"}),
                r.headers.end())
          << path;
    }
  }
  EXPECT_EQ(get("/ombrik/pitdash/state").status, 200);
}

TEST_F(RoutesTest, StoredFilesAreServedByCheckedNames) {
  // Two good files are written in reverse order beside a broken one and a temporary one. The list
  // must come out sorted, hold just the meta part of the good files and not fail because of the
  // others.
  const auto refs = app_.path() / "settings" / "telemetry-refs";
  test::write_text(refs / "b_lap.json", R"({"v":1,"meta":{"id":"b_lap","name":"B"},"data":{}})");
  test::write_text(refs / "a-lap.json", R"({"v":1,"meta":{"id":"a-lap","name":"A"},"data":{}})");
  test::write_text(refs / "broken.json", "{");
  test::write_text(refs / "c.json.tmp", R"({"meta":{"id":"c"}})");
  test::write_text(app_.path() / "trackmap" / "my logo.dataurl", "data:image/png;base64,AAAA");
  // This file exists exactly where ..%2F..%2Fsecret leads from the reference folder. The 400 for
  // that path is therefore a judgement on the name and not a missing file.
  test::write_text(app_.path() / "secret.json", "{}");

  EXPECT_EQ(json::parse(get("/ombrik/telemetry/refs").body),
            json::parse(R"({"refs":[{"id":"a-lap","name":"A"},{"id":"b_lap","name":"B"}]})"));
  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  // The two errors mean different things: 400 is for a name that is not allowed, such as one with
  // a slash or a leading dash, and 404 for an allowed name with no file. A logo name may contain a
  // space.
  const std::vector<Case> cases = {
      {"/ombrik/telemetry/ref/b_lap", 200, R"({"v":1,"meta":{"id":"b_lap","name":"B"},"data":{}})"},
      {"/ombrik/telemetry/ref/missing", 404, nullptr},
      {"/ombrik/telemetry/ref/..%2F..%2Fsecret", 400, nullptr},
      {"/ombrik/telemetry/ref/-x", 400, nullptr},
      {"/ombrik/trackmap/logo?name=my%20logo", 200, "data:image/png;base64,AAAA"},
      {"/ombrik/trackmap/logo?name=..%2Fsecret", 400, nullptr},
      {"/ombrik/trackmap/logo?name=nothing", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = get(c.path);
    EXPECT_EQ(r.status, c.status);
    if (c.body) EXPECT_EQ(r.body, c.body);
  }
}

TEST_F(RoutesTest, StreamPicturesAreServedBySlotAsTheWindowReadsThem) {
  const auto settings = app_.path() / "settings";
  const std::string png = "data:image/png;base64,BBBB";
  const std::string prefix = "data:image/gif;base64,";
  // The prefix is part of the size, so this text is 3000000 characters in all, the largest that is
  // served. The sponsor_2 file below has one more and is treated as absent.
  const std::string biggest = prefix + std::string(3000000 - prefix.size(), 'A');
  test::write_text(settings / "tiktok-assets" / "sponsor_1.dataurl", png);
  // Line breaks around the picture are trimmed; the expected body is the bare data URL.
  test::write_text(settings / "stream_overlays-assets" / "team_logo.dataurl", "\n" + png + "\r\n");
  test::write_text(settings / "stream_overlays-assets" / "header_logo.dataurl", biggest);
  test::write_text(settings / "stream_overlays-assets" / "sponsor_2.dataurl", biggest + "A");
  test::write_text(settings / "stream_overlays-assets" / "sponsor_3.dataurl", "data:image/svg+xml;base64,PHN2Zz4=");
  // A valid picture under a name that is no slot, and next one in a folder that is no known
  // window's. Both must read as absent, so a match needs a known window and a known slot.
  test::write_text(settings / "stream_overlays-assets" / "secret.dataurl", png);
  test::write_text(settings / "other-assets" / "sponsor_1.dataurl", png);
  struct Case {
    const char* path;
    int status;
    std::string body;  // checked when the status is 200
  };
  // Refusals are all 404 here, so the answer does not tell a forbidden name from an empty slot.
  // sponsor_1 exists for tiktok alone, and asking for it under stream_overlays must not fall back
  // to that one.
  const std::vector<Case> cases = {
      {"/ombrik/asset/tiktok/sponsor_1", 200, png},
      {"/ombrik/asset/stream_overlays/team_logo", 200, png},
      {"/ombrik/asset/stream_overlays/header_logo", 200, biggest},
      {"/ombrik/asset/stream_overlays/sponsor_1", 404, ""},
      {"/ombrik/asset/stream_overlays/sponsor_2", 404, ""},
      {"/ombrik/asset/stream_overlays/sponsor_3", 404, ""},
      {"/ombrik/asset/stream_overlays/secret", 404, ""},
      {"/ombrik/asset/tiktok/..%2Fstream_overlays-assets%2Fteam_logo", 404, ""},
      {"/ombrik/asset/other/sponsor_1", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = get(c.path);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  }
}

TEST_F(RoutesTest, PagesForObsStayInsideTheirFolder) {
  pages_["relative.html"] = "<!doctype html>";
  pages_["i18n/es.json"] = "{}";
  pages_["fonts/Inter-Bold.woff2"] = "w";
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  // The content type follows the file's extension, and the query is not part of the page's name:
  // with layout=vertical the same page is found.
  const std::vector<Case> cases = {
      {"/relative.html", 200, "text/html; charset=utf-8"},
      {"/i18n/es.json", 200, "application/json"},
      {"/fonts/Inter-Bold.woff2", 200, "font/woff2"},
      {"/relative.html?layout=vertical", 200, "text/html; charset=utf-8"},
      {"/../relative.html", 404, nullptr},
      {"/i18n/..%2F..%2Fsecret", 404, nullptr},
      {"/.hidden", 404, nullptr},
      {"/", 404, nullptr},
      {"/nothing.html", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = get(c.path);
    EXPECT_EQ(r.status, c.status);
    if (c.type) EXPECT_EQ(r.content_type, c.type);
    // No other site may frame what is served.
    if (c.status == 200) {
      const auto policy = std::find_if(r.headers.begin(), r.headers.end(),
                                       [](const auto& h) { return h.first == "Content-Security-Policy"; });
      // An ASSERT and not an EXPECT, because the next line reads through the iterator and must not
      // run when the header is absent.
      ASSERT_NE(policy, r.headers.end());
      EXPECT_EQ(policy->second, "frame-ancestors 'none'");
    }
  }
}

TEST_F(RoutesTest, TrackMapAndBlindSpotAskForTheFastSamples) {
  // The key is taken from the race because the route answers for the track being driven;
  // track_id=1 below is another track and gets ok false.
  const json state = json::parse(get("/ombrik/trackmap/state?track_id=" + race_.track_key() + "&car=x").body);
  EXPECT_EQ(state["ok"], true);
  EXPECT_EQ(state["outline"]["pts"].size(), 256u);
  ASSERT_EQ(state["pitloss"]["ref_lap"].size(), 101u);
  EXPECT_EQ(state["pitloss"]["ref_lap"][0], 0.0);
  // Checked before the next request, whose own effect on the counter this test leaves open.
  EXPECT_EQ(cars_wanted_, 1);
  EXPECT_EQ(json::parse(get("/ombrik/trackmap/state?track_id=1&car=x").body)["ok"], false);
  EXPECT_EQ(get("/ombrik/blindspot/want").status, 200);
  EXPECT_EQ(spotter_wanted_, 1);
}

TEST_F(RoutesTest, AScriptedTrackMapStateIsAnsweredAsSetAndStillAsksForTheSamples) {
  const struct {
    const char* what;
    std::string answer;
    int status;
    std::string body;  // empty: the race's own state
  } cases[] = {
      {"the race's own", "", 200, ""},
      {"a lane across the line", R"({"ok":true,"pit":{"in":0.95,"out":0.05}})", 200, R"({"ok":true,"pit":{"in":0.95,"out":0.05}})"},
      {"no state for this track", R"({"ok":false})", 200, R"({"ok":false})"},
      {"a failed request", "fail", 500, ""},
  };
  // Counts the requests made so far. Each row must raise the hook's counter by one, the failing
  // one included, so a scripted answer does not cut off the samples a page relies on.
  int asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trackmap_answer_ = c.answer;
    const auto r = get("/ombrik/trackmap/state?track_id=" + race_.track_key() + "&car=x");
    EXPECT_EQ(r.status, c.status);
    // Compared as text and not as JSON: the scripted answer is passed on exactly as written.
    if (!c.body.empty()) EXPECT_EQ(r.body, c.body);
    if (c.answer.empty()) EXPECT_EQ(json::parse(r.body)["outline"]["pts"].size(), 256u);
    EXPECT_EQ(cars_wanted_, ++asked);
  }
}

TEST_F(RoutesTest, AlertsMuteIsTheSharedFile) {
  // With no mute file and no report from the player yet, the state falls back to unmuted and
  // "off".
  EXPECT_EQ(get("/ombrik/alerts/state").body, R"({"box":"off","muted":false})");
  EXPECT_EQ(get("/ombrik/alerts/toggle").status, 200);
  // The time beside the flag is the hook's clock, which is why it can be compared exactly.
  EXPECT_EQ(json::parse(test::read_text(app_.path() / "settings" / "alerts-mute.json")),
            json::parse(R"({"muted":true,"t":1700000000000})"));
  const std::vector<std::pair<std::string, std::string>> player = {{"origin", "ombrik://localhost"}};
  EXPECT_EQ(get("/ombrik/alerts/box?state=playing", player).status, 200);
  // The value decodes to <b>, which is no box state. The state read next still says "playing", so
  // a refused report leaves the last good one in place.
  EXPECT_EQ(get("/ombrik/alerts/box?state=%3Cb%3E", player).status, 400);
  EXPECT_EQ(get("/ombrik/alerts/state").body, R"({"box":"playing","muted":true})");
  get("/ombrik/alerts/unmute");
  EXPECT_EQ(json::parse(get("/ombrik/alerts/state").body)["muted"], false);
}

// The mute buttons are the Stream Deck's (no fetch mark) and the box report the player's
// (our pages' origin); a page on another site can press neither. Reading stays open.
TEST_F(RoutesTest, AlertsButtonsRefuseOtherSitesAndTheBoxTakesOnlyThePlayer) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // The origin is our pages' own, yet the browser marks the request cross-site because the address
  // it goes to is a loopback one. The box route must therefore go by the origin and not by the
  // mark.
  const Headers ours = {{"origin", "ombrik://localhost"}, {"sec-fetch-site", "cross-site"}};
  struct Case {
    const char* path;
    Headers headers;
    int status;
    bool muted;       // the mute file afterwards
    const char* box;  // the box the state reads afterwards
  };
  // The rows are one story and cannot be reordered: what a row leaves behind is the start of the
  // next. The toggle without headers mutes, for example, so the refused unmute after it has to
  // leave muted true.
  const std::vector<Case> cases = {
      {"/ombrik/alerts/toggle", {{"sec-fetch-site", "cross-site"}}, 403, false, "off"},
      {"/ombrik/alerts/mute", {{"sec-fetch-site", "same-site"}}, 403, false, "off"},
      {"/ombrik/alerts/mute", {{"origin", "https://example.com"}, {"sec-fetch-site", "Cross-Site"}}, 403, false, "off"},
      {"/ombrik/alerts/toggle", {}, 200, true, "off"},  // the Stream Deck
      {"/ombrik/alerts/unmute", {{"sec-fetch-site", "cross-site"}}, 403, true, "off"},
      {"/ombrik/alerts/unmute", {{"sec-fetch-site", "none"}}, 200, false, "off"},
      {"/ombrik/alerts/mute", {{"sec-fetch-site", "same-origin"}}, 200, true, "off"},
      {"/ombrik/alerts/box?state=playing", {}, 403, true, "off"},
      {"/ombrik/alerts/box?state=playing", {{"sec-fetch-site", "cross-site"}}, 403, true, "off"},
      {"/ombrik/alerts/box?state=playing", {{"origin", "http://127.0.0.1:8775"}, {"sec-fetch-site", "same-origin"}},
       403, true, "off"},
      {"/ombrik/alerts/box?state=playing", {{"origin", "https://alerts.example"}}, 403, true, "off"},
      {"/ombrik/alerts/box?state=connected", ours, 200, true, "connected"},
      {"/ombrik/alerts/state", {{"sec-fetch-site", "cross-site"}}, 200, true, "connected"},
      {"/ombrik/alerts/other", {}, 404, true, "connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.headers.empty() ? "" : " " + c.headers.back().second));
    EXPECT_EQ(get(c.path, c.headers).status, c.status);
    // Read without headers through the open state route, so the check sees what any local reader
    // would.
    const json state = json::parse(get("/ombrik/alerts/state").body);
    EXPECT_EQ(state["muted"], c.muted);
    EXPECT_EQ(state["box"], c.box);
  }
}

TEST_F(RoutesTest, EngineerAnswersOnlyWhileItsSwitchIsOn) {
  // There is no flag file yet, and that counts as switched off: the route answers as if it did not
  // exist.
  EXPECT_EQ(get("/ombrik/engineer/state").status, 404);
  test::write_text(app_.path() / "engineer" / "flag.json", R"({"on":"true"})");
  EXPECT_EQ(get("/ombrik/engineer/state").status, 404);  // only the boolean counts
  test::write_text(app_.path() / "engineer" / "flag.json", R"({"on":true})");
  // The same router answers now, so the switch takes effect without a restart.
  EXPECT_EQ(json::parse(get("/ombrik/engineer/state").body)["seq"], 0);
  // Only the polled reads are open to any local caller; the rest only to our pages.
  const std::vector<std::pair<std::string, std::string>> ours = {{"origin", "ombrik://localhost"}};
  EXPECT_EQ(json::parse(get("/ombrik/engineer/listen?lang=es-MX&secs=4", ours).body)["seq"], 1);
  const json st = json::parse(get("/ombrik/engineer/state").body);
  // The listen request raised the number from 0 to 1, and the state repeats it together with the
  // outcome. A page that polls can tell a new result by the changed number.
  EXPECT_EQ(st["seq"], 1);
  EXPECT_EQ(st["result"]["why"], "no_recognizer");
  EXPECT_EQ(json::parse(get("/ombrik/engineer/free?q=x", ours).body)["error"], "cloud_off");
  EXPECT_TRUE(json::parse(get("/ombrik/engineer/car").body).contains("fuel_pct"));
  // The caller is one of our pages and the switch is on, so this 404 means that there is no such
  // action.
  EXPECT_EQ(get("/ombrik/engineer/launch", ours).status, 404);
}

TEST_F(RoutesTest, ChatTestNudgeMakesOneEvent) {
  // The first read just takes note of the stored test value. Without that, an old "follow:1" left
  // in the settings would be played again at each start.
  settings(R"({"chat":{"test_event":"follow:1","twitch":{"handle":"someone"}}})");
  json first = json::parse(get("/ombrik/chat?since=0").body);
  EXPECT_EQ(first["seq"], 0);  // the value found at start is not acted on
  // Twitch has a handle and is "offline", while YouTube has none and is "off": the two words tell
  // a channel without a connection from one that is not set up.
  EXPECT_EQ(first["status"]["twitch"]["state"], "offline");
  EXPECT_EQ(first["status"]["youtube"]["state"], "off");
  // The changed value is what triggers the event. The stored word gift_big comes out as a message
  // of kind "gift", marked as a test.
  settings(R"({"chat":{"test_event":"gift_big:2"}})");
  const json after = json::parse(get("/ombrik/chat?since=0").body);
  ASSERT_EQ(after["messages"].size(), 1u);
  EXPECT_EQ(after["messages"][0]["kind"], "gift");
  EXPECT_EQ(after["messages"][0]["test"], true);
  // Asking again from 0 returns the same message, so a count of 1 shows that the unchanged setting
  // did not make a second one.
  EXPECT_EQ(json::parse(get("/ombrik/chat?since=0").body)["messages"].size(), 1u);  // acted on once
  EXPECT_TRUE(json::parse(get("/ombrik/chat?since=999999999").body)["messages"].empty());
}

TEST_F(RoutesTest, OnlyGetIsServed) {
  HttpRequest r;
  r.method = "POST";
  r.path = "/ombrik/overlay/gforce/reset_peaks";
  // A GET to this path without an origin gets 403, so the 405 shows that the method is judged
  // ahead of the origin.
  EXPECT_EQ(router_.handle(r).status, 405);
  EXPECT_EQ(get("/ombrik/overlay/gforce/state").body, R"({"resets":0})");
  EXPECT_EQ(get("/ombrik/nothing/here").status, 404);
  // "%zz" is no valid percent escape, so the path cannot be decoded and is refused as malformed
  // instead of being looked up as it stands.
  EXPECT_EQ(get("/ombrik/section/%zz").status, 400);
}

// Any account on the machine can read the loopback port: a section leaves out the
// members the settings catalogue marks secret, at any depth, and serves every other
// member as it is, whatever its name says.
TEST_F(RoutesTest, SectionsLeaveOutWhatTheReportRedacts) {
  struct Case {
    const char* stored;  // the settings document
    const char* path;
    const char* body;
  };
  // What is left out depends on the section as well as the name: "token" goes from heartrate but
  // stays in delta. The alert address goes both inside "alerts" and directly under chat, and an
  // "alerts" that is a plain string must pass through unharmed.
  const std::vector<Case> cases = {
      {R"({"chat":{"alerts":{"alert_box_url":"https://box.example/?k=s3cret","on":true},"twitch":{"handle":"me"}}})",
       "/ombrik/section/chat", R"({"alerts":{"on":true},"twitch":{"handle":"me"}})"},
      {R"({"chat":{"alert_box_url":"https://box.example/?k=s3cret","alerts":"off"}})", "/ombrik/section/chat",
       R"({"alerts":"off"})"},
      {R"({"heartrate":{"source":"cloud","pulsoid_token":"t0k","access_token":"t1k","token":"t2k"}})",
       "/ombrik/section/heartrate", R"({"source":"cloud"})"},
      {R"({"theme":{"accent":"#fff"}})", "/ombrik/section/theme", R"({"accent":"#fff"})"},
      // Names that only look secret are plain settings a page needs.
      {R"({"battle":{"hidden_class_keys":["gt3"],"on":true}})", "/ombrik/section/battle",
       R"({"hidden_class_keys":["gt3"],"on":true})"},
      {R"({"delta":{"ref_key":"Ctrl+Shift+D","token":"x"}})", "/ombrik/section/delta",
       R"({"ref_key":"Ctrl+Shift+D","token":"x"})"},
      {R"({"pitdash":{"keys_in_car":false,"private_notes":"box"}})", "/ombrik/section/pitdash",
       R"({"keys_in_car":false,"private_notes":"box"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    settings(c.stored);
    // Even our own pages get the shortened section, so a page cannot rely on reading these members
    // here.
    const auto r = get(c.path, {{"origin", "ombrik://localhost"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
  }
}

// A HEAD is a read: no state-changing row runs for one, whoever sends it.
TEST_F(RoutesTest, HeadNeverRunsAStateChangingRoute) {
  // A table of its own, built from the same parts as the router's, because the test has to look at
  // the rows themselves and the router does not hand them out in this test.
  auto env = std::make_shared<const core_sim::RouteEnv>(
      core_sim::RouteEnv{core_sim::AppPaths{app_.path()}, race_, hooks(), log_});
  const core_sim::RouteTable table = core_sim::make_route_table(env);
  size_t state_rows = 0;
  for (const core_sim::Route& row : table) {
    // Both marks count: a row kept for our pages is held to the same rule as one marked as
    // changing state.
    if (!row.changes_state && !row.pages_only) continue;
    ++state_rows;
    std::vector<std::string> seg;
    // An empty word in a pattern stands for a variable part of the path, so a plain name is put in
    // its place to make the path match.
    for (const std::string& word : row.pattern) seg.push_back(word.empty() ? "relative" : word);
    SCOPED_TRACE(seg.back());
    int ran = 0;
    core_sim::Route counted = row;
    // The copy loses its condition, which could otherwise skip the row, and its answer is replaced
    // by a counter. What remains is the row's pattern and marks, so the test presses no real
    // button.
    counted.when = {};
    counted.answer = [&ran](const core_sim::RouteCall&) {
      ++ran;
      return core_sim::json_answer({{"ok", true}});
    };
    // With a single row in the table no other row can give the answer.
    const core_sim::RouteTable one = {counted};
    const std::map<std::string, std::string> q;
    HttpRequest req;
    req.method = "HEAD";
    // Our own origin is the most favoured caller, so a refusal can be due to the method alone.
    req.headers = {{"origin", "ombrik://localhost"}};
    const auto head = core_sim::answer_route(one, core_sim::RouteCall{seg, q, &req});
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->status, 405);
    EXPECT_EQ(ran, 0);
    req.method = "GET";
    // The same call as a GET must run once. This proves that the path did match and that the 405
    // above was not caused by a row that could not be reached.
    EXPECT_EQ(core_sim::answer_route(one, core_sim::RouteCall{seg, q, &req})->status, 200);
    EXPECT_EQ(ran, 1);
  }
  // Guards against an empty success: if the marks were lost, the loop would skip the rows and
  // check nothing.
  EXPECT_GE(state_rows, 10u);

  // Through the router, with the files and counters the rows would change.
  const auto store = core_sim::heartrate_store_file(core_sim::AppPaths{app_.path()});
  // The code is still pending and expires after the fixed clock, so a GET could approve it; if it
  // stays pending, the method is the reason.
  test::write_text(store, R"({"codes":{"d1":{"user_code":"BCDF-GHJK","state":"pending","expires":1800000000000}}})");
  for (const char* path : {"/ombrik/alerts/toggle", "/ombrik/alerts/mute", "/ombrik/heartrate/verify?code=BCDF-GHJK",
                           "/ombrik/overlay/gforce/reset_peaks", "/ombrik/move/toggle"}) {
    SCOPED_TRACE(path);
    HttpRequest r;
    r.method = "HEAD";
    const std::string target = path;
    // Split by hand as in get(), which has no way to set the method.
    r.path = target.substr(0, target.find('?'));
    if (target.find('?') != std::string::npos) r.query = target.substr(target.find('?') + 1);
    r.headers = {{"origin", "ombrik://localhost"}};
    EXPECT_EQ(router_.handle(r).status, 405);
  }
  // The statuses alone would not show a route that acted and then refused, so the mute file, the
  // commands, the reset counter and the stored code are each looked at.
  EXPECT_FALSE(std::filesystem::exists(app_.path() / "settings" / "alerts-mute.json"));
  EXPECT_TRUE(deck_files().empty());
  EXPECT_EQ(get("/ombrik/overlay/gforce/state").body, R"({"resets":0})");
  EXPECT_EQ(json::parse(test::read_text(store))["codes"]["d1"]["state"], "pending");
}

// The sign-in's approval is a state change like the buttons: another site's page cannot
// approve a waiting code; the user's own click (no mark, or "none") can.
TEST_F(RoutesTest, HeartRateApprovalIsMarkedStateChanging) {
  const auto store = core_sim::heartrate_store_file(core_sim::AppPaths{app_.path()});
  struct Case {
    const char* fetch_site;  // nullptr: no such header
    int status;
    const char* state;  // of the code afterwards
  };
  // A refusal must leave the code pending and not use it up, or another site could spoil the
  // user's sign-in without approving it.
  const std::vector<Case> cases = {
      {"cross-site", 403, "pending"},
      {"same-site", 403, "pending"},
      {"none", 200, "approved"},
      {nullptr, 200, "approved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fetch_site ? c.fetch_site : "-");
    // Written anew for each row. Otherwise the code approved by the "none" row would already be
    // approved when the row without a header begins, and that row would prove nothing.
    test::write_text(store, R"({"codes":{"d1":{"user_code":"BCDF-GHJK","state":"pending","expires":1800000000000}}})");
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.fetch_site) headers.emplace_back("sec-fetch-site", c.fetch_site);
    EXPECT_EQ(get("/ombrik/heartrate/verify?code=BCDF-GHJK", headers).status, c.status);
    EXPECT_EQ(json::parse(test::read_text(store))["codes"]["d1"]["state"], c.state);
  }
}
