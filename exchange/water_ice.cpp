// The water-ice coefficient (exchange/water_ice.h).
#include "exchange/water_ice.h"

#include <cmath>

#include "properties/constants.h"
#include "properties/fluid_properties.h"

namespace pond::exchange {

double WATER_ICE_COEFFICIENT(double t_water, double water_left_m) {
  double layer = (water_left_m < WATER_ICE_LAYER) ? water_left_m : WATER_ICE_LAYER;
  if (!(layer > 1e-6)) layer = 1e-6;
  const double stable = WATER_PROPERTIES(0.0).CONDUCTIVITY / layer;
  const FLUID_PROPERTIES w = WATER_PROPERTIES(t_water);
  const double excess = WATER_PROPERTIES(REFERENCE_TEMPERATURE).DENSITY - w.DENSITY;  // kg/m3
  if (!(excess > 0.0) || !(t_water > REFERENCE_TEMPERATURE)) return stable;
  const double nu = w.VISCOSITY / w.DENSITY;
  const double alpha = w.CONDUCTIVITY / (w.DENSITY * w.SPECIFIC_HEAT);
  const double convective = 0.15 * w.CONDUCTIVITY * std::cbrt(GRAVITY * (excess / w.DENSITY) / (nu * alpha));
  return (convective > stable) ? convective : stable;
}

}  // namespace pond::exchange
