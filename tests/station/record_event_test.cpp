// The record's lines: exact JSON, valid UTF-8 whatever the texts hold, fields in fixed order.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "model/records.h"
#include "station/record_event.h"
#include "station/record_events.h"
#include "station/record_json.h"

namespace tavelor {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2026-12-23T18:31:22.123Z
const system_clock::time_point kWall{milliseconds(1798050682123LL)};

// Renders one event with the fixed wall time, so a test can compare the whole line, its closing
// newline included. The default ms has three decimals to show that they are written in full.
std::string line(const RecordEvent &event, double ms = 1234.567) {
  std::string out;
  appendRecordLine(out, RecordStamp{kWall, ms}, event);
  return out;
}

TEST(RecordLine, AValveStepOfTheCycleAsTheOperatorReadsIt) {
  // Due and at are in minutes and the lateness in milliseconds: 0.050052 - 0.05 is 0.000052 min,
  // times 60000 gives 3.12, written with one decimal as 3.1.
  EXPECT_EQ(line(valveEvent(1, RecordSource::kCycle, CycleTiming{0.05, 0.050052}, 4)),
            "{\"t\":\"2026-12-23T18:31:22.123Z\",\"ms\":1234.567,\"event\":\"valve\","
            "\"valve\":1,\"source\":\"cycle\",\"due\":0.05,\"at\":0.050052,\"late_ms\":3.1,"
            "\"position\":4}\n");
  // Without a timing, due, at and late_ms are left out together instead of being written as null
  // or 0. The stamp's ms keeps its three decimals even at zero.
  EXPECT_EQ(line(valveEvent(2, RecordSource::kManual, std::nullopt, 10), 0),
            "{\"t\":\"2026-12-23T18:31:22.123Z\",\"ms\":0.000,\"event\":\"valve\","
            "\"valve\":2,\"source\":\"manual\",\"position\":10}\n");
}

TEST(RecordLine, StampsInUtcWithMillisecondsCutNotRounded) {
  // The -1 case needs division that rounds down: cutting towards zero would give second 0 with a
  // negative millisecond part instead of the last millisecond of 1969. The 2000 case is a leap day
  // in a century year, which exists because 2000 divides by 400.
  struct Case {
    long long ms;
    const char *text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {999, "1970-01-01T00:00:00.999Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000LL, "2000-02-29T00:00:00.000Z"},
      {1798050682123LL, "2026-12-23T18:31:22.123Z"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(utcStampText(system_clock::time_point{milliseconds(c.ms)}), c.text) << c.ms;
  // 999 microseconds past .123 still reads .123, where rounding would give .124.
  EXPECT_EQ(utcStampText(kWall + std::chrono::microseconds(999)), "2026-12-23T18:31:22.123Z");
}

TEST(RecordJson, StoredTextsBecomeValidEscapedUtf8) {
  // Each Latin-1 byte from 0x80 up is the code point of the same number and becomes two UTF-8
  // bytes: 0xE4 is U+00E4, so C3 A4. Control characters below 0x20 must be escaped in JSON, while
  // 0x7F may stand as it is.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Standard", "\"Standard\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line1\r\nline2\ttab", "\"line1\\r\\nline2\\ttab\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"S\xE4ure 5\xB5l", "\"S\xC3\xA4ure 5\xC2\xB5l\""}, // Latin-1 a-umlaut and micro sign
      {"\x80\xFF", "\"\xC2\x80\xC3\xBF\""},
  };
  for (const Case &c : cases) {
    std::string out;
    appendJsonLatin1(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(RecordJson, ProgramTextsKeepValidUtf8AndReplaceTheRest) {
  // Unlike the Latin-1 form, bytes that are already valid UTF-8 pass unchanged. In the bad cases
  // each byte gets its own U+FFFD (EF BF BD): two for the overlong pair, three for the surrogate,
  // four for the value past the range.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/home/m\xC3\xBCller", "\"/home/m\xC3\xBCller\""},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                                             // no lead byte
      {"\xC3", "\"\xEF\xBF\xBD\""},                                                 // cut short
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                 // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // > U+10FFFF
      {"q\"\n", "\"q\\\"\\n\""},
  };
  for (const Case &c : cases) {
    std::string out;
    appendJsonUtf8(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(RecordJson, NumbersAreJsonNumbers) {
  // The decimals are an upper limit, since trailing zeros are dropped: 2.0 with 4 gives "2".
  // -0.00004 rounds to zero at 4 decimals and must lose its sign too. Infinity and NaN have no
  // JSON number, so they become null.
  struct Case {
    double value;
    int decimals;
    const char *fixed;
  } cases[] = {
      {3.1, 1, "3.1"},    {2.0, 4, "2"},          {0.05, 6, "0.05"},
      {-0.00004, 4, "0"}, {-1.25, 2, "-1.25"},    {1e20, 0, "100000000000000000000"},
      {0.0, 3, "0"},      {1.0 / 0.0, 2, "null"}, {std::nan(""), 2, "null"},
  };
  for (const Case &c : cases) {
    std::string out;
    appendJsonFixed(out, c.value, c.decimals);
    EXPECT_EQ(out, c.fixed) << c.value;
  }
  std::string real;
  // No count of decimals is passed here, so the function chooses the digits itself. It may use an
  // exponent, as for 1.7e38, where the fixed form writes 1e20 out in full.
  appendJsonReal(real, Real6::fromDouble(0.1).toDouble());
  EXPECT_EQ(real, "0.1");
  // The function appends, so the first number has to go before the second is checked.
  real.clear();
  appendJsonReal(real, 1.7e38);
  EXPECT_EQ(real, "1.7e+38");
}

TEST(RecordEvents, EveryKindWithItsFieldsInOrder) {
  // The run case below also expects values not set here, such as cycle 2, valves at 0.1 and
  // direction left; they come from the default records. Changing those defaults breaks that case.
  ControllerRecords records;
  buildDefaults(records);
  records.workingMethod.description.assign("x");
  records.workingMethod.speedText.assign("1.5,2");
  // The shared start of the lines; a case's rest goes on with the event's name and ends with the
  // closing brace. The 1.000 matches the ms passed in the loop at the end.
  const std::string t = "{\"t\":\"2026-12-23T18:31:22.123Z\",\"ms\":1.000,\"event\":";
  // startInfo keeps a pointer to this vector, so it must outlive the startEvent call. The last
  // argument holds a quote to check escaping inside the array.
  const std::vector<std::string> arguments = {"--speed", "10", "-\""};
  StartInfo startInfo{"tavelor-sim", "0.1.0", "simulated", 0x23A, "/lab", true, 0};
  startInfo.timeFactor = 10;
  startInfo.arguments = &arguments;
  startInfo.user = "ada";
  startInfo.host = "lab-t7";
  startInfo.utcOffset = "+0100";
  startInfo.mode = kModeVolume;
  startInfo.speedFactor = 2.5;
  startInfo.volumeFactor = 0.125;
  // Volts follow from the DAC word as dac * 5 / 4095: 1638 gives 2, 2457 gives 3, and 1229 gives
  // 1.50061, cut to four decimals as 1.5006. Some values decide whether a field appears: hand_ml
  // is missing while rotating and at an exit with 0. A direction without a name, 205, is written
  // as its number in quotes.
  struct Case {
    RecordEvent event;
    std::string rest;
  } cases[] = {
      {startEvent(startInfo),
       "\"start\",\"program\":\"tavelor-sim\",\"version\":\"0.1.0\",\"card\":\"simulated\","
       "\"address\":570,\"folder\":\"/lab\",\"config_found\":true,\"load_error\":0,"
       "\"address_hex\":\"$23A\",\"time_factor\":10,\"arguments\":[\"--speed\",\"10\",\"-\\\"\"],"
       "\"user\":\"ada\",\"host\":\"lab-t7\",\"utc_offset\":\"+0100\",\"mode\":\"volume\","
       "\"speed_factor\":2.5,\"volume_factor\":0.125}"},
      {interfaceEvent(InterfaceCheck::kSetup, 0x282, false),
       "\"interface\",\"when\":\"setup\",\"address\":642,\"ready\":false,"
       "\"address_hex\":\"$282\"}"},
      {runEvent(0, 0, "Standard", records.workingMethod, records.liveSettings, 0.25),
       "\"run\",\"slot\":0,\"number\":0,\"name\":\"Standard\",\"cycle\":\"2\",\"valve1\":\"0.1\","
       "\"valve2\":\"0.1\",\"pump\":\"\",\"speed\":\"1.5,2\",\"direction\":\"left\","
       "\"mode\":\"voltage\",\"speed_factor\":1,\"volume_factor\":1,\"description\":\"x\","
       "\"hand_ml\":0.25}"},
      {speedEvent(RecordSource::kCycle, 1, 2.0, kModeVoltage, 1638, CycleTiming{0.5, 0.5009}),
       "\"speed\",\"source\":\"cycle\",\"index\":1,\"value\":2,\"mode\":\"voltage\","
       "\"dac\":1638,\"volts\":2,\"due\":0.5,\"at\":0.5009,\"late_ms\":54}"},
      {speedEvent(RecordSource::kManual, 0, 60, kModePumpSpeed, 2457, std::nullopt),
       "\"speed\",\"source\":\"manual\",\"index\":0,\"value\":60,\"mode\":\"speed\","
       "\"dac\":2457,\"volts\":3}"},
      {restartEvent(2), "\"restart\",\"cycle\":2}"},
      {cardEvent(CardLink::kLost, "labjack:lab-t7:502"),
       "\"card\",\"state\":\"lost\",\"card\":\"labjack:lab-t7:502\"}"},
      {stopEvent(StopHow::kRotatingStop, 3, 12.5, 6.5),
       "\"stop\",\"how\":\"Rotating stop\",\"cycles\":3,\"volume_ml\":12.5,"
       "\"run_minutes\":6.5}"},
      {rotationEvent(true, 1), "\"rotation\",\"rotating\":true}"},
      {rotationEvent(false, 0.14376), "\"rotation\",\"rotating\":false,\"hand_ml\":0.1438}"},
      {directionEvent(kRight), "\"direction\",\"direction\":\"right\"}"},
      {directionEvent(Direction{205}), "\"direction\",\"direction\":\"205\"}"},
      {fastEvent(4095), "\"fast\",\"dac\":4095,\"volts\":5}"},
      {editEvent(id::kPumpEdit, "0.5,1", "S\xFC"),
       "\"edit\",\"field\":\"pump\",\"text\":\"0.5,1\",\"old\":\"S\xC3\xBC\"}"},
      {methodEvent(MethodAction::kDelete, 3, 1, "Sp\xFClen"),
       "\"method\",\"action\":\"delete\",\"slot\":3,\"number\":1,\"name\":\"Sp\xC3\xBClen\"}"},
      {saveEvent("/lab/korvent.ini", 101), "\"save\",\"path\":\"/lab/korvent.ini\",\"error\":101}"},
      // Who caused it goes last; a claim only beside a `by`, and nobody's event names none.
      {[] {
         // The lambda returns by value, so the event is moved out of the local e and no reference
         // to e outlives it.
         RecordEvent e = saveEvent("/lab/korvent.ini", 0);
         return std::move(addOrigin(e, {"mqtt", "ad\"a"}));
       }(),
       "\"save\",\"path\":\"/lab/korvent.ini\",\"error\":0,\"by\":\"mqtt\","
       "\"claimed_by\":\"ad\\\"a\"}"},
      {[] {
         // With an empty first text the claim is dropped as well, and the line equals that of the
         // plain restart case above.
         RecordEvent e = restartEvent(2);
         return std::move(addOrigin(e, {"", "ada"}));
       }(),
       "\"restart\",\"cycle\":2}"},
      {exitEvent(0.5), "\"exit\",\"hand_ml\":0.5}"},
      {exitEvent(0), "\"exit\"}"},
      {speedEvent(RecordSource::kFastEnd, 0, 1.5, kModeVoltage, 1229, std::nullopt),
       "\"speed\",\"source\":\"fast_end\",\"index\":0,\"value\":1.5,\"mode\":\"voltage\","
       "\"dac\":1229,\"volts\":1.5006}"},
      {positionSetEvent(1, 3, 7), "\"position_set\",\"valve\":1,\"old\":3,\"new\":7}"},
      {positionsEvent(2, 10, 6, 6),
       "\"positions\",\"valve\":2,\"old\":10,\"new\":6,\"position\":6}"},
      {volumeResetEvent(66.00712), "\"volume_reset\",\"old_ml\":66.0071,\"new_ml\":0}"},
      {stateResetEvent("missing", {}), "\"state_reset\",\"reason\":\"missing\"}"},
      {stateResetEvent("damaged", "/lab/tavelor-state.json: damaged (not JSON)"),
       "\"state_reset\",\"reason\":\"damaged\","
       "\"problem\":\"/lab/tavelor-state.json: damaged (not JSON)\"}"},
      {outputModeEvent(kModeVoltage, kModePumpSpeed),
       "\"output_mode\",\"old\":\"voltage\",\"new\":\"speed\"}"},
      {calibrationEvent(1, 1, 2.5, 0.125),
       "\"calibration\",\"old_speed_factor\":1,\"old_volume_factor\":1,"
       "\"speed_factor\":2.5,\"volume_factor\":0.125}"},
      {addressEvent(0x23A, 0x282),
       "\"address\",\"old\":570,\"old_hex\":\"$23A\",\"new\":642,\"new_hex\":\"$282\"}"},
      {gapEvent(17), "\"gap\",\"lost\":17}"},
  };
  // Whole lines are compared, so an added, lost or reordered field fails here, not just a wrong
  // value.
  for (const Case &c : cases)
    EXPECT_EQ(line(c.event, 1), t + c.rest + "\n");
}

} // namespace
} // namespace tavelor
