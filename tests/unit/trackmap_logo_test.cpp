// The Track Map's marker pictures through the shell's command: what is stored, what is
// refused with which text, and the one log line of each call.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "test_util.h"
#include "trackmap/trackmap_logo.h"
#include "webview/commands.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Members are built in the order they are declared, so dir_ comes first: the log, the picture
// folder and the command table all take their paths from it. Each test gets its own fixture, and
// with it an empty folder and a fresh log.
class TrackmapLogo : public ::testing::Test {
 protected:
  // Goes the way a page's request goes: JSON text in, answer envelope out. The envelope's ok only
  // says that the command ran; a refused picture still has ok true there and carries its own ok
  // false inside value. That is why the outer check holds for refusals too.
  json call(const std::string& name, const std::string& data_url) {
    const json a = json::parse(webview::answer_envelope(
        webview::dispatch_command(table_, "trackmap_logo_save", json{{"name", name}, {"dataUrl", data_url}}.dump())));
    EXPECT_EQ(a["ok"], true) << a;
    return a["value"];
  }

  // The last log line, without its time.
  json last_line() const {
    // Reads the file anew on each call and parses every line, so a line that is not JSON throws.
    // At least one line must have been logged before: with none, last stays null and erase throws.
    std::istringstream in(testutil::read_file(log_.path()));
    json last;
    for (std::string line; std::getline(in, line);) last = json::parse(line);
    last.erase("ts");
    return last;
  }

  // The stored files of the picture folder, by name.
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    // directory_iterator throws on a missing folder, and nothing makes the folder before the first
    // store, so a missing one counts as empty.
    if (!fs::exists(folder_)) return out;
    for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename().string());
    // Directory order is unspecified. The sort goes by byte value, capitals first, so "My
    // Logo_1-a.b.dataurl" stands before "big.dataurl".
    std::sort(out.begin(), out.end());
    return out;
  }

  testutil::TempDir dir_;
  applog::Log log_ = applog::open_log(dir_ / "logs", "shell", 2000000, 5);
  fs::path folder_ = dir_ / "trackmap";
  webview::CommandTable table_ = [this] {
    webview::CommandTable t;
    // The command is given the parent folder, not folder_, and has to make the trackmap folder
    // itself.
    add_trackmap_commands(t, [this]() -> const applog::Log& { return log_; }, dir_.path());
    return t;
  }();
};

TEST_F(TrackmapLogo, StoresWhatIsAPictureAndRefusesTheRestInOrder) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  const std::string jpeg = "data:image/jpeg;base64,/9j/4AAQ+Sk=";
  const std::string big_prefix = "data:image/png;base64,";
  // The limit counts the whole text, prefix included, and is exclusive. The prefix has 22
  // characters, so this text is filled with kTrackmapLogoMaxChars - 22 letters to reach exactly
  // the limit and is refused; the next one is a single character shorter and is stored.
  const std::string at_limit = big_prefix + std::string(kTrackmapLogoMaxChars - big_prefix.size(), 'A');
  const std::string below_limit = big_prefix + std::string(kTrackmapLogoMaxChars - 1 - big_prefix.size(), 'A');
  struct Case {
    const char* what;
    std::string name;
    std::string data_url;
    std::string error;                  // empty: stored
    std::optional<std::string> file;    // the file stored under the name afterwards
  };
  // All cases share one fixture, so accepted files pile up until the listing after the loop. The
  // case "a/b" with "text" is wrong in both name and picture, and pins that the name is judged
  // first.
  const Case cases[] = {
      {"png", "My Logo_1-a.b", png, "", png},
      {"jpeg", "helmet", jpeg, "", jpeg},
      {"just under 2 MB", "big", below_limit, "", below_limit},
      {"two dots", "a..b", png, "not a usable file name", std::nullopt},
      {"a climb out", "..", png, "not a usable file name", std::nullopt},
      {"a slash", "dir/name", png, "not a usable file name", std::nullopt},
      {"a backslash", "dir\\name", png, "not a usable file name", std::nullopt},
      {"no name", "", png, "not a usable file name", std::nullopt},
      {"81 characters", std::string(81, 'n'), png, "not a usable file name", std::nullopt},
      {"a control character", "a\nb", png, "not a usable file name", std::nullopt},
      {"a bad name before a bad picture", "a/b", "text", "not a usable file name", std::nullopt},
      {"2 MB", "big2", at_limit, "the picture is bigger than 2 MB", std::nullopt},
      {"a space in the payload", "sp", "data:image/jpeg;base64,/9j/ 4AAQ", "not a PNG or JPG picture", std::nullopt},
      {"no payload", "empty", "data:image/png;base64,", "not a PNG or JPG picture", std::nullopt},
      {"another type", "gif", "data:image/gif;base64,R0lGOD==", "not a PNG or JPG picture", std::nullopt},
      {"not a data URL", "web", "https://example.com/a.png", "not a PNG or JPG picture", std::nullopt},
  };
  for (const auto& c : cases) {
    const json answer = call(c.name, c.data_url);
    if (c.error.empty()) {
      EXPECT_EQ(answer, (json{{"ok", true}})) << c.what;
      // bytes is the length of the data URL as sent, not of the decoded picture: the png case logs
      // 22 + 12 = 34.
      EXPECT_EQ(last_line(), (json{{"level", "info"}, {"ev", "trackmap_logo_saved"}, {"removed", false},
                                   {"bytes", c.data_url.size()}}))
          << c.what;
    } else {
      EXPECT_EQ(answer, (json{{"ok", false}, {"error", c.error}})) << c.what;
      EXPECT_EQ(last_line(), (json{{"level", "error"}, {"ev", "trackmap_logo_save_failed"}, {"err", c.error}}))
          << c.what;
    }
    const fs::path file = folder_ / (c.name + ".dataurl");
    if (c.file) EXPECT_EQ(testutil::read_file(file), *c.file) << c.what;
  }
  // Only the stored pictures are there: no temporary file and nothing outside the folder.
  EXPECT_EQ(stored(), (std::vector<std::string>{"My Logo_1-a.b.dataurl", "big.dataurl", "helmet.dataurl"}));
  EXPECT_FALSE(fs::exists(dir_ / "name.dataurl"));
}

TEST_F(TrackmapLogo, AnEmptyPictureRemovesAndAMissingFileIsRemovedAlready) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  // The name's own extension is kept and .dataurl is added after it.
  ASSERT_EQ(call("mine.png", png), (json{{"ok", true}}));
  EXPECT_EQ(stored(), (std::vector<std::string>{"mine.png.dataurl"}));
  // A second store replaces the first through `<name>.tmp`, which does not stay.
  ASSERT_EQ(call("mine.png", png + "AAAA"), (json{{"ok", true}}));
  EXPECT_EQ(testutil::read_file(folder_ / "mine.png.dataurl"), png + "AAAA");
  EXPECT_EQ(stored(), (std::vector<std::string>{"mine.png.dataurl"}));

  // An empty picture is a request to remove. The first pass deletes the file and the second finds
  // none, yet both give the same answer and the same log line.
  for (int i = 0; i < 2; ++i) {  // then again, with no file left
    EXPECT_EQ(call("mine.png", ""), (json{{"ok", true}})) << i;
    EXPECT_EQ(last_line(), (json{{"level", "info"}, {"ev", "trackmap_logo_saved"}, {"removed", true}, {"bytes", 0}}));
    EXPECT_TRUE(stored().empty());
  }
}

TEST_F(TrackmapLogo, FailuresOfTheFileSystemAreAnsweredWithTheirReason) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  // The folder cannot be made where a file stands.
  testutil::write_file(folder_, "not a folder");
  json answer = call("a", png);
  EXPECT_EQ(answer["ok"], false);
  // rfind with position 0 tests for a prefix. The reason in the brackets comes from the system and
  // may differ between machines, so it is not compared.
  EXPECT_EQ(answer["error"].get<std::string>().rfind("could not make the folder (", 0), 0u) << answer;
  // The plain file has to go first, or the folders below could not be made at the same path.
  fs::remove(folder_);

  // A folder in the picture's place: the rename fails, the temporary file goes.
  fs::create_directories(folder_ / "b.dataurl" / "inside");
  answer = call("b", png);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"].get<std::string>().rfind("could not save it (", 0), 0u) << answer;
  EXPECT_FALSE(fs::exists(folder_ / "b.tmp"));
  EXPECT_EQ(last_line()["ev"], "trackmap_logo_save_failed");

  // ... and it cannot be removed as a picture either.
  answer = call("b", "");
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"].get<std::string>().rfind("could not remove it (", 0), 0u) << answer;
  // The failed removal must leave the content alone, so a recursive delete would break this check.
  EXPECT_TRUE(fs::exists(folder_ / "b.dataurl" / "inside"));
}

}  // namespace
