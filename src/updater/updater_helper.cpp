/*
 * Builds the updater's command line from beta.json and the request, and runs it as a timed helper
 * process. The operation is passed on unchecked, so a caller that takes it from a page must check
 * it first, as updater_call does.
 */
#include "updater/updater_helper.h"

#include <string>

#include "app_dir.h"
#include "build_info.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

ToolWords updater_words(const fs::path& app_dir, const json& beta, std::string_view op, std::string_view args_text,
                        const std::optional<fs::path>& exe_path) {
  // Missing or non-text members fall back, so the updater gets a complete set of defaults even
  // when `beta` is not an object.
  auto text_member = [&](const char* key, const char* fallback) {
    if (beta.is_object()) {
      auto it = beta.find(key);
      if (it != beta.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
  };
  const json defaults{{"inapp_updates", inapp_updates_on(beta)},
                      {"update_channel", text_member("update_channel", "beta")},
                      {"update_feed_url", text_member("update_feed_url", "")}};
  // Each option is one `--name=value` word, which keeps JSON with spaces in one piece.
  return {"updater",
          std::string(op),
          "--app-dir=" + app_dir.string(),
          std::string("--current=") + build_info::version,
          "--busy=",
          "--exe=" + (exe_path ? exe_path->string() : std::string()),
          "--defaults=" + defaults.dump(-1, ' ', false, json::error_handler_t::replace),
          "--args=" + std::string(args_text)};
}

json run_updater_helper(const fs::path& app_dir, const json& beta, std::string_view op, std::string_view args_text,
                        int64_t limit_secs, const ToolPlace& place) {
  return run_helper_timed(updater_words(app_dir, beta, op, args_text, place.exe_path),
                          {{"OMBRIK_APP_DIR", app_dir.string()}}, limit_secs, place);
}
