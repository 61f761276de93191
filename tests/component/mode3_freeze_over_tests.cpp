// A pond freezes over with its bottom water near 4 degC: the bundled climates
// from early autumn through the winter in mode 3, the coil idle. Once the
// water has overturned to 4 degC in the late autumn, the colder water stays
// on top; ice forms when the top layer reaches 0 degC, whatever lies below,
// and the ground's summer heat keeps the bottom warm under the ice.
//
// How much of the column the autumn's wind cools below 4 degC before it
// freezes depends on the wind at the pond. With an airport's full wind, the
// wind's mixing (whose reach the lake relation behind it overstates on a
// pond: docs/model.md, mode 3's limits) cools the whole 2.5 m column to some
// 1 degC first; the test's pond is sheltered, as a pond among trees or
// buildings is, and sees half the station's wind. The full wind's freeze-over
// is run beside it: its bottom must be the colder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "mode3_run.h"

namespace {

using m3test::out;

struct FreezeUp {
  bool found = false;
  double time_h = 0.0;
  std::vector<double> at;  // the outputs of the first step that ends with ice
  double ice_days = 0.0;   // of that period
  // Over that cover's first 30 days:
  double min_bottom_c = 100.0, max_top_c = -100.0, min_stratification_k = 100.0;
};

// The winter's ice cover, the first ice period of 30 days or more from Sep 1
// (the pond at 20 degC); skims of ice that melt again come before it.
FreezeUp freeze_up(const pond::weather::EpwWeather& weather, double wind_factor) {
  m3test::RunSetup setup;
  setup.weather = &weather;
  setup.start_h = 5832.0;      // Sep 1
  setup.hours = 24.0 * 212;    // to Apr 1
  setup.parameters[1] = 20.0;  // the water at the start
  setup.loop.flow_kg_h = 0.0;
  setup.wind_factor = wind_factor;
  const m3test::Run run = m3test::run(setup);
  const std::size_t n = run.outputs.size();
  FreezeUp f;
  for (std::size_t k = 0; k < n && !f.found; ++k) {
    std::size_t j = k;
    while (j < n && run.outputs[j][out(11)] > 0.0) ++j;
    if (j - k >= 30 * 24) {
      f.found = true;
      f.time_h = run.start_h + static_cast<double>(k + 1);
      f.at = run.outputs[k];
      f.ice_days = static_cast<double>(j - k) / 24.0;
      for (std::size_t i = k; i < k + 30 * 24; ++i) {
        const std::vector<double>& o = run.outputs[i];
        f.min_bottom_c = std::min(f.min_bottom_c, o[out(21)]);
        f.max_top_c = std::max(f.max_top_c, o[out(20)]);
        f.min_stratification_k = std::min(f.min_stratification_k, o[out(21)] - o[out(20)]);
      }
    }
    k = j;
  }
  return f;
}

struct Case {
  const char* name;
  const pond::weather::EpwWeather& (*weather)();
};
// Named in the test list by its name.
std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

class FreezeOver : public ::testing::TestWithParam<Case> {};

TEST_P(FreezeOver, TheBottomStaysAbove3DegCUnderTheIce) {
  const FreezeUp sheltered = freeze_up(GetParam().weather(), 0.5);
  const FreezeUp open = freeze_up(GetParam().weather(), 1.0);
  ASSERT_TRUE(sheltered.found);
  ASSERT_TRUE(open.found);
  for (const FreezeUp* f : {&sheltered, &open}) {
    std::printf("  %s, %s wind: freeze-over at %.0f h (%.1f days of ice): top %.3f, mean %.2f, bottom %.2f degC;\n"
                "    the first 30 days: the top %.2f degC at most, the bottom %.2f at least, %.2f K above the top\n",
                GetParam().name, f == &sheltered ? "half the" : "the full", f->time_h, f->ice_days, f->at[out(20)],
                f->at[out(1)], f->at[out(21)], f->max_top_c, f->min_bottom_c, f->min_stratification_k);
  }
  // At the freeze-over the top layer is at 0 degC and the bottom above
  // 3 degC, the mean between.
  EXPECT_NEAR(sheltered.at[out(20)], 0.0, 0.1);
  EXPECT_GT(sheltered.at[out(21)], 3.0);
  EXPECT_GT(sheltered.at[out(1)], sheltered.at[out(20)]);
  EXPECT_LT(sheltered.at[out(1)], sheltered.at[out(21)]);
  // Under the ice the column stays inversely stratified: the bottom above
  // 3 degC, the top colder by more than a kelvin.
  EXPECT_GT(sheltered.min_bottom_c, 3.0);
  EXPECT_GT(sheltered.min_stratification_k, 1.0);
  // The full wind mixes more of the cold surface water down, and still stirs
  // the top layer under the first thin ice (some 0.1 K above 0 degC).
  EXPECT_NEAR(open.at[out(20)], 0.0, 0.2);
  EXPECT_LT(open.at[out(21)], sheltered.at[out(21)] - 0.5);
}

INSTANTIATE_TEST_SUITE_P(BundledWinters, FreezeOver,
                         ::testing::Values(Case{"Chicago", m3test::chicago}, Case{"Minneapolis", m3test::minneapolis}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
