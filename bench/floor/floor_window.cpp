// The web engine's own floor: the least window an overlay could be (frameless, transparent,
// on top, one Qt WebEngine view and nothing else), showing a plain page. Measured beside an
// overlay in the same seconds, it tells what the engine charges for a like picture by itself.
//
// bench_floor_window PAGE BASE_URL [W H [X Y]]
//   PAGE is read from disk and shown as if served from BASE_URL, so its script may open the
//   stand-in core's feed as a page of the core's own origin. W x H defaults to 420 x 260; X,Y
//   to the bottom right of a 1920 x 1080 screen, clear of an overlay at the top left.
// Standard output: "loaded 1 MS" (or "loaded 0 ...") once the page loaded, MS after start;
// "title TEXT" whenever the page sets its title (a page tells it has drawn that way).
// Standard input: "hide" and "show" lines, as an overlay's control lines hide and show it.
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool to_int(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int w = 420, h = 260, x = 1480, y = 800;
  const bool sized = argc == 5 || argc == 7;
  if ((argc != 3 && !sized) || (argc >= 5 && (!to_int(argv[3], w) || !to_int(argv[4], h))) ||
      (argc == 7 && (!to_int(argv[5], x) || !to_int(argv[6], y)))) {
    std::fprintf(stderr, "usage: %s PAGE BASE_URL [W H [X Y]]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QFile page_file(QString::fromLocal8Bit(argv[1]));
  if (!page_file.open(QIODevice::ReadOnly)) {
    say("loaded 0 cannot read " + std::string(argv[1]) + ": " + page_file.errorString().toStdString());
    return 1;
  }
  const QUrl base(QString::fromLocal8Bit(argv[2]));
  if (!base.isValid()) {
    say("loaded 0 not a URL: " + std::string(argv[2]));
    return 1;
  }

  QElapsedTimer since_start;
  since_start.start();
  QWebEngineView view;
  view.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  view.setAttribute(Qt::WA_TranslucentBackground);
  view.page()->setBackgroundColor(Qt::transparent);
  view.resize(w, h);
  view.move(x, y);
  QObject::connect(&view, &QWebEngineView::loadFinished, [&since_start](bool ok) {
    say("loaded " + std::to_string(ok ? 1 : 0) + " " + std::to_string(since_start.elapsed()));
  });
  QObject::connect(&view, &QWebEngineView::titleChanged,
                   [](const QString& title) { say("title " + title.toStdString()); });
  view.setHtml(QString::fromUtf8(page_file.readAll()), base);
  view.show();

  // Lines may arrive split or several to a read: keep what is left until its newline comes.
  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {  // the caller closed its end: nothing more will come
      input.setEnabled(false);
      return;
    }
    pending.append(buf, static_cast<int>(n));
    for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
      const QByteArray line = pending.left(nl).trimmed();
      pending.remove(0, nl + 1);
      if (line == "hide") view.hide();
      else if (line == "show") view.show();
    }
  });
  return app.exec();
}
