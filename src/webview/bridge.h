#pragma once
// The page bridge: `window.OmbrikBridge.invoke(name, args)` in the page, a Promise of
// the command's JSON value. Underneath it is one QWebChannel object per page, JSON
// text in and out; a small script, run before the page's own scripts, wraps it in a
// Promise. It answers only the program's own pages (ombrik://localhost/).

#include <deque>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "webview/commands.h"

class QWebEnginePage;

namespace webview {

// The name under which the page finds the bridge object on its channel.
inline constexpr const char* kBridgeObjectName = "ombrik_bridge";

// The script that installs `window.OmbrikBridge`: Qt's qwebchannel.js and our
// Promise wrapper, in one function scope so neither leaks other globals into the page.
// Empty when Qt's channel script cannot be read.
std::string bridge_script();

class PageBridge : public QObject {
  Q_OBJECT

 public:
  // `label` names the window, for commands that ask who calls them.
  PageBridge(const CommandTable* commands, QWebEnginePage* page, std::string label);

  // Called by the page: `id` pairs the answer with its promise.
  Q_INVOKABLE void invoke(const QString& id, const QString& name, const QString& args);

 signals:
  void answered(const QString& id, const QString& envelope);

 private:
  struct Call {
    QString id;
    Command command;  // a copy: a worker may still hold it while the process ends
    // The arguments as the page sent them, read and checked where the call runs: a
    // save's text can be megabytes, and reading it on the event loop stalls the windows.
    QString args;
    CallerInfo caller;
  };

  // Runs the queued calls in order: event-loop ones here, worker ones one at a time on
  // the thread pool. Only on the event loop's thread.
  void run_next();
  // Runs a call on the pool; `holds_queue`: the page's queue waits for it (a long
  // call runs beside the queue instead).
  void start_on(QThreadPool& pool, Call call, bool holds_queue);
  void answer(const QString& id, const std::string& envelope);
  // The same, only while the page is still one of ours.
  void answer_own(const QString& id, const std::string& envelope);

  const CommandTable* commands_;
  QPointer<QWebEnginePage> page_;
  std::string label_;
  // Touched only on the event loop's thread.
  std::deque<Call> queue_;
  bool on_worker_ = false;  // a call of this page is running on the pool
};

}  // namespace webview
