// The alternative heat-carrier liquid of the coil.
#include <cmath>
#include <limits>

#include "properties/fluid_properties.h"

namespace pond {

FLUID_PROPERTIES GS4_PROPERTIES(double t, double x) {
  FLUID_PROPERTIES p;
  p.DENSITY = ((x * 0.00306636 - t * 0.000226) + 0.99) * 1000.0;
  p.SPECIFIC_HEAT = ((t * 0.00014 - x * 0.00342562) + 1.01) * 4186.8;
  p.CONDUCTIVITY = ((3.5573122529644268 / x + (t * 0.000717 + x * 0.0004301)) + 0.107) * 1.73;
  const double tk = t + 273.0;
  const double e =
      ((x * 0.087032 + ((tk * tk) * 0.000262 - tk * 0.135)) - ((tk * 0.000564) * 0.506) * x) + 17.5;
  p.VISCOSITY = std::exp(e) * 0.001;
  p.EXPANSION = std::numeric_limits<double>::quiet_NaN();
  return p;
}

}  // namespace pond
