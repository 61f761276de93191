// The interface table: the rules of the parameters in words (as messages and
// the documentation print them), the rule machinery, and the counts per mode.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "component/parameter_rules.h"
#include "component/type417_defaults.h"
#include "component/type417_description.h"
#include "component/type417_interface.h"

namespace {

namespace rules = type417::rules;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Mode 1's ranges as users have read them in messages since the first
// release; a change here changes what every existing deck's errors say.
// (Parameter 1 names mode 2 as valid since mode 2 exists.)
TEST(InterfaceTable, Mode1RangesReadAsBefore) {
  const std::array<const char*, 21> expected{
      "1 to 3 (0.9 <= value < 3.9)", "finite", "finite", "> 0", "> 0", "> 0", "> 0", "> 0", "> 0", "> 0",
      "> 0", ">= 0", "> 0 and < half of parameter 11", "finite", ">= 0; > 0 when parameter 14 is not 1",
      ">= 0", ">= 0", "finite", ">= 0", "finite", "> 0 and != parameter 6"};
  for (int n = 1; n <= type417::PARAMETER_COUNT; ++n) {
    EXPECT_EQ(rules::describe(type417::PARAMETERS[static_cast<std::size_t>(n - 1)].rule), expected[n - 1])
        << "parameter " << n;
  }
}

TEST(InterfaceTable, RulesInWordsAndInEffect) {
  using namespace rules;
  // Closed and open bounds, and a rule as mode 2's parameters will have them.
  const Rule band = all_of(at_least(-500), at_most(9000));
  EXPECT_EQ(describe(band), ">= -500 and <= 9000");
  EXPECT_FALSE(violates(band, -500.0, nullptr));
  EXPECT_FALSE(violates(band, 9000.0, nullptr));
  EXPECT_TRUE(violates(band, 9000.5, nullptr));
  const Rule fraction = all_of(at_least(0), below(1));
  EXPECT_EQ(describe(fraction), ">= 0 and < 1");
  EXPECT_TRUE(violates(fraction, 1.0, nullptr));
  // Every non-mode rule refuses what is not a finite number.
  for (double v : {kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(violates(any_finite(), v, nullptr));
    EXPECT_TRUE(violates(band, -v, nullptr));
  }
  // A bound from another parameter that is NaN fails nothing (that parameter
  // is reported on its own).
  const double par_nan[2] = {kNaN, 0.0};
  EXPECT_FALSE(violates(all_of(below_fraction_of(1, 2)), 5.0, par_nan));
  EXPECT_FALSE(violates(all_of(not_equal_to(1)), 5.0, par_nan));
  // A waived condition: 0 allowed only while parameter 1 is exactly 1.
  const Rule waived = all_of(at_least(0), unless(above(0), 1, 1));
  const double one[1] = {1.0}, two[1] = {2.0};
  EXPECT_FALSE(violates(waived, 0.0, one));
  EXPECT_TRUE(violates(waived, 0.0, two));
  EXPECT_TRUE(violates(waived, -1.0, one));
  // Mode rules: value + 0.1 truncated.
  const Rule modes = mode_in(1, 2);
  EXPECT_EQ(describe(modes), "1 or 2 (0.9 <= value < 2.9)");
  EXPECT_EQ(describe(mode_in(1, 3)), "1 to 3 (0.9 <= value < 3.9)");
  for (double v : {0.9, 1.0, 2.0, 2.85}) EXPECT_FALSE(violates(modes, v, nullptr)) << v;
  for (double v : {0.85, 2.95, -1.0, kNaN}) EXPECT_TRUE(violates(modes, v, nullptr)) << v;
}

TEST(InterfaceTable, CountsPerModeComeFromTheRows) {
  EXPECT_EQ(type417::PARAMETER_COUNT, 21);
  EXPECT_EQ(type417::INPUT_COUNT, 9);
  EXPECT_EQ(type417::OUTPUT_COUNT, 10);
  EXPECT_EQ(type417::unit_sizes(1), (trnsys::UnitSizes{9, 21, 10, 0}));
  // A mode the unit does not have gets the first mode's sizes; parameter 1 is
  // then reported at the start-time call.
  EXPECT_EQ(type417::unit_sizes(99), type417::unit_sizes(type417::FIRST_MODE));
  EXPECT_EQ(type417::mode_of(0.9), 1);
  EXPECT_EQ(type417::mode_of(1.85), 1);
  EXPECT_EQ(type417::mode_of(kNaN), std::numeric_limits<int>::min());
  EXPECT_EQ(type417::mode_of(1e300), std::numeric_limits<int>::min());
}

TEST(InterfaceTable, DescriptionForHostsNamesTheParameters) {
  const trnsys::TypeDescription d = type417::type_description();
  EXPECT_EQ(d.type_number, 417);
  EXPECT_EQ(d.entry_point, "TYPE417");
  const std::vector<double> par(21, 1.0);
  EXPECT_EQ(d.sizes(par), type417::unit_sizes(1));
  const auto p13 = d.parameter(13, par);
  ASSERT_TRUE(p13.has_value());
  EXPECT_EQ(p13->name, "PIPE_WALL_THICKNESS");
  EXPECT_EQ(p13->unit, "m");
  EXPECT_EQ(p13->valid, "> 0 and < half of parameter 11");
  EXPECT_FALSE(d.parameter(0, par).has_value());
  EXPECT_FALSE(d.parameter(type417::PARAMETER_COUNT + 1, par).has_value());
}

}  // namespace

// In mode 3 a host's message for parameters 7 and 18 names what the layered
// pond's column asks beyond the table's rule; modes 1 and 2 keep the rule alone.
TEST(InterfaceTable, ModeThreeMessagesNameTheColumnsLimits) {
  const trnsys::TypeDescription d = type417::type_description();
  std::vector<double> p(type417::PARAMETER_DEFAULTS.begin(), type417::PARAMETER_DEFAULTS.end());
  p[0] = 3.0;
  EXPECT_EQ(d.parameter(18, p)->valid, "finite; in mode 3 also >= 0 and <= 100");
  EXPECT_EQ(d.parameter(7, p)->valid, "> 0; in mode 3 also <= 1");
  p[0] = 2.0;
  p.resize(static_cast<std::size_t>(type417::parameter_count(2)));
  EXPECT_EQ(d.parameter(18, p)->valid, "finite");
}
