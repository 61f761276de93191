// The cost of one step of the layered pond (mode 3, column/column.h): the
// bundled pond (30 m x 20 m x 2.5 m, 20 layers, 10 ground cells) in a
// summer afternoon on open water with wind, and in a winter night under ice
// and snow, both with the coil extracting; and the open-water step over the
// range of layer counts; each with the caller's workspace, and the step's
// solves and surface evaluations beside its time.
#include <benchmark/benchmark.h>

#include "column/column.h"

namespace {

using namespace pond::column;

StepForcing summer() {
  StepForcing f;
  f.air_c = 24.0;
  f.humidity_ratio = 0.012;
  f.sky_c = 12.0;
  f.wind_m_s = 3.0;
  f.solar_w_m2 = 650.0;
  f.incidence_rad = 0.6;
  f.coil.conductance_w_k = 1500.0;
  f.coil.inlet_c = 28.0;
  return f;
}

StepForcing winter() {
  StepForcing f;
  f.air_c = -12.0;
  f.humidity_ratio = 0.0012;
  f.sky_c = -30.0;
  f.wind_m_s = 4.0;
  f.snowfall_mm_h = 0.2;
  f.coil.conductance_w_k = 1500.0;
  f.coil.inlet_c = -2.0;
  return f;
}

// A summer column: warm on top over a cooler bottom, the ground below.
ColumnState summer_state(const ColumnConfig& c) {
  ColumnState s = initial_state(c, 16.0);
  for (std::size_t i = 0; i < s.water_c.size(); ++i) s.water_c[i] = 22.0 - 6.0 * static_cast<double>(i) / static_cast<double>(s.water_c.size());
  return s;
}

ColumnState winter_state(const ColumnConfig& c) {
  ColumnState s = initial_state(c, 2.0);
  for (std::size_t i = 0; i < s.water_c.size(); ++i) s.water_c[i] = 0.5 + 3.3 * static_cast<double>(i) / static_cast<double>(s.water_c.size());
  s.ice_m = 0.25;
  s.snow_water_m = 0.03;
  s.snow_density_kg_m3 = 220.0;
  return s;
}

void BM_ColumnStepOpenWater(benchmark::State& state) {
  ColumnConfig c;
  c.layer_count = static_cast<int>(state.range(0));
  const ColumnState start = summer_state(c);
  const StepForcing f = summer();
  Workspace work;
  StepCounters counters;
  for (auto _ : state) {
    StepResult r = step(c, start, f, 3600.0, work);
    counters = r.counters;
    benchmark::DoNotOptimize(r);
  }
  state.counters["solves"] = counters.solves;
  state.counters["surface_evaluations"] = counters.surface_evaluations;
}
BENCHMARK(BM_ColumnStepOpenWater)->Arg(1)->Arg(20)->Arg(100);

void BM_ColumnStepUnderIce(benchmark::State& state) {
  const ColumnConfig c;
  const ColumnState start = winter_state(c);
  const StepForcing f = winter();
  Workspace work;
  StepCounters counters;
  for (auto _ : state) {
    StepResult r = step(c, start, f, 3600.0, work);
    counters = r.counters;
    benchmark::DoNotOptimize(r);
  }
  state.counters["solves"] = counters.solves;
  state.counters["surface_evaluations"] = counters.surface_evaluations;
}
BENCHMARK(BM_ColumnStepUnderIce);

}  // namespace
