/*
 * Builds the tray icon and its menu and wires both to the control window and the shutdown. The
 * widgets are made on the event loop's thread once the early checks have passed, and their removal
 * is left in the shutdown's slot, so they live until that runs.
 */
#include "shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>

#include "settings/section_store.h"
#include "shell/control_ops.h"
#include "shell/control_window.h"
#include "shell/quit.h"
#include "webview/gui_thread.h"
#include "webview/window.h"

TrayMenuTexts tray_menu_texts(const nlohmann::json& theme_section) {
  bool es = false;
  if (theme_section.is_object()) {
    const auto it = theme_section.find("language");
    es = it != theme_section.end() && it->is_string() && it->get<std::string>() == "es";
  }
  // The literal is split after \xBA because a hex escape takes every hex digit that follows it,
  // and the "c" of "cleo" is one.
  if (es) return {"Mostrar Ombrik", "Salir de Ombrik (detiene los overlays y el n\xC3\xBA" "cleo)"};
  return {"Show Ombrik", "Quit Ombrik (stops the overlays and the core)"};
}

void tray_quit(SharedHandle sh, std::function<void(Shared&)> shutdown) {
  begin_shutdown(std::move(sh), "tray_quit", std::move(shutdown));
}

namespace {

QIcon tray_icon_image() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = QIcon::fromTheme("application-x-executable");
  if (icon.isNull() && QApplication::style()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon;
}

}  // namespace

bool add_tray_icon(SharedHandle sh) {
  if (!webview::on_gui_thread() || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
  const auto control = webview::find_window(kControlLabel);
  if (!control) return false;

  auto* icon = new QSystemTrayIcon(tray_icon_image());
  icon->setToolTip(kTrayTip);
  auto* menu = new QMenu();
  QAction* show = menu->addAction(QString());
  QAction* quit = menu->addAction(QString());
  const std::filesystem::path settings_dir = settings_dir_of(sh->app_dir);
  auto set_texts = [show, quit, settings_dir] {
    const TrayMenuTexts texts = tray_menu_texts(read_settings_section(settings_dir, "theme"));
    show->setText(QString::fromStdString(texts.show));
    quit->setText(QString::fromStdString(texts.quit));
  };
  set_texts();
  // The language is read afresh each time the menu opens.
  QObject::connect(menu, &QMenu::aboutToShow, menu, set_texts);
  QObject::connect(show, &QAction::triggered, [] { show_control_window(Unminimise::keep_state); });
  QObject::connect(quit, &QAction::triggered, [sh] { tray_quit(sh); });
  // setContextMenu takes no ownership and the menu has no parent, so the removal below has to
  // delete it.
  icon->setContextMenu(menu);
  QObject::connect(icon, &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) show_control_window(Unminimise::keep_state);
  });
  icon->show();

  QPointer<QSystemTrayIcon> guard(icon);
  // The shutdown works on a thread of its own, but widgets may only be touched on the GUI thread,
  // hence the hop. The guard turns null if the icon is already gone, so it is not deleted twice.
  set_tray_icon_slot(sh->shutdown, [guard, menu] {
    webview::run_on_gui([guard, menu] {
      if (guard) {
        guard->hide();
        delete guard.data();
      }
      // Goes after the icon, which uses the menu as long as it exists.
      delete menu;
    });
  });
  return true;
}
