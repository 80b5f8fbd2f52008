// The floor of the timing runs: a bare Qt main window with one precise 55 ms timer that writes
// one timestamp line per tick, and nothing else.  With --strip it also repaints a column one
// pixel wide and as high as the window's client area on each tick, the least a moving time
// cursor can cost.  The timing script runs it beside tavelor-sim under the same conditions.
//
//   tavelor-floor [--strip] [--ticks FILE] [--keep] [--seconds N]
//     --ticks FILE  one line per tick: milliseconds of the steady clock, 3 decimals;
//                   the first line is "start <ms>", the moment main() began
//     --keep        keeps the lines in memory and writes them at the end (without it every
//                   line is written and flushed at its tick)
//     --seconds N   ends the program after N seconds (default: runs until closed or ended
//                   with SIGTERM, at the next tick)
#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<bool> ended{false};
void endAtNextTick(int) { ended = true; }

double steadyMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TickLines {
public:
  TickLines(std::FILE *file, bool keep) : file_(file), keep_(keep) {}
  ~TickLines() {
    if (!file_)
      return;
    for (const std::string &line : kept_)
      std::fputs(line.c_str(), file_);
    std::fclose(file_);
  }
  TickLines(const TickLines &) = delete;
  TickLines &operator=(const TickLines &) = delete;

  void write(const char *line) {
    if (!file_)
      return;
    if (keep_) {
      kept_.emplace_back(line);
      return;
    }
    std::fputs(line, file_);
    std::fflush(file_);
  }

private:
  std::FILE *file_;
  bool keep_;
  std::vector<std::string> kept_;
};

class Canvas : public QWidget {
public:
  explicit Canvas(bool strip) : strip_(strip) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
  }

  void tick() {
    if (!strip_ || width() < 1)
      return;
    column_ = (column_ + 1) % width();
    update(column_, 0, 1, height());
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    if (strip_)
      p.fillRect(column_, 0, 1, height(), Qt::black);
  }

private:
  bool strip_;
  int column_ = 0;
};

} // namespace

int main(int argc, char **argv) {
  const double start = steadyMs();
  QApplication app(argc, argv);
  bool strip = false;
  bool keep = false;
  const char *ticksPath = nullptr;
  int seconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strip") == 0) {
      strip = true;
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      ticksPath = argv[++i];
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: tavelor-floor [--strip] [--ticks FILE] [--keep] [--seconds N]\n");
      return 2;
    }
  }
  std::FILE *file = nullptr;
  if (ticksPath && !(file = std::fopen(ticksPath, "w"))) {
    std::perror(ticksPath);
    return 2;
  }
  TickLines lines(file, keep);
  char line[64];
  std::snprintf(line, sizeof line, "start %.3f\n", start);
  lines.write(line);

  QMainWindow window;
  window.setWindowTitle(strip ? QStringLiteral("Floor strip") : QStringLiteral("Floor"));
  auto *canvas = new Canvas(strip);
  window.setCentralWidget(canvas);
  window.resize(440, 360);

  std::signal(SIGTERM, endAtNextTick);
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(55);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    char tickLine[64];
    std::snprintf(tickLine, sizeof tickLine, "%.3f\n", steadyMs());
    lines.write(tickLine);
    canvas->tick();
    if (ended)
      QApplication::quit();
  });
  timer.start();
  if (seconds > 0)
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  window.show();
  return app.exec();
}
