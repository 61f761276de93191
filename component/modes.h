// The modes of a pond unit as one table: for each mode its counts (from the
// interface table), its storage slots and the routines of its start-time and
// normal calls. Every user of a mode (the TYPE417 entry point, the instance,
// hosts sizing a unit) reads it here.
//
// Storage slots come in pairs, each a value of the pond's state as the last
// converged step left it and as the latest call left it: slot 2k-1 the
// converged value, slot 2k the latest. The post-convergence call copies each
// latest value into its converged slot.
//   mode 1: 1 the pond temperature (converged), 2 (latest)
//   mode 2: 1, 2 the water temperature; 3, 4 the ice thickness
//   mode 3: the column's values (component/mode_3.h), each in a pair
#pragma once

#include <algorithm>

#include "component/type417_interface.h"
#include "model/pond_state.h"

namespace pond::component {

struct ModeTraits {
  int mode = 1;
  int parameters = 0;
  int inputs = 0;
  int outputs = 0;
  int storage = 0;  // slots at most, in pairs (converged, latest)

  // The start-time call (after the parameters were reported): the state at
  // the start and the start outputs; fills stored[0..storage-1].
  void (*start)(POND_STATE& s, const double* inputs, double* outputs, double* stored) = nullptr;
  // A normal call: the step from the converged slots of stored (which the
  // routine reads from the host itself), the outputs, and the latest slots.
  void (*solve)(POND_STATE& s, HostServices& host, const double* inputs, double* outputs, double step_hours,
                int iteration) = nullptr;
  // The working copy of the storage slots in the state.
  double* (*stored)(POND_STATE& s) = nullptr;
  // The slots a unit with these parameters takes (mode 3: as many as its
  // layers make; the others: `storage`).
  int (*storage_of)(const POND_STATE& s) = nullptr;
};

// The largest number of storage slots of any mode.
inline constexpr int MAX_STORAGE_COUNT = *std::max_element(type417::STORAGE_SLOTS.begin(), type417::STORAGE_SLOTS.end());

// The traits of `mode`; a mode the unit does not have gives mode 1's.
const ModeTraits& mode_traits(int mode);

// The mode a unit runs in: parameter 1's mode when the unit has it and was
// given that mode's parameters (info slot 4 of a TRNSYS host), else mode 1.
const ModeTraits& running_mode(int selected_mode, int parameters_given);

}  // namespace pond::component
