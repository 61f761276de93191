// Candidate designs evaluated on threads of this process: each design runs
// through its own component session (its own stand-in kernel; the component
// keeps its units per thread), so designs side by side give the bits they
// give one at a time.
#include <sched.h>

#include <algorithm>
#include <bit>
#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "simulator/simulation.h"
#include "sizing/sizing.h"

namespace pond::sizing {

namespace {

// One design's whole run: its summary's figures, without any file; the
// run's results kept in memory for a design that meets the limits.
Evaluation run_design(const sim::Description& d, const Design& design, const std::filesystem::path& library,
                      const std::function<void()>& check_stop, SharedRuns* shared) {
  const sim::Description c = with_design(d, design);
  auto unit = sim::open_component(c, library);
  sim::RunOptions options;
  options.check_stop = check_stop;
  options.liquid_freezing_is_error = false;  // a limit of the search (evaluation_of)
  if (shared) options.weather_cache = &shared->weather();
  auto run = std::make_shared<sim::SimulatedRun>(sim::simulate_run(c, *unit, options));
  Evaluation e = evaluation_of(design, run->summary, *d.size);
  if (e.feasible) e.run = std::move(run);
  return e;
}

// The unit's parameters of a design: what its run depends on beside what
// all designs of a sizing share.
std::vector<double> parameters_of(const sim::Description& d, const Design& design) {
  return sim::unit_parameters(with_design(d, design));
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits(values.size());
  std::transform(values.begin(), values.end(), bits.begin(), [](double v) { return std::bit_cast<std::uint64_t>(v); });
  return bits;
}

}  // namespace

int local_cores() {
  // The CPUs this process may run on (taskset, cgroup cpusets), not the
  // machine's count.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<Evaluation> SharedRuns::find(const std::vector<double>& parameters) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto kept = done_.find(bits_of(parameters));
  if (kept == done_.end()) return std::nullopt;
  return kept->second;
}

void SharedRuns::keep(const std::vector<double>& parameters, const Evaluation& e) {
  Evaluation figures = e;
  figures.run.reset();  // a year of results a design: not kept for every design
  const std::lock_guard<std::mutex> hold(lock_);
  done_.emplace(bits_of(parameters), std::move(figures));
}

Evaluator thread_evaluator(const sim::Description& d, int jobs, const std::filesystem::path& library,
                           std::function<void()> check_stop, std::shared_ptr<SharedRuns> shared) {
  const int at_once = std::max(1, jobs);
  return [d, at_once, library, check_stop, shared](const std::vector<Design>& designs) {
    std::vector<Evaluation> out(designs.size());
    std::vector<std::exception_ptr> failed(designs.size());
    // The designs to run: those not simulated before.
    std::vector<std::size_t> to_run;
    std::vector<std::vector<double>> parameters(designs.size());
    for (std::size_t i = 0; i < designs.size(); ++i) {
      if (shared) {
        parameters[i] = parameters_of(d, designs[i]);
        if (std::optional<Evaluation> kept = shared->find(parameters[i])) {
          out[i] = std::move(*kept);
          out[i].design = designs[i];
          continue;
        }
      }
      to_run.push_back(i);
    }
    for (std::size_t first = 0; first < to_run.size(); first += static_cast<std::size_t>(at_once)) {
      const std::size_t last = std::min(to_run.size(), first + static_cast<std::size_t>(at_once));
      std::vector<std::thread> workers;
      workers.reserve(last - first);
      for (std::size_t k = first; k < last; ++k) {
        workers.emplace_back([&, i = to_run[k]] {
          try {
            out[i] = run_design(d, designs[i], library, check_stop, shared.get());
          } catch (...) {
            failed[i] = std::current_exception();
          }
        });
      }
      for (std::thread& w : workers) w.join();
      // The first failure in the order of the designs (a stop requested by a
      // signal reaches every worker at its next step).
      for (std::size_t k = first; k < last; ++k)
        if (failed[to_run[k]]) std::rethrow_exception(failed[to_run[k]]);
      if (shared)
        for (std::size_t k = first; k < last; ++k) shared->keep(parameters[to_run[k]], out[to_run[k]]);
    }
    return out;
  };
}

}  // namespace pond::sizing
