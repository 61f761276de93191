// The documented default of every parameter and input of the interface table
// (component/type417_interface.h): the values of the example deck
// (examples/trnsys/pond_heat_pump.dck: its parameter values and its initial
// input values), which docs/component.md lists in its Default columns, the
// same pond as the simulator's bundled example, in mode 1. Hosts that need a
// start value for each (the FMU's model description) take it from here; the
// documentation tests hold the deck, the pages and this table together.
//
// Parameter 22, the site elevation, is that of the bundled Chicago weather file.
#pragma once

#include <array>

#include "component/type417_interface.h"

namespace type417 {

inline constexpr auto PARAMETER_DEFAULTS = std::to_array<double>({
    1,       //  1 MODE
    4,       //  2 INITIAL_POND_TEMPERATURE, degC
    0,       //  3 ORIENTATION_ANGLE, deg
    30,      //  4 POND_LENGTH, m
    20,      //  5 POND_WIDTH, m
    2.5,     //  6 POND_DEPTH, m
    0.97,    //  7 SURFACE_EMISSIVITY
    1.5,     //  8 EXTINCTION_COEFFICIENT, 1/m
    4,       //  9 CIRCUIT_COUNT
    150,     // 10 CIRCUIT_LENGTH, m
    0.032,   // 11 PIPE_OUTER_DIAMETER, m
    0.4,     // 12 PIPE_WALL_CONDUCTIVITY, W/(m K)
    0.0029,  // 13 PIPE_WALL_THICKNESS, m
    1,       // 14 FLUID_SELECTOR: water
    0,       // 15 FLUID_CONCENTRATION
    1.5,     // 16 GROUND_CONDUCTIVITY, W/(m K)
    0,       // 17 EXTRA_PIPE_RESISTANCE, m2 K/W
    10,      // 18 GROUNDWATER_TEMPERATURE, degC
    0,       // 19 INFLOW_FACTOR_A
    0,       // 20 INFLOW_FACTOR_B
    4,       // 21 WATER_TABLE_DEPTH, m
    201,     // 22 SITE_ELEVATION, m
    10,      // 23 WIND_MEASUREMENT_HEIGHT, m
    0.5,     // 24 ICE_ALBEDO
    1.5,     // 25 ICE_EXTINCTION_COEFFICIENT, 1/m
});

inline constexpr auto INPUT_DEFAULTS = std::to_array<double>({
    0,      // 1 AIR_TEMPERATURE, degC
    0.004,  // 2 AIR_HUMIDITY_RATIO, kg/kg
    -10,    // 3 SKY_TEMPERATURE, degC
    2,      // 4 WIND_SPEED, m/s
    180,    // 5 WIND_DIRECTION, deg
    0,      // 6 SOLAR_RADIATION, W/m2 / 3.6
    90,     // 7 INCIDENCE_ANGLE, deg
    2,      // 8 INLET_TEMPERATURE, degC
    1800,   // 9 MASS_FLOW_RATE, kg/h
});

static_assert(PARAMETER_DEFAULTS.size() == PARAMETERS.size(), "a default for every parameter of the table");
static_assert(INPUT_DEFAULTS.size() == INPUTS.size(), "a default for every input of the table");

// Each default keeps its parameter's rule (with the other defaults).
constexpr bool defaults_are_valid() {
  for (const Parameter& p : PARAMETERS)
    if (rules::violates(p.rule, PARAMETER_DEFAULTS[static_cast<std::size_t>(p.number - 1)],
                        PARAMETER_DEFAULTS.data()))
      return false;
  return true;
}
static_assert(defaults_are_valid());

}  // namespace type417
