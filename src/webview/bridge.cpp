#include "webview/bridge.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThreadPool>
#include <QWebEnginePage>

#include "webview/asset_scheme.h"

namespace webview {

namespace {

// Runs in the page's main world at document creation. The transport that Qt gives
// the page is wrapped at once, so the page sees only OmbrikBridge.
constexpr const char* kShim = R"JS(
  if (location.protocol === 'ombrik:' && location.hostname === 'localhost' && !window.OmbrikBridge) {
    var pending = {};
    var seq = 0;
    var settle = function (id, text) {
      var p = pending[id];
      if (!p) return;
      delete pending[id];
      var env;
      try { env = JSON.parse(text); } catch (e) { p.reject('The answer could not be read'); return; }
      if (env.ok) p.resolve(env.value); else p.reject(env.error);
    };
    var ready = new Promise(function (resolve, reject) {
      var transport = window.qt && window.qt.webChannelTransport;
      if (!transport) { reject('The page bridge is not available'); return; }
      new QWebChannel(transport, function (channel) {
        var bridge = channel.objects.ombrik_bridge;
        if (!bridge) { reject('The page bridge is not available'); return; }
        bridge.answered.connect(settle);
        resolve(bridge);
      });
    });
    ready.catch(function () {});
    window.OmbrikBridge = {
      invoke: function (name, args) {
        return ready.then(function (bridge) {
          return new Promise(function (resolve, reject) {
            var text;
            try { text = JSON.stringify(args === undefined ? {} : args); } catch (e) {
              reject('Command ' + name + ': the arguments cannot be sent'); return;
            }
            var id = String(++seq);
            pending[id] = { resolve: resolve, reject: reject };
            bridge.invoke(id, String(name), text === undefined ? '{}' : text);
          });
        });
      }
    };
  }
)JS";

std::string to_std(const QString& s) { return s.toStdString(); }

// The page's answer to a call, its arguments read and checked where it runs.
std::string run_call(const Command& command, const QString& args) {
  return answer_envelope(run_command_text(command, to_std(args)));
}

constexpr int kBridgeWorkers = 16;

// The bridge's workers: Qt's shared pool, which the application waits for as it ends.
// Each page has at most one call running, and the ceiling is raised well above the
// number of pages, so no page waits on another page's slow command however few cores
// the machine has.
QThreadPool& bridge_workers() {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool->maxThreadCount() < kBridgeWorkers) pool->setMaxThreadCount(kBridgeWorkers);
  return *pool;
}

constexpr int kLongWaitWorkers = 16;

// The long calls' pool, owned by the application (which waits for it as it ends) and
// made again for a new one. Made and used on the event loop's thread only.
QThreadPool& long_wait_workers() {
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(kLongWaitWorkers);
  }
  return *pool;
}

}  // namespace

std::string bridge_script() {
  QFile channel_js(":/qtwebchannel/qwebchannel.js");
  if (!channel_js.open(QIODevice::ReadOnly)) return {};
  const QByteArray lib = channel_js.readAll();
  std::string out = "(function () {\n'use strict';\n";
  out.append(lib.constData(), static_cast<size_t>(lib.size()));
  out += "\n";
  out += kShim;
  out += "})();\n";
  return out;
}

PageBridge::PageBridge(const CommandTable* commands, QWebEnginePage* page, std::string label)
    : QObject(page), commands_(commands), page_(page), label_(std::move(label)) {}

void PageBridge::invoke(const QString& id, const QString& name, const QString& args) {
  const std::string command_name = to_std(name);
  // Only the program's own pages reach the commands; a page that navigated elsewhere
  // keeps the channel but gets nothing from it.
  if (!page_ || !is_own_page(page_->url()) || !commands_) {
    answer(id, answer_envelope(make_error(command_not_found_text(command_name))));
    return;
  }
  const Command* command = commands_->find(command_name);
  if (!command) {
    answer(id, answer_envelope(make_error(command_not_found_text(command_name))));
    return;
  }
  queue_.push_back(Call{id, *command, args, CallerInfo{label_, to_std(page_->url().toString())}});
  run_next();
}

void PageBridge::answer(const QString& id, const std::string& envelope) {
  emit answered(id, QString::fromStdString(envelope));
}

void PageBridge::answer_own(const QString& id, const std::string& envelope) {
  // A page from elsewhere that replaced ours while the call ran shares the channel: the
  // answer was for the document that asked, which is gone.
  if (page_ && is_own_page(page_->url())) answer(id, envelope);
}

void PageBridge::run_next() {
  while (!on_worker_ && !queue_.empty()) {
    Call call = std::move(queue_.front());
    queue_.pop_front();
    if (call.command.runs_on == RunsOn::event_loop) {
      const CallerScope caller(call.caller);
      answer_own(call.id, run_call(call.command, call.args));
      continue;
    }
    if (call.command.runs_on == RunsOn::long_wait) {
      start_on(long_wait_workers(), std::move(call), false);
      continue;
    }
    on_worker_ = true;
    start_on(bridge_workers(), std::move(call), true);
  }
}

void PageBridge::start_on(QThreadPool& pool, Call call, bool holds_queue) {
  QPointer<PageBridge> self(this);
  pool.start([self, call = std::move(call), holds_queue] {
    const CallerScope caller(call.caller);
    const std::string envelope = run_call(call.command, call.args);
    // The answer comes back to the loop's thread; a queued call then starts the page's next one.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id = call.id, envelope, holds_queue] {
          if (!self) return;
          if (holds_queue) self->on_worker_ = false;
          self->answer_own(id, envelope);
          if (holds_queue) self->run_next();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace webview
