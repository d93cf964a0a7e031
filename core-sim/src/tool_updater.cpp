// The updater role: in-app updates from a feed (a `file://` address in beta.json's
// defaults, else `updater/feed.json`) and the voice feed, which never has new voice data.
// This core downloads nothing and restarts nothing: an install records the version, and
// `updater/pending.json` marks it until the shell reports whether it came up healthy.

#include <QLockFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

#include "app_dir.h"
#include "files.h"
#include "tool_table.h"
#include "updater_store.h"

namespace fs = std::filesystem;

namespace core_sim {

namespace {

// How long a call waits for another one changing the state; the shell gives a call 5 s.
constexpr int kLockWaitMs = 3000;
constexpr int64_t kLongestDownloadMs = 600000;

struct UpdaterCall {
  UpdaterFiles files;
  std::string current;  // the running program's version
  json defaults;        // beta.json's switch, channel and feed address
  json args;            // the operation's arguments
};

json object_option(const ToolCall& call, const char* name) {
  auto parsed = parse_json_text(tool_option(call, name));
  return parsed && parsed->is_object() ? std::move(*parsed) : json::object();
}

UpdaterCall read_call(const ToolCall& call) {
  const std::string app = tool_option(call, "app-dir");
  return {{resolve_app_dir(app.empty() ? std::nullopt : std::optional<std::string>(app), process_env) / "updater"},
          tool_option(call, "current"),
          object_option(call, "defaults"),
          object_option(call, "args")};
}

json failed(const char* error, const UpdaterState& s) { return {{"ok", false}, {"error", error}, {"state", s.state}}; }
json done(const UpdaterState& s) { return {{"ok", true}, {"state", s.state}}; }

std::string channel_of(const UpdaterState& s, const UpdaterCall& c) {
  if (!s.channel.empty()) return s.channel;
  const std::string given = text_of(c.defaults, "update_channel");
  return given.empty() ? "beta" : given;
}

// An install this core recorded counts while the program itself is older.
std::string current_of(const UpdaterState& s, const UpdaterCall& c) {
  return !s.installed.empty() && version_newer(s.installed, c.current) ? s.installed : c.current;
}

bool holds_offer(const UpdaterState& s) {
  static const std::set<std::string> offered = {"available", "later", "ready", "pending_close", "pending_next"};
  return s.available && offered.count(s.state);
}

void drop_offer(UpdaterState& s, const char* state) {
  s.state = state;
  s.available.reset();
  s.required = false;
  s.notes_en.clear();
  s.notes_es.clear();
}

json status(UpdaterState& s, const UpdaterCall& c) {
  const auto text_or_null = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return {{"ok", true},
          {"state", s.state},
          {"available", text_or_null(s.available)},
          {"current", current_of(s, c)},
          {"latest", text_or_null(s.latest)},
          {"last_check", s.last_check ? json(*s.last_check) : json(nullptr)},
          {"required", s.required},
          {"notes_en", s.notes_en},
          {"notes_es", s.notes_es},
          {"go_back", text_or_null(s.go_back)},
          {"go_back_offer", s.go_back_offer},
          {"channel", channel_of(s, c)},
          {"busy_reason", ""}};
}

json check(UpdaterState& s, const UpdaterCall& c) {
  const auto entry = read_feed_entry(c.files, text_of(c.defaults, "update_feed_url"), channel_of(s, c));
  const std::string forced = entry ? text_of(*entry, "state") : "no_key";
  if (forced == "no_key" || forced == "error") {
    drop_offer(s, forced.c_str());
    return failed(forced.c_str(), s);
  }
  const std::string version = text_of(*entry, "version");
  if (forced != "paused" && version.empty()) {
    drop_offer(s, "error");
    return failed("error", s);
  }
  s.latest = version.empty() ? std::nullopt : std::optional<std::string>(version);
  s.last_check = unix_ms_now() / 1000;
  if (forced == "paused") {
    drop_offer(s, "paused");
  } else if (!version_newer(version, current_of(s, c)) || version == s.went_back_from) {
    // Nothing newer, or the very version the user went back from.
    drop_offer(s, "idle");
  } else {
    // The same version keeps where it got to (downloaded, put off, approved).
    if (!holds_offer(s) || *s.available != version) s.state = "available";
    s.available = version;
    const auto required = entry->find("required");
    s.required = required != entry->end() && required->is_boolean() && required->get<bool>();
    s.notes_en = text_of(*entry, "notes_en");
    s.notes_es = text_of(*entry, "notes_es");
  }
  json answer = done(s);
  answer["available"] = s.available ? json(*s.available) : json(nullptr);
  return answer;
}

json approve(UpdaterState& s, const UpdaterCall& c) {
  if (!holds_offer(s) || (s.state != "ready" && s.state != "pending_close" && s.state != "pending_next")) {
    return failed("not_ready", s);
  }
  s.state = text_of(c.args, "when") == "next" ? "pending_next" : "pending_close";
  return done(s);
}

json later(UpdaterState& s, const UpdaterCall&) {
  if (!holds_offer(s)) return failed("nothing_to_put_off", s);
  if (s.required) return failed("required", s);
  s.state = "later";
  return done(s);
}

json go_back(UpdaterState& s, const UpdaterCall&) {
  if (!s.go_back) return failed("no_previous_version", s);
  s.rolling_back = true;
  return done(s);
}

json set_channel(UpdaterState& s, const UpdaterCall& c) {
  static const std::set<std::string> channels = {"beta", "stable", "beta-test"};
  const std::string channel = text_of(c.args, "channel");
  if (!channels.count(channel)) return failed("bad_channel", s);
  if (channel != channel_of(s, c)) {
    // What the old channel offered is not this one's; the next check says what is.
    drop_offer(s, "idle");
    s.latest.reset();
  }
  s.channel = channel;
  json answer = done(s);
  answer["channel"] = channel;
  return answer;
}

json note(UpdaterState& s, const UpdaterCall& c) {
  static const std::set<std::string> whats = {"shown", "install_now", "next_launch"};
  const std::string what = text_of(c.args, "what");
  const std::string page = text_of(c.args, "page");
  if (!whats.count(what) || page.empty() || page.size() > 64) return failed("bad_note", s);
  const json line = {{"at", unix_ms_now() / 1000},
                     {"what", what},
                     {"page", page},
                     {"version", s.available ? json(*s.available) : json(nullptr)}};
  if (!append_note(c.files, line)) return failed("not_writable", s);
  return done(s);
}

// Puts the offered version in place: this core only records it.
bool install(UpdaterState& s, const UpdaterCall& c) {
  const std::string from = current_of(s, c);
  const json pending = {{"version", *s.available}, {"from", from}, {"at", unix_ms_now() / 1000}};
  if (!write_file_replacing(c.files.pending_file(), dump_compact(pending))) return false;
  s.installed = *s.available;
  s.go_back = from;
  s.go_back_offer = false;
  s.downloaded.clear();
  drop_offer(s, "idle");
  return true;
}

void roll_back(UpdaterState& s, const UpdaterCall& c) {
  std::error_code ec;
  fs::remove(c.files.pending_file(), ec);
  s.went_back_from = current_of(s, c);
  s.installed = s.go_back.value_or("");
  s.go_back.reset();
  s.go_back_offer = false;
  s.rolling_back = false;
  s.restored = true;
  s.downloaded.clear();
  drop_offer(s, "idle");
}

json startup(UpdaterState& s, const UpdaterCall& c) {
  if (s.rolling_back) roll_back(s, c);
  const bool restored = s.restored;
  s.restored = false;
  bool applying = false;
  std::string error;
  if (s.state == "pending_next" && holds_offer(s)) {
    applying = install(s, c);
    if (!applying) error = "not_writable";
  }
  return {{"ok", error.empty()}, {"restored", restored}, {"applying", applying}, {"error", error}};
}

json on_close(UpdaterState& s, const UpdaterCall& c) {
  bool starting = false;
  if (s.rolling_back) {
    roll_back(s, c);
    starting = true;
  } else if (s.state == "pending_close" && holds_offer(s)) {
    if (!install(s, c)) return {{"ok", false}, {"error", "not_writable"}, {"starting", false}};
    starting = true;
  }
  return {{"ok", true}, {"starting", starting}};
}

json health(UpdaterState& s, const UpdaterCall& c, bool healthy) {
  std::error_code ec;
  if (!fs::remove(c.files.pending_file(), ec)) return failed("nothing_pending", s);
  // A version that did not come up well is offered back prominently.
  s.go_back_offer = !healthy && s.go_back.has_value();
  return done(s);
}

using UpdaterOp = std::function<json(UpdaterState&, const UpdaterCall&)>;

enum class Access {
  read,             // never waits on the lock nor writes
  change_existing,  // changes a record that exists; without the folder, a fresh state
  change,           // creates the folder when needed
};

// Runs an operation on the state record under the folder's lock and keeps what it
// changed. Without an updater folder nothing is pending: the shell's start, close and
// health calls answer from a fresh state and create nothing.
json run_on_state(const UpdaterCall& c, const UpdaterOp& op, Access access) {
  std::error_code ec;
  if (access == Access::read || (access == Access::change_existing && !fs::is_directory(c.files.dir, ec))) {
    UpdaterState s = load_updater_state(c.files);
    return op(s, c);
  }
  (void)create_private_dirs(c.files.dir);  // a failure shows as "busy" or "not_writable"
  QLockFile lock(QString::fromStdString(c.files.lock_file().string()));
  if (!lock.tryLock(kLockWaitMs)) return {{"ok", false}, {"error", "busy"}};
  const UpdaterState before = load_updater_state(c.files);
  UpdaterState s = before;
  json answer = op(s, c);
  if (!(s == before) && !save_updater_state(c.files, s)) return {{"ok", false}, {"error", "not_writable"}};
  return answer;
}

// The download takes the feed's `download_ms` without holding the lock, so that status
// calls and other windows' calls go on meanwhile; it ends ready only when the same
// version is still offered.
json download(const UpdaterCall& c) {
  std::string version;
  int64_t wait_ms = 0;
  json first = run_on_state(c, [&](UpdaterState& s, const UpdaterCall&) {
    if (s.state == "ready" && holds_offer(s)) return done(s);
    if (!holds_offer(s) || (s.state != "available" && s.state != "later")) return failed("nothing_to_download", s);
    version = *s.available;
    const auto entry = read_feed_entry(c.files, text_of(c.defaults, "update_feed_url"), channel_of(s, c));
    if (entry && s.downloaded != version) {
      const auto ms = entry->find("download_ms");
      if (ms != entry->end() && ms->is_number_integer()) {
        wait_ms = std::clamp<int64_t>(ms->get<int64_t>(), 0, kLongestDownloadMs);
      }
    }
    return done(s);
  }, Access::change);
  if (version.empty()) return first;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  return run_on_state(c, [&](UpdaterState& s, const UpdaterCall&) {
    if (s.state == "ready" && s.available == version) return done(s);
    if (!holds_offer(s) || *s.available != version || (s.state != "available" && s.state != "later")) {
      return failed("changed", s);
    }
    s.state = "ready";
    s.downloaded = version;
    return done(s);
  }, Access::change);
}

}  // namespace

void add_updater_ops(ToolTable& table) {
  struct Row {
    const char* op;
    UpdaterOp run;
    Access access;
  };
  const auto health_op = [](bool healthy) {
    return [healthy](UpdaterState& s, const UpdaterCall& c) { return health(s, c, healthy); };
  };
  const Row rows[] = {
      {"status", status, Access::read},
      {"check", check, Access::change},
      {"approve", approve, Access::change},
      {"later", later, Access::change},
      {"go-back", go_back, Access::change},
      {"set-channel", set_channel, Access::change},
      {"note", note, Access::change},
      {"startup", startup, Access::change_existing},
      {"on-close", on_close, Access::change_existing},
      {"healthy", health_op(true), Access::change_existing},
      {"unhealthy", health_op(false), Access::change_existing},
  };
  for (const Row& row : rows) {
    table.push_back({"updater", row.op, false, [row](const ToolCall& call, const json&, const ToolIo&) {
                       return run_on_state(read_call(call), row.run, row.access);
                     }});
  }
  table.push_back({"updater", "download", false,
                   [](const ToolCall& call, const json&, const ToolIo&) { return download(read_call(call)); }});
  table.push_back({"updater", "voices-feed", false, [](const ToolCall&, const json&, const ToolIo&) {
                     return json{{"ok", true}, {"manifest", {{"version", 1}, {"voices", json::array()}}}};
                   }});
  table.push_back({"updater", "voices-auto", false, [](const ToolCall&, const json&, const ToolIo&) {
                     return json{{"ok", true}, {"skipped", "up_to_date"}};
                   }});
}

}  // namespace core_sim
