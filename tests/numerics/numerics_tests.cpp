// The tridiagonal solver and the bracket of a fixed-point iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/fixed_point.h"
#include "numerics/tridiagonal.h"

namespace {

using pond::numerics::FixedPointBracket;
using pond::numerics::solve_tridiagonal;

// Diagonally dominant systems of several sizes with a known solution: the
// solver gives it back to rounding. Size 1 is a division; the others mix
// signs and magnitudes as conduction between nodes of unlike capacity does.
TEST(Tridiagonal, SolvesDiagonallyDominantSystems) {
  for (std::size_t n : {1u, 2u, 3u, 8u, 40u}) {
    std::vector<double> sub(n), diag(n), sup(n), x(n), rhs(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
      sub[k] = (k > 0) ? -1.0 - 0.1 * static_cast<double>(k % 3) : 0.0;
      sup[k] = (k + 1 < n) ? -2.0 + 0.5 * static_cast<double>(k % 2) : 0.0;
      diag[k] = std::fabs(sub[k]) + std::fabs(sup[k]) + 1e-3 + 1e3 * static_cast<double>(k % 4 == 0);
      x[k] = std::sin(static_cast<double>(k) + 1.0) * 10.0;
    }
    for (std::size_t k = 0; k < n; ++k) {
      rhs[k] = diag[k] * x[k];
      if (k > 0) rhs[k] += sub[k] * x[k - 1];
      if (k + 1 < n) rhs[k] += sup[k] * x[k + 1];
    }
    std::vector<double> solution;
    solve_tridiagonal(sub, diag, sup, rhs, solution);
    ASSERT_EQ(solution.size(), n);
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(solution[k], x[k], 1e-9) << "n = " << n << ", k = " << k;
  }
}

// Iterates x = g(x) from x0 with the bracket until x settles to 1e-12 (or
// the bracket closes); returns x and the trials taken.
template <class G>
std::pair<double, int> iterate(G g, double x0) {
  FixedPointBracket bracket;
  double x = x0;
  for (int trial = 1; trial <= 200; ++trial) {
    const double gx = g(x);
    if (!(std::fabs(gx - x) > 1e-12) || !(bracket.high() - bracket.low() > 1e-12)) return {x, trial};
    x = bracket.next(x, gx);
  }
  return {x, 201};
}

// Where plain iteration settles (g = cos, |g'| < 1) the bracket leaves it
// alone; where it would leap across the root for ever (g' = -1, a cycle) or
// away from it (g' = -3), the bracket's middle takes over and finds the root.
TEST(FixedPointBracket, SettlesWherePlainIterationCyclesOrDiverges) {
  struct Case {
    const char* name;
    double (*g)(double);
    double x0;
    double root;
  } cases[] = {
      {"cos", [](double x) { return std::cos(x); }, 0.0, 0.7390851332151607},
      {"cycle", [](double x) { return 4.0 - x; }, 0.0, 2.0},
      {"diverging", [](double x) { return 8.0 - 3.0 * x; }, 1.0, 2.0},
      {"kink", [](double x) { return (x < 1.0) ? 3.0 : -1.0; }, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    const auto [x, trials] = iterate(c.g, c.x0);
    EXPECT_NEAR(x, c.root, 1e-9) << c.name;
    EXPECT_LE(trials, 200) << c.name;
  }
}

TEST(FixedPointBracket, ATrialAboveItsPointRaisesTheLowEndAndOneBelowLowersTheHighEnd) {
  FixedPointBracket b;
  EXPECT_EQ(b.next(0.0, 5.0), 5.0);  // open above: plain iteration
  EXPECT_EQ(b.low(), 0.0);
  EXPECT_EQ(b.next(5.0, -3.0), 2.5);  // -3 lies below the bracket [0, 5]: its middle
  EXPECT_EQ(b.high(), 5.0);
  EXPECT_EQ(b.next(2.5, 3.0), 3.0);  // inside [2.5, 5]: taken
  EXPECT_EQ(b.low(), 2.5);
}

}  // namespace
