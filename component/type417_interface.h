// The external interface of a TYPE417 unit, as a TRNSYS user reads a Type's
// documentation: its parameters, inputs and outputs numbered from 1, with
// names, units, and for the parameters the rule of their valid values, which
// the start-time checks evaluate and messages print (component/parameter_rules.h).
//
// Each row says from which mode on the unit has it; the counts of a mode come
// from the rows (parameter_count, output_count, sizes). What a mode checks
// beyond a parameter's plain rule is a rule row of its own (MODE_RULES), named
// by the parameter's number.
//
// Header-only and free of the host's calling convention, so that the stand-in
// kernel's caller (for its messages), the simulator (for its description
// files), the documentation checks and the tests can all share one table.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "column/column.h"
#include "column/relations.h"
#include "component/parameter_rules.h"
#include "model/pond_state.h"

namespace type417 {

inline constexpr int TYPE_NUMBER = 417;
inline constexpr int DERIVATIVE_COUNT = 0;
inline constexpr int INTERFACE_VERSION = 16;

// Where an input comes from in a simulation: the weather (inputs 1 to 7 and
// 10, a weather file's or a weather unit's), or the loop the coil serves
// (inputs 8 and 9, its liquid). Outputs come from the unit.
enum class Source { unit, weather, loop };

// One numbered input or output of the unit.
struct Quantity {
  int number;                  // numbered from 1, as in a TRNSYS deck
  std::string_view name;       // upper case, as in the tables below
  std::string_view key;        // snake case, as in simulation description files
  std::string_view unit;       // "-" for none
  std::string_view meaning;
  int first_mode = 1;          // the unit has it in this mode and the ones above
  double default_value = 0.0;  // inputs: the example deck's initial value; outputs: 0
  Source source = Source::unit;  // inputs: the weather or the loop
};

// Where a parameter lands in the state of a pond (model/pond_state.h): a
// field of its parameters. Parameter 1 lands in none (it becomes the mode).
using Field = double pond::POND_PARAMETERS::*;
constexpr Field field(Field f) { return f; }

// One numbered parameter, the rule of its valid values, and its default: the
// value of the example deck and of a description that leaves it out.
struct Parameter {
  int number;
  std::string_view name;
  std::string_view key;
  std::string_view unit;
  std::string_view meaning;
  rules::Rule rule;            // checked at the start-time call
  int first_mode = 1;
  Field field = nullptr;
  // The example deck's value and the bundled example's (a proforma's and an
  // FMU's default). Parameter 22's is the site of the bundled weather file.
  double default_value = 0.0;
};

// The parameter table reads as a table of rules.
using rules::above, rules::at_least, rules::at_most, rules::below, rules::below_fraction_of, rules::not_equal_to, rules::unless,
    rules::all_of, rules::any_finite, rules::mode_in;

inline constexpr auto PARAMETERS = std::to_array<Parameter>({
    {1, "MODE", "mode", "-",
     "mode number: 1 the open pond as first released; 2 the cold-climate pond with an ice cover "
     "(25 parameters, 18 outputs); 3 the layered pond with snow and a ground that stores heat "
     "(32 parameters, 10 inputs, 36 outputs)",
     mode_in(1, 3), 1, {}, 2.0},
    {2, "INITIAL_POND_TEMPERATURE", "initial_pond_temperature", "degC",
     "pond temperature at the simulation start", any_finite(), 1,
     field(&pond::POND_PARAMETERS::INITIAL_POND_TEMPERATURE), 4.0},
    {3, "ORIENTATION_ANGLE", "orientation_angle", "deg",
     "orientation of the pond; with the wind direction it sets the fetch along the wind", any_finite(), 1,
     field(&pond::POND_PARAMETERS::ORIENTATION_ANGLE), 0.0},
    {4, "POND_LENGTH", "pond_length", "m", "length of the water surface", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::POND_LENGTH), 30.0},
    {5, "POND_WIDTH", "pond_width", "m", "width of the water surface", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::POND_WIDTH), 20.0},
    {6, "POND_DEPTH", "pond_depth", "m", "water depth", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::POND_DEPTH), 2.5},
    {7, "SURFACE_EMISSIVITY", "surface_emissivity", "-",
     "long-wave emissivity of the water surface", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::SURFACE_EMISSIVITY), 0.97},
    {8, "EXTINCTION_COEFFICIENT", "extinction_coefficient", "1/m",
     "attenuation of transmitted solar radiation along its path through the water", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::EXTINCTION_COEFFICIENT), 1.5},
    {9, "CIRCUIT_COUNT", "circuit_count", "-", "number of parallel pipe circuits", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::CIRCUIT_COUNT), 4.0},
    {10, "CIRCUIT_LENGTH", "circuit_length", "m", "pipe length of one circuit", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::CIRCUIT_LENGTH), 150.0},
    {11, "PIPE_OUTER_DIAMETER", "pipe_outer_diameter", "m", "outer diameter of the pipe", all_of(above(0)), 1,
     field(&pond::POND_PARAMETERS::PIPE_OUTER_DIAMETER), 0.032},
    {12, "PIPE_WALL_CONDUCTIVITY", "pipe_wall_conductivity", "W/(m K)",
     "thermal conductivity of the pipe wall", all_of(at_least(0)), 1,
     field(&pond::POND_PARAMETERS::PIPE_WALL_CONDUCTIVITY), 0.4},
    {13, "PIPE_WALL_THICKNESS", "pipe_wall_thickness", "m", "pipe wall thickness",
     all_of(above(0), below_fraction_of(11, 2)), 1,
     field(&pond::POND_PARAMETERS::PIPE_WALL_THICKNESS), 0.0029},
    {14, "FLUID_SELECTOR", "fluid_selector", "-",
     "1 selects water as the liquid in the coil; any other value the alternative heat-carrier liquid",
     any_finite(), 1,
     field(&pond::POND_PARAMETERS::FLUID_SELECTOR), 2.0},
    {15, "FLUID_CONCENTRATION", "fluid_concentration", "-",
     "concentration of the heat-carrier liquid (used only when parameter 14 is not 1)",
     all_of(at_least(0), unless(above(0), 14, 1)), 1,
     field(&pond::POND_PARAMETERS::FLUID_CONCENTRATION), 30.0},
    {16, "GROUND_CONDUCTIVITY", "ground_conductivity", "W/(m K)",
     "thermal conductivity of the ground", all_of(at_least(0)), 1,
     field(&pond::POND_PARAMETERS::GROUND_CONDUCTIVITY), 1.5},
    {17, "EXTRA_PIPE_RESISTANCE", "extra_pipe_resistance", "m2 K/W",
     "extra resistance in series with the coil, referred to the inner pipe surface", all_of(at_least(0)), 1,
     field(&pond::POND_PARAMETERS::EXTRA_PIPE_RESISTANCE), 0.0},
    {18, "GROUNDWATER_TEMPERATURE", "groundwater_temperature", "degC",
     "temperature of the ground layer and of the inflowing groundwater", any_finite(), 1,
     field(&pond::POND_PARAMETERS::GROUNDWATER_TEMPERATURE), 10.0},
    {19, "INFLOW_FACTOR_A", "inflow_factor_a", "-",
     "with parameter 20: groundwater inflow per area below the water table, in m/s", all_of(at_least(0)), 1,
     field(&pond::POND_PARAMETERS::INFLOW_FACTOR_A), 0.0},
    {20, "INFLOW_FACTOR_B", "inflow_factor_b", "-", "see parameter 19", any_finite(), 1,
     field(&pond::POND_PARAMETERS::INFLOW_FACTOR_B), 0.0},
    {21, "WATER_TABLE_DEPTH", "water_table_depth", "m",
     "depth of the water table, measured like the pond depth; groundwater flows in while it is "
     "less than parameter 6",
     all_of(above(0), not_equal_to(6)), 1,
     field(&pond::POND_PARAMETERS::WATER_TABLE_DEPTH), 4.0},
    {22, "SITE_ELEVATION", "site_elevation", "m",
     "height of the site above sea level, for the air pressure at the pond (standard atmosphere)",
     all_of(at_least(-500), at_most(9000)), 2,
     field(&pond::POND_PARAMETERS::SITE_ELEVATION), 201.0},
    {23, "WIND_MEASUREMENT_HEIGHT", "wind_measurement_height", "m",
     "height above the ground at which input 4 is measured (10 for weather files)", all_of(above(0)), 2,
     field(&pond::POND_PARAMETERS::WIND_MEASUREMENT_HEIGHT), 10.0},
    {24, "ICE_ALBEDO", "ice_albedo", "-", "solar reflectance of the ice cover (snow is not modelled)",
     all_of(at_least(0), below(1)), 2,
     field(&pond::POND_PARAMETERS::ICE_ALBEDO), 0.5},
    {25, "ICE_EXTINCTION_COEFFICIENT", "ice_extinction_coefficient", "1/m",
     "attenuation of the sunlight that enters the ice, per m of path", all_of(above(0)), 2,
     field(&pond::POND_PARAMETERS::ICE_EXTINCTION_COEFFICIENT), 1.5},
    {26, "COIL_HEIGHT", "coil_height", "m",
     "height of the coil's middle above the pond bottom: the coil works on the water there",
     all_of(at_least(0), below_fraction_of(6, 1)), 3, field(&pond::POND_PARAMETERS::COIL_HEIGHT), 0.3},
    {27, "GROUND_HEAT_CAPACITY", "ground_heat_capacity", "J/(m3 K)",
     "volumetric heat capacity of the ground under the pond (moist clay and silt: about 2.2e6)",
     all_of(above(0)), 3, field(&pond::POND_PARAMETERS::GROUND_HEAT_CAPACITY), 2.2e6},
    {28, "LAYER_COUNT", "layer_count", "-",
     "water layers of equal thickness from the surface (or the ice) to the bottom, rounded to a "
     "whole number",
     all_of(at_least(1), at_most(100)), 3, field(&pond::POND_PARAMETERS::LAYER_COUNT), 20.0},
    {29, "SNOW_ALBEDO", "snow_albedo", "-", "solar reflectance of fresh snow on the ice (older snow reflects less)",
     all_of(at_least(0), below(1)), 3, field(&pond::POND_PARAMETERS::SNOW_ALBEDO), 0.8},
    {30, "SNOW_EXTINCTION_COEFFICIENT", "snow_extinction_coefficient", "1/m",
     "attenuation of the sunlight that enters the snow, per m of path", all_of(above(0)), 3,
     field(&pond::POND_PARAMETERS::SNOW_EXTINCTION_COEFFICIENT), 20.0},
    {31, "SITE_LATITUDE", "site_latitude", "deg",
     "latitude of the site (north positive): it sets the depth the wind mixes to",
     all_of(at_least(-90), at_most(90)), 3, field(&pond::POND_PARAMETERS::SITE_LATITUDE), 41.98},
    {32, "SIDE_SLOPE", "side_slope", "-",
     "slope of the basin's sides, m across per m down (0: vertical walls); the bottom, smaller by twice "
     "this times parameter 6 each way, must keep sides longer than 0",
     all_of(at_least(0)), 3, field(&pond::POND_PARAMETERS::SIDE_SLOPE), 0.0},
});

inline constexpr auto INPUTS = std::to_array<Quantity>({
    {1, "AIR_TEMPERATURE", "air_temperature", "degC", "dry-bulb temperature of the air above the pond",
     1, 0.0, Source::weather},
    {2, "AIR_HUMIDITY_RATIO", "air_humidity_ratio", "kg/kg", "humidity ratio of that air (water per dry air)",
     1, 0.004, Source::weather},
    {3, "SKY_TEMPERATURE", "sky_temperature", "degC", "radiant temperature of the sky", 1, -10.0, Source::weather},
    {4, "WIND_SPEED", "wind_speed", "m/s", "wind speed", 1, 2.0, Source::weather},
    {5, "WIND_DIRECTION", "wind_direction", "deg", "wind direction", 1, 270.0, Source::weather},
    {6, "SOLAR_RADIATION", "solar_radiation", "W/m2 / 3.6",
     "solar radiation on the pond surface: the irradiance in W/m2 divided by 3.6 (a radiation in "
     "kJ/(h m2) divided by 12.96)", 1, 0.0, Source::weather},
    {7, "INCIDENCE_ANGLE", "incidence_angle", "deg",
     "angle of incidence of that radiation on the water surface (the solar zenith angle)", 1, 90.0, Source::weather},
    {8, "INLET_TEMPERATURE", "inlet_temperature", "degC", "temperature of the liquid entering the coil",
     1, 4.0, Source::loop},
    {9, "MASS_FLOW_RATE", "mass_flow_rate", "kg/h",
     "liquid flow through all circuits together; the coil takes part only while it is above 0",
     1, 1800.0, Source::loop},
    {10, "SNOWFALL", "snowfall", "mm/h",
     "snowfall on the pond as water equivalent (mm of water per hour; 0 when not known)", 3, 0.0, Source::weather},
});

inline constexpr auto OUTPUTS = std::to_array<Quantity>({
    {1, "POND_TEMPERATURE", "pond_temperature", "degC",
     "mean pond temperature over the time step (in mode 2 the water's, never below 0 degC)"},
    {2, "OUTLET_TEMPERATURE", "outlet_temperature", "degC", "temperature of the liquid leaving the coil"},
    {3, "OUTLET_FLOW_RATE", "outlet_flow_rate", "kg/h", "mass flow of the liquid leaving the coil"},
    {4, "FLUID_HEAT_RATE", "fluid_heat_rate", "kJ/h", "heat given up by the liquid in the coil"},
    {5, "INNER_FILM_RESISTANCE", "inner_film_resistance", "m2 K/W", "film resistance inside the pipe"},
    {6, "WALL_RESISTANCE", "wall_resistance", "m2 K/W",
     "pipe-wall resistance, referred to the inner surface"},
    {7, "OUTER_FILM_RESISTANCE", "outer_film_resistance", "m2 K/W",
     "film resistance in the pond water outside the pipe, referred to the inner surface"},
    {8, "EVAPORATION_HEAT_FLOW", "evaporation_heat_flow", "W",
     "heat gained through evaporation and condensation; negative while water evaporates"},
    {9, "GROUND_HEAT_FLOW", "ground_heat_flow", "W", "heat gained from the ground by conduction"},
    {10, "PIPE_REYNOLDS_NUMBER", "pipe_reynolds_number", "-", "Reynolds number of the flow in one circuit"},
    {11, "ICE_THICKNESS", "ice_thickness", "m", "thickness of the ice cover at the end of the step", 2},
    {12, "SURFACE_TEMPERATURE", "surface_temperature", "degC",
     "mean temperature of the surface over the step: the top of the ice, or the water when open", 2},
    {13, "LATENT_HEAT_FLOW", "latent_heat_flow", "W",
     "heat released by freezing (positive while ice forms, negative while it melts)", 2},
    {14, "SOLAR_HEAT_FLOW", "solar_heat_flow", "W", "solar heat absorbed by the pond (ice and water)", 2},
    {15, "SKY_HEAT_FLOW", "sky_heat_flow", "W", "long-wave exchange with the sky", 2},
    {16, "CONVECTION_HEAT_FLOW", "convection_heat_flow", "W", "sensible convection with the air", 2},
    {17, "GROUNDWATER_HEAT_FLOW", "groundwater_heat_flow", "W", "heat brought by the groundwater inflow", 2},
    {18, "POND_ENTHALPY", "pond_enthalpy", "J",
     "enthalpy of the pond at the end of the step, relative to the pond full of liquid water at 0 degC "
     "(ice counts with minus its latent heat): its change over a step is the step times the sum of "
     "outputs 4 / 3.6, 8, 9 and 14 to 17 (in mode 3 also 24)",
     2},
    {19, "COIL_WATER_TEMPERATURE", "coil_water_temperature", "degC",
     "water temperature at the coil's height at the end of the step (the coil works on it)", 3},
    {20, "TOP_WATER_TEMPERATURE", "top_water_temperature", "degC",
     "temperature of the top water layer (under the ice, or at the open surface)", 3},
    {21, "BOTTOM_WATER_TEMPERATURE", "bottom_water_temperature", "degC", "temperature of the bottom water layer", 3},
    {22, "SNOW_DEPTH", "snow_depth", "m", "depth of the snow on the ice at the end of the step", 3},
    {23, "MIXED_LAYER_DEPTH", "mixed_layer_depth", "m",
     "depth of the surface layer mixed to within 0.2 K of the top", 3},
    {24, "SNOWFALL_HEAT_FLOW", "snowfall_heat_flow", "W",
     "enthalpy that the snowfall brings (its latent heat of fusion: negative)", 3},
    {25, "GROUND_ENTHALPY", "ground_enthalpy", "J",
     "enthalpy of the ground under the pond relative to the ground at 0 degC", 3},
    {26, "PROFILE_0", "profile_0", "degC",
     "water temperature at 0 % of the depth of the liquid under the ice (its top)", 3},
    {27, "PROFILE_10", "profile_10", "degC",
     "water temperature at 10 % of the depth of the liquid under the ice", 3},
    {28, "PROFILE_20", "profile_20", "degC",
     "water temperature at 20 % of the depth of the liquid under the ice", 3},
    {29, "PROFILE_30", "profile_30", "degC",
     "water temperature at 30 % of the depth of the liquid under the ice", 3},
    {30, "PROFILE_40", "profile_40", "degC",
     "water temperature at 40 % of the depth of the liquid under the ice", 3},
    {31, "PROFILE_50", "profile_50", "degC",
     "water temperature at 50 % of the depth of the liquid under the ice", 3},
    {32, "PROFILE_60", "profile_60", "degC",
     "water temperature at 60 % of the depth of the liquid under the ice", 3},
    {33, "PROFILE_70", "profile_70", "degC",
     "water temperature at 70 % of the depth of the liquid under the ice", 3},
    {34, "PROFILE_80", "profile_80", "degC",
     "water temperature at 80 % of the depth of the liquid under the ice", 3},
    {35, "PROFILE_90", "profile_90", "degC",
     "water temperature at 90 % of the depth of the liquid under the ice", 3},
    {36, "PROFILE_100", "profile_100", "degC",
     "water temperature at 100 % of the depth of the liquid under the ice (the bottom)", 3},
});

// Each row of the three tables by its name: the enumerator is the row's index
// in an array of parameters, inputs or outputs (its number less one), so that
// code writes out[Output::ICE_THICKNESS] and reads in[Input::SNOWFALL] or
// par[Param::LAYER_COUNT], never a number. The static_asserts below hold each
// name to its row, so that a row moved or renamed in a table fails the build.
struct Param {
  enum Index : int {
    MODE,
    INITIAL_POND_TEMPERATURE,
    ORIENTATION_ANGLE,
    POND_LENGTH,
    POND_WIDTH,
    POND_DEPTH,
    SURFACE_EMISSIVITY,
    EXTINCTION_COEFFICIENT,
    CIRCUIT_COUNT,
    CIRCUIT_LENGTH,
    PIPE_OUTER_DIAMETER,
    PIPE_WALL_CONDUCTIVITY,
    PIPE_WALL_THICKNESS,
    FLUID_SELECTOR,
    FLUID_CONCENTRATION,
    GROUND_CONDUCTIVITY,
    EXTRA_PIPE_RESISTANCE,
    GROUNDWATER_TEMPERATURE,
    INFLOW_FACTOR_A,
    INFLOW_FACTOR_B,
    WATER_TABLE_DEPTH,
    SITE_ELEVATION,
    WIND_MEASUREMENT_HEIGHT,
    ICE_ALBEDO,
    ICE_EXTINCTION_COEFFICIENT,
    COIL_HEIGHT,
    GROUND_HEAT_CAPACITY,
    LAYER_COUNT,
    SNOW_ALBEDO,
    SNOW_EXTINCTION_COEFFICIENT,
    SITE_LATITUDE,
    SIDE_SLOPE,
  };
};
struct Input {
  enum Index : int {
    AIR_TEMPERATURE,
    AIR_HUMIDITY_RATIO,
    SKY_TEMPERATURE,
    WIND_SPEED,
    WIND_DIRECTION,
    SOLAR_RADIATION,
    INCIDENCE_ANGLE,
    INLET_TEMPERATURE,
    MASS_FLOW_RATE,
    SNOWFALL,
  };
};
struct Output {
  enum Index : int {
    POND_TEMPERATURE,
    OUTLET_TEMPERATURE,
    OUTLET_FLOW_RATE,
    FLUID_HEAT_RATE,
    INNER_FILM_RESISTANCE,
    WALL_RESISTANCE,
    OUTER_FILM_RESISTANCE,
    EVAPORATION_HEAT_FLOW,
    GROUND_HEAT_FLOW,
    PIPE_REYNOLDS_NUMBER,
    ICE_THICKNESS,
    SURFACE_TEMPERATURE,
    LATENT_HEAT_FLOW,
    SOLAR_HEAT_FLOW,
    SKY_HEAT_FLOW,
    CONVECTION_HEAT_FLOW,
    GROUNDWATER_HEAT_FLOW,
    POND_ENTHALPY,
    COIL_WATER_TEMPERATURE,
    TOP_WATER_TEMPERATURE,
    BOTTOM_WATER_TEMPERATURE,
    SNOW_DEPTH,
    MIXED_LAYER_DEPTH,
    SNOWFALL_HEAT_FLOW,
    GROUND_ENTHALPY,
    PROFILE_0,
    PROFILE_10,
    PROFILE_20,
    PROFILE_30,
    PROFILE_40,
    PROFILE_50,
    PROFILE_60,
    PROFILE_70,
    PROFILE_80,
    PROFILE_90,
    PROFILE_100,
  };
};

// A row's number, as a deck counts it (from 1).
constexpr int number(Param::Index i) { return static_cast<int>(i) + 1; }
constexpr int number(Input::Index i) { return static_cast<int>(i) + 1; }
constexpr int number(Output::Index i) { return static_cast<int>(i) + 1; }

template <class Row, std::size_t N>
constexpr bool row_named(const std::array<Row, N>& rows, int index, std::string_view name) {
  return index >= 0 && static_cast<std::size_t>(index) < N && rows[static_cast<std::size_t>(index)].name == name;
}
static_assert(row_named(PARAMETERS, Param::MODE, "MODE"));
static_assert(row_named(PARAMETERS, Param::INITIAL_POND_TEMPERATURE, "INITIAL_POND_TEMPERATURE"));
static_assert(row_named(PARAMETERS, Param::ORIENTATION_ANGLE, "ORIENTATION_ANGLE"));
static_assert(row_named(PARAMETERS, Param::POND_LENGTH, "POND_LENGTH"));
static_assert(row_named(PARAMETERS, Param::POND_WIDTH, "POND_WIDTH"));
static_assert(row_named(PARAMETERS, Param::POND_DEPTH, "POND_DEPTH"));
static_assert(row_named(PARAMETERS, Param::SURFACE_EMISSIVITY, "SURFACE_EMISSIVITY"));
static_assert(row_named(PARAMETERS, Param::EXTINCTION_COEFFICIENT, "EXTINCTION_COEFFICIENT"));
static_assert(row_named(PARAMETERS, Param::CIRCUIT_COUNT, "CIRCUIT_COUNT"));
static_assert(row_named(PARAMETERS, Param::CIRCUIT_LENGTH, "CIRCUIT_LENGTH"));
static_assert(row_named(PARAMETERS, Param::PIPE_OUTER_DIAMETER, "PIPE_OUTER_DIAMETER"));
static_assert(row_named(PARAMETERS, Param::PIPE_WALL_CONDUCTIVITY, "PIPE_WALL_CONDUCTIVITY"));
static_assert(row_named(PARAMETERS, Param::PIPE_WALL_THICKNESS, "PIPE_WALL_THICKNESS"));
static_assert(row_named(PARAMETERS, Param::FLUID_SELECTOR, "FLUID_SELECTOR"));
static_assert(row_named(PARAMETERS, Param::FLUID_CONCENTRATION, "FLUID_CONCENTRATION"));
static_assert(row_named(PARAMETERS, Param::GROUND_CONDUCTIVITY, "GROUND_CONDUCTIVITY"));
static_assert(row_named(PARAMETERS, Param::EXTRA_PIPE_RESISTANCE, "EXTRA_PIPE_RESISTANCE"));
static_assert(row_named(PARAMETERS, Param::GROUNDWATER_TEMPERATURE, "GROUNDWATER_TEMPERATURE"));
static_assert(row_named(PARAMETERS, Param::INFLOW_FACTOR_A, "INFLOW_FACTOR_A"));
static_assert(row_named(PARAMETERS, Param::INFLOW_FACTOR_B, "INFLOW_FACTOR_B"));
static_assert(row_named(PARAMETERS, Param::WATER_TABLE_DEPTH, "WATER_TABLE_DEPTH"));
static_assert(row_named(PARAMETERS, Param::SITE_ELEVATION, "SITE_ELEVATION"));
static_assert(row_named(PARAMETERS, Param::WIND_MEASUREMENT_HEIGHT, "WIND_MEASUREMENT_HEIGHT"));
static_assert(row_named(PARAMETERS, Param::ICE_ALBEDO, "ICE_ALBEDO"));
static_assert(row_named(PARAMETERS, Param::ICE_EXTINCTION_COEFFICIENT, "ICE_EXTINCTION_COEFFICIENT"));
static_assert(row_named(PARAMETERS, Param::COIL_HEIGHT, "COIL_HEIGHT"));
static_assert(row_named(PARAMETERS, Param::GROUND_HEAT_CAPACITY, "GROUND_HEAT_CAPACITY"));
static_assert(row_named(PARAMETERS, Param::LAYER_COUNT, "LAYER_COUNT"));
static_assert(row_named(PARAMETERS, Param::SNOW_ALBEDO, "SNOW_ALBEDO"));
static_assert(row_named(PARAMETERS, Param::SNOW_EXTINCTION_COEFFICIENT, "SNOW_EXTINCTION_COEFFICIENT"));
static_assert(row_named(PARAMETERS, Param::SITE_LATITUDE, "SITE_LATITUDE"));
static_assert(row_named(PARAMETERS, Param::SIDE_SLOPE, "SIDE_SLOPE"));
static_assert(PARAMETERS.size() == 32);
static_assert(row_named(INPUTS, Input::AIR_TEMPERATURE, "AIR_TEMPERATURE"));
static_assert(row_named(INPUTS, Input::AIR_HUMIDITY_RATIO, "AIR_HUMIDITY_RATIO"));
static_assert(row_named(INPUTS, Input::SKY_TEMPERATURE, "SKY_TEMPERATURE"));
static_assert(row_named(INPUTS, Input::WIND_SPEED, "WIND_SPEED"));
static_assert(row_named(INPUTS, Input::WIND_DIRECTION, "WIND_DIRECTION"));
static_assert(row_named(INPUTS, Input::SOLAR_RADIATION, "SOLAR_RADIATION"));
static_assert(row_named(INPUTS, Input::INCIDENCE_ANGLE, "INCIDENCE_ANGLE"));
static_assert(row_named(INPUTS, Input::INLET_TEMPERATURE, "INLET_TEMPERATURE"));
static_assert(row_named(INPUTS, Input::MASS_FLOW_RATE, "MASS_FLOW_RATE"));
static_assert(row_named(INPUTS, Input::SNOWFALL, "SNOWFALL"));
static_assert(INPUTS.size() == 10);
constexpr bool every_input_has_a_source() {
  for (const Quantity& q : INPUTS) {
    if (q.source == Source::unit) return false;
  }
  return true;
}
static_assert(every_input_has_a_source(), "each input comes from the weather or the loop");
static_assert(row_named(OUTPUTS, Output::POND_TEMPERATURE, "POND_TEMPERATURE"));
static_assert(row_named(OUTPUTS, Output::OUTLET_TEMPERATURE, "OUTLET_TEMPERATURE"));
static_assert(row_named(OUTPUTS, Output::OUTLET_FLOW_RATE, "OUTLET_FLOW_RATE"));
static_assert(row_named(OUTPUTS, Output::FLUID_HEAT_RATE, "FLUID_HEAT_RATE"));
static_assert(row_named(OUTPUTS, Output::INNER_FILM_RESISTANCE, "INNER_FILM_RESISTANCE"));
static_assert(row_named(OUTPUTS, Output::WALL_RESISTANCE, "WALL_RESISTANCE"));
static_assert(row_named(OUTPUTS, Output::OUTER_FILM_RESISTANCE, "OUTER_FILM_RESISTANCE"));
static_assert(row_named(OUTPUTS, Output::EVAPORATION_HEAT_FLOW, "EVAPORATION_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::GROUND_HEAT_FLOW, "GROUND_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::PIPE_REYNOLDS_NUMBER, "PIPE_REYNOLDS_NUMBER"));
static_assert(row_named(OUTPUTS, Output::ICE_THICKNESS, "ICE_THICKNESS"));
static_assert(row_named(OUTPUTS, Output::SURFACE_TEMPERATURE, "SURFACE_TEMPERATURE"));
static_assert(row_named(OUTPUTS, Output::LATENT_HEAT_FLOW, "LATENT_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::SOLAR_HEAT_FLOW, "SOLAR_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::SKY_HEAT_FLOW, "SKY_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::CONVECTION_HEAT_FLOW, "CONVECTION_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::GROUNDWATER_HEAT_FLOW, "GROUNDWATER_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::POND_ENTHALPY, "POND_ENTHALPY"));
static_assert(row_named(OUTPUTS, Output::COIL_WATER_TEMPERATURE, "COIL_WATER_TEMPERATURE"));
static_assert(row_named(OUTPUTS, Output::TOP_WATER_TEMPERATURE, "TOP_WATER_TEMPERATURE"));
static_assert(row_named(OUTPUTS, Output::BOTTOM_WATER_TEMPERATURE, "BOTTOM_WATER_TEMPERATURE"));
static_assert(row_named(OUTPUTS, Output::SNOW_DEPTH, "SNOW_DEPTH"));
static_assert(row_named(OUTPUTS, Output::MIXED_LAYER_DEPTH, "MIXED_LAYER_DEPTH"));
static_assert(row_named(OUTPUTS, Output::SNOWFALL_HEAT_FLOW, "SNOWFALL_HEAT_FLOW"));
static_assert(row_named(OUTPUTS, Output::GROUND_ENTHALPY, "GROUND_ENTHALPY"));
static_assert(row_named(OUTPUTS, Output::PROFILE_0, "PROFILE_0"));
static_assert(row_named(OUTPUTS, Output::PROFILE_10, "PROFILE_10"));
static_assert(row_named(OUTPUTS, Output::PROFILE_20, "PROFILE_20"));
static_assert(row_named(OUTPUTS, Output::PROFILE_30, "PROFILE_30"));
static_assert(row_named(OUTPUTS, Output::PROFILE_40, "PROFILE_40"));
static_assert(row_named(OUTPUTS, Output::PROFILE_50, "PROFILE_50"));
static_assert(row_named(OUTPUTS, Output::PROFILE_60, "PROFILE_60"));
static_assert(row_named(OUTPUTS, Output::PROFILE_70, "PROFILE_70"));
static_assert(row_named(OUTPUTS, Output::PROFILE_80, "PROFILE_80"));
static_assert(row_named(OUTPUTS, Output::PROFILE_90, "PROFILE_90"));
static_assert(row_named(OUTPUTS, Output::PROFILE_100, "PROFILE_100"));
static_assert(OUTPUTS.size() == 36);

// What a mode checks beyond the plain ranges of the parameter table, as rows
// of their own: in `mode` (that mode alone), parameter `parameter` must also
// meet `rule`, evaluated as the table's rules are, while `applies` holds (always
// when it is null; `when` says it in words). A row that fails reports its
// parameter, and only it.
struct ModeRule {
  int mode;
  int parameter;
  rules::Rule rule;
  std::string_view why;
  bool (*applies)(const double* par) = nullptr;  // par[n-1] is parameter n
  std::string_view when = {};
};

inline constexpr auto MODE_RULES = std::to_array<ModeRule>({
    // The layered pond's surface (water, ice and snow) radiates as a grey body.
    {3, number(Param::SURFACE_EMISSIVITY), all_of(at_most(pond::column::MAXIMUM_EMISSIVITY)),
     "a surface emits no more than a black body"},
    // The ground's deep boundary, and the groundwater that flows in through the
    // bottom layer, are liquid water.
    {3, number(Param::GROUNDWATER_TEMPERATURE),
     all_of(at_least(pond::column::GROUNDWATER_MIN_C), at_most(pond::column::GROUNDWATER_MAX_C)),
     "the groundwater is liquid"},
    // The groundwater flows in through the bottom and leaves at the top, never
    // the other way: its inflow (parameter 19 times 20 times the wetted area)
    // is not negative while the water table lies above the bottom. Parameter
    // 19 is >= 0 by its own rule, so the sign is parameter 20's.
    {3, number(Param::INFLOW_FACTOR_B), all_of(unless(at_least(0), number(Param::INFLOW_FACTOR_A), 0.0)),
     "the groundwater flows into the layered pond, not out of it",
     [](const double* par) { return par[Param::WATER_TABLE_DEPTH] < par[Param::POND_DEPTH]; },
     "while parameter 21 < parameter 6"},
    // A basin whose sides slope in by parameter 32 across per m down keeps a
    // bottom with sides longer than 0 (column::basin_is_valid).
    {3, number(Param::SIDE_SLOPE), all_of(at_most(0)), "the sloping sides leave the basin a bottom",
     [](const double* par) {
       const double l = par[Param::POND_LENGTH], w = par[Param::POND_WIDTH];
       return par[Param::SIDE_SLOPE] > 0.0 &&
              !pond::column::basin_is_valid(l * w, 2.0 * (l + w), par[Param::SIDE_SLOPE], par[Param::POND_DEPTH]);
     },
     "while 2 x parameter 32 x parameter 6 is not below the shorter of parameters 4 and 5"},
});

// MODE: parameter 1 + 0.1 truncated toward zero to a 32-bit integer, so that
// 0.9 <= parameter 1 < 1.9 gives 1. A NaN or a value beyond the integer range
// gives a mode that is no mode of the unit.
constexpr int mode_of(double parameter_1) {
  const double v = parameter_1 + 0.1;
  if (!(v > -2147483649.0 && v < 2147483648.0)) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The mode that a unit's parameters select: parameter 1's (no parameters: the
// first mode). Every user of a unit's parameters decodes the mode here.
constexpr int mode_of_parameters(std::span<const double> parameters) {
  return parameters.empty() ? PARAMETERS[0].rule.first_mode : mode_of(parameters[Param::MODE]);
}

// The modes the unit has: those parameter 1's rule allows.
inline constexpr int FIRST_MODE = PARAMETERS[0].rule.first_mode;
inline constexpr int LAST_MODE = PARAMETERS[0].rule.last_mode;
constexpr bool is_mode(int mode) { return mode >= FIRST_MODE && mode <= LAST_MODE; }

// How many rows of a table a unit in `mode` has. A mode the unit does not have
// counts as the first (its parameter 1 is then reported at the start-time call).
template <class Row, std::size_t N>
constexpr int count_for_mode(const std::array<Row, N>& rows, int mode) {
  if (!is_mode(mode)) mode = FIRST_MODE;
  int n = 0;
  for (const Row& row : rows) {
    if (row.first_mode <= mode) ++n;
  }
  return n;
}

constexpr int parameter_count(int mode) { return count_for_mode(PARAMETERS, mode); }
constexpr int input_count(int mode) { return count_for_mode(INPUTS, mode); }
constexpr int output_count(int mode) { return count_for_mode(OUTPUTS, mode); }

// The unit's storage slots in each mode, at most (component/modes/ says what
// they hold): mode 1 the pond temperature, converged and latest; mode 2 also
// the ice thickness; mode 3 the column of its layers, ice, snow and ground,
// as many as its layer count makes.
inline constexpr auto STORAGE_SLOTS = std::to_array<int>({2, 4, 2 * pond::MODE_3_MAX_VALUES});
constexpr int storage_count(int mode) {
  if (!is_mode(mode)) mode = FIRST_MODE;
  return STORAGE_SLOTS[static_cast<std::size_t>(mode - FIRST_MODE)];
}
static_assert(STORAGE_SLOTS.size() == static_cast<std::size_t>(LAST_MODE) - static_cast<std::size_t>(FIRST_MODE) + 1);

// Whether a host may close the loop round a unit in each mode by an
// accelerated iteration on its inlet (a secant, which takes other inlets
// than the plain successive substitution does, within the same tolerance).
// Mode 1's results are held bit for bit to their stored hashes, which a
// plain substitution's inlets make: its loop closes call for call as a
// TRNSYS host closes it. Modes 2 and 3 give an outlet that is smooth in the
// inlet, and their results are held to the loop's tolerance.
inline constexpr auto LOOP_ACCELERATED = std::to_array<bool>({false, true, true});
constexpr bool loop_accelerated(int mode) {
  if (!is_mode(mode)) mode = FIRST_MODE;
  return LOOP_ACCELERATED[static_cast<std::size_t>(mode - FIRST_MODE)];
}
static_assert(LOOP_ACCELERATED.size() == STORAGE_SLOTS.size());

// The mode a unit runs in: parameter 1's mode, when the deck gives the unit
// the parameters of that mode (info slot 4); a unit with fewer parameters
// than its mode takes is refused at its start-time call (parameter 1) and
// runs as the first mode, whose parameters it has.
constexpr int running_mode(int mode, int parameters_given) {
  return (is_mode(mode) && parameters_given >= count_for_mode(PARAMETERS, mode)) ? mode : FIRST_MODE;
}

// Mode 1's counts, which the component declares to a mode-1 deck.
inline constexpr int PARAMETER_COUNT = parameter_count(1);
inline constexpr int INPUT_COUNT = input_count(1);
inline constexpr int OUTPUT_COUNT = output_count(1);
// The largest counts of any mode, for arrays that serve every mode.
inline constexpr int MAX_PARAMETER_COUNT = static_cast<int>(PARAMETERS.size());
inline constexpr int MAX_OUTPUT_COUNT = static_cast<int>(OUTPUTS.size());

// The rows are numbered 1, 2, 3, ... in order, and a later row never belongs
// to fewer modes than an earlier one, so that a mode's rows are the first ones.
template <class Row, std::size_t N>
constexpr bool numbered_in_order(const std::array<Row, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].number != static_cast<int>(i) + 1) return false;
    if (i > 0 && rows[i].first_mode < rows[i - 1].first_mode) return false;
  }
  return true;
}
static_assert(numbered_in_order(PARAMETERS) && numbered_in_order(INPUTS) && numbered_in_order(OUTPUTS));
static_assert(PARAMETERS[0].rule.is_mode, "parameter 1 selects the mode");

}  // namespace type417
