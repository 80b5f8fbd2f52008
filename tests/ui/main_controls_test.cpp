// The main window's controls and radio groups, driven as a user or the main window drives them.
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

// ---------------------------------------------------------------- controls

enum class Kind { kStatic, kButton, kGroup, kRadio, kEdit, kMultiEdit };

// Tries the classes one after another; each branch is a plain type test, so a null or foreign
// widget falls through to the end.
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
  // Whatever is left has to be a label. Anything else fails here, yet the function goes on and
  // returns a value, which an ASSERT could not do in a function that isn't void.
  EXPECT_NE(qobject_cast<QLabel *>(w), nullptr);
  return Kind::kStatic;
}

// Push buttons and radio buttons share QAbstractButton, so the first cast serves both.
QString captionOf(QWidget *w) {
  if (auto *b = qobject_cast<QAbstractButton *>(w))
    return b->text();
  if (auto *g = qobject_cast<QGroupBox *>(w))
    return g->title();
  if (auto *l = qobject_cast<QLabel *>(w))
    return l->text();
  if (auto *e = qobject_cast<QLineEdit *>(w))
    return e->text();
  // Only a QPlainTextEdit may get this far, since the result of the cast is used unchecked.
  return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
}

// One row of the expected layout. An id of -1 marks a control that has no id to look it up by; the
// position is relative to the parent window.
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

// Builds the real controls on a bare window and records both of their signals, so a test can
// compare what was reported with what it did.
class MainControlsTest : public ::testing::Test {
protected:
  // The 800 is the screen width the layout is worked out from and must match the kControls800
  // table.
  MainControlsTest() : controls(&client, 800) {
    client.resize(800, 600);
    QObject::connect(&controls, &MainControls::command, [this](int id) { commands.push_back(id); });
    QObject::connect(&controls, &MainControls::radioClicked,
                     [this](int id) { radioClicks.push_back(id); });
  }

  // Declared before the controls because their constructor takes its address. Members are
  // destroyed in reverse, so the controls object goes while its parent window still exists.
  QWidget client;
  MainControls controls;
  // Ids in the order they were reported. A test that checks several controls clears the list after
  // each, or the next comparison would see the old entries too.
  std::vector<int> commands;
  std::vector<int> radioClicks;
};

TEST_F(MainControlsTest, CreationOrderIdsCaptionsAndGeometry) {
  // An ASSERT, because the loop below indexes the table and the controls with the same 35
  // positions.
  ASSERT_EQ(controls.count(), 35);
  for (int i = 0; i < 35; ++i) {
    const ExpectedControl &want = kControls800[i];
    SCOPED_TRACE(testing::Message() << "control #" << (i + 1) << " id " << want.id);
    // The index is the creation order, so moving a row of the table or a creation step breaks the
    // match.
    QWidget *w = controls.control(i);
    ASSERT_NE(w, nullptr);
    // The geometry below is compared in the parent's coordinates, which holds only while the
    // client itself is the parent.
    EXPECT_EQ(w->parentWidget(), &client);
    EXPECT_EQ(kindOf(w), want.kind);
    EXPECT_EQ(captionOf(w).toStdString(), want.caption);
    EXPECT_EQ(w->geometry(), QRect(want.x, want.y, want.w, want.h));
    // The client isn't shown in this test, so isVisible() would be false for its children;
    // isHidden() asks about the control alone.
    EXPECT_FALSE(w->isHidden());
    if (want.id != -1) {
      EXPECT_EQ(controls.byId(want.id), w);
    }
  }
  // The valid positions are 0 to 34; one past either end gives null.
  EXPECT_EQ(controls.control(35), nullptr);
  EXPECT_EQ(controls.control(-1), nullptr);
  // Several controls carry -1 in the table, but it is no key: looking it up finds none of them.
  EXPECT_EQ(controls.byId(-1), nullptr);
  // 203 is a gap between the ids in use, 202 and 204.
  EXPECT_EQ(controls.byId(203), nullptr);
}

TEST_F(MainControlsTest, NamedControlsRadioGroupsAndButtons) {
  // The pairs hold plain QWidget pointers so that members of different classes fit in one table.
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
  for (const auto &[member, id] : named)
    EXPECT_EQ(member, controls.byId(id)) << id;

  // The radios are reached through their group here, and the group must hand out the same widget
  // that byId() finds.
  const std::pair<RadioGroup *, int> radios[] = {{controls.rotationGroup, 204},
                                                 {controls.rotationGroup, 205},
                                                 {controls.directionGroup, 206},
                                                 {controls.directionGroup, 207}};
  for (const auto &[group, id] : radios) {
    EXPECT_EQ(group->radio(id), controls.byId(id)) << id;
    EXPECT_FALSE(group->radio(id)->isChecked()) << id;
  }
  // 206 is a direction radio, so the rotation group must not know it.
  EXPECT_EQ(controls.rotationGroup->radio(206), nullptr);

  // With either flag set, a button could act as a dialog's default button and take the Enter key.
  for (int id : {201, 202, 208, 209, 210, 211}) {
    auto *b = qobject_cast<QPushButton *>(controls.byId(id));
    EXPECT_FALSE(b->isDefault()) << id;
    EXPECT_FALSE(b->autoDefault()) << id;
  }
}

TEST_F(MainControlsTest, DescriptionReachesFifteenPixelsShortOfTheScreenEdge) {
  // The width is the screen less the left edge at 435 and the margin of 15: 640 gives 190 and 1024
  // gives 574. At 450 nothing is left, and at 300 the sum would be -150, which is held at 0.
  const std::pair<int, int> widths[] = {{640, 190}, {800, 350}, {1024, 574}, {450, 0}, {300, 0}};
  for (const auto &[screen, width] : widths) {
    QWidget area;
    MainControls c(&area, screen);
    EXPECT_EQ(c.descriptionEdit->geometry(), QRect(435, 82, width, 220)) << screen;
  }
}

TEST_F(MainControlsTest, EveryEditFieldRefusesThe101stTypedCharacter) {
  // One character more than the limit of 100; the fields start empty, so exactly the last one must
  // be lost.
  const QString typed(101, u'7');
  for (int id : {962, 963, 964, 965, 966}) {
    auto *edit = qobject_cast<QLineEdit *>(controls.byId(id));
    QTest::keyClicks(edit, typed);
    EXPECT_EQ(edit->text(), QString(100, u'7')) << id;
  }
  // The description is no QLineEdit, so it is typed into and read back apart from the loop,
  // through its record text.
  QTest::keyClicks(controls.descriptionEdit, typed);
  EXPECT_EQ(controls.descriptionEdit->recordText(), std::string(100, '7'));
}

TEST_F(MainControlsTest, EveryNotificationComesOutAsItsControlsCommand) {
  client.show();
  for (int id : {201, 202, 208, 209, 210, 211}) {
    QTest::mouseClick(controls.byId(id), Qt::LeftButton);
    // Comparing the whole list proves one report and no second one for the same click.
    EXPECT_EQ(commands, std::vector<int>{id});
    commands.clear();
  }
  // A radio's click names the radio; the controller sets the checks and runs the group.
  for (int radio : {204, 205, 206, 207}) {
    QTest::mouseClick(controls.byId(radio), Qt::LeftButton);
    EXPECT_EQ(radioClicks, std::vector<int>{radio});
    // Radio clicks have a signal of their own and must not come out as commands as well.
    EXPECT_TRUE(commands.empty()) << radio;
    radioClicks.clear();
  }
  for (int id : {962, 963, 964, 965, 966, 967}) {
    // One typed character changes the text once, so exactly one command is due.
    QTest::keyClick(controls.byId(id), Qt::Key_5);
    EXPECT_EQ(commands, std::vector<int>{id});
    commands.clear();
  }
}

// ---------------------------------------------------------------- radio groups

class RadioGroupTest : public ::testing::Test {
protected:
  // The state of both radios at one moment. The defaulted comparison lets whole lists of clicks be
  // compared at once.
  struct Checks {
    bool start;
    bool stop;
    bool operator==(const Checks &) const = default;
  };

  RadioGroupTest() {
    start->setGeometry(10, 10, 60, 20);
    stop->setGeometry(10, 30, 60, 20);
    group.addRadio(start, 204);
    group.addRadio(stop, 205);
    // The checks are read as the click is reported, as the controller reads them.
    QObject::connect(&group, &RadioGroup::radioClicked, [this](int id) {
      // The snapshot is taken inside the handler, so it shows whether the checks were already set
      // when the signal came, not just afterwards.
      clicks.push_back({id, checks()});
    });
    host.show();
  }
  Checks checks() const { return {start->isChecked(), stop->isChecked()}; }

  QWidget host;
  // A member whose parent is the host: it has to be declared after the host so that it is
  // destroyed first and leaves the parent's child list. Otherwise the host would try to delete an
  // object that isn't on the heap.
  RadioGroup group{951, &host};
  // Deleted through Qt's parent link, so the fixture needs no clean-up for the radios.
  QRadioButton *start = new QRadioButton(QStringLiteral("Start"), &host);
  QRadioButton *stop = new QRadioButton(QStringLiteral("Stop"), &host);
  std::vector<std::pair<int, Checks>> clicks;
};

TEST_F(RadioGroupTest, TheProgramSetsExactlyTheCheckItAsksForAndReportsNothing) {
  struct Step {
    int radio;
    bool checked;
    Checks after;
  };
  // The steps build on each other: each starts from the checks the one before left.
  const Step steps[] = {
      {204, true, {true, false}},  {205, true, {true, true}},    // the program may check both
      {204, false, {false, true}}, {205, false, {false, false}}, // and clear both
      {206, true, {false, false}},                               // an unknown radio changes nothing
  };
  for (const Step &s : steps) {
    group.setRadioChecked(s.radio, s.checked);
    EXPECT_EQ(checks(), s.after) << s.radio << " " << s.checked;
  }
  // Setting a check from the program must not look like a click, or the controller would react to
  // its own changes.
  EXPECT_TRUE(clicks.empty());
}

TEST_F(RadioGroupTest, AClickChecksTheRadioClearsItsPartnerAndReportsOnce) {
  // Starts with the partner checked, so that the click has something to clear.
  group.setRadioChecked(204, true);

  QTest::mouseClick(stop, Qt::LeftButton);
  QTest::mouseClick(stop, Qt::LeftButton); // already checked: it stays checked
  // The second click changes no check and is still reported, so the signal follows the click and
  // not a change of state.
  EXPECT_EQ(clicks,
            (std::vector<std::pair<int, Checks>>{{205, {false, true}}, {205, {false, true}}}));
  EXPECT_EQ(checks(), (Checks{false, true}));
  // Qt's own exclusion must stay off: it would stop the program from checking both radios or
  // clearing both. The group clears the partner itself.
  EXPECT_FALSE(start->autoExclusive());
}

} // namespace
} // namespace tavelor
