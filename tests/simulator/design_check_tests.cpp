// The description judged across its keys before any step (check_design): the
// impossible is an error naming the parameters and where they are set, the
// implausible a warning, and the same warnings name the likely causes when a
// step's outputs are no longer finite.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "simulator/example.h"
#include "simulator/plausibility.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using DesignCheck = ScratchFolder;

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST_F(DesignCheck, TheImpossibleIsAnErrorNamingEveryParameterInvolved) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits;
    double flow_kg_h;
    std::vector<const char*> message;
  };
  const Case cases[] = {
      {"a pipe wider than the water is deep", {{"pond_depth = 2.5", "pond_depth = 0.001"}}, 1800.0,
       {"the coil's pipe, 0.032 m across (parameter 11), does not fit in water 0.001 m deep",
        "case.toml:20: parameter 11 (PIPE_OUTER_DIAMETER) = 0.032 m",
        "case.toml:15: parameter 6 (POND_DEPTH) = 0.001 m"}},
      {"a coil larger than its pond",
       {{"pond_length = 30.0", "pond_length = 1.0"}, {"pond_width = 20.0", "pond_width = 1.0"},
        {"pond_depth = 2.5", "pond_depth = 0.1"}},
       1800.0,
       {"the coil's pipes take 0.4825 m3", "more than the 0.1 m3 of the pond",
        "case.toml:18: parameter 9 (CIRCUIT_COUNT) = 4\n", "parameter 10 (CIRCUIT_LENGTH) = 150 m"}},
      {"a pond of no finite volume", {{"pond_length = 30.0", "pond_length = 1e308"}}, 1800.0,
       {"the pond's volume (parameters 4 x 5 x 6) is inf m3",
        "case.toml:13: parameter 4 (POND_LENGTH) = 1e+308 m"}},
      {"a coil of no finite length", {{"circuit_count = 4", "circuit_count = 1e308"}}, 1800.0,
       {"has no finite length, surface or volume", "parameter 9 (CIRCUIT_COUNT) = 1e+308"}},
      // 1e6 kg/h through four 26 mm circuits: 128 m/s.
      {"a velocity beyond any loop", {}, 1e6,
       {"the flow of 1000000 kg/h at most (case.toml:35: loop.mass_flow_rate, input 9) through 4 "
        "circuits gives a mean velocity of 128",
        "parameter 13 (PIPE_WALL_THICKNESS) = 0.0029 m"}},
      // 2.6 m/s, within design velocities, but through 2 km of 26 mm pipe.
      {"a pressure drop beyond any pipe", {{"circuit_length = 150.0", "circuit_length = 2000.0"}},
       20000.0, {"a pressure drop of 5416 kPa in each circuit (at 2.58 m/s)", "beyond the 2500 kPa of the highest pressure class"}},
  };
  for (const Case& c : cases) {
    std::string text = base_text();
    for (const auto& [from, to] : c.edits) text = edited(text, from, to);
    try {
      check_design(parse(text), c.flow_kg_h);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DescriptionError& e) {
      for (const char* part : c.message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
            << c.name << ": " << e.what() << "\n  should contain: " << part;
    }
  }
}

TEST_F(DesignCheck, TheImplausibleIsAWarningTheFarthestOutsideFirst) {
  EXPECT_EQ(joined(check_design(parse(base_text()), 1800.0)), "");
  // Neither bundled example gives one.
  EXPECT_EQ(joined(check_design(bundled_example(folder_), 1800.0)), "");
  EXPECT_EQ(joined(check_design(example_description("open_water_mode1.toml", folder_), 1800.0)), "");

  const auto w = check_design(
      parse(edited(edited(base_text(), "circuit_length = 150.0", "circuit_length = 2.0"),
                   "ground_conductivity = 1.5", "ground_conductivity = 20")),
      30000.0);
  ASSERT_EQ(w.size(), 4u) << joined(w);
  // 2 m against 5 m is 2.5 times outside, 20 against 10 W/(m K) twice.
  EXPECT_NE(w[0].find("case.toml:19: parameter 10 (CIRCUIT_LENGTH) = 2 m is outside the plausible "
                      "5 to 2000 m"),
            std::string::npos) << joined(w);
  EXPECT_NE(w[1].find("parameter 16 (GROUND_CONDUCTIVITY) = 20 W/(m K) is outside the plausible 0 "
                      "to 10 W/(m K)"),
            std::string::npos) << joined(w);
  EXPECT_NE(w[2].find("gives a mean velocity of 3.86 m/s, above the 3 m/s"), std::string::npos)
      << joined(w);
  EXPECT_NE(w[3].find("parameter 10 (CIRCUIT_LENGTH) = 2 m is shorter than the pond is deep "
                      "(case.toml:15: parameter 6 (POND_DEPTH) = 2.5 m)"),
            std::string::npos) << joined(w);
  // The building's conductance, where it is written.
  EXPECT_NE(joined(check_design(parse(edited(base_text(), "conductance_w_k = 250.0",
                                             "conductance_w_k = 1e12")),
                                1800.0))
                .find("case.toml:38: loop.building.conductance_w_k = 1000000000000 W/K is outside"),
            std::string::npos);
}

// A parameter typed in TRNSYS's usual unit is named first, where it is set,
// with the factor: the unit's own judgement (component/unit_mistakes.h).
TEST_F(DesignCheck, AParameterInTrnsyssUsualUnitIsNamedWithItsFactor) {
  const auto w = check_design(parse(edited(base_text(), "ground_conductivity = 1.5", "ground_conductivity = 5.4")),
                              1800.0);
  ASSERT_FALSE(w.empty());
  EXPECT_NE(w[0].find(": parameter 16 (GROUND_CONDUCTIVITY) = 5.4 W/(m K) looks given in kJ/(h m K): a value in "
                      "kJ/(h m K) is 3.6 times its value in W/(m K), and 5.4 / 3.6 = 1.5 W/(m K) would be plausible"),
            std::string::npos)
      << joined(w);
  EXPECT_EQ(w[0].rfind("case.toml:", 0), 0u) << w[0];
  // Parameter 27 of the bundled example (mode 3) in kJ/(m3 K).
  const std::filesystem::path examples = examples_folder() / "pondsim";
  const std::string kj = edited(read_text(examples / "example.toml"), "ground_heat_capacity = 2.2e6",
                                "ground_heat_capacity = 2200");
  const std::string all = joined(check_design(parse_description(kj, "example.toml", examples, folder_), 1800.0));
  EXPECT_NE(all.find("parameter 27 (GROUND_HEAT_CAPACITY) = 2200 J/(m3 K) looks given in kJ/(m3 K)"),
            std::string::npos)
      << all;
}

// pondsim check and a run judge the flow of a CSV by its highest value over
// the run: a row after the run's last step does not count.
TEST_F(DesignCheck, AFlowFromAFileIsJudgedByItsHighestValueOverTheRun) {
  std::string rows = "time_h,flow\n";
  for (int h = 0; h <= 100; ++h)
    rows += fmt::format("{},{}\n", h, h == 50 ? 30000.0 : h == 90 ? 1e9 : 1800.0);
  write_text(folder_ / "flow.csv", rows);
  const Description d = parse(edited(
      base_text(), "mass_flow_rate = 1800.0",
      fmt::format("mass_flow_rate = {{ file = \"{}\", column = \"flow\" }}", (folder_ / "flow.csv").string())));
  FakeCoilUnit unit(8.0, 0.6);
  const std::string w = joined(check_simulation(d, unit));
  EXPECT_NE(w.find("the flow of 30000 kg/h at most"), std::string::npos) << w;
}

// The first step whose outputs are not finite names the settings far outside
// their range, where the message once said that no known limit held.
TEST_F(DesignCheck, ANonFiniteStepNamesTheSettingsFarOutsideTheirRange) {
  const Description d = parse(edited(base_text(), "pond_length = 30.0", "pond_length = 1e200"));
  FakeCoilUnit unit(8.0, 0.6);
  unit.nan_at_step = 1;
  try {
    run_simulation(d, unit, RunOptions{false, {}});
    FAIL() << "no error";
  } catch (const RunError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("step 1 (ending at hour 1)"), std::string::npos) << m;
    EXPECT_NE(m.find("likely cause: case.toml:13: parameter 4 (POND_LENGTH) = 1e+200 m is outside "
                     "the plausible 1 to 10000 m"),
              std::string::npos) << m;
    EXPECT_EQ(m.find("no known limit"), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace pond::sim::testing
