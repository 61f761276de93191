// Cost per call of each property routine. The model calls WATER_PROPERTIES up
// to four times, AIR_PROPERTIES, HFG and possibly GS4_PROPERTIES once in every
// pass of the inner loop of a time step.
//
// Each benchmark cycles through temperatures of the range the pond sees (the
// water viscosity crosses its 20 degC switch), so that the timing includes the
// branch behaviour of real use and the compiler cannot fold a constant input.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "properties/fluid_properties.h"

namespace {

constexpr std::array<double, 8> kTemperatures = {-2.5, 4.0, 9.5, 14.0, 18.5, 22.0, 27.5, 33.0};

template <typename Call>
void RunOverTemperatures(benchmark::State& state, Call call) {
  std::size_t i = 0;
  for (auto _ : state) {
    double t = kTemperatures[i];
    benchmark::DoNotOptimize(t);
    auto result = call(t);
    benchmark::DoNotOptimize(result);
    i = (i + 1) % kTemperatures.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WATER_PROPERTIES(benchmark::State& state) {
  RunOverTemperatures(state, [](double t) { return pond::WATER_PROPERTIES(t); });
}
BENCHMARK(BM_WATER_PROPERTIES);

void BM_HFG(benchmark::State& state) {
  RunOverTemperatures(state, [](double t) { return pond::HFG(t); });
}
BENCHMARK(BM_HFG);

void BM_AIR_PROPERTIES(benchmark::State& state) {
  RunOverTemperatures(state, [](double t) { return pond::AIR_PROPERTIES(t); });
}
BENCHMARK(BM_AIR_PROPERTIES);

void BM_GS4_PROPERTIES(benchmark::State& state) {
  double x = 30.0;
  benchmark::DoNotOptimize(x);
  RunOverTemperatures(state, [x](double t) { return pond::GS4_PROPERTIES(t, x); });
}
BENCHMARK(BM_GS4_PROPERTIES);

}  // namespace
