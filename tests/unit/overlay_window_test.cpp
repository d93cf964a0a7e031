// The overlay's initialisation script and its position file, as the page and the
// shell read them.
#include <gtest/gtest.h>

#include "overlay/overlay_window.h"
#include "overlay/position_file.h"
#include "test_util.h"

TEST(OverlayWindow, InitScriptNamesTheOverlayAsALiteralOnly) {
  EXPECT_EQ(overlay_init_script("relative", 3, "0.0.167"),
            "window.__OMBRIK={name:'relative',instance:3,version:'0.0.167'};");
  // A data-block id comes from the settings file: it must not end the literal.
  EXPECT_EQ(overlay_init_script("datablocks_a'};alert(1);//", 1, "0.0.167"),
            "window.__OMBRIK={name:'datablocks_a\\'};alert(1);//',instance:1,version:'0.0.167'};");
  EXPECT_EQ(overlay_init_script("a\\b\n\xE2\x80\xA8", 1, "v"),
            "window.__OMBRIK={name:'a\\\\b\\x0a\\u2028',instance:1,version:'v'};");
  EXPECT_EQ(overlay_label("incidents"), "overlay-incidents");
}

TEST(PositionFile, HoldsTheLatestPlaceInCompactSortedJson) {
  testutil::TempDir dir;
  EXPECT_TRUE(write_pos_file_for(dir.path(), "relative", -5, 40, std::nullopt));
  EXPECT_EQ(testutil::read_file(dir / "run/pos-relative.json"), R"({"x":-5,"y":40})");
  EXPECT_TRUE(write_pos_file_for(dir.path(), "relative", 1, 2, Size{300, 120}));
  EXPECT_EQ(testutil::read_file(dir / "run/pos-relative.json"), R"({"h":120,"w":300,"x":1,"y":2})");
  EXPECT_TRUE(write_pos_file_for(dir.path(), "relative", 1, 2, std::nullopt, true));
  EXPECT_EQ(testutil::read_file(dir / "run/pos-relative.json"), R"({"resize":true,"x":1,"y":2})");
  EXPECT_FALSE(std::filesystem::exists(dir / "run/pos-relative.json.tmp"));

  EXPECT_FALSE(write_pos_file_for(dir.path(), "../evil", 1, 2, std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(dir / "evil.json"));
  testutil::write_file(dir / "blocked", "");  // `run` cannot be made under a file
  EXPECT_FALSE(write_pos_file_for(dir / "blocked", "relative", 1, 2, std::nullopt));
}
