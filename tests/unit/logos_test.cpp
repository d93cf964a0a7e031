// The logo key rule and the folder count the overlay logs at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "logos/logo_commands.h"
#include "logos/logos.h"
#include "test_util.h"

// The make list is shared with the pages' key test, so both sides give the same key.
TEST(Logos, MakeKeysFollowTheKeyRule) {
  const std::string text = testutil::read_file(std::filesystem::path(OMBRIK_FIXTURES_DIR) / "logo_keys.json");
  // With exceptions off, broken JSON gives a discarded value that is no object, so the next line
  // reports it instead of a throw ending the test.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(doc.is_object() && doc.contains("cases") && doc.at("cases").is_array()) << "unreadable fixture";
  // A minimum count keeps an emptied fixture from passing with nothing compared.
  ASSERT_GE(doc.at("cases").size(), 9u);
  for (const auto& c : doc.at("cases")) {
    const std::string make = c.at("make").get<std::string>();
    EXPECT_EQ(normalize_make_key(make), c.at("key").get<std::string>()) << make;
  }
}

TEST(Logos, CountsDistinctKeysWithAUsableFile) {
  testutil::TempDir dir;
  // The eight signature bytes and 30 filler bytes: enough to count as a PNG here, though no image
  // follows.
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
  // acme has two files but counts once, and its refused SVG does not take the PNG down with it.
  // The other files drop out for their name, size, content or extension.
  EXPECT_EQ(list.keys, (std::set<std::string>{"acme", "zed"}));
  const LogoLoad acme = load_logo_data_url(dir.path(), "acme");
  ASSERT_TRUE(acme.data_url);
  // Eight signature bytes are 64 bits and ten base64 characters hold 60, so these ten are the same
  // for every PNG; the eleventh already mixes in the byte that follows.
  EXPECT_EQ(acme.data_url->rfind("data:image/png;base64,iVBORw0KGg", 0), 0u);
  EXPECT_NE(acme.trace.find("acme.svg: not a valid svg; "), std::string::npos);
  EXPECT_EQ(load_logo_data_url(dir.path(), "Acme Motors").trace, "refused: not a normalized make key");

  EXPECT_FALSE(list_logos(dir / "missing").listed);
  const platform::EnvLookup env = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "APPDATA") return std::string("/roam");
    return std::nullopt;
  };
  EXPECT_EQ(logos_dir("/app", env), std::filesystem::path("/roam/Ombrik-Beta/logos"));
}

namespace {

const std::string kPngHead("\x89PNG\r\n\x1a\n", 8);

// The size must be at least 8, because a smaller one would wrap the unsigned subtraction and ask
// for an enormous string.
std::string png_of(size_t size) { return kPngHead + std::string(size - kPngHead.size(), 'x'); }

// A lookup environment that points the logos folder at `dir`.
platform::EnvLookup logos_env(const std::filesystem::path& dir) {
  // The folder is captured by value, since callers pass temporaries such as `dir / "pack"` that
  // are gone before the lookup runs.
  return [dir](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "OMBRIK_LOGOS_DIR") return dir.string();
    return std::nullopt;
  };
}

// A log that does not exist yet gives an empty list. A line that is not JSON throws, which fails
// the calling test.
std::vector<nlohmann::json> log_lines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::istringstream in(std::filesystem::exists(file) ? testutil::read_file(file) : "");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

}  // namespace

TEST(Logos, FileSizesFromOneByteTo512KiBAreUsable) {
  testutil::TempDir dir;
  const struct {
    const char* key;
    std::string bytes;
    bool used;
  } cases[] = {
      {"empty", "", false},
      {"largest", png_of(524288), true},
      {"too_large", png_of(524289), false},
  };
  // 524288 is 512 * 1024, the last size accepted; one byte more is refused with the same trace
  // text as an empty file.
  for (const auto& c : cases) {
    testutil::write_file(dir / (std::string(c.key) + ".png"), c.bytes);
    const LogoLoad load = load_logo_data_url(dir.path(), c.key);
    EXPECT_EQ(load.data_url.has_value(), c.used) << c.key;
    if (!c.used) EXPECT_NE(load.trace.find(".png: unusable size or not a file"), std::string::npos) << load.trace;
  }
  // Listing the folder applies the same size limits as loading one key, so the count cannot
  // include a logo that would not load.
  EXPECT_EQ(list_logos(dir.path()).keys, std::set<std::string>{"largest"});
}

TEST(Logos, LookupTriesTheFirstEightSubFoldersByPath) {
  testutil::TempDir dir;
  const auto logos = dir / "pack";
  // Single digits keep the order by path equal to the order by number; a set10 would sort before
  // set2 and change which folders are the first eight.
  for (int i = 1; i <= 9; ++i) std::filesystem::create_directories(logos / ("set" + std::to_string(i)));
  testutil::write_file(logos / "set3" / "third.png", png_of(40));
  testutil::write_file(logos / "set9" / "ninth.png", png_of(40));
  testutil::write_file(dir / "logos" / "home.png", png_of(40));  // the application folder's own
  LogoLogBudget budget;
  const platform::EnvLookup env = logos_env(logos);

  const LogoLoad third = lookup_logo(dir.path(), "third", nullptr, env, budget);
  ASSERT_TRUE(third.data_url);
  // The trace of a hit names just the folder that had the file, SVG before PNG: set1 and set2 do
  // not appear. The miss below lists the folders it went through.
  EXPECT_EQ(third.trace, (logos / "set3" / "third.svg").string() + ": missing; " +
                             (logos / "set3" / "third.png").string() + ": used");
  const LogoLoad ninth = lookup_logo(dir.path(), "ninth", nullptr, env, budget);
  EXPECT_FALSE(ninth.data_url);
  // set9 is ninth by path, so its file is out of reach, while set8 and the application's own logos
  // folder are still tried.
  EXPECT_EQ(ninth.trace.find((logos / "set9").string()), std::string::npos) << ninth.trace;
  EXPECT_NE(ninth.trace.find((logos / "set8" / "ninth.png").string() + ": missing"), std::string::npos);
  EXPECT_NE(ninth.trace.find((dir / "logos" / "ninth.png").string() + ": missing"), std::string::npos);
  EXPECT_TRUE(lookup_logo(dir.path(), "home", nullptr, env, budget).data_url);
  const LogoLoad refused = lookup_logo(dir.path(), "Acme Motors", nullptr, env, budget);
  EXPECT_FALSE(refused.data_url);
  EXPECT_EQ(refused.trace, "refused: not a normalized make key");
}

TEST(Logos, EachKeyAndOutcomeIsLoggedOnceUpTo500Pairs) {
  testutil::TempDir dir;
  testutil::write_file(dir / "logos" / "acme.png", png_of(40));
  const applog::Log log = applog::open_log(dir / "logs", "overlay-test", 1000000, 3);
  LogoLogBudget budget;
  const platform::EnvLookup env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  // The budget is shared by all the calls, so a thousand equal lookups leave one line.
  for (int i = 0; i < 1000; ++i) lookup_logo(dir.path(), "acme", &log, env, budget);
  auto lines = log_lines(log.path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value("ev", ""), "logo_lookup");
  EXPECT_EQ(lines[0].value("make", ""), "acme");
  // The fallback is the opposite of the expected value, so a line that lacks the field fails as
  // well.
  EXPECT_EQ(lines[0].value("found", false), true);
  EXPECT_EQ(lines[0].value("tried", ""), (dir / "logos" / "acme.svg").string() + ": missing; " +
                                             (dir / "logos" / "acme.png").string() + ": used");

  std::filesystem::remove(dir / "logos" / "acme.png");
  lookup_logo(dir.path(), "acme", &log, env, budget);  // the same key, now not found: a new pair
  // Two pairs are used by now, acme found and acme not found, which leaves 498 of the 500: k0 to
  // k497 are logged and k498 to k599 are not.
  for (int i = 0; i < 600; ++i) lookup_logo(dir.path(), "k" + std::to_string(i), &log, env, budget);
  lines = log_lines(log.path());
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines[1].value("found", true), false);
  EXPECT_EQ(lines.back().value("make", ""), "k497");
  // k0 repeats a logged pair and zzz is a new one past the limit; neither may add a line.
  lookup_logo(dir.path(), "k0", &log, env, budget);
  lookup_logo(dir.path(), "zzz", &log, env, budget);
  EXPECT_EQ(log_lines(log.path()).size(), 500u);
  // Before the process has a log nothing is written and nothing is used up.
  LogoLogBudget fresh;
  lookup_logo(dir.path(), "early", nullptr, env, fresh);
  // Asks for the same key and outcome as the lookup above, so true means that lookup did not
  // record the pair.
  EXPECT_TRUE(fresh.first_time("early", false));
}

TEST(Logos, FolderStatusAndOpeningTheFolder) {
  testutil::TempDir dir;
  const auto missing = dir / "no" / "logos";
  // The dumps can be compared as text because nlohmann::json keeps object keys sorted, whatever
  // order they are written in here.
  EXPECT_EQ(logo_pack_info(dir.path(), logos_env(missing)),
            nlohmann::json({{"count", 0}, {"dir", missing.string()}, {"exists", false}}).dump());
  testutil::write_file(dir / "pack" / "acme.svg", "<svg/>");
  testutil::write_file(dir / "pack" / "acme.png", png_of(40));
  testutil::write_file(dir / "pack" / "zed.png", png_of(40));
  // Three files but two keys, as acme has both an SVG and a PNG.
  EXPECT_EQ(nlohmann::json::parse(logo_pack_info(dir.path(), logos_env(dir / "pack"))).at("count"), 2);

  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  std::vector<std::string> opened;
  const nlohmann::json ok = open_logos_folder(dir.path(), log, [&](const std::string& f) {
    opened.push_back(f);
    return true;
  });
  // Taken from logos_dir and not written out, because environment variables can move the folder.
  const std::string folder = logos_dir(dir.path()).string();
  EXPECT_EQ(ok, nlohmann::json({{"dir", folder}, {"ok", true}}));
  EXPECT_EQ(opened, std::vector<std::string>{folder});
  // The test does not make this folder itself; opening it has to create it.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  const nlohmann::json failed = open_logos_folder(dir.path(), log, [](const std::string&) { return false; });
  EXPECT_EQ(failed, nlohmann::json({{"dir", folder}, {"error", "could not start the file manager"}, {"ok", false}}));
  const auto lines = log_lines(log.path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].value("ev", ""), "logos_folder");
  EXPECT_EQ(lines[1].value("ok", true), false);
}
