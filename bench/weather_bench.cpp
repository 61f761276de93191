// EPW weather: reading a year, the sun, and the component's inputs for a year
// of hourly and of six-minute steps.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "weather/epw.h"
#include "weather/solar.h"

namespace {

using namespace pond::weather;

// The bundled example's weather file, found from this source file's place.
std::filesystem::path example_epw() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "examples" / "weather" /
         "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw";
}

void BM_ReadEpwYear(benchmark::State& state) {
  for (auto _ : state) {
    EpwFile f = read_epw(example_epw());
    benchmark::DoNotOptimize(f.records.data());
  }
}
BENCHMARK(BM_ReadEpwYear)->Unit(benchmark::kMillisecond);

// Construction: every hour's inputs and the sun's table for the year.
void BM_PrepareEpwWeather(benchmark::State& state) {
  const EpwFile f = read_epw(example_epw());
  for (auto _ : state) {
    EpwWeather w(f);
    benchmark::DoNotOptimize(&w);
  }
}
BENCHMARK(BM_PrepareEpwWeather)->Unit(benchmark::kMillisecond);

// The sun from the planetary theory, and from the day table.
void BM_SunPositionDirect(benchmark::State& state) {
  const SolarSite site{41.98, -87.92, 201.0};
  double jd = julian_day_ut(2001, 6, 1, 12.0, -6.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sun_position(jd, site, 99000.0, 20.0));
    jd += 0.01;
  }
}
BENCHMARK(BM_SunPositionDirect);

void BM_SunPositionTable(benchmark::State& state) {
  const SolarSite site{41.98, -87.92, 201.0};
  const double first = julian_day_ut(2001, 1, 1, 0.0, 0.0);
  const SunTable table(first, 366);
  double jd = first + 150.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.at(jd, site, 99000.0, 20.0));
    jd += 0.01;
  }
}
BENCHMARK(BM_SunPositionTable);

// Inputs 1-7 for every step of a year.
void BM_EvaluateYear(benchmark::State& state) {
  const EpwWeather w(read_epw(example_epw()));
  const double step = 1.0 / static_cast<double>(state.range(0));
  const auto steps = static_cast<int>(8760 * state.range(0));
  for (auto _ : state) {
    double sum = 0.0;
    for (int n = 1; n <= steps; ++n) sum += w.at(n * step, step).incidence_angle_deg;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_EvaluateYear)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
