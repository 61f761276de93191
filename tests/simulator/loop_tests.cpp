// Closing the loop by successive substitution, against a stand-in coil whose
// fixed point is known.
#include <gtest/gtest.h>

#include "simulator/loop.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

const LiquidHeatCapacity WATER(Liquid::water, 0.0, 1);

UnitInputs inputs_with_flow(double flow_kg_h) {
  UnitInputs in{};
  in[Input::MASS_FLOW_RATE] = flow_kg_h;
  return in;
}

TEST(LoopCloser, ConvergedLoadEqualsHeatCarriedRoundTheLoop) {
  // Pond at 8 degC, a coil that takes 60 % of the inlet's difference: the
  // loop settles where the load leaves with the liquid. Each row: load W,
  // flow kg/h, tolerance K.
  struct Case {
    double load_w, flow_kg_h, tolerance_k;
  };
  for (const Case& c : {Case{6000.0, 1800.0, 1e-3}, Case{-4500.0, 1800.0, 1e-3},
                        Case{-4500.0, 400.0, 1e-6}, Case{0.0, 1800.0, 1e-3}}) {
    FakeCoilUnit unit(8.0, 0.6);
    LoopCloser loop(c.tolerance_k, 100, WATER);
    UnitInputs in = inputs_with_flow(c.flow_kg_h);
    UnitOutputs out{};
    const LoopStep step = loop.close(unit, 1, c.load_w, 8.0, in, out);
    EXPECT_TRUE(step.converged);
    EXPECT_FALSE(step.no_flow);
    const double m_cp = c.flow_kg_h / 3600.0 * WATER.at(out[Output::OUTLET_TEMPERATURE]);
    EXPECT_NEAR(m_cp * (in[Input::INLET_TEMPERATURE] - out[Output::OUTLET_TEMPERATURE]), c.load_w, m_cp * c.tolerance_k)
        << "load " << c.load_w;
    // The host's iteration counter runs 0, 1, 2, ... within the step.
    ASSERT_EQ(unit.calls.size(), static_cast<std::size_t>(step.calls));
    for (std::size_t i = 0; i < unit.calls.size(); ++i) {
      EXPECT_EQ(unit.calls[i].first, 1);
      EXPECT_EQ(unit.calls[i].second, static_cast<int>(i));
    }
  }
}

TEST(LoopCloser, StepAtTheIterationLimitIsCountedNotHidden) {
  // A coil that hardly exchanges: the inlet creeps towards its fixed point
  // by 1 % a call and cannot settle in 5 calls.
  FakeCoilUnit unit(8.0, 0.01);
  LoopCloser loop(1e-6, 5, WATER);
  UnitInputs in = inputs_with_flow(1800.0);
  UnitOutputs out{};
  const LoopStep step = loop.close(unit, 3, 5000.0, 8.0, in, out);
  EXPECT_FALSE(step.converged);
  EXPECT_EQ(step.calls, 5);
  EXPECT_EQ(unit.calls.back(), (std::pair<long, int>{3, 4}));
}

TEST(LoopCloser, NoFlowMeansOneCallAndAnUndeliveredLoad) {
  FakeCoilUnit unit(8.0, 0.6);
  LoopCloser loop(1e-3, 100, WATER);
  UnitInputs in = inputs_with_flow(0.0);
  UnitOutputs out{};
  const LoopStep step = loop.close(unit, 1, 3000.0, 6.5, in, out);
  EXPECT_EQ(step.calls, 1);
  EXPECT_TRUE(step.no_flow);
  EXPECT_EQ(in[Input::INLET_TEMPERATURE], 6.5);  // the liquid stands where it left the coil
  // Without a load a standing loop is no cause for a warning.
  EXPECT_FALSE(loop.close(unit, 2, 0.0, 6.5, in, out).no_flow);
}

TEST(LoopCloser, NonFiniteOutletStopsTheStep) {
  FakeCoilUnit unit(8.0, 0.6);
  unit.nan_at_step = 4;
  LoopCloser loop(1e-3, 100, WATER);
  UnitInputs in = inputs_with_flow(1800.0);
  UnitOutputs out{};
  try {
    loop.close(unit, 4, 3000.0, 8.0, in, out);
    FAIL();
  } catch (const NonFiniteLoop& e) {
    EXPECT_NE(std::string(e.what()).find("the loop's inlet temperature is not finite (nan) after an outlet of nan degC"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace pond::sim::testing
