// What the real-ports layer's checks cost per access: which card port an access reaches and
// whether its pair is open, measured on a valve pulse (two latch writes and 1001 reads of
// base+1).  The kernel refuses the ports here, so no port instruction runs and the figure is
// the checks alone; beside it, the same pulse on a PortIo that does nothing.
#if defined(__x86_64__) || defined(__i386__)
#include <benchmark/benchmark.h>

#include <cerrno>

#include "card/interface_card.h"
#include "card/linux_port_io.h"

namespace tavelor {
namespace {

class NoPorts final : public PortIo {
public:
  void outWord(std::uint16_t, std::uint16_t) override {}
  void outByte(std::uint16_t, std::uint8_t) override {}
  std::uint8_t inByte(std::uint16_t) override { return 0xFF; }
};

void pulses(benchmark::State &state, PortIo &io) {
  InterfaceCard card{io, kDefaultPort};
  for (auto _ : state) {
    card.pulseValves(true, false);
    benchmark::DoNotOptimize(card.latch());
  }
  state.counters["ns/access"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (kPulseReads + 2),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PulseWithoutChecks(benchmark::State &state) {
  NoPorts io;
  pulses(state, io);
}
BENCHMARK(BM_PulseWithoutChecks)->Unit(benchmark::kMicrosecond);

void BM_PulseThroughPortChecks(benchmark::State &state) {
  LinuxPortIo io({}, [](std::uint16_t, unsigned) { return EPERM; });
  pulses(state, io);
}
BENCHMARK(BM_PulseThroughPortChecks)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor
#endif
