/*
 * Fakes a voice assistant's state with timestamps instead of threads or timers. Scripted lines are
 * parsed and checked up front, and each listen consumes one, storing its result in pending_ until
 * the listen ends. Nothing changes by itself as time passes: settle compares the caller's clock
 * with the stored end times, and state and voices call it before they answer. Callers therefore
 * need to pass times from one clock that does not run backwards.
 */
#include "engineer_engine.h"

#include <algorithm>
#include <cmath>

#include "files.h"

namespace core_sim {

namespace {

constexpr size_t kMaxLines = 10'000;
constexpr size_t kMaxText = 500;
constexpr int64_t kMaxAfterMs = 60'000;

// `heard` is the recognised text itself ("" when nothing was taken): the page reads the
// question from it.
json listen_result(const std::string& heard, const std::string& why) {
  return {{"heard", heard}, {"text", heard}, {"why", why}, {"guess", ""}, {"guess_conf", 0},
          {"alts", json::array()}, {"question", ""}, {"answer", ""}, {"error", ""}, {"stage", "listen"}};
}

bool lower_word(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The limit counts bytes, not characters, so an accented letter in UTF-8 uses two or more of the
// 500.
bool short_text(const json& v) { return v.is_string() && v.get_ref<const std::string&>().size() <= kMaxText; }

// Checks one scripted line and turns it into the result a finished listen reports. Unknown keys
// are errors, so a misspelt name cannot silently fall back to its default. An empty object is
// valid: no text, "heard", and no delay.
Result<HeardLine> heard_line(const json& obj) {
  if (!obj.is_object()) return Error{"not a JSON object"};
  for (const auto& [key, value] : obj.items()) {
    if (key != "text" && key != "why" && key != "guess" && key != "guess_conf" && key != "alts" && key != "after_ms") {
      return Error{"unknown key \"" + key + "\""};
    }
  }
  const json text = obj.value("text", json(""));
  const json why = obj.value("why", json("heard"));
  const json guess = obj.value("guess", json(""));
  const json conf = obj.value("guess_conf", json(0));
  const json alts = obj.value("alts", json::array());
  const json after = obj.value("after_ms", json(0));
  if (!short_text(text) || !short_text(guess)) return Error{"\"text\" and \"guess\" are short texts"};
  if (!why.is_string() || !lower_word(why.get_ref<const std::string&>())) {
    return Error{"\"why\" is a lower-case word"};
  }
  if (!conf.is_number() || !(conf.get<double>() >= 0 && conf.get<double>() <= 1)) return Error{"\"guess_conf\" is 0..1"};
  if (!alts.is_array() || alts.size() > 10 || !std::all_of(alts.begin(), alts.end(), short_text)) {
    return Error{"\"alts\" is a list of at most 10 texts"};
  }
  // Only JSON integers pass; 1500.0 is refused although its value is whole.
  if (!after.is_number_integer() || after.get<int64_t>() < 0 || after.get<int64_t>() > kMaxAfterMs) {
    return Error{"\"after_ms\" is 0..60000"};
  }
  const std::string& said = text.get_ref<const std::string&>();
  const std::string& word = why.get_ref<const std::string&>();
  // Recognised only when something was said and the recogniser took it.
  const bool heard = word == "heard" && !said.empty();
  // Text given with another word, such as "no_speech", is discarded here, while guess and alts are
  // kept below.
  HeardLine line{listen_result(heard ? said : "", word), after.get<int64_t>()};
  line.result["guess"] = guess;
  line.result["guess_conf"] = conf;
  line.result["alts"] = alts;
  return line;
}

// Counts the UTF-8 bytes that are not continuation bytes. "Lucía" is six bytes but gives 5.
size_t code_points(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

const std::vector<PackVoice> kPackVoices = {
    {"lucia", "es-MX", "Lucía (México, mujer)"},
    {"mateo", "es-MX", "Mateo (Latinoamérica, hombre)"},
    {"amy", "en-US", "Amy (US, female)"},
    {"ryan", "en-US", "Ryan (US, male)"},
    {"kate", "en-US", "Kate (US, female, calm)"},
    {"joe", "en-US", "Joe (US, male, deep)"},
    {"sam", "en-US", "Sam (US, neutral)"},
};

// Stops at the first bad line and returns no partial list. Blank lines are skipped but still
// counted, so the number in an error matches what an editor shows.
Result<EngineerHeard> parse_engineer_heard(std::string_view content) {
  content = strip_bom(content);
  EngineerHeard out;
  size_t start = 0, number = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view text = content.substr(start, end - start);
    start = end + 1;
    ++number;
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const std::string where = "heard file line " + std::to_string(number) + ": ";
    if (out.size() == kMaxLines) return Error{where + "too many lines"};
    // Text that does not parse becomes a null value, which heard_line then reports as not being an
    // object.
    auto line = heard_line(parse_json_text(text).value_or(json()));
    if (!line) return Error{where + line.error()};
    out.push_back(std::move(line).value());
  }
  return out;
}

Result<EngineerHeard> load_engineer_heard(const std::filesystem::path& path) {
  const auto content = read_file(path);
  if (!content) return Error{"cannot read the heard file " + path.string()};
  return parse_engineer_heard(*content);
}

// Opens a new listen and returns its number, replacing any listen still open without delivering
// that one's result. A null heard_ means no recogniser, while an empty or used-up list means one
// that hears nothing.
int64_t EngineerEngine::listen(int64_t now, double secs) {
  ++seq_;
  if (!heard_) {
    // No recogniser: the listen ends at once with nothing heard.
    listening_ = false;
    phase_ = "heard";
    result_ = listen_result("", "no_recognizer");
    return seq_;
  }
  if (next_line_ < heard_->size()) {
    const HeardLine& line = (*heard_)[next_line_++];
    pending_ = line.result;
    // A zero, negative or non-finite limit falls back to 60 seconds. With secs 2.5 and after_ms
    // 4000 the listen ends after 2500 ms, yet still delivers the whole line.
    const int64_t longest = std::isfinite(secs) && secs > 0 ? std::llround(std::min(secs, 60.0) * 1000) : kMaxAfterMs;
    listen_end_ = now + std::min(line.after_ms, longest);
  } else {
    pending_ = listen_result("", "no_speech");
    // Ending at now lets the next settle close it, so state reports "heard" with "no_speech"
    // straight away.
    listen_end_ = now;
  }
  listening_ = true;
  phase_ = "listening";
  result_ = json::object();
  return seq_;
}

// Settles first so that a listen whose time has run out is finished, not reopened. For an open one
// the cap replaces the scripted end, counted from this call.
void EngineerEngine::hold(int64_t now) {
  settle(now);
  if (listening_) listen_end_ = now + kHoldCapMs;
}

// The reverse order of hold: the end is moved to now first, so that settle closes the listen and
// publishes pending_ within this call.
void EngineerEngine::stop(int64_t now) {
  if (listening_) listen_end_ = now;
  settle(now);
}

// Speech is only an end time. 50 characters last 3000 ms, and from 100 characters on the 6000 ms
// cap applies. A new call replaces the previous end, so an empty text silences at once.
void EngineerEngine::say(std::string_view text, int64_t now) {
  speaking_until_ = now + std::min(kLongestSayMs, kSayMsPerChar * static_cast<int64_t>(code_points(text)));
}

// Clearing listening_ matters here: otherwise a later settle would overwrite this error with the
// pending result of the open listen.
int64_t EngineerEngine::cloud_refused(const std::string& op) {
  ++seq_;
  listening_ = false;
  phase_ = op == "free" ? "free_failed" : "stt_text";
  result_ = listen_result("", "cloud_off");
  result_["error"] = "cloud_off";
  result_["stage"] = op;
  return seq_;
}

void EngineerEngine::pit_result(const std::string& id, bool applied, const std::string& why) {
  pit_ = {{"id", id}, {"applied", applied}, {"why", why}};
}

void EngineerEngine::mic_test(int64_t now) { mic_test_until_ = now + kMicTestMs; }

bool EngineerEngine::voices_get(int64_t now) {
  // download_from_ stays set until settle runs, so the elapsed time must be checked as well to
  // tell a running download from a finished one.
  if (download_from_ >= 0 && now < download_from_ + kVoicesDownloadMs) return false;
  download_from_ = now;
  return true;
}

bool EngineerEngine::voices_remove(int64_t now) {
  if (download_from_ >= 0 && now < download_from_ + kVoicesDownloadMs) return false;
  // Without this, a download that finished but was not yet settled would mark the pack installed
  // again at the next settle.
  download_from_ = -1;
  installed_ = false;
  return true;
}

// Applies whatever has come due, both for the listen and for the download. Calling it again at the
// same time changes nothing, because each branch clears the condition that led into it.
void EngineerEngine::settle(int64_t now) {
  if (listening_ && now >= listen_end_) {
    listening_ = false;
    phase_ = "heard";
    result_ = pending_;
  }
  if (download_from_ >= 0 && now >= download_from_ + kVoicesDownloadMs) {
    download_from_ = -1;
    installed_ = true;
  }
}

json EngineerEngine::state(int64_t now) {
  settle(now);
  // A steady speaking level while the microphone is open, so the level bar moves.
  const json live = listening_ ? json{{"on", true}, {"db", -22}, {"peak_db", -9}}
                               : json{{"on", false}, {"db", nullptr}, {"peak_db", nullptr}};
  json mic = {{"on", false}, {"db", nullptr}, {"peak", nullptr}, {"why", ""}, {"fallback", false}};
  // Negative until the first test. Afterwards the peak stays in the answer, while the level goes
  // back to null.
  if (mic_test_until_ >= 0) {
    const bool on = now < mic_test_until_;
    mic = {{"on", on}, {"db", on ? json(-24) : json(nullptr)}, {"peak", 42}, {"why", ""}, {"fallback", false}};
  }
  return {{"on", true},
          {"seq", seq_},
          {"phase", phase_},
          {"result", result_},
          {"speaking", now < speaking_until_},
          {"pit", pit_},
          {"ai_wait", false},
          {"ai_count", 0},
          {"audio", {{"live", live}, {"listen_engine", heard_ ? "script" : "none"}, {"mic", mic}}}};
}

json EngineerEngine::voices(int64_t now) {
  settle(now);
  json list = json::array(), installed = json::array();
  for (const PackVoice& v : kPackVoices) {
    list.push_back({{"id", v.id}, {"lang", v.lang}, {"label", v.label}});
    if (installed_) installed.push_back(v.id);
  }
  const bool busy = download_from_ >= 0;
  // 500 ms into the 2000 ms download gives 25. The division rounds down, so 100 is not reached
  // while busy.
  const int64_t pct = busy ? std::min<int64_t>(99, (now - download_from_) * 100 / kVoicesDownloadMs) : 0;
  return {{"installed", installed}, {"available", true}, {"voices", list}, {"runner", installed_ ? "ready" : "none"},
          {"pack", {{"busy", busy}, {"pct", pct}, {"error", ""}}}, {"auto", {{"busy", false}, {"pct", 0}}}};
}

}  // namespace core_sim
