// The Modbus card on a register map, against the emulated device: what reaches the wire.
#include "card/map_device.h"
#include "card/modbus_card_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "card/interface_card.h"
#include "helpers/modbus_emulator.h"

namespace tavelor {
namespace {

using testing::ModbusEmulator;
using testing::WireRequest;
using namespace std::chrono_literals;

constexpr int kProbe = 30;
constexpr int kAnalog = 10;
constexpr int kWatchdog = 40;

// A 0-10 V module: analog output at 10, relays on coils 4 and 5, valves in register 20.
ModbusMap moduleMap() {
  // The lines stand in the order direction, rotation, valve 1, valve 2, and the analog scale
  // spreads counts 0 to 4095 over 0 to 5000: 2457 counts give 2457 * 5000 / 4095 = 3000.
  ModbusMap map;
  map.name = "test module";
  map.unit = 3;
  map.analog = {{kAnalog, ValueType::kU16, WordOrder::kHighFirst}, 0, 5000};
  map.lines = {LineOutput{true, 4, 0}, LineOutput{true, 5, 0}, LineOutput{false, 20, 0},
               LineOutput{false, 20, 3}};
  // Register 20 is written whole, so this bit has to travel with the valves' bits 0 and 3: both
  // valves open make 4096 + 1 + 8 = 4105, both closed 4096.
  map.otherBits = {{20, {0x1000}}};
  map.probe = RegisterValue{kProbe, ValueType::kU16, WordOrder::kHighFirst};
  map.probeValue = 0x4D42;
  map.watchdog = {{kWatchdog, {1000, 1}}};
  map.watchdogTimeout = 1000ms;
  map.keepAlive = 300ms;
  return map;
}

// What a request did, without its time and unit: "16@10=[5000]", "15@4=[1,1]",
// "22@20&fffe|1", "3@30x1".
std::string shown(const WireRequest &r) {
  std::string text = std::to_string(r.function) + "@" + std::to_string(r.address);
  // A mask write carries an AND and an OR mask in place of values, printed in hex: clearing bits 0
  // and 3 shows as &fff6|0.
  if (r.function == 22) {
    char masks[32];
    std::snprintf(masks, sizeof masks, "&%x|%x", r.andMask, r.orMask);
    return text + masks;
  }
  if (!r.write())
    return text + "x" + std::to_string(r.count);
  text += "=[";
  for (std::size_t i = 0; i < r.values.size(); ++i)
    text += (i ? "," : "") + std::to_string(r.values[i]);
  return text + "]";
}

std::vector<std::string> shown(const std::vector<WireRequest> &log) {
  std::vector<std::string> out;
  out.reserve(log.size());
  for (const WireRequest &r : log)
    out.push_back(shown(r));
  return out;
}

std::vector<std::string> writesOf(const std::vector<WireRequest> &log) {
  // Works on a copy and drops the reads, because keep-alive reads come by the clock and would make
  // an exact comparison depend on speed.
  std::vector<WireRequest> writes = log;
  std::erase_if(writes, [](const WireRequest &r) { return !r.write(); });
  return shown(writes);
}

class ModbusCardTest : public ::testing::Test {
protected:
  // 0x4D42 is the 19778 that moduleMap() expects, so a connect succeeds unless a test changes the
  // register first.
  void SetUp() override { device->setRegs(kProbe, {0x4D42}); }

  void connect(ModbusMap map = moduleMap(), ModbusTarget target = {}) {
    if (!target.serial)
      target.tcp = {"127.0.0.1", device->port()};
    CardTiming timing;
    timing.firstBackoff = 10ms;
    timing.lastBackoff = 100ms;
    auto heard = [this](const LinkEvent &event) {
      {
        // Called from the card's worker while the test reads the list, hence the lock; it is
        // released before the notify, so the woken thread can take it at once.
        std::lock_guard lock(mutex);
        events.push_back(event);
      }
      eventCame.notify_all();
    };
    // The card is built on *io, so a test that connects repeatedly must reset the old card and
    // then the old io before it comes here again.
    io = std::make_unique<ModbusCardIo>(std::make_unique<MapDevice>(target, map), heard,
                                        mapTiming(map, timing));
    card = std::make_unique<InterfaceCard>(*io, kDefaultPort);
  }
  void settle() { ASSERT_TRUE(io->waitSettled(3s)); }
  bool waitForEvent(LinkChange change) {
    std::unique_lock lock(mutex);
    // The predicate scans everything heard since the last takeEvents(), so an event that came
    // before the call counts too, and none is removed.
    return eventCame.wait_for(lock, 3s, [&] {
      return std::any_of(events.begin(), events.end(),
                         [&](const LinkEvent &e) { return e.change == change; });
    });
  }
  std::vector<LinkEvent> takeEvents() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
  void output(RunState state, Direction direction, double volts) {
    card->applyOutputs(state, direction, Real6::fromDouble(volts), kModeVoltage, DeviceSettings{});
  }

  // Declared first and so destroyed last: the emulator is still there while the card and then io
  // are taken down.
  std::unique_ptr<ModbusEmulator> device = ModbusEmulator::tcp();
  // Before the card: its worker may tell of the link until the card is gone.
  std::mutex mutex;
  std::condition_variable eventCame;
  std::vector<LinkEvent> events;
  std::unique_ptr<ModbusCardIo> io;
  std::unique_ptr<InterfaceCard> card;
};

// The expected log falls into four steps: the probe read, all outputs at zero, the watchdog's two
// registers read and then written because they differ, and last the outputs asked for before the
// link stood.
TEST_F(ModbusCardTest, ConnectProbesThenMakesTheOutputsSafeThenSetsTheWatchdogOnce) {
  connect();
  output(kRotatingByHand, kLeft, 3.0); // the program's first outputs, before the connect
  settle();
  const std::vector<WireRequest> log = device->log();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(
      std::all_of(log.begin(), log.end(), [](const WireRequest &r) { return r.unit == 3; }));
  // 3.0 V is 2457 counts, 3000 mV of the 0-10 V module; rotation and left are both high.
  EXPECT_EQ(shown(log),
            (std::vector<std::string>{"3@30x1", "16@10=[0]", "15@4=[0,0]", "16@20=[4096]", "3@40x2",
                                      "16@40=[1000,1]", "16@10=[3000]", "15@4=[1,1]"}));
  EXPECT_EQ(takeEvents().back().line,
            "tavelor: connected to the test module (unit 3) at 127.0.0.1:" +
                std::to_string(device->port()));

  // After a loss the watchdog holds its settings: not written again, the outputs safe again.
  device->clearLog();
  device->dropAfter(0);
  // 1.0 V is 819 counts, 1000 on the wire. The lines keep their state from before the loss, yet
  // both coils are sent again because the reconnect has lowered them.
  output(kRotatingByHand, kLeft, 1.0);
  ASSERT_TRUE(waitForEvent(LinkChange::kLost));
  settle();
  EXPECT_EQ(writesOf(device->log()),
            (std::vector<std::string>{"16@10=[0]", "15@4=[0,0]", "16@20=[4096]", "16@10=[1000]",
                                      "15@4=[1,1]"}));
}

TEST_F(ModbusCardTest, AWrongProbeValueLeavesTheDeviceUnwritten) {
  // One off the expected 19778, so the device answers the read but is taken for another. The probe
  // comes before the first write, which is why none may be logged.
  device->setRegs(kProbe, {0x4D43});
  connect();
  ASSERT_TRUE(waitForEvent(LinkChange::kUnreachable));
  EXPECT_TRUE(device->writes().empty());
  EXPECT_EQ(takeEvents().front().line,
            "tavelor: cannot connect to the test module (unit 3) at 127.0.0.1:" +
                std::to_string(device->port()) +
                ": the device there does not hold 19778 at register 30; trying again");
  EXPECT_FALSE(probeInterface(*io, kDefaultPort));
}

// 5.0 V is the full 4095 counts, so the written value is exactly at5V. In words, 100000 is 1 *
// 65536 + 34464, -100000 in two's complement is 65534 * 65536 + 31072, and the float 5.0 is
// 0x40A00000, whose upper word is 16544.
TEST_F(ModbusCardTest, TheDacCountReachesTheDeviceInItsTypeAndWordOrder) {
  struct Case {
    ValueType type;
    WordOrder order;
    double at5V;
    std::string written; // for 4095 counts
  };
  const auto high = WordOrder::kHighFirst;
  const auto low = WordOrder::kLowFirst;
  for (const Case &c : {Case{ValueType::kU16, high, 10000, "16@10=[10000]"},
                        Case{ValueType::kS16, high, -20000, "16@10=[45536]"},
                        Case{ValueType::kU32, high, 100000, "16@10=[1,34464]"},
                        Case{ValueType::kU32, low, 100000, "16@10=[34464,1]"},
                        Case{ValueType::kS32, low, -100000, "16@10=[31072,65534]"},
                        Case{ValueType::kF32, high, 5, "16@10=[16544,0]"},
                        Case{ValueType::kF32, low, 5, "16@10=[0,16544]"}}) {
    ModbusMap map = moduleMap();
    map.analog = {{kAnalog, c.type, c.order}, 0, c.at5V};
    connect(map);
    settle();
    device->clearLog();
    card->applyOutputs(kCycleRunning, kRight, Real6::fromDouble(5.0), kModeVoltage, {});
    settle();
    // The analog output goes out before the lines, so the first write is the one under test; the
    // coil write for rotation follows it.
    EXPECT_EQ(writesOf(device->log()).front(), c.written)
        << static_cast<int>(c.type) << " " << static_cast<int>(c.order);
    // The card goes before the io it uses, and both before the next case connects to the same
    // emulator.
    card.reset();
    io.reset();
  }
}

// Four requests are expected per case, a rise and a fall for each pulse. Neighbouring coils share
// one request, and the AND mask clears just the valves' bits: fffe for bit 0, fff6 for bits 0 and
// 3.
TEST_F(ModbusCardTest, AValvePulseOnCoilsOnMaskedBitsAndOnAWholeRegister) {
  struct Case {
    const char *what;
    std::array<LineOutput, 4> lines;
    bool maskWrite;
    std::vector<std::string> pulse; // valve 1 then both
  };
  const LineOutput coil4{true, 4, 0}, coil5{true, 5, 0};
  for (const Case &c : {Case{"coils",
                             {coil4, coil5, LineOutput{true, 6, 0}, LineOutput{true, 7, 0}},
                             false,
                             {"15@6=[1]", "15@6=[0]", "15@6=[1,1]", "15@6=[0,0]"}},
                        Case{"mask write",
                             {coil4, coil5, LineOutput{false, 20, 0}, LineOutput{false, 20, 3}},
                             true,
                             {"22@20&fffe|1", "22@20&fffe|0", "22@20&fff6|9", "22@20&fff6|0"}},
                        Case{"whole register",
                             {coil4, coil5, LineOutput{false, 20, 0}, LineOutput{false, 20, 3}},
                             false,
                             {"16@20=[4097]", "16@20=[4096]", "16@20=[4105]", "16@20=[4096]"}}}) {
    ModbusMap map = moduleMap();
    map.lines = c.lines;
    map.maskWrite = c.maskWrite;
    // Other bits belong with a register written whole; a mask write leaves them as they are on the
    // device, and coils have none.
    if (c.maskWrite || c.lines[2].coil)
      map.otherBits.clear();
    map.valvePulse = 3000us;
    connect(map);
    settle();
    device->clearLog();
    card->pulseValves(true, false);
    card->pulseValves(true, true);
    card->pulseValves(false, false); // a tick with no valve due sends nothing
    settle();
    const std::vector<WireRequest> log = device->log();
    EXPECT_EQ(shown(log), c.pulse) << c.what;
    // Entries pair up as rise and fall, so i steps by two; each pair must lie at least the 3000 us
    // of valvePulse apart.
    for (std::size_t i = 0; i + 1 < log.size(); i += 2)
      EXPECT_GE(log[i + 1].us - log[i].us, 3000) << c.what << ": pulse " << i / 2;
    card.reset();
    io.reset();
  }
}

TEST_F(ModbusCardTest, ASlowDeviceNeverHoldsATickAndOneTooSlowLosesTheLink) {
  connect();
  settle();
  takeEvents();
  device->setReplyDelay(150ms);
  device->clearLog();
  // One tick: outputs, then a pulse of both valves.  The device takes 150 ms for each write,
  // so none of them has taken effect when the tick's accesses are done.
  output(kCycleRunning, kRight, 2.0);
  card->pulseValves(true, true);
  EXPECT_TRUE(device->writes().empty());
  // Four writes at 150 ms each need at least 600 ms, so this waits longer than settle() does.
  ASSERT_TRUE(io->waitSettled(5s));
  EXPECT_EQ(writesOf(device->log()), (std::vector<std::string>{"16@10=[2000]", "15@5=[1]",
                                                               "16@20=[4105]", "16@20=[4096]"}));
  for (const LinkEvent &event : takeEvents()) // within the reply limit: slow, not lost
    ADD_FAILURE() << event.line;

  device->setReplyDelay(400ms); // past the 250 ms the card waits for a reply
  output(kCycleRunning, kRight, 3.0);
  EXPECT_TRUE(waitForEvent(LinkChange::kLost));
  EXPECT_FALSE(io->linkUp());
}

TEST_F(ModbusCardTest, AQuietProgramKeepsTheLinkWithTheKeepAliveRead) {
  connect();
  settle();
  device->clearLog();
  // What the device sees while the program sends nothing: the probe's register, read again.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (device->log().size() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  const std::vector<std::string> log = shown(device->log());
  // Without this an empty log would pass the count below, as 0 equals 0.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "3@30x1"), static_cast<long>(log.size()));
  EXPECT_TRUE(io->linkUp());
}

TEST(ModbusRtuCardTest, TheStartUpOverASerialLineIsTheSameAndOnlyForItsUnit) {
  const std::unique_ptr<ModbusEmulator> device = ModbusEmulator::rtu(3);
  device->setRegs(kProbe, {0x4D42});
  ModbusTarget target;
  target.serial = true;
  target.device = device->serialPath();
  ModbusMap map = moduleMap();
  CardTiming timing;
  // No listener is given, so waitSettled() alone tells when the start-up is over. Declared before
  // the card, io outlives it.
  ModbusCardIo io(std::make_unique<MapDevice>(target, map), {}, mapTiming(map, timing));
  InterfaceCard card(io, kDefaultPort);
  card.applyOutputs(kRotatingByHand, kLeft, Real6::fromDouble(3.0), kModeVoltage, {});
  ASSERT_TRUE(io.waitSettled(5s));
  EXPECT_EQ(shown(device->log()),
            (std::vector<std::string>{"3@30x1", "16@10=[0]", "15@4=[0,0]", "16@20=[4096]", "3@40x2",
                                      "16@40=[1000,1]", "16@10=[3000]", "15@4=[1,1]"}));
}

} // namespace
} // namespace tavelor
