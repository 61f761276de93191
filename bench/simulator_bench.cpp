// Whole pondsim runs of the ice-cover example (ice_cover_mode2.toml: the
// bundled pond in mode 2, a Chicago weather year, the building's load closed
// round the loop, and the reference
// run without flow in the coil as pondsim makes it), from the EPW file to the
// results CSV and JSON summary, without the HTML report:
//   SimulatorYear/60   a year at hourly steps         (8760 steps)
//   SimulatorYear/6    a year at six-minute steps     (87600 steps)
//   SimulatorOpenWaterYear  the mode-1 example (the same pond without ice, water
//                      in the coil), a year at hourly steps
//   SimulatorTwoPondsYear  two_ponds.toml: two smaller ponds of mode 2 in one
//                      loop, in parallel, a year at hourly steps (two units a call)
// the hourly year as a sweep's worker runs its cases (the weather file read
// once, no file written):
//   SimulatorYearCachedWeather
// and, to show what the simulator itself costs beside the component, the
// hourly year with a stand-in unit in place of the component:
//   SimulatorOverheadYear
// and the share of the component in the hourly year:
//   SimulatorComponentShare  counter component_share: the time inside the
//                            unit's calls over the time of the whole run
// Each iteration opens the component afresh and runs the whole year.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "simulator/description.h"
#include "simulator/example.h"
#include "simulator/inputs.h"
#include "simulator/simulation.h"

namespace {

using namespace pond::sim;

std::filesystem::path scratch_folder() {
  const auto folder = std::filesystem::temp_directory_path() / fmt::format("pondsim_bench_{}", ::getpid());
  std::filesystem::create_directories(folder);
  return folder;
}

// The ice-cover example at a step of `minutes`.
Description example_at(int minutes, const std::filesystem::path& out) {
  std::string text = read_description_file(examples_folder() / "pondsim" / "ice_cover_mode2.toml");
  const std::string from = "step_h = 1.0";
  text.replace(text.find(from), from.size(), fmt::format("step_h = {}", minutes / 60.0));
  return parse_description(text, "ice_cover_mode2.toml", examples_folder() / "pondsim", out);
}

// Times whole runs of `d`, the component opened afresh for each; counts the
// steps and the unit's normal calls of the main run.
void time_runs(benchmark::State& state, const Description& d, const RunOptions& options) {
  double iterations = 0.0;
  for (auto _ : state) {
    auto unit = open_component(d);
    const RunOutcome outcome = run_simulation(d, *unit, options);
    iterations = outcome.summary.iterations.sum;
    benchmark::DoNotOptimize(outcome.summary.heat_extracted_kwh);
  }
  state.counters["steps"] = static_cast<double>(d.simulation.step_count);
  state.counters["unit_calls"] = iterations;
}

void SimulatorYear(benchmark::State& state) {
  const auto out = scratch_folder();
  const Description d = example_at(static_cast<int>(state.range(0)), out);
  RunOptions options;
  options.write_report = false;
  options.open_unit = [](const Description& reference) { return open_component(reference); };
  time_runs(state, d, options);
  std::filesystem::remove_all(out);
}
BENCHMARK(SimulatorYear)->Arg(60)->Arg(6)->Unit(benchmark::kMillisecond);

// Whole runs of the bundled example `file`, without the report.
void time_example(benchmark::State& state, const char* file) {
  const auto out = scratch_folder();
  const Description d = example_description(file, out);
  RunOptions options;
  options.write_report = false;
  time_runs(state, d, options);
  std::filesystem::remove_all(out);
}

void SimulatorOpenWaterYear(benchmark::State& state) { time_example(state, "open_water_mode1.toml"); }
BENCHMARK(SimulatorOpenWaterYear)->Unit(benchmark::kMillisecond);

void SimulatorTwoPondsYear(benchmark::State& state) { time_example(state, "two_ponds.toml"); }
BENCHMARK(SimulatorTwoPondsYear)->Unit(benchmark::kMillisecond);
// The hourly year as a case of a sweep runs in a worker process: the weather
// file read once for all the worker's cases (here: all the iterations), the
// reference run of mode 2 made, no file written (the summary is the result).
void SimulatorYearCachedWeather(benchmark::State& state) {
  const auto out = scratch_folder();
  const Description d = example_at(60, out);
  WeatherCache cache;
  RunOptions options;
  options.write_report = false;
  options.write_files = false;
  options.weather_cache = &cache;
  options.open_unit = [](const Description& reference) { return open_component(reference); };
  for (auto _ : state) {
    auto unit = open_component(d);
    const RunOutcome outcome = run_simulation(d, *unit, options);
    benchmark::DoNotOptimize(outcome.summary.heat_extracted_kwh);
  }
  state.counters["weather_reads"] = static_cast<double>(cache.reads());
  std::filesystem::remove_all(out);
}
BENCHMARK(SimulatorYearCachedWeather)->Unit(benchmark::kMillisecond);

// A unit that answers at once: outlet halfway between inlet and a 10 degC pond.
class InstantUnit final : public UnitSession {
 public:
  const UnitOutputs& start(const UnitInputs& in) override {
    out_[1] = in[7];
    return out_;
  }
  const UnitOutputs& call(long, int, const UnitInputs& in) override {
    out_[0] = 10.0;
    out_[1] = 10.0 + 0.5 * (in[7] - 10.0);
    out_[2] = in[8];
    return out_;
  }
  void post_convergence(long) override {}
  void finish() override {}

 private:
  UnitOutputs out_{};
};

void SimulatorOverheadYear(benchmark::State& state) {
  const auto out = scratch_folder();
  const Description d = example_at(60, out);
  RunOptions options;
  options.write_report = false;
  for (auto _ : state) {
    InstantUnit unit;
    const RunOutcome outcome = run_simulation(d, unit, options);
    benchmark::DoNotOptimize(outcome.summary.heat_extracted_kwh);
  }
  std::filesystem::remove_all(out);
}
BENCHMARK(SimulatorOverheadYear)->Unit(benchmark::kMillisecond);

// The unit's calls timed: start, normal, post-convergence and last calls, each
// through the driver into TYPE417 and back (the driver's own share of that is
// about 2 %). A steady clock read costs some 20 ns; two per call, over the
// 65 000 to 80 000 calls of an hourly year, are about 1 % of the run, half of
// it counted inside.
class TimedUnit final : public UnitSession {
 public:
  using Clock = std::chrono::steady_clock;
  TimedUnit(std::unique_ptr<UnitSession> unit, Clock::duration& inside)
      : unit_(std::move(unit)), inside_(inside) {}
  const UnitOutputs& start(const UnitInputs& in) override {
    const Clock::time_point t0 = Clock::now();
    const UnitOutputs& out = unit_->start(in);
    inside_ += Clock::now() - t0;
    return out;
  }
  const UnitOutputs& call(long step, int iteration, const UnitInputs& in) override {
    const Clock::time_point t0 = Clock::now();
    const UnitOutputs& out = unit_->call(step, iteration, in);
    inside_ += Clock::now() - t0;
    return out;
  }
  void post_convergence(long step) override {
    const Clock::time_point t0 = Clock::now();
    unit_->post_convergence(step);
    inside_ += Clock::now() - t0;
  }
  void finish() override {
    const Clock::time_point t0 = Clock::now();
    unit_->finish();
    inside_ += Clock::now() - t0;
  }

 private:
  std::unique_ptr<UnitSession> unit_;
  Clock::duration& inside_;
};

// An hourly year as `pondsim run --no-report` runs it (opening the component,
// reading the weather file, the loop, the reference run where the description
// has one, the results): the share of its time spent in the component's
// calls. Target: at least 0.70.
//   SimulatorComponentShare/0  the ice-cover example (mode 2, with its reference run)
//   SimulatorComponentShare/1  the mode-1 example
void SimulatorComponentShare(benchmark::State& state) {
  const auto out = scratch_folder();
  const Description d = state.range(0) == 0 ? example_at(60, out)
                                            : example_description("open_water_mode1.toml", out);
  TimedUnit::Clock::duration inside{}, whole{};
  RunOptions options;
  options.write_report = false;
  options.open_unit = [&inside](const Description& reference) -> std::unique_ptr<UnitSession> {
    return std::make_unique<TimedUnit>(open_component(reference), inside);
  };
  for (auto _ : state) {
    const TimedUnit::Clock::time_point t0 = TimedUnit::Clock::now();
    {
      TimedUnit unit(open_component(d), inside);
      const RunOutcome outcome = run_simulation(d, unit, options);
      benchmark::DoNotOptimize(outcome.summary.heat_extracted_kwh);
    }
    whole += TimedUnit::Clock::now() - t0;
  }
  state.counters["component_share"] =
      std::chrono::duration<double>(inside).count() / std::chrono::duration<double>(whole).count();
  std::filesystem::remove_all(out);
}
BENCHMARK(SimulatorComponentShare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
