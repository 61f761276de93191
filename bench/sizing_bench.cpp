// pondsim size on the ice-cover example (ice_cover_mode2.toml, the bundled
// pond in mode 2: the coil length of its four circuits,
// one warm-up year and one counted year a design, the bracket closed to 1 %),
// the designs evaluated on two threads at once as on a two-core machine
// (measure pinned to two cores: taskset -c 0,1):
//   SizingBundledExample         one whole search (no answer's run)
//   SizingBundledExampleAnswered the whole of `pondsim size --no-report`: the
//                                search, then the answer's files written from
//                                its own run in the search (with the reference
//                                run without flow made for it)
// the circuit search of the bundled example (mode 3: 1 to 4 circuits, three
// pipes, two concentrations, one warm-up and one counted year a design), on
// one thread and on two (the second thread's speed-up):
//   SizingBundledCircuitSearch/1, /2   the whole `pondsim size --no-report`
// the plain length search of the bundled example (its [pond] arrangement, one
// circuit of 40 mm at 20 %, only the circuit length varied), on one thread
// and on two:
//   SizingBundledLengthSearch/1, /2    the whole `pondsim size --no-report`
// and what one design costs:
//   SizingYearRun                one year of the ice-cover example through the
//                                component in this process, no files
//                                (items per second = year-runs per second on one core)
#include <benchmark/benchmark.h>

#include <filesystem>

#include <fmt/format.h>
#include <unistd.h>

#include "simulator/example.h"
#include "sizing/sizing.h"
#include "support/text.h"

namespace {

using namespace pond;

std::filesystem::path scratch() {
  const auto folder =
      std::filesystem::temp_directory_path() / fmt::format("pondsim_sizing_bench_{}", ::getpid());
  std::filesystem::create_directories(folder);
  return folder;
}

// The ice-cover example with its laminar coil allowed (its four circuits of
// 32 mm at 30 % run at Re about 700 at the design hour): the search as it
// sized before the hydraulic limits' defaults.
sim::Description ice_cover_laminar(const std::filesystem::path& out) {
  std::string text = support::read_whole_file(sim::examples_folder() / "pondsim" / "ice_cover_mode2.toml", "description file");
  text.replace(text.find("[size]\n"), 7, "[size]\nmin_reynolds = 0\n");
  return sim::parse_description(text, "ice_cover_mode2.toml", sim::examples_folder() / "pondsim", out);
}

void SizingBundledExample(benchmark::State& state) {
  const auto out = scratch();
  const sim::Description d = ice_cover_laminar(out);
  const int jobs = static_cast<int>(state.range(0));
  sizing::SizingResult r;
  for (auto _ : state) {
    r = sizing::size_design(d, sizing::thread_evaluator(d, jobs, {}), jobs);
    benchmark::DoNotOptimize(r.answer.design.x);
  }
  state.counters["designs"] = static_cast<double>(r.candidates.size());
  state.counters["year_runs"] = r.year_runs;
  state.counters["coil_m"] = r.answer.design.coil_length_m();
  std::filesystem::remove_all(out);
}
BENCHMARK(SizingBundledExample)->Arg(2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// The whole of `pondsim size --no-report` on `d`, on state.range(0) threads.
void measure_sizing(benchmark::State& state, const sim::Description& d, const std::filesystem::path& out) {
  sizing::SizeOptions options;
  options.jobs = static_cast<int>(state.range(0));
  options.write_report = false;
  sizing::SizeOutcome o;
  for (auto _ : state) {
    o = sizing::run_sizing(d, options);
    benchmark::DoNotOptimize(o.confirmed);
  }
  state.counters["designs"] = static_cast<double>(o.result.candidates.size());
  state.counters["arrangements"] = static_cast<double>(o.result.alternatives.size());
  state.counters["year_runs"] = o.result.year_runs;
  state.counters["coil_m"] = o.result.answer.design.coil_length_m();
  state.counters["search_s"] = o.result.seconds;
  if (o.result.bracket_high > 0.0 && o.result.bracket_low > 0.0)
    state.counters["bracket_pct"] = 100.0 * (o.result.bracket_high - o.result.bracket_low) / o.result.bracket_high;
  std::filesystem::remove_all(out);
}

void SizingBundledExampleAnswered(benchmark::State& state) {
  const auto out = scratch();
  measure_sizing(state, ice_cover_laminar(out), out);
}
BENCHMARK(SizingBundledExampleAnswered)->Arg(2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void SizingBundledCircuitSearch(benchmark::State& state) {
  const auto out = scratch();
  measure_sizing(state, sim::bundled_example(out), out);
}
BENCHMARK(SizingBundledCircuitSearch)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The bundled example with its circuit search left out: the length of the
// arrangement its [pond] gives, the rest of its [size] as it is.
sim::Description bundled_length_search(const std::filesystem::path& out) {
  std::string text(sim::embedded_example_text());
  for (const char* key : {"\ncircuit_count = [", "\npipes = [", "\nconcentrations = ["}) {
    const std::size_t size = text.find("[size]\n");
    const std::size_t at = text.find(key, size);
    if (size == std::string::npos || at == std::string::npos)
      throw std::runtime_error(fmt::format("the bundled example's [size] has no '{}'", key + 1));
    text.erase(at, text.find('\n', at + 1) - at);
  }
  sim::Description d = sim::parse_description(text, std::string(sim::BUNDLED_EXAMPLE_NAME),
                                              sim::examples_folder() / "pondsim", out);
  sim::read_weather_header(d);
  return d;
}

void SizingBundledLengthSearch(benchmark::State& state) {
  const auto out = scratch();
  measure_sizing(state, bundled_length_search(out), out);
}
BENCHMARK(SizingBundledLengthSearch)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void SizingYearRun(benchmark::State& state) {
  const auto out = scratch();
  sim::Description d = sim::example_description("ice_cover_mode2.toml", out);
  sim::RunOptions options;
  options.write_files = false;
  for (auto _ : state) {
    auto unit = sim::open_component(d);
    const sim::RunOutcome o = sim::run_simulation(d, *unit, options);
    benchmark::DoNotOptimize(o.summary.outlet_c.min);
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(out);
}
BENCHMARK(SizingYearRun)->Unit(benchmark::kMillisecond);

}  // namespace
