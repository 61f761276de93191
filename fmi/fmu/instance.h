// One instance of the pond FMU: the FMI 2.0 co-simulation state machine
// around one PondInstance (component/pond_instance.h) on its own host
// services, so that a step computes what the TRNSYS route computes with a
// given coil inlet.
//
//   instantiated ── fmi2EnterInitializationMode ──> initialization
//   initialization ── fmi2ExitInitializationMode ──> stepping    (parameters checked,
//                                                                 the start-time call)
//   stepping ── fmi2DoStep(t, h) ──> stepping                    (a normal call of a step of
//                                                                 h / 3600 h, then the
//                                                                 post-convergence call)
//   stepping ── fmi2Terminate ──> terminated
//   any ── fmi2Reset ──> instantiated;  any failure ──> error
//
// Parameters can be set until fmi2ExitInitializationMode, inputs at any time
// before termination; outputs are read from the initialisation on. Every
// failure returns fmi2Error, puts the instance in its error phase (from which
// fmi2SetFMUstate or fmi2Reset bring it back) and logs what is wrong through
// the master's logger. No exception leaves this class's callers
// (fmi2_functions.cpp catches them).
//
// An FMU state (Snapshot) is a copy of everything but the master's callbacks
// and the log settings, kept in the process's table of live states
// (live_objects.h); its serialised form is a record of plain values for the
// same build of the FMU: the times, parameters, inputs and outputs and what
// the pond's mode carries from one step to the next (its size follows the
// mode and the layers), under a checksum, each field checked before the
// state is taken.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "component/pond_instance.h"
#include "fmi/fmi2_api.h"
#include "fmi/fmu/variables.h"

namespace pond::fmu {

enum class Phase : int { instantiated = 0, initialization = 1, stepping = 2, terminated = 3, error = 4 };

struct Snapshot {
  Phase phase = Phase::instantiated;
  bool started = false;  // the start-time call was made (and the parameters held)
  double start_time = 0.0;
  double time = 0.0;  // s, the communication point reached
  std::array<double, PARAMETER_COUNT> parameters = type417::PARAMETER_DEFAULTS;
  std::array<double, INPUT_COUNT> inputs = type417::INPUT_DEFAULTS;
  std::array<double, OUTPUT_COUNT> outputs{};
  // basin_points, basin_depth_1.., basin_area_1.. (variables.h): no table at 0.
  std::array<double, BASIN_VALUE_COUNT> basin{};
  component::PondInstance pond;
};

class Instance {
 public:
  Instance(std::string name, const fmi2CallbackFunctions& callbacks, bool logging_on);

  fmi2Status set_debug_logging(bool on, std::size_t count, const fmi2String categories[]);
  fmi2Status setup_experiment(double start_time);
  fmi2Status enter_initialization_mode();
  fmi2Status exit_initialization_mode();
  fmi2Status terminate();
  fmi2Status reset();

  fmi2Status get_real(const fmi2ValueReference vr[], std::size_t n, fmi2Real value[]);
  fmi2Status set_real(const fmi2ValueReference vr[], std::size_t n, const fmi2Real value[]);
  // The FMU has no integer, boolean or string variables: a call that names
  // one fails, one that names none succeeds.
  fmi2Status no_variables_of_type(const char* function, std::size_t n);

  fmi2Status do_step(double t, double h);

  fmi2Status get_state(fmi2FMUstate* state);
  fmi2Status set_state(fmi2FMUstate state);
  fmi2Status free_state(fmi2FMUstate* state);
  fmi2Status serialized_state_size(fmi2FMUstate state, std::size_t* size);
  fmi2Status serialize_state(fmi2FMUstate state, fmi2Byte bytes[], std::size_t size);
  fmi2Status deserialize_state(const fmi2Byte bytes[], std::size_t size, fmi2FMUstate* state);

  fmi2Status real_status(fmi2StatusKind kind, fmi2Real* value);
  fmi2Status boolean_status(fmi2StatusKind kind, fmi2Boolean* value);

  // A function this FMU does not provide (its capability flags say so).
  fmi2Status not_provided(const char* function, const char* why);

  // For the log of calls: whether it is on, and one entry.
  bool logs_calls() const { return enabled_[LOG_CALLS]; }
  void log_call(const std::string& text) const;

  // Logs the failure, enters the error phase and returns fmi2Error.
  fmi2Status fail(const std::string& text);

  Phase phase() const { return now_.phase; }

  // The size of the serialised form of a state.
  static std::size_t serialized_size(const Snapshot& s);

 private:
  void log(std::size_t category, fmi2Status status, const std::string& text) const;
  // Whether phase is one of `allowed`; else fails naming the function.
  bool check_phase(const char* function, std::initializer_list<Phase> allowed, fmi2Status& status);
  std::string parameter_problem(int number) const;
  std::string non_finite_inputs() const;
  std::string non_finite_outputs() const;
  // The live state the master hands back, or nullptr after a failure naming
  // the function.
  Snapshot* live_state(const char* function, fmi2FMUstate state);
  std::string whole_mode_problem() const;
  // The basin's table of the basin parameters (empty for 0 points), or what
  // is wrong with their count in `problem`.
  std::vector<std::array<double, 2>> basin_table(std::string& problem) const;

  std::string name_;
  fmi2CallbackLogger logger_ = nullptr;
  fmi2ComponentEnvironment environment_ = nullptr;
  std::array<bool, LOG_CATEGORY_COUNT> enabled_{};
  Snapshot now_;
};

const char* phase_name(Phase p);

}  // namespace pond::fmu
