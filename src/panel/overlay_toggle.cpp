/*
 * Switches overlays on and off: it decides the new state, saves it when it differs from the saved
 * one, then tells the supervisor whether the process is wanted. A click enters at
 * panel_eye_toggle, which sorts out quick repeats, and overlay_toggle sends the rest down one of
 * three paths: the data-block group, a single block, or another overlay. A toggle is decided by
 * whether the process is active, while a repeat is answered from the saved settings alone. A
 * failed save of the blocks is logged and does not stop the switch.
 */
#include "panel/overlay_toggle.h"

#include <algorithm>
#include <mutex>

#include "settings/datablock_rows.h"
#include "settings/datablocks_section.h"
#include "settings/names.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "supervisor/overlay_names.h"
#include "webview/commands.h"

using json = nlohmann::json;

namespace {
// The engine's own text of a failed eye click, as the page passes it on.
constexpr size_t kEyeErrorChars = 160;
}  // namespace

const std::vector<OverlaySwitchRow>& panel_overlay_table() { return overlay_switch_table(); }

// The index serves twice: as the panel's selected row and to find the settings member to patch.
std::optional<int> panel_row_index(std::string_view name) {
  const auto& rows = panel_overlay_table();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Null keeps "no such overlay" apart from false, which means switched off.
json toggle_answer(ToggleResult r) {
  if (r == ToggleResult::none) return json(nullptr);
  return json(r == ToggleResult::on);
}

namespace {

ToggleResult result_of(bool on) { return on ? ToggleResult::on : ToggleResult::off; }

// Only a toggle looks at `active`; an explicit on or off is taken as it is.
bool new_state(SwitchMode want, bool active) {
  if (want == SwitchMode::toggle) return !active;
  return want == SwitchMode::on;
}

// The rows are a snapshot: a later edit_blocks does not change them, and toggle_group goes on
// deciding by the marks it read first.
std::vector<DatablockRow> current_block_rows(const std::filesystem::path& app_dir) {
  return datablock_rows(read_settings_section(settings_dir_of(app_dir), "datablocks"));
}

// Edits the `blocks` array of the data-block section inside one settings write.
Result<std::string> edit_blocks(const std::filesystem::path& app_dir, const std::function<void(json& blocks)>& edit) {
  return update_settings_document(settings_dir_of(app_dir), [&](json& doc) -> Status {
    json& section = doc["datablocks"];
    // A missing or wrongly typed section or array is replaced by an empty one, so `edit` can rely
    // on getting an array.
    if (!section.is_object()) section = json::object();
    json& blocks = section["blocks"];
    if (!blocks.is_array()) blocks = json::array();
    edit(blocks);
    return ok_status();
  });
}

void log_save_failed(PanelShared& sh, const std::string& err, const char* why) {
  applog::log_error(sh.log, "settings_save_failed", {{"err", err}, {"why", why}});
}

// Wants the overlay on or off; one switched on is shown even while everything is hidden.
void want_overlay(PanelShared& sh, std::string_view name, bool on, const ChildEnv& env) {
  set_overlay_wanted(sh, name, on, env);
  // Only this overlay is shown again; the hide-all flag stays set for the others.
  if (on && sh.hide_all.load()) send_child_line(sh, name, "hide off");
}

ToggleResult toggle_group(PanelShared& sh, SwitchMode want, std::string_view source, const ChildEnv& env) {
  const ShellSettings settings = copy_settings(sh);
  const std::vector<DatablockRow> rows = current_block_rows(sh.app_dir);
  // One active block makes a toggle mean off: with 1 of 3 running, the whole group is switched
  // off.
  const bool some_runs =
      std::any_of(rows.begin(), rows.end(), [&](const DatablockRow& r) { return child_is_active(sh, r.name); });
  const bool on = new_state(want, some_runs);

  if (on && rows.empty()) {
    const json section = read_settings_section(settings_dir_of(sh.app_dir), "datablocks");
    const json* blocks = datablocks_blocks(section);
    // No rows does not prove that the array is empty, so the stored array is checked too; the
    // default block is added only where nothing is stored.
    if (!blocks || blocks->empty()) {
      bool added = false;
      auto saved = edit_blocks(sh.app_dir, [&](json& b) {
        // Another writer may have added a block since the read.
        if (!b.empty()) return;
        b.push_back({{"id", "b1"}, {"name", "Block 1"}, {"field", "position"}, {"shown", true}});
        added = true;
      });
      if (!saved) {
        log_save_failed(sh, saved.error(), "data blocks: default block");
      } else if (added) {
        applog::log_info(sh.log, "datablocks_block_added", {{"name", "datablocks_b1"}, {"why", "empty group eye"}});
      }
    }
  }
  if (on != settings.datablocks_enabled) settings_patch_and_save(sh, {{"datablocks_enabled", on}});

  // This is also false when there are no rows, which is why the tests that use it ask for
  // rows.empty() as well.
  const bool some_shown = std::any_of(rows.begin(), rows.end(), [](const DatablockRow& r) { return r.shown; });
  if (on && !rows.empty() && !some_shown) {
    // Marks every object in the array as it stands at the write, including blocks added since the
    // rows were read.
    auto saved = edit_blocks(sh.app_dir, [](json& blocks) {
      for (json& b : blocks) {
        if (b.is_object()) b["shown"] = true;
      }
    });
    if (!saved) log_save_failed(sh, saved.error(), "data blocks: all on");
  }
  for (const DatablockRow& r : rows) {
    // Switching on shows the blocks that were shown, or all of them when none was.
    const bool wanted = on && (r.shown || !some_shown);
    want_overlay(sh, r.name, wanted, env);
  }
  applog::log_info(sh.log, "overlay_toggle",
                   {{"name", "datablocks"},
                    {"on", on},
                    {"why", source},
                    {"blocks", static_cast<int64_t>(rows.size())},
                    {"all_were_off", !rows.empty() && !some_shown}});
  return result_of(on);
}

ToggleResult toggle_block(PanelShared& sh, std::string_view name, SwitchMode want, std::string_view source,
                          const ChildEnv& env) {
  const std::vector<DatablockRow> rows = current_block_rows(sh.app_dir);
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const DatablockRow& r) { return r.name == name; });
  // A name of the right form but without a row changes nothing and starts nothing.
  if (row == rows.end()) return ToggleResult::none;
  const bool on = new_state(want, child_is_active(sh, name));
  // Compared with the saved mark, not the process: a block marked shown whose process has stopped
  // toggles to on without a write, and want_overlay below still asks for it.
  if (on != row->shown) {
    // overlay_toggle lets only data-block names in here, so the prefix can be cut off:
    // "datablocks_b1" gives "b1".
    const std::string id(name.substr(kDatablockPrefix.size()));
    auto saved = edit_blocks(sh.app_dir, [&](json& blocks) {
      for (json& b : blocks) {
        const std::string* bid = datablock_id(b);
        if (bid && *bid == id) b["shown"] = on;
      }
    });
    if (!saved) log_save_failed(sh, saved.error(), "data block");
  }
  // A block counts as on only while the group is enabled too, so switching one on enables the
  // group. Switching one off leaves the group setting as it is.
  if (on && !copy_settings(sh).datablocks_enabled) settings_patch_and_save(sh, {{"datablocks_enabled", true}});
  want_overlay(sh, name, on, env);
  applog::log_info(sh.log, "overlay_toggle", {{"name", name}, {"on", on}, {"why", source}});
  return result_of(on);
}

// Answers none, with nothing saved or sent, unless the overlay is available, has a row in the
// switch table and has a saved on/off value.
ToggleResult toggle_other(PanelShared& sh, std::string_view name, SwitchMode want, std::string_view source,
                          const ChildEnv& env) {
  if (!is_available_overlay(sh.app_dir, name)) return ToggleResult::none;
  const auto row = panel_row_index(name);
  const OverlaySwitch saved = overlay_enabled_in_settings(copy_settings(sh), name);
  if (!row || saved == OverlaySwitch::none) return ToggleResult::none;
  const bool on = new_state(want, child_is_active(sh, name));
  // Saves only a change; the process is asked for in either case, so saved and running state come
  // together again.
  if (on != (saved == OverlaySwitch::on)) {
    settings_patch_and_save(sh, {{std::string(panel_overlay_table()[*row].member), on}});
  }
  want_overlay(sh, name, on, env);
  applog::log_info(sh.log, "overlay_toggle", {{"name", name}, {"on", on}, {"why", source}});
  return result_of(on);
}

// The state a repeated click answers: what is saved, without looking at the process.
ToggleResult saved_state(PanelShared& sh, std::string_view name) {
  const ShellSettings settings = copy_settings(sh);
  if (is_datablock_name(name)) {
    const std::vector<DatablockRow> rows = current_block_rows(sh.app_dir);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const DatablockRow& r) { return r.name == name; });
    if (row == rows.end()) return ToggleResult::none;
    // Both marks are needed: a shown block in a disabled group answers off.
    return result_of(row->shown && settings.datablocks_enabled);
  }
  switch (overlay_enabled_in_settings(settings, name)) {
    case OverlaySwitch::on: return ToggleResult::on;
    case OverlaySwitch::off: return ToggleResult::off;
    case OverlaySwitch::none: break;
  }
  return ToggleResult::none;
}

// A given source wins: "home" and "page" are kept and any other text becomes "panel". Without one,
// the panel's window label decides first, then the end of the page address, so "x_settings.html"
// gives "page" and the rest "home".
std::string source_label(const std::optional<std::string>& source, const EyeCaller& caller) {
  if (source) return *source == "home" || *source == "page" ? *source : "panel";
  if (caller.window_label == kPanelLabel) return "panel";
  const std::string_view tail = "_settings.html";
  const std::string& url = caller.page_url;
  // The length test comes first because the unsigned subtraction would wrap for a shorter address.
  if (url.size() >= tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0) return "page";
  return "home";
}

}  // namespace

ToggleResult overlay_toggle(PanelShared& sh, std::string_view name, SwitchMode want, std::string_view source,
                            const ChildEnv& env) {
  // The group's own name is taken out before the test for single blocks.
  if (name == "datablocks") return toggle_group(sh, want, source, env);
  if (is_datablock_name(name)) return toggle_block(sh, name, want, source, env);
  return toggle_other(sh, name, want, source, env);
}

ToggleResult panel_eye_toggle(PanelShared& sh, std::string_view name, std::optional<bool> on,
                              const std::optional<std::string>& source, const EyeCaller& caller,
                              std::chrono::steady_clock::time_point now, const ChildEnv& env) {
  // Measures the duration for the log only; the repeat test uses the `now` passed in.
  const auto started = std::chrono::steady_clock::now();
  const std::string label = source_label(source, caller);
  // Done before the repeat test, so an ignored click still selects its row.
  if (const auto row = panel_row_index(name)) set_panel_selected(sh, *row);

  bool repeat = false;
  {
    // The lock covers the decision and the stored click, not the switch itself, which runs after
    // it is released.
    std::lock_guard lock(sh.eye_guard_lock);
    // An earlier `now` gives a negative difference, which would pass as short; the last condition
    // keeps it from counting as a repeat.
    repeat = sh.eye_last_at && sh.eye_last_name == name && now - *sh.eye_last_at < kEyeRepeatGuard &&
             now >= *sh.eye_last_at;
    // A repeat does not renew the stored time. With the 250 ms guard, clicks at 0, 200 and 300 ms
    // are handled, ignored and handled. A click on another overlay replaces the stored name, so A,
    // B, A in quick succession are all handled.
    if (!repeat) {
      sh.eye_last_name = std::string(name);
      sh.eye_last_at = now;
    }
  }
  ToggleResult result;
  if (repeat) {
    applog::log_info(sh.log, "overlay_toggle_ignored",
                     {{"name", applog::cut_page_text(name)}, {"why", "repeat click under 250 ms"}});
    result = saved_state(sh, name);
  } else {
    const SwitchMode want = on ? (*on ? SwitchMode::on : SwitchMode::off) : SwitchMode::toggle;
    result = overlay_toggle(sh, name, want, "panel", env);
  }
  // -1 means that the name is neither the group nor a block. The count is read after the switch,
  // so it includes a default block just added.
  int64_t blocks = -1;
  if (name == "datablocks" || is_datablock_name(name)) {
    blocks = static_cast<int64_t>(current_block_rows(sh.app_dir).size());
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  applog::log_info(sh.log, "panel_eye",
                   {{"name", applog::cut_page_text(name)},
                    on ? applog::Field("want", *on) : applog::Field("want", "toggle"),
                    {"source", label},
                    result == ToggleResult::none ? applog::Field("result", "none")
                                                 : applog::Field("result", result == ToggleResult::on),
                    {"blocks", blocks},
                    {"ms", static_cast<int64_t>(ms.count())}});
  return result;
}

void add_overlay_toggle_commands(webview::CommandTable& table, PanelHandle sh) {
  using webview::ArgKind;
  table.add({"panel_set",
             {{"name", ArgKind::text}, {"on", ArgKind::boolean, true}, {"source", ArgKind::text, true}},
             [sh](const json& args) -> Result<json> {
               // A missing `on` stays empty, which panel_eye_toggle takes as a toggle.
               std::optional<bool> on;
               if (auto it = args.find("on"); it != args.end() && it->is_boolean()) on = it->get<bool>();
               std::optional<std::string> source;
               if (auto it = args.find("source"); it != args.end() && it->is_string()) source = it->get<std::string>();
               const webview::CallerInfo& caller = webview::current_caller();
               return toggle_answer(panel_eye_toggle(*sh, args.at("name").get<std::string>(), on, source,
                                                     EyeCaller{caller.window_label, caller.page_url}));
             }});
  // Only logs a failure the page reports; no overlay or setting changes.
  table.add({"panel_eye_error",
             {{"name", ArgKind::text}, {"want", ArgKind::boolean, true}, {"source", ArgKind::text, true},
              {"err", ArgKind::text, true}},
             [sh](const json& args) -> Result<json> {
               const auto want = args.find("want");
               // Stays "panel" for a missing or unknown source; unlike panel_set, the calling
               // window is not looked at.
               std::string source = "panel";
               if (auto it = args.find("source"); it != args.end() && it->is_string() &&
                                                  (*it == "home" || *it == "page")) {
                 source = it->get<std::string>();
               }
               std::string err;
               if (auto it = args.find("err"); it != args.end() && it->is_string()) err = it->get<std::string>();
               applog::log_warn(sh->log, "panel_eye_error",
                                {{"name", applog::cut_page_text(args.at("name").get<std::string>())},
                                 want != args.end() && want->is_boolean() ? applog::Field("want", want->get<bool>())
                                                                          : applog::Field("want", "toggle"),
                                 {"source", source},
                                 {"err", applog::cut_page_text(err, kEyeErrorChars)}});
               return json(nullptr);
             }});
}
