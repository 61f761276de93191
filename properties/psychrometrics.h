// Psychrometric relations of moist air, SI units throughout.
//
// Source: ASHRAE Handbook - Fundamentals (SI), chapter 1 "Psychrometrics", whose
// saturation pressure is the formulation of Hyland and Wexler (1983),
// "Formulations for the thermodynamic properties of the saturated phases of H2O
// from 173.15 K to 473.15 K", ASHRAE Transactions 89(2A), 500-519. Equation
// numbers below are those of the 2017 edition of the chapter.
//
// Conventions: temperatures in degC, pressures in Pa (absolute), humidity ratio
// in kg of water vapour per kg of dry air, enthalpy in J per kg of dry air.
// The ideal-gas relations of the chapter are used, without the enhancement
// factor of real moist air: the saturation humidity ratio comes out 0.4 to
// 0.7 % below the chapter's tables (which are built on the IAPWS real-gas
// formulation), the saturation pressure within 300 ppm of them.
//
// Every function is pure and allocation free, safe to call from any thread.
#pragma once

#include "properties/constants.h"

namespace pond::psychrometrics {

// Ratio of the molar masses of water vapour and dry air, 18.015268/28.966.
inline constexpr double MOLAR_MASS_RATIO = 0.621945;

// One standard atmosphere, Pa (properties/constants.h).
inline constexpr double STANDARD_ATMOSPHERE_PA = pond::STANDARD_ATMOSPHERE;

// Saturation pressure of water vapour, Pa.
//   t_c  in: temperature, degC; valid -100 to 200 degC.
// Over liquid water at and above 0 degC (eq. 6), over ice below 0 degC (eq. 5),
// with T = t_c + 273.15 K:
//   ice:    ln p_ws = C1/T + C2 + C3 T + C4 T^2 + C5 T^3 + C6 T^4 + C7 ln T
//   water:  ln p_ws = C8/T + C9 + C10 T + C11 T^2 + C12 T^3 + C13 ln T
// The two branches nearly meet at 0 degC (611.15 Pa over ice, 611.21 Pa over
// water); ASHRAE states the correlation is within 300 ppm of its tables.
// Non-finite input gives NaN.
double saturation_pressure_pa(double t_c);

// Saturation pressure of water vapour over liquid water, Pa, at every
// temperature: eq. 6 also below 0 degC, where it describes supercooled water.
// This is the reference of the meteorological dew point and relative
// humidity (WMO convention: over water at all temperatures), which weather
// files report. Hyland and Wexler fitted eq. 6 from 0 to 200 degC; extended
// below, it stays within 0.1 % of the supercooled-water formulation of Murphy
// and Koop (2005, Q. J. R. Meteorol. Soc. 131, 1539) down to -20 degC and
// within about 1 % to -40 degC.
//   t_c  in: temperature, degC; -40 to 200 degC
// Non-finite input gives NaN.
double saturation_pressure_over_water_pa(double t_c);

// Humidity ratio of moist air from its partial vapour pressure (eq. 20),
//   W = 0.621945 p_w / (p - p_w),  kg/kg.
//   p_w_pa in: partial pressure of water vapour, Pa (0 <= p_w < p)
//   p_pa   in: total pressure, Pa
// Returns NaN when p_w >= p or p_w < 0 (no moist air has that state).
double humidity_ratio_from_vapour_pressure(double p_w_pa, double p_pa);

// Partial vapour pressure from the humidity ratio (eq. 20 solved for p_w),
//   p_w = p W / (0.621945 + W),  Pa.
//   w    in: humidity ratio, kg/kg (>= 0)
//   p_pa in: total pressure, Pa
double vapour_pressure_from_humidity_ratio(double w, double p_pa);

// Humidity ratio of saturated moist air (eq. 20 at p_w = p_ws, the chapter's W_s), kg/kg:
//   W_s = 0.621945 p_ws(t) / (p - p_ws(t)).
//   t_c  in: temperature, degC
//   p_pa in: total pressure, Pa
// NaN when p_ws(t) >= p (water boils at that pressure).
double saturation_humidity_ratio(double t_c, double p_pa);

// The saturation humidity ratio and its slope with the temperature, the
// derivative of saturation_humidity_ratio on the same branch (over ice below
// 0 degC): dW_s/dt = 0.621945 p dp_ws/dt / (p - p_ws)^2, with dp_ws/dt =
// p_ws d(ln p_ws)/dT of the Hyland-Wexler forms above. The value is
// saturation_humidity_ratio's to the bit.
//   t_c  in: temperature, degC
//   p_pa in: total pressure, Pa
//   out  W_s kg/kg, and dW_s/dt kg/(kg K); both NaN where W_s is.
struct SaturationSlope {
  double humidity_ratio = 0.0;
  double slope_per_k = 0.0;
};
SaturationSlope saturation_humidity_slope(double t_c, double p_pa);

// Humidity ratio from dry-bulb and thermodynamic wet-bulb temperatures, kg/kg.
//   t_db_c in: dry-bulb temperature, degC
//   t_wb_c in: wet-bulb temperature, degC (<= t_db_c; equal means saturated)
//   p_pa   in: total pressure, Pa
// Above freezing (t_wb >= 0 degC), eq. 33:
//   W = ((2501 - 2.326 t_wb) W_s* - 1.006 (t_db - t_wb)) / (2501 + 1.86 t_db - 4.186 t_wb)
// below freezing (t_wb < 0 degC, over ice), eq. 35:
//   W = ((2830 - 0.24 t_wb) W_s* - 1.006 (t_db - t_wb)) / (2830 + 1.86 t_db - 2.1 t_wb)
// where W_s* is the saturation humidity ratio at t_wb. A result below zero (a
// wet bulb too far below the dry bulb for any real air) is returned as it is;
// the caller decides whether to clip it.
double humidity_ratio_from_wet_bulb(double t_db_c, double t_wb_c, double p_pa);

// Relative humidity, 0..1, from humidity ratio: p_w from eq. 20, then
// phi = p_w / p_ws (eqs. 12 and 22).
//   t_db_c in: dry-bulb temperature, degC
//   w      in: humidity ratio, kg/kg
//   p_pa   in: total pressure, Pa
double relative_humidity(double t_db_c, double w, double p_pa);

// Dew-point temperature, degC, for a partial vapour pressure: the temperature at
// which saturation_pressure_pa equals p_w (over ice below 0 degC, i.e. the frost
// point there). Solved by Newton iteration on ln p_ws, converged to 1e-9 K;
// valid for 0.0014 Pa (-100 degC) <= p_w <= 1.55 MPa (200 degC).
//   p_w_pa in: partial pressure of water vapour, Pa (> 0)
// NaN for p_w <= 0.
double dew_point_c(double p_w_pa);

// Dew-point temperature over liquid water, degC, at every vapour pressure (the
// meteorological dew point): the inverse of saturation_pressure_over_water_pa,
// by the same Newton iteration. NaN for p_w <= 0.
double dew_point_over_water_c(double p_w_pa);

// Specific enthalpy of moist air (eq. 32), J per kg of dry air:
//   h = 1006 t + W (2501000 + 1860 t).
//   t_db_c in: dry-bulb temperature, degC
//   w      in: humidity ratio, kg/kg
double moist_air_enthalpy_j_per_kg(double t_db_c, double w);

// Density of moist air, kg of moist air per m3 (eq. 26 for the specific volume,
// v = 0.287042 (t + 273.15)(1 + 1.607858 W)/p  m3 per kg of dry air, p in kPa;
// density = (1 + W)/v).
//   t_db_c in: dry-bulb temperature, degC
//   w      in: humidity ratio, kg/kg
//   p_pa   in: total pressure, Pa
double moist_air_density_kg_per_m3(double t_db_c, double w, double p_pa);

}  // namespace pond::psychrometrics
