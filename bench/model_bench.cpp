// The cost of the pond model: one pass of the inner loop, one normal call
// through the real entry point and stand-in kernel, and a simulated year at
// hourly steps. The pond is the typical one: 30 m x 20 m x 2.5 m, 4 circuits
// of 150 m of 32 mm pipe, water at 1800 kg/h.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "component/type417_description.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#include "properties/psychrometrics.h"
#include "model/model.h"

namespace {

const std::vector<double> kParameters = {1.0, 10.0, 0.0, 30.0, 20.0, 2.5, 0.97, 1.5, 4.0, 150.0, 0.032,
                                         0.4, 0.0029, 1.0, 0.0, 1.5, 0.0, 10.0, 0.0, 0.0, 4.0};
const std::vector<double> kInputs = {10.0, 0.006, -5.0, 3.0, 200.0, 100.0, 40.0, 5.0, 1800.0};

// The host services one pass uses, as the stand-in kernel gives them (the
// saturation humidity ratio from the same psychrometrics), without its
// bookkeeping.
class BenchHost final : public pond::HostServices {
 public:
  void get_storage(double* stored, int n) override {
    for (int i = 0; i < n; ++i) stored[i] = 10.0;
  }
  void integrate(double, double, double t_initial, double& t_final, double& t_mean) override {
    t_final = t_initial;
    t_mean = t_initial;
  }
  double saturation_humidity_ratio(double t_c) override {
    return pond::psychrometrics::saturation_humidity_ratio(t_c, pond::psychrometrics::STANDARD_ATMOSPHERE_PA);
  }
};

// One pass of a normal call: the model's own pass (PASS_TERMS) on a state
// prepared as a normal call prepares it, without the host's entry point.
void BM_Pass(benchmark::State& state) {
  pond::POND_STATE s;
  s.P.INITIAL_POND_TEMPERATURE = 10.0;
  s.P.POND_LENGTH = 30.0;
  s.P.POND_WIDTH = 20.0;
  s.P.POND_DEPTH = 2.5;
  s.P.SURFACE_EMISSIVITY = 0.97;
  s.P.EXTINCTION_COEFFICIENT = 1.5;
  s.P.CIRCUIT_COUNT = 4.0;
  s.P.CIRCUIT_LENGTH = 150.0;
  s.P.PIPE_OUTER_DIAMETER = 0.032;
  s.P.PIPE_WALL_CONDUCTIVITY = 0.4;
  s.P.PIPE_WALL_THICKNESS = 0.0029;
  s.P.FLUID_SELECTOR = 1.0;
  s.P.GROUND_CONDUCTIVITY = 1.5;
  s.P.GROUNDWATER_TEMPERATURE = 10.0;
  s.P.WATER_TABLE_DEPTH = 4.0;
  s.IN = {10.0, 0.006, -5.0, 3.0, 20.0, 360.0, 0.698, 5.0, 1800.0};
  s.T_MEAN = 10.0;
  s.COIL.T_OUTLET = 7.0;
  BenchHost host;
  pond::DERIVE_GEOMETRY(s);
  pond::CALL_INVARIANTS(s, true);
  for (auto _ : state) {
    pond::PASS_TERMS(s, host, true);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Pass);

// A unit through the driver: the start, then normal calls of successive steps.
struct Run {
  trndll::ComponentLibrary library{
      trndll::find_component_library(type417::LIBRARY_FILE_NAME, type417::LIBRARY_ENVIRONMENT_VARIABLE),
      type417::type_description().entry_point};
  trndll::Driver driver;
  Run(double hours, double step, const std::vector<double>& parameters = kParameters)
      : driver(library.entry(), {0.0, hours, step}, {trndll::unit_of_type(type417::type_description(), 1, parameters)}) {
    driver.initialise();
    driver.start({kInputs});
  }
};

// The typical pond in mode 2: the heat carrier at 30 in the coil, a site
// 201 m up, parameters 23 to 25 at their defaults.
std::vector<double> mode2_parameters() {
  std::vector<double> p = kParameters;
  p[0] = 2.0;
  p[13] = 2.0;
  p[14] = 30.0;
  p.insert(p.end(), {201.0, 10.0, 0.5, 1.5});
  return p;
}

// One normal call (the first of a step) plus its post-convergence call, in
// hourly weather that varies over the day.
void BM_NormalCall(benchmark::State& state) {
  const int steps = 8760;
  auto run = std::make_unique<Run>(steps, 1.0);
  std::vector<double> in = kInputs;
  int k = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    if (++k > steps) {
      state.PauseTiming();
      run.reset();
      run = std::make_unique<Run>(steps, 1.0);
      k = 1;
      state.ResumeTiming();
    }
    in[0] = 5.0 + 8.0 * std::sin(k / 24.0 * 6.283185307179586);
    benchmark::DoNotOptimize(run->driver.call(0, k, 0, in));
    run->driver.post_convergence(k);
    ++calls;
  }
  state.counters["passes/call"] =
      static_cast<double>(trndll::call_count(trndll::Operation::differential_eqn)) / static_cast<double>(k);
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_NormalCall);

// The same in mode 2, in two weathers: a mild one (open water all along)
// and a freezing one (the pond freezes in the first day and stays covered,
// its ice growing). Counted: the host's psychrometric evaluations per call
// (one per pass of a part).
void BM_NormalCallMode2(benchmark::State& state) {
  const bool freezing = state.range(0) == 1;
  const int steps = 8760;
  auto run = std::make_unique<Run>(steps, 1.0, mode2_parameters());
  std::vector<double> in = kInputs;
  in[7] = freezing ? -4.0 : 5.0;
  int k = 0;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    if (++k > steps) {
      state.PauseTiming();
      run.reset();
      run = std::make_unique<Run>(steps, 1.0, mode2_parameters());
      k = 1;
      state.ResumeTiming();
    }
    in[0] = (freezing ? -8.0 : 10.0) + 5.0 * std::sin(k / 24.0 * 6.283185307179586);
    in[2] = in[0] - 15.0;
    benchmark::DoNotOptimize(run->driver.call(0, k, 0, in));
    run->driver.post_convergence(k);
    ++calls;
  }
  // The kernel's counts start again with each run.
  state.counters["psychrometrics/call"] =
      static_cast<double>(trndll::call_count(trndll::Operation::psychrometrics)) / static_cast<double>(k);
  benchmark::DoNotOptimize(calls);
  state.SetLabel(freezing ? "under ice" : "open water");
}
BENCHMARK(BM_NormalCallMode2)->Arg(0)->Arg(1);

// A simulated year at hourly steps, coil on and off, weather varying.
void BM_YearHourly(benchmark::State& state) {
  for (auto _ : state) {
    Run run(8760.0, 1.0);
    std::vector<double> in = kInputs;
    for (int k = 1; k <= run.driver.step_count(); ++k) {
      in[0] = 5.0 + 8.0 * std::sin(k / 24.0 * 6.283185307179586) - 10.0 * std::cos(k / 8760.0 * 6.283185307179586);
      in[8] = (k / 6) % 2 == 0 ? 1800.0 : 0.0;
      benchmark::DoNotOptimize(run.driver.call(0, k, 0, in));
      run.driver.post_convergence(k);
    }
    run.driver.finish();
  }
}
BENCHMARK(BM_YearHourly)->Unit(benchmark::kMillisecond);

}  // namespace
