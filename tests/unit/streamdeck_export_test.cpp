// Saving the Stream Deck pack and a profile for the user: the profile's name and bytes
// rules, the folder both go to, and what each save answers and logs.
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "streamdeck/streamdeck_export.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Some bytes that begin as a ZIP archive.
std::string zip_like(size_t n) { return "PK" + std::string(n - 2, '\x03'); }

// The lambda keeps its own copy of the map, so the lookup stays usable after the caller's
// temporary is gone. A name not in the map gives nullopt, and the real environment is not
// consulted.
platform::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Supplies the folders, log and reveal callback that a save needs, and records what the save did
// with them. The StreamdeckEnv it hands out points back into the rig, through the log pointer and
// the captured this, so the rig must outlive it and stay where it is.
struct ExportRig {
  StreamdeckEnv env(std::map<std::string, std::string> vars) {
    StreamdeckEnv e;
    e.exe_dir = exe.path();
    e.env = env_of(std::move(vars));
    // Records the path instead of opening a file manager, so a test can check both what was shown
    // and that nothing else was.
    e.reveal = [this](const fs::path& p) { revealed.push_back(p); };
    e.log = &log;
    return e;
  }
  // Removes the time from each line so that tests can compare whole objects. The non-throwing
  // parse yields a discarded value for a bad line, which is_object() then filters out.
  std::vector<json> lines() const {
    std::vector<json> out;
    std::istringstream in(testutil::read_file(log.path()));
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object()) {
        j.erase("ts");
        out.push_back(std::move(j));
      }
    }
    return out;
  }
  testutil::TempDir exe;
  testutil::TempDir home;
  testutil::TempDir log_dir;
  applog::Log log = applog::open_log(log_dir.path(), "shell", 1000000, 1);
  std::vector<fs::path> revealed;
};

TEST(StreamdeckExport, ProfileNamesAndBytes) {
  struct Case {
    std::string name;
    std::string bytes;
    bool ok;
  };
  // The name limit is 60 characters: 13 for "Ombrik_2.v1-x", 29 letters and 18 for the extension
  // are accepted, and one letter more is refused. Sizes from 22 to 5000000 bytes pass, both ends
  // included. Prefix and extension are case sensitive, and a good name does not help bytes that
  // begin with something other than "PK".
  const std::vector<Case> cases = {
      {"Ombrik-StreamDeck.streamDeckProfile", zip_like(22), true},
      {"Ombrik-StreamDeckXL.streamDeckProfile", zip_like(5000000), true},
      {"Ombrik_2.v1-x" + std::string(29, 'a') + ".streamDeckProfile", zip_like(100), true},  // 60 characters
      {"Ombrik_2.v1-x" + std::string(30, 'a') + ".streamDeckProfile", zip_like(100), false},  // 61
      {"my.streamDeckProfile", zip_like(100), false},
      {"ombrik-StreamDeck.streamDeckProfile", zip_like(100), false},
      {"Ombrik StreamDeck.streamDeckProfile", zip_like(100), false},
      {"Ombrik/../StreamDeck.streamDeckProfile", zip_like(100), false},
      {"Ombrik-StreamDeck.streamdeckprofile", zip_like(100), false},
      {"Ombrik-\xC3\xA9.streamDeckProfile", zip_like(100), false},
      {"Ombrik-StreamDeck.streamDeckProfile", zip_like(21), false},
      {"Ombrik-StreamDeck.streamDeckProfile", zip_like(5000001), false},
      {"Ombrik-StreamDeck.streamDeckProfile", "MZ" + std::string(100, '\0'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_streamdeck_profile(c.name, c.bytes), c.ok) << c.name << " " << c.bytes.size();
  }
}

TEST(StreamdeckExport, SavesGoToDownloadsThenDesktopThenHome) {
  struct Case {
    std::string what;
    std::vector<std::string> folders;  // made under home
    std::string user_dirs;             // the desktop's user-dirs file, when not empty
    std::string want;                  // relative to home
  };
  // A folder named in the user-dirs file takes the place of Downloads rather than being tried
  // besides it: when Descargas is missing the save goes to Desktop, although Downloads exists. The
  // first such file also has a comment and a desktop entry that must not be taken for the download
  // folder.
  const std::vector<Case> cases = {
      {"both", {"Downloads", "Desktop"}, "", "Downloads"},
      {"no Downloads", {"Desktop"}, "", "Desktop"},
      {"neither", {}, "", ""},
      {"named by the desktop", {"Downloads", "Descargas"},
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n",
       "Descargas"},
      {"named but missing", {"Downloads", "Desktop"}, "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n", "Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir home;
    for (const std::string& f : c.folders) fs::create_directories(home / f);
    if (!c.user_dirs.empty()) testutil::write_file(home / ".config/user-dirs.dirs", c.user_dirs);
    // The lookup is empty, so $HOME in the user-dirs file has to resolve to the home argument. An
    // empty want is compared with the folder itself, because joining an empty path would add a
    // trailing separator and make the paths unequal.
    EXPECT_EQ(streamdeck_save_folder(home.path(), env_of({})), c.want.empty() ? home.path() : home / c.want);
  }
  // The Windows name of the home folder wins; neither is no folder at all.
  EXPECT_EQ(user_home(env_of({{"USERPROFILE", "/u"}, {"HOME", "/h"}})), fs::path("/u"));
  EXPECT_EQ(user_home(env_of({{"HOME", "/h"}})), fs::path("/h"));
  EXPECT_EQ(user_home(env_of({})), std::nullopt);
}

TEST(StreamdeckExport, ThePackIsCopiedAndShown) {
  ExportRig rig;
  fs::create_directories(rig.home / "Desktop");
  const StreamdeckEnv env = rig.env({{"HOME", rig.home.path().string()}});
  EXPECT_EQ(streamdeck_pack_state(rig.exe.path()), json({{"present", false}}));
  // There is a user folder here but no pack beside the program, so the missing pack is what is
  // reported.
  EXPECT_EQ(save_streamdeck_pack(env), json({{"ok", false}, {"error", "not in this build"}}));

  const std::string pack = zip_like(3000);
  testutil::write_file(rig.exe / "streamdeck/com.ombrik.deck.streamDeckPlugin", pack);
  // A file of the same name is already at the destination, so the save has to replace it, which
  // the later comparison of the bytes shows.
  testutil::write_file(rig.home / "Desktop/com.ombrik.deck.streamDeckPlugin", "an older pack");
  EXPECT_EQ(streamdeck_pack_state(rig.exe.path()), json({{"present", true}, {"bytes", 3000}}));
  // Now the pack exists but neither home variable is set, so there is nowhere to save it.
  EXPECT_EQ(save_streamdeck_pack(rig.env({})), json({{"ok", false}, {"error", "no user folder"}}));
  const fs::path saved = rig.home / "Desktop/com.ombrik.deck.streamDeckPlugin";
  EXPECT_EQ(save_streamdeck_pack(env), json({{"ok", true}, {"file", saved.string()}}));
  EXPECT_EQ(testutil::read_file(saved), pack);
  EXPECT_EQ(rig.revealed, std::vector<fs::path>{saved});
  // Exactly one line: the two refusals above are answered to the caller but not logged.
  EXPECT_EQ(rig.lines(), std::vector<json>{json({{"level", "info"}, {"ev", "streamdeck_pack_saved"}, {"ok", true}, {"bytes", 3000}})});
}

TEST(StreamdeckExport, AProfileIsSavedOrRefusedWithItsReason) {
  ExportRig rig;
  const StreamdeckEnv env = rig.env({{"HOME", rig.home.path().string()}});
  const std::string bytes = zip_like(40);
  // The space makes the name unacceptable. The line count at the end shows that this refusal is
  // not logged either.
  EXPECT_EQ(save_streamdeck_profile(env, "Ombrik StreamDeck.streamDeckProfile", bytes),
            json({{"ok", false}, {"error", "not a Stream Deck profile"}}));
  // Home has neither Downloads nor Desktop here, so the file lands in home itself.
  const fs::path saved = rig.home / "Ombrik-StreamDeck.streamDeckProfile";
  EXPECT_EQ(save_streamdeck_profile(env, "Ombrik-StreamDeck.streamDeckProfile", bytes),
            json({{"ok", true}, {"file", saved.string()}}));
  EXPECT_EQ(testutil::read_file(saved), bytes);

  // A folder where the file should go: the system's reason, logged, nothing shown.
  fs::create_directories(rig.home / "Ombrik-StreamDeckXL.streamDeckProfile");
  // The wording comes from the system and varies by platform, so the test only requires some text
  // and then checks that the log carries the same text as the answer.
  const json failed = save_streamdeck_profile(env, "Ombrik-StreamDeckXL.streamDeckProfile", bytes);
  EXPECT_EQ(failed["ok"], false);
  ASSERT_TRUE(failed["error"].is_string());
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
  // Still just the first file: the refused save and the failed one reveal nothing.
  EXPECT_EQ(rig.revealed, std::vector<fs::path>{saved});
  const auto lines = rig.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], json({{"level", "info"}, {"ev", "streamdeck_profile"}, {"ok", true}, {"bytes", 40}}));
  EXPECT_EQ(lines[1], json({{"level", "warn"}, {"ev", "streamdeck_profile"}, {"ok", false}, {"error", failed["error"]}}));
}

}  // namespace
