// Where a click-taking overlay takes its clicks: over what its page draws, nowhere while
// it draws nothing, everywhere in move mode; and the window is told only of a change.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "overlay/input_region.h"

namespace {

using Rects = std::optional<std::vector<EdgeRect>>;

TEST(InputRegion, ClicksAreTakenOnlyOverWhatThePageDraws) {
  const Size win{112, 52};
  const ContentInsets insets{0, 0, 12, 12};
  struct Case {
    const char* what;
    ClickArea area;
    Rects want;  // none: the whole window
  };
  const Case cases[] = {
      {"before the first fit", {}, std::nullopt},
      {"fitted: the window less its insets", {true, win, insets}, std::vector<EdgeRect>{{0, 0, 100, 40}}},
      {"insets on every side", {true, win, {3, 4, 5, 6}}, std::vector<EdgeRect>{{3, 4, 107, 46}}},
      {"hidden", {true, win, insets, true}, std::vector<EdgeRect>{}},
      {"hidden before the first fit", {false, {}, {}, true}, std::vector<EdgeRect>{}},
      {"move mode", {true, win, insets, false, true}, std::nullopt},
      {"move mode while hidden", {true, win, insets, true, true}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(click_rects(c.area), c.want) << c.what;
}

// A fake window: what it was told, in order.
struct FakeWindow {
  std::vector<Rects> told;
  bool exists = true;
};

ClickAreaKeeper keeper_for(FakeWindow& w) {
  return ClickAreaKeeper([&w](const Rects& r) {
    if (!w.exists) return false;
    w.told.push_back(r);
    return true;
  });
}

TEST(InputRegion, TheWindowHearsOnlyOfAChange) {
  FakeWindow w;
  ClickAreaKeeper k = keeper_for(w);
  const std::vector<EdgeRect> tab{{0, 0, 60, 28}};
  const std::vector<EdgeRect> list{{0, 0, 240, 120}};
  k.hidden(false);  // the window takes every click at its start: nothing to say
  k.fitted({72, 40}, {0, 0, 12, 12});
  k.fitted({72, 40}, {0, 0, 12, 12});  // the same fit again
  k.fitted({252, 132}, {0, 0, 12, 12});
  k.editing(true);
  k.fitted({252, 132}, {0, 0, 12, 12});  // a fit in move mode changes nothing yet
  k.editing(false);
  k.hidden(true);
  k.hidden(true);
  k.fitted({72, 40}, {0, 0, 12, 12});  // still hidden
  k.hidden(false);
  EXPECT_EQ(w.told, (std::vector<Rects>{tab, list, std::nullopt, list, std::vector<EdgeRect>{}, tab}));
}

TEST(InputRegion, AnAreaTheWindowCouldNotTakeIsOfferedAgain) {
  FakeWindow w;
  w.exists = false;
  ClickAreaKeeper k = keeper_for(w);
  k.fitted({72, 40}, {0, 0, 12, 12});
  w.exists = true;
  k.hidden(false);
  EXPECT_EQ(w.told, (std::vector<Rects>{std::vector<EdgeRect>{{0, 0, 60, 28}}}));
}

}  // namespace
