/*
 * Holds the dialogs' layout as a table that is built once, on the first lookup, and only read
 * afterwards. A dialog is found by its name, and the caller gets a pointer into the table rather
 * than a copy, valid until static objects are destroyed at exit. Control identifiers mean
 * something only together with their template: 101 is a different field in each of five dialogs.
 * Template and icon names are plain strings here and constants in the header, so a renamed one has
 * to change in both places.
 */
#include "resources/dialog_templates.h"

namespace tavelor {

namespace {

using K = ControlKind;
constexpr unsigned kDef = control_style::kDefault;
constexpr unsigned kTab = control_style::kTabStop;
constexpr unsigned kBorder = control_style::kBorder;
constexpr unsigned kScroll = control_style::kAutoHScroll;
constexpr unsigned kVScroll = control_style::kVScroll;
// The usual edit style: border 4, tab stop 2 and scrolling 8 make 14. Scrolling lets a text run
// past the field's width up to its buffer limit; WORK's speed field takes only the first two, 6.
constexpr unsigned kField = kBorder | kTab | kScroll;
constexpr int kNone = kNoControlId;

// Method names and factor texts: 20 characters; the schedule texts: 100 (each with its zero).
constexpr int kShortText = 21;
// textLimit takes the zero off again: 101 gives 100 characters and 21 gives 20, while a size of 0
// means no limit.
constexpr int kLongText = 101;

// After the coordinates, each control row gives its style and buffer size; the group stays 0,
// since no template has radio buttons. Moving a row changes how the Tab key walks the dialog. A
// control's rectangle may reach past its dialog: the address list runs from 16 to 16 + 64 = 80 in
// a template 54 high.
const std::vector<DialogTemplateDef> &templates() {
  static const std::vector<DialogTemplateDef> all = {
      {"METHOD_INSERT",
       "Insert method",
       34,
       18,
       101,
       63,
       {
           {K::kLineEdit, dialog_id::kMethodName, nullptr, 8, 20, 85, 12, kField, kShortText},
           {K::kPushButton, kDialogOk, "&OK", 53, 38, 36, 14, kDef | kTab, 0},
           {K::kPushButton, kDialogCancel, "&Cancel", 12, 38, 36, 14, kTab, 0},
           {K::kStatic, kNone, "Name of the method:", 16, 8, 68, 8, 0, 0},
       }},
      {"METHOD_DELETE",
       "Delete method",
       38,
       23,
       94,
       53,
       {
           {K::kLineEdit, dialog_id::kMethodNumber, nullptr, 66, 10, 18, 12, kField, kShortText},
           {K::kPushButton, kDialogOk, "&OK", 50, 33, 35, 14, kDef | kTab, 0},
           {K::kPushButton, kDialogCancel, "&Cancel", 8, 33, 35, 14, kTab, 0},
           {K::kStatic, kNone, "Number of the", 8, 8, 48, 8, 0, 0},
           {K::kStatic, kNone, "method deleted", 8, 16, 52, 8, 0, 0},
           {K::kBlackFrame, kNone, nullptr, 4, 5, 85, 22, 0, 0},
       }},
      {"ADDRESS",
       "Interface XLD-48",
       18,
       23,
       106,
       54,
       {
           {K::kPushButton, kDialogOk, "&OK", 66, 15, 33, 14, kDef | kTab, 0},
           {K::kComboList, dialog_id::kAddressList, nullptr, 11, 16, 43, 64, kVScroll | kTab, 0},
           {K::kPushButton, kDialogCancel, "&Cancel", 66, 33, 33, 14, kTab, 0},
           {K::kStatic, kNone, "Interface address", 7, 5, 58, 8, 0, 0},
           {K::kStatic, dialog_id::kAddressStatus, "Text", 13, 37, 40, 8, 0, 0},
       }},
      {"CALIBRATION",
       "Calibration",
       18,
       18,
       116,
       74,
       {
           {K::kPushButton, kDialogOk, "&OK", 30, 54, 39, 14, kDef | kTab, 0},
           {K::kLineEdit, dialog_id::kSpeedFactor, nullptr, 63, 18, 42, 12, kField, kShortText},
           {K::kLineEdit, dialog_id::kVolumeFactor, nullptr, 63, 31, 42, 12, kField, kShortText},
           {K::kPushButton, kDialogCancel, "&Cancel", 73, 54, 39, 14, kTab, 0},
           {K::kStatic, kNone, "Rotates [/min]", 7, 20, 46, 8, 0, 0},
           {K::kStatic, kNone, "Volume [ml/min]", 7, 33, 53, 8, 0, 0},
           {K::kStatic, kNone, "Calibration factor [/V]", 21, 3, 69, 8, 0, 0},
           {K::kBlackFrame, kNone, nullptr, 4, 15, 108, 31, 0, 0},
       }},
      {"WORK",
       "Working data",
       18,
       18,
       198,
       92,
       {
           {K::kPushButton, kDialogOk, "&OK", 115, 73, 38, 14, kDef | kTab, 0},
           {K::kLineEdit, dialog_id::kCycleField, nullptr, 68, 5, 49, 12, kField, kLongText},
           {K::kLineEdit, dialog_id::kValve1Field, nullptr, 32, 18, 163, 12, kField, kLongText},
           {K::kLineEdit, dialog_id::kValve2Field, nullptr, 32, 31, 163, 12, kField, kLongText},
           {K::kLineEdit, dialog_id::kPumpField, nullptr, 32, 44, 163, 12, kField, kLongText},
           // The speed field stops taking text at its right border.
           {K::kLineEdit, dialog_id::kSpeedField, nullptr, 32, 57, 163, 12, kBorder | kTab,
            kLongText},
           {K::kPushButton, kDialogCancel, "&Cancel", 157, 73, 38, 14, kTab, 0},
           {K::kStatic, kNone, "Time of cycle [min]", 3, 7, 63, 8, 0, 0},
           {K::kStatic, kNone, "Valve 1", 3, 20, 26, 8, 0, 0},
           {K::kStatic, kNone, "Valve 2", 3, 33, 24, 8, 0, 0},
           {K::kStatic, kNone, "Pump", 3, 46, 22, 8, 0, 0},
           {K::kStatic, kNone, "Speed", 3, 59, 25, 8, 0, 0},
       }},
      {"ABOUT",
       "About Tavelor",
       18,
       16,
       129,
       69,
       {
           {K::kStatic, kNone, "Pump and valve control", 10, 9, 86, 8, 0, 0},
           {K::kStatic, kNone, "Version", 31, 46, 34, 8, 0, 0},
           {K::kIcon, kNone, "LOGO", 9, 45, 16, 16, 0, 0},
           {K::kIcon, kNone, "ICON_1", 102, 15, 16, 16, 0, 0},
           {K::kPushButton, kDialogOk, "OK", 78, 48, 40, 14, kDef | kTab, 0},
           {K::kStatic, kNone, "program \"Tavelor\" ", 10, 18, 87, 8, 0, 0},
           {K::kStatic, kNone, "for the XLD-48 card", 10, 27, 78, 8, 0, 0},
           {K::kBlackFrame, kNone, nullptr, 5, 7, 119, 33, 0, 0},
           {K::kStatic, kNone, "0.1", 36, 56, 18, 8, 0, 0},
       }},
  };
  return all;
}

} // namespace

// The match is exact, case and length included, so "work" or an empty name gives nullptr and the
// caller has to test for it.
const DialogTemplateDef *dialogTemplate(std::string_view name) {
  // The loop variable must stay a reference: the address returned is that of the table's own
  // element, and a copy would be gone after the return.
  for (const DialogTemplateDef &def : templates())
    if (name == def.name)
      return &def;
  return nullptr;
}

} // namespace tavelor
