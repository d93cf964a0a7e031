/*
 * Installs the logo pack in one pass by running a helper process under a time limit and logging
 * how it went. run_install_logos settles the folder and the address, and install_logo_pack builds
 * the tool's words and hands them to run_tool_bounded. A failed start, a timeout and a finished
 * run are each reduced to one result text for the same closing log line. Neither function returns
 * anything, so the log is where the outcome can be read.
 */
#include "updater/install_logos.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "app_dir.h"
#include "build_info.h"
#include "common/white_space.h"
#include "logos/logos.h"
#include "platform/files.h"
#include "updater/tool_jobs.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// When start_error is set, the other two fields keep their defaults. After a timeout, output may
// hold only part of what the tool would have written.
struct ToolRun {
  std::optional<std::string> start_error;
  bool timed_out = false;
  std::string output;
};

// Runs the tool with its output captured, for at most `limit`; a tool still running
// then is ended.
ToolRun run_tool_bounded(const ToolWords& words, const ToolPlace& place, std::chrono::milliseconds limit) {
  ToolRun run;
  auto child = start_tool_child(words, {}, false, place);
  if (!child) {
    run.start_error = child.error();
    return run;
  }
  const auto deadline = Clock::now() + limit;
  auto left_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : left;
  };
  const int fd = child->take_stdout();
  if (fd >= 0) {
    platform::ReadAllResult read = platform::read_all(fd, {.deadline = deadline, .cancel = nullptr});
    run.output = std::move(read.bytes);
    run.timed_out = read.end == platform::ReadAllResult::End::timed_out;
    platform::close_descriptor(fd);
  }
  // The end of the output does not prove that the tool has exited, so the wait gets what is left
  // of the same deadline: with a limit of 600 s and output ending after 590 s, about 10 s remain.
  if (!run.timed_out) {
    auto ended = child->wait_for(std::chrono::milliseconds(left_ms()));
    if (ended && !ended->has_value()) run.timed_out = true;
  }
  if (run.timed_out) {
    child->terminate();
    (void)child->wait();
  }
  return run;
}

}  // namespace

std::string last_object_line(std::string_view output) {
  std::string_view found;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trim_white_space(line);
    // The line is kept untrimmed, and a later match replaces an earlier one. Only the brace is
    // tested, so the result need not be valid JSON.
    if (!trimmed.empty() && trimmed.front() == '{') found = line;
    pos = end + 1;
  }
  return std::string(found);
}

void install_logo_pack(const fs::path& app_dir, std::string_view url, const applog::Log& log,
                       const ToolPlace& place, std::chrono::milliseconds limit) {
  const std::string address(trim_white_space(url));
  applog::log_info(log, "setup_logo_pack_start",
                   {{"version", build_info::version}, {"commit", build_info::revision}, {"url_set", !address.empty()}});
  if (address.empty()) {
    applog::log_info(log, "logo_pack_skipped", {{"why", "no url"}, {"when", "setup"}});
    return;
  }
  const fs::path logos = logos_dir(app_dir);
  ToolJobPlaces places;
  places.app_dir = app_dir;
  places.logos_dir = logos;
  places.logo_pack_url = address;
  const ToolWords words = *tool_job_words("logo", nlohmann::json::object(), places);
  const ToolRun run = run_tool_bounded(words, place, limit);
  std::string result;
  if (run.start_error) {
    result = failed_job_text(*run.start_error);
  } else if (run.timed_out) {
    applog::log_warn(log, "setup_logo_pack_timeout",
                     {{"limit_s", std::chrono::duration_cast<std::chrono::seconds>(limit).count()}});
    result = failed_job_text("timeout");
  } else {
    // The result is empty when the tool printed no such line; its exit status is not considered.
    result = last_object_line(run.output);
  }
  // The folder is listed after the run whatever its outcome, so the count also covers logos that
  // were there before or arrived before a timeout.
  applog::log_info(log, "setup_logo_pack", {{"result", result}, {"count", list_logos(logos).keys.size()}});
}

void run_install_logos(const RunOptions& options) {
  const fs::path app_dir = resolve_app_dir(options);
  const applog::Log log = applog::open_shell_log(app_dir);
  const Result<PackAddress> address =
      usable_pack_url(app_dir, "logo_pack_url", platform::process_env(), read_beta_json());
  if (!address) {
    applog::log_warn(log, "pack_address_refused", {{"kind", "logo"}, {"why", address.error()}});
    return;
  }
  install_logo_pack(app_dir, address->url, log);
}
