/*
 * Carries a Unix signal over to the Qt event loop, where code may do what a signal handler must
 * not. The constructor opens the pipe, installs the handler and then watches the read end; the
 * handler writes one byte, and onReadable later emits the number. The pipe's ends and the flag are
 * globals because a handler is given no object. The destructor takes these steps back in reverse.
 */
#include "runtime/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tavelor {

namespace {

constexpr std::array<int, 3> kExitSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's ends, for the handler; -1 while no ExitSignals exists.
int pipeRead = -1;
int pipeWrite = -1;
volatile sig_atomic_t taken = 0;

extern "C" void onExitSignal(int signal) {
  // SIGINT is 2, so a second Ctrl+C exits with status 130.
  if (taken)
    _exit(128 + signal); // the shutdown under way is not waited for
  taken = 1;
  // The interrupted code may be about to check errno, which write can change.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &number, 1);
  errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject *parent) : QObject(parent) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  // Set before sigaction: a signal can arrive as soon as its handler is in place.
  pipeRead = fds[0];
  pipeWrite = fds[1];
  taken = 0;
  struct sigaction action {};
  action.sa_handler = onExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kExitSignals)
    ::sigaction(s, &action, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(pipeRead, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
}

ExitSignals::~ExitSignals() {
  if (!notifier_)
    return;
  notifier_.reset();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Handlers go before the pipe closes, so none writes to a closed descriptor.
  for (int s : kExitSignals)
    ::sigaction(s, &action, nullptr);
  ::close(pipeRead);
  ::close(pipeWrite);
  pipeRead = pipeWrite = -1;
}

std::string_view ExitSignals::signalName(int signal) {
  switch (signal) {
  case SIGTERM:
    return "SIGTERM";
  case SIGINT:
    return "SIGINT";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "signal";
  }
}

void ExitSignals::onReadable() {
  unsigned char number = 0;
  if (::read(pipeRead, &number, 1) == 1)
    emit requested(number);
}

} // namespace tavelor
