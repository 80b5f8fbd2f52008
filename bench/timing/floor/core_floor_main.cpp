// The floor of the headless timing run: a bare Qt Core program with one precise 55 ms timer,
// and nothing else.  When NOTIFY_SOCKET is set it tells READY=1 there once its event loop
// runs, as a service would, so that its start can be measured as tavelord's is.  SIGTERM ends
// it at the next tick.
#include <QCoreApplication>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> ended{false};
void endAtNextTick(int) { ended = true; }

void tellReady() {
  const char *path = std::getenv("NOTIFY_SOCKET");
  if (!path || path[0] != '/')
    return;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  static const char kReady[] = "READY=1";
  sendto(fd, kReady, sizeof kReady - 1, 0, reinterpret_cast<const sockaddr *>(&address),
         sizeof address);
  close(fd);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  std::signal(SIGTERM, endAtNextTick);
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(55);
  QObject::connect(&timer, &QTimer::timeout, &app, [] {
    if (ended)
      QCoreApplication::quit();
  });
  timer.start();
  QTimer::singleShot(0, &app, tellReady);
  return app.exec();
}
