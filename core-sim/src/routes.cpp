#include "routes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "files.h"
#include "shell_files.h"
#include "sim/race.h"

namespace core_sim {

namespace {

HttpResponse json_answer(const json& body, int status = 200) {
  HttpResponse r;
  r.status = status;
  r.body = dump_compact(body);
  return r;
}

HttpResponse failure(int status, const std::string& error) { return json_answer({{"ok", false}, {"error", error}}, status); }

bool all_of_chars(const std::string& s, bool (*ok)(char)) { return std::all_of(s.begin(), s.end(), ok); }
bool lower_digit_us(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool lower_us(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool ref_char(char c) { return lower_digit_us(c) || c == '-'; }
bool logo_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

// Reference ids: 1 to 64 of a-z, 0-9, '_' and '-', not beginning with '-'.
bool is_ref_id(const std::string& id) {
  return !id.empty() && id.size() <= 64 && id.front() != '-' && all_of_chars(id, ref_char);
}

// Stored marker pictures: 1 to 80 of letters, digits, space, '_', '-', '.', without "..".
bool is_logo_name(const std::string& name) {
  return !name.empty() && name.size() <= 80 && all_of_chars(name, logo_char) && name.find("..") == std::string::npos;
}

bool is_image_slot(const std::string& slot) {
  static const char* kSlots[] = {"header_logo", "footer_logo", "sponsor_1", "sponsor_2", "sponsor_3",
                                 "sponsor_4",   "sponsor_5",   "driver_logo", "team_logo"};
  return std::any_of(std::begin(kSlots), std::end(kSlots), [&](const char* s) { return slot == s; });
}

std::string mime_of(const std::string& path) {
  const auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "otf") return "font/otf";
  if (ext == "wav") return "audio/wav";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view lower_name) const {
  for (const auto& [k, v] : headers) {
    if (k == lower_name) return v;
  }
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(start, end - start);
    if (!part.empty()) {
      const auto eq = part.find('=');
      const auto key = percent_decode(part.substr(0, eq), true);
      const auto value = eq == std::string_view::npos ? std::optional<std::string>("") : percent_decode(part.substr(eq + 1), true);
      if (key && value && !out.count(*key)) out.emplace(*key, *value);
    }
    if (end == query.size()) break;
    start = end + 1;
  }
  return out;
}

Router::Router(AppPaths paths, Race& race, RouterHooks hooks, CoreLog& log)
    : paths_(std::move(paths)), race_(race), hooks_(std::move(hooks)), log_(log) {}

std::string Router::refusal(const HttpRequest& req) const {
  // A page elsewhere that gets this address through its own DNS name is refused
  // by the Host check; a page of another origin by the Origin check.
  if (const auto host = req.header("host")) {
    const std::string p = std::to_string(port_);
    const bool ok = *host == "127.0.0.1" || *host == "localhost" || *host == "127.0.0.1:" + p ||
                    *host == "localhost:" + p || *host == "[::1]:" + p;
    if (!ok) return "host not allowed";
  }
  if (const auto origin = req.header("origin")) {
    const std::string p = std::to_string(port_);
    const bool ok = *origin == kPageOrigin || *origin == "http://127.0.0.1:" + p || *origin == "http://localhost:" + p;
    if (!ok) return "origin not allowed";
  }
  return {};
}

std::string Router::upgrade_refusal(const HttpRequest& req) {
  std::string why = refusal(req);
  if (why.empty() && req.path != "/") why = "no feed here";
  if (!why.empty()) {
    log_.warn("ws_refused", {{"why", why}, {"origin", req.header("origin").value_or("").substr(0, 120)},
                             {"path", req.path.substr(0, 120)}});
  }
  return why;
}

HttpResponse Router::handle(const HttpRequest& req) {
  HttpResponse r;
  if (const std::string why = refusal(req); !why.empty()) {
    log_.warn("http_refused", {{"why", why}, {"path", req.path.substr(0, 120)}});
    r = failure(403, why);
  } else if (req.method == "OPTIONS") {
    r.status = 204;
    r.content_type.clear();
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET");
  } else if (req.method != "GET" && req.method != "HEAD") {
    r = failure(405, "only GET is served");
    r.headers.emplace_back("Allow", "GET, HEAD");
  } else {
    // Split the raw path first, so an escaped '/' stays inside its segment.
    std::vector<std::string> seg;
    bool bad = false;
    size_t start = 1;
    while (start <= req.path.size()) {
      size_t end = req.path.find('/', start);
      if (end == std::string::npos) end = req.path.size();
      auto part = percent_decode(std::string_view(req.path).substr(start, end - start), false);
      if (!part) bad = true;
      else seg.push_back(*part);
      if (end == req.path.size()) break;
      start = end + 1;
    }
    if (bad || req.path.empty() || req.path.front() != '/') {
      r = failure(400, "bad path");
    } else if (!seg.empty() && seg[0] == "ombrik") {
      r = api(seg, parse_query(req.query));
      r.headers.emplace_back("Cache-Control", "no-store");
    } else {
      std::string rel;
      for (size_t i = 0; i < seg.size(); ++i) rel += (i ? "/" : "") + seg[i];
      r = page(rel);
    }
  }
  // Cross-origin answers go to the program's own pages only.
  if (const auto origin = req.header("origin"); origin && *origin == kPageOrigin && r.status != 403) {
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
    r.headers.emplace_back("Vary", "Origin");
  }
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (req.method == "HEAD") r.body.clear();
  return r;
}

HttpResponse Router::page(const std::string& path) {
  if (!is_safe_relative_path(path) || !hooks_.read_page) return failure(404, "no such page");
  const auto bytes = hooks_.read_page(path);
  if (!bytes) return failure(404, "no such page");
  HttpResponse r;
  r.content_type = mime_of(path);
  r.body = *bytes;
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

HttpResponse Router::api(const std::vector<std::string>& seg, const std::map<std::string, std::string>& q) {
  const size_t n = seg.size();
  auto is = [&](std::initializer_list<const char*> words) {
    if (n != words.size()) return false;
    size_t i = 0;
    for (const char* w : words) {
      if (*w && seg[i] != w) return false;  // "" matches any segment
      ++i;
    }
    return true;
  };
  const auto query = [&](const char* key) -> std::string {
    const auto it = q.find(key);
    return it == q.end() ? std::string() : it->second;
  };

  if (is({"ombrik", "section", ""})) return section(seg[2]);
  if (is({"ombrik", "pitdash", "state"})) return json_answer(race_.pitdash_state(hooks_.now_ms()));
  if (is({"ombrik", "pitdash", "cmd"})) {
    const auto want = parse_json_text(query("want"));
    if (!want) return failure(400, "want must be JSON text");
    const Status s = race_.pit_command(*want);
    if (!s.ok()) return failure(400, s.error());
    log_.info("pitdash_cmd", {{"want", dump_compact(*want).substr(0, 200)}});
    return json_answer({{"ok", true}});
  }
  if (is({"ombrik", "telemetry", "refs"})) return telemetry_refs();
  if (is({"ombrik", "telemetry", "ref", ""})) return telemetry_ref(seg[3]);
  if (is({"ombrik", "trackmap", "state"})) return trackmap_state(q);
  if (is({"ombrik", "trackmap", "logo"})) {
    const std::string name = query("name");
    if (!is_logo_name(name)) return failure(400, "not a usable picture name");
    return stored_text(paths_.trackmap_dir() / (name + ".dataurl"));
  }
  if (is({"ombrik", "heartrate", "state"})) {
    return json_answer({{"bpm", race_.player().heart_bpm},
                        {"battery", nullptr},
                        {"status", "live"},
                        {"source", "simulated"},
                        {"why", ""},
                        {"ts", hooks_.now_ms()}});
  }
  if (is({"ombrik", "blindspot", "want"})) {
    if (hooks_.want_spotter) hooks_.want_spotter();
    return json_answer({{"ok", true}});
  }
  if (is({"ombrik", "overlay", "gforce", "state"})) return json_answer({{"resets", gforce_resets_}});
  if (is({"ombrik", "overlay", "gforce", "reset_peaks"})) {
    ++gforce_resets_;
    return json_answer({{"ok", true}, {"resets", gforce_resets_}});
  }
  if (is({"ombrik", "chat"})) return chat(q);
  if (is({"ombrik", "alerts", ""})) return alerts(seg[2], q);
  if (is({"ombrik", "engineer", ""})) return engineer(seg[2], q);
  if (is({"ombrik", "asset", "", ""}) && (seg[2] == "stream_overlays" || seg[2] == "tiktok")) {
    if (!is_image_slot(seg[3])) return failure(404, "no such picture slot");
    return stored_text(paths_.settings_dir() / (seg[2] + "-assets") / (seg[3] + ".dataurl"));
  }
  // Stream Deck buttons and scroll keys: handed to the shell's command folder.
  if (is({"ombrik", "overlay", "", "toggle"})) {
    const std::string& name = seg[2];
    if (name.empty() || name.size() > 40 || !all_of_chars(name, lower_digit_us)) return failure(400, "not an overlay name");
    return deck({{"act", "overlay"}, {"name", name}});
  }
  if (is({"ombrik", "overlay", "", "deck_cycle"})) return deck_cycle(seg[2]);
  if (is({"ombrik", "panel", "toggle"})) return deck({{"act", "panel"}});
  if (is({"ombrik", "overlays", "hide_all", "toggle"})) return deck({{"act", "hide_all"}});
  if (is({"ombrik", "move", "toggle"})) return deck({{"act", "move"}});
  if (is({"ombrik", "", "scroll", ""}) && (seg[1] == "relative" || seg[1] == "standings")) {
    if (seg[3] != "up" && seg[3] != "down" && seg[3] != "reset") return failure(404, "scroll is up, down or reset");
    return deck({{"act", seg[1] + "_scroll_" + seg[3]}});
  }
  return failure(404, "no such route");
}

HttpResponse Router::section(const std::string& name) {
  if (name.empty() || name.size() > 64 || !all_of_chars(name, lower_digit_us)) return failure(400, "not a section name");
  if (!is_readable_section(name)) return failure(404, "no such section");
  return json_answer(read_section(paths_, name));
}

HttpResponse Router::telemetry_refs() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(paths_.telemetry_refs_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() == ".json" && is_ref_id(p.stem().string()) && it->is_regular_file(ec)) files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  json refs = json::array();
  for (const auto& p : files) {
    if (std::filesystem::file_size(p, ec) > 6'000'000 || ec) continue;
    const auto bytes = read_file(p);
    if (!bytes) continue;
    const auto doc = parse_json_text(*bytes);
    if (!doc || !doc->is_object()) continue;
    const auto meta = doc->find("meta");
    if (meta != doc->end() && meta->is_object()) refs.push_back(*meta);
  }
  return json_answer({{"refs", refs}});
}

HttpResponse Router::telemetry_ref(const std::string& id) {
  if (!is_ref_id(id)) return failure(400, "not a valid reference name");
  const auto file = paths_.telemetry_refs_dir() / (id + ".json");
  const auto bytes = read_file(file);
  if (!bytes) return failure(404, "no such reference");
  HttpResponse r;
  r.body = *bytes;
  return r;
}

HttpResponse Router::stored_text(const std::filesystem::path& file) {
  const auto bytes = read_file(file);
  if (!bytes) return failure(404, "nothing stored");
  HttpResponse r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = *bytes;
  return r;
}

HttpResponse Router::trackmap_state(const std::map<std::string, std::string>& q) {
  if (hooks_.want_cars) hooks_.want_cars();
  const auto it = q.find("track_id");
  if (it != q.end() && !it->second.empty() && it->second != race_.track_key()) {
    return json_answer({{"ok", false}, {"key", it->second}});
  }
  return json_answer(race_.trackmap_state());
}

void Router::check_chat_nudges() {
  // The chat settings page asks for one made-up event through `test_event`
  // ("<kind>:<ms>"). A value already there when the core started is not acted on.
  const json chat_section = read_section(paths_, "chat");
  const auto it = chat_section.find("test_event");
  std::optional<std::string> value;
  if (it != chat_section.end() && it->is_string()) value = it->get<std::string>().substr(0, 60);
  if (!chat_nudge_read_) {
    chat_nudge_read_ = true;
    chat_nudge_seen_ = value;
    return;
  }
  if (!value || value == chat_nudge_seen_) return;
  chat_nudge_seen_ = value;
  const auto colon = value->find(':');
  const std::string kind = value->substr(0, colon);
  struct Made {
    const char* platform;
    const char* kind;
    const char* text;
  };
  Made m{"twitch", "chat", "This is a test message from Ombrik."};
  if (kind == "msg_youtube") m = {"youtube", "chat", "This is a test message from Ombrik."};
  else if (kind == "msg_tiktok") m = {"tiktok", "chat", "This is a test message from Ombrik."};
  else if (kind == "msg_kick") m = {"kick", "chat", "This is a test message from Ombrik."};
  else if (kind == "follow") m = {"tiktok", "follow", "followed"};
  else if (kind == "like") m = {"tiktok", "follow", "liked the LIVE"};
  else if (kind == "share") m = {"tiktok", "follow", "shared the LIVE"};
  else if (kind == "sub") m = {"twitch", "sub", "subscribed"};
  else if (kind.rfind("gift_", 0) == 0 || kind == "combo") m = {"tiktok", "gift", "sent a gift"};
  else if (kind != "msg_twitch") return;
  const int64_t now = hooks_.now_ms();
  ++chat_seq_;
  json msg = {{"seq", chat_seq_},
              {"id", "test-" + std::to_string(chat_seq_)},
              {"platform", m.platform},
              {"user", "Ombrik Test"},
              {"color", "#9146FF"},
              {"parts", json::array({{{"t", "text"}, {"v", m.text}}})},
              {"text", m.text},
              {"kind", m.kind},
              {"badges", json::array()},
              {"ts", now / 1000},
              {"amount", ""},
              {"test", true}};
  if (kind == "like") msg["likes"] = 15;
  if (std::string(m.kind) == "gift") {
    const int count = kind == "combo" ? 5 : 1;
    const int diamonds = kind == "gift_big" ? 1000 : kind == "gift_medium" ? 99 : 1;
    msg["gift"] = {{"name", kind == "gift_big" ? "Lion" : kind == "gift_medium" ? "Rocket" : "Rose"},
                   {"count", count}, {"diamonds", diamonds}, {"image", ""}};
  }
  chat_messages_.push_back(std::move(msg));
  if (chat_messages_.size() > 200) chat_messages_.erase(chat_messages_.begin());
  log_.info("chat_test_event", {{"kind", kind}});
}

HttpResponse Router::chat(const std::map<std::string, std::string>& q) {
  check_chat_nudges();
  int64_t since = 0;
  if (const auto it = q.find("since"); it != q.end()) {
    try {
      since = std::stoll(it->second);
    } catch (...) {
      since = 0;
    }
  }
  json messages = json::array();
  for (const auto& m : chat_messages_) {
    if (m["seq"].get<int64_t>() > since) messages.push_back(m);
  }
  // The stand-in reaches no chat service: a channel that is set reads as offline.
  const json section = read_section(paths_, "chat");
  json status = json::object();
  for (const char* p : {"twitch", "youtube", "tiktok", "kick"}) {
    const auto it = section.find(p);
    bool set = false;
    std::string handle;
    if (it != section.end() && it->is_object()) {
      const auto h = it->find("handle");
      const auto on = it->find("on");
      if (h != it->end() && h->is_string()) handle = h->get<std::string>();
      set = handle.find_first_not_of(" \t") != std::string::npos && !(on != it->end() && on->is_boolean() && !on->get<bool>());
    }
    if (set) {
      status[p] = {{"state", "offline"}, {"handle", handle}, {"detail", "this core does not connect to chat services"},
                   {"error", ""}, {"viewers", nullptr}, {"auth", ""}};
    } else {
      status[p] = {{"state", "off"}, {"handle", ""}, {"detail", ""}, {"error", ""}, {"viewers", nullptr}, {"auth", ""}};
    }
  }
  return json_answer({{"seq", chat_seq_}, {"messages", messages}, {"status", status}});
}

HttpResponse Router::alerts(const std::string& what, const std::map<std::string, std::string>& q) {
  if (what == "state") return json_answer({{"muted", read_alerts_muted(paths_)}, {"box", alert_box_}});
  if (what == "box") {
    const auto it = q.find("state");
    if (it == q.end() || it->second.empty() || it->second.size() > 32 || !all_of_chars(it->second, lower_us)) {
      return failure(400, "state must be a word");
    }
    alert_box_ = it->second;
    return json_answer({{"ok", true}});
  }
  if (what == "toggle" || what == "mute" || what == "unmute") {
    const bool muted = what == "toggle" ? !read_alerts_muted(paths_) : what == "mute";
    const Status s = write_alerts_muted(paths_, muted, hooks_.now_ms());
    log_.info("alerts_mute", {{"muted", muted}, {"ok", s.ok()}, {"by", "core route"}});
    if (!s.ok()) return failure(500, s.error());
    return json_answer({{"ok", true}, {"muted", muted}});
  }
  return failure(404, "no such route");
}

HttpResponse Router::engineer(const std::string& op, const std::map<std::string, std::string>& q) {
  // The engine answers only while the Ask the Engineer switch is on.
  if (!engineer_enabled(paths_)) return failure(404, "off");
  const auto param = [&](const char* key) {
    const auto it = q.find(key);
    return it == q.end() ? std::string() : it->second;
  };
  if (op == "state") {
    return json_answer({{"on", true},
                        {"seq", engineer_seq_},
                        {"phase", engineer_phase_},
                        {"result", engineer_result_},
                        {"speaking", false},
                        {"pit", engineer_pit_},
                        {"cloud", {{"wanted", false}, {"ready", false}, {"builtin_only", true}}},
                        {"cloud_ok_n", 0},
                        {"cloud_state", ""},
                        {"ai_status", "builtin"},
                        {"ai_wait", false},
                        {"ai_count", 0},
                        {"audio",
                         {{"live", {{"on", false}, {"db", nullptr}, {"peak_db", nullptr}}},
                          {"listen_engine", "none"},
                          {"mic", {{"on", false}, {"db", nullptr}, {"peak", nullptr}, {"why", "no_mic"}, {"fallback", false}}}}}});
  }
  if (op == "listen") {
    // No recogniser in this core: every listen ends at once with nothing heard.
    ++engineer_seq_;
    engineer_phase_ = "heard";
    engineer_result_ = {{"heard", false}, {"text", ""}, {"why", "no_recognizer"}, {"guess", ""}, {"guess_conf", 0},
                        {"alts", json::array()}, {"question", ""}, {"answer", ""}, {"error", ""}, {"stage", "listen"}};
    return json_answer({{"ok", true}, {"seq", engineer_seq_}});
  }
  if (op == "stt" || op == "free") {
    ++engineer_seq_;
    engineer_phase_ = op == "free" ? "free_failed" : "stt_text";
    engineer_result_ = {{"heard", false}, {"text", ""}, {"why", "cloud_off"}, {"error", "cloud_off"}, {"stage", op}};
    return json_answer({{"ok", false}, {"seq", engineer_seq_}, {"error", "cloud_off"}});
  }
  if (op == "car") return json_answer(race_.engineer_car());
  if (op == "pit") {
    std::string why = "not_supported";
    if (param("confirm") != "yes") why = "cancelled";
    else if (!race_.player_in_car()) why = "not_in_car";
    engineer_pit_ = {{"id", param("id").substr(0, 64)}, {"applied", false}, {"why", why}};
    return json_answer({{"ok", true}});
  }
  if (op == "say" || op == "hold" || op == "stop" || op == "gate" || op == "hist" || op == "path" || op == "miss") {
    return json_answer({{"ok", true}});
  }
  if (op == "devices") {
    return json_answer({{"ready", true}, {"ok", true}, {"inputs", json::array()}, {"outputs", json::array()},
                        {"out_virtual", false}, {"out_auto", true}, {"in_auto", true}, {"in_skipped", json::array()}});
  }
  if (op == "voices") {
    return json_answer({{"installed", json::array()}, {"available", json::array()}, {"voices", json::array()},
                        {"runner", "none"}, {"pack", {{"busy", false}, {"pct", 0}, {"error", ""}}},
                        {"auto", {{"busy", false}, {"pct", 0}}}});
  }
  if (op == "disclaimer") {
    const std::string accept = param("accept");
    return json_answer({{"ok", true}, {"seen", accept == "1" || accept == "true"}});
  }
  if (op == "mic_test" || op == "voices_get" || op == "voices_remove" || op == "cloud_ok" || op == "pricing") {
    return json_answer({{"ok", false}, {"error", "not_available"}});
  }
  return failure(404, "unknown");
}

HttpResponse Router::deck(const json& command) {
  const Status s = drop_deck_command(paths_, command, hooks_.now_ms());
  log_.info("deck_command", {{"act", command.value("act", "")}, {"ok", s.ok()}});
  if (!s.ok()) return failure(500, s.error());
  return json_answer({{"ok", true}});
}

HttpResponse Router::deck_cycle(const std::string& overlay) {
  if (overlay == "delta") {
    const json sec = read_section(paths_, "delta");
    const auto it = sec.find("reference");
    const std::string next = next_in_cycle({"best", "optimal", "session_best", "session_optimal", "last"},
                                           it == sec.end() ? json(nullptr) : *it, "best");
    return deck({{"act", "deck_set"}, {"name", "delta"}, {"value", next}});
  }
  if (overlay == "telemetry") {
    const json sec = read_section(paths_, "telemetry");
    const auto it = sec.find("view");
    const std::string next = next_in_cycle({"inputs", "brake", "coach", "pulse", "ribbon"},
                                           it == sec.end() ? json(nullptr) : *it, "brake");
    return deck({{"act", "deck_set"}, {"name", "telemetry"}, {"value", next}});
  }
  return failure(404, "no such route");
}

}  // namespace core_sim
