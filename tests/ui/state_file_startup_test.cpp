// The state file as the program's own start-up meets it: only the first program in the folder
// writes it (and clears what killed saves left of it, and keeps a damaged one aside); a second
// reads it and writes nothing; a FIFO of its name does not hold up the start.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <sys/stat.h>

#include "app/app_main.h"
#include "cycle/controller.h"
#include "helpers/temp_dir.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"
#include "station/station_state.h"
#include "ui/main_window.h"

namespace tavelor::testing {
namespace {

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Runs the program's start-up in `dir`, first in its folder or not; steps valve 1 by hand
// once the window is shown, then closes it.
int runIn(const std::string &dir, bool first) {
  SimulatedCard simulated(0x23A);
  InterfaceCard card{simulated};
  ManualTickClock clock(5000);
  AppParts parts{card, clock, kCycleTimerMs, [](MainWindow &window, Controller &controller) {
                   controller.stepValves(true, false);
                   QTimer::singleShot(0, &window, [&window] { window.close(); });
                 }};
  parts.firstInFolder = [first] { return first; };
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int code = runTavelor(*qobject_cast<QApplication *>(QCoreApplication::instance()), parts);
  std::filesystem::current_path(previous);
  return code;
}

const char *const kStateText = "{\"valves\": [{\"positions\": 10, \"position\": 4, \"mark\": 1}, "
                               "{\"positions\": 10, \"position\": 7}], \"volume_ml\": \"lost\"}\n";

TEST(StateFileStartup, OnlyTheFirstProgramInTheFolderWritesTheStateFile) {
  TempDir dir;
  std::ofstream(dir.file("tavelor-state.json")) << kStateText;
  std::ofstream(dir.file("tavelor-state.json.Ab12Cd")) << "{\"valves\"";

  ASSERT_EQ(runIn(dir.path(), false), 0);
  EXPECT_EQ(readFile(dir.file("tavelor-state.json")), kStateText) << "the second writes nothing";
  EXPECT_TRUE(exists(dir.file("tavelor-state.json.Ab12Cd"))) << "it may be the first's save";
  EXPECT_FALSE(exists(dir.file("tavelor-state.json.damaged")));

  ASSERT_EQ(runIn(dir.path(), true), 0);
  EXPECT_FALSE(exists(dir.file("tavelor-state.json.Ab12Cd")));
  EXPECT_EQ(readFile(dir.file("tavelor-state.json.damaged")), kStateText);
  // The valves as the file had them, valve 1 a step on, its own key kept; the volume that
  // could not be read starts again from 0.
  EXPECT_EQ(readFile(dir.file("tavelor-state.json")),
            "{\"valves\": [{\"positions\": 10, \"position\": 5, \"mark\": 1}, "
            "{\"positions\": 10, \"position\": 7}], \"volume_ml\": 0}\n");
}

TEST(StateFileStartup, AFifoInTheStateFilesPlaceDoesNotHoldUpTheStart) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("tavelor-state.json").c_str(), 0600), 0);
  // Refused, never read, and never replaced: the save is refused too.
  ASSERT_EQ(runIn(dir.path(), true), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("tavelor-state.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
} // namespace tavelor::testing
