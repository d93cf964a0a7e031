#pragma once
// A test with an X session of its own, a probe on it, a temporary application folder,
// and overlay processes started in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay_run.h"
#include "test_util.h"
#include "x_session.h"

namespace e2e {

inline bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class OverlayWindowTest : public ::testing::Test {
 protected:
  void start_display(XSessionOptions options) {
    std::string error;
    x_ = XSession::start(options, error);
    ASSERT_TRUE(x_) << error;
    probe_ = std::make_unique<XProbe>(x_->display());
    ASSERT_TRUE(probe_->ok());
  }

  // Starts an overlay and waits until its window is on screen.
  std::unique_ptr<OverlayRun> start_overlay(const std::string& name, const std::vector<std::string>& args,
                                            const std::string& title, uint64_t* window) {
    auto run = std::make_unique<OverlayRun>(*x_, dir_.path(), name, args);
    EXPECT_TRUE(run->started());
    EXPECT_TRUE(run->wait_log("overlay_ready", {{"name", name}}));
    std::optional<uint64_t> w;
    EXPECT_TRUE(wait_for([&] {
      w = probe_->find_window(title);
      return w && probe_->viewable(*w);
    }));
    *window = w.value_or(0);
    return run;
  }

  // The shell section with the overlays a fresh folder starts switched off: the shell
  // then starts only what the test switches on.
  static nlohmann::json others_off() {
    return {{"relative_enabled", false}, {"standings_enabled", false}, {"fuel_enabled", false},
            {"heartrate_enabled", false}, {"flag_enabled", false}, {"trackmap_enabled", false},
            {"test_overlay_enabled", false}};
  }

  // Writes the settings file of the application folder (the test's own unless given) with
  // the sections given and a free port for the core; answers the port.
  uint16_t settings_with_core(nlohmann::json sections = nlohmann::json::object(),
                              const std::filesystem::path& app = {}) {
    const uint16_t port = free_tcp_port();
    sections["core"] = {{"port", port}};
    testutil::write_file((app.empty() ? dir_.path() : app) / "settings/settings.json", sections.dump());
    return port;
  }

  testutil::TempDir dir_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<XProbe> probe_;
};

}  // namespace e2e
