#pragma once
// The system's millisecond tick count: unsigned 32 bits, wrapping.
#include <chrono>
#include <cstdint>

namespace tavelor {

class TickClock {
public:
  virtual ~TickClock() = default;
  virtual std::uint32_t now() const = 0;
};

// Milliseconds of the steady clock, optionally running `speed` times faster (for trying long
// methods on the simulated card).
class SteadyTickClock final : public TickClock {
public:
  explicit SteadyTickClock(unsigned speed = 1) : speed_(speed == 0 ? 1 : speed) {}
  std::uint32_t now() const override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) * speed_);
  }

private:
  unsigned speed_;
};

// A clock the tests set and advance by hand.
class ManualTickClock final : public TickClock {
public:
  explicit ManualTickClock(std::uint32_t start = 0) : now_(start) {}
  std::uint32_t now() const override { return now_; }
  void set(std::uint32_t t) { now_ = t; }
  void advance(std::uint32_t ms) { now_ += ms; }

private:
  std::uint32_t now_;
};

} // namespace tavelor
