// The judgement of values typed in TRNSYS's usual unit where the unit takes
// another (component/unit_mistakes.h), as a pure function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "component/type417_interface.h"
#include "component/unit_mistakes.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bundled pond's parameters in mode 3: all plausible in their units.
std::vector<double> defaults() {
  std::vector<double> p;
  for (const type417::Parameter& q : type417::PARAMETERS) p.push_back(q.default_value);
  p[0] = 3.0;
  return p;
}

TEST(UnitMistakes, AParameterThatFitsTheUsualUnitFarBetterIsNamedWithItsFactor) {
  struct Case {
    int parameter;
    double value;
    int mode;
    double factor;  // 0: not named
  } cases[] = {
      {16, 5.4, 3, 3.6},         // 1.5 W/(m K) typed in kJ/(h m K)
      {16, 1.5, 3, 0.0},
      {16, 7.0, 3, 3.6},         // a rock that conducts 7 W/(m K) is rare: named, not refused
      {16, 20.0, 3, 0.0},        // beyond soils in both units: left to the range check
      {16, 0.0, 3, 0.0},
      {12, 1.44, 3, 3.6},        // polyethylene in kJ/(h m K)
      {12, 0.4, 3, 0.0},
      {12, 50.0, 3, 0.0},        // steel
      {12, 1400.0, 3, 3.6},      // copper in kJ/(h m K)
      {17, 2e-5, 3, 1.0 / 3.6},  // a resistance of 7.2e-5 m2 K/W typed in h m2 K/kJ
      {17, 0.0, 3, 0.0},
      {17, 0.0005, 3, 0.0},
      {27, 2200.0, 3, 0.001},    // moist clay in kJ/(m3 K)
      {27, 2.2e6, 3, 0.0},
      {27, 2200.0, 2, 0.0},      // mode 2 has no parameter 27
      {27, 50.0, 3, 0.0},        // nothing in either unit
      {16, kNaN, 3, 0.0},
  };
  for (const Case& c : cases) {
    std::vector<double> p = defaults();
    p[0] = c.mode;
    p[static_cast<std::size_t>(c.parameter - 1)] = c.value;
    const auto found = type417::parameter_unit_mistakes(p, c.mode);
    const std::string what = "parameter " + std::to_string(c.parameter) + " = " + std::to_string(c.value);
    if (c.factor == 0.0) {
      EXPECT_TRUE(found.empty()) << what << ": " << (found.empty() ? "" : found[0].message());
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << what;
    EXPECT_EQ(found[0].number, c.parameter);
    EXPECT_FALSE(found[0].is_input);
    EXPECT_DOUBLE_EQ(found[0].factor, c.factor) << what;
    EXPECT_DOUBLE_EQ(found[0].meant, c.value / c.factor) << what;
  }
}

TEST(UnitMistakes, TheMessageNamesTheParameterTheValueAndTheFactor) {
  std::vector<double> p = defaults();
  p[15] = 5.4;
  p[26] = 2200.0;
  const auto found = type417::parameter_unit_mistakes(p, 3);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].message(),
            "parameter 16 (GROUND_CONDUCTIVITY) = 5.4 W/(m K) looks given in kJ/(h m K): a value in kJ/(h m K) "
            "is 3.6 times its value in W/(m K), and 5.4 / 3.6 = 1.5 W/(m K) would be plausible");
  EXPECT_EQ(found[1].message(),
            "parameter 27 (GROUND_HEAT_CAPACITY) = 2200 J/(m3 K) looks given in kJ/(m3 K): a value in "
            "kJ/(m3 K) is 0.001 times its value in J/(m3 K), and 2200 / 0.001 = 2200000 J/(m3 K) would be "
            "plausible");
  // Only the parameters given are judged.
  EXPECT_TRUE(type417::parameter_unit_mistakes(std::span(p).first(15), 3).empty());
}

TEST(UnitMistakes, InputSixInKilojoulesOrWattsPerSquareMetre) {
  struct Case {
    double value;
    double factor;  // 0: not named
  } cases[] = {
      {0.0, 0.0}, {222.0, 0.0}, {388.0, 0.0},  // up to 1400 W/m2 / 3.6
      {800.0, 3.6},                           // an irradiance of 800 W/m2, unconverted
      {1400.0, 3.6},
      {2880.0, 12.96},                        // 800 W/m2 as kJ/(h m2), unconverted
      {5040.0, 12.96},
      {6000.0, 0.0},                          // nothing in any unit
      {kNaN, 0.0},
  };
  for (const Case& c : cases) {
    const auto m = type417::radiation_unit_mistake(c.value);
    if (c.factor == 0.0) {
      EXPECT_FALSE(m) << c.value;
      continue;
    }
    ASSERT_TRUE(m) << c.value;
    EXPECT_TRUE(m->is_input);
    EXPECT_EQ(m->number, 6);
    EXPECT_DOUBLE_EQ(m->factor, c.factor) << c.value;
  }
  EXPECT_EQ(type417::radiation_unit_mistake(2880.0)->message(),
            "input 6 (SOLAR_RADIATION) = 2880 W/m2 / 3.6 looks given in kJ/(h m2): a value in kJ/(h m2) is "
            "12.96 times its value in W/m2 / 3.6, and 2880 / 12.96 = 222.2222222222222 W/m2 / 3.6 would be "
            "plausible");
}

TEST(UnitMistakes, TheWatchOfInputSixTellsOnceWithinTheFirstTwoDays) {
  type417::RadiationWatch watch;
  EXPECT_FALSE(watch.see(1.0, 0.0));
  EXPECT_FALSE(watch.see(49.0, 2880.0)) << "after the first two days";
  type417::RadiationWatch early;
  EXPECT_FALSE(early.see(11.0, 200.0));
  EXPECT_TRUE(early.see(12.0, 2880.0));
  EXPECT_FALSE(early.see(13.0, 2880.0)) << "told once";
}

}  // namespace
