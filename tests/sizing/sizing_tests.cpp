// pondsim size: the bracketing search on the EFT margin, first against
// stand-in margins whose zero is known, then against a brute-force grid of
// real runs of the component on the three-day test case.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "simulator/output_set.h"
#include "simulator/plausibility.h"

#include "simulator/csv_table.h"
#include "simulator/example.h"
#include "sizing/sizing.h"
#include <toml++/toml.h>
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
  // A description of the examples folder with an answer's fragment pasted in:
  // each of its keys set in its section, the rest as it was.
  static std::string pasted_into(const std::string& description, const std::string& fragment) {
    toml::table whole = toml::parse(description);
    const toml::table keys = toml::parse(fragment);
    for (const auto& [section, table] : keys)
      for (const auto& [key, value] : *table.as_table())
        whole[section].as_table()->insert_or_assign(key, value);
    std::ostringstream out;
    out << whole;
    return out.str();
  }
  // A plain run of a description of the examples folder, as `pondsim run`
  // runs it (its warm-up included), without its files.
  sim::Summary plain_run(const std::string& text, const std::string& name) const {
    const Description d = sim::parse_description(text, name, sim::examples_folder() / "pondsim", folder_);
    auto unit = sim::open_component(d, {});
    sim::RunOptions options;
    options.write_files = false;
    return sim::run_simulation(d, *unit, options).summary;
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
    EXPECT_LE(r.year_runs, 40);                   // one year a design: max_year_runs, 40 designs at most
    EXPECT_EQ(r.candidates.size(), unit.asked.size());
  }
}

TEST_F(Sizing, WholeCircuitsGiveTheFewestThatMeetTheLimits) {
  // 150 m circuits (from [pond]); 1000 m are needed: 7 circuits.
  const Description d = with_size("circuit_count = [1, 40]\neft_min_c = 4.0\neft_max_c = 30.0\n"
                                  "min_reynolds = 0\nmax_pressure_drop_kpa = 0");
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
                                  "eft_min_c = 4.0\neft_max_c = 30.0\nmax_pressure_drop_kpa = 5.0\nmin_reynolds = 0");
  const DesignSpace space = design_space(d, 1800.0);
  ASSERT_FALSE(space.empty());
  for (double x : {250.0, 600.0, 1200.0, 1700.0}) {
    const std::optional<Design> g = space.at_or_above(x);
    ASSERT_TRUE(g) << x;
    // x, its circuits rounded up to whole decimetres.
    EXPECT_GE(g->coil_length_m(), x * (1.0 - 1e-12)) << x;
    EXPECT_LT(g->coil_length_m(), x + 0.1 * g->circuit_count) << x;
    EXPECT_NEAR(g->circuit_length_m * 10.0, std::round(g->circuit_length_m * 10.0), 1e-9) << x;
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
                                  "eft_min_c = 4.0\neft_max_c = 30.0\nmax_pressure_drop_kpa = 0");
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

// After every round the bracket is (the largest failing design below the
// smallest feasible one, the smallest feasible one): each round's designs lie
// strictly inside the bracket the rounds before left, and the result's
// bracket is the final one. The budget counts each design's warm-up years with
// its counted ones. Cases: margins of several shapes, with and without a
// warm-up.
TEST_F(Sizing, EachRoundSearchesInsideTheBracketAndTheBudgetCountsTheWarmUp) {
  struct Case {
    double root, power;
    int warmup_years, max_year_runs;
  } cases[] = {{333.0, 1.0, 0, 40}, {333.0, 3.0, 0, 40}, {700.0, 0.5, 2, 30}, {151.0, 1.0, 3, 16}};
  for (const Case& c : cases) {
    const Description d = with_size(fmt::format("circuit_length = [20.0, 400.0]\neft_min_c = 4.0\neft_max_c = 30.0\n"
                                                "tolerance = 0.002\nwarmup_years = {}\nmax_year_runs = {}",
                                                c.warmup_years, c.max_year_runs));
    StandIn unit{c.root, {}, c.power};
    const SizingResult r = size_design(d, unit.evaluator(), 3);
    ASSERT_TRUE(r.feasible) << r.verdict;
    const std::string what = fmt::format("root {}, power {}, warm-up {}\n{}", c.root, c.power, c.warmup_years,
                                         r.to_text());
    const int per_design = 1 + c.warmup_years;
    EXPECT_LE(static_cast<int>(r.candidates.size()) * per_design, c.max_year_runs) << what;
    EXPECT_EQ(r.year_runs, static_cast<int>(r.candidates.size()) * per_design) << what;
    double lo = 0.0, hi = INFINITY;
    int round = 0;
    auto close_round = [&](int up_to) {
      for (const Evaluation& e : r.candidates)
        if (e.round <= up_to && e.feasible) hi = std::min(hi, e.design.x);
      for (const Evaluation& e : r.candidates)
        if (e.round <= up_to && !e.feasible && e.design.x < hi) lo = std::max(lo, e.design.x);
    };
    for (const Evaluation& e : r.candidates) {
      if (e.round != round) {
        close_round(round);
        round = e.round;
      }
      if (e.round > 0) {
        EXPECT_GT(e.design.x, lo) << "round " << e.round << ": " << what;
        EXPECT_LT(e.design.x, hi) << "round " << e.round << ": " << what;
      }
    }
    close_round(round);
    EXPECT_EQ(r.answer.design.x, hi) << what;
    EXPECT_EQ(r.bracket_low, lo) << what;
    EXPECT_EQ(r.bracket_high, hi) << what;
  }
}

// The design at or above a coil length x has whole decimetres a circuit,
// rounded up: never less pipe than x (a design that meets the limits at x
// still does), less than a decimetre a circuit more.
TEST_F(Sizing, CircuitLengthsAreRoundedUpToWholeDecimetres) {
  const Description d = with_size("circuit_length = [30.0, 300.0]\neft_min_c = 5.0\neft_max_c = 30.0");
  const DesignSpace space = design_space(d, 1800.0);
  for (double per_circuit : {77.72, 77.77, 100.01, 63.349, 150.0, 299.95}) {
    const double x = 4 * per_circuit;
    const Design g = *space.at_or_above(x);
    EXPECT_GE(g.coil_length_m(), x * (1.0 - 1e-12)) << per_circuit;
    EXPECT_LT(g.circuit_length_m - per_circuit, 0.1) << per_circuit;
    EXPECT_NEAR(g.circuit_length_m * 10.0, std::round(g.circuit_length_m * 10.0), 1e-9) << per_circuit;
  }
}

// The largest design of bounds whose circuit counts reach the same coil
// length is the one of fewer circuits (its faster flow, the fewer headers).
TEST_F(Sizing, TheLargestDesignOfATieHasTheFewerCircuits) {
  DesignSpace space;
  space.base.circuit_length_m = 100.0;
  space.segments = {{2, 200.0, 800.0}, {4, 400.0, 800.0}, {3, 300.0, 600.0}};
  EXPECT_EQ(space.largest().circuit_count, 2);
  EXPECT_EQ(space.largest().circuit_length_m, 400.0);
  space.segments = {{4, 400.0, 800.0}, {2, 200.0, 800.0}};
  EXPECT_EQ(space.largest().circuit_count, 2);
}

// A design is feasible when its EFT stays within both limits and, in modes
// 2 and 3, its coldest liquid above its freezing point: a design that fails
// on the freezing margin alone fails, with that side binding.
TEST_F(Sizing, FeasibilityTakesTheLiquidsFreezingMarginWithTheEft) {
  struct Case {
    double eft_min_c, eft_max_c, coldest_liquid_c;
    bool feasible;
    const char* binding;
  } cases[] = {
      {-1.5, 28.0, -5.0, true, "eft_min"},      // 0.5 K above eft_min, 7.8 K above freezing
      {-1.5, 28.0, -13.0, false, "freezing"},   // the EFT holds, the liquid freezes
      {-1.5, 28.0, -12.75, true, "freezing"},   // the liquid just above -12.79 degC: feasible, the nearer limit
      {-2.2, 28.0, -5.0, false, "eft_min"},
      {-1.0, 35.5, -5.0, false, "eft_max"},
  };
  sim::SizeSettings limits;
  limits.eft_min_c = -2.0;
  limits.eft_max_c = 35.0;
  for (const Case& c : cases) {
    sim::Summary s;
    s.outlet_c.min = c.eft_min_c;
    s.outlet_c.max = c.eft_max_c;
    s.freezing_checked = true;
    s.liquid_freezing_point_c = -12.79;  // 30 % propylene glycol
    s.coil_liquid_lowest_c = c.coldest_liquid_c;
    const Evaluation e = evaluation_of(Design{}, s, limits);
    EXPECT_EQ(e.feasible, c.feasible) << c.eft_min_c << " " << c.coldest_liquid_c;
    EXPECT_EQ(e.binding, c.binding) << c.eft_min_c << " " << c.coldest_liquid_c;
  }
}

// A year of a run is the steps that end after its start and at or before its
// end: the step ending at hour 8760 is the first year's last, the one ending
// at 8761 the second's first, so judge = "last_year" judges the last year's
// own steps and no step of the year before.
TEST_F(Sizing, TheYearsOfARunEndAtTheirLastStep) {
  const Description d = with_size("circuit_length = [30.0, 300.0]\neft_min_c = 5.0\neft_max_c = 30.0");
  sim::SummaryAccumulator sum(d);
  struct Step {
    double time_h, eft_c;
  } steps[] = {{8759.0, 6.0}, {8760.0, 4.0}, {8761.0, 5.5}, {17520.0, 5.2}, {17521.0, 3.0}};
  for (const Step& st : steps) {
    sim::StepRecord r;
    r.time_h = st.time_h;
    r.step_h = 1.0;
    r.outputs[sim::Output::OUTLET_TEMPERATURE] = st.eft_c;
    sum.add(r);
  }
  const sim::Summary s = sum.summary();
  ASSERT_EQ(s.yearly_eft.size(), 3u);
  EXPECT_EQ(s.yearly_eft[0].min_c, 4.0);
  EXPECT_EQ(s.yearly_eft[0].min_time_h, 8760.0);
  EXPECT_EQ(s.yearly_eft[1].min_c, 5.2);
  EXPECT_EQ(s.yearly_eft[1].min_time_h, 17520.0);
  EXPECT_EQ(s.yearly_eft[2].min_c, 3.0);
  sim::SizeSettings limits = *d.size;
  limits.last_year_only = true;
  sim::Summary two = s;
  two.yearly_eft.pop_back();  // a run of two years: its last year meets 5 degC
  const Evaluation e = evaluation_of(Design{}, two, limits);
  EXPECT_TRUE(e.feasible) << e.eft_min_c;
  EXPECT_EQ(e.eft_min_time_h, 17520.0);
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

// The answer's files are the search's own run of it, written once the search
// has ended: the results, the summary and the report are the same bits as a
// plain run of the description with the answer pasted in (and, for the
// report, the same sizing section), in each mode (the reference run without
// flow of modes 2 and 3 made for the answer alone), after a plain length
// search and after a circuit search alike.
TEST_F(Sizing, TheAnswersFilesAreThoseOfAPlainRunOfThePastedAnswer) {
  const struct {
    int mode;
    const char* keys;  // of [pond], besides the mode
    const char* size;
  } cases[] = {
      {1, "", "circuit_length = [30.0, 300.0]"},
      {2, "site_elevation = 200.0\n", "circuit_length = [30.0, 300.0]"},
      {3, "site_elevation = 200.0\nsite_latitude = 45.0\n",
       "circuit_count = [1, 6]\ncircuit_length = [30.0, 300.0]\npipes = [25, 32]\nmax_pressure_drop_kpa = 60\n"
          "min_reynolds = 3000"},
  };
  for (const auto& c : cases) {
    const std::string text = edited(base_text(), "[pond]\n", fmt::format("[pond]\nmode = {}\n{}", c.mode, c.keys)) +
                             fmt::format("\n[size]\nyears = 1\n{}\neft_min_c = 5.0\neft_max_c = 30.0\n", c.size);
    const std::filesystem::path sized = folder_ / fmt::format("sized{}", c.mode);
    const Description d = sim::parse_description(text, "case.toml", sim::testing::DATA_DIR, sized);
    const SizeOutcome out = run_sizing(d, SizeOptions{2, true, {}, {}});
    ASSERT_TRUE(out.result.feasible && out.confirmation) << c.mode << ": " << out.result.verdict;
    ASSERT_FALSE(out.confirmation->report.empty()) << c.mode;
    EXPECT_TRUE(out.result.answer.run) << c.mode << ": the answer's files come from the search's own run";

    // The plain run: the pasted answer, its report given the sizing section
    // that the answer's report shows.
    const std::filesystem::path plain = folder_ / fmt::format("plain{}", c.mode);
    const Description pasted =
        sim::parse_description(pasted_into(text, out.result.pond_fragment), "case.toml", sim::testing::DATA_DIR, plain);
    auto unit = sim::open_component(pasted, {});
    sim::RunOptions options;
    options.open_unit = [](const Description& reference) { return sim::open_component(reference, {}); };
    options.reference_beside = true;
    nlohmann::ordered_json sizing = nlohmann::ordered_json::parse(sim::testing::read_text(out.json));
    sizing.erase("confirmation");
    options.sizing = sizing;
    const sim::RunOutcome run = sim::run_simulation(pasted, *unit, options);

    EXPECT_EQ(sim::testing::read_text(out.confirmation->results), sim::testing::read_text(run.results)) << c.mode;
    EXPECT_EQ(sim::testing::read_text(out.confirmation->report), sim::testing::read_text(run.report)) << c.mode;
    nlohmann::ordered_json sized_summary = nlohmann::ordered_json::parse(sim::testing::read_text(out.confirmation->summary_json));
    nlohmann::ordered_json plain_summary = nlohmann::ordered_json::parse(sim::testing::read_text(run.summary_json));
    for (auto* j : {&sized_summary, &plain_summary}) j->erase("results");
    EXPECT_EQ(sized_summary.dump(), plain_summary.dump()) << c.mode;
    // Modes 2 and 3: the reference run without flow, made for the answer's files.
    EXPECT_EQ(c.mode >= 2, sized_summary.contains("ice") && sized_summary.at("ice").contains("without_coil")) << c.mode;
  }
}

// The circuit search on the three-day case: circuit counts and two pipes
// weighed with the circuit length. The answer is the arrangement of least
// pipe that meets every limit, its design hour turbulent and within the
// pump limit; every other arrangement is either ruled out by its hydraulics
// or fails at the answer's pipe (a plain run of it there says so); and the
// whole answer, its path included, is the same bits on 1, 2 and 4 threads.
TEST_F(Sizing, TheCircuitSearchFindsTheLeastPipeAndTheSameAnswerOnAnyThreads) {
  const Description d = with_size("circuit_count = [1, 6]\ncircuit_length = [30.0, 300.0]\npipes = [25, 32]\n"
                                  "eft_min_c = 5.0\neft_max_c = 30.0\nmax_pressure_drop_kpa = 60\nmin_reynolds = 3000");
  std::vector<std::string> answers, results;
  std::optional<SizeOutcome> first;
  for (int jobs : {1, 2, 4}) {
    const SizeOutcome out = run_sizing(d, SizeOptions{jobs, false, {}, {}});
    nlohmann::ordered_json j = out.result.to_json();
    j.erase("seconds");
    j.erase("jobs");
    answers.push_back(j.dump());
    // The answer's results, written from its run on one of the search's threads.
    results.push_back(out.confirmation ? sim::testing::read_text(out.confirmation->results) : std::string());
    if (!first) first = out;
  }
  EXPECT_EQ(answers[1], answers[0]) << "2 threads";
  EXPECT_EQ(answers[2], answers[0]) << "4 threads";
  EXPECT_FALSE(results[0].empty());
  EXPECT_EQ(results[1], results[0]) << "2 threads";
  EXPECT_EQ(results[2], results[0]) << "4 threads";
  const SizingResult& r = first->result;
  ASSERT_TRUE(r.feasible) << r.to_text();
  ASSERT_EQ(r.alternatives.size(), 12u) << r.to_text();
  EXPECT_TRUE(first->confirmed);
  const Evaluation& a = r.answer;
  EXPECT_GE(a.reynolds, 3000.0) << r.to_text();
  EXPECT_LE(a.pressure_drop_kpa, 60.0) << r.to_text();
  EXPECT_GT(a.design_hour.flow_kg_h, 0.0);
  int ruled_out = 0, beaten = 0;
  for (const Alternative& alt : r.alternatives) {
    const bool is_answer = alt.circuit_count == a.design.circuit_count &&
                           alt.pipe_outer_diameter_m == a.design.pipe_outer_diameter_m;
    if (is_answer) {
      EXPECT_TRUE(alt.feasible && alt.why_not.empty()) << alt.why_not;
      continue;
    }
    EXPECT_FALSE(alt.why_not.empty()) << alt.circuit_count << " circuits";
    if (!alt.simulated) {
      ++ruled_out;
      continue;
    }
    // Simulated and not the answer: at the answer's pipe it fails a limit.
    Design g = a.design;
    g.circuit_count = alt.circuit_count;
    g.circuit_length_m = a.design.coil_length_m() / alt.circuit_count;
    g.pipe_outer_diameter_m = alt.pipe_outer_diameter_m;
    g.pipe_wall_thickness_m = alt.pipe_wall_thickness_m;
    const Evaluation e = run_here(d, g);
    const bool hydraulics_fail = e.reynolds < 3000.0 || e.pressure_drop_kpa > 60.0;
    EXPECT_TRUE(!e.feasible || hydraulics_fail) << alt.circuit_count << " circuits of " << g.circuit_length_m
                                                << " m, " << alt.pipe_outer_diameter_m << " m pipe: " << alt.why_not;
    ++beaten;
  }
  EXPECT_GT(ruled_out, 0) << r.to_text();
  EXPECT_GT(beaten, 0) << r.to_text();
  // The fragment carries the arrangement: pasted, it gives the answer's parameters.
  EXPECT_NE(r.pond_fragment.find(fmt::format("circuit_count = {}\n", a.design.circuit_count)), std::string::npos);
  EXPECT_NE(r.pond_fragment.find(fmt::format("pipe_outer_diameter = {}\n", a.design.pipe_outer_diameter_m)),
            std::string::npos)
      << r.pond_fragment;
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(answers[0]);
  EXPECT_EQ(j.at("alternatives").size(), 12u);
  EXPECT_TRUE(j.at("answer").at("design_hour").contains("circuit_reynolds_number"));
}


// A laminar answer of a circuit search quotes, for each change toward
// turbulent flow, the arrangements that differ from it in that one respect
// (and in the direction that raises Re) with what the search found of them;
// a change the search did not weigh says so; a turbulent answer quotes none.
TEST(LaminarRemedies, EachChangeQuotesTheArrangementsThatDifferInItAlone) {
  auto arrangement = [](int n, double pipe_mm, double conc, bool simulated, double coil_m, double re,
                        const std::string& why_not) {
    Alternative a;
    a.circuit_count = n;
    a.pipe_outer_diameter_m = pipe_mm / 1000.0;
    a.concentration = conc;
    a.simulated = simulated;
    a.feasible = simulated && why_not.empty();
    a.why_not = why_not;
    a.answer.design.circuit_count = n;
    a.answer.design.circuit_length_m = coil_m / n;
    a.answer.reynolds = re;
    return a;
  };
  Evaluation answer;
  answer.design.circuit_count = 4;
  answer.design.circuit_length_m = 100.0;
  answer.design.pipe_outer_diameter_m = 0.032;
  answer.design.concentration = 30.0;
  answer.laminar_share = 0.9;
  const std::vector<Alternative> alternatives = {
      arrangement(4, 32, 30, true, 400.0, 700.0, ""),                        // the answer itself
      arrangement(2, 32, 30, true, 300.0, 1450.0, "laminar at its design hour"),
      arrangement(1, 32, 30, false, 0.0, 0.0, "above max_pressure_drop_kpa at any length"),
      arrangement(4, 25, 30, true, 500.0, 900.0, "fails the EFT limits at 400 m"),
      arrangement(4, 40, 30, true, 380.0, 560.0, "laminar"),                 // a larger pipe: slower flow
      arrangement(2, 25, 20, true, 250.0, 4000.0, ""),                       // differs in all three
  };
  const std::vector<std::string> r = laminar_remedies(answer, alternatives);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "fewer circuits: 2 circuits of 32 mm at 30 %: Re 1450 at its design hour, 300.0 m of pipe (-25 %), "
                  "laminar at its design hour; 1 circuit of 32 mm at 30 %: not simulated (above max_pressure_drop_kpa "
                  "at any length)");
  EXPECT_EQ(r[1], "a lower concentration: not weighed (no lower concentration in [size] concentrations)");
  EXPECT_EQ(r[2], "a smaller pipe: 4 circuits of 25 mm at 30 %: Re 900 at its design hour, 500.0 m of pipe (+25 %), "
                  "fails the EFT limits at 400 m");
  Evaluation turbulent = answer;
  turbulent.laminar_share = sim::LAMINAR_SHARE_WARNING / 2.0;
  EXPECT_TRUE(laminar_remedies(turbulent, alternatives).empty());
  EXPECT_TRUE(laminar_remedies(answer, {}).empty());
}
// A run whose coil runs laminar while it takes heat warns, naming the share,
// the Reynolds number at the coldest liquid and what would make it turbulent;
// the step's hydraulics at the lowest EFT are those of its own flow and
// liquid. Eight circuits of water at 1800 kg/h run at Re about 1900, two at
// about 7800.
TEST_F(Sizing, ALaminarCoilIsWarnedOfWithItsShareItsReynoldsNumberAndTheRemedies) {
  for (int circuits : {8, 2}) {
    const Description d = parse(edited(base_text(), "circuit_count = 4\n", fmt::format("circuit_count = {}\n", circuits)));
    auto unit = sim::open_component(d);
    sim::RunOptions options;
    options.write_files = false;
    const sim::Summary s = sim::run_simulation(d, *unit, options).summary;
    ASSERT_GT(s.extracting_h, 0.0);
    std::string laminar;
    for (const std::string& w : s.warnings())
      if (w.find("laminar") != std::string::npos) laminar = w;
    const sim::HourHydraulics& at_min = s.at_eft_min;
    EXPECT_EQ(at_min.time_h, s.outlet_min_time_h);
    EXPECT_NEAR(at_min.circuit.reynolds, sim::circuit_hydraulics(sim::coil_hydraulics(d.pond.parameters, d.pond.liquid, d.pond.layout.mode, 0.0, 0.5),
                                                                 at_min.flow_kg_h, at_min.liquid_c).reynolds,
                1e-9 * at_min.circuit.reynolds);
    if (circuits == 8) {
      EXPECT_EQ(s.laminar_share(), 1.0);
      EXPECT_LT(at_min.circuit.reynolds, 2300.0);
      EXPECT_NE(laminar.find("in 100 % of the 72 h it took heat"), std::string::npos) << laminar;
      EXPECT_NE(laminar.find(fmt::format("Re {:.0f} at the coldest liquid", s.at_coldest_liquid.circuit.reynolds)),
                std::string::npos)
          << laminar;
      // Re grows as 1 / circuits: at most 8 x Re / 3000 circuits reach 3000.
      const double most = std::floor(8.0 * s.at_coldest_liquid.circuit.reynolds / 3000.0);
      EXPECT_NE(laminar.find(fmt::format("fewer circuits ({:g} or fewer of the 8", most)), std::string::npos) << laminar;
      EXPECT_NE(laminar.find("a smaller pipe"), std::string::npos) << laminar;
    } else {
      EXPECT_EQ(s.laminar_share(), 0.0);
      EXPECT_GT(at_min.circuit.reynolds, 3000.0);
      EXPECT_EQ(laminar, "");
    }
  }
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

// Two variables: the coil sized for each of a list of pond areas, the
// feasible frontier. Each point is the answer the one-variable search gives
// for that pond, confirmed by a run of its own; the three days of heating
// need less pipe from a larger pond; the answer's run and pasted keys are
// those of the smallest pond served. An area no coil within the bounds
// serves is a point that says so.
TEST_F(Sizing, FrontierOfCoilLengthAgainstPondArea) {
  const Description d = with_size("circuit_length = [20.0, 300.0]\npond_areas = [8, 300, 600, 1200]\n"
                                  "eft_min_c = 5.0\neft_max_c = 30.0");
  ASSERT_EQ(d.size->pond_areas_m2, (std::vector<double>{8.0, 300.0, 600.0, 1200.0}));
  const SizeOutcome out = run_sizing(d, SizeOptions{2, false, {}, {}});
  const std::vector<FrontierPoint>& f = out.result.frontier;
  ASSERT_EQ(f.size(), 4u) << out.result.to_text();
  EXPECT_FALSE(f[0].feasible) << f[0].verdict;
  EXPECT_NE(f[0].verdict.find("No design within the bounds meets the limits"), std::string::npos) << f[0].verdict;
  for (std::size_t i = 1; i < f.size(); ++i) {
    ASSERT_TRUE(f[i].feasible) << f[i].pond_area_m2 << ": " << f[i].verdict;
    EXPECT_TRUE(f[i].confirmed) << f[i].pond_area_m2;
    // A real run of the answer: it repeats the search's own run to the bit.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(f[i].confirmed_eft_min_c), std::bit_cast<std::uint64_t>(f[i].answer.eft_min_c))
        << f[i].pond_area_m2;
    EXPECT_NEAR(f[i].answer.design.pond_area_m2(), f[i].pond_area_m2, 1e-9 * f[i].pond_area_m2);
    const SizingResult one = size_design(with_pond_area(d, f[i].pond_area_m2),
                                         thread_evaluator(with_pond_area(d, f[i].pond_area_m2), 2, {}), 2);
    EXPECT_EQ(one.answer.design.x, f[i].answer.design.x) << f[i].pond_area_m2;
    if (i > 1) {
      EXPECT_LT(f[i].answer.design.x, f[i - 1].answer.design.x) << "more pond, less pipe";
    }
  }
  ASSERT_TRUE(out.result.feasible);
  EXPECT_EQ(out.result.answer.design.x, f[1].answer.design.x);
  EXPECT_NE(out.result.pond_fragment.find("pond_length = "), std::string::npos) << out.result.pond_fragment;
  ASSERT_TRUE(out.confirmation);
  EXPECT_TRUE(out.confirmed);
  EXPECT_NEAR(out.confirmation->summary.design_flow_kg_h, 1800.0, 1e-9);
  const nlohmann::ordered_json j = out.result.to_json();
  ASSERT_EQ(j.at("frontier").size(), 4u);
  EXPECT_EQ(j.at("frontier")[2].at("pond_area_m2"), 600.0);
  for (const char* bad : {"pond_areas = [300, 200]\ncircuit_length = [20.0, 300.0]",
                          "pond_areas = [300]\ncircuit_count = 4"}) {
    try {
      with_size(std::string(bad) + "\neft_min_c = 5.0\neft_max_c = 30.0");
      ADD_FAILURE() << bad;
    } catch (const sim::DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find("size.pond_areas"), std::string::npos) << e.what();
    }
  }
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

// Several counted years: each design's yearly EFT extremes and their trend
// (least squares, K/year), and with judge = "last_year" the limits judged on
// the last year alone: a pond that starts too cold and settles within the
// limits meets them.
TEST_F(Sizing, SeveralYearsGiveTheTrendAndTheLastYearCanBeJudgedAlone) {
  EXPECT_DOUBLE_EQ(sim::yearly_trend({-3.0, -2.5, -2.0, -1.5}), 0.5);
  EXPECT_DOUBLE_EQ(sim::yearly_trend({1.0, 3.0, 2.0}), 0.5);
  EXPECT_EQ(sim::yearly_trend({4.0}), 0.0);
  sim::Summary s;
  s.outlet_c.min = -3.1;
  s.outlet_min_time_h = 700.0;
  s.outlet_c.max = 29.0;
  s.outlet_max_time_h = 13900.0;
  s.yearly_eft = {{-3.1, 700.0, 28.0, 4800.0, {}, {}},
                  {-2.4, 9400.0, 29.0, 13900.0, {}, {}},
                  {-1.9, 18100.0, 28.5, 22300.0, {}, {}}};
  const Design g{400.0, 4, 100.0, 30.0, 20.0};
  for (bool last : {false, true}) {
    Description d = with_size("circuit_length = [20.0, 400.0]\neft_min_c = -2.0\neft_max_c = 30.0");
    d.size->last_year_only = last;
    const Evaluation e = evaluation_of(g, s, *d.size);
    EXPECT_NEAR(e.eft_min_trend_k_per_year, 0.6, 1e-12);
    EXPECT_NEAR(e.eft_max_trend_k_per_year, 0.25, 1e-12);
    EXPECT_EQ(e.feasible, last) << "judged on " << (last ? "the last year" : "every year");
    EXPECT_NEAR(e.margin_k, last ? 0.1 : -1.1, 1e-12);
    EXPECT_EQ(e.eft_min_time_h, last ? 18100.0 : 700.0);
  }
  try {
    with_size("circuit_length = [20.0, 400.0]\neft_min_c = -2.0\neft_max_c = 30.0\njudge = \"last\"");
    ADD_FAILURE() << "no error";
  } catch (const sim::DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("size.judge must be \"every_year\""), std::string::npos) << e.what();
  }
}

// A request whose largest design's liquid would freeze cannot be answered by
// more pipe within the bounds: an error that carries the run's message (the
// hour, the temperature and the concentration needed). A freezing limit that
// binds only below the answer is a limit like the EFT's.
TEST_F(Sizing, LiquidThatFreezesInTheLargestDesignIsAnError) {
  const Description d = with_size("circuit_length = [20.0, 400.0]\neft_min_c = 4.0\neft_max_c = 30.0");
  for (const double freezes_below : {1e9, 300.0}) {
    const Evaluator evaluate = [&](const std::vector<Design>& designs) {
      std::vector<Evaluation> out;
      for (const Design& g : designs) {
        Evaluation e;
        e.design = g;
        const double eft_margin = 1.0 - 100.0 / g.x;
        e.freezing_margin_k = g.x / freezes_below - 1.0;  // the liquid freezes below freezes_below m
        e.freezing_error = "the liquid in the coil would freeze: at hour 151 ...";
        e.margin_k = std::min(eft_margin, e.freezing_margin_k);
        e.binding = e.freezing_margin_k < eft_margin ? "freezing" : "eft_min";
        e.feasible = e.margin_k >= 0.0;
        out.push_back(e);
      }
      return out;
    };
    if (freezes_below > 400.0) {
      try {
        size_design(d, evaluate, 2);
        ADD_FAILURE() << "no error";
      } catch (const SizingError& e) {
        EXPECT_NE(std::string(e.what()).find("even the largest design within the bounds, 4 circuits of 400.0 m "
                                             "(1600 m of pipe): the liquid in the coil would freeze: at hour 151"),
                  std::string::npos)
            << e.what();
      }
      continue;
    }
    const SizingResult r = size_design(d, evaluate, 2);
    ASSERT_TRUE(r.feasible) << r.verdict;
    EXPECT_GE(r.answer.design.x, freezes_below);  // above the EFT's 100 m
    EXPECT_LE(r.answer.design.x, freezes_below * 1.01) << r.to_text();
    EXPECT_EQ(r.answer.binding, "freezing");
    EXPECT_NE(r.verdict.find("where the liquid's freezing point binds"), std::string::npos) << r.verdict;
  }
}

// The answer ready to use reads back: its [pond] keys in place of the
// description's give the answer's parameters, and so do the first numbers of
// the deck's PARAMETERS lines, bit for bit, every parameter of the mode.
TEST_F(Sizing, AnswerAsDescriptionKeysAndDeckParametersReadsBack) {
  const Description d = with_size("circuit_length = [30.0, 300.0]\neft_min_c = 5.0\neft_max_c = 30.0");
  Design g = *design_space(d, 1800.0).at_or_above(4 * 77.77);
  EXPECT_EQ(g.circuit_length_m, 77.8);  // whole decimetres, rounded up
  const std::vector<double> expected = sim::unit_parameters(with_design(d, g));
  const std::string fragment = pond_fragment(Variable::coil_length, g);
  const std::string text = edited(edited(base_text(), "circuit_count = 4\n", ""), "circuit_length = 150.0\n",
                                  fragment.substr(std::string("[pond]\n").size()));
  EXPECT_EQ(sim::unit_parameters(parse(text)), expected) << fragment;
  const std::vector<std::string> lines = deck_parameter_lines(d, g);
  ASSERT_EQ(lines.size(), expected.size() + 1);
  EXPECT_EQ(lines[0], fmt::format("PARAMETERS {}", expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::istringstream in(lines[i + 1]);
    double value = 0.0;
    std::string bang;
    int number = 0;
    in >> value >> bang >> number;
    EXPECT_EQ(value, expected[i]) << lines[i + 1];
    EXPECT_EQ(bang, "!");
    EXPECT_EQ(number, static_cast<int>(i) + 1);
  }
}

#if POND_WEATHER_AVAILABLE
// Whole years after a warm-up year, as pondsim size sizes the ice-cover
// example (mode 2, Chicago) and the same pond under Minneapolis's weather (its defaults: one
// warm-up year, one counted year, tolerance 1 %, 40 simulated years at most):
// the search closes its bracket within its budget, the answer's own run keeps
// every step within the limits, and coils 1 % and 3 % shorter fail, so the
// answer is within 1 % of the shortest coil that meets the limits (that of
// any grid 1 % apart, the EFT margin rising with the coil).
TEST_F(Sizing, IceCoverExampleAndMinneapolisWithAWarmUpYearWithinOnePercentAndConfirmed) {
  for (const char* weather : {"USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw",
                              "USA_MN_Minneapolis-St.Paul.Intl.AP.726580_TMY3.epw"}) {
    std::string text(sim::testing::ice_cover_example_text());
    text = edited(text, "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw", weather);
    // The laminar coil of the mode-2 example as a what-if.
    text = edited(text, "[size]\n", "[size]\nmin_reynolds = 0\n");
    const Description d =
        sim::parse_description(text, "ice_cover_mode2.toml", sim::examples_folder() / "pondsim", folder_);
    ASSERT_EQ(d.size->warmup_years, 1);
    const SizeOutcome out = run_sizing(d, SizeOptions{2, false, {}, {}});
    ASSERT_TRUE(out.result.feasible) << out.result.verdict;
    EXPECT_TRUE(out.result.bracket_closed) << out.result.to_text();
    EXPECT_LE(out.result.year_runs, d.size->max_year_runs);
    ASSERT_TRUE(out.confirmation);
    EXPECT_TRUE(out.confirmed) << weather;
    EXPECT_EQ(out.confirmation->summary.steps, 8760);  // the counted year
    // The answer as pasted: its fragment's keys in the description, run as
    // `pondsim run` runs it, keeps every hour within the limits (the
    // fragment carries the warm-up the answer was judged after); the same
    // fragment with circuits 1 % and 3 % shorter does not. Plain runs, not
    // the search's own: a search whose designs ran another warm-up than the
    // one it reports answers a coil that these runs judge otherwise.
    const Design answer = out.result.answer.design;
    const std::string fragment = out.result.pond_fragment;
    const std::string length_key = fmt::format("circuit_length = {}\n", answer.circuit_length_m);
    ASSERT_NE(fragment.find("warmup_years = 1\n"), std::string::npos) << fragment;
    ASSERT_NE(fragment.find(length_key), std::string::npos) << fragment;
    const sim::Summary pasted = plain_run(pasted_into(text, fragment), "ice_cover_mode2.toml");
    EXPECT_EQ(pasted.steps, 8760) << fragment;
    EXPECT_EQ(pasted.eft_below_min_h + pasted.eft_above_max_h, 0.0) << weather << "\n" << fragment;
    EXPECT_GE(pasted.outlet_c.min, d.size->eft_min_c) << weather;
    for (double shorter : {0.99, 0.97}) {
      const std::string edited_fragment =
          edited(fragment, length_key, fmt::format("circuit_length = {}\n", answer.circuit_length_m * shorter));
      const sim::Summary s = plain_run(pasted_into(text, edited_fragment), "ice_cover_mode2.toml");
      EXPECT_GT(s.eft_below_min_h, 0.0) << weather << ": " << shorter << " of the answer meets the limits too\n"
                                        << out.result.to_text();
    }
  }
}
#endif

}  // namespace
}  // namespace pond::sizing
