// Moist-air relations against published values.
//
// Sources of the reference values:
//  [A] ASHRAE Handbook - Fundamentals 2017, ch. 1, Table 3 (p_ws) and Table 2
//      (W_s), as quoted in the PsychroLib test suite (tests/test_psychrolib_si.py).
//  [B] IAPWS formulations on which the ASHRAE tables are built (IAPWS-95 over
//      liquid, IAPWS 2011 sublimation over ice, IAPWS-2010 humid air for W_s),
//      computed with python3-iapws 1.5.3.
//  [C] the Hyland-Wexler correlation (ch. 1 eqs. 5 and 6) with the ideal-gas
//      humidity ratio, evaluated independently, 5 significant digits.
//  [E] values computed by the PsychroLib authors in a spreadsheet from the
//      same chapter's equations (test_HumRatio_TWetBulb, test_MoistAir).
//  [X] ASHRAE 2017 ch. 1, Example 1: 40 degC dry bulb, 20 degC wet bulb,
//      101.325 kPa.
#include "properties/psychrometrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace psy = pond::psychrometrics;

namespace {

constexpr double P_STD = 101325.0;

struct SaturationCase {
  double t_c;
  double p_ws_pa;
  double rel_tol;
  const char* source;
};

// ASHRAE states that eqs. 5 and 6 are within 300 ppm of its table; the table
// value at -60 degC has three digits only, hence half a unit of its last one.
constexpr SaturationCase ASHRAE_PWS[] = {
    {-60.0, 1.08, 0.005, "A"},       {-20.0, 103.24, 3e-4, "A"},  {-5.0, 401.74, 3e-4, "A"},
    {5.0, 872.6, 3e-4, "A"},         {25.0, 3169.7, 3e-4, "A"},   {50.0, 12351.3, 3e-4, "A"},
    {100.0, 101418.0, 3e-4, "A"},    {150.0, 476101.4, 3e-4, "A"},
    // Against IAPWS: within 0.03 % (the ASHRAE table itself reproduces these to 72 ppm).
    {-10.0, 259.87, 3e-4, "B"},      {10.0, 1228.20, 3e-4, "B"},  {20.0, 2339.32, 3e-4, "B"},
    {30.0, 4246.97, 3e-4, "B"},      {40.0, 7384.94, 3e-4, "B"},  {60.0, 19946.43, 3e-4, "B"},
    // The correlation itself, to the 5 digits given: a wrong coefficient shows here first.
    {-20.0, 103.26, 1e-4, "C"},      {-10.0, 259.90, 1e-4, "C"},  {0.0, 611.21, 1e-4, "C"},
    {20.0, 2338.80, 1e-4, "C"},      {60.0, 19943.76, 1e-4, "C"},
};

TEST(SaturationPressure, MatchesPublishedValues) {
  for (const auto& c : ASHRAE_PWS) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t_c << " degC, source " << c.source);
    EXPECT_NEAR(psy::saturation_pressure_pa(c.t_c), c.p_ws_pa, c.rel_tol * c.p_ws_pa);
  }
}

TEST(SaturationPressure, OverLiquidAtZeroAndOverIceBelow) {
  // [C]: 611.21 Pa over liquid at 0 degC; [B]: 611.15 Pa over ice at 0 degC.
  EXPECT_NEAR(psy::saturation_pressure_pa(0.0), 611.21, 0.01);
  EXPECT_NEAR(psy::saturation_pressure_pa(-1e-9), 611.15, 0.01);
  EXPECT_TRUE(std::isnan(psy::saturation_pressure_pa(std::numeric_limits<double>::quiet_NaN())));
}

struct HumidityCase {
  double t_c;
  double w_s;
  double rel_tol;
  const char* source;
};

// Without an enhancement factor W_s is 0.4-0.7 % below the real-gas table
// ([A], [B]), so 1 %; against the ideal-gas evaluation [C], its 5 digits.
constexpr HumidityCase SATURATION_W[] = {
    {-50.0, 0.0000243, 0.01, "A"}, {-20.0, 0.0006373, 0.01, "A"}, {-5.0, 0.0024863, 0.01, "A"},
    {5.0, 0.005425, 0.01, "A"},    {25.0, 0.020173, 0.01, "A"},   {50.0, 0.086863, 0.01, "A"},
    {0.0, 0.0037903, 0.01, "B"},   {10.0, 0.0076634, 0.01, "B"},  {40.0, 0.0491524, 0.01, "B"},
    {60.0, 0.1535624, 0.01, "B"},  {-20.0, 0.0006345, 2e-4, "C"}, {-10.0, 0.0015994, 1e-4, "C"},
    {0.0, 0.0037745, 1e-4, "C"},   {10.0, 0.0076301, 1e-4, "C"},  {20.0, 0.0146951, 1e-4, "C"},
    {30.0, 0.0272026, 1e-4, "C"},  {40.0, 0.0488826, 1e-4, "C"},  {60.0, 0.1524175, 1e-4, "C"},
};

TEST(SaturationHumidityRatio, MatchesPublishedValuesAtStandardPressure) {
  for (const auto& c : SATURATION_W) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t_c << " degC, source " << c.source);
    EXPECT_NEAR(psy::saturation_humidity_ratio(c.t_c, P_STD), c.w_s, c.rel_tol * c.w_s);
  }
}

TEST(SaturationHumidityRatio, NoMoistAirWhereWaterBoils) {
  // At 101.325 kPa water boils at 100 degC: p_ws(101) > p.
  EXPECT_TRUE(std::isnan(psy::saturation_humidity_ratio(101.0, P_STD)));
  EXPECT_TRUE(std::isnan(psy::humidity_ratio_from_vapour_pressure(P_STD, P_STD)));
  EXPECT_TRUE(std::isnan(psy::humidity_ratio_from_vapour_pressure(-1.0, P_STD)));
}

// The slope of the saturation humidity against a central difference on
// either branch (over ice below 0 degC), at sea level and on a high site;
// its value is the plain relation's to the bit, and where no moist air
// saturates (water boiling at the pressure) both are NaN.
TEST(SaturationHumidityRatio, SlopeFollowsACentralDifferenceOnEachBranch) {
  const double cases[][2] = {{-40.0, P_STD}, {-5.0, P_STD}, {-0.01, 70000.0}, {0.01, 70000.0},
                             {4.0, P_STD},   {25.0, 90000.0}, {60.0, P_STD}};
  for (const auto& c : cases) {
    const double t = c[0], p = c[1], d = 1e-5;
    const psy::SaturationSlope s = psy::saturation_humidity_slope(t, p);
    EXPECT_EQ(s.humidity_ratio, psy::saturation_humidity_ratio(t, p)) << t << " degC";
    const double central = (psy::saturation_humidity_ratio(t + d, p) - psy::saturation_humidity_ratio(t - d, p)) / (2.0 * d);
    EXPECT_NEAR(s.slope_per_k, central, 1e-6 * central) << t << " degC at " << p << " Pa";
    EXPECT_GT(s.slope_per_k, 0.05 * s.humidity_ratio) << t << " degC: a few per cent a kelvin at least";
  }
  const psy::SaturationSlope boiling = psy::saturation_humidity_slope(101.0, P_STD);
  EXPECT_TRUE(std::isnan(boiling.humidity_ratio));
  EXPECT_TRUE(std::isnan(boiling.slope_per_k));
}

TEST(HumidityRatio, VapourPressureRoundTrip) {
  // [E]: 3169.7 Pa at 95461 Pa (standard atmosphere at 500 m) gives 0.0213603998047487.
  const double w = psy::humidity_ratio_from_vapour_pressure(3169.7, 95461.0);
  EXPECT_NEAR(w, 0.0213603998047487, 1e-6 * w);
  EXPECT_NEAR(psy::vapour_pressure_from_humidity_ratio(w, 95461.0), 3169.7, 1e-9);
}

TEST(HumidityRatio, FromWetBulbAboveAndBelowFreezing) {
  // [E], same equations: within 300 ppm, the agreement of eqs. 5/6 with each
  // other's implementations.
  const double above = psy::humidity_ratio_from_wet_bulb(30.0, 25.0, 95461.0);
  EXPECT_NEAR(above, 0.0192281274241096, 3e-4 * 0.0192281274241096);
  const double below = psy::humidity_ratio_from_wet_bulb(-1.0, -5.0, 95461.0);
  EXPECT_NEAR(below, 0.00120399819933844, 3e-4 * 0.00120399819933844);
  // At saturation the relation gives back W_s.
  EXPECT_NEAR(psy::humidity_ratio_from_wet_bulb(20.0, 20.0, P_STD),
              psy::saturation_humidity_ratio(20.0, P_STD), 1e-15);
}

TEST(HumidityRatio, HandbookExampleOne) {
  // [X]: W = 0.0065, dew point 7 degC, relative humidity 14 %, enthalpy
  // 56.7 kJ/kg; the handbook works with the real-gas W_s, hence the tolerances
  // (W to its last digit, the dew point to 0.5 K).
  const double w = psy::humidity_ratio_from_wet_bulb(40.0, 20.0, P_STD);
  EXPECT_NEAR(w, 0.0065, 1.0e-4);
  const double p_w = psy::vapour_pressure_from_humidity_ratio(w, P_STD);
  EXPECT_NEAR(psy::dew_point_c(p_w), 7.0, 0.5);
  EXPECT_NEAR(psy::relative_humidity(40.0, w, P_STD), 0.14, 0.01);
  EXPECT_NEAR(psy::moist_air_enthalpy_j_per_kg(40.0, w), 56700.0, 100.0);
}

TEST(MoistAir, EnthalpyAndDensity) {
  // [E]: h(30 degC, 0.02) = 81316 J/kg; density at 95461 Pa 1.08411986348219 kg/m3.
  EXPECT_NEAR(psy::moist_air_enthalpy_j_per_kg(30.0, 0.02), 81316.0, 0.5);
  EXPECT_NEAR(psy::moist_air_density_kg_per_m3(30.0, 0.02, 95461.0), 1.08411986348219, 3e-4);
}

TEST(DewPoint, InvertsTheSaturationPressureOnBothBranches) {
  for (double t : {-80.0, -40.0, -5.0, -1e-3, 0.0, 1e-3, 7.0, 25.0, 60.0, 99.0, 180.0}) {
    SCOPED_TRACE(testing::Message() << "t = " << t << " degC");
    EXPECT_NEAR(psy::dew_point_c(psy::saturation_pressure_pa(t)), t, 1e-8);
  }
  // Between the ice value at 0- and the liquid value at 0 no temperature fits: 0 degC.
  EXPECT_EQ(psy::dew_point_c(611.18), 0.0);
  EXPECT_TRUE(std::isnan(psy::dew_point_c(0.0)));
}

}  // namespace
