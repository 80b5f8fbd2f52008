#pragma once
// Handling a modal widget from inside its own event loop, so that a test that opens one never
// blocks and never sleeps: arm the handler, then run the code that opens the modal. The handler
// finds QApplication::activeModalWidget() from a zero-delay timer, which first fires inside the
// modal's loop, and passes it to the callback; the callback reads what it needs and closes it
// (presses a button, accepts, rejects).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavelor::test {

// Returns a flag that becomes true once the callback has run. Each firing without a modal
// widget tries again, up to `attempts` times.
inline std::shared_ptr<bool> whenModal(std::function<void(QWidget *)> callback,
                                       int attempts = 100) {
  auto ran = std::make_shared<bool>(false);
  auto poll = std::make_shared<std::function<void(int)>>();
  *poll = [ran, callback = std::move(callback), weak = std::weak_ptr(poll)](int left) {
    if (QWidget *modal = QApplication::activeModalWidget()) {
      *ran = true;
      callback(modal);
      return;
    }
    if (left > 0)
      if (auto again = weak.lock())
        QTimer::singleShot(0, qApp, [again, left] { (*again)(left - 1); });
  };
  QTimer::singleShot(0, qApp, [poll, attempts] { (*poll)(attempts); });
  return ran;
}

} // namespace tavelor::test
