/*
 * Turns analog counts, numbers and control-byte changes into the words and requests a Modbus
 * device takes, and turns words back into numbers. An analog count is scaled on the device's
 * straight line, encoded in its register type, then wrapped in one register request. Line changes
 * become a mask of changed lines plus the target levels, and one shared builder groups them into
 * coil, whole-register or mask-write requests. No state is kept between calls, so the caller has
 * to remember the last control byte. The code relies on a map that has passed the reader's checks.
 */
#include "card/register_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tavelor {

int wordCount(ValueType type) { return type == ValueType::kU16 || type == ValueType::kS16 ? 1 : 2; }

namespace {

// Splits 32 bits into two register words: 0x12345678 gives {0x1234, 0x5678} with the high word
// first and {0x5678, 0x1234} with the low word first.
std::vector<std::uint16_t> ordered(std::uint32_t bits, WordOrder order) {
  const auto high = static_cast<std::uint16_t>(bits >> 16);
  const auto low = static_cast<std::uint16_t>(bits & 0xFFFF);
  return order == WordOrder::kHighFirst ? std::vector<std::uint16_t>{high, low}
                                        : std::vector<std::uint16_t>{low, high};
}

// Undoes `ordered` for the same order. Fewer than two words make `at` throw std::out_of_range;
// words after the second are ignored.
std::uint32_t joined(const std::vector<std::uint16_t> &words, WordOrder order) {
  const std::uint32_t first = words.at(0);
  const std::uint32_t second = words.at(1);
  return order == WordOrder::kHighFirst ? (first << 16) | second : (second << 16) | first;
}

// The range is tested after rounding, so 65535.4 still fits a u16 as 65535. Halves go to the even
// neighbour in the default rounding mode: 2.5 becomes 2. The test must precede the cast, because
// converting an out-of-range double to an integer is undefined; NaN and infinities are refused as
// well.
template <typename T> std::optional<T> fitted(double value) {
  const double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(rounded);
}

} // namespace

std::optional<std::vector<std::uint16_t>> encodeValue(const RegisterValue &where, double value) {
  switch (where.type) {
  case ValueType::kU16:
    if (const auto v = fitted<std::uint16_t>(value))
      return std::vector<std::uint16_t>{*v};
    return std::nullopt;
  case ValueType::kS16:
    // Negative values travel as two's complement: -1 is sent as 0xFFFF, and `decodeValue` casts it
    // back to -1.
    if (const auto v = fitted<std::int16_t>(value))
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>(*v)};
    return std::nullopt;
  case ValueType::kU32:
    if (const auto v = fitted<std::uint32_t>(value))
      return ordered(*v, where.order);
    return std::nullopt;
  case ValueType::kS32:
    if (const auto v = fitted<std::int32_t>(value))
      return ordered(static_cast<std::uint32_t>(*v), where.order);
    return std::nullopt;
  case ValueType::kF32: {
    const auto f = static_cast<float>(value);
    // A double can be finite and still too large for a float, so the converted value is tested,
    // not the argument.
    if (!std::isfinite(f))
      return std::nullopt;
    return ordered(std::bit_cast<std::uint32_t>(f), where.order);
  }
  }
  return std::nullopt;
}

double decodeValue(const RegisterValue &where, const std::vector<std::uint16_t> &words) {
  switch (where.type) {
  case ValueType::kU16:
    return words.at(0);
  case ValueType::kS16:
    // The cast to a signed type restores the sign before widening to double; without it 0xFFFF
    // would read as 65535.
    return static_cast<std::int16_t>(words.at(0));
  case ValueType::kU32:
    return joined(words, where.order);
  case ValueType::kS32:
    return static_cast<std::int32_t>(joined(words, where.order));
  case ValueType::kF32:
    return std::bit_cast<float>(joined(words, where.order));
  }
  return 0;
}

double deviceValue(const AnalogOutput &analog, std::uint16_t count) {
  // Counts above 4095 are taken as 4095, so the result never leaves the line between the two ends.
  // With 0 at 0 V and 3000 at 5 V, count 2048 gives about 1500.4. The line may also fall, when
  // `at5V` is below `at0V`.
  const double share = std::min<double>(count, 4095) / 4095.0;
  return analog.at0V + (analog.at5V - analog.at0V) * share;
}

OutputRequest analogRequest(const ModbusMap &map, std::uint16_t count) {
  // The reader refused a map whose 0 and 5 V do not fit, and every count lies between them.
  const std::vector<std::uint16_t> words =
      encodeValue(map.analog.value, deviceValue(map.analog, count))
          .value_or(std::vector<std::uint16_t>(
              static_cast<std::size_t>(wordCount(map.analog.value.type))));
  return {OutputRequest::kRegisters, map.analog.value.address, words};
}

namespace {

// An address with no entry, or an entry without values, yields 0, so the register's other bits are
// then written as 0.
std::uint16_t otherBitsOf(const ModbusMap &map, int address) {
  for (const RegisterWords &other : map.otherBits)
    if (other.address == address && !other.values.empty())
      return other.values.front();
  return 0;
}

// `changed` selects the lines to act on and `to` gives their new levels, bit 0 being
// `map.lines[0]`. Coil requests come first, then one request for each register touched.
std::vector<OutputRequest> requestsFor(const ModbusMap &map, std::uint8_t changed,
                                       std::uint8_t to) {
  std::vector<OutputRequest> requests;
  // Coils by address, a run of neighbours in one request so that two valves move together.
  std::vector<std::pair<int, std::uint16_t>> coils;
  std::vector<int> registers; // in the order of the lines
  for (std::size_t bit = 0; bit < 4; ++bit) {
    const LineOutput &line = map.lines[bit];
    if (((changed >> bit) & 1u) == 0)
      continue;
    if (line.coil)
      coils.emplace_back(line.address, static_cast<std::uint16_t>((to >> bit) & 1u));
    else if (std::find(registers.begin(), registers.end(), line.address) == registers.end())
      registers.push_back(line.address);
  }
  // The run test below compares only with the previous coil, so the list must be in address order.
  // Changed coils 7, 3 and 4 become one request at 3 with two values and one at 7.
  std::sort(coils.begin(), coils.end());
  for (std::size_t k = 0; k < coils.size(); ++k) {
    if (k > 0 && coils[k].first == coils[k - 1].first + 1)
      requests.back().values.push_back(coils[k].second);
    else
      requests.push_back({OutputRequest::kCoils, coils[k].first, {coils[k].second}});
  }
  for (const int address : registers) {
    std::uint16_t mine = 0;  // the lines' bits in this register
    std::uint16_t moved = 0; // those of them that change
    std::uint16_t high = 0;  // those of them set in `to`
    // All four lines are visited again, not only the changed ones: a whole-register write must
    // also carry the present level of an unchanged line in the same register.
    for (std::size_t bit = 0; bit < 4; ++bit) {
      const LineOutput &line = map.lines[bit];
      if (line.coil || line.address != address)
        continue;
      const auto mask = static_cast<std::uint16_t>(1u << line.bit);
      mine |= mask;
      if (((changed >> bit) & 1u) != 0)
        moved |= mask;
      if (((to >> bit) & 1u) != 0)
        high |= mask;
    }
    // If bit 2 goes high and bit 5 low, `moved` is 0x24, the AND mask 0xFFDB and the OR mask 0x04,
    // and the device keeps every other bit. The whole-register branch has to supply those bits
    // itself: with other bits 0x0100 it writes 0x0104.
    if (map.maskWrite)
      requests.push_back({OutputRequest::kMaskWrite,
                          address,
                          {},
                          static_cast<std::uint16_t>(~moved),
                          static_cast<std::uint16_t>(high & moved)});
    else
      requests.push_back(
          {OutputRequest::kRegisters,
           address,
           {static_cast<std::uint16_t>((otherBitsOf(map, address) & ~mine) | high)}});
  }
  return requests;
}

} // namespace

std::vector<OutputRequest> lineRequests(const ModbusMap &map, std::uint8_t from, std::uint8_t to) {
  // Only differing bits count: 0x05 to 0x06 gives 0x03, the first two lines. Equal control bytes
  // give an empty list, and bits above the low four are dropped.
  return requestsFor(map, static_cast<std::uint8_t>((from ^ to) & 0x0F), to);
}

std::vector<OutputRequest> linesLowRequests(const ModbusMap &map) {
  // Marking all four lines as changed forces a write even for those believed low already.
  return requestsFor(map, 0x0F, 0);
}

} // namespace tavelor
