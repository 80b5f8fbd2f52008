#pragma once
// A Modbus device as the card: which registers and coils stand for the DAC and the four
// lines of the control byte, how a DAC count becomes the device's value, and what the card
// checks and writes at connect.  Plain data and pure functions: no connection here.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelor {

enum class ValueType { kU16, kS16, kU32, kS32, kF32 };
enum class WordOrder { kHighFirst, kLowFirst };

// A value in one or two holding registers.
struct RegisterValue {
  int address = 0;
  ValueType type = ValueType::kU16;
  WordOrder order = WordOrder::kHighFirst;
  bool operator==(const RegisterValue &) const = default;
};

// 1 for u16 and s16, 2 otherwise.
int wordCount(ValueType type);
// The words `value` takes in the type and order, rounded to the nearest integer for an
// integer type; nullopt when it does not fit.
std::optional<std::vector<std::uint16_t>> encodeValue(const RegisterValue &where, double value);
// The value the words hold.
double decodeValue(const RegisterValue &where, const std::vector<std::uint16_t> &words);

// The DAC count 0..4095 stands for 0..5 V: the device value at 0 V and at 5 V, the counts in
// between on the straight line through them.
struct AnalogOutput {
  RegisterValue value;
  double at0V = 0;
  double at5V = 0;
  bool operator==(const AnalogOutput &) const = default;
};

double deviceValue(const AnalogOutput &analog, std::uint16_t count);

// One line of the control byte: a coil, or one bit of a holding register.
struct LineOutput {
  bool coil = true;
  int address = 0;
  int bit = 0; // a register's bit, 0..15
  bool operator==(const LineOutput &) const = default;
};

struct RegisterWords {
  int address = 0;
  std::vector<std::uint16_t> values;
  bool operator==(const RegisterWords &) const = default;
};

struct ModbusMap {
  std::string name; // how the card's lines name the device
  int unit = 1;
  AnalogOutput analog;
  // Direction, rotation, valve 1, valve 2: the control byte's bits 0x01..0x08.
  std::array<LineOutput, 4> lines{};
  // The device takes Mask Write Register (function 22): a register's line bits change alone.
  bool maskWrite = false;
  // Without it, a register holding line bits is written whole, its other bits as given here.
  std::vector<RegisterWords> otherBits; // one value per register
  // The identification: the register and the value it must hold.
  std::optional<RegisterValue> probe;
  double probeValue = 0;
  // Written at connect where the device holds something else, in this order: what makes the
  // device take its safe outputs after `watchdogTimeout` without a request.
  std::vector<RegisterWords> watchdog;
  std::chrono::milliseconds watchdogTimeout{0}; // 0: the device has no watchdog
  std::chrono::milliseconds keepAlive{0};       // 0: no keep-alive read
  std::chrono::microseconds valvePulse{1000};   // a valve line's least time high
  bool verified = true;
};

// A request that sets outputs.
struct OutputRequest {
  enum Kind { kCoils, kRegisters, kMaskWrite } kind = kRegisters;
  int address = 0;
  std::vector<std::uint16_t> values; // coils: 0 or 1 each
  std::uint16_t andMask = 0;         // kMaskWrite
  std::uint16_t orMask = 0;
  bool operator==(const OutputRequest &) const = default;
};

OutputRequest analogRequest(const ModbusMap &map, std::uint16_t count);
// The requests that take the lines from control byte `from` to `to`: the changed lines, a
// run of neighbouring coils in one request, one request a register.
std::vector<OutputRequest> lineRequests(const ModbusMap &map, std::uint8_t from, std::uint8_t to);
// All four lines low, whatever they were.
std::vector<OutputRequest> linesLowRequests(const ModbusMap &map);

} // namespace tavelor
