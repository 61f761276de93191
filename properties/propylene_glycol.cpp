// Aqueous propylene glycol, the heat-carrier liquid of modes 2 and 3: the
// polynomial fits of Melinder's tables. Units, source and range are
// documented with the declarations in fluid_properties.h.
#include <cmath>
#include <cstddef>
#include <limits>

#include "properties/fluid_properties.h"

namespace pond {

namespace {

// Melinder, A. (2010), Properties of Secondary Working Fluids (Secondary
// Refrigerants or Coolants, Heat Transfer Fluids) for Indirect Systems,
// International Institute of Refrigeration, Paris; the same fits as in
// Melinder, A. (2007), Thermophysical Properties of Aqueous Solutions Used as
// Secondary Working Fluids, doctoral thesis, KTH Stockholm. Each property is
//   f(x, t) = sum over i = 0..5, j = 0..J_i - 1 of C_ij (x - x_m)^i (t - t_m)^j
// with x the mass percentage of propylene glycol and t the temperature in
// degC; the viscosity's f is ln(mu / mPa s). Coefficients as Melinder gives
// them (four significant digits), in the order i, then j.
constexpr double MEAN_PERCENT = 30.7031;   // x_m, % by mass
constexpr double MEAN_TEMPERATURE = 32.7083;  // t_m, degC
constexpr int TERMS_IN_T[6] = {4, 4, 4, 3, 2, 1};
using Coefficients = double[18];

constexpr Coefficients FREEZING_POINT = {  // degC
    -1.325e1,  -3.820e-5, 7.865e-7, -1.733e-9, -6.631e-1, 6.774e-6,  -6.242e-8, -7.819e-10, -1.094e-2,
    5.332e-8,  -4.169e-9, 3.288e-11, -2.283e-4, -1.131e-8, 1.918e-10, -3.409e-6, 8.035e-11, 1.465e-8};
constexpr Coefficients DENSITY = {  // kg/m3
    1.018e3,  -5.406e-1, -2.666e-3, 1.347e-5, 7.604e-1, -9.450e-3, 5.541e-5,  -1.343e-7, -2.498e-3,
    2.700e-5, -4.018e-7, 3.376e-9,  -1.550e-4, 2.829e-6, -7.175e-9, -1.131e-6, -2.221e-8, 2.342e-8};
constexpr Coefficients SPECIFIC_HEAT = {  // J/(kg K)
    3.882e3,  2.699e0,  -1.659e-3, -1.032e-5, -1.304e1, 5.070e-2,  -4.752e-5, 1.522e-6, -1.598e-1,
    9.534e-5, 1.167e-5, -4.870e-8, 3.539e-4,  3.102e-5, -2.950e-7, 5.000e-5,  -7.135e-7, -4.959e-7};
constexpr Coefficients CONDUCTIVITY = {  // W/(m K)
    4.513e-1, 7.955e-4, 3.482e-8,  -5.966e-9, -4.795e-3, -1.678e-5, 8.941e-8,  1.493e-10, 2.076e-5,
    1.563e-7, -4.615e-9, 9.897e-12, -9.083e-8, -2.518e-9, 6.543e-11, -5.952e-10, -3.605e-11, 2.104e-11};
constexpr Coefficients LOG_VISCOSITY = {  // ln(mu / mPa s)
    6.837e-1, -3.045e-2, 2.525e-4, -1.399e-6, 3.328e-2, -3.984e-4, 4.332e-6, -1.860e-8, 5.453e-5,
    -8.600e-8, -1.593e-8, -4.465e-11, -3.900e-6, 1.054e-7, -1.589e-9, -1.587e-8, 4.475e-10, 3.564e-9};

// The fit at mass percentage x and temperature t, each power formed by
// repeated multiplication, the terms added in the order written.
double fit(const Coefficients& c, double x, double t) {
  const double dx = x - MEAN_PERCENT;
  const double dt = t - MEAN_TEMPERATURE;
  double sum = 0.0;
  double x_power = 1.0;
  std::size_t n = 0;
  for (int i = 0; i < 6; ++i) {
    double t_power = 1.0;
    for (int j = 0; j < TERMS_IN_T[i]; ++j) {
      sum += c[n] * x_power * t_power;
      t_power *= dt;
      ++n;
    }
    x_power *= dx;
  }
  return sum;
}

}  // namespace

FLUID_PROPERTIES PROPYLENE_GLYCOL_PROPERTIES(double t_c, double mass_percent) {
  FLUID_PROPERTIES p;
  p.DENSITY = fit(DENSITY, mass_percent, t_c);
  p.SPECIFIC_HEAT = fit(SPECIFIC_HEAT, mass_percent, t_c);
  p.CONDUCTIVITY = fit(CONDUCTIVITY, mass_percent, t_c);
  p.VISCOSITY = std::exp(fit(LOG_VISCOSITY, mass_percent, t_c)) * 1e-3;
  p.EXPANSION = std::numeric_limits<double>::quiet_NaN();
  return p;
}

double PROPYLENE_GLYCOL_SPECIFIC_HEAT(double t_c, double mass_percent) {
  return fit(SPECIFIC_HEAT, mass_percent, t_c);
}

double PROPYLENE_GLYCOL_FREEZING_POINT(double mass_percent) {
  return fit(FREEZING_POINT, mass_percent, MEAN_TEMPERATURE);
}

double PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(double t_c) {
  // The freezing point falls steadily with the concentration from 0 to 60 %:
  // bisection to 1e-9 %.
  if (std::isnan(t_c)) return t_c;
  if (!(t_c < PROPYLENE_GLYCOL_FREEZING_POINT(0.0))) return 0.0;
  if (!(t_c >= PROPYLENE_GLYCOL_FREEZING_POINT(PROPYLENE_GLYCOL_MAX_PERCENT)))
    return std::numeric_limits<double>::quiet_NaN();
  double low = 0.0, high = PROPYLENE_GLYCOL_MAX_PERCENT;
  while (high - low > 1e-9) {
    const double mid = (low + high) / 2.0;
    if (PROPYLENE_GLYCOL_FREEZING_POINT(mid) > t_c) low = mid;
    else high = mid;
  }
  return high;
}

FLUID_PROPERTIES HEAT_CARRIER_PROPERTIES(HEAT_CARRIER liquid, double t_c, double x) {
  return liquid == HEAT_CARRIER::PROPYLENE_GLYCOL ? PROPYLENE_GLYCOL_PROPERTIES(t_c, x) : GS4_PROPERTIES(t_c, x);
}

double HEAT_CARRIER_SPECIFIC_HEAT(HEAT_CARRIER liquid, double t_c, double x) {
  return liquid == HEAT_CARRIER::PROPYLENE_GLYCOL ? PROPYLENE_GLYCOL_SPECIFIC_HEAT(t_c, x)
                                                   : GS4_SPECIFIC_HEAT(t_c, x);
}

}  // namespace pond
