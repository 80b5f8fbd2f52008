#pragma once
// One Qt Core application for the remote tests, and waiting on its event loop for a condition
// against a deadline (never a fixed sleep).
#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace tavelor::testing {

inline QCoreApplication &qtApp() {
  static int argc = 1;
  static char name[] = "remote_tests";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  qtApp();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

} // namespace tavelor::testing
