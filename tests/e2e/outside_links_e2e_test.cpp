// A window of our own pages hands a web address to the desktop's browser only when the
// user clicks for it: whatever a script of the page does by itself opens nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "overlay_fixture.h"
#include "overlay_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

class OutsideLinksE2E : public e2e::OverlayWindowTest {};

// An `xdg-open` first on the PATH that adds each address it is asked to open as a line.
std::string stand_in_opener(const std::filesystem::path& bin, const std::filesystem::path& opened) {
  testutil::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  return bin.string() + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace

TEST_F(OutsideLinksE2E, OnlyAUsersClickOpensTheDesktopsBrowser) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const std::filesystem::path opened = dir_.path() / "opened.txt";
  e2e::OverlayRun run(*x_, dir_.path(), "test", {}, {{"PATH", stand_in_opener(dir_.path() / "bin", opened)}});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_log("overlay_ready", {{"name", "test"}}));
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);

  // What a script of the page (or a stranger's text that became one) can do by itself.
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"sets location.href", "location.href = 'https://example.com/href'"},
      {"assigns the location", "location.assign('https://example.com/assign')"},
      {"clicks a link it made",
       "(() => { const a = document.createElement('a'); a.href = 'https://example.com/link';"
       " document.body.appendChild(a); a.click(); })()"},
      {"clicks a link to a new window",
       "(() => { const a = document.createElement('a'); a.href = 'https://example.com/blank'; a.target = '_blank';"
       " document.body.appendChild(a); a.click(); })()"},
      {"opens a window", "window.open('https://example.com/open')"},
      {"sends a frame away",
       "(() => { const f = document.createElement('iframe'); document.body.appendChild(f);"
       " f.contentWindow.location.href = 'https://example.com/frame'; })()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(page->call("Runtime.evaluate", {{"expression", c.script}}));
    EXPECT_TRUE(page->wait_eval("location.href.startsWith('ombrik://localhost/') && typeof OmbrikBridge.invoke",
                                "function"));
  }
  // The frame's address is refused by the page's content policy first.
  EXPECT_TRUE(e2e::wait_for([&] {
    page->eval("0");  // lets the log's lines come in
    const auto lines = page->take_policy_violations();
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.find("\"frame-src") != std::string::npos; });
  }));
  // The user's click on a button that opens an address: the one address the browser gets.
  ASSERT_TRUE(page->call("Runtime.evaluate",
                         {{"expression", "window.open('https://example.com/clicked')"}, {"userGesture", true}}));
  ASSERT_TRUE(e2e::wait_for([&] { return testutil::read_file(opened).find('\n') != std::string::npos; }));
  EXPECT_EQ(testutil::read_file(opened), "https://example.com/clicked\n");
}
