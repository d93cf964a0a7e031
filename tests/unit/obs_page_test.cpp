// `open_obs_page`: only the core's loopback overlay pages reach the browser.
#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "stream/obs_page.h"
#include "opener_run.h"

using json = nlohmann::json;

TEST(ObsAddress, TheRuleOverItsEdges) {
  // Ends in the slash, so that a case adds just the page and its query.
  const std::string base = "http://127.0.0.1:8775/";
  struct Case {
    const char* name;
    std::string url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"16:9 page with an aspect", base + "stream_overlays.html?aspect=21x9_1440", true},
      {"host name", "http://localhost:8775/stream_overlays.html?aspect=21x9_1440", false},
      {"https", "https://127.0.0.1:8775/relative.html", false},
      {"upper-case page", base + "Relative.html", false},
      {"page in a folder", base + "ombrik/relative.html", false},
      {"bare .html", base + ".html", false},
      {"shortest page", base + "a.html", true},
      {"digit in the page", base + "relative2.html", false},
      {"not .html", base + "relative.htm", false},
      {"no page", base, false},
      {"no slash after the port", "http://127.0.0.1:8775", false},
      {"no port", "http://127.0.0.1:/relative.html", false},
      {"six-digit port", "http://127.0.0.1:877500/relative.html", false},
      {"five-digit port above 65535", "http://127.0.0.1:99999/relative.html", false},
      {"port 0", "http://127.0.0.1:0/relative.html", false},
      {"the highest port", "http://127.0.0.1:65535/relative.html", true},
      {"letter in the port", "http://127.0.0.1:87a5/relative.html", false},
      {"chat vertical", base + "chat.html?layout=vertical", true},
      {"second parameter", base + "chat.html?layout=vertical&x=1", false},
      {"other parameter", base + "chat.html?wide=1234", false},
      {"empty query", base + "chat.html?", false},
      {"fragment", base + "chat.html?layout=vertical#x", false},
      {"bare key", base + "chat.html?layout=", true},
      {"39-character query", base + "chat.html?layout=" + std::string(32, 'a'), true},
      {"40-character query", base + "chat.html?layout=" + std::string(33, 'a'), false},
      {"space in the query", base + "chat.html?layout=a b", false},
      {"option-like text", base + "relative.html --new-window", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(obs_address_ok(c.url), c.ok) << c.name << ": " << c.url;
}

// The fixture is kept equal to the Streaming tab's own list by the page tests.
TEST(ObsAddress, EveryListedAddressPasses) {
  const json fixture =
      json::parse(testutil::read_file(std::filesystem::path(OMBRIK_FIXTURES_DIR) / "obs_addresses.json"));
  // Without a minimum an emptied list would pass with no address checked.
  ASSERT_GE(fixture.at("urls").size(), 20u);
  for (const auto& url : fixture.at("urls")) EXPECT_TRUE(obs_address_ok(url.get<std::string>())) << url;
}

// An accepted address reaches `xdg-open` as its one argument and is logged with whether it
// started; a refused one reaches nothing and is logged cut, so a page cannot fill the log.
TEST(OpenObsPage, OpensAcceptedAddressesAndLogsRefusedOnesCut) {
  // The part before the filler is 19 characters, so 181 more make 200, of which the log may show
  // the first 80.
  const std::string long_url = "http://example.com/" + std::string(181, 'x');
  struct Case {
    const char* name;
    std::string url;
    bool opener;  // an `xdg-open` on the PATH
    bool answer;
    std::string logged;
  };
  // A different port from the table above, as the rule checks the port's range and not one fixed
  // number.
  const std::string chat = "http://127.0.0.1:8776/chat.html?layout=vertical";
  const std::vector<Case> cases = {
      {"accepted", chat, true, true, R"("level":"info","ev":"obs_page_open","url":")" + chat + R"(","ok":true})"},
      {"no opener", chat, false, false, R"("ev":"obs_page_open","url":")" + chat + R"(","ok":false})"},
      {"200 characters refused", long_url, true, false,
       R"("level":"warn","ev":"obs_page_refused","url":")" + long_url.substr(0, 80) + R"("})"},
  };
  ASSERT_EQ(long_url.size(), 200u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::OpenerRun run(c.opener);
    add_obs_page_command(run.table, run.logger(), platform::open_in_default_app);
    const auto answer = run.dispatch("open_obs_page", json({{"url", c.url}}).dump());
    // The command itself succeeds even for a refused address; the refusal is the false in its
    // answer.
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, json(c.answer));
    const std::string text = run.log_text();
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    if (c.answer) {
      // The opener runs as a process of its own and may write its file after the command has
      // answered, hence the wait.
      ASSERT_TRUE(testutil::wait_until([&] { return std::filesystem::exists(run.seen); }));
      // The full list is compared, so an address split into several arguments would not match.
      EXPECT_EQ(testutil::recorded_lines(run.seen), (std::vector<std::string>{"1", c.url}));
    } else if (c.opener) {
      // A refused address must not leave an open event either. The case without an opener is kept
      // out of this branch because it does log one, with ok false.
      EXPECT_EQ(text.find("obs_page_open"), std::string::npos) << text;
    }
  }
}
