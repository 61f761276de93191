// pondsim size: the bracketing search on the EFT margin, first against
// stand-in margins whose zero is known, then against a brute-force grid of
// real runs of the component on the three-day test case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "simulator/output_set.h"
#include "simulator/plausibility.h"

#include "simulator/csv_table.h"
#include "sizing/sizing.h"
#include "test_support.h"

namespace pond::sizing {
namespace {

using sim::testing::edited;
using sim::testing::ScratchFolder;

// The three-day case with a [size] section (one run of its three days a design).
class Sizing : public ScratchFolder {
 protected:
  Description with_size(const std::string& size) const {
    return parse(base_text() + "\n[size]\nyears = 1\n" + size + "\n");
  }
};

// A stand-in evaluator: margin(x) = 1 - (root / x)^power, K (a coil that
// keeps the EFT nearer the pond the longer it is); records what it was asked.
struct StandIn {
  double root;
  std::vector<double> asked;
  double power = 1.0;
  Evaluator evaluator() {
    return [this](const std::vector<Design>& designs) {
      std::vector<Evaluation> out;
      for (const Design& g : designs) {
        asked.push_back(g.x);
        Evaluation e;
        e.design = g;
        e.margin_k = 1.0 - std::pow(root / g.x, power);
        e.feasible = e.margin_k >= 0.0;
        e.binding = "eft_min";
        out.push_back(e);
      }
      return out;
    };
  }
};

TEST_F(Sizing, ContinuousCoilLengthWithinTheToleranceAndTheBudget) {
  for (int jobs : {1, 2, 4}) {
    const Description d = with_size("circuit_length = [20.0, 400.0]\neft_min_c = 4.0\n"
                                    "eft_max_c = 30.0\ntolerance = 0.005");
    StandIn unit{333.0, {}};
    const SizingResult r = size_design(d, unit.evaluator(), jobs);
    ASSERT_TRUE(r.feasible) << r.verdict;
    EXPECT_GE(r.answer.design.x, 333.0);
    EXPECT_LE(r.answer.design.x, 333.0 * 1.005) << "jobs " << jobs;
    EXPECT_EQ(r.answer.design.circuit_count, 4);  // from [pond]
    EXPECT_LE(r.year_runs, 20);                   // one year a design: 20 designs at most
    EXPECT_EQ(r.candidates.size(), unit.asked.size());
  }
}

TEST_F(Sizing, WholeCircuitsGiveTheFewestThatMeetTheLimits) {
  // 150 m circuits (from [pond]); 1000 m are needed: 7 circuits.
  const Description d = with_size("circuit_count = [1, 40]\neft_min_c = 4.0\neft_max_c = 30.0");
  StandIn unit{1000.0, {}};
  const SizingResult r = size_design(d, unit.evaluator(), 2);
  ASSERT_TRUE(r.feasible);
  EXPECT_EQ(r.answer.design.circuit_count, 7);
  EXPECT_DOUBLE_EQ(r.answer.design.circuit_length_m, 150.0);
  EXPECT_DOUBLE_EQ(r.bracket_low, 900.0);  // 6 circuits, simulated and failing
}

TEST_F(Sizing, BothBoundsTakeTheFewestCircuitsTheHydraulicLimitsAllow) {
  // 4 to 12 circuits of 50 to 150 m, at most 5 kPa a circuit: a 4-circuit
  // coil of 1800 kg/h at 4 degC loses about 7 kPa over 150 m, so long coils need more circuits.
  const Description d = with_size("circuit_count = [4, 12]\ncircuit_length = [50.0, 150.0]\n"
                                  "eft_min_c = 4.0\neft_max_c = 30.0\nmax_pressure_drop_kpa = 5.0");
  const DesignSpace space = design_space(d, 1800.0);
  ASSERT_FALSE(space.empty());
  for (double x : {250.0, 600.0, 1200.0, 1700.0}) {
    const std::optional<Design> g = space.at_or_above(x);
    ASSERT_TRUE(g) << x;
    EXPECT_NEAR(g->coil_length_m(), x, 1e-9 * x);
    EXPECT_LE(design_hydraulics(d, 1800.0, g->circuit_count, g->circuit_length_m).pressure_drop_pa,
              5000.0 * (1.0 + 1e-12));
    // One circuit fewer would break the limit or the length bounds.
    if (g->circuit_count > 4) {
      const int n = g->circuit_count - 1;
      const double length = x / n;
      EXPECT_TRUE(length > 150.0 || design_hydraulics(d, 1800.0, n, length).pressure_drop_pa > 5000.0)
          << x;
    }
  }
}

// Designs beyond any real loop are no designs, whatever [size] allows: 30000
// kg/h through one 26 mm circuit is 15 m/s, through two 7.7 m/s (a drop of
// 2.5 MPa, the highest pressure class of plastic pipe, after some 170 m).
TEST_F(Sizing, DesignsBeyondAnyRealLoopAreLeftOut) {
  const Description d = with_size("circuit_count = [1, 10]\ncircuit_length = [50.0, 300.0]\n"
                                  "eft_min_c = 4.0\neft_max_c = 30.0");
  const DesignSpace space = design_space(d, 30000.0);
  ASSERT_FALSE(space.empty());
  EXPECT_EQ(space.segments.front().circuit_count, 2);
  for (const DesignSpace::Segment& s : space.segments) {
    const double longest = s.to / s.circuit_count;
    const sim::CircuitHydraulics h =
        design_hydraulics(d, 30000.0, s.circuit_count, longest * (1.0 - 1e-9));
    EXPECT_EQ(sim::impossible_hydraulics(h), "") << s.circuit_count << " circuits of " << longest << " m";
  }
  EXPECT_LT(space.segments.front().to / 2.0, 300.0);
}

TEST_F(Sizing, InfeasibleRequestsNameTheLimitThatBinds) {
  {
    const Description d = with_size("circuit_length = [20.0, 400.0]\neft_min_c = 4.0\neft_max_c = 30.0");
    StandIn unit{5000.0, {}};  // more than 4 x 400 m would be needed
    const SizingResult r = size_design(d, unit.evaluator(), 2);
    EXPECT_FALSE(r.feasible);
    EXPECT_NE(r.verdict.find("at the largest, 4 circuits of 400.0 m"), std::string::npos) << r.verdict;
    EXPECT_NE(r.verdict.find("the lower EFT limit binds"), std::string::npos) << r.verdict;
  }
  {
    // No circuit is buildable: nothing is simulated.
    const Description d = with_size("circuit_length = [100.0, 400.0]\neft_min_c = 4.0\n"
                                    "eft_max_c = 30.0\nmax_pressure_drop_kpa = 0.5");
    StandIn unit{300.0, {}};
    const SizingResult r = size_design(d, unit.evaluator(), 2);
    EXPECT_FALSE(r.feasible);
    EXPECT_TRUE(unit.asked.empty());
    EXPECT_NE(r.verdict.find("above max_pressure_drop_kpa = 0.5"), std::string::npos) << r.verdict;
  }
  {
    const Description d = with_size("circuit_count = [2, 4]\neft_min_c = 4.0\neft_max_c = 30.0\n"
                                    "min_reynolds = 10000");
    StandIn unit{300.0, {}};
    const SizingResult r = size_design(d, unit.evaluator(), 2);
    EXPECT_FALSE(r.feasible);
    EXPECT_NE(r.verdict.find("below min_reynolds = 10000"), std::string::npos) << r.verdict;
  }
}

TEST_F(Sizing, SmallestDesignMeetingTheLimitsSaysASmallerOneMayDo) {
  const Description d = with_size("circuit_length = [100.0, 400.0]\neft_min_c = 4.0\neft_max_c = 30.0");
  StandIn unit{50.0, {}};
  const SizingResult r = size_design(d, unit.evaluator(), 2);
  ASSERT_TRUE(r.feasible);
  EXPECT_DOUBLE_EQ(r.answer.design.x, 400.0);
  EXPECT_NE(r.verdict.find("a smaller one may do too"), std::string::npos);
}

// With the budget spent before the bracket closes, the answer is the smallest
// design that was simulated and met the limits, whichever round ran it and
// wherever it stood in its round. The margin 1 - (root / x)^3 bends away from
// the line in 1/x on which the rounds place their designs, so that a round
// of three or four designs holds several that meet the limits.
TEST_F(Sizing, ABudgetLimitedSearchAnswersTheSmallestFeasibleDesignSimulated) {
  int rounds_with_several_feasible = 0;
  for (int jobs : {3, 4}) {
    for (double root : {300.0, 333.0, 450.0, 700.0}) {
      const Description d = with_size("circuit_length = [20.0, 400.0]\neft_min_c = 4.0\n"
                                      "eft_max_c = 30.0\ntolerance = 0.001\nmax_year_runs = 8");
      StandIn unit{root, {}, 3.0};
      const SizingResult r = size_design(d, unit.evaluator(), jobs);
      ASSERT_TRUE(r.feasible) << r.verdict;
      double smallest = INFINITY;
      std::map<int, int> feasible_in_round;
      for (const Evaluation& e : r.candidates) {
        if (!e.feasible) continue;
        smallest = std::min(smallest, e.design.x);
        if (e.round > 0 && ++feasible_in_round[e.round] == 2) ++rounds_with_several_feasible;
      }
      EXPECT_EQ(r.answer.design.x, smallest) << "jobs " << jobs << ", root " << root << "\n" << r.to_text();
      EXPECT_GE(r.answer.design.x, root);
      EXPECT_LE(r.year_runs, 8);
    }
  }
  EXPECT_GT(rounds_with_several_feasible, 0) << "no round held two feasible designs: the case tests nothing";
}

// ------------------------------------------------- the component, for real

// The EFT margin of one design, run in this process as a brute-force grid
// point.
Evaluation run_here(const Description& d, const Design& g) {
  const Description c = with_design(d, g);
  auto unit = sim::open_component(c);
  sim::RunOptions options;
  options.write_files = false;
  return evaluation_of(g, sim::run_simulation(c, *unit, options).summary, *d.size);
}

// The smallest grid design (geometric grid of `points` over the bounds) that
// meets the limits.
double grid_minimum(const Description& d, double from, double to, int points) {
  const DesignSpace space = design_space(d, 1800.0);
  for (int i = 0; i < points; ++i) {
    const double x = from * std::pow(to / from, static_cast<double>(i) / (points - 1));
    const Evaluation e = run_here(d, *space.at_or_above(x));
    if (e.feasible) return x;
  }
  return std::nan("");
}

TEST_F(Sizing, CoilLengthWithinOnePercentOfABruteForceGridAndConfirmedByItsRun) {
  // Three days of heating on a 600 m2 pond: the EFT stays at or above 5 degC
  // with about 4 x 80 m of pipe.
  const Description d = with_size("circuit_length = [30.0, 300.0]\neft_min_c = 5.0\n"
                                  "eft_max_c = 30.0");
  const SizeOutcome out = run_sizing(d, SizeOptions{2, false, {}, {}});
  ASSERT_TRUE(out.result.feasible) << out.result.verdict;
  const double grid = grid_minimum(d, 4 * 30.0, 4 * 300.0, 240);  // 1 % apart
  EXPECT_NEAR(out.result.answer.design.x, grid, 0.01 * grid) << out.result.to_text();
  // The answer's own run, as pondsim run makes it: every step within the limits.
  ASSERT_TRUE(out.confirmation);
  EXPECT_TRUE(out.confirmed);
  EXPECT_GE(out.confirmation->summary.outlet_c.min, 5.0);
  EXPECT_TRUE(std::filesystem::exists(out.json));
  EXPECT_TRUE(std::filesystem::exists(out.confirmation->results));
  // What it wrote: the registry's files (no report asked for), nothing else.
  std::set<std::string> registered;
  for (const sim::OutputPath& o : sim::output_paths(d))
    if (o.file != sim::WrittenFile::report) registered.insert(o.path.lexically_relative(folder_).string());
  const std::vector<std::string> written = files();
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), registered);
}

TEST_F(Sizing, TheSizingJsonIsGuardedBeforeTheSearch) {
  // [size] summary naming the description itself: refused before any design
  // runs, the description untouched, no output folder made.
  const std::string text =
      edited(edited(base_text(), "file = \"weather_3days.csv\"",
                    "file = \"" + (sim::testing::DATA_DIR / "weather_3days.csv").string() + "\""),
             "[output]", "[size]\nyears = 1\ncircuit_length = [30.0, 300.0]\neft_min_c = 5.0\n"
                         "eft_max_c = 30.0\nsummary = \"run.toml\"\n\n[output]");
  sim::testing::write_text(folder_ / "run.toml", text);
  const Description d = sim::load_description(folder_ / "run.toml");
  try {
    run_sizing(d, SizeOptions{2, false, {}, {}});
    FAIL() << "no error";
  } catch (const sim::OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("size.summary = \""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("is the description of this run"), std::string::npos) << e.what();
  }
  EXPECT_EQ(sim::testing::read_text(folder_ / "run.toml"), text);
  EXPECT_EQ(files(), std::vector<std::string>{"run.toml"});
}

TEST_F(Sizing, PondAreaWithinOnePercentOfABruteForceGrid) {
  const Description d = with_size("pond_area = [30.0, 2400.0]\neft_min_c = 5.3\neft_max_c = 30.0");
  const SizingResult r = size_design(d, thread_evaluator(d, 2, {}), 2);
  ASSERT_TRUE(r.feasible) << r.verdict;
  // The pond keeps its 3:2 shape and its depth.
  EXPECT_NEAR(r.answer.design.pond_length_m / r.answer.design.pond_width_m, 1.5, 1e-12);
  const double grid = grid_minimum(d, 30.0, 2400.0, 440);  // 1 % apart
  EXPECT_NEAR(r.answer.design.x, grid, 0.01 * grid) << r.to_text();
  EXPECT_TRUE(run_here(d, r.answer.design).feasible);
}

TEST_F(Sizing, ARunThatFailsOnAWorkerThreadIsAnError) {
  // A weather file that ends before the run: each design's run fails (the
  // design flow is a constant, so the search reads no file), and the run's
  // message reaches the caller.
  Description d = with_size("circuit_length = [30.0, 300.0]\neft_min_c = 5.0\neft_max_c = 30.0");
  d.simulation.stop_h = 100.0;
  d.simulation.step_count = 100;
  try {
    size_design(d, thread_evaluator(d, 2, {}), 2);
    FAIL() << "no error";
  } catch (const pond::sim::InputError& e) {
    EXPECT_NE(std::string(e.what()).find("weather_3days.csv"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace pond::sizing
