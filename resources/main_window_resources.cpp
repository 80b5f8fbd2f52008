/*
 * Holds the main window's menu, shortcut keys and controls as tables that are built on first use
 * and then only read. Command identifiers tie them together: each shortcut stands for a menu
 * command, and the buttons and radios carry identifiers of menu items too, so Run is one command
 * whether it comes from the menu, a key or the button. Positions are fixed pixels, but a width
 * below zero has to go through controlWidth with the screen's width before it can be used.
 */
#include "resources/main_window_resources.h"

#include <algorithm>

#include <Qt>

#include "model/ids.h"

namespace tavelor {

// A row of nullptr and 0 separates groups of items, so code walking a popup must test the text
// before using it. The letter after & is the item's key and is not repeated within a popup: "Right
// direction" takes G because Run has R. The function keys at the end of a text are only text; the
// binding itself is in mainAccel, and a changed key must change in both.
const std::vector<MenuPopupDef> &menu1() {
  // The blanks before the key names line the names up in the Work and Help popups.
  static const std::vector<MenuPopupDef> menu = {
      {"&File",
       {
           {"&Config write", id::kConfigWrite},
           {"&Exit", id::kExit},
       }},
      {"&Work",
       {
           {"&Run", id::kRun},
           {"&Stop", id::kStop},
           {"&Working data", id::kWorkingData},
           {nullptr, 0},
           {"Rotating s&tart", id::kRotatingStart},
           {"Rotating st&op", id::kRotatingStop},
           {nullptr, 0},
           {"&Left direction", id::kLeftDirection},
           {"Ri&ght direction", id::kRightDirection},
           {nullptr, 0},
           {"&Next speed        F9", id::kNextSpeed},
           {"&Fast rotates       F10", id::kFastRotation},
           {nullptr, 0},
           {"Valve &1 next      F11", id::kValve1Next},
           {"Valve &2 next      F12", id::kValve2Next},
       }},
      {"&Options",
       {
           {"&Output voltage", id::kOutputVoltage},
           {"&Pump speed", id::kPumpSpeed},
           {"&Volume per minute", id::kVolumePerMinute},
       }},
      {"&Methods",
       {
           {"&Insert method", id::kInsertMethod},
           {"&Delete method", id::kDeleteMethod},
           {nullptr, 0},
           // Placeholder: becomes the first method entry when the window is set up.
           {"Item", id::kMethodEntryFirst},
       }},
      {"&Setup",
       {
           {"&Interface setup", id::kInterfaceSetup},
           {nullptr, 0},
           {"&Calibration", id::kCalibration},
           {nullptr, 0},
           {"S&tation...", id::kStation},
           {"&Queue...", id::kQueue},
       }},
      {"&Help",
       {
           {"&Help Index     F1", id::kHelpIndex},
           {"&About...", id::kAbout},
       }},
  };
  return menu;
}

// Escape and the S row both give kStop. The flag is true only for the letters R and S; the
// function keys and Escape leave it false.
const std::vector<AcceleratorDef> &mainAccel() {
  static const std::vector<AcceleratorDef> table = {
      {Qt::Key_F9, false, id::kNextSpeed},   {Qt::Key_F10, false, id::kFastRotation},
      {Qt::Key_F11, false, id::kValve1Next}, {Qt::Key_F12, false, id::kValve2Next},
      {Qt::Key_R, true, id::kRun},           {Qt::Key_S, true, id::kStop},
      {Qt::Key_Escape, false, id::kStop},    {Qt::Key_F1, false, id::kHelpIndex},
  };
  return table;
}

// The description's -450 gives 1920 - 450 = 1470 on a screen 1920 wide, and from x 435 it ends at
// 1905; on a 640 screen it gives 190 and ends at 625. On a screen narrower than 450 the sum is
// negative, and max keeps the width at 0.
int controlWidth(const ControlDef &def, int screenWidth) {
  return std::max(0, def.w < 0 ? screenWidth + def.w : def.w);
}

const std::vector<ControlDef> &mainControls() {
  using K = ControlKind;
  constexpr int kNone = kNoControlId;
  constexpr int kEdit = 101; // 100 characters and the terminating zero
  // The description's right edge lies 15 pixels from the screen's right edge, like the chart's.
  constexpr int kDescriptionWidth = -450;
  // The last three values of a row are style, buffer size and group. A size counts the terminating
  // zero: "Direction" has 9 letters in a buffer of 10, so a longer caption there needs a larger
  // size. A radio names its box by identifier, so the rotation and direction boxes have one while
  // the other boxes use kNone.
  static const std::vector<ControlDef> controls = {
      {K::kStatic, id::kStatusText, "", 10, 3, 600, 18, 0, 100, 0},
      {K::kPushButton, id::kRun, "&Run", 0, 22, 81, 25, 0, 0, 0},
      {K::kPushButton, id::kStop, "&Stop", 80, 22, 81, 25, 0, 0, 0},
      {K::kGroupBox, kNone, "Pump", 10, 50, 260, 95, 0, 0, 0},
      {K::kGroupBox, id::kRotationGroup, "", 20, 84, 85, 55, 0, 0, 0},
      {K::kStatic, kNone, "Rotating", 20, 72, 80, 18, 0, 10, 0},
      {K::kRadio, id::kRotatingStart, "Start", 30, 95, 60, 20, 0, 0, id::kRotationGroup},
      {K::kRadio, id::kRotatingStop, "Stop", 30, 115, 60, 20, 0, 0, id::kRotationGroup},
      {K::kGroupBox, id::kDirectionGroup, "", 110, 84, 85, 55, 0, 0, 0},
      {K::kStatic, kNone, "Direction", 110, 72, 80, 18, 0, 10, 0},
      {K::kRadio, id::kLeftDirection, "Left", 120, 95, 60, 20, 0, 0, id::kDirectionGroup},
      {K::kRadio, id::kRightDirection, "Right", 120, 115, 60, 20, 0, 0, id::kDirectionGroup},
      {K::kStatic, kNone, "Speed", 200, 72, 60, 18, 0, 10, 0},
      {K::kPushButton, id::kNextSpeed, "Next", 200, 92, 60, 20, 0, 0, 0},
      {K::kPushButton, id::kFastRotation, ">>", 200, 119, 61, 20, 0, 0, 0},
      {K::kGroupBox, kNone, "Valves", 280, 50, 140, 95, 0, 0, 0},
      {K::kStatic, kNone, "Valve 1", 290, 85, 60, 18, 0, 10, 0},
      {K::kStatic, kNone, "Valve 2", 290, 115, 60, 18, 0, 10, 0},
      {K::kPushButton, id::kValve1Next, "Next", 350, 80, 61, 25, 0, 0, 0},
      {K::kPushButton, id::kValve2Next, "Next", 350, 110, 61, 25, 0, 0, 0},
      {K::kGroupBox, kNone, "Working", 10, 150, 410, 152, 0, 0, 0},
      {K::kStatic, kNone, "Time of cycle [min]", 20, 170, 140, 18, 0, 20, 0},
      {K::kLineEdit, id::kCycleEdit, "", 160, 167, 60, 24, 0, kEdit, 0},
      {K::kStatic, kNone, "Valve 1", 20, 197, 60, 18, 0, 20, 0},
      {K::kLineEdit, id::kValve1Edit, "", 80, 193, 330, 24, 0, kEdit, 0},
      {K::kStatic, kNone, "Valve 2", 20, 223, 60, 18, 0, 20, 0},
      {K::kLineEdit, id::kValve2Edit, "", 80, 219, 330, 24, 0, kEdit, 0},
      {K::kStatic, kNone, "Pump", 20, 249, 60, 18, 0, 20, 0},
      // The pump row's edit comes before the speed row's; the ids do not follow the rows.
      {K::kLineEdit, id::kPumpEdit, "", 80, 245, 330, 24, 0, kEdit, 0},
      {K::kStatic, kNone, "Speed", 20, 275, 60, 18, 0, 20, 0},
      {K::kLineEdit, id::kSpeedEdit, "", 80, 271, 330, 24, 0, kEdit, 0},
      {K::kStatic, kNone, "Current time:", 240, 170, 120, 18, 0, 20, 0},
      {K::kStatic, id::kCurrentTimeText, "", 340, 170, 70, 18, 0, 20, 0},
      {K::kStatic, kNone, "Description", 435, 60, 80, 18, 0, 20, 0},
      {K::kMultiLineEdit, id::kDescriptionEdit, "", 435, 82, kDescriptionWidth, 220, 0, kEdit, 0},
  };
  return controls;
}

} // namespace tavelor
