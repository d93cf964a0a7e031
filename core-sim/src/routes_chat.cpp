// Chat and alerts: the made-up events of the chat settings page's test nudge, the
// channels' status, and the alert sounds' mute and alert box.

#include "route_table.h"
#include "shell_files.h"

namespace core_sim {

namespace {

struct ChatState {
  // The made-up events of the test nudge, newest last.
  int64_t seq = 0;
  std::vector<json> messages;
  std::optional<std::string> nudge_seen;
  bool nudge_read = false;
  std::string alert_box = "off";
};

void check_chat_nudges(const RouteEnv& env, ChatState& chat) {
  // The chat settings page asks for one made-up event through `test_event`
  // ("<kind>:<ms>"). A value already there when the core started is not acted on.
  const json chat_section = read_section(env.paths, "chat");
  const auto it = chat_section.find("test_event");
  std::optional<std::string> value;
  if (it != chat_section.end() && it->is_string()) value = it->get<std::string>().substr(0, 60);
  if (!chat.nudge_read) {
    chat.nudge_read = true;
    chat.nudge_seen = value;
    return;
  }
  if (!value || value == chat.nudge_seen) return;
  chat.nudge_seen = value;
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
  const int64_t now = env.hooks.now_ms();
  ++chat.seq;
  json msg = {{"seq", chat.seq},
              {"id", "test-" + std::to_string(chat.seq)},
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
  chat.messages.push_back(std::move(msg));
  if (chat.messages.size() > 200) chat.messages.erase(chat.messages.begin());
  env.log.info("chat_test_event", {{"kind", kind}});
}

HttpResponse chat_answer(const RouteEnv& env, ChatState& chat, const std::map<std::string, std::string>& q) {
  check_chat_nudges(env, chat);
  int64_t since = 0;
  if (const auto it = q.find("since"); it != q.end()) {
    try {
      since = std::stoll(it->second);
    } catch (...) {
      since = 0;
    }
  }
  json messages = json::array();
  for (const auto& m : chat.messages) {
    if (m["seq"].get<int64_t>() > since) messages.push_back(m);
  }
  // The stand-in reaches no chat service: a channel that is set reads as offline.
  const json section = read_section(env.paths, "chat");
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
  return json_answer({{"seq", chat.seq}, {"messages", messages}, {"status", status}});
}

HttpResponse alerts_answer(const RouteEnv& env, ChatState& chat, const std::string& what,
                           const std::map<std::string, std::string>& q) {
  if (what == "state") return json_answer({{"muted", read_alerts_muted(env.paths)}, {"box", chat.alert_box}});
  if (what == "box") {
    const auto it = q.find("state");
    if (it == q.end() || it->second.empty() || it->second.size() > 32 || !all_of_chars(it->second, lower_us)) {
      return failure(400, "state must be a word");
    }
    chat.alert_box = it->second;
    return json_answer({{"ok", true}});
  }
  if (what == "toggle" || what == "mute" || what == "unmute") {
    const bool muted = what == "toggle" ? !read_alerts_muted(env.paths) : what == "mute";
    const Status s = write_alerts_muted(env.paths, muted, env.hooks.now_ms());
    env.log.info("alerts_mute", {{"muted", muted}, {"ok", s.ok()}, {"by", "core route"}});
    if (!s.ok()) return failure(500, s.error());
    return json_answer({{"ok", true}, {"muted", muted}});
  }
  return failure(404, "no such route");
}

}  // namespace

void add_chat_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  auto chat = std::make_shared<ChatState>();
  table.push_back({{"ombrik", "chat"}, {}, [env, chat](const RouteCall& c) { return chat_answer(*env, *chat, c.q); }});
  table.push_back({{"ombrik", "alerts", ""}, {}, [env, chat](const RouteCall& c) {
                     return alerts_answer(*env, *chat, c.seg[2], c.q);
                   }});
}

}  // namespace core_sim
