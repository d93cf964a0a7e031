// What the program writes is the user's alone and goes where it was meant to: a link
// planted at a temporary name, guessed or old, never redirects a write, and files and
// folders are private whatever the umask.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "applog.h"
#include "common/files.h"
#include "platform/files.h"
#include "settings/section_store.h"
#include "telemetry/telemetry_ref_store.h"
#include "test_util.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testutil::read_file;
using testutil::TempDir;

namespace {

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// The process umask for one test, given back after it.
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : before_(::umask(mask)) {}
  ~UmaskFor() { ::umask(before_); }

 private:
  mode_t before_;
};

// Tags handed out in order, for a writer that must pass over a name already taken.
std::function<uint64_t()> tags(std::vector<uint64_t> list) {
  auto next = std::make_shared<size_t>(0);
  return [list = std::move(list), next] { return list[std::min((*next)++, list.size() - 1)]; };
}

}  // namespace

TEST(PrivateFiles, PlantedLinksNeverRedirectAWrite) {
  const std::string ref = R"({"meta":{},"data":{}})";
  struct Case {
    const char* name;
    std::vector<std::string> links;  // planted under the application folder, each to the outside file
    std::function<bool(const fs::path& app)> write;  // true when the write says it worked
    bool ok;
    const char* written;  // the file that must now hold the new bytes (a file, not a link)
    const char* bytes;    // those bytes, where the case knows them
  };
  const std::vector<Case> cases = {
      {"a reference lap, old temporary name",
       {"settings/telemetry-refs/evil.json.tmp"},
       [&](const fs::path& app) { return save_telemetry_ref(app / "settings", "evil", ref).ok(); },
       true, "settings/telemetry-refs/evil.json", R"({"meta":{},"data":{}})"},
      {"settings.json, old and earlier builds' first unique name",
       {"settings/settings.json.tmp", "settings/settings.bak.json.tmp",
        "settings/settings.json." + std::to_string(::getpid()) + ".0.tmp"},
       [](const fs::path& app) { return save_settings_section(app / "settings", "theme", json{{"a", 1}}).ok(); },
       true, "settings/settings.json", nullptr},
      {"a replacing write whose next name was guessed",
       {"run/pos.json." + std::to_string(::getpid()) + ".0000000000000007.tmp"},
       [](const fs::path& app) {
         const TempWrite t = write_temp_beside(app / "run/pos.json", "new", FileAccess::private_to_user, tags({7, 8}));
         if (t.error || t.path.filename() != temp_name_beside(app / "run/pos.json", 8).filename()) return false;
         std::error_code ec;
         fs::rename(t.path, app / "run/pos.json", ec);
         return !ec;
       },
       true, "run/pos.json", "new"},
      {"a file written in place refuses a link at its own name",
       {"run/panel-state.json"},
       [](const fs::path& app) { return !write_file_synced(app / "run/panel-state.json", "new"); },
       false, nullptr, nullptr},
      {"a log line refuses a link at the log's name",
       {"logs/shell.log"},
       [](const fs::path& app) {
         applog::log_info(applog::open_shell_log(app), "hello", {});
         return true;
       },
       true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TempDir app;
    TempDir elsewhere;
    const fs::path outside = elsewhere / "victim";
    testutil::write_file(outside, "untouched");
    for (const std::string& link : c.links) {
      fs::create_directories((app / link).parent_path());
      fs::create_symlink(outside, app / link);
    }
    const bool worked = c.write(app.path());
    EXPECT_EQ(read_file(outside), "untouched") << c.name;
    EXPECT_EQ(worked, c.ok) << c.name;
    if (c.written) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(app / c.written))) << c.name;
      if (c.bytes) EXPECT_EQ(read_file(app / c.written), c.bytes) << c.name;
    }
    for (const std::string& link : c.links) {
      if (c.written && link == c.written) continue;
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(app / link))) << c.name << ": " << link;
    }
  }
}

TEST(PrivateFiles, ModesUnderAPermissiveUmask) {
  const UmaskFor open_to_all(0);
  TempDir app;
  ASSERT_TRUE(save_settings_section(app / "settings", "theme", json{{"a", 1}}).ok());
  ASSERT_TRUE(save_settings_section(app / "settings", "theme", json{{"a", 2}}).ok());  // and its backup
  ASSERT_TRUE(save_telemetry_ref(app / "settings", "r1", R"({"meta":{},"data":{}})").ok());
  applog::log_info(applog::open_shell_log(app.path()), "hello", {});
  ASSERT_FALSE(create_private_dirs(app / "run/deep"));
  ASSERT_FALSE(write_file_replacing(app / "run/deep/owned.json", "x"));
  ASSERT_FALSE(write_file_synced(app / "run/panel-state.json", "x"));
  ASSERT_TRUE(platform::LockFile::open(app / "run/shell.lock").ok());
  struct Case {
    const char* path;
    unsigned mode;
  };
  const std::vector<Case> cases = {
      {"settings", 0700},
      {"settings/settings.json", 0600},
      {"settings/settings.bak.json", 0600},
      {"settings/settings.lock", 0600},
      {"settings/telemetry-refs", 0700},
      {"settings/telemetry-refs/r1.json", 0600},
      {"logs", 0700},
      {"logs/shell.log", 0600},
      {"run", 0700},
      {"run/deep", 0700},
      {"run/deep/owned.json", 0600},
      {"run/panel-state.json", 0600},
      {"run/shell.lock", 0600},
  };
  for (const Case& c : cases) EXPECT_EQ(mode_of(app / c.path), c.mode) << c.path;

  // A document exported to the user's own folder keeps the user's umask.
  ASSERT_FALSE(write_file_replacing(app / "export.ombrikpreset", "x", FileAccess::user_document));
  EXPECT_EQ(mode_of(app / "export.ombrikpreset"), 0666u);
  {
    const UmaskFor usual(022);
    ASSERT_FALSE(write_file_replacing(app / "export.ombrikpreset", "y", FileAccess::user_document));
    EXPECT_EQ(mode_of(app / "export.ombrikpreset"), 0644u);
  }

  // An application folder that an earlier build made open loses its group's and others' rights.
  TempDir old;
  fs::create_directories(old / "Ombrik-Beta");
  fs::permissions(old / "Ombrik-Beta", fs::perms(0755));
  EXPECT_FALSE(make_folder_private(old / "Ombrik-Beta"));
  EXPECT_EQ(mode_of(old / "Ombrik-Beta"), 0700u);
  EXPECT_FALSE(make_folder_private(old / "new/Ombrik-Beta"));
  EXPECT_EQ(mode_of(old / "new"), 0700u);
  EXPECT_EQ(mode_of(old / "new/Ombrik-Beta"), 0700u);
}

TEST(PrivateFiles, TemporaryNamesTellTheirTargetAndWriter) {
  const fs::path made = temp_name_beside("/x/settings.json", 0xab);
  const std::string name = made.filename().string();
  EXPECT_EQ(name, "settings.json." + std::to_string(::getpid()) + ".00000000000000ab.tmp");
  struct Case {
    std::string name;
    std::optional<std::string> target;  // none: not a temporary name
    uint32_t pid;
  };
  const std::vector<Case> cases = {
      {name, "settings.json", static_cast<uint32_t>(::getpid())},
      {"pos-relative.json.12.0123456789abcdef.tmp", "pos-relative.json", 12},
      {"a.4294967295.0123456789abcdef.tmp", "a", 4294967295u},
      {"a.4294967296.0123456789abcdef.tmp", std::nullopt, 0},  // no pid is that big
      {"a.0.0123456789abcdef.tmp", std::nullopt, 0},
      {"a.12.0123456789ABCDEF.tmp", std::nullopt, 0},
      {"a.12.0123456789abcde.tmp", std::nullopt, 0},
      {".12.0123456789abcdef.tmp", std::nullopt, 0},
      {"a.x12.0123456789abcdef.tmp", std::nullopt, 0},
      {"settings.json.1.17.tmp", std::nullopt, 0},
      {"settings.json.tmp", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<TempName> got = parse_temp_name(c.name);
    EXPECT_EQ(got.has_value(), c.target.has_value()) << c.name;
    if (got && c.target) {
      EXPECT_EQ(std::string(got->target), *c.target) << c.name;
      EXPECT_EQ(got->pid, c.pid) << c.name;
    }
  }
}
