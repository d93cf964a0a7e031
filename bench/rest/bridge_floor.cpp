// The least a page costs that asks its window a question through the web channel at a
// fixed rate: one small frameless window, Qt's own qwebchannel.js, one object whose
// `call` property the page sets (one message to the window) and whose `answered` signal
// carries a short fixed answer back (one message to the page), as the shell's bridge
// does, with nothing drawn and nothing worked out on either side. Beside the shell at
// rest (bench/rest/home_idle.sh) it gives the engine's own price of the polls the control
// window's pages make.
// bridge_floor [MS [W H]]: the page asks every MS ms (250 unless given) in a W x H window
// (260 x 300 unless given); "loaded 1" on standard output once the page has its answer.
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>

class Asked : public QObject {
  Q_OBJECT
  Q_PROPERTY(QJsonArray call READ call WRITE setCall NOTIFY callChanged)

 public:
  QJsonArray call() const { return {}; }
  void setCall(const QJsonArray& c) {
    if (c.size() != 3 || !c[0].isString()) return;
    emit answered(c[0].toString(), QStringLiteral("{\"ok\":true,\"value\":{\"same\":true}}"));
  }

 signals:
  void answered(const QString& id, const QString& envelope);
  void callChanged();
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int ms = argc >= 2 ? std::atoi(argv[1]) : 250;
  QWebEngineView view;
  view.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  view.resize(argc >= 4 ? std::atoi(argv[2]) : 260, argc >= 4 ? std::atoi(argv[3]) : 300);
  QFile lib(":/qtwebchannel/qwebchannel.js");
  if (!lib.open(QIODevice::ReadOnly)) {
    std::printf("loaded 0 no qwebchannel.js\n");
    return 1;
  }
  QWebEngineScript script;
  script.setSourceCode(QString::fromUtf8(lib.readAll()));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  view.page()->scripts().insert(script);
  QWebChannel channel;
  Asked asked;
  channel.registerObject(QStringLiteral("asked"), &asked);
  view.page()->setWebChannel(&channel);
  QObject::connect(&asked, &Asked::answered, [](const QString& id, const QString&) {
    static bool told = false;
    if (told || id != QStringLiteral("1")) return;
    told = true;
    std::printf("loaded 1\n");
    std::fflush(stdout);
  });
  view.setHtml(QStringLiteral(
                   "<html><body style='margin:0;background:#141822;color:#fff;font:13px sans-serif'>"
                   "<b>bridge floor</b><script>"
                   "new QWebChannel(qt.webChannelTransport, function (ch) {"
                   "  var o = ch.objects.asked, n = 0, pending = {};"
                   "  o.answered.connect(function (id, text) {"
                   "    var p = pending[id]; delete pending[id]; if (p) p(JSON.parse(text).value); });"
                   "  function ask() { var id = String(++n);"
                   "    return new Promise(function (r) { pending[id] = r; o.call = [id, 'panel_state', '{}']; }); }"
                   "  setInterval(function () { ask().then(function (v) { return v.same; }); }, %1);"
                   "  ask();"
                   "});"
                   "</script></body></html>")
                   .arg(ms),
               QUrl(QStringLiteral("http://localhost/")));
  view.show();
  return app.exec();
}

#include "bridge_floor.moc"
