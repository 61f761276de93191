// Liquid water and the latent heat of vaporisation of water. Units, sources
// and ranges are documented with the declarations in fluid_properties.h.
//
// Polynomials are written out by Horner's rule from the highest power down,
// and every coefficient is the full 64-bit constant of its fit: rewriting a
// formula in an algebraically equal form changes the last bits of the result.
#include <cmath>

#include "properties/constants.h"
#include "properties/fluid_properties.h"

namespace pond {

namespace {

// Written once here, inlined into WATER_PROPERTIES and the one-field
// functions alike.
inline double density(double t) {
  // Kell's (1975) rational function of the Celsius temperature, a quintic
  // numerator over 1 + 0.01687985 t.
  const double n =
      ((((-2.8054253e-10 * t + 1.0556302e-07) * t + -4.6170461e-05) * t + -0.0079870401) * t +
       16.945176) * t + 999.83952;
  return n / (0.01687985 * t + 1.0);
}

inline double specific_heat(double t) {
  // Quartic in t giving kJ/(kg K), then to J/(kg K).
  return ((((3.220424e-09 * t + -7.79624e-07) * t + 7.4729e-05) * t + -0.00287819) * t + 4.21534) *
         1000.0;
}

}  // namespace

double WATER_DENSITY(double t) { return density(t); }
double WATER_SPECIFIC_HEAT(double t) { return specific_heat(t); }

double WATER_CONDUCTIVITY(double t) {
  // Thermal conductivity, W/(m K): quartic in t.
  return (((-1.48553e-11 * t + 1.497323e-08) * t + -1.05172e-05) * t + 0.00211703) * t + 0.560101;
}

FLUID_PROPERTIES WATER_PROPERTIES(double t) {
  FLUID_PROPERTIES p;

  p.DENSITY = density(t);  // kg/m3

  // Dynamic viscosity; mu in mPa s. The two outer tests are strict, so 20 and
  // 100 degC both belong to the middle range.
  double mu;
  if (t < 20.0) {
    // Hardy and Cottington: log10 of the viscosity in poise; x 100 gives mPa s.
    const double d = (t - 20.0) * ((t - 20.0) * 0.00585 + 8.1855) + 998.333;
    const double e = 1301.0 / d + (-3.30233);
    mu = std::pow(10.0, e) * 100.0;
  } else if (t > 100.0) {
    // Cubic fit above the normal boiling point, used however high t is.
    mu = ((-2.69575e-08 * t + 2.1249e-05) * t + -0.0059231) * t + 0.68714;
  } else {
    // log10 of the ratio to the viscosity at 20 degC, 1.002 mPa s; the
    // exponent is exactly 0 at 20 degC.
    const double e = ((t - 20.0) * ((t - 20.0) * -0.001053 + -1.3272)) / (105.0 + t);
    mu = std::pow(10.0, e) * 1.002;
  }
  p.VISCOSITY = mu * 0.001;

  p.CONDUCTIVITY = WATER_CONDUCTIVITY(t);

  p.SPECIFIC_HEAT = specific_heat(t);  // J/(kg K)

  // Volumetric expansion coefficient, 1/K: a straight line in t.
  p.EXPANSION = t * 1.060228571e-05 + 3.956e-05;
  return p;
}

double HFG(double t) {
  // The latent heat of the liquid is held at its 0 degC value below freezing.
  // A NaN fails this test and the next one, and so comes out as NaN.
  if (t < 0.0) t = 0.0;

  // tau = 1 - T/Tc with T in K and Tc = 647.3 K, formed as (Tc - t) - KELVIN
  // over Tc: at t = 374.15 it is exactly 0.
  const double tau = ((647.3 - t) - KELVIN) / 647.3;
  if (tau < 0.0) return 0.0;  // above the critical point: no latent heat

  // Critical-scaling terms with tau as base (exponents 5/6, 1/3, 7/8), then
  // a quintic in tau with no constant term, added in this order.
  double s = 4.62668 * std::pow(tau, 0.8333333333333334);
  s = 0.779221 * std::pow(tau, 0.3333333333333333) + s;
  s = -1.07931 * std::pow(tau, 0.875) + s;
  s = ((((-6.02884 * tau + 11.5633) * tau + -8.06395) * tau + 2.94553) * tau + -3.87446) * tau + s;

  // s is close to 1 at 0 degC; the scale is 2500.9 kJ/kg, then kJ to J.
  return s * 2500.9 * 1000.0;
}

}  // namespace pond
