// The dialogs of the Work, Setup and Help menus, opened from the menu bar and driven from
// inside their loops: what reaches the records, the controls, the chart and the card.
#include "main_window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

#include "card/interface_card.h"
#include "dialog_driver.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "resources/dialog_templates.h"
#include "runtime/cycle_heartbeat.h"
#include "ui/address_dialog.h"
#include "ui/dialog_template.h"
#include "ui/help_viewer.h"

namespace tavelor::testing {
namespace {

// Takes the value alone from the parse, so it is meant for literals known to be numbers.
Real6 real(const char *text) { return textToReal(text).value; }

// Reads a line edit, a label or a combo box. Any other widget, or null, gives an empty string, so
// an empty result alone doesn't prove that a field is empty.
std::string textOf(QWidget *w) {
  if (auto *edit = qobject_cast<QLineEdit *>(w))
    return edit->text().toStdString();
  if (auto *label = qobject_cast<QLabel *>(w))
    return label->text().toStdString();
  if (auto *combo = qobject_cast<QComboBox *>(w))
    return combo->currentText().toStdString();
  return {};
}

// Adds to the main window's fixture the means to drive a modal dialog from inside its own loop.
class DialogsTest : public MainWindowTest {
protected:
  // Chooses the menu command and runs `drive` on the dialog it opens.
  void withDialog(int command, const std::function<void(TemplateDialog &)> &drive) {
    // Registered before the command is triggered, because trigger() comes back only when the
    // dialog has closed. For the same reason `drive` has to close the dialog itself, with enter()
    // or escape().
    auto ran = test::whenTemplateDialog(drive);
    menu().action(command)->trigger();
    EXPECT_TRUE(*ran) << "no dialog for command " << command;
  }

  // The first key replaces the selected text. An empty text sends no key at all, so the field then
  // keeps what it had.
  static void retype(QLineEdit *field, const QString &text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  static void enter(TemplateDialog &d) { QTest::keyClick(&d, Qt::Key_Return); }
  static void escape(TemplateDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }

  // Chart renderings so far. Closing a dialog lets the system ask for paints of its own; they
  // are handled first, so that only the program's drawings count from here.
  int renders() {
    QApplication::processEvents();
    return window->canvas()->renderCount();
  }
  // Handles no events first, unlike renders(), so it counts just the drawings made before the
  // command returned.
  int rendersNow() { return window->canvas()->renderCount(); }
  HelpViewer *helpViewer() { return window->findChild<HelpViewer *>(); }
};

// ---------------------------------------------------------------- interface address

TEST_F(DialogsTest, AddressListOpensOnTheAddressInForceAndProbesEachPick) {
  start();
  // Taking the log also empties it; this drops the accesses made by the set-up.
  takeLog();
  std::vector<std::string> labels;
  std::vector<std::string> status;
  std::vector<AccessEntry> openingLog;
  withDialog(id::kInterfaceSetup, [&](TemplateDialog &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Interface XLD-48");
    // The focus starts on OK and not on the list, since entering the list already counts as
    // choosing its entry.
    EXPECT_EQ(QApplication::focusWidget(), d.control(kDialogOk));
    auto *list = qobject_cast<QComboBox *>(d.control(dialog_id::kAddressList));
    for (int i = 0; i < list->count(); ++i)
      labels.push_back(list->itemText(i).toStdString());
    status.push_back(textOf(list) + " " + textOf(d.control(dialog_id::kAddressStatus)));
    // Taken before the first key, so that the probe made by opening is kept apart from those of
    // the picks.
    openingLog = takeLog();
    // Three steps down from $23A pass $242 and $24A and end on $282.
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(list, Qt::Key_Down);
      status.push_back(textOf(list) + " " + textOf(d.control(dialog_id::kAddressStatus)));
    }
    escape(d);
  });
  EXPECT_EQ(labels, (std::vector<std::string>{"$222", "$22A", "$232", "$23A", "$242", "$24A",
                                              "$282", "$28A"}));
  EXPECT_EQ(status, (std::vector<std::string>{"$23A interface OK", "$242 not ready",
                                              "$24A not ready", "$282 not ready"}));
  // The address in force is read once on opening. Its answer 0x1C shows as "interface OK", while
  // the 0xFF read at the other ports shows as "not ready".
  EXPECT_EQ(openingLog, std::vector<AccessEntry>{inb(0x23A, 0x1C)});
  // Each pick reads the candidate's base port once and writes nothing; Cancel keeps 0x23A.
  EXPECT_EQ(takeLog(),
            (std::vector<AccessEntry>{inb(0x242, 0xFF), inb(0x24A, 0xFF), inb(0x282, 0xFF)}));
  // Neither the card nor the live settings follow the picks while the dialog is only being tried
  // out.
  EXPECT_EQ(card->portAddress(), 0x23A);
  EXPECT_EQ(controller->records().liveSettings.port.get(), 0x23A);
}

TEST_F(DialogsTest, OkStoresThePickWithoutATestAndTheNextWriteGoesThere) {
  start();
  withDialog(id::kInterfaceSetup, [&](TemplateDialog &d) {
    auto *list = qobject_cast<QComboBox *>(d.control(dialog_id::kAddressList));
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(textOf(d.control(dialog_id::kAddressStatus)), "not ready");
    // Drops the reads made by the picks, so that the empty log checked after the dialog speaks for
    // OK alone.
    takeLog();
    enter(d);
  });
  EXPECT_TRUE(takeLog().empty()); // nothing is written at once
  EXPECT_EQ(card->portAddress(), 0x282);
  // OK stores the address although the status said "not ready": the probe informs and doesn't
  // forbid.
  EXPECT_EQ(controller->records().liveSettings.port.get(), 0x282);
  EXPECT_EQ(controller->records().image.settings.port.get(), 0x23A); // until Config write
  window->command(id::kValve1Next, CommandSource::kMenu);
  // The valve goes through the port one above the base, so the new base 0x282 shows as 0x283 in
  // all three accesses.
  EXPECT_EQ(takeLog(), (std::vector<AccessEntry>{outb(0x283, 0x05), inb(0x283, 0xFF, 1001),
                                                 outb(0x283, 0x01)}));
}

TEST_F(DialogsTest, AnAddressOutsideTheTableStaysUntilTheListReportsSomething) {
  start();
  card->setPortAddress(0x300); // as a configuration file may give it
  takeLog();
  std::string shown;
  // OK is pressed with the list untouched, so no pick is ever reported.
  withDialog(id::kInterfaceSetup, [&](TemplateDialog &d) {
    shown = textOf(d.control(dialog_id::kAddressList)) + " " +
            textOf(d.control(dialog_id::kAddressStatus));
    enter(d);
  });
  // The list can't show $300 and stands on its first entry, but the status belongs to 0x300, the
  // only port that was read.
  EXPECT_EQ(shown, "$222 not ready");
  EXPECT_EQ(takeLog(), std::vector<AccessEntry>{inb(0x300, 0xFF)});
  EXPECT_EQ(card->portAddress(), 0x300);
  EXPECT_EQ(controller->records().liveSettings.port.get(), 0x300);

  // The focus entering the list is a notification: the entry shown becomes the choice.
  withDialog(id::kInterfaceSetup, [&](TemplateDialog &d) {
    // Empties the log inside the dialog, after the opening probe, so that just the read caused by
    // the focus remains.
    takeLog();
    d.control(dialog_id::kAddressList)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(takeLog(), std::vector<AccessEntry>{inb(0x222, 0xFF)});
    enter(d);
  });
  EXPECT_EQ(card->portAddress(), 0x222);
  EXPECT_EQ(controller->records().liveSettings.port.get(), 0x222);
}

// Both status texts show whole: inside the status line and left of the Cancel button beside it.
TEST_F(DialogsTest, TheAddressStatusLineHasRoomForBothOfItsTexts) {
  start();
  // The two addresses bring out the two texts: 0x23A answers with "interface OK", 0x300 with "not
  // ready".
  for (std::uint16_t address : {std::uint16_t{0x23A}, std::uint16_t{0x300}}) {
    card->setPortAddress(address);
    withDialog(id::kInterfaceSetup, [&](TemplateDialog &d) {
      auto *status = qobject_cast<QLabel *>(d.control(dialog_id::kAddressStatus));
      ASSERT_NE(status, nullptr);
      // Measured in the label's own font, so the check follows the font the dialog really uses.
      const int textWidth = status->fontMetrics().horizontalAdvance(status->text());
      EXPECT_LE(textWidth, status->contentsRect().width()) << textOf(status);
      // Label and button are placed in the same dialog, so the end of the text can be compared
      // with the button's left edge directly.
      EXPECT_LE(status->x() + textWidth, d.control(kDialogCancel)->x()) << textOf(status);
      EXPECT_GE(status->height(), status->fontMetrics().height());
      escape(d);
    });
  }
}

// ---------------------------------------------------------------- calibration

TEST_F(DialogsTest, CalibrationTakesOnlyValuesAboveZeroAndRedrawsTheChartOnOk) {
  start();
  struct Case {
    const char *typed; // nullptr: OK without editing
    const char *shownBefore;
    const char *speedAfter;
  };
  // The rows run in order on one window, and each starts from the factor the row before left.
  // After "1.23456" the dialog shows "1.2346", and a plain OK then stores that rounded value. 1E25
  // and 1E19 show the same 20 digits, yet an untouched 1E25 isn't turned into 1E19.
  const Case cases[] = {
      {nullptr, "1.0000", "1"},
      {"2.5", "1.0000", "2.5"},
      {"0", "2.5000", "2.5"},
      {"-2", "2.5000", "2.5"},
      {"abc", "2.5000", "2.5"},
      {"", "2.5000", "2.5"},
      {"3 ", "2.5000", "2.5"},
      {"1.23456", "2.5000", "1.23456"},
      {nullptr, "1.2346", "1.2346"}, // the 4-decimal text is what OK takes
      {"0.00004", "1.2346", "0.00004"},
      {nullptr, "0.0000", "0.00004"}, // shows as 0, which is refused
      {"1E25", "0.0000", "1E25"},
      {nullptr, "10000000000000000000", "1E25"}, // shown cut, left as it was: kept
      {"1E19", "10000000000000000000", "1E19"},
  };
  for (const Case &c : cases) {
    // The null of an unedited row can't be streamed as text, so it gets a name of its own.
    SCOPED_TRACE(c.typed ? c.typed : "(as shown)");
    std::string shownSpeed, shownVolume;
    takeLog();
    // Counted after pending paints are handled, so the difference below is the work of OK alone.
    const int before = renders();
    withDialog(id::kCalibration, [&](TemplateDialog &d) {
      shownSpeed = textOf(d.control(dialog_id::kSpeedFactor));
      shownVolume = textOf(d.control(dialog_id::kVolumeFactor));
      if (c.typed)
        retype(d.edit(dialog_id::kSpeedFactor), QString::fromLatin1(c.typed));
      enter(d);
    });
    EXPECT_EQ(shownSpeed, c.shownBefore);
    EXPECT_EQ(shownVolume, "1.0000");
    // The numbers are compared, not the texts, so a value that was refused shows as the old
    // factor.
    EXPECT_EQ(controller->records().liveSettings.speedFactor, real(c.speedAfter));
    EXPECT_EQ(controller->records().liveSettings.volumeFactor, real("1"));
    // OK redraws exactly once, also when the typed value was refused and nothing changed.
    EXPECT_EQ(rendersNow(), before + 1);
    EXPECT_TRUE(takeLog().empty()); // the card gets the factors at its next write
  }

  const int before = renders();
  // Cancel is the counterpart: a valid 7 is typed and dropped, and no redraw follows.
  withDialog(id::kCalibration, [&](TemplateDialog &d) {
    retype(d.edit(dialog_id::kVolumeFactor), QStringLiteral("7"));
    escape(d);
  });
  EXPECT_EQ(controller->records().liveSettings.volumeFactor, real("1"));
  EXPECT_EQ(rendersNow(), before);
}

TEST_F(DialogsTest, ANewSpeedFactorReachesTheCardAtTheNextTickOfARunningCycle) {
  start();
  // Chosen before the cycle starts, so the counts expected below are worked out in the same mode,
  // kModePumpSpeed.
  window->command(id::kPumpSpeed, CommandSource::kMenu);
  controller->startCycle();
  tickAt(0);
  takeLog();
  // A copy of the settings with only the speed factor changed, used to work out the expected count
  // without touching the controller.
  DeviceSettings halved = controller->records().liveSettings;
  halved.speedFactor = real("2");
  const std::uint16_t oldCount =
      dacCount(real("1.5"), kModePumpSpeed, controller->records().liveSettings);
  const std::uint16_t newCount = dacCount(real("1.5"), kModePumpSpeed, halved);
  // If both factors gave the same count, the checks below couldn't tell the old one from the new.
  ASSERT_NE(oldCount, newCount);
  withDialog(id::kCalibration, [&](TemplateDialog &d) {
    retype(d.edit(dialog_id::kSpeedFactor), QStringLiteral("2"));
    tickAt(1000); // behind the dialog the old factor still holds
    // The first access of a tick is the word written to the base port, and it carries the speed
    // count.
    EXPECT_EQ(takeLog().front(), outw(0x23A, oldCount));
    enter(d);
  });
  // OK only changes the settings; the card keeps the old count until the tick at 2000.
  EXPECT_TRUE(takeLog().empty());
  tickAt(2000);
  EXPECT_EQ(takeLog().front(), outw(0x23A, newCount));
  // Confirming the calibration must not stop the cycle or turn it into running by hand.
  EXPECT_EQ(controller->runState(), kCycleRunning);
}

// ---------------------------------------------------------------- working data

TEST_F(DialogsTest, WorkingDataShowsTheFiveTextsAndTakesThemBackOnlyOnOk) {
  start();
  // The key moves the cursor to the end of the text, so the typed words are added there. The
  // description isn't part of the dialog, and the check near the end of this test shows that both
  // uses of OK left it alone.
  QTest::keyClick(controls().descriptionEdit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(controls().descriptionEdit, " method");
  std::vector<std::string> shown;
  int before = renders();
  takeLog();
  withDialog(id::kWorkingData, [&](TemplateDialog &d) {
    EXPECT_EQ(QApplication::focusWidget(), d.control(kDialogOk));
    // Relies on the five field ids following each other without a gap, from the cycle field to the
    // speed field.
    for (int id = dialog_id::kCycleField; id <= dialog_id::kSpeedField; ++id) {
      shown.push_back(textOf(d.control(id)));
      // Every field gets a text that differs from its own, so a value leaking past Cancel would be
      // seen.
      retype(d.edit(id), QStringLiteral("9"));
    }
    escape(d);
  });
  // In the order of the ids: cycle, valve 1, valve 2, pump, speed. The pump text is empty in this
  // method.
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "0.1", "0.1", "", "1.5"}));
  EXPECT_EQ(controller->records().workingMethod.cycleText.view(), "2");
  EXPECT_EQ(controls().cycleEdit->text().toStdString(), "2");
  EXPECT_EQ(rendersNow(), before);
  EXPECT_TRUE(takeLog().empty());

  // OK without a change still refreshes, prepares (writing the card) and redraws.
  before = renders();
  withDialog(id::kWorkingData, [&](TemplateDialog &d) { enter(d); });
  // Nothing was edited, so any access in the log comes from the preparation that OK runs.
  EXPECT_FALSE(takeLog().empty());
  EXPECT_EQ(rendersNow(), before + 1);

  before = renders();

  withDialog(id::kWorkingData, [&](TemplateDialog &d) {
    retype(d.edit(dialog_id::kCycleField), QStringLiteral("4"));
    retype(d.edit(dialog_id::kValve1Field), QStringLiteral("0.5,1"));
    retype(d.edit(dialog_id::kValve2Field), QStringLiteral("2"));
    retype(d.edit(dialog_id::kPumpField), QStringLiteral("1,3"));
    retype(d.edit(dialog_id::kSpeedField), QStringLiteral("1,2,3"));
    enter(d);
  });
  const MethodRecord &m = controller->records().workingMethod;
  EXPECT_EQ(m.cycleText.view(), "4");
  EXPECT_EQ(m.valve1Text.view(), "0.5,1");
  EXPECT_EQ(m.valve2Text.view(), "2");
  EXPECT_EQ(m.pumpText.view(), "1,3");
  EXPECT_EQ(m.speedText.view(), "1,2,3");
  EXPECT_EQ(m.description.view(), "Standard method");
  // The main window's own fields must follow the records, not just the records the dialog.
  EXPECT_EQ(controls().pumpEdit->text().toStdString(), "1,3");
  EXPECT_EQ(controls().speedEdit->text().toStdString(), "1,2,3");
  // OK has parsed the texts again as well: the cycle is 4 minutes, and the second entry of "1,3"
  // is a pump time of 3.
  EXPECT_EQ(controller->schedule().cycleMinutes, real("4"));
  EXPECT_EQ(controller->schedule().pumpTimes[1], real("3"));
  EXPECT_EQ(rendersNow(), before + 1);
}

TEST_F(DialogsTest, WorkingDataConfirmedDuringACycleRunsOnByHandWithTheNewTexts) {
  start();
  controller->startCycle();
  tickAt(0);
  // 12000 ms are 0.2 minutes.
  tickAt(12000); // both valves have stepped at 0.1 minutes
  withDialog(id::kWorkingData, [&](TemplateDialog &d) {
    // The new entries lie at 3000 and 9000 ms, so both are already past when the cycle goes on.
    retype(d.edit(dialog_id::kValve1Field), QStringLiteral("0.05,0.15"));
    enter(d);
  });
  // The confirmed texts end the programmed run but not the movement: the state changes while the
  // timer goes on ticking.
  EXPECT_EQ(controller->runState(), kRotatingByHand);
  EXPECT_TRUE(timer.isActive());
  // The index starts again at the first entry, so entries already past are caught up and not
  // skipped.
  EXPECT_EQ(controller->schedule().valve1Index, 0);
  takeLog();
  // The valve has stepped before the dialog, so only the difference from here on counts.
  const std::uint64_t pulses = simulated->valvePulses(1);
  tickAt(12055); // valve 1 catches up one entry per tick
  tickAt(12110);
  tickAt(12165);
  // Three ticks for two entries: the first two step the valve once each, and the third finds
  // nothing left to do.
  EXPECT_EQ(simulated->valvePulses(1), pulses + 2);
}

// ---------------------------------------------------------------- About, help, keys, ticks

TEST_F(DialogsTest, AboutChangesNothingAndF1UnderADialogOpensNoHelp) {
  start();
  takeLog();
  std::string title;
  withDialog(id::kAbout, [&](TemplateDialog &d) {
    title = d.windowTitle().toStdString();
    // Keys are sent to the window behind the dialog and to the dialog itself, since either could
    // pass them on as a command.
    for (QWidget *target : {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(&d)}) {
      QTest::keyClick(target, Qt::Key_F1);
      QTest::keyClick(target, Qt::Key_F11);
      QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
    }
    enter(d);
  });
  EXPECT_EQ(title, "About Tavelor");
  // The viewer isn't merely hidden: none has been created yet.
  EXPECT_EQ(helpViewer(), nullptr);
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(controller->runState(), kStopped);

  // Without a dialog F1 opens the help at its index, in a window of its own, and returns.
  QTest::keyClick(window.get(), Qt::Key_F1);
  HelpViewer *viewer = helpViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_TRUE(viewer->isVisible());
  // The help must not be modal, or the main window would be blocked while it is open.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(viewer->bookName().toStdString(), kHelpFile);
  EXPECT_EQ(viewer->browser()->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
  EXPECT_EQ(viewer->browser()->documentTitle().toStdString(), "Tavelor Help");

  // The same viewer comes back at the index.
  viewer->browser()->setSource(QUrl(QStringLiteral("qrc:/help/keys.html")));
  menu().action(id::kHelpIndex)->trigger();
  // Asking again reuses the viewer; a second one would show up here as another child of the
  // window.
  EXPECT_EQ(window->findChildren<HelpViewer *>().size(), 1);
  EXPECT_EQ(viewer->browser()->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
}

TEST_F(DialogsTest, EveryPageOfTheHelpBookIsThereWithATitleAndLinksBack) {
  start();
  menu().action(id::kHelpIndex)->trigger();
  QTextBrowser *browser = helpViewer()->browser();
  // The links are read from the resource itself, so a page added to the index is checked without a
  // change to the loop.
  QFile index(QStringLiteral(":/help/index.html"));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(index.readAll());
  const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
  int pages = 0;
  // The header counts the pages, one for each link found.
  for (auto it = link.globalMatch(html); it.hasNext(); ++pages) {
    const QString page = it.next().captured(1);
    SCOPED_TRACE(page.toStdString());
    QFile file(QStringLiteral(":/help/") + page);
    // A link to a missing page ends the test here, since the title and link checks would mean
    // nothing without the file.
    ASSERT_TRUE(file.exists());
    browser->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
    EXPECT_FALSE(browser->documentTitle().isEmpty());
    EXPECT_TRUE(browser->toHtml().contains(QStringLiteral("index.html")));
  }
  // Also guards the loop: if the pattern matched nothing, no check inside it would run and the
  // test would pass unseen.
  EXPECT_EQ(pages, 8);
}

TEST_F(DialogsTest, ACycleTicksOnBehindAModalDialog) {
  // This window's cycle timer is the real one, firing whenever the event loop is idle.
  simulated = std::make_unique<SimulatedCard>(0x23A);
  // Built by hand in this order because each part refers to the one before: the card to the
  // simulated ports, the controller to the card.
  card = std::make_unique<InterfaceCard>(*simulated, kDefaultPort);
  controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
  // A local object that refers to the controller, so it is gone before the fixture drops the
  // controller.
  CycleHeartbeat heartbeat(*controller, 0);
  window = std::make_unique<MainWindow>(*controller, MainWindow::Environment{QSize(800, 600)});
  ASSERT_TRUE(window->loadConfiguration().result.ok());
  window->setupMainWindow();
  window->show();
  int ticks = 0;
  QObject::connect(&heartbeat, &CycleHeartbeat::ticked, [&] { ++ticks; });
  controller->startCycle();

  // The dialog stays open, as if the operator looked at it, until the ticks have done their
  // work behind it.
  int ticksWhenOpened = -1;
  int polls = 0;
  // The handler returns at once and leaves the dialog open; the timer set up in it closes the
  // dialog later.
  auto opened = test::whenModal([&](QWidget *modal) {
    ticksWhenOpened = ticks;
    // The clock is moved just once, while the dialog is open, so the valve steps can come only
    // from ticks made behind it.
    clock.advance(6000); // the valves are due at 0.1 minutes
    // A child of the dialog, so it is deleted together with it.
    auto *poll = new QTimer(modal);
    // The local variables are captured by reference, which holds because trigger() doesn't return
    // before the dialog has closed.
    QObject::connect(poll, &QTimer::timeout, modal, [&, modal] {
      // The poll count rises only while the condition isn't met. Past 10000 the dialog is closed
      // anyway, so a cycle that stands still fails the test instead of hanging it.
      if ((ticks >= ticksWhenOpened + 3 && simulated->valvePulses(1) > 0) || ++polls > 10000)
        modal->close();
    });
    poll->start(0);
  });
  menu().action(id::kAbout)->trigger();
  // Stopped before the ASSERT, which could leave the test early with the cycle still running.
  controller->stopCycle();
  ASSERT_TRUE(*opened);
  EXPECT_LE(polls, 10000);
  EXPECT_GE(ticks, ticksWhenOpened + 3);
  // Several ticks have passed since the valves were due, yet the entry at 0.1 minutes may give
  // just one pulse on each valve.
  EXPECT_EQ(simulated->valvePulses(1), 1u);
  EXPECT_EQ(simulated->valvePulses(2), 1u);
}

} // namespace
} // namespace tavelor::testing
