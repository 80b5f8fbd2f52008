#pragma once
// The dialog templates as data: METHOD_INSERT, METHOD_DELETE, ADDRESS, CALIBRATION, WORK and
// ABOUT. Positions and sizes are dialog units; src/ui/dialog_template turns a template into
// widgets with the dialog font. Template order is also the order of the Tab key.
#include <string_view>
#include <vector>

#include "resources/control_schema.h"

namespace tavelor {

// The two buttons every template has, and the results a dialog ends with.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

struct DialogTemplateDef {
  const char *name;
  const char *caption;
  int x, y, w, h; // position relative to the owner's client area, and the client size
  std::vector<ControlDef> controls;
};

// Names of the templates.
inline constexpr std::string_view kMethodInsertTemplate = "METHOD_INSERT";
inline constexpr std::string_view kMethodDeleteTemplate = "METHOD_DELETE";
inline constexpr std::string_view kAddressTemplate = "ADDRESS";
inline constexpr std::string_view kCalibrationTemplate = "CALIBRATION";
inline constexpr std::string_view kWorkTemplate = "WORK";
inline constexpr std::string_view kAboutTemplate = "ABOUT";

// The names of the icons a template may show.
inline constexpr std::string_view kProgramIconName = "ICON_1";
inline constexpr std::string_view kLogoIconName = "LOGO";

// nullptr for an unknown name.
const DialogTemplateDef *dialogTemplate(std::string_view name);

// Identifiers of the controls the program reads.
namespace dialog_id {
inline constexpr int kMethodName = 101;   // METHOD_INSERT
inline constexpr int kMethodNumber = 101; // METHOD_DELETE
inline constexpr int kAddressList = 101;  // ADDRESS
inline constexpr int kAddressStatus = 102;
inline constexpr int kSpeedFactor = 101; // CALIBRATION
inline constexpr int kVolumeFactor = 102;
inline constexpr int kCycleField = 101; // WORK
inline constexpr int kValve1Field = 102;
inline constexpr int kValve2Field = 103;
inline constexpr int kPumpField = 104;
inline constexpr int kSpeedField = 105;
} // namespace dialog_id

} // namespace tavelor
