// A register map as its file says it, and what its outputs put on the wire.
#include "card/register_map.h"
#include "card/register_map_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tavelor {
namespace {

using nlohmann::json;

// A module with an analog output, two relays as coils and two bits of one register.
json goodMap() {
  // Valid as it stands, so a case that changes one field fails for that change alone. The probe's
  // 70000 is above 65535 and needs a 32-bit type, and the 300 ms keep-alive is shorter than the
  // watchdog's 1000 ms.
  return json::parse(R"({
    "name": "test module", "verified": true, "unit": 3,
    "analog": {"register": 10, "type": "u16", "at_0v": 0, "at_5v": 5000},
    "lines": {"direction": {"coil": 4}, "rotation": {"coil": 5},
              "valve1": {"register": 20, "bit": 0}, "valve2": {"register": 20, "bit": 3}},
    "other_bits": [{"register": 20, "value": 4096}],
    "probe": {"register": 30, "type": "u32", "word_order": "low_first", "value": 70000},
    "watchdog": {"timeout_ms": 1000, "writes": [{"register": 40, "values": [1000, 1]}]},
    "keep_alive_ms": 300, "valve_pulse_ms": 5
  })");
}

// Goes through text, as a file would; "m.json" is the name that heads each error.
MapReading read(const json &map) { return parseModbusMap(map.dump(), "m.json"); }

TEST(RegisterMapFile, ReadsEveryField) {
  const MapReading reading = read(goodMap());
  ASSERT_TRUE(reading.map) << reading.error;
  const ModbusMap &map = *reading.map;
  EXPECT_EQ(map.name, "test module");
  EXPECT_EQ(map.unit, 3);
  // The file gives no word order for this u16, and the reading fills in high first.
  EXPECT_EQ(map.analog, (AnalogOutput{{10, ValueType::kU16, WordOrder::kHighFirst}, 0, 5000}));
  // Lines are indexed direction, rotation, valve 1, valve 2; a coil has its bit at 0.
  EXPECT_EQ(map.lines[1], (LineOutput{true, 5, 0}));
  EXPECT_EQ(map.lines[3], (LineOutput{false, 20, 3}));
  EXPECT_EQ(map.otherBits, (std::vector<RegisterWords>{{20, {4096}}}));
  EXPECT_EQ(*map.probe, (RegisterValue{30, ValueType::kU32, WordOrder::kLowFirst}));
  EXPECT_EQ(map.probeValue, 70000);
  EXPECT_EQ(map.watchdog, (std::vector<RegisterWords>{{40, {1000, 1}}}));
  EXPECT_EQ(map.watchdogTimeout.count(), 1000);
  EXPECT_EQ(map.keepAlive.count(), 300);
  // Held in microseconds: the file's 5 ms become 5000, and the shortest pulse the reader accepts,
  // 0.001 ms, is still a whole 1.
  EXPECT_EQ(map.valvePulse.count(), 5000);
  EXPECT_TRUE(map.verified);
}

TEST(RegisterMapFile, RefusesEveryBadFieldByNameAndReason) {
  struct Case {
    const char *pointer; // what changes: a JSON pointer
    json value;          // its new value; null removes it
    const char *error;
  };
  // Some cases sit right at a rule's edge: at_5v of 0.2 rounds to the 0 of at_0v, so both ends
  // coincide; 8 in other_bits is bit 3, which valve2 owns; unit 248 passes the 1..255 range but
  // falls in the gap before 255; a keep-alive of 1000 ms equals the timeout and so is not shorter.
  const std::vector<Case> cases = {
      {"/name", nullptr, "m.json: name: missing"},
      {"/verified", "yes", "m.json: verified: must be true or false"},
      {"/verified", nullptr, "m.json: verified: missing"},
      {"/unit", 0, "m.json: unit: 0 is not within 1..255"},
      {"/unit", 2.5, "m.json: unit: must be a whole number"},
      {"/unit", 248, "m.json: unit: 248 is not within 1..247, nor 255"},
      {"/colour", "red", "m.json: colour: not a field of a map"},
      {"/analog", nullptr, "m.json: analog: missing"},
      {"/analog/type", "u64", "m.json: analog.type: \"u64\" is not u16, s16, u32, s32 or f32"},
      {"/analog/register", 65536, "m.json: analog.register: 65536 is not within 0..65535"},
      {"/analog/at_5v", 70000, "m.json: analog.at_5v: the device value for 5 V does not fit"},
      {"/analog/at_0v", -1, "m.json: analog.at_0v: the device value for 0 V does not fit"},
      {"/analog/at_5v", 0.2, "m.json: analog.at_5v: 0 V and 5 V give the device the same value"},
      {"/analog/at_5v", "5", "m.json: analog.at_5v: must be a number"},
      {"/analog/word_order", "high_first", "m.json: analog.word_order: a u16 has one word"},
      {"/analog/scale", 2, "m.json: analog.scale: not a field of a map"},
      {"/lines/valve2", nullptr, "m.json: lines.valve2: missing"},
      {"/lines/valve1", json::object(), "m.json: lines.valve1: needs a coil, or a register"},
      {"/lines/rotation/coil", 4, "m.json: lines.rotation: the same output as lines.direction"},
      {"/lines/valve2/bit", 16, "m.json: lines.valve2.bit: 16 is not within 0..15"},
      {"/lines/valve2/bit", 0, "m.json: lines.valve2: the same output as lines.valve1"},
      {"/lines/valve1/register", 10, "m.json: lines.valve1.register: the analog output's"},
      {"/other_bits", nullptr, "m.json: other_bits: needed without mask_write"},
      {"/other_bits/0/value", 8, "m.json: other_bits[0].value: sets bit 3, a line's"},
      {"/other_bits/0/register", 21, "m.json: other_bits[0].register: holds no line"},
      {"/mask_write", true, "m.json: other_bits: not used with mask_write"},
      {"/probe/word_order", nullptr, "m.json: probe.word_order: missing: a u32 has two words"},
      {"/probe/word_order", "middle", "m.json: probe.word_order: \"middle\" is not high_first"},
      {"/probe/value", -1, "m.json: probe.value: does not fit its type"},
      {"/watchdog/timeout_ms", 0, "m.json: watchdog.timeout_ms: 0 is not within 1..600000"},
      {"/watchdog/writes", json::array(), "m.json: watchdog.writes: needs a list of writes"},
      {"/watchdog/writes/0/values/1", 65536,
       "m.json: watchdog.writes[0].values[1]: 65536 is not within 0..65535"},
      {"/keep_alive_ms", nullptr, "m.json: keep_alive_ms: needed with a watchdog"},
      {"/keep_alive_ms", 1000, "m.json: keep_alive_ms: needed with a watchdog, and shorter"},
      {"/valve_pulse_ms", 0, "m.json: valve_pulse_ms: must lie within 0.001..1000"},
  };
  for (const Case &c : cases) {
    json map = goodMap();
    const json::json_pointer pointer(c.pointer);
    // A field set to null would still be present, so removal has to erase the key from its parent:
    // /lines/valve2 takes valve2 out of lines.
    if (c.value.is_null())
      map[pointer.parent_pointer()].erase(pointer.back());
    else
      map[pointer] = c.value;
    const MapReading reading = read(map);
    EXPECT_FALSE(reading.map) << c.pointer;
    // rfind limited to position 0 is a starts-with test, so an expected text may leave off the end
    // of the message.
    EXPECT_EQ(reading.error.rfind(c.error, 0), 0u) << c.pointer << ": " << reading.error;
  }
  // Text that does not parse and a file that cannot be read come back as errors too, headed by the
  // name or path given.
  EXPECT_EQ(parseModbusMap("{", "m.json").error.rfind("m.json: not JSON", 0), 0u);
  EXPECT_EQ(
      readModbusMap("/nonexistent/m.json").error.rfind("/nonexistent/m.json: cannot be read", 0),
      0u);
}

// The value is at0V + count * (at5V - at0V) / 4095, rounded for the integer types and split into
// 16-bit words. -100 as s16 is 0xFF9C and -100000 as s32 is 0xFFFE7960; as f32, 819 counts are
// 1.0, 0x3F800000, and 2048 counts stay unrounded at about 2.50061, 0x40200A01.
TEST(RegisterMap, DacCountsBecomeTheDevicesValueInEachTypeAndOrder) {
  struct Case {
    ValueType type;
    WordOrder order;
    double at0V, at5V;
    std::uint16_t count;
    std::vector<std::uint16_t> words;
  };
  const auto high = WordOrder::kHighFirst;
  const auto low = WordOrder::kLowFirst;
  // 0-10 V modules: 5 V is half their range, so 4095 counts are 5000 mV.
  for (const Case &c : {
           Case{ValueType::kU16, high, 0, 5000, 0, {0}},
           Case{ValueType::kU16, high, 0, 5000, 4095, {5000}},
           Case{ValueType::kU16, high, 0, 5000, 2048, {2501}}, // 2500.6 rounds up
           Case{ValueType::kS16, high, 0, -16384, 4095, {0xC000}},
           Case{ValueType::kS16, high, -100, 100, 0, {0xFF9C}},
           Case{ValueType::kU32, high, 0, 100000, 4095, {0x0001, 0x86A0}},
           Case{ValueType::kU32, low, 0, 100000, 4095, {0x86A0, 0x0001}},
           Case{ValueType::kS32, high, 0, -100000, 4095, {0xFFFE, 0x7960}},
           Case{ValueType::kS32, low, 0, -100000, 4095, {0x7960, 0xFFFE}},
           Case{ValueType::kF32, high, 0, 5, 819, {0x3F80, 0x0000}},
           Case{ValueType::kF32, low, 0, 5, 2048, {0x0A01, 0x4020}},
       }) {
    ModbusMap map;
    map.analog = {{7, c.type, c.order}, c.at0V, c.at5V};
    EXPECT_EQ(analogRequest(map, c.count), (OutputRequest{OutputRequest::kRegisters, 7, c.words}))
        << static_cast<int>(c.type) << " " << c.count;
  }
}

// The two arguments are the line states before and after, one bit per line in map order: 0x01
// direction, 0x02 rotation, 0x04 valve 1, 0x08 valve 2. They are not the register's own bits,
// where valve 1 is bit 0 and valve 2 is bit 3.
TEST(RegisterMap, LinesChangeAloneOnCoilsByMaskOrWithTheRegistersOtherBits) {
  ModbusMap map = *read(goodMap()).map;
  using R = OutputRequest;
  // Direction and rotation: neighbouring coils in one request.
  EXPECT_EQ(lineRequests(map, 0x00, 0x03), (std::vector<R>{{R::kCoils, 4, {1, 1}}}));
  EXPECT_EQ(lineRequests(map, 0x03, 0x01), (std::vector<R>{{R::kCoils, 5, {0}}}));
  // A valve in a register written whole: its other bits, and the other valve as it stands.
  EXPECT_EQ(lineRequests(map, 0x08, 0x0C), (std::vector<R>{{R::kRegisters, 20, {4096 | 9}}}));
  // Valve 1 closes while valve 2 stays open: the 9 becomes 8, and 4096 stays.
  EXPECT_EQ(lineRequests(map, 0x0C, 0x08), (std::vector<R>{{R::kRegisters, 20, {4096 | 8}}}));
  // Takes no earlier state and writes all four lines low; both valves share register 20, so one
  // request covers them.
  EXPECT_EQ(linesLowRequests(map),
            (std::vector<R>{{R::kCoils, 4, {0, 0}}, {R::kRegisters, 20, {4096}}}));
  EXPECT_TRUE(lineRequests(map, 0x05, 0x05).empty());
  map.maskWrite = true;
  // Just bit 0 changes: the AND mask 0xFFFE keeps the other fifteen and the OR mask sets it. The
  // open valve 2 need not be repeated, unlike in the whole-register write.
  EXPECT_EQ(lineRequests(map, 0x08, 0x0C),
            (std::vector<R>{{R::kMaskWrite, 20, {}, static_cast<std::uint16_t>(~1u), 1}}));
  // The coils come first, so back() is the register's request: ~9 is 0xFFF6 and clears bits 0 and
  // 3 together.
  EXPECT_EQ(linesLowRequests(map).back(),
            (R{R::kMaskWrite, 20, {}, static_cast<std::uint16_t>(~9u), 0}));
}

TEST(RegisterMapFile, TheShippedMapsAreReadAndOnlyTheExampleIsUnverified) {
  const std::string dir = TAVELOR_MAPS_DIR;
  struct Case {
    const char *file;
    bool verified;
    int analog;
  };
  for (const Case &c : {Case{"labjack-t7.json", true, 1000}, Case{"labjack-t4.json", true, 1000},
                        Case{"example-0-10v-relays.json", false, 0}}) {
    const MapReading reading = readModbusMap(dir + "/" + c.file);
    ASSERT_TRUE(reading.map) << reading.error;
    EXPECT_EQ(reading.map->verified, c.verified) << c.file;
    EXPECT_EQ(reading.map->analog.value.address, c.analog) << c.file;
  }
  // The LabJack's maps say what the LabJack card writes: DAC0 in volts, TEST as the probe.
  const ModbusMap t7 = *readModbusMap(dir + "/labjack-t7.json").map;
  // 2457 counts are 3.0 V, the float 0x40400000, sent high word first.
  EXPECT_EQ(analogRequest(t7, 2457).values, (std::vector<std::uint16_t>{0x4040, 0}));
  EXPECT_EQ(encodeValue(*t7.probe, t7.probeValue), (std::vector<std::uint16_t>{0x0011, 0x2233}));
  // Rotation alone goes high; it has a register to itself, so the write is a plain 1 with no other
  // bits to carry.
  EXPECT_EQ(lineRequests(t7, 0, 0x02),
            (std::vector<OutputRequest>{{OutputRequest::kRegisters, 2001, {1}}}));
}

} // namespace
} // namespace tavelor
