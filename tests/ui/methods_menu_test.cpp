// The Methods menu driven from the menu bar: inserting, deleting and selecting methods, with
// the entries, the check mark, the controls and the card after each operation.
#include "main_window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include <iterator>
#include <set>

#include "dialog_driver.h"
#include "modal_helpers.h"
#include "model/ids.h"
#include "resources/dialog_templates.h"

namespace tavelor::testing {
namespace {

using Labels = std::vector<std::string>;

class MethodsMenuTest : public MainWindowTest {
protected:
  // The method entries from the top down, as the popup shows them.
  Labels entries() {
    Labels texts;
    bool afterSeparator = false;
    for (QAction *a : menu().popup(QStringLiteral("&Methods"))->actions()) {
      if (a->isSeparator())
        afterSeparator = true;
      else if (afterSeparator)
        texts.push_back(a->text().toStdString());
    }
    return texts;
  }

  Labels checkedEntries() {
    Labels checked;
    for (int id = id::kMethodEntryLast; id <= id::kMethodEntryFirst; ++id)
      if (menu().action(id) != nullptr && menu().isChecked(id))
        checked.push_back(menu().text(id).toStdString());
    return checked;
  }

  void choose(int id) { menu().action(id)->trigger(); }

  // Chooses Insert or Delete and types `text` into the dialog, then OK (Enter) or Cancel.
  // Returns whether the dialog came up.
  bool typeIntoMethodDialog(int command, const QString &text, bool confirm = true) {
    auto ran = test::whenTemplateDialog([&](TemplateDialog &dialog) {
      QLineEdit *field = dialog.edit(101);
      EXPECT_TRUE(field->text().isEmpty());
      QTest::keyClicks(field, text);
      QTest::keyClick(field, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
    choose(command);
    return *ran;
  }

  void insert(const QString &name) { ASSERT_TRUE(typeIntoMethodDialog(id::kInsertMethod, name)); }

  std::string shownValve1() { return controls().valve1Edit->text().toStdString(); }
};

TEST_F(MethodsMenuTest, InsertAddsTheMethodOnScreenAtTheBottomAndSelectKeepsEdits) {
  start();
  EXPECT_EQ(entries(), Labels{"&0 - Standard"});
  EXPECT_EQ(checkedEntries(), Labels{"&0 - Standard"});

  insert(QStringLiteral("B"));
  insert(QStringLiteral("C"));
  EXPECT_EQ(entries(), (Labels{"&0 - Standard", "&1 - B", "&2 - C"}));
  EXPECT_EQ(checkedEntries(), Labels{"&2 - C"});

  // B, with an edit not yet stored, becomes a new method D.
  choose(methodEntryId(1));
  EXPECT_EQ(checkedEntries(), Labels{"&1 - B"});
  QTest::keyClicks(controls().valve1Edit, ",0.5");
  takeLog();
  insert(QStringLiteral("D"));
  EXPECT_EQ(entries(), (Labels{"&0 - Standard", "&1 - B", "&2 - C", "&3 - D"}));
  EXPECT_EQ(checkedEntries(), Labels{"&3 - D"});
  EXPECT_EQ(shownValve1(), "0.1,0.5");
  const MethodTable &table = controller->records().image.table;
  EXPECT_EQ(table.methods[2].valve1Text.view(), "0.1,0.5"); // B kept its edit
  EXPECT_EQ(table.methods[0].valve1Text.view(), "0.1,0.5");
  EXPECT_EQ(table.currentIndex, 0);
  EXPECT_FALSE(takeLog().empty()); // the schedule was prepared and written

  // Selecting the current method keeps its edit and draws the chart again.
  QTest::keyClicks(controls().valve2Edit, ",1");
  const int renders = window->canvas()->renderCount();
  choose(methodEntryId(0));
  EXPECT_EQ(controls().valve2Edit->text().toStdString(), "0.1,1");
  EXPECT_EQ(window->canvas()->renderCount(), renders + 1);
  EXPECT_EQ(checkedEntries(), Labels{"&3 - D"});

  // Cancel inserts nothing.
  EXPECT_TRUE(typeIntoMethodDialog(id::kInsertMethod, QStringLiteral("E"), false));
  EXPECT_EQ(entries().size(), 4u);
}

TEST_F(MethodsMenuTest, DeleteByTheVisibleNumberMovesTheMethodsBelowUp) {
  start();
  insert(QStringLiteral("B"));
  insert(QStringLiteral("C"));
  insert(QStringLiteral("D"));
  choose(methodEntryId(2)); // B
  QTest::keyClicks(controls().valve1Edit, ",0.7");
  QApplication::processEvents(); // the paints asked for so far
  const int renders = window->canvas()->renderCount();

  // D goes; slot 2 now holds the first method, which becomes current as it was stored.
  ASSERT_TRUE(typeIntoMethodDialog(id::kDeleteMethod, QStringLiteral("3")));
  EXPECT_EQ(entries(), (Labels{"&0 - Standard", "&1 - B", "&2 - C"}));
  EXPECT_EQ(checkedEntries(), Labels{"&0 - Standard"});
  EXPECT_EQ(controller->records().image.table.currentIndex, 2);
  EXPECT_EQ(shownValve1(), "0.1");
  EXPECT_EQ(window->canvas()->renderCount(), renders + 1); // the method on screen changed
  // B's edit was not lost with the delete of another method.
  choose(methodEntryId(1));
  EXPECT_EQ(shownValve1(), "0.1,0.7");

  // Deleting number 0 while the top method is current: the next one down is current.
  choose(methodEntryId(2));
  ASSERT_TRUE(typeIntoMethodDialog(id::kDeleteMethod, QStringLiteral(" 0")));
  EXPECT_EQ(entries(), (Labels{"&0 - B", "&1 - C"}));
  EXPECT_EQ(checkedEntries(), Labels{"&0 - B"});
  EXPECT_EQ(shownValve1(), "0.1,0.7");
}

TEST_F(MethodsMenuTest, RefusedDeletesChangeNothingAndOneMethodShowsNoDialog) {
  start();
  auto seen = test::whenModal([](QWidget *modal) { modal->close(); }, 3);
  choose(id::kDeleteMethod);
  for (int i = 0; i < 10; ++i)
    QApplication::processEvents(); // lets the watcher give up
  EXPECT_FALSE(*seen);

  insert(QStringLiteral("B"));
  insert(QStringLiteral("C"));
  QTest::keyClicks(controls().valve1Edit, ",2");
  takeLog();
  const struct {
    const char *text;
    bool confirm;
  } refused[] = {{"1 ", true}, {"x", true},   {"3", true}, {"-1", true},
                 {"", true},   {"1.0", true}, {"0", false}};
  for (const auto &r : refused) {
    SCOPED_TRACE(r.text);
    ASSERT_TRUE(typeIntoMethodDialog(id::kDeleteMethod, QString::fromLatin1(r.text), r.confirm));
    EXPECT_EQ(entries(), (Labels{"&0 - Standard", "&1 - B", "&2 - C"}));
    EXPECT_EQ(checkedEntries(), Labels{"&2 - C"});
    EXPECT_EQ(shownValve1(), "0.1,2");
    EXPECT_TRUE(takeLog().empty());
  }
}

TEST_F(MethodsMenuTest, TheTenthMethodIsTheLastAndAnEleventhIsRefusedWithAMessage) {
  start();
  for (int i = 1; i <= 9; ++i)
    insert(QStringLiteral("M%1").arg(i));
  ASSERT_EQ(entries().size(), 10u);
  EXPECT_EQ(entries().back(), "&9 - M9");
  EXPECT_EQ(checkedEntries(), Labels{"&9 - M9"});

  QString text, title, kind;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget *owner = nullptr;
  auto ran = test::whenModal([&](QWidget *modal) {
    kind = QString::fromLatin1(modal->metaObject()->className());
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      owner = box->parentWidget();
    }
    modal->close();
  });
  choose(id::kInsertMethod);
  ASSERT_TRUE(*ran);
  EXPECT_EQ(kind.toStdString(), "QMessageBox");
  EXPECT_EQ(text.toStdString(), "Too many methods");
  EXPECT_EQ(title.toStdString(), "Tavelor");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(owner, window.get());
  EXPECT_EQ(entries().size(), 10u);
  EXPECT_EQ(controller->records().image.table.lastIndex, 9);
}

// The style draws a box beside every checkable item: only the marked groups and the method
// entries may have one.
TEST_F(MethodsMenuTest, OnlyTheItemsThatCarryACheckMarkAreCheckable) {
  start();
  insert(QStringLiteral("Rinse"));
  std::set<int> checkable = {id::kRotatingStart,  id::kRotatingStop,  id::kLeftDirection,
                             id::kRightDirection, id::kOutputVoltage, id::kPumpSpeed,
                             id::kVolumePerMinute};
  for (int id = id::kMethodEntryLast; id <= id::kMethodEntryFirst; ++id)
    checkable.insert(id);
  const int all[] = {101, 102, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211,
                     301, 302, 303, 401, 402, 418, 419, 501, 502, 503, 504, 601, 602};
  int items = 0;
  for (int p = 0; menu().popup(p) != nullptr; ++p)
    for (QAction *a : menu().popup(p)->actions())
      items += a->isSeparator() ? 0 : 1;
  EXPECT_EQ(items, static_cast<int>(std::size(all)));
  for (int id : all) {
    ASSERT_NE(menu().action(id), nullptr) << id;
    EXPECT_EQ(menu().action(id)->isCheckable(), checkable.count(id) == 1) << id;
  }
  // Choosing an item without a mark leaves it without one.
  choose(id::kValve1Next);
  EXPECT_FALSE(menu().isChecked(id::kValve1Next));
  EXPECT_EQ(checkedEntries(), Labels{"&1 - Rinse"});
}

} // namespace
} // namespace tavelor::testing
