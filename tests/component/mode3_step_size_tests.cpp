// Mode 3's answers do not hang on the host's time step: the bundled Chicago
// year in hourly and in 6-minute steps, the weather of each hour held over
// its ten 6-minute steps (inputs 1 to 7 and 10 those of the hourly step), so
// that the two runs differ by their steps alone. The heat pump's inlet
// follows the pond of the step before in both (3 K under output 1). The same
// within the same bounds with the weather library's own inputs for each step
// (interpolated in time), and for the colder Minneapolis year.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "mode3_run.h"

namespace {

using m3test::out;

// The ice cover as a lake-ice record gives it: the time with ice (steps that
// end with ice, output 11 above 0), the thickest ice, and the hours the ice
// first covered the pond for good in late autumn (the start of the first
// period of a week or more after mid-year) and last broke up in spring.
struct IceRecord {
  double ice_days = 0.0;
  double max_ice_m = 0.0;
  double ice_on_h = -1.0;
  double ice_off_h = -1.0;
  double min_bottom_under_ice_c = 100.0;  // output 21 in steps ending with ice
};

IceRecord ice_record(const m3test::Run& run) {
  IceRecord r;
  double period_start = -1.0;
  const std::size_t n = run.outputs.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::vector<double>& o = run.outputs[k];
    const double t_end = run.start_h + static_cast<double>(k + 1) * run.step_h;
    const bool ice = o[out(11)] > 0.0;
    if (ice) {
      r.ice_days += run.step_h / 24.0;
      r.max_ice_m = std::max(r.max_ice_m, o[out(11)]);
      r.min_bottom_under_ice_c = std::min(r.min_bottom_under_ice_c, o[out(21)]);
      if (period_start < 0.0) period_start = t_end - run.step_h;
    }
    if (period_start >= 0.0 && (!ice || k + 1 == n)) {
      const double end = ice ? t_end : t_end - run.step_h;
      // Ice-off: the end of the last spring cover that lasted a day (a
      // night's skin of ice in a spring thaw is no cover).
      if (end < 4380.0 && end - period_start >= 24.0) r.ice_off_h = end;
      if (period_start > 4380.0 && r.ice_on_h < 0.0 && (end - period_start >= 168.0 || k + 1 == n))
        r.ice_on_h = period_start;
      period_start = -1.0;
    }
  }
  return r;
}

struct Case {
  const char* name;
  const pond::weather::EpwWeather& (*weather)();
  bool held;
};
// Named in the test list by its name.
std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

class StepSize : public ::testing::TestWithParam<Case> {};

TEST_P(StepSize, HourlyAndSixMinuteYearsGiveTheSameIce) {
  m3test::RunSetup setup;
  setup.weather = &GetParam().weather();
  setup.held = GetParam().held;
  const IceRecord hourly = ice_record(m3test::run(setup));
  setup.steps_per_hour = 10;
  const IceRecord six_minutes = ice_record(m3test::run(setup));
  std::printf("  %s\n"
              "  hourly:    %.2f days of ice, %.4f m at most, ice-off %.1f h, ice-on %.1f h, bottom >= %.2f degC\n"
              "  6 minutes: %.2f days of ice, %.4f m at most, ice-off %.1f h, ice-on %.1f h, bottom >= %.2f degC\n",
              GetParam().name, hourly.ice_days, hourly.max_ice_m, hourly.ice_off_h, hourly.ice_on_h,
              hourly.min_bottom_under_ice_c, six_minutes.ice_days, six_minutes.max_ice_m, six_minutes.ice_off_h,
              six_minutes.ice_on_h, six_minutes.min_bottom_under_ice_c);
  ASSERT_GT(hourly.ice_days, 30.0);  // a cold winter: the comparison has ice to compare
  EXPECT_NEAR(six_minutes.ice_days, hourly.ice_days, 1.0);
  EXPECT_NEAR(six_minutes.max_ice_m, hourly.max_ice_m, 0.01);
  ASSERT_GE(hourly.ice_on_h, 0.0);
  ASSERT_GE(hourly.ice_off_h, 0.0);
  EXPECT_NEAR(six_minutes.ice_on_h, hourly.ice_on_h, 24.0);
  EXPECT_NEAR(six_minutes.ice_off_h, hourly.ice_off_h, 24.0);
}

INSTANTIATE_TEST_SUITE_P(BundledYears, StepSize,
                         ::testing::Values(Case{"Chicago, the hour's inputs held", m3test::chicago, true},
                                           Case{"Chicago, the inputs of each step", m3test::chicago, false},
                                           Case{"Minneapolis, the hour's inputs held", m3test::minneapolis, true}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.index == 0 ? "ChicagoHeld" : i.index == 1 ? "ChicagoStepInputs"
                                                                                           : "MinneapolisHeld");
                         });

}  // namespace
