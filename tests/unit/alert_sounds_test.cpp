// The alert sounds' stored files and the mute switch through the page commands: what is
// stored, read back and refused with which text, the log lines, and the mute's answer
// when its file cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "alerts/alert_sounds.h"
#include "alerts/alerts_mute.h"
#include "common/files.h"
#include "overlay/overlay_commands.h"
#include "shell/shell_commands.h"
#include "shell_fixture.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kWav = "data:audio/wav;base64,UklGRiQAAABXQVZF";
const std::string kMp3 = "data:audio/mpeg;base64,SUQzBAAAAAAAI1RTU0U=";

// A sound of exactly `size` bytes.
std::string sound_of(size_t size) {
  const std::string prefix = "data:audio/mp3;base64,";
  return prefix + std::string(size - prefix.size(), 'A');
}

struct Tables {
  ShellFixture f;
  applog::Log overlay_log = applog::open_overlay_log(f.app(), "alerts");
  webview::CommandTable shell = shell_invoke_router(f.sh);
  webview::CommandTable overlay = overlay_invoke_router(overlay_log, f.app());

  fs::path sounds() const { return f.settings_dir() / "alert-sounds"; }

  Result<json> run(const std::string& name, const json& args) const {
    return webview::dispatch_command(shell, name, args.dump());
  }
  // The save's answer, parsed from the JSON text it gives.
  json save(const std::string& slot, const std::string& data_url) const {
    const Result<json> r = run("alert_sound_save", {{"slot", slot}, {"dataUrl", data_url}});
    if (!r.ok()) return json{{"rejected", r.error()}};
    return json::parse(r->get<std::string>());
  }
  bool mute(const json& on) const {
    const Result<json> r = run("alerts_mute", {{"on", on}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() && r->get<bool>();
  }
  // The last line of the shell's log with this event, without its time.
  json last(const std::string& event) const {
    auto lines = f.events(event);
    if (lines.empty()) return nullptr;
    lines.back().erase("ts");
    return lines.back();
  }
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(sounds(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

json failed(const std::string& error) { return json{{"error", error}, {"ok", false}}; }
const json kOk = {{"ok", true}};

}  // namespace

TEST(AlertSounds, SaveStoresAudioDataUrlsAndRefusesTheRestInOrder) {
  struct Case {
    const char* what;
    std::string slot;
    std::string data_url;
    json answer;
  };
  const std::vector<Case> cases = {
      {"wav", "twitch_follow", kWav, kOk},
      {"mpeg", "tiktok_follow", kMp3, kOk},
      {"mp3", "twitch_sub", "data:audio/mp3;base64,AAAA", kOk},
      {"x-wav", "twitch_gift", "data:audio/x-wav;base64,+/==", kOk},
      {"wave", "twitch_bits", "data:audio/wave;base64,Zg", kOk},
      {"4,200,000 bytes", "twitch_raid", sound_of(4200000), kOk},
      {"4,200,001 bytes", "twitch_redemption", sound_of(4200001), failed("the sound file is too big (3 MB at most)")},
      {"too big before not a sound", "twitch_redemption", std::string(4200001, ' '),
       failed("the sound file is too big (3 MB at most)")},
      {"a line break after the comma", "twitch_hype_train", "data:audio/wav;base64,\nUklG",
       failed("not an .mp3 or .wav sound")},
      {"a line break at the end", "twitch_hype_train", kWav + "\n", failed("not an .mp3 or .wav sound")},
      {"no payload", "twitch_hype_train", "data:audio/wav;base64,", failed("not an .mp3 or .wav sound")},
      {"upper-case prefix", "twitch_hype_train", "DATA:AUDIO/WAV;BASE64,UklG", failed("not an .mp3 or .wav sound")},
      {"another audio type", "twitch_hype_train", "data:audio/ogg;base64,T2dn", failed("not an .mp3 or .wav sound")},
      {"a picture", "twitch_hype_train", "data:image/png;base64,iVBO", failed("not an .mp3 or .wav sound")},
      {"an address", "twitch_hype_train", "https://example.com/a.mp3", failed("not an .mp3 or .wav sound")},
      {"unknown slot", "twitch_cheer", kWav, failed("unknown sound")},
      {"slot in another case", "Twitch_Follow", kWav, failed("unknown sound")},
      {"a path as slot", "../settings", kWav, failed("unknown sound")},
      {"unknown slot before anything else", "nope", "", failed("unknown sound")},
  };
  Tables t;
  for (const Case& c : cases) {
    EXPECT_EQ(t.save(c.slot, c.data_url), c.answer) << c.what;
    if (c.answer == kOk) {
      EXPECT_EQ(read_file(t.sounds() / (c.slot + ".dataurl")), c.data_url) << c.what;
      EXPECT_EQ(t.last("alert_sound_saved"),
                (json{{"level", "info"}, {"ev", "alert_sound_saved"}, {"slot", c.slot}, {"bytes", c.data_url.size()}}))
          << c.what;
    } else {
      json want = {{"level", "error"}, {"ev", "alert_sound_save_failed"}, {"err", c.answer["error"]}};
      if (alert_slot_known(c.slot)) want["slot"] = c.slot;
      EXPECT_EQ(t.last("alert_sound_save_failed"), want) << c.what;
    }
  }
  // The stored sounds and nothing else: no temporary file, nothing outside the folder.
  EXPECT_EQ(t.stored(), (std::vector<std::string>{"tiktok_follow.dataurl", "twitch_bits.dataurl",
                                                  "twitch_follow.dataurl", "twitch_gift.dataurl",
                                                  "twitch_raid.dataurl", "twitch_sub.dataurl"}));
  EXPECT_FALSE(fs::exists(t.f.settings_dir() / "settings.dataurl"));
}

TEST(AlertSounds, AnEmptySoundRemovesTheFileAndAMissingOneIsNoError) {
  Tables t;
  ASSERT_EQ(t.save("twitch_raid", kWav), kOk);
  ASSERT_EQ(t.save("twitch_raid", kMp3), kOk);  // replaced whole
  EXPECT_EQ(read_file(t.sounds() / "twitch_raid.dataurl"), kMp3);
  for (int i = 0; i < 2; ++i) {  // then again, with no file left
    EXPECT_EQ(t.save("twitch_raid", ""), kOk) << i;
    EXPECT_TRUE(t.stored().empty()) << i;
    EXPECT_EQ(t.last("alert_sound_saved")["bytes"], 0) << i;
  }
}

TEST(AlertSounds, FileFailuresAnswerTheSystemsTextAndKeepWhatWasStored) {
  Tables t;
  ASSERT_EQ(t.save("twitch_sub", kWav), kOk);
  // The temporary file cannot be written: the stored sound stays.
  const FixedTempTag fixed(1);
  fs::create_directories(temp_name_beside(t.sounds() / "twitch_sub.dataurl", 1) / "inside");
  json answer = t.save("twitch_sub", kMp3);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_FALSE(answer.value("error", "").empty()) << answer;
  EXPECT_EQ(read_file(t.sounds() / "twitch_sub.dataurl"), kWav);
  EXPECT_EQ(t.last("alert_sound_save_failed")["err"], answer["error"]);

  // A folder in a sound's place cannot be removed as a sound.
  fs::create_directories(t.sounds() / "twitch_bits.dataurl" / "inside");
  answer = t.save("twitch_bits", "");
  EXPECT_EQ(answer["ok"], false);
  EXPECT_FALSE(answer.value("error", "").empty()) << answer;
  EXPECT_TRUE(fs::exists(t.sounds() / "twitch_bits.dataurl" / "inside"));

  // The folder cannot be made where a file stands.
  fs::remove_all(t.sounds());
  write_file(t.sounds(), "not a folder");
  answer = t.save("twitch_sub", kWav);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_FALSE(answer.value("error", "").empty()) << answer;
}

TEST(AlertSounds, ReadGivesTheStoredSoundTrimmedOrNothingThroughBothTables) {
  struct Case {
    const char* what;
    std::string slot;
    std::optional<std::string> file;  // the slot's file; nothing: none
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"stored", "twitch_follow", kWav, kWav},
      {"space and line breaks around", "twitch_follow", "  " + kMp3 + "\r\n", kMp3},
      {"a byte-order mark", "twitch_follow", "\xEF\xBB\xBF" + kWav + "\n", kWav},
      {"4,200,000 bytes", "twitch_follow", sound_of(4200000), sound_of(4200000)},
      {"4,200,001 bytes", "twitch_follow", sound_of(4200001), ""},
      {"no file", "twitch_follow", std::nullopt, ""},
      {"empty", "twitch_follow", "", ""},
      {"a line break after the comma", "twitch_follow", "data:audio/wav;base64,\nUklG", ""},
      {"a picture", "twitch_follow", "data:image/png;base64,iVBO", ""},
      {"a file under an unknown slot", "twitch_cheer", kWav, ""},
      {"a path as slot", "../alert-sounds/twitch_follow", kWav, ""},
  };
  Tables t;
  for (const Case& c : cases) {
    fs::remove_all(t.sounds());
    // "../alert-sounds/twitch_follow" as a path is the follow's own file.
    if (c.file) write_file(t.sounds() / (c.slot + ".dataurl"), *c.file);
    for (const webview::CommandTable* table : {&t.shell, &t.overlay}) {
      const Result<json> r = webview::dispatch_command(*table, "alert_sound_read", json{{"slot", c.slot}}.dump());
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
      EXPECT_EQ(r->get<std::string>(), c.answer) << c.what << (table == &t.shell ? " (shell)" : " (overlay)");
    }
  }
  // A folder in the sound's place is unreadable.
  fs::remove_all(t.sounds());
  fs::create_directories(t.sounds() / "twitch_follow.dataurl");
  EXPECT_EQ(alert_sound_read(t.f.app(), "twitch_follow"), "");
}

TEST(AlertSounds, MuteReadsWithNullAndWritesWithAState) {
  Tables t;
  // Nothing written yet: not muted, and a read writes nothing.
  EXPECT_FALSE(t.mute(nullptr));
  EXPECT_FALSE(fs::exists(alerts_mute_file(t.f.app())));
  const Result<json> absent = t.run("alerts_mute", json::object());
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_EQ(*absent, false);
  EXPECT_FALSE(t.run("alerts_mute", {{"on", "true"}}).ok());  // refused before the handler

  for (const bool want : {true, true, false}) {
    EXPECT_EQ(t.mute(want), want);
    EXPECT_EQ(t.mute(nullptr), want);
    const json file = json::parse(read_file(alerts_mute_file(t.f.app())));
    EXPECT_EQ(file["muted"], want);
    EXPECT_TRUE(file["t"].is_number_integer()) << file;
    EXPECT_EQ(t.last("alerts_mute"), (json{{"level", "info"}, {"ev", "alerts_mute"}, {"muted", want}, {"by", "settings"}}));
  }
  EXPECT_EQ(t.f.events("alerts_mute").size(), 3u);  // one line per write, none per read
}

// When the file cannot be written the answer is what it still says, which is the old
// state whichever state was asked for.
TEST(AlertSounds, AFailedMuteWriteAnswersTheStateTheFileStillHolds) {
  struct Case {
    const char* what;
    std::optional<bool> before;  // the file's state; nothing: no file
    bool asked;
    bool answer;
  };
  const Case cases[] = {
      {"asks for a change to muted", false, true, false},
      {"asks for a change to unmuted", true, false, true},
      {"asks for the muted it has", true, true, true},
      {"asks for the unmuted it has", false, false, false},
      {"no file, asks for muted", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    Tables t;
    if (c.before) ASSERT_EQ(t.mute(*c.before), *c.before) << c.what;
    // A folder where the temporary file goes: the write fails, the file stays as it was.
    const FixedTempTag fixed(1);
    fs::create_directories(temp_name_beside(t.f.settings_dir() / "alerts-mute.json", 1) / "inside");
    EXPECT_EQ(t.mute(c.asked), c.answer) << c.what;
    EXPECT_EQ(read_alerts_muted(t.f.app()), c.answer) << c.what;
    const json line = t.last("alerts_mute");
    EXPECT_EQ(line["level"], "warn") << c.what;
    EXPECT_EQ(line["muted"], c.answer) << c.what;
    EXPECT_EQ(line["by"], "settings") << c.what;
    EXPECT_FALSE(line.value("err", "").empty()) << c.what;
  }
}
