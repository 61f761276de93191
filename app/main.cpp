// pondsim: runs a pond loop from a simulation description through the TYPE417
// component and the stand-in kernel, as a TRNSYS host would.
//
//   pondsim run [DESCRIPTION]   run a description (the bundled example without one)
//   pondsim check DESCRIPTION   validate a description and its input files, run nothing
//   pondsim size [DESCRIPTION]  the smallest coil or pond that meets the [size] limits
//   pondsim example             print the bundled description (its weather file's path absolute)
//
// Exit status: 0 on success, 1 on any error in the description, its input
// files, the run or the outputs, 2 on a command-line error.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "simulator/description.h"
#include "simulator/example.h"
#include "simulator/simulation.h"
#if POND_SIZING_AVAILABLE
#include "sizing/sizing.h"
#endif

namespace {

using namespace pond::sim;

// Set by a termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ) to its number: the run stops
// at the end of the step and, like any failed run, leaves no results and no
// temporary file behind. (SIGKILL cannot be caught: the temporary files of a
// killed run are removed by the next run into the same folder.)
volatile std::sig_atomic_t interrupted = 0;
extern "C" void on_interrupt(int signal) { interrupted = signal; }

constexpr int TERMINATION_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                       SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : TERMINATION_SIGNALS) sigaction(signal, &action, nullptr);
}

std::string signal_name(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return name ? std::string("SIG") + name : std::to_string(signal);
}

// A progress bar on standard error, drawn only when that is a terminal and
// the run has taken longer than half a second, redrawn ten times a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() { clear(); }

  void update(long done, long total) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < std::chrono::milliseconds(500)) return;
    if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done != total) return;
    last_ = now;
    drawn_ = true;
    constexpr int width = 40;
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(fraction * width);
    std::fprintf(stderr, "\r[%s%s] %3d%%  step %ld of %ld", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), static_cast<int>(fraction * 100.0), done,
                 total);
    std::fflush(stderr);
  }

  void clear() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

Description describe(const std::string& path) {
  if (path.empty()) return bundled_example(std::filesystem::current_path());
  return load_description(path);
}

// ", after 1 warm-up year (not counted)", or nothing.
std::string warmup_text(const SimulationSettings& s) {
  if (s.warmup_years == 0) return {};
  return fmt::format(", after {} warm-up year{} (not counted)", s.warmup_years, s.warmup_years == 1 ? "" : "s");
}

int run(const std::string& path, bool quiet, bool no_report, const std::string& library) {
  catch_interrupts();
  const Description d = describe(path);
  if (!quiet)
    std::cout << fmt::format("pondsim: running {}: {} steps of {} h from hour {} to {}{}\n", d.name,
                             d.simulation.step_count, d.simulation.step_h, d.simulation.start_h,
                             d.simulation.stop_h, warmup_text(d.simulation))
              << std::flush;
  auto unit = open_component(d, library);
  ProgressBar bar(!quiet);
  RunOptions options;
  options.write_report = !no_report;
  options.open_unit = [&library](const Description& reference) {
    return open_component(reference, library);
  };
  // Mode 2's reference run beside the main run; a signal stops both.
  options.reference_beside = true;
  options.check_stop = [] {
    if (interrupted) throw RunError(fmt::format("interrupted by {}; no results written", signal_name(interrupted)));
  };
  options.progress = [&bar](long done, long total) {
    if (interrupted)
      throw RunError(fmt::format("interrupted by {} after step {} of {}; no results written",
                                 signal_name(interrupted), done, total));
    bar.update(done, total);
  };
  const RunOutcome outcome = run_simulation(d, *unit, options);
  bar.clear();
  if (!quiet) {
    std::cout << outcome.summary.to_text();
    std::cout << fmt::format("results: {}\nsummary: {}\n", outcome.results.string(),
                             outcome.summary_json.string());
    if (!outcome.report.empty()) std::cout << fmt::format("report:  {}\n", outcome.report.string());
    for (const std::string& note : outcome.notes) std::cout << note << "\n";
  }
  return 0;
}

int check(const std::string& path, bool quiet, const std::string& library) {
  const Description d = describe(path);
  auto unit = open_component(d, library);
  const std::vector<std::string> warnings = check_simulation(d, *unit);
  if (!quiet) {
    std::cout << fmt::format("pondsim: {} is valid: {} steps of {} h; results would go to {}\n",
                             d.name, d.simulation.step_count, d.simulation.step_h,
                             d.output.results.string());
    for (const std::string& w : warnings) std::cout << fmt::format("  warning: {}\n", w);
  }
  return 0;
}

#if POND_SIZING_AVAILABLE
int size(const std::string& path, bool quiet, bool no_report, int jobs, const std::string& library) {
  const Description d = describe(path);
  if (!d.size)
    throw pond::sizing::SizingError(fmt::format(
        "{}: has no [size] section; pondsim size needs one that says what may vary "
        "(circuit_count, circuit_length or pond_area) and the limits",
        d.name));
  catch_interrupts();
  pond::sizing::SizeOptions options;
  options.jobs = jobs;
  options.write_report = !no_report;
  options.library = library;
  // A termination signal stops every design at its next step and the answer's
  // run before it writes anything; the earlier sizing files stay as they were.
  options.check_stop = [] {
    if (interrupted)
      throw RunError(fmt::format("interrupted by {}; no sizing files written", signal_name(interrupted)));
  };
  if (!quiet)
    std::cout << fmt::format("pondsim: sizing {}: {} counted year{} a design after {} warm-up year{}, at "
                             "most {} simulated years in all\n",
                             d.name, d.size->years, d.size->years == 1 ? "" : "s", d.size->warmup_years,
                             d.size->warmup_years == 1 ? "" : "s", d.size->max_year_runs)
              << std::flush;
  const pond::sizing::SizeOutcome outcome = pond::sizing::run_sizing(d, options);
  if (!quiet) {
    std::cout << outcome.result.to_text();
    if (outcome.confirmation) {
      std::cout << fmt::format(
          "answer run: EFT from {:.2f} to {:.2f} degC over {} steps: {}\n",
          outcome.confirmation->summary.outlet_c.min, outcome.confirmation->summary.outlet_c.max,
          outcome.confirmation->summary.steps,
          outcome.confirmed ? "every step within the limits" : "NOT within the limits");
      // What the answer's run warns of (a coil laminar at design among them).
      for (const std::string& w : outcome.confirmation->summary.warnings())
        std::cout << fmt::format("answer run: warning: {}\n", w);
      std::cout << fmt::format("results: {}\nsummary: {}\n", outcome.confirmation->results.string(),
                               outcome.confirmation->summary_json.string());
      if (!outcome.confirmation->report.empty())
        std::cout << fmt::format("report:  {}\n", outcome.confirmation->report.string());
    }
    std::cout << fmt::format("sizing:  {}\n", outcome.json.string());
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pondsim: runs a pond heat exchanger (TYPE417) in a loop from a simulation "
               "description, as a TRNSYS host would."};
  app.set_version_flag("--version", std::string("pondsim ") + POND_VERSION);
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "Print nothing but errors");
  app.require_subcommand(1);

  std::string run_path, check_path, library;
  bool no_report = false;
  CLI::App* run_cmd = app.add_subcommand(
      "run", "Run a simulation description; without one, the bundled example");
  run_cmd->add_option("DESCRIPTION", run_path,
                      "The description (TOML); relative paths in it are taken from its folder");
  run_cmd->add_flag("--no-report", no_report, "Do not write the HTML report");
  run_cmd->add_option("--library", library,
                      "The component library libtype417.so (default: beside pondsim, or the "
                      "build tree's)");
  run_cmd->add_flag("-q,--quiet", quiet, "Print nothing but errors");

  CLI::App* check_cmd = app.add_subcommand(
      "check", "Validate a description and its input files, and let the component check its "
               "parameters, without running the time steps");
  check_cmd->add_option("DESCRIPTION", check_path, "The description (TOML)")->required();
  check_cmd->add_option("--library", library, "The component library libtype417.so");
  check_cmd->add_flag("-q,--quiet", quiet, "Print nothing but errors");

#if POND_SIZING_AVAILABLE
  std::string size_path;
  int jobs = 0;
  CLI::App* size_cmd = app.add_subcommand(
      "size", "Find the smallest coil or pond that keeps the heat pump's EFT within its limits "
              "every hour, from the description's [size] section");
  size_cmd->add_option("DESCRIPTION", size_path,
                       "The description (TOML) with a [size] section; without one, the bundled "
                       "example");
  size_cmd->add_option("-j,--jobs", jobs,
                       "Designs simulated at once, each on its own thread (default: [size] jobs, "
                       "else the CPUs this process may use)")
      ->check(CLI::Range(1, 1024));
  size_cmd->add_flag("--no-report", no_report, "Do not write the HTML report of the answer");
  size_cmd->add_option("--library", library, "The component library libtype417.so");
  size_cmd->add_flag("-q,--quiet", quiet, "Print nothing but errors");
#endif

  CLI::App* example_cmd = app.add_subcommand(
      "example",
      "Print the bundled example description, a starting point for your own (its weather file "
      "named by its absolute path, so that it runs wherever it is saved)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  try {
    if (*run_cmd) return run(run_path, quiet, no_report, library);
    if (*check_cmd) return check(check_path, quiet, library);
#if POND_SIZING_AVAILABLE
    if (*size_cmd) return size(size_path, quiet, no_report, jobs, library);
#endif
    if (*example_cmd) {
      std::string text;
      try {
        text = printable_example_text();
      } catch (const DescriptionError& e) {
        // Without the examples folder the description is still a starting
        // point: printed as it is bundled, its weather file to be set.
        text = embedded_example_text();
        std::cerr << "pondsim: warning: " << e.what()
                  << "; the description printed names its weather file relative to the examples "
                     "folder's pondsim/: set [weather] file before running it\n";
      }
      std::cout << text;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cout << std::flush;
    std::cerr << "pondsim: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
