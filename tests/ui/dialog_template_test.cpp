// Dialogs built from their templates: sizes from dialog units, the templates' controls, focus
// and tab order, Enter and Esc, texts back only on OK, and the edit limits.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "resources/dialog_templates.h"
#include "ui/dialog_template.h"
#include "ui/dialog_template_controls.h"

namespace tavelor {
namespace {

// Runs `dialog` and lets `drive` act on it from inside its loop.
int runDriven(TemplateDialog &dialog, const std::function<void(TemplateDialog &)> &drive) {
  // The driver is armed before run(), which returns only when the dialog has ended. The flag
  // behind `ran` tells whether a modal appeared at all; without that check, a dialog that never
  // opened would skip every expectation inside `drive` unnoticed.
  auto ran = test::whenTemplateDialog([&](TemplateDialog &d) {
    EXPECT_EQ(&d, &dialog);
    drive(d);
  });
  const int result = dialog.run();
  EXPECT_TRUE(*ran);
  return result;
}

TEST(DialogUnits, ScaleWithTheBaseUnitsRoundedToTheNearestPixel) {
  struct Case {
    DialogBaseUnits units;
    int x, y, w, h;
    QRect expected;
  };
  // Across, a unit is a quarter of the base width; down, an eighth of the base height. In the last
  // row 101 * 5 / 4 = 126.25 gives 126 and 63 * 12 / 8 = 94.5 gives 95, so halves go up.
  const Case cases[] = {
      {{7, 16}, 4, 8, 8, 16, QRect(7, 16, 14, 32)},
      {{6, 13}, 1, 1, 2, 4, QRect(2, 2, 3, 7)},   // 1.5 -> 2, 1.625 -> 2, 3, 6.5 -> 7
      {{6, 13}, 3, 3, 5, 12, QRect(5, 5, 8, 20)}, // 4.5 -> 5, 4.875 -> 5, 7.5 -> 8, 19.5 -> 20
      {{5, 12}, 0, 0, 101, 63, QRect(0, 0, 126, 95)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(dialogUnitsToPixels(c.units, c.x, c.y, c.w, c.h), c.expected)
        << c.x << "," << c.y << "," << c.w << "," << c.h;

  const QFont font = QApplication::font();
  const QFontMetrics fm(font);
  const int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const DialogBaseUnits units = dialogBaseUnits(font);
  EXPECT_EQ(units.y, fm.height());
  // units.x is the average width of the 52 letters as a whole number. Rounding to the nearest is
  // off by at most half a pixel per letter, which over 52 letters makes 26.
  EXPECT_LE(std::abs(units.x * 52 - letters), 26);
}

struct ExpectedControl {
  int id;
  const char *text; // nullptr: none
};

struct ExpectedTemplate {
  std::string_view name;
  const char *caption;
  int w, h;
  std::vector<ExpectedControl> controls;
};

// The fixed texts share the id -1 and cannot be looked up by it, so controls are compared by
// position: entry i of the definition, the i-th control of the dialog and the i-th expectation
// must belong together.
TEST(DialogTemplates, CaptionsSizesAndControlsInTemplateOrder) {
  const ExpectedTemplate expected[] = {
      {kMethodInsertTemplate,
       "Insert method",
       101,
       63,
       {{101, nullptr}, {1, "&OK"}, {2, "&Cancel"}, {-1, "Name of the method:"}}},
      {kMethodDeleteTemplate,
       "Delete method",
       94,
       53,
       {{101, nullptr},
        {1, "&OK"},
        {2, "&Cancel"},
        {-1, "Number of the"},
        {-1, "method deleted"},
        {-1, nullptr}}},
      {kAddressTemplate,
       "Interface XLD-48",
       106,
       54,
       {{1, "&OK"}, {101, nullptr}, {2, "&Cancel"}, {-1, "Interface address"}, {102, "Text"}}},
      {kCalibrationTemplate,
       "Calibration",
       116,
       74,
       {{1, "&OK"},
        {101, nullptr},
        {102, nullptr},
        {2, "&Cancel"},
        {-1, "Rotates [/min]"},
        {-1, "Volume [ml/min]"},
        {-1, "Calibration factor [/V]"},
        {-1, nullptr}}},
      {kWorkTemplate,
       "Working data",
       198,
       92,
       {{1, "&OK"},
        {101, nullptr},
        {102, nullptr},
        {103, nullptr},
        {104, nullptr},
        {105, nullptr},
        {2, "&Cancel"},
        {-1, "Time of cycle [min]"},
        {-1, "Valve 1"},
        {-1, "Valve 2"},
        {-1, "Pump"},
        {-1, "Speed"}}},
  };
  // Declared before the dialogs so that it is destroyed after them; a parent that went first would
  // delete its child, which here lives on the stack.
  QWidget owner;
  for (const ExpectedTemplate &e : expected) {
    SCOPED_TRACE(std::string(e.name));
    const DialogTemplateDef *def = dialogTemplate(e.name);
    ASSERT_NE(def, nullptr);
    TemplateDialog dialog(*def, &owner);
    EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(e.caption));
    EXPECT_EQ(dialog.size(), dialogUnitsToPixels(dialog.baseUnits(), 0, 0, e.w, e.h).size());
    ASSERT_EQ(dialog.controlCount(), static_cast<int>(e.controls.size()));
    for (int i = 0; i < dialog.controlCount(); ++i) {
      const ExpectedControl &c = e.controls[static_cast<std::size_t>(i)];
      EXPECT_EQ(def->controls[static_cast<std::size_t>(i)].id, c.id) << i;
      QWidget *w = dialog.controlAt(i);
      // Stays empty for a control that is neither button nor label, such as an edit field, and
      // this is what a nullptr in the table expects.
      QString text;
      if (auto *b = qobject_cast<QPushButton *>(w))
        text = b->text();
      else if (auto *l = qobject_cast<QLabel *>(w)) {
        text = l->text();
        // A text runs on to the dialog's edge rather than being cut at its rectangle.
        const int needed = l->fontMetrics().horizontalAdvance(text);
        // With 120 pixels needed at x = 20 in a dialog 130 wide, the label must be at least 110
        // wide, the room up to the edge; if only 80 are needed, 80 will do.
        EXPECT_GE(l->width(), std::min(needed, dialog.width() - l->x())) << i;
      }
      EXPECT_EQ(text, c.text ? QString::fromLatin1(c.text) : QString()) << i;
    }
    // OK is the one default button everywhere.
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
      EXPECT_EQ(b->isDefault(), b == dialog.control(kDialogOk)) << b->text().toStdString();
  }
  EXPECT_EQ(dialogTemplate("NO_SUCH"), nullptr);
}

TEST(DialogTemplates, AboutNamesTheProgramAndShowsBothIconsAtTheirOwnSize) {
  QWidget owner;
  TemplateDialog dialog(*dialogTemplate(kAboutTemplate), &owner);
  std::vector<QString> texts;
  int icons = 0;
  for (int i = 0; i < dialog.controlCount(); ++i) {
    auto *label = qobject_cast<QLabel *>(dialog.controlAt(i));
    if (label == nullptr)
      continue;
    // A label counts either as an icon or as a text, so the two checks below cover every label.
    // The icons must keep 32 by 32 pixels whatever the font's base units make of the other
    // controls.
    if (!label->pixmap().isNull()) {
      ++icons;
      EXPECT_EQ(label->size(), QSize(32, 32));
    } else {
      texts.push_back(label->text());
    }
  }
  EXPECT_EQ(icons, 2);
  // An ASSERT, because the next line indexes the list.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[2].toStdString(), "program \"Tavelor\" ");
  for (const QString &t : texts)
    EXPECT_FALSE(t.isEmpty());
  EXPECT_EQ(qobject_cast<QPushButton *>(dialog.control(kDialogOk))->text(), QStringLiteral("OK"));
}

TEST(TemplateDialog, OpensOnTheFirstTabStopAndTabsInTemplateOrderSelectingEditTexts) {
  QWidget owner;
  TemplateDialog dialog(*dialogTemplate(kCalibrationTemplate), &owner);
  std::string speed = "1.0000", volume = "2.5000";
  dialog.bindText(101, speed);
  dialog.bindText(102, volume);
  std::vector<QWidget *> order;
  QString selectedOnEntry;
  runDriven(dialog, [&](TemplateDialog &d) {
    // The focus is noted before each Tab, so the first entry is where the dialog opened. Four
    // controls take the focus, OK, the two edits and Cancel; the fifth round shows that Tab wraps
    // round to OK.
    for (int i = 0; i < 5; ++i) {
      QWidget *focus = QApplication::focusWidget();
      order.push_back(focus);
      // Read on arrival by Tab, before the next key could change the selection.
      if (focus == d.edit(102))
        selectedOnEntry = d.edit(102)->selectedText();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  const std::vector<QWidget *> expected = {dialog.control(1), dialog.control(101),
                                           dialog.control(102), dialog.control(2),
                                           dialog.control(1)};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(selectedOnEntry, QStringLiteral("2.5000"));
}

TEST(TemplateDialog, EnterTakesTheTextsEscAndCloseLeaveTheBuffers) {
  struct Case {
    const char *name;
    std::function<void(TemplateDialog &)> end;
    int result;
    std::string buffer;
  };
  const Case cases[] = {
      {"Enter in the field presses OK",
       [](TemplateDialog &d) { QTest::keyClick(d.edit(101), Qt::Key_Return); }, kDialogOk,
       "old new"},
      {"a click on OK",
       [](TemplateDialog &d) {
         QTest::mouseClick(qobject_cast<QPushButton *>(d.control(1)), Qt::LeftButton);
       },
       kDialogOk, "old new"},
      {"Esc", [](TemplateDialog &d) { QTest::keyClick(d.edit(101), Qt::Key_Escape); },
       kDialogCancel, "old"},
      {"Cancel",
       [](TemplateDialog &d) {
         QTest::mouseClick(qobject_cast<QPushButton *>(d.control(2)), Qt::LeftButton);
       },
       kDialogCancel, "old"},
      {"Close", [](TemplateDialog &d) { d.close(); }, kDialogCancel, "old"},
  };
  QWidget owner;
  // Each case gets a fresh dialog and buffer, since an ended dialog and a changed text would carry
  // over into the next case. Closing the window must count as Cancel.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TemplateDialog dialog(*dialogTemplate(kMethodInsertTemplate), &owner);
    std::string buffer = "old";
    // The dialog writes into this very string, and only on OK, so the string has to stay alive
    // until run() has returned.
    dialog.bindText(101, buffer);
    const int result = runDriven(dialog, [&](TemplateDialog &d) {
      EXPECT_EQ(QApplication::focusWidget(), d.edit(101));
      // End drops the selection a field may have on entry; typing over a selected "old" would
      // leave just " new".
      QTest::keyClick(d.edit(101), Qt::Key_End);
      QTest::keyClicks(d.edit(101), " new");
      c.end(d);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(buffer, c.buffer);
  }
}

// Where the caret stands on screen; the line edit scrolls its text only when it paints.
int caretX(QLineEdit *edit) {
  (void)edit->grab();
  // Callers use only the difference of two results, so the cursor rectangle's own offset cancels
  // out.
  return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

TEST(TemplateDialog, EditsTakeTheirLimitAndTheSpeedFieldStopsAtItsBorder) {
  QWidget owner;
  TemplateDialog insert(*dialogTemplate(kMethodInsertTemplate), &owner);
  std::string name;
  insert.bindText(101, name);
  runDriven(insert, [](TemplateDialog &d) {
    // 25 letters are typed and 20 arrive, the limit of this field. OK is then pressed with Space
    // on the focused button, a way that the cases above do not cover.
    QTest::keyClicks(d.edit(101), QString(25, QLatin1Char('n')));
    d.control(1)->setFocus();
    QTest::keyClick(d.control(1), Qt::Key_Space);
  });
  EXPECT_EQ(name, std::string(20, 'n'));

  TemplateDialog work(*dialogTemplate(kWorkTemplate), &owner);
  std::vector<std::string> buffers(5);
  // Field 101 + i fills buffers[i], so the checks below read field 104 from buffers[3] and the
  // speed field, 105, from buffers[4].
  for (int i = 0; i < 5; ++i)
    work.bindText(101 + i, buffers[static_cast<std::size_t>(i)]);
  int innerWidth = 0, shownWidth = 0, caretStart = 0, caretEnd = 0;
  runDriven(work, [&](TemplateDialog &d) {
    QTest::keyClicks(d.edit(104), QString(110, QLatin1Char('W')));
    d.edit(105)->setFocus();
    // Taken while the field is empty, as the zero point for the caret's later position.
    caretStart = caretX(d.edit(105));
    // Narrow letters probe the border closely.
    QTest::keyClicks(d.edit(105), QString(110, QLatin1Char('i')));
    caretEnd = caretX(d.edit(105));
    auto *fit = qobject_cast<const FitWidthValidator *>(d.edit(105)->validator());
    // A failing ASSERT leaves only this lambda, with the dialog still open; the driver then
    // reports that and rejects it, so the test cannot hang.
    ASSERT_NE(fit, nullptr);
    innerWidth = fit->innerWidth();
    // Measured while the field is full, before the Backspaces, so that it matches the caret
    // position just taken.
    shownWidth = fit->textWidth(d.edit(105)->text());
    // Deleting still works in a full field, and so does typing into the room it leaves.
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(d.edit(105), Qt::Key_Backspace);
    QTest::keyClicks(d.edit(105), QStringLiteral("1"));
    QTest::keyClick(d.edit(105), Qt::Key_Return);
  });
  EXPECT_EQ(buffers[3], std::string(100, 'W'));
  const std::string &speed = buffers[4];
  ASSERT_GE(speed.size(), 2u);
  // Fewer than 100 letters show that the border stopped the typing and not a limit on the count,
  // which the pump field reaches with its 100 letters.
  EXPECT_LT(speed.size(), 100u);
  EXPECT_EQ(speed.back(), '1');
  EXPECT_LE(shownWidth, innerWidth);
  // The text has not scrolled: the caret stands behind the whole text.
  EXPECT_EQ(caretEnd - caretStart, shownWidth);
  // With the check that the text fits, this pins the stop to the last letter that had room: for an
  // inner width of 120 and an "i" of 3 pixels, the text must measure 118 to 120.
  EXPECT_GT(shownWidth + QFontMetrics(work.edit(105)->font()).horizontalAdvance(QLatin1Char('i')),
            innerWidth);
}

TEST(TemplateDialog, ATextWiderThanTheSpeedFieldIsShownWholeAndOnlyShrinks) {
  QWidget owner;
  TemplateDialog work(*dialogTemplate(kWorkTemplate), &owner);
  std::vector<std::string> buffers(5);
  // Far wider than the field. The border holds back typing only, so a stored text like this has to
  // appear uncut.
  buffers[4] = std::string(100, 'M');
  for (int i = 0; i < 5; ++i)
    work.bindText(101 + i, buffers[static_cast<std::size_t>(i)]);
  runDriven(work, [](TemplateDialog &d) {
    QLineEdit *speed = d.edit(105);
    EXPECT_EQ(speed->text().size(), 100);
    speed->setFocus();
    QTest::keyClick(speed, Qt::Key_End);
    QTest::keyClicks(speed, QStringLiteral("x"));
    EXPECT_EQ(speed->text().size(), 100);
    // Both results are still too wide, yet they must be accepted: a field that refused every text
    // beyond its border could never be shortened again.
    QTest::keyClick(speed, Qt::Key_Backspace);
    QTest::keyClick(speed, Qt::Key_Backspace);
    EXPECT_EQ(speed->text().size(), 98);
    // The field has just held 100 letters, so at 98 no limit on the count can be what refuses this
    // one; only the width is left.
    QTest::keyClicks(speed, QStringLiteral("M"));
    EXPECT_EQ(speed->text().size(), 98); // still wider than the field
    QTest::keyClick(speed, Qt::Key_Return);
  });
  // Being too wide does not keep Return from ending the dialog with OK, and the shortened text
  // comes back whole.
  EXPECT_EQ(buffers[4], std::string(98, 'M'));
}

} // namespace
} // namespace tavelor
