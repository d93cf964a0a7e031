#include "webview/page_signal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "webview/page_signal_relay.h"

namespace webview {

namespace {

// A write through a temporary file and a rename shows as several folder changes in a
// row; one read after the last of them is enough.
constexpr int kSettleMs = 30;

}  // namespace

void notify_pages(std::string topic, double stamp, std::optional<std::vector<std::string>> sections) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QString names;
  if (sections) {
    QJsonArray list;
    for (const std::string& name : *sections) list.append(QString::fromStdString(name));
    names = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
  }
  QMetaObject::invokeMethod(
      app,
      [topic = QString::fromStdString(topic), stamp, names] {
        if (PageSignalRelay* relay = page_signal_relay()) emit relay->changed(topic, stamp, names);
      },
      Qt::QueuedConnection);
}

namespace {

// One watch of watch_files: its files, the folders it listens to, its settle timer.
struct FileWatch {
  std::vector<std::filesystem::path> files;
  QStringList folders;  // the nearest existing folder of each file
  QTimer* settle = nullptr;
};

// Every watch of the process shares one watcher, so the process holds one inotify
// instance (a per-user resource) however many facts it watches.
struct FileWatches {
  QFileSystemWatcher* watcher = nullptr;
  std::vector<std::unique_ptr<FileWatch>> watches;

  // A file is watched as well as its folder: a folder tells of files made, renamed and
  // removed in it, but not of one written in place. A file replaced by a rename is a new
  // file, watched again; a folder made since is watched from then on.
  void rewatch(FileWatch& w) {
    const QStringList held = watcher->files();
    w.folders.clear();
    for (const auto& file : w.files) {
      for (std::filesystem::path dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const QString d = QString::fromStdString(dir.string());
        if (QFileInfo(d).isDir()) {
          if (!watcher->directories().contains(d)) watcher->addPath(d);
          w.folders << d;
          break;
        }
        if (dir == dir.parent_path()) break;
      }
      const QString f = QString::fromStdString(file.string());
      if (!held.contains(f) && QFileInfo::exists(f)) watcher->addPath(f);
    }
  }

  void touched(const QString& path) {
    for (const auto& w : watches) {
      const bool mine = w->folders.contains(path) ||
                        std::any_of(w->files.begin(), w->files.end(),
                                    [&](const std::filesystem::path& f) { return QString::fromStdString(f.string()) == path; });
      if (mine) w->settle->start();
    }
  }
};

FileWatches* file_watches(QCoreApplication* app) {
  static FileWatches* all = new FileWatches;
  static QPointer<QFileSystemWatcher> alive;
  // The watcher ends with its application; another application starts afresh.
  if (!alive) {
    all->watches.clear();
    all->watcher = new QFileSystemWatcher(app);
    alive = all->watcher;
    QObject::connect(all->watcher, &QFileSystemWatcher::directoryChanged, all->watcher,
                     [](const QString& path) { all->touched(path); });
    QObject::connect(all->watcher, &QFileSystemWatcher::fileChanged, all->watcher,
                     [](const QString& path) { all->touched(path); });
  }
  return all;
}

}  // namespace

void watch_files(const std::vector<std::filesystem::path>& files, std::function<void()> changed) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  FileWatches* all = file_watches(app);
  auto owned = std::make_unique<FileWatch>();
  FileWatch* w = owned.get();
  w->files = files;
  w->settle = new QTimer(all->watcher);
  w->settle->setSingleShot(true);
  w->settle->setInterval(kSettleMs);
  all->watches.push_back(std::move(owned));
  all->rewatch(*w);
  QObject::connect(w->settle, &QTimer::timeout, all->watcher, [all, w, changed = std::move(changed)] {
    all->rewatch(*w);
    changed();
  });
}

}  // namespace webview
