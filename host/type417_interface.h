// The external interface of a TYPE417 unit, as a TRNSYS user reads a Type's
// documentation: its parameters, inputs and outputs numbered from 1, with
// names, units and valid ranges.
//
// Header-only and free of the host's calling convention, so that the stand-in
// kernel (for its messages), the simulator (for its description files) and
// the tests can all share one table.
#pragma once

#include <array>
#include <string_view>

namespace type417 {

inline constexpr int TYPE_NUMBER = 417;
inline constexpr int PARAMETER_COUNT = 21;
inline constexpr int INPUT_COUNT = 9;
inline constexpr int OUTPUT_COUNT = 10;
inline constexpr int DERIVATIVE_COUNT = 0;
inline constexpr int STORAGE_COUNT = 2;
inline constexpr int INTERFACE_VERSION = 16;

// One numbered quantity of the unit.
struct Quantity {
  int number;                  // numbered from 1, as in a TRNSYS deck
  std::string_view name;       // upper case, as in the tables below
  std::string_view key;        // snake case, as in simulation description files
  std::string_view unit;       // "-" for none
  std::string_view meaning;
  std::string_view valid;      // the range checked at the start-time call; "any" if none
};

inline constexpr std::array<Quantity, PARAMETER_COUNT> PARAMETERS{{
    {1, "MODE", "mode", "-", "mode number; 1 is the only mode", "1 (0.9 <= value < 1.9)"},
    {2, "INITIAL_POND_TEMPERATURE", "initial_pond_temperature", "degC",
     "pond temperature at the simulation start", "finite"},
    {3, "ORIENTATION_ANGLE", "orientation_angle", "deg",
     "orientation of the pond; with the wind direction it sets the fetch along the wind", "finite"},
    {4, "POND_LENGTH", "pond_length", "m", "length of the water surface", "> 0"},
    {5, "POND_WIDTH", "pond_width", "m", "width of the water surface", "> 0"},
    {6, "POND_DEPTH", "pond_depth", "m", "water depth", "> 0"},
    {7, "SURFACE_EMISSIVITY", "surface_emissivity", "-",
     "long-wave emissivity of the water surface", "> 0"},
    {8, "EXTINCTION_COEFFICIENT", "extinction_coefficient", "1/m",
     "attenuation of transmitted solar radiation along its path through the water", "> 0"},
    {9, "CIRCUIT_COUNT", "circuit_count", "-", "number of parallel pipe circuits", "> 0"},
    {10, "CIRCUIT_LENGTH", "circuit_length", "m", "pipe length of one circuit", "> 0"},
    {11, "PIPE_OUTER_DIAMETER", "pipe_outer_diameter", "m", "outer diameter of the pipe", "> 0"},
    {12, "PIPE_WALL_CONDUCTIVITY", "pipe_wall_conductivity", "W/(m K)",
     "thermal conductivity of the pipe wall", ">= 0"},
    {13, "PIPE_WALL_THICKNESS", "pipe_wall_thickness", "m", "pipe wall thickness",
     "> 0 and < half of parameter 11"},
    {14, "FLUID_SELECTOR", "fluid_selector", "-",
     "1 selects water as the liquid in the coil; any other value the alternative heat-carrier liquid",
     "finite"},
    {15, "FLUID_CONCENTRATION", "fluid_concentration", "-",
     "concentration of the heat-carrier liquid (used only when parameter 14 is not 1)",
     ">= 0; > 0 when parameter 14 is not 1"},
    {16, "GROUND_CONDUCTIVITY", "ground_conductivity", "W/(m K)",
     "thermal conductivity of the ground", ">= 0"},
    {17, "EXTRA_PIPE_RESISTANCE", "extra_pipe_resistance", "m2 K/W",
     "extra resistance in series with the coil, referred to the inner pipe surface", ">= 0"},
    {18, "GROUNDWATER_TEMPERATURE", "groundwater_temperature", "degC",
     "temperature of the ground layer and of the inflowing groundwater", "finite"},
    {19, "INFLOW_FACTOR_A", "inflow_factor_a", "-",
     "with parameter 20: groundwater inflow per area below the water table, in m/s", ">= 0"},
    {20, "INFLOW_FACTOR_B", "inflow_factor_b", "-", "see parameter 19", "finite"},
    {21, "WATER_TABLE_DEPTH", "water_table_depth", "m",
     "depth of the water table, measured like the pond depth; groundwater flows in while it is "
     "less than parameter 6",
     "> 0 and != parameter 6"},
}};

inline constexpr std::array<Quantity, INPUT_COUNT> INPUTS{{
    {1, "AIR_TEMPERATURE", "air_temperature", "degC", "dry-bulb temperature of the air above the pond", "any"},
    {2, "AIR_HUMIDITY_RATIO", "air_humidity_ratio", "kg/kg", "humidity ratio of that air (water per dry air)", "any"},
    {3, "SKY_TEMPERATURE", "sky_temperature", "degC", "radiant temperature of the sky", "any"},
    {4, "WIND_SPEED", "wind_speed", "m/s", "wind speed", "any"},
    {5, "WIND_DIRECTION", "wind_direction", "deg", "wind direction", "any"},
    {6, "SOLAR_RADIATION", "solar_radiation", "W/m2 / 3.6",
     "solar radiation on the pond surface: the irradiance in W/m2 divided by 3.6 (a radiation in "
     "kJ/(h m2) divided by 12.96)",
     "any"},
    {7, "INCIDENCE_ANGLE", "incidence_angle", "deg",
     "angle of incidence of that radiation on the water surface (the solar zenith angle)", "any"},
    {8, "INLET_TEMPERATURE", "inlet_temperature", "degC", "temperature of the liquid entering the coil", "any"},
    {9, "MASS_FLOW_RATE", "mass_flow_rate", "kg/h",
     "liquid flow through all circuits together; the coil takes part only while it is above 0", "any"},
}};

inline constexpr std::array<Quantity, OUTPUT_COUNT> OUTPUTS{{
    {1, "POND_TEMPERATURE", "pond_temperature", "degC", "mean pond temperature over the time step", ""},
    {2, "OUTLET_TEMPERATURE", "outlet_temperature", "degC", "temperature of the liquid leaving the coil", ""},
    {3, "OUTLET_FLOW_RATE", "outlet_flow_rate", "kg/h", "mass flow of the liquid leaving the coil", ""},
    {4, "FLUID_HEAT_RATE", "fluid_heat_rate", "kJ/h", "heat given up by the liquid in the coil", ""},
    {5, "INNER_FILM_RESISTANCE", "inner_film_resistance", "m2 K/W", "film resistance inside the pipe", ""},
    {6, "WALL_RESISTANCE", "wall_resistance", "m2 K/W",
     "pipe-wall resistance, referred to the inner surface", ""},
    {7, "OUTER_FILM_RESISTANCE", "outer_film_resistance", "m2 K/W",
     "film resistance in the pond water outside the pipe, referred to the inner surface", ""},
    {8, "EVAPORATION_HEAT_FLOW", "evaporation_heat_flow", "W",
     "heat gained through evaporation and condensation; negative while water evaporates", ""},
    {9, "GROUND_HEAT_FLOW", "ground_heat_flow", "W", "heat gained from the ground by conduction", ""},
    {10, "PIPE_REYNOLDS_NUMBER", "pipe_reynolds_number", "-", "Reynolds number of the flow in one circuit", ""},
}};

}  // namespace type417
