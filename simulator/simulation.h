// Running a description: the unit through the host's whole call order, the
// loop closed step by step, the results, the summary and the report written.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/description.h"
#include "simulator/loop.h"
#include "simulator/results.h"
#include "simulator/step_record.h"

namespace pond::sim {

// One pond unit through the host's call order, as the run sees it: the
// start-time call, the normal calls of each step (UnitCalls), the
// post-convergence call that ends each step, and the last call.
class UnitSession : public UnitCalls {
 public:
  // Start-time call with `inputs`; returns the start outputs. Throws
  // RunError when the unit reports invalid parameters.
  virtual const UnitOutputs& start(const UnitInputs& inputs) = 0;
  virtual void post_convergence(long step) = 0;
  virtual void finish() = 0;

  // A loop of several ponds ([[pond]] entries) has a unit per pond, in the
  // order of the entries; one pond is the session's one unit. The start-time
  // call of every unit (inputs[i] pond i's inputs), their outputs in
  // `outputs`; and one normal call of pond `pond`'s unit. The post-convergence
  // and the last calls are every unit's.
  virtual void start_ponds(const std::vector<UnitInputs>& inputs, std::vector<UnitOutputs>& outputs) {
    outputs.assign(1, start(inputs.at(0)));
  }
  virtual const UnitOutputs& call_pond(std::size_t pond, long step, int iteration, const UnitInputs& inputs) {
    (void)pond;
    return call(step, iteration, inputs);
  }
};

// A run that cannot go on: the unit refused its parameters, a library did not
// load, the loop's temperatures are no longer finite.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The unit refused its parameters at its start-time call (the message lists
// each one: number, name, value, valid range, where it is set).
class ParameterRefusal : public RunError {
 public:
  using RunError::RunError;
};

// Opens the component library (libtype417.so at `library`, or where the
// driver looks for it when empty) and makes the version-signing and the
// initialisation call of one unit with the description's parameters.
// Throws RunError.
std::unique_ptr<UnitSession> open_component(const Description& d,
                                            const std::filesystem::path& library = {});

class WeatherCache;

struct RunOptions {
  bool write_report = true;
  // Called after each step with (steps done, steps in all).
  std::function<void(long, long)> progress;
  // Weather files kept from earlier runs in this process (nullptr: read the
  // weather file afresh).
  WeatherCache* weather_cache = nullptr;
  // false: run every step and return the summary, but write no file (the
  // sizing search's candidates).
  bool write_files = true;
  // Shown as a section of the report when not empty: the sizing that chose
  // this design (see sizing/sizing.h).
  nlohmann::ordered_json sizing = nullptr;
  // Mode 2: opens another unit of the component (as open_component does) for
  // the reference run of the same pond and weather with no flow in the coil,
  // from which the summary takes the latent heat the coil took from the ice
  // (see IceSeason). Without it that figure is not computed.
  std::function<std::unique_ptr<UnitSession>(const Description&)> open_unit = {};
  // Mode 2: the reference run on a thread of its own beside the main run
  // (its units from open_unit, which must then be callable from that thread),
  // in place of after it. Its steps then call check_stop, not progress.
  bool reference_beside = false;
  // Called at every step of a reference run beside the main run, and of the
  // main run when it has no progress callback (which then stops it), from
  // either thread: what it throws stops the run (a termination signal).
  std::function<void()> check_stop = {};
  // pondsim size: the sizing JSON ([size] summary) made from the run's
  // summary, written with the run's files as one set (output_set.h). The
  // description must have a [size] section.
  std::function<std::string(const Summary&)> sizing_json = {};
  // Called with the record of each step that makes a row of the results (every
  // d.output.steps_per_row steps), whether or not files are written: for a
  // caller that keeps the rows in memory (the Python package).
  std::function<void(const StepRecord&)> row = {};
  // With write_files false: the report is made all the same (when write_report
  // asks for it) and returned in RunOutcome::report_page, not written.
  bool report_in_memory = false;
  // Modes 2 and 3: a run whose liquid falls below its freezing point stops
  // with RunError (Summary::freezing_error) after its last step, writing
  // nothing; false leaves it to the caller (the sizing search's candidates,
  // for which it is a limit).
  bool liquid_freezing_is_error = true;
};

struct RunOutcome {
  Summary summary;
  std::filesystem::path results;
  std::filesystem::path summary_json;
  std::filesystem::path report;  // empty when no report was written
  std::string report_page;         // the report made in memory (RunOptions::report_in_memory)
  std::vector<std::string> notes;  // e.g. why no report was written
  int calendar_year = 0;           // the year whose calendar the run's hours follow (inputs.h)
};

// The report holds every step's values in memory; longer runs get none.
inline constexpr long MAX_REPORT_STEPS = 1'000'000;

// Runs the description with `unit` (fresh from open_component, or a stand-in
// in tests); in mode 2 with options.open_unit also the reference run without
// flow in the coil, after the main run or beside it (reference_beside). Reads every input file first; writes the results CSV, the JSON
// summary and the report only when the whole run succeeded. Throws
// DescriptionError, InputError, RunError or OutputError.
RunOutcome run_simulation(const Description& d, UnitSession& unit, const RunOptions& options = {});

// A run split in two: its steps (simulate_run), then its files (write_run), for
// a caller that decides only after the run whether to write it (the sizing
// search keeps the run of the design that may become its answer, and writes
// it once the search has ended). run_simulation does both, writing the
// results as the steps go.
struct ReportSeries;  // the report's per-step series (simulation.cpp)

// A run's steps done, nothing written: its summary, the rows of its results
// and the report's series, all in memory.
struct SimulatedRun {
  Summary summary;
  int calendar_year = 0;
  std::string weather_name;       // as the report names it
  bool reference_made = false;    // the reference run without flow (modes 2 and 3) is in the summary
  std::vector<StepRecord> rows;   // the results' rows (every d.output.steps_per_row counted steps)
  std::shared_ptr<const ReportSeries> series;  // null: the run is too long for a report
};

// The steps of run_simulation, with its options (write_files, write_report,
// report_in_memory and sizing_json aside, which are write_run's); in modes 2
// and 3 with options.open_unit also the reference run without flow. Throws
// as run_simulation does; writes nothing.
SimulatedRun simulate_run(const Description& d, UnitSession& unit, const RunOptions& options = {});

// Writes a simulated run of `d` as run_simulation writes it (the results, the
// summary, the report when options.write_report asks for it, the sizing JSON
// with options.sizing_json), as one set; in modes 2 and 3, with
// options.open_unit, makes the reference run without flow first when `run`
// has none. The files are the same bits as run_simulation's of the same
// description. Throws OutputError, or RunError from the reference run.
RunOutcome write_run(const Description& d, const SimulatedRun& run, const RunOptions& options);

// Everything short of the time steps: checks the output paths and the
// description across its keys (check_design), reads every input file, and
// makes the unit's start-time call so that it validates its parameters.
// Throws as run_simulation does; writes nothing. Returns the warnings a run
// would give before its first step (check_design's and the input files').
std::vector<std::string> check_simulation(const Description& d, UnitSession& unit);

// True when this build can write the HTML report.
bool report_available();

}  // namespace pond::sim
