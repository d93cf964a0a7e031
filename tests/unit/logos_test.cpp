// The logo key rule and the folder count the overlay logs at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "logos/logos.h"
#include "test_util.h"

// The make list is shared with the pages' key test, so both sides give the same key.
TEST(Logos, MakeKeysFollowTheKeyRule) {
  const std::string text = testutil::read_file(std::filesystem::path(OMBRIK_FIXTURES_DIR) / "logo_keys.json");
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(doc.is_object() && doc.contains("cases") && doc.at("cases").is_array()) << "unreadable fixture";
  ASSERT_GE(doc.at("cases").size(), 9u);
  for (const auto& c : doc.at("cases")) {
    const std::string make = c.at("make").get<std::string>();
    EXPECT_EQ(normalize_make_key(make), c.at("key").get<std::string>()) << make;
  }
}

TEST(Logos, CountsDistinctKeysWithAUsableFile) {
  testutil::TempDir dir;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30, 'x');
  testutil::write_file(dir / "acme.png", png);
  testutil::write_file(dir / "acme.svg", "<svg onload=x></svg>");  // refused, the PNG stands
  testutil::write_file(dir / "zed.svg", "\xEF\xBB\xBF\n  <svg xmlns='http://www.w3.org/2000/svg'></svg>");
  testutil::write_file(dir / "Bad Name.png", png);  // not a normalised key
  testutil::write_file(dir / "empty.png", "");
  testutil::write_file(dir / "html.svg", "<html><svg></svg></html>");
  testutil::write_file(dir / "notes.txt", "x");

  const LogoList list = list_logos(dir.path());
  EXPECT_TRUE(list.listed);
  EXPECT_EQ(list.keys, (std::set<std::string>{"acme", "zed"}));
  const LogoLoad acme = load_logo_data_url(dir.path(), "acme");
  ASSERT_TRUE(acme.data_url);
  EXPECT_EQ(acme.data_url->rfind("data:image/png;base64,iVBORw0KGg", 0), 0u);
  EXPECT_NE(acme.trace.find("acme.svg: not a valid svg; "), std::string::npos);
  EXPECT_EQ(load_logo_data_url(dir.path(), "Acme Motors").trace, "refused: not a normalized make key");

  EXPECT_FALSE(list_logos(dir / "missing").listed);
  const EnvLookup env = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "APPDATA") return std::string("/roam");
    return std::nullopt;
  };
  EXPECT_EQ(logos_dir("/app", env), std::filesystem::path("/roam/Ombrik-Beta/logos"));
}
