/*
 * Carries out the tick's duties around settings and measurement. tick_datablock_rows brings the
 * child table in line with the data blocks whenever the time stamp of settings.json changes, and
 * keeps retrying rows whose process has not ended yet. tick_perf_log samples the process tree at
 * intervals and logs usage against the sample before. tick_size_results moves sizes reported in
 * the run folder into settings.json. Locks are held for short stretches, and the child table's
 * lock is released before the pending list's is taken.
 */
#include "supervisor/tick_duties.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

#include "common/text.h"
#include "overlay/size_file.h"
#include "settings/catalogue.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "supervisor/child_table.h"
#include "supervisor/overlay_names.h"
#include "supervisor/process_tree.h"
#include "supervisor/run_files.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Removes the row only if it has no process; otherwise the name goes on the pending list for a
// later tick.
void remove_stopped_rows(SupervisorShared& sh, const std::string& name) {
  bool still_there = false;
  {
    std::lock_guard lock(sh.children_lock);
    std::erase_if(sh.children, [&](const ChildRecord& r) { return r.name == name && !r.process; });
    still_there =
        std::any_of(sh.children.begin(), sh.children.end(), [&](const ChildRecord& r) { return r.name == name; });
  }
  std::lock_guard lock(sh.tick.pending_lock);
  // Erasing before adding keeps a name on the list at most once, however often the removal is
  // retried.
  std::erase(sh.tick.pending_removals, name);
  if (still_there) sh.tick.pending_removals.push_back(name);
}

void retry_pending_removals(SupervisorShared& sh) {
  std::vector<std::string> names;
  {
    std::lock_guard lock(sh.tick.pending_lock);
    // Works on a copy, because remove_stopped_rows takes pending_lock itself and changes the list.
    names = sh.tick.pending_removals;
  }
  for (const std::string& name : names) {
    // A name that has become known again is passed over, so a block that came back does not lose
    // its row.
    if (!is_known_overlay(name)) remove_stopped_rows(sh, name);
  }
}

// The stamp of settings.json the tick has taken into account.
std::optional<uint64_t> seen_settings_stamp(TickMemory& tick) {
  std::lock_guard lock(tick.settings_stamp_lock);
  return tick.settings_stamp;
}

// Callers hold settings_save_lock. The copy in memory is replaced only after a successful save, so
// a failed write does not leave it ahead of the file; settings_lock is not held during the write.
void save_and_replace(SupervisorShared& sh, ShellSettings& copy) {
  if (save_shell_settings(settings_dir_of(sh.app_dir), copy)) {
    std::lock_guard lock(sh.settings_lock);
    sh.settings = copy;
  }
}

// Looks at the live table, unlike the `rows` snapshot in tick_datablock_rows.
bool has_row(SupervisorShared& sh, std::string_view name) {
  std::lock_guard lock(sh.children_lock);
  return std::any_of(sh.children.begin(), sh.children.end(), [&](const ChildRecord& r) { return r.name == name; });
}

json null_if_not_finite(const json& v) {
  return v.is_number_float() && !std::isfinite(v.get<double>()) ? json(nullptr) : v;
}

// Takes pct as a share of the whole machine: 25 percent of 8 cores is 2.0 cores.
double cores_of(double pct, uint32_t cores) { return round_one_decimal(pct * cores / 100.0); }

}  // namespace

uint64_t panel_revision(const TickMemory& tick) { return tick.panel_revision.load(); }
void advance_panel_revision(SupervisorShared& sh) {
  sh.tick.panel_revision.fetch_add(1);
  sh.changes.changed(kShellTopic);
}

void set_seen_settings_stamp(TickMemory& tick, std::optional<uint64_t> stamp) {
  std::lock_guard lock(tick.settings_stamp_lock);
  tick.settings_stamp = stamp;
}

// Order matters here: names are refreshed first, then the automatic switch-on compares them with
// the rows that existed before, and only then are rows added and removed.
void tick_datablock_rows(SupervisorShared& sh, const ChildEnv& env) {
  retry_pending_removals(sh);
  const auto stamp = settings_file_stamp(sh.app_dir);
  if (stamp == seen_settings_stamp(sh.tick)) return;
  // Stored before the file is read, so a save that lands during the sync leaves a different stamp
  // and is taken up on the next tick.
  set_seen_settings_stamp(sh.tick, stamp);

  if (const size_t not_loaded = read_datablock_instances(sh.app_dir); not_loaded > 0) {
    applog::log_warn(sh.log, "datablocks_over_cap", {{"max", kMaxDatablockInstances}, {"not_loaded", not_loaded}});
  }
  const std::vector<DatablockName> current = datablock_names_snapshot();

  ShellSettings copy;
  {
    // Held from the copy to the save, so a change saved by another holder of this lock is not
    // overwritten with older values.
    std::lock_guard save_lock(sh.settings_save_lock);
    copy = copy_settings(sh);
    if (refresh_datablock_names(copy, read_settings_section(settings_dir_of(sh.app_dir), "datablocks"))) {
      save_and_replace(sh, copy);
    }
  }

  std::vector<std::string> rows;
  {
    std::lock_guard lock(sh.children_lock);
    for (const ChildRecord& r : sh.children) {
      if (is_datablock_name(r.name)) rows.push_back(r.name);
    }
  }
  // exchange answers the old value, so the first sync sees false. At that point blocks may lack
  // rows merely because none were made yet, which must not count as newly added.
  const bool primed = sh.tick.sync_primed.exchange(true);
  const auto has_row_named = [&](std::string_view n) { return std::find(rows.begin(), rows.end(), n) != rows.end(); };

  if (primed && !copy.datablocks_enabled) {
    // A shown block without a row is one that appeared since the last sync; hidden blocks do not
    // switch the feature on.
    const auto first = std::find_if(current.begin(), current.end(),
                                    [&](const DatablockName& d) { return d.shown && !has_row_named(d.name); });
    if (first != current.end()) {
      const bool saved = settings_patch_and_save(sh, json{{"datablocks_enabled", true}});
      // Set by hand because `copy` was taken before the patch; the loop below then starts the
      // blocks in this same sync, even if the save failed.
      copy.datablocks_enabled = true;
      applog::log_info(sh.log, "datablocks_auto_on", {{"name", first->name}, {"saved", saved}});
      // This save must not start another sync.
      set_seen_settings_stamp(sh.tick, settings_file_stamp(sh.app_dir));
    }
  }

  for (const DatablockName& d : current) {
    if (!has_row(sh, d.name)) {
      {
        std::lock_guard lock(sh.children_lock);
        sh.children.push_back(new_child_record(std::string(d.name), false, copy));
      }
      applog::log_info(sh.log, "datablocks_block_added", {{"name", d.name}});
    }
    const bool want = copy.datablocks_enabled && d.shown;
    // Acts only on a difference, so a block already in the wanted state is not started or stopped
    // again.
    if (want != child_is_active(sh, d.name)) set_overlay_wanted(sh, d.name, want, env);
  }

  // `rows` was taken before the additions above, so this loop visits only older rows and drops
  // those whose block is gone. The stop is requested first; if the process is still there,
  // remove_stopped_rows leaves the row pending.
  for (const std::string& name : rows) {
    if (std::any_of(current.begin(), current.end(), [&](const DatablockName& d) { return d.name == name; })) continue;
    set_overlay_wanted(sh, name, false, env);
    remove_stopped_rows(sh, name);
    {
      std::lock_guard save_lock(sh.settings_save_lock);
      ShellSettings next = copy_settings(sh);
      // Forgets the removed block's stored place, and writes the file only if there was one.
      if (next.overlay_places.erase(name) > 0) save_and_replace(sh, next);
    }
    applog::log_info(sh.log, "datablocks_block_removed", {{"name", name}});
  }
  advance_panel_revision(sh);
}

// Works only from its arguments: CPU figures come from comparing `tree` with `previous` over
// `elapsed` seconds. `core` and `shell` stay null when no matching process is in the sample.
json perf_overlay_usage(const std::vector<std::pair<std::string, uint32_t>>& children, const TreeSample& tree,
                        const CpuMap& previous, double elapsed, uint32_t shell_pid) {
  // A core count of 0 is treated as 1, so the count is usable as a divisor.
  const uint32_t cores = tree.cores == 0 ? 1 : tree.cores;
  json overlays = json::array();
  for (const auto& [name, pid] : children) {
    const auto it =
        std::find_if(tree.samples.begin(), tree.samples.end(), [&](const ProcessSample& s) { return s.pid == pid; });
    // A child that is missing from the sample, for instance because it ended in between, gets no
    // row.
    if (it == tree.samples.end()) continue;
    json row = process_usage_row(*it, previous, elapsed, cores);
    row["name"] = name;
    overlays.push_back(std::move(row));
  }

  const UsageSum web = process_usage_sum(tree.samples, previous, elapsed, cores, is_webview2_process);
  auto top = webview2_usage(tree.samples, previous, elapsed, cores);
  // Largest first, with ties in their earlier order. Only the first 8 are listed, while
  // `processes` still counts them all: 11 processes give 8 rows and the count 11.
  std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  json top_rows = json::array();
  for (size_t i = 0; i < top.size() && i < 8; ++i) top_rows.push_back(top[i].second);
  json webview2 = {{"cpu_pct", null_if_not_finite(web.cpu_pct)},
                   {"cores", null_if_not_finite(cores_of(web.cpu_pct, cores))},
                   {"mb", web.mb},
                   {"processes", top.size()},
                   {"top", std::move(top_rows)}};

  json core = nullptr, shell = nullptr;
  for (const ProcessSample& s : tree.samples) {
    // The core is recognised by the start of its process name, ignoring case, and the first match
    // wins; the shell is recognised by its pid.
    if (core.is_null() && ascii_starts_with_nocase(s.name, "ombrik-core"))
      core = process_usage_row(s, previous, elapsed, cores);
    if (shell.is_null() && s.pid == shell_pid) shell = process_usage_row(s, previous, elapsed, cores);
  }

  const UsageSum all =
      process_usage_sum(tree.samples, previous, elapsed, cores, [](const ProcessSample&) { return true; });
  json total = {{"cpu_pct", null_if_not_finite(all.cpu_pct)},
                {"cores", null_if_not_finite(cores_of(all.cpu_pct, cores))},
                {"mb", all.mb},
                {"processes", tree.samples.size()}};
  return json{{"overlays", std::move(overlays)},
              {"webview2", std::move(webview2)},
              {"core", std::move(core)},
              {"shell", std::move(shell)},
              {"total", std::move(total)}};
}

// The first call logs nothing and only stores a baseline, so the first line appears on a call at
// least one interval later.
void tick_perf_log(SupervisorShared& sh) {
  static const ProcessProbe probe = system_process_probe();
  {
    std::lock_guard lock(sh.tick.perf_log_lock);
    const auto now = probe.now();
    if (sh.tick.perf_last_log && now - *sh.tick.perf_last_log < kPerfLogInterval) return;
    // Claimed under the lock before the sampling starts, so a second caller within the interval
    // returns at once.
    sh.tick.perf_last_log = now;
  }
  // Names and pids are copied out so that the process tree is sampled without holding
  // children_lock.
  std::vector<std::pair<std::string, uint32_t>> children;
  {
    std::lock_guard lock(sh.children_lock);
    for (const ChildRecord& r : sh.children) {
      if (r.process) children.emplace_back(r.name, r.process->pid());
    }
  }
  const TreeSample tree = sample_process_tree(probe, true);
  json usage;
  {
    std::lock_guard lock(sh.tick.perf_sample_lock);
    std::optional<PreviousSample>& last = sh.tick.perf_last_sample;
    const PreviousSample next{tree.at, cpu_map_of(tree.samples)};
    if (!last) {
      last = next;  // the first sample only sets the baseline
      return;
    }
    usage = perf_overlay_usage(children, tree, last->cpu, elapsed_seconds(last->at, tree.at), probe.self_pid());
    // Replaced only after the usage was worked out; each line therefore covers the time since the
    // previous sample.
    last = next;
  }
  applog::log_info(sh.log, "perf_overlay",
                   {{"overlays", usage["overlays"].dump()},
                    {"webview2", usage["webview2"].dump()},
                    {"core", usage["core"].dump()},
                    {"shell", usage["shell"].dump()},
                    {"total", usage["total"].dump()}});
}

namespace {

// Merges one size result into settings.json under the document's lock, so a section
// saved in between by a page is not undone.
Result<std::string> store_size(const fs::path& settings_dir, std::string_view name, int32_t pct,
                               std::optional<int32_t> width) {
  // A data block shares the \"datablocks\" section with the others and is found there by id, the
  // name without its prefix; any other overlay has a section of its own name.
  const bool block = is_datablock_name(name);
  const std::string section = block ? "datablocks" : std::string(name);
  return update_settings_document(settings_dir, [&](json& doc) -> Status {
    // operator[] creates a missing section as null, and the next line turns that, or any other
    // wrong type, into an object.
    json& base = doc[section];
    if (!base.is_object()) base = json::object();
    if (block) {
      json& blocks = base["blocks"];
      if (!blocks.is_array()) blocks = json::array();
      const std::string id(name.substr(kDatablockPrefix.size()));
      for (json& b : blocks) {
        // Only existing entries are changed: an id that is not in the list adds no block. A
        // missing id reads as null and never equals a string.
        if (b.is_object() && b.value("id", json()) == json(id)) b["size_pct"] = pct;
      }
    } else {
      base["size_pct"] = pct;
      json& features = base["features"];
      if (!features.is_object()) features = json::object();
      features["use_general_size"] = false;
      // Without a new width, the stored one is left as it is.
      if (width) base["overlay_width_px"] = *width;
    }
    return ok_status();
  });
}

}  // namespace

void tick_size_results(SupervisorShared& sh) { tick_size_results(sh, RunListing(sh.app_dir / "run")); }

// Gathers the fixed overlays and the current data blocks with their ranges, then handles each
// result file on its own, so a bad file or a failed save does not hold up the others.
void tick_size_results(SupervisorShared& sh, const RunListing& listed) {
  std::vector<std::pair<std::string, SizeRange>> rows;
  for (const SizeRow& row : size_rows()) rows.emplace_back(std::string(row.name), row.range);
  for (const DatablockName& d : datablock_names_snapshot()) {
    if (const auto range = size_range(d.name)) rows.emplace_back(std::string(d.name), *range);
  }

  const fs::path run = sh.app_dir / "run";
  for (const auto& [name, range] : rows) {
    const std::string file = "size-" + name + ".json";
    // The listing is consulted first, so names without a result cost no file access.
    if (!listed.has(file)) continue;
    const auto doc = take_run_json(run / file, sh.log, listed.take());
    if (!doc || !doc->is_object()) continue;
    const json pct_value = doc->value("size_pct", json());
    // A missing key reads as null and is skipped here, before the value is converted to an
    // integer.
    if (!pct_value.is_number() || !std::isfinite(pct_value.get<double>())) continue;
    const int32_t pct = size_pct_in_range(pct_value.get<double>(), range);
    std::optional<int32_t> width;
    if (has_width_cap(name)) {
      const json w = doc->value("overlay_width_px", json());
      // An unusable width is dropped on its own; the size is still stored.
      if (w.is_number() && std::isfinite(w.get<double>())) width = width_cap(w.get<double>());
    }
    // The stored percentage is the one already held to the overlay's range, not the raw number
    // from the file.
    const auto saved = store_size(settings_dir_of(sh.app_dir), name, pct, width);
    if (saved) {
      applog::log_info(
          sh.log, "overlay_resized",
          {{"name", name}, {"size_pct", pct}, {"width_px", width ? int64_t{*width} : int64_t{-1}}, {"sha12", *saved}});
    } else {
      applog::log_error(sh.log, "overlay_resize_save_failed", {{"name", name}, {"err", saved.error()}});
    }
  }
}
