// The request files the tick takes from run/: only once their writers have finished them,
// whole, each version once, and one that never reads whole is refused once.
#include "supervisor/run_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/events.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using namespace testutil;
namespace fs = std::filesystem;

namespace {

// The tick's part in taking a request: what the folder's watch told, the gate's
// listing of what is finished, and the take of one name.
class WatchedRun {
 public:
  explicit WatchedRun(const fs::path& run) : run_(run) {
    fs::create_directories(run);
    watched_ = events_.watch_folder(run);
    gate_.set_watched(true);
    gate_.trust_present(run);
  }
  bool watched() const { return watched_; }

  enum class Age { now, young, old };  // the wall clock at the file's last change, or past the grace
  // None when nothing was taken. `wait`: an event is due, waited for as long as a busy
  // machine may need.
  std::optional<json> tick(const std::string& name, bool wait, Age age, const applog::Log& log) {
    std::stop_source never;
    (void)events_.wait(never.get_token(), {}, wait ? std::chrono::seconds(20) : std::chrono::milliseconds(0));
    gate_.note(run_, events_.take_finished());
    auto wall = std::chrono::system_clock::now();
    if (age != Age::now) {
      const auto version = platform::file_version(run_ / name);
      if (version) wall = version->changed + (age == Age::old ? kRunFileGrace : std::chrono::seconds(0));
    }
    const RunListing listed = gate_.list(run_, wall);
    if (!listed.has(name)) return std::nullopt;
    return take_run_json(run_ / name, log, listed.take());
  }

 private:
  fs::path run_;
  platform::EventWait events_;
  RunFolderGate gate_;
  bool watched_ = false;
};

void write_in_place(const fs::path& file, const std::string& bytes, int flags) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(RunFiles, ARequestIsTakenOnlyOnceItsWriterHasFinishedIt) {
  SupervisorFixture f;
  const fs::path run = f.app() / "run";
  const fs::path elsewhere = f.app() / "elsewhere";
  fs::create_directories(elsewhere);
  WatchedRun watch(run);
  ASSERT_TRUE(watch.watched());
  using Age = WatchedRun::Age;
  int open_fd = -1;
  const auto whole = json{{"x", 1}, {"y", 2}};

  struct Step {
    std::function<void(const fs::path& file)> act;
    bool wait;     // the step finishes a file: the watch tells of it
    Age age;
    json taken;    // null: nothing taken
    bool left;     // the file is still there after the tick
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;
    size_t dropped = 0;  // run_file_dropped lines for it in the end
  };
  const std::vector<Row> rows = {
      {"written in place in two halves, a tick between",
       {{[&](const fs::path& file) {
           open_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
           ASSERT_EQ(::write(open_fd, "{\"x\":1,", 7), 7);
         },
         false, Age::old, nullptr, true},
        {[&](const fs::path&) {
           ASSERT_EQ(::write(open_fd, "\"y\":2}", 6), 6);
           ::close(std::exchange(open_fd, -1));
         },
         true, Age::now, whole, false}}},
      {"closed after each half",
       {{[&](const fs::path& file) { write_in_place(file, "{\"x\":1,", O_TRUNC); }, true, Age::young, nullptr, true},
        {[&](const fs::path& file) { write_in_place(file, "\"y\":2}", O_APPEND); }, true, Age::young, whole, false}}},
      {"renamed in",
       {{[&](const fs::path& file) {
           write_file(elsewhere / "t", whole.dump());
           fs::rename(elsewhere / "t", file);
         },
         true, Age::now, whole, false}}},
      {"hard-linked in",
       {{[&](const fs::path& file) {
           write_file(elsewhere / "l", whole.dump());
           fs::create_hard_link(elsewhere / "l", file);
         },
         true, Age::now, whole, false}}},
      {"never whole",
       {{[&](const fs::path& file) { write_in_place(file, "{\"x\":", O_TRUNC); }, true, Age::young, nullptr, true},
        {[&](const fs::path&) {}, false, Age::old, nullptr, false},
        {[&](const fs::path&) {}, false, Age::old, nullptr, false}},
       1},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = "pos-" + std::to_string(n++) + ".json";
    for (size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = row.steps[i];
      step.act(run / name);
      const std::optional<json> taken = watch.tick(name, step.wait, step.age, f.sh->log);
      EXPECT_EQ(taken.value_or(json()), step.taken);
      EXPECT_EQ(fs::exists(run / name), step.left);
    }
    size_t dropped = 0;
    for (const json& e : f.events("run_file_dropped")) dropped += e["file"] == name;
    EXPECT_EQ(dropped, row.dropped);
  }
  EXPECT_TRUE(fs::exists(elsewhere / "l"));  // a link's other name stays
}

// A take sets the file aside under a private name before it reads it: a version renamed
// in meanwhile is not removed with it but taken next.
TEST(RunFiles, AVersionRenamedInWhileOneIsTakenStaysForTheNextTake) {
  SupervisorFixture f;
  const fs::path run = f.app() / "run";
  fs::create_directories(run);
  struct Row {
    const char* name;
    std::function<std::optional<std::string>(const fs::path&, const RunTake&)> take;
  };
  const std::vector<Row> rows = {
      {"pos-relative.json",
       [&](const fs::path& p, const RunTake& t) {
         const auto doc = take_run_json(p, f.sh->log, t);
         return doc ? std::optional<std::string>(doc->dump()) : std::nullopt;
       }},
      {"cmd.txt", [&](const fs::path& p, const RunTake& t) { return take_run_file(p, f.sh->log, t); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = run / row.name;
    write_file(file, R"({"v":1})");
    RunTake take;
    take.set_aside = [&] {
      write_file(f.app() / "newer", R"({"v":2})");
      fs::rename(f.app() / "newer", file);
    };
    EXPECT_EQ(row.take(file, take), std::optional<std::string>(R"({"v":1})"));
    EXPECT_EQ(row.take(file, RunTake{}), std::optional<std::string>(R"({"v":2})"));
    EXPECT_EQ(row.take(file, RunTake{}), std::nullopt);
  }
  // Nothing is left under a private name, and a listing never holds one.
  for (const auto& entry : fs::directory_iterator(run)) {
    EXPECT_FALSE(is_private_run_name(entry.path().filename().string())) << entry.path();
  }
  write_file(run / ".taking-cmd.txt.1.1", "x");
  EXPECT_FALSE(RunListing(run).has(".taking-cmd.txt.1.1"));
  EXPECT_TRUE(f.events("run_file_dropped").empty());
}

}  // namespace
