// The degree-hour load of a small building on a heat pump whose source and
// sink is the pond loop.
//
// The building's heat demand follows the outdoor air temperature linearly
// (the degree-hour or variable-base degree-day method, ASHRAE Handbook -
// Fundamentals, chapter "Energy Estimating and Modeling Methods"): with a
// heat-loss conductance UA (W/K), which includes ventilation,
//   heating load  Q_h = UA (T_bh - T_air)  while T_air < T_bh,
//   cooling load  Q_c = UA (T_air - T_bc)  while T_air > T_bc,
// and none between the two balance temperatures T_bh <= T_bc (degC); the
// balance temperatures fold the internal and solar gains in. The heat pump
// moves that heat to or from the loop. In cooling it rejects the building's
// heat plus its compressor work, Q_c (1 + 1/COP_c); in heating it takes from
// the loop what it delivers less its compressor work, Q_h (1 - 1/COP_h).
// COPs are held constant (no dependence on the loop temperature).
//
// Valid as a screening model: steady state, no thermal mass of the building,
// no part-load losses.
#pragma once

#include "schema/toml_schema.h"

namespace pond::sim {

// The degree-hour load of a building on a heat pump that uses the pond loop
// as its source (heating) and sink (cooling).
struct BuildingSettings {
  double conductance_w_k = 0.0;     // building heat-loss conductance UA, W/K
  double heating_balance_c = 15.0;  // heating below this air temperature, degC
  double cooling_balance_c = 22.0;  // cooling above this air temperature, degC
  double heating_cop = 4.0;         // heat-pump COP in heating, -
  double cooling_cop = 5.0;         // heat-pump COP in cooling (EER as a ratio), -
  SourceLocation conductance_at = {};  // where conductance_w_k is written, for messages
};

// Heat into the loop, W: > 0 while the heat pump cools the building and
// rejects heat into the loop, < 0 while it heats the building and extracts
// heat from the loop, 0 between the balance temperatures.
//   b          the building and its heat pump (conductance in W/K, balance
//              temperatures in degC, COPs without unit)
//   t_air_c    outdoor air temperature over the step, degC (input 1)
double building_loop_load_w(const BuildingSettings& b, double t_air_c);

// The building's own demand, W: > 0 the cooling load Q_c, < 0 the heating
// load -Q_h, 0 between the balance temperatures (what a heat pump with a COP
// that depends on the loop temperature turns into the loop's load, see
// heat_pump.h). The COPs of `b` are not used.
double building_demand_w(const BuildingSettings& b, double t_air_c);

}  // namespace pond::sim
