/*
 * Runs the program either as a long-lived server driven by Qt's event loop or as a one-shot
 * command that prints JSON lines. The server parses its options, loads any scripts, takes a port,
 * wires the race, feed and router together, and only then writes the port file and enters the
 * loop. From there, timers step the race, poll for replay jumps and watch the parent process,
 * while notifiers turn signals and standard input into a quit. The callbacks capture core_main's
 * locals by reference, so those locals must outlive app.exec().
 */
#include "core_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "app_dir.h"
#include "chat_script.h"
#include "core_log.h"
#include "feed.h"
#include "files.h"
#include "http_front.h"
#include "message.h"
#include "options.h"
#include "port.h"
#include "replay_jump.h"
#include "routes.h"
#include "pitdash_script.h"
#include "script.h"
#include "shell_files.h"
#include "sim/race.h"
#include "tool.h"

#ifndef CORE_SIM_VERSION
#define CORE_SIM_VERSION "0.0.0"
#endif

namespace core_sim {

namespace {

CoreLog* g_log = nullptr;
int g_signal_pipe[2] = {-1, -1};

// Ends the process through _Exit, which skips destructors and atexit handlers, so the log line has
// to be written before it. The text is cut to 400 bytes for the log but goes to stderr whole.
[[noreturn]] void fatal(const std::string& what) {
  // The shell reads "EXCEPTION" in the log's tail to count an exit with code 1 as a crash.
  if (g_log) g_log->error("EXCEPTION", {{"what", what.substr(0, 400)}});
  std::fprintf(stderr, "ombrik-core: EXCEPTION: %s\n", what.c_str());
  std::_Exit(1);
}

// Rethrowing the current exception is how its message is recovered. Anything not derived from
// std::exception, or a terminate with no exception at all, keeps the default text.
void on_terminate() {
  std::string what = "unknown exception";
  if (const auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  }
  fatal(what);
}

// Only forwards the signal number as one byte, because logging or calling Qt is not allowed inside
// a signal handler. The notifier in core_main reads the byte and does the real work in the event
// loop.
extern "C" void on_signal(int sig) {
  const char c = static_cast<char>(sig);
  const ssize_t n = write(g_signal_pipe[1], &c, 1);
  (void)n;
}

using PageReader = std::function<std::optional<std::string>(const std::string&)>;

// Returns a reader for pages, from the given folder or else from the resources built into the
// program. The root is resolved once here, and each requested path is resolved again on every
// read, so both sides of the comparison are free of links and dots.
PageReader page_reader(const std::optional<std::string>& ui_dir) {
  if (ui_dir) {
    std::error_code ec;
    const auto root = std::filesystem::weakly_canonical(*ui_dir, ec);
    return [root](const std::string& rel) -> std::optional<std::string> {
      std::error_code e;
      const auto p = std::filesystem::weakly_canonical(root / rel, e);
      if (e) return std::nullopt;
      // A link inside the folder must not lead out of it.
      const auto inside = p.lexically_relative(root);
      // With root /a/ui, a request for "../x" resolves to /a/x, whose relative form starts with
      // "..", and is refused.
      if (inside.empty() || *inside.begin() == "..") return std::nullopt;
      if (!std::filesystem::is_regular_file(p, e)) return std::nullopt;
      return read_file(p);
    };
  }
  return [](const std::string& rel) -> std::optional<std::string> {
    QFile f(QStringLiteral(":/ui/") + QString::fromStdString(rel));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll().toStdString();
  };
}

// Reports one startup failure in three places: the log, the port file and stderr. The return value
// is the process exit code, so callers return it directly.
int failed_start(const AppPaths& paths, CoreLog& log, int wanted, const std::string& why) {
  log.error("core_start_failed", {{"why", why}});
  const Status s = write_file_replacing(paths.port_file(), dump_compact(port_file_failed(wanted, why)));
  if (!s.ok()) log.error("core_port_file", {{"ok", false}, {"err", s.error()}});
  std::fprintf(stderr, "ombrik-core: %s\n", why.c_str());
  return 2;
}

}  // namespace

int core_main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Copied before QCoreApplication is built, since Qt removes the arguments it recognises from
  // argv.
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = parse_core_options(args);
  const AppPaths paths{resolve_app_dir(parsed ? parsed->app_dir : std::nullopt, process_env)};
  CoreLog log(paths.log_file());
  g_log = &log;
  std::set_terminate(on_terminate);
  const int wanted = wanted_port(read_settings(paths));
  // A parse error is held back until here because reporting it needs the paths, the log and the
  // wanted port. The app folder then comes from the environment alone.
  if (!parsed) return failed_start(paths, log, wanted, parsed.error());
  const CoreOptions& opt = parsed.value();

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ombrik-core"));
  QCoreApplication::setApplicationVersion(QStringLiteral(CORE_SIM_VERSION));
  log.info("core_start", {{"version", CORE_SIM_VERSION},
                          {"pid", static_cast<int64_t>(getpid())},
                          {"app_dir", paths.root.string()},
                          {"seed", static_cast<int64_t>(opt.seed)},
                          {"mode", opt.script ? "script" : "simulation"},
                          {"supervised", opt.supervised}});

  std::vector<ScriptLine> script;
  if (opt.script) {
    auto loaded = load_script(*opt.script);
    if (!loaded) return failed_start(paths, log, wanted, loaded.error());
    script = std::move(loaded).value();
  }
  std::shared_ptr<const ChatScript> chat_script;
  if (opt.chat_script) {
    auto loaded = load_chat_script(*opt.chat_script);
    if (!loaded) return failed_start(paths, log, wanted, loaded.error());
    chat_script = std::make_shared<const ChatScript>(std::move(loaded).value());
  }
  std::shared_ptr<const EngineerHeard> engineer_heard;
  if (opt.engineer_heard) {
    auto loaded = load_engineer_heard(*opt.engineer_heard);
    if (!loaded) return failed_start(paths, log, wanted, loaded.error());
    engineer_heard = std::make_shared<const EngineerHeard>(std::move(loaded).value());
  }

  // Loopback only: the wanted port, else the next free one near it, else any.
  QTcpServer* tcp = nullptr;
  bool wanted_busy = false;
  std::string busy_by;
  std::string listen_error;
  for (const int p : ports_to_try(wanted)) {
    auto* server = new QTcpServer();
    if (server->listen(QHostAddress::LocalHost, static_cast<quint16>(p))) {
      tcp = server;
      break;
    }
    // Only a failure on the wanted port itself is recorded as busy, so the port file can name its
    // holder. Failures on the fallback ports just update listen_error, which ends up holding the
    // last one.
    if (p == wanted && wanted != 0) {
      wanted_busy = server->serverError() == QAbstractSocket::AddressInUseError;
      if (wanted_busy) busy_by = port_holder(wanted);
    }
    listen_error = server->errorString().toStdString();
    delete server;
  }
  if (!tcp) return failed_start(paths, log, wanted, "could not listen on 127.0.0.1: " + listen_error);
  const int port = tcp->serverPort();

  // Signals end the core like a normal quit; the shell gone does too.
  std::string stop_why = "quit";
  // Non-blocking on both ends: the handler cannot hang on a full pipe, and the drain loop below
  // ends once the pipe is empty.
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  }
  QSocketNotifier signals(g_signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(&signals, &QSocketNotifier::activated, &app, [&] {
    char c = 0;
    // Drains everything queued. A failed read leaves c alone, so the last signal to arrive names
    // the reason.
    while (read(g_signal_pipe[0], &c, 1) == 1) {
    }
    stop_why = c == SIGTERM ? "sigterm" : c == SIGINT ? "sigint" : "sighup";
    app.quit();
  });

  RaceConfig cfg;
  cfg.seed = opt.seed;
  cfg.start = opt.start;
  cfg.contact_at = opt.contact_at_s;
  Race race(cfg);
  Feed feed(log, port);
  // Must happen before a client connects, because add_client starts a playback timer only when the
  // script is already set.
  if (!script.empty()) feed.set_script(std::move(script));

  // Each request moves the end of its window to ten simulated seconds ahead, so cars and spotter
  // messages stop by themselves once the page no longer asks. The initial -1 keeps both off.
  int64_t cars_until = -1, spotter_until = -1;  // in simulation ticks
  RouterHooks hooks;
  hooks.read_page = page_reader(opt.ui_dir);
  hooks.want_cars = [&] { cars_until = race.tick() + 10 * Race::kHz; };
  hooks.want_spotter = [&] { spotter_until = race.tick() + 10 * Race::kHz; };
  hooks.now_ms = unix_ms_now;
  ScriptedPitDash pitdash;
  hooks.pitdash = &pitdash;
  feed.on_pitdash_state([&](const std::string& text) {
    const auto state = parse_json_text(text);
    if (state) (void)pitdash.set(*state);
  });
  bool refs_fail = false;
  hooks.refs_failing = [&] { return refs_fail; };
  feed.on_telemetry_refs([&](bool fail) {
    refs_fail = fail;
    log.info("telemetry_refs_scripted", {{"fail", fail}});
  });
  std::string trackmap_answer;  // set by a script's trackmap_answer lines
  hooks.trackmap_answer = [&trackmap_answer] { return trackmap_answer; };
  feed.on_trackmap_answer([&trackmap_answer](const std::string& a) { trackmap_answer = a; });
  hooks.chat_script = chat_script;
  hooks.engineer_heard = engineer_heard;
  Router router(paths, race, hooks, log);
  router.set_port(port);
  HttpFront http(router, feed);
  http.bind(tcp);

  const json port_file = port_file_listening(port, wanted, wanted_busy, busy_by);
  // Written only after the socket listens, so whoever reads the port from it can connect at once.
  const Status written = write_file_replacing(paths.port_file(), dump_compact(port_file));
  log.info("core_listen", {{"port", port}, {"wanted", wanted}, {"busy_by", busy_by}, {"port_file", written.ok()}});
  if (!written.ok()) log.error("core_port_file", {{"ok", false}, {"err", written.error()}});

  // The simulation runs at 60 steps a second of wall time, catching up after a
  // late timer so the rates hold on average, and skipping ahead after a long stall.
  QElapsedTimer clock;
  clock.start();
  int64_t steps = 0;
  QTimer sim;
  sim.setTimerType(Qt::PreciseTimer);
  sim.setInterval(8);
  QObject::connect(&sim, &QTimer::timeout, &app, [&] {
    // The number of steps that should have run since the start. At 60 steps a second, 100 ms gives
    // 6.
    const int64_t due = clock.nsecsElapsed() * Race::kHz / 1'000'000'000;
    // More than one second behind, the backlog is dropped and a single step runs. After a 3 s
    // stall 180 steps are due, steps becomes 179, and the race advances by one.
    if (due - steps > Race::kHz) steps = due - 1;
    while (steps < due) {
      ++steps;
      race.step();
      // The race has already advanced at this point, so it keeps going with nobody connected; only
      // building the messages is saved.
      if (feed.client_count() == 0) continue;
      feed.broadcast(message_text("inputs", race.inputs_sample()));
      // Every sixth tick at 60 a second, which makes ten frames a second.
      if (race.tick() % (Race::kHz / 10) == 0) feed.broadcast(message_text("frame", race.frame()));
      if (race.tick() < cars_until) feed.broadcast(message_text("cars", race.cars_sample()));
      if (race.tick() < spotter_until) feed.broadcast(message_text("spotter", race.spotter_sample()));
    }
  });
  if (!feed.scripted()) sim.start();

  // Replay jumps the shell asks for through the run folder. A scripted feed has no
  // simulation behind it: its jumps are taken unless a script line forces an answer.
  ReplayJumpResponder replay(paths, log);
  feed.on_replay_answer([&](const std::string& name) {
    // An unknown name clears the forced answer instead of keeping the previous one.
    replay.set_force(replay_force_named(name).value_or(ReplayForce::none));
  });
  QTimer replay_watch;
  QObject::connect(&replay_watch, &QTimer::timeout, &app, [&] {
    ReplayView view{race.replay_allowed(), race.session_num(), race.session_time()};
    if (feed.scripted()) view = ReplayView{.scripted = true};
    replay.poll(view, [&](double from) { if (!feed.scripted()) race.start_replay(from); }, unix_ms_now());
  });
  replay_watch.start(250);

  QTimer parent_watch;
  // Remembered now because an orphaned process is handed to a new parent, so a changed getppid()
  // means the original one has ended.
  const pid_t parent = getppid();
  if (opt.supervised) {
    QObject::connect(&parent_watch, &QTimer::timeout, &app, [&] {
      if (getppid() != parent) {
        log.info("parent_gone", {{"parent", static_cast<int64_t>(parent)}});
        stop_why = "parent_gone";
        app.quit();
      }
    });
    parent_watch.start(1000);
  }

  // The shell asks its children to end with a "quit" line on their standard input.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  input.setEnabled(opt.supervised);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      // At end of file the descriptor stays readable, so an enabled notifier would fire again and
      // again.
      input.setEnabled(false);  // input closed: the parent watch decides from here
      return;
    }
    pending.append(buf, static_cast<size_t>(n));
    // A read may carry half a line or several. "qu" followed by "it\n" still makes one quit, since
    // the unfinished tail waits in pending.
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      std::string line = pending.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "quit") {
        log.info("quit_line", {});
        stop_why = "quit";
        app.quit();
      }
    }
    // What is left has no line feed, so this bounds the memory that endless unbroken input can
    // take.
    if (pending.size() > 4096) pending.clear();
  });
  if (opt.crash_after_s) {
    QTimer::singleShot(static_cast<int>(*opt.crash_after_s * 1000), &app,
                       [] { throw std::runtime_error("failing on purpose (--crash-after)"); });
  }

  int rc = 0;
  try {
    // An exception that leaves a callback and reaches this point ends as exit code 1 through
    // fatal, the same result on_terminate gives.
    rc = app.exec();
  } catch (const std::exception& e) {
    fatal(e.what());
  }
  sim.stop();
  log.info("core_stop", {{"why", stop_why}, {"code", rc}});
  return rc;
}

// Hands run_tool two callbacks, one that reads standard input and one that prints progress lines.
// The final answer is printed last, after any progress lines, and the outcome's code becomes the
// exit code.
int tool_main(const std::vector<std::string>& words) {
  const ToolOutcome out = run_tool(words, [] {
    std::string text;
    char buf[4096];
    // The last block is usually short, which makes read() fail although bytes arrived, so gcount()
    // is checked too. For 5000 bytes the loop appends 4096, then 904, then stops.
    while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
      text.append(buf, static_cast<size_t>(std::cin.gcount()));
      // Tested after appending, so the text can pass 8 MiB by at most one buffer before reading
      // stops.
      if (text.size() > 8 * 1024 * 1024) break;
    }
    return text;
  }, ToolIo{[](const json& line) {
    std::cout << dump_compact(line) << "\n";
    std::cout.flush();
    // A job's lines come about 100 ms apart, as a real download's would.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }});
  std::cout << dump_compact(out.answer) << "\n";
  std::cout.flush();
  return out.exit_code;
}

}  // namespace core_sim
