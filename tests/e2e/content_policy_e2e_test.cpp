// The pages' content policy in the engine we ship: what a page (or markup that got into
// one) may not load or run is refused, the refusal reaches the test through the page's
// log, and a logo file written to attack the page is shown as a picture and runs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "overlay_run.h"
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace {

using nlohmann::json;

struct Refused {
  const char* name;       // also the page flag the script would set: window.__ran_<name>
  const char* action;     // page script that tries it
  const char* directive;  // the directive named in the refusal; none: not logged
};

// Each row tries one thing in the test overlay's page (which carries the policy, as every
// page does) and sets its flag if what it tried ran.
const Refused kRefused[] = {
    {"inline", "var s = document.createElement('script'); s.textContent = 'window.__ran_inline = 1';"
               "document.head.appendChild(s);", "script-src"},
    {"handler", "var d = document.createElement('div');"
                "d.innerHTML = '<img src=\"data:,x\" onerror=\"window.__ran_handler = 1\">';"
                "document.body.appendChild(d);", "script-src"},
    // Later, as the page's own (what DevTools evaluates itself may use eval). A refused
    // eval throws instead of logging.
    {"eval", "setTimeout(function () { try { eval('window.__ran_eval = 1'); } catch (e) { window.__eval_threw = e.name; }"
             "}, 0);", nullptr},
    {"foreign", "var s = document.createElement('script'); s.src = 'http://127.0.0.1:9/x.js';"
                "s.onload = function () { window.__ran_foreign = 1; }; document.head.appendChild(s);", "script-src"},
    {"js_link", "var a = document.createElement('a'); a.href = 'javascript:window.__ran_js_link = 1';"
                "document.body.appendChild(a); a.click();", "script-src"},
    {"object", "var o = document.createElement('object'); o.data = 'ombrik://localhost/flags/de.svg';"
               "o.onload = function () { window.__ran_object = 1; }; document.body.appendChild(o);", "object-src"},
    {"base", "var b = document.createElement('base'); b.href = 'http://192.0.2.1/'; document.head.appendChild(b);"
             "if (document.baseURI.indexOf('192.0.2.1') >= 0) window.__ran_base = 1;", "base-uri"},
    {"connect", "fetch('http://192.0.2.1/').then(function () { window.__ran_connect = 1; }, function () {});",
     "connect-src"},
};

// Waits until a refusal naming each directive in `want` (counted) was logged; answers
// every refusal seen.
std::vector<std::string> refusals_until(e2e::CdpPage& page, std::vector<std::string> want) {
  std::vector<std::string> seen;
  e2e::wait_for(
      [&] {
        page.eval("0");  // lets the log's lines come in
        for (const auto& line : page.take_policy_violations()) {
          seen.push_back(line);
          const auto it = std::find_if(want.begin(), want.end(),
                                       [&](const std::string& d) { return line.find("\"" + d) != std::string::npos; });
          if (it != want.end()) want.erase(it);
        }
        return want.empty();
      },
      e2e::kWait);
  return seen;
}

class ContentPolicy : public ::testing::Test, protected e2e::PageOpener {};

TEST_F(ContentPolicy, WhatAPageMayNotLoadOrRunIsRefusedAndReported) {
  auto session = open_page();
  ASSERT_TRUE(session);
  auto& page = session->page();

  std::vector<std::string> want;
  for (const auto& r : kRefused) {
    EXPECT_TRUE(page.evaluate(std::string(r.action) + "; true").value) << r.name;
    if (r.directive) want.push_back(r.directive);
  }
  // One refusal at least per row, each naming the directive that refused it.
  const auto seen = refusals_until(page, want);
  std::string lines;
  for (const auto& l : seen) lines += l + "\n";
  for (const auto& d : {"script-src", "object-src", "base-uri", "connect-src"}) {
    const auto named = [&](const std::string& l) { return l.find(std::string("\"") + d) != std::string::npos; };
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), named), std::count(want.begin(), want.end(), d)) << d << "\n" << lines;
  }
  EXPECT_TRUE(page.wait_eval("window.__eval_threw", "EvalError"));
  for (const auto& r : kRefused) {
    EXPECT_EQ(page.eval(std::string("window.__ran_") + r.name + " === undefined"), json(true)) << r.name << " ran";
  }

  // What the pages themselves load passes: a script of their own origin, a picture from a
  // data address, the core's feed on loopback.
  ASSERT_EQ(session->load({"runtime/theme.js"}), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_EQ(page.eval("new Promise(function (resolve) {"
                      "  var i = new Image(); i.onload = function () { resolve('shown'); };"
                      "  i.onerror = function () { resolve('refused'); };"
                      "  i.src = 'data:image/svg+xml;base64,' + btoa('<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>');"
                      "})"),
            json("shown"));
  EXPECT_EQ(page.eval("new Promise(function (resolve) {"
                      "  var s = new WebSocket('ws://127.0.0.1:9/');"
                      "  s.onerror = s.onclose = function () { resolve('tried'); };"
                      "})"),
            json("tried"));
  page.eval("0");
  EXPECT_EQ(page.take_policy_violations(), std::vector<std::string>{});
}

// Logo files that would run script if their markup were put into a page. The shell hands
// them out as data addresses; the pages show them only as picture sources, where nothing in
// them runs, and the policy refuses their handlers even as markup in the page.
struct HostileLogo {
  const char* key;
  const char* svg;
};

const HostileLogo kHostileLogos[] = {
    {"slash", "<svg/onload=\"top.__ran_slash=1\" xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"8\" height=\"8\"/></svg>"},
    {"begin", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"8\" height=\"8\"><animate attributeName=\"x\" "
              "from=\"0\" to=\"1\" dur=\"1s\" onbegin=\"top.__ran_begin=1\"/></rect></svg>"},
    {"entity", "<svg xmlns=\"http://www.w3.org/2000/svg\"><a id=\"go\" href=\"&#106;avascript:top.__ran_entity=1\">"
               "<rect width=\"8\" height=\"8\"/></a></svg>"},
    {"tab", "<svg xmlns=\"http://www.w3.org/2000/svg\"\tonload=\"top.__ran_tab=1\"><rect width=\"8\" height=\"8\"/></svg>"},
};

TEST_F(ContentPolicy, AHostileLogoIsShownAsAPictureAndRunsNothing) {
  json svgs = json::object();
  for (const auto& l : kHostileLogos) {
    testutil::write_file(dir_.path() / "logos" / (std::string(l.key) + ".svg"), l.svg);
    svgs[l.key] = l.svg;
  }
  auto session = open_page();
  ASSERT_TRUE(session);
  for (const auto& [module, err] :
       session->load({"runtime/theme.js", "runtime/colors_shared.js", "runtime/registry_shared.js", "runtime/cells_shared.js",
                      "runtime/flags_shared.js", "table/grid_pick.js", "table/grid_render.js", "runtime/logos_shared.js"})) {
    ADD_FAILURE() << module << ": " << err;
  }
  ASSERT_EQ(session->define(e2e::source_dir() / "tests/e2e/scenarios/hostile_logos.js", {{"svgs", svgs}}), "");
  e2e::expect_cases(session->run());
  // Each logo's markup tried its script once, and the policy refused it and said so.
  std::vector<std::string> want(std::size(kHostileLogos), "script-src");
  std::string lines;
  const auto seen = refusals_until(session->page(), want);
  for (const auto& l : seen) lines += l + "\n";
  EXPECT_GE(seen.size(), want.size()) << lines;
  for (const auto& l : kHostileLogos) {
    EXPECT_EQ(session->page().eval(std::string("window.__ran_") + l.key + " === undefined"), json(true))
        << l.key << " ran\n" << lines;
  }
}

}  // namespace
