// The dispatch over the kinds of host call, made with hand-made info arrays
// through the real entry point and the stand-in kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "component.h"

namespace {

using trndll::Operation;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnwritten = -12345.0;

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    trndll::reset();
    trndll::set_simulation_times(0.0, 1.0);
  }
  static std::uint64_t all_calls() {
    std::uint64_t n = 0;
    for (int op = 0; op < static_cast<int>(trndll::OPERATION_COUNT); ++op) n += test::calls(static_cast<Operation>(op));
    return n;
  }
  static test::RawCall call_for(int unit) {
    test::RawCall c(unit);
    c.xout.fill(kUnwritten);
    return c;
  }
};

// Version signing wins over everything: slot 12 := 16, nothing else, whatever
// slots 8 and 13 hold.
TEST_F(Dispatch, VersionSigningSetsSlot12Only) {
  for (int slot8 : {0, -1}) {
    for (int slot13 : {0, 1}) {
      test::RawCall c = call_for(test::fresh_unit());
      c.info[6] = -2;
      c.info[7] = slot8;
      c.info[12] = slot13;
      auto before = c.info;
      EXPECT_EQ(c(), 1);
      before[11] = 16;
      EXPECT_EQ(c.info, before);
      EXPECT_EQ(all_calls(), 0u);
      for (double o : c.xout) EXPECT_EQ(o, kUnwritten);
    }
  }
}

// The last call does nothing at all, also with slot 13 set or slot 7 = -1.
TEST_F(Dispatch, LastCallDoesNothing) {
  for (int slot7 : {0, -1, 3}) {
    test::RawCall c = call_for(test::fresh_unit());
    c.info[6] = slot7;
    c.info[7] = -1;
    c.info[12] = 1;
    const auto before = c.info;
    EXPECT_EQ(c(), 1);
    EXPECT_EQ(c.info, before);
    EXPECT_EQ(all_calls(), 0u);
    for (double o : c.xout) EXPECT_EQ(o, kUnwritten);
  }
}

// Post-convergence rolls the storage (slot 1 := slot 2), also at slot 7 = -1,
// and declares no sizes; no output changes.
TEST_F(Dispatch, PostConvergenceRollsStorage) {
  const int unit = test::fresh_unit();
  trndll::set_storage(unit, {3.0, 7.5});
  test::RawCall c = call_for(unit);
  c.info[6] = -1;
  c.info[12] = 1;
  EXPECT_EQ(c(), 1);
  EXPECT_EQ(trndll::storage(unit), (std::vector<double>{7.5, 7.5}));
  EXPECT_EQ(test::calls(Operation::typeck), 0u);
  EXPECT_EQ(test::calls(Operation::set_storage_size), 0u);
  for (double o : c.xout) EXPECT_EQ(o, kUnwritten);
}

TEST_F(Dispatch, InitialisationDeclaresSizes) {
  const int unit = test::fresh_unit();
  test::RawCall c = call_for(unit);
  c.info[6] = -1;
  EXPECT_EQ(c(), 1);
  EXPECT_EQ(c.info[5], 10);  // outputs
  EXPECT_EQ(c.info[8], 1);
  EXPECT_EQ(c.info[9], 0);
  const auto sizes = trndll::declared_sizes(unit);
  ASSERT_TRUE(sizes.has_value());
  EXPECT_EQ(sizes->inputs, 9);
  EXPECT_EQ(sizes->parameters, 21);
  EXPECT_EQ(sizes->derivatives, 0);
  EXPECT_EQ(trndll::storage(unit).size(), 2u);
  for (double o : c.xout) EXPECT_EQ(o, kUnwritten);
}

// With start 0 and step 1, times below 0.5 are start-time calls (storage set,
// nothing read back, output 1 = input 1), from 0.5 on normal calls (storage
// read, the step integrated). Any slot 7 other than -2 and -1 reaches the test.
TEST_F(Dispatch, TimeTestSeparatesStartFromNormalCalls) {
  struct Case { double time; int slot7; bool start; } cases[] = {
      {0.0, 0, true}, {0.49, 0, true}, {0.5, 0, false}, {1.0, 0, false},
      {0.0, 1, true}, {0.0, -3, true}, {1.0, 1, false}, {1.0, -3, false}};
  for (const Case& k : cases) {
    trndll::reset();
    trndll::set_simulation_times(0.0, 1.0);
    const int unit = test::fresh_unit();
    trndll::set_storage(unit, {10.0, 10.0});
    test::RawCall c = call_for(unit);
    c.time = k.time;
    c.info[6] = k.slot7;
    EXPECT_EQ(c(), 1);
    EXPECT_EQ(test::calls(Operation::get_storage_vars), k.start ? 0u : 1u) << k.time << " slot7 " << k.slot7;
    EXPECT_EQ(test::calls(Operation::differential_eqn) > 0, !k.start) << k.time << " slot7 " << k.slot7;
    if (k.start) {
      EXPECT_EQ(c.xout[0], c.xin[0]);
    }
  }
}

// A NaN time (or clock) makes a normal call.
TEST_F(Dispatch, NaNInTheTimeTestMakesANormalCall) {
  const int unit = test::fresh_unit();
  trndll::set_storage(unit, {10.0, 10.0});
  test::RawCall c = call_for(unit);
  c.time = kNaN;
  EXPECT_EQ(c(), 1);
  EXPECT_EQ(test::calls(Operation::get_storage_vars), 1u);
}

// The states, derivatives and control flags are never read or written (the
// fuzz target checks the same for arbitrary sequences).
TEST_F(Dispatch, HostArraysBeyondTheProtocolAreUntouched) {
  const int unit = test::fresh_unit();
  for (int slot7 : {-2, -1, 0, 0}) {
    test::RawCall c = call_for(unit);
    c.states.fill(kUnwritten);
    c.derivatives.fill(kUnwritten);
    c.control.fill(77);
    c.info[6] = slot7;
    c.time = 2.0;
    EXPECT_EQ(c(), 1);
    for (double v : c.states) EXPECT_EQ(v, kUnwritten);
    for (double v : c.derivatives) EXPECT_EQ(v, kUnwritten);
    for (int v : c.control) EXPECT_EQ(v, 77);
  }
}

}  // namespace
