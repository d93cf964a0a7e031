// Page modules in the engine we ship: every script under ui/ loads in an overlay
// window, and each test script under tests/e2e/pages/ runs its cases there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "page_scripts.h"  // kPageScripts: the paths under tests/e2e/pages/
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace {

class PageTests : public ::testing::TestWithParam<std::string>, protected e2e::PageOpener {};

TEST_P(PageTests, CasesPass) {
  const auto script = e2e::source_dir() / "tests/e2e/pages" / GetParam();
  auto session = open_page();
  ASSERT_TRUE(session);
  for (const auto& [module, error] : session->load(e2e::script_modules(script))) {
    ADD_FAILURE() << module << ": " << error;
  }
  const std::string defined = session->define(script);
  ASSERT_EQ(defined, "") << GetParam();
  e2e::expect_cases(session->run());
}

INSTANTIATE_TEST_SUITE_P(ui, PageTests, ::testing::ValuesIn(std::vector<std::string>(std::begin(kPageScripts),
                                                                                     std::end(kPageScripts))),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // "table/grid_render.js" -> "table_grid_render"
                           std::filesystem::path p(info.param);
                           std::string name = (p.parent_path() / p.stem()).generic_string();
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

// The shared style sheet in both engine modes (the parameter is OMBRIK_SINGLE_PROCESS):
// an engine in one process resolves system fonts differently, and the emoji must stay
// in colour in either.
class ThemeInEngineMode : public ::testing::TestWithParam<const char*> {};

TEST_P(ThemeInEngineMode, CasesPass) {
  std::string error;
  auto x = e2e::XSession::start({}, error);
  ASSERT_TRUE(x) << error;
  testutil::TempDir dir;
  auto session = e2e::PageSession::open(*x, dir.path(), error, {}, {{"OMBRIK_SINGLE_PROCESS", GetParam()}});
  ASSERT_TRUE(session) << error;
  const auto script = e2e::source_dir() / "tests/e2e/pages/runtime/theme.js";
  for (const auto& [module, err] : session->load(e2e::script_modules(script))) ADD_FAILURE() << module << ": " << err;
  ASSERT_EQ(session->define(script), "");
  e2e::expect_cases(session->run());
}

INSTANTIATE_TEST_SUITE_P(engine, ThemeInEngineMode, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == '1' ? "one_process" : "separate_processes");
                         });

class PageCheck : public PageTests {};

// Loaded the way pages load them; a module that needs another one loaded first is
// tried again after the rest, so no list of their order is kept here. A page's start
// script (`*_start.js`) starts its own page as it loads; its page's tests load it.
TEST_F(PageCheck, EveryUiScriptLoadsInAnOverlayWindow) {
  std::vector<std::string> pending;
  const auto ui = e2e::source_dir() / "ui";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ui)) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && entry.path().extension() == ".js" && !file.ends_with("_start.js")) {
      pending.push_back(entry.path().lexically_relative(ui).generic_string());
    }
  }
  std::sort(pending.begin(), pending.end());
  ASSERT_FALSE(pending.empty());
  auto session = open_page();
  ASSERT_TRUE(session);

  std::map<std::string, std::string> errors;
  for (size_t before = pending.size() + 1; !pending.empty() && pending.size() < before;) {
    before = pending.size();
    errors.clear();
    std::vector<std::string> again;
    for (const auto& [module, error] : session->load(pending)) {
      errors[module] = error;
      again.push_back(module);
    }
    pending = again;
  }
  for (const auto& [module, error] : errors) ADD_FAILURE() << "ui/" << module << ": " << error;
}

}  // namespace
