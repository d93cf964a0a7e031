#include "webview/page_signal_relay.h"

#include <QCoreApplication>

namespace webview {

namespace {

constexpr const char* kRelayName = "ombrik_page_signal_relay";

}  // namespace

PageSignalRelay* page_signal_relay() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  // Kept as a child of the application, not a global: a new application gets a new one.
  auto* relay = app->findChild<PageSignalRelay*>(kRelayName, Qt::FindDirectChildrenOnly);
  if (!relay) {
    relay = new PageSignalRelay(app);
    relay->setObjectName(kRelayName);
  }
  return relay;
}

}  // namespace webview
