#pragma once
// The process's one sender of page change signals: every page bridge forwards what it
// sends to its own page. Kept inside webview/.

#include <QObject>
#include <QString>

namespace webview {

class PageSignalRelay : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // `sections`: the settings sections whose content changed, as a JSON array's text;
  // empty when not known (another topic, or every section may have changed).
  void changed(const QString& topic, double stamp, const QString& sections);
};

// The application's relay, made on first use; null before the application exists. On
// the event loop's thread.
PageSignalRelay* page_signal_relay();

}  // namespace webview
