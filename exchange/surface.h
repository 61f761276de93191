// The exchange of a pond's surface (open water, or the top of its ice or
// snow) with the sky and the air, as functions of plain values: the surface
// and its site, the air, the surface's temperature. Modes 2 and 3 use them
// alike (model/cold_climate_paths.cpp for the whole pond, column/surface.cpp
// per m2 of the column).
#pragma once

#include "exchange/terms.h"

namespace pond::exchange {

// Roughness length of open water for the wind profile, m: 2e-4 (Wieringa
// 1992, "Updating the Davenport roughness classification", J. Wind Eng. Ind.
// Aerodyn. 41, 357, class 1, "open sea or lake"); smooth ice is no rougher
// and takes the same value.
inline constexpr double WATER_ROUGHNESS_LENGTH = 2e-4;

// Height of the wind that drives the surface exchange, m: the flat-plate
// correlations take the free-stream speed over the pond, here the wind 2 m
// above the water, the height of the wind in the mass-transfer formulas of
// lake and pan evaporation.
inline constexpr double SURFACE_WIND_HEIGHT = 2.0;

// The surface as the air sees it.
struct Surface {
  double area_m2 = 0.0;
  double perimeter_m = 0.0;    // sets the length of free convection, area / perimeter
  double emissivity = 0.0;     // long-wave, water, ice and snow alike
  double pressure_pa = 0.0;    // of the air at the site
  double wind_m_s = 0.0;       // at SURFACE_WIND_HEIGHT (SURFACE_WIND_SPEED)
  double fetch_m = 0.0;        // run of the wind over the surface (WIND_FETCH)
};

// The air over the surface and the sky.
struct Air {
  double temperature_c = 0.0;   // dry bulb
  double humidity_ratio = 0.0;  // kg/kg
  double sky_c = 0.0;           // radiant temperature of the sky
};

// One exchange of the surface with the sky and the air, linearised about the
// surface temperature it was evaluated at.
struct SURFACE_TERMS {
  HEAT_TERM SKY;              // W/K, W
  HEAT_TERM CONVECTION;       // W/K, W
  double EVAPORATION = 0.0;   // W into the surface
  double COEFFICIENT = 0.0;   // W/(m2 K), convection coefficient used
};

// Exchange of the surface at t_surface_c (degC: open water, or the top of
// the ice or snow when `frozen`) with the sky and the air, for the whole
// area_m2 of `surface` (W and W/K):
//  - sky: emissivity sigma (T^4 - T_sky^4) in the factored form
//    emissivity sigma (T + T_sky)(T^2 + T_sky^2) (T - T_sky), exact at the
//    estimate; the surface's emissivity serves water, ice and snow alike
//    (both 0.97 in the thermal infrared);
//  - convection: the larger of free and wind-forced convection. Free
//    convection on L* = area / perimeter: a surface warmer than the air (an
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
//    air saturated at the surface and the site's pressure, w_sat (over
//    ice below 0 degC, at SATURATION_TEMPERATURE: the caller asks its
//    psychrometrics, a host's or our own); the vapour carries HFG(t) from
//    water, SUBLIMATION_HEAT from ice.
SURFACE_TERMS SURFACE_EXCHANGE(const Surface& surface, const Air& air, double t_surface, bool ice, double w_sat);

// The slopes of the three gains of SURFACE_EXCHANGE with the surface
// temperature, d(gain)/dt at t_surface, W/K for the whole area (a gain
// being SLOPE t + OFFSET of its term, or EVAPORATION):
//  - sky: -4 emissivity sigma T^3 (T in K), exact;
//  - convection, h (t_air - t): -h + (t_air - t) dh/dt. Free convection,
//    h proportional to |t - t_air|^n (n = 1/4, or 1/3 above Ra = 1e7), gives
//    dh/dt = n h / (t - t_air), the difference taken as FREE_SLOPE_MIN_K at
//    least in size (the slope of |dt|^n is unbounded where the surface meets
//    the air's temperature); forced convection moves with t only through the
//    air's properties at the film temperature;
//  - evaporation, L g_m (w - w_sat): L (dg_m/dt (w - w_sat) - g_m w_sat_slope),
//    dg_m/dt = g_m (dh/dt) / h, w_sat_slope = dw_sat/dt of the caller's
//    psychrometrics (0 where the saturation is held, an ice top at 0 degC).
// The air's properties at the film temperature (and with them the Lewis
// number) and the latent heat are held at their values at t_surface: over
// the pond's range (-30 to 35 degC, calm to 15 m/s) the slopes come within
// 1 % plus 0.3 % per kelvin between the surface and the air of a central
// difference of the gains (a Newton iteration on them converges, if not
// quadratically). The terms are SURFACE_EXCHANGE's to the bit.
struct SURFACE_SLOPES {
  double SKY = 0.0;          // W/K
  double CONVECTION = 0.0;   // W/K
  double EVAPORATION = 0.0;  // W/K
};
inline constexpr double FREE_SLOPE_MIN_K = 0.01;
SURFACE_TERMS SURFACE_EXCHANGE(const Surface& surface, const Air& air, double t_surface, bool ice, double w_sat,
                               double w_sat_slope, SURFACE_SLOPES& slopes);

// The temperature (degC) at which the saturation humidity of a surface at
// t_surface_c is taken. Over ice the saturation is that over ice up to its
// melting point: moist-air relations take the branch over water at 0 degC
// itself (611.21 Pa against 611.15 Pa over ice), and a top held at 0 degC
// would then lose more than one just below it, so that the top's balance
// could flip between the two. Ice at 0 degC takes its saturation a
// nanokelvin below (a relative 1e-10 of the saturation pressure).
double SATURATION_TEMPERATURE(double t_surface_c, bool ice);

// Mean run of the wind over the water, m: for a rectangle L x W whose side L
// points at ORIENTATION_ANGLE (0: north-south) and wind from direction psi,
// the area over the width of the pond across the wind,
//   L W / (L |sin(psi - phi)| + W |cos(psi - phi)|),
// the mean length of the chords along the wind. L from along L, W from
// across it; the same from psi and psi + 180 and from phi + d and phi - d
// (symmetric and continuous in the direction).
double WIND_FETCH(double length_m, double width_m, double orientation_deg, double direction_deg);

// The wind at SURFACE_WIND_HEIGHT from the wind measured at z_m over open
// water, by the logarithmic profile of a neutral surface layer,
//   u(z) = u(z_m) ln(z / z0) / ln(z_m / z0),  z0 = WATER_ROUGHNESS_LENGTH
// (e.g. Stull, An Introduction to Boundary Layer Meteorology, 1988, eq.
// 9.7.5a). A measurement height below 10 z0 (2 mm) is taken as 10 z0; a
// negative speed as 0. 10 m wind to 2 m: factor 0.851.
double SURFACE_WIND_SPEED(double wind_m_s, double measurement_height_m);

}  // namespace pond::exchange
