// The exact solution of the linear equation dT/dt = a T + b over an interval,
// the integrator behind the host kernel's DIFFERENTIAL_EQN and the pond's own
// time steps. Pure functions, no state.
//
// From T(0) = t0 over an interval s (any time unit, a in 1/unit, b in K/unit):
//
//   T(s)  = t0 + (a t0 + b) s phi1(a s),     phi1(x) = (e^x - 1) / x
//   mean  = (1/s) integral_0^s T = t0 + (a t0 + b) s phi2(a s),
//                                            phi2(x) = (e^x - 1 - x) / x^2
//
// Below |x| = 0.5 phi2 comes from its Taylor series (e^x - 1 - x would lose
// digits there) and phi1 as 1 + x phi2, which needs no exponential; above,
// both from expm1.
#pragma once

namespace pond::numerics {

// phi1(x) = (e^x - 1) / x and phi2(x) = (e^x - 1 - x) / x^2 (see above);
// phi1(0) = 1, phi2(0) = 1/2.
double phi1(double x);
double phi2(double x);

// The end value and the mean of T over the interval.
struct LinearStep {
  double end = 0.0;
  double mean = 0.0;
};

// dT/dt = a T + b over `interval` from t0. For a = 0 the straight line
// (end t0 + b s, mean t0 + b s / 2); at equilibrium (a t0 + b = 0) T stays
// at t0, even where e^(a s) would overflow.
LinearStep exact_linear_step(double a, double b, double t0, double interval);

}  // namespace pond::numerics
