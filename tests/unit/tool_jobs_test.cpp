// The core's long jobs as the shell runs them: their command lines, their status from
// start to end, the installer's start, and the two content-pack loops.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "build_info.h"
#include "common/files.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/thread_set.h"
#include "settings/section_store.h"
#include "shell_fixture.h"
#include "stub_core.h"
#include "updater/pack_loops.h"
#include "updater/tool_job_commands.h"
#include "updater/tool_jobs.h"

using json = nlohmann::json;
using testutil::log_events;
using testutil::log_fields;
using testutil::read_file;
using testutil::recorded_lines;
using testutil::StubCore;
using testutil::TempDir;
using testutil::wait_until;
using testutil::write_file;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// An Ed25519 key pair made for one test, signing as a publisher would.
class TestSigner {
 public:
  // Stores null when a step fails, since made is filled in only by a successful key generation.
  // The context is freed either way, and key_ takes ownership of the key.
  TestSigner() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* made = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1) EVP_PKEY_keygen(ctx, &made);
    EVP_PKEY_CTX_free(ctx);
    key_.reset(made);
  }
  std::string public_key() const {
    // A raw Ed25519 public key is 32 bytes. size goes in as the room available and comes back as
    // the length written.
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
    return base64(raw, size);
  }
  // The digest argument is null because Ed25519 does its own hashing, and for the same reason the
  // bytes are passed in one EVP_DigestSign call and not in pieces. The signature is 64 bytes,
  // returned as base64.
  std::string sign(std::string_view bytes) const {
    unsigned char sig[64];
    size_t size = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx, sig, &size, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(ctx);
    return base64(sig, size);
  }

 private:
  static std::string base64(const unsigned char* bytes, size_t size) {
    // EVP_EncodeBlock writes four characters for every three bytes begun, then a zero byte. For a
    // 32-byte key that is 4 * 11 + 1 = 45 bytes of room, cut to 44 characters by the resize; a
    // 64-byte signature needs 89 and keeps 88.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, size)));
    return out;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

// The manifest a publisher signs for an installer.
std::string manifest_text(const std::string& version, const std::string& sha256, uint64_t size,
                          const std::string& file = "setup", const std::string& channel = "beta") {
  // Signatures cover these exact bytes. The JSON library sorts the keys, so equal values give
  // equal text, and a change in one field makes an earlier signature fail.
  return json{{"channel", channel}, {"file", file}, {"sha256", sha256}, {"size", size}, {"version", version}}.dump();
}

// A shell's worth of what jobs need, over a temporary folder and a stub core.
struct Jobs {
  // The two folders are declared first, so they are destroyed last, after the log and the threads
  // that use them.
  StubCore core;
  TempDir app;
  applog::Log log = applog::open_shell_log(app.path());
  UpdaterState state;
  // Stands in for the process environment: host.env looks names up here at each call, so a test
  // may fill it after construction.
  std::map<std::string, std::string> env;
  json beta = json::object();
  ThreadSet threads;
  ToolJobHost host;
  TestSigner publisher;  // the build's key

  Jobs() {
    // Offers signed by publisher therefore match by default. Tests that want no key, or an
    // unreadable one, overwrite the host's copy and leave the signer alone.
    host.publisher_key = publisher.public_key();
    host.app_dir = app.path();
    host.log = &log;
    host.state = &state;
    host.place = core.place;
    host.shell_pid = 4242;
    // A name that is not in the map gives nullopt, not an empty string. The lambda holds this, as
    // the two below do, so a Jobs object must stay where it was built.
    host.env = [this](const char* name) -> std::optional<std::string> {
      const auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    // Reads the member at the time of the call, so an address set later by a test is the one the
    // job sees.
    host.read_beta = [this] { return beta; };
    // Job threads go into this set under their names, which lets tests count the watchers and lets
    // the destructor join them.
    host.start_thread = [this](std::string name, std::function<void(std::stop_token)> body) {
      return threads.start(std::move(name), std::move(body));
    };
    // Settings cached by an earlier case must not answer for this case's new folder.
    invalidate_settings_cache();
    // As the core makes it for a download: the user's own, private.
    create_private_dirs(app / "updates");
  }
  // A stop leaves a job running, as the shell leaves the core's jobs: a released stub still
  // polling for its go file when the folder goes would poll for ever, so its end is waited for.
  ~Jobs() {
    // Waits only when release() was called, since an unreleased stub would use up the whole
    // waiting time. The join comes before the members are destroyed, because job threads still use
    // the host, the log and the folders.
    if (released) wait_until([&] { return threads.running().empty(); });
    threads.stop_and_join();
  }

  std::string status(const std::string& kind) const { return tool_job_status(host, kind); }
  // final_status has no value for a progress line, so this goes on polling until the status is a
  // last answer. It returns false when the waiting time runs out first.
  bool wait_final(const std::string& kind) const {
    return wait_until([&] { return final_status(status(kind)).has_value(); });
  }
  // A stub that waits for this file before it goes on.
  fs::path go() const { return core.dir / "go"; }
  // Ends with a line feed, so the next shell command can be appended directly. The stub looks for
  // the file every 0.05 seconds.
  std::string wait_for_go() const { return "while [ ! -e '" + go().string() + "' ]; do sleep 0.05; done\n"; }
  void release() const {
    write_file(go(), "");
    // Tells the destructor that the stubs can now reach their end. The flag is mutable because
    // release() is const.
    released = true;
  }
  mutable bool released = false;
  size_t done_lines() const { return log_events(app.path(), "beta_tool_done").size(); }
  // What a check of this run offered, as its last line would have recorded it, with the
  // publisher's manifest of an installer of `size` bytes.
  void offer(std::string sha256 = std::string(64, '0'), uint64_t size = 0) {
    // The manifest gets the digest in lower case while the offer keeps it as given, so a test can
    // offer an upper-case digest and still have a matching manifest.
    const std::string manifest = manifest_text(newer_version(), ascii_lower(sha256), size);
    // Job threads share this state, so the offer is replaced under the same lock that guards the
    // installer fields.
    std::lock_guard lock(state.installer_lock);
    state.last_check = UpdateOffer{true, newer_version(), "https://updates.example/setup", std::move(sha256), manifest,
                                   publisher.sign(manifest), false};
  }
  // One more part makes the version higher whatever the build's own is: a build 2.3 would be
  // offered 2.3.1.
  static std::string newer_version() { return std::string(build_info::version) + ".1"; }
  // The `why` of each `update_installer_refused` line.
  std::vector<json> install_refusals() const {
    std::vector<json> out;
    for (const json& line : log_events(app.path(), "update_installer_refused")) out.push_back(log_fields(line)["why"]);
    return out;
  }
};

// printf with %s prints the text as it stands, so backslashes and percent signs in the JSON
// survive. The text must hold no single quote, which would end the shell word early.
std::string quoted(const std::string& line) { return "printf '%s\\n' '" + line + "'\n"; }

}  // namespace

// Each case starts one job against a stub that records its words, then compares them in full, so a
// word too many fails as surely as a missing one.
TEST(ToolJobs, CommandLines) {
  struct Case {
    const char* name;
    std::string kind;
    std::string opts;
    bool crash_file;
    std::function<std::vector<std::string>(const fs::path& app)> words;
  };
  const std::string version = build_info::version;
  // Reports carry only the first seven characters of the revision.
  const std::string commit = std::string(build_info::revision).substr(0, 7);
  // The logo address loses the blanks around it, while the update address keeps its leading one.
  // The two getupdate rows pass options of their own, yet the words come from the check's offer.
  // In the first report row the text contains something that looks like a --crash option; it must
  // not appear among the words, and the real one names the file in the app's logs folder.
  const std::vector<Case> cases = {
      {"logo: the address trimmed, the logos folder", "logo", "{}", false,
       [](const fs::path& app) {
         return std::vector<std::string>{"logo-pack", "--manifest=https://packs.example/logos.json",
                                         "--dest=" + (app / "logos-here").string(),
                                         "--state=" + (app / "run/logo_pack.json").string()};
       }},
      {"voices", "voices", "{}", false,
       [](const fs::path& app) {
         return std::vector<std::string>{"voice-pack", "--state=" + (app / "run/voice_pack.json").string()};
       }},
      {"update: the address as stored", "update", "{}", false,
       [&](const fs::path&) {
         return std::vector<std::string>{"check-update", "--manifest= https://up.example/m.json",
                                         "--current=" + version};
       }},
      {"getupdate: the check's address and digest, never the page's", "getupdate",
       R"({"url":"file:///srv/setup","sha256":"ab12"})", false,
       [](const fs::path& app) {
         return std::vector<std::string>{"get-update", "--url=https://updates.example/setup",
                                         "--sha256=" + std::string(64, 'a'),
                                         "--out=" + (app / "updates/Ombrik-Beta-Setup").string()};
       }},
      {"getupdate: options of another kind change nothing", "getupdate", R"({"url":7})", false,
       [](const fs::path& app) {
         return std::vector<std::string>{"get-update", "--url=https://updates.example/setup",
                                         "--sha256=" + std::string(64, 'a'),
                                         "--out=" + (app / "updates/Ombrik-Beta-Setup").string()};
       }},
      {"report: screenshot, crash with its file, the text one word", "report",
       R"({"text":"It froze --crash=/etc/passwd","screenshot":true,"crash":true})", true,
       [&](const fs::path& app) {
         return std::vector<std::string>{"report",
                                         "--version=" + version + " (beta)",
                                         "--app-dir=" + app.string(),
                                         "--commit=" + commit,
                                         "--screenshot",
                                         "--shell-pid=4242",
                                         "--crash=" + (app / "logs/crash-last.log").string()};
       }},
      {"report: no screenshot, crash asked without its file", "report",
       R"({"text":"x","screenshot":false,"crash":true})", false,
       [&](const fs::path& app) {
         return std::vector<std::string>{"report", "--version=" + version + " (beta)",
                                         "--app-dir=" + app.string(), "--commit=" + commit};
       }},
      {"report: options that are not JSON count as none", "report", "{text: x", true,
       [&](const fs::path& app) {
         return std::vector<std::string>{"report", "--version=" + version + " (beta)",
                                         "--app-dir=" + app.string(), "--commit=" + commit};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    const fs::path input = jobs.core.dir / "input.txt";
    // The cat returns only at the end of standard input, so the job can finish only if its input
    // is closed, including for kinds that send nothing.
    jobs.core.set_tool(jobs.core.record() + "cat > '" + input.string() + "'\n" + quoted(R"({"done":true,"ok":true})"));
    jobs.env["OMBRIK_LOGO_PACK_URL"] = "  https://packs.example/logos.json \n";
    jobs.env["OMBRIK_LOGOS_DIR"] = (jobs.app / "logos-here").string();
    jobs.beta = {{"update_url", " https://up.example/m.json"}};
    // Only getupdate needs an offer; it is made for every case so that one setup serves all kinds.
    jobs.offer(std::string(64, 'a'));
    if (c.crash_file) write_file(jobs.app / "logs/crash-last.log", "boom");
    ASSERT_TRUE(start_tool_job(jobs.host, c.kind, c.opts));
    ASSERT_TRUE(jobs.wait_final(c.kind));
    std::vector<std::string> expected = c.words(jobs.app.path());
    // The core is always called with "tool" as its first word, so it is added here and not
    // repeated in each row.
    expected.insert(expected.begin(), "tool");
    EXPECT_EQ(recorded_lines(jobs.core.calls()), expected);
    // A report's text goes on standard input, out of the process list; nothing else reads any.
    const json opts = json::parse(c.opts, nullptr, false);
    // With exceptions turned off, text that is no JSON gives a discarded value, which is not an
    // object, so "{text: x" counts as an empty report text. A report still sends an object with
    // that empty text; the other kinds must send nothing at all.
    const std::string text = opts.is_object() && opts.contains("text") ? opts["text"].get<std::string>() : "";
    const std::string sent = c.kind == "report" ? json{{"text", text}}.dump() : "";
    EXPECT_EQ(read_file(input), sent);
  }
}

// One table follows a job from its start through a running status to its end. The optional fields
// say which steps a row takes: a step without a value is left out, which differs from a step
// expected to give false.
TEST(ToolJobs, JobLife) {
  struct Case {
    const char* name;
    std::string kind;
    std::string tool;                 // empty: no core and no interpreter
    std::optional<bool> started;      // none: the kind is never started
    bool hangs = false;               // the tool waits for the test after its first line
    std::string running;              // the status while it waits
    std::optional<bool> second;       // a second start while it waits
    std::string last;                 // the status at the end
    std::optional<json> logged;       // the `beta_tool_done` fields
    std::optional<bool> again;        // a start after the end
  };
  // The raw strings use the delimiter j because the message has a closing bracket followed by a
  // quote, which would end a plain raw string early.
  const std::string stopped3 = R"j({"done":true,"error":"the helper stopped without an answer (exit 3)","ok":false})j";
  // The status is the last JSON line as printed, trimmed of blanks but not rewritten. A tool that
  // ends without a done line gets one made for it that names its exit code, even when that code is
  // 0. Voices and getupdate refuse a second start while one runs, whereas logo accepts it. In the
  // last row the byte 0xFF becomes the three bytes EF BF BD, the replacement character.
  const std::vector<Case> cases = {
      {"never started", "update", "", std::nullopt, false, "", std::nullopt, "", std::nullopt, std::nullopt},
      {"unknown kind", "logos", quoted("{}"), false, false, "", std::nullopt, "", std::nullopt, std::nullopt},
      {"plain text, then exit 3", "update", "echo 'checking'\necho 'no json here'\nexit 3", true, false, "",
       std::nullopt, stopped3, json{{"kind", "update"}, {"answered", false}, {"exit", 3}}, std::nullopt},
      {"a progress line with done false, then a hang", "voices",
       quoted(R"(  {"stage":"install","pct":40,"done":false}  )") + "WAIT" + "exit 0", true, true,
       R"({"stage":"install","pct":40,"done":false})", false,
       R"j({"done":true,"error":"the helper stopped without an answer (exit 0)","ok":false})j",
       json{{"kind", "voices"}, {"answered", false}, {"exit", 0}}, true},
      {"a done line, trimmed, taken as printed", "logo",
       quoted(R"({"stage":"download","pct":50})") + quoted(R"(	 {"ok":true,"done":true,"count":10} )"), true,
       false, "", std::nullopt, R"({"ok":true,"done":true,"count":10})",
       json{{"kind", "logo"}, {"answered", true}, {"exit", 0}}, std::nullopt},
      {"a tool that cannot start", "report", "", false, false, "", std::nullopt,
       R"({"done":true,"error":"python3 not found on the search path","ok":false})", std::nullopt, std::nullopt},
      {"a second voices job is refused, allowed after done", "voices",
       quoted(R"({"stage":"check","pct":0})") + "WAIT" + quoted(R"({"done":true,"ok":true})"), true, true,
       R"({"stage":"check","pct":0})", false, R"({"done":true,"ok":true})",
       json{{"kind", "voices"}, {"answered", true}, {"exit", 0}}, true},
      {"a second download is refused", "getupdate",
       quoted(R"({"stage":"download","pct":10})") + "WAIT" + quoted(R"({"done":true,"ok":false,"error":"checksum"})"),
       true, true, R"({"stage":"download","pct":10})", false, R"({"done":true,"ok":false,"error":"checksum"})",
       json{{"kind", "getupdate"}, {"answered", true}, {"exit", 0}}, true},
      {"two logo jobs may overlap", "logo",
       quoted(R"({"stage":"download","pct":0})") + "WAIT" + quoted(R"({"done":true,"ok":true})"), true, true,
       R"({"stage":"download","pct":0})", true, R"({"done":true,"ok":true})", std::nullopt, std::nullopt},
      {"ended by a signal: the code as a signed number", "update", quoted(R"({"stage":"check"})") + "kill -9 $$",
       true, false, "", std::nullopt,
       R"j({"done":true,"error":"the helper stopped without an answer (exit -1073741815)","ok":false})j",
       json{{"kind", "update"}, {"answered", false}, {"exit", -1073741815}}, std::nullopt},
      {"bytes that are not UTF-8", "report", R"(printf '{"done":true,"ok":false,"error":"\377"}\n')", true, false,
       "", std::nullopt, "{\"done\":true,\"ok\":false,\"error\":\"\xEF\xBF\xBD\"}",
       json{{"kind", "report"}, {"answered", true}, {"exit", 0}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    if (!c.tool.empty()) {
      std::string body = c.tool;
      // WAIT in a row is a placeholder, because the go file's path is known only once this case's
      // folder exists. A body has at most one.
      if (const size_t at = body.find("WAIT"); at != std::string::npos) body.replace(at, 4, jobs.wait_for_go());
      jobs.core.set_tool(jobs.core.record() + body);
    }
    // Without an offer getupdate would be refused before its stub could run.
    jobs.offer();
    if (c.started) EXPECT_EQ(start_tool_job(jobs.host, c.kind, "{}"), *c.started);
    if (c.hangs) {
      ASSERT_TRUE(wait_until([&] { return jobs.status(c.kind) == c.running; })) << jobs.status(c.kind);
      EXPECT_TRUE(tool_job_running(jobs.status(c.kind)));
      if (c.second) EXPECT_EQ(start_tool_job(jobs.host, c.kind, "{}"), *c.second);
      // A refused start must leave the running job's status alone. The row where a second logo job
      // is accepted is not checked, since that job may set the status as well.
      if (c.second == std::optional<bool>(false)) EXPECT_EQ(jobs.status(c.kind), c.running);
      jobs.release();
    }
    // Rows with expected fields wait for the log entry, and the status is read once straight after
    // it. So a job has to set its last status before it writes beta_tool_done.
    if (c.logged) {
      ASSERT_TRUE(wait_until([&] { return jobs.done_lines() == 1; }));
      EXPECT_EQ(log_fields(log_events(jobs.app.path(), "beta_tool_done").at(0)), *c.logged);
    } else if (c.started == std::optional<bool>(true)) {
      ASSERT_TRUE(jobs.wait_final(c.kind));
    }
    EXPECT_EQ(jobs.status(c.kind), c.last);
    // The stub records its words as soon as it runs, so no record means that a refused start ran
    // nothing.
    if (!c.started || !*c.started) EXPECT_FALSE(fs::exists(jobs.core.calls()));
    // The go file is still there, so this last job does not hang; the destructor waits for it to
    // end.
    if (c.again) EXPECT_EQ(start_tool_job(jobs.host, c.kind, "{}"), *c.again);
  }
}

// Each row changes one condition of the start. The download is a stub that only reports its
// result, so the test itself puts the installer in place and decides whether its digest fits.
TEST(ToolJobs, RunUpdateStartsOnlyTheCheckedDownload) {
  struct Case {
    const char* name;
    bool installer;                   // the file is there
    std::optional<bool> download_ok;  // how this run's `getupdate` ended (none: there was none)
    bool digest_matches;              // the digest that download was given is the file's
    bool started;
    std::string refused;  // the `why` of `update_installer_refused`, if any
  };
  // A missing file returns false without a refusal in the log, though the download ended ok. The
  // "no download" row has a proper file on the disk, which shows that finding one there is not
  // enough.
  const std::vector<Case> cases = {
      {"no file", false, true, true, false, ""},
      {"no download in this run", true, std::nullopt, true, false, "no download of this run ended ok"},
      {"the download failed", true, false, true, false, "no download of this run ended ok"},
      {"a wrong digest", true, true, false, false, "the installer is not the signed one"},
      {"the checked file", true, true, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    // Written under a .tmp name and then renamed, so once the marker exists its content is
    // complete. It holds the process id, then the session id (the sixth field of the stat entry),
    // then one open descriptor per line.
    const fs::path marker = jobs.core.dir / "installer-ran";
    // The installer notes its id, its session and its open descriptors.
    const std::string installer = "#!/bin/sh\n{ echo \"$$\"; cut -d' ' -f6 /proc/$$/stat; ls /proc/$$/fd; } > '" +
                                  marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" + marker.string() +
                                  "'\n";
    if (c.download_ok) {
      jobs.core.set_tool(quoted(std::string(R"({"done":true,"ok":)") + (*c.download_ok ? "true" : "false") + "}"));
      // For a mismatch the digest is that of the script with "changed" added, while the offered
      // size below stays the real one. The digest alone then causes the refusal.
      std::string digest = sha256_hex(c.digest_matches ? installer : installer + "changed");
      // Offered in upper case, so the row that starts proves that the comparison does not depend
      // on the case of the hex letters.
      for (char& ch : digest) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      jobs.offer(digest, installer.size());
      ASSERT_TRUE(start_tool_job(jobs.host, "getupdate", "{}"));
      ASSERT_TRUE(jobs.wait_final("getupdate"));
    }
    // Written after the download ended, since the stub leaves no file behind. The execute right
    // lets the script be run.
    if (c.installer) {
      write_file(installer_path(jobs.app.path()), installer);
      fs::permissions(installer_path(jobs.app.path()), fs::perms::owner_all);
    }
    std::vector<std::string> shutdowns;
    RunUpdateHooks hooks;
    // The hook is given an open descriptor as well as a path, and here both go on to the real
    // start function.
    hooks.start_installer = [](int fd, const fs::path& p) { return platform::start_detached(fd, p); };
    hooks.begin_shutdown = [&](std::string_view why) { shutdowns.emplace_back(why); };

    // A descriptor this process leaves open to children must not reach the installer.
    const int leaked = ::dup2(::open("/dev/null", O_RDONLY), 57);
    EXPECT_EQ(run_update(jobs.host, hooks), c.started);
    ::close(leaked);

    const auto started = log_events(jobs.app.path(), "update_installer_started");
    const std::vector<json> refusals = jobs.install_refusals();
    ASSERT_EQ(refusals.size(), c.refused.empty() ? 0u : 1u);
    // Compares only the beginning, because the text for a wrong digest goes on with the file's
    // size and its actual SHA-256.
    if (!c.refused.empty()) EXPECT_EQ(refusals[0].get<std::string>().rfind(c.refused, 0), 0u) << refusals[0];
    if (!c.started) {
      EXPECT_TRUE(started.empty());
      EXPECT_TRUE(shutdowns.empty());
      EXPECT_FALSE(fs::exists(marker));
      continue;
    }
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(log_fields(started[0]), json({{"ok", true}}));
    // The shutdown is asked for exactly once, and only after a start; the refused rows above
    // expect none.
    EXPECT_EQ(shutdowns, std::vector<std::string>{"update"});
    ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
    std::istringstream lines(read_file(marker));
    std::string pid, session;
    std::getline(lines, pid);
    std::getline(lines, session);
    // A process whose session id equals its own id leads that session, so it is detached from the
    // session of the process that started it.
    EXPECT_EQ(session, pid) << "a session of its own";
    // A descriptor made by dup2 is not closed on exec, so 57 would show up in this list unless the
    // start function keeps it from the child.
    for (std::string fd; std::getline(lines, fd);) EXPECT_NE(fd, "57");
  }
}


// The installer's copy is made only inside a folder no other account can change, and what
// starts is the copy that was hashed. A folder linked elsewhere, open to its group or to
// others, or another account's is refused with why, on the update's card too, and the
// download stays as it was; a copy whose name gets another file after its digest still
// starts as it was hashed.
TEST(ToolJobs, RunUpdateTrustsNoFolderAnotherAccountCanChange) {
  // Supplies a real second account whose id is not this user's. The last row's expected text is
  // built from that id.
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t other = nobody->pw_uid;
  enum class Updates { own, link_to_own, link_to_other, group_may_write, others_may_enter, other_owner };
  struct Case {
    const char* name;
    Updates updates;
    std::string why;  // after the folder's path; empty: the installer starts
  };
  const std::string link = "is a link, not a folder of this user's own";
  // Apart from the first row these are refusals, and the texts give the mode that was found. Group
  // write gives 0770, and a single execute bit for others gives 0701, which is already too much. A
  // link is refused even when it leads to a private folder of the same user.
  const std::vector<Case> cases = {
      {"this user's own 0700 folder, the copy's name given another file after its digest", Updates::own, ""},
      {"a link to a private folder of this user's", Updates::link_to_own, link},
      {"a link to another account's folder", Updates::link_to_other, link},
      {"a folder its group may write", Updates::group_may_write, "is open to other accounts (mode 0770); it must be 0700"},
      {"a folder others may enter", Updates::others_may_enter, "is open to other accounts (mode 0701); it must be 0700"},
      {"another account's 0700 folder", Updates::other_owner,
       "belongs to another account (user id " + std::to_string(other) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.updates == Updates::other_owner && ::geteuid() != 0) continue;  // only root can give a folder away
    Jobs jobs;
    const fs::path updates = jobs.app / "updates";
    TempDir elsewhere;
    // Follows the link where there is one, so the later listing looks into the folder that really
    // holds the download.
    fs::path holder = updates;  // where the download really is
    if (c.updates == Updates::link_to_own || c.updates == Updates::link_to_other) {
      // Jobs has already made this folder. It is still empty, so a plain remove is enough to free
      // the name for the link.
      fs::remove(updates);
      fs::create_symlink(elsewhere.path(), updates);
      holder = elsewhere.path();
      if (c.updates == Updates::link_to_other) {
        ASSERT_EQ(::chown(elsewhere.path().c_str(), other, other), 0);
        ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0755), 0);
      }
    }
    if (c.updates == Updates::group_may_write) ASSERT_EQ(::chmod(updates.c_str(), 0770), 0);
    if (c.updates == Updates::others_may_enter) ASSERT_EQ(::chmod(updates.c_str(), 0701), 0);
    if (c.updates == Updates::other_owner) ASSERT_EQ(::chown(updates.c_str(), other, other), 0);

    const fs::path marker = jobs.core.dir / "installer-ran";
    // Both programs do the same but write a different word, so the marker tells which of them ran.
    auto installer_writing = [&](const std::string& word) {
      return "#!/bin/sh\necho " + word + " > '" + marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" +
             marker.string() + "'\n";
    };
    const std::string signed_installer = installer_writing("signed");
    jobs.core.set_tool(quoted(R"({"done":true,"ok":true})"));
    jobs.offer(sha256_hex(signed_installer), signed_installer.size());
    ASSERT_TRUE(start_tool_job(jobs.host, "getupdate", "{}"));
    ASSERT_TRUE(jobs.wait_final("getupdate"));
    // Goes through the link where there is one, so the file lands in holder. The stub only reports
    // success and writes no file.
    write_file(installer_path(jobs.app.path()), signed_installer);
    fs::permissions(installer_path(jobs.app.path()), fs::perms::owner_all);

    std::vector<std::string> shutdowns;
    RunUpdateHooks hooks;
    // Takes whatever arguments run_update passes and hands them on unchanged. The exchange of the
    // file happens at the last moment before the start, when the digest has already been compared.
    hooks.start_installer = [&](const auto&... program) {
      // Another program puts a file of its own at the copy's name once it was hashed.
      std::error_code ec;
      for (fs::directory_iterator it(holder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path copy = it->path() / "Ombrik-Beta-Setup";
        // The copy lies in a subfolder of its own, so the download itself, a plain file in the
        // same place, is left out of the exchange.
        if (!fs::is_directory(it->path()) || !fs::exists(copy)) continue;
        // Removing the file and writing a new one gives the name another file, while a descriptor
        // that is already open still refers to the old one. Writing into the existing file would
        // have changed the hashed bytes themselves.
        fs::remove(copy);
        write_file(copy, installer_writing("swapped"));
        fs::permissions(copy, fs::perms::owner_all);
      }
      return platform::start_detached(program...);
    };
    hooks.begin_shutdown = [&](std::string_view why) { shutdowns.emplace_back(why); };
    const bool starts = c.why.empty();
    EXPECT_EQ(run_update(jobs.host, hooks), starts);
    if (starts) {
      EXPECT_TRUE(jobs.install_refusals().empty());
      EXPECT_EQ(shutdowns, std::vector<std::string>{"update"});
      ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
      // "swapped" here would mean that the start went by the name and not by the file that was
      // hashed.
      EXPECT_EQ(read_file(marker), "signed\n");
      continue;
    }
    // For the group row this gives "the installer cannot be copied: <folder> is open to other
    // accounts (mode 0770); it must be 0700". The path is the one under the app folder, not the
    // target of a link.
    const std::string why = "the installer cannot be copied: " + updates.string() + " " + c.why;
    EXPECT_EQ(jobs.install_refusals(), std::vector<json>{why});
    // The download had ended with ok true; the refusal replaces that status, so the card shows the
    // same text as the log.
    EXPECT_EQ(json::parse(jobs.status("getupdate")), json({{"done", true}, {"ok", false}, {"error", why}}));
    EXPECT_TRUE(shutdowns.empty());
    EXPECT_FALSE(fs::exists(marker));
    // Nothing made where the download is, and the download kept as it was.
    std::vector<std::string> names;
    // The download is the only entry, so the refusal came before a subfolder for the copy was
    // made.
    for (const auto& entry : fs::directory_iterator(holder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Ombrik-Beta-Setup"});
    EXPECT_EQ(read_file(installer_path(jobs.app.path())), signed_installer);
  }
}

// Only what the updater's own check offered, signed by the build's publisher key, is
// fetched and started: a page's address and digest, a check that offered nothing or nothing
// newer, an unsafe address, a build without a key, a missing or foreign signature, a signed
// manifest of another version (an old installer announced as new), digest, channel or file,
// and a file of another size or changed after its download are each refused with why.
TEST(ToolJobs, UpdatesComeOnlyFromTheCheckOffer) {
  // Says what the host holds as its key: the test signer's, nothing, or a text that is no key.
  enum class Key { build, none, unreadable };
  // Says how the signed manifest differs from a proper one. Apart from good, each value spoils one
  // thing, so the expected refusal can be traced to a single check.
  enum class Signed { good, none, other_key, tampered, old_version, other_digest, other_size, other_channel, other_file };
  struct Case {
    const char* name;
    std::string feed;                    // beta.json's update_url, or the Beta settings' with `page_feed`
    bool page_feed;
    std::optional<std::string> version;  // the check's offer (none: no check ran)
    bool available;
    std::string url;                     // the installer address the check gave
    Key key;
    Signed manifest;
    bool withdrawn;                      // a second check then offers nothing
    bool changed;                        // the file is changed after its download
    UpdateRefusal download_refused;      // the download's; empty: it ran
    UpdateRefusal install_refused;       // run_update's; empty: it started
  };
  // 17 bytes: ten for the first line and seven for the second.
  const std::string served = "#!/bin/sh\nexit 0\n";
  const std::string digest = sha256_hex(served);
  // Serves two kinds of row: as a digest that was signed but not offered, and as the real digest
  // of the file once an "x" was added to it.
  const std::string other_digest = sha256_hex(served + "x");
  const std::string newer = Jobs::newer_version();
  const std::string https = "https://updates.example/setup";
  const std::string feed = "https://updates.example/m.json";
  // An empty why means that the step went through; the checks below decide by that and not by the
  // code.
  const UpdateRefusal ran;
  const UpdateRefusal not_newer{"", "the offered version is not newer than this build (" +
                                        std::string(build_info::version) + ")"};
  const UpdateRefusal bad_address{"", "the installer's address must be https (http only to this machine)"};
  const UpdateRefusal no_download{"", "no download of this run ended ok"};
  const UpdateRefusal foreign{"signature", "the update's signature does not match the publisher key"};
  // The added "x" makes the file 18 bytes, so the text names 18 and the digest of the longer
  // content.
  const std::string changed_file = "the installer is not the signed one (" + std::to_string(served.size() + 1) +
                                   " bytes, SHA-256 " + other_digest + ")";
  const std::vector<Case> cases = {
      {"no check: the page's address and digest", feed, false, std::nullopt, false, https, Key::build, Signed::good,
       false, false, {"", "no update check of this run has answered"}, no_download},
      {"the check offered nothing (an older file:// installer)", "file:///srv/m.json", false, "0.0.1", false,
       "file:///srv/setup", Key::build, Signed::good, false, false, {"", "the last update check offers no update"},
       no_download},
      {"an older version said available", feed, false, "0.0.0", true, https, Key::build, Signed::good, false, false,
       not_newer, no_download},
      {"the running version", feed, false, build_info::version, true, https, Key::build, Signed::good, false, false,
       not_newer, no_download},
      {"a version that is no version", feed, false, "9.x", true, https, Key::build, Signed::good, false, false,
       not_newer, no_download},
      {"plain http to another host", feed, false, newer, true, "http://updates.example/setup", Key::build, Signed::good,
       false, false, bad_address, no_download},
      {"a user part hiding the host", feed, false, newer, true, "http://127.0.0.1:80@updates.example/setup", Key::build,
       Signed::good, false, false, bad_address, no_download},
      {"a local file from an https feed", feed, false, newer, true, "file:///bin/sh", Key::build, Signed::good, false,
       false, bad_address, no_download},
      {"a local feed written by a page", "file:///srv/m.json", true, newer, true, "file:///srv/setup", Key::build,
       Signed::good, false, false, {"", "no update check of this run has answered"}, no_download},
      {"a build without a key", feed, false, newer, true, https, Key::none, Signed::good, false, false,
       {"no_key", "this build has no publisher key, so it installs no update"}, no_download},
      {"a key that cannot be read", feed, false, newer, true, https, Key::unreadable, Signed::good, false, false,
       {"signature", "the publisher key is not a base64 Ed25519 public key"}, no_download},
      {"no signed manifest", feed, false, newer, true, https, Key::build, Signed::none, false, false,
       {"signature", "the update has no signed manifest"}, no_download},
      {"another key's signature", feed, false, newer, true, https, Key::build, Signed::other_key, false, false, foreign,
       no_download},
      {"a manifest changed after signing", feed, false, newer, true, https, Key::build, Signed::tampered, false, false,
       foreign, no_download},
      {"an old signed installer announced as newer", feed, false, newer, true, https, Key::build, Signed::old_version,
       false, false, {"manifest", "the signed manifest's version is 0.0.1, not the offered " + newer}, no_download},
      {"a signed digest that is not the offered one", feed, false, newer, true, https, Key::build,
       Signed::other_digest, false, false,
       {"manifest", "the signed manifest's sha256 is " + other_digest + ", not the offered " + digest}, no_download},
      {"another channel's manifest", feed, false, newer, true, https, Key::build, Signed::other_channel, false, false,
       {"manifest", "the signed manifest's channel is stable, not the offered beta"}, no_download},
      {"another file's manifest", feed, false, newer, true, https, Key::build, Signed::other_file, false, false,
       {"manifest", "the signed manifest's file is uninstall, not the offered setup"}, no_download},
      {"a file of another size than signed", feed, false, newer, true, https, Key::build, Signed::other_size, false,
       false, ran,
       {"file", "the installer is not the signed one (" + std::to_string(served.size()) + " bytes, SHA-256 " + digest +
                    ")"}},
      {"a file changed after its download", feed, false, newer, true, https, Key::build, Signed::good, false, true, ran,
       {"file", changed_file}},
      {"a later check withdrew the offer", feed, false, newer, true, https, Key::build, Signed::good, true, false, ran,
       {"", "the last update check no longer offers this download"}},
      {"a local file from the installer's local feed", "file:///srv/m.json", false, newer, true, "file:///srv/setup",
       Key::build, Signed::good, false, false, ran, ran},
      {"http to this machine", feed, false, newer, true, "http://127.0.0.1:8089/setup", Key::build, Signed::good, false,
       false, ran, ran},
      {"https, signed by the publisher", feed, false, newer, true, https, Key::build, Signed::good, false, false, ran,
       ran},
  };
  const TestSigner stranger;
  // The refused field is added only when the refusal has a code, so refusals without one must
  // leave the field out and not send it empty.
  auto status_of = [](const UpdateRefusal& r) {
    json status = {{"done", true}, {"ok", false}, {"error", r.why}};
    if (!r.code.empty()) status["refused"] = r.code;
    return status;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    const fs::path dir = jobs.core.dir.path();
    // The stub copies this file to the place named by --out, which makes the download's bytes
    // known in advance.
    write_file(dir / "served", served);
    // check-update prints the answer file; get-update keeps its words and serves the file.
    jobs.core.set_tool("if [ \"$2\" = check-update ]; then cat '" + (dir / "answer").string() + "'; fi\n"
                       "if [ \"$2\" = get-update ]; then printf '%s\\n' \"$@\" > '" + (dir / "get").string() + "'\n"
                       "  for a; do case \"$a\" in --out=*) out=\"${a#--out=}\";; esac; done\n"
                       "  mkdir -p \"$(dirname \"$out\")\" && cp '" + (dir / "served").string() + "' \"$out\"\n"
                       "  echo '{\"done\":true,\"ok\":true}'\nfi\n");
    if (c.page_feed) {
      write_file(jobs.app / "settings/settings.json", json{{"beta", {{"update_url", c.feed}}}}.dump());
      invalidate_settings_cache();
    } else {
      jobs.beta = {{"update_url", c.feed}};
    }
    if (c.key == Key::none) jobs.host.publisher_key.clear();
    if (c.key == Key::unreadable) jobs.host.publisher_key = "not a key";
    const std::string version = c.version.value_or(newer);
    // Each argument is switched by one kind of manifest, so at most one field differs from the
    // offer. For other_size the signed size is 18 while the file has 17 bytes.
    std::string manifest = manifest_text(
        c.manifest == Signed::old_version ? "0.0.1" : version, c.manifest == Signed::other_digest ? other_digest : digest,
        served.size() + (c.manifest == Signed::other_size ? 1 : 0), c.manifest == Signed::other_file ? "uninstall" : "setup",
        c.manifest == Signed::other_channel ? "stable" : "beta");
    // The stranger's signature is a proper one over the same text, so only the key tells it from
    // the publisher's.
    std::string signature = (c.manifest == Signed::other_key ? stranger : jobs.publisher).sign(manifest);
    // Replaces the text after it was signed, so the signature belongs to the earlier bytes. The
    // mismatch is expected to be reported before the different version in it is looked at.
    if (c.manifest == Signed::tampered) manifest = manifest_text("0.0.1", digest, served.size());
    if (c.manifest == Signed::none) manifest.clear(), signature.clear();
    // Writes the answer that the stub will print and runs a whole update job, so the offer reaches
    // the state the same way as in the shell. It is called again later to withdraw the offer.
    auto check = [&](bool available, const std::string& offered) {
      json answer = {{"done", true}, {"ok", true}, {"available", available}, {"version", offered},
                     {"url", c.url}, {"sha256", digest}};
      // Both fields are left out when there is no manifest, as a feed without a signature would
      // do.
      if (!manifest.empty()) answer["manifest"] = manifest;
      if (!signature.empty()) answer["manifest_signature"] = signature;
      write_file(dir / "answer", answer.dump() + "\n");
      if (c.page_feed) {
        // The check itself is refused: no feed that a page named is read.
        EXPECT_FALSE(start_tool_job(jobs.host, "update", "{}"));
        EXPECT_EQ(json::parse(jobs.status("update"))["error"],
                  "update_url of the Beta settings: an address must be https:// (http:// only to this machine)");
        return;
      }
      ASSERT_TRUE(start_tool_job(jobs.host, "update", "{}"));
      ASSERT_TRUE(jobs.wait_final("update"));
    };
    // Without a version no check runs, and the download then has no offer to go by.
    if (c.version) check(c.available, *c.version);

    // The page names a program of its own; it is never read.
    const json page = {{"url", "file:///bin/sh"}, {"sha256", sha256_hex("page")}};
    const bool fetched = c.download_refused.why.empty();
    // A refused download returns false but still leaves a final status, so the wait below ends for
    // both outcomes.
    EXPECT_EQ(start_tool_job(jobs.host, "getupdate", page.dump()), fetched);
    ASSERT_TRUE(jobs.wait_final("getupdate"));
    if (fetched) {
      EXPECT_EQ(json::parse(jobs.status("getupdate"))["ok"], true);
      const std::vector<std::string> words = recorded_lines(dir / "get");
      ASSERT_GE(words.size(), 4u);
      // The stub's words are "tool", "get-update", the address and the digest, hence places 2 and
      // 3. Both must come from the check's answer and not from the page's options.
      EXPECT_EQ(words[2], "--url=" + c.url);
      EXPECT_EQ(words[3], "--sha256=" + digest);
    } else {
      // The download's status and its log entry carry the same reason, and without the stub's
      // record of words no fetch was begun.
      EXPECT_EQ(json::parse(jobs.status("getupdate")), status_of(c.download_refused));
      EXPECT_FALSE(fs::exists(dir / "get"));
      EXPECT_EQ(log_fields(log_events(jobs.app.path(), "update_download_refused").at(0)),
                json({{"kind", "getupdate"}, {"why", c.download_refused.why}}));
      // A file left from elsewhere is not run either.
      write_file(installer_path(jobs.app.path()), served);
    }
    // Changes the file between the end of the download and the start, so the digest has to be
    // taken again at the start and not remembered from the download.
    if (c.changed) write_file(installer_path(jobs.app.path()), served + "x");
    // The file and the finished download stay as they are; only the newest check no longer offers
    // them, and that alone must stop the start.
    if (c.withdrawn) check(false, newer);

    std::vector<fs::path> started;
    std::string started_bytes;
    RunUpdateHooks hooks;
    // Records what would be started and returns 1 as a process id, so no program is run.
    hooks.start_installer = [&](int fd, const fs::path& p) -> Result<uint32_t> {
      started.push_back(p);
      char buf[256];
      // pread takes its offset from the bytes collected so far and leaves the descriptor's own
      // position alone. For the 17-byte script the first read returns 17 and the second 0, which
      // ends the loop.
      for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(started_bytes.size()))) > 0;) {
        started_bytes.append(buf, static_cast<size_t>(n));
      }
      return 1u;
    };
    hooks.begin_shutdown = [](std::string_view) {};
    const bool installs = c.install_refused.why.empty();
    EXPECT_EQ(run_update(jobs.host, hooks), installs);
    EXPECT_EQ(jobs.install_refusals(), installs ? std::vector<json>{} : std::vector<json>{c.install_refused.why});
    if (!installs) {
      EXPECT_TRUE(started.empty());
      // The page learns why from the download's status, and no copy is left.
      EXPECT_EQ(json::parse(jobs.status("getupdate")), status_of(fetched ? c.install_refused : c.download_refused));
      // The one entry left is the installer file itself, so a folder made for the copy has been
      // removed again.
      EXPECT_EQ(std::distance(fs::directory_iterator(jobs.app / "updates"), fs::directory_iterator()), 1);
      continue;
    }
    // What starts is the checked copy, alone in a folder of its own that no one else may enter.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].filename(), "Ombrik-Beta-Setup");
    EXPECT_NE(started[0].parent_path(), installer_path(jobs.app.path()).parent_path());
    EXPECT_EQ(started_bytes, served);
    // owner_all is mode 0700, which leaves the group and others without a right to enter.
    EXPECT_EQ(fs::status(started[0].parent_path()).permissions(), fs::perms::owner_all);
  }
}

// No real time passes in the loop's waits: it calls the test's sleep function, which records each
// wait and lets the stub reach the state that the next poll should find. The stubs are real
// processes, so the function waits for them where the outcome depends on their output.
TEST(PackLoops, LogoLoopOnAFakeClock) {
  const std::string ok = R"({"done":true,"ok":true,"count":10,"changed":true})";
  const std::string failed = R"({"done":true,"ok":false,"error":"the manifest cannot be read","retry":true})";
  const std::string downloading = R"({"stage":"download","pct":0})";
  struct Case {
    const char* name;
    std::string address;             // OMBRIK_LOGO_PACK_URL
    std::vector<std::string> lines;  // the last line of each job in turn
    std::string waits_with;          // a job past the list prints this, then waits for the test
    int release_at;                  // the poll at which the test lets it go on (0: never)
    bool page_job;                   // a page started the waiting job before the loop
    int rounds;                      // the loop is stopped at this 300 s wait
    int jobs;                        // tool runs
    int retries;                     // 300 s waits taken
  };
  // A round count of 9 is never reached by the rows that end by themselves; it only keeps a faulty
  // loop from running for ever. The row still running at 60 seconds stops at its second long wait,
  // with two long waits taken but only one job started.
  const std::vector<Case> cases = {
      {"no address", " \t", {}, downloading, 0, false, 9, 0, 0},
      {"installed", "file:///p.json", {ok}, downloading, 0, false, 9, 1, 0},
      {"no retry, written without blanks", "file:///p.json",
       {R"({"done":true,"ok":false,"error":"this core cannot download packs","retry":false})"}, downloading, 0, false,
       9, 1, 0},
      {"a progress line saying done false is watched on", "file:///p.json", {},
       R"({"stage":"download","pct":50,"done":false})", 2, false, 9, 1, 0},
      {"a failure, 300 s, then success", "file:///p.json", {failed, ok}, downloading, 0, false, 9, 2, 1},
      {"still running at 60 s: watched, not doubled", "file:///p.json", {}, downloading, 0, false, 2, 1, 2},
      {"a page's job is watched", "file:///p.json", {}, downloading, 1, true, 9, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    jobs.env["OMBRIK_LOGO_PACK_URL"] = c.address;
    const std::string counter = (jobs.core.dir / "n").string();
    // Each run reads the number and then stores one more, so the first run sees 0, the second 1,
    // and the file ends up holding the count of runs. A missing file counts as 0.
    std::string script = "n=$(cat '" + counter + "' 2>/dev/null || echo 0)\necho $((n + 1)) > '" + counter + "'\n";
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Run number i prints the i-th line and exits, so the list gives the outcomes in the order
      // of the jobs.
      script += "[ \"$n\" = " + std::to_string(i) + " ] && { echo '" + c.lines[i] + "'; exit 0; }\n";
    }
    // Runs past the end of the list show a progress line, hang until released and then succeed.
    script += quoted(c.waits_with) + jobs.wait_for_go() + quoted(ok);
    jobs.core.set_tool(script);
    auto runs = [&] {
      const std::string n = read_file(counter);
      return n.empty() ? 0 : std::stoi(n);
    };
    if (c.page_job) {
      ASSERT_TRUE(start_tool_job(jobs.host, "logo", "{}"));
      // The loop must find this job running when it begins, so the test waits for its first line
      // before it goes on.
      ASSERT_TRUE(wait_until([&] { return jobs.status("logo") == c.waits_with; }));
    }
    // True for the one row whose job is expected to run but has neither a ready line nor a poll
    // that releases it.
    const bool never_ends = c.jobs > 0 && c.lines.empty() && c.release_at == 0;
    std::vector<milliseconds> slept;
    int polls = 0;
    int retries = 0;
    const PackSleep sleep = [&](std::stop_token, milliseconds d) {
      slept.push_back(d);
      // The length of the wait tells the two kinds apart. Returning false ends the loop, which
      // happens at the long wait whose number equals rounds.
      if (d == kLogoRetry) return ++retries < c.rounds;
      ++polls;
      // Here the polls return at once, as no later state of the job is waited for.
      if (never_ends) return true;
      // With release_at 2 the first poll only waits for the progress line, so the loop sees a
      // status with done false and must keep watching. The second poll releases the stub and waits
      // for its last line.
      if (polls == c.release_at) jobs.release();
      // A poll finds the job's next line once the real tool printed it.
      if (polls < c.release_at) {
        EXPECT_TRUE(wait_until([&] { return jobs.status("logo") == c.waits_with; }));
      } else {
        EXPECT_TRUE(wait_until([&] { return final_status(jobs.status("logo")).has_value(); }));
      }
      return true;
    };
    // Runs on the test's own thread and returns when the loop is finished or a long wait gives
    // false.
    logo_pack_thread(std::stop_token(), jobs.host, sleep);

    EXPECT_EQ(retries, c.retries);
    if (never_ends) {
      // Its job may not have run its first line yet; each start gave it a watcher.
      const auto names = jobs.threads.running();
      // Counts watcher threads instead of runs. One thread after two rounds shows that the second
      // round watched the old job and did not start another.
      EXPECT_EQ(std::count(names.begin(), names.end(), "tool_job_logo"), c.jobs);
    } else {
      EXPECT_EQ(runs(), c.jobs);
    }
    const auto skipped = log_events(jobs.app.path(), "logo_pack_skipped");
    // The address of that row is only blanks, which counts as none: one log entry, no job and not
    // a single wait.
    if (c.jobs == 0) {
      ASSERT_EQ(skipped.size(), 1u);
      EXPECT_EQ(log_fields(skipped[0]), json({{"why", "no url"}, {"when", "start"}}));
      EXPECT_TRUE(slept.empty());
    } else {
      EXPECT_TRUE(skipped.empty());
    }
    if (never_ends) {
      // Each round polls 120 times, 0.5 s apart, then waits 300 s.
      EXPECT_EQ(std::count(slept.begin(), slept.end(), kLogoPoll), c.rounds * kLogoPolls);
      EXPECT_TRUE(tool_job_running(jobs.status("logo")));
      // Ends the hanging stub while its folder still exists, and shows that the job watched so
      // long can still finish properly.
      jobs.release();
      EXPECT_TRUE(jobs.wait_final("logo"));
    }
  }
}

// One round asks voices-feed for the manifest, hands it to voices-auto as a word, and logs a
// shortened form of the answer.
TEST(PackLoops, VoicesLoopAsksTheFeedThenWhetherToFetch) {
  struct Case {
    const char* name;
    std::string feed;       // the voices-feed answer
    std::string answer;     // the voices-auto answer
    std::string manifest;   // the --manifest word's value
    json logged;
  };
  // The logged word keeps only letters, digits and underscores and is cut at 24. "no network!"
  // becomes "nonetwork", and the long text loses its hyphen and ends after "_uvw": 20 letters, the
  // underscore and three more. An ok that is not a boolean, such as "yes", is logged as false. The
  // manifest is written out anew, so "b" comes before "voices", and one that is an array leaves
  // the word without a value.
  const std::vector<Case> cases = {
      {"up to date", R"({"ok":true,"manifest":{"voices":[],"b":1}})", R"({"ok":true,"skipped":"up_to_date"})",
       R"({"b":1,"voices":[]})", {{"ok", true}, {"what", "up_to_date"}}},
      {"two words with a blank and a mark", R"({"ok":true,"manifest":[1]})", R"({"ok":false,"error":"no network!"})",
       "", {{"ok", false}, {"what", "nonetwork"}}},
      {"cut at 24", R"({"ok":false})", R"({"ok":"yes","error":"abcdefghij-klmnopqrst_uvwxyz0123456789"})", "",
       {{"ok", false}, {"what", "abcdefghijklmnopqrst_uvw"}}},
      {"a skipped that is not text gives the error", "no answer", R"({"ok":true,"skipped":3,"error":"Sp\u00e4t"})",
       "", {{"ok", true}, {"what", "Spt"}}},
      {"no answer line", "[]", "nothing", "", {{"ok", false}, {"what", "no_answer"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs jobs;
    // The third word names the request, after "tool" and "updater". Only the voices-auto branch
    // records its words, so the record checked below holds that one call.
    jobs.core.set_tool("case \"$3\" in\n voices-feed) " + quoted(c.feed) + " ;;\n voices-auto) " +
                       jobs.core.record() + quoted(c.answer) + " ;;\nesac");
    std::vector<milliseconds> slept;
    const PackSleep sleep = [&](std::stop_token, milliseconds d) {
      slept.push_back(d);
      // The first wait returns true and lets one round run; the second returns false and ends the
      // loop. Hence exactly two waits and one log entry.
      return slept.size() < 2;  // stopped at the half-hour wait
    };
    voices_auto_loop(std::stop_token(), jobs.app.path(), 1700000000, jobs.log, jobs.core.place, sleep);
    EXPECT_EQ(slept, (std::vector<milliseconds>{kVoicesFirstWait, kVoicesEvery}));
    const std::string app = "--app-dir=" + jobs.app.path().string();
    EXPECT_EQ(recorded_lines(jobs.core.calls()),
              (std::vector<std::string>{"tool", "updater", "voices-auto", app, "--since=1700000000",
                                        "--manifest=" + c.manifest}));
    const auto logged = log_events(jobs.app.path(), "voices_auto");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(log_fields(logged[0]), c.logged);
  }
}

// A failed round must be logged and followed by another, not end the loop.
TEST(PackLoops, VoicesLoopGoesOnAfterAFailure) {
  Jobs jobs;
  const fs::path n = jobs.core.dir / "n";
  // The file n remembers that voices-auto has run once. The first call creates it, answers
  // "offline" and exits with 1; the second finds it and answers "up_to_date". The feed request is
  // handled before that, so it does not use up the failure.
  jobs.core.set_tool("[ \"$3\" = voices-feed ] && { echo '{\"ok\":true}'; exit 0; }\n[ -e '" + n.string() +
                     "' ] && { echo '{\"ok\":true,\"skipped\":\"up_to_date\"}'; exit 0; }\ntouch '" + n.string() +
                     "'\necho '{\"ok\":false,\"error\":\"offline\"}'\nexit 1");
  int waits = 0;
  // The first two waits return true and the third false, which gives two rounds and so two log
  // entries.
  voices_auto_loop(std::stop_token(), jobs.app.path(), 1, jobs.log, jobs.core.place,
                   [&](std::stop_token, milliseconds) { return ++waits < 3; });
  std::vector<json> lines;
  for (const auto& l : log_events(jobs.app.path(), "voices_auto")) lines.push_back(log_fields(l));
  EXPECT_EQ(lines, (std::vector<json>{{{"ok", false}, {"what", "offline"}}, {{"ok", true}, {"what", "up_to_date"}}}));
}

// The loop runs on a thread of its own, as the test has to ask for the stop while the call is
// hanging.
TEST(PackLoops, AStopEndsAHungVoicesCall) {
  Jobs jobs;
  const fs::path pid_file = jobs.core.dir / "pid";
  // exec keeps the process id, so the written number is that of the sleep. The rename makes the
  // file appear only once it is complete, so the number can be read as soon as the file exists.
  jobs.core.set_tool("echo $$ > '" + pid_file.string() + ".tmp'\nmv '" + pid_file.string() + ".tmp' '" +
                     pid_file.string() + "'\nexec sleep 600");
  std::stop_source stop;
  std::atomic<bool> returned{false};
  std::thread loop([&] {
    voices_auto_loop(stop.get_token(), jobs.app.path(), 1, jobs.log, jobs.core.place,
                     [](std::stop_token s, milliseconds) { return !s.stop_requested(); });
    returned = true;
  });
  ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file); }));
  const uint32_t pid = static_cast<uint32_t>(std::stoul(read_file(pid_file)));
  EXPECT_FALSE(returned.load());
  // The stub would sleep for 600 seconds, so a return within the 60 allowed below can only come
  // from the stop reaching the call itself.
  stop.request_stop();
  EXPECT_TRUE(wait_until([&] { return returned.load(); }, seconds(60)));
  loop.join();
  EXPECT_TRUE(wait_until([&] { return !platform::process_alive(pid); }));
  // A call cut short by the stop is no result, so it must not be logged as a failed round.
  EXPECT_TRUE(log_events(jobs.app.path(), "voices_auto").empty());
}
