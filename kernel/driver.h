// A TRNSYS 16 style simulation driver: it loads a Type library, gives every
// unit its info array, and makes the host's calls in the host's order
//
//   version signing (info slot 7 = -2)          once per unit, in initialise()
//   initialisation  (info slot 7 = -1)          once per unit, in initialise()
//   start time      (time = start)              once per unit, in start()
//   for each time step k = 1..N (time = start + k*step):
//     normal calls  (info slot 7 = 0, 1, 2, ...) call(), as often as the caller iterates
//     post-convergence (info slot 13 = 1)       post_convergence(k), every unit
//   last call       (info slot 8 = -1)          finish(), every unit
//
// The driver knows no Type: its caller gives it the units and, for the Types
// it wants checked and named in messages, their descriptions
// (trnsys/type_description.h): a unit of a described Type must have the sizes
// its description gives for its parameters, and its parameter errors are
// reported with the parameter's name, unit and valid range.
//
// Info slots the driver fills, numbered from 1, in one 15-slot array per unit
// kept for the whole run: 1 unit number, 2 type number, 3 inputs, 4 parameters,
// 5 derivatives (from the UnitSpec); 7 the iteration: -2 at version signing, -1
// at initialisation, 0 at the start-time call, then 0, 1, 2, ... within each
// step; 8 the number of calls made to the unit so far, this one included, and
// -1 at the last call; 13 is 1 at the post-convergence call, 0 otherwise.
// Slots 6, 9, 10 and 12 belong to the Type and keep what it writes (slot 6,
// the outputs, starts at 0 so that a Type that declares none is noticed).
//
// The driver leaves the iteration to its caller: the simulator calls call()
// for each unit with the inputs of its loop, compares outputs, and calls again
// with info slot 7 counting up until its loop has converged.
//
// The kernel operations that the Type imports are those of libtrndll, which
// this library links; the Type library is opened with dlopen afterwards, so
// its undefined kernel symbols bind to libtrndll in the global scope.
//
// A driver runs its units on one kernel (kernel/kernel.h): its own, or the
// calling thread's current one. Drivers on different threads never meet; a
// driver is used by one thread at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trnsys/trnsys_abi.h"
#include "trnsys/type_description.h"

namespace trndll {

struct ParameterReport;  // kernel/kernel.h
class Kernel;            // kernel/kernel.h

// The simulation clock, in hours, as the simulation description gives it.
struct SimulationTimes {
  double start_h = 0.0;
  double stop_h = 0.0;
  double step_h = 1.0;
};

// One unit of the simulation description: its number (info slot 1), its type
// (info slot 2), the sizes the description gives it, and its parameters
// (numbered from 1 in messages, element n-1 here).
struct UnitSpec {
  int unit_number = 1;
  int type_number = 0;
  int inputs = 0;
  int outputs = 0;
  int derivatives = 0;
  std::vector<double> parameters;
};

// A unit of a described Type with the sizes the description gives for these
// parameters (all sizes 0 when it gives none).
UnitSpec unit_of_type(const trnsys::TypeDescription& type, int unit_number, std::vector<double> parameters);

// An error for the user of the simulation: bad description, refused unit,
// parameter errors reported by a Type, a library that does not load.
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Type library opened with dlopen(RTLD_NOW | RTLD_LOCAL) and the address of
// its entry point. Closed with dlclose when destroyed. Move only.
class ComponentLibrary {
 public:
  // Throws SimulationError naming the file and the loader's message when the
  // library does not open or has no symbol `entry_point`.
  ComponentLibrary(const std::filesystem::path& file, const std::string& entry_point);
  ~ComponentLibrary();
  ComponentLibrary(ComponentLibrary&& other) noexcept;
  ComponentLibrary& operator=(ComponentLibrary&& other) noexcept;
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;

  TrnsysTypeFunction entry() const { return entry_; }
  // The address of another symbol of the library, or null when it has none.
  void* symbol(const std::string& name) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  void* handle_ = nullptr;
  TrnsysTypeFunction entry_ = nullptr;
  std::filesystem::path file_;
};

// Where the component library file `file_name` (e.g. libtype417.so) is found,
// first match winning: the environment variable `environment_variable` when
// set and not empty; the file beside the running executable; the build tree's
// host/ folder (seen from the running executable one or two levels down in
// the build tree). When none exists, the path beside the executable is
// returned, so that the loader's error names the place it was looked for.
std::filesystem::path find_component_library(const std::string& file_name,
                                             const std::string& environment_variable);

class Driver {
 public:
  // `type` is the entry point shared by every unit (one Type library per
  // driver); `types` the descriptions of the Types whose units the driver
  // checks and names in messages (a unit of another Type is run unchecked).
  // Throws SimulationError for a description that cannot run: no units, two
  // units with one number, a unit number or size below its range, a unit whose
  // sizes differ from its Type's description, a non-finite clock, a step not
  // above 0 or a stop time before the start.
  // `kernel`, when given, is the kernel the driver's units run on: it is made
  // current on the calling thread for each of the driver's operations, so
  // that several drivers on one thread run side by side (it must outlive the
  // driver). Without one the driver uses the thread's current kernel, which
  // initialise() resets.
  Driver(TrnsysTypeFunction type, SimulationTimes times, std::vector<UnitSpec> units,
         std::vector<trnsys::TypeDescription> types = {}, Kernel* kernel = nullptr);

  // Resets the kernel, sets its clock, then makes the version-signing and the
  // initialisation call of every unit, in the order of the units. Throws
  // SimulationError for a unit whose declared sizes (TYPECK option 1: inputs,
  // parameters, derivatives) or outputs (info slot 6) differ from its UnitSpec,
  // or that declared none, and for every error the kernel recorded.
  void initialise();

  // The start-time call of every unit at time = start, with inputs[u] as the
  // inputs of unit u (at least its declared number of inputs). Then throws
  // SimulationError listing every parameter error the Types reported (unit,
  // type, parameter number and value, and for a described Type the
  // parameter's name, unit and valid range), and every error the kernel
  // recorded.
  void start(const std::vector<std::vector<double>>& inputs);

  // Number of time steps N: the steps whose end lies at or before the stop
  // time, with a tolerance of a millionth of a step for rounding.
  int step_count() const { return step_count_; }
  // End time of step k, start + k*step, in hours (k = 1..N).
  double time_of_step(int k) const;

  // One normal call of unit `unit_index` (position in the UnitSpec list) at
  // the time of step k, with info slot 7 = iteration (0 for the first call of
  // the step). Returns the unit's outputs as the call left them. Throws
  // std::out_of_range for a unit index, step or iteration out of range, and
  // SimulationError when the kernel recorded an error during the call.
  const std::vector<double>& call(std::size_t unit_index, int k, int iteration,
                                  const std::vector<double>& inputs);

  // The post-convergence call (info slot 13 = 1) of every unit for step k.
  void post_convergence(int k);

  // The last call (info slot 8 = -1) of every unit, at the end of the last
  // step. Also allowed after a SimulationError stopped the run (to end it
  // cleanly, as a host does at a fatal error); any other call afterwards throws
  // std::logic_error.
  void finish();

  // The outputs of a unit as its latest call left them (zero before any).
  const std::vector<double>& outputs(std::size_t unit_index) const;

  // The info array of a unit (15 slots, slot n at element n-1).
  const std::vector<int>& info(std::size_t unit_index) const;

  std::size_t unit_count() const { return units_.size(); }
  const UnitSpec& unit(std::size_t unit_index) const { return units_.at(unit_index).described; }
  const SimulationTimes& times() const { return times_; }

  // How messages name step k: "step 5 (time 5 h)" unless the caller, who
  // knows what its steps mean (a warm-up before the counted hours, say),
  // names them its own way.
  void name_steps(std::function<std::string(int k)> name) { step_name_ = std::move(name); }

 private:
  struct Unit {
    UnitSpec described;
    std::vector<int> info;
    std::vector<double> inputs;
    std::vector<double> outputs;
    std::vector<double> parameters;
    std::vector<double> states;
    std::vector<double> derivatives;
    std::vector<int> control_flags;
  };
  // stopped: a SimulationError ended the run; only finish() is left.
  enum class Phase { created, initialised, started, stopped, finished };

  void invoke(Unit& unit, double time);
  // The description of a Type, if the driver was given one.
  const trnsys::TypeDescription* description_of(int type_number) const;
  std::string describe_report(const ParameterReport& report) const;
  // Throws SimulationError listing the kernel errors (not warnings) recorded
  // since the last check, if any.
  void check_kernel_errors(std::string_view during);

  static int count_steps(const SimulationTimes& times);

  TrnsysTypeFunction type_;
  SimulationTimes times_;
  Kernel* kernel_ = nullptr;
  int step_count_ = 0;
  std::vector<trnsys::TypeDescription> types_;
  std::vector<Unit> units_;
  Phase phase_ = Phase::created;
  std::size_t errors_seen_ = 0;  // kernel error records already reported
  double last_time_ = 0.0;       // time of the latest call, h
  std::function<std::string(int k)> step_name_;
  std::string step_name(int k) const;
};

}  // namespace trndll
