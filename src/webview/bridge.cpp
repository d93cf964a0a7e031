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

PageBridge::PageBridge(const CommandTable* commands, QWebEnginePage* page)
    : QObject(page), commands_(commands), page_(page) {}

void PageBridge::invoke(const QString& id, const QString& name, const QString& args) {
  const std::string command_name = to_std(name);
  // Only the program's own pages reach the commands; a page that navigated elsewhere
  // keeps the channel but gets nothing from it.
  if (!page_ || !is_own_page(page_->url())) {
    emit answered(id, QString::fromStdString(answer_envelope(make_error(command_not_found_text(command_name)))));
    return;
  }
  const Command* command = commands_ ? commands_->find(command_name) : nullptr;
  if (!command) {
    emit answered(id, QString::fromStdString(answer_envelope(make_error(command_not_found_text(command_name)))));
    return;
  }
  auto parsed = parse_command_args(command_name, to_std(args));
  if (parsed) {
    if (auto checked = check_command_args(*command, *parsed); !checked) parsed = Error{checked.error()};
  }
  if (!parsed) {
    emit answered(id, QString::fromStdString(answer_envelope(Error{parsed.error()})));
    return;
  }
  if (!command->blocking) {
    emit answered(id, QString::fromStdString(answer_envelope(run_command(*command, *parsed))));
    return;
  }
  // A slow command runs on a worker; its answer comes back to the loop's thread.
  QPointer<PageBridge> self(this);
  const Command copy = *command;
  nlohmann::json args_value = std::move(*parsed);
  QThreadPool::globalInstance()->start([self, id, copy, args_value] {
    const std::string envelope = answer_envelope(run_command(copy, args_value));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, envelope] {
          if (self) emit self->answered(id, QString::fromStdString(envelope));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace webview
