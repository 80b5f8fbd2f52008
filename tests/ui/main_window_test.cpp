// Start-up and shutdown, the text binding, the keys and the configuration file, through the
// real widgets.
#include "main_window_fixture.h"

#include <QDialog>
#include <QMessageBox>

#include <sys/stat.h>

#include <fstream>

#include "modal_helpers.h"
#include "model/ids.h"

namespace tavelor::testing {
namespace {

using WindowTest = MainWindowTest;

int outWordCount(const std::vector<AccessEntry> &log) {
  int n = 0;
  for (const AccessEntry &e : log)
    n += e.kind == AccessKind::kOutWord;
  return n;
}

TEST_F(WindowTest, WithoutACardOneMessageBoxComesBeforeTheWindowShows) {
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool windowVisible = true;
  int boxes = 0;
  auto ran = test::whenModal([&](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    ASSERT_NE(box, nullptr);
    ++boxes;
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    windowVisible = window && window->isVisible();
    box->accept();
  });
  start(std::nullopt);
  EXPECT_TRUE(*ran);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text, QStringLiteral("Interface XLD-48 error"));
  EXPECT_EQ(title, QStringLiteral("Tavelor"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_FALSE(windowVisible);
  EXPECT_TRUE(window->isVisible());
  // The probe read nothing useful; the program then writes the card as if it were there.
  EXPECT_EQ(takeLog().back(), inb(0x23A, 0xFF));
  window->command(id::kValve1Next, CommandSource::kMenu);
  EXPECT_EQ(takeLog(), (std::vector<AccessEntry>{outb(0x23B, 0x05), inb(0x23B, 0xFF, 1001),
                                                 outb(0x23B, 0x01)}));
}

TEST_F(WindowTest, TypingInAScheduleFieldPreparesOncePerChangeAlsoDuringACycle) {
  start();
  controller->startCycle();
  takeLog();
  controls().speedEdit->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(takeLog().empty()); // gaining the focus copies the text, prepares nothing
  const int renders = window->canvas()->renderCount();
  QTest::keyClick(controls().speedEdit, Qt::Key_End);
  QTest::keyClicks(controls().speedEdit, "0");
  EXPECT_EQ(outWordCount(takeLog()), 1);
  EXPECT_EQ(controller->records().workingMethod.speedText.view(), "1.50");
  EXPECT_EQ(window->canvas()->renderCount(), renders + 1);
  EXPECT_EQ(controller->runState(), kCycleRunning);

  QTest::keyClicks(controls().cycleEdit, "5");
  EXPECT_EQ(outWordCount(takeLog()), 1);
  EXPECT_EQ(controller->schedule().cycleMinutes, Real6::fromInt(25));
}

TEST_F(WindowTest, TheDescriptionNeverPreparesTheScheduleAndKeepsCrLf) {
  start();
  takeLog();
  const int renders = window->canvas()->renderCount();
  controls().descriptionEdit->setFocus();
  QTest::keyClick(controls().descriptionEdit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(controls().descriptionEdit, Qt::Key_Return);
  QTest::keyClicks(controls().descriptionEdit, "line 2");
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(window->canvas()->renderCount(), renders);
  EXPECT_EQ(controller->records().workingMethod.description.view(), "Standard\r\nline 2");
}

TEST_F(WindowTest, AcceleratorsActOnlyWhileNoDialogIsOpen) {
  start();
  takeLog();
  auto ran = test::whenModal([&](QWidget *modal) {
    QTest::keyClick(window.get(), Qt::Key_F11);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    modal->close();
  });
  QDialog dialog(window.get());
  dialog.exec();
  EXPECT_TRUE(*ran);
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(controller->runState(), kStopped);
  QTest::keyClick(controls().valve1Edit, Qt::Key_F11); // a focused edit does not keep it
  EXPECT_EQ(simulated->valvePulses(1), 1u);
}

TEST_F(WindowTest, ConfigWriteThenStartAgainGivesBackTheMethodWithItsUnsavedEdits) {
  start();
  QTest::keyClicks(controls().valve2Edit, ",0.5");
  window->command(id::kRightDirection, CommandSource::kMenu);
  window->command(id::kConfigWrite, CommandSource::kMenu);
  window.reset();
  start();
  EXPECT_EQ(controls().valve2Edit->text(), QStringLiteral("0.1,0.5"));
  EXPECT_TRUE(controls().directionGroup->radio(id::kRightDirection)->isChecked());
  EXPECT_EQ(controller->records().image.table.methods[0].valve2Text.view(), "0.1,0.5");
}

TEST_F(WindowTest, AFailedWriteIsReportedAndTheProgramRunsOnWithNothingLost) {
  const std::string blocker = dir.path() + "/korvent.ini";
  ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0); // a directory of that name counts as no file
  start();
  controller->startCycle();
  QTest::keyClicks(controls().valve1Edit, ",1");
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget *owner = nullptr;
  auto ran = test::whenModal([&](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    owner = box->parentWidget();
    box->accept();
  });
  window->command(id::kConfigWrite, CommandSource::kMenu);
  ASSERT_TRUE(*ran);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Runtime error 5 at 0001:0F12.\n") +
                              QString::fromStdString(blocker) + QStringLiteral(": ")))
      << text.toStdString();
  EXPECT_EQ(title, QStringLiteral("Tavelor"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(owner, window.get());
  EXPECT_EQ(controller->runState(), kCycleRunning);
  EXPECT_EQ(controller->records().workingMethod.valve1Text.view(), "0.1,1");
}

TEST_F(WindowTest, TheChartShowsTheDefaultMethodAtStartUp) {
  start();
  window->resize(800, 640); // the chart lies below the initial client area
  QApplication::processEvents();
  const QImage &img = window->canvas()->image();
  ASSERT_GE(img.height(), 541);
  // On 800 x 600: chartRect (35, 320)-(785, 540), baselines at 364 and 408, band top at 430.
  EXPECT_EQ(img.pixel(400, 364) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(img.pixel(400, 408) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(img.pixel(400, 430) & 0xFFFFFF, 0x000000u);
  // Both valves at 0.1 of 2 minutes: x = 35 + round(37.5) = 73, a mark 33 pixels up.
  EXPECT_EQ(img.pixel(73, 340) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(img.pixel(74, 340) & 0xFFFFFF, 0x80FFFFu);
  // 1.5 V over the whole cycle: 540 - round(110 * 1.5 / 5) = 507.
  EXPECT_EQ(img.pixel(400, 507) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(WindowTest, TheTickMovesTheCursorByTwoStripsOnly) {
  start();
  window->resize(800, 640);
  QApplication::processEvents();
  controller->startCycle();
  auto *canvas = window->canvas();
  const int renders = canvas->renderCount();
  // Each tick also changes the elapsed time shown above the chart: repainting that text must
  // not redraw the chart, or the cursor would vanish until its column changes again.
  for (std::uint32_t ms : {0u, 700u, 1400u, 2100u, 60000u}) {
    tickAt(ms);
    QApplication::processEvents();
    EXPECT_TRUE(canvas->cursorShown()) << ms;
  }
  EXPECT_EQ(canvas->cursorX(), 410); // half the cycle: 35 + 375
  EXPECT_EQ(canvas->image().pixel(410, 400) & 0xFFFFFF, 0x7F0000u);
  EXPECT_EQ(canvas->renderCount(), renders);
  controller->stopCycle();
  EXPECT_FALSE(canvas->cursorShown());
}

} // namespace
} // namespace tavelor::testing
