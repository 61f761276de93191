// One mode of a pond unit (parameter 1) behind one interface: what the unit
// declares (its counts, from the interface table), the storage slots it
// takes, the parameters it refuses, its start-time and normal calls, and its
// outputs. The modes are component/modes/open_pond.cpp (1),
// ice_pond.cpp (2) and layered_pond.cpp (3); registry.h makes them by
// number, and a PondInstance owns the one its parameters select.
//
// A mode's working values live in the unit's POND_STATE (model/pond_state.h),
// which its instance owns; a Mode object holds only what it derives from the
// parameters (configure), so that a copy of an instance is a copy of its
// pond.
//
// Storage slots come in pairs, each a value of the pond's state as the last
// converged step left it and as the latest call left it: slot 2k-1 the
// converged value, slot 2k the latest. The post-convergence call copies each
// latest value into its converged slot.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "component/type417_interface.h"
#include "model/pond_state.h"

namespace pond::component {

// The largest number of storage slots of any mode.
inline constexpr int MAX_STORAGE_COUNT = *std::max_element(type417::STORAGE_SLOTS.begin(), type417::STORAGE_SLOTS.end());

// A record of POND_STATE as bytes: its offset and its size.
struct StateRecord {
  std::size_t offset = 0;
  std::size_t size = 0;
};
// The record every mode works on: the top level of POND_STATE (everything
// before mode 2's record), and mode 2's record (modes 2 and 3).
StateRecord common_record();
StateRecord mode_2_record();

class Mode {
 public:
  explicit Mode(int number)
      : number_(number),
        parameters_(type417::parameter_count(number)),
        inputs_(type417::input_count(number)),
        outputs_(type417::output_count(number)) {}
  virtual ~Mode() = default;
  virtual std::unique_ptr<Mode> clone() const = 0;

  // The mode's number and its counts, as the interface table gives them.
  int number() const { return number_; }
  // The counts of the mode's rows, counted once (the instance asks at every call).
  int parameters() const { return parameters_; }
  int inputs() const { return inputs_; }
  int outputs() const { return outputs_; }

  // The storage slots a unit with the parameters in `s` takes (the table's
  // count, or fewer).
  virtual int storage(const POND_STATE& s) const {
    (void)s;
    return type417::storage_count(number_);
  }

  // The records of POND_STATE the mode works on from one call to the next,
  // without the working copy of its storage slots (each normal call reads
  // that from the host): what an instance carries besides its slots
  // (PondInstance::carried).
  virtual std::vector<StateRecord> carried_records() const = 0;

  // The water layers of a unit with the parameters in `s` (0: a mode
  // without layers).
  virtual int layer_count(const POND_STATE& s) const {
    (void)s;
    return 0;
  }

  // The numbers of the parameters among par[0..count-1] that break their
  // rule of the table or a rule row of this mode, in increasing order.
  std::vector<int> invalid_parameters(const double* par, int count) const;

  // The parameters in `s` have changed: derives what stays fixed until they
  // change again (nothing, for a mode that derives nothing).
  virtual void configure(const POND_STATE& s) { (void)s; }

  // The basin as a table of its horizontal area against depth, (m, m2)
  // points from the surface to the bottom (empty: the basin of the
  // parameters). Only mode 3's column has a shape; the other modes are
  // boxes and ignore it.
  virtual void set_basin(const std::vector<std::array<double, 2>>& table) { (void)table; }
  // What is wrong with that table under the parameters in `s` (the column's
  // messages, "basin point 2 area_m2 must be > 0 but was 0"); empty when it
  // is right or none was given.
  virtual std::vector<std::string> basin_problems() const { return {}; }

  // The working copy of the storage slots in the state.
  virtual double* stored(POND_STATE& s) const = 0;

  // The start-time call (after the parameters were reported): the state at
  // the start and the start outputs (out[0..outputs()-1]); fills
  // stored[0..storage(s)-1].
  virtual void start(POND_STATE& s, const double* in, double* out, double* stored) const = 0;

  // A normal call: the step from the converged slots (which the mode reads
  // from the host itself), the outputs, and the latest slots in stored(s).
  virtual void step(POND_STATE& s, HostServices& host, const double* in, double* out, double step_hours,
                    int iteration) const = 0;

  // The outputs of the latest normal call as the state holds them
  // (out[0..outputs()-1]); step() writes them so.
  virtual void write_outputs(const POND_STATE& s, double* out) const = 0;

 private:
  int number_;
  int parameters_;
  int inputs_;
  int outputs_;
};

// What the modes share of the interface: the inputs into the state and the
// outputs out of it, each by its name in the interface table.
//
// Inputs 1 to 9 into s.IN (input 6 times 3.6, input 7 in rad).
void read_inputs(POND_STATE& s, const double* in);
// Outputs 1 to 10 as the state holds them after a step: the step's pond
// temperature, the outlet, the flow, the liquid's heat, then 5 to 10.
void write_step_outputs(const POND_STATE& s, double* out);
// Outputs 5 to 10 (the coil's resistances and Reynolds number, the
// evaporation and ground heat flows) as the state holds them.
void write_diagnostics(const POND_STATE& s, double* out);
// Outputs 1 to 4 of a start-time call: the pond at t0, the liquid passing
// the coil unchanged (input 8 out, input 9's flow), no heat.
void write_start_outputs(double t0, const double* in, double* out);
// Outputs 11 to 18 of a pond with an ice cover.
void write_balance_outputs(const SURFACE_BALANCE& b, double* out);

}  // namespace pond::component
