// The instance locks as the operator meets them at start: a second `tavelor` on one card
// sees an error box naming the first and ends before it touches the card; a second program
// in one folder sees a warning and goes on without being first in its folder.
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/app_main.h"
#include "app/instance_guard.h"
#include "helpers/temp_dir.h"
#include "modal_helpers.h"
#include "model/config_file.h"
#include "model/config_image_io.h"
#include "model/records.h"
#include "sim/simulated_card.h"
#include "ui/main_window.h"

namespace tavelor::testing {
namespace {

struct Box {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
};

// Arms a handler that takes the next message box's icon and text and presses OK.
std::shared_ptr<bool> whenBox(Box &box) {
  return test::whenModal([&box](QWidget *modal) {
    if (auto *shown = qobject_cast<QMessageBox *>(modal)) {
      box = {shown->icon(), shown->text()};
      shown->accept();
    }
  });
}

const QString kPid = QString::number(getpid());

TEST(InstanceGuard, ASecondProgramOnACardIsRefusedWithTheFirstNamed) {
  TempDir locks;
  const InstanceLock first = lockCard(locks.path(), cardKey(0x282));
  ASSERT_TRUE(first.held());

  InstanceGuard guard;
  Box box;
  const auto shown = whenBox(box);
  EXPECT_FALSE(guardCard(guard, "tavelor", locks.path(), cardKey(0x282), cardLabel(0x282)));
  EXPECT_TRUE(*shown);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.text, "Another Tavelor (process id " + kPid +
                          ") drives the card at $282.\n"
                          "Only one program may drive a card; this one ends.");
  // Another card is free, and an unusable lock folder lets the program go on.
  InstanceGuard other;
  EXPECT_TRUE(guardCard(other, "tavelor", locks.path(), cardKey(0x23A), cardLabel(0x23A)));
  EXPECT_TRUE(other.card.held());
  EXPECT_TRUE(guardCard(other, "tavelor", locks.file("gone"), cardKey(0x23A), "$23A"));
}

TEST(InstanceGuard, ASecondProgramInAFolderIsWarnedAndIsNotFirst) {
  TempDir folder;
  InstanceGuard first;
  guardFolder(first, "tavelor-sim", folder.path());
  EXPECT_TRUE(first.firstInFolder());

  InstanceGuard second;
  Box box;
  const auto shown = whenBox(box);
  guardFolder(second, "tavelor-sim", folder.path());
  EXPECT_TRUE(*shown);
  EXPECT_FALSE(second.firstInFolder());
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.text, "Another Tavelor (process id " + kPid +
                          ") works in this folder.\nA Config write in either program replaces "
                          "the methods the other wrote to korvent.ini.\nThis one's valve "
                          "positions and volume are not kept: only the other writes "
                          "tavelor-state.json.");
}

TEST(InstanceGuard, ARefusedStartEndsBeforeAnyCardAccessWithTheStoredAddress) {
  TempDir dir;
  ControllerRecords records;
  buildDefaults(records);
  records.image.settings.port.set(0x282);
  ASSERT_TRUE(writeConfigImage(dir.file(kConfigFileName), imageBytes(records.image)).ok());

  SimulatedCard simulated(0x282);
  InterfaceCard card{simulated};
  ManualTickClock clock(1000);
  std::uint16_t asked = 0;
  AppParts parts{card, clock, 55, {}};
  parts.beforeCardAccess = [&asked](std::uint16_t address) {
    asked = address;
    return false;
  };
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const int code = runTavelor(*qobject_cast<QApplication *>(QCoreApplication::instance()), parts);
  std::filesystem::current_path(previous);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(asked, 0x282);
  EXPECT_TRUE(simulated.log().empty());
}

} // namespace
} // namespace tavelor::testing
