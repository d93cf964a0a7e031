// The reader role's process: a Qt core application (the Bluetooth stack delivers its
// events through it) with no window, log or folder, and a quiet standard error.

#include <cstdio>

#include <QCoreApplication>

#include "heartrate/heartrate_ble.h"

namespace {

// The core reads standard output only; Qt's own warnings would only clutter the
// console the role does not have.
void drop_qt_message(QtMsgType, const QMessageLogContext&, const QString&) {}

class SteadyClock final : public heartrate::ReaderClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

int ble_heartrate_main(const Args& args) {
  qInstallMessageHandler(drop_qt_message);
  int argc = 1;
  char name[] = "ombrik";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  auto central = platform::create_ble_central();
  SteadyClock clock;
  return heartrate::run_reader(args, *central, clock, [](const std::string& line) {
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
  });
}
