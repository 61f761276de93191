// Moist-air relations of ASHRAE Handbook - Fundamentals 2017 (SI), chapter 1.
// See psychrometrics.h for the equations, units and ranges.
#include "properties/psychrometrics.h"

#include "properties/constants.h"

#include <cmath>
#include <limits>

namespace pond::psychrometrics {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Hyland and Wexler (1983) coefficients as the chapter gives them (eq. 5,
// over ice, -100 to 0 degC; eq. 6, over liquid water, 0 to 200 degC).
constexpr double C1 = -5.6745359e+03;
constexpr double C2 = 6.3925247e+00;
constexpr double C3 = -9.6778430e-03;
constexpr double C4 = 6.2215701e-07;
constexpr double C5 = 2.0747825e-09;
constexpr double C6 = -9.4840240e-13;
constexpr double C7 = 4.1635019e+00;
constexpr double C8 = -5.8002206e+03;
constexpr double C9 = 1.3914993e+00;
constexpr double C10 = -4.8640239e-02;
constexpr double C11 = 4.1764768e-05;
constexpr double C12 = -1.4452093e-08;
constexpr double C13 = 6.5459673e+00;

// ln p_ws over ice and over water, T in K, and their derivatives d/dT.
double ln_pws_ice(double t_k) {
  return C1 / t_k + C2 + C3 * t_k + C4 * t_k * t_k + C5 * t_k * t_k * t_k +
         C6 * t_k * t_k * t_k * t_k + C7 * std::log(t_k);
}
double ln_pws_water(double t_k) {
  return C8 / t_k + C9 + C10 * t_k + C11 * t_k * t_k + C12 * t_k * t_k * t_k + C13 * std::log(t_k);
}
double d_ln_pws_ice(double t_k) {
  return -C1 / (t_k * t_k) + C3 + 2.0 * C4 * t_k + 3.0 * C5 * t_k * t_k +
         4.0 * C6 * t_k * t_k * t_k + C7 / t_k;
}
double d_ln_pws_water(double t_k) {
  return -C8 / (t_k * t_k) + C10 + 2.0 * C11 * t_k + 3.0 * C12 * t_k * t_k + C13 / t_k;
}

// Newton iteration for ln p_ws(T) = target on one branch, from t0_k.
template <class F, class D>
double solve_branch(double target, double t0_k, F f, D df) {
  double t_k = t0_k;
  for (int i = 0; i < 50; ++i) {
    const double step = (f(t_k) - target) / df(t_k);
    t_k -= step;
    if (!(t_k > 1.0)) return NaN;  // left the physical range: no solution
    if (std::fabs(step) < 1e-9) break;
  }
  return t_k - KELVIN;
}

}  // namespace

double saturation_pressure_pa(double t_c) {
  const double t_k = t_c + KELVIN;
  if (t_c >= 0.0) return std::exp(ln_pws_water(t_k));
  if (t_c < 0.0) return std::exp(ln_pws_ice(t_k));
  return NaN;  // NaN input
}

double saturation_pressure_over_water_pa(double t_c) {
  if (!std::isfinite(t_c)) return NaN;
  return std::exp(ln_pws_water(t_c + KELVIN));
}

double humidity_ratio_from_vapour_pressure(double p_w_pa, double p_pa) {
  if (!(p_w_pa >= 0.0 && p_w_pa < p_pa)) return NaN;
  return MOLAR_MASS_RATIO * p_w_pa / (p_pa - p_w_pa);
}

double vapour_pressure_from_humidity_ratio(double w, double p_pa) {
  return p_pa * w / (MOLAR_MASS_RATIO + w);
}

double saturation_humidity_ratio(double t_c, double p_pa) {
  return humidity_ratio_from_vapour_pressure(saturation_pressure_pa(t_c), p_pa);
}

SaturationSlope saturation_humidity_slope(double t_c, double p_pa) {
  const double t_k = t_c + KELVIN;
  const double p_ws = saturation_pressure_pa(t_c);
  const double d_ln = (t_c >= 0.0) ? d_ln_pws_water(t_k) : d_ln_pws_ice(t_k);
  SaturationSlope out;
  out.humidity_ratio = humidity_ratio_from_vapour_pressure(p_ws, p_pa);
  const double dry = p_pa - p_ws;
  out.slope_per_k = std::isnan(out.humidity_ratio) ? NaN : MOLAR_MASS_RATIO * p_pa * p_ws * d_ln / (dry * dry);
  return out;
}

double humidity_ratio_from_wet_bulb(double t_db_c, double t_wb_c, double p_pa) {
  const double w_s = saturation_humidity_ratio(t_wb_c, p_pa);
  if (t_wb_c >= 0.0) {
    return ((2501.0 - 2.326 * t_wb_c) * w_s - 1.006 * (t_db_c - t_wb_c)) /
           (2501.0 + 1.86 * t_db_c - 4.186 * t_wb_c);
  }
  return ((2830.0 - 0.24 * t_wb_c) * w_s - 1.006 * (t_db_c - t_wb_c)) /
         (2830.0 + 1.86 * t_db_c - 2.1 * t_wb_c);
}

double relative_humidity(double t_db_c, double w, double p_pa) {
  return vapour_pressure_from_humidity_ratio(w, p_pa) / saturation_pressure_pa(t_db_c);
}

double dew_point_c(double p_w_pa) {
  if (!(p_w_pa > 0.0) || !std::isfinite(p_w_pa)) return NaN;
  const double target = std::log(p_w_pa);
  // At 0 degC the water branch gives 611.21 Pa, the ice branch 611.15 Pa: at
  // and above the first the dew point lies on the water branch, at or below
  // the second the frost point on the ice branch; in the sliver between, no
  // temperature has that saturation pressure and 0 degC is the answer.
  const double t0_k = KELVIN;
  if (target >= ln_pws_water(t0_k)) {
    return solve_branch(target, t0_k + 20.0, ln_pws_water, d_ln_pws_water);
  }
  if (target <= ln_pws_ice(t0_k)) {
    return solve_branch(target, t0_k - 20.0, ln_pws_ice, d_ln_pws_ice);
  }
  return 0.0;
}

double dew_point_over_water_c(double p_w_pa) {
  if (!(p_w_pa > 0.0) || !std::isfinite(p_w_pa)) return NaN;
  return solve_branch(std::log(p_w_pa), KELVIN + 20.0, ln_pws_water, d_ln_pws_water);
}

double moist_air_enthalpy_j_per_kg(double t_db_c, double w) {
  return 1006.0 * t_db_c + w * (2501000.0 + 1860.0 * t_db_c);
}

double moist_air_density_kg_per_m3(double t_db_c, double w, double p_pa) {
  const double v = 0.287042 * (t_db_c + KELVIN) * (1.0 + 1.607858 * w) / (p_pa / 1000.0);
  return (1.0 + w) / v;
}

}  // namespace pond::psychrometrics
