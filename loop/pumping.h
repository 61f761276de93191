// Pumping the loop liquid through the coil: the pressure drop of one circuit
// and the pump's electric power.
//
// The circuits are in parallel, so the pump works against the pressure drop
// of one circuit while it moves the whole flow. The drop along a straight
// pipe follows Darcy and Weisbach,
//   dp = f (L / d_i) rho v^2 / 2,
// with the Darcy friction factor f of a hydraulically smooth pipe (see
// darcy_friction_factor), plus an allowance for the headers, bends and
// fittings as a fraction of the straight pipe's drop. The liquid's
// properties come from the same correlations as the unit's (water or the
// heat-carrier liquid), at the mean liquid temperature.
#pragma once

#include <array>

#include "component/type417_interface.h"
#include "loop/liquid.h"
#include "properties/fluid_properties.h"

namespace pond::sim {

// The pump of the loop ([loop.pump]).
struct PumpSettings {
  double efficiency = 0.5;          // electric power to hydraulic power, > 0 and <= 1
  double fittings_allowance = 0.0;  // headers and fittings, a fraction of the pipes' drop, >= 0
};

// Reynolds numbers of the friction factor's regimes: laminar at or below
// 2300, fully turbulent from 3000 (the lower limit of the turbulent
// correlation), interpolated linearly between the two.
inline constexpr double LAMINAR_REYNOLDS_LIMIT = 2300.0;
inline constexpr double TURBULENT_REYNOLDS_LIMIT = 3000.0;

// Darcy friction factor of fully developed flow in a smooth round pipe, -.
//   reynolds   Re = rho v d_i / mu, > 0
// Laminar (Re <= 2300): f = 64 / Re (Hagen-Poiseuille, exact).
// Turbulent (Re >= 3000): Petukhov (1970), f = (0.790 ln Re - 1.64)^-2,
//   for smooth pipes, 3000 <= Re <= 5e6, within about 2 % of the smooth-pipe
//   curve of the Moody chart (Prandtl-Karman law); used beyond 5e6 as it is.
// Between the two (the transition, where no correlation holds), linear in Re
// between 64/2300 and Petukhov at 3000. 0 for Re <= 0 (no flow).
double darcy_friction_factor(double reynolds);

// The pumping figures of the coil at one flow and liquid temperature.
struct CircuitHydraulics {
  double reynolds = 0.0;           // in one circuit, -
  double friction_factor = 0.0;    // Darcy, -
  double velocity_m_s = 0.0;       // mean velocity in one circuit, m/s
  double pressure_drop_pa = 0.0;   // of one circuit, with the fittings allowance, Pa
  double pump_power_w = 0.0;       // electric power of the pump, W
};

// The coil's geometry and liquid, from the unit's parameters (circuit count
// 9, circuit length 10, pipe outer diameter 11, wall thickness 13, liquid 14
// and 15), and the pump.
struct CoilHydraulics {
  double circuit_count = 1.0;
  double circuit_length_m = 0.0;
  double inner_diameter_m = 0.0;   // pipe outer diameter - 2 x wall thickness
  Liquid liquid = Liquid::water;
  double concentration = 0.0;      // of the heat-carrier liquid (parameter 15)
  HEAT_CARRIER carrier = HEAT_CARRIER::GS4;  // its correlations (HEAT_CARRIER_OF_MODE of parameter 1)
  double fittings_allowance = 0.0; // headers and fittings, a fraction of the pipe's drop, >= 0
  double pump_efficiency = 0.5;    // electric power to hydraulic power, > 0 and <= 1
};

// From the unit's parameters 9 to 15 (index n - 1) in `mode`, with the given
// allowance and efficiency.
CoilHydraulics coil_hydraulics(const std::array<double, type417::MAX_PARAMETER_COUNT>& parameters,
                               Liquid liquid, int mode, double fittings_allowance,
                               double pump_efficiency);

// Pressure drop and pump power for a total flow `flow_kg_h` (input 9, kg/h,
// through all circuits together) of the liquid at `liquid_c` (degC).
// Hydraulic power = volume flow x drop of one circuit; electric power =
// hydraulic power / pump efficiency. All zero without flow.
CircuitHydraulics circuit_hydraulics(const CoilHydraulics& coil, double flow_kg_h, double liquid_c);


}  // namespace pond::sim
