// The pond thermal model: one time step of the lumped pond and the exchange
// paths that feed its energy balance.
//
//   SOLVE_TIME_STEP            time_step.cpp   the inner fixed-point loop of a step
//   DERIVE_GEOMETRY            time_step.cpp   areas, volume, pipe radii, flow per circuit
//   CALL_INVARIANTS            time_step.cpp   what stays fixed within a call
//   PASS_TERMS                 time_step.cpp   one pass: every heat term, then AA and BB
//   COIL_TERMS                 coil.cpp        pipe coil: heat term, resistances, Reynolds number
//   COIL_OUTLET_UPDATE         coil.cpp        under-relaxed outlet temperature
//   COIL_HEAT_RATE             coil.cpp        heat given up by the liquid (output 4)
//   SUN_SKY_TERMS              sun_sky.cpp     solar absorption and long-wave sky exchange
//   AIR_EXCHANGE_CONVECTION    air_exchange.cpp  free or wind-forced convection to the air
//   AIR_EXCHANGE_EVAPORATION   air_exchange.cpp  evaporation and condensation
//   GROUND_TERMS               ground.cpp      conduction to the ground, groundwater inflow
//
// Every routine reads and writes fields of one POND_STATE; a field it does not
// write keeps its value. The cold-climate model (mode 2) is in cold_climate.h.
#pragma once

#include "model/pond_state.h"

namespace pond {

// One normal call on the inputs in s.IN: solves the step and leaves its
// results in s (T_MEAN, T_FINAL, the coil's and the paths' values), which the
// component writes as outputs 1 to 10.
void SOLVE_TIME_STEP(POND_STATE& s, HostServices& host, bool first_call_of_step);

// The geometry (s.G) from the parameters and input 9: surface area, perimeter
// and volume of the pond, outer and inner pipe radius, flow per circuit.
void DERIVE_GEOMETRY(POND_STATE& s);

// The values that do not change within a call, evaluated once before its
// loop: groundwater properties, pipe wall (only while liquid flows), solar
// absorption, wind geometry, ground conductances. Each is a pure function of
// the call's parameters and inputs; the solar absorption and the wind
// geometry are kept from the latest call whose inputs to them were the same
// bits (s.SEEN).
void CALL_INVARIANTS(POND_STATE& s, bool flowing);

// One pass of the inner loop at the current T_MEAN: the pond water's density
// and specific heat, every heat term (the coil's only while liquid flows), then the
// coefficients of dT/dt = AA T + BB (AA in 1/h, BB in K/h) from their sums.
void PASS_TERMS(POND_STATE& s, HostServices& host, bool flowing);

// Pipe coil, one pass (only while liquid flows).
void COIL_TERMS(POND_STATE& s);
// The parts of COIL_TERMS that do not change within a call (the wall).
void COIL_WALL_RESISTANCE(POND_STATE& s);
// The coil's correlations, pure functions shared by both model modes (see
// coil.cpp for each one's source, units and range).
FLUID_PROPERTIES COIL_LIQUID_PROPERTIES(const POND_PARAMETERS& p, double t_c);
FLUID_PROPERTIES COIL_LIQUID_PROPERTIES_MODE_2(const POND_PARAMETERS& p, double t_c);  // modes 2 and 3
double CIRCUIT_REYNOLDS_NUMBER(double circuit_flow, double inner_radius, double viscosity);
double PIPE_INNER_NUSSELT(double re, const FLUID_PROPERTIES& liquid, bool liquid_cooled);
double PIPE_INNER_NUSSELT_MODE_2(double re, const FLUID_PROPERTIES& liquid);  // modes 2 and 3
double CYLINDER_FREE_NUSSELT(double ra, double pr);
// Modes 2 and 3: the outer film on the density difference between the water
// at the pipe's wall and the pond water, with the wall temperature it sets.
struct PIPE_OUTER_FILM {
  double WALL_SHARE = 0.0;        // (T_w - T) / (T_l - T), -
  double WALL_TEMPERATURE = 0.0;  // degC, outer wall
  double FILM_TEMPERATURE = 0.0;  // degC, (T_w + T) / 2
  FLUID_PROPERTIES FILM;          // water at the film temperature
  double RAYLEIGH_NUMBER = 0.0;
  double NUSSELT = 0.0;
  double RESISTANCE = 0.0;        // m2 K/W of inner surface
};
PIPE_OUTER_FILM PIPE_OUTER_FILM_BY_DENSITY(double d_outer, double radius_ratio, double t_liquid, double t_water,
                                           double inner_r, double share_guess);
// The parts of COIL_TERMS that follow the liquid and pond temperatures.
void COIL_PASS_TERMS(POND_STATE& s);
void COIL_OUTLET_UPDATE(POND_STATE& s);
void COIL_HEAT_RATE(POND_STATE& s);

// Sun and sky, one pass: SOLAR_ABSORPTION (depends on the call's inputs
// only) then SKY_EXCHANGE (follows T_MEAN).
void SUN_SKY_TERMS(POND_STATE& s);
void SOLAR_ABSORPTION(POND_STATE& s);
void SKY_EXCHANGE(POND_STATE& s);

// Air, one pass, in two steps with the ground in between. The wind geometry
// (folding of the direction, length along the wind) depends on the call's
// inputs only and is part of the convection step.
void AIR_EXCHANGE_CONVECTION(POND_STATE& s);
void WIND_GEOMETRY(POND_STATE& s);
// The two pure parts of the wind geometry (degrees, metres), also used by
// hosts that check the conditions of a run:
double FOLDED_WIND_DIRECTION(double direction_deg);
double FETCH_LENGTH(double folded_direction_deg, double orientation_deg, double length_m,
                    double width_m);
void AIR_FILM_CONVECTION(POND_STATE& s);
void AIR_EXCHANGE_EVAPORATION(POND_STATE& s, HostServices& host);

// Ground and groundwater, one pass: GROUND_CONDUCTANCES (parameters only)
// then GROUND_FLOW (follows T_MEAN).
void GROUND_TERMS(POND_STATE& s);
// The groundwater's density and specific heat (modes 1 and 2).
void GROUNDWATER_PROPERTIES(POND_STATE& s);
void GROUND_CONDUCTANCES(POND_STATE& s);
void GROUND_FLOW(POND_STATE& s);
// The two pure parts, shared by the modes: the conductance towards the soil
// layer `distance_m` below the bottom, W/(m2 K) of pond area (ground.cpp: its
// form and factors), and the groundwater that seeps in while the water table
// lies above the bottom, m3/s (0 otherwise).
double GROUND_CONDUCTANCE_PER_AREA(double conductivity, double distance_m, double perimeter_m, double area_m2);
double GROUNDWATER_INFLOW(const POND_PARAMETERS& p, double perimeter_m, double area_m2);

}  // namespace pond
