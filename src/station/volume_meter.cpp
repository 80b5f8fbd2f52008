#include "station/volume_meter.h"

#include <cmath>
#include <utility>

#include "card/dac_volts.h"

namespace tavelor {

VolumeMeter::VolumeMeter(double totalMl)
    : totalMl_(std::isfinite(totalMl) && totalMl > 0 ? totalMl : 0) {}

void VolumeMeter::advance(std::uint32_t tick) {
  if (!started_) {
    started_ = true;
    lastTick_ = tick;
    return;
  }
  const std::uint32_t elapsed = tick - lastTick_; // wraps with the tick count
  // A tick from before the last one (elapsed beyond half the range) counts nothing and
  // leaves the meter where it was.
  if (elapsed >= 0x80000000u)
    return;
  lastTick_ = tick;
  const double ml = flow_ * (elapsed / 60000.0);
  (running_ ? runMl_ : handMl_) += ml;
  totalMl_ += ml;
}

void VolumeMeter::setOutput(std::uint32_t tick, std::uint16_t dacCount, bool rotating,
                            double mlPerMinutePerVolt) {
  advance(tick);
  const bool flows = rotating && std::isfinite(mlPerMinutePerVolt) && mlPerMinutePerVolt > 0;
  flow_ = flows ? dacVolts(dacCount) * mlPerMinutePerVolt : 0;
}

void VolumeMeter::startRun(std::uint32_t tick) {
  advance(tick);
  runMl_ = 0;
  running_ = true;
}

void VolumeMeter::stopRun(std::uint32_t tick) {
  advance(tick);
  running_ = false;
}

double VolumeMeter::takeHandMl() { return std::exchange(handMl_, 0.0); }

void VolumeMeter::resetTotal() { totalMl_ = 0; }

} // namespace tavelor
