#include "weather/derived.h"

#include <cmath>
#include <limits>

#include "kernel/psychrometrics.h"

namespace pond::weather {
namespace {

namespace psy = pond::psychrometrics;

// Magnus form over liquid water (WMO-No. 8, Annex 4.B): e = A exp(B t / (C + t)).
constexpr double MAGNUS_A_PA = 611.2;
constexpr double MAGNUS_B = 17.62;
constexpr double MAGNUS_C_DEGC = 243.12;

}  // namespace

double saturation_pressure_over_water_pa(double t_c) {
  if (t_c >= 0.0) return psy::saturation_pressure_pa(t_c);
  return MAGNUS_A_PA * std::exp((MAGNUS_B * t_c) / (MAGNUS_C_DEGC + t_c));
}

double dew_point_over_water_c(double p_w_pa) {
  if (!(p_w_pa > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  // The kernel's dew point lies on its water branch from its 0 degC value up.
  if (p_w_pa >= psy::saturation_pressure_pa(0.0)) return psy::dew_point_c(p_w_pa);
  const double l = std::log(p_w_pa / MAGNUS_A_PA);
  return (MAGNUS_C_DEGC * l) / (MAGNUS_B - l);
}

double humidity_ratio_from_dew_point(double dew_point_c, double pressure_pa) {
  return psy::humidity_ratio_from_vapour_pressure(saturation_pressure_over_water_pa(dew_point_c),
                                                  pressure_pa);
}

double relative_humidity_pct(double dry_bulb_c, double dew_point_c) {
  return 100.0 * saturation_pressure_over_water_pa(dew_point_c) /
         saturation_pressure_over_water_pa(dry_bulb_c);
}

double standard_atmosphere_pressure_pa(double elevation_m) {
  return 101325.0 * std::pow(1.0 - 2.25577e-05 * elevation_m, 5.2559);
}

double sky_emissivity(double dew_point_c, double opaque_cover_tenths) {
  const double n = opaque_cover_tenths;
  const double clear = 0.787 + 0.764 * std::log((dew_point_c + KELVIN_OFFSET) / KELVIN_OFFSET);
  const double cloud = 1.0 + 0.0224 * n - 0.0035 * n * n + 0.00028 * n * n * n;
  return clear * cloud;
}

double horizontal_ir_w_m2(double dry_bulb_c, double dew_point_c, double opaque_cover_tenths) {
  const double t_k = dry_bulb_c + KELVIN_OFFSET;
  return sky_emissivity(dew_point_c, opaque_cover_tenths) * STEFAN_BOLTZMANN * (t_k * t_k * t_k * t_k);
}

double sky_temperature_c(double horizontal_ir_w_m2) {
  return std::pow(horizontal_ir_w_m2 / STEFAN_BOLTZMANN, 0.25) - KELVIN_OFFSET;
}

}  // namespace pond::weather
