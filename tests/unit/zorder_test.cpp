// Which windows count as overlays in the logged stacking order.
#include <gtest/gtest.h>

#include "overlay/zorder.h"

TEST(ZOrder, OnlyOverlayWindowsAreListed) {
  const std::vector<std::string> titles = {
      "Ombrik Blind Spot", "Ombrik Beta 0.0.167 (abc1234)", "Ombrik Relative", "Ombrik Overlay Panel",
      "Ombrik glass",      "Ombrik move mode",              "Ombrik Alert Box", "Ombrik Alert Sounds",
      "Ombrik test overlay", "Ombrik preset preview",       "Ombrik Relative settings", "Ombrik Theme Settings",
      "Ombrik - help",     "Ombrik ",                       "Other app",        "Ombrik " + std::string(50, 'x'),
  };
  // Survivors keep their input order and lose the "Ombrik " prefix. The last title's 50 letters
  // are cut to 40, and a bare prefix with no name after it is dropped.
  EXPECT_EQ(overlay_titles_in_order(titles),
            (std::vector<std::string>{"Blind Spot", "Relative", std::string(40, 'x')}));

  // The front of the list is the top of the stack. An empty list, or one without Blind Spot, also
  // counts as true.
  const std::pair<std::vector<std::string>, bool> tops[] = {
      {{}, true},
      {{"Relative"}, true},
      {{"Blind Spot", "Relative"}, true},
      {{"Relative", "Blind Spot"}, false},
  };
  for (const auto& [order, top] : tops) EXPECT_EQ(blindspot_on_top(order), top);
}
