// Liquid water and the latent heat of vaporisation of water.
#include <cmath>

#include "properties/fluid_properties.h"

namespace pond {

FLUID_PROPERTIES WATER_PROPERTIES(double t) {
  FLUID_PROPERTIES p;

  // Density: Kell's rational function, quintic numerator over a linear
  // denominator.
  const double n =
      ((((-2.8054253e-10 * t + 1.0556302e-07) * t + -4.6170461e-05) * t + -0.0079870401) * t +
       16.945176) * t + 999.83952;
  p.DENSITY = n / (0.01687985 * t + 1.0);

  // Dynamic viscosity, three ranges; mu in mPa s.
  double mu;
  if (t < 20.0) {
    const double d = (t - 20.0) * ((t - 20.0) * 0.00585 + 8.1855) + 998.333;
    const double e = 1301.0 / d + (-3.30233);
    mu = std::pow(10.0, e) * 100.0;
  } else if (t > 100.0) {
    mu = ((-2.69575e-08 * t + 2.1249e-05) * t + -0.0059231) * t + 0.68714;
  } else {
    const double e = ((t - 20.0) * ((t - 20.0) * -0.001053 + -1.3272)) / (105.0 + t);
    mu = std::pow(10.0, e) * 1.002;
  }
  p.VISCOSITY = mu * 0.001;

  p.CONDUCTIVITY =
      (((-1.48553e-11 * t + 1.497323e-08) * t + -1.05172e-05) * t + 0.00211703) * t + 0.560101;

  p.SPECIFIC_HEAT =
      ((((3.220424e-09 * t + -7.79624e-07) * t + 7.4729e-05) * t + -0.00287819) * t + 4.21534) *
      1000.0;

  p.EXPANSION = t * 1.060228571e-05 + 3.956e-05;
  return p;
}

double HFG(double t) {
  if (t < 0.0) t = 0.0;
  const double tau = ((647.3 - t) - 273.15) / 647.3;
  if (tau < 0.0) return 0.0;
  double s = 4.62668 * std::pow(tau, 0.8333333333333334);
  s = 0.779221 * std::pow(tau, 0.3333333333333333) + s;
  s = -1.07931 * std::pow(tau, 0.875) + s;
  s = ((((-6.02884 * tau + 11.5633) * tau + -8.06395) * tau + 2.94553) * tau + -3.87446) * tau + s;
  return s * 2500.9 * 1000.0;
}

}  // namespace pond
