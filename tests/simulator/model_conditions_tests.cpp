// The conditions of mode 1 that pondsim watches: the fetch along the wind
// and the per-circuit NTU of the coil, counted in the summary of a mode-1 run.
#include <gtest/gtest.h>

#include <cmath>

#include "simulator/model_conditions.h"
#include "simulator/results.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using ModelConditionsTest = ScratchFolder;

TEST_F(ModelConditionsTest, FetchVanishesAsTheWindTurnsTowards180Degrees) {
  // The 30 m x 20 m test pond, its long side north-south (orientation 0).
  const ModelConditions c(parse(base_text()));
  EXPECT_TRUE(c.watched());
  EXPECT_DOUBLE_EQ(c.short_fetch_limit_m(), 0.2);  // 1 % of the 20 m side
  EXPECT_DOUBLE_EQ(c.fetch_m(0.0), 30.0);
  EXPECT_NEAR(c.fetch_m(270.0), 20.0, 1e-12);
  EXPECT_NEAR(c.fetch_m(135.0), 20.0 * std::sqrt(0.5), 1e-12);
  // Six-minute steps interpolate directions up to 179.99999...: the fetch
  // is then some 1e-11 m, and just past 180 it is the whole length again.
  EXPECT_LT(c.fetch_m(179.99999999996362), 1e-10);
  EXPECT_GT(c.fetch_m(179.99999999996362), 0.0);
  EXPECT_LT(c.fetch_m(179.5), c.short_fetch_limit_m());
  EXPECT_GT(c.fetch_m(179.0), c.short_fetch_limit_m());
  EXPECT_DOUBLE_EQ(c.fetch_m(180.0), 30.0);
}

StepRecord coil_step(double flow_kg_h, double resistance_each_m2k_w) {
  StepRecord r;
  r.step = 1;
  r.inputs[Input::MASS_FLOW_RATE] = flow_kg_h;
  r.inputs[Input::INLET_TEMPERATURE] = 10.0;
  r.inputs[Input::WIND_DIRECTION] = 270.0;
  r.outputs[Output::OUTLET_TEMPERATURE] = 10.0;
  for (Output::Index o : {Output::INNER_FILM_RESISTANCE, Output::WALL_RESISTANCE, Output::OUTER_FILM_RESISTANCE})
    r.outputs[o] = resistance_each_m2k_w;
  return r;
}

TEST_F(ModelConditionsTest, CircuitNtuFromTheCoilResistancesAndTheFlowPerCircuit) {
  ModelConditions c(parse(base_text()));
  // Four circuits of 150 m, inner radius 0.016 - 0.0029 m, resistances
  // 3 x 1/300 m2 K/W: UA = 2 pi 0.0131 150 / 0.01 = 1234.6 W/K per circuit;
  // 1800 kg/h over 4 circuits is 0.125 kg/s of water at 10 degC
  // (c_p 4192 J/(kg K)): NTU = 1234.6 / 524.0 = 2.356.
  EXPECT_NEAR(c.circuit_ntu(coil_step(1800.0, 0.01 / 3.0)), 2.356, 0.002);
  EXPECT_NEAR(c.circuit_ntu(coil_step(3600.0, 0.01 / 3.0)), 2.356 / 2.0, 0.001);
  EXPECT_TRUE(std::isnan(c.circuit_ntu(coil_step(0.0, 0.01 / 3.0)))) << "no flow, no NTU";
  EXPECT_TRUE(std::isnan(c.circuit_ntu(coil_step(1800.0, std::nan(""))))) << "outputs not finite";

  c.observe(coil_step(1800.0, 0.01 / 3.0));
  c.observe(coil_step(3600.0, 0.01 / 3.0));
  StepRecord calm_from_the_south = coil_step(3600.0, 0.01 / 3.0);
  calm_from_the_south.inputs[Input::WIND_DIRECTION] = 179.9;
  c.observe(calm_from_the_south);
  EXPECT_EQ(c.high_ntu_steps(), 1);
  EXPECT_EQ(c.short_fetch_steps(), 1);

  // A step that went non-finite right after a high-NTU one names that NTU.
  ModelConditions fresh(parse(base_text()));
  StepRecord before = coil_step(100.0, 0.01 / 3.0);
  fresh.observe(before);
  StepRecord failed = coil_step(100.0, std::nan(""));
  failed.step = 2;
  const auto causes = fresh.likely_causes(failed);
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_NE(causes[0].find("per-circuit NTU was 42.4 at step 1"), std::string::npos) << causes[0];
  EXPECT_NE(causes[0].find("25 kg/h per circuit"), std::string::npos) << causes[0];
}

TEST_F(ModelConditionsTest, CountedInTheSummaryOfAMode1RunOnly) {
  for (const char* mode : {"1", "2"}) {
    const Description d = parse(edited(base_text(), "initial_pond_temperature = 6.0",
                                       std::string("mode = ") + mode + "\ninitial_pond_temperature = 6.0"));
    SummaryAccumulator acc(d);
    StepRecord r = coil_step(100.0, 0.01 / 3.0);
    r.inputs[Input::WIND_DIRECTION] = 179.999;
    acc.add(r);
    const Summary& s = acc.summary();
    const nlohmann::ordered_json j = s.to_json();
    if (mode[0] == '1') {
      EXPECT_EQ(j["steps_short_fetch"], 1);
      EXPECT_EQ(j["steps_circuit_ntu_above_2"], 1);
      const auto w = s.warnings();
      ASSERT_EQ(w.size(), 2u);
      EXPECT_NE(w[0].find("1 of 1 steps had a fetch"), std::string::npos) << w[0];
      EXPECT_NE(w[1].find("1 of 1 steps had a per-circuit NTU above 2"), std::string::npos) << w[1];
      EXPECT_NE(s.to_text().find("steps with a short fetch"), std::string::npos);
    } else {
      EXPECT_FALSE(j.contains("steps_short_fetch")) << "mode 2 has neither cause";
      EXPECT_FALSE(j.contains("steps_circuit_ntu_above_2"));
      EXPECT_TRUE(s.warnings().empty());
    }
  }
}

}  // namespace
}  // namespace pond::sim::testing
