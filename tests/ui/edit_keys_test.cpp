// The edit fields, the accelerators and the message boxes, driven as a user drives them.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modal_helpers.h"
#include "model/ids.h"
#include "resources/main_window_resources.h"
#include "ui/accelerators.h"
#include "ui/command_menu.h"
#include "ui/edit_fields.h"
#include "ui/main_controls.h"
#include "ui/message_box.h"
#include "ui/radio_group.h"

namespace tavelor {
namespace {

// ---------------------------------------------------------------- description

TEST(DescriptionEditTest, RecordTextHasCrLfForEveryLineBreak) {
  // The expected text also gives the expected recordLength, so a line break counts as two bytes
  // there.
  struct Case {
    std::string in;
    std::string record;
  };
  // CR LF is taken as one break, while a lone CR or LF is a break of its own. In the sixth row
  // "\r\n\r\n" is therefore two breaks, and "\n\r", being in the wrong order for a pair, is two as
  // well.
  const Case cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"a\r\nb", "a\r\nb"},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\n\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc"},
      {"end\r\n", "end\r\n"},
      {"\xE9t\xE9", "\xE9t\xE9"}, // one byte per character both ways
  };
  DescriptionEdit edit(967);
  // One field serves all rows, so each setRecordText must replace the whole text of the row before
  // and leave the modified flag clear.
  for (const Case &c : cases) {
    edit.setRecordText(c.in);
    EXPECT_EQ(edit.recordText(), c.record) << c.in;
    EXPECT_EQ(edit.recordLength(), static_cast<int>(c.record.size())) << c.in;
    EXPECT_FALSE(edit.isModified());
  }
  edit.setRecordText("a\r\nb");
  // Inside the widget a break is a single character. A position in the widget and an offset in the
  // record text therefore drift apart by one for each break before them.
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("a\nb"));
}

TEST(DescriptionEditTest, ProgramTextIsCutAtTheLimitNeverInsideALineBreak) {
  DescriptionEdit edit(967);
  // The limit is 100 bytes of record text, so the last 20 of the 120 are dropped.
  edit.setRecordText(std::string(120, 'x'));
  EXPECT_EQ(edit.recordText(), std::string(100, 'x'));
  // The break would take bytes 100 and 101, so it is left out whole. The z after it goes too,
  // although one byte is still free, since the text is cut at a point and not thinned out.
  edit.setRecordText(std::string(99, 'x') + "\r\nz");
  EXPECT_EQ(edit.recordText(), std::string(99, 'x'));
  // The bare LF is counted as the two bytes it becomes: 98 + 2 fills the limit exactly, and only
  // the z is cut.
  edit.setRecordText(std::string(98, 'x') + "\nz");
  EXPECT_EQ(edit.recordText(), std::string(98, 'x') + "\r\n");
}

TEST(DescriptionEditTest, TypingCountsALineBreakAsTwoAgainstTheLimit) {
  DescriptionEdit edit(967);
  QTest::keyClicks(&edit, QString(98, u'a'));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.recordText(), std::string(98, 'a') + "\r\n");
  EXPECT_TRUE(edit.isModified());
  // The field is at 98 + 2 = 100 bytes, so this key must be refused.
  QTest::keyClick(&edit, Qt::Key_B);
  EXPECT_EQ(edit.recordLength(), 100);

  edit.setRecordText(std::string(99, 'a'));
  // The caret goes to the end so that the next keys append, wherever setRecordText left it.
  edit.moveCursor(QTextCursor::End);
  QTest::keyClick(&edit, Qt::Key_Return); // needs two, one is left
  // Qt gives Shift+Return its own soft line separator, so this key needs the same check against
  // the limit as plain Return.
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(edit.recordText(), std::string(99, 'a'));
  // The refused breaks used nothing up: the one byte left still takes a letter, 99 + 1 = 100.
  QTest::keyClick(&edit, Qt::Key_B);
  EXPECT_EQ(edit.recordText(), std::string(99, 'a') + "b");

  // A full field still takes a replacement for its selection.
  edit.selectAll();
  // The 100 selected bytes have to be taken off before the new one is counted, or this key would
  // be refused.
  QTest::keyClick(&edit, Qt::Key_C);
  EXPECT_EQ(edit.recordText(), "c");
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(edit.recordText(), "c\r\n"); // a real line break, not a soft one
}

TEST(DescriptionEditTest, PastingIsCutToWhatTheLimitLeaves) {
  struct Case {
    std::string before;
    QString pasted;
    std::string after;
  };
  // With 90 bytes present, 10 of the 13 pasted characters fit. With 97, x and the break make 100
  // and y is cut. With 98, x makes 99 and the break needs two, so it and the y behind it are
  // dropped.
  const Case cases[] = {
      {std::string(90, 'a'), QStringLiteral("0123456789ABC"), std::string(90, 'a') + "0123456789"},
      {std::string(97, 'a'), QStringLiteral("x\r\ny"), std::string(97, 'a') + "x\r\n"},
      {std::string(98, 'a'), QStringLiteral("x\ny"), std::string(98, 'a') + "x"},
      {"", QStringLiteral("l1\rl2\r\nl3"), "l1\r\nl2\r\nl3"},
  };
  for (const Case &c : cases) {
    // Each row gets a new field, so no caret, selection or flag carries over from the row before.
    DescriptionEdit edit(967);
    edit.setRecordText(c.before);
    edit.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(c.pasted);
    edit.paste();
    EXPECT_EQ(edit.recordText(), c.after) << c.before.size();
  }
}

TEST(CommandLineEditTest, ModifiedOnlyByTheUserAndEveryChangeNotifies) {
  CommandLineEdit edit(963);
  std::vector<int> notes;
  // Connected before the first setRecordText, so that the change made by the program is recorded
  // too.
  QObject::connect(&edit, &CommandLineEdit::notify, [&](int id) { notes.push_back(id); });
  edit.setRecordText("1,2");
  // A change by the program notifies once for the whole text but leaves the flag clear, so a
  // listener has to ask isModified to tell it from typing.
  EXPECT_EQ(notes, std::vector<int>{963});
  EXPECT_FALSE(edit.isModified());
  QTest::keyClick(&edit, Qt::Key_3);
  EXPECT_TRUE(edit.isModified());
  EXPECT_EQ(edit.recordText(), "1,23");
  EXPECT_EQ(notes.size(), 2u);
  // Cleared by hand so that the check after the caret key shows whether that key sets the flag
  // again.
  edit.setModified(false);
  QTest::keyClick(&edit, Qt::Key_Left); // moves the caret, changes nothing
  EXPECT_FALSE(edit.isModified());
  EXPECT_EQ(notes.size(), 2u);
}

// ---------------------------------------------------------------- keyboard

class AcceleratorTest : public ::testing::Test {
protected:
  AcceleratorTest() : controls(&window, 800), filter(&window, mainAccel()) {
    window.resize(800, 600);
    QObject::connect(&filter, &AcceleratorFilter::command,
                     [this](int id) { commands.push_back(id); });
    // A widget has the keyboard focus only in a shown, active window; without these two calls the
    // assertion in focus() would fail.
    window.show();
    QApplication::setActiveWindow(&window);
  }

  void focus(QWidget *w) {
    w->setFocus(Qt::OtherFocusReason);
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(w->hasFocus());
  }

  // Members are built in this order and destroyed in reverse, so the window is there before the
  // controls and the filter that take its address, and it outlives both.
  QWidget window;
  MainControls controls;
  AcceleratorFilter filter;
  // Command ids in the order they were emitted; tests clear it before a key whose effect they
  // compare.
  std::vector<int> commands;
};

TEST_F(AcceleratorTest, TableKeysBecomeCommandsAndGoNoFurther) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int command; // 0: no accelerator
  };
  // The modifiers must match exactly: F9 gives 208 but Shift+F9 nothing. Escape and Ctrl+S share
  // command 202.
  const Case cases[] = {
      {Qt::Key_F9, Qt::NoModifier, 208},
      {Qt::Key_F10, Qt::NoModifier, 209},
      {Qt::Key_F11, Qt::NoModifier, 210},
      {Qt::Key_F12, Qt::NoModifier, 211},
      {Qt::Key_R, Qt::ControlModifier, 201},
      {Qt::Key_S, Qt::ControlModifier, 202},
      {Qt::Key_Escape, Qt::NoModifier, 202},
      {Qt::Key_F1, Qt::NoModifier, 601},
      {Qt::Key_F9, Qt::ShiftModifier, 0},
      {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {Qt::Key_Escape, Qt::AltModifier, 0},
      {Qt::Key_R, Qt::NoModifier, 0},
  };
  focus(controls.cycleEdit);
  for (const Case &c : cases) {
    commands.clear();
    // The key goes to the focused field and not to the window, so the filter has to take it before
    // the field does.
    QTest::keyClick(controls.cycleEdit, c.key, c.mods);
    EXPECT_EQ(commands, c.command ? std::vector<int>{c.command} : std::vector<int>{})
        << QKeySequence(c.key | c.mods).toString().toStdString();
  }
  EXPECT_EQ(controls.cycleEdit->text(), QStringLiteral("r")); // only the plain R was typed

  // The same from a push button, a radio, the description and the window itself.
  for (QWidget *target : {static_cast<QWidget *>(controls.runButton), controls.byId(204),
                          static_cast<QWidget *>(controls.descriptionEdit), &window}) {
    commands.clear();
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_F9);
    EXPECT_EQ(commands, (std::vector<int>{202, 208})) << target->metaObject()->className();
  }
  EXPECT_EQ(controls.descriptionEdit->recordText(), "");

  // A shortcut of the window on the same key does not get it first.
  QAction rival(&window);
  rival.setShortcut(Qt::Key_F9);
  window.addAction(&rival);
  int rivalFired = 0;
  QObject::connect(&rival, &QAction::triggered, [&] { ++rivalFired; });
  commands.clear();
  QTest::keyClick(controls.cycleEdit, Qt::Key_F9);
  EXPECT_EQ(commands, std::vector<int>{208});
  EXPECT_EQ(rivalFired, 0);
}

TEST_F(AcceleratorTest, NothingActsWhileAModalDialogRunsOrForAnotherWindow) {
  QDialog dialog(&window);
  // The handler is armed before exec(), which blocks; it runs inside the dialog's event loop, and
  // its accept() is what lets exec() return.
  auto ran = test::whenModal([&](QWidget *modal) {
    QTest::keyClick(controls.cycleEdit, Qt::Key_F9);
    QTest::keyClick(controls.cycleEdit, Qt::Key_Escape);
    QTest::keyClick(modal, Qt::Key_F1);
    static_cast<QDialog *>(modal)->accept();
  });
  dialog.exec();
  // The empty command list below says something only if the keys were really sent.
  EXPECT_TRUE(*ran);
  EXPECT_TRUE(commands.empty());

  QWidget other;
  // The same kind of field as in the main window, so only the window it belongs to can make the
  // difference.
  CommandLineEdit otherEdit(962, &other);
  other.show();
  QTest::keyClick(&otherEdit, Qt::Key_F9);
  EXPECT_TRUE(commands.empty());

  QTest::keyClick(controls.cycleEdit, Qt::Key_F9); // and the window's keys act again
  EXPECT_EQ(commands, std::vector<int>{208});
}

TEST_F(AcceleratorTest, TabAndArrowsDoNotMoveTheFocus) {
  struct Case {
    QWidget *target;
    Qt::Key key;
  };
  // By default Qt moves the focus on Tab and Backtab, and on arrows between buttons.
  const Case cases[] = {
      {controls.cycleEdit, Qt::Key_Tab},   {controls.cycleEdit, Qt::Key_Backtab},
      {controls.runButton, Qt::Key_Tab},   {controls.runButton, Qt::Key_Right},
      {controls.runButton, Qt::Key_Down},  {controls.byId(205), Qt::Key_Up},
      {controls.byId(206), Qt::Key_Right}, {controls.descriptionEdit, Qt::Key_Backtab},
  };
  for (const Case &c : cases) {
    focus(c.target);
    QTest::keyClick(c.target, c.key);
    EXPECT_TRUE(c.target->hasFocus()) << c.target->metaObject()->className() << " " << c.key;
  }
  EXPECT_TRUE(commands.empty());
  // In a Qt radio group an arrow key would also check the button it moves to, so the state is
  // looked at as well as the focus.
  EXPECT_FALSE(controls.byId(206)->property("checked").toBool());

  // Arrows still move the caret; the description takes Tab as a character.
  controls.valve1Edit->setText(QStringLiteral("1,2"));
  focus(controls.valve1Edit);
  QTest::keyClick(controls.valve1Edit, Qt::Key_Left);
  // setText leaves the caret at the end, position 3, and one Left makes it 2.
  EXPECT_EQ(controls.valve1Edit->cursorPosition(), 2);
  focus(controls.descriptionEdit);
  QTest::keyClick(controls.descriptionEdit, Qt::Key_Tab);
  EXPECT_EQ(controls.descriptionEdit->recordText(), "\t");
  EXPECT_TRUE(controls.descriptionEdit->hasFocus());
}

// ---------------------------------------------------------------- message box

TEST(MessageBoxTest, ShowsAModalBoxWithOneOkButton) {
  // Apart from the parent, these starting values match no expected result, so a field that was not
  // filled in shows up as a failure.
  struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    int buttons = 0;
  };
  QWidget owner;
  struct Case {
    QWidget *owner;
    QString caption;
    QMessageBox::Icon icon;
    QString title;
  };
  // The second row has neither owner nor caption, and the title then falls back to the
  // application's display name.
  const Case cases[] = {
      {&owner, QStringLiteral("Tavelor"), QMessageBox::Warning, QStringLiteral("Tavelor")},
      {nullptr, QString(), QMessageBox::Critical, QGuiApplication::applicationDisplayName()},
  };
  for (const Case &c : cases) {
    Seen seen;
    // Armed first because showMessageBox blocks until the click on OK. The properties are copied
    // while the box is open, as it may be gone after the call.
    auto ran = test::whenModal([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      ASSERT_NE(box, nullptr);
      seen = {box->windowTitle(),  box->text(),           box->icon(),
              box->parentWidget(), box->windowModality(), static_cast<int>(box->buttons().size())};
      box->button(QMessageBox::Ok)->click();
    });
    const QString text = QStringLiteral("Interface XLD-48 error <b>");
    EXPECT_EQ(showMessageBox(c.owner, c.caption, text, c.icon), QMessageBox::Ok);
    ASSERT_TRUE(*ran);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.parent, c.owner);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.buttons, 1);
  }
}

} // namespace
} // namespace tavelor
