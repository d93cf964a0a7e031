// The stand-in core serving its live feed: the CPU time the core process spends
// while 25 page clients read it, as a share of one core (target: under 5 %), and
// the cost of building one frame.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QWebSocket>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "message.h"
#include "sim/race.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Socket and network signals arrive only while events are processed, so every wait here has to
// pump instead of just sleeping. The 1 ms sleep keeps this process from spinning and taking
// processor time from the core it measures.
void pump_for(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

// User plus system CPU time of a process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  // The text after the bracket begins with field 3, the state, so i matches the numbering of the
  // stat file: 14 is utime and 15 is stime, both in clock ticks. At 100 ticks a second, 30 and 20
  // ticks give 0.5 s.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One core process on a free port, in a folder of its own, ended by its pid.
struct Core {
  fs::path app;
  pid_t pid = -1;
  int port = 0;

  Core() {
    std::string tmpl = (fs::temp_directory_path() / "core-bench-XXXXXX").string();
    app = mkdtemp(tmpl.data());
    fs::create_directories(app / "settings");
    std::ofstream(app / "settings" / "settings.json") << R"({"core":{"port":0}})";
    // All strings are stored before any pointer into them is taken: a later push_back could
    // reallocate the vector and leave envp pointing at moved strings. Both arrays end in nullptr,
    // as posix_spawn requires.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("OMBRIK_APP_DIR=" + app.string());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = OMBRIK_CORE_EXE, live = "--live", sup = "--supervised";
    char* argv[] = {exe.data(), live.data(), sup.data(), nullptr};
    posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data());
    QElapsedTimer t;
    t.start();
    while (port == 0 && t.elapsed() < 20000) {
      std::ifstream in(app / "run" / "core-port.json");
      // A missing or half-written file parses to a discarded value instead of throwing, so the
      // loop just tries again. After 20 s without a port, port stays 0, which callers test before
      // they connect.
      const auto doc = nlohmann::json::parse(in, nullptr, false);
      if (doc.is_object() && doc.value("port", 0) > 0) port = doc["port"];
      pump_for(20);
    }
  }
  // Waiting for the process to end reaps it and makes sure it no longer writes to the folder about
  // to be removed. The error_code overload keeps a failed removal from throwing out of the
  // destructor.
  ~Core() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int st = 0;
      waitpid(pid, &st, 0);
    }
    std::error_code ec;
    fs::remove_all(app, ec);
  }
};

// Waits at most 5 s and ignores the answer; what counts is that the core gets the request. The
// manager is local, so no connection is carried over from one call to the next.
void get(int port, const char* path) {
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkReply* r = nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path))));
  QElapsedTimer t;
  t.start();
  while (!r->isFinished() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  r->deleteLater();
}

// Reads the feed with `clients` sockets for `seconds`; with `all_streams`, a
// Track Map and a Blind Spot keep the 60 Hz car and spotter samples going too.
void feed_to_clients(benchmark::State& state, int clients, bool all_streams) {
  // Declared before the sockets, so it is destroyed after them: the clients go first, then the
  // core is ended.
  Core core;
  if (core.port == 0) {
    state.SkipWithError("the core did not start");
    return;
  }
  std::vector<std::unique_ptr<QWebSocket>> sockets;
  int64_t messages = 0, bytes = 0;
  for (int i = 0; i < clients; ++i) {
    auto ws = std::make_unique<QWebSocket>();
    ws->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(ws.get(), &QWebSocket::textMessageReceived, [&](const QString& m) {
      ++messages;
      bytes += m.size();
    });
    ws->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(core.port)));
    sockets.push_back(std::move(ws));
  }
  if (all_streams) {
    get(core.port, "/ombrik/trackmap/state");
    get(core.port, "/ombrik/blindspot/want");
  }
  pump_for(1000);  // connections settle
  const int seconds = 5;
  for (auto _ : state) {
    // Messages that came while the connections settled are dropped from the count, so the rates
    // cover the timed window alone.
    messages = 0;
    bytes = 0;
    const double cpu0 = cpu_seconds(core.pid);
    QElapsedTimer wall;
    wall.start();
    for (int s = 0; s < seconds; ++s) {
      if (all_streams) {
        get(core.port, "/ombrik/trackmap/state");
        get(core.port, "/ombrik/blindspot/want");
      }
      // Pumps up to the next whole second of the window, so the time spent in the requests does
      // not add up: if they took 30 ms, this waits 970 ms.
      pump_for(1000 - static_cast<int>(wall.elapsed() % 1000));
    }
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double cpu = cpu_seconds(core.pid) - cpu0;
    state.SetIterationTime(elapsed);
    // The measured length is used, not the nominal 5 s, so an overrun does not distort the share:
    // 0.2 s of processor time over 5 s is 4 %.
    state.counters["core_cpu_pct"] = 100.0 * cpu / elapsed;
    state.counters["msgs_per_s_per_client"] = clients ? messages / elapsed / clients : 0.0;
    state.counters["MB_per_s_sent"] = bytes / elapsed / 1e6;
  }
}

void BM_CoreFeed25Clients(benchmark::State& state) { feed_to_clients(state, 25, false); }
void BM_CoreFeed25ClientsAllStreams(benchmark::State& state) { feed_to_clients(state, 25, true); }
void BM_CoreFeedNoClients(benchmark::State& state) { feed_to_clients(state, 0, false); }

// Building and writing one frame of the simulated race (the feed's biggest message).
void BM_FrameBuild(benchmark::State& state) {
  core_sim::RaceConfig cfg;
  cfg.seed = 3;
  cfg.start = core_sim::SessionKind::race;
  core_sim::Race race(cfg);
  // Runs the race 7200 steps on from its start before timing. The loop below never steps it, so
  // every iteration builds the frame of the same moment.
  for (int i = 0; i < 60 * 120; ++i) race.step();
  size_t size = 0;
  for (auto _ : state) {
    const std::string text = core_sim::message_text("frame", race.frame());
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["cars"] = static_cast<double>(race.cars().size());
}

// One iteration already lasts about five seconds, so the count is fixed instead of letting the
// library repeat it. The run without clients gives the core's idle cost to compare the others
// with.
BENCHMARK(BM_CoreFeedNoClients)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CoreFeed25Clients)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CoreFeed25ClientsAllStreams)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FrameBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A write to a connection the other end has closed then returns an error instead of ending the
  // benchmark. An ignored signal stays ignored across exec, so the spawned core starts with it
  // ignored too.
  signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
