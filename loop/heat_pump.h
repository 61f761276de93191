// The heat pump between the building and the pond loop.
//
// The building asks for heat (heating) or for heat to be taken away
// (cooling); the heat pump moves it to or from the loop, and its compressor
// work goes the same way as the heat it rejects. With the coefficient of
// performance COP = useful heat / compressor work,
//   heating: heat taken from the loop  = demand (1 - 1/COP_h)
//   cooling: heat rejected to the loop = demand (1 + 1/COP_c)
// (an energy balance of the heat pump: source heat + work = sink heat).
//
// The COP depends on the entering-fluid temperature (EFT): the temperature of
// the loop liquid as it enters the heat pump, which is the coil outlet
// (output 2). It is given as a table of COP against EFT for each mode and
// interpolated linearly between its rows, held at the first and last rows
// beyond them (a heat pump outside its table is outside its operating range;
// the hours spent there are counted as design failures, see
// HeatPumpSettings::eft_min_c / eft_max_c).
//
// Optionally the heat pump's capacity against EFT, in each mode: the heat it
// can deliver to the building (heating) or take from it (cooling) at that
// EFT, as a table interpolated the same way. A demand beyond it is met by
// backup (an electric heater in heating, a second machine in cooling), which
// neither the heat pump nor the pond sees.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pond::sim {

// COP against entering-fluid temperature, rows in increasing EFT.
struct CopTable {
  std::vector<double> eft_c;  // entering-fluid temperature, degC, strictly increasing
  std::vector<double> cop;    // COP at each, -, > 0 (>= 1 for heating)
};

// Empty when `table` is usable, else what is wrong with it, in words that
// name the row (from 1): no rows, rows of different lengths, an EFT that
// does not increase, a value that is not finite, a COP below `minimum_cop`.
std::string cop_table_problem(const CopTable& table, double minimum_cop);

// COP at `eft_c` (degC) by linear interpolation between the table's rows;
// below the first row the first COP, above the last row the last COP. A
// table of one row is a constant COP. The table must be usable (see
// cop_table_problem).
double cop_at(const CopTable& table, double eft_c);

// Capacity against entering-fluid temperature, rows in increasing EFT: the
// heat delivered to (heating) or taken from (cooling) the building.
struct CapacityTable {
  std::vector<double> eft_c;       // degC, strictly increasing
  std::vector<double> capacity_w;  // W at each, >= 0
};
// As cop_table_problem, for a capacity (>= 0 W).
std::string capacity_table_problem(const CapacityTable& table);
// Capacity at `eft_c`, W, interpolated as cop_at interpolates.
double capacity_at(const CapacityTable& table, double eft_c);

// Heat into the loop, W (> 0 rejected into the loop, < 0 taken from it),
// for a building demand `demand_w` (> 0 cooling: heat to be taken from the
// building; < 0 heating: heat to be delivered to it) met at a COP of `cop`.
double loop_load_from_demand_w(double demand_w, double cop);

// A default COP table for a typical single-stage water-to-water heat pump.
//
// Computed from a fixed fraction of the Carnot COP (the common second-law
// screening model of vapour-compression heat pumps, e.g. ASHRAE Handbook -
// HVAC Systems and Equipment, chapter "Applied Heat Pump and Heat Recovery
// Systems"):
//   heating  COP_h = eta T_cond / (T_cond - T_evap)
//   cooling  COP_c = eta T_evap / (T_cond - T_evap)
// with temperatures in K, eta = 0.5, and refrigerant temperatures 5 K beyond
// the liquids they exchange with: in heating the evaporator at EFT - 5 K and
// the condenser at 45 degC (a 40 degC supply to floor heating); in cooling the
// evaporator at 2 degC (7 degC chilled water) and the condenser at EFT + 5 K.
// At the ground-loop rating points of ISO 13256-2 (heating at EFT 0 degC,
// cooling at EFT 25 degC) this gives COP_h = 3.2 and COP_c = 4.9 (EER 16.8
// Btu/Wh), within the range of rated water-to-water units. Rows: heating at
// EFT -10 ... 25 degC, cooling at EFT 15 ... 45 degC, every 5 K; beyond them
// the end rows hold, as the model exaggerates the COP at small lifts (below
// about 20 K the compressor's and the heat exchangers' losses do not shrink
// with the lift). A screening figure: for a design, give the table of the
// heat pump chosen.
CopTable default_heating_cop_table();
CopTable default_cooling_cop_table();

// The operating range of the heat pump's EFT, degC, by default: with water in
// the loop the evaporator's freeze protection stops a heat pump at about
// 2 degC; with an antifreeze liquid typical units run down to -5 degC. The
// upper limit is that of typical water-to-water units in cooling, 40 degC.
inline constexpr double DEFAULT_EFT_MIN_WATER_C = 2.0;
inline constexpr double DEFAULT_EFT_MIN_ANTIFREEZE_C = -5.0;
inline constexpr double DEFAULT_EFT_MAX_C = 40.0;

// The heat pump on the loop ([loop.heat_pump] of a description).
struct HeatPumpSettings {
  CopTable heating = default_heating_cop_table();
  CopTable cooling = default_cooling_cop_table();
  std::optional<CapacityTable> heating_capacity;  // none: any demand is met
  std::optional<CapacityTable> cooling_capacity;
  double eft_min_c = DEFAULT_EFT_MIN_WATER_C;  // lowest EFT the heat pump runs at, degC
  double eft_max_c = DEFAULT_EFT_MAX_C;        // highest, degC
};

// The part of the building's demand `demand_w` (> 0 cooling, < 0 heating, W)
// that the heat pump meets at the entering-fluid temperature `eft_c` (degC):
// all of it, or its capacity there; the rest, demand - served, is backup.
double heat_pump_served_w(const HeatPumpSettings& hp, double demand_w, double eft_c);

// Heat into the loop, W, for the building demand `demand_w` (> 0 cooling,
// < 0 heating) at the entering-fluid temperature `eft_c`, degC: that of the
// part the heat pump meets.
double heat_pump_loop_load_w(const HeatPumpSettings& hp, double demand_w, double eft_c);

}  // namespace pond::sim
