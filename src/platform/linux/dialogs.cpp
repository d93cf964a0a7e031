#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QThread>
#include <QUrl>

#include <thread>

#include "platform/process.h"
#include "platform/thread.h"

namespace platform {

namespace {

SaveDialogOutcome run_dialog(const SaveDialogRequest& request, NativeWindow owner) {
  // The owner is looked up here, on the GUI thread; a window gone by now leaves none.
  QWidget* parent = owner ? QWidget::find(static_cast<WId>(owner)) : nullptr;
  QFileDialog dialog(parent, QString::fromStdString(request.title),
                     request.folder ? QString::fromStdString(request.folder->string()) : QString(),
                     QString::fromStdString(request.filter_description));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setDefaultSuffix(QString::fromStdString(request.default_extension));
  dialog.selectFile(QString::fromStdString(request.file_name));
  SaveDialogOutcome out;
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    out.kind = SaveDialogOutcome::Kind::chosen;
    out.path = std::filesystem::path(dialog.selectedFiles().front().toStdString());
  }
  return out;
}

}  // namespace

SaveDialogOutcome save_file_dialog(const SaveDialogRequest& request, NativeWindow owner) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return {SaveDialogOutcome::Kind::failed, {}, "no window system to show a dialog on"};
  if (QThread::currentThread() == app->thread()) return run_dialog(request, owner);
  // Off the GUI thread: the dialog runs there while this thread waits for it.
  SaveDialogOutcome out{SaveDialogOutcome::Kind::failed, {}, "the dialog could not be opened"};
  QMetaObject::invokeMethod(
      app, [&] { out = run_dialog(request, owner); }, Qt::BlockingQueuedConnection);
  return out;
}

void show_file_in_folder(const std::filesystem::path& file) {
  // dbus-send splits array items at commas, so a comma in the path is escaped too.
  const std::string uri = QUrl::fromLocalFile(QString::fromStdString(file.string()))
                              .toString(QUrl::FullyEncoded)
                              .replace(QLatin1Char(','), QLatin1String("%2C"))
                              .toStdString();
  const std::filesystem::path folder = file.parent_path();
  auto open_folder = [folder] { (void)open_in_default_app(folder.string()); };
  SpawnSpec spec;
  spec.program = "dbus-send";
  spec.args = {"--session",
               "--print-reply",
               "--reply-timeout=3000",
               "--dest=org.freedesktop.FileManager1",
               "/org/freedesktop/FileManager1",
               "org.freedesktop.FileManager1.ShowItems",
               "array:string:" + uri,
               "string:"};
  Result<ChildProcess> asked = spawn_process(spec);
  if (!asked) {
    open_folder();
    return;
  }
  // Without a file manager that selects files, open the folder instead. The thread ends
  // with dbus-send, which gives up after its reply timeout.
  std::thread([child = std::move(*asked), open_folder]() mutable {
    name_current_thread("reveal-file");
    Result<uint32_t> code = child.wait();
    if (!code || *code != 0) open_folder();
  }).detach();
}

bool open_in_default_app(const std::string& target) {
  SpawnSpec spec;
  spec.program = "xdg-open";
  spec.args = {target};
  return spawn_process(spec).ok();
}

}  // namespace platform
