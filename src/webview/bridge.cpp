#include "webview/bridge.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "webview/ask_count.h"
#include "webview/asset_scheme.h"
#include "webview/page_signal_relay.h"

namespace webview {

namespace {

// The page half of the bridge, a file of the program's own pages.
constexpr const char* kPageBridgeFile = "runtime/page_bridge.js";

std::string to_std(const QString& s) { return s.toStdString(); }

constexpr int kBridgeWorkers = 16;
constexpr int kAfterAnswerLimitMs = 15000;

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

std::string PageBridge::run_call(const Call& call, AfterWork& after) {
  AfterAnswerScope scope;
  std::string envelope =
      call.has_text
          ? answer_envelope(run_command_text(call.command, to_std(call.args), to_std(call.text_key), to_std(call.text)))
          : answer_envelope(run_command_text(call.command, to_std(call.args)));
  after = scope.take();
  return envelope;
}

std::string bridge_script() {
  QFile channel_js(":/qtwebchannel/qwebchannel.js");
  if (!channel_js.open(QIODevice::ReadOnly)) return {};
  const std::optional<std::string> page_half = own_asset_text(kPageBridgeFile);
  if (!page_half) return {};
  const QByteArray lib = channel_js.readAll();
  // One function around both, so QWebChannel stays out of the page's globals.
  std::string out = "(function () {\n'use strict';\n";
  out.append(lib.constData(), static_cast<size_t>(lib.size()));
  out += "\n";
  out += *page_half;
  out += "})();\n";
  return out;
}

PageBridge::PageBridge(const CommandTable* commands, QWebEnginePage* page, std::string label)
    : QObject(page), commands_(commands), page_(page), label_(std::move(label)) {
  if (AskCount* count = ask_count()) count->page(label_);
  // The engine that held the page's texts ended (the window reloads the page), or the
  // page went elsewhere: no text of the earlier document can come any more.
  connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { drop_waiting(); });
  connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    if (!is_own_page(url)) drop_waiting();
  });
  if (PageSignalRelay* relay = page_signal_relay()) {
    connect(relay, &PageSignalRelay::changed, this, [this](const QString& topic, double stamp, const QString& sections) {
      if (page_ && is_own_page(page_->url())) emit changed(topic, stamp, sections);
    });
  }
}

void PageBridge::invoke(const QString& id, const QString& name, const QString& args) {
  enqueue(id, name, args, Call{});
}

void PageBridge::setCall(const QJsonArray& call) {
  // Without a number the call cannot be answered; a name or arguments that are not
  // texts get the answer a wrong name or wrong arguments get.
  if (call.size() != 3 || !call[0].isString()) return;
  invoke(call[0].toString(), call[1].toString(), call[2].toString());
}

void PageBridge::invokeStaged(const QString& id, const QString& name, const QString& args, const QString& key,
                              const QString& token) {
  // The token goes into a script run in the page: only the page shim's own form passes.
  static const QRegularExpression kToken(QStringLiteral("^[0-9a-z]{1,32}-[0-9]{1,16}$"));
  if (!kToken.match(token).hasMatch()) {
    answer(id, answer_envelope(make_error("Command " + to_std(name) + ": the arguments cannot be sent")));
    return;
  }
  Call call;
  call.has_text = true;
  call.waiting = true;
  call.text_key = key;
  call.token = token;
  if (enqueue(id, name, args, std::move(call))) take_text(token);
}

bool PageBridge::enqueue(const QString& id, const QString& name, const QString& args, Call call) {
  const std::string command_name = to_std(name);
  if (AskCount* count = ask_count()) count->ask(label_, command_name);
  // Only the program's own pages reach the commands; a page that navigated elsewhere
  // keeps the channel but gets nothing from it.
  if (!page_ || !is_own_page(page_->url()) || !commands_) {
    answer(id, answer_envelope(make_error(command_not_found_text(command_name))));
    return false;
  }
  const Command* command = commands_->find(command_name);
  if (!command) {
    answer(id, answer_envelope(make_error(command_not_found_text(command_name))));
    return false;
  }
  call.id = id;
  call.command = *command;
  call.args = args;
  call.caller = CallerInfo{label_, to_std(page_->url().toString())};
  queue_.push_back(std::move(call));
  run_next();
  return true;
}

void PageBridge::take_text(const QString& token) {
  // Only from one of our documents: the check runs in the document the script reaches.
  const QString script = QStringLiteral(
                             "(location.protocol === 'ombrik:' && location.hostname === 'localhost' && "
                             "window.OmbrikBridge && typeof OmbrikBridge.take === 'function') ? "
                             "OmbrikBridge.take('%1') : null")
                             .arg(token);
  QPointer<PageBridge> self(this);
  page_->runJavaScript(script, QWebEngineScript::MainWorld, [self, token](const QVariant& text) {
    if (self) self->took_text(token, text);
  });
}

void PageBridge::took_text(const QString& token, const QVariant& text) {
  const auto it = std::find_if(queue_.begin(), queue_.end(),
                               [&](const Call& c) { return c.waiting && c.token == token; });
  if (it == queue_.end()) return;
  if (text.typeId() == QMetaType::QString && page_ && is_own_page(page_->url())) {
    it->text = text.toString();
    it->waiting = false;
  } else {
    // The document that asked is gone; if it could, it sent the call again whole.
    queue_.erase(it);
  }
  run_next();
}

void PageBridge::drop_waiting() {
  std::erase_if(queue_, [](const Call& c) { return c.waiting; });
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

void PageBridge::answer_then(const QString& id, const std::string& envelope, AfterWork after) {
  answer_own(id, envelope);
  if (after.empty()) return;
  auto left = std::make_shared<AfterWork>(std::move(after));
  auto run = [left] {
    for (auto& work : std::exchange(*left, {})) work();
  };
  if (!page_ || !is_own_page(page_->url())) {
    run();
    return;
  }
  // The engine hands a page what it is sent in order: once a script sent after the
  // answer has run there, the page has had the answer and its promise has settled.
  page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::MainWorld, [run](const QVariant&) { run(); });
  // A page that never runs it (hung, or gone without a word) holds the work back only so long.
  QTimer::singleShot(kAfterAnswerLimitMs, QCoreApplication::instance(), run);
}

void PageBridge::run_next() {
  while (!on_worker_ && !queue_.empty() && !queue_.front().waiting) {
    Call call = std::move(queue_.front());
    queue_.pop_front();
    if (call.command.runs_on == RunsOn::event_loop) {
      AfterWork after;
      std::string envelope;
      {
        const CallerScope caller(call.caller);
        envelope = run_call(call, after);
      }
      answer_then(call.id, envelope, std::move(after));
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
    AfterWork after;
    const std::string envelope = run_call(call, after);
    // The answer comes back to the loop's thread; a queued call then starts the page's next one.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id = call.id, envelope, holds_queue, after = std::move(after)]() mutable {
          if (!self) {
            for (auto& work : after) work();
            return;
          }
          if (holds_queue) self->on_worker_ = false;
          self->answer_then(id, envelope, std::move(after));
          if (holds_queue) self->run_next();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace webview
