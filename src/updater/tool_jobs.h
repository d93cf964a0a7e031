#pragma once
// The core's long jobs (logo pack, voice pack, legacy update check and download,
// problem report): each runs as a tool child that the shell does not wait for; the
// last progress line it printed is kept per kind for the pages to poll. The work
// itself is the core's; the shell fixes the command lines and what a job that ends
// without an answer leaves behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "common/result.h"
#include "platform/paths.h"
#include "supervisor/tool_call.h"

// What a job's status holds right after the shell started it.
inline constexpr const char* kToolJobStartText = R"({"stage":"start","pct":0})";

// Where a `getupdate` job puts the installer, under the application folder: a program
// that is started with no arguments.
inline constexpr const char* kInstallerRelative = "updates/Ombrik-Beta-Setup";
std::filesystem::path installer_path(const std::filesystem::path& app_dir);

// `logo`, `voices`, `update`, `getupdate`, `report`.
bool is_tool_job_kind(std::string_view kind);

// The status line as an object when it is a job's last line: it parses as an object
// whose `done` is true. A progress line that merely mentions "done" is not one.
std::optional<nlohmann::json> final_status(std::string_view status);

// A job of that kind has started and printed no last line yet.
bool tool_job_running(std::string_view status);

// The last status line of each kind, behind one lock held only to read or replace one
// text. A kind's status lives until the shell ends; the next start replaces it.
class ToolJobList {
 public:
  std::string status(std::string_view kind) const;
  void set(std::string_view kind, std::string text);
  // Sets the start text and answers true, unless `only_one` and a job of the kind is
  // still running: then nothing changes and the answer is false. One step under the
  // lock, so two starts at once never both get through.
  bool begin(std::string_view kind, bool only_one);

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

// What an `update` check answered, as far as a download needs it.
struct UpdateOffer {
  bool available = false;  // the check ended ok and said `available`
  std::string version;
  std::string url;
  std::string sha256;
  std::string manifest;            // the publisher's signed manifest (update_trust.h), as text
  std::string manifest_signature;  // its base64 Ed25519 signature
  bool local_feed = false;  // the feed was a `file://` address of the install configuration
  bool operator==(const UpdateOffer&) const = default;
};

// The offer an `update` job's last line makes; `local_feed` as the job was started.
UpdateOffer offer_of_check(const nlohmann::json& last, bool local_feed);

// Why an update is not fetched or installed. `code` names the plain words a page shows
// for a refusal of trust: "no_key" (the build has no publisher key), "signature" (no
// manifest signed with it), "manifest" (the signed manifest is not what the check
// announced: an old installer offered as new), "file" (the file is not the signed one);
// empty for the others, whose `why` says it.
struct UpdateRefusal {
  std::string code;
  std::string why;
  bool operator==(const UpdateRefusal&) const = default;
};

// Why the offer may not be downloaded or installed by a build of `running_version`
// that trusts `publisher_key` (base64; empty: none); none when it may. A download only
// ever comes from the updater's own check: one of this run, that said `available`, for a
// newer version, from an https address (http only to this machine; a local file only
// from a local feed), with a digest, and with a manifest signed with the key whose
// version, channel, file name and digest are the offer's.
std::optional<UpdateRefusal> offer_refusal(const std::optional<UpdateOffer>& offer, std::string_view running_version,
                                           std::string_view publisher_key);

// The updater's part of the shell's state: the jobs, the last check's offer and the
// offer the last download fetched. Its locks are leaves.
struct UpdaterState {
  ToolJobList jobs;

  std::mutex installer_lock;
  // Set when an `update` job's last line arrives, cleared when another one starts.
  std::optional<UpdateOffer> last_check;
  // Set when a `getupdate` job's last line says it ended ok, cleared when another starts.
  std::optional<UpdateOffer> downloaded;
};

// What the command lines are made of, apart from the page's options.
struct ToolJobPlaces {
  std::filesystem::path app_dir;
  std::filesystem::path logos_dir;
  std::string logo_pack_url;  // trimmed
  std::string update_url;     // as stored
  UpdateOffer offer;          // what a `getupdate` fetches
  uint32_t shell_pid = 0;
};

// The words after the tool entry for a job of `kind` with the page's options (an
// object); none for an unknown kind. Every value is one word; nothing passes a shell.
// A download's address and digest are the offer's, never the page's.
std::optional<ToolWords> tool_job_words(std::string_view kind, const nlohmann::json& opts,
                                        const ToolJobPlaces& places);

// What a job reads on its standard input; none for a kind that reads nothing. A
// `report` gets {"text"} with the page's text, at most kReportTextMaxChars characters of it.
inline constexpr size_t kReportTextMaxChars = 8000;
std::optional<std::string> tool_job_input(std::string_view kind, const nlohmann::json& opts);

// What jobs need from the shell that runs them.
struct ToolJobHost {
  std::filesystem::path app_dir;
  const applog::Log* log = nullptr;
  UpdaterState* state = nullptr;
  ToolPlace place;
  uint32_t shell_pid = 0;
  platform::EnvLookup env;              // the address and logos folder lookups
  std::string publisher_key;            // the build's update key (base64); empty: none
  std::function<nlohmann::json()> read_beta;  // beta.json beside the executable
  // Starts a named thread that the shutdown stops and joins.
  std::function<Status(std::string name, std::function<void(std::stop_token)> body)> start_thread;
};

// Starts a job; true when its process started. `opts_text` that is not a JSON object
// counts as {}. A second `voices` or `getupdate` while one runs is refused; so is a
// `getupdate` that `offer_refusal` refuses, and a pack or feed address from the
// settings that is not a safe one: the status then says why.
bool start_tool_job(const ToolJobHost& host, std::string_view kind, std::string_view opts_text);
std::string tool_job_status(const ToolJobHost& host, std::string_view kind);
void set_tool_job_status(const ToolJobHost& host, std::string_view kind, std::string text);

// The last line of a job that could not run: {"done":true,"error":...,"ok":false}.
std::string failed_job_text(std::string_view error);
// The same for an update refused; a refusal of trust adds its code as `refused`.
std::string refused_job_text(const UpdateRefusal& refusal);

// The text a job that ended without a last line leaves: its exit code as a signed
// 32-bit number.
std::string stopped_without_answer_text(int64_t exit_code);
