#pragma once
// What the card monitor shows of a card: the pump and the valves as the writes that reach the
// card's base leave them, the output voltage and the valve steps of the last minutes, and the
// newest accesses.  It listens to the card's ports, on the cycle's own time: the listener must
// stay cheap, so a read that repeats the one before only counts, and the clock is asked only
// when something new is kept.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/access_entry.h"
#include "card/card_outputs.h"
#include "card/observed_port_io.h"
#include "model/tick_clock.h"

namespace tavelor {

inline constexpr int kMaxPositionsPerValve = CardOutputs::kMaxValvePositions;

// The strip chart covers this much of the tick clock (which --speed makes run faster).
inline constexpr std::uint32_t kMonitorSpanMs = 5 * 60000;

struct VoltageStep {
  std::uint32_t tick;     // from this tick on ...
  std::uint16_t dacCount; // ... the DAC holds this count
  friend bool operator==(const VoltageStep &, const VoltageStep &) = default;
};

struct ValveStep {
  std::uint32_t tick;
  int valve; // 1 or 2
  friend bool operator==(const ValveStep &, const ValveStep &) = default;
};

struct TimedAccess {
  std::uint32_t tick; // of the access, or of the first read of a run
  AccessEntry entry;
};

struct ValveView {
  int position = 0;
  int positions = CardOutputs::kDefaultValvePositions;
  std::uint64_t pulses = 0;
};

struct CardMonitorView {
  std::uint32_t now = 0;
  std::uint32_t startTick = 0; // the log's times count from here
  PumpModel pump;
  std::array<ValveView, 2> valves;
  std::vector<VoltageStep> voltage; // oldest first; the first may have begun before the span
  std::vector<ValveStep> steps;     // within the span, oldest first
  std::vector<TimedAccess> tail;    // the newest accesses, oldest first
};

// The monitor's read-outs as text.
struct CardMonitorText {
  std::string dacCount;
  std::string volts;
  std::string rotation;
  std::string direction;
  std::array<std::string, 2> position;
  std::array<std::string, 2> pulses;
  std::vector<std::string> tail; // one line per entry, as the trace writes them
};

CardMonitorText monitorText(const CardMonitorView &view);

// The strip chart in a plot of `width` x `height` pixels: now at the right edge, the span's
// start at the left, 0 V at the bottom and the DAC's full scale at the top.
struct ChartPixel {
  int x;
  int y;
  friend bool operator==(const ChartPixel &, const ChartPixel &) = default;
};
struct StripChart {
  std::vector<ChartPixel> voltage;            // a staircase, left to right
  std::array<std::vector<int>, 2> valveSteps; // the x of every step of valve 1 and valve 2
};

StripChart stripChart(const CardMonitorView &view, int width, int height);

class CardMonitorModel {
public:
  static constexpr std::size_t kTailEntries = 14;
  // Per kind: a change at every tick of --speed 50 over a whole span stays below it.
  static constexpr std::size_t kMaxHistory = 8192;

  // Listens to `ports` for its own lifetime; `next` (the trace) hears every access after it.
  // `base`: where the card answers, whose writes move the pump and the valves; none: nowhere.
  // `cardOutputs`: the outputs a card models itself (the simulated card's), shown and set in
  // place of the model's own account of the writes; none: the model's own.
  CardMonitorModel(ObservedPortIo &ports, std::optional<std::uint16_t> base, const TickClock &clock,
                   CardOutputs *cardOutputs = nullptr, ObservedPortIo::Listener next = {});
  ~CardMonitorModel();
  CardMonitorModel(const CardMonitorModel &) = delete;
  CardMonitorModel &operator=(const CardMonitorModel &) = delete;

  // Positions per turn of a valve on the card, held to 1..99.
  void setValvePositions(int valve, int positions);
  int valvePositions(int valve) const;
  // Where the valve truly stands, from 1 as the operator counts (held to its positions): a
  // step the valve missed, to see the program's account go wrong.
  void setValvePosition(int valve, int position) { shown_.setValvePosition(valve, position - 1); }
  int valvePosition(int valve) const { return shown_.valvePosition(valve) + 1; }

  // What to show now.  Drops what has left the span, so the history stays short.
  CardMonitorView view();

private:
  void record(const AccessEntry &access);
  void prune(std::uint32_t now);

  ObservedPortIo &ports_;
  std::optional<std::uint16_t> base_;
  const TickClock &clock_;
  ObservedPortIo::Listener next_;
  std::uint32_t startTick_;
  std::deque<VoltageStep> voltage_;
  std::deque<ValveStep> steps_;
  std::deque<TimedAccess> tail_;
  CardOutputs outputs_; // from the writes heard: the chart's valve steps
  CardOutputs &shown_;  // the read-outs: the card's own outputs, or else outputs_
};

} // namespace tavelor
