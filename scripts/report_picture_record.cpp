// Writes the record that the README's picture of a run report is made from: the "Rinse and
// load" method in volumes per minute, run for three cycles through the controller on the
// simulated card and the manual clock, with a valve stepped by hand in the second cycle, and
// stopped a minute into the fourth.
// Usage: report_picture_record FOLDER: the record goes there under its own name (its chain
// begins with that name), which goes to standard output.
#include <cstdio>
#include <filesystem>

#include "model/ids.h"
#include "picture_station.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_picture_record OUTPUT.jsonl\n");
    return 2;
  }
  PictureStation picture([](MethodRecord &method) {
    method.speedText.assign("3.6,8.4,6,9.6");
    method.outputMode.set(kModeVolume);
    method.description.assign("Column 2: rinse, load the sample, elute");
  });
  if (!picture.ok())
    return 1;
  Controller &controller = *picture.controller;
  ManualTickClock &clock = picture.clock;
  controller.setOperatorOrigin("keyboard:ada"); // the operator at the window's keys
  clock.advance(40000);
  controller.menuCommand(id::kRun);
  bool stepped = false;
  while (controller.cycleNumber() < 4 || clock.now() - controller.cycleStartTick() < 60000) {
    clock.advance(kCycleTimerMs);
    controller.onCycleTick();
    if (!stepped && controller.cycleNumber() == 2 &&
        clock.now() - controller.cycleStartTick() > 8.5 * 60000) {
      controller.menuCommand(id::kValve2Next);
      stepped = true;
    }
  }
  controller.menuCommand(id::kStop);
  picture.station->record().flush();
  const std::filesystem::path record = picture.station->record().path();
  std::error_code failed;
  std::filesystem::copy_file(record, std::filesystem::path(argv[1]) / record.filename(),
                             std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) {
    std::fprintf(stderr, "report_picture_record: cannot write in %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", record.filename().c_str());
  return 0;
}
