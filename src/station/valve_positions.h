#pragma once
// The valves' expected positions.  A stepping valve tells nothing back, so the program counts:
// every pulse for a valve moves it on by one, from its last position back to 1.
#include <array>

namespace tavelor {

inline constexpr int kMinValvePositions = 1;
inline constexpr int kMaxValvePositions = 99;
inline constexpr int kDefaultValvePositions = 10;

struct ValvePosition {
  int positions = kDefaultValvePositions; // how many the valve has, 1..99
  int position = 1;                       // the one it is expected at, 1..positions
  friend bool operator==(const ValvePosition &, const ValvePosition &) = default;
};

using ValvePositions = std::array<ValvePosition, 2>; // valve 1, valve 2

// One pulse: the position after it.
int stepValve(ValvePosition &valve);
// The operator has looked at the valve.  False, and nothing changed, outside 1..positions.
bool setValvePosition(ValvePosition &valve, int position);
// False, and nothing changed, outside 1..99.  A position beyond the new count becomes the
// last one.
bool setValvePositionCount(ValvePosition &valve, int positions);
// Within the ranges above.
bool validValvePosition(const ValvePosition &valve);

} // namespace tavelor
