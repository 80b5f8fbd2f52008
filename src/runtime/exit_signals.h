#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, `systemctl stop`) as a request to end the
// program the way Exit does: the handler only writes the signal's number to a pipe, and the
// event loop reads it and tells `requested`.  A second signal after the first was taken
// ends the process at once: a shutdown that hangs can still be stopped.
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <string_view>

namespace tavelor {

class ExitSignals final : public QObject {
  Q_OBJECT
public:
  // One per process: installs the handlers until it is destroyed.
  explicit ExitSignals(QObject *parent = nullptr);
  ~ExitSignals() override;
  ExitSignals(const ExitSignals &) = delete;
  ExitSignals &operator=(const ExitSignals &) = delete;

  // Whether the handlers are in place (a pipe could be made).
  bool installed() const { return notifier_ != nullptr; }

  // "SIGTERM", "SIGINT", "SIGHUP".
  static std::string_view signalName(int signal);

signals:
  void requested(int signal);

private:
  void onReadable();

  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tavelor
