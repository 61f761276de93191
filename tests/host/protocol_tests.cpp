// The start-time call (parameter checks, storage, outputs), the storage roll
// and the independence of units, through the entry point and the kernel.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "component.h"
#include "component/validation.h"

namespace {

using trndll::Operation;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class StartTime : public ::testing::Test {
 protected:
  void SetUp() override {
    trndll::reset();
    trndll::set_simulation_times(0.0, 1.0);
  }
  // The parameters reported at one start-time call of a fresh unit.
  static std::vector<int> reports_for(const std::vector<double>& par) {
    trndll::clear_parameter_reports();
    const int unit = test::fresh_unit();
    test::RawCall c(unit);
    for (std::size_t i = 0; i < 21; ++i) c.par[i] = par[i];
    c.time = 0.0;
    EXPECT_EQ(c(), 1);
    std::vector<int> numbers;
    for (const auto& r : trndll::parameter_reports()) {
      EXPECT_EQ(r.unit, unit);
      EXPECT_EQ(r.type, 417);
      numbers.push_back(r.parameter);
    }
    return numbers;
  }
  static std::vector<double> with(int n, double value) {
    std::vector<double> p = test::typical_parameters();
    p[static_cast<std::size_t>(n - 1)] = value;
    return p;
  }
};

TEST_F(StartTime, TypicalPondHasNoReports) { EXPECT_TRUE(reports_for(test::typical_parameters()).empty()); }

// One row per parameter value: reported or not.
// One row per parameter value and the reports it gives. Parameter 15 is 0 in
// the typical pond, which is valid only while parameter 14 is 1.
TEST_F(StartTime, ParameterChecks) {
  using V = std::vector<int>;
  struct Case { int parameter; double value; V reported; } cases[] = {
      // MODE: parameter 1 + 0.1 truncated must be 1.
      {1, 1.0, {}}, {1, 0.95, {}}, {1, 1.85, {}}, {1, 0.9, {}},
      {1, 2.0, {1}}, {1, 0.5, {1}}, {1, -1.0, {1}}, {1, kNaN, {1}}, {1, 1e300, {1}},
      // At or below 0 (a zero outer diameter is parameter 11's fault alone: the
      // wall of 13 is compared only with a diameter that meets its own rule).
      {4, 0.0, {4}}, {5, -1.0, {5}}, {6, 0.0, {6}}, {7, 0.0, {7}}, {8, 0.0, {8}},
      {9, 0.0, {9}}, {10, 0.0, {10}}, {11, 0.0, {11}}, {13, 0.0, {13}}, {21, 0.0, {21}},
      {7, 1.5, {}},  // no upper bounds: an emissivity above 1 passes
      // Below 0 only.
      {12, 0.0, {}}, {16, 0.0, {}}, {17, 0.0, {}}, {19, 0.0, {}},
      {12, -0.001, {12}}, {15, -0.001, {15}}, {16, -0.001, {16}}, {17, -0.001, {17}}, {19, -0.001, {19}},
      // Never range-checked (parameter 14 other than 1 selects the heat
      // carrier, whose concentration 0 is then reported).
      {2, -40.0, {}}, {3, 400.0, {}}, {14, 7.0, {15}}, {18, -5.0, {}}, {20, -3.0, {}},
      // Not a finite number: reported for every parameter.
      {2, kNaN, {2}}, {3, kInf, {3}}, {4, kNaN, {4}}, {14, kNaN, {14, 15}}, {18, -kInf, {18}},
      {20, kNaN, {20}}, {21, kInf, {21}},
      // No bore left: wall at or above half the outer diameter.
      {13, 0.016, {13}}, {13, 0.02, {13}}, {13, 0.0159, {}},
      // Water table exactly at the pond bottom (parameter 6 is 2.5).
      {21, 2.5, {21}}, {21, 2.4, {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(reports_for(with(k.parameter, k.value)), k.reported) << "parameter " << k.parameter << " = " << k.value;
  }
}

// The heat carrier at concentration 0 has no finite conductivity; water does
// not care about parameter 15.
TEST_F(StartTime, ZeroConcentrationOnlyMattersForTheHeatCarrier) {
  std::vector<double> p = with(15, 0.0);
  p[13] = 2.0;
  EXPECT_EQ(reports_for(p), std::vector<int>{15});
  p[13] = 1.0;
  EXPECT_TRUE(reports_for(p).empty());
  p[14] = 0.3;
  p[13] = 0.0;
  EXPECT_TRUE(reports_for(p).empty());
}

// Several invalid parameters: one report each, in increasing number, and the
// call still initialises everything.
TEST_F(StartTime, SeveralReportsInOrderAndFullInitialisation) {
  const int unit = test::fresh_unit();
  test::RawCall c(unit);
  c.par[0] = 2.0;
  c.par[3] = 0.0;
  c.par[20] = c.par[5];  // equal to the depth
  c.par[1] = 12.5;
  c.xin[0] = 3.0;        // air temperature
  c.xin[7] = 8.0;        // inlet
  c.xin[8] = 900.0;      // flow
  c.info[6] = -1;        // initialisation: the unit reserves its storage
  EXPECT_EQ(c(), 1);
  c.info[6] = 0;
  c.time = 0.0;
  EXPECT_EQ(c(), 1);
  std::vector<int> numbers;
  for (const auto& r : trndll::parameter_reports()) numbers.push_back(r.parameter);
  EXPECT_EQ(numbers, (std::vector<int>{1, 4, 21}));
  // Parameter 1 = 2 with 21 parameters: the unit reserved mode 2's four
  // slots at its initialisation (the count error a host gives such a deck),
  // and runs as mode 1 in the first two.
  EXPECT_EQ(trndll::storage(unit), (std::vector<double>{12.5, 12.5, 0.0, 0.0}));
  // Outputs: input 1 (not the initial pond temperature), input 8, input 9, 0,
  // and zeros for a unit that has never run a step.
  const std::array<double, 10> expected{3.0, 8.0, 900.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(c.xout, expected);

  // A second start-time call repeats the reports and the initialisation.
  trndll::clear_parameter_reports();
  trndll::set_storage(unit, {0.0, 0.0});
  EXPECT_EQ(c(), 1);
  EXPECT_EQ(trndll::parameter_reports().size(), 3u);
  EXPECT_EQ(trndll::storage(unit), (std::vector<double>{12.5, 12.5}));
}

// The checks as a pure function agree with what the entry point reports.
TEST(Validation, PureFunctionListsEachParameterOnce) {
  std::vector<double> p = test::typical_parameters();
  p[12] = kNaN;   // 13: NaN and (would be) a relation check; one report
  p[10] = kInf;   // 11
  int invalid[21];
  const int n = type417::invalid_parameters(p.data(), invalid);
  EXPECT_EQ(std::vector<int>(invalid, invalid + n), (std::vector<int>{11, 13}));
}

// ------------------------------------------------------------ whole sequences

trndll::UnitSpec pond_unit(int number, std::vector<double> parameters = test::typical_parameters()) {
  return test::pond_unit(number, std::move(parameters));
}

// After the start-time call T_FINAL, T_OUTLET and both slots are set; a
// normal call leaves slot 1 as the host held it and puts the end-of-step
// temperature in slot 2; the post-convergence call rolls it into slot 1.
TEST(Sequence, StorageThroughAStep) {
  const int unit = test::fresh_unit();
  trndll::Driver d(test::type417(), {0.0, 2.0, 1.0}, {pond_unit(unit)});
  d.initialise();
  std::vector<double> in = test::typical_inputs();
  d.start({in});
  EXPECT_EQ(trndll::storage(unit), (std::vector<double>{10.0, 10.0}));
  EXPECT_EQ(d.outputs(0)[1], in[7]);  // T_OUTLET starts at the inlet

  const std::vector<double> out = d.call(0, 1, 0, in);
  const std::vector<double> slots = trndll::storage(unit);
  EXPECT_EQ(slots[0], 10.0);
  EXPECT_NE(slots[1], 10.0);
  // The temperature moves monotonically within the step: the mean lies
  // between the initial and the end value, and differs from both.
  EXPECT_GT((out[0] - 10.0) * (slots[1] - out[0]), 0.0);
  d.post_convergence(1);
  EXPECT_EQ(trndll::storage(unit), (std::vector<double>{slots[1], slots[1]}));
  EXPECT_EQ(d.outputs(0), out);  // no output changes at post-convergence
  d.finish();
}

// Two units interleaved call by call give exactly what each gives alone.
TEST(Sequence, InterleavedUnitsStayIndependent) {
  std::vector<double> p2 = test::typical_parameters();
  p2[1] = 22.0;   // warmer start
  p2[3] = 12.0;   // smaller pond
  p2[14 - 1] = 2.0;
  p2[15 - 1] = 0.3;  // the heat carrier
  std::vector<double> in1 = test::typical_inputs();
  std::vector<double> in2 = in1;
  in2[4] = 300.0;  // another wind direction (folded in each unit's state)
  in2[7] = 30.0;
  in2[8] = 500.0;

  auto run = [&](const std::vector<trndll::UnitSpec>& units, const std::vector<std::vector<double>>& inputs) {
    trndll::Driver d(test::type417(), {0.0, 48.0, 1.0}, units);
    d.initialise();
    d.start(inputs);
    std::vector<std::vector<double>> history;
    for (int k = 1; k <= d.step_count(); ++k) {
      for (std::size_t u = 0; u < units.size(); ++u) {
        const std::vector<double> in = inputs[u];
        std::vector<double> varied = in;
        varied[8] = (k % 12 < 6) ? in[8] : 0.0;  // coil on and off
        history.push_back(d.call(u, k, 0, varied));
        history.push_back(d.call(u, k, 1, varied));
      }
      d.post_convergence(k);
    }
    d.finish();
    return history;
  };
  const auto alone1 = run({pond_unit(test::fresh_unit())}, {in1});
  const auto alone2 = run({pond_unit(test::fresh_unit(), p2)}, {in2});
  const auto both = run({pond_unit(test::fresh_unit()), pond_unit(test::fresh_unit(), p2)}, {in1, in2});
  ASSERT_EQ(both.size(), alone1.size() + alone2.size());
  for (std::size_t i = 0; i < alone1.size(); ++i) {
    const std::size_t step = i / 2, call = i % 2;
    EXPECT_EQ(both[step * 4 + call], alone1[i]) << "unit 1, record " << i;
    EXPECT_EQ(both[step * 4 + 2 + call], alone2[i]) << "unit 2, record " << i;
  }
}

// A whole simulation of one unit: the start-time outputs, then every call's
// outputs over two days with the coil switched on and off.
std::vector<std::vector<double>> simulate_two_days(int unit, const std::vector<double>& parameters,
                                                   const std::vector<double>& inputs) {
  trndll::Driver d(test::type417(), {0.0, 48.0, 1.0}, {pond_unit(unit, parameters)});
  d.initialise();
  d.start({inputs});
  std::vector<std::vector<double>> history{d.outputs(0)};
  for (int k = 1; k <= d.step_count(); ++k) {
    std::vector<double> varied = inputs;
    varied[8] = (k % 12 < 6) ? inputs[8] : 0.0;
    history.push_back(d.call(0, k, 0, varied));
    history.push_back(d.call(0, k, 1, varied));
    d.post_convergence(k);
  }
  d.finish();
  return history;
}

// The same simulation in a child process of its own, whose component has met
// no unit before.
std::vector<std::vector<double>> simulate_two_days_in_new_process(int unit,
                                                                  const std::vector<double>& parameters,
                                                                  const std::vector<double>& inputs) {
  int fds[2];
  if (pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    for (const auto& outputs : simulate_two_days(unit, parameters, inputs)) {
      const auto bytes = static_cast<ssize_t>(outputs.size() * sizeof(double));
      if (write(fds[1], outputs.data(), static_cast<std::size_t>(bytes)) != bytes) _exit(2);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<std::vector<double>> history;
  std::vector<double> outputs(10);
  const auto bytes = static_cast<ssize_t>(outputs.size() * sizeof(double));
  while (read(fds[0], outputs.data(), static_cast<std::size_t>(bytes)) == bytes) history.push_back(outputs);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return history;
}

// A second simulation in the same process, with a unit number an earlier one
// used, starts the unit afresh: it gives exactly what a new process gives,
// down to the start-time diagnostics (outputs 5 to 10 zero, not the earlier
// run's last values).
TEST(Sequence, ANewSimulationStartsItsUnitsAfresh) {
  std::vector<double> other = test::typical_parameters();
  other[1] = 22.0;
  other[13] = 2.0;
  other[14] = 0.3;  // the heat carrier, warm
  std::vector<double> other_inputs = test::typical_inputs();
  other_inputs[4] = 300.0;
  const std::vector<double> inputs = test::typical_inputs();

  const int unit = test::fresh_unit();
  const auto separate = simulate_two_days_in_new_process(unit, test::typical_parameters(), inputs);
  simulate_two_days(unit, other, other_inputs);
  const auto second = simulate_two_days(unit, test::typical_parameters(), inputs);

  ASSERT_EQ(second.size(), 1u + 2u * 48u);
  ASSERT_EQ(separate.size(), second.size());
  for (std::size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i], separate[i]) << "record " << i;
  for (std::size_t n = 5; n <= 10; ++n) EXPECT_EQ(second[0][n - 1], 0.0) << "start-time output " << n;
}

// A parameter error stops the simulation with a message a user can act on.
TEST(Sequence, ParameterErrorStopsTheRunWithAClearMessage) {
  std::vector<double> p = test::typical_parameters();
  p[3] = 0.0;
  const int unit = test::fresh_unit();
  trndll::Driver d(test::type417(), {0.0, 2.0, 1.0}, {pond_unit(unit, p)}, {test::description()});
  d.initialise();
  try {
    d.start({test::typical_inputs()});
    FAIL() << "expected a SimulationError";
  } catch (const trndll::SimulationError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("POND_LENGTH"), std::string::npos) << m;
    EXPECT_NE(m.find("parameter 4"), std::string::npos) << m;
  }
}

}  // namespace
