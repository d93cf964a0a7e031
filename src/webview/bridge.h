#pragma once
// The page bridge: `window.OmbrikBridge.invoke(name, args)` in the page, a Promise of
// the command's JSON value. Underneath it is one QWebChannel object per page, JSON
// text in and out; a small script, run before the page's own scripts, wraps it in a
// Promise. It answers only the program's own pages (ombrik://localhost/).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include "webview/commands.h"

class QWebEnginePage;

namespace webview {

// The name under which the page finds the bridge object on its channel.
inline constexpr const char* kBridgeObjectName = "ombrik_bridge";

// The script that installs `window.OmbrikBridge`: Qt's qwebchannel.js and the page half
// of the bridge (ui/runtime/page_bridge.js, read from the program's pages), in one
// function scope so neither leaks other globals into the page. Empty when either cannot
// be read.
std::string bridge_script();

class PageBridge : public QObject {
  Q_OBJECT
  // The usual call as the page sends it: [id, name, args], handled as `invoke`. The
  // channel answers a method call with a response of its own beside our `answered`,
  // and a set property with nothing, so a call set here costs one message back.
  Q_PROPERTY(QJsonArray call READ call WRITE setCall NOTIFY callChanged)

 public:
  // `label` names the window, for commands that ask who calls them.
  PageBridge(const CommandTable* commands, QWebEnginePage* page, std::string label);

  // Called by the page: `id` pairs the answer with its promise.
  Q_INVOKABLE void invoke(const QString& id, const QString& name, const QString& args);
  // The same with the arguments' one long string member left in the page, where
  // `token` names it: the call waits in the page's queue until the text is taken out
  // of the page (it crosses without being escaped into the arguments' text).
  Q_INVOKABLE void invokeStaged(const QString& id, const QString& name, const QString& args, const QString& key,
                                const QString& token);

  QJsonArray call() const { return {}; }
  void setCall(const QJsonArray& call);

 signals:
  void answered(const QString& id, const QString& envelope);
  // Something the page shows changed (see page_signal.h); sent only to our own pages,
  // and only to those that subscribed, so it costs nothing where nobody listens.
  // `sections`: for "settings", the sections whose content changed as a JSON array's
  // text (empty: not known).
  void changed(const QString& topic, double stamp, const QString& sections);
  // Never sent: the page reads nothing back from `call`.
  void callChanged();

 private:
  struct Call {
    QString id;
    Command command;  // a copy: a worker may still hold it while the process ends
    // The arguments as the page sent them, read and checked where the call runs: a
    // save's text can be megabytes, and reading it on the event loop stalls the windows.
    QString args;
    CallerInfo caller;
    // The long string member kept apart from `args`, if any; `waiting` until it is
    // taken out of the page.
    bool has_text = false;
    bool waiting = false;
    QString text_key;
    QString text;
    QString token;
  };

  using AfterWork = std::vector<std::function<void()>>;
  // The call's answer envelope, its arguments read and checked on the calling thread;
  // `after` gets what the command left for after its answer (see after_answer).
  static std::string run_call(const Call& call, AfterWork& after);
  // Queues the call if the page is ours and has the command (else answers at once);
  // true when queued.
  bool enqueue(const QString& id, const QString& name, const QString& args, Call call);
  // Takes a waiting call's text out of the page; what comes back (a text, or nothing if
  // the document that had it is gone) settles the call.
  void take_text(const QString& token);
  void took_text(const QString& token, const QVariant& text);
  // Calls whose text can no longer come (the page's engine ended, or the page is no
  // longer ours) leave the queue unanswered: the document that asked is gone.
  void drop_waiting();

  // Runs the queued calls in order: event-loop ones here, worker ones one at a time on
  // the thread pool. Only on the event loop's thread.
  void run_next();
  // Runs a call on the pool; `holds_queue`: the page's queue waits for it (a long
  // call runs beside the queue instead).
  void start_on(QThreadPool& pool, Call call, bool holds_queue);
  void answer(const QString& id, const std::string& envelope);
  // The same, only while the page is still one of ours.
  void answer_own(const QString& id, const std::string& envelope);
  // answer_own, then `after` once the page has had the answer (or at once when it is
  // no longer ours, or after 15 s when it never says so).
  void answer_then(const QString& id, const std::string& envelope, AfterWork after);

  const CommandTable* commands_;
  QPointer<QWebEnginePage> page_;
  std::string label_;
  // Touched only on the event loop's thread.
  std::deque<Call> queue_;
  bool on_worker_ = false;  // a call of this page is running on the pool
};

}  // namespace webview
