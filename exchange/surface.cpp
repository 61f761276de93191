// The surface's exchange with the sky and the air (exchange/surface.h).
#include "exchange/surface.h"

#include <cmath>

#include "properties/constants.h"
#include "properties/fluid_properties.h"
#include "properties/ice_properties.h"

namespace pond::exchange {

namespace {
constexpr double ONE_THIRD = 0.3333333333333333;
constexpr double TWO_THIRDS = 0.6666666666666666;
// K below 0 degC at which the saturation over ice at its melting point is
// taken (SATURATION_TEMPERATURE).
constexpr double ICE_MELTING_POINT_OFFSET = 1e-9;

// The exchange, and its slopes when `slopes` is given (w_sat_slope then
// dw_sat/dt); the terms are computed the same way either way.
SURFACE_TERMS exchange_at(const Surface& surface, const Air& air, double t_surface, bool ice, double w_sat,
                          double w_sat_slope, SURFACE_SLOPES* slopes) {
  SURFACE_TERMS out;
  const double area = surface.area_m2;

  const double tk = t_surface + KELVIN;
  const double tsky = air.sky_c + KELVIN;
  const double h_r = surface.emissivity * STEFAN_BOLTZMANN * (tk + tsky) * (tk * tk + tsky * tsky);
  out.SKY.SLOPE = -area * h_r;
  out.SKY.OFFSET = area * h_r * air.sky_c;

  const double pressure_ratio = surface.pressure_pa / STANDARD_ATMOSPHERE;
  const double t_air = air.temperature_c;
  const double t_film = (t_surface + t_air) / 2.0;
  FLUID_PROPERTIES a = AIR_PROPERTIES(t_film);
  a.DENSITY = a.DENSITY * pressure_ratio;
  const double alpha = a.CONDUCTIVITY / (a.DENSITY * a.SPECIFIC_HEAT);
  const double nu = a.VISCOSITY / a.DENSITY;
  const double l_star = area / surface.perimeter_m;
  const double ra = std::fabs(GRAVITY * a.EXPANSION * (t_surface - t_air) * l_star * l_star * l_star / (nu * alpha));
  double nu_free;
  if (t_surface > t_air) {
    nu_free = (ra < 1e7) ? 0.54 * std::pow(ra, 0.25) : 0.15 * std::pow(ra, ONE_THIRD);
  } else {
    nu_free = 0.27 * std::pow(ra, 0.25);
  }
  const double h_free = nu_free * a.CONDUCTIVITY / l_star;

  const double fetch = surface.fetch_m;
  const double re = surface.wind_m_s * fetch / nu;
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
  const double latent = ice ? SUBLIMATION_HEAT() : HFG(t_surface);
  out.EVAPORATION = latent * area * g_m * (air.humidity_ratio - w_sat);
  if (slopes != nullptr) {
    slopes->SKY = -4.0 * area * surface.emissivity * STEFAN_BOLTZMANN * tk * tk * tk;
    // dh/dt: free convection's power of |t - t_air| when it is the larger.
    double dh = 0.0;
    if (!(h_forced > h_free)) {
      const double n = (t_surface > t_air && !(ra < 1e7)) ? ONE_THIRD : 0.25;
      const double difference = t_surface - t_air;
      const double reach = (std::fabs(difference) > FREE_SLOPE_MIN_K)
                               ? difference
                               : ((difference < 0.0) ? -FREE_SLOPE_MIN_K : FREE_SLOPE_MIN_K);
      dh = n * h / reach;
    }
    slopes->CONVECTION = area * (-h + (t_air - t_surface) * dh);
    const double dg_m = (h > 0.0) ? g_m * dh / h : 0.0;
    slopes->EVAPORATION = latent * area * (dg_m * (air.humidity_ratio - w_sat) - g_m * w_sat_slope);
  }
  return out;
}

}  // namespace

SURFACE_TERMS SURFACE_EXCHANGE(const Surface& surface, const Air& air, double t_surface, bool ice, double w_sat) {
  return exchange_at(surface, air, t_surface, ice, w_sat, 0.0, nullptr);
}

SURFACE_TERMS SURFACE_EXCHANGE(const Surface& surface, const Air& air, double t_surface, bool ice, double w_sat,
                               double w_sat_slope, SURFACE_SLOPES& slopes) {
  return exchange_at(surface, air, t_surface, ice, w_sat, w_sat_slope, &slopes);
}

double SATURATION_TEMPERATURE(double t_surface_c, bool ice) {
  return (ice && t_surface_c >= 0.0) ? -ICE_MELTING_POINT_OFFSET : t_surface_c;
}

double WIND_FETCH(double length_m, double width_m, double orientation_deg, double direction_deg) {
  const double delta = (direction_deg - orientation_deg) * PI / 180.0;
  return length_m * width_m / (length_m * std::fabs(std::sin(delta)) + width_m * std::fabs(std::cos(delta)));
}

double SURFACE_WIND_SPEED(double wind_m_s, double measurement_height_m) {
  const double z0 = WATER_ROUGHNESS_LENGTH;
  const double z_m = (measurement_height_m < 10.0 * z0) ? 10.0 * z0 : measurement_height_m;
  const double u = (wind_m_s < 0.0) ? 0.0 : wind_m_s;
  return u * std::log(SURFACE_WIND_HEIGHT / z0) / std::log(z_m / z0);
}

}  // namespace pond::exchange
