// The exchange paths of the cold-climate model (mode 2). Each is evaluated
// at a temperature estimate of its surface (the water, or the top of the ice)
// and linearised there as a HEAT_TERM; the step solution iterates the
// estimates to a fixed point.
#include <cmath>

#include "model/cold_climate.h"
#include "model/model.h"

namespace pond {

namespace {
constexpr double ONE_THIRD = 0.3333333333333333;
constexpr double TWO_THIRDS = 0.6666666666666666;
constexpr double HALF_PI = PI / 2.0;
// Below this incidence (rad) the Fresnel ratios are taken at their limit of
// normal incidence: they differ from it by a relative 1e-8 there.
constexpr double NORMAL_INCIDENCE = 1e-4;
// K below 0 degC at which the saturation over ice at its melting point is
// asked of the host (see SURFACE_EXCHANGE); it changes the saturation
// pressure by a relative 1e-10.
constexpr double ICE_MELTING_POINT_OFFSET = 1e-9;

// theta in [0, pi/2]; NaN stays NaN.
double clamp_incidence(double theta) {
  if (theta < 0.0) return 0.0;
  if (theta > HALF_PI) return HALF_PI;
  return theta;
}
}  // namespace

// Coil in a well-mixed bath: the liquid enters at T_in and exchanges with the
// pond water at T along the pipe, so that its temperature relaxes
// exponentially towards T (effectiveness-NTU of an exchanger with one stream
// at constant temperature; Incropera and DeWitt, Fundamentals of Heat and
// Mass Transfer, 6th ed., eq. 11.36 with C_r = 0):
//   NTU = UA / (m c_p),  epsilon = 1 - exp(-NTU),
//   T_out = T + (T_in - T) exp(-NTU), always between T_in and T;
//   heat into the pond per circuit  m c_p epsilon (T_in - T),
//   the mean liquid temperature along the pipe  T + (T_in - T) epsilon / NTU
//   (the log-mean), at which the liquid's properties and the film outside
//   are taken in the next pass.
// The liquid's properties: water, or aqueous propylene glycol at parameter
// 15 per cent by mass (COIL_LIQUID_PROPERTIES_MODE_2).
// UA of one circuit: inside 4.36 (laminar), Gnielinski (turbulent) and
// between them the transition (PIPE_INNER_NUSSELT_MODE_2), where mode 1 has
// Dittus-Boelter from Re = 2000 on; the wall and EXTRA_PIPE_RESISTANCE as in
// mode 1; outside, Churchill and Chu (1975) on
// the density difference between the water at the pipe's outer wall and the
// pond, at the film between the two (PIPE_OUTER_FILM_BY_DENSITY), where mode
// 1 takes beta (T_liquid - T) at the film between the liquid and the pond;
// all per m2 of inner surface.
// Reads s.COIL.LIQUID_MEAN_TEMPERATURE (the previous pass's), writes the
// coil's diagnostics, COIL_TERM, CIRCUIT_TERM, M2.NTU and M2.EFFECTIVENESS.
void COIL_TERMS_NTU(POND_STATE& s, double t_pond) {
  COIL_STATE& c = s.COIL;
  const double t_liquid = c.LIQUID_MEAN_TEMPERATURE;
  c.LIQUID_PROPERTIES = COIL_LIQUID_PROPERTIES_MODE_2(s.P, t_liquid);
  const FLUID_PROPERTIES& l = c.LIQUID_PROPERTIES;
  const double re = CIRCUIT_REYNOLDS_NUMBER(s.G.CIRCUIT_FLOW, s.G.INNER_RADIUS, l.VISCOSITY);
  c.PIPE_REYNOLDS_NUMBER = re;
  const double nu_i = PIPE_INNER_NUSSELT_MODE_2(re, l);
  c.INNER_NUSSELT = nu_i;
  c.INNER_FILM_RESISTANCE = (s.G.INNER_RADIUS * 2.0) / (nu_i * l.CONDUCTIVITY);
  COIL_WALL_RESISTANCE(s);

  // Outside: free convection on the density difference between the water
  // at the pipe's wall and the pond (PIPE_OUTER_FILM_BY_DENSITY), from the
  // previous pass's wall.
  const double inner_r = c.INNER_FILM_RESISTANCE + c.WALL_RESISTANCE + s.P.EXTRA_PIPE_RESISTANCE;
  const PIPE_OUTER_FILM film = PIPE_OUTER_FILM_BY_DENSITY(
      s.P.PIPE_OUTER_DIAMETER, s.G.INNER_RADIUS / s.G.OUTER_RADIUS, t_liquid, t_pond, inner_r, c.OUTER_WALL_SHARE);
  c.OUTER_WALL_SHARE = film.WALL_SHARE;
  c.COIL_FILM_TEMPERATURE = film.FILM_TEMPERATURE;
  c.FILM_WATER_PROPERTIES = film.FILM;
  c.RAYLEIGH_NUMBER = film.RAYLEIGH_NUMBER;
  c.OUTER_NUSSELT = film.NUSSELT;
  c.OUTER_FILM_RESISTANCE = film.RESISTANCE;
  c.TOTAL_PIPE_RESISTANCE =
      c.INNER_FILM_RESISTANCE + c.WALL_RESISTANCE + c.OUTER_FILM_RESISTANCE + s.P.EXTRA_PIPE_RESISTANCE;
  c.CIRCUIT_UA = (2.0 * PI * s.G.INNER_RADIUS * s.P.CIRCUIT_LENGTH) / c.TOTAL_PIPE_RESISTANCE;

  const double capacity_rate = s.G.CIRCUIT_FLOW * l.SPECIFIC_HEAT;  // W/K
  const double ntu = c.CIRCUIT_UA / capacity_rate;
  const double effectiveness = -std::expm1(-ntu);
  s.M2.NTU = ntu;
  s.M2.EFFECTIVENESS = effectiveness;
  const double g = capacity_rate * effectiveness;  // W/K between inlet and pond
  s.CIRCUIT_TERM.SLOPE = -g;
  s.CIRCUIT_TERM.OFFSET = g * s.IN.INLET_TEMPERATURE;
  s.COIL_TERM.SLOPE = s.CIRCUIT_TERM.SLOPE * s.P.CIRCUIT_COUNT;
  s.COIL_TERM.OFFSET = s.CIRCUIT_TERM.OFFSET * s.P.CIRCUIT_COUNT;
  // epsilon / NTU tends to 1 as NTU tends to 0 (no exchange: the liquid
  // stays at the inlet temperature).
  const double mean_share = (ntu > 1e-12) ? effectiveness / ntu : 1.0;
  c.LIQUID_MEAN_TEMPERATURE = t_pond + (s.IN.INLET_TEMPERATURE - t_pond) * mean_share;
}

// Fraction of the sun's beam that passes a smooth surface from air into a
// medium of refractive index n (the rest is reflected and lost): Fresnel's
// reflectances of the two polarisations for unpolarised light,
//   R_s = sin^2(t1 - t2) / sin^2(t1 + t2),  R_p = tan^2(t1 - t2) / tan^2(t1 + t2),
//   sin t2 = sin t1 / n,  transmittance 1 - (R_s + R_p) / 2
// (Born and Wolf, Principles of Optics, sect. 1.5.3). At normal incidence both
// tend to ((n - 1) / (n + 1))^2, 0.0201 for water, taken below 1e-4 rad so
// that the result is continuous; at grazing incidence (90 degrees) nothing
// passes. Incidence in rad, clamped to [0, pi/2] (a sun below the horizon is
// grazing); NaN gives NaN.
double FRESNEL_TRANSMITTANCE(double incidence_rad, double refractive_index) {
  const double t1 = clamp_incidence(incidence_rad);
  if (t1 < NORMAL_INCIDENCE) {
    const double r = (refractive_index - 1.0) / (refractive_index + 1.0);
    return 1.0 - r * r;
  }
  if (t1 >= HALF_PI) return 0.0;
  const double t2 = std::asin(std::sin(t1) / refractive_index);
  const double rs = std::sin(t1 - t2) / std::sin(t1 + t2);
  const double rp = std::tan(t1 - t2) / std::tan(t1 + t2);
  return 1.0 - (rs * rs + rp * rp) / 2.0;
}

// The sun on an ice cover h thick (W): ICE_ALBEDO of it is reflected; what
// enters is attenuated along its refracted path in the ice (Bouguer-Lambert,
// ICE_EXTINCTION_COEFFICIENT per m of path, the angle from Snell's law with
// the index of ice); what the ice absorbs heats its top (it enters the
// surface balance there), what passes heats the water and the bottom.
void ICE_SOLAR_SPLIT(const POND_STATE& s, double ice_m, double& absorbed_in_ice_w, double& to_water_w) {
  const double entering = (1.0 - s.M2.P.ICE_ALBEDO) * s.IN.SOLAR_RADIATION * s.G.AREA;
  to_water_w = entering * std::exp(-s.M2.P.ICE_EXTINCTION_COEFFICIENT * ice_m * s.M2.ICE_PATH_FACTOR);
  absorbed_in_ice_w = entering - to_water_w;
}

// Exchange of the surface at t_surface (degC: open water, or the top of the
// ice when `ice`) with the sky and the air, for the whole AREA:
//  - sky: emissivity sigma (T^4 - T_sky^4) in the factored form
//    emissivity sigma (T + T_sky)(T^2 + T_sky^2) (T - T_sky), exact at the
//    estimate; SURFACE_EMISSIVITY (parameter 7) serves water and ice alike
//    (both 0.97 in the thermal infrared);
//  - convection: the larger of free and wind-forced convection. Free
//    convection on L* = AREA / PERIMETER: a surface warmer than the air (an
//    unstable layer) after Lloyd and Moran (1974), Nu = 0.54 Ra^(1/4) below
//    Ra = 1e7, 0.15 Ra^(1/3) above (Incropera and DeWitt, 6th ed., eqs. 9.30,
//    9.31); a surface colder than the air (stable) Nu = 0.27 Ra^(1/4)
//    (ibid. eq. 9.32, 1e5 <= Ra <= 1e10). Forced convection along the wind's
//    fetch (WIND_FETCH) at the wind 2 m above the surface (SURFACE_WIND_SPEED):
//    laminar Nu = 0.664 Re^(1/2) Pr^(1/3) up to Re = 5e5, above that the
//    mixed laminar-turbulent layer Nu = (0.037 Re^0.8 - 871) Pr^(1/3) (ibid.
//    eqs. 7.30, 7.38), continuous at the transition. Air properties at the
//    film temperature; the density (and with it the Rayleigh and Reynolds
//    numbers) scaled to the site's pressure;
//  - evaporation (open water) or sublimation (ice): Chilton-Colburn mass
//    transfer g_m = h / (c_p Le^(2/3)) with the diffusion coefficient of
//    water vapour in air 1.87e-10 T^2.072 (Marrero and Mason 1972) times
//    p0 / p, on the difference between the air's humidity ratio and that of
//    air saturated at the surface and the site's pressure (over ice below 0
//    degC, by the host's psychrometrics); the vapour carries HFG(t) from
//    water, SUBLIMATION_HEAT from ice.
SURFACE_TERMS SURFACE_EXCHANGE(POND_STATE& s, HostServices& host, double t_surface, bool ice) {
  SURFACE_TERMS out;
  const double area = s.G.AREA;

  const double tk = t_surface + KELVIN;
  const double tsky = s.IN.SKY_TEMPERATURE + KELVIN;
  const double h_r = s.P.SURFACE_EMISSIVITY * STEFAN_BOLTZMANN * (tk + tsky) * (tk * tk + tsky * tsky);
  out.SKY.SLOPE = -area * h_r;
  out.SKY.OFFSET = area * h_r * s.IN.SKY_TEMPERATURE;

  const double pressure_ratio = s.M2.AIR_PRESSURE / STANDARD_ATMOSPHERE;
  const double t_air = s.IN.AIR_TEMPERATURE;
  const double t_film = (t_surface + t_air) / 2.0;
  FLUID_PROPERTIES a = AIR_PROPERTIES(t_film);
  a.DENSITY = a.DENSITY * pressure_ratio;
  const double alpha = a.CONDUCTIVITY / (a.DENSITY * a.SPECIFIC_HEAT);
  const double nu = a.VISCOSITY / a.DENSITY;
  const double l_star = area / s.G.PERIMETER;
  const double ra = std::fabs(GRAVITY * a.EXPANSION * (t_surface - t_air) * l_star * l_star * l_star / (nu * alpha));
  double nu_free;
  if (t_surface > t_air) {
    nu_free = (ra < 1e7) ? 0.54 * std::pow(ra, 0.25) : 0.15 * std::pow(ra, ONE_THIRD);
  } else {
    nu_free = 0.27 * std::pow(ra, 0.25);
  }
  const double h_free = nu_free * a.CONDUCTIVITY / l_star;

  const double fetch = s.M2.FETCH;
  const double re = s.M2.WIND_AT_SURFACE * fetch / nu;
  const double pr_third = std::pow(a.VISCOSITY * a.SPECIFIC_HEAT / a.CONDUCTIVITY, ONE_THIRD);
  const double nu_forced =
      (re <= 5e5) ? 0.664 * std::sqrt(re) * pr_third : (0.037 * std::pow(re, 0.8) - 871.0) * pr_third;
  const double h_forced = nu_forced * a.CONDUCTIVITY / fetch;
  const double h = (h_forced > h_free) ? h_forced : h_free;
  out.COEFFICIENT = h;
  out.CONVECTION.SLOPE = -area * h;
  out.CONVECTION.OFFSET = area * h * t_air;

  const double diffusion = 1.87e-10 * std::pow(t_film + KELVIN, 2.072) / pressure_ratio;
  const double lewis = alpha / diffusion;
  const double g_m = h / (std::pow(lewis, TWO_THIRDS) * a.SPECIFIC_HEAT);
  // Over ice the saturation is that over ice up to its melting point: the
  // host's relations take the branch over water at 0 degC itself (611.21 Pa
  // against 611.15 Pa over ice), and a top held at 0 degC would then lose
  // more than one just below it, so that the top's balance could flip
  // between the two. Ice at 0 degC asks for its saturation a nanokelvin below.
  const double t_saturation = (ice && t_surface >= 0.0) ? -ICE_MELTING_POINT_OFFSET : t_surface;
  const double w_sat = host.saturation_humidity_ratio_at(t_saturation, pressure_ratio);
  const double latent = ice ? SUBLIMATION_HEAT() : HFG(t_surface);
  out.EVAPORATION = latent * area * g_m * (s.IN.AIR_HUMIDITY_RATIO - w_sat);
  return out;
}

// Mean run of the wind over the water, m: for a rectangle L x W whose side L
// points at ORIENTATION_ANGLE (0: north-south) and wind from direction psi,
// the area over the width of the pond across the wind,
//   L W / (L |sin(psi - phi)| + W |cos(psi - phi)|),
// the mean length of the chords along the wind. L from along L, W from
// across it; the same from psi and psi + 180 and from phi + d and phi - d
// (symmetric and continuous in the direction).
double WIND_FETCH(double length_m, double width_m, double orientation_deg, double direction_deg) {
  const double delta = (direction_deg - orientation_deg) * PI / 180.0;
  return length_m * width_m / (length_m * std::fabs(std::sin(delta)) + width_m * std::fabs(std::cos(delta)));
}

// The wind at SURFACE_WIND_HEIGHT from the wind measured at z_m over open
// water, by the logarithmic profile of a neutral surface layer,
//   u(z) = u(z_m) ln(z / z0) / ln(z_m / z0),  z0 = WATER_ROUGHNESS_LENGTH
// (e.g. Stull, An Introduction to Boundary Layer Meteorology, 1988, eq.
// 9.7.5a). A measurement height below 10 z0 (2 mm) is taken as 10 z0; a
// negative speed as 0. 10 m wind to 2 m: factor 0.851.
double SURFACE_WIND_SPEED(double wind_m_s, double measurement_height_m) {
  const double z0 = WATER_ROUGHNESS_LENGTH;
  const double z_m = (measurement_height_m < 10.0 * z0) ? 10.0 * z0 : measurement_height_m;
  const double u = (wind_m_s < 0.0) ? 0.0 : wind_m_s;
  return u * std::log(SURFACE_WIND_HEIGHT / z0) / std::log(z_m / z0);
}

// Ground and groundwater, acting on the water. Conduction to the soil layer
// at GROUNDWATER_TEMPERATURE across the distance between the pond bottom and
// the water table, taken by its size so that the heat flows from the warmer
// to the colder whichever lies above,
//   U = 0.999 k / |WATER_TABLE_DEPTH - POND_DEPTH| + 1.37 k PERIMETER / AREA,
// and the groundwater inflow as in mode 1.
void GROUND_TERMS_MODE_2(POND_STATE& s) {
  const POND_PARAMETERS& p = s.P;
  // The distance to the soil layer counts as a distance whichever side of
  // the bottom the water table lies.
  const double u = GROUND_CONDUCTANCE_PER_AREA(p.GROUND_CONDUCTIVITY, std::fabs(p.WATER_TABLE_DEPTH - p.POND_DEPTH),
                                               s.G.PERIMETER, s.G.AREA);
  const double ua = u * s.G.AREA;
  s.GROUND_TERM.SLOPE = -ua;
  s.GROUND_TERM.OFFSET = ua * p.GROUNDWATER_TEMPERATURE;
  if (p.WATER_TABLE_DEPTH < p.POND_DEPTH) {
    const double v = GROUNDWATER_INFLOW(p, s.G.PERIMETER, s.G.AREA);
    const double mcp = v * s.GROUNDWATER_PROPERTIES.DENSITY * s.GROUNDWATER_PROPERTIES.SPECIFIC_HEAT;
    s.GROUNDWATER_TERM.SLOPE = -mcp;
    s.GROUNDWATER_TERM.OFFSET = mcp * p.GROUNDWATER_TEMPERATURE;
  } else {
    s.GROUNDWATER_TERM = HEAT_TERM{};
  }
}

}  // namespace pond
