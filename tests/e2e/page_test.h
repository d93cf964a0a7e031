#pragma once
// Page tests in the engine we ship: one overlay window of the test overlay, the ui/
// modules a test lists loaded into its page as the pages load them (script elements
// from the program's own scheme), then a test script of cases evaluated over the
// DevTools port and each case reported to the test.
//
// A test script registers its cases with `pageTest.test(name, async function (t) {...})`
// and checks with `t.assert`, `t.equal` and `t.waitFor` (tests/e2e/page_harness.js);
// `t.params` holds what the C++ side passed. A script under tests/e2e/pages/ runs on
// its own: its first line `// modules: runtime/a.js table/b.js` lists the ui/ modules it
// needs, by their paths under ui/. The page keeps its content policy: what a test makes
// it load must pass it (tests/e2e/overlay_run.h).

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "overlay_run.h"
#include "test_util.h"
#include "x_session.h"

namespace e2e {

struct PageCase {
  std::string name;
  bool ok = false;
  std::string error;
};

// The source tree, where ui/ and the test scripts are read from.
std::filesystem::path source_dir();

// The ui/ modules named on a test script's `// modules:` line.
std::vector<std::string> script_modules(const std::filesystem::path& script);

class PageSession {
 public:
  // Opens the test overlay with `args` (and `env` added to its environment) and
  // connects to its page; null, with the reason in `error`, when either fails.
  static std::unique_ptr<PageSession> open(const XSession& x, const std::filesystem::path& app_dir,
                                           std::string& error, const std::vector<std::string>& args = {},
                                           const Env& env = {});

  OverlayRun& overlay() { return *run_; }
  CdpPage& page() { return *page_; }

  // Loads ui/ scripts (paths under ui/) in order; each that failed, with its error.
  std::vector<std::pair<std::string, std::string>> load(const std::vector<std::string>& modules);
  // Evaluates the harness and a test script; the error text, empty when it went well.
  std::string define(const std::filesystem::path& script, const nlohmann::json& params = nlohmann::json::object());
  // Runs the named cases of the defined script (all when none is named).
  std::vector<PageCase> run(const std::vector<std::string>& only = {});

 private:
  PageSession() = default;
  std::unique_ptr<OverlayRun> run_;
  std::unique_ptr<CdpPage> page_;
};

// For a test fixture: the test overlay's page in an X session of its own, with the
// application folder `dir_`; null, with the test failed, when it could not be opened.
class PageOpener {
 protected:
  std::unique_ptr<PageSession> open_page();

  testutil::TempDir dir_;
  std::unique_ptr<XSession> x_;
};

// One test check per case, named in its message; no case at all is a failure too.
void expect_cases(const std::vector<PageCase>& cases);

}  // namespace e2e
