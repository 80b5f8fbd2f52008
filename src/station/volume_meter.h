#pragma once
// The volume pumped: while the pump rotates, its output voltage times the calibration's
// millilitres per minute per volt, summed over the time it is held.  Time is the tick count
// (32-bit, wrapping), so the meter follows the same clock as the cycle.  What flows while a
// cycle runs is the run's volume; what flows outside one (turning by hand, fast rotation) is
// the hand volume, kept until it is taken.  Both count in the total.
#include <cstdint>

namespace tavelor {

class VolumeMeter {
public:
  explicit VolumeMeter(double totalMl = 0);

  // From `tick` on, the card holds `dacCount` and the pump rotates or not, at
  // `mlPerMinutePerVolt` (the volume calibration factor; not above 0 counts as no flow).
  // What was held before is counted up to `tick` first.
  void setOutput(std::uint32_t tick, std::uint16_t dacCount, bool rotating,
                 double mlPerMinutePerVolt);
  // Counts what is held up to `tick`.
  void advance(std::uint32_t tick);

  // A run begins at `tick`: its volume starts from 0.
  void startRun(std::uint32_t tick);
  // The run ends at `tick`: its volume stays as it was, and what flows on is by hand.
  void stopRun(std::uint32_t tick);
  // The hand volume since it was last taken; it starts again from 0.
  double takeHandMl();
  void resetTotal();

  // Millilitres per minute at the present output.
  double flowMlPerMinute() const { return flow_; }
  double runMl() const { return runMl_; }
  double handMl() const { return handMl_; }
  double totalMl() const { return totalMl_; }

private:
  std::uint32_t lastTick_ = 0;
  bool started_ = false;
  bool running_ = false;
  double flow_ = 0;
  double runMl_ = 0;
  double handMl_ = 0;
  double totalMl_ = 0;
};

} // namespace tavelor
