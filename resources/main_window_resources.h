#pragma once
// The main window's resources as data: the menu bar MENU_1, the accelerator table MAIN_ACCEL
// and the 35 child controls. Builders in src/ui turn these tables into widgets.
#include <vector>

namespace tavelor {

// One menu item; a separator has no text and the identifier 0.
struct MenuItemDef {
  const char *text;
  int id;
};

struct MenuPopupDef {
  const char *title;
  std::vector<MenuItemDef> items;
};

// MENU_1, popups from left to right.
const std::vector<MenuPopupDef> &menu1();

// One virtual-key accelerator: `key` is a Qt::Key; `ctrl` says whether Ctrl must be held.
// No other modifier may be held for the entry to match.
struct AcceleratorDef {
  int key;
  bool ctrl;
  int command;
};

// MAIN_ACCEL.
const std::vector<AcceleratorDef> &mainAccel();

enum class ControlKind { kStatic, kPushButton, kGroupBox, kRadio, kLineEdit, kMultiLineEdit };

// A control without identifier.
inline constexpr int kNoControlId = -1;

// One child control of the main window. Coordinates are pixels in the client area. A width
// below zero is counted from the screen's width: the control is screenWidth + w wide.
// `capacity` is the size of the control's text buffer including the terminating zero (0 where
// the control keeps no text buffer); `group` is the id of the group box that a radio belongs
// to, 0 for every other control.
struct ControlDef {
  ControlKind kind;
  int id;
  const char *caption;
  int x, y, w, h;
  int capacity;
  int group;
};

// The control's width on a screen `screenWidth` pixels wide; never below 0.
int controlWidth(const ControlDef &def, int screenWidth);

// The 35 controls in creation order.
const std::vector<ControlDef> &mainControls();

} // namespace tavelor
