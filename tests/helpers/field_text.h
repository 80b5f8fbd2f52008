#pragma once
// The text of the working method that an edit field of the main window is bound to.
#include <string>

#include "model/ids.h"
#include "model/records.h"

namespace tavelor::testing {

inline const MethodText &boundFieldText(const MethodRecord &m, int fieldId) {
  switch (fieldId) {
  case id::kCycleEdit:
    return m.cycleText;
  case id::kValve1Edit:
    return m.valve1Text;
  case id::kValve2Edit:
    return m.valve2Text;
  case id::kPumpEdit:
    return m.pumpText;
  case id::kSpeedEdit:
    return m.speedText;
  default:
    return m.description;
  }
}

} // namespace tavelor::testing
