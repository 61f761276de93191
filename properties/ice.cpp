// Ice and the site's air pressure. Sources, units and ranges are documented
// with the declarations in ice_properties.h.
#include <cmath>

#include "properties/constants.h"
#include "properties/fluid_properties.h"
#include "properties/ice_properties.h"

namespace pond {

// A constant, evaluated once (at the first call, by the same HFG as every
// other latent heat, so with the same bits) instead of at every surface
// evaluation under ice.
double SUBLIMATION_HEAT() {
  static const double heat = HFG(0.0) + LATENT_HEAT_OF_FUSION;
  return heat;
}

double STANDARD_ATMOSPHERE_PRESSURE(double elevation_m) {
  return STANDARD_ATMOSPHERE * std::pow(1.0 - 2.25577e-5 * elevation_m, 5.2559);
}

}  // namespace pond
