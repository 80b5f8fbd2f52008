// The window toolkit layer: resource tables, menu, controls, radio groups, edit fields,
// accelerators and message boxes, driven as a user or the main window drives them.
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

#include "model/ids.h"
#include "modal_helpers.h"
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
  // The count is cast to an unsigned size, so it must not be negative. For example, keyed("&Next
  // speed", 8, "F9") gives the label, eight blanks and F9.
  return std::string(text) + std::string(static_cast<std::size_t>(blanks), ' ') + key;
}

// One line of a popup as the test wants it. Separators have an empty text here and the id 0, while
// the table under test marks them with a null text.
struct ExpectedItem {
  std::string text; // empty: separator
  int id;
};
struct ExpectedPopup {
  const char *title;
  std::vector<ExpectedItem> items;
};

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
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
      {"&Setup", {{"&Interface setup", 501}, {"", 0}, {"&Calibration", 502}}},
      {"&Help", {{keyed("&Help Index", 5, "F1"), 601}, {"&About...", 602}}},
  };
  return menu;
}

// Each entry is checked twice, once in the resource table and once in the menu bar built from it,
// so a failure tells whether the table or the building went wrong.
TEST(Menu1, TableAndBuiltBarHoldTheExactItems) {
  const std::vector<MenuPopupDef> &defs = menu1();
  QMenuBar bar;
  CommandMenu menu(&bar, defs, nullptr);
  const std::vector<ExpectedPopup> &expected = expectedMenu();
  // The sizes are asserted before the loops because the expected list drives the indexes into the
  // table and the bar.
  ASSERT_EQ(defs.size(), expected.size());
  ASSERT_EQ(bar.actions().size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t p = 0; p < expected.size(); ++p) {
    SCOPED_TRACE(expected[p].title);
    EXPECT_STREQ(defs[p].title, expected[p].title);
    QMenu *popup = menu.popup(static_cast<int>(p));
    ASSERT_NE(popup, nullptr);
    // A popup can be looked up by position or by title, and both ways must lead to the same
    // object. The title includes its ampersand, which is why plain "Help" finds nothing at the end
    // of the test.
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
      // A separator has no text or command to compare, so the remaining checks are skipped for it.
      if (want.text.empty()) {
        EXPECT_EQ(def.text, nullptr);
        EXPECT_TRUE(a->isSeparator());
        continue;
      }
      ASSERT_NE(def.text, nullptr);
      EXPECT_EQ(std::string(def.text), want.text);
      EXPECT_EQ(a, menu.action(want.id));
      EXPECT_EQ(a->text().toStdString(), want.text);
      EXPECT_FALSE(a->isChecked()) << want.text; // which may carry a mark: methods_menu_test
      EXPECT_TRUE(a->isEnabled());
    }
  }
  // There are six popups with positions 0 to 5, so 6 is the first position out of range.
  EXPECT_EQ(menu.popup(6), nullptr);
  EXPECT_EQ(menu.popup(QStringLiteral("Help")), nullptr);
}

// Entries are compared by position, so reordering the table fails this test even if the same keys
// remain. Command 202 is listed twice, for Ctrl+S and for Escape.
TEST(MainAccel, EntriesAndCommands) {
  struct Entry {
    int key;
    bool ctrl;
    int command;
  };
  const std::vector<Entry> expected = {
      {Qt::Key_F9, false, 208}, {Qt::Key_F10, false, 209},   {Qt::Key_F11, false, 210},
      {Qt::Key_F12, false, 211}, {Qt::Key_R, true, 201},     {Qt::Key_S, true, 202},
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

// Builds the real menu on a bar of its own and records each command together with the check mark
// its item had at the moment the handler ran.
class CommandMenuTest : public ::testing::Test {
protected:
  // The menu is given a pointer to the bar, so bar has to stay declared before menu: members are
  // built in that order and destroyed in reverse.
  CommandMenuTest() : menu(&bar, menu1(), nullptr) {
    QObject::connect(&menu, &CommandMenu::command, [this](int id) {
      commands.push_back(id);
      checkedWhenHandled.push_back(menu.isChecked(id));
    });
  }

  // Lists the Methods popup from top to bottom as ids. An action is identified by asking the menu
  // for each candidate id in turn; what matches none, such as the separator, stays 0. An id
  // outside the candidate list would therefore also show up as 0.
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

  QMenuBar bar;
  CommandMenu menu;
  std::vector<int> commands;
  std::vector<bool> checkedWhenHandled;
};

TEST_F(CommandMenuTest, InsertBeforePutsTheItemDirectlyAboveInTheSamePopup) {
  // The arguments are the new id, the id of the item to go above, and the text. From 401, 402,
  // separator, 419 the first call puts 418 above 419 and the second puts 417 above 418.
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

  // An item added at run time reports its id through the same signal as those from the table.
  menu.action(417)->trigger();
  EXPECT_EQ(commands, std::vector<int>{417});

  menu.remove(418);
  // Removing an id that is not in the menu does nothing, as the list below shows.
  menu.remove(999);
  EXPECT_EQ(menu.action(418), nullptr);
  EXPECT_EQ(methodIds(), (std::vector<int>{401, 402, 0, 417, 419}));
  menu.setText(419, QStringLiteral("0 Standard"));
  EXPECT_EQ(menu.text(419), QStringLiteral("0 Standard"));
  // Asking for the text of a removed item gives an empty string and no failure.
  EXPECT_TRUE(menu.text(418).isEmpty());
}

TEST_F(CommandMenuTest, ChoosingAnItemLeavesItsCheckMarkToTheHandler) {
  // Item 206 starts with a mark and 207 without one, so both directions of an unwanted toggle
  // would be seen. QAction flips a checkable action by itself when it is triggered; the menu must
  // have undone that before the handler reads the mark.
  menu.setChecked(206, true);
  menu.action(206)->trigger(); // checked item chosen
  menu.action(207)->trigger(); // unchecked item chosen
  EXPECT_EQ(commands, (std::vector<int>{206, 207}));
  EXPECT_EQ(checkedWhenHandled, (std::vector<bool>{true, false}));
  EXPECT_TRUE(menu.isChecked(206));
  EXPECT_FALSE(menu.isChecked(207));

  // A handler that sets the marks has the last word.
  QObject::connect(&menu, &CommandMenu::command, [this](int id) {
    menu.setChecked(206, id == 206);
    menu.setChecked(207, id == 207);
  });
  menu.action(207)->trigger();
  EXPECT_FALSE(menu.isChecked(206));
  EXPECT_TRUE(menu.isChecked(207));
  menu.setChecked(207, false);
  EXPECT_FALSE(menu.isChecked(207));
  // An unknown id counts as unchecked.
  EXPECT_FALSE(menu.isChecked(999));
}

// ---------------------------------------------------------------- controls

enum class Kind { kStatic, kButton, kGroup, kRadio, kEdit, kMultiEdit };

// Sorts a widget by the first class it can be cast to. Whatever passes all the casts has to be a
// QLabel; if it is not, the expectation records a failure, but the function still returns kStatic
// and the test goes on.
Kind kindOf(QWidget *w) {
  if (qobject_cast<DescriptionEdit *>(w))
    return Kind::kMultiEdit;
  if (qobject_cast<CommandLineEdit *>(w))
    return Kind::kEdit;
  if (qobject_cast<QRadioButton *>(w))
    return Kind::kRadio;
  if (qobject_cast<QPushButton *>(w))
    return Kind::kButton;
  if (qobject_cast<QGroupBox *>(w))
    return Kind::kGroup;
  EXPECT_NE(qobject_cast<QLabel *>(w), nullptr);
  return Kind::kStatic;
}

// Returns the text a control shows, wherever its class keeps it; the QAbstractButton cast covers
// push buttons and radios together. The last cast is not checked, so a widget of any other class
// would lead to a null pointer.
QString captionOf(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w))
    return b->text();
  if (auto *g = qobject_cast<QGroupBox *>(w))
    return g->title();
  if (auto *l = qobject_cast<QLabel *>(w))
    return l->text();
  if (auto *e = qobject_cast<QLineEdit *>(w))
    return e->text();
  return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
}

// The id -1 marks a control that has none and can be reached only by its position. The coordinates
// are relative to the client area.
struct ExpectedControl {
  Kind kind;
  int id;
  const char *caption;
  int x, y, w, h;
};

// On an 800 pixel wide screen.
const ExpectedControl kControls800[] = {
    {Kind::kStatic, 900, "", 10, 3, 600, 18},
    {Kind::kButton, 201, "&Run", 0, 22, 81, 25},
    {Kind::kButton, 202, "&Stop", 80, 22, 81, 25},
    {Kind::kGroup, -1, "Pump", 10, 50, 260, 95},
    {Kind::kGroup, 951, "", 20, 84, 85, 55},
    {Kind::kStatic, -1, "Rotating", 20, 72, 80, 18},
    {Kind::kRadio, 204, "Start", 30, 95, 60, 20},
    {Kind::kRadio, 205, "Stop", 30, 115, 60, 20},
    {Kind::kGroup, 950, "", 110, 84, 85, 55},
    {Kind::kStatic, -1, "Direction", 110, 72, 80, 18},
    {Kind::kRadio, 206, "Left", 120, 95, 60, 20},
    {Kind::kRadio, 207, "Right", 120, 115, 60, 20},
    {Kind::kStatic, -1, "Speed", 200, 72, 60, 18},
    {Kind::kButton, 208, "Next", 200, 92, 60, 20},
    {Kind::kButton, 209, ">>", 200, 119, 61, 20},
    {Kind::kGroup, -1, "Valves", 280, 50, 140, 95},
    {Kind::kStatic, -1, "Valve 1", 290, 85, 60, 18},
    {Kind::kStatic, -1, "Valve 2", 290, 115, 60, 18},
    {Kind::kButton, 210, "Next", 350, 80, 61, 25},
    {Kind::kButton, 211, "Next", 350, 110, 61, 25},
    {Kind::kGroup, -1, "Working", 10, 150, 410, 152},
    {Kind::kStatic, -1, "Time of cycle [min]", 20, 170, 140, 18},
    {Kind::kEdit, 962, "", 160, 167, 60, 24},
    {Kind::kStatic, -1, "Valve 1", 20, 197, 60, 18},
    {Kind::kEdit, 963, "", 80, 193, 330, 24},
    {Kind::kStatic, -1, "Valve 2", 20, 223, 60, 18},
    {Kind::kEdit, 964, "", 80, 219, 330, 24},
    {Kind::kStatic, -1, "Pump", 20, 249, 60, 18},
    {Kind::kEdit, 966, "", 80, 245, 330, 24},
    {Kind::kStatic, -1, "Speed", 20, 275, 60, 18},
    {Kind::kEdit, 965, "", 80, 271, 330, 24},
    {Kind::kStatic, -1, "Current time:", 240, 170, 120, 18},
    {Kind::kStatic, 968, "", 340, 170, 70, 18},
    {Kind::kStatic, -1, "Description", 435, 60, 80, 18},
    {Kind::kMultiEdit, 967, "", 435, 82, 350, 220},
};

class MainControlsTest : public ::testing::Test {
protected:
  // The screen width is an argument of its own and is not taken from the client widget, which gets
  // its size only afterwards.
  MainControlsTest() : controls(&client, 800) {
    client.resize(800, 600);
    QObject::connect(&controls, &MainControls::command, [this](int id) { commands.push_back(id); });
  }

  QWidget client;
  MainControls controls;
  std::vector<int> commands;
};

// The position in the table is the creation order, so moving a control in the resources has to be
// matched by moving its row.
TEST_F(MainControlsTest, CreationOrderIdsCaptionsAndGeometry) {
  ASSERT_EQ(controls.count(), 35);
  for (int i = 0; i < 35; ++i) {
    const ExpectedControl &want = kControls800[i];
    SCOPED_TRACE(testing::Message() << "control #" << (i + 1) << " id " << want.id);
    QWidget *w = controls.control(i);
    ASSERT_NE(w, nullptr);
    // Radios and edit fields are children of the client area too, not of the group box drawn
    // around them, so every geometry in the table uses the same origin.
    EXPECT_EQ(w->parentWidget(), &client);
    EXPECT_EQ(kindOf(w), want.kind);
    EXPECT_EQ(captionOf(w).toStdString(), want.caption);
    EXPECT_EQ(w->geometry(), QRect(want.x, want.y, want.w, want.h));
    // The client is never shown here, so isVisible() would be false for all controls. isHidden()
    // tells only whether a control itself was hidden.
    EXPECT_FALSE(w->isHidden());
    if (want.id != -1) {
      EXPECT_EQ(controls.byId(want.id), w);
    }
  }
  EXPECT_EQ(controls.control(35), nullptr);
  EXPECT_EQ(controls.control(-1), nullptr);
  // Many controls have the id -1, so looking it up must find none of them.
  EXPECT_EQ(controls.byId(-1), nullptr);
  // 203 is a command of the menu without a control in the window.
  EXPECT_EQ(controls.byId(203), nullptr);
}

TEST_F(MainControlsTest, NamedControlsRadioGroupsAndButtons) {
  const std::pair<QWidget *, int> named[] = {
      {controls.statusText, 900},       {controls.currentTimeText, 968},
      {controls.runButton, 201},        {controls.stopButton, 202},
      {controls.nextSpeedButton, 208},  {controls.fastButton, 209},
      {controls.valve1NextButton, 210}, {controls.valve2NextButton, 211},
      {controls.rotationGroup, 951},    {controls.directionGroup, 950},
      {controls.cycleEdit, 962},        {controls.valve1Edit, 963},
      {controls.valve2Edit, 964},       {controls.pumpEdit, 966},
      {controls.speedEdit, 965},        {controls.descriptionEdit, 967},
  };
  // Ties each named member to the widget found by id, so that a pointer assigned to the wrong
  // control is noticed.
  for (const auto &[member, id] : named)
    EXPECT_EQ(member, controls.byId(id)) << id;

  const std::pair<RadioGroup *, int> radios[] = {{controls.rotationGroup, 204},
                                                 {controls.rotationGroup, 205},
                                                 {controls.directionGroup, 206},
                                                 {controls.directionGroup, 207}};
  for (const auto &[group, id] : radios) {
    EXPECT_EQ(group->radio(id), controls.byId(id)) << id;
    EXPECT_FALSE(group->radio(id)->isChecked()) << id;
  }
  // A group knows only its own radios: 206 belongs to the direction group, so the rotation group
  // returns null for it.
  EXPECT_EQ(controls.rotationGroup->radio(206), nullptr);

  for (int id : {201, 202, 208, 209, 210, 211}) {
    auto *b = qobject_cast<QPushButton *>(controls.byId(id));
    EXPECT_FALSE(b->isDefault()) << id;
    EXPECT_FALSE(b->autoDefault()) << id;
  }
}

TEST_F(MainControlsTest, DescriptionReachesFifteenPixelsShortOfTheScreenEdge) {
  // The field starts at x 435 and keeps 15 pixels free on the right, so its width is the screen
  // width less 450: 800 gives 350 and 1024 gives 574. At 450 nothing is left, and 300 would give
  // -150, which is held at 0.
  const std::pair<int, int> widths[] = {{640, 190}, {800, 350}, {1024, 574}, {450, 0}, {300, 0}};
  for (const auto &[screen, width] : widths) {
    QWidget area;
    MainControls c(&area, screen);
    EXPECT_EQ(c.descriptionEdit->geometry(), QRect(435, 82, width, 220)) << screen;
  }
}

// The limit is 100 characters, so the last of the 101 keys must be dropped without disturbing the
// text before it.
TEST_F(MainControlsTest, EveryEditFieldRefusesThe101stTypedCharacter) {
  const QString typed(101, u'7');
  for (int id : {962, 963, 964, 965, 966}) {
    auto *edit = qobject_cast<QLineEdit *>(controls.byId(id));
    QTest::keyClicks(edit, typed);
    EXPECT_EQ(edit->text(), QString(100, u'7')) << id;
  }
  // The description is not a QLineEdit, so it is read through its record text.
  QTest::keyClicks(controls.descriptionEdit, typed);
  EXPECT_EQ(controls.descriptionEdit->recordText(), std::string(100, '7'));
}

// The commands are cleared after each action and compared as a whole list, so a second
// notification fails the test as much as a missing one.
TEST_F(MainControlsTest, EveryNotificationComesOutAsItsControlsCommand) {
  client.show();
  for (int id : {201, 202, 208, 209, 210, 211}) {
    QTest::mouseClick(controls.byId(id), Qt::LeftButton);
    EXPECT_EQ(commands, std::vector<int>{id});
    commands.clear();
  }
  // A radio reports the id of its group, not its own: clicking 204 or 205 gives 951. The click on
  // 205 also clears 204, and still only one command may come out.
  const std::pair<int, int> radios[] = {{204, 951}, {205, 951}, {206, 950}, {207, 950}};
  for (const auto &[radio, group] : radios) {
    QTest::mouseClick(controls.byId(radio), Qt::LeftButton);
    EXPECT_EQ(commands, std::vector<int>{group}) << radio;
    commands.clear();
  }
  for (int id : {962, 963, 964, 965, 966, 967}) {
    QTest::keyClick(controls.byId(id), Qt::Key_5);
    EXPECT_EQ(commands, std::vector<int>{id});
    commands.clear();
  }
}

// ---------------------------------------------------------------- radio groups

class RadioGroupTest : public ::testing::Test {
protected:
  // What a handler saw during one report: the group id and the state of both radios at that
  // moment.
  struct Report {
    int group;
    bool start;
    bool stop;
    // Lets whole lists of reports be compared with ==.
    bool operator==(const Report &) const = default;
  };

  RadioGroupTest() {
    start->setGeometry(10, 10, 60, 20);
    stop->setGeometry(10, 30, 60, 20);
    group.addRadio(start, 204);
    group.addRadio(stop, 205);
    // The state is read inside the handler, as the window's group actions read it.
    QObject::connect(&group, &RadioGroup::groupCommand, [this](int id) {
      reports.push_back({id, start->isChecked(), stop->isChecked()});
    });
    host.show();
  }

  QWidget host;
  // The group is constructed on host, so host has to be declared first.
  RadioGroup group{951, &host};
  // Both radios belong to host, which deletes them; the fixture must not.
  QRadioButton *start = new QRadioButton(QStringLiteral("Start"), &host);
  QRadioButton *stop = new QRadioButton(QStringLiteral("Stop"), &host);
  std::vector<Report> reports;
};

// The steps build on each other, starting with both radios clear. After 204 and 205 have been
// checked in turn both are on, since a change made by the program does not clear the partner.
TEST_F(RadioGroupTest, ProgramChangesReportOnceEachInsideTheCall) {
  struct Step {
    int radio;
    bool checked;
    Report seen;
  };
  const Step steps[] = {
      {205, false, {951, false, false}}, // clearing a clear radio still reports
      {204, true, {951, true, false}},
      {204, true, {951, true, false}}, // and so does checking a checked one
      {205, true, {951, true, true}},  // the program may check both
      {204, false, {951, false, true}},
  };
  for (const Step &s : steps) {
    const std::size_t before = reports.size();
    group.setRadioChecked(s.radio, s.checked);
    // The count is taken around a single call, so the report must have come before setRadioChecked
    // returned, not later from the event loop.
    ASSERT_EQ(reports.size(), before + 1) << s.radio;
    EXPECT_EQ(reports.back(), s.seen) << s.radio << " " << s.checked;
  }
  // Radio 206 was never added to this group, so the call changes and reports nothing.
  group.setRadioChecked(206, true);
  EXPECT_EQ(reports.size(), std::size(steps));
}

TEST_F(RadioGroupTest, AClickChecksTheRadioClearsItsPartnerAndReportsOnce) {
  // Checking by program reports as well, so the list is emptied before the clicks are counted.
  group.setRadioChecked(204, true);
  reports.clear();

  QTest::mouseClick(stop, Qt::LeftButton);
  // Two radios change, but there is one report, and it comes when both are already in their final
  // state. A report between the two changes would show both radios on or both off.
  EXPECT_EQ(reports, (std::vector<Report>{{951, false, true}}));

  QTest::mouseClick(stop, Qt::LeftButton); // already checked
  EXPECT_EQ(reports, (std::vector<Report>{{951, false, true}, {951, false, true}}));
  EXPECT_TRUE(stop->isChecked());
  EXPECT_FALSE(start->isChecked());
  // Qt's own exclusion among sibling radios has to stay off. It would clear the partner on a
  // change by the program too, and both could never be checked at once.
  EXPECT_FALSE(start->autoExclusive());
}

TEST_F(RadioGroupTest, AHandlerMayChangeTheRadiosAgainNested) {
  // As the Run action does: clearing one radio of the pair, then checking the other, each
  // change running the handler before the next.
  std::vector<int> order;
  // Connected after the fixture's handler, so it runs second and the report of the current change
  // is already in the list.
  QObject::connect(&group, &RadioGroup::groupCommand, [&](int) {
    order.push_back(static_cast<int>(reports.size()));
    // Only the first report starts another change; without this test the handler would call itself
    // without end.
    if (reports.size() == 1)
      group.setRadioChecked(204, true);
  });
  group.setRadioChecked(205, false);
  EXPECT_EQ(reports, (std::vector<Report>{{951, false, false}, {951, true, false}}));
  // The outer report makes the size 1, and the nested call adds the second one and runs this
  // handler to its end with size 2.
  EXPECT_EQ(order, (std::vector<int>{1, 2})); // the nested report came before the outer returned
}

// ---------------------------------------------------------------- description

TEST(DescriptionEditTest, RecordTextHasCrLfForEveryLineBreak) {
  // The text as given to the field and the text expected back from it.
  struct Case {
    std::string in;
    std::string record;
  };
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
  for (const Case &c : cases) {
    edit.setRecordText(c.in);
    EXPECT_EQ(edit.recordText(), c.record) << c.in;
    // The length counts the record's bytes, so a line break adds two: "a\nb" goes in with three
    // characters and has the length 4.
    EXPECT_EQ(edit.recordLength(), static_cast<int>(c.record.size())) << c.in;
    // Text set by the program does not count as an edit by the user.
    EXPECT_FALSE(edit.isModified());
  }
  edit.setRecordText("a\r\nb");
  // Inside the widget a line break is a single \n; the pair exists only in the record text.
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("a\nb"));
}

// The limit of 100 is counted in record bytes. After 99 characters a break would end at 101, so it
// is dropped whole together with the z behind it. After 98 the break ends exactly at 100 and only
// the z is lost.
TEST(DescriptionEditTest, ProgramTextIsCutAtTheLimitNeverInsideALineBreak) {
  DescriptionEdit edit(967);
  edit.setRecordText(std::string(120, 'x'));
  EXPECT_EQ(edit.recordText(), std::string(100, 'x'));
  edit.setRecordText(std::string(99, 'x') + "\r\nz");
  EXPECT_EQ(edit.recordText(), std::string(99, 'x'));
  edit.setRecordText(std::string(98, 'x') + "\nz");
  EXPECT_EQ(edit.recordText(), std::string(98, 'x') + "\r\n");
}

TEST(DescriptionEditTest, TypingCountsALineBreakAsTwoAgainstTheLimit) {
  DescriptionEdit edit(967);
  QTest::keyClicks(&edit, QString(98, u'a'));
  // 98 characters and the two bytes of the break fill the field, so the B typed next is refused
  // and the length stays 100.
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.recordText(), std::string(98, 'a') + "\r\n");
  EXPECT_TRUE(edit.isModified());
  QTest::keyClick(&edit, Qt::Key_B);
  EXPECT_EQ(edit.recordLength(), 100);

  // Now 99 characters leave one byte free: neither kind of Return fits, but a single letter still
  // does.
  edit.setRecordText(std::string(99, 'a'));
  edit.moveCursor(QTextCursor::End);
  QTest::keyClick(&edit, Qt::Key_Return); // needs two, one is left
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(edit.recordText(), std::string(99, 'a'));
  QTest::keyClick(&edit, Qt::Key_B);
  EXPECT_EQ(edit.recordText(), std::string(99, 'a') + "b");

  // A full field still takes a replacement for its selection.
  edit.selectAll();
  // The selection is counted as free room: the 100 characters go and one comes in. A check of the
  // length before the key alone would refuse it.
  QTest::keyClick(&edit, Qt::Key_C);
  EXPECT_EQ(edit.recordText(), "c");
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(edit.recordText(), "c\r\n"); // a real line break, not a soft one
}

TEST(DescriptionEditTest, PastingIsCutToWhatTheLimitLeaves) {
  // The field's content, the pasted text and the expected record.
  struct Case {
    std::string before;
    QString pasted;
    std::string after;
  };
  const Case cases[] = {
      {std::string(90, 'a'), QStringLiteral("0123456789ABC"), std::string(90, 'a') + "0123456789"},
      {std::string(97, 'a'), QStringLiteral("x\r\ny"), std::string(97, 'a') + "x\r\n"},
      {std::string(98, 'a'), QStringLiteral("x\ny"), std::string(98, 'a') + "x"},
      {"", QStringLiteral("l1\rl2\r\nl3"), "l1\r\nl2\r\nl3"},
  };
  for (const Case &c : cases) {
    // A new field for each case, so no earlier text or undo state carries over.
    DescriptionEdit edit(967);
    edit.setRecordText(c.before);
    edit.moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(c.pasted);
    edit.paste();
    // Pasting stops at the first piece that does not fit. With 98 characters the x makes 99, the
    // break needs two bytes, and the y behind it is left out although it would still fit. With 97
    // the x and the break reach 100 exactly.
    EXPECT_EQ(edit.recordText(), c.after) << c.before.size();
  }
}

// Notification and the modified flag are separate: text set by the program notifies but leaves the
// flag clear, while a typed character does both.
TEST(CommandLineEditTest, ModifiedOnlyByTheUserAndEveryChangeNotifies) {
  CommandLineEdit edit(963);
  std::vector<int> notes;
  QObject::connect(&edit, &CommandLineEdit::notify, [&](int id) { notes.push_back(id); });
  edit.setRecordText("1,2");
  EXPECT_EQ(notes, std::vector<int>{963});
  EXPECT_FALSE(edit.isModified());
  QTest::keyClick(&edit, Qt::Key_3);
  EXPECT_TRUE(edit.isModified());
  EXPECT_EQ(edit.recordText(), "1,23");
  EXPECT_EQ(notes.size(), 2u);
  // The flag is cleared again so that the arrow key is tested from a known state.
  edit.setModified(false);
  QTest::keyClick(&edit, Qt::Key_Left); // moves the caret, changes nothing
  EXPECT_FALSE(edit.isModified());
  EXPECT_EQ(notes.size(), 2u);
}

// ---------------------------------------------------------------- keyboard

class AcceleratorTest : public ::testing::Test {
protected:
  // The window has to be shown and active before the tests run, because a widget of an inactive
  // window does not report hasFocus().
  AcceleratorTest() : controls(&window, 800), filter(&window, mainAccel()) {
    window.resize(800, 600);
    QObject::connect(&filter, &AcceleratorFilter::command, [this](int id) { commands.push_back(id); });
    window.show();
    QApplication::setActiveWindow(&window);
  }

  // Checks that the focus really arrived; otherwise a test that expects it to stay put would fail
  // for the wrong reason.
  void focus(QWidget *w) {
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w->hasFocus());
  }

  QWidget window;
  MainControls controls;
  AcceleratorFilter filter;
  std::vector<int> commands;
};

// The modifiers must match exactly: F9 with Shift, Ctrl+S with Shift and Escape with Alt are no
// accelerators, and a plain R is an ordinary character.
TEST_F(AcceleratorTest, TableKeysBecomeCommandsAndGoNoFurther) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int command; // 0: no accelerator
  };
  const Case cases[] = {
      {Qt::Key_F9, Qt::NoModifier, 208},       {Qt::Key_F10, Qt::NoModifier, 209},
      {Qt::Key_F11, Qt::NoModifier, 210},      {Qt::Key_F12, Qt::NoModifier, 211},
      {Qt::Key_R, Qt::ControlModifier, 201},   {Qt::Key_S, Qt::ControlModifier, 202},
      {Qt::Key_Escape, Qt::NoModifier, 202},   {Qt::Key_F1, Qt::NoModifier, 601},
      {Qt::Key_F9, Qt::ShiftModifier, 0},      {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {Qt::Key_Escape, Qt::AltModifier, 0},    {Qt::Key_R, Qt::NoModifier, 0},
  };
  focus(controls.cycleEdit);
  for (const Case &c : cases) {
    commands.clear();
    QTest::keyClick(controls.cycleEdit, c.key, c.mods);
    // Command 0 stands for an empty list, so these keys must produce nothing at all.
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
    // Each target gets Escape and then F9, so the order 202, 208 also shows that neither key was
    // handled twice.
    EXPECT_EQ(commands, (std::vector<int>{202, 208})) << target->metaObject()->className();
  }
  // The description was among the targets and must not have received either key as input.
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
  // The callback is set up before exec(), which blocks until the dialog is closed. It sends keys
  // both to the field behind the dialog and to the dialog itself.
  auto ran = test::whenModal([&](QWidget *modal) {
    QTest::keyClick(controls.cycleEdit, Qt::Key_F9);
    QTest::keyClick(controls.cycleEdit, Qt::Key_Escape);
    QTest::keyClick(modal, Qt::Key_F1);
    // Ends exec(); without it the test would hang here.
    static_cast<QDialog *>(modal)->accept();
  });
  dialog.exec();
  // Shows that the callback took place, since an empty command list would prove nothing if no key
  // had been sent.
  EXPECT_TRUE(*ran);
  EXPECT_TRUE(commands.empty());

  QWidget other;
  // This field has the same id as the window's cycle field, so only the window it belongs to can
  // make the difference.
  CommandLineEdit otherEdit(962, &other);
  other.show();
  QTest::keyClick(&otherEdit, Qt::Key_F9);
  EXPECT_TRUE(commands.empty());

  QTest::keyClick(controls.cycleEdit, Qt::Key_F9); // and the window's keys act again
  EXPECT_EQ(commands, std::vector<int>{208});
}

// Covers the keys Qt normally uses to move the focus: Tab and Backtab in fields and on buttons,
// and arrows on buttons and radios.
TEST_F(AcceleratorTest, TabAndArrowsDoNotMoveTheFocus) {
  struct Case {
    QWidget *target;
    Qt::Key key;
  };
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
  // In a row of radios an arrow key usually checks the one it moves to, so the state is looked at
  // as well as the focus.
  EXPECT_FALSE(controls.byId(206)->property("checked").toBool());

  // Arrows still move the caret; the description takes Tab as a character.
  controls.valve1Edit->setText(QStringLiteral("1,2"));
  focus(controls.valve1Edit);
  QTest::keyClick(controls.valve1Edit, Qt::Key_Left);
  // setText leaves the caret behind the last character, at 3, and Left takes it to 2.
  EXPECT_EQ(controls.valve1Edit->cursorPosition(), 2);
  focus(controls.descriptionEdit);
  QTest::keyClick(controls.descriptionEdit, Qt::Key_Tab);
  EXPECT_EQ(controls.descriptionEdit->recordText(), "\t");
  EXPECT_TRUE(controls.descriptionEdit->hasFocus());
}

// ---------------------------------------------------------------- message box

TEST(MessageBoxTest, ShowsAModalBoxWithOneOkButton) {
  // The box is gone once it has been answered, so its properties are copied out while it is open.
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
  // The second case has neither an owner nor a caption; the title then falls back to the
  // application's display name.
  const Case cases[] = {
      {&owner, QStringLiteral("Tavelor"), QMessageBox::Warning, QStringLiteral("Tavelor")},
      {nullptr, QString(), QMessageBox::Critical, QGuiApplication::applicationDisplayName()},
  };
  for (const Case &c : cases) {
    Seen seen;
    // Has to be arranged first, because showMessageBox returns only after the box has been
    // answered, and the callback does that by clicking OK.
    auto ran = test::whenModal([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      ASSERT_NE(box, nullptr);
      seen = {box->windowTitle(), box->text(),           box->icon(),
              box->parentWidget(), box->windowModality(), static_cast<int>(box->buttons().size())};
      box->button(QMessageBox::Ok)->click();
    });
    // The tag in the text must come back as written.
    const QString text = QStringLiteral("Interface XLD-48 error <b>");
    EXPECT_EQ(showMessageBox(c.owner, c.caption, text, c.icon), QMessageBox::Ok);
    // If the callback had not run, seen would hold only its defaults and the checks below would
    // say nothing about the box.
    ASSERT_TRUE(*ran);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.parent, c.owner);
    // The box blocks the whole application in both cases, with an owner or without one.
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.buttons, 1);
  }
}

} // namespace
} // namespace tavelor
