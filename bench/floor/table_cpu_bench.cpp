// The table overlays' cost on the machine: the Relative, the Standings and the Relative
// in Spanish, each a real overlay process drawing the stand-in core's live race under
// Xvfb with a compositing manager (software rendering, as in CI). The processor time of
// each overlay's whole process tree over a minute while shown, then over a minute while
// hidden by hide all, as % of one core.
// Targets: a shown Relative under 3 % of one core; a hidden overlay under a tenth of its
// shown figure. The Relative also runs without its pulses, to show what they cost. All
// run at once, so they meet the same load on the machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core_run.h"
#include "overlay_run.h"
#include "process_stats.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

constexpr auto kWindow = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(5);

// The drawn car rows of a table page.
constexpr const char* kRowsDrawn =
    "document.querySelectorAll('#panel .rv-body .rv-row:not(.rv-sizer)').length > 0";

struct Table {
  Table(const char* l, const char* k, const char* lang, json sec = json::object())
      : label(l), kind(k), language(lang), section(std::move(sec)) {}
  const char* label;
  const char* kind;
  const char* language;
  json section;  // the overlay's own settings section
  testutil::TempDir dir;
  std::unique_ptr<e2e::OverlayRun> run;
  double before = 0;
  double shown_pct = 0;
  double hidden_pct = 0;
};

// The whole tree's processor seconds, read afresh (the engine may start helpers late).
double tree_cpu(const Table& t) { return bench::cpu_seconds(bench::process_tree(static_cast<int>(t.run->pid()))); }

void write_settings(const Table& t, uint16_t core_port) {
  json doc = {{"core", {{"port", core_port}}},
              {"theme", {{"language", t.language}, {"setup_v1_done", true}}},
              {"shell", {{std::string(t.kind) + "_x", 40}, {std::string(t.kind) + "_y", 40}}},
              {t.kind, t.section}};
  testutil::write_file(t.dir.path() / "settings/settings.json", doc.dump());
}

// Every table's CPU over one window of time, as % of one core.
using Tables = std::vector<std::unique_ptr<Table>>;

void measure(Tables& tables, double Table::*into) {
  for (auto& t : tables) t->before = tree_cpu(*t);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto& t : tables) (*t).*into = (tree_cpu(*t) - t->before) / seconds * 100.0;
}

void BM_TableOverlaysCpu(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  if (!x) {
    state.SkipWithError(("no display: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    Tables tables;
    tables.push_back(std::make_unique<Table>("relative", "relative", "en"));
    tables.push_back(std::make_unique<Table>("standings", "standings", "en"));
    tables.push_back(std::make_unique<Table>("relative_es", "relative", "es"));
    // What the pulses cost: the Relative without its attack and defend or pit pulses.
    tables.push_back(std::make_unique<Table>(
        "relative_still", "relative", "en",
        json{{"features", {{"chase_flash", false}, {"flash_pit_pills", false}}}}));
    // One core for all: the live race, written into the first table's folder.
    e2e::CoreRun core(tables[0]->dir.path());
    if (!core.wait_listening()) {
      state.SkipWithError("the stand-in core did not start");
      return;
    }
    for (auto& tp : tables) {
      Table& t = *tp;
      write_settings(t, core.port());
      t.run = std::make_unique<e2e::OverlayRun>(*x, t.dir.path(), t.kind);
      auto page = e2e::CdpPage::connect(t.run->devtools_port(), std::string("ombrik://localhost/") + t.kind + ".html",
                                        std::chrono::seconds(90));
      if (!page || !page->wait_eval(kRowsDrawn, true, std::chrono::seconds(90))) {
        state.SkipWithError((std::string("no rows drawn: ") + t.label).c_str());
        return;
      }
    }
    std::this_thread::sleep_for(kSettle);
    measure(tables, &Table::shown_pct);
    for (auto& t : tables) t->run->send("hide on");
    for (auto& t : tables) t->run->wait_log("overlay_hidden");
    std::this_thread::sleep_for(kSettle);
    measure(tables, &Table::hidden_pct);

    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = -1;
    for (const auto& tp : tables) {
      const Table& t = *tp;
      state.counters[std::string("shown_pct_") + t.label] = t.shown_pct;
      state.counters[std::string("hidden_pct_") + t.label] = t.hidden_pct;
      state.counters[std::string("hidden_ratio_") + t.label] = t.shown_pct > 0 ? t.hidden_pct / t.shown_pct : 0;
      std::fprintf(stderr, "%s: shown %.2f %%, hidden %.2f %% of one core (%.3fx)\n", t.label, t.shown_pct,
                   t.hidden_pct, t.shown_pct > 0 ? t.hidden_pct / t.shown_pct : 0);
    }
    state.counters["load_avg_1m"] = load[0];
    std::fprintf(stderr, "load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  }
}
BENCHMARK(BM_TableOverlaysCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
