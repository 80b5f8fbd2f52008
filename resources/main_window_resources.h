#pragma once
// The main window's resources as data: the menu bar MENU_1, the accelerator table MAIN_ACCEL
// and the 35 child controls. Builders in src/ui turn these tables into widgets.
#include <vector>

#include "resources/control_schema.h"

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

// The control's width on a screen `screenWidth` pixels wide; never below 0.
int controlWidth(const ControlDef &def, int screenWidth);

// The 35 controls in creation order.
const std::vector<ControlDef> &mainControls();

} // namespace tavelor
