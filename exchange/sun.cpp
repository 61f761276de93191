// The sun through a smooth surface (exchange/sun.h).
#include "exchange/sun.h"

#include <cmath>

#include "properties/constants.h"

namespace pond::exchange {

namespace {
constexpr double HALF_PI = PI / 2.0;
// Below this incidence (rad) the Fresnel ratios are taken at their limit of
// normal incidence: they differ from it by a relative 1e-8 there.
constexpr double NORMAL_INCIDENCE = 1e-4;

// theta in [0, pi/2]; NaN stays NaN.
double clamp_incidence(double theta) {
  if (theta < 0.0) return 0.0;
  if (theta > HALF_PI) return HALF_PI;
  return theta;
}
}  // namespace

double FRESNEL_TRANSMITTANCE(double incidence_rad, double refractive_index) {
  const double t1 = clamp_incidence(incidence_rad);
  if (t1 < NORMAL_INCIDENCE) {
    const double r = (refractive_index - 1.0) / (refractive_index + 1.0);
    return 1.0 - r * r;
  }
  if (t1 >= HALF_PI) return 0.0;
  const double t2 = std::asin(std::sin(t1) / refractive_index);
  const double rs = std::sin(t1 - t2) / std::sin(t1 + t2);
  const double rp = std::tan(t1 - t2) / std::tan(t1 + t2);
  return 1.0 - (rs * rs + rp * rp) / 2.0;
}

}  // namespace pond::exchange
