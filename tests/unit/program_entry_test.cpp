/*
 * Checks the program's start at two levels. The first tests call the start-up functions directly
 * with tables of inputs: option parsing, role choice, the application folder, the beta settings
 * file and the big-stack helper. The later ones go through command_output, which captures a shell
 * command's output and exit code; run_program builds on it to start the real executable in a
 * temporary folder with a bare environment. Within one test the runs share that folder, so checks
 * that something was not created must come before the run that creates it.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app_dir.h"
#include "common/big_stack.h"
#include "run_options.h"
#include "test_util.h"

using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;

TEST(RunOptions, ParsesClampsAndDefaults) {
  struct Case {
    Args args;
    std::function<void(const RunOptions&)> check;
  };
  // Where an option is repeated the first one counts, even if its value is bad: "bad" then "5"
  // leaves x at 40. Signed values wrap to 32 bits, so 5000000000 becomes 5000000000 - 4294967296 =
  // 705032704, while a number too long for 64 bits gives the default. The parent pid does not
  // wrap: 4294967295 is accepted and 4294967296 leaves it unset.
  const std::vector<Case> cases = {
      {{}, [](const RunOptions& o) {
         EXPECT_EQ(o.x, 40);
         EXPECT_EQ(o.y, 40);
         EXPECT_EQ(o.w, 340);
         EXPECT_EQ(o.h, 190);
         EXPECT_EQ(o.instance, 1u);
         EXPECT_EQ(o.test_crash_count, 1u);
         EXPECT_FALSE(o.overlay || o.app_dir || o.parent_pid || o.auto_secs);
         EXPECT_FALSE(o.no_core || o.test_overlay || o.test_cmds);
       }},
      {{"--w", "50", "--h", "10"}, [](const RunOptions& o) {
         // Sizes outside the range move to the nearest limit and do not fall back to the defaults
         // of 340 and 190.
         EXPECT_EQ(o.w, 100);
         EXPECT_EQ(o.h, 50);
       }},
      {{"--w", "99999", "--h", "99999"}, [](const RunOptions& o) {
         EXPECT_EQ(o.w, 2000);
         EXPECT_EQ(o.h, 1200);
       }},
      {{"--instance", "0"}, [](const RunOptions& o) { EXPECT_EQ(o.instance, 1u); }},
      {{"--instance", "-7"}, [](const RunOptions& o) { EXPECT_EQ(o.instance, 1u); }},
      {{"--instance", "3"}, [](const RunOptions& o) { EXPECT_EQ(o.instance, 3u); }},
      {{"--test-crash-count", "-3"}, [](const RunOptions& o) { EXPECT_EQ(o.test_crash_count, 0u); }},
      {{"--auto", "-5", "--crash-after", "-1", "--test-crash-after", "7"},
       [](const RunOptions& o) {
         // Negative times become 0 and still count as given, unlike the unset auto_secs in the
         // defaults case.
         EXPECT_EQ(o.auto_secs, 0);
         EXPECT_EQ(o.crash_after, 0);
         EXPECT_EQ(o.test_crash_after, 7);
       }},
      {{"--x", "+12"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 12); }},
      {{"--x", "12px"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x", "-"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x", " 12"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x=12"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x", "99999999999999999999"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x", "-300", "--x", "5"}, [](const RunOptions& o) { EXPECT_EQ(o.x, -300); }},
      {{"--x", "bad", "--x", "5"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 40); }},
      {{"--x", "5000000000"}, [](const RunOptions& o) { EXPECT_EQ(o.x, 705032704); }},
      {{"--parent-pid", "+4294967295"}, [](const RunOptions& o) { EXPECT_EQ(o.parent_pid, 4294967295u); }},
      {{"--parent-pid", "4294967296"}, [](const RunOptions& o) { EXPECT_FALSE(o.parent_pid); }},
      {{"--parent-pid", "-1"}, [](const RunOptions& o) { EXPECT_FALSE(o.parent_pid); }},
      {{"--overlay", "fuel", "--app-dir", "", "--no-core", "--test-overlay", "--test-cmds"},
       [](const RunOptions& o) {
         // An empty folder is kept as a given value here; it is resolve_app_dir that later passes
         // over it.
         EXPECT_EQ(o.overlay, "fuel");
         EXPECT_EQ(o.app_dir, "");
         EXPECT_TRUE(o.no_core && o.test_overlay && o.test_cmds);
       }},
      {{"--NO-CORE", "--overlay"}, [](const RunOptions& o) { EXPECT_FALSE(o.no_core || o.overlay); }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The cases carry no name, so a failed check inside a lambda is traced to its row by this
    // index.
    SCOPED_TRACE("case " + std::to_string(i));
    cases[i].check(parse_run_options(cases[i].args));
  }
}

TEST(RunOptions, RoleChoice) {
  struct Case {
    Args argv;
    Role role;
  };
  // The heart-rate flag counts directly after the program name, not behind another option such as
  // --scan. The logo flag is found further along too, and even in the first place of a list with
  // no program name. An overlay flag without a value leaves the shell role.
  const std::vector<Case> cases = {
      {{"ombrik"}, Role::shell},
      {{}, Role::shell},
      {{"ombrik", "--ble-heartrate", "--install-logos", "--overlay", "fuel"}, Role::heartrate},
      {{"ombrik", "--scan", "--ble-heartrate"}, Role::shell},
      {{"ombrik", "--overlay", "fuel", "--install-logos"}, Role::logo_install},
      {{"--install-logos"}, Role::logo_install},
      {{"ombrik", "--overlay", "fuel"}, Role::overlay},
      {{"ombrik", "--overlay"}, Role::shell},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_role(c.argv), c.role) << ::testing::PrintToString(c.argv);
  }
}

TEST(AppDir, ResolutionOrder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::optional<std::string> flag;
    Env env;
    std::filesystem::path expected;
  };
  // An empty value does not mean the same at each step. An empty flag, OMBRIK_APP_DIR or
  // XDG_DATA_HOME passes the choice on, but an empty LOCALAPPDATA still ends the search and gives
  // a relative folder, although XDG_DATA_HOME is set. A value that is not valid UTF-8 is passed
  // over like an empty one.
  const std::vector<Case> cases = {
      {"/flag", {{"OMBRIK_APP_DIR", "/env"}}, "/flag"},
      {"", {{"OMBRIK_APP_DIR", "/env"}}, "/env"},
      {std::nullopt, {{"OMBRIK_APP_DIR", ""}, {"LOCALAPPDATA", "/local"}}, "/local/Ombrik-Beta"},
      {std::nullopt, {{"OMBRIK_APP_DIR", "\xff"}, {"LOCALAPPDATA", "/local"}}, "/local/Ombrik-Beta"},
      {std::nullopt, {{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/xdg"}}, "Ombrik-Beta"},
      {std::nullopt, {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/Ombrik-Beta"},
      {std::nullopt, {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/Ombrik-Beta"},
      {std::nullopt, {}, "Ombrik-Beta"},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.app_dir = c.flag;
    // Stands in for the real environment, so the result does not depend on who runs the test. It
    // keeps an unset name (nullopt) apart from one set to an empty string, which the cases above
    // rely on.
    const platform::EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(resolve_app_dir(o, env), c.expected);
  }
}

TEST(BetaJson, ReadsObjectsOnly) {
  TempDir dir;
  const auto file = dir / "beta.json";
  // Must come before the loop, which creates this same file.
  EXPECT_EQ(read_beta_json_at(file), nlohmann::json::object()) << "missing file";
  struct Case {
    std::string bytes;
    nlohmann::json expected;
  };
  // The UTF-8 byte order mark. The case that uses it puts two in a row, so stripping a single one
  // would not be enough.
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {R"({"inapp_updates":false})", {{"inapp_updates", false}}},
      {bom + bom + R"({"update_channel":"beta"})", {{"update_channel", "beta"}}},
      {"[1,2]", nlohmann::json::object()},
      {"null", nlohmann::json::object()},
      {"{not json", nlohmann::json::object()},
      {"", nlohmann::json::object()},
      {"{\"a\":\"\xff\"}", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    write_file(file, c.bytes);
    EXPECT_EQ(read_beta_json_at(file), c.expected) << c.bytes;
  }
}

TEST(BetaJson, UpdateSwitchIsOnOnlyWhenMissingOrTrue) {
  using nlohmann::json;
  struct Case {
    json beta;
    bool on;
  };
  // Only a real boolean true switches updates on once the key is present; null, 0, a string or an
  // array holding true all count as off.
  const std::vector<Case> cases = {
      {json::object(), true},
      {{{"inapp_updates", true}}, true},
      {{{"inapp_updates", false}}, false},
      {{{"inapp_updates", "off"}}, false},
      {{{"inapp_updates", nullptr}}, false},
      {{{"inapp_updates", json::array({true})}}, false},
      {{{"inapp_updates", 0}}, false},
      {json::array(), true},  // not an object: as if there were no file
  };
  for (const auto& c : cases) EXPECT_EQ(inapp_updates_on(c.beta), c.on) << c.beta;
}

TEST(BigStack, RunsWorkWithTheRequestedStack) {
  // Stays 0 if the work never runs, which fails the last check. The work writes to it by
  // reference, so run_on_big_stack has to finish the work before it returns.
  size_t seen = 0;
  ASSERT_TRUE(run_on_big_stack([&] {
    // Asks the running thread for its actual stack size, not the size that was requested for it.
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen);
    pthread_attr_destroy(&attr);
  }));
  EXPECT_GE(seen, kBigStackBytes);
}

namespace {

// What a shell command writes on its standard output, and its exit code.
std::string command_output(const std::string& cmd, int* exit_code = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  // The caller's exit code is left untouched here, so a ProgramRun keeps its -1.
  if (!p) return out;
  std::array<char, 4096> buf{};
  // Reads to the end of the output before pclose, so a command that writes more than the pipe
  // holds is not cut short.
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = ::pclose(p);
  // pclose gives a wait status, not an exit code; -1 stands for a shell that did not exit
  // normally.
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the program with the given arguments and an environment of our own, with a
// display of no screen for the shell's windows. A run that ends by a signal keeps its
// core dump (where the system writes one into the working folder) outside the test's
// folder, and its standard error says where.
ProgramRun run_program(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::filesystem::path& exe = OMBRIK_EXE) {
  // popen captures standard output alone, so standard error goes through a file, which the next
  // run in the same folder overwrites.
  const std::filesystem::path err = cwd / "stderr.txt";
  // The core limit is set in the shell so that the program inherits it; a refusal is ignored.
  // Clearing the environment keeps the user's own folder variables from steering the run, and HOME
  // points at the working folder. Paths and arguments are put in single quotes, so they must not
  // contain one.
  std::string cmd = "cd '" + cwd.string() + "' && ulimit -c unlimited 2>/dev/null; env -i PATH=/usr/bin:/bin " +
                    "QT_QPA_PLATFORM=offscreen HOME='" + cwd.string() + "' '" + exe.string() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>'" + err.string() + "'";
  ProgramRun r;
  // The error file is complete only once this call has waited for the command, so it is read
  // afterwards.
  r.out = command_output(cmd, &r.exit_code);
  r.err = read_file(err);
  // Shells report a command ended by a signal as 128 plus its number: SIGSEGV, 11, gives 139.
  if (r.exit_code > 128) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cwd, ec)) {
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix "core".
      if (entry.path().filename().string().rfind("core", 0) != 0 || !entry.is_regular_file()) continue;
      // The process id keeps dumps from test programs running side by side apart.
      const auto kept = std::filesystem::temp_directory_path() /
                        ("ombrik-program-entry-" + std::to_string(::getpid()) + "-" + entry.path().filename().string());
      std::filesystem::copy_file(entry.path(), kept, std::filesystem::copy_options::overwrite_existing, ec);
      r.err += "\n(core dump kept at " + kept.string() + ")";
    }
  }
  return r;
}

}  // namespace

TEST(ProgramEntry, RolesAndExitCodes) {
  TempDir dir;
  const std::string app = (dir / "app").string();

  // The heart-rate role answers on standard output and touches no folder.
  ProgramRun hr = run_program({"--ble-heartrate", "--scan", "2", "--app-dir", app}, dir.path());
  EXPECT_EQ(hr.exit_code, 4) << hr.err;
  EXPECT_EQ(hr.out, "{\"ev\":\"status\",\"state\":\"scanning\"}\n{\"ev\":\"status\",\"state\":\"bt_off\"}\n");
  // Has to be checked before the shell run below, which creates this folder.
  EXPECT_FALSE(std::filesystem::exists(app));

  // The logo install wins over the overlay role.
  ProgramRun logos = run_program({"--overlay", "fuel", "--install-logos", "--app-dir", app}, dir.path());
  EXPECT_EQ(logos.exit_code, 0) << logos.err;
  // The overlay's log would be here had that role run, so its absence shows which flag won.
  EXPECT_FALSE(std::filesystem::exists(dir / "app/logs/overlay-fuel.log"));

  // The shell records its start with the settings outcome (and, without the core,
  // ends itself once it runs).
  ProgramRun shell = run_program({"--app-dir", app, "--no-core", "--auto", "0"}, dir.path());
  EXPECT_EQ(shell.exit_code, 0) << shell.err;
  const std::string log = read_file(dir / "app/logs/shell.log");
  // Matches the fields in this order with this exact version, so a version change must be made
  // here too. The commit value is left open.
  EXPECT_NE(log.find(R"("ev":"start","version":"0.0.167","commit":")"), std::string::npos) << log;
  // The text itself contains a closing bracket followed by a quote, which would end a plain raw
  // string; hence the x delimiter.
  EXPECT_NE(log.find(R"x("settings_status":"defaults (no settings file yet)","settings_sha12":"none"})x"),
            std::string::npos)
      << log;

  // With no folder given, the shell uses the per-user data folder under HOME.
  ProgramRun home = run_program({"--no-core", "--auto", "0"}, dir.path());
  EXPECT_EQ(home.exit_code, 0) << home.err;
  EXPECT_TRUE(std::filesystem::exists(dir / ".local/share/Ombrik-Beta/logs/shell.log"));
}

// The executable alone runs the heart-rate reader; the roles that live in the library
// beside it say what is missing and end with the application's failure code, touching
// no folder.
TEST(ProgramEntry, WithoutItsLibraryOnlyTheReaderRuns) {
  TempDir dir;
  // Copied alone into an empty folder, so no library lies beside it.
  const auto exe = dir / "ombrik";
  std::filesystem::copy_file(OMBRIK_EXE, exe);
  const std::string app = (dir / "app").string();

  ProgramRun hr = run_program({"--ble-heartrate", "--device", "AA:BB:CC:DD:EE:FF"}, dir.path(), exe);
  EXPECT_EQ(hr.exit_code, 4);
  EXPECT_EQ(hr.out, "{\"ev\":\"status\",\"state\":\"connecting\"}\n{\"ev\":\"status\",\"state\":\"bt_off\"}\n");
  EXPECT_EQ(hr.err, "");

  // The full path shows that the library is looked for next to the executable that was started,
  // not in the working folder or on a search path.
  const std::string missing = "cannot load " + (dir / "libombrik-roles.so").string();
  const std::vector<Args> others = {{"--app-dir", app, "--no-core", "--auto", "0"},
                                    {"--overlay", "fuel", "--app-dir", app},
                                    {"--install-logos", "--app-dir", app}};
  for (const Args& args : others) {
    ProgramRun r = run_program(args, dir.path(), exe);
    EXPECT_EQ(r.exit_code, kExitAppFailure) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find(missing), std::string::npos) << args[0] << ": " << r.err;
  }
  // Checked after the loop, so it covers the three roles together.
  EXPECT_FALSE(std::filesystem::exists(app));
}

// The reader's start and memory are the executable's own: what it loads must stay free of
// the window toolkit, the web engine and the shell's devices.
TEST(ProgramEntry, ExecutableLoadsNoWindowLibraries) {
  // OMBRIK_EXE must be a string literal, as it is joined to its neighbours at compile time. ldd
  // also lists indirect dependencies, so a library pulled in by another one is caught.
  const std::string libs = command_output("ldd '" OMBRIK_EXE "' 2>&1");
  // Proves that ldd gave a real listing; with empty or failed output the absence checks below
  // would pass without testing anything.
  ASSERT_NE(libs.find("libQt6Bluetooth"), std::string::npos) << libs;
  for (const char* name : {"libQt6Gui", "libQt6Widgets", "libQt6Quick", "libQt6WebEngine", "libQt6WebChannel",
                           "libQt6Multimedia", "libX11", "libSDL2", "libcrypto"}) {
    // Names are matched as parts of the text, so libQt6WebEngine also catches libQt6WebEngineCore.
    EXPECT_EQ(libs.find(name), std::string::npos) << name << " in\n" << libs;
  }
}
