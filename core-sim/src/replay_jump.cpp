/*
 * Watches for a replay-jump request file, checks it, decides the answer and writes that to the
 * result file. poll() drives it: a changed modification time leads to a read, parse_replay_jump()
 * turns the text into a request, and answer_replay_jump() gives the verdict from the race view and
 * any forced answer. The verdict function touches no files or members, so it can be run alone.
 * answered_ and refused_ carry the write times that keep one write from being answered or logged
 * twice.
 */
#include "replay_jump.h"

#include <cmath>
#include <system_error>

#include "files.h"

namespace core_sim {

namespace {

// The request's own limit; anything longer is not a request.
constexpr size_t kRequestMaxBytes = 1000;
constexpr double kSessionTimeMaxS = 7 * 86400.0;

const char* const kInCarWhy = "replays are only shown in the pits or after the race";

bool digits_only(std::string_view s) {
  // An empty text passes, which is how a request may leave its car blank.
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Result<ReplayJumpRequest> parse_replay_jump(std::string_view text) {
  if (text.size() > kRequestMaxBytes) return Error{"request too long"};
  const auto parsed = parse_json_text(text);
  if (!parsed || !parsed->is_object()) return Error{"not a JSON object"};
  const json& j = *parsed;
  ReplayJumpRequest r;
  // The type is tested before the value is read, so 1.5 and "2" are refused rather than converted.
  const auto num = j.find("session_num");
  if (num == j.end() || !num->is_number_integer() || num->get<int64_t>() < 0) return Error{"bad session_num"};
  r.session_num = num->get<int64_t>();
  const auto t = j.find("session_time");
  if (t == j.end() || !t->is_number()) return Error{"bad session_time"};
  r.session_time = t->get<double>();
  // The upper limit also keeps the conversion to milliseconds in poll() far inside 64 bits.
  if (!std::isfinite(r.session_time) || r.session_time < 0 || r.session_time > kSessionTimeMaxS) {
    return Error{"bad session_time"};
  }
  const auto car = j.find("car");
  if (car == j.end() || !car->is_string() || car->get_ref<const std::string&>().size() > 3 ||
      !digits_only(car->get_ref<const std::string&>())) {
    return Error{"bad car"};
  }
  r.car = car->get<std::string>();
  const auto play = j.find("play");
  if (play == j.end() || !play->is_boolean()) return Error{"bad play"};
  r.play = play->get<bool>();
  return r;
}

// An empty result means an unknown word, which differs from "normal": that one is valid and
// returns to the simulation's own verdict.
std::optional<ReplayForce> replay_force_named(std::string_view name) {
  if (name == "normal") return ReplayForce::none;
  if (name == "in_car") return ReplayForce::in_car;
  if (name == "refused") return ReplayForce::refused;
  if (name == "older") return ReplayForce::older;
  if (name == "no_read_back") return ReplayForce::no_read_back;
  if (name == "no_answer") return ReplayForce::no_answer;
  return std::nullopt;
}

// With the view at 1000 s, a request for 500 plays from 495, one for 300 is "older" because 700
// exceeds the 600 s kept, and one for 1200 is "not reached yet". A request for 3 plays from 0, not
// from -2.
ReplayOutcome answer_replay_jump(const ReplayJumpRequest& req, const ReplayView& view, ReplayForce force,
                                 int64_t at_ms) {
  ReplayOutcome out;
  if (force == ReplayForce::no_answer) return out;
  json r = {{"at_ms", at_ms}, {"session_num", req.session_num}, {"session_time", req.session_time}};
  // The view's own permission counts only when nothing is forced; the other forced answers go
  // ahead even while the driver is in the car.
  if (force == ReplayForce::in_car || (force == ReplayForce::none && !view.allowed)) {
    r["ok"] = false;
    r["why"] = kInCarWhy;
    out.result = std::move(r);
    return out;
  }
  r["ok"] = true;
  std::string miss;
  // Forced misses come first, then scripted feeds and the remaining forced answer, which leave
  // miss empty. The session and time comparisons are thus reached only for an unforced jump in a
  // real simulation.
  if (force == ReplayForce::refused) miss = "refused";
  else if (force == ReplayForce::older) miss = "older";
  else if (view.scripted || force != ReplayForce::none) miss.clear();
  else if (req.session_num != view.session_num) miss = "another session";
  else if (view.session_time - req.session_time > kReplayMemoryS) miss = "older";
  else if (req.session_time > view.session_time) miss = "not reached yet";
  // A miss keeps "ok" true, since the jump itself was accepted; only the read-back says it did not
  // land, and no playback starts.
  if (!miss.empty()) {
    r["read_back"] = {{"matches", false}, {"why", miss}};
  } else {
    if (force != ReplayForce::no_read_back) r["read_back"] = {{"matches", true}};
    out.play_from = std::max(0.0, req.session_time - kReplayLeadS);
  }
  out.result = std::move(r);
  return out;
}

ReplayJumpResponder::ReplayJumpResponder(AppPaths paths, CoreLog& log) : paths_(std::move(paths)), log_(log) {
  // Marks a file already present as answered. With no file the stamp is empty, and the first one
  // to appear counts as new.
  answered_ = stamp();
}

std::optional<std::filesystem::file_time_type> ReplayJumpResponder::stamp() const {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(replay_request_path(paths_), ec);
  if (ec) return std::nullopt;
  return t;
}

bool ReplayJumpResponder::poll(const ReplayView& view, const StartReplay& start, int64_t now_ms) {
  // The stamp is taken before the text is read, so a write landing between the two shows another
  // stamp at the next poll and is read again.
  const auto now_stamp = stamp();
  // The test is for a different time, not a later one, so a file whose time moves backwards is
  // also read.
  if (!now_stamp || now_stamp == answered_) return false;
  const auto text = read_file(replay_request_path(paths_));
  if (!text) return false;
  auto req = parse_replay_jump(*text);
  if (!req) {
    // Maybe caught half-written: read again at the next poll, logged once per write.
    if (refused_ != now_stamp) log_.warn("replay_jump_unreadable", {{"why", req.error()}});
    refused_ = now_stamp;
    return false;
  }
  // Set before the answer is made, so neither a forced silence nor a failed result write makes the
  // next poll repeat the jump.
  answered_ = now_stamp;
  const ReplayOutcome out = answer_replay_jump(*req, view, force_, now_ms);
  log_.info("replay_jump", {{"session_num", req->session_num},
                            {"target_ms", static_cast<int64_t>(req->session_time * 1000)},
                            {"car", req->car},
                            {"answered", out.result.has_value()},
                            {"plays", out.play_from.has_value()}});
  if (!out.result) return true;
  // Playback is requested before the result is written, so a reader of the result file finds the
  // replay already asked to start.
  if (out.play_from && start) start(*out.play_from);
  const Status s = write_file_replacing(replay_result_path(paths_), dump_compact(*out.result));
  if (!s.ok()) log_.error("replay_jump_result", {{"ok", false}, {"err", s.error()}});
  return true;
}

}  // namespace core_sim
