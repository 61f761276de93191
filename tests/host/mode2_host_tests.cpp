// Mode 2 through the entry point and the stand-in kernel: the counts it
// declares, its start-time checks and messages, its four storage slots and
// their roll, and the energy balance of output 18 across calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "component.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The typical pond in mode 2 at a site 201 m up, with the defaults of 23 to 25.
std::vector<double> mode2_parameters() {
  std::vector<double> p = test::typical_parameters();
  p[0] = 2.0;
  p[13] = 2.0;  // the heat carrier: the loop runs below 0 degC
  p[14] = 30.0;
  p.insert(p.end(), {201.0, 10.0, 0.5, 1.5});
  return p;
}

// One hand-made call with mode 2's arrays; outputs beyond 18 are guards.
struct Call {
  double time = 0.0;
  std::vector<double> par = mode2_parameters();
  std::array<double, 9> xin{-8.0, 0.001, -20.0, 3.0, 270.0, 0.0, 95.0, -3.0, 1800.0};
  std::array<double, 20> xout{};
  std::array<int, 15> info{};
  std::array<double, 4> states{};
  std::array<double, 4> derivatives{};
  std::array<int, 4> control{};
  explicit Call(int unit) {
    info[0] = unit;
    info[1] = 417;
    info[2] = 9;
    info[3] = static_cast<int>(par.size());
    xout[18] = xout[19] = 12345.0;
  }
  int operator()() {
    return test::type417()(&time, xin.data(), xout.data(), states.data(), derivatives.data(), par.data(),
                           info.data(), control.data());
  }
  void initialise() {
    info[6] = -1;
    EXPECT_EQ((*this)(), 1);
  }
  void start() {
    info[6] = 0;
    time = 0.0;
    EXPECT_EQ((*this)(), 1);
  }
  void step(double t, int iteration = 0) {
    time = t;
    info[6] = iteration;
    EXPECT_EQ((*this)(), 1);
  }
  void post_convergence() {
    info[12] = 1;
    EXPECT_EQ((*this)(), 1);
    info[12] = 0;
  }
};

class ModeTwo : public ::testing::Test {
 protected:
  void SetUp() override {
    trndll::reset();
    trndll::set_simulation_times(0.0, 1.0);
  }
};

TEST_F(ModeTwo, InitialisationDeclaresItsCounts) {
  Call c(test::fresh_unit());
  c.initialise();
  EXPECT_EQ(c.info[5], 18);  // info slot 6: outputs
  const auto sizes = trndll::declared_sizes(c.info[0]);
  ASSERT_TRUE(sizes.has_value());
  EXPECT_EQ(sizes->inputs, 9);
  EXPECT_EQ(sizes->parameters, 25);
  EXPECT_EQ(sizes->derivatives, 0);
  EXPECT_EQ(trndll::storage(c.info[0]).size(), 4u);
  EXPECT_EQ(type417::unit_sizes_for(c.par), (trnsys::UnitSizes{9, 25, 18, 0}));
}

// Parameter 1 = 2 on a unit the deck gives only 21 parameters: the unit
// declares mode 2's counts, so that the host refuses the deck with its count
// error (as TYPECK does for any Type); a host that calls it anyway gets
// parameter 1 reported and a mode-1 unit that reads no parameter beyond 21.
TEST_F(ModeTwo, TooFewParametersDeclareModeTwosCountsAndTheHostRefusesThem) {
  test::RawCall c(test::fresh_unit());
  c.par[0] = 2.0;
  c.info[6] = -1;
  c();
  EXPECT_EQ(c.info[5], 18);
  const auto sizes = trndll::declared_sizes(c.info[0]);
  ASSERT_TRUE(sizes.has_value());
  EXPECT_EQ(sizes->parameters, 25);
  EXPECT_EQ(trndll::storage(c.info[0]).size(), 4u);
  c.info[6] = 0;
  c.time = 0.0;
  c();
  ASSERT_EQ(trndll::parameter_reports().size(), 1u);
  EXPECT_EQ(trndll::parameter_reports()[0].parameter, 1);
  std::vector<double> p(c.par.begin(), c.par.end());
  EXPECT_EQ(type417::unit_sizes_for(p), type417::unit_sizes(2));
  const auto text = test::description().parameter(1, p);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->valid, "1 to 3 (0.9 <= value < 3.9); mode 2 takes 25 parameters, the unit has 21");

  // Our host refuses such a unit before its first call, in the words of a
  // count error.
  try {
    trndll::Driver d(test::type417(), {0.0, 2.0, 1.0}, {trndll::unit_of_type(test::description(), 1, p)},
                     {test::description()});
    FAIL() << "the driver took a mode-2 unit with 21 parameters";
  } catch (const trndll::SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find("21 parameters (it takes 25)"), std::string::npos) << e.what();
  }
}

// One row per value of parameters 22 to 25 and what it reports.
TEST_F(ModeTwo, StartTimeChecksOfParameters22To25) {
  struct Case { int parameter; double value; std::vector<int> reported; } cases[] = {
      {22, -500.0, {}}, {22, 9000.0, {}}, {22, -500.5, {22}}, {22, 9000.5, {22}}, {22, kNaN, {22}},
      {23, 0.5, {}}, {23, 0.0, {23}}, {23, -10.0, {23}},
      {24, 0.0, {}}, {24, 0.95, {}}, {24, 1.0, {24}}, {24, -0.01, {24}},
      {25, 0.01, {}}, {25, 0.0, {25}}, {25, kNaN, {25}},
      {6, 0.0, {6}},  // and parameters 1 to 21 as in mode 1
  };
  for (const Case& k : cases) {
    trndll::clear_parameter_reports();
    Call c(test::fresh_unit());
    c.par[static_cast<std::size_t>(k.parameter - 1)] = k.value;
    c.initialise();
    c.start();
    std::vector<int> got;
    for (const auto& r : trndll::parameter_reports()) got.push_back(r.parameter);
    EXPECT_EQ(got, k.reported) << "parameter " << k.parameter << " = " << k.value;
  }
}

// The driver's message names the parameter, its value and unit and its rule.
TEST_F(ModeTwo, ParameterMessageInTheUsersWords) {
  std::vector<double> p = mode2_parameters();
  p[21] = -600.0;
  trndll::Driver d(test::type417(), {0.0, 2.0, 1.0}, {test::pond_unit(1, p)}, {test::description()});
  d.initialise();
  try {
    d.start({std::vector<double>(9, 0.0)});
    FAIL() << "the start did not stop";
  } catch (const trndll::SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "parameter 22 (SITE_ELEVATION) = -600 m is out of range; valid: >= -500 and <= 9000"),
              std::string::npos)
        << e.what();
  }
}

// A parameter typed in TRNSYS's usual unit is a warning in the kernel's list
// (MESSAGES) at the start-time call, and so is input 6 connected in kJ/(h m2)
// on the first steps, once; the run goes on (warnings are no kernel errors).
TEST_F(ModeTwo, ValuesInTrnsyssUsualUnitsAreWarningsThroughTheMessageChannel) {
  Call c(test::fresh_unit());
  c.par[15] = 5.4;  // 16 GROUND_CONDUCTIVITY: 1.5 W/(m K) typed in kJ/(h m K)
  c.initialise();
  c.start();
  auto warnings = [] {
    std::vector<std::string> w;
    for (const trndll::KernelError& e : trndll::kernel_errors())
      if (e.operation == trndll::Operation::messages) w.push_back(trndll::describe(e));
    return w;
  };
  const std::string unit = std::to_string(c.info[0]);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "warning: MESSAGES, unit " + unit +
                            ": parameter 16 (GROUND_CONDUCTIVITY) = 5.4 W/(m K) looks given in kJ/(h m K): a value "
                            "in kJ/(h m K) is 3.6 times its value in W/(m K), and 5.4 / 3.6 = 1.5 W/(m K) would be "
                            "plausible"});
  trndll::clear_kernel_errors();
  c.xin[5] = 2880.0;  // 800 W/m2 as kJ/(h m2), unconverted
  for (int k = 1; k <= 3; ++k) c.step(k);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_NE(warnings()[0].find("input 6 (SOLAR_RADIATION) = 2880 W/m2 / 3.6 looks given in kJ/(h m2)"),
            std::string::npos)
      << warnings()[0];
  EXPECT_EQ(trndll::kernel_error_count(), 0u);
  // A unit whose values fit its units says nothing.
  trndll::clear_kernel_errors();
  Call plain(test::fresh_unit());
  plain.initialise();
  plain.start();
  plain.xin[5] = 222.0;
  plain.step(1.0);
  EXPECT_TRUE(warnings().empty());
}

// Start: four slots {T0, T0, 0, 0} and the outputs of the pond at rest. A
// normal call writes slots 2 and 4 and leaves 1 and 3; the post-convergence
// call rolls both pairs. Host iterations of a step all start from slots 1
// and 3, so the same inputs give the same outputs (to the loop's tolerance:
// the estimates carry over).
TEST_F(ModeTwo, FourStorageSlotsAndTheirRoll) {
  Call c(test::fresh_unit());
  c.par[1] = 0.1;
  c.initialise();
  c.start();
  const int unit = c.info[0];
  EXPECT_EQ(trndll::storage(unit), (std::vector<double>{0.1, 0.1, 0.0, 0.0}));
  EXPECT_EQ(c.xout[0], 0.1);
  EXPECT_EQ(c.xout[10], 0.0);
  EXPECT_EQ(c.xout[11], 0.1);
  EXPECT_GT(c.xout[17], 0.0);  // sensible heat of water at 0.1 degC
  const double h_start = c.xout[17];

  // A cold night: the water reaches 0 degC within the first hours and ice forms.
  double h_before = h_start;
  for (int k = 1; k <= 12; ++k) {
    c.step(k);
    const auto first = c.xout;
    c.step(k, 1);  // a host iteration with the same inputs
    for (std::size_t i = 0; i < 18; ++i) {
      EXPECT_NEAR(c.xout[i], first[i], 1e-4 * std::max(1.0, std::fabs(first[i]))) << "output " << i + 1;
    }
    const double flows = c.xout[3] / 3.6 + c.xout[7] + c.xout[8] + c.xout[13] + c.xout[14] + c.xout[15] + c.xout[16];
    EXPECT_NEAR(c.xout[17] - h_before, 3600.0 * flows, 1e-9 * 3600.0 * std::fabs(flows)) << "step " << k;
    EXPECT_GE(c.xout[0], 0.0);
    EXPECT_EQ(c.xout[18], 12345.0);  // nothing written beyond output 18
    EXPECT_EQ(c.xout[19], 12345.0);
    const std::vector<double> latest = trndll::storage(unit);
    EXPECT_EQ(latest[3], c.xout[10]);  // slot 4: the ice at the end of the step
    c.post_convergence();
    const std::vector<double> rolled = trndll::storage(unit);
    EXPECT_EQ(rolled, (std::vector<double>{latest[1], latest[1], latest[3], latest[3]}));
    h_before = c.xout[17];
  }
  EXPECT_GT(c.xout[10], 0.0);  // ice, over water the ground keeps just above 0 degC
  EXPECT_LT(c.xout[0], 0.1);
  EXPECT_LT(c.xout[11], 0.0);  // its top below 0 degC
  EXPECT_GT(c.xout[12], 0.0);  // freezing releases heat
  // The outlet lies between the inlet and the pond.
  EXPECT_GE(c.xout[1], c.xin[7]);
  EXPECT_LE(c.xout[1], c.xout[0]);
}

}  // namespace
