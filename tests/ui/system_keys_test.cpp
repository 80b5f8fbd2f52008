// Keys pressed with Alt held, in the edit fields of the main window and of its dialogs: the
// menu bar's and the dialogs' mnemonics act, every other Alt chord does nothing, and AltGr
// still types.
#include "main_window_fixture.h"

#include <QMenu>
#include <QPushButton>

#include <cstring>
#include <functional>

#include "dialog_driver.h"
#include "helpers/stored_table.h"
#include "model/ids.h"
#include "resources/dialog_templates.h"
#include "resources/main_window_resources.h"
#include "ui/dialog_template.h"

namespace tavelor::testing {
namespace {

using SystemKeysTest = MainWindowTest;

// One key press with its modifiers, sent to a field as a whole click.
struct Chord {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};
// None of them is a mnemonic of the menu bar or of a dialog's button.
const Chord kIdleChords[] = {
    {Qt::Key_R, Qt::AltModifier},         {Qt::Key_X, Qt::AltModifier},
    {Qt::Key_5, Qt::AltModifier},         {Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier},
    {Qt::Key_Backspace, Qt::AltModifier}, {Qt::Key_Return, Qt::AltModifier}};

// A QLineEdit is recognised by a checked cast and whatever else comes in is taken for a
// DescriptionEdit, so pass only these two kinds. The description's line breaks come back as a bare
// \n, which is enough to compare the text before and after a key.
QString fieldText(QWidget *field) {
  if (auto *line = qobject_cast<QLineEdit *>(field))
    return line->text();
  return static_cast<DescriptionEdit *>(field)->toPlainText();
}

TEST_F(SystemKeysTest, AltChordsDoNothingInTheWindowsFieldsWhileThePumpRotates) {
  start();
  QTest::keyClick(window.get(), Qt::Key_F10);
  ASSERT_EQ(controller->runState(), kRotatingByHand);
  // This is a copy taken before the first chord, so that later changes to the live record cannot
  // alter it.
  const MethodRecord before = controller->records().workingMethod;
  for (int id : {id::kSpeedEdit, id::kCycleEdit, id::kValve1Edit, id::kValve2Edit, id::kPumpEdit,
                 id::kDescriptionEdit}) {
    SCOPED_TRACE(id);
    QWidget *field = controls().byId(id);
    field->setFocus();
    // With the caret at the end, Alt+Backspace would have a character to delete if it got through
    // as a plain Backspace, and the text comparison would notice.
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier); // the end of the last line
    const QString shown = fieldText(field);
    // Drops what was logged before the chords, so that the check after them sees only their
    // effect.
    takeLog();
    for (const Chord &c : kIdleChords) {
      QTest::keyClick(field, c.key, c.mods);
      EXPECT_EQ(fieldText(field), shown) << "key " << c.key;
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(takeLog().empty());
  }
  const MethodRecord &after = controller->records().workingMethod;
  // The whole record is compared byte by byte, so a change that none of the six fields shows fails
  // the test too.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(controller->runState(), kRotatingByHand);
}

TEST_F(SystemKeysTest, AltWithAMenusMnemonicOpensThatMenuFromAField) {
  start();
  takeLog();
  for (const MenuPopupDef &def : menu1()) {
    const QString title = QString::fromLatin1(def.title);
    SCOPED_TRACE(title.toStdString());
    // The mnemonic is the letter after the ampersand: for "&File" the ampersand is at 0 and the
    // letter is F, which is then sent in lower case as Alt+f.
    const QChar letter = title.at(title.indexOf(u'&') + 1);
    for (QWidget *field : {static_cast<QWidget *>(controls().speedEdit),
                           static_cast<QWidget *>(controls().descriptionEdit)}) {
      field->setFocus();
      const QString shown = fieldText(field);
      QTest::keyClick(field, letter.toLower().toLatin1(), Qt::AltModifier);
      EXPECT_EQ(QApplication::activePopupWidget(), menu().popup(title));
      // An open popup would take the keys of the next round, so it is closed before the next field
      // gets its turn.
      if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
      EXPECT_EQ(fieldText(field), shown);
    }
  }
  // The log was emptied once before both loops, so this covers every menu opened from either
  // field.
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(SystemKeysTest, AltGrStillTypesItsCharacter) {
  start();
  // A key event as the toolkit receives it: the text it carries is given apart from the key code,
  // since Qt::Key_Q has to arrive with "@".
  struct Typed {
    Qt::Key key;
    const char16_t *text;
    Qt::KeyboardModifiers mods;
  };
  // As the keyboard may deliver them: the character alone, with a group switch, or with Ctrl
  // and Alt both held.
  const Typed typed[] = {{Qt::Key_At, u"@", Qt::NoModifier},
                         {Qt::Key_mu, u"\u00B5", Qt::GroupSwitchModifier},
                         {Qt::Key_Q, u"@", Qt::ControlModifier | Qt::AltModifier}};
  // Both carets go to the end first, so that the typed characters are appended to the initial
  // texts and the expected strings below are simple sums.
  controls().descriptionEdit->setFocus();
  QTest::keyClick(controls().descriptionEdit, Qt::Key_End, Qt::ControlModifier);
  controls().valve1Edit->setFocus();
  QTest::keyClick(controls().valve1Edit, Qt::Key_End);
  for (QWidget *field : {static_cast<QWidget *>(controls().valve1Edit),
                         static_cast<QWidget *>(controls().descriptionEdit)}) {
    field->setFocus();
    // sendKeyEvent is used because it takes the text of the event; keyClick would work the text
    // out from the key code.
    for (const Typed &t : typed)
      QTest::sendKeyEvent(QTest::Click, field, t.key, QString::fromUtf16(t.text), t.mods);
  }
  const MethodRecord &m = controller->records().workingMethod;
  // The initial "0.1" grows by one character per event. The micro sign, U+00B5 on the way in, is a
  // single byte B5 in the record.
  EXPECT_EQ(m.valve1Text.view(), "0.1@\xB5@");
  EXPECT_EQ(m.description.view(), "Standard@\xB5@");
}

// ---------------------------------------------------------------- dialogs

class SystemKeysDialogTest : public MainWindowTest {
protected:
  // The callback runs while the dialog is open and has to close it as well: the tests do so with
  // reject() or with a button's mnemonic.
  void withDialog(int command, std::function<void(TemplateDialog &)> drive) {
    test::withTemplateDialog(menu().action(command), std::move(drive));
  }
};

TEST_F(SystemKeysDialogTest, AltChordsDoNothingInTheDialogsFields) {
  ASSERT_TRUE(writeTable(dir.path(), tableOf({"First", "Second"}, 0)).ok()); // one to delete
  start();
  struct Case {
    int command;
    std::vector<int> fields;
  };
  // The menu command that opens each dialog, with the ids of the fields to try in it.
  const Case cases[] = {
      {id::kWorkingData,
       {dialog_id::kCycleField, dialog_id::kValve1Field, dialog_id::kValve2Field,
        dialog_id::kPumpField, dialog_id::kSpeedField}},
      {id::kCalibration, {dialog_id::kSpeedFactor, dialog_id::kVolumeFactor}},
      {id::kInsertMethod, {dialog_id::kMethodName}},
      {id::kDeleteMethod, {dialog_id::kMethodNumber}},
  };
  for (const Case &c : cases) {
    withDialog(c.command, [&](TemplateDialog &d) {
      for (int id : c.fields) {
        SCOPED_TRACE(std::to_string(c.command) + " field " + std::to_string(id));
        QLineEdit *field = d.edit(id);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Selecting everything lets the typed "12" replace the field's initial content, so that
        // one expected text serves all dialogs.
        field->selectAll();
        QTest::keyClicks(field, "12");
        for (const Chord &chord : kIdleChords) {
          QTest::keyClick(field, chord.key, chord.mods);
          EXPECT_EQ(field->text(), QStringLiteral("12")) << "key " << chord.key;
        }
        // Alt+Return is among the chords, so this also shows that it did not press a button that
        // closes the dialog.
        EXPECT_TRUE(d.isVisible());
      }
      d.reject();
    });
  }
}

TEST_F(SystemKeysDialogTest, TheButtonsMnemonicsStillActFromAField) {
  start();
  withDialog(id::kInsertMethod, [&](TemplateDialog &d) {
    QLineEdit *name = d.edit(dialog_id::kMethodName);
    name->setFocus();
    QTest::keyClicks(name, "Rinse");
    // Alt+X belongs to no button here. If it typed its letter, the method would be stored under a
    // longer name than the "Rinse" expected below.
    QTest::keyClick(name, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(name, Qt::Key_O, Qt::AltModifier);
    // The button shows itself pressed, then clicks from the toolkit's own short timer.
    EXPECT_TRUE(static_cast<QPushButton *>(d.control(kDialogOk))->isDown());
    // Waiting runs the event loop, without which the button's timer could not fire and the dialog
    // would stay open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }));
  });
  const MethodTable &table = controller->records().image.table;
  // The index counts from 0, so 1 means two methods: the new one and the one that was there
  // before.
  ASSERT_EQ(table.lastIndex, 1);
  EXPECT_EQ(table.names[0].view(), "Rinse"); // the new method takes slot 0

  withDialog(id::kWorkingData, [&](TemplateDialog &d) {
    QLineEdit *cycle = d.edit(dialog_id::kCycleField);
    cycle->setFocus();
    cycle->selectAll();
    QTest::keyClicks(cycle, "9");
    // Alt+C leaves the dialog without storing: the field held "9" at that moment, yet the working
    // method still has "2" afterwards.
    QTest::keyClick(cycle, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }));
  });
  EXPECT_EQ(controller->records().workingMethod.cycleText.view(), "2");
}

} // namespace
} // namespace tavelor::testing
