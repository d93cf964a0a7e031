#pragma once
// The overlay panel's whole model in one answer: the rows in the user's order with the
// state really on screen (and, for an overlay hiding itself, the reason its process
// last logged), the rows taken off the panel, the selection and the panel's options.
// The panel page asks for it when the shell tells it something changed, naming the
// generation it has, and then gets an empty answer, found without building the model,
// when nothing it shows did.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "panel/panel_state.h"

namespace webview {
class CommandTable;
}

inline constexpr size_t kNoticeTailBytes = 4096;
inline constexpr auto kNoticeCacheAge = std::chrono::milliseconds(1000);
inline constexpr const char* kHiddenAllWhy = "everything is hidden by the hide-all key";

struct RealState {
  std::string real;  // "on", "waiting", "hidden_all" or "off"
  std::string why;
  bool operator==(const RealState&) const = default;
};

// What a row shows from its process's state, hide all and the overlay's last notice.
RealState overlay_status_text(bool active, std::string_view state, bool hide_all, std::string_view notice);

// The notice of the last line of a log's tail that carries one; none without.
std::optional<std::string> last_notice_in(std::string_view tail);

// The order as the panel uses it: text entries only, every "datablocks" or
// "datablocks:..." entry folded into one "datablocks" at the first one's place.
std::vector<std::string> clean_layout_order(const nlohmann::json& layout);

// The rows the panel shows, in its order: the cleaned order's entries among `built`
// that are not removed, then the other built rows not removed, in `built`'s order.
std::vector<std::string> panel_display_names(const nlohmann::json& layout, const std::vector<std::string>& built);

// The table's names the panel builds a row for: the available overlays and always
// the data-block group.
std::vector<std::string> panel_built_names(const std::filesystem::path& app_dir);

// The answer of `panel_state`.
nlohmann::json panel_state_json(PanelShared& sh,
                                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The text `panel_state` answers: the model with its generation as `sig`, or "" when
// `since` is that generation already (the page keeps what it has). The model is built
// again only when one of its inputs changed; `wall` is the time the files' changes are
// told against.
std::string panel_state_text(PanelShared& sh, std::optional<int64_t> since,
                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now(),
                             std::chrono::system_clock::time_point wall = std::chrono::system_clock::now());

// The overlays log the reason they hide themselves, in their own processes: the shell
// learns of a new one here, on its tick, and tells the pages when the notices of the
// running overlays differ from those told before.
void publish_overlay_notices(PanelShared& sh,
                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// `panel_state`.
void add_panel_model_commands(webview::CommandTable& table, PanelHandle sh);
