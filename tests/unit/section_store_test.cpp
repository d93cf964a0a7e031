/*
 * Checks how one named section is merged into settings.json and how it is read back. A test puts
 * raw bytes in a temporary folder, calls save_settings_section, then compares the answer and the
 * bytes on disk: an accepted save rewrites the document as schema version 1, a refused one leaves
 * it as it was. Reads go through a cache whose parse counter belongs to the process, not to a
 * folder, so it is judged by differences. Later tests cover the backup, the file stamp, a file
 * without write permission and savers competing from two processes.
 */
#include "settings/section_store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "test_util.h"

using nlohmann::json;
using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;

namespace {

// One temporary folder per Store, so no case sees another's file. The save and read calls take
// settings(), while settings_file_stamp takes the folder above it. put() writes bytes unchecked,
// which lets a test store broken JSON; doc() throws on such text, so use it only where the file
// must parse.
struct Store {
  TempDir dir;
  std::filesystem::path settings() const { return dir / "settings"; }
  std::filesystem::path file() const { return dir / "settings/settings.json"; }
  void put(const std::string& bytes) const { write_file(file(), bytes); }
  json doc() const { return json::parse(read_file(file())); }
};

}  // namespace

TEST(SectionStore, WrittenFormAndFingerprint) {
  Store s;
  // The stored keys are out of order and lack schema_version. The save has to sort them by byte
  // value ("AA" before "schema_version"), add the version, and keep theme's "old" beside the
  // incoming members.
  s.put(R"({"zz":true,"AA":1,"theme":{"old":2},"shell":{"x":1}})");
  const json incoming = {{"b", {1, 2}}, {"a", json::object()}, {"c", 1.0}, {"d", "é\""}, {"e", json::array()}};
  auto sha = save_settings_section(s.settings(), "theme", incoming);
  ASSERT_TRUE(sha.ok()) << sha.error();
  const std::string expected =
      "{\n"
      "  \"AA\": 1,\n"
      "  \"schema_version\": 1,\n"
      "  \"shell\": {\n"
      "    \"x\": 1\n"
      "  },\n"
      "  \"theme\": {\n"
      "    \"a\": {},\n"
      "    \"b\": [\n"
      "      1,\n"
      "      2\n"
      "    ],\n"
      "    \"c\": 1.0,\n"
      "    \"d\": \"é\\\"\",\n"
      "    \"e\": [],\n"
      "    \"old\": 2\n"
      "  },\n"
      "  \"zz\": true\n"
      "}";
  // The whole text is compared, so two-space indents, the missing final newline, 1.0 kept as a
  // fraction and é written unescaped are part of the format. The returned fingerprint is taken
  // over these same bytes.
  const std::string written = read_file(s.file());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(*sha, sha12_hex(written));
  EXPECT_EQ(sha12_hex(""), "e3b0c44298fc");
}

TEST(SectionStore, MergeRules) {
  struct Case {
    const char* what;
    std::string stored;  // the whole document, or empty for no file
    json incoming;
    json expected_section;
  };
  // The merge goes one level deep. With {"o":{"x":1,"y":2}} stored, saving {"o":{"x":5}} leaves
  // {"o":{"x":5}}: y is gone because o is replaced, not merged. Null deletes a member and is not
  // stored, even when the old section was a string or array and is dropped first.
  const std::vector<Case> cases = {
      {"no file yet", "", {{"a", 1}}, {{"a", 1}}},
      {"null removes a member", R"({"fuel":{"a":1,"b":2}})", {{"a", nullptr}}, {{"b", 2}}},
      {"null for an absent member changes nothing", R"({"fuel":{"b":2}})", {{"a", nullptr}}, {{"b", 2}}},
      {"nested objects replace whole", R"({"fuel":{"o":{"x":1,"y":2}}})", {{"o", {{"x", 5}}}},
       {{"o", {{"x", 5}}}}},
      {"empty object keeps members", R"({"fuel":{"b":2}})", json::object(), {{"b", 2}}},
      {"empty object creates the section", R"({})", json::object(), json::object()},
      {"stored string is replaced", R"({"fuel":"junk"})", {{"a", 1}, {"z", nullptr}}, {{"a", 1}}},
      {"stored array is replaced", R"({"fuel":[1]})", {{"a", {1}}}, {{"a", {1}}}},
  };
  for (const auto& c : cases) {
    Store s;
    if (!c.stored.empty()) s.put(c.stored);
    auto r = save_settings_section(s.settings(), "fuel", c.incoming);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    const json doc = s.doc();
    EXPECT_EQ(doc["fuel"], c.expected_section) << c.what;
    EXPECT_EQ(doc["schema_version"], 1) << c.what;
  }
}

TEST(SectionStore, RefusesAndPreserves) {
  const std::string big(32760, 'x');  // {"k":"..."} is 8 bytes more
  struct Case {
    const char* what;
    std::string stored;
    std::string name;
    json value;
    std::string error;  // empty: the save succeeds
  };
  const std::string bom = "\xEF\xBB\xBF";
  // The cap counts the section's compact JSON: 32760 + 8 = 32768 bytes pass and 32769 do not,
  // while the three larger sections stop at 524280 + 8 = 524288. Section names are case-sensitive.
  // Of the versions tried here, only the integer 2 blocks a save; 2.0, -1 and "2" pass and are
  // rewritten as 1.
  const std::vector<Case> cases = {
      {"core", "{}", "core", json::object(), "section 'core' cannot be saved from here"},
      {"shell", "{}", "shell", json::object(), "section 'shell' cannot be saved from here"},
      {"unknown", "{}", "Fuel", json::object(), "section 'Fuel' cannot be saved from here"},
      {"not an object", "{}", "fuel", json::array(), "section must be a JSON object"},
      {"cap exactly", "{}", "fuel", {{"k", big}}, ""},
      {"cap plus one", "{}", "fuel", {{"k", big + "x"}}, "section is too large"},
      {"legacy cap", "{}", "datablocks_legacy", {{"k", std::string(524280, 'x')}}, ""},
      {"legacy cap plus one", "{}", "datablocks_legacy", {{"k", std::string(524281, 'x')}},
       "section is too large"},
      {"stream cap", "{}", "stream_overlays", {{"k", std::string(524280, 'x')}}, ""},
      {"stream cap plus one", "{}", "stream_overlays", {{"k", std::string(524281, 'x')}}, "section is too large"},
      {"tiktok cap", "{}", "tiktok", {{"k", std::string(524280, 'x')}}, ""},
      {"tiktok cap plus one", "{}", "tiktok", {{"k", std::string(524281, 'x')}}, "section is too large"},
      {"schema 2", R"({"schema_version":2})", "fuel", json::object(),
       "settings.json is schema 2 (this build writes 1); save refused, file preserved"},
      {"schema 2.0 passes", R"({"schema_version":2.0})", "fuel", json::object(), ""},
      {"schema -1 passes", R"({"schema_version":-1})", "fuel", json::object(), ""},
      {"schema text passes", R"({"schema_version":"2"})", "fuel", json::object(), ""},
      {"byte-order mark", bom + R"({"a":1})", "fuel", json::object(), ""},
      {"not JSON", "{oops", "fuel", json::object(),
       "existing settings.json is not valid JSON; save aborted, file preserved"},
      {"empty file", "", "fuel", json::object(),
       "existing settings.json is not valid JSON; save aborted, file preserved"},
      {"not UTF-8", "{\"a\":\"\xff\"}", "fuel", json::object(),
       "existing settings.json is not UTF-8; save aborted, file preserved"},
      {"not an object", "[1]", "fuel", json::object(),
       "existing settings.json is not an object; save aborted, file preserved"},
  };
  for (const auto& c : cases) {
    Store s;
    // Written even when the text is empty: here that means a file of zero bytes, which is refused
    // as invalid JSON. In MergeRules an empty text means no file, which is a normal first save.
    s.put(c.stored);
    auto r = save_settings_section(s.settings(), c.name, c.value);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.what << ": " << (r.ok() ? "" : r.error());
      if (r.ok()) {
        const std::string written = read_file(s.file());
        // A byte-order mark is accepted on reading but not written back.
        EXPECT_NE(written.substr(0, 3), bom) << c.what;
        EXPECT_EQ(json::parse(written)["schema_version"], 1) << c.what;
      }
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
      EXPECT_EQ(read_file(s.file()), c.stored) << c.what << ": file untouched";
      // A refusal has to come before the backup step, or a rejected save would overwrite the last
      // good backup with a document the store could not use.
      EXPECT_FALSE(std::filesystem::exists(s.dir / "settings/settings.bak.json")) << c.what;
    }
  }
}

TEST(SectionStore, ReadErrorIsReported) {
  Store s;
  std::filesystem::create_directories(s.file());  // a folder where the file should be
  auto r = save_settings_section(s.settings(), "fuel", json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "existing settings.json could not be read (not a regular file: a link, pipe, device or folder); save aborted, file preserved");
}

TEST(SectionStore, BackupHoldsThePreviousDocument) {
  Store s;
  ASSERT_TRUE(save_settings_section(s.settings(), "fuel", {{"a", 1}}).ok());
  // The first save had no document to replace, so there is nothing to back up. The second one must
  // keep the first one's exact bytes, not a reformatted copy.
  EXPECT_FALSE(std::filesystem::exists(s.dir / "settings/settings.bak.json"));
  const std::string first = read_file(s.file());
  ASSERT_TRUE(save_settings_section(s.settings(), "fuel", {{"a", 2}}).ok());
  EXPECT_EQ(read_file(s.dir / "settings/settings.bak.json"), first);
  // Nothing but the document, its backup and the lock file is left behind.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(s.settings())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"settings.json", "settings.bak.json", "settings.lock"}));
}

TEST(SectionStore, ReadsOnlyKnownSectionsThroughTheCache) {
  Store s;
  s.put("\xEF\xBB\xBF" R"({"core":{"port":8775},"shell":{"a":1},"schema_version":1,"fuel":"x","other":{"b":1}})");
  struct Case {
    const char* name;
    json expected;
  };
  // Only "core" has something to return. "shell", "schema_version" and "other" are in the file but
  // not readable by this route, "fuel" holds a string instead of an object, and "theme" is absent;
  // these give an empty object, not an error. Being readable differs from being savable: "core"
  // can be read here though a save of it is refused.
  const std::vector<Case> cases = {
      {"core", {{"port", 8775}}}, {"shell", json::object()},  {"schema_version", json::object()},
      {"other", json::object()},  {"fuel", json::object()},   {"theme", json::object()},
  };
  // The cache is emptied first so that the six reads below cost exactly one parse, whatever
  // earlier tests left in it.
  invalidate_settings_cache();
  const uint64_t before = settings_cache_parse_count();
  for (const auto& c : cases) EXPECT_EQ(read_settings_section(s.settings(), c.name), c.expected) << c.name;
  EXPECT_EQ(settings_cache_parse_count() - before, 1u) << "unchanged bytes are parsed once";

  ASSERT_TRUE(save_settings_section(s.settings(), "theme", {{"lang", "es"}}).ok());
  EXPECT_EQ(read_settings_section(s.settings(), "theme"), json({{"lang", "es"}}));
  // The save and the read after it add one parse between them.
  EXPECT_EQ(settings_cache_parse_count() - before, 2u);

  // Another writer's change is seen at the next read.
  s.put(R"({"theme":{"lang":"en"}})");
  EXPECT_EQ(read_settings_section(s.settings(), "theme"), json({{"lang", "en"}}));
  // The cache must not fall back on the last good document: once the file is broken or removed,
  // the section reads as empty.
  s.put("{broken");
  EXPECT_EQ(read_settings_section(s.settings(), "theme"), json::object());
  std::filesystem::remove(s.file());
  EXPECT_EQ(read_settings_section(s.settings(), "theme"), json::object());
}

TEST(SectionStore, FileStampFollowsChanges) {
  Store s;
  EXPECT_FALSE(settings_file_stamp(s.dir.path()));
  s.put("{}");
  const auto first = settings_file_stamp(s.dir.path());
  ASSERT_TRUE(first);
  EXPECT_EQ(settings_file_stamp(s.dir.path()), first);
  // The time is set five seconds ahead by hand, since a second write made straight away could fall
  // on the same clock tick and leave the stamp equal.
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5);
  std::filesystem::last_write_time(s.file(), later);
  EXPECT_NE(settings_file_stamp(s.dir.path()), first);
  // A stamp in 1601-based 100 ns units is far above the Unix seconds count.
  EXPECT_GT(*first, 116444736000000000u);
}

// Two processes, each with two threads, save their own sections many times over
// the same document. No save may be lost and every state of the file must parse.
TEST(SectionStore, ConcurrentSaversLoseNothing) {
  Store s;
  constexpr int kSaves = 60;
  // Each inner list belongs to one process and each name to one thread, so the saves compete both
  // between threads and between processes.
  const std::vector<std::vector<std::string>> sections = {{"fuel", "flag"}, {"wind", "abs"}};
  std::vector<pid_t> children;
  for (const auto& mine : sections) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool all_ok = true;
      std::vector<std::thread> threads;
      for (const auto& section : mine) {
        threads.emplace_back([&, section] {
          for (int i = 0; i < kSaves; ++i) {
            // Every save adds a new member, m0 to m59. If a saver wrote back a document it had
            // read before another's save, that member would be missing and the final count of 60
            // would fall short.
            if (!save_settings_section(s.settings(), section, {{"m" + std::to_string(i), i}}).ok()) all_ok = false;
          }
        });
      }
      // The threads are joined first because _exit would cut them off in mid-save. _exit also
      // skips destructors, so the child neither tears down the Store it shares with the parent nor
      // runs on into the remaining tests.
      for (auto& t : threads) t.join();
      ::_exit(all_ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  bool parsed_always = true;
  int running = static_cast<int>(children.size());
  while (running > 0) {
    if (std::filesystem::exists(s.file())) {
      // Parsing without exceptions turns a half-written file into a discarded value, which is
      // recorded while the loop goes on to collect the children.
      json doc = json::parse(read_file(s.file()), nullptr, false);
      if (doc.is_discarded() || !doc.is_object()) parsed_always = false;
    }
    for (auto& pid : children) {
      int status;
      // WNOHANG keeps the parent reading the file while the children save. A collected pid is set
      // to 0 so that it is not waited for or counted twice.
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid = 0;
        --running;
      }
    }
  }
  EXPECT_TRUE(parsed_always);
  const json doc = s.doc();
  for (const auto& mine : sections) {
    for (const auto& section : mine) {
      EXPECT_EQ(doc[section].size(), static_cast<size_t>(kSaves)) << section;
    }
  }
}

TEST(SectionStore, ReadOnlyFileIsNotReplaced) {
  Store s;
  s.put(R"({"fuel":{"a":1}})");
  std::filesystem::permissions(s.file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  // POSIX rename goes by the folder's permissions, not by the mode of the file it replaces, so
  // this refusal does not follow from the system call alone. The backup is made before that point,
  // which is why it exists although the save failed.
  auto r = save_settings_section(s.settings(), "fuel", {{"a", 2}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "rename failed: Permission denied");
  EXPECT_EQ(read_file(s.file()), R"({"fuel":{"a":1}})");
  EXPECT_EQ(read_file(s.dir / "settings/settings.bak.json"), R"({"fuel":{"a":1}})");
  for (const auto& e : std::filesystem::directory_iterator(s.settings())) {
    EXPECT_EQ(e.path().extension(), e.path().filename() == "settings.lock" ? ".lock" : ".json") << e.path();
  }
}
