#include "shell/shell_tick.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/files.h"
#include "common/text.h"
#include "common/thread_set.h"
#include "common/white_space.h"
#include "panel/edit_mode.h"
#include "panel/panel_model.h"
#include "panel/position_commands.h"
#include "platform/events.h"
#include "settings/section_store.h"
#include "shell/control_ops.h"
#include "shell/crash_records.h"
#include "supervisor/child_table.h"
#include "supervisor/run_files.h"
#include "supervisor/tick_duties.h"
#include "webview/page_eval.h"

namespace fs = std::filesystem;

std::vector<std::string> test_command_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(trim_white_space(strip_utf8_bom(trim_white_space(line))));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

namespace {

bool is_eval_id(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

bool is_page_name(std::string_view page) {
  if (page.empty() || page.size() > 64) return false;
  for (char c : page) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  }
  return true;
}

// Runs an eval line's expression in its page and writes the answer where the sender waits.
void run_test_eval(Shared& sh, const TestEval& eval, std::stop_token stop) {
  const Result<std::string> value = webview::eval_in_page(eval.page, eval.expression, kTestEvalLimit, stop);
  const std::string answer =
      value ? *value : nlohmann::json{{"ok", false}, {"error", value.error()}}.dump();
  const std::error_code ec = write_file_replacing(sh.app_dir / "run" / ("eval-" + eval.id + ".json"), answer);
  applog::log_info(sh.log, "test_cmd",
                   {{"cmd", "eval"}, {"id", eval.id}, {"page", eval.page}, {"ok", value.ok() && !ec}});
}

}  // namespace

std::optional<TestEval> parse_test_eval(std::string_view line) {
  const std::vector<std::string_view> words = split_white_space(line);
  if (words.size() < 4 || words[0] != "eval" || !is_eval_id(words[1])) return std::nullopt;
  if (words[2] != "-" && !is_page_name(words[2])) return std::nullopt;
  TestEval out;
  out.id = std::string(words[1]);
  out.page = words[2] == "-" ? std::string() : std::string(words[2]);
  out.expression = std::string(trim_white_space(line.substr(static_cast<size_t>(words[3].data() - line.data()))));
  return out;
}

void tick_test_commands(Shared& sh) { tick_test_commands(sh, RunListing(sh.app_dir / "run")); }

void tick_test_commands(Shared& sh, const RunListing& listed) {
  if (!listed.has("cmd.txt")) return;
  if (auto text = take_run_file(sh.app_dir / "run" / "cmd.txt", sh.log, listed.take())) {
    sh.test_commands.push(std::move(*text));
  }
}

void run_test_commands(Shared& sh, std::string_view text, std::stop_token stop) {
  for (const std::string& line : test_command_lines(text)) {
    if (stop.stop_requested()) return;  // the shell is closing: what is left would find no page
    if (line.rfind("eval", 0) == 0 && (line.size() == 4 || line[4] == ' ' || line[4] == '\t')) {
      if (const std::optional<TestEval> eval = parse_test_eval(line)) {
        run_test_eval(sh, *eval, stop);
      } else {
        applog::log_warn(sh.log, "test_cmd_refused", {{"why", "eval ID PAGE EXPRESSION, ID letters, digits, _ or -"}});
      }
      continue;
    }
    if (line == "show") {
      send_child_line(sh, "relative", "show");
    } else if (line == "edit on" || line == "edit off") {
      set_overlay_edit_mode(sh, "relative", line == "edit on");
    } else if (line == "reset") {
      reset_overlay_position(sh, "relative");
    }
    applog::log_info(sh.log, "test_cmd", {{"cmd", line}});
  }
}

void test_command_loop(std::stop_token stop, SharedHandle sh) {
  while (const std::optional<std::string> text = sh->test_commands.next(stop)) run_test_commands(*sh, *text, stop);
}

void tick_show_request(Shared& sh) { tick_show_request(sh, RunListing(sh.app_dir / "run")); }

void tick_show_request(Shared& sh, const RunListing& listed) {
  const fs::path path = sh.app_dir / "run" / "show.request";
  std::error_code ec;
  if (!listed.has("show.request") || !fs::exists(path, ec)) return;
  fs::remove(path, ec);
  show_control_window(Unminimise::normal);
  applog::log_info(sh.log, "shown_for_second_start");
}

void supervisor_tick(Shared& sh) { supervisor_tick(sh, TickContext{}); }

void supervisor_tick(Shared& sh, const TickContext& ctx) {
  if (sh.shutting_down.load()) return;
  tick_datablock_rows(sh, ctx.env);
  tick_perf_log(sh);
  // The files pages and second starts drop are looked for in one listing of the folder.
  const fs::path run = sh.app_dir / "run";
  const RunListing listed = ctx.list_run ? ctx.list_run(run) : RunListing(run);
  collect_dropped_positions(sh, listed);
  tick_size_results(sh, listed);
  if (sh.options.test_cmds) tick_test_commands(sh, listed);
  if (std::optional<std::string> text = tick_crash_notice(sh, ctx).take_due(ctx.env.now())) {
    if (ctx.write_marker) {
      ctx.write_marker(sh.app_dir, "child", *text);
    } else {
      write_crash_marker(sh.app_dir, "child", *text);
    }
    applog::log_warn(sh.log, "crash_noted", {{"what", *text}});
  }
  tick_show_request(sh, listed);
  TickContext with_panel = ctx;
  if (!with_panel.hide_all) with_panel.hide_all = &sh.hide_all;
  supervise_children(sh, with_panel);
  publish_overlay_notices(sh);
}

std::optional<std::chrono::steady_clock::time_point> rest_tick_due(const TickWaits& waits,
                                                                  std::chrono::steady_clock::time_point now,
                                                                  bool folders_watched) {
  std::optional<std::chrono::steady_clock::time_point> due = waits.due;
  const auto at = [&](std::chrono::steady_clock::time_point t) { due = due ? std::min(*due, t) : t; };
  // Folders that cannot be watched are looked at on every tick.
  if (!folders_watched) at(now);
  // The overlays' notices come from their logs, read at most once a second.
  if (waits.overlay_running) at(now + kNoticeCacheAge);
  return due;
}

void shell_tick_loop(std::stop_token stop, SharedHandle sh) {
  // At rest the run folder stays as it is: it is listed again only when it changed.
  TickContext ctx;
  auto gate = std::make_shared<RunFolderGate>();
  ctx.list_run = [gate](const fs::path& run) { return gate->list(run, std::chrono::system_clock::now()); };
  // Between ticks the thread sleeps until something happens: a file completed in run/ or
  // the settings folder, a child ending, a switch from a page, or the next due moment.
  platform::EventWait events;
  const fs::path run = sh->app_dir / "run";
  const std::vector<fs::path> folders = {run, settings_dir_of(sh->app_dir)};
  std::vector<bool> watched(folders.size(), false);
  std::vector<int> fds;
  for (;;) {
    // Ticks stay at least this far apart however much happens.
    if (!sleep_unless_stopped(stop, kTickInterval) || sh->shutting_down.load()) return;
    bool all_watched = true;
    bool newly_watched = false;
    for (size_t i = 0; i < folders.size(); ++i) {
      const bool now_watched = events.watch_folder(folders[i]);
      newly_watched = newly_watched || (now_watched && !watched[i]);
      // The requests run/ held before its watch began count as finished.
      if (i == 0 && now_watched && !watched[i]) gate->trust_present(run);
      if (i == 0) gate->set_watched(now_watched);
      watched[i] = now_watched;
      all_watched = all_watched && now_watched;
    }
    const auto now = std::chrono::steady_clock::now();
    const TickWaits waits = tick_waits(*sh, now);
    const auto due = rest_tick_due(waits, now, all_watched);
    // What came before a folder was watched is looked at once without waiting.
    if (!newly_watched && (!due || *due > now)) {
      fds = waits.exit_fds;
      fds.push_back(sh->tick_bell.fd());
      const std::chrono::milliseconds left =
          due ? std::chrono::ceil<std::chrono::milliseconds>(*due - now) : std::chrono::milliseconds(kLongestRest);
      if (events.wait(stop, fds, std::min<std::chrono::milliseconds>(left, kLongestRest)) ==
          platform::EventWait::Wake::stopped) {
        return;
      }
      if (sh->shutting_down.load()) return;
    }
    // Only a file its writer has finished is taken.
    gate->note(run, events.take_finished());
    sh->tick_bell.drain();
    supervisor_tick(*sh, ctx);
  }
}
