#include "chat/chat_follow.h"

#include <algorithm>
#include <mutex>

#include "common/json_depth.h"
#include "common/json_int.h"
#include "common/thread_set.h"
#include "platform/net.h"
#include "settings/section_read.h"
#include "webview/page_signal.h"

using json = nlohmann::json;

namespace {

constexpr auto kConnectLimit = std::chrono::milliseconds(500);
constexpr auto kReplyLimit = std::chrono::milliseconds(1500);
// The core's chat answer with its 200 kept messages stays well below this.
constexpr size_t kReplyMax = 4 * 1024 * 1024;
constexpr const char* kPageOriginHeader = "Origin: ombrik://localhost";

std::optional<int64_t> seq_of(const json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto it = v.find("seq");
  return it == v.end() ? std::nullopt : json_int64(*it);
}

// The body of a reply whose status is 200.
std::optional<std::string> ok_body(const std::string& reply) {
  if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12 || reply.compare(8, 4, " 200") != 0) return std::nullopt;
  const size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  return reply.substr(end + 4);
}

std::optional<json> parsed_object(const std::optional<std::string>& body) {
  if (!body) return std::nullopt;
  json v = parse_json_bounded(*body).value;
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

}  // namespace

bool ChatMemory::take(const json& answer) {
  const auto seq = seq_of(answer);
  if (!seq) return false;
  const auto list = answer.find("messages");
  const bool started_over = place_ && *seq < *place_;
  if (place_ && !started_over && *seq == *place_) return false;
  if (started_over) kept_.clear();
  if (list != answer.end() && list->is_array()) {
    for (const json& m : *list) {
      const auto s = seq_of(m);
      // In order and not past the answer's place; one kept already is not kept twice.
      if (!s || *s > *seq || (!kept_.empty() && *s <= *seq_of(kept_.back()))) continue;
      kept_.push_back(m);
    }
  }
  while (kept_.size() > kChatFollowKept) kept_.pop_front();
  place_ = *seq;
  return true;
}

json ChatMemory::since(int64_t since) const {
  json messages = json::array();
  for (const json& m : kept_) {
    if (*seq_of(m) > since) messages.push_back(m);
  }
  return json{{"seq", place_ ? json(*place_) : json(nullptr)}, {"messages", std::move(messages)}};
}

ChatFollower::ChatFollower(ChatFollowOptions options, ChatFollowEnv env)
    : options_(std::move(options)), env_(std::move(env)) {}

bool ChatFollower::wanted_locked() const {
  return last_read_ms_ && env_.now_ms() - *last_read_ms_ < kChatFollowKeepMs;
}

bool ChatFollower::wanted() const {
  std::lock_guard lock(lock_);
  return wanted_locked();
}

json ChatFollower::read(std::optional<int64_t> since) {
  std::unique_lock lock(lock_);
  const int64_t now = env_.now_ms();
  const bool was_wanted = wanted_locked();
  last_read_ms_ = now;
  // A pass under way is not waited for: the page takes what is kept, and the pass's
  // change signal brings it back for what is new.
  if (!last_pass_ms_ || now - *last_pass_ms_ >= options_.every.count()) (void)pass_once(lock);
  if (!was_wanted) wake_.notify_all();
  if (!answered_ || !memory_.place()) return json(nullptr);
  // A reader with no place takes the place only, as from the core's first answer.
  json out = memory_.since(since.value_or(*memory_.place()));
  if (options_.mute && muted_) out["muted"] = *muted_;
  return out;
}

void ChatFollower::pass() {
  std::unique_lock lock(lock_);
  (void)pass_once(lock);
}

bool ChatFollower::pass_once(std::unique_lock<std::mutex>& lock) {
  if (passing_) return false;
  passing_ = true;
  last_pass_ms_ = env_.now_ms();
  const std::string from = memory_.place() ? std::to_string(*memory_.place()) : "0";
  const std::string box_sent = box_sent_;
  const std::optional<int64_t> box_sent_ms = box_sent_ms_;

  // The core is asked with the lock released, so a core slow to answer holds no reader.
  lock.unlock();
  const auto port = env_.port();
  const auto chat = port ? parsed_object(env_.get(*port, "/ombrik/chat?since=" + from, false)) : std::nullopt;
  std::optional<bool> said_muted;
  if (chat && options_.mute) {
    const auto state = parsed_object(env_.get(*port, "/ombrik/alerts/state", false));
    const json said = state ? state->value("muted", json()) : json();
    if (said.is_boolean()) said_muted = said.get<bool>();
  }
  std::optional<std::pair<std::string, int64_t>> box_now;
  if (chat && options_.box_word) {
    std::string word = options_.box_word();
    if (word.empty()) word = "off";
    const int64_t now = env_.now_ms();
    if (word != box_sent || !box_sent_ms || now - *box_sent_ms >= kChatFollowBoxResendMs) {
      if (env_.get(*port, "/ombrik/alerts/box?state=" + word, true)) box_now.emplace(std::move(word), now);
    }
  }
  lock.lock();

  bool changed = false;
  // A core that answers again may have started over: the pages read once more.
  if (chat.has_value() != answered_) changed = chat.has_value();
  answered_ = chat.has_value();
  if (chat && memory_.take(*chat)) changed = true;
  // The last mute read stays while the core does not say.
  if (said_muted && muted_ != *said_muted) {
    muted_ = *said_muted;
    changed = true;
  }
  if (box_now) {
    box_sent_ = std::move(box_now->first);
    box_sent_ms_ = box_now->second;
  }
  // The next pass is due an interval after this one ended, however long it took.
  last_pass_ms_ = env_.now_ms();
  passing_ = false;
  wake_.notify_all();
  if (changed && env_.changed) env_.changed(++stamp_);
  return true;
}

void ChatFollower::run(std::stop_token stop) {
  std::unique_lock lock(lock_);
  while (!stop.stop_requested()) {
    if (!wanted_locked()) {
      // Asleep until a page reads again.
      wake_.wait(lock, stop, [&] { return wanted_locked(); });
      continue;
    }
    if (passing_) {
      // A page's read is asking the core; the interval counts from its end.
      wake_.wait(lock, stop, [&] { return !passing_; });
      continue;
    }
    const int64_t due = (last_pass_ms_ ? *last_pass_ms_ : 0) + options_.every.count();
    const int64_t left = due - env_.now_ms();
    if (left > 0) {
      lock.unlock();
      sleep_unless_stopped(stop, std::chrono::milliseconds(left));
      lock.lock();
      continue;
    }
    (void)pass_once(lock);
  }
}

ChatFollowEnv system_chat_follow_env(const std::filesystem::path& app_dir) {
  ChatFollowEnv env;
  env.port = [app_dir]() -> std::optional<uint16_t> {
    // The port the pages would use: the section's, or the running core's.
    const json core = parse_json_bounded(read_section_with_core_status("core", app_dir)).value;
    const auto it = core.is_object() ? core.find("port") : core.end();
    const auto port = it != core.end() ? json_int64(*it) : std::nullopt;
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    return static_cast<uint16_t>(*port);
  };
  env.get = [](uint16_t port, const std::string& path, bool from_pages) -> std::optional<std::string> {
    std::vector<std::string> headers;
    if (from_pages) headers.emplace_back(kPageOriginHeader);
    const Result<std::string> reply =
        platform::loopback_http_get_whole(port, path, headers, kConnectLimit, kReplyLimit, kReplyMax);
    return reply ? ok_body(*reply) : std::nullopt;
  };
  env.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  env.changed = [](double stamp) { webview::notify_pages("chat", stamp); };
  return env;
}

void add_chat_news_command(webview::CommandTable& table, ChatFollowOptions options, ChatFollowEnv env,
                           std::function<void(std::shared_ptr<ChatFollower>)> start) {
  struct Lazy {
    std::once_flag made;
    std::shared_ptr<ChatFollower> follower;
  };
  auto lazy = std::make_shared<Lazy>();
  auto follower = [lazy, options = std::move(options), env = std::move(env), start = std::move(start)]() -> ChatFollower& {
    std::call_once(lazy->made, [&] {
      lazy->follower = std::make_shared<ChatFollower>(options, env);
      start(lazy->follower);
    });
    return *lazy->follower;
  };
  table.add({"chat_news", {{"since", webview::ArgKind::number, true}}, [follower](const json& args) -> Result<json> {
               const auto it = args.find("since");
               std::optional<int64_t> since;
               // A place from a page is a whole number; any other number reads from the start.
               if (it != args.end() && it->is_number()) since = json_int64(*it).value_or(0);
               return follower().read(since);
             }});
}
