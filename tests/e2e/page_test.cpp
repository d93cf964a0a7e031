/*
 * Drives the page of a running overlay process over its DevTools port, so that modules and test
 * cases run in the real engine and their results come back as plain values. PageSession::open
 * starts the process and connects; load, define and run then evaluate text in that one page, so
 * globals left by one step are there for the next. That makes the order matter: modules first,
 * then the harness and script, then the cases. PageSession hands failures back as strings or
 * failed cases, and PageOpener and expect_cases turn them into gtest failures.
 */
#include "page_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// A file that cannot be opened gives an empty string, not an error; define relies on this to
// report an unreadable script.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A script element from the program's own scheme, as a page's <script src> loads it;
// resolves with the errors it raised while running, or that it could not be loaded.
std::string load_expression(const std::string& module) {
  // Dumped as JSON, the path becomes a quoted, escaped script literal that can be joined into the
  // expression.
  const std::string name = nlohmann::json(module).dump();
  // A script that throws while running still fires onload, so the error listener is what catches
  // it. It is removed in done(), or later errors would be counted against this module.
  return "new Promise(function (resolve) {"
         "  var errors = [];"
         "  function seen(e) { errors.push(String(e.message) + ' (' + e.filename + ':' + e.lineno + ')'); }"
         "  window.addEventListener('error', seen);"
         "  var s = document.createElement('script');"
         "  s.src = 'ombrik://localhost/' + " + name + ";"
         "  function done(extra) {"
         "    window.removeEventListener('error', seen);"
         "    if (extra) errors.push(extra);"
         "    resolve(errors.join('; '));"
         "  }"
         "  s.onload = function () { done(''); };"
         "  s.onerror = function () { done('could not be loaded'); };"
         "  document.head.appendChild(s);"
         "})";
}

}  // namespace

std::filesystem::path source_dir() { return OMBRIK_SOURCE_DIR; }

std::vector<std::string> script_modules(const std::filesystem::path& script) {
  std::istringstream in(read_text(script));
  std::string line;
  std::getline(in, line);
  const std::string tag = "// modules:";
  std::vector<std::string> out;
  // Searching from position 0 makes this a prefix test. Without the tag the list is empty and load
  // has nothing to do.
  if (line.rfind(tag, 0) != 0) return out;
  std::istringstream names(line.substr(tag.size()));
  for (std::string n; names >> n;) out.push_back(n);
  return out;
}

std::unique_ptr<PageSession> PageSession::open(const XSession& x, const std::filesystem::path& app_dir,
                                               std::string& error, const std::vector<std::string>& args,
                                               const Env& env) {
  // The constructor is private, so make_unique cannot call it. An early return below destroys the
  // session and the overlay run it owns.
  std::unique_ptr<PageSession> s(new PageSession());
  s->run_ = std::make_unique<OverlayRun>(x, app_dir, "test", args, env);
  if (!s->run_->started()) {
    error = "the test overlay did not start";
    return nullptr;
  }
  s->page_ = CdpPage::connect(s->run_->devtools_port(), "ombrik://localhost/");
  if (!s->page_) {
    error = "no page of the test overlay on its DevTools port";
    return nullptr;
  }
  // Every frame's document: `__pageTestPost(target, msg)` posts as the frame itself does
  // (its own script, the message's source), and pageTest.pageFrame's hook hands a page
  // shown from its markup its test's stand-ins before its own scripts run.
  const char* const frame_hook =
      "if (window.parent !== window) {"
      "  window.__pageTestPost = function (target, msg) { target.postMessage(msg, '*'); };"
      "  if (location.href === 'about:srcdoc' && typeof parent.__pageTestFrame === 'function')"
      "    parent.__pageTestFrame(window);"
      "}";
  // The hook reaches only documents created after this call, so it is registered before any test
  // can add a frame.
  if (!s->page_->call("Page.enable", nlohmann::json::object()) ||
      !s->page_->call("Page.addScriptToEvaluateOnNewDocument", {{"source", frame_hook}})) {
    error = "the test overlay's page took no script for its frames";
    return nullptr;
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> PageSession::load(const std::vector<std::string>& modules) {
  std::vector<std::pair<std::string, std::string>> failed;
  for (const auto& m : modules) {
    const auto r = page_->evaluate(load_expression(m));
    // No value means the evaluation itself failed; an empty string means the module loaded. The
    // loop goes on after a failure, so a caller can retry just the modules returned.
    if (!r.value) {
      failed.emplace_back(m, r.error);
    } else if (!r.value->is_string() || !r.value->get<std::string>().empty()) {
      failed.emplace_back(m, r.value->is_string() ? r.value->get<std::string>() : r.value->dump());
    }
  }
  return failed;
}

std::string PageSession::define(const std::filesystem::path& script, const nlohmann::json& params) {
  // The harness goes first because the parameters are set on its pageTest object.
  const auto harness = page_->evaluate(read_text(source_dir() / "tests/e2e/page_harness.js"));
  if (!harness.value) return "the harness: " + harness.error;
  const auto set = page_->evaluate("pageTest.params = " + params.dump() + "; true");
  if (!set.value) return "the parameters: " + set.error;
  const std::string text = read_text(script);
  if (text.empty()) return "cannot read " + script.string();
  // The newline keeps a trailing line comment in the script from swallowing the sourceURL, which
  // names the script in errors.
  const auto r = page_->evaluate(text + "\n//# sourceURL=" + script.filename().string());
  return r.value ? "" : r.error;
}

std::vector<PageCase> PageSession::run(const std::vector<std::string>& only) {
  const std::string names = only.empty() ? "null" : nlohmann::json(only).dump();
  // One evaluation covers all the cases, so the time limit is for the whole run.
  const auto r = page_->evaluate("pageTest.run(" + names + ")", std::chrono::minutes(12));
  std::vector<PageCase> out;
  // A run that broke becomes one failed case, so expect_cases shows its reason.
  if (!r.value || !r.value->is_array()) {
    out.push_back({"(running the cases)", false, r.error.empty() ? "no list of results" : r.error});
    return out;
  }
  for (const auto& c : *r.value) {
    out.push_back({c.value("name", ""), c.value("ok", false), c.value("error", "")});
  }
  return out;
}

std::unique_ptr<PageSession> PageOpener::open_page() {
  std::string error;
  // Kept in the fixture, the display outlives the session a test body holds as a local.
  x_ = XSession::start({}, error);
  if (!x_) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto session = PageSession::open(*x_, dir_.path(), error);
  if (!session) ADD_FAILURE() << error;
  return session;
}

void expect_cases(const std::vector<PageCase>& cases) {
  EXPECT_FALSE(cases.empty()) << "the script ran no case";
  for (const auto& c : cases) {
    std::printf("[ page case ] %s: %s\n", c.ok ? "ok  " : "FAIL", c.name.c_str());
    EXPECT_TRUE(c.ok) << "page case \"" << c.name << "\": " << c.error;
  }
}

}  // namespace e2e
