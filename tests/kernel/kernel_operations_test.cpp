// The kernel operations as a Type calls them, through their C symbols, and
// what the C++ API shows of them afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "trnsys/trnsys_abi.h"
#include "kernel/kernel.h"
#include "properties/psychrometrics.h"

namespace {

using trndll::KernelErrorKind;
using trndll::Operation;

// An info array for unit `unit` of type `type`, as a host passes it.
std::array<int, trnsys_info::SIZE> info_of(int unit, int type = 417) {
  std::array<int, trnsys_info::SIZE> info{};
  info[trnsys_info::at(trnsys_info::UNIT)] = unit;
  info[trnsys_info::at(trnsys_info::TYPE)] = type;
  return info;
}

class KernelOperations : public testing::Test {
 protected:
  void SetUp() override {
    trndll::set_call_log(false);
    trndll::reset();
  }
  void TearDown() override { trndll::set_call_log(false); }
};

TEST_F(KernelOperations, TypeckRecordsDeclaredSizesPerUnit) {
  auto a = info_of(3);
  auto b = info_of(7, 900);
  int one = 1, ni = 9, np = 21, nd = 0;
  TYPECK(&one, a.data(), &ni, &np, &nd);
  int ni_b = 2, np_b = 4, nd_b = 1;
  TYPECK(&one, b.data(), &ni_b, &np_b, &nd_b);

  const auto sa = trndll::declared_sizes(3);
  ASSERT_TRUE(sa.has_value());
  EXPECT_EQ(sa->inputs, 9);
  EXPECT_EQ(sa->parameters, 21);
  EXPECT_EQ(sa->derivatives, 0);
  const auto sb = trndll::declared_sizes(7);
  ASSERT_TRUE(sb.has_value());
  EXPECT_EQ(sb->inputs, 2);
  EXPECT_EQ(sb->parameters, 4);
  EXPECT_EQ(sb->derivatives, 1);
  EXPECT_FALSE(trndll::declared_sizes(5).has_value());
  EXPECT_TRUE(trndll::parameter_reports().empty());
  EXPECT_EQ(trndll::kernel_error_count(), 0u);
}

TEST_F(KernelOperations, TypeckRecordsParameterReportsInOrder) {
  auto a = info_of(3);
  auto b = info_of(4, 900);
  int iopt = -4, zero = 0, nd = 0;
  for (int n : {1, 4}) TYPECK(&iopt, a.data(), &zero, &n, &nd);
  int n = 2;
  TYPECK(&iopt, b.data(), &zero, &n, &nd);
  n = 21;
  TYPECK(&iopt, a.data(), &zero, &n, &nd);

  const auto reports = trndll::parameter_reports();
  ASSERT_EQ(reports.size(), 4u);
  const int expected[4][3] = {{3, 417, 1}, {3, 417, 4}, {4, 900, 2}, {3, 417, 21}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(reports[i].unit, expected[i][0]);
    EXPECT_EQ(reports[i].type, expected[i][1]);
    EXPECT_EQ(reports[i].parameter, expected[i][2]);
  }
  EXPECT_EQ(trndll::kernel_error_count(), 0u);
  trndll::clear_parameter_reports();
  EXPECT_TRUE(trndll::parameter_reports().empty());
}

TEST_F(KernelOperations, TypeckUnknownOptionIsAKernelErrorCountedOnce) {
  auto info = info_of(3);
  int ni = 0, np = 0, nd = 0;
  for (int iopt : {-1, -3, -1, 2}) TYPECK(&iopt, info.data(), &ni, &np, &nd);
  const auto errors = trndll::kernel_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].kind, KernelErrorKind::unknown_typeck_option);
  EXPECT_EQ(errors[0].unit, 3);
  EXPECT_EQ(errors[0].count, 4u);
  EXPECT_NE(errors[0].message.find("option -1"), std::string::npos) << errors[0].message;
  EXPECT_EQ(trndll::describe(errors[0]).rfind("TYPECK, unit 3: ", 0), 0u) << trndll::describe(errors[0]);
  EXPECT_TRUE(trndll::parameter_reports().empty());
  EXPECT_FALSE(trndll::declared_sizes(3).has_value());
}

TEST_F(KernelOperations, StorageIsKeptPerUnit) {
  auto a = info_of(1);
  auto b = info_of(2);
  int two = 2;
  SETSTORAGESIZE(&two, a.data());
  SETSTORAGESIZE(&two, b.data());
  EXPECT_EQ(trndll::storage(1), (std::vector<double>{0.0, 0.0}));

  double sa[2] = {10.0, 11.0};
  double sb[2] = {20.0, 21.0};
  SETSTORAGEVARS(sa, &two, a.data());
  SETSTORAGEVARS(sb, &two, b.data());
  double got[2] = {};
  GETSTORAGEVARS(got, &two, a.data());
  EXPECT_EQ(got[0], 10.0);
  EXPECT_EQ(got[1], 11.0);
  GETSTORAGEVARS(got, &two, b.data());
  EXPECT_EQ(got[0], 20.0);
  EXPECT_EQ(got[1], 21.0);

  // Fewer slots than reserved touches only those.
  int one = 1;
  double first = 99.0;
  SETSTORAGEVARS(&first, &one, a.data());
  EXPECT_EQ(trndll::storage(1), (std::vector<double>{99.0, 11.0}));

  trndll::set_storage(2, {5.0, 6.0, 7.0});
  double three[3] = {};
  int n3 = 3;
  GETSTORAGEVARS(three, &n3, b.data());
  EXPECT_EQ(three[2], 7.0);
  EXPECT_EQ(trndll::kernel_error_count(), 0u);
}

TEST_F(KernelOperations, StorageOverrunIsAnErrorAndTransfersNothing) {
  auto info = info_of(6);
  int two = 2, three = 3, minus = -1;
  SETSTORAGESIZE(&two, info.data());
  double values[3] = {1.0, 2.0, 3.0};
  SETSTORAGEVARS(values, &two, info.data());

  // Guard cells around the caller's array show that nothing is written.
  double guarded[5] = {-7.0, -7.0, -7.0, -7.0, -7.0};
  double big[3] = {4.0, 5.0, 6.0};
  SETSTORAGEVARS(big, &three, info.data());
  GETSTORAGEVARS(guarded + 1, &three, info.data());
  GETSTORAGEVARS(guarded + 1, &minus, info.data());
  for (double g : guarded) EXPECT_EQ(g, -7.0);
  EXPECT_EQ(trndll::storage(6), (std::vector<double>{1.0, 2.0}));

  const auto errors = trndll::kernel_errors();
  ASSERT_EQ(errors.size(), 2u);  // one record per operation, repeats counted
  EXPECT_EQ(errors[0].kind, KernelErrorKind::storage_overrun);
  EXPECT_EQ(errors[0].operation, Operation::set_storage_vars);
  EXPECT_EQ(errors[0].message, "asked for 3 storage slots but the unit reserved 2");
  EXPECT_EQ(errors[1].operation, Operation::get_storage_vars);
  EXPECT_EQ(errors[1].count, 2u);
  EXPECT_EQ(trndll::kernel_error_count(), 2u);

  // A unit that reserved nothing has no slots at all.
  auto other = info_of(8);
  int one = 1;
  GETSTORAGEVARS(guarded, &one, other.data());
  EXPECT_EQ(guarded[0], -7.0);
  EXPECT_EQ(trndll::kernel_error_count(), 3u);
}

TEST_F(KernelOperations, NegativeStorageSizeAndNullAddressesAreErrors) {
  auto info = info_of(2);
  int minus = -2;
  SETSTORAGESIZE(&minus, info.data());
  double tf = 0.0, tbar = 0.0, aa = 1.0, bb = 1.0;
  DIFFERENTIAL_EQN(nullptr, &aa, &bb, nullptr, &tf, &tbar);
  int one = 1;
  TYPECK(&one, info.data(), nullptr, nullptr, nullptr);
  const auto errors = trndll::kernel_errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].kind, KernelErrorKind::bad_storage_size);
  EXPECT_EQ(errors[1].kind, KernelErrorKind::null_argument);
  EXPECT_EQ(errors[1].operation, Operation::differential_eqn);
  EXPECT_EQ(errors[2].kind, KernelErrorKind::null_argument);
  EXPECT_EQ(errors[2].operation, Operation::typeck);
  trndll::clear_kernel_errors();
  EXPECT_EQ(trndll::kernel_error_count(), 0u);
  EXPECT_TRUE(trndll::kernel_errors().empty());
}

TEST_F(KernelOperations, TimeFunctionsReturnTheClock) {
  EXPECT_EQ(TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME(), 0.0);
  EXPECT_EQ(TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP(), 1.0);
  trndll::set_simulation_times(4344.0, 0.125);
  EXPECT_EQ(TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME(), 4344.0);
  EXPECT_EQ(TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP(), 0.125);
  trndll::reset();
  EXPECT_EQ(TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME(), 0.0);
}

// PSYCHROMETRICS as the component calls it: units 1, mode 1, element 1 the
// pressure in atm, elements 2 and 3 dry and wet bulb.
struct PsyCall {
  std::array<double, 9> psydat;
  int status;
};

PsyCall psychrometrics(double p_atm, double t_db, double t_wb, int iunits = 1, int mode = 1) {
  PsyCall c{{p_atm, t_db, t_wb, -1, -1, -1, -1, -1, -123.0}, -5};
  auto info = info_of(3);
  double time = 0.0;
  int wbmode = 0, emode = 1;
  PSYCHROMETRICS(&time, info.data(), &iunits, &mode, &wbmode, c.psydat.data(), &emode, &c.status);
  return c;
}

TEST_F(KernelOperations, PsychrometricsGivesSaturatedHumidityRatioWhenBulbsAreEqual) {
  namespace psy = pond::psychrometrics;
  for (double t : {-20.0, -0.5, 0.0, 4.0, 20.0, 35.0, 60.0}) {
    SCOPED_TRACE(testing::Message() << "t = " << t << " degC");
    const PsyCall c = psychrometrics(1.0, t, t);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.psydat[5], psy::saturation_humidity_ratio(t, 101325.0));
    EXPECT_EQ(c.psydat[3], 1.0);
    EXPECT_EQ(c.psydat[4], t);
    EXPECT_NEAR(c.psydat[6], psy::moist_air_enthalpy_j_per_kg(t, c.psydat[5]) / 1000.0, 1e-12);
    EXPECT_GT(c.psydat[7], 0.9);
    EXPECT_LT(c.psydat[7], 1.5);
    EXPECT_EQ(c.psydat[8], -123.0);  // element 9 untouched
    EXPECT_EQ(c.psydat[0], 1.0);
  }
  // 20 degC at 1 atm against the ideal-gas Hyland-Wexler value, 0.0146951 kg/kg.
  EXPECT_NEAR(psychrometrics(1.0, 20.0, 20.0).psydat[5], 0.0146951, 1e-7);
  // The pressure element is in atm: at half an atmosphere W_s roughly doubles.
  EXPECT_NEAR(psychrometrics(0.5, 20.0, 20.0).psydat[5],
              psy::saturation_humidity_ratio(20.0, 0.5 * 101325.0), 1e-16);
  EXPECT_EQ(trndll::kernel_errors().size(), 0u);
}

TEST_F(KernelOperations, PsychrometricsFromWetBulb) {
  // ASHRAE 2017 ch. 1, Example 1 (40 degC, 20 degC, 1 atm): W = 0.0065,
  // relative humidity 0.14, dew point 7 degC, h = 56.7 kJ/kg, v = 0.896 m3/kg
  // of dry air; tolerances for the handbook's real-gas W_s, as in the
  // psychrometrics tests.
  const PsyCall c = psychrometrics(1.0, 40.0, 20.0);
  EXPECT_EQ(c.status, 0);
  EXPECT_NEAR(c.psydat[5], 0.0065, 1e-4);
  EXPECT_NEAR(c.psydat[3], 0.14, 0.01);
  EXPECT_NEAR(c.psydat[4], 7.0, 0.5);
  EXPECT_NEAR(c.psydat[6], 56.7, 0.1);
  EXPECT_NEAR(c.psydat[7], (1.0 + c.psydat[5]) / 0.896, 0.01);
  EXPECT_EQ(trndll::kernel_errors().size(), 0u);
}

TEST_F(KernelOperations, PsychrometricsOutOfRangeStatesAreCountedWarnings) {
  // Wet bulb above dry bulb: taken as saturated air at the dry bulb.
  const PsyCall hot_bulb = psychrometrics(1.0, 10.0, 12.0);
  EXPECT_EQ(hot_bulb.status, 1);
  EXPECT_EQ(hot_bulb.psydat[5], pond::psychrometrics::saturation_humidity_ratio(10.0, 101325.0));
  // Far too low a wet bulb: dry air.
  const PsyCall dry = psychrometrics(1.0, 45.0, 2.0);
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(dry.psydat[5], 0.0);
  // Boiling water and NaN: no result.
  EXPECT_TRUE(std::isnan(psychrometrics(1.0, 105.0, 105.0).psydat[5]));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PsyCall n = psychrometrics(1.0, nan, nan);
  EXPECT_EQ(n.status, 1);
  EXPECT_TRUE(std::isnan(n.psydat[5]));
  for (int i = 0; i < 3; ++i) psychrometrics(1.0, 10.0, 12.0);

  const auto errors = trndll::kernel_errors();
  ASSERT_EQ(errors.size(), 1u);  // one record for the unit, every case counted
  EXPECT_EQ(errors[0].kind, KernelErrorKind::out_of_range);
  EXPECT_EQ(errors[0].count, 7u);
  EXPECT_TRUE(trndll::is_warning(errors[0].kind));
  EXPECT_EQ(trndll::kernel_error_count(), 0u);  // warnings do not stop a run
}

TEST_F(KernelOperations, PsychrometricsRefusesOtherUnitsAndModes) {
  for (auto [iunits, mode] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{1, 4}}) {
    const PsyCall c = psychrometrics(1.0, 20.0, 15.0, iunits, mode);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.psydat[5], -1.0);  // untouched
  }
  const auto errors = trndll::kernel_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].kind, KernelErrorKind::unsupported_request);
  EXPECT_EQ(errors[0].count, 3u);
  EXPECT_EQ(trndll::kernel_error_count(), 1u);
}

// A Type's messages: the text as long as its length says (Fortran's
// character arguments are not terminated); a notice or a warning, in any
// case, lets the simulation go on; another severity is an error. A text
// repeated is counted, another recorded.
TEST_F(KernelOperations, MessagesAreNoticesOrErrorsByTheirSeverity) {
  int code = -1, unit = 4, type = 417;
  auto send = [&](std::string_view text, std::string_view severity) {
    MESSAGES(&code, text.data(), severity.data(), &unit, &type, text.size(), severity.size());
  };
  const std::string_view padded = "parameter 16 looks given in kJ/(h m K)XXXX";
  for (int k = 0; k < 2; ++k) send(padded.substr(0, padded.size() - 4), std::string_view("WarningYYY").substr(0, 7));
  send("input 6 looks given in kJ/(h m2)", "NOTICE ");
  ASSERT_EQ(trndll::kernel_errors().size(), 2u);
  EXPECT_EQ(trndll::kernel_error_count(), 0u);
  EXPECT_EQ(trndll::describe(trndll::kernel_errors()[0]),
            "warning: MESSAGES, unit 4: parameter 16 looks given in kJ/(h m K) (2 times)");
  EXPECT_EQ(trndll::kernel_errors()[1].kind, KernelErrorKind::notice);
  send("no pond", "Fatal");
  EXPECT_EQ(trndll::kernel_error_count(), 1u);
  EXPECT_EQ(trndll::kernel_errors().back().kind, KernelErrorKind::message);
  EXPECT_EQ(trndll::call_count(Operation::messages), 4u);
}

TEST_F(KernelOperations, CountersAlwaysAndCallLogOnlyWhenOn) {
  auto info = info_of(5);
  int two = 2;
  double s[2] = {};
  double time = 0.0, aa = 0.0, bb = 0.0, ti = 0.0, tf = 0.0, tbar = 0.0;

  SETSTORAGESIZE(&two, info.data());
  GETSTORAGEVARS(s, &two, info.data());
  EXPECT_TRUE(trndll::call_log().empty());

  trndll::set_call_log(true);
  SETSTORAGEVARS(s, &two, info.data());
  DIFFERENTIAL_EQN(&time, &aa, &bb, &ti, &tf, &tbar);
  (void)TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP();
  trndll::set_call_log(false);
  GETSTORAGEVARS(s, &two, info.data());

  const std::vector<trndll::LoggedCall> expected{{Operation::set_storage_vars, 5},
                                                 {Operation::differential_eqn, 0},
                                                 {Operation::get_simulation_time_step, 0}};
  EXPECT_EQ(trndll::call_log(), expected);
  EXPECT_EQ(trndll::call_count(Operation::set_storage_size), 1u);
  EXPECT_EQ(trndll::call_count(Operation::get_storage_vars), 2u);
  EXPECT_EQ(trndll::call_count(Operation::set_storage_vars), 1u);
  EXPECT_EQ(trndll::call_count(Operation::differential_eqn), 1u);
  EXPECT_EQ(trndll::call_count(Operation::typeck), 0u);
  EXPECT_EQ(trndll::operation_name(Operation::get_simulation_time_step),
            "TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP");

  // reset clears counters and log but keeps the log's switch.
  trndll::set_call_log(true);
  trndll::reset();
  EXPECT_EQ(trndll::call_count(Operation::get_storage_vars), 0u);
  EXPECT_TRUE(trndll::call_log().empty());
  (void)TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME();
  EXPECT_EQ(trndll::call_log().size(), 1u);
  trndll::clear_call_log();
  EXPECT_TRUE(trndll::call_log().empty());
}

}  // namespace
