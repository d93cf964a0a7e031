// The stream pages' picture store through the page commands: what each page's save
// stores, answers and logs (and refuses with which text, in which order), removals and
// file failures, reads through both tables, and saves of one slot from many workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "overlay/overlay_commands.h"
#include "settings/section_store.h"
#include "shell/shell_commands.h"
#include "shell_fixture.h"
#include "stream/image_store.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kPng = "data:image/png;base64,iVBORw0KGgo=";
const std::string kGif = "data:image/gif;base64,R0lGODlh";

// A picture of exactly `size` bytes.
std::string picture_of(size_t size) {
  const std::string prefix = "data:image/webp;base64,";
  return prefix + std::string(size - prefix.size(), 'A');
}

struct Tables {
  ShellFixture f;
  applog::Log overlay_log = applog::open_overlay_log(f.app(), "stream_overlays");
  webview::CommandTable shell = shell_invoke_router(f.sh);
  webview::CommandTable overlay = overlay_invoke_router(overlay_log, f.app());

  fs::path folder(const std::string& page) const {
    return f.settings_dir() / (page == "tiktok" ? "tiktok-assets" : "stream_overlays-assets");
  }
  // The save's answer, parsed from the JSON text it gives.
  json save(const std::string& page, const std::string& slot, const std::string& data_url) const {
    const Result<json> r = webview::dispatch_command(shell, page + "_asset_save",
                                                     json{{"slot", slot}, {"dataUrl", data_url}}.dump());
    if (!r.ok()) return json{{"rejected", r.error()}};
    return json::parse(r->get<std::string>());
  }
  std::string read(const webview::CommandTable& table, const std::string& page, const std::string& slot) const {
    const Result<json> r = webview::dispatch_command(table, page + "_asset_read", json{{"slot", slot}}.dump());
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->get<std::string>() : "(failed)";
  }
  // The last line of the shell's log with this event, without its time.
  json last(const std::string& event) const {
    auto lines = f.events(event);
    if (lines.empty()) return nullptr;
    lines.back().erase("ts");
    return lines.back();
  }
  std::vector<std::string> stored(const std::string& page) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(page), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

json saved(const std::string& data_url) { return json{{"ok", true}, {"ref", data_url.empty() ? "" : sha12_hex(data_url)}}; }
json failed(const std::string& error) { return json{{"error", error}, {"ok", false}}; }

const std::string kTooBig = "the image is too big (it is made smaller before saving; try a smaller file)";
const std::string kNotPicture = "not a PNG, JPEG, WebP or GIF picture";

}  // namespace

TEST(ImageStore, SaveStoresPictureDataUrlsAndRefusesTheRestInOrder) {
  struct Case {
    const char* what;
    std::string page;
    std::string slot;
    std::string data_url;
    json answer;
  };
  const std::vector<Case> cases = {
      {"png", "stream", "sponsor_1", kPng, saved(kPng)},
      {"jpeg", "tiktok", "sponsor_2", "data:image/jpeg;base64,/9j/4AAQ", saved("data:image/jpeg;base64,/9j/4AAQ")},
      {"gif", "stream", "driver_logo", kGif, saved(kGif)},
      {"older header slot", "stream", "header_logo", kPng, saved(kPng)},
      {"older footer slot", "tiktok", "footer_logo", kGif, saved(kGif)},
      {"3,000,000 bytes", "stream", "team_logo", picture_of(3000000), saved(picture_of(3000000))},
      {"empty with no file", "stream", "sponsor_5", "", saved("")},
      {"3,000,001 bytes", "stream", "sponsor_3", picture_of(3000001), failed(kTooBig)},
      {"too big before not a picture", "tiktok", "sponsor_3", std::string(3000001, ' '), failed(kTooBig)},
      {"bare prefix", "stream", "sponsor_3", "data:image/png;base64,", failed(kNotPicture)},
      {"svg", "stream", "sponsor_3", "data:image/svg+xml;base64,PHN2Zz4=", failed(kNotPicture)},
      {"a line end at the end", "tiktok", "sponsor_3", kPng + "\n", failed(kNotPicture)},
      {"upper-case prefix", "stream", "sponsor_3", "DATA:IMAGE/PNG;BASE64,iVBO", failed(kNotPicture)},
      {"an address", "stream", "sponsor_3", "https://example.com/a.png", failed(kNotPicture)},
      {"unknown slot", "stream", "logo", kPng, failed("unknown image slot")},
      {"a path as slot", "tiktok", "../settings", kPng, failed("unknown image slot")},
      {"unknown slot before anything else", "stream", "nope", "", failed("unknown image slot")},
  };
  Tables t;
  for (const Case& c : cases) {
    EXPECT_EQ(t.save(c.page, c.slot, c.data_url), c.answer) << c.what;
    if (c.answer["ok"] == true) {
      if (!c.data_url.empty()) EXPECT_EQ(read_file(t.folder(c.page) / (c.slot + ".dataurl")), c.data_url) << c.what;
      EXPECT_EQ(t.last(c.page + "_asset_saved"), (json{{"level", "info"},
                                                        {"ev", c.page + "_asset_saved"},
                                                        {"slot", c.slot},
                                                        {"ref", c.answer["ref"]},
                                                        {"bytes", c.data_url.size()}}))
          << c.what;
    } else {
      EXPECT_EQ(t.last(c.page + "_asset_save_failed"), (json{{"level", "error"},
                                                              {"ev", c.page + "_asset_save_failed"},
                                                              {"slot", c.slot},
                                                              {"err", c.answer["error"]}}))
          << c.what;
    }
  }
  // Each page's pictures in its own folder, and no temporary file left.
  EXPECT_EQ(t.stored("stream"), (std::vector<std::string>{"driver_logo.dataurl", "header_logo.dataurl",
                                                          "sponsor_1.dataurl", "team_logo.dataurl"}));
  EXPECT_EQ(t.stored("tiktok"), (std::vector<std::string>{"footer_logo.dataurl", "sponsor_2.dataurl"}));
  EXPECT_FALSE(fs::exists(t.f.settings_dir() / "settings.dataurl"));
}

TEST(ImageStore, AnEmptySaveRemovesAndFileFailuresAnswerTheSystemsText) {
  Tables t;
  ASSERT_EQ(t.save("stream", "sponsor_1", kPng), saved(kPng));
  ASSERT_EQ(t.save("stream", "sponsor_1", kGif), saved(kGif));  // replaced whole
  EXPECT_EQ(read_file(t.folder("stream") / "sponsor_1.dataurl"), kGif);
  EXPECT_EQ(t.save("stream", "sponsor_1", ""), saved(""));
  EXPECT_TRUE(t.stored("stream").empty());

  struct Case {
    const char* what;
    std::string slot;
    std::string data_url;
    std::string in_the_way;  // a folder made here, under the settings folder
    std::string error_start;
  };
  const Case cases[] = {
      {"the temporary file is a folder", "sponsor_2", kPng,
       temp_name_beside("stream_overlays-assets/sponsor_2.dataurl", 1).string() + "/x",
       "could not save the image ("},
      {"a folder in the picture's place", "sponsor_3", "", "stream_overlays-assets/sponsor_3.dataurl/x",
       "could not remove the image ("},
  };
  ASSERT_EQ(t.save("stream", "sponsor_2", kGif), saved(kGif));
  const FixedTempTag fixed(1);
  for (const Case& c : cases) {
    fs::create_directories(t.f.settings_dir() / c.in_the_way);
    const json answer = t.save("stream", c.slot, c.data_url);
    EXPECT_EQ(answer["ok"], false) << c.what;
    EXPECT_EQ(answer.value("error", "").rfind(c.error_start, 0), 0u) << c.what << ": " << answer;
    EXPECT_GT(answer.value("error", "").size(), c.error_start.size() + 1) << c.what;
    EXPECT_EQ(t.last("stream_asset_save_failed")["err"], answer["error"]) << c.what;
  }
  EXPECT_EQ(read_file(t.folder("stream") / "sponsor_2.dataurl"), kGif) << "the stored picture stays";

  // The folder cannot be made where a file stands.
  write_file(t.folder("tiktok"), "not a folder");
  const json answer = t.save("tiktok", "sponsor_1", kPng);
  EXPECT_EQ(answer.value("error", "").rfind("could not create the images folder (", 0), 0u) << answer;
}

TEST(ImageStore, ReadGivesTheStoredPictureTrimmedOrNothingThroughBothTables) {
  struct Case {
    const char* what;
    std::string slot;
    std::optional<std::string> file;  // the slot's file; nothing: none
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"stored", "sponsor_4", kPng, kPng},
      {"a trailing line end", "sponsor_4", kPng + "\r\n", kPng},
      {"white space around", "sponsor_4", " \t" + kGif + " ", kGif},
      {"older slot", "header_logo", kGif, kGif},
      {"3,000,000 bytes", "sponsor_4", picture_of(3000000), picture_of(3000000)},
      {"3,000,001 bytes", "sponsor_4", picture_of(3000001), ""},
      {"no file", "sponsor_4", std::nullopt, ""},
      {"empty", "sponsor_4", "", ""},
      {"not UTF-8", "sponsor_4", kPng + "\xff", ""},
      {"svg", "sponsor_4", "data:image/svg+xml;base64,PHN2Zz4=", ""},
      {"bare prefix", "sponsor_4", "data:image/png;base64,", ""},
      {"a file under an unknown slot", "sponsor_6", kPng, ""},
      {"a path as slot", "../stream_overlays-assets/sponsor_4", kPng, ""},
  };
  Tables t;
  for (const Case& c : cases) {
    for (const std::string page : {"stream", "tiktok"}) {
      fs::remove_all(t.folder("stream"));
      fs::remove_all(t.folder("tiktok"));
      if (c.file) write_file(t.folder(page) / (c.slot + ".dataurl"), *c.file);
      const std::string other = page == "stream" ? "tiktok" : "stream";
      for (const webview::CommandTable* table : {&t.shell, &t.overlay}) {
        const char* where = table == &t.shell ? " (shell)" : " (overlay)";
        EXPECT_EQ(t.read(*table, page, c.slot), c.answer) << c.what << " " << page << where;
        EXPECT_EQ(t.read(*table, other, c.slot), "") << c.what << ": the other page's folder" << where;
      }
    }
  }
  // A folder in the picture's place reads as nothing.
  fs::remove_all(t.folder("stream"));
  fs::create_directories(t.folder("stream") / "sponsor_4.dataurl");
  EXPECT_EQ(read_stream_asset(t.f.app(), "sponsor_4"), "");
}

// Commands run on workers: saves of one slot at once still each land whole.
TEST(ImageStore, SavesOfOneSlotAtOnceEachLandWhole) {
  Tables t;
  std::vector<std::string> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back(picture_of(200000 + i));
  std::vector<json> answers(pictures.size(), json::object());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < pictures.size(); ++i) {
    workers.emplace_back([&, i] {
      for (int round = 0; round < 5 && answers[i].value("ok", true); ++round) {
        answers[i] = t.save("stream", "sponsor_1", pictures[i]);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], saved(pictures[i])) << i;
  const std::string stored = read_file(t.folder("stream") / "sponsor_1.dataurl");
  EXPECT_NE(std::find(pictures.begin(), pictures.end(), stored), pictures.end()) << stored.size();
  EXPECT_EQ(t.stored("stream"), std::vector<std::string>{"sponsor_1.dataurl"});
}
