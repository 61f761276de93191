// Pipe-coil heat exchanger: CIRCUIT_COUNT parallel circuits of CIRCUIT_LENGTH
// each, lying in the pond water. The coil is represented by the arithmetic mean
// of inlet and outlet liquid temperature; one circuit passes
// CIRCUIT_UA * (LIQUID_MEAN_TEMPERATURE - T) into pond water at T, with
// CIRCUIT_UA from four resistances in series referred to the inner pipe
// surface: forced convection inside, conduction through the wall, free
// convection outside, and EXTRA_PIPE_RESISTANCE.
//
// [IDBL] below is Incropera, DeWitt, Bergman and Lavine, Fundamentals of Heat
// and Mass Transfer, 6th ed., Wiley 2007; equation numbers are that edition's.
#include <cmath>

#include "model/model.h"

namespace pond {

// Conduction through a cylindrical wall, per m2 of inner surface (m2 K/W):
// R = r_i / k * ln(r_o / r_i) ([IDBL] eq. 3.28 for the wall's resistance,
// times the inner surface 2 pi r_i L).
void COIL_WALL_RESISTANCE(POND_STATE& s) {
  s.COIL.WALL_RESISTANCE =
      (s.G.INNER_RADIUS / s.P.PIPE_WALL_CONDUCTIVITY) * std::log(s.G.OUTER_RADIUS / s.G.INNER_RADIUS);
}

// Mode 1: the liquid in the coil at t_c (degC): exactly 1 in FLUID_SELECTOR selects
// water; anything else (NaN included) the alternative heat carrier at
// FLUID_CONCENTRATION, whose EXPANSION stays NaN and is not used.
FLUID_PROPERTIES COIL_LIQUID_PROPERTIES(const POND_PARAMETERS& p, double t_c) {
  if (p.FLUID_SELECTOR == 1.0) return WATER_PROPERTIES(t_c);
  return GS4_PROPERTIES(t_c, p.FLUID_CONCENTRATION);
}

// Modes 2 and 3: water as in mode 1, and the heat-carrier liquid as aqueous
// propylene glycol at FLUID_CONCENTRATION per cent by mass (Melinder's fits,
// HEAT_CARRIER_PROPERTIES), whose viscosity rises steeply below 0 degC.
FLUID_PROPERTIES COIL_LIQUID_PROPERTIES_MODE_2(const POND_PARAMETERS& p, double t_c) {
  if (p.FLUID_SELECTOR == 1.0) return WATER_PROPERTIES(t_c);
  return HEAT_CARRIER_PROPERTIES(HEAT_CARRIER::PROPYLENE_GLYCOL, t_c, p.FLUID_CONCENTRATION);
}

// Reynolds number in one circuit, Re = 4 m / (pi d_i mu): m the circuit's
// flow (kg/s), r_i the inner radius (m), mu the liquid's viscosity (Pa s).
double CIRCUIT_REYNOLDS_NUMBER(double circuit_flow, double inner_radius, double viscosity) {
  return (circuit_flow * 4.0) / (((inner_radius * 2.0) * PI) * viscosity);
}

// Nusselt number inside the pipe. Laminar (Re <= 2000): fully developed flow
// at constant wall heat flux, Nu = 4.36 ([IDBL] eq. 8.53). Otherwise (NaN
// included): Dittus and Boelter (1930, Univ. Calif. Publ. Eng. 2, 443),
// Nu = 0.023 Re^0.8 Pr^n ([IDBL] eq. 8.60), Pr of the liquid l, n = 0.3 when
// the liquid is cooled (`liquid_cooled`: inlet warmer than the pond), 0.4 when
// heated; fitted for 0.7 <= Pr <= 160, Re >= 10000, used here from Re = 2000 on.
double PIPE_INNER_NUSSELT(double re, const FLUID_PROPERTIES& l, bool liquid_cooled) {
  if (re <= 2000.0) return 4.36;
  const double pr_l = (l.VISCOSITY * l.SPECIFIC_HEAT) / l.CONDUCTIVITY;
  const double n = liquid_cooled ? 0.3 : 0.4;
  return std::pow(pr_l, n) * (std::pow(re, 0.8) * 0.023);
}

// Nusselt number inside the pipe, modes 2 and 3: continuous across the
// transition, where an antifreeze liquid under ice runs (its viscosity at
// -3 degC is some five times that at 20 degC). Laminar (Re <= 2300): fully
// developed flow at constant wall heat flux, Nu = 4.36 ([IDBL] eq. 8.53; the
// entry length of a circuit tens of metres long is a few metres). Turbulent
// (Re >= 1e4): Gnielinski (1976, Int. Chem. Eng. 16, 359; [IDBL] eq. 8.62),
//   Nu = (f/8)(Re - 1000) Pr / (1 + 12.7 (f/8)^(1/2) (Pr^(2/3) - 1)),
// f = (0.790 ln Re - 1.64)^-2 (Petukhov, [IDBL] eq. 8.21), fitted for 3000
// <= Re <= 5e6 and 0.5 <= Pr <= 2000, without the small correction for the
// wall's viscosity. Between the two, linear in Re from the laminar value at
// 2300 to Gnielinski's at 1e4 (Gnielinski 2013, "On heat transfer in tubes",
// Int. J. Heat Mass Transfer 63, 134), where mode 1's Dittus-Boelter
// from Re = 2000 on jumps tenfold at a Prandtl number of 60 and a loop that
// crosses it cannot settle. Pr of the liquid l; NaN gives NaN.
double PIPE_INNER_NUSSELT_MODE_2(double re, const FLUID_PROPERTIES& l) {
  constexpr double LAMINAR = 4.36, LAMINAR_END = 2300.0, TURBULENT_START = 1e4;
  if (re <= LAMINAR_END) return LAMINAR;
  const double pr = (l.VISCOSITY * l.SPECIFIC_HEAT) / l.CONDUCTIVITY;
  auto gnielinski = [pr](double r) {
    const double root = 0.790 * std::log(r) - 1.64;
    const double f8 = 1.0 / (root * root) / 8.0;
    return f8 * (r - 1000.0) * pr / (1.0 + 12.7 * std::sqrt(f8) * (std::cbrt(pr * pr) - 1.0));
  };
  if (re >= TURBULENT_START) return gnielinski(re);
  const double share = (re - LAMINAR_END) / (TURBULENT_START - LAMINAR_END);
  return (1.0 - share) * LAMINAR + share * gnielinski(TURBULENT_START);
}

// Free convection around a horizontal cylinder, Churchill and Chu (1975, Int.
// J. Heat Mass Transfer 18, 1049), all Ra <= 1e12 ([IDBL] eq. 9.34):
// Nu = (0.6 + 0.387 Ra^(1/6) / (1 + (0.559/Pr)^(9/16))^(8/27))^2, Ra on the
// diameter (>= 0), Pr of the fluid outside.
double CYLINDER_FREE_NUSSELT(double ra, double pr) {
  const double bracket =
      0.6 + (0.387 * std::pow(ra, 0.16666666666666666)) /
                std::pow(1.0 + std::pow(0.559 / pr, 0.5625), 0.2962962962962963);
  return bracket * bracket;
}

// Free convection of the pond water outside a horizontal pipe, with the
// buoyancy from the density difference between the water at the pipe's outer
// wall and the water around it (modes 2 and 3):
//   Ra = g |rho(T_w) - rho(T)| / rho_f  d^3 / (nu alpha),
//   Nu = CYLINDER_FREE_NUSSELT(Ra, Pr),  h_o = Nu k / d,
// the density from WATER_DENSITY (Kell 1975, whose maximum lies at 3.98
// degC), nu, alpha, Pr, k and rho_f of the water at the film temperature
// (T_w + T) / 2 (Churchill and Chu's own choice). The density-difference
// form is the one used for water near its maximum, where beta dT is
// meaningless: water at 2 degC next to water at 6 degC is hardly buoyant at
// all, water at 0 degC next to 4 degC as 0.13 kg/m3 lighter (Gebhart,
// Jaluria, Mahajan and Sammakia, Buoyancy-Induced Flows and Transport,
// Hemisphere 1988, ch. 9); Nu falls to the conduction limit 0.36 only where
// the two densities are equal.
//
// The wall temperature is that of the series of resistances per m2 of inner
// surface: T_w = T + (T_l - T) R_o / (R_in + R_o), R_in the rest of the path
// (inner film, wall, extra resistance), R_o = (r_i / r_o) / h_o. It is found
// as the fixed point of that relation in u = (T_w - T) / (T_l - T) in [0, 1]
// by Newton steps kept within the bracket of the trials (u lies above every
// trial whose R_o asks for more, below every one that asks for less), from
// `share_guess` (the previous pass's u, or anything in [0, 1]), until the
// wall moves by less than 1e-11 K (or 60 trials). The film's properties are
// taken at the film of `share_guess`: the passes of a step, each starting
// from the last one's wall, bring the two together, and each trial costs a
// cube root and a density only.
//   in  d_outer       outer diameter, m
//       radius_ratio  r_i / r_o
//       t_liquid      liquid temperature inside, degC
//       t_water       pond water around the pipe, degC
//       inner_r       R_in, m2 K/W of inner surface
//       share_guess   u to start from
// NaN in gives NaN out.
PIPE_OUTER_FILM PIPE_OUTER_FILM_BY_DENSITY(double d_outer, double radius_ratio, double t_liquid, double t_water,
                                           double inner_r, double share_guess) {
  PIPE_OUTER_FILM f;
  const double dt = t_liquid - t_water;
  double u = (share_guess >= 0.0 && share_guess <= 1.0) ? share_guess : 0.5;
  f.FILM_TEMPERATURE = t_water + dt * u / 2.0;
  f.FILM = WATER_PROPERTIES(f.FILM_TEMPERATURE);
  const FLUID_PROPERTIES& w = f.FILM;
  const double nu = w.VISCOSITY / w.DENSITY;
  const double alpha = w.CONDUCTIVITY / (w.DENSITY * w.SPECIFIC_HEAT);
  const double pr = (w.VISCOSITY * w.SPECIFIC_HEAT) / w.CONDUCTIVITY;
  // Churchill and Chu's bracket, Pr's part of it once.
  const double prandtl_factor = std::pow(1.0 + std::pow(0.559 / pr, 0.5625), 0.2962962962962963);
  const double rho_water = WATER_DENSITY(t_water);
  const double ra_per_buoyancy = GRAVITY * (d_outer * d_outer * d_outer) / (nu * alpha);
  // The share u' that the wall at u asks for; with `slope`, also du'/du
  // (from d ln Nu / d ln Ra of Churchill and Chu's form and the density's
  // slope at the wall, a central difference over 1e-3 K).
  auto share = [&](double trial, double* slope) {
    f.WALL_SHARE = trial;
    f.WALL_TEMPERATURE = t_water + dt * trial;
    const double t_w = f.WALL_TEMPERATURE;
    const double difference = WATER_DENSITY(t_w) - rho_water;
    f.RAYLEIGH_NUMBER = ra_per_buoyancy * (std::fabs(difference) / w.DENSITY);
    // Ra^(1/6) as the cube root of the square root (several times faster than
    // pow, within an ulp or two of it).
    const double root = 0.387 * std::cbrt(std::sqrt(f.RAYLEIGH_NUMBER)) / prandtl_factor;
    const double bracket = 0.6 + root;
    f.NUSSELT = bracket * bracket;
    f.RESISTANCE = radius_ratio * (d_outer / (f.NUSSELT * w.CONDUCTIVITY));
    const double total = inner_r + f.RESISTANCE;
    if (slope) {
      // d ln R_o / du = -(d ln Nu / d ln Ra) (d ln |drho| / du)
      const double density_slope = (WATER_DENSITY(t_w + 1e-3) - WATER_DENSITY(t_w - 1e-3)) / 2e-3;  // kg/(m3 K)
      const double log_ra_slope = (difference != 0.0) ? density_slope * dt / difference : 0.0;
      const double log_r_slope = -(root / (3.0 * bracket)) * log_ra_slope;
      *slope = (inner_r * f.RESISTANCE / (total * total)) * log_r_slope;
    }
    return f.RESISTANCE / total;
  };
  // g(u) = u'(u) - u: positive below the fixed point, negative above it.
  // Newton steps with the slope of the first trial (the slope changes little
  // over the few trials), kept within the bracket of the trials (its middle
  // where a step would leave it).
  double low = 0.0, high = 1.0, slope = 0.0;
  for (int trial = 1; trial <= 60; ++trial) {
    const double g = share(u, trial == 1 ? &slope : nullptr) - u;
    if (!(std::fabs(g * dt) > 1e-11)) break;
    if (g > 0.0) low = u;
    else high = u;
    const double next = (slope < 1.0) ? u - g / (slope - 1.0) : u + g;
    u = (next > low && next < high) ? next : (low + high) / 2.0;
  }
  return f;
}

void COIL_PASS_TERMS(POND_STATE& s) {
  COIL_STATE& c = s.COIL;
  c.LIQUID_MEAN_TEMPERATURE = (c.T_OUTLET + s.IN.INLET_TEMPERATURE) / 2.0;

  c.LIQUID_PROPERTIES = COIL_LIQUID_PROPERTIES(s.P, c.LIQUID_MEAN_TEMPERATURE);
  const FLUID_PROPERTIES& l = c.LIQUID_PROPERTIES;
  const double re = CIRCUIT_REYNOLDS_NUMBER(s.G.CIRCUIT_FLOW, s.G.INNER_RADIUS, l.VISCOSITY);
  c.PIPE_REYNOLDS_NUMBER = re;
  const double nu_i = PIPE_INNER_NUSSELT(re, l, s.IN.INLET_TEMPERATURE > s.T_MEAN);
  c.INNER_NUSSELT = nu_i;
  const double h_i = (nu_i * l.CONDUCTIVITY) / (s.G.INNER_RADIUS * 2.0);
  c.INNER_FILM_RESISTANCE = 1.0 / h_i;

  // Outside: free convection of the pond water around a horizontal cylinder,
  // at the film temperature between liquid and pond; the outside is always
  // water, whatever the liquid inside.
  c.COIL_FILM_TEMPERATURE = (c.LIQUID_MEAN_TEMPERATURE + s.T_MEAN) / 2.0;
  c.FILM_WATER_PROPERTIES = WATER_PROPERTIES(c.COIL_FILM_TEMPERATURE);
  const FLUID_PROPERTIES& w = c.FILM_WATER_PROPERTIES;
  const double a_w = w.CONDUCTIVITY / (w.DENSITY * w.SPECIFIC_HEAT);
  const double pr_w = (w.VISCOSITY * w.SPECIFIC_HEAT) / w.CONDUCTIVITY;
  const double d = s.P.PIPE_OUTER_DIAMETER;
  // Rayleigh number on the outer diameter, with the liquid-to-pond difference
  // (not a wall temperature); the sign is dropped.
  const double ra = std::fabs(((d * d * d) * ((c.LIQUID_MEAN_TEMPERATURE - s.T_MEAN) * (GRAVITY * w.EXPANSION))) /
                              ((w.VISCOSITY / w.DENSITY) * a_w));
  const double nu_o = CYLINDER_FREE_NUSSELT(ra, pr_w);
  c.RAYLEIGH_NUMBER = ra;
  c.OUTER_NUSSELT = nu_o;
  const double h_o = (nu_o * w.CONDUCTIVITY) / d;
  c.OUTER_FILM_RESISTANCE = (s.G.INNER_RADIUS / s.G.OUTER_RADIUS) * (1.0 / h_o);

  c.TOTAL_PIPE_RESISTANCE =
      ((c.INNER_FILM_RESISTANCE + c.WALL_RESISTANCE) + c.OUTER_FILM_RESISTANCE) + s.P.EXTRA_PIPE_RESISTANCE;
  c.CIRCUIT_UA = (((PI * 2.0) * s.G.INNER_RADIUS) * s.P.CIRCUIT_LENGTH) / c.TOTAL_PIPE_RESISTANCE;

  s.CIRCUIT_TERM.SLOPE = c.CIRCUIT_UA * -1.0;
  s.CIRCUIT_TERM.OFFSET = c.CIRCUIT_UA * c.LIQUID_MEAN_TEMPERATURE;
  s.COIL_TERM.SLOPE = s.CIRCUIT_TERM.SLOPE * s.P.CIRCUIT_COUNT;
  s.COIL_TERM.OFFSET = s.CIRCUIT_TERM.OFFSET * s.P.CIRCUIT_COUNT;
}

void COIL_TERMS(POND_STATE& s) {
  COIL_WALL_RESISTANCE(s);
  COIL_PASS_TERMS(s);
}

// Moves T_OUTLET a quarter of the way towards the outlet temperature that the
// energy balance of one circuit gives at the new step mean.
void COIL_OUTLET_UPDATE(POND_STATE& s) {
  COIL_STATE& c = s.COIL;
  const double q = s.CIRCUIT_TERM.SLOPE * s.T_MEAN + s.CIRCUIT_TERM.OFFSET;
  c.OUTLET_TARGET = c.LIQUID_MEAN_TEMPERATURE - q / ((s.G.CIRCUIT_FLOW * 2.0) * c.LIQUID_PROPERTIES.SPECIFIC_HEAT);
  c.T_OUTLET = (c.T_OUTLET - c.OUTLET_TARGET) * 0.75 + c.OUTLET_TARGET;
}

// Heat given up by the liquid, kJ/h (flow in kg/h, c_p in J/(kg K)); positive
// when the liquid heats the pond; 0 without flow.
void COIL_HEAT_RATE(POND_STATE& s) {
  if (s.IN.MASS_FLOW_RATE > 0.0) {
    s.COIL.FLUID_HEAT_RATE = (((s.IN.INLET_TEMPERATURE - s.COIL.T_OUTLET) * s.IN.MASS_FLOW_RATE) *
                              s.COIL.LIQUID_PROPERTIES.SPECIFIC_HEAT) /
                             1000.0;
  } else {
    s.COIL.FLUID_HEAT_RATE = 0.0;
  }
}

}  // namespace pond
