// The sun at a pond's surface: what of its beam passes from the air into
// the water (or the ice), as a function of plain values.
#pragma once

namespace pond::exchange {

// Refractive index of water for sunlight.
inline constexpr double WATER_REFRACTIVE_INDEX = 1.33;

// Fraction of the sun's beam that passes a smooth surface from air into a
// medium of refractive index n (the rest is reflected and lost): Fresnel's
// reflectances of the two polarisations for unpolarised light,
//   R_s = sin^2(t1 - t2) / sin^2(t1 + t2),  R_p = tan^2(t1 - t2) / tan^2(t1 + t2),
//   sin t2 = sin t1 / n,  transmittance 1 - (R_s + R_p) / 2
// (Born and Wolf, Principles of Optics, sect. 1.5.3). At normal incidence both
// tend to ((n - 1) / (n + 1))^2, 0.0201 for water, taken below 1e-4 rad so
// that the result is continuous; at grazing incidence (90 degrees) nothing
// passes. Incidence in rad, clamped to [0, pi/2] (a sun below the horizon is
// grazing); NaN gives NaN.
double FRESNEL_TRANSMITTANCE(double incidence_rad, double refractive_index);

}  // namespace pond::exchange
