#include "numerics/linear_ode.h"

#include <cmath>

namespace pond::numerics {

namespace {

// sum_k x^k / (k + 2)!, k = 0..14, in Horner form. For |x| < 0.5 the first
// term left out, x^15/17!, is below 1e-19, well under the rounding of the sum.
double phi2_series(double x) {
  constexpr double c[] = {
      1.0 / 2.0,                 1.0 / 6.0,
      1.0 / 24.0,                1.0 / 120.0,
      1.0 / 720.0,               1.0 / 5040.0,
      1.0 / 40320.0,             1.0 / 362880.0,
      1.0 / 3628800.0,           1.0 / 39916800.0,
      1.0 / 479001600.0,         1.0 / 6227020800.0,
      1.0 / 87178291200.0,       1.0 / 1307674368000.0,
      1.0 / 20922789888000.0,
  };
  double sum = c[14];
  for (int k = 13; k >= 0; --k) sum = sum * x + c[k];
  return sum;
}

}  // namespace

double phi2(double x) {
  if (std::fabs(x) < 0.5) return phi2_series(x);
  // Beyond |x| = 1e100, x * x would overflow; dividing twice gives the same
  // limits (phi2 -> 0 for x -> -inf, inf for x -> +inf).
  const double em1 = std::expm1(x);
  return (std::fabs(x) < 1e100) ? (em1 - x) / (x * x) : (em1 / x - 1.0) / x;
}

double phi1(double x) {
  if (std::fabs(x) < 0.5) return 1.0 + x * phi2_series(x);
  return std::expm1(x) / x;
}

LinearStep exact_linear_step(double a, double b, double t0, double interval) {
  if (a == 0.0) return {t0 + b * interval, t0 + b * interval / 2.0};
  const double rate = a * t0 + b;  // dT/dt at the start
  if (rate == 0.0) return {t0, t0};
  const double x = a * interval;
  return {t0 + rate * interval * phi1(x), t0 + rate * interval * phi2(x)};
}

}  // namespace pond::numerics
