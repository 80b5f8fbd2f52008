// The whole start-up of the program with every kind of damaged configuration file: a file
// that cannot be read in full ends the program with its error number before any window or
// card access; a file that can be read is taken as it stands (indexes brought into range),
// and the program then runs, drives the card within its ranges and writes a file that loads
// again.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/app_main.h"
#include "main_window_fixture.h"
#include "model/config_file.h"
#include "model/ids.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"
#include "ui/main_window.h"

namespace tavelor::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes defaultImage() {
  ControllerRecords records{};
  buildDefaults(records);
  Bytes bytes(kConfigImageSize);
  std::memcpy(bytes.data(), &records.image, bytes.size());
  return bytes;
}

void writeBytes(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Accepts every message box that comes up while it lives and keeps its text.
class MessageBoxes {
public:
  MessageBoxes() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        texts.push_back(box->text());
        box->accept();
      }
    });
    timer_.start();
  }
  std::vector<QString> texts;

private:
  QTimer timer_;
};

struct Startup {
  int exitCode = -1;
  bool shown = false;
  std::vector<QString> boxes;
  std::vector<AccessEntry> accesses;
};

// Runs the program's start-up in `dir` on a simulated card at 0x23A; `whileShown` runs once
// the window is shown, before it is closed.
using WhileShown = std::function<void(MainWindow &, Controller &, ManualTickClock &)>;

Startup startIn(const std::string &dir, const WhileShown &whileShown) {
  Startup result;
  SimulatedCard simulated(0x23A);
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock(5000);
  const std::string previous = fs::current_path();
  fs::current_path(dir); // the start-up directory is the current one
  {
    MessageBoxes boxes;
    AppParts parts{card, clock, kCycleTimerMs, [&](MainWindow &window, Controller &controller) {
                     result.shown = true;
                     if (whileShown)
                       whileShown(window, controller, clock);
                     QTimer::singleShot(0, &window, [&window] { window.close(); });
                   }};
    result.exitCode =
        runTavelor(*qobject_cast<QApplication *>(QCoreApplication::instance()), parts);
    result.boxes = boxes.texts;
  }
  fs::current_path(previous);
  result.accesses.assign(simulated.log().begin(), simulated.log().end());
  return result;
}

// A cycle of a few minutes, then Config write.
void runAndWrite(MainWindow &window, Controller &controller, ManualTickClock &clock,
                 std::vector<QString> &problems) {
  controller.startCycle();
  for (int i = 0; i < 4000; ++i) {
    clock.advance(55);
    controller.onCycleTick();
  }
  controller.stopCycle();
  window.command(id::kConfigWrite, CommandSource::kMenu);
  if (controller.controlLatch() & 0xFC)
    problems.push_back(QStringLiteral("latch"));
}

void expectCardWithinRange(const std::vector<AccessEntry> &accesses) {
  int outOfRange = 0;
  for (const AccessEntry &a : accesses) {
    outOfRange += a.kind == AccessKind::kOutWord && a.value > 4095;
    outOfRange += a.kind == AccessKind::kOutByte && (a.value & 0xF0) != 0;
  }
  EXPECT_EQ(outOfRange, 0);
}

class DamagedStartupTest : public ::testing::Test {
protected:
  std::string path() const { return dir.path() + "/korvent.ini"; }
  TempDir dir;
};

TEST_F(DamagedStartupTest, AFileThatCannotBeReadInFullEndsTheStartWithItsErrorNumber) {
  struct Case {
    const char *name;
    std::function<void(const std::string &)> make;
    int error;
  };
  const Bytes image = defaultImage();
  std::vector<Case> cases = {
      {"empty", [](const std::string &p) { writeBytes(p, {}); }, 100},
      {"truncated",
       [&](const std::string &p) { writeBytes(p, Bytes(image.begin(), image.end() - 1)); }, 100},
      {"a pipe", [](const std::string &p) { ::mkfifo(p.c_str(), 0644); }, 100},
      {"a socket",
       [](const std::string &p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
         ::close(fd);
       },
       199},
      // A file whose every read fails with an I/O error.
      {"unreadable", [](const std::string &p) { fs::create_symlink("/proc/self/mem", p); }, 30},
  };
  if (::geteuid() != 0) // the superuser reads a file of any permission
    cases.push_back({"no read permission",
                     [&](const std::string &p) {
                       writeBytes(p, image);
                       ::chmod(p.c_str(), 0);
                     },
                     5});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path());
    c.make(path());
    const Startup s = startIn(dir.path(), {});
    EXPECT_EQ(s.exitCode, c.error);
    EXPECT_FALSE(s.shown);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0], QStringLiteral("Runtime error %1 at 0001:0E3A.").arg(c.error));
    EXPECT_TRUE(s.accesses.empty()); // the card is first written in the set-up
  }
}

TEST_F(DamagedStartupTest, AReadableFileIsTakenAsItStandsAndTheProgramRunsOnIt) {
  struct Case {
    const char *name;
    std::function<void(Bytes &)> damage;
    QString cycleShown; // what the cycle field shows after the start
    int methodEntries;  // entries in the Methods menu
    int probeBoxes;     // "Interface XLD-48 error" boxes
  };
  const Case cases[] = {
      {"longer", [](Bytes &b) { b.insert(b.end(), 1000, 0xEE); }, "2", 1, 0},
      {"indexes out of range",
       [](Bytes &b) {
         b[6310] = 200;
         b[6311] = 250;
       },
       "2", 10, 0},
      {"current beyond the last", [](Bytes &b) { b[6311] = 7; }, "2", 1, 0},
      {"codes out of range",
       [](Bytes &b) {
         for (int slot = 0; slot < 10; ++slot) {
           const std::size_t at = 610 * static_cast<std::size_t>(slot);
           b[at] = 0xE7; // Direction 999
           b[at + 1] = 0x03;
           b[at + 2] = 0x00; // OutputMode 0
           b[at + 3] = 0x80;
         }
         std::memset(b.data() + 6314, 0xFF, 12); // factors that are no sensible Real6
       },
       "2", 1, 0},
      {"texts and names without their zero",
       [](Bytes &b) {
         for (int field = 0; field < 6; ++field)
           std::memset(b.data() + 4 + 101 * field, '9', 101);
         std::memset(b.data() + 6100, 'N', 210);
       },
       QString(100, QLatin1Char('9')), 1, 0},
      {"another port, no card there",
       [](Bytes &b) {
         b[6312] = 0xFF;
         b[6313] = 0xFF;
       },
       "2", 1, 1},
      {"all bytes 0xFF", [](Bytes &b) { std::fill(b.begin(), b.end(), 0xFF); },
       QString(100, QChar(0xFF)), 10, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = defaultImage();
    c.damage(file);
    writeBytes(path(), file);
    QString cycleShown;
    int entries = 0;
    std::vector<QString> problems;
    const Startup s = startIn(
        dir.path(), [&](MainWindow &window, Controller &controller, ManualTickClock &clock) {
          cycleShown = window.controls()->cycleEdit->text();
          for (int slot = 0; slot < 10; ++slot)
            entries += !window.commandMenu()->text(methodEntryId(slot)).isEmpty();
          runAndWrite(window, controller, clock, problems);
        });
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(cycleShown, c.cycleShown);
    EXPECT_EQ(entries, c.methodEntries);
    EXPECT_EQ(static_cast<int>(s.boxes.size()), c.probeBoxes);
    EXPECT_TRUE(problems.empty());
    expectCardWithinRange(s.accesses);

    // What was written loads again, and starts the program once more.
    ControllerRecords records{};
    std::uint16_t port = 0;
    const LoadOutcome again = loadConfig(dir.path(), records, port);
    EXPECT_TRUE(again.result.ok()) << again.result.reason;
    EXPECT_EQ(fs::file_size(path()), kConfigImageSize);
    EXPECT_EQ(startIn(dir.path(), {}).exitCode, 0);
  }
}

TEST_F(DamagedStartupTest, ADirectoryOfThatNameStartsWithTheDefaultsAndRefusesTheWrite) {
  fs::create_directory(path());
  int runState = 0;
  const Startup s =
      startIn(dir.path(), [&](MainWindow &window, Controller &controller, ManualTickClock &) {
        controller.startCycle();
        window.command(id::kConfigWrite, CommandSource::kMenu);
        runState = controller.runState();
      });
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_TRUE(s.shown);
  ASSERT_EQ(s.boxes.size(), 1u);
  EXPECT_TRUE(s.boxes[0].startsWith(QStringLiteral("Runtime error 5 at 0001:0F12.")));
  EXPECT_EQ(runState, kCycleRunning); // the program runs on after the report
  EXPECT_TRUE(fs::is_directory(path()));
}

} // namespace
} // namespace tavelor::testing
