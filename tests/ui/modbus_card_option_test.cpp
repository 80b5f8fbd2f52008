// The options of a Modbus device by its register map, in `tavelor` and `tavelord`.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/card_option.h"
#include "app/daemon_options.h"
#include "app/labjack_lock_key.h"
#include "app/tavelor_options.h"
#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

// Checks how a card name and the map arguments become either a card option or an error text, which
// lock key the chosen card gets, and how the help and the daemon's final check treat the same
// options. Most tests write a variant of this map into a temporary folder, pass its path to
// chooseCard and look at `option` or `error`. The variants replace an exact piece of this text, so
// `"unit": 7` and `"verified": true` must keep their spelling and spacing here: a search that
// finds nothing makes replace() throw.
constexpr const char *kMap = R"({
  "name": "relay module", "verified": true, "unit": 7,
  "analog": {"register": 0, "type": "u16", "at_0v": 0, "at_5v": 5000},
  "lines": {"direction": {"coil": 0}, "rotation": {"coil": 1},
            "valve1": {"coil": 2}, "valve2": {"coil": 3}}
})";

class ModbusCardOption : public ::testing::Test {
protected:
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before its path is returned.
  std::string writeMap(const std::string &name, const std::string &text) {
    std::ofstream(folder.file(name)) << text;
    return folder.file(name);
  }
  // The lines come last here, unlike in chooseCard, so that a case without --card-lines can leave
  // them out; they then arrive as nullopt.
  CardOptionResult choose(const std::string &card, ModbusCardArgs args,
                          std::optional<std::string> lines = std::nullopt) {
    return chooseCard(card, lines, args);
  }
  testing::TempDir folder;
};

TEST_F(ModbusCardOption, ChoosesTheDeviceOverTcpOrASerialLineWithItsMap) {
  const std::string map = writeMap("m.json", kMap);
  const CardOptionResult tcp = choose("modbus:plc.lab:1502", {map, {}, false});
  // Stops the test here on a refusal, because the checks below dereference the option.
  ASSERT_TRUE(tcp.option) << tcp.error;
  EXPECT_FALSE(tcp.option->modbus->serial);
  EXPECT_EQ(tcp.option->modbus->tcp.text(), "plc.lab:1502");
  EXPECT_EQ(tcp.option->map->unit, 7);
  EXPECT_TRUE(tcp.option->warning.empty());
  // The brackets keep the colons of an IPv6 address apart from the one before a port; with no port
  // given, 502 is used.
  EXPECT_EQ(choose("modbus:[::1]", {map, {}, false}).option->modbus->tcp.port, 502);

  const CardOptionResult rtu = choose("modbus-rtu:/dev/ttyUSB0", {map, "9600,N,8,2", false});
  ASSERT_TRUE(rtu.option) << rtu.error;
  EXPECT_EQ(rtu.option->modbus->device, "/dev/ttyUSB0");
  EXPECT_EQ(rtu.option->modbus->line, (SerialSettings{9600, 'N', 8, 2}));
  // Without --card-serial the line is 19200 baud, even parity, 8 data bits and 1 stop bit.
  EXPECT_EQ(choose("modbus-rtu:/dev/ttyS1", {map, {}, false}).option->modbus->line,
            (SerialSettings{19200, 'E', 8, 1}));
}

TEST_F(ModbusCardOption, RefusesWhatDoesNotGoTogetherAndEveryBadMapAtStart) {
  const std::string map = writeMap("m.json", kMap);
  const std::string bad = writeMap("bad.json", R"({"name": "x", "verified": true})");
  std::string text = kMap;
  // The 9 is the length of `"unit": 7`. The rest of the map stays valid, so the refusal below
  // comes from pairing unit 255 with a serial line.
  text.replace(text.find("\"unit\": 7"), 9, "\"unit\": 255");
  const std::string gateway = writeMap("gateway.json", text);
  struct Case {
    std::string card;
    ModbusCardArgs args;
    std::optional<std::string> lines;
    // Only the beginning of the expected message; what follows it may change freely.
    std::string error;
  };
  for (const Case &c : std::vector<Case>{
           {"modbus:plc", {}, {}, "--card modbus needs --card-map FILE"},
           {"modbus:", {map, {}, false}, {}, "not a card: \"modbus:\""},
           {"modbus-rtu:", {map, {}, false}, {}, "not a card: \"modbus-rtu:\""},
           {"modbus:plc:0", {map, {}, false}, {}, "not a card: \"modbus:plc:0\""},
           {"modbus:plc",
            {map, "19200,E,8,1", false},
            {},
            "--card-serial needs --card modbus-rtu:DEVICE"},
           {"modbus-rtu:/dev/ttyS0",
            {map, "19200,X,8,1", false},
            {},
            "--card-serial takes BAUD,PARITY,DATA,STOP"},
           {"modbus-rtu:/dev/ttyS0",
            {map, "19200,E,9,1", false},
            {},
            "--card-serial takes BAUD,PARITY,DATA,STOP"},
           {"modbus-rtu:/dev/ttyS0",
            {map, "19200,E,8", false},
            {},
            "--card-serial takes BAUD,PARITY,DATA,STOP"},
           {"modbus:plc", {map, {}, false}, "FIO0,FIO1,FIO2,FIO3", "--card-lines needs"},
           {"labjack:t7", {map, {}, false}, {}, "--card-map needs --card modbus"},
           {"labjack:t7", {{}, {}, true}, {}, "--card-map-unverified needs --card modbus"},
           {"modbus:plc", {bad, {}, false}, {}, bad + ": unit: missing"},
           {"modbus-rtu:/dev/ttyS0", {gateway, {}, false}, {},
            gateway + ": unit: 255 is a TCP unit id; a serial line takes 1..247"},
           {"modbus:plc",
            {folder.file("none.json"), {}, false},
            {},
            folder.file("none.json") + ": cannot be read"},
       }) {
    const CardOptionResult result = choose(c.card, c.args, c.lines);
    EXPECT_FALSE(result.option) << c.card;
    // rfind from position 0 can match only at the very start, so a result of 0 means the message
    // begins with the expected text.
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.card << ": " << result.error;
  }
}

TEST_F(ModbusCardOption, AnUnverifiedMapIsDrivenOnlyWhenAskedAndThenSaysSo) {
  std::string text = kMap;
  // The 16 is the length of `"verified": true`.
  text.replace(text.find("\"verified\": true"), 16, "\"verified\": false");
  const std::string map = writeMap("new.json", text);
  const CardOptionResult refused = choose("modbus:plc", {map, {}, false});
  EXPECT_FALSE(refused.option);
  EXPECT_EQ(refused.error.rfind(map + ": verified: false:", 0), 0u) << refused.error;
  // The same file and card as above; only the flag differs, so the flag alone turns the refusal
  // into a warning.
  const CardOptionResult taken = choose("modbus:plc", {map, {}, true});
  ASSERT_TRUE(taken.option) << taken.error;
  EXPECT_EQ(taken.option->warning, "driving the register map " + map +
                                       ", which is not checked on a device yet "
                                       "(--card-map-unverified)");
}

TEST_F(ModbusCardOption, TheLockKeyIsTheResolvedAddressAndUnitOrTheSerialDevicesRealPath) {
  ModbusTarget tcp;
  // The key is built from the resolved address, so this needs localhost to resolve to 127.0.0.1.
  tcp.tcp = {"localhost", 1502};
  EXPECT_EQ(modbusLockKey(tcp, 3), "127.0.0.1:1502#3");
  // Two units behind one address are separate devices and may be locked separately.
  EXPECT_NE(modbusLockKey(tcp, 3), modbusLockKey(tcp, 4));
  // Two names of one terminal are one line.
  const std::string real = folder.file("ttyX");
  // The file has to exist before canonical() below, which throws on a missing path; an ordinary
  // file does for a terminal here.
  std::ofstream(real) << "";
  std::filesystem::create_symlink(real, folder.file("link"));
  ModbusTarget serial;
  serial.serial = true;
  serial.device = folder.file("link");
  const std::string canonical = std::filesystem::canonical(real).string();
  EXPECT_EQ(modbusLockKey(serial, 3), canonical);
  // The unit does not enter a serial key: whoever holds the line holds it for every unit on it.
  EXPECT_EQ(modbusLockKey(serial, 9), canonical);
}

// One LabJack is one lock whether it is driven as `labjack:` or by its shipped map.
TEST_F(ModbusCardOption, ALabJackAndItsMapOverModbusAreOneLock) {
  const std::string map = writeMap("t7.json", std::string(kMap).replace(
                                                  std::string(kMap).find("\"unit\": 7"), 9,
                                                  "\"unit\": 1"));
  const CardOptionResult byMap = choose("modbus:localhost:1502", {map, {}, false});
  const CardOptionResult labjack = chooseCard(std::string("labjack:127.0.0.1:1502"), {});
  ASSERT_TRUE(byMap.option) << byMap.error;
  ASSERT_TRUE(labjack.option) << labjack.error;
  // One card was named by host name and the other by address, so equal keys also need the name to
  // be resolved first.
  EXPECT_EQ(networkCardLock(*labjack.option).key, networkCardLock(*byMap.option).key);
}

TEST(ModbusCardHelp, BothProgramsNameTheMapOptionsWithinEightyColumns) {
  TavelorOptions window;
  DaemonOptions daemon;
  for (const std::string &help :
       {helpText(tavelorProgram(window)), helpText(daemonProgram(daemon))}) {
    for (const char *option : {"--card-map FILE", "--card-serial LINE", "--card-map-unverified"})
      EXPECT_NE(help.find(option), std::string::npos) << option;
    // Each pass measures one line without its newline: a line of 79 characters starting at 0 has
    // its newline at 79, and the next line starts at 80.
    for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
      end = help.find('\n', at);
      EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
    }
  }
  daemon.card = "sim";
  daemon.modbus.map = "m.json";
  EXPECT_EQ(finishDaemonOptions(daemon).rfind("--card-map, --card-serial and "
                                              "--card-map-unverified need --card modbus",
                                              0),
            0u);
  // The map stays set from above and only the card changes, so the empty result shows that the
  // pairing was the reason for the refusal.
  daemon.card = "modbus-rtu:/dev/ttyS0";
  EXPECT_EQ(finishDaemonOptions(daemon), "");
  EXPECT_EQ(daemon.kind, DaemonCard::kModbus);
}

} // namespace
} // namespace tavelor
