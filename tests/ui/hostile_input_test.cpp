// Hostile texts typed or pasted into every edit field of the main window and of the dialogs,
// then a cycle and Config write: nothing breaks, every card access stays within its range,
// and the written file starts the program again with the same texts.
#include "main_window_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <cstdio>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "helpers/card_rules.h"
#include "modal_helpers.h"
#include "model/config_file.h"
#include "model/ids.h"
#include "resources/dialog_templates.h"
#include "ui/dialog_template.h"

namespace tavelor::testing {
namespace {

struct Hostile {
  const char *name;
  QString text;
  bool paste; // through the clipboard, as keys cannot bring control characters
};

const std::vector<Hostile> &hostileTexts() {
  static const std::vector<Hostile> all = {
      {"100 digits", QString(100, QLatin1Char('7')), false},
      {"commas only", QString(100, QLatin1Char(',')), false},
      {"exponent beyond the range", QStringLiteral("1E63"), false},
      {"largest hexadecimal", QStringLiteral("$FFFFFFFF"), false},
      {"100 blanks", QString(100, QLatin1Char(' ')), false},
      {"smallest length", QStringLiteral("1E-38"), false},
      {"control characters", QStringLiteral("\x01\x02\x03\t\x1b\x7f\r\n0.1\x08,\x00,5"), true},
      {"non-ASCII", QStringLiteral("Ä,ö,ß,é,ñ,€,漢字,ÿ,½"), false},
  };
  return all;
}

// Key by key; a control character or one beyond ASCII comes as the text of a key the keyboard
// has no name for, as an input method delivers it.
void type(QWidget *widget, const QString &text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
      QTest::keyClick(widget, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void enter(QWidget *field, const Hostile &h) {
  if (auto *line = qobject_cast<QLineEdit *>(field))
    line->selectAll();
  else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
    plain->selectAll();
  if (h.paste) {
    QGuiApplication::clipboard()->setText(h.text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  } else {
    type(field, h.text);
  }
}

// The first access of `log` that breaks the card's rules, or an empty text.
std::string cardRuleBroken(const std::vector<AccessEntry> &log) {
  CardRules rules;
  for (const AccessEntry &a : log) {
    switch (a.kind) {
    case AccessKind::kOutWord:
      rules.outWord(a.port, a.value);
      break;
    case AccessKind::kOutByte:
      rules.outByte(a.port, static_cast<std::uint8_t>(a.value));
      break;
    case AccessKind::kInByte:
      rules.inByte(a.port, a.count);
      break;
    }
  }
  if (rules.faults() != 0)
    return rules.firstFault();
  return rules.idle() ? "" : "pulse left open";
}

class HostileInputTest : public MainWindowTest {
protected:
  void withDialog(int command, const std::function<void(TemplateDialog &)> &drive) {
    auto ran = test::whenTemplateDialog(drive);
    menu().action(command)->trigger();
    EXPECT_TRUE(*ran) << "no dialog for command " << command;
  }

  // Every field of the main window, then of each dialog, ending each dialog with OK.
  void typeEverywhere(const Hostile &h) {
    for (QWidget *field : std::initializer_list<QWidget *>{
             controls().cycleEdit, controls().valve1Edit, controls().valve2Edit,
             controls().pumpEdit, controls().speedEdit, controls().descriptionEdit})
      enter(field, h);
    auto ok = [](TemplateDialog &d) {
      d.control(kDialogOk)->setFocus();
      QTest::keyClick(&d, Qt::Key_Return);
    };
    withDialog(id::kWorkingData, [&](TemplateDialog &d) {
      for (int id = dialog_id::kCycleField; id <= dialog_id::kSpeedField; ++id)
        enter(d.edit(id), h);
      ok(d);
    });
    withDialog(id::kCalibration, [&](TemplateDialog &d) {
      enter(d.edit(dialog_id::kSpeedFactor), h);
      enter(d.edit(dialog_id::kVolumeFactor), h);
      ok(d);
    });
    withDialog(id::kInsertMethod, [&](TemplateDialog &d) {
      enter(d.edit(dialog_id::kMethodName), h);
      ok(d);
    });
    withDialog(id::kDeleteMethod, [&](TemplateDialog &d) {
      enter(d.edit(dialog_id::kMethodNumber), h);
      ok(d);
    });
    // The address dialog has a list and no edit field; typed keys only move its choice.
    withDialog(id::kInterfaceSetup, [&](TemplateDialog &d) {
      type(d.control(dialog_id::kAddressList), h.text);
      ok(d);
    });
  }
};

TEST_F(HostileInputTest, EveryFieldTakesHostileTextsAndTheProgramRunsAndStoresThem) {
  for (const Hostile &h : hostileTexts()) {
    SCOPED_TRACE(h.name);
    window.reset();
    std::remove((dir.path() + "/korvent.ini").c_str());
    start();
    typeEverywhere(h);

    // A cycle past its first restart, with every tick's card accesses checked.
    controller->startCycle();
    std::string broken = cardRuleBroken(takeLog());
    for (std::uint32_t ms = 0; ms <= 2 * 60000 + 5 * 55 && broken.empty(); ms += 55) {
      tickAt(ms);
      broken = cardRuleBroken(takeLog());
    }
    EXPECT_EQ(broken, "");
    EXPECT_EQ(controller->runState(), kCycleRunning);
    controller->stopCycle();

    // Config write with no report, and a file that starts the program again with the same
    // method on screen.
    bool reported = false;
    test::whenModal(
        [&](QWidget *modal) {
          reported = true;
          modal->close();
        },
        0);
    window->command(id::kConfigWrite, CommandSource::kMenu);
    QApplication::processEvents();
    EXPECT_FALSE(reported);
    const MethodRecord written = controller->records().workingMethod;
    if (!h.paste) { // the typed text itself, one byte a character ('?' beyond Latin-1)
      EXPECT_EQ(written.valve1Text.str(), toRecordBytes(h.text));
    }
    const std::uint8_t methods = controller->records().image.table.lastIndex;
    // The typed keys may have moved the address list to another address: the card is there.
    const std::uint16_t port = controller->records().liveSettings.port.get();
    EXPECT_TRUE(cardRuleBroken(takeLog()).empty());

    window.reset();
    start(port);
    EXPECT_EQ(controller->records().image.table.lastIndex, methods);
    const MethodRecord &loaded = controller->records().workingMethod;
    EXPECT_EQ(loaded.cycleText.view(), written.cycleText.view());
    EXPECT_EQ(loaded.valve1Text.view(), written.valve1Text.view());
    EXPECT_EQ(loaded.speedText.view(), written.speedText.view());
    EXPECT_EQ(loaded.description.view(), written.description.view());
    EXPECT_EQ(controls().valve1Edit->recordText(), std::string(written.valve1Text.view()));
    EXPECT_TRUE(cardRuleBroken(takeLog()).empty());
  }
}

} // namespace
} // namespace tavelor::testing
