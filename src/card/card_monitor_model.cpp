/*
 * Follows a card by listening to its port accesses and turns what it heard into read-outs and a
 * strip chart. Each new access goes through record into the tail and, if it is a write to the
 * card's base or the port above, into outputs_ and the voltage or step history. view prunes that
 * history and copies it into a snapshot, which monitorText and stripChart then work from alone.
 * The chart's history comes from outputs_, the read-outs from shown_, which may be the card's own
 * outputs.
 */
#include "card/card_monitor_model.h"

#include <algorithm>
#include <cstdio>

#include "card/access_trace.h"
#include "card/interface_card.h"

namespace tavelor {

namespace {

bool validValve(int valve) { return valve == 1 || valve == 2; }

template <typename T> void keepAtMost(std::deque<T> &items, std::size_t n) {
  while (items.size() > n)
    items.pop_front();
}

} // namespace

CardMonitorText monitorText(const CardMonitorView &view) {
  CardMonitorText text;
  text.dacCount = std::to_string(view.pump.dacCount);
  char volts[32];
  // The highest count, 4095, comes to 4.999995 V and so shows as "5.000 V".
  std::snprintf(volts, sizeof volts, "%.3f V", view.pump.volts());
  text.volts = volts;
  text.rotation = view.pump.rotating ? "rotating" : "stopped";
  text.direction = view.pump.left ? "left" : "right";
  for (std::size_t v = 0; v < 2; ++v) {
    const ValveView &valve = view.valves[v];
    // The operator counts a valve's positions from 1.
    text.position[v] =
        "position " + std::to_string(valve.position + 1) + " of " + std::to_string(valve.positions);
    text.pulses[v] = std::to_string(valve.pulses) + (valve.pulses == 1 ? " pulse" : " pulses");
  }
  for (const TimedAccess &access : view.tail)
    text.tail.push_back(
        formatTraceLine(static_cast<double>(access.tick - view.startTick), access.entry));
  return text;
}

StripChart stripChart(const CardMonitorView &view, int width, int height) {
  StripChart chart;
  if (width < 2 || height < 2)
    return chart;
  const auto right = static_cast<std::uint64_t>(width - 1);
  const auto bottom = static_cast<std::uint64_t>(height - 1);
  // The unsigned difference stays right when the tick count wraps: now 100 and tick 4294967196
  // give an age of 200. The quotient is rounded to the nearest pixel, so at width 301 an age of
  // 150000 ms lands on x = 300 - 150 = 150.
  const auto xOf = [&](std::uint32_t tick) {
    const std::uint64_t age = std::min<std::uint32_t>(view.now - tick, kMonitorSpanMs);
    return static_cast<int>(right - (age * right + kMonitorSpanMs / 2) / kMonitorSpanMs);
  };
  // Rounded the same way, then turned over because y grows downwards: at height 101 a count of
  // 2048 gives 100 - 50 = 50.
  const auto yOf = [&](std::uint16_t count) {
    const std::uint64_t c = std::min<std::uint16_t>(count, kMaxDacCount);
    return static_cast<int>(bottom - (c * bottom + kMaxDacCount / 2) / kMaxDacCount);
  };
  std::vector<ChartPixel> &line = chart.voltage;
  const auto add = [&line](ChartPixel p) {
    if (line.empty() || line.back() != p)
      line.push_back(p);
  };
  for (const VoltageStep &step : view.voltage) {
    const int x = xOf(step.tick);
    // The old level is drawn up to the column of the change before the new one begins, which makes
    // a stair and not a slope.
    if (!line.empty())
      add({x, line.back().y});
    add({x, yOf(step.dacCount)});
  }
  if (!line.empty())
    add({width - 1, line.back().y});
  for (const ValveStep &step : view.steps)
    if (validValve(step.valve))
      chart.valveSteps[static_cast<std::size_t>(step.valve - 1)].push_back(xOf(step.tick));
  return chart;
}

CardMonitorModel::CardMonitorModel(ObservedPortIo &ports, std::optional<std::uint16_t> base,
                                   const TickClock &clock, CardOutputs *cardOutputs,
                                   ObservedPortIo::Listener next)
    : ports_(ports), base_(base), clock_(clock), next_(std::move(next)), startTick_(clock.now()),
      shown_(cardOutputs ? *cardOutputs : outputs_) {
  // The listener holds `this`, so the destructor has to replace it; it hands the ports back to
  // next_, which goes on hearing accesses.
  ports_.setListener([this](const AccessEntry &access) {
    record(access);
    if (next_)
      next_(access);
  });
}

CardMonitorModel::~CardMonitorModel() { ports_.setListener(std::move(next_)); }

void CardMonitorModel::setValvePositions(int valve, int positions) {
  // Both accounts get the new count; without a card's own outputs they are one object, and the
  // second call changes nothing.
  outputs_.setValvePositions(valve, positions);
  shown_.setValvePositions(valve, positions);
}

int CardMonitorModel::valvePositions(int valve) const { return shown_.valvePositions(valve); }

void CardMonitorModel::record(const AccessEntry &access) {
  // Every read of a valve pulse comes here: a repeat is counted and nothing else is done.
  if (!tail_.empty() && foldInto(tail_.back().entry, access))
    return;
  const std::uint32_t now = clock_.now();
  tail_.push_back({now, access});
  keepAtMost(tail_, kTailEntries);

  // Only what reaches the card at its base shows on the chart, as only that moves the pump.
  if (!base_)
    return;
  if (access.kind == AccessKind::kOutWord && access.port == *base_) {
    outputs_.writeDac(access.value);
    // Compared after writeDac has cut the value to 12 bits, so two words that leave the same count
    // make one step.
    const std::uint16_t count = outputs_.pump().dacCount;
    if (voltage_.empty() || voltage_.back().dacCount != count)
      voltage_.push_back({now, count});
  } else if (access.kind == AccessKind::kOutByte &&
             access.port == static_cast<std::uint16_t>(*base_ + 1)) {
    const unsigned stepped = outputs_.writeControl(static_cast<std::uint8_t>(access.value));
    for (int v = 0; v < 2; ++v)
      if ((stepped & (1u << v)) != 0)
        steps_.push_back({now, v + 1});
  } else {
    return;
  }
  prune(now);
}

// With levels begun at 0, 100000 and 400000 and now at 450000, the first goes because the second
// was already in force at the span's start, 150000; the second then has its tick moved to 150000.
void CardMonitorModel::prune(std::uint32_t now) {
  // The level in force at the span's start stays, moved up to that start, so that no tick
  // of it can grow old enough for the wrapping tick count to bring it back.
  while (voltage_.size() >= 2 && now - voltage_[1].tick >= kMonitorSpanMs)
    voltage_.pop_front();
  if (!voltage_.empty() && now - voltage_.front().tick > kMonitorSpanMs)
    voltage_.front().tick = now - kMonitorSpanMs;
  while (!steps_.empty() && now - steps_.front().tick > kMonitorSpanMs)
    steps_.pop_front();
  keepAtMost(voltage_, kMaxHistory);
  keepAtMost(steps_, kMaxHistory);
}

CardMonitorView CardMonitorModel::view() {
  // One clock reading serves both the pruning and the view, so no kept tick is older than the span
  // when the chart places it.
  const std::uint32_t now = clock_.now();
  prune(now);
  CardMonitorView view;
  view.now = now;
  view.startTick = startTick_;
  view.pump = shown_.pump();
  for (int v = 1; v <= 2; ++v)
    view.valves[static_cast<std::size_t>(v - 1)] = {
        shown_.valvePosition(v), shown_.valvePositions(v), shown_.valvePulses(v)};
  view.voltage.assign(voltage_.begin(), voltage_.end());
  view.steps.assign(steps_.begin(), steps_.end());
  view.tail.assign(tail_.begin(), tail_.end());
  return view;
}

} // namespace tavelor
