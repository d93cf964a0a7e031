// Chat and alerts: the made-up events of the chat settings page's test nudge, the
// chat script's messages and status, the answers to the sign-in and TikFinity nudges,
// the channels' status, and the alert sounds' mute and alert box.

#include "route_table.h"
#include "shell_files.h"

namespace core_sim {

namespace {

constexpr int64_t kTwitchApproveMs = 5000;  // the user approving the code on Twitch
constexpr const char* kTwitchCode = "OMBK-2026";
constexpr const char* kSignedInAs = "ombrik_demo";
constexpr const char* kPlatforms[] = {"twitch", "youtube", "tiktok", "kick"};

struct ChatState {
  // The messages (made-up test events and the script's), newest last.
  int64_t seq = 0;
  std::vector<json> messages;
  // The nudges' last values, by key; a key not here has not been looked at yet.
  std::map<std::string, std::optional<std::string>> nudges;
  // What the script and the sign-ins laid over each platform's status.
  json live = json::object();
  int64_t twitch_approve_at = -1;  // Unix ms; -1: no code waiting
  bool kick_signing_in = false;
  size_t script_next = 0;
  int64_t start_ms = -1;
  std::string alert_box = "off";
};

// A nudge's new value, once. The value a key holds when the core first looks is not
// acted on: it was written before this core ran.
std::optional<std::string> fresh_nudge(ChatState& chat, const std::string& key, const json& holder, size_t max) {
  std::optional<std::string> value;
  if (holder.is_object()) {
    const auto it = holder.find(key.substr(key.rfind('.') + 1));
    if (it != holder.end() && it->is_string()) value = it->get<std::string>().substr(0, max);
  }
  const auto seen = chat.nudges.find(key);
  if (seen == chat.nudges.end()) {
    chat.nudges[key] = value;
    return std::nullopt;
  }
  if (!value || value == seen->second) return std::nullopt;
  seen->second = value;
  return value;
}

// Lays the keys over an object; anything else becomes the keys.
void lay_over(json& target, const json& keys) {
  if (!target.is_object()) target = json::object();
  if (keys.is_object()) target.update(keys);
}

std::string verb_of(const std::string& nudge) { return nudge.substr(0, nudge.find(':')); }

void add_message(ChatState& chat, json msg) {
  msg["seq"] = ++chat.seq;
  chat.messages.push_back(std::move(msg));
  if (chat.messages.size() > 200) chat.messages.erase(chat.messages.begin());
}

void add_test_event(const RouteEnv& env, ChatState& chat, const std::string& kind) {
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
  const int64_t now = env.hooks.now_ms();
  json msg = {{"id", "test-" + std::to_string(chat.seq + 1)},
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
  add_message(chat, std::move(msg));
  env.log.info("chat_test_event", {{"kind", kind}});
}

// The script's lines that are due, in order.
void play_chat_script(const RouteEnv& env, ChatState& chat, int64_t now) {
  if (!env.hooks.chat_script) return;
  const ChatScript& script = *env.hooks.chat_script;
  for (; chat.script_next < script.size() && script[chat.script_next].at_ms <= now - chat.start_ms; ++chat.script_next) {
    const ChatScriptLine& line = script[chat.script_next];
    if (line.restart) {
      chat.messages.clear();
      chat.seq = 0;
      env.log.info("chat_script_restart", {});
    } else if (line.status.is_object()) {
      for (const auto& [platform, keys] : line.status.items()) lay_over(chat.live[platform], keys);
    } else {
      json msg = line.message;
      if (!msg.contains("id")) msg["id"] = "script-" + std::to_string(chat.script_next + 1);
      if (!msg.contains("ts")) msg["ts"] = now / 1000;
      add_message(chat, std::move(msg));
    }
  }
}

// The sign-in nudges of the settings page, answered as the services would: Twitch
// shows a code that the user approves a moment later; Kick gives a loopback sign-in
// address that signs in when opened (`/ombrik/kick/signin`).
void check_sign_ins(const RouteEnv& env, ChatState& chat, const json& section, const std::string& host, int64_t now) {
  json& twitch = chat.live["twitch"];
  if (const auto nudge = fresh_nudge(chat, "twitch_auth", section, 60)) {
    const std::string verb = verb_of(*nudge);
    if (verb == "connect") {
      lay_over(twitch, {{"code", kTwitchCode}, {"login", ""}, {"eventsub", ""}, {"auth_detail", ""}});
      chat.twitch_approve_at = now + kTwitchApproveMs;
    } else if (verb == "disconnect") {
      lay_over(twitch, {{"code", ""}, {"login", ""}, {"eventsub", ""}, {"auth_detail", ""}});
      chat.twitch_approve_at = -1;
    }
    env.log.info("twitch_auth", {{"verb", verb}});
  }
  if (chat.twitch_approve_at >= 0 && now >= chat.twitch_approve_at) {
    lay_over(twitch, {{"code", ""}, {"login", kSignedInAs}, {"eventsub", "connected"}});
    chat.twitch_approve_at = -1;
    env.log.info("twitch_auth", {{"verb", "approved"}});
  }
  json& kick = chat.live["kick"];
  if (const auto nudge = fresh_nudge(chat, "kick_auth", section, 60)) {
    const std::string verb = verb_of(*nudge);
    if (verb == "signin") {
      chat.kick_signing_in = true;
      lay_over(kick, {{"link", "http://" + host + "/ombrik/kick/signin"}, {"note", ""}});
    } else if (verb == "signout") {
      chat.kick_signing_in = false;
      lay_over(kick,
               {{"auth", ""}, {"login", ""}, {"link", ""}, {"state", "off"}, {"eventsub", ""}, {"viewers", nullptr}});
    } else if (verb == "check") {
      // Sign-in works here: nothing stands in its way ("unavailable") nor asks for a
      // newer program ("update").
      lay_over(kick, {{"note", ""}});
    }
    env.log.info("kick_auth", {{"verb", verb}});
  }
}

void check_tikfinity(const RouteEnv& env, ChatState& chat, const json& section) {
  const json tiktok = section.value("tiktok", json::object());
  json& live = chat.live["tiktok"];
  if (!live.is_object()) live = json::object();
  if (fresh_nudge(chat, "tiktok.tikfinity_check", tiktok, 40)) {
    lay_over(live, {{"source", "tikfinity"}, {"tikfinity", true}});
    env.log.info("tikfinity_check", {{"source", "tikfinity"}});
  }
  if (fresh_nudge(chat, "tiktok.tikfinity_open", tiktok, 40)) {
    const std::string app = live.value("app", "not running");
    // Only an installed app that is not running yet is started.
    if (app == "not running") live["app"] = "running";
    env.log.info("tikfinity_open", {{"app", app}, {"now", live.value("app", app)}});
  }
}

void check_chat_nudges(const RouteEnv& env, ChatState& chat, const std::string& host, int64_t now) {
  const json section = read_section(env.paths, "chat");
  // The chat settings page asks for one made-up event through `test_event` ("<kind>:<ms>").
  if (const auto nudge = fresh_nudge(chat, "test_event", section, 60)) add_test_event(env, chat, verb_of(*nudge));
  check_sign_ins(env, chat, section, host, now);
  check_tikfinity(env, chat, section);
}

// The stand-in reaches no chat service: a channel that is set reads as offline, until
// the script says otherwise.
json chat_status(const ChatState& chat, const json& section) {
  json status = json::object();
  for (const char* p : kPlatforms) {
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
  lay_over(status["twitch"], {{"code", ""}, {"login", ""}, {"eventsub", ""}, {"auth_detail", ""}});
  lay_over(status["tiktok"], {{"source", "backup"}, {"tikfinity", false}, {"app", "not running"}});
  lay_over(status["kick"], {{"login", ""}, {"link", ""}, {"note", ""}, {"eventsub", ""}});
  for (const auto& [p, keys] : chat.live.items()) {
    if (status.contains(p)) lay_over(status[p], keys);
  }
  return status;
}

HttpResponse chat_answer(const RouteEnv& env, ChatState& chat, const RouteCall& call) {
  const int64_t now = env.hooks.now_ms();
  play_chat_script(env, chat, now);
  const std::string host = call.header("host").value_or("127.0.0.1");
  check_chat_nudges(env, chat, host, now);
  int64_t since = 0;
  try {
    since = std::stoll(call.query("since"));
  } catch (...) {
    since = 0;
  }
  json messages = json::array();
  for (const auto& m : chat.messages) {
    if (m["seq"].get<int64_t>() > since) messages.push_back(m);
  }
  return json_answer({{"seq", chat.seq}, {"messages", messages}, {"status", chat_status(chat, read_section(env.paths, "chat"))}});
}

// The Kick sign-in address the settings page hands the user: opening it signs in.
HttpResponse kick_sign_in(const RouteEnv& env, ChatState& chat) {
  if (!chat.kick_signing_in) return failure(409, "no Kick sign-in is waiting");
  chat.kick_signing_in = false;
  lay_over(chat.live["kick"], {{"auth", "signed_in"}, {"login", kSignedInAs}, {"link", ""}, {"state", "connected"},
                            {"eventsub", "connected"}});
  env.log.info("kick_auth", {{"verb", "signed_in"}});
  HttpResponse r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = "Signed in to Kick. You can close this page.\n";
  return r;
}

// The player's report of its alert box: one lower-case word, handed back by `state`.
HttpResponse alert_box_report(ChatState& chat, const std::map<std::string, std::string>& q) {
  const auto it = q.find("state");
  if (it == q.end() || it->second.empty() || it->second.size() > 32 || !all_of_chars(it->second, lower_us)) {
    return failure(400, "state must be a word");
  }
  chat.alert_box = it->second;
  return json_answer({{"ok", true}});
}

// `toggle`, `mute` or `unmute`, written to the mute file the shell reads.
HttpResponse alerts_mute_press(const RouteEnv& env, const std::string& what) {
  const bool muted = what == "toggle" ? !read_alerts_muted(env.paths) : what == "mute";
  const Status s = write_alerts_muted(env.paths, muted, env.hooks.now_ms());
  env.log.info("alerts_mute", {{"muted", muted}, {"ok", s.ok()}, {"by", "core route"}});
  if (!s.ok()) return failure(500, s.error());
  return json_answer({{"ok", true}, {"muted", muted}});
}

}  // namespace

void add_chat_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  auto chat = std::make_shared<ChatState>();
  chat->start_ms = env->hooks.now_ms ? env->hooks.now_ms() : 0;
  table.push_back({{"ombrik", "chat"}, {}, [env, chat](const RouteCall& c) { return chat_answer(*env, *chat, c); }});
  Route sign_in{{"ombrik", "kick", "signin"}, {}, [env, chat](const RouteCall&) { return kick_sign_in(*env, *chat); }};
  sign_in.changes_state = true;
  table.push_back(std::move(sign_in));
  // Any reader may see the mute and the box: the chat window, the settings card, OBS.
  table.push_back({{"ombrik", "alerts", "state"}, {}, [env, chat](const RouteCall&) {
                     return json_answer({{"muted", read_alerts_muted(env->paths)}, {"box", chat->alert_box}});
                   }});
  // Only the alerts player reports the box, from our pages' origin (another site than
  // the loopback port, so the cross-site mark alone would refuse it).
  Route box{{"ombrik", "alerts", "box"}, {}, [chat](const RouteCall& c) { return alert_box_report(*chat, c.q); }};
  box.pages_only = true;
  table.push_back(std::move(box));
  // The Stream Deck's buttons send no Sec-Fetch-Site; a page elsewhere must not press them.
  for (const char* what : {"toggle", "mute", "unmute"}) {
    Route press{{"ombrik", "alerts", what}, {}, [env, what](const RouteCall&) { return alerts_mute_press(*env, what); }};
    press.changes_state = true;
    table.push_back(std::move(press));
  }
}

}  // namespace core_sim
