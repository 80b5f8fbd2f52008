// The Real6 operations and number texts on the paths that run every cycle tick and every
// schedule preparation.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/number_text.h"
#include "model/real6.h"

namespace tavelor {
namespace {

// Operands of everyday size (minutes, volts, factors), varied so no branch is always taken.
std::vector<Real6> operands() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  std::vector<Real6> v(1024);
  for (Real6 &r : v) {
    r = Real6::fromDouble(value(rng));
  }
  return v;
}

template <Real6 (*Op)(Real6, Real6)> void BM_Operation(benchmark::State &state) {
  const std::vector<Real6> v = operands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Op(v[i & 1023], v[(i + 1) & 1023]));
    ++i;
  }
}

Real6 add(Real6 a, Real6 b) { return a + b; }
Real6 subtract(Real6 a, Real6 b) { return a - b; }
Real6 multiply(Real6 a, Real6 b) { return a * b; }
Real6 divide(Real6 a, Real6 b) { return a / b; }

BENCHMARK_TEMPLATE(BM_Operation, add)->Name("Real6/add");
BENCHMARK_TEMPLATE(BM_Operation, subtract)->Name("Real6/subtract");
BENCHMARK_TEMPLATE(BM_Operation, multiply)->Name("Real6/multiply");
BENCHMARK_TEMPLATE(BM_Operation, divide)->Name("Real6/divide");

void BM_TextToReal(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(textToReal("12.375"));
  }
}
BENCHMARK(BM_TextToReal)->Name("textToReal/12.375");

void BM_RealToText(benchmark::State &state) {
  const Real6 minutes = textToReal("1.2345").value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(realToText(minutes, 2));
  }
}
BENCHMARK(BM_RealToText)->Name("realToText/2 decimals");

} // namespace
} // namespace tavelor
