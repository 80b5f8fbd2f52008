// The LabJack card against the emulated device on loopback: what reaches the wire.
#include "card/labjack_port_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "card/interface_card.h"
#include "card/labjack_registers.h"
#include "helpers/labjack_emulator.h"
#include "model/number_text.h"

namespace tavelor {
namespace {

using testing::LabJackEmulator;
using testing::ModbusRequest;
using namespace std::chrono_literals;

// Builds the write request the emulator is expected to log; count follows from the values, so the
// two cannot disagree.
ModbusRequest w(int address, std::vector<std::uint16_t> values) {
  ModbusRequest r;
  r.write = true;
  r.address = address;
  r.count = static_cast<int>(values.size());
  r.values = std::move(values);
  return r;
}

// Takes the address and words from dacWrite itself, so these tests check when a count is sent. Its
// encoding is checked in the register tests.
ModbusRequest dac(std::uint16_t count) {
  const labjack::RegisterWrite write = labjack::dacWrite(count);
  return w(write.address, write.values);
}

// The log without the times and without the reads.
std::vector<ModbusRequest> untimed(std::vector<ModbusRequest> log) {
  // Keep-alive reads arrive at times a test cannot predict, so they would make exact comparisons
  // of the log unstable.
  std::erase_if(log, [](const ModbusRequest &r) { return !r.write; });
  for (ModbusRequest &r : log)
    r.us = 0;
  return log;
}

// Covers the watchdog registers, which start at 61600. Most tests filter them out because the
// setup depends on what the device already holds.
bool isWatchdog(const ModbusRequest &r) { return r.address >= 61600 && r.address < 61700; }

// Short reconnect delays keep the loss tests fast; the other timings stay at their defaults.
LabJackTiming quick() {
  LabJackTiming timing;
  timing.firstBackoff = 10ms;
  timing.lastBackoff = 100ms;
  return timing;
}

// Runs a real LabJackPortIo against an emulated device, with an InterfaceCard on top as the
// program would use it. The link reports its events while the test thread is running, so events is
// touched only under mutex.
class LabJackCardTest : public ::testing::Test {
protected:
  // Without lines the link picks the defaults for the product it finds: FIO0-3 on a T7, FIO4-7 on
  // a T4. The call does not wait for the connection; use settle() or waitForEvent() for that. The
  // card is made after io because it works on that object.
  void connect(std::optional<labjack::Lines> lines = std::nullopt, LabJackTiming timing = quick()) {
    io = std::make_unique<LabJackPortIo>(
        LabJackEndpoint{"127.0.0.1", device->port()}, lines,
        [this](const LinkEvent &event) {
          std::lock_guard lock(mutex);
          events.push_back(event);
        },
        timing);
    card = std::make_unique<InterfaceCard>(*io, kDefaultPort);
  }
  void settle() { ASSERT_TRUE(io->waitSettled(3s)); }
  std::vector<LinkEvent> takeEvents() {
    std::lock_guard lock(mutex);
    // Empties the list under the same lock that reads it, so no event is lost or returned twice.
    return std::exchange(events, {});
  }
  // Polls until an event of this kind is in the list and leaves it there. An older event counts as
  // well, so a test that waits for a new one calls takeEvents() first.
  bool waitForEvent(LinkChange change, std::chrono::milliseconds limit = 3s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      {
        // The lock lasts for the inner block only; holding it through the sleep would keep the
        // callback from adding the event.
        std::lock_guard lock(mutex);
        if (std::any_of(events.begin(), events.end(),
                        [&](const LinkEvent &e) { return e.change == change; }))
          return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void output(RunState state, Direction direction, double volts) {
    card->applyOutputs(state, direction, Real6::fromDouble(volts), kModeVoltage, DeviceSettings{});
  }

  std::unique_ptr<LabJackEmulator> device = std::make_unique<LabJackEmulator>();
  std::unique_ptr<LabJackPortIo> io;
  std::unique_ptr<InterfaceCard> card;
  std::mutex mutex;
  std::vector<LinkEvent> events;
};

TEST_F(LabJackCardTest, ConnectWritesZeroVoltsAndLinesLowBeforeTheProgramsOutputs) {
  connect();
  // 3 V is 3 * 819 = 2457 counts, and rotating left raises the first two lines.
  output(kRotatingByHand, kLeft, 3.0); // the program's first outputs, before the connect
  settle();
  std::vector<ModbusRequest> wire = untimed(device->log());
  ASSERT_GE(wire.size(), 4u);
  // Checked before the watchdog writes are filtered out, so this also proves that the safe state
  // comes ahead of the watchdog setup.
  EXPECT_EQ(wire[0], dac(0));
  EXPECT_EQ(wire[1], w(2000, {0, 0, 0, 0}));
  std::erase_if(wire, isWatchdog);
  EXPECT_EQ(wire, (std::vector<ModbusRequest>{dac(0), w(2000, {0, 0, 0, 0}), dac(2457),
                                              w(2000, {1, 1})}));
  // Nothing was written before the device said what it is.
  const std::vector<ModbusRequest> log = device->log();
  // The identity reads come first: the test words at 55100, then the product at 60000.
  EXPECT_FALSE(log[0].write);
  EXPECT_EQ(log[0].address, 55100);
  EXPECT_EQ(log[1].address, 60000);
  const std::vector<LinkEvent> seen = takeEvents();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().change, LinkChange::kUp);
  EXPECT_EQ(seen.back().line,
            "tavelor: connected to the LabJack T7 at 127.0.0.1:" + std::to_string(device->port()));
}

// InterfaceCard repeats the DAC word and the control byte on each call, and the link drops what
// has not changed. Four calls therefore leave three DAC writes and one line write. The repeated
// volume of 10 (10 / 5 = 2 V, 1638 counts) sends nothing.
TEST_F(LabJackCardTest, EachOutputModeSendsItsDacCountAndUnchangedValuesStayOff) {
  connect();
  settle();
  device->clearLog();
  DeviceSettings live;
  live.speedFactor = textToReal("20").value;
  live.volumeFactor = textToReal("5").value;
  struct Case {
    OutputMode mode;
    const char *value;
    std::uint16_t count;
  };
  for (const Case c : {Case{kModeVoltage, "1", 819}, Case{kModePumpSpeed, "60", 2457},
                       Case{kModeVolume, "10", 1638}, Case{kModeVolume, "10", 1638}}) {
    card->applyOutputs(kCycleRunning, kRight, textToReal(c.value).value, c.mode, live);
  }
  settle();
  EXPECT_EQ(untimed(device->log()),
            (std::vector<ModbusRequest>{dac(819), w(2001, {1}), dac(2457), dac(1638)}));
}

// pulseValves makes its 1001 reads between raising and dropping the bits. Over the network they
// are answered locally, and the link itself has to keep the line high for 1000 us.
TEST_F(LabJackCardTest, ValvePulseIsHighAtLeastOneMillisecondWithNoReadsOnTheWire) {
  connect();
  output(kRotatingByHand, kLeft, 1.0);
  settle();
  device->clearLog();
  card->pulseValves(true, false);
  card->pulseValves(true, true);
  card->pulseValves(false, false); // a tick with no valve due sends nothing
  settle();
  const std::vector<ModbusRequest> log = device->log();
  // The valve lines are the third and fourth, registers 2002 and 2003. When both change they share
  // one request, so they rise and fall together.
  ASSERT_EQ(untimed(log), (std::vector<ModbusRequest>{w(2002, {1}), w(2002, {0}), w(2002, {1, 1}),
                                                      w(2002, {0, 0})}));
  EXPECT_EQ(card->latch(), 0x03);
  // Walks the log in pairs of raise and drop. It uses the unfiltered log because it needs the
  // times and must notice a read between the two.
  for (std::size_t i = 0; i + 1 < log.size(); i += 2) {
    EXPECT_TRUE(log[i].write && log[i + 1].write) << "the pulse's reads reached the wire";
    EXPECT_GE(log[i + 1].us - log[i].us, 1000) << "pulse " << i / 2;
  }
}

// The default lines of a T4 are DIO4-7. Clearing their bits in the analogue mask turns 0x0FFF into
// 0x0F0F and leaves the other inputs as they were. This has to precede the first line write at
// 2004.
TEST_F(LabJackCardTest, DefaultLinesOfAT4AreMadeDigitalFirst) {
  device = std::make_unique<LabJackEmulator>(4.0f);
  device->setRegs(2880, {0x0000, 0x0FFF}); // FIO0-7 and EIO0-3 analogue
  connect();
  output(kRotatingByHand, kRight, 1.0);
  settle();
  std::vector<ModbusRequest> wire = untimed(device->log());
  std::erase_if(wire, isWatchdog);
  EXPECT_EQ(wire, (std::vector<ModbusRequest>{dac(0), w(2880, {0x0000, 0x0F0F}),
                                              w(2004, {0, 0, 0, 0}), dac(819), w(2005, {1})}));
}

// The port address has no meaning for a network device, so two different addresses must give the
// same answer.
TEST_F(LabJackCardTest, ProbeAnswersAtAnyAddressForAT7OrAT4Only) {
  struct Case {
    const char *what;
    float product;
    bool swapTest;
    std::uint8_t answer;
  };
  for (const Case c :
       {Case{"T7", 7.0f, false, 0x1C}, Case{"T4", 4.0f, false, 0x1C},
        Case{"another product", 8.0f, false, 0xFF}, Case{"TEST words swapped", 7.0f, true, 0xFF}}) {
    // Closes the old link before its emulator is replaced, so that it neither reconnects nor
    // reports during the next case.
    io.reset();
    device = std::make_unique<LabJackEmulator>(c.product);
    if (c.swapTest)
      device->setRegs(55100, {0x2233, 0x0011});
    connect();
    // Leaves an output waiting, so that the check for no writes below has something to catch.
    // There is no settle() here: the probe has to give the right answer although the connection
    // has only just been started.
    output(kRotatingByHand, kLeft, 3.0);
    EXPECT_EQ(probeInterface(*io, 0x23A) ? 0x1C : 0xFF, c.answer) << c.what;
    EXPECT_EQ(probeInterface(*io, 0x28A) ? 0x1C : 0xFF, c.answer) << c.what;
    if (c.answer != 0x1C) {
      EXPECT_TRUE(device->writes().empty()) << c.what << ": not ours to write";
    }
  }
}

// An unreachable device is reported once while the link goes on trying. The outputs requested
// meanwhile are kept, and they follow the safe state once the device answers.
TEST_F(LabJackCardTest, NoDeviceProbesFalseAndIsReachedLaterWhenItAppears) {
  device->refuseConnections(true);
  connect();
  output(kRotatingByHand, kLeft, 3.0);
  EXPECT_FALSE(probeInterface(*io, 0x23A));
  ASSERT_TRUE(waitForEvent(LinkChange::kUnreachable));
  // With delays growing from 10 ms to at most 100 ms, this leaves room for more than one attempt.
  std::this_thread::sleep_for(150ms); // several attempts, each refused
  device->refuseConnections(false);
  settle();
  EXPECT_TRUE(probeInterface(*io, 0x23A));
  const std::vector<LinkEvent> seen = takeEvents();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const LinkEvent &e) { return e.change == LinkChange::kUnreachable; }),
            1)
      << "one line, however many attempts";
  std::vector<ModbusRequest> wire = untimed(device->log());
  std::erase_if(wire, isWatchdog);
  EXPECT_EQ(wire, (std::vector<ModbusRequest>{dac(0), w(2000, {0, 0, 0, 0}), dac(2457),
                                              w(2000, {1, 1})}));
}

// After a loss the link restores the wanted state, not the missed history. The DAC value and the
// direction come back, but a valve pulse that was cut short must not, as the valve could then move
// a second time.
TEST_F(LabJackCardTest, ALossReconnectsWithZeroVoltsAndLinesLowAndNeverReplaysACutPulse) {
  connect();
  output(kRotatingByHand, kLeft, 3.0);
  settle();
  // Discards the events of the first connect, so that seen[0] below is the loss.
  takeEvents();
  device->clearLog();
  device->dropAfter(1); // the raise is answered, the drop cuts the link
  card->pulseValves(true, false);
  ASSERT_TRUE(waitForEvent(LinkChange::kLost));
  output(kStopped, kLeft, 3.0); // what Stop writes meanwhile
  settle();
  std::vector<ModbusRequest> wire = untimed(device->log());
  std::erase_if(wire, isWatchdog);
  // Stopping clears the rotation bit but keeps the direction and the 3 V. After the safe state
  // only 2457 counts and the first line, left, are written, and nothing goes to 2002 again.
  EXPECT_EQ(wire, (std::vector<ModbusRequest>{w(2002, {1}), dac(0), w(2000, {0, 0, 0, 0}),
                                              dac(2457), w(2000, {1})}));
  EXPECT_EQ(device->connections(), 2);
  const std::vector<LinkEvent> seen = takeEvents();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].change, LinkChange::kLost);
  // rfind with position 0 tests for a prefix; the port number that follows varies from run to run.
  EXPECT_EQ(seen[0].line.rfind("tavelor: lost the connection to the LabJack at 127.0.0.1:", 0), 0u)
      << seen[0].line;
  EXPECT_EQ(seen.back().change, LinkChange::kUp);
}

// The link reads the watchdog settings and writes only those that differ. The emulator keeps its
// registers between connections, so the second connect finds them as wanted.
TEST_F(LabJackCardTest, WatchdogIsWrittenOnceAndNotAgain) {
  connect();
  settle();
  EXPECT_EQ(device->reg(61605), 2);   // 2 s
  EXPECT_EQ(device->reg(61601), 1);   // enabled
  EXPECT_EQ(device->reg(61635), 0xF); // the four lines as outputs
  const auto firstWrites = device->writes();
  // Timeout, lines on timeout, line directions, DAC on timeout and the enable: one write each.
  EXPECT_EQ(std::count_if(firstWrites.begin(), firstWrites.end(), isWatchdog), 5);
  io.reset();
  device->clearLog();
  connect();
  settle();
  const auto again = device->writes();
  EXPECT_EQ(std::count_if(again.begin(), again.end(), isWatchdog), 0);
  EXPECT_EQ(again.size(), 2u); // 0 V and the lines low
}

// The 44-register read covers the refused address and fails as a whole. The link then reads the
// ten settings it needs, two registers each, and none of these touches 61602.
TEST_F(LabJackCardTest, AWatchdogBlockTheDeviceRefusesIsReadOneSettingAtATime) {
  device->refuseReads(61602, 61603); // an address between the settings, not documented
  connect();
  settle();
  EXPECT_EQ(device->reg(61605), 2);   // 2 s
  EXPECT_EQ(device->reg(61601), 1);   // enabled
  EXPECT_EQ(device->reg(61635), 0xF); // the four lines as outputs
  std::vector<std::pair<int, int>> reads;
  for (const ModbusRequest &r : device->log())
    if (!r.write && isWatchdog(r))
      reads.emplace_back(r.address, r.count);
  EXPECT_EQ(reads, (std::vector<std::pair<int, int>>{{61600, 44},
                                                     {61600, 2},
                                                     {61604, 2},
                                                     {61610, 2},
                                                     {61620, 2},
                                                     {61630, 2},
                                                     {61632, 2},
                                                     {61634, 2},
                                                     {61636, 2},
                                                     {61640, 2},
                                                     {61642, 2}}));
  EXPECT_TRUE(takeEvents().back().change == LinkChange::kUp);
}

// Here the refused address is a setting the link needs, so reading one at a time fails too. The
// link then stays down instead of driving outputs without a confirmed watchdog.
TEST_F(LabJackCardTest, ARefusedWatchdogSettingKeepsTheDeviceUnusedAndSaysWhich) {
  device->refuseReads(61634, 61635);
  connect();
  ASSERT_TRUE(waitForEvent(LinkChange::kUnreachable));
  const std::vector<LinkEvent> seen = takeEvents();
  EXPECT_NE(seen[0].line.find(": the device refuses its watchdog setting at 61634: "),
            std::string::npos)
      << seen[0].line;
  EXPECT_FALSE(io->linkUp());
  EXPECT_FALSE(probeInterface(*io, 0x23A));
  std::vector<ModbusRequest> wire = untimed(device->log());
  std::erase_if(wire, isWatchdog);
  EXPECT_EQ(wire[0], dac(0)) << "only the safe state was written";
  EXPECT_EQ(wire[1], w(2000, {0, 0, 0, 0}));
}

// An idle link must still send requests, or the device's 2 s watchdog would fire. 1300 ms has room
// for two reads that are at most 500 ms apart.
TEST_F(LabJackCardTest, KeepAliveReadsTestAtLeastEveryHalfSecond) {
  connect();
  settle();
  device->clearLog();
  std::this_thread::sleep_for(1300ms);
  std::vector<std::int64_t> reads;
  for (const ModbusRequest &r : device->log())
    if (!r.write && r.address == 55100)
      reads.push_back(r.us);
  ASSERT_GE(reads.size(), 2u);
  for (std::size_t i = 1; i < reads.size(); ++i)
    EXPECT_LE(reads[i] - reads[i - 1], 500000);
}

// Accesses only queue their work, so a slow device must not hold up the caller's tick.
TEST_F(LabJackCardTest, SlowRepliesLeaveTheAccessesReturningAtOnce) {
  connect();
  settle();
  device->setReplyDelay(200ms);
  device->clearLog();
  // One tick: outputs, then a pulse of both valves.  The device takes 200 ms for each of
  // the five writes, so none of them has taken effect when the tick's accesses are done.
  output(kCycleRunning, kRight, 2.0);
  card->pulseValves(true, true);
  EXPECT_TRUE(device->writes().empty());
  // Two writes from the outputs and two from the pulse, in the order they were asked for.
  ASSERT_TRUE(device->waitForWrites(4, 3s));
  EXPECT_EQ(untimed(device->log()), (std::vector<ModbusRequest>{dac(1638), w(2001, {1}),
                                                                w(2002, {1, 1}), w(2002, {0, 0})}));
  EXPECT_TRUE(io->linkUp());
}

// The four outputs queue five writes: four DAC values and one for the lines. At 200 ms each that
// is about a second of work, well beyond the 300 ms allowed.
TEST_F(LabJackCardTest, ADeviceThatFallsBehindLosesTheLink) {
  LabJackTiming timing = quick();
  timing.backlog = 300ms;
  connect(std::nullopt, timing);
  settle();
  device->setReplyDelay(200ms);
  for (const double volts : {1.0, 2.0, 3.0, 4.0})
    output(kRotatingByHand, kLeft, volts);
  ASSERT_TRUE(waitForEvent(LinkChange::kLost));
  const std::vector<LinkEvent> seen = takeEvents();
  const auto lost = std::find_if(seen.begin(), seen.end(),
                                 [](const LinkEvent &e) { return e.change == LinkChange::kLost; });
  EXPECT_NE(lost->line.find("fell more than 300 ms behind"), std::string::npos) << lost->line;
  device->setReplyDelay(0ms);
  settle();
  // 4 V as a float is 0x40800000, and register 1000 holds its high word. The stale values in
  // between no longer matter.
  EXPECT_EQ(device->reg(1000), 0x4080) << "the last output wanted, 4 V, after the reconnect";
}

// A stop of the whole program (a debugger, SIGSTOP) as the link sees it: its clock stands
// still between requests until the test moves it on.
class StoppedProgramTest : public LabJackCardTest {
protected:
  void connectStopped() {
    LabJackTiming timing = quick();
    timing.keepAlive = 50ms; // the requests that follow a stop come sooner
    // The link measures gaps with this clock, which starts at 0 and moves only in stopFor().
    timing.now = [this] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(stoppedMs.load()));
    };
    connect(std::nullopt, timing);
  }
  // Moves the clock on and waits for two requests after it (keep-alive reads at the latest):
  // the first may have taken its time before the move, the second cannot have.
  void stopFor(std::chrono::milliseconds gap) {
    // The clock moves before the log is cleared; the other way round, requests made before the
    // move could be counted as later ones.
    stoppedMs += gap.count();
    device->clearLog();
    // The limit uses the real clock, since the test's own clock stands still while this loop
    // waits.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (device->log().size() < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
  }
  // Atomic because the link reads it through timing.now while the test changes it.
  std::atomic<std::int64_t> stoppedMs{0};
};

TEST_F(StoppedProgramTest, AGapShorterThanTheWatchdogKeepsTheLink) {
  connectStopped();
  output(kCycleRunning, kRight, 3.0);
  settle();
  takeEvents();
  // Three gaps add up to 5997 ms, far more than the 2 s timeout. The link survives because each
  // gap is measured from the last request, not from the connect.
  for (int i = 0; i < 3; ++i) {
    stopFor(1999ms);
    // Fails if stopFor() ran into its limit, in which case the gap would not have been tested.
    ASSERT_GE(device->log().size(), 2u);
  }
  settle();
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(device->connections(), 1);
}

// From 2000 ms on the device may have reset its outputs by itself, so the link's idea of what is
// set can no longer be relied on. Without a reconnect, unchanged values would be suppressed and
// the pump would stay at 0 V.
TEST_F(StoppedProgramTest, AGapAsLongAsTheWatchdogIsALossAndStopThenRunWritesEverythingAgain) {
  connectStopped();
  output(kCycleRunning, kRight, 3.0);
  settle();
  takeEvents();
  // Stopped past the watchdog: the device sets 0 V and the lines low on its own, and the
  // connection survives.
  device->fireWatchdog();
  ASSERT_EQ(device->reg(1000), 0);
  ASSERT_EQ(device->reg(2001), 0);
  // Exactly the timeout already counts as a loss; 1999 ms in the test above does not.
  stopFor(2000ms);
  ASSERT_TRUE(waitForEvent(LinkChange::kLost));
  const std::vector<LinkEvent> seen = takeEvents();
  EXPECT_NE(seen[0].line.find("no request for 2000 ms, as long as the device's watchdog waits"),
            std::string::npos)
      << seen[0].line;
  settle();
  // What the lost link's Stop and a new Run write.
  output(kStopped, kRight, 3.0);
  output(kCycleRunning, kRight, 3.0);
  settle();
  EXPECT_EQ(device->reg(1000), 0x4040) << "3 V again";
  EXPECT_EQ(device->reg(1001), 0x0000);
  EXPECT_EQ(device->reg(2000), 0) << "right";
  EXPECT_EQ(device->reg(2001), 1) << "rotating";
  EXPECT_EQ(device->connections(), 2);
  // stopFor() cleared the log, so the first write in it belongs to the reconnect.
  std::vector<ModbusRequest> wire = untimed(device->log());
  std::erase_if(wire, isWatchdog);
  ASSERT_GE(wire.size(), 3u);
  EXPECT_EQ(wire[0], dac(0)) << "the reconnect starts from the safe state";
  EXPECT_EQ(wire[1], w(2000, {0, 0, 0, 0}));
  EXPECT_EQ(wire[2], dac(2457));
}

} // namespace
} // namespace tavelor
