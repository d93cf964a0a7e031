/*
 * Keeps a small JSON store of a token and pending sign-ins, and answers heart-rate polls from the
 * simulated pulse or from a child process that reads a strap. A sign-in runs through the store:
 * connect-start writes a pending code, heartrate_verify marks it approved or denied, and
 * connect-poll then removes it and, if approved, stores a new token. These steps read the file
 * afresh, so they need not share memory. Strap readings come from a StrapReader that keeps its
 * child, unread text and last values between polls; a scan runs a child of its own and waits for
 * it.
 */
#include "heartrate.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>

#include <random>
#include <sstream>

#include "files.h"

namespace core_sim {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kCodeLifeMs = 10 * 60 * 1000;
constexpr int kPollIntervalSecs = 5;
constexpr int kScanSecs = 5;
// Far above the kScanSecs the reader is told to scan for, so the limit only ends a reader that
// hangs.
constexpr int kScanLimitMs = 45'000;
constexpr int64_t kStaleMs = 5000;
constexpr int64_t kRestartMs = 5000;

// A missing, unreadable or malformed store reads as an empty object, so callers can look up
// members without checking the type of the document first.
json read_store(const AppPaths& paths) {
  const auto bytes = read_file(heartrate_store_file(paths));
  auto doc = bytes ? parse_json_text(*bytes) : std::nullopt;
  if (!doc || !doc->is_object()) return json::object();
  return std::move(*doc);
}

// The store holds a secret: its folder and file are the user's alone, from the first
// byte, and a link planted beside it is never written through.
Status write_store(const AppPaths& paths, const json& store) {
  const fs::path file = heartrate_store_file(paths);
  (void)create_private_dirs(file.parent_path());
  ::chmod(file.parent_path().c_str(), 0700);
  return write_file_replacing(file, dump_compact(store));
}

// Asking with a json default makes a token of the wrong type count as none; a string default would
// throw on it.
bool has_token(const json& store) { return store.value("token", json()).is_string(); }

std::string random_text(size_t count, const char* alphabet) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::string chars(alphabet);
  // Both bounds are inclusive, hence size - 1; the alphabet must not be empty, or this would wrap
  // round.
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  std::string out;
  for (size_t i = 0; i < count; ++i) out.push_back(chars[pick(rng)]);
  return out;
}

// A token as the service hands them out: 16..200 letters, digits, '-', '_' or '.'.
bool looks_like_token(const std::string& token) {
  if (token.size() < 16 || token.size() > 200) return false;
  for (char c : token) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// Gives nothing unless the port file holds a whole number from 1 to 65535, which connect-start
// reports as "offline". The range is tested on 64 bits, before the value is narrowed to int.
std::optional<int> core_port(const AppPaths& paths) {
  const auto bytes = read_file(paths.port_file());
  const auto doc = bytes ? parse_json_text(*bytes) : std::nullopt;
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto port = doc->value("port", json());
  if (!port.is_number_integer() || port.get<int64_t>() <= 0 || port.get<int64_t>() > 65535) return std::nullopt;
  return port.get<int>();
}

// Drops sign-ins past their life.
void drop_expired(json& store, int64_t now_ms) {
  // Besides dropping old entries, this turns a missing or wrongly typed "codes" into an empty
  // object, so callers run it before they use that member.
  if (!store["codes"].is_object()) store["codes"] = json::object();
  for (auto it = store["codes"].begin(); it != store["codes"].end();) {
    // An entry without an expiry counts as 0 and goes at once. The end is inclusive: a code made
    // at 1000 is dropped from 601000 on. erase returns the next entry, so the iterator moves on
    // only in the other branch.
    if (it->value("expires", int64_t{0}) <= now_ms) {
      it = store["codes"].erase(it);
    } else {
      ++it;
    }
  }
}

json fail(const std::string& error) { return {{"ok", false}, {"error", error}}; }

json run_scan(const std::optional<std::string>& exe) {
  if (!exe) return fail("no_helper");
  QProcess reader;
  reader.setProcessChannelMode(QProcess::SeparateChannels);
  // Only standard output carries event lines, so the error stream is discarded rather than mixed
  // into what scan_answer parses.
  reader.setStandardErrorFile(QProcess::nullDevice());
  reader.setStandardInputFile(QProcess::nullDevice());
  reader.start(QString::fromStdString(*exe), {"--ble-heartrate", "--scan", QString::number(kScanSecs)});
  if (!reader.waitForStarted(10'000)) return fail("no_helper");
  // Blocks the caller until the reader ends or the limit passes; a killed reader is waited for
  // before its QProcess goes out of scope.
  if (!reader.waitForFinished(kScanLimitMs)) {
    reader.kill();
    reader.waitForFinished(5000);
    return fail("timeout");
  }
  // A crashed reader has no meaningful exit code; -1 makes scan_answer report a failure, while the
  // devices printed before the crash are still listed.
  const int code = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
  return scan_answer(reader.readAllStandardOutput().toStdString(), code);
}

}  // namespace

fs::path heartrate_store_file(const AppPaths& paths) { return paths.root / "heartrate" / "pulsoid.json"; }

std::optional<json> heartrate_tool(const std::string& op, const json& request, const HeartrateToolEnv& env) {
  const int64_t now = env.now_ms();
  if (op == "token-status") {
    return json{{"ok", true}, {"set", has_token(read_store(env.paths))}, {"client_id", true}};
  }
  if (op == "token-set") {
    const json token = request.value("token", json());
    if (!token.is_string() || !looks_like_token(token.get<std::string>())) return fail("bad_token");
    json store = read_store(env.paths);
    store["token"] = token;
    if (!write_store(env.paths, store)) return fail("store_failed");
    return json{{"ok", true}};
  }
  if (op == "token-clear") {
    json store = read_store(env.paths);
    store.erase("token");
    if (!write_store(env.paths, store)) return fail("store_failed");
    return json{{"ok", true}};
  }
  if (op == "token-test") {
    // No service is asked: a stored token alone decides between the simulated pulse and a
    // rejection.
    if (!has_token(read_store(env.paths))) return json{{"ok", false}, {"error", "no_token"}, {"result", "token_rejected"}};
    return json{{"ok", true}, {"result", "live"}, {"bpm", env.bpm}};
  }
  if (op == "connect-start") {
    // The verification address needs the running core's port, so without one no code is stored at
    // all.
    const auto port = core_port(env.paths);
    if (!port) return fail("offline");
    json store = read_store(env.paths);
    drop_expired(store, now);
    const std::string device_code = random_text(32, "0123456789abcdef");
    const std::string user_code = random_text(4, "BCDFGHJKLMNPQRSTVWXZ") + "-" + random_text(4, "BCDFGHJKLMNPQRSTVWXZ");
    // The device code is the key that connect-poll looks up; the user code inside the entry is
    // what heartrate_verify searches for.
    store["codes"][device_code] = {{"user_code", user_code}, {"state", "pending"}, {"expires", now + kCodeLifeMs}};
    if (!write_store(env.paths, store)) return fail("store_failed");
    return json{{"ok", true},
                {"verification_uri_complete",
                 "http://127.0.0.1:" + std::to_string(*port) + "/ombrik/heartrate/verify?code=" + user_code},
                {"user_code", user_code},
                {"device_code", device_code},
                {"interval", kPollIntervalSecs}};
  }
  if (op == "connect-poll") {
    const json code = request.value("device_code", json());
    json store = read_store(env.paths);
    drop_expired(store, now);
    // An unknown code and an expired one get the same answer, since expired entries have just been
    // dropped.
    if (!code.is_string() || !store["codes"].contains(code.get<std::string>())) return fail("expired");
    const std::string key = code.get<std::string>();
    const std::string state = store["codes"][key].value("state", "");
    // Returns before any write, so a poll that is still waiting leaves the file as it was.
    if (state == "pending") return fail("authorization_pending");
    // A decided code is used up by the poll that sees it. Its removal and the new token go out in
    // one write; if that fails, the file still holds the code and a later poll can try again.
    store["codes"].erase(key);
    if (state == "approved") store["token"] = random_text(36, "0123456789abcdef");
    if (!write_store(env.paths, store)) return fail("store_failed");
    return state == "approved" ? json{{"ok", true}} : fail("denied");
  }
  if (op == "ble-scan") return run_scan(env.shell_exe);
  return std::nullopt;
}

std::pair<bool, std::string> heartrate_verify(const AppPaths& paths, const std::string& user_code, bool deny,
                                              int64_t now_ms) {
  json store = read_store(paths);
  drop_expired(store, now_ms);
  for (auto& [key, code] : store["codes"].items()) {
    // Entries already approved or denied are passed over, so opening the page a second time cannot
    // change a decision.
    if (code.value("user_code", "") != user_code || code.value("state", "") != "pending") continue;
    code["state"] = deny ? "denied" : "approved";
    // The decision reaches connect-poll only through the file, so a failed write must not be
    // reported as an approval.
    if (!write_store(paths, store)) return {false, "The sign-in could not be stored. Try again."};
    return {true, deny ? "Declined. You can close this page." : "Approved. You can close this page and go back to Ombrik."};
  }
  return {false, "This code is not waiting for approval (it may have expired)."};
}

json scan_answer(const std::string& output, int exit_code) {
  json devices = json::array();
  std::string state;
  std::istringstream in(output);
  // Each line is parsed by itself, so stray text between events is skipped; of several status
  // lines the last one counts.
  for (std::string line; std::getline(in, line);) {
    const auto doc = parse_json_text(line);
    if (!doc || !doc->is_object()) continue;
    const std::string ev = doc->value("ev", "");
    if (ev == "device" && (*doc)["id"].is_string()) {
      devices.push_back({{"id", (*doc)["id"]}, {"name", doc->value("name", "")}});
    } else if (ev == "status") {
      state = doc->value("state", "");
    }
  }
  if (exit_code == 0) return json{{"ok", true}, {"devices", devices}};
  // Exit code 4 or a last status of "bt_off" is enough by itself to name Bluetooth as the cause;
  // any other failure becomes "error".
  if (exit_code == 4 || state == "bt_off") return json{{"ok", false}, {"error", "bt_off"}, {"devices", devices}};
  return json{{"ok", false}, {"error", "error"}, {"devices", devices}};
}

std::optional<int> hrm_bpm(const std::string& hex) {
  std::vector<int> bytes;
  // The bound leaves out an odd last digit, which has no partner to make a byte.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    try {
      bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    } catch (...) {
      return std::nullopt;
    }
  }
  if (bytes.size() < 2) return std::nullopt;
  // "0048" has bit 0 clear and gives 0x48, or 72.
  if ((bytes[0] & 0x01) == 0) return bytes[1];
  if (bytes.size() < 3) return std::nullopt;
  // "012C01" has bit 0 set, so the low byte 0x2C and the high byte 0x01 give 44 + 256 = 300.
  return bytes[1] | (bytes[2] << 8);
}

struct StrapReader::State {
  std::unique_ptr<QProcess> reader;
  std::string device;
  std::string buffer;
  std::string status;  // the reader's last status line
  std::optional<int> bpm;
  int64_t bpm_ms = 0;
  std::optional<int> battery;
  int64_t ended_ms = 0;
  bool ever_started = false;

  void take_lines(int64_t now_ms) {
    if (!reader) return;
    buffer += reader->readAllStandardOutput().toStdString();
    size_t nl;
    // A read can stop in the middle of a line; the remainder stays in buffer until a later poll
    // brings its newline.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      const auto doc = parse_json_text(buffer.substr(0, nl));
      buffer.erase(0, nl + 1);
      if (!doc || !doc->is_object()) continue;
      const std::string ev = doc->value("ev", "");
      if (ev == "status") status = doc->value("state", "");
      if (ev == "battery" && (*doc)["pct"].is_number_integer()) battery = (*doc)["pct"].get<int>();
      if (ev == "hrm" && (*doc)["hex"].is_string()) {
        if (const auto value = hrm_bpm((*doc)["hex"].get<std::string>())) {
          bpm = *value;
          // Stamped with the time of the poll that took the line, not the moment the reader
          // printed it.
          bpm_ms = now_ms;
        }
      }
    }
  }
};

StrapReader::StrapReader() : s_(std::make_unique<State>()) {}

StrapReader::~StrapReader() {
  // There may be no child here: none was started yet, or it ended and was let go.
  if (s_->reader) {
    s_->reader->kill();
    s_->reader->waitForFinished(2000);
  }
}

json StrapReader::reading(const std::optional<std::string>& shell_exe, const std::string& device_id, int64_t now_ms) {
  State& s = *s_;
  json out = {{"bpm", nullptr}, {"battery", nullptr}, {"source", "strap"}, {"ts", now_ms}};
  if (!shell_exe) {
    out["status"] = "disconnected";
    out["why"] = "no_helper";
    return out;
  }
  if (s.reader && s.device != device_id) {
    s.reader->kill();
    s.reader->waitForFinished(2000);
    s.reader.reset();
    // Clears the old strap's pulse and battery, and also ever_started, so the new reader starts
    // below without the restart pause.
    s = State{};
  }
  // Output is drained before the exit check, because dropping an ended QProcess also drops what it
  // had left unread.
  s.take_lines(now_ms);
  if (s.reader && s.reader->state() == QProcess::NotRunning) {
    s.reader.reset();
    s.ended_ms = now_ms;
  }
  // The pause runs from the poll that noticed the end: noticed at 20000, a new reader starts at
  // the first poll from 25000 on. A reader that failed to start goes through the same wait, so
  // polling does not spawn one each time.
  if (!s.reader && (!s.ever_started || now_ms - s.ended_ms >= kRestartMs)) {
    s.device = device_id;
    s.reader = std::make_unique<QProcess>();
    s.reader->setStandardErrorFile(QProcess::nullDevice());
    s.reader->setStandardInputFile(QProcess::nullDevice());
    s.reader->start(QString::fromStdString(*shell_exe),
                    {"--ble-heartrate", "--device", QString::fromStdString(device_id)});
    s.ever_started = true;
  }
  if (s.battery) out["battery"] = *s.battery;
  // These two outrank any stored pulse, even a fresh one.
  if (s.status == "bt_off" || s.status == "no_device") {
    out["status"] = "disconnected";
    out["why"] = s.status;
    return out;
  }
  // A pulse taken at 10000 is used here up to 15000 inclusive, "live" only while the reader says
  // it is connected; from 15001 it falls through and is "stale".
  if (s.bpm && now_ms - s.bpm_ms <= kStaleMs) {
    out["bpm"] = *s.bpm;
    out["status"] = s.status == "connected" ? "live" : "stale";
    out["ts"] = s.bpm_ms;
    out["why"] = "";
    return out;
  }
  // An old pulse is still shown, marked stale; "searching" means that none has been kept so far.
  out["status"] = s.bpm ? "stale" : "searching";
  if (s.bpm) out["bpm"] = *s.bpm;
  out["why"] = "";
  return out;
}

json heartrate_reading(const AppPaths& paths, const json& section, int bpm, int64_t now_ms,
                       const std::optional<std::string>& shell_exe, StrapReader& strap) {
  // The type is checked first because value with a string default throws when the member is not a
  // string.
  std::string source = section.value("source", json("pulsoid")).is_string() ? section.value("source", "pulsoid")
                                                                              : "pulsoid";
  if (source != "heartcast" && source != "strap") source = "pulsoid";
  if (source == "pulsoid") {
    if (!has_token(read_store(paths))) {
      return json{{"bpm", nullptr}, {"battery", nullptr}, {"status", "disconnected"}, {"source", source},
                  {"why", "no_token"}, {"ts", now_ms}};
    }
    return json{{"bpm", bpm}, {"battery", nullptr}, {"status", "live"}, {"source", source}, {"why", ""}, {"ts", now_ms}};
  }
  const json device = section.value("ble_device", json());
  if (!device.is_object() || !device.value("id", json()).is_string()) {
    return json{{"bpm", nullptr}, {"battery", nullptr}, {"status", "disconnected"}, {"source", source},
                {"why", "no_device"}, {"ts", now_ms}};
  }
  json out = strap.reading(shell_exe, device["id"].get<std::string>(), now_ms);
  // StrapReader names its source "strap"; this puts back "heartcast" when that was asked for, as
  // both read through it.
  out["source"] = source;
  return out;
}

std::optional<std::string> shell_exe_for_core(const EnvLookup& env) {
  // A named shell is taken as it is, without a look at the disk; only the path worked out below
  // must be a regular file.
  if (auto named = env("OMBRIK_SHELL_EXE")) return named;
  const QString dir = QCoreApplication::applicationDirPath();
  if (dir.isEmpty()) return std::nullopt;
  // From a core in /x/core this gives /x/ombrik.
  const fs::path shell = fs::path(dir.toStdString()).parent_path() / "ombrik";
  std::error_code ec;
  if (!fs::is_regular_file(shell, ec)) return std::nullopt;
  return shell.string();
}

}  // namespace core_sim
