// The description's loop-design sections: [loop.heat_pump], [loop.pump],
// loop.demand_w and [size]; what they set and the errors a user meets.
#include <gtest/gtest.h>

#include "test_support.h"

namespace pond::sim::testing {
namespace {

using DesignSections = ScratchFolder;

// The three-day case with its [loop.building] COPs replaced by a heat pump.
std::string with_heat_pump(const std::string& base, const std::string& heat_pump) {
  std::string text = edited(base, "heating_cop = 4.0\ncooling_cop = 5.0\n", "");
  return edited(text, "[output]", "[loop.heat_pump]\n" + heat_pump + "\n\n[output]");
}

TEST_F(DesignSections, HeatPumpTablesDefaultsAndDemand) {
  const Description d = parse(with_heat_pump(
      base_text(), "heating_cop = { eft_c = [-5, 5, 15], cop = [2.5, 3.5, 4.5] }\neft_max_c = 35"));
  ASSERT_TRUE(d.loop.heat_pump);
  EXPECT_EQ(d.loop.heat_pump->heating.cop, (std::vector<double>{2.5, 3.5, 4.5}));
  EXPECT_EQ(d.loop.heat_pump->cooling.eft_c, default_cooling_cop_table().eft_c);
  EXPECT_EQ(d.loop.heat_pump->eft_min_c, DEFAULT_EFT_MIN_WATER_C);  // water in the coil
  EXPECT_EQ(d.loop.heat_pump->eft_max_c, 35.0);
  EXPECT_FALSE(d.loop.heat_pump->heating_capacity);
  EXPECT_EQ(d.loop.kind, LoopKind::building_load);
  const Description c = parse(with_heat_pump(
      base_text(), "cooling_capacity = { eft_c = [20, 40], capacity_w = [9000, 7000] }"));
  ASSERT_TRUE(c.loop.heat_pump->cooling_capacity);
  EXPECT_EQ(c.loop.heat_pump->cooling_capacity->capacity_w, (std::vector<double>{9000.0, 7000.0}));
  EXPECT_EQ(d.loop.pump.efficiency, 0.5);

  // The building side's demand as a series; an antifreeze liquid's lower default.
  std::string text = with_heat_pump(base_text(), "");
  text = edited(text, "[loop.building]\nconductance_w_k = 250.0\nheating_balance_c = 15.0\n"
                      "cooling_balance_c = 22.0\n",
                "demand_w = -4000.0\n[loop.pump]\nefficiency = 0.35\nfittings_allowance = 0.3\n");
  text = edited(text, "fluid = \"water\"", "fluid = \"heat_carrier\"\nconcentration = 25");
  const Description g = parse(text);
  EXPECT_EQ(g.loop.kind, LoopKind::given_demand);
  EXPECT_EQ(g.loop.demand_w.constant, -4000.0);
  EXPECT_EQ(g.loop.heat_pump->eft_min_c, DEFAULT_EFT_MIN_ANTIFREEZE_C);
  EXPECT_EQ(g.loop.pump.efficiency, 0.35);
  EXPECT_EQ(g.loop.pump.fittings_allowance, 0.3);
}

TEST_F(DesignSections, SizeBoundsAndLimits) {
  const Description d = parse(with_heat_pump(base_text(), "") +
                              "\n[size]\nyears = 1\ncircuit_count = [2, 10]\n"
                              "circuit_length = [40, 200.5]\nmax_pressure_drop_kpa = 60\n");
  ASSERT_TRUE(d.size);
  EXPECT_EQ(d.size->circuit_count->min, 2.0);
  EXPECT_EQ(d.size->circuit_length_m->max, 200.5);
  // The EFT limits and the hydraulics temperature from the heat pump.
  EXPECT_EQ(d.size->eft_min_c, DEFAULT_EFT_MIN_WATER_C);
  EXPECT_EQ(d.size->eft_max_c, DEFAULT_EFT_MAX_C);
  EXPECT_EQ(d.size->hydraulics_temperature_c, DEFAULT_EFT_MIN_WATER_C);
  EXPECT_EQ(d.size->summary, folder_ / "out" / "sizing.json");
}

TEST_F(DesignSections, ErrorsNameTheLineTheKeyAndWhatIsWrong) {
  const std::string hp = with_heat_pump(base_text(), "");
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {with_heat_pump(base_text(), "heating_cop = { eft_c = [0, 0], cop = [3, 4] }"),
       "case.toml:43: loop.heat_pump.heating_cop row 2: the EFT must increase from row to row, "
       "but 0 degC follows 0 degC"},
      {with_heat_pump(base_text(), "cooling_cop = { eft_c = [20, 30], cop = [5, 0] }"),
       "loop.heat_pump.cooling_cop row 2 (EFT 30 degC): the COP must be > 0, but is 0"},
      {with_heat_pump(base_text(), "heating_cop = { eft_c = [0, 10], cop = [0.9, 3] }"),
       "the COP must be >= 1, but is 0.9"},
      {with_heat_pump(base_text(), "heating_cop = { eft_c = [0, 10] }"),
       "[loop.heat_pump.heating_cop] is missing the key 'cop'"},
      {with_heat_pump(base_text(), "heating_cop = { eft_c = [0, 10], cop = [3, \"4\"] }"),
       "loop.heat_pump.heating_cop.cop element 2 must be a number, but is a string"},
      {with_heat_pump(base_text(), "heating_cop = { eft_c = [0, 10], cop = [3, nan] }"),
       "loop.heat_pump.heating_cop.cop element 2 must be a finite number, but is nan (not a number)"},
      {with_heat_pump(base_text(), "heating_capacity = { eft_c = [-inf, 10], capacity_w = [5000, 6000] }"),
       "loop.heat_pump.heating_capacity.eft_c element 1 must be a finite number, but is -inf"},
      {with_heat_pump(base_text(), "heating_capacity = { eft_c = [0, 10], capacity_w = [5000, -1] }"),
       "loop.heat_pump.heating_capacity row 2 (EFT 10 degC): the capacity must be >= 0 W, but is -1"},
      {with_heat_pump(base_text(), "heating_capacity = { eft_c = [0, 10], cop = [3, 4] }"),
       "unknown key 'cop' in [loop.heat_pump.heating_capacity]"},
      {with_heat_pump(base_text(), "eft_min_c = 10\neft_max_c = 5"),
       "eft_min_c = 10 degC must be below eft_max_c = 5 degC"},
      {with_heat_pump(base_text(), "eft_min = 1"),
       "unknown key 'eft_min' in [loop.heat_pump]; did you mean 'eft_min_c'?"},
      {edited(hp, "[loop.building]", "[loop.building]\nheating_cop = 3.0"),
       "loop.building.heating_cop cannot be given with [loop.heat_pump]"},
      {edited(base_text(), "mass_flow_rate = 1800.0",
              "mass_flow_rate = 1800.0\n[loop.pump]\nefficiency = 1.5"),
       "loop.pump.efficiency must be > 0 and <= 1"},
      {base_text() + "\n[size]\ncircuit_length = 150\n", "[size] varies nothing"},
      {base_text() + "\n[size]\ncircuit_length = [50, 300]\n",
       "[size] is missing the key 'eft_min_c'"},
      {hp + "\n[size]\ncircuit_length = [50, 300]\nyears = 2\n",
       "size.years runs the weather year 2 times over, so [simulation] must span one year"},
      {hp + "\n[size]\nyears = 1\ncircuit_count = [2.5, 6]\n",
       "size.circuit_count must be whole circuits from 1 to 1000, but has 2.5"},
      {hp + "\n[size]\nyears = 1\ncircuit_length = [300, 50]\n",
       "size.circuit_length must be a bound > 0 m with min <= max, but is [300, 50]"},
      // A list's element that is no finite number is named by its place.
      {hp + "\n[size]\nyears = 1\ncircuit_length = [50, inf]\n",
       "size.circuit_length element 2 must be a finite number, but is inf"},
      {hp + "\n[size]\nyears = 1\ncircuit_length = [30, 300]\npond_areas = [nan, 600]\n",
       "size.pond_areas element 1 must be a finite number, but is nan (not a number)"},
      {hp + "\n[size]\nyears = 1\ncircuit_length = [30, 300]\npond_areas = [300, 9007199254740993]\n",
       "size.pond_areas element 2 is the integer 9007199254740993, which a 64-bit real"},
      {hp + "\n[size]\nyears = 1\ncircuit_length = [30, 300]\npond_areas = [300, \"600\"]\n",
       "size.pond_areas element 2 must be a number, but is a string"},
      {hp + "\n[size]\nyears = 1\ncircuit_length = [30, 300]\npond_areas = [600, 300]\n",
       "size.pond_areas must hold increasing areas > 0 m2, but 300 follows 600"},
      {hp + "\n[size]\nyears = 1\npond_area = [100, 900]\ncircuit_count = [2, 6]\n",
       "size.pond_area varies the pond at a fixed coil"},
      {hp + "\n[size]\nyears = 1\npond_area = [100, 900]\ntolerance = 0\n",
       "size.tolerance must be > 0 and < 0.5"},
      // Counts: designs at once, a design's steps, the designs' circuits.
      {hp + "\n[size]\nyears = 1\ncircuit_length = [50, 300]\njobs = 0\n",
       "size.jobs must be from 1 to 1024, but is 0"},
      {edited(edited(hp, "stop_h = 72", "stop_h = 8760"), "step_h = 1.0", "step_h = 0.0002") +
           "\n[size]\nyears = 2\ncircuit_length = [50, 300]\n",
       "size.years runs each design for 2 years of 43800000 steps of 0.0002 h, 87600000 steps; at "
       "most 50 million steps are run"},
      {edited(hp, "circuit_count = 4", "circuit_count = 1e308") +
           "\n[size]\nyears = 1\ncircuit_length = [50, 300]\n",
       "parameter 9 (CIRCUIT_COUNT) = 1e+308 is the circuit count of every design of [size], which "
       "must be whole circuits from 1 to 1000"},
      {edited(hp, "circuit_count = 4", "circuit_count = 2.5") +
           "\n[size]\nyears = 1\npond_area = [100, 900]\n",
       "case.toml:18: parameter 9 (CIRCUIT_COUNT) = 2.5 is the circuit count"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const DescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << "\n  expected: " << c.message;
    }
  }
}

}  // namespace
}  // namespace pond::sim::testing
