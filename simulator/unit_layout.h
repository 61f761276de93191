// What a TYPE417 unit declares in each of its model modes, as the simulator
// needs it: how many parameters, inputs and outputs the host passes, and the
// numbered quantities of each, all from the interface table
// (component/type417_interface.h).
//
// Parameter 1 selects the mode, truncated after adding 0.1 as the unit does
// (1.95 is mode 2). Mode 1 declares 21 parameters, 9 inputs and 10 outputs;
// mode 2 (the ice cover) declares 25 parameters, the same 9 inputs and 18
// outputs.
#pragma once

#include <cstddef>

#include "component/type417_interface.h"

namespace pond::sim {

inline constexpr int ICE_MODE = 2;  // parameter 1 = 2: the pond with an ice cover

// Every array of the simulator holds the largest mode's values.
inline constexpr int MAX_PARAMETER_COUNT = type417::MAX_PARAMETER_COUNT;
inline constexpr int MAX_OUTPUT_COUNT = type417::MAX_OUTPUT_COUNT;

// The counts the unit declares at its initialisation call in one mode.
struct UnitLayout {
  int mode = 1;
  int parameters = type417::parameter_count(1);
  int inputs = type417::input_count(1);
  int outputs = type417::output_count(1);
};

// The mode parameter 1 selects: 2 for the ice cover, 1 otherwise (any value
// that is neither is reported by the unit itself at its start-time call, and
// the run stops there).
inline int mode_of(double parameter_1) {
  return type417::mode_of(parameter_1) == ICE_MODE ? ICE_MODE : 1;
}

inline UnitLayout layout_of(int mode) {
  return UnitLayout{mode, type417::parameter_count(mode), type417::input_count(mode),
                    type417::output_count(mode)};
}

// Parameter n (1 to 25) and output n (1 to 18) of the unit.
inline const type417::Parameter& parameter_quantity(int n) {
  return type417::PARAMETERS[static_cast<std::size_t>(n - 1)];
}
inline const type417::Quantity& output_quantity(int n) {
  return type417::OUTPUTS[static_cast<std::size_t>(n - 1)];
}

}  // namespace pond::sim
