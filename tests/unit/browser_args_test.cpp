/*
 * Checks the browser arguments built from a fixed text and the few tokens let through from an
 * environment variable. Most rules are tried on `build_browser_args_from`, which is handed the
 * text, while `build_browser_args` reads the variable itself. `keep_devtools_port_to_this_process`
 * rewrites that variable, so arguments built after it no longer have the port. The environment
 * belongs to the whole process, so the tests that change it save the old value first and put it
 * back at their end.
 */
#include "overlay/browser_args.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kFixed(kFixedBrowserArgs);

TEST(BrowserArgs, OnlyTheAllowedTokensAreAppendedOnce) {
  struct Case {
    const char* what;
    std::optional<std::string> env;
    std::string expected;
  };
  // A token that passes is added as it was written and in the order given, so +9222 and 009222
  // keep their sign and zeros. Ports run from 1024 to 65535. The 20-digit one does not fit in 64
  // bits and must be dropped, not wrapped round to some other number.
  const std::vector<Case> cases = {
      {"unset", std::nullopt, kFixed},
      {"empty", "", kFixed},
      // Any origin may not drive the DevTools port: a page elsewhere could.
      {"port, other, allow-origins",
       "--remote-debugging-port=9222 --enable-logging --remote-allow-origins=*",
       kFixed + " --remote-debugging-port=9222"},
      {"port bounds and sign",
       "--remote-debugging-port=1024 --remote-debugging-port=65535 --remote-debugging-port=+9222",
       kFixed + " --remote-debugging-port=1024 --remote-debugging-port=65535 --remote-debugging-port=+9222"},
      {"ports that are dropped",
       "--remote-debugging-port=1023 --remote-debugging-port=65536 --remote-debugging-port= "
       "--remote-debugging-port=-9222 --remote-debugging-port=+ --remote-debugging-port=++9222 "
       "--remote-debugging-port=92a2 --remote-debugging-port=4294967296 --remote-debugging-port=99999999999999999999",
       kFixed},
      {"repeats are added once",
       "--remote-debugging-port=9222 --remote-debugging-port=9222  --force-renderer-accessibility "
       "--force-renderer-accessibility",
       kFixed + " --remote-debugging-port=9222 --force-renderer-accessibility"},
      {"only the exact texts pass",
       "--remote-allow-origins=https://x --remote-allow-origins=** --force-renderer-accessibility=1 "
       "--FORCE-renderer-accessibility --disable-web-security",
       kFixed},
      {"any Unicode white space separates",
       "\t--force-renderer-accessibility\xE3\x80\x80--remote-debugging-port=9333\xC2\xA0\n",
       kFixed + " --force-renderer-accessibility --remote-debugging-port=9333"},
      {"leading zeros are still a port", "--remote-debugging-port=009222",
       kFixed + " --remote-debugging-port=009222"},
      {"not valid UTF-8: the fixed text only", "--force-renderer-accessibility \xFF", kFixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(build_browser_args_from(c.env), c.expected);
  }
  // Pins the length of the fixed text, which the rows above cannot do because they compare it with
  // itself. A wanted change to that text needs a new number here.
  EXPECT_EQ(kFixed.size(), 271u);
}

TEST(BrowserArgs, ReadsTheEnvironment) {
  const char* before = std::getenv(kBrowserArgsEnv);
  // Copied into a string, since the pointer from getenv may no longer hold after setenv or
  // unsetenv.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv(kBrowserArgsEnv, "--remote-debugging-port=9222 --no-sandbox", 1);
  EXPECT_EQ(build_browser_args(), kFixed + " --remote-debugging-port=9222");
  ::unsetenv(kBrowserArgsEnv);
  EXPECT_EQ(build_browser_args(), kFixed);
  // If the variable was not set before, the unsetenv above has already left it that way.
  if (saved) ::setenv(kBrowserArgsEnv, saved->c_str(), 1);
}

// The process given a DevTools port keeps it: the variable its children inherit loses the
// port and nothing else, and its own windows' arguments then lack the port too.
TEST(BrowserArgs, TheDevToolsPortStaysWithTheProcessGivenIt) {
  const char* before = std::getenv(kBrowserArgsEnv);
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  // The port token goes by its name, even with a value such as x that is no port. Other tokens
  // stay, also --enable-logging, which the builder would not let through: this step filters what
  // children inherit and is not the list of allowed tokens.
  const std::pair<const char*, const char*> cases[] = {
      {"--remote-debugging-port=9222 --force-renderer-accessibility", "--force-renderer-accessibility"},
      {"--remote-debugging-port=+9222\t--remote-debugging-port=x --enable-logging", "--enable-logging"},
      {"--force-renderer-accessibility", "--force-renderer-accessibility"},
      {"", ""},
  };
  for (const auto& [value, kept] : cases) {
    ::setenv(kBrowserArgsEnv, value, 1);
    keep_devtools_port_to_this_process();
    const char* now = std::getenv(kBrowserArgsEnv);
    // The variable must stay set even when nothing is left in it, as in the last row. The string
    // built below also needs a pointer that is not null.
    ASSERT_NE(now, nullptr) << value;
    EXPECT_EQ(std::string(now), kept) << value;
    EXPECT_EQ(build_browser_args().find("remote-debugging"), std::string::npos) << value;
  }
  ::unsetenv(kBrowserArgsEnv);
  // With no variable at all the call must not create an empty one.
  keep_devtools_port_to_this_process();
  EXPECT_EQ(std::getenv(kBrowserArgsEnv), nullptr);
  if (saved) ::setenv(kBrowserArgsEnv, saved->c_str(), 1);
}

}  // namespace
