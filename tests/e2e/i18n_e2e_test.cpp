// The test overlay's page follows the shared theme's language: Spanish from the
// catalogue beside the page, and back to English, without a reload.
#include <gtest/gtest.h>

#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace {

TEST(TranslationE2E, OverlayPageFollowsTheThemeLanguage) {
  testutil::TempDir dir;
  testutil::write_file(dir / "settings/settings.json", R"({"theme":{"language":"es"}})");
  std::string error;
  auto x = e2e::XSession::start({}, error);
  ASSERT_TRUE(x) << error;
  auto session = e2e::PageSession::open(*x, dir.path(), error);
  ASSERT_TRUE(session) << error;
  auto& page = session->page();

  EXPECT_TRUE(page.wait_eval("document.getElementById('title').textContent", "Overlay de prueba de Ombrik"));
  EXPECT_EQ(page.eval("document.documentElement.lang"), "es");
  EXPECT_TRUE(page.wait_eval("document.getElementById('pause').textContent", "en marcha"));
  // The page rewrites this line itself; what it writes is shown in Spanish.
  EXPECT_TRUE(page.wait_eval("document.getElementById('scroll').textContent", "desplazamiento 0"));
  EXPECT_EQ(page.eval("(OmbrikScroll('down'), document.getElementById('scroll').textContent)"), "desplazamiento 1");

  testutil::write_file(dir / "settings/settings.json", R"({"theme":{"language":"en"}})");
  EXPECT_TRUE(page.wait_eval("document.getElementById('title').textContent", "Ombrik test overlay"));
  EXPECT_EQ(page.eval("document.getElementById('scroll').textContent"), "scroll 1");
  EXPECT_EQ(page.eval("document.documentElement.lang"), "en");
}

}  // namespace
