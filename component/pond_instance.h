// One pond unit as an object: its state, its storage slots and the mode it
// runs in, behind the operations a host needs (create, parameters, start,
// step, converge, outputs, reset). Nothing here calls a host: what the pond
// needs of one (the storage slots it keeps, the integrator of a step, the
// saturation humidity of the air) comes through pond::HostServices, which
// the caller hands to each operation:
//   - the TYPE417 entry point hands the kernel's operations (host/), so that
//     a TRNSYS host keeps the storage and does the integration;
//   - every other user (the FMU, tests, benches) hands the instance's own
//     services (own_services()): its own storage slots, the exact
//     integrator of numerics/ and the moist-air relations of properties/,
//     the very functions behind our stand-in kernel's operations, so that
//     both routes give the same bits.
//
// Every instance is independent of every other: several ponds in one
// process, on one thread or many, never share a value.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "component/modes/mode.h"
#include "component/type417_interface.h"
#include "component/unit_mistakes.h"
#include "model/pond_state.h"

namespace pond::component {

// The instance's own answers to what the pond asks of a host.
class OwnServices final : public HostServices {
 public:
  // The step the integrator covers, h (set by PondInstance::step).
  void set_step(double hours) { step_h_ = hours; }
  std::span<double> slots() { return slots_; }
  std::span<const double> slots() const { return slots_; }

  void get_storage(double* stored, int n) override;
  void set_storage(const double* stored, int n) override;
  void integrate(double aa, double bb, double t_initial, double& t_final, double& t_mean) override;
  double saturation_humidity_ratio(double t_c) override;
  double saturation_humidity_ratio_at(double t_c, double pressure_atm) override;

 private:
  double step_h_ = 1.0;
  std::array<double, MAX_STORAGE_COUNT> slots_{};
};

class PondInstance {
 public:
  PondInstance();
  // A unit with these parameters (as set_parameters takes them).
  PondInstance(const double* par, int count);
  explicit PondInstance(std::span<const double> parameters)
      : PondInstance(parameters.data(), static_cast<int>(parameters.size())) {}
  // A copy is a copy of the pond: its state, its slots and its mode.
  PondInstance(const PondInstance& other);
  PondInstance& operator=(const PondInstance& other);
  PondInstance(PondInstance&&) noexcept = default;
  PondInstance& operator=(PondInstance&&) noexcept = default;
  ~PondInstance() = default;

  // Back to the state of a new instance (all zero, no parameters).
  void reset();

  // The unit's parameters, par[0..count-1] (parameter n at par[n-1]), as a
  // host gives them at every call: parameter 1 selects the mode, and the
  // mode's parameters are copied into the state (no more than `count`).
  // The mode derives what it keeps of them only when they change.
  void set_parameters(const double* par, int count);

  // The basin as a table of its horizontal area against depth: (depth m,
  // area m2) points from (0, length x width) at the surface down to (depth,
  // the bottom's area), depths increasing, areas positive and not increasing
  // (component/modes/mode.h; column::ColumnConfig::basin). It takes the
  // place of parameter 32 (the side slope), which must then be 0: the unit
  // reports parameter 32 otherwise. Kept through later parameters and
  // modes (only mode 3 has a shape); empty: the basin of the parameters;
  // reset() clears it.
  void set_basin(std::vector<std::array<double, 2>> table);
  const std::vector<std::array<double, 2>>& basin() const { return basin_; }
  // What is wrong with that table under the latest parameters, one message a
  // point ("basin point 2 area_m2 must be > 0 but was 0"); empty when it is
  // right, when none was given or outside mode 3.
  std::vector<std::string> basin_problems() const { return mode_->basin_problems(); }

  // The mode parameter 1 selects (possibly no mode of the unit), and the one
  // the unit runs in: that mode when it is one and the unit was given its
  // parameters, else mode 1 (whose parameter 1 is then reported).
  int selected_mode() const { return selected_mode_; }
  const Mode& mode() const { return *mode_; }

  // The numbers of the parameters that break their rule, in increasing order
  // (parameter 1 also when it selects a mode whose parameters the unit was not
  // given), as the start-time call reports them.
  std::vector<int> invalid_parameters() const;

  // The start-time call: the storage slots and the state at the start, and
  // the start outputs (outputs[0..mode().outputs()-1]). Stores the slots
  // through `host`.
  void start(HostServices& host, const double* inputs, double* outputs);

  // One normal call of a step of `step_hours` with these inputs; iteration 0
  // is the step's first call, later ones iterate from the same start. Reads
  // and writes the storage through `host`.
  void step(HostServices& host, const double* inputs, double* outputs, double step_hours, int iteration);

  // The outputs of the latest call as the state holds them
  // (outputs[0..mode().outputs()-1]).
  void write_outputs(double* outputs) const { mode_->write_outputs(state_, outputs); }

  // The post-convergence call: each converged slot takes the latest value.
  void converge(HostServices& host);

  // The same three on the instance's own services (no host).
  void start(const double* inputs, double* outputs) { start(own_, inputs, outputs); }
  void step(const double* inputs, double* outputs, double step_hours, int iteration) {
    own_.set_step(step_hours);
    step(own_, inputs, outputs, step_hours, iteration);
  }
  void converge() { converge(own_); }

  // What the unit carries from one call to the next once it has its
  // parameters, as bytes: the records of the state its mode works on (mode 1
  // the common record; mode 2 also its ice cover's; mode 3 also its column's,
  // but for the working copy of the slots) and the storage slots it takes in
  // its own services. An instance given the same parameters and these bytes
  // (restore_carried) continues as this one does, to the bit. Their size
  // depends on the mode and, in mode 3, on the layers.
  std::vector<std::byte> carried() const;
  std::size_t carried_size() const;
  // Takes bytes from carried() of an instance of the same parameters; false
  // (the instance unchanged) when their size is not carried_size().
  bool restore_carried(std::span<const std::byte> bytes);
  // The water layers of a mode-3 unit (parameter 28 as the column takes
  // it); 0 in the other modes.
  int layer_count() const;

  // The watch of input 6 on the run's first steps (unit_mistakes.h): a
  // radiation connected in kJ/(h m2) or W/m2, told once.
  type417::RadiationWatch& radiation_watch() { return radiation_watch_; }

  OwnServices& own_services() { return own_; }
  const OwnServices& own_services() const { return own_; }
  const POND_STATE& state() const { return state_; }
  POND_STATE& state() { return state_; }

 private:
  POND_STATE state_{};
  OwnServices own_;
  int selected_mode_ = 0;
  int given_parameters_ = 0;
  bool configured_ = false;  // the mode has derived what it keeps of parameters_
  // state_.P holds parameters_ (false after a restore of the carried state,
  // which brings back the saved ones): the same parameters again are then
  // not copied again.
  bool parameters_in_state_ = false;
  std::unique_ptr<Mode> mode_;
  std::array<double, type417::MAX_PARAMETER_COUNT> parameters_{};
  std::vector<std::array<double, 2>> basin_;
  type417::RadiationWatch radiation_watch_;
};

}  // namespace pond::component
