// The layered pond of mode 3: a vertical column of water layers under an ice
// cover with snow on it, over a ground that stores heat.
//
// This is the physics of one column, pure and self-contained: the component
// keeps a ColumnState in its storage slots (to_slots / from_slots) and calls
// step() once per time step, or several times while the host iterates on the
// coil's outlet. step() reads its start state through a const reference and
// returns the end state with the step's means (or writes them into the
// caller's StepResult, reusing its arrays); nothing is kept between calls.
//
//   step                 step.cpp       one time step of the column
//   initial_state        state.cpp      a column at rest: uniform water, no ice, a steady ground
//   check_config         state.cpp      what is wrong with a configuration, field by field
//   check_basin          state.cpp      what is wrong with the basin's table, point by point
//   slot_count           state.cpp      the number of storage slots a state takes
//   to_slots, from_slots state.cpp      the state as a flat vector and back
//   column_enthalpy      state.cpp      H of the water, ice and snow (J)
//   ground_enthalpy      state.cpp      H of the ground under the pond (J)
// The relations the step is made of (mixing, snow, ground, light) are pure
// functions in column/relations.h, each documented with its source.
//
// Conventions: temperatures degC, lengths m, areas m2, heat flows W (into the
// column: the water, its ice and its snow), times s. Layers are numbered from
// the top (index 0, under the ice or at the open surface) to the bottom; the
// ground's cells from the pond bottom down.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "column/relations.h"

namespace pond::column {

// What does not change from step to step: the pond, its light, its surface,
// its ground. Defaults are those of the bundled example pond (30 m x 20 m x
// 2.5 m) where it has a value, typical values elsewhere.
struct ColumnConfig {
  double area_m2 = 600.0;          // at the surface
  double depth_m = 2.5;            // of the pond full of liquid water
  double perimeter_m = 100.0;      // at the surface; sets the length of free convection, area / perimeter
  // The basin's sides slope inwards by this much across per m down (a
  // rectangle of area_m2 and perimeter_m at the surface; basin_area_at in
  // relations.h): the layers hold less water with depth, and the ground lies
  // under each layer's ring of side as well as under the bottom. 0: vertical
  // walls, a box whose ground lies under its bottom alone.
  double side_slope = 0.0;
  // Or the basin as a table of its horizontal area against depth: (depth
  // below the surface m, area m2) points from (0, area_m2) down to
  // (depth_m, the bottom's area), depths increasing, areas positive and not
  // increasing; the sides between two points slope steadily
  // (basin_sections in relations.h). Empty: the basin of side_slope. A
  // table takes the place of side_slope, which must then be 0.
  std::vector<std::array<double, 2>> basin;
  // Water layers of equal thickness over the liquid under the ice, 1 to 100.
  // 20 makes 0.125 m layers in a 2.5 m pond: fine enough to resolve a coil
  // some 0.3 m above the bottom and the night's mixed surface layer, and the
  // year's results move little with more (docs/model.md, mode 3).
  int layer_count = 20;
  double latitude_deg = 45.0;      // sets the depth reach of the wind's mixing (Ekman)
  double water_extinction_per_m = 1.5;
  double ice_albedo = 0.5;
  double ice_extinction_per_m = 1.5;
  double snow_albedo = 0.8;
  double snow_extinction_per_m = 20.0;
  double surface_emissivity = 0.97;  // water, ice and snow alike
  double site_pressure_pa = 101325.0;
  double ground_conductivity_w_mk = 1.5;        // >= 0; 0: an insulated bottom
  double ground_heat_capacity_j_m3k = 2.2e6;    // volumetric, > 0
  double ground_depth_m = 10.0;                 // to the deep boundary
  int ground_cell_count = 10;                   // 1 to 50, thickening downwards
  double groundwater_temperature_c = 10.0;      // at the deep boundary, and of the inflow
  double groundwater_inflow_m3_s = 0.0;         // into the bottom layer; the same leaves at the top
  double coil_height_m = 0.3;                   // of the coil's middle above the bottom
  double coil_extent_m = 0.0;                   // the coil's vertical extent (0: one plane)
  // The background diffusivity below the mixed layer (background_diffusivity)
  // on open water; false leaves molecular conduction and the wind, for
  // comparisons with closed forms of conduction.
  bool background_mixing = true;
};

// A basin table's surface area and bottom depth agree with the pond's
// (area_m2, depth_m) when within this share of them: the same figures as a
// description writes them, whatever their rounding.
inline constexpr double BASIN_TABLE_TOLERANCE = 1e-9;

// The state carried from one step to the next.
struct ColumnState {
  std::vector<double> water_c;   // layer_count layer temperatures, top to bottom, >= 0
  double ice_m = 0.0;            // thickness of the ice cover, m of ice
  double snow_water_m = 0.0;     // snow on the ice, m of water equivalent (1 mm = 1 kg/m2)
  double snow_density_kg_m3 = 0.0;  // of that snow (0 without snow)
  // The white ice (snow ice from flooded snow) at the top of the ice cover,
  // m of ice, 0 to ice_m; the rest of ice_m is clear ice grown at its bottom.
  double white_ice_m = 0.0;
  std::vector<double> ground_c;  // ground_cell_count cell temperatures, top to bottom
};

// The coil as the column sees it: the heat it gives the water is
// conductance_w_k (T_in - T_coil), T_coil the mean water temperature over the
// coil's height, applied implicitly to the layers it spans. The component
// makes the conductance from the coil's effectiveness and the liquid's heat
// capacity rate (m c_p (1 - exp(-NTU)) for all circuits).
struct CoilCoupling {
  double conductance_w_k = 0.0;
  double inlet_c = 0.0;
};

// The weather at the pond and the coil over one step.
struct StepForcing {
  double air_c = 0.0;
  double humidity_ratio = 0.003;   // kg/kg
  double sky_c = -10.0;
  double wind_m_s = 0.0;           // at 2 m above the surface (the caller reduces the measured wind)
  double fetch_m = 25.0;           // run of the wind over the pond
  double solar_w_m2 = 0.0;         // on the horizontal
  double incidence_rad = 0.0;      // of the sun on the surface
  double snowfall_mm_h = 0.0;      // water equivalent
  CoilCoupling coil;
  // A surface held at this temperature in place of its exchange with the sky
  // and the air (open water: the top of the top layer; under ice: the top of
  // the snow or ice, at 0 degC at most), for comparisons with closed forms
  // and measured surface temperatures. NaN: the surface balance is solved.
  double held_surface_c = std::numeric_limits<double>::quiet_NaN();
};

// The step means of the heat flows into the column (water, ice and snow), W.
// Their sum times the step is the change of column_enthalpy to rounding.
struct ColumnFluxes {
  double coil = 0.0;
  double solar_water = 0.0;      // absorbed in the water layers (the light at the bottom included)
  double solar_ice = 0.0;        // absorbed in the ice (heats its top)
  double solar_snow = 0.0;       // absorbed in the snow (heats its top)
  double sky = 0.0;              // long-wave exchange with the sky
  double convection = 0.0;       // sensible heat from the air
  double evaporation = 0.0;      // latent heat of evaporation or sublimation (negative: vapour leaves)
  double ground = 0.0;           // from the ground into the bottom layer
  double groundwater = 0.0;      // inflow at the groundwater temperature less the outflow at the top
  double snowfall = 0.0;         // the latent heat that the snow brings: minus L_f times its mass flow
  double held_surface = 0.0;     // what holds a held surface at its temperature (else 0)
  double sum() const {
    return coil + solar_water + solar_ice + solar_snow + sky + convection + evaporation + ground +
           groundwater + snowfall + held_surface;
  }
};

// The least liquid left under the ice, as a share of the depth: a pond that
// would freeze to its bottom keeps this film (see StepResult::frozen_solid).
inline constexpr double MINIMUM_LIQUID_SHARE = 0.01;

// The relative depths, as fractions of the liquid column under the ice, of
// the temperatures in StepResult::profile_c: 0, 0.1, ..., 1.
inline constexpr std::size_t PROFILE_POINTS = 11;

// What a step took to find its end state, for the benchmarks: the column's
// solves (each a backward-Euler solve of all its nodes, with the layers held
// at 0 degC settled; the mixing passes times the iterations on the top
// layer's balance, or on the ice's thickness) and the evaluations of the
// surface's exchange with the sky and the air (SurfaceExchange::at).
struct StepCounters {
  int solves = 0;
  int surface_evaluations = 0;
};

struct StepResult {
  ColumnState end;
  ColumnFluxes flux;
  double freezing_w = 0.0;       // latent heat released by ice forming (negative: ice melting)
  double snow_melt_w = 0.0;      // latent heat taken by snow melting (>= 0; snow falling into open water included)
  double snow_ice_w = 0.0;       // snow flooded and turned to ice, as its latent heat (>= 0)
  double water_to_ice_w = 0.0;   // from the top layer to the ice bottom (0 on open water)
  double ground_deep_w = 0.0;    // into the ground across its deep boundary
  double surface_c = 0.0;        // the top of the snow, the ice or the water
  double water_mean_c = 0.0;     // of the whole liquid column
  double water_at_coil_c = 0.0;  // mean over the coil's height (the weights of the coupling)
  double water_top_c = 0.0;
  double water_bottom_c = 0.0;
  double mixed_layer_m = 0.0;    // depth of the surface layer mixed to 0.2 K (MIXED_LAYER_SPREAD)
  double snow_depth_m = 0.0;
  std::array<double, PROFILE_POINTS> profile_c{};
  double enthalpy_start_j = 0.0;  // column_enthalpy of the start state
  double enthalpy_end_j = 0.0;
  double ground_enthalpy_start_j = 0.0;
  double ground_enthalpy_end_j = 0.0;
  // The ice reached the bottom: the liquid left is a film of
  // MINIMUM_LIQUID_SHARE of the depth held at 0 degC, and what the ice
  // conducts up beyond the film's latent heat comes from the ground under it
  // (counted in flux.ground: the ground's top cell cools below 0 degC).
  bool frozen_solid = false;
  StepCounters counters;
};

// The liquid's layers under an ice cover of ice_m in the basin: equal in
// depth, from the liquid's top down to the bottom. Areas and volumes are
// given over the surface area (area_m2), so that a box's are its depths and
// ones; the ice lies over the surface area.
struct LiquidLayers {
  double depth_m = 0.0;              // of the liquid
  double layer_m = 0.0;              // each layer's share of that depth
  std::vector<double> thickness_m;   // each layer's volume over the surface area (layer_m in a box)
  std::vector<double> section;       // the horizontal section at each layer's top over the surface area
  std::vector<double> face;          // the section between layer i and i + 1 (n - 1 of them)
  std::vector<double> ground;        // the ground under each layer (its ring of side; the bottom
                                     // layer's also the bottom) over the surface area; they sum to 1
};

// The working arrays of a step: the solver's rows and the arrays the step
// lends its nodes and its solution. A caller that steps a column many times
// keeps one and passes it in, so that the step reuses their memory instead
// of allocating it anew; nothing a step leaves in it is read by the next
// (any workspace, fresh or used, gives the same bits). One per thread: a
// step writes into it.
struct Workspace {
  std::vector<double> sub, diag, sup, rhs;  // the system's rows
  std::vector<char> held;                   // the nodes held at 0 degC
  std::vector<double> profile;              // the water's temperatures the mixing was last taken at
  std::vector<double> pivots, p, q, ground; // the eliminations' scratch
  int solves = 0;                           // the step's solves so far
  LiquidLayers start_layers, end_layers;    // the liquid's layers at the step's start and end
  std::vector<double> cells;                // the ground cells' thicknesses
  std::vector<double> light;                // the sun's share absorbed in each layer
  std::vector<double> end_weights;          // the coil's share of each layer at the end
  std::vector<double> middle;               // the end's layers' middles below the top
  std::vector<MixedGroup> groups;           // the convective mixing's
  // The nodes', the solution's and the layers' arrays between steps (see step.cpp).
  std::vector<std::vector<double>> lent;
};

// One time step of `seconds` (> 0) from `start`. Throws std::invalid_argument
// for a configuration that check_config rejects, a state of the wrong size or
// a step that is not a positive finite number.
StepResult step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing,
                double seconds);
// The same with the caller's workspace (the same bits).
StepResult step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing,
                double seconds, Workspace& work);
// The same into `result`, whose end state's arrays keep their memory (every
// field is written afresh: the same bits whatever it held). `start` must not
// be `result.end`.
void step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing, double seconds,
          Workspace& work, StepResult& result);

// A column at rest: every layer at water_c (taken at 0 degC at least), no ice
// or snow, the ground on its steady profile from water_c at the pond bottom to
// the groundwater temperature at its deep boundary.
ColumnState initial_state(const ColumnConfig& config, double water_c);

// The ice of a pond frozen to its bottom, m: all its water but `film_share`
// of the depth (MINIMUM_LIQUID_SHARE in the column; 0 for a well-mixed pond
// that freezes whole), as ice over the surface area.
double frozen_through_ice_m(const ColumnConfig& config, double film_share);

// Limits of the column beyond those of the unit's parameter table (the unit
// reports them as parameters 7 and 18 in mode 3): the surface's emissivity
// at most 1, the groundwater between these temperatures, degC.
inline constexpr double MAXIMUM_EMISSIVITY = 1.0;
inline constexpr double GROUNDWATER_MIN_C = 0.0;
inline constexpr double GROUNDWATER_MAX_C = 100.0;

LiquidLayers liquid_layers(const ColumnConfig& config, double ice_m);
// The same into `g` (the memory of its arrays reused).
void liquid_layers(const ColumnConfig& config, double ice_m, LiquidLayers& g);
// Whether the basin narrows with depth (a side slope or a table), so that its
// layers differ from a box's.
inline bool has_sloping_sides(const ColumnConfig& config) {
  return config.side_slope > 0.0 || !config.basin.empty();
}
// The basin's volume over its surface area, m: the depth of a box.
double full_liquid_m(const ColumnConfig& config);

// What is wrong with a configuration, one message per field, in the order of
// the fields ("layer_count must be 1 to 100 but was 0"); empty when valid.
std::vector<std::string> check_config(const ColumnConfig& config);
// The same for the basin's table alone (and side_slope, which must be 0
// beside a table): empty without a table.
std::vector<std::string> check_basin(const ColumnConfig& config);
// Those messages with the point each is about (1-based; 0: the table as a
// whole or side_slope), so that a reader can say where the point was written.
struct BasinProblem {
  std::size_t point = 0;
  std::string message;
};
std::vector<BasinProblem> basin_problems(const ColumnConfig& config);

// The slots of the ice and the snow: the ice, the snow's water and density,
// the white ice.
inline constexpr std::size_t ICE_AND_SNOW_SLOTS = 4;
// layer_count + ground_cell_count + ICE_AND_SNOW_SLOTS.
std::size_t slot_count(const ColumnConfig& config);
// The layer temperatures, the ice, the snow's water and density, the white
// ice, the ground cells, in that order.
std::vector<double> to_slots(const ColumnState& state);
// The same into `slots` (its memory reused).
void to_slots(const ColumnState& state, std::vector<double>& slots);
// The inverse of to_slots. Throws std::invalid_argument naming the slot (1-based)
// and its value when the count is not slot_count(config) or a value is not a
// finite number within its range (ice and snow >= 0, density 0 or 50 to 1000,
// white ice 0 to the ice's thickness).
ColumnState from_slots(const ColumnConfig& config, const std::vector<double>& slots);
// The same into `state` (the memory of its arrays reused; left in no
// particular state when it throws).
void from_slots(const ColumnConfig& config, std::span<const double> slots, ColumnState& state);

// H of the water, ice and snow, J, relative to the column full of liquid water
// at 0 degC: the water's heat at the fixed heat capacity of water at 4 degC,
// ice and snow at 0 degC with minus their latent heat of fusion.
double column_enthalpy(const ColumnConfig& config, const ColumnState& state);
// H of the ground under the pond, J, relative to the ground at 0 degC.
double ground_enthalpy(const ColumnConfig& config, const ColumnState& state);

}  // namespace pond::column
