// Draws the README's picture of the station window: the "Rinse and load" method run for a few
// cycles on the simulated card and the manual clock, recorded as the program records it.
// Usage: station_window_picture OUTPUT.png   (offscreen, no display needed)
#include <QApplication>
#include <QImage>

#include <cstdio>

#include "sim/simulated_card.h"
#include "cycle/cycle_recorder.h"
#include "cycle/record_events.h"
#include "cycle/station_notices.h"
#include "cycle/volume_meter.h"
#include "ui/station_window.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: station_window_picture OUTPUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  MethodRecord method{};
  method.direction.set(kLeft);
  method.outputMode.set(kModeVoltage);
  method.cycleText.assign("10");
  method.valve1Text.assign("1,4,7");
  method.valve2Text.assign("2.5,6");
  method.pumpText.assign("2,5,8");
  method.speedText.assign("1.5,3.5,2.5,4");
  DeviceSettings live{};
  live.port.set(kDefaultPort);
  live.speedFactor = Real6::fromInt(1);
  live.volumeFactor = Real6::fromDouble(2.4);

  SimulatedCard simulated(kDefaultPort);
  InterfaceCard card{simulated};
  ManualTickClock clock(0);
  const auto wallStart = std::chrono::system_clock::time_point{std::chrono::milliseconds(1798050682123LL)};
  RunRecord record(nullptr, "/home/lab/Tavelor/records/20261223T183122Z.jsonl", [&] {
    return RecordStamp{wallStart + std::chrono::milliseconds(clock.now()),
                       static_cast<double>(clock.now()) + 0.417};
  });
  StationNotices notices(nullptr);
  ValvePositions valves{};
  valves[0].position = 4;
  valves[1] = ValvePosition{6, 2};
  VolumeMeter volume(182.4);

  record.record(startEvent({"tavelor-sim", "0.1.0", "simulated", kDefaultPort,
                            "/home/lab/Tavelor", true, 0}));
  record.record(interfaceEvent(InterfaceCheck::kStart, kDefaultPort, true));
  record.record(runEvent(1, 0, "Rinse and load", method, live));
  Schedule schedule;
  deriveSchedule(schedule, method, 1870);
  std::uint8_t latch = 0;
  applyMethodOutputs(card, latch, kRotatingByHand, method, schedule.currentSpeed(), live);
  std::uint32_t cycleStart = clock.now();
  CycleRecorder recorder(record, valves);
  recorder.startRun();
  volume.startRun(clock.now());
  const auto volumeFactor = live.volumeFactor.toDouble();
  while (recorder.cyclesCompleted() < 2 || clock.now() - cycleStart < 4.6 * 60000) {
    clock.advance(55);
    const RunIndexes before = runIndexesOf(schedule);
    CycleRunner runner{card, clock, schedule, cycleStart, latch, kCycleRunning, method, live, 35};
    const CycleTickStep step = runCycleTick(runner);
    recorder.afterTick(before, schedule, step, kModeVoltage, live);
    volume.setOutput(clock.now(), simulated.pump().dacCount, true, volumeFactor);
  }

  StationSnapshot snapshot;
  snapshot.runState = kCycleRunning;
  snapshot.methodName = "Rinse and load";
  snapshot.elapsedMinutes = (clock.now() - cycleStart) / 60000.0;
  snapshot.cycle = recorder.cyclesCompleted() + 1;
  snapshot.speedIndex = schedule.speedIndex;
  snapshot.dacCount = simulated.pump().dacCount;
  snapshot.rotating = true;
  snapshot.valves = valves;
  snapshot.runVolumeMl = volume.runMl();
  snapshot.totalVolumeMl = volume.totalMl();
  takeRecordInto(snapshot, record, notices);

  QWidget owner;
  StationWindow station([&](StationSnapshot &s) { s = snapshot; }, &owner);
  station.resize(station.sizeHint().width() + 260, station.sizeHint().height() + 60);
  station.show();
  QApplication::processEvents();
  if (!station.grab().toImage().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "station_window_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
