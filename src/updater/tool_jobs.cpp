/*
 * Turns a job kind into the words of a child process, starts it and folds its output into one
 * status text per kind. start_tool_job claims the kind's entry first, then checks the address or
 * the offer, starts the child and hands it to a watcher thread; a failure after the claim is left
 * behind as a finished status. The watcher feeds the output to JobReader, which stores the JSON
 * lines and, for `update` and `getupdate`, records offers under `installer_lock`. A download
 * therefore needs a check that has already ended: its offer must pass offer_refusal before it
 * becomes the download's words.
 */
#include "updater/tool_jobs.h"

#include <array>
#include <cctype>
#include <memory>

#include "app_dir.h"
#include "build_info.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "common/white_space.h"
#include "logos/logos.h"
#include "platform/files.h"
#include "updater/update_trust.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::array<std::string_view, 5> kKinds = {"logo", "voices", "update", "getupdate", "report"};

// One line without indentation; invalid UTF-8 is replaced, where the default handler would throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Only a real boolean true counts: a missing member, 1 or "true" all read as false.
bool ok_member(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

// On a value that is not an object, find gives end(), so the answer is empty there too.
std::string text_member(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts both letter cases, which is why offer_refusal lowers the offered digest before comparing
// it.
bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A string option of the page; a missing one (or one of another kind) is empty.
std::string text_option(const json& opts, const char* key) { return text_member(opts, key); }

bool true_option(const json& opts, const char* key) { return ok_member(opts, key); }

// What a job's last line is recorded for: an `update` check's offer, or a download of
// an offer.
struct JobRecord {
  // `nothing` is for the kinds whose last line changes no offer.
  enum class What { nothing, check, download } what = What::nothing;
  bool local_feed = false;  // a check of a local feed
  UpdateOffer download;     // the offer a download fetches
};

// Splits a job's output into lines as it arrives and keeps the last status line.
class JobReader {
 public:
  JobReader(std::string kind, UpdaterState& state, JobRecord record)
      : kind_(std::move(kind)), state_(state), record_(std::move(record)) {}

  // A chunk may end anywhere, so the rest waits in `partial_`: `{"pct":1` followed by `0}` and a
  // newline is handled as the single line {"pct":10}.
  void take(std::string_view bytes) {
    size_t pos = 0;
    for (;;) {
      const size_t end = bytes.find('\n', pos);
      if (end == std::string_view::npos) break;
      partial_.append(bytes.substr(pos, end - pos));
      line(partial_);
      partial_.clear();
      pos = end + 1;
    }
    partial_.append(bytes.substr(pos));
  }

  // Takes a last line that came without a newline. Call it only when the output has ended, or half
  // a line would be taken for a whole one.
  void finish() {
    if (!partial_.empty()) line(partial_);
    partial_.clear();
  }

  bool answered() const { return answered_; }

 private:
  void line(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    const std::string_view trimmed = trim_white_space(text);
    // Anything that does not look like an object is dropped, so stray output does not replace the
    // last status.
    if (trimmed.empty() || trimmed.front() != '{') return;
    const std::optional<json> last = final_status(trimmed);
    if (last) {
      answered_ = true;
      // Recorded before the page can see the line, so a download or an install asked
      // for at once finds it.
      note(*last);
    }
    state_.jobs.set(kind_, std::string(trimmed));
  }

  void note(const json& last) {
    if (record_.what == JobRecord::What::nothing) return;
    std::lock_guard lock(state_.installer_lock);
    if (record_.what == JobRecord::What::check) {
      // Recorded even when the check failed: the offer is then not `available`, and offer_refusal
      // says so instead of saying that no check has answered.
      state_.last_check = offer_of_check(last, record_.local_feed);
    } else if (ok_member(last, "ok")) {
      // The offer fixed when the job started, not anything the line says, so run_update can
      // compare it with the latest check.
      state_.downloaded = record_.download;
    } else {
      state_.downloaded.reset();
    }
  }

  std::string kind_;
  // Borrowed: the watcher thread writes through it, so the state must outlive that thread.
  UpdaterState& state_;
  JobRecord record_;
  std::string partial_;
  bool answered_ = false;
};

// The job's exit monitor: reads its lines until the output closes, then takes the
// exit code. A stop (the shell shutting down) ends the reading; the job runs on.
void watch_tool_job(std::stop_token stop, const std::shared_ptr<platform::ChildProcess>& child,
                    const std::string& kind, UpdaterState& state, const applog::Log* log, JobRecord record) {
  JobReader reader(kind, state, std::move(record));
  const int fd = child->take_stdout();
  // Without an output descriptor there is nothing to read, and the job is judged by its exit
  // alone.
  if (fd >= 0) {
    const platform::ReadCancel cancel;
    // If the stop was requested before this line, the callback runs at once, so the read below
    // still sees the cancel.
    std::stop_callback wake(stop, [&cancel] { cancel.cancel(); });
    const auto read = platform::read_all(
        fd, {.deadline = std::nullopt, .cancel = &cancel, .on_bytes = [&](std::string_view b) { reader.take(b); }});
    platform::close_descriptor(fd);
    // Leaves without waiting for the child, so the last progress line stays as the status and no
    // end is logged.
    if (read.end == platform::ReadAllResult::End::cancelled) return;
  }
  reader.finish();
  // Waits only after the output has closed, so the lines are all taken by then. A failed wait is
  // reported as exit -1.
  const Result<uint32_t> ended = child->wait();
  // The system's exit codes are unsigned; a signal's (0xC0000000 + N) reads negative.
  const int64_t exit_code = ended ? static_cast<int64_t>(static_cast<int32_t>(*ended)) : -1;
  // Without this the kind would keep reading as running, and a `voices` or `getupdate` job could
  // not be started again. When a last line did come, the exit code goes only to the log.
  if (!reader.answered()) state.jobs.set(kind, stopped_without_answer_text(exit_code));
  if (log) {
    applog::log_info(*log, "beta_tool_done", {{"kind", kind}, {"answered", reader.answered()}, {"exit", exit_code}});
  }
}

}  // namespace

fs::path installer_path(const fs::path& app_dir) { return app_dir / kInstallerRelative; }

UpdateOffer offer_of_check(const json& last, bool local_feed) {
  UpdateOffer offer;
  // Both members must be true. The texts below are copied either way, and a missing one is empty.
  offer.available = ok_member(last, "ok") && ok_member(last, "available");
  offer.version = text_member(last, "version");
  offer.url = text_member(last, "url");
  offer.sha256 = text_member(last, "sha256");
  offer.manifest = text_member(last, "manifest");
  offer.manifest_signature = text_member(last, "manifest_signature");
  offer.local_feed = local_feed;
  return offer;
}

// The first test that fails gives the answer: cheap checks of the announced values come first,
// then the signature, then the comparison of the signed values with the offer. It runs before a
// download and again in run_update, because a later check may have replaced the offer.
std::optional<UpdateRefusal> offer_refusal(const std::optional<UpdateOffer>& offer, std::string_view running_version,
                                           std::string_view publisher_key) {
  // The empty code keeps `refused` out of the status text (refused_job_text).
  auto plain = [](std::string why) { return UpdateRefusal{"", std::move(why)}; };
  if (!offer) return plain("no update check of this run has answered");
  if (!offer->available) return plain("the last update check offers no update");
  if (!version_newer(offer->version, running_version)) {
    return plain("the offered version is not newer than this build (" + std::string(running_version) + ")");
  }
  // Both halves are needed: a file address announced by a feed that is not local has to pass
  // safe_download_address like any other.
  const bool local = offer->local_feed && is_file_address(offer->url);
  if (!local && !safe_download_address(offer->url)) {
    return plain("the installer's address must be https (http only to this machine)");
  }
  if (!is_sha256_hex(offer->sha256)) return plain("the update check gave no SHA-256 for the installer");
  // Whoever runs the feed can announce anything: only the publisher's signature vouches.
  if (publisher_key.empty()) return UpdateRefusal{"no_key", "this build has no publisher key, so it installs no update"};
  const Result<SignedManifest> signed_manifest =
      read_signed_manifest(publisher_key, offer->manifest, offer->manifest_signature);
  if (!signed_manifest) return UpdateRefusal{"signature", signed_manifest.error()};
  const SignedManifest& m = *signed_manifest;
  auto differs = [&](const char* what, const std::string& is, const std::string& announced) {
    return UpdateRefusal{"manifest", "the signed manifest's " + std::string(what) + " is " + is + ", not the offered " +
                                         announced};
  };
  // A valid signature alone is not enough, since an older manifest is validly signed too; the
  // signed values must be the offered ones.
  if (m.version != offer->version) return differs("version", m.version, offer->version);
  if (m.channel != build_info::channel) return differs("channel", m.channel, build_info::channel);
  if (m.sha256 != ascii_lower(offer->sha256)) return differs("sha256", m.sha256, ascii_lower(offer->sha256));
  // The name comes from the offered address, so the address must end in the file the manifest was
  // signed for.
  if (const std::string file = address_file_name(offer->url); m.file != file) return differs("file", m.file, file);
  return std::nullopt;
}

bool is_tool_job_kind(std::string_view kind) {
  for (std::string_view k : kKinds) {
    if (k == kind) return true;
  }
  return false;
}

// Requires `done` to be a boolean true, so "done":"true" or "done":1 still counts as progress.
std::optional<json> final_status(std::string_view status) {
  json doc = parse_json_bounded(status).value;
  if (!doc.is_object()) return std::nullopt;
  const auto done = doc.find("done");
  if (done == doc.end() || !done->is_boolean() || !done->get<bool>()) return std::nullopt;
  return doc;
}

// An empty status means the kind was never started. The start text has no `done`, so a job counts
// as running before it prints anything.
bool tool_job_running(std::string_view status) { return !status.empty() && !final_status(status); }

// Returns a copy made under the lock, so the caller holds nothing that a later set could change.
std::string ToolJobList::status(std::string_view kind) const {
  std::lock_guard lock(lock_);
  for (const auto& [k, text] : entries_) {
    if (k == kind) return text;
  }
  return {};
}

// Adds the kind when it has no entry yet, so it also works without an earlier begin.
void ToolJobList::set(std::string_view kind, std::string text) {
  std::lock_guard lock(lock_);
  for (auto& [k, held] : entries_) {
    if (k == kind) {
      held = std::move(text);
      return;
    }
  }
  entries_.emplace_back(std::string(kind), std::move(text));
}

// With `only_one` false the old status is replaced even while an earlier job still runs.
bool ToolJobList::begin(std::string_view kind, bool only_one) {
  std::lock_guard lock(lock_);
  for (auto& [k, held] : entries_) {
    if (k != kind) continue;
    if (only_one && tool_job_running(held)) return false;
    // This text already reads as running, so the claim holds before the child process exists.
    held = kToolJobStartText;
    return true;
  }
  entries_.emplace_back(std::string(kind), kToolJobStartText);
  return true;
}

std::string failed_job_text(std::string_view error) {
  return compact(json{{"done", true}, {"error", std::string(error)}, {"ok", false}});
}

std::string refused_job_text(const UpdateRefusal& refusal) {
  json text = {{"done", true}, {"error", refusal.why}, {"ok", false}};
  if (!refusal.code.empty()) text["refused"] = refusal.code;
  return compact(text);
}

// Exit 3 gives an error text ending in "(exit 3)", with `done` true and `ok` false, so pollers see
// a finished failure.
std::string stopped_without_answer_text(int64_t exit_code) {
  return failed_job_text("the helper stopped without an answer (exit " + std::to_string(exit_code) + ")");
}

// Reads only the members of `places` that belong to the kind; start_tool_job fills just those and
// leaves the others empty.
std::optional<ToolWords> tool_job_words(std::string_view kind, const json& opts, const ToolJobPlaces& places) {
  const fs::path& app = places.app_dir;
  if (kind == "logo") {
    return ToolWords{"logo-pack", "--manifest=" + places.logo_pack_url, "--dest=" + places.logos_dir.string(),
                     "--state=" + (app / "run" / "logo_pack.json").string()};
  }
  if (kind == "voices") return ToolWords{"voice-pack", "--state=" + (app / "run" / "voice_pack.json").string()};
  if (kind == "update") {
    return ToolWords{"check-update", "--manifest=" + places.update_url,
                     std::string("--current=") + build_info::version};
  }
  if (kind == "getupdate") {
    return ToolWords{"get-update", "--url=" + places.offer.url, "--sha256=" + places.offer.sha256,
                     "--out=" + installer_path(app).string()};
  }
  if (kind == "report") {
    ToolWords words = {"report", std::string("--version=") + build_info::version + " (" + build_info::channel + ")",
                       "--app-dir=" + app.string(),
                       "--commit=" + std::string(build_info::revision).substr(0, 7)};
    if (true_option(opts, "screenshot")) {
      words.push_back("--screenshot");
      words.push_back("--shell-pid=" + std::to_string(places.shell_pid));
    }
    std::error_code ec;
    // A crash log that was asked for but does not exist is left out rather than failing the
    // report.
    if (true_option(opts, "crash") && fs::exists(crash_last_log_path(app), ec)) {
      words.push_back("--crash=" + crash_last_log_path(app).string());
    }
    return words;
  }
  return std::nullopt;
}

namespace {

// The address failure of a pack job: trying again later will not help.
std::string refused_address_text(std::string_view error) {
  // logo_pack_thread ends on the `retry` false, where a plain failure would make it try again.
  return compact(json{{"done", true}, {"error", std::string(error)}, {"ok", false}, {"retry", false}});
}

}  // namespace

std::optional<std::string> tool_job_input(std::string_view kind, const json& opts) {
  if (kind != "report") return std::nullopt;
  // On standard input: a command line is readable by every account on the machine.
  std::string text = text_option(opts, "text");
  size_t pos = 0;
  // Counts characters while `pos` moves in bytes, so the cut never splits one: of 9000 two-byte
  // letters, 8000 are kept and `pos` ends at 16000.
  for (size_t chars = 0; pos < text.size() && chars < kReportTextMaxChars; ++chars) (void)next_code_point(text, pos);
  text.resize(pos);
  return compact(json{{"text", utf8_lossy(text)}});
}

// False from the first two tests leaves the status as it was; false after the claim comes with a
// finished status saying why. The order matters: claim, check, start, watch.
bool start_tool_job(const ToolJobHost& host, std::string_view kind, std::string_view opts_text) {
  if (!is_tool_job_kind(kind) || !host.state) return false;
  json opts = parse_json_bounded(opts_text).value;
  if (!opts.is_object()) opts = json::object();

  // One voice-pack install at a time, and one download: two would write one file.
  const bool download = kind == "getupdate";
  // From here on each way out must leave a watched child or a finished status, because the claimed
  // entry reads as running until then.
  if (!host.state->jobs.begin(kind, kind == "voices" || download)) return false;

  auto fail = [&](const std::string& text) {
    host.state->jobs.set(kind, text);
    return false;
  };
  // Only logs; the caller must still return through `fail` to end the claimed job.
  auto refuse = [&](const char* event, const std::string& why) {
    if (host.log) applog::log_warn(*host.log, event, {{"kind", kind}, {"why", why}});
  };

  // Read at each start, so a changed setting counts from the next job on.
  const json beta = host.read_beta ? host.read_beta() : json::object();
  ToolJobPlaces places;
  places.app_dir = host.app_dir;
  places.shell_pid = host.shell_pid;
  JobRecord record;
  if (kind == "logo" || kind == "update") {
    const bool logo = kind == "logo";
    const Result<PackAddress> address =
        usable_pack_url(host.app_dir, logo ? "logo_pack_url" : "update_url", host.env, beta);
    if (!address) {
      refuse("pack_address_refused", address.error());
      return fail(refused_address_text(address.error()));
    }
    if (logo) {
      places.logos_dir = logos_dir(host.app_dir, host.env);
      places.logo_pack_url = std::string(trim_white_space(address->url));
    } else {
      places.update_url = address->url;
      record.what = JobRecord::What::check;
      record.local_feed = is_file_address(trim_white_space(address->url));
      std::lock_guard lock(host.state->installer_lock);
      // Cleared before the child starts, so a download asked for during the check is refused
      // instead of using the previous offer.
      host.state->last_check.reset();
    }
  } else if (download) {
    std::optional<UpdateOffer> offer;
    {
      std::lock_guard lock(host.state->installer_lock);
      // The new download writes to the same installer path, so the earlier one no longer vouches
      // for the file there.
      host.state->downloaded.reset();
      // Copied under the lock and checked outside it; the words and the record below use this same
      // copy, even if another check ends meanwhile.
      offer = host.state->last_check;
    }
    if (const std::optional<UpdateRefusal> no = offer_refusal(offer, build_info::version, host.publisher_key)) {
      refuse("update_download_refused", no->why);
      return fail(refused_job_text(*no));
    }
    places.offer = *offer;
    record.what = JobRecord::What::download;
    record.download = *offer;
  }
  // The dereference relies on is_tool_job_kind above: a kind added to `kKinds` needs its words in
  // tool_job_words too.
  const ToolWords words = *tool_job_words(kind, opts, places);
  const std::optional<std::string> input = tool_job_input(kind, opts);

  auto started = start_tool_child(words, {}, input.has_value(), host.place);
  if (!started) return fail(failed_job_text(started.error()));
  if (input) {
    // Well inside a pipe's buffer (kReportTextMaxChars); a write that would not fit
    // fails instead of blocking, and the tool sees a short request.
    (void)started->write_stdin(*input);
    // Closing gives the child its end of input; without it, a child reading to the end would wait
    // on.
    started->close_stdin();
  }

  // std::function needs a copyable callable, and a shared pointer is one. It also keeps the child
  // within reach here for the case where no thread starts.
  auto child = std::make_shared<platform::ChildProcess>(std::move(*started));
  UpdaterState* state = host.state;
  const applog::Log* log = host.log;
  // `kind` is only a view of the caller's text, which may be gone while the thread still runs.
  const std::string name(kind);
  const Status watching =
      host.start_thread ? host.start_thread("tool_job_" + name,
                                            [child, name, state, log, record](std::stop_token stop) {
                                              watch_tool_job(stop, child, name, *state, log, record);
                                            })
                        : Status(make_error("no thread to watch the job"));
  // A host without `start_thread` ends up here as well.
  if (!watching) {
    // Nothing would ever read its lines or report its end.
    child->terminate();
    return fail(failed_job_text(watching.error()));
  }
  return true;
}

// Without a state the text is empty, which tool_job_running reads as not running.
std::string tool_job_status(const ToolJobHost& host, std::string_view kind) {
  return host.state ? host.state->jobs.status(kind) : std::string();
}

// Lets run_update turn a finished download into a refused one; it does nothing without a state.
void set_tool_job_status(const ToolJobHost& host, std::string_view kind, std::string text) {
  if (host.state) host.state->jobs.set(kind, std::move(text));
}
