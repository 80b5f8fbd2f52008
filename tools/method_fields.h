#pragma once
// The six texts of a method, with their record names and the window's labels, in file order.
#include <array>

#include "model/records.h"

namespace tavelor {

struct MethodTextField {
  const char *key;   // the record's own name, also the JSON key
  const char *label; // the label the main window puts before its edit field
  MethodText MethodRecord::*member;
};

inline constexpr std::array<MethodTextField, 6> kMethodTextFields{{
    {"cycleText", "Time of cycle [min]", &MethodRecord::cycleText},
    {"valve1Text", "Valve 1", &MethodRecord::valve1Text},
    {"valve2Text", "Valve 2", &MethodRecord::valve2Text},
    {"pumpText", "Pump", &MethodRecord::pumpText},
    {"speedText", "Speed", &MethodRecord::speedText},
    {"description", "Description", &MethodRecord::description},
}};

// A field of N bytes without a zero among them: the text runs to the end of its buffer.
template <std::size_t N> bool isTerminated(const TextField<N> &field) {
  for (const char c : field.b)
    if (c == '\0')
      return true;
  return false;
}

} // namespace tavelor
