#pragma once
// The one numbering: menu commands, push buttons, radios, group boxes, edit fields and the
// run states all use these identifiers.
#include <cstdint>

namespace tavelor {

namespace id {
// File
inline constexpr int kConfigWrite = 101;
inline constexpr int kExit = 102;
// Work
inline constexpr int kRun = 201;
inline constexpr int kStop = 202;
inline constexpr int kWorkingData = 203;
inline constexpr int kRotatingStart = 204;
inline constexpr int kRotatingStop = 205;
inline constexpr int kLeftDirection = 206;
inline constexpr int kRightDirection = 207;
inline constexpr int kNextSpeed = 208;
inline constexpr int kFastRotation = 209;
inline constexpr int kValve1Next = 210;
inline constexpr int kValve2Next = 211;
// Options
inline constexpr int kOutputVoltage = 301;
inline constexpr int kPumpSpeed = 302;
inline constexpr int kVolumePerMinute = 303;
// Methods
inline constexpr int kInsertMethod = 401;
inline constexpr int kDeleteMethod = 402;
inline constexpr int kMethodEntryLast = 410;  // slot 9
inline constexpr int kMethodEntryFirst = 419; // slot 0, the menu's placeholder
// Setup
inline constexpr int kInterfaceSetup = 501;
inline constexpr int kCalibration = 502;
inline constexpr int kStation = 503; // the station window, after the original items
inline constexpr int kQueue = 504;   // the queue window, after the station window
// Help
inline constexpr int kHelpIndex = 601;
inline constexpr int kAbout = 602;
// Controls
inline constexpr int kStatusText = 900;
inline constexpr int kDirectionGroup = 950;
inline constexpr int kRotationGroup = 951;
inline constexpr int kCycleEdit = 962;
inline constexpr int kValve1Edit = 963;
inline constexpr int kValve2Edit = 964;
inline constexpr int kSpeedEdit = 965;
inline constexpr int kPumpEdit = 966;
inline constexpr int kDescriptionEdit = 967;
inline constexpr int kCurrentTimeText = 968;
} // namespace id

// Run states, directions and output modes reuse the command identifiers.  Each is a type of
// its own over 16 bits, so it still holds any value a configuration file contains.
enum RunState : std::int16_t {
  kCycleRunning = id::kRun,             // 201
  kStopped = id::kStop,                 // 202
  kRotatingByHand = id::kRotatingStart, // 204
};

enum Direction : std::int16_t {
  kLeft = id::kLeftDirection,   // 206
  kRight = id::kRightDirection, // 207
};

enum OutputMode : std::int16_t {
  kModeVoltage = id::kOutputVoltage,  // 301
  kModePumpSpeed = id::kPumpSpeed,    // 302
  kModeVolume = id::kVolumePerMinute, // 303
};

// Method slot s has the menu entry 419 - s.
constexpr int methodEntryId(int slot) { return id::kMethodEntryFirst - slot; }
constexpr int slotOfMethodEntry(int entryId) { return id::kMethodEntryFirst - entryId; }

} // namespace tavelor
