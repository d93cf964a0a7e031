#pragma once
// A whole shell on a desktop of its own: an X display with a compositing and a window
// manager, a probe that finds and inspects windows, an application folder, and the
// settings file and bridge calls the shell tests start from.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "overlay_run.h"
#include "test_util.h"
#include "x_session.h"

namespace e2e {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = XSession::start({.compositor = true, .window_manager = true}, error);
    ASSERT_TRUE(x_) << error;
    probe_ = std::make_unique<XProbe>(x_->display());
    ASSERT_TRUE(probe_->ok());
  }

  // settings.json with every overlay that starts by default switched off, `shell` laid
  // over that, and a core port of this test's own.
  void write_settings(const nlohmann::json& shell) {
    nlohmann::json doc = {{"shell",
                           {{"relative_enabled", false},
                            {"standings_enabled", false},
                            {"fuel_enabled", false},
                            {"flag_enabled", false},
                            {"trackmap_enabled", false},
                            {"test_overlay_enabled", false}}},
                          {"core", {{"port", free_tcp_port()}}}};
    if (shell.is_object()) doc["shell"].update(shell);
    testutil::write_file(app() / "settings/settings.json", doc.dump());
  }

  // The window titled `title` once it is mapped (or unmapped); nullopt after 60 s.
  std::optional<uint64_t> window(const std::string& title, bool viewable) {
    std::optional<uint64_t> w;
    wait_for(
        [&] {
          w = probe_->find_window(title);
          return w && probe_->viewable(*w) == viewable;
        });
    if (!w || probe_->viewable(*w) != viewable) return std::nullopt;
    return w;
  }

  // A shell command through a page's bridge.
  static std::optional<nlohmann::json> invoke(CdpPage& page, const std::string& cmd,
                                              const nlohmann::json& args = nlohmann::json::object()) {
    return page.eval("window.OmbrikBridge.invoke(" + nlohmann::json(cmd).dump() + ", " + args.dump() + ")");
  }

  std::filesystem::path app() const { return dir_.path() / "app"; }

  testutil::TempDir dir_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<XProbe> probe_;
};

}  // namespace e2e
