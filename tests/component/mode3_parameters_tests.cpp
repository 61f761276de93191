// Mode 3's start-time checks through the entry point and the stand-in kernel:
// the rules of parameters 26 to 32, what the column refuses beyond the rules
// of the table (reported with the parameter's number), and a step that cannot
// run gives NaN outputs, never the numbers of an earlier step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "component/type417_description.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#include "mode3_run.h"

namespace {

using m3test::out;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const trnsys::TypeDescription& description() {
  static const trnsys::TypeDescription d = type417::type_description();
  return d;
}

TrnsysTypeFunction entry() {
  static const trndll::ComponentLibrary library(TYPE417_LIBRARY, description().entry_point);
  return library.entry();
}

// One hand-made call of a mode-3 unit with the arrays a host passes it;
// outputs 37 and 38 are guards that no call may write.
struct Call {
  double time = 0.0;
  std::vector<double> par = m3test::bundled_pond_mode3();
  std::array<double, 10> xin{-8.0, 0.001, -20.0, 3.0, 270.0, 0.0, 95.0, -3.0, 1800.0, 0.5};
  std::array<double, 38> xout{};
  std::array<int, 15> info{};
  std::array<double, 4> states{};
  std::array<double, 4> derivatives{};
  std::array<int, 4> control{};
  explicit Call(int unit) {
    info[0] = unit;
    info[1] = 417;
    info[2] = 10;
    info[3] = static_cast<int>(par.size());
    xout[36] = xout[37] = 12345.0;
  }
  void operator()() {
    EXPECT_EQ(entry()(&time, xin.data(), xout.data(), states.data(), derivatives.data(), par.data(), info.data(),
                      control.data()),
              1);
  }
  // Initialisation and start-time calls; the numbers of the parameters reported.
  std::vector<int> start() {
    trndll::clear_parameter_reports();
    info[6] = -1;
    (*this)();
    info[6] = 0;
    time = 0.0;
    (*this)();
    std::vector<int> reported;
    for (const trndll::ParameterReport& r : trndll::parameter_reports()) reported.push_back(r.parameter);
    return reported;
  }
  void step(double t) {
    time = t;
    info[6] = 0;
    (*this)();
  }
  void post_convergence() {
    info[12] = 1;
    (*this)();
    info[12] = 0;
  }
};

class Mode3Parameters : public ::testing::Test {
 protected:
  void SetUp() override {
    trndll::reset();
    trndll::set_simulation_times(0.0, 1.0);
  }
  int unit_ = 100;
  int fresh_unit() { return ++unit_; }
};

// One row per value: its parameter, the value, what the start-time call
// reports. Parameters 26 to 32 by the rules of the interface table; 7, 18,
// 20 and 32 by mode 3's rule rows beyond them (an emissivity above 1,
// groundwater outside 0 to 100 degC, an inflow below 0, sloping sides that
// leave no bottom), which mode 2 accepts.
TEST_F(Mode3Parameters, StartTimeChecks) {
  struct Setting {
    int parameter;
    double value;
  };
  struct Case {
    std::vector<Setting> set;
    std::vector<int> reported;
    int mode = 3;
  } cases[] = {
      {{{26, 0.0}}, {}},  {{{26, 2.49}}, {}},  {{{26, 2.5}}, {26}},  {{{26, -0.01}}, {26}}, {{{26, kNaN}}, {26}},
      {{{27, 1.0}}, {}},  {{{27, 0.0}}, {27}}, {{{27, -2.2e6}}, {27}}, {{{27, kInf}}, {27}},
      {{{28, 1.0}}, {}},  {{{28, 100.0}}, {}}, {{{28, 7.6}}, {}},    {{{28, 0.99}}, {28}}, {{{28, 100.5}}, {28}},
      {{{28, 0.0}}, {28}}, {{{28, kNaN}}, {28}},
      {{{29, 0.0}}, {}},  {{{29, 0.99}}, {}},  {{{29, 1.0}}, {29}},  {{{29, -0.1}}, {29}},
      {{{30, 0.01}}, {}}, {{{30, 0.0}}, {30}}, {{{30, -1.0}}, {30}},
      {{{31, -90.0}}, {}}, {{{31, 90.0}}, {}}, {{{31, 90.5}}, {31}}, {{{31, -91.0}}, {31}}, {{{31, kNaN}}, {31}},
      {{{32, 0.0}}, {}}, {{{32, 3.9}}, {}}, {{{32, -0.1}}, {32}}, {{{32, kNaN}}, {32}},
      // The side slope against the shorter side (20 m) and the depth: at 4
      // the 2.5 m pond's bottom has no width; a deeper pond less slope.
      {{{32, 4.0}}, {32}}, {{{6, 5.0}, {32, 1.9}}, {}}, {{{6, 5.0}, {32, 2.0}}, {32}},
      // The coil's height against the pond's depth: 2 m in a 2 m pond is out.
      {{{6, 2.0}, {26, 2.0}}, {26}},
      {{{6, 2.0}, {26, 1.9}}, {}},
      // Beyond the table's rules.
      {{{7, 1.0}}, {}},
      {{{7, 1.2}}, {7}},
      {{{18, 0.0}}, {}},
      {{{18, -0.5}}, {18}},
      {{{18, 100.5}}, {18}},
      {{{19, 1e-7}, {20, -1.0}, {21, 2.0}}, {20}},  // an inflow below 0 (the water table above the bottom)
      {{{19, 1e-7}, {20, -1.0}, {21, 4.0}}, {}},   // no inflow (the water table below the bottom)
      {{{19, 0.0}, {20, -1.0}, {21, 2.0}}, {}},    // no inflow (no factor A)
      {{{19, 1e-7}, {20, 1.0}, {21, 2.0}}, {}},
      {{{22, 9000.0}}, {}},                  // the highest site of the table still has air for the column
      {{{7, 1.2}, {18, -0.5}, {29, 1.0}}, {7, 18, 29}},  // each once, in order
      // Mode 2 keeps its own rules: an emissivity of 1.2 and groundwater below 0 degC pass there.
      {{{7, 1.2}, {18, -0.5}}, {}, 2},
  };
  for (const Case& k : cases) {
    Call c(fresh_unit());
    if (k.mode == 2) {
      c.par = m3test::bundled_pond_mode2();
      c.info[2] = 9;
      c.info[3] = 25;
    }
    std::string setting;
    for (const Setting& s : k.set) {
      c.par[static_cast<std::size_t>(s.parameter - 1)] = s.value;
      setting.append(" ").append(std::to_string(s.parameter)).append(" = ").append(std::to_string(s.value));
    }
    EXPECT_EQ(c.start(), k.reported) << "mode " << k.mode << ", parameter" << setting;
  }
}

// The driver's message names the parameter at fault by its number, name and
// value, and no other: a rule row of mode 3 (the groundwater), and a pond of
// no length, whose area the column would refuse (not its width).
TEST_F(Mode3Parameters, TheMessageNamesTheParameterAtFault) {
  struct Case {
    int parameter;
    double value;
    std::string message;
    std::string not_named;
  } cases[] = {
      {18, -0.5, "parameter 18 (GROUNDWATER_TEMPERATURE) = -0.5 degC is out of range; valid: finite; in mode 3 also >= 0",
       "parameter 7 "},
      {4, 0.0, "parameter 4 (POND_LENGTH) = 0 m is out of range; valid: > 0", "POND_WIDTH"},
  };
  for (const Case& c : cases) {
    std::vector<double> p = m3test::bundled_pond_mode3();
    p[static_cast<std::size_t>(c.parameter - 1)] = c.value;
    trndll::Driver d(entry(), {0.0, 2.0, 1.0}, {trndll::unit_of_type(description(), 1, p)}, {description()});
    d.initialise();
    try {
      d.start({std::vector<double>(10, 0.0)});
      ADD_FAILURE() << "the start did not stop for parameter " << c.parameter;
    } catch (const trndll::SimulationError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_EQ(what.find(c.not_named), std::string::npos) << what;
    }
  }
}

bool all_nan(const std::array<double, 38>& xout) {
  for (int i = 0; i < 36; ++i)
    if (!std::isnan(xout[static_cast<std::size_t>(i)])) return false;
  return true;
}

// A host that goes on after the reports: every output of every normal call is
// NaN, and nothing beyond output 36 is written.
TEST_F(Mode3Parameters, AColumnThatCannotRunGivesNaNOutputs) {
  Call c(fresh_unit());
  c.par[6] = 1.2;
  ASSERT_EQ(c.start(), std::vector<int>{7});
  for (int k = 1; k <= 3; ++k) {
    c.xout.fill(0.0);
    c.xout[36] = c.xout[37] = 12345.0;
    c.step(k);
    EXPECT_TRUE(all_nan(c.xout)) << "step " << k;
    EXPECT_EQ(c.xout[36], 12345.0);
    EXPECT_EQ(c.xout[37], 12345.0);
    c.post_convergence();
  }
}

// A unit that ran and whose storage then holds no state of the column (the
// ice's slot below 0): its next step gives NaN, not the numbers the last step
// left; with its slots back, it gives again the numbers of that step.
TEST_F(Mode3Parameters, StorageThatIsNoColumnGivesNaNNotStaleOutputs) {
  Call c(fresh_unit());
  ASSERT_TRUE(c.start().empty());
  c.step(1.0);
  c.post_convergence();
  const std::vector<double> good = trndll::storage(c.info[0]);
  c.step(2.0);
  const auto second = c.xout;
  ASSERT_FALSE(std::isnan(second[out(1)]));

  std::vector<double> bad = good;
  const std::size_t ice_converged = 2 * 20;  // value 21 (the ice, after 20 layers), converged slot
  bad[ice_converged] = -0.1;
  trndll::set_storage(c.info[0], bad);
  c.step(2.0);
  EXPECT_TRUE(all_nan(c.xout));

  // The coil's passes start from the latest call's estimates and settle to
  // 1e-8 K: the same step again agrees to that, not to the bit.
  trndll::set_storage(c.info[0], good);
  c.step(2.0);
  for (std::size_t i = 0; i < 36; ++i)
    EXPECT_NEAR(c.xout[i], second[i], 1e-6 * std::max(1.0, std::fabs(second[i]))) << "output " << i + 1;
}

}  // namespace
