// Draws the README's picture of the station window: the "Rinse and load" method run for a few
// cycles through the controller on the simulated card and the manual clock, recorded as the
// program records it.
// Usage: station_window_picture OUTPUT.png   (offscreen, no display needed)
#include <QApplication>
#include <QImage>

#include <cstdio>

#include "picture_station.h"
#include "ui/station_window.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: station_window_picture OUTPUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  PictureStation picture;
  if (!picture.ok())
    return 1;
  Controller &controller = *picture.controller;
  controller.startCycle();
  while (controller.cycleNumber() < 3 ||
         picture.clock.now() - controller.cycleStartTick() < 4.6 * 60000) {
    picture.clock.advance(kCycleTimerMs);
    controller.onCycleTick();
  }

  StationSnapshot snapshot;
  picture.station->fillSnapshot(snapshot);
  snapshot.recordPath = "/home/lab/Tavelor/records/20261223T183122Z.jsonl";
  QWidget owner;
  StationWindow window([&](StationSnapshot &s) { s = snapshot; }, &owner);
  window.resize(window.sizeHint().width() + 260, window.sizeHint().height() + 60);
  window.show();
  QApplication::processEvents();
  if (!window.grab().toImage().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "station_window_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
