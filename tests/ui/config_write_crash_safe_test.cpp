// Config write that the file system refuses, through the real window: the old file stays as
// it was, the error is reported, and the window runs on with the cycle and every edit.
//
// The failures come in where the save creates its temporary file: this test program's own
// mkstemp stands in for the system's and, when armed, fails with the chosen error or hands
// out a file on which every write finds the disk full.
#include "main_window_fixture.h"

#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "helpers/file_bytes.h"
#include "modal_helpers.h"
#include "model/ids.h"

namespace {

enum class Injection { kNone, kFailCreate, kDiskFull };
Injection injection = Injection::kNone;
int injectedError = 0;

} // namespace

extern "C" int mkstemp(char *pathTemplate) {
  switch (injection) {
  case Injection::kFailCreate:
    errno = injectedError;
    return -1;
  case Injection::kDiskFull:
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  case Injection::kNone:
    break;
  }
  return ::mkostemp(pathTemplate, 0);
}

namespace tavelor::testing {
namespace {

namespace fs = std::filesystem;

using ConfigWriteFaultTest = MainWindowTest;

TEST_F(ConfigWriteFaultTest, RefusedWriteKeepsTheOldFileAndTheWindowRunsOn) {
  struct Case {
    const char *name;
    Injection injection;
    int error; // errno for kFailCreate
    int reported;
  };
  const Case cases[] = {
      {"no space to create", Injection::kFailCreate, ENOSPC, 101},
      {"I/O error", Injection::kFailCreate, EIO, 29},
      // A folder that refuses the file by its permissions has it written in place instead
      // (config_write_target_test); a read-only file system refuses both ways.
      {"read-only file system", Injection::kFailCreate, EROFS, 5},
      {"disk full while writing", Injection::kDiskFull, 0, 101},
  };
  const std::string path = dir.path() + "/korvent.ini";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    fs::remove(path);
    start();
    window->command(id::kConfigWrite, CommandSource::kMenu); // the old file
    const std::string before = fileBytes(path);
    ASSERT_EQ(before.size(), kConfigImageSize);

    controller->startCycle();
    tickAt(0);
    QTest::keyClicks(controls().valve1Edit, ",1");
    injection = c.injection;
    injectedError = c.error;
    QString text;
    auto ran = test::whenModal([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      ASSERT_NE(box, nullptr);
      text = box->text();
      box->accept();
    });
    window->command(id::kConfigWrite, CommandSource::kMenu);
    injection = Injection::kNone;
    ASSERT_TRUE(*ran);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Runtime error %1 at 0001:0F12.\n").arg(c.reported)))
        << text.toStdString();

    // The old file, alone in its folder.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // The cycle goes on, with the edit, and the next write stores it.
    EXPECT_EQ(controller->runState(), kCycleRunning);
    EXPECT_TRUE(timer.isActive());
    takeLog();
    tickAt(6000);
    EXPECT_EQ(simulated->valvePulses(1), 1u);
    EXPECT_FALSE(takeLog().empty());
    EXPECT_EQ(controller->records().workingMethod.valve1Text.view(), "0.1,1");
    window->command(id::kConfigWrite, CommandSource::kMenu);
    const std::string after = fileBytes(path);
    ASSERT_EQ(after.size(), kConfigImageSize);
    EXPECT_NE(after.find("0.1,1"), std::string::npos);
  }
}

} // namespace
} // namespace tavelor::testing
