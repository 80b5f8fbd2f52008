/*
 * Moves and checks a valve's expected position. The setters refuse values out of range before
 * changing anything, so a valid valve stays valid through each of them.
 */
#include "station/valve_positions.h"

namespace tavelor {

int stepValve(ValvePosition &valve) {
  // With 10 positions, 9 becomes 10 and 10 becomes 1; a position beyond the count also returns to
  // 1.
  valve.position = valve.position >= valve.positions ? 1 : valve.position + 1;
  return valve.position;
}

bool setValvePosition(ValvePosition &valve, int position) {
  if (position < 1 || position > valve.positions)
    return false;
  valve.position = position;
  return true;
}

bool setValvePositionCount(ValvePosition &valve, int positions) {
  if (positions < kMinValvePositions || positions > kMaxValvePositions)
    return false;
  valve.positions = positions;
  // Going from 10 positions to 6 moves position 8 to 6, while position 4 stays.
  if (valve.position > positions)
    valve.position = positions;
  return true;
}

bool validValvePosition(const ValvePosition &valve) {
  return valve.positions >= kMinValvePositions && valve.positions <= kMaxValvePositions &&
         valve.position >= 1 && valve.position <= valve.positions;
}

} // namespace tavelor
