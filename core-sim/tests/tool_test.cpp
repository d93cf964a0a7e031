// The tool entry's answers, as the shell's tool calls read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QLockFile>
#include <QString>

#include "support.h"
#include "tool.h"
#include "tool_table.h"

using core_sim::json;

TEST(Tool, AnswersForEveryCallTheShellMakes) {
  struct Case {
    std::vector<std::string> words;
    const char* answer;  // the whole answer, or nullptr to check only ok/error
    bool ok;
    const char* error;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"updater", "startup", "--app-dir=/x", "--current=0.0.167", "--busy=", "--exe=/x/ombrik", "--defaults={}", "--args={}"},
       R"({"applying":false,"error":"","ok":true,"restored":false})", true, nullptr, 0},
      {{"updater", "on-close", "--app-dir=/x"}, R"({"ok":true,"starting":false})", true, nullptr, 0},
      {{"logo-pack", "--manifest=", "--dest=/x/logos", "--state=/x/run/logo_pack.json"},
       R"({"done":true,"error":"no address","ok":false,"pct":0,"retry":false,"stage":"done"})", false, nullptr, 1},
      {{"logo-pack", "--manifest=  ", "--dest=/x"}, nullptr, false, "no address", 1},
      {{"logo-pack", "--manifest=https://example.invalid/pack.json", "--dest=/x"},
       R"({"done":true,"error":"this core cannot download packs","ok":false,"pct":0,"retry":false,"stage":"done"})",
       false, nullptr, 1},
      {{"updater", "voices-feed", "--app-dir=/x"}, nullptr, true, nullptr, 0},
      {{"updater", "voices-auto", "--app-dir=/x", "--since=1", "--manifest="},
       R"({"ok":true,"skipped":"up_to_date"})", true, nullptr, 0},
      {{"check-update", "--manifest=", "--current=0.0.167"}, nullptr, false, "no address", 1},
      {{"check-update", "--manifest=https://example.invalid/m.json"}, nullptr, false,
       "this core cannot download updates", 1},
      {{"updater", "rollout"}, nullptr, false, "unknown", 1},
      {{"heartrate", "token-steal"}, nullptr, false, "unknown", 1},
      {{"engineer", "flags", "--app-dir=/x"}, nullptr, false, "unknown", 1},
      {{}, nullptr, false, "bad_call", 2},
      {{"updater", "startup", "extra"}, nullptr, false, "bad_call", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    int reads = 0;
    const auto out = core_sim::run_tool(c.words, [&] {
      ++reads;
      return std::string("{}");
    });
    if (c.answer) EXPECT_EQ(out.answer, json::parse(c.answer));
    EXPECT_EQ(out.answer["ok"], c.ok);
    if (c.error) EXPECT_EQ(out.answer["error"], c.error);
    if (!c.ok) EXPECT_TRUE(out.answer["error"].is_string());
    EXPECT_EQ(out.exit_code, c.exit_code);
    EXPECT_EQ(reads, 0);  // none of these takes a request on standard input
  }
}

TEST(Tool, SplitsRoleOperationAndOptions) {
  const auto call = core_sim::parse_tool_call({"updater", "--args={\"a\":\"b=c\"}", "startup", "--busy="});
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->role, "updater");
  EXPECT_EQ(call->op, "startup");
  EXPECT_EQ(call->options.at("args"), "{\"a\":\"b=c\"}");
  EXPECT_EQ(call->options.at("busy"), "");
  EXPECT_FALSE(core_sim::parse_tool_call({"--=x"}).ok());
}

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  json answer;
  std::vector<json> progress;
};

ToolRun run(const std::vector<std::string>& words, const std::string& request = "") {
  ToolRun r;
  core_sim::ToolIo io{[&](const json& line) { r.progress.push_back(line); }};
  r.answer = core_sim::run_tool(words, [&] { return request; }, io).answer;
  return r;
}

std::string file_url(const fs::path& p) { return "file://" + p.string(); }

// A pack folder: the logo files and a manifest listing them with their digests (or
// with the digests given).
fs::path write_pack(const fs::path& dir, const std::map<std::string, std::string>& files,
                    const std::map<std::string, std::string>& digests = {}) {
  json logos = json::array();
  for (const auto& [name, bytes] : files) {
    test::write_text(dir / name, bytes);
    const auto d = digests.find(name);
    logos.push_back({{"file", name}, {"sha256", d != digests.end() ? d->second : core_sim::sha256_hex(bytes)}});
  }
  test::write_text(dir / "manifest.json", json{{"logos", logos}}.dump());
  return dir / "manifest.json";
}

}  // namespace

TEST(ToolLogoPack, InstallsAChangedPackAndReportsAnUnchangedOne) {
  test::TempDir t;
  const fs::path dest = t.path() / "logos";
  const fs::path state = t.path() / "run/logo_pack.json";
  auto install = [&](const fs::path& manifest) {
    return run({"logo-pack", "--manifest= " + file_url(manifest) + " ", "--dest=" + dest.string(),
                "--state=" + state.string()});
  };
  const std::string a = "<svg xmlns='http://www.w3.org/2000/svg'><circle r='3'/></svg>";
  const std::string b = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='3'/></svg>";
  const fs::path manifest = write_pack(t.path() / "pack", {{"aurel.svg", a}, {"brava.svg", b}});

  struct Step {
    const char* name;
    std::function<void()> before;
    bool changed;
  };
  const std::vector<Step> steps = {
      {"first install", [] {}, true},
      {"the same pack again", [] {}, false},
      {"a logo removed from the folder", [&] { fs::remove(dest / "brava.svg"); }, true},
      {"a logo of the pack changed", [&] { write_pack(t.path() / "pack", {{"aurel.svg", b}, {"brava.svg", b}}); },
       true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const ToolRun r = install(manifest);
    EXPECT_EQ(r.answer["ok"], true) << r.answer;
    EXPECT_EQ(r.answer["count"], 2);
    EXPECT_EQ(r.answer["changed"], step.changed);
    EXPECT_EQ(r.answer["done"], true);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.front()["stage"], "download");
    EXPECT_EQ(r.progress.back()["stage"], "install");
    EXPECT_EQ(test::read_text(dest / "brava.svg"), b);
  }
}

TEST(ToolLogoPack, RefusesAPackThatDoesNotCheckOut) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> pack;  // the manifest
    const char* error;
    bool retry;
  };
  const std::vector<Case> cases = {
      {"a digest mismatch",
       [](const fs::path& dir) {
         return write_pack(dir, {{"aurel.svg", "<svg/>"}, {"brava.svg", "<svg></svg>"}},
                           {{"brava.svg", core_sim::sha256_hex("something else")}});
       },
       "checksum", true},
      {"no manifest yet", [](const fs::path& dir) { return dir / "missing.json"; }, "the manifest cannot be read",
       true},
      {"a file name leaving the folder",
       [](const fs::path& dir) {
         test::write_text(dir / "manifest.json",
                          json{{"logos", {{{"file", "../x.svg"}, {"sha256", core_sim::sha256_hex("")}}}}}.dump());
         return dir / "manifest.json";
       },
       "the manifest lists a bad entry", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    const fs::path dest = t.path() / "logos";
    const ToolRun r = run({"logo-pack", "--manifest=" + file_url(c.pack(t.path() / "pack")), "--dest=" + dest.string(),
                       "--state=" + (t.path() / "state.json").string()});
    EXPECT_EQ(r.answer["ok"], false);
    EXPECT_EQ(r.answer["error"], c.error);
    EXPECT_EQ(r.answer["retry"], c.retry);
    EXPECT_FALSE(fs::exists(dest / "aurel.svg")) << "nothing is installed from a pack that fails a check";
    EXPECT_FALSE(fs::exists(t.path() / "state.json"));
  }
}

// The voice-pack row of the chat settings shows each line as it comes: the language
// installing (`lang`, `n` of `m`, `try`), then the voice names, `changed` only when this
// job installed them, and `busy` while another job holds the pack.
TEST(ToolVoicePack, GoesThroughTheLanguagesOnceAndIsBusyBesideAnotherJob) {
  test::TempDir t;
  const fs::path state = t.path() / "run/voice_pack.json";
  const json names = {"Spanish (Mexico)", "Spanish (Spain)", "English (United States)"};
  QLockFile other(QString::fromStdString(state.string() + ".lock"));
  struct Step {
    const char* name;
    std::function<void()> before;
    std::vector<json> progress;
    json answer;
  };
  const json check = {{"stage", "check"}, {"pct", 0}};
  const auto install = [](const char* lang, int n, int pct) {
    return json{{"stage", "install"}, {"pct", pct}, {"lang", lang}, {"n", n}, {"m", 3}, {"try", 1}};
  };
  const std::vector<Step> steps = {
      {"first install", [] {}, {check, install("es-MX", 1, 10), install("es-ES", 2, 38), install("en-US", 3, 66)},
       {{"done", true}, {"ok", true}, {"stage", "done"}, {"pct", 100}, {"changed", true}, {"voices", names}}},
      {"already installed", [] {}, {check},
       {{"done", true}, {"ok", true}, {"stage", "done"}, {"pct", 100}, {"changed", false}, {"voices", names}}},
      {"another job holds the pack", [&] { ASSERT_TRUE(other.tryLock(0)); }, {},
       {{"done", true}, {"ok", false}, {"stage", "done"}, {"pct", 100}, {"busy", true},
        {"error", "an install is already running"}}},
      {"the other job ended", [&] { other.unlock(); }, {check},
       {{"done", true}, {"ok", true}, {"stage", "done"}, {"pct", 100}, {"changed", false}, {"voices", names}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const ToolRun r = run({"voice-pack", "--state=" + state.string()});
    EXPECT_EQ(r.answer, step.answer);
    EXPECT_EQ(r.progress, step.progress);
  }
}

// A key of `type` made for one test, written as a PEM private key to `file`; its raw public
// key.
std::string write_new_key(int type, const fs::path& file) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(type, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) return {};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(file.c_str(), "w"), &BIO_free);
  if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  std::string raw(32, '\0');
  size_t size = raw.size();
  EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
  return raw;
}

// Whether `signature_base64` is the Ed25519 signature of `text` by the raw public key, as the
// shell checks it.
bool signed_by(const std::string& public_key, const std::string& text, const std::string& signature_base64) {
  unsigned char sig[96];
  const int sig_size = EVP_DecodeBlock(sig, reinterpret_cast<const unsigned char*>(signature_base64.data()),
                                       static_cast<int>(signature_base64.size()));
  if (public_key.size() != 32 || sig_size < 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(public_key.data()), 32);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestVerify(ctx, sig, 64, reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

// The stand-in signs its demo installer's manifest with the private key it is given, and
// with none of its own: the feed it writes is what its check passes on, and the signature
// holds for the manifest's text alone. Without a usable Ed25519 key it writes nothing.
TEST(ToolUpdate, SignsTheDemoManifestOnlyWithTheKeyItIsGiven) {
  test::TempDir t;
  test::write_text(t.path() / "Ombrik-Beta-Setup", "#!/bin/sh\n");
  const fs::path good = t.path() / "keys/publisher.pem";
  fs::create_directories(good.parent_path());
  const std::string public_key = write_new_key(EVP_PKEY_ED25519, good);
  ASSERT_EQ(public_key.size(), 32u);
  const fs::path x25519 = t.path() / "keys/x25519.pem";
  ASSERT_FALSE(write_new_key(EVP_PKEY_X25519, x25519).empty());
  test::write_text(t.path() / "keys/garbage.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  struct Case {
    const char* what;
    std::vector<std::string> key;  // the --key word, if any
    std::string error;             // empty: it signs
  };
  const std::string pem = " is not an Ed25519 private key (PEM)";
  const std::vector<Case> cases = {
      {"no key", {},
       "--key is needed: the Ed25519 private key (PEM) to sign with, such as the build's "
       "update-key/update-signing-key.pem"},
      {"an empty key", {"--key="},
       "--key is needed: the Ed25519 private key (PEM) to sign with, such as the build's "
       "update-key/update-signing-key.pem"},
      {"a missing file", {"--key=" + (t.path() / "keys/none.pem").string()},
       "the key " + (t.path() / "keys/none.pem").string() + " cannot be read"},
      {"no key in the file", {"--key=" + (t.path() / "keys/garbage.pem").string()},
       "the key " + (t.path() / "keys/garbage.pem").string() + pem},
      {"a key of another kind", {"--key=" + x25519.string()}, "the key " + x25519.string() + pem},
      {"an Ed25519 key", {"--key=" + good.string()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path feed = t.path() / "feed/m.json";
    fs::remove(feed);
    std::vector<std::string> words = {"sign-update", "--file=" + (t.path() / "Ombrik-Beta-Setup").string(),
                                      "--version=0.0.170", "--out=" + feed.string()};
    words.insert(words.end(), c.key.begin(), c.key.end());
    const ToolRun signed_feed = run(words);
    if (!c.error.empty()) {
      EXPECT_EQ(signed_feed.answer["ok"], false);
      EXPECT_EQ(signed_feed.answer["error"], c.error);
      EXPECT_FALSE(fs::exists(feed));
      continue;
    }
    ASSERT_EQ(signed_feed.answer["ok"], true) << signed_feed.answer;
    const ToolRun check = run({"check-update", "--manifest=" + file_url(feed), "--current=0.0.167"});
    EXPECT_EQ(check.answer["url"], file_url(t.path() / "Ombrik-Beta-Setup"));
    const std::string manifest = check.answer.value("manifest", "");
    EXPECT_EQ(json::parse(manifest), json({{"channel", "beta"}, {"file", "Ombrik-Beta-Setup"},
                                           {"sha256", core_sim::sha256_hex("#!/bin/sh\n")}, {"size", 10},
                                           {"version", "0.0.170"}}));
    const std::string signature = check.answer.value("manifest_signature", "");
    EXPECT_TRUE(signed_by(public_key, manifest, signature));
    EXPECT_FALSE(signed_by(public_key, manifest + " ", signature));
  }
}

TEST(ToolUpdate, ChecksTheManifestAndDownloadsInSteps) {
  test::TempDir t;
  const std::string setup(5000, 'x');
  test::write_text(t.path() / "setup", setup);
  const std::string digest = core_sim::sha256_hex(setup);
  test::write_text(t.path() / "m.json", json{{"version", "0.0.170"},
                                             {"url", file_url(t.path() / "setup")},
                                             {"sha256", digest},
                                             {"manifest", "{}"},
                                             {"manifest_signature", "c2lnbmVk"}}
                                            .dump());
  const ToolRun check = run({"check-update", "--manifest=" + file_url(t.path() / "m.json"), "--current=0.0.167"});
  EXPECT_EQ(check.answer["available"], true);
  EXPECT_EQ(check.answer["sha256"], digest);
  EXPECT_EQ(check.answer["manifest"], "{}");
  EXPECT_EQ(check.answer["manifest_signature"], "c2lnbmVk");
  EXPECT_EQ(run({"check-update", "--manifest=" + file_url(t.path() / "m.json"), "--current=0.1"}).answer["available"],
            false);

  const fs::path out = t.path() / "updates/Ombrik-Beta-Setup";
  const ToolRun bad = run({"get-update", "--url=" + file_url(t.path() / "setup"), "--sha256=" + std::string(64, '0'),
                       "--out=" + out.string()});
  EXPECT_EQ(bad.answer["error"], "checksum");
  EXPECT_FALSE(fs::exists(out));

  const ToolRun good = run({"get-update", "--url=" + file_url(t.path() / "setup"), "--sha256=" + digest,
                        "--out=" + out.string()});
  EXPECT_EQ(good.answer["ok"], true) << good.answer;
  EXPECT_EQ(test::read_text(out), setup);
  EXPECT_NE(fs::status(out).permissions() & fs::perms::owner_exec, fs::perms::none);
  std::vector<int> pcts;
  for (const json& p : good.progress) {
    if (p["stage"] == "download") pcts.push_back(p["pct"].get<int>());
  }
  EXPECT_GE(pcts.size(), 5u);
  EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
  EXPECT_EQ(pcts.back(), 100);
}

TEST(ToolReport, SavesARedactedReportAndRefusesTheSixthInAnHour) {
  test::TempDir t;
  const json settings = {
      {"schema_version", 1},
      {"chat",
       {{"alert_box_url", "https://alerts.example/box?k=s3cret"},
        {"alerts", {{"alert_box_url", "https://alerts.example/box?k=s3cret"}, {"on", true}}},
        {"channel", "me"}}},
      {"heartrate", {{"pulsoid_token", "abc"}, {"source", "cloud"}}},
      {"battle", {{"hidden_class_keys", {"gt3"}}}},
      {"delta", {{"ref_key", "Ctrl+Shift+D"}}}};
  test::write_text(t.path() / "settings/settings.json", settings.dump());
  test::write_text(t.path() / "logs/crash-last.log", "boom");
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const ToolRun r = run({"report", "--text=It froze", "--version=0.0.167 (beta)", "--app-dir=" + t.path().string(),
                       "--commit=abcdef0", "--screenshot", "--shell-pid=1",
                       "--crash=" + (t.path() / "logs/crash-last.log").string()});
    EXPECT_EQ(r.answer["ok"], false);
    EXPECT_EQ(r.answer["sent"], false);
    EXPECT_EQ(r.answer["screenshot"], "failed");
    EXPECT_EQ(r.answer["error"], i <= 5 ? "offline" : "too_many");
    const fs::path saved = r.answer.value("saved", "");
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(saved.parent_path(), t.path() / "reports");
    const json report = json::parse(test::read_text(saved));
    EXPECT_EQ(report["text"], "It froze");
    EXPECT_EQ(report["crash"], "boom");
    // Where the alert sounds keep it too, one level down.
    EXPECT_EQ(report["settings"]["chat"], json({{"alert_box_url", "[redacted]"},
                                                {"alerts", {{"alert_box_url", "[redacted]"}, {"on", true}}},
                                                {"channel", "me"}}));
    EXPECT_EQ(report["settings"]["heartrate"], json({{"pulsoid_token", "[redacted]"}, {"source", "cloud"}}));
    // Members whose names only look secret are kept, for whoever reads the report.
    EXPECT_EQ(report["settings"]["battle"], settings["battle"]);
    EXPECT_EQ(report["settings"]["delta"], settings["delta"]);
    EXPECT_EQ(test::read_text(saved).find("s3cret"), std::string::npos);
  }
}

// The shell sends the text on standard input; one given there wins over `--text=`.
TEST(ToolReport, TakesTheTextFromStandardInput) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"text":"From the pipe"})", "From the pipe"},
      {"", "From the line"},
  };
  for (const auto& [request, text] : cases) {
    SCOPED_TRACE(request);
    test::TempDir t;
    const ToolRun r = run({"report", "--text=From the line", "--app-dir=" + t.path().string()}, request);
    const fs::path saved = r.answer.value("saved", "");
    ASSERT_TRUE(fs::exists(saved)) << r.answer;
    EXPECT_EQ(json::parse(test::read_text(saved))["text"], text);
  }
}
