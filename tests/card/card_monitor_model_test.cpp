// What the card monitor shows for the accesses a card receives: its read-outs, the tail of the
// log, and the strip chart of the last minutes.
#include "card/card_monitor_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "card/interface_card.h"
#include "sim/simulated_card.h"

namespace tavelor {
namespace {

constexpr std::uint16_t kBase = 0x23A;

// A card that models nothing, as the real ports and a LabJack: the model's read-outs are its
// own account of the writes it heard.
class BarePorts final : public PortIo {
public:
  void outWord(std::uint16_t, std::uint16_t) override {}
  void outByte(std::uint16_t, std::uint8_t) override {}
  std::uint8_t inByte(std::uint16_t port) override { return port == kBase ? 0x1C : 0xFF; }
};

class CardMonitorModelTest : public ::testing::TestWithParam<bool> {
protected:
  void outputs(RunState state, Direction direction, double volts) {
    card.applyOutputs(state, direction, Real6::fromDouble(volts), kModeVoltage, DeviceSettings{});
  }
  void dacAt(std::uint32_t t, std::uint16_t count) {
    clock.set(t);
    ports.outWord(kBase, count);
  }
  // On the simulated card (the parameter) the read-outs are the card's own.
  CardOutputs *cardOutputs() { return GetParam() ? &simulated.outputs() : nullptr; }

  SimulatedCard simulated{kBase};
  BarePorts bare;
  ObservedPortIo ports{GetParam() ? static_cast<PortIo &>(simulated) : bare};
  InterfaceCard card{ports, kBase};
  ManualTickClock clock{5000};
  CardMonitorModel model{ports, kBase, clock, cardOutputs()};
};

INSTANTIATE_TEST_SUITE_P(OnEitherCard, CardMonitorModelTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Simulated" : "Bare"; });

TEST_P(CardMonitorModelTest, ReadOutsShowThePumpAndTheValvesAsTheCardHasThem) {
  outputs(kCycleRunning, kLeft, 1.5);
  model.setValvePositions(2, 4);
  for (int i = 0; i < 3; ++i)
    card.pulseValves(true, false);
  for (int i = 0; i < 5; ++i)
    card.pulseValves(false, true);
  CardMonitorText text = monitorText(model.view());
  EXPECT_EQ(text.dacCount, "1229");
  EXPECT_EQ(text.volts, "1.501 V");
  EXPECT_EQ(text.rotation, "rotating");
  EXPECT_EQ(text.direction, "left");
  EXPECT_EQ(text.position[0], "position 4 of 10");
  EXPECT_EQ(text.pulses[0], "3 pulses");
  EXPECT_EQ(text.position[1], "position 2 of 4"); // five steps round four positions
  EXPECT_EQ(text.pulses[1], "5 pulses");

  outputs(kStopped, kRight, 0);
  card.pulseValves(true, true);
  model.setValvePositions(1, 99);
  text = monitorText(model.view());
  EXPECT_EQ(text.dacCount, "0");
  EXPECT_EQ(text.volts, "0.000 V");
  EXPECT_EQ(text.rotation, "stopped");
  EXPECT_EQ(text.direction, "right");
  EXPECT_EQ(text.position[0], "position 5 of 99");
  EXPECT_EQ(text.pulses[1], "6 pulses");
}

TEST_P(CardMonitorModelTest, TheTailFoldsAPulseIntoOneLineAndKeepsTheNewest) {
  outputs(kCycleRunning, kLeft, 1.5);
  clock.advance(55);
  card.pulseValves(true, false);
  EXPECT_EQ(monitorText(model.view()).tail,
            (std::vector<std::string>{"0.000 outw 0x023A 0x04CD", "0.000 outb 0x023B 0x03",
                                      "55.000 outb 0x023B 0x07", "55.000 inb 0x023B 0xFF x1001",
                                      "55.000 outb 0x023B 0x03"}));

  // A probe elsewhere is seen too, though no card answers there.
  for (int i = 0; i < 20; ++i)
    static_cast<void>(probeInterface(ports, static_cast<std::uint16_t>(0x300 + i % 2)));
  const auto tail = monitorText(model.view()).tail;
  ASSERT_EQ(tail.size(), CardMonitorModel::kTailEntries);
  EXPECT_EQ(tail.back(), "55.000 inb 0x0301 0xFF");
}

TEST_P(CardMonitorModelTest, TheChartHoldsTheLevelsAndValveStepsOfTheSpan) {
  dacAt(0, 0);
  dacAt(60000, 2048);
  dacAt(61000, 2048); // the same count again: no new level
  clock.set(120000);
  card.pulseValves(true, false);
  dacAt(200000, 4095);
  ports.outWord(0x282, 100); // not at the card: it moves nothing
  clock.set(360000);         // the span reaches back to 60000 exactly

  const CardMonitorView view = model.view();
  EXPECT_EQ(view.voltage, (std::vector<VoltageStep>{{60000, 2048}, {200000, 4095}}));
  EXPECT_EQ(view.steps, (std::vector<ValveStep>{{120000, 1}}));

  // One pixel per second over the five minutes, and 0..4095 onto 100..0.
  const StripChart chart = stripChart(view, 301, 101);
  EXPECT_EQ(chart.voltage, (std::vector<ChartPixel>{{0, 50}, {140, 50}, {140, 0}, {300, 0}}));
  EXPECT_EQ(chart.valveSteps[0], (std::vector<int>{60}));
  EXPECT_TRUE(chart.valveSteps[1].empty());

  // Long after the last change the level still fills the span, and the step has gone.
  clock.set(360000 + 40 * kMonitorSpanMs);
  const StripChart later = stripChart(model.view(), 301, 101);
  EXPECT_EQ(later.voltage, (std::vector<ChartPixel>{{0, 0}, {300, 0}}));
  EXPECT_TRUE(later.valveSteps[0].empty());
  EXPECT_TRUE(stripChart(model.view(), 1, 101).voltage.empty());
}

TEST(CardMonitorModel, ChartAcrossTheWrapOfTheTickCount) {
  BarePorts bare;
  ObservedPortIo ports(bare);
  ManualTickClock clock(0xFFFFFFFFu - 1000);
  CardMonitorModel model(ports, kBase, clock);
  ports.outWord(kBase, 4095);
  clock.advance(2000); // wraps
  ports.outWord(kBase, 0);
  clock.advance(kMonitorSpanMs / 2 - 2000);
  const StripChart chart = stripChart(model.view(), 301, 101);
  EXPECT_EQ(chart.voltage, (std::vector<ChartPixel>{{150, 0}, {152, 0}, {152, 100}, {300, 100}}));
}

TEST(CardMonitorModel, TheNextListenerHearsEveryAccessAndKeepsThePortsAfterwards) {
  SimulatedCard simulated(kBase);
  ObservedPortIo ports(simulated);
  ManualTickClock clock;
  int heard = 0;
  {
    CardMonitorModel model(ports, kBase, clock, nullptr,
                           [&heard](const AccessEntry &) { ++heard; });
    InterfaceCard card{ports, kBase};
    card.pulseValves(true, true);
    EXPECT_EQ(heard, 1003);
  }
  ports.outWord(kBase, 1);
  EXPECT_EQ(heard, 1004);
}

} // namespace
} // namespace tavelor
