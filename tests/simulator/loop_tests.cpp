// Closing the loop by successive substitution and by its secant, against a
// stand-in coil whose fixed point is known.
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

TEST(LoopCloser, AcceleratedClosureMeetsTheSameTestInFewerCalls) {
  // The stand-in coil's loop has the slope 1 - effectiveness: the secant
  // takes fewer calls than the plain substitution to the same test (the
  // heat carried round the loop is the load to m_dot c_p times the
  // tolerance), and beyond MAX_SECANT_SLOPE it is the plain substitution,
  // call for call. Each row: effectiveness, load W, tolerance K.
  struct Case {
    double effectiveness, load_w, tolerance_k;
  };
  for (const Case& c : {Case{0.6, 6000.0, 1e-3}, Case{0.3, -4500.0, 1e-3}, Case{0.3, -4500.0, 1e-9},
                        Case{0.1, 6000.0, 1e-3}}) {
    int calls[2] = {};
    double inlet[2] = {};
    for (const LoopClosure closure : {LoopClosure::substitution, LoopClosure::accelerated}) {
      FakeCoilUnit unit(8.0, c.effectiveness);
      LoopCloser loop(c.tolerance_k, 100, WATER, closure);
      UnitInputs in = inputs_with_flow(1800.0);
      UnitOutputs out{};
      const LoopStep step = loop.close(unit, 1, c.load_w, 8.0, in, out);
      EXPECT_TRUE(step.converged);
      const double m_cp = 1800.0 / 3600.0 * WATER.at(out[Output::OUTLET_TEMPERATURE]);
      EXPECT_NEAR(m_cp * (in[Input::INLET_TEMPERATURE] - out[Output::OUTLET_TEMPERATURE]), c.load_w,
                  m_cp * c.tolerance_k)
          << "effectiveness " << c.effectiveness;
      calls[closure == LoopClosure::accelerated] = step.calls;
      inlet[closure == LoopClosure::accelerated] = in[Input::INLET_TEMPERATURE];
    }
    if (1.0 - c.effectiveness > MAX_SECANT_SLOPE) {
      EXPECT_EQ(calls[1], calls[0]);
      EXPECT_EQ(inlet[1], inlet[0]);
    } else {
      EXPECT_LT(calls[1], calls[0]) << "effectiveness " << c.effectiveness;
    }
  }
}

TEST(LoopCloser, AcceleratedClosureStartsFromThePreviousStepsSlope) {
  // After one step the closer knows the loop's slope: the next step's first
  // extrapolation lands on the fixed point, and its second call confirms
  // it, where a closer that has run no step needs more.
  FakeCoilUnit unit(8.0, 0.4);
  LoopCloser warmed(1e-3, 100, WATER, LoopClosure::accelerated);
  UnitInputs in = inputs_with_flow(1800.0);
  UnitOutputs out{};
  warmed.close(unit, 1, 6000.0, 8.0, in, out);
  const double last_outlet = out[Output::OUTLET_TEMPERATURE];
  EXPECT_EQ(warmed.close(unit, 2, 5500.0, last_outlet, in, out).calls, 2);
  LoopCloser fresh(1e-3, 100, WATER, LoopClosure::accelerated);
  EXPECT_GT(fresh.close(unit, 2, 5500.0, last_outlet, in, out).calls, 2);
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
