// Candidate designs evaluated on threads of this process: each design runs
// through its own component session (its own stand-in kernel; the component
// keeps its units per thread), so designs side by side give the bits they
// give one at a time.
#include <sched.h>

#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "simulator/simulation.h"
#include "sizing/sizing.h"

namespace pond::sizing {

namespace {

// One design's whole run: its summary's figures, without any file.
Evaluation run_design(const sim::Description& d, const Design& design, const std::filesystem::path& library,
                      const std::function<void()>& check_stop) {
  const sim::Description c = with_design(d, design);
  auto unit = sim::open_component(c, library);
  sim::RunOptions options;
  options.write_files = false;
  options.check_stop = check_stop;
  options.liquid_freezing_is_error = false;  // a limit of the search (evaluation_of)
  const sim::RunOutcome outcome = sim::run_simulation(c, *unit, options);
  return evaluation_of(design, outcome.summary, *d.size);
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

Evaluator thread_evaluator(const sim::Description& d, int jobs, const std::filesystem::path& library,
                           std::function<void()> check_stop) {
  const int at_once = std::max(1, jobs);
  return [d, at_once, library, check_stop](const std::vector<Design>& designs) {
    std::vector<Evaluation> out(designs.size());
    std::vector<std::exception_ptr> failed(designs.size());
    for (std::size_t first = 0; first < designs.size(); first += static_cast<std::size_t>(at_once)) {
      const std::size_t last = std::min(designs.size(), first + static_cast<std::size_t>(at_once));
      std::vector<std::thread> workers;
      workers.reserve(last - first);
      for (std::size_t i = first; i < last; ++i) {
        workers.emplace_back([&, i] {
          try {
            out[i] = run_design(d, designs[i], library, check_stop);
          } catch (...) {
            failed[i] = std::current_exception();
          }
        });
      }
      for (std::thread& w : workers) w.join();
      // The first failure in the order of the designs (a stop requested by a
      // signal reaches every worker at its next step).
      for (std::size_t i = first; i < last; ++i)
        if (failed[i]) std::rethrow_exception(failed[i]);
    }
    return out;
  };
}

}  // namespace pond::sizing
