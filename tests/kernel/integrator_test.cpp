// DIFFERENTIAL_EQN against the closed-form solution of dT/dt = aa T + bb.
//
// Reference: with x = aa dt and the equilibrium T_eq = -bb/aa,
//   T(dt) = T_eq + (ti - T_eq) e^x,
//   mean  = T_eq + (ti - T_eq) (e^x - 1) / x,
// evaluated in long double. This is a different arrangement from the kernel's
// (which works with the initial slope), so it checks the algebra too. Where
// |x| is tiny that form cancels, and the reference is the Taylor series
//   T(dt) = ti + r dt (1 + x/2 + x^2/6 + x^3/24),
//   mean  = ti + r dt (1/2 + x/6 + x^2/24 + x^3/120),  r = aa ti + bb,
// whose next terms are below 1e-40 for the |x| used.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "trnsys/trnsys_abi.h"
#include "kernel/kernel.h"

namespace {

struct Solution {
  long double end;
  long double mean;
};

Solution reference(long double aa, long double bb, long double ti, long double dt) {
  const long double x = aa * dt;
  if (std::fabs(x) < 1e-9L) {
    const long double r = aa * ti + bb;
    return {ti + r * dt * (1 + x / 2 + x * x / 6 + x * x * x / 24),
            ti + r * dt * (0.5L + x / 6 + x * x / 24 + x * x * x / 120)};
  }
  const long double eq = -bb / aa;
  return {eq + (ti - eq) * std::exp(x), eq + (ti - eq) * std::expm1(x) / x};
}

struct Case {
  const char* name;
  double aa;  // 1/h
  double bb;  // K/h
  double ti;  // degC
  double dt;  // h
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << " (aa " << c.aa << " 1/h, bb " << c.bb << " K/h, ti " << c.ti << ", dt " << c.dt
      << " h)";
}

// Relative tolerance, of the change over the step |T - ti| plus ulps of ti:
// the kernel's double evaluation is good to a few ulps.
constexpr double REL_TOL = 1e-14;

class DifferentialEqn : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { trndll::reset(); }
};

TEST_P(DifferentialEqn, MatchesTheClosedForm) {
  const Case& c = GetParam();
  trndll::set_simulation_times(0.0, c.dt);
  double time = 1.0, aa = c.aa, bb = c.bb, ti = c.ti, tf = -1.0, tbar = -1.0;
  DIFFERENTIAL_EQN(&time, &aa, &bb, &ti, &tf, &tbar);
  const Solution r = reference(c.aa, c.bb, c.ti, c.dt);
  const double scale_end = std::fabs(static_cast<double>(r.end) - c.ti) + std::fabs(c.ti) * 1e-2;
  const double scale_mean = std::fabs(static_cast<double>(r.mean) - c.ti) + std::fabs(c.ti) * 1e-2;
  EXPECT_NEAR(tf, static_cast<double>(r.end), REL_TOL * scale_end + 1e-300);
  EXPECT_NEAR(tbar, static_cast<double>(r.mean), REL_TOL * scale_mean + 1e-300);
  // The inputs are left as they were.
  EXPECT_EQ(aa, c.aa);
  EXPECT_EQ(bb, c.bb);
  EXPECT_EQ(ti, c.ti);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DifferentialEqn,
    testing::Values(
        // A pond warming towards 30 degC, cooling towards 5 degC.
        Case{"decay_towards_equilibrium", -0.02, 0.6, 12.0, 1.0},
        Case{"strong_decay", -3.0, 15.0, 20.0, 1.0},
        Case{"stiff_decay", -1.0e4, 5.0e4, 20.0, 1.0},
        Case{"growth", 0.5, 1.0, 10.0, 1.0},
        Case{"strong_growth", 2.0, -1.0, 10.0, 1.0},
        Case{"short_step", -0.8, 4.0, 15.0, 0.25},
        // Either side of the switch from the Taylor series to expm1 at |x| = 0.5.
        Case{"series_edge_below", 0.4999999, 1.0, 10.0, 1.0},
        Case{"series_edge_above", 0.5000001, 1.0, 10.0, 1.0},
        Case{"series_edge_negative_below", -0.4999999, 1.0, 10.0, 1.0},
        Case{"series_edge_negative_above", -0.5000001, 1.0, 10.0, 1.0},
        Case{"small", 1.0e-3, 0.2, 10.0, 1.0},
        Case{"tiny_positive", 1.0e-10, 0.2, 10.0, 1.0},
        Case{"tiny_negative", -1.0e-12, -0.3, 25.0, 1.0},
        Case{"subnormal", 1.0e-310, 0.2, 10.0, 1.0},
        Case{"at_equilibrium", -0.1, 1.5, 15.0, 1.0}),
    [](const testing::TestParamInfo<Case>& case_info) { return std::string(case_info.param.name); });

TEST(DifferentialEqnLinear, ZeroCoefficientIsExactlyLinear) {
  trndll::reset();
  trndll::set_simulation_times(0.0, 0.5);
  for (double bb : {0.0, 3.0, -7.25, 1e-300}) {
    double time = 0.5, aa = 0.0, b = bb, ti = 12.3, tf = 0.0, tbar = 0.0;
    DIFFERENTIAL_EQN(&time, &aa, &b, &ti, &tf, &tbar);
    EXPECT_EQ(tf, 12.3 + bb * 0.5);
    EXPECT_EQ(tbar, 12.3 + bb * 0.5 / 2.0);
  }
  // A negative zero is zero too.
  double time = 0.5, aa = -0.0, bb = 2.0, ti = 1.0, tf = 0.0, tbar = 0.0;
  DIFFERENTIAL_EQN(&time, &aa, &bb, &ti, &tf, &tbar);
  EXPECT_EQ(tf, 2.0);
  EXPECT_EQ(tbar, 1.5);
}

TEST(DifferentialEqnLinear, ContinuousThroughZeroCoefficient) {
  // The results for aa -> 0 from either side approach the linear ones: no
  // jump where the formula changes.
  trndll::reset();
  trndll::set_simulation_times(0.0, 1.0);
  double time = 1.0, bb = 2.0, ti = 10.0;
  double tf0 = 0.0, tbar0 = 0.0, aa0 = 0.0;
  DIFFERENTIAL_EQN(&time, &aa0, &bb, &ti, &tf0, &tbar0);
  for (double aa : {1e-300, -1e-300, 1e-17, -1e-17}) {
    double tf = 0.0, tbar = 0.0;
    DIFFERENTIAL_EQN(&time, &aa, &bb, &ti, &tf, &tbar);
    EXPECT_NEAR(tf, tf0, 1e-14 * tf0);
    EXPECT_NEAR(tbar, tbar0, 1e-14 * tbar0);
  }
}

// Regression: with |aa dt| beyond about 1e154 the mean's x * x overflowed, and
// the mean came out as ti (x -> -inf) or NaN (x -> +inf).
TEST(DifferentialEqnExtreme, HugeCoefficientsKeepTheirLimits) {
  trndll::reset();
  trndll::set_simulation_times(0.0, 1.0);
  double time = 1.0, aa = -1e200, bb = 3e200, ti = 1.0, tf = 0.0, tbar = 0.0;
  DIFFERENTIAL_EQN(&time, &aa, &bb, &ti, &tf, &tbar);
  EXPECT_DOUBLE_EQ(tf, 3.0);  // the equilibrium -bb/aa at once
  EXPECT_NEAR(tbar, 3.0, 1e-12);
  aa = 1e200;
  bb = 0.0;
  DIFFERENTIAL_EQN(&time, &aa, &bb, &ti, &tf, &tbar);
  EXPECT_EQ(tf, INFINITY);
  EXPECT_EQ(tbar, INFINITY);
}

}  // namespace
