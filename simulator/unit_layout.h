// What a TYPE417 unit declares in each of its model modes, as the simulator
// needs it: how many parameters, inputs and outputs the host passes, and the
// numbered quantities of each, all from the interface table
// (component/type417_interface.h).
//
// Parameter 1 selects the mode, truncated after adding 0.1 as the unit does
// (1.95 is mode 2). Mode 1 declares 21 parameters, 9 inputs and 10 outputs;
// mode 2 (the ice cover) declares 25 parameters, the same 9 inputs and 18
// outputs; mode 3 (the layered pond) 32 parameters, 10 inputs (the 10th the
// snowfall) and 36 outputs.
#pragma once

#include <cstddef>

#include "component/type417_interface.h"
#include "loop/liquid.h"

namespace pond::sim {

// Every parameter, input and output by its name (its row's index).
using type417::Input;
using type417::Output;
using type417::Param;

// Inputs 1 to 7 come from the weather (the air, the sky, the wind, the sun);
// input 8 and 9 from the loop (its inlet and flow); mode 3's input 10, the
// snowfall, from the weather again.
inline constexpr std::size_t WEATHER_INPUT_COUNT = Input::INCIDENCE_ANGLE + 1;

// Whether the unit gives output `o` in `mode`: the interface table's row
// belongs to that mode and those above.
constexpr bool gives(int mode, Output::Index o) { return type417::OUTPUTS[o].first_mode <= mode; }

// Whether a mode has an ice cover (the ice's outputs, from ICE_THICKNESS on),
// and water in layers with snow on the ice (from TOP_WATER_TEMPERATURE on).
constexpr bool has_ice(int mode) { return gives(mode, Output::ICE_THICKNESS); }
constexpr bool has_layers(int mode) { return gives(mode, Output::TOP_WATER_TEMPERATURE); }

// Every array of the simulator holds the largest mode's values.
inline constexpr int MAX_PARAMETER_COUNT = type417::MAX_PARAMETER_COUNT;
inline constexpr int MAX_OUTPUT_COUNT = type417::MAX_OUTPUT_COUNT;
inline constexpr int MAX_INPUT_COUNT = static_cast<int>(type417::INPUTS.size());

// The counts the unit declares at its initialisation call in one mode.
struct UnitLayout {
  int mode = 1;
  int parameters = type417::parameter_count(1);
  int inputs = type417::input_count(1);
  int outputs = type417::output_count(1);
};

// The mode parameter 1 selects: 1, 2 or 3, and 1 for a value that selects
// none (the unit itself reports it at its start-time call, and the run stops
// there).
inline int mode_of(double parameter_1) {
  const int mode = type417::mode_of(parameter_1);
  return type417::is_mode(mode) ? mode : 1;
}

inline UnitLayout layout_of(int mode) {
  return UnitLayout{mode, type417::parameter_count(mode), type417::input_count(mode),
                    type417::output_count(mode)};
}

// Parameter n (1 to 32) and output n (1 to 36) of the unit.
inline const type417::Parameter& parameter_quantity(int n) {
  return type417::PARAMETERS[static_cast<std::size_t>(n - 1)];
}
inline const type417::Quantity& output_quantity(int n) {
  return type417::OUTPUTS[static_cast<std::size_t>(n - 1)];
}

}  // namespace pond::sim
