// The menu bar and the accelerator table: the resource tables and the menu built from them.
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

// ---------------------------------------------------------------- menu bar

// An item text with `blanks` blanks before its key name.
std::string keyed(const char *text, int blanks, const char *key) {
  // The blanks and the key name are part of the item text itself: "&Next speed" with 8 and "F9"
  // gives the name, eight blanks and F9. The count must not be negative, as the cast would turn it
  // into a huge size.
  return std::string(text) + std::string(static_cast<std::size_t>(blanks), ' ') + key;
}

// A separator has id 0 besides its empty text, and several separators share that id, so it cannot
// identify an item.
struct ExpectedItem {
  std::string text; // empty: separator
  int id;
};
// The title keeps its ampersand, because popup() finds a popup by the full title.
struct ExpectedPopup {
  const char *title;
  std::vector<ExpectedItem> items;
};

// Built once, on the first call, and handed out by reference. The command numbers are written out,
// so a number changed in menu1() shows up as a failure. Methods starts with a single entry, 419.
const std::vector<ExpectedPopup> &expectedMenu() {
  static const std::vector<ExpectedPopup> menu = {
      {"&File", {{"&Config write", 101}, {"&Exit", 102}}},
      {"&Work",
       {{"&Run", 201},
        {"&Stop", 202},
        {"&Working data", 203},
        {"", 0},
        {"Rotating s&tart", 204},
        {"Rotating st&op", 205},
        {"", 0},
        {"&Left direction", 206},
        {"Ri&ght direction", 207},
        {"", 0},
        {keyed("&Next speed", 8, "F9"), 208},
        {keyed("&Fast rotates", 7, "F10"), 209},
        {"", 0},
        {keyed("Valve &1 next", 6, "F11"), 210},
        {keyed("Valve &2 next", 6, "F12"), 211}}},
      {"&Options", {{"&Output voltage", 301}, {"&Pump speed", 302}, {"&Volume per minute", 303}}},
      {"&Methods", {{"&Insert method", 401}, {"&Delete method", 402}, {"", 0}, {"Item", 419}}},
      {"&Setup",
       {{"&Interface setup", 501},
        {"", 0},
        {"&Calibration", 502},
        {"", 0},
        {"S&tation...", 503},
        {"&Queue...", 504}}},
      {"&Help", {{keyed("&Help Index", 5, "F1"), 601}, {"&About...", 602}}},
  };
  return menu;
}

// Compares the expectation with both the definition table and the bar built from it, position by
// position, so a failure tells whether the table or CommandMenu differs.
TEST(Menu1, TableAndBuiltBarHoldTheExactItems) {
  const std::vector<MenuPopupDef> &defs = menu1();
  QMenuBar bar;
  CommandMenu menu(&bar, defs, nullptr);
  const std::vector<ExpectedPopup> &expected = expectedMenu();
  // The loops index the lists with shared counters, so unequal sizes must end the test here; an
  // EXPECT would let it read past the end of the shorter one.
  ASSERT_EQ(defs.size(), expected.size());
  ASSERT_EQ(bar.actions().size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t p = 0; p < expected.size(); ++p) {
    SCOPED_TRACE(expected[p].title);
    EXPECT_STREQ(defs[p].title, expected[p].title);
    QMenu *popup = menu.popup(static_cast<int>(p));
    ASSERT_NE(popup, nullptr);
    // Lookup by position and lookup by title must reach the same popup.
    EXPECT_EQ(popup, menu.popup(QString::fromLatin1(expected[p].title)));
    EXPECT_EQ(popup->title().toStdString(), expected[p].title);
    const QList<QAction *> actions = popup->actions();
    ASSERT_EQ(defs[p].items.size(), expected[p].items.size());
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected[p].items.size()));
    for (std::size_t i = 0; i < expected[p].items.size(); ++i) {
      const ExpectedItem &want = expected[p].items[i];
      const MenuItemDef &def = defs[p].items[i];
      QAction *a = actions[static_cast<qsizetype>(i)];
      EXPECT_EQ(def.id, want.id);
      // A separator is done after these two checks: its text is null, and the checks below would
      // build a std::string from it.
      if (want.text.empty()) {
        EXPECT_EQ(def.text, nullptr);
        EXPECT_TRUE(a->isSeparator());
        continue;
      }
      // Has to stop the test on null, since the next line builds a std::string from the pointer.
      ASSERT_NE(def.text, nullptr);
      EXPECT_EQ(std::string(def.text), want.text);
      EXPECT_EQ(a, menu.action(want.id));
      EXPECT_EQ(a->text().toStdString(), want.text);
      EXPECT_FALSE(a->isChecked()) << want.text; // which may carry a mark: methods_menu_test
      EXPECT_TRUE(a->isEnabled());
    }
  }
  // Positions run from 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(menu.popup(6), nullptr);
  // The title has to match with its ampersand: "&Help" is found, "Help" is not.
  EXPECT_EQ(menu.popup(QStringLiteral("Help")), nullptr);
}

// Entries are compared by position, so their order is fixed as well. Two keys lead to command 202:
// Ctrl+S and Escape.
TEST(MainAccel, EntriesAndCommands) {
  struct Entry {
    int key;
    bool ctrl;
    int command;
  };
  const std::vector<Entry> expected = {
      {Qt::Key_F9, false, 208},     {Qt::Key_F10, false, 209}, {Qt::Key_F11, false, 210},
      {Qt::Key_F12, false, 211},    {Qt::Key_R, true, 201},    {Qt::Key_S, true, 202},
      {Qt::Key_Escape, false, 202}, {Qt::Key_F1, false, 601},
  };
  const std::vector<AcceleratorDef> &table = mainAccel();
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].key, expected[i].key) << i;
    EXPECT_EQ(table[i].ctrl, expected[i].ctrl) << i;
    EXPECT_EQ(table[i].command, expected[i].command) << i;
  }
}

class CommandMenuTest : public ::testing::Test {
protected:
  // Records each command together with the check mark its item has at that moment. The signal
  // arrives inside trigger(), so a test can read both lists straight after it.
  CommandMenuTest() : menu(&bar, menu1(), nullptr) {
    QObject::connect(&menu, &CommandMenu::command, [this](int id) {
      commands.push_back(id);
      checkedWhenHandled.push_back(menu.isChecked(id));
    });
  }

  // Turns the actions of the popup back into command numbers by asking the menu for each candidate
  // id. An action that matches none stays 0, which is how the separator appears; an id absent from
  // the menu gives null and matches nothing.
  std::vector<int> methodIds() const {
    std::vector<int> ids;
    for (QAction *a : menu.popup(QStringLiteral("&Methods"))->actions()) {
      int id = 0;
      for (int candidate : {401, 402, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419})
        if (menu.action(candidate) == a)
          id = candidate;
      ids.push_back(id);
    }
    return ids;
  }

  // Must stay above menu: members are built in the order of declaration, and the constructor
  // passes the address of bar to menu.
  QMenuBar bar;
  CommandMenu menu;
  std::vector<int> commands;
  std::vector<bool> checkedWhenHandled;
};

// insertBefore() takes the new id first, then the anchor. 418 goes above 419 and 417 above 418, so
// the popup reads 417, 418, 419 from the top down.
TEST_F(CommandMenuTest, InsertBeforePutsTheItemDirectlyAboveInTheSamePopup) {
  EXPECT_TRUE(menu.insertBefore(418, 419, QStringLiteral("1 second")));
  EXPECT_TRUE(menu.insertBefore(417, 418, QStringLiteral("2 third")));
  EXPECT_EQ(methodIds(), (std::vector<int>{401, 402, 0, 417, 418, 419}));
  EXPECT_EQ(menu.text(417), QStringLiteral("2 third"));
  EXPECT_TRUE(menu.action(417)->isCheckable());

  // Unknown anchor or a taken id change nothing.
  EXPECT_FALSE(menu.insertBefore(416, 999, QStringLiteral("x")));
  EXPECT_FALSE(menu.insertBefore(418, 419, QStringLiteral("again")));
  EXPECT_EQ(menu.action(416), nullptr);
  EXPECT_EQ(menu.text(418), QStringLiteral("1 second"));

  // An inserted item reports its own id through the same signal as the items from the table.
  menu.action(417)->trigger();
  EXPECT_EQ(commands, std::vector<int>{417});

  menu.remove(418);
  // Removing an id that is not in the menu is allowed and leaves the other items alone.
  menu.remove(999);
  EXPECT_EQ(menu.action(418), nullptr);
  EXPECT_EQ(methodIds(), (std::vector<int>{401, 402, 0, 417, 419}));
  menu.setText(419, QStringLiteral("0 Standard"));
  EXPECT_EQ(menu.text(419), QStringLiteral("0 Standard"));
  EXPECT_TRUE(menu.text(418).isEmpty());
}

TEST_F(CommandMenuTest, ChoosingAnItemLeavesItsCheckMarkToTheHandler) {
  menu.setChecked(206, true);
  menu.action(206)->trigger(); // checked item chosen
  menu.action(207)->trigger(); // unchecked item chosen
  EXPECT_EQ(commands, (std::vector<int>{206, 207}));
  // A checkable QAction flips its own mark when triggered. The recorded true and false show the
  // marks as they were before the choice; with the flip left in place they would be false and
  // true.
  EXPECT_EQ(checkedWhenHandled, (std::vector<bool>{true, false}));
  EXPECT_TRUE(menu.isChecked(206));
  EXPECT_FALSE(menu.isChecked(207));

  // A handler that sets the marks has the last word.
  QObject::connect(&menu, &CommandMenu::command, [this](int id) {
    // Runs after the recorder of the fixture, because slots are called in the order of their
    // connection. It sets both marks from the id received, so choosing 207 clears 206.
    menu.setChecked(206, id == 206);
    menu.setChecked(207, id == 207);
  });
  menu.action(207)->trigger();
  EXPECT_FALSE(menu.isChecked(206));
  EXPECT_TRUE(menu.isChecked(207));
  // With 206 already clear, this leaves both directions unmarked, which the menu accepts.
  menu.setChecked(207, false);
  EXPECT_FALSE(menu.isChecked(207));
  // An unknown id counts as not checked.
  EXPECT_FALSE(menu.isChecked(999));
}

} // namespace
} // namespace tavelor
