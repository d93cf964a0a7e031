#include "webview/page_signal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>

#include "webview/page_signal_relay.h"

namespace webview {

namespace {

// A write through a temporary file and a rename shows as several folder changes in a
// row; one read after the last of them is enough.
constexpr int kSettleMs = 30;

}  // namespace

void notify_pages(std::string topic, double stamp) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [topic = QString::fromStdString(topic), stamp] {
        if (PageSignalRelay* relay = page_signal_relay()) emit relay->changed(topic, stamp);
      },
      Qt::QueuedConnection);
}

void watch_files(const std::vector<std::filesystem::path>& files, std::function<void()> changed) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  auto* watcher = new QFileSystemWatcher(app);
  QStringList paths;
  for (const auto& file : files) paths << QString::fromStdString(file.string());
  // A file is watched as well as its folder: a folder tells of files made, renamed and
  // removed in it, but not of one written in place. A file replaced by a rename is a new
  // file, watched again; a folder made since is watched from then on.
  auto rewatch = [watcher, files, paths] {
    const QStringList held = watcher->files();
    const QStringList folders = watcher->directories();
    for (const auto& file : files) {
      for (std::filesystem::path dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const QString d = QString::fromStdString(dir.string());
        if (!QFileInfo(d).isDir()) {
          if (dir == dir.parent_path()) break;
          continue;
        }
        if (!folders.contains(d)) watcher->addPath(d);
        break;
      }
    }
    for (const QString& p : paths) {
      if (!held.contains(p) && QFileInfo::exists(p)) watcher->addPath(p);
    }
  };
  rewatch();
  auto* settle = new QTimer(watcher);
  settle->setSingleShot(true);
  settle->setInterval(kSettleMs);
  QObject::connect(settle, &QTimer::timeout, watcher, [rewatch, changed = std::move(changed)] {
    rewatch();
    changed();
  });
  auto start = [settle] { settle->start(); };
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, settle, start);
  QObject::connect(watcher, &QFileSystemWatcher::fileChanged, settle, start);
}

}  // namespace webview
