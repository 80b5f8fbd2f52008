#pragma once
// One schema for every control of the program's resources: the main window's 35 controls and
// the dialog templates' controls.  Positions are pixels in the main window's client area and
// dialog units in a template; a main-window width below zero is counted from the screen's width.
namespace tavelor {

enum class ControlKind {
  kStatic, // left-aligned static text
  kPushButton,
  kGroupBox, // a frame with a title; with an identifier, the box of a radio group
  kRadio,
  kLineEdit,      // single-line edit field
  kMultiLineEdit, // the description
  kComboList,     // drop-down list, not editable
  kIcon,          // static icon; the text names the icon resource
  kBlackFrame,
};

// Style flags of a control.
namespace control_style {
inline constexpr unsigned kDefault = 1u << 0; // the default push button
inline constexpr unsigned kTabStop = 1u << 1;
inline constexpr unsigned kBorder = 1u << 2;
inline constexpr unsigned kAutoHScroll = 1u << 3; // without it an edit takes no more text
                                                  // than its width shows
inline constexpr unsigned kVScroll = 1u << 4;
} // namespace control_style

// A control without identifier.
inline constexpr int kNoControlId = -1;

struct ControlDef {
  ControlKind kind;
  int id;
  const char *text; // caption, or the icon's name; nullptr or "" for none
  int x, y, w, h;
  unsigned style = 0;
  // The size of the control's text buffer with its terminating zero; 0: no buffer of its
  // own (an edit then takes any length).
  int capacity = 0;
  // The identifier of the group box a radio belongs to; 0 for every other control.
  int group = 0;
};

// The most characters the control's text buffer holds; 0 for no limit.
constexpr int textLimit(const ControlDef &def) { return def.capacity > 0 ? def.capacity - 1 : 0; }

} // namespace tavelor
