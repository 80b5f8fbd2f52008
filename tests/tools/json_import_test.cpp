// Import: the bytes of a factor when given, else its text by the number rules; every
// malformed part refused with a reason that names it; damage made as described, with
// warnings.
#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "config_json.h"
#include "factor_text.h"
#include "model/config_image_io.h"
#include "model/number_text.h"
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

using Json = nlohmann::ordered_json;

ConfigImage defaultImage() {
  ControllerRecords records;
  buildDefaults(records);
  return records.image;
}

// The tests start from this export of the defaults and then alter parts of it, so a warning or a
// refusal can be put down to the alteration.
Json defaultJson() { return exportConfigJson(defaultImage()); }

ImportOutcome importJson(const Json &doc) { return importConfigJson(doc.dump()); }

TEST(JsonImport, FactorTextIsReadByTheNumberRulesWhenNoBytesAreGiven) {
  Json doc = defaultJson();
  // Replacing the whole object drops the exported "hex"; setting "text" alone would leave the
  // bytes in place, and they would win.
  doc["speedFactor"] = Json{{"text", "0.1"}};
  doc["volumeFactor"] = Json{{"text", " 1E2"}};
  const ImportOutcome outcome = importJson(doc);
  ASSERT_TRUE(outcome.image) << outcome.error;
  // 0.1 is 1.6 times 2^-4. The first byte is the exponent, with 81 for 2^0, so 7D stands for -4.
  // The 0.6 fills the other five bytes, lowest first, and rounding turns the lowest CC into CD.
  EXPECT_EQ(outcome.image->settings.speedFactor.hex(), "7D CD CC CC CC 4C");
  // The leading blank and the exponent form are both read: 100 is 1.5625 times 2^6, so the
  // exponent is 87 and the top byte is 48, which is 72 of 128.
  EXPECT_EQ(outcome.image->settings.volumeFactor.hex(), "87 00 00 00 00 48");
  EXPECT_TRUE(outcome.warnings.empty());
}

TEST(JsonImport, BytesWinOverADifferentTextAndTheToolSaysSo) {
  Json doc = defaultJson();
  doc["speedFactor"]["text"] = "2.5";
  const ImportOutcome outcome = importJson(doc);
  ASSERT_TRUE(outcome.image) << outcome.error;
  EXPECT_EQ(outcome.image->settings.speedFactor.hex(), "81 00 00 00 00 00");
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0], "speedFactor: the text \"2.5\" is not the value of the bytes "
                                 "81 00 00 00 00 00; the bytes are taken");
  // Another spelling of the same value is no conflict.
  doc["speedFactor"]["text"] = "1.000";
  // The text is compared by value, not by spelling, so "1.000" agrees with the bytes of 1.
  EXPECT_TRUE(importJson(doc).warnings.empty());
}

TEST(JsonImport, TextsAreLatin1AndMayFillTheirWholeField) {
  Json doc = defaultJson();
  doc["slots"][0]["name"] = "L\u00f6sung";
  // The longest text that is taken: 101 characters give a warning, while 102 are refused in the
  // table of malformed input below.
  doc["slots"][0]["cycleText"] = std::string(101, '5'); // no room for a zero: as damaged files
  doc["slots"][0]["afterZero"] = Json{{"name", "41 42"}};
  const ImportOutcome outcome = importJson(doc);
  ASSERT_TRUE(outcome.image) << outcome.error;
  const MethodTable &table = outcome.image->table;
  // Both strings are built with a length because zeros stand inside them: six characters, the
  // zero, the two bytes of "afterZero", and a zero behind them. The two UTF-8 bytes of the umlaut
  // have become the single byte F6.
  EXPECT_EQ(std::string(table.names[0].b.data(), 10), std::string("L\xF6sung\0AB\0", 10));
  EXPECT_EQ(table.methods[0].cycleText.b.back(), '5');
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_EQ(outcome.warnings[0],
            "method 0 (slot 0): cycleText has no terminating zero within its 101 bytes");
}

TEST(JsonImport, SlotsLeftOutAreZeroBytesAndFaultsComeBackAsWarnings) {
  Json doc = defaultJson();
  // Json::array is spelled out so that the one slot is surely wrapped in a list. The slot is
  // copied into it before the assignment replaces the old list.
  doc["slots"] = Json::array({doc["slots"][0]});
  // Puts one slot that the document leaves out, slot 1, within the used range.
  doc["lastIndex"] = 1;
  const ImportOutcome outcome = importJson(doc);
  ASSERT_TRUE(outcome.image) << outcome.error;
  const ConfigImageBytes bytes = imageBytes(*outcome.image);
  // 5490 bytes are nine times 610: what lies behind the one slot given, up to the tenth.
  EXPECT_TRUE(
      std::all_of(bytes.begin() + 610, bytes.begin() + 6100, [](auto b) { return b == 0; }));
  // The whole list is compared. Slots 2 to 9 are zero too but lie past lastIndex, so they must add
  // no warning.
  EXPECT_EQ(outcome.warnings,
            (std::vector<std::string>{
                "method 0 (slot 1): Direction is 0; it must be 206 (left) or 207 (right)",
                "method 0 (slot 1): OutputMode is 0; it must be 301, 302 or 303"}));
}

// A value that its field cannot store is refused, while one that fits but makes no sense, such as
// a direction of 0, comes back as a warning in the test above.
TEST(JsonImport, MalformedInputIsRefusedWithAReasonThatNamesThePlace) {
  struct Case {
    const char *what;
    std::function<void(Json &)> change;
    std::string reason;
  };
  // Each case breaks one thing, and the reason is compared whole, so a change of wording in the
  // import must be made here too. The limits are tried one step outside: 65536 for the port, 102
  // characters for a text of 101, 11 slots for 10.
  const std::vector<Case> cases = {
      {"other format", [](Json &d) { d["format"] = "x"; }, "\"format\" must be \"tavelor-config\""},
      {"newer version", [](Json &d) { d["version"] = 2; },
       "\"version\" 2 is not known; this tool reads version 1"},
      {"missing key", [](Json &d) { d.erase("port"); }, "the JSON: \"port\" is missing"},
      {"unknown key", [](Json &d) { d["slots"][3]["valve1text"] = ""; },
       "slots[3]: unknown key \"valve1text\""},
      {"port too large", [](Json &d) { d["port"] = 65536; }, "port must be from 0 to 65535"},
      {"fractional index", [](Json &d) { d["lastIndex"] = 1.5; },
       "lastIndex must be a whole number"},
      {"direction too large", [](Json &d) { d["slots"][0]["direction"] = 40000; },
       "slots[0].direction must be from -32768 to 32767"},
      {"text too long", [](Json &d) { d["slots"][2]["pumpText"] = std::string(102, '1'); },
       "slots[2].pumpText is 102 characters long; its field holds 101 bytes"},
      {"character above 8 bits", [](Json &d) { d["slots"][0]["name"] = "\u20ac"; },
       "slots[0].name holds a character that has no 8-bit code"},
      {"zero character", [](Json &d) { d["slots"][0]["name"] = std::string("a\0b", 3); },
       "slots[0].name holds a zero character; a text ends at its zero"},
      {"bytes after zero beyond the field",
       [](Json &d) {
         // 26 digits are 13 bytes, one more than fits. The 12 in the reason depends on the length
         // of the default name in slot 0, so another default name changes it.
         d["slots"][0]["afterZero"] = Json{{"name", std::string(2 * 13, 'F')}};
       },
       "slots[0].afterZero.name holds 13 bytes; 12 fit after the text"},
      {"odd hexadecimal", [](Json &d) { d["speedFactor"]["hex"] = "81 0"; },
       "speedFactor.hex must be hexadecimal bytes, two digits each"},
      {"five-byte factor", [](Json &d) { d["speedFactor"]["hex"] = "8100000000"; },
       "speedFactor.hex holds 5 bytes; a factor has 6"},
      {"factor text no number",
       [](Json &d) {
         // No "hex" is left beside the text, so the text has to be read. Characters count from 1,
         // which makes the comma character 2.
         d["volumeFactor"] = Json{{"text", "1,5"}};
       },
       "volumeFactor.text \"1,5\" is not a number (stopped at character 2)"},
      {"rearranged slots", [](Json &d) { std::swap(d["slots"][0], d["slots"][1]); },
       "slots[0].slot says 1; the slots must stay in order"},
      {"eleven slots", [](Json &d) { d["slots"].push_back(d["slots"][0]); },
       "\"slots\" must be a list of 1 to 10 slots"},
  };
  for (const Case &c : cases) {
    // A fresh document for each case, so that the changes do not add up.
    Json doc = defaultJson();
    c.change(doc);
    const ImportOutcome outcome = importJson(doc);
    EXPECT_FALSE(outcome.image) << c.what;
    EXPECT_EQ(outcome.error, c.reason) << c.what;
  }
  // Broken text cannot be made from a Json value, so it goes to the import directly.
  const ImportOutcome notJson = importConfigJson("{\"format\": ");
  EXPECT_FALSE(notJson.image);
  EXPECT_NE(notJson.error.find("parse error at line 1"), std::string::npos) << notJson.error;
}

TEST(FactorText, ReadsBackToTheSameBytes) {
  const Real6 third = Real6::fromInt(1) / Real6::fromInt(3);
  // Besides plain decimals the list holds a third, which no finite decimal equals, and both ends
  // of the range: exponent FF with a full fraction, about 1.7E38, and exponent 01 with an empty
  // one, 2^-128.
  const std::vector<Real6> values = {kReal6One,
                                     textToReal("0.1").value,
                                     textToReal("1234.5678").value,
                                     textToReal("1E-5").value,
                                     -textToReal("2.5").value,
                                     third,
                                     Real6::fromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
                                     Real6::fromBytes({0x01, 0, 0, 0, 0, 0})};
  for (const Real6 value : values) {
    const std::string text = exactFactorText(value);
    // Comparing the bytes shows a difference in the last bit, which a printed value could hide.
    EXPECT_EQ(textToReal(text).value.hex(), value.hex()) << text;
  }
  // Reading back is not enough: the text must also stay short, not trail the digits of the rounded
  // binary value.
  EXPECT_EQ(exactFactorText(textToReal("0.1").value), "0.1");
  EXPECT_EQ(exactFactorText(Real6{}), "0");
}

} // namespace
} // namespace tavelor::testing

namespace tavelor::testing {
namespace {

// A hostile file: nesting the JSON library would recurse through, and a key of 20 KB that the
// reason would quote whole.
TEST_F(ScratchFolder, ImportRefusesDeepNestingAndQuotesLittleOfWhatAFileHolds) {
  // The nesting is put into the text by hand, because dumping a Json value that deep would itself
  // recurse.
  std::string text = defaultJson().dump();
  const std::string version = "\"version\":1";
  const std::size_t at = text.find(version);
  ASSERT_NE(at, std::string::npos);
  // The brackets balance, so the text is well-formed JSON and its depth is what gets it refused.
  text.replace(at, version.size(),
               "\"version\":" + std::string(100000, '[') + std::string(100000, ']'));
  const ImportOutcome deep = importConfigJson(text);
  EXPECT_FALSE(deep.image);
  EXPECT_EQ(deep.error, "nested deeper than 64 levels");

  Json doc = defaultJson();
  doc[std::string(20000, 'k')] = 1;
  writeText(file("long.json"), doc.dump());
  const ToolRun run = runTool({"import", file("long.json"), file("korvent.ini")});
  EXPECT_EQ(run.status, kToolBadInput);
  EXPECT_LT(run.err.size(), 500u);
  // The cut is marked with dots, and the message still ends its line.
  EXPECT_EQ(run.err.substr(run.err.size() - 4), "...\n");
}

} // namespace
} // namespace tavelor::testing
