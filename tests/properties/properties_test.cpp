// Tests of the property correlations: reference values with a tolerance of
// half a unit in the last quoted digit, the range switches of the piecewise
// fits, the guards of the latent heat, NaN propagation, and bit-exact agreement
// with an independent evaluation of the same operations.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "properties/fluid_properties.h"

namespace pond {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Field = double FLUID_PROPERTIES::*;

// One reference value of one field. A tolerance of 0 means the value is exact
// by construction (a constant term, or a factor of exactly 1) and must match
// to the bit. Otherwise the tolerance is half a unit in the last digit quoted
// for the reference value, so a correct evaluation always passes and an
// evaluation wrong in any quoted digit fails. A few units in the last place of
// the reference are added, because a value that lies exactly half-way (the
// cubic gives 0.0002803625 just above 100 degC, quoted as 0.000280362) is
// half a unit away only before both decimals are rounded to binary.
struct PropertyCase {
  const char* name;
  double t_c;
  double x;  // concentration; used by the heat-carrier liquid only
  Field field;
  double expected;
  double tolerance;
};

std::string CaseName(const testing::TestParamInfo<PropertyCase>& info) { return info.param.name; }

void PrintTo(const PropertyCase& c, std::ostream* os) {
  *os << c.name << " (t = " << c.t_c << " degC, x = " << c.x << ")";
}

// Half a unit in the last quoted digit, plus 4 units in the last place of the
// reference value.
double QuotedTolerance(double expected, double half_unit) {
  const double ulp = std::nextafter(std::fabs(expected), kInf) - std::fabs(expected);
  return half_unit + 4.0 * ulp;
}

void ExpectValue(double actual, double expected, double half_unit) {
  if (half_unit == 0.0) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_NEAR(actual, expected, QuotedTolerance(expected, half_unit));
  }
}

void ExpectField(const FLUID_PROPERTIES& p, const PropertyCase& c) {
  ExpectValue(p.*c.field, c.expected, c.tolerance);
}

// The temperature one step of the 64-bit grid beside a range boundary.
double Below(double t) { return std::nextafter(t, -kInf); }
double Above(double t) { return std::nextafter(t, kInf); }

// ---------------------------------------------------------------------------
// Liquid water

class WaterValues : public testing::TestWithParam<PropertyCase> {};

TEST_P(WaterValues, MatchReference) { ExpectField(WATER_PROPERTIES(GetParam().t_c), GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Properties, WaterValues,
    testing::Values(
        // At 0 degC each polynomial reduces to its constant term, exactly.
        PropertyCase{"T0_Density", 0.0, 0.0, &FLUID_PROPERTIES::DENSITY, 999.83952, 0.0},
        PropertyCase{"T0_SpecificHeat", 0.0, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 4215.34, 0.0},
        PropertyCase{"T0_Conductivity", 0.0, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0.560101, 0.0},
        PropertyCase{"T0_Expansion", 0.0, 0.0, &FLUID_PROPERTIES::EXPANSION, 3.956e-05, 0.0},
        // Low viscosity range.
        PropertyCase{"T0_Viscosity", 0.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0.00178690, 5e-9},
        // Kell's density near its maximum and at 20 degC.
        PropertyCase{"T4_Density", 4.0, 0.0, &FLUID_PROPERTIES::DENSITY, 999.972, 5e-4},
        PropertyCase{"T20_Density", 20.0, 0.0, &FLUID_PROPERTIES::DENSITY, 998.204, 5e-4},
        // 20 degC belongs to the middle range, whose exponent is exactly 0
        // there: 1.002 mPa s to the bit. The low range would give 1.00194.
        PropertyCase{"T20_Viscosity_MiddleRange", 20.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0.001002,
                     0.0},
        PropertyCase{"JustBelow20_Viscosity_LowRange", Below(20.0), 0.0,
                     &FLUID_PROPERTIES::VISCOSITY, 0.00100194, 5e-9},
        // Over one step above 20 the middle range moves by ~1e-17 Pa s, so the
        // value at 20 holds there to well within a tenth of a 6-digit unit.
        PropertyCase{"JustAbove20_Viscosity_MiddleRange", Above(20.0), 0.0,
                     &FLUID_PROPERTIES::VISCOSITY, 0.001002, 5e-10},
        // 100 degC still belongs to the middle range; just above it the cubic
        // gives a value about 1.5e-6 Pa s lower.
        PropertyCase{"JustBelow100_Viscosity_MiddleRange", Below(100.0), 0.0,
                     &FLUID_PROPERTIES::VISCOSITY, 0.000281878, 5e-10},
        PropertyCase{"T100_Viscosity_MiddleRange", 100.0, 0.0, &FLUID_PROPERTIES::VISCOSITY,
                     0.000281878, 5e-10},
        PropertyCase{"JustAbove100_Viscosity_Cubic", Above(100.0), 0.0,
                     &FLUID_PROPERTIES::VISCOSITY, 0.000280362, 5e-10}),
    CaseName);

// ---------------------------------------------------------------------------
// Latent heat of vaporisation

struct LatentHeatCase {
  const char* name;
  double t_c;
  double expected;   // J/kg
  double tolerance;  // as for PropertyCase
};

class LatentHeatValues : public testing::TestWithParam<LatentHeatCase> {};

void PrintTo(const LatentHeatCase& c, std::ostream* os) {
  *os << c.name << " (t = " << c.t_c << " degC)";
}

TEST_P(LatentHeatValues, MatchReference) {
  ExpectValue(HFG(GetParam().t_c), GetParam().expected, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, LatentHeatValues,
    testing::Values(LatentHeatCase{"T0", 0.0, 2501408.36, 5e-3},
                    LatentHeatCase{"T100", 100.0, 2256118.20, 5e-3},
                    // At the critical point tau is exactly 0 and every term
                    // vanishes; above it tau < 0 and the guard gives 0.
                    LatentHeatCase{"CriticalPoint", 374.15, 0.0, 0.0},
                    LatentHeatCase{"JustAboveCriticalPoint", Above(374.15), 0.0, 0.0},
                    LatentHeatCase{"T500", 500.0, 0.0, 0.0},
                    LatentHeatCase{"PlusInfinity", kInf, 0.0, 0.0}),
    [](const testing::TestParamInfo<LatentHeatCase>& case_info) { return std::string(case_info.param.name); });

// Below freezing the value at 0 degC is used, to the bit, however far below.
// -0.0 is not below 0 and goes through the formula unchanged, to the same value.
TEST(LatentHeat, NegativeTemperaturesGiveExactlyTheValueAtZero) {
  const double at_zero = HFG(0.0);
  for (double t : {-0.0, -std::numeric_limits<double>::denorm_min(), Below(0.0), -5.0, -40.0,
                   -273.15, -1e300, -kInf}) {
    EXPECT_EQ(HFG(t), at_zero) << "t = " << t << " degC";
  }
}

// ---------------------------------------------------------------------------
// Dry air

// The largest temperature whose absolute temperature 273.15 + t lies below
// 600 K. One step below 326.85 is not enough: 273.15 + that step still rounds
// to 600 exactly.
double LargestBelow600Kelvin() {
  double t = 326.85;
  while (273.15 + t >= 600.0) t = Below(t);
  return t;
}

class AirValues : public testing::TestWithParam<PropertyCase> {};

TEST_P(AirValues, MatchReference) { ExpectField(AIR_PROPERTIES(GetParam().t_c), GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Properties, AirValues,
    testing::Values(
        // The density line at 0 degC is its constant, exactly.
        PropertyCase{"T0_Density", 0.0, 0.0, &FLUID_PROPERTIES::DENSITY, 1.33342, 0.0},
        PropertyCase{"T0_Expansion", 0.0, 0.0, &FLUID_PROPERTIES::EXPANSION, 0.00366099, 5e-9},
        PropertyCase{"T20_Density", 20.0, 0.0, &FLUID_PROPERTIES::DENSITY, 1.233992, 5e-7},
        PropertyCase{"T20_SpecificHeat", 20.0, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 1006.02, 5e-3},
        PropertyCase{"T20_Conductivity", 20.0, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0.0255622, 5e-8},
        PropertyCase{"T20_Viscosity", 20.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 1.82062e-05, 5e-11},
        PropertyCase{"T20_Expansion", 20.0, 0.0, &FLUID_PROPERTIES::EXPANSION, 0.00341122, 5e-9},
        // 273.15 + 326.85 is exactly 600 K, where the upper viscosity set
        // takes over; the two sets differ by about 7e-9 Pa s there.
        PropertyCase{"At600K_Viscosity_UpperSet", 326.85, 0.0, &FLUID_PROPERTIES::VISCOSITY,
                     3.03153e-05, 5e-11},
        PropertyCase{"Below600K_Viscosity_LowerSet", LargestBelow600Kelvin(), 0.0,
                     &FLUID_PROPERTIES::VISCOSITY, 3.03082e-05, 5e-11}),
    CaseName);

// The one-field functions are the fields of the full evaluation, to the bit.
TEST(SingleFields, SameBitsAsTheFullEvaluation) {
  for (double t = -30.0; t <= 130.0; t += 0.37) {
    EXPECT_EQ(WATER_DENSITY(t), WATER_PROPERTIES(t).DENSITY) << t;
    EXPECT_EQ(WATER_SPECIFIC_HEAT(t), WATER_PROPERTIES(t).SPECIFIC_HEAT) << t;
    EXPECT_EQ(WATER_CONDUCTIVITY(t), WATER_PROPERTIES(t).CONDUCTIVITY) << t;
    EXPECT_EQ(GS4_SPECIFIC_HEAT(t, 30.0), GS4_PROPERTIES(t, 30.0).SPECIFIC_HEAT) << t;
  }
}

// The fits against a published table of dry air at 1 atm: Incropera, DeWitt,
// Bergman and Lavine, Fundamentals of Heat and Mass Transfer, 6th ed. (Wiley
// 2007), Table A.4, the rows 250, 300 and 350 K (-23.15 to 76.85 degC, the
// air-film temperatures of a pond). Tolerances, relative: specific heat
// 0.5 %, viscosity 1 %, conductivity 1.5 % (the fits lie within 0.2 %, 0.7 %
// and 1.2 % of these rows); the density is a straight line in degC and lies
// 3.3 to 4.4 % off the table, so 5 %.
TEST(AirTable, AgreesWithTableA4OfIncropera) {
  struct Row {
    double t_k, density_kg_m3, specific_heat_j_kg_k, viscosity_pa_s, conductivity_w_m_k;
  };
  const Row rows[] = {{250.0, 1.3947, 1006.0, 159.6e-7, 22.3e-3},
                      {300.0, 1.1614, 1007.0, 184.6e-7, 26.3e-3},
                      {350.0, 0.9950, 1009.0, 208.2e-7, 30.0e-3}};
  for (const Row& r : rows) {
    const FLUID_PROPERTIES a = AIR_PROPERTIES(r.t_k - 273.15);
    EXPECT_NEAR(a.SPECIFIC_HEAT, r.specific_heat_j_kg_k, 0.005 * r.specific_heat_j_kg_k) << r.t_k << " K";
    EXPECT_NEAR(a.VISCOSITY, r.viscosity_pa_s, 0.01 * r.viscosity_pa_s) << r.t_k << " K";
    EXPECT_NEAR(a.CONDUCTIVITY, r.conductivity_w_m_k, 0.015 * r.conductivity_w_m_k) << r.t_k << " K";
    EXPECT_NEAR(a.DENSITY, r.density_kg_m3, 0.05 * r.density_kg_m3) << r.t_k << " K";
  }
}

// ---------------------------------------------------------------------------
// Heat-carrier liquid

class HeatCarrierValues : public testing::TestWithParam<PropertyCase> {};

TEST_P(HeatCarrierValues, MatchReference) {
  ExpectField(GS4_PROPERTIES(GetParam().t_c, GetParam().x), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Properties, HeatCarrierValues,
    testing::Values(
        PropertyCase{"T20_X30_Density", 20.0, 30.0, &FLUID_PROPERTIES::DENSITY, 1077.4708, 5e-5},
        PropertyCase{"T20_X30_SpecificHeat", 20.0, 30.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 3810.12,
                     5e-3},
        PropertyCase{"T20_X30_Conductivity", 20.0, 30.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0.437379,
                     5e-7},
        // The viscosity fit takes TK = t + 273.0; with 273.15 the value here
        // would be 0.00171837, far outside the tolerance.
        PropertyCase{"T20_X30_Viscosity_Offset273", 20.0, 30.0, &FLUID_PROPERTIES::VISCOSITY,
                     0.00171579, 5e-9},
        // Small concentrations: the 1/x term dominates the conductivity.
        PropertyCase{"T20_X1_Conductivity", 20.0, 1.0, &FLUID_PROPERTIES::CONDUCTIVITY, 6.36481,
                     5e-6},
        // The viscosity across the temperatures of a ground-source loop.
        PropertyCase{"T0_X30_Viscosity", 0.0, 30.0, &FLUID_PROPERTIES::VISCOSITY, 0.00156090, 5e-9},
        PropertyCase{"T40_X30_Viscosity", 40.0, 30.0, &FLUID_PROPERTIES::VISCOSITY, 0.00232584,
                     5e-9}),
    CaseName);

// ---------------------------------------------------------------------------
// Aqueous propylene glycol (modes 2 and 3), Melinder's fits

// Against the propylene glycol tables of a chiller maker's design data
// (Airedale, DeltaChill manual, "Glycol design data"): density (kg/m3) and
// specific heat (kJ/(kg K)) at 0, 20 and 40 degC, and the freezing point, at
// 20, 30 and 40 % by mass. The table's values carry 5 and 3 significant
// digits; the fits lie within 0.56 % (density), 0.34 % (specific heat) and
// 0.53 K (freezing point, at 40 %) of them: tolerances 0.6 %, 0.5 %, 0.6 K.
TEST(PropyleneGlycol, AgreesWithPublishedTables) {
  struct Row {
    double percent, freezing_c;
    double density[3], specific_heat_kj[3];  // at 0, 20 and 40 degC
  };
  const Row rows[] = {{20.0, -7.1, {1025.8, 1019.0, 1010.2}, {3.93, 3.97, 4.02}},
                      {30.0, -12.7, {1036.2, 1028.4, 1018.4}, {3.79, 3.85, 3.90}},
                      {40.0, -21.1, {1045.1, 1036.2, 1025.3}, {3.64, 3.70, 3.77}}};
  for (const Row& r : rows) {
    EXPECT_NEAR(PROPYLENE_GLYCOL_FREEZING_POINT(r.percent), r.freezing_c, 0.6) << r.percent << " %";
    for (int k = 0; k < 3; ++k) {
      const double t = 20.0 * k;
      const FLUID_PROPERTIES p = PROPYLENE_GLYCOL_PROPERTIES(t, r.percent);
      EXPECT_NEAR(p.DENSITY, r.density[k], 0.006 * r.density[k]) << r.percent << " % at " << t;
      EXPECT_NEAR(p.SPECIFIC_HEAT, 1000.0 * r.specific_heat_kj[k], 5.0 * r.specific_heat_kj[k])
          << r.percent << " % at " << t;
      EXPECT_EQ(PROPYLENE_GLYCOL_SPECIFIC_HEAT(t, r.percent), p.SPECIFIC_HEAT);
    }
  }
}

// Without glycol the fits are water's: within 1 % of WATER_PROPERTIES (Kell's
// density, the CRC viscosity) from 0 to 40 degC, the viscosity within 1.5 %
// (it lies 1.1 % above at 0 and 10 degC), and the
// freezing point within 0.05 K of 0 degC. A fit read with the wrong centre
// or an exponent off by one fails this at once.
TEST(PropyleneGlycol, WithoutGlycolIsWater) {
  for (double t : {0.0, 10.0, 20.0, 40.0}) {
    const FLUID_PROPERTIES g = PROPYLENE_GLYCOL_PROPERTIES(t, 0.0);
    const FLUID_PROPERTIES w = WATER_PROPERTIES(t);
    EXPECT_NEAR(g.DENSITY, w.DENSITY, 0.01 * w.DENSITY) << t;
    EXPECT_NEAR(g.SPECIFIC_HEAT, w.SPECIFIC_HEAT, 0.01 * w.SPECIFIC_HEAT) << t;
    EXPECT_NEAR(g.CONDUCTIVITY, w.CONDUCTIVITY, 0.01 * w.CONDUCTIVITY) << t;
    EXPECT_NEAR(g.VISCOSITY, w.VISCOSITY, 0.015 * w.VISCOSITY) << t;
  }
  EXPECT_NEAR(PROPYLENE_GLYCOL_FREEZING_POINT(0.0), 0.0, 0.05);
}

// What the glycol is there for, and why mode 1's liquid would not do under
// ice: at 30 % the viscosity rises without a pause from 40 degC down to the
// freezing point, to 7.12 mPa s at 0 degC and 12.3 at -10 (four and eight
// times GS4's at 30, which is lowest near 1 degC), while the conductivity
// falls; and the freezing point falls with the concentration.
TEST(PropyleneGlycol, ThickensTowardsItsFreezingPoint) {
  double above = PROPYLENE_GLYCOL_PROPERTIES(40.0, 30.0).VISCOSITY;
  for (double t = 39.0; t >= PROPYLENE_GLYCOL_FREEZING_POINT(30.0); t -= 1.0) {
    const double mu = PROPYLENE_GLYCOL_PROPERTIES(t, 30.0).VISCOSITY;
    EXPECT_GT(mu, above) << t;
    above = mu;
  }
  EXPECT_NEAR(PROPYLENE_GLYCOL_PROPERTIES(0.0, 30.0).VISCOSITY, 7.117e-3, 1e-6);
  EXPECT_NEAR(PROPYLENE_GLYCOL_PROPERTIES(-10.0, 30.0).VISCOSITY, 12.33e-3, 1e-5);
  EXPECT_GT(PROPYLENE_GLYCOL_PROPERTIES(0.0, 30.0).VISCOSITY, 4.0 * GS4_PROPERTIES(0.0, 30.0).VISCOSITY);
  EXPECT_LT(PROPYLENE_GLYCOL_PROPERTIES(-10.0, 30.0).CONDUCTIVITY, PROPYLENE_GLYCOL_PROPERTIES(20.0, 30.0).CONDUCTIVITY);
  for (double x = 1.0; x <= PROPYLENE_GLYCOL_MAX_PERCENT; x += 1.0)
    EXPECT_LT(PROPYLENE_GLYCOL_FREEZING_POINT(x), PROPYLENE_GLYCOL_FREEZING_POINT(x - 1.0)) << x;
}

// The concentration needed for a temperature, round trip: the least mass
// percentage whose freezing point is at or below it; none needed above the
// water's freezing point, none that the table holds below its 60 %.
TEST(PropyleneGlycol, ConcentrationForAFreezingPointRoundTrips) {
  for (double x : {5.0, 22.5, 30.0, 47.0, 59.0}) {
    const double t = PROPYLENE_GLYCOL_FREEZING_POINT(x);
    EXPECT_NEAR(PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(t), x, 1e-8) << x;
    EXPECT_LE(PROPYLENE_GLYCOL_FREEZING_POINT(PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(t - 0.5)), t - 0.5);
  }
  EXPECT_EQ(PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(1.0), 0.0);
  EXPECT_TRUE(std::isnan(PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(-80.0)));
  EXPECT_TRUE(std::isnan(PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(kNan)));
}

// Mode 1 keeps the liquid of its first release; modes 2 and 3 take the glycol.
TEST(PropyleneGlycol, ModesTwoAndThreeTakeIt) {
  EXPECT_EQ(HEAT_CARRIER_OF_MODE(1), HEAT_CARRIER::GS4);
  EXPECT_EQ(HEAT_CARRIER_OF_MODE(2), HEAT_CARRIER::PROPYLENE_GLYCOL);
  EXPECT_EQ(HEAT_CARRIER_OF_MODE(3), HEAT_CARRIER::PROPYLENE_GLYCOL);
  const FLUID_PROPERTIES g = HEAT_CARRIER_PROPERTIES(HEAT_CARRIER::GS4, 5.0, 30.0);
  const FLUID_PROPERTIES r = GS4_PROPERTIES(5.0, 30.0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(g.VISCOSITY), std::bit_cast<std::uint64_t>(r.VISCOSITY));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(g.CONDUCTIVITY), std::bit_cast<std::uint64_t>(r.CONDUCTIVITY));
  EXPECT_EQ(HEAT_CARRIER_SPECIFIC_HEAT(HEAT_CARRIER::GS4, 5.0, 30.0), GS4_SPECIFIC_HEAT(5.0, 30.0));
  EXPECT_EQ(HEAT_CARRIER_PROPERTIES(HEAT_CARRIER::PROPYLENE_GLYCOL, 5.0, 30.0).VISCOSITY,
            PROPYLENE_GLYCOL_PROPERTIES(5.0, 30.0).VISCOSITY);
}

// A concentration of 0 makes the conductivity +inf (IEEE division, not
// clamped) and leaves the other three fields finite.
TEST(HeatCarrier, ZeroConcentrationGivesInfiniteConductivityOnly) {
  const FLUID_PROPERTIES p = GS4_PROPERTIES(20.0, 0.0);
  EXPECT_EQ(p.CONDUCTIVITY, kInf);
  EXPECT_TRUE(std::isfinite(p.DENSITY)) << p.DENSITY;
  EXPECT_TRUE(std::isfinite(p.SPECIFIC_HEAT)) << p.SPECIFIC_HEAT;
  EXPECT_TRUE(std::isfinite(p.VISCOSITY)) << p.VISCOSITY;
}

// The liquid has no expansion coefficient: the field is a quiet NaN (top bit
// of the significand set, the IEEE 754-2008 encoding), so that arithmetic on
// it propagates NaN without raising a signal.
TEST(HeatCarrier, ExpansionIsQuietNan) {
  for (const auto& [t, x] : {std::pair{20.0, 30.0}, std::pair{-5.0, 0.0}, std::pair{90.0, 60.0}}) {
    const double expansion = GS4_PROPERTIES(t, x).EXPANSION;
    ASSERT_TRUE(std::isnan(expansion)) << "t = " << t << ", x = " << x;
    EXPECT_NE(std::bit_cast<std::uint64_t>(expansion) & (std::uint64_t{1} << 51), 0u)
        << "t = " << t << ", x = " << x;
  }
}

// ---------------------------------------------------------------------------
// NaN in, NaN out: no routine catches a NaN, not even the guards of HFG or the
// range tests of the piecewise viscosities.

void ExpectAllNan(const FLUID_PROPERTIES& p, const char* what) {
  EXPECT_TRUE(std::isnan(p.DENSITY)) << what;
  EXPECT_TRUE(std::isnan(p.SPECIFIC_HEAT)) << what;
  EXPECT_TRUE(std::isnan(p.CONDUCTIVITY)) << what;
  EXPECT_TRUE(std::isnan(p.VISCOSITY)) << what;
  EXPECT_TRUE(std::isnan(p.EXPANSION)) << what;
}

TEST(NanPropagation, EveryFieldOfEveryRoutine) {
  ExpectAllNan(WATER_PROPERTIES(kNan), "WATER_PROPERTIES(NaN)");
  EXPECT_TRUE(std::isnan(HFG(kNan))) << "HFG(NaN)";
  ExpectAllNan(AIR_PROPERTIES(kNan), "AIR_PROPERTIES(NaN)");
  ExpectAllNan(GS4_PROPERTIES(kNan, 30.0), "GS4_PROPERTIES(NaN, 30)");
  ExpectAllNan(GS4_PROPERTIES(20.0, kNan), "GS4_PROPERTIES(20, NaN)");
}

// ---------------------------------------------------------------------------
// Bit-exact agreement with an independent evaluation.
//
// The rows were computed by tests/properties/golden_bits.py, which evaluates
// the same operations in the same order in Python (IEEE binary64, never a
// fused multiply-add). Any reordering, constant folding or contraction of a
// multiply and an add into one rounding changes some of these bits.

enum class Fluid { kWater, kLatentHeat, kAir, kHeatCarrier };

struct BitExactCase {
  Fluid fluid;
  double t_c;
  double x;
  Field field;  // nullptr for the latent heat, a plain number
  double expected;
};

constexpr BitExactCase kArithmeticCases[] = {
    {Fluid::kWater, -10.0, 0.0, &FLUID_PROPERTIES::DENSITY, 0x1.f30ef86149187p+9},
    {Fluid::kWater, -10.0, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.09c6818c9d06ep+12},
    {Fluid::kWater, -10.0, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.1362e4417c1b5p-1},
    {Fluid::kWater, -10.0, 0.0, &FLUID_PROPERTIES::EXPANSION, -0x1.16c3f30c96278p-14},
    {Fluid::kWater, 7.3, 0.0, &FLUID_PROPERTIES::DENSITY, 0x1.f3f18a049cf28p+9},
    {Fluid::kWater, 7.3, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.066047301a20fp+12},
    {Fluid::kWater, 7.3, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.26667be087af8p-1},
    {Fluid::kWater, 7.3, 0.0, &FLUID_PROPERTIES::EXPANSION, 0x1.ea8d48f6b1c9cp-14},
    {Fluid::kWater, 150.0, 0.0, &FLUID_PROPERTIES::DENSITY, 0x1.ca6a20517f694p+9},
    {Fluid::kWater, 150.0, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.1701f65fd8adbp+12},
    {Fluid::kWater, 150.0, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.5e39873a9c5e2p-1},
    {Fluid::kWater, 150.0, 0.0, &FLUID_PROPERTIES::EXPANSION, 0x1.ab44eddb77e07p-10},
    {Fluid::kWater, 100.5, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.24aefc73cd797p-12},
    {Fluid::kWater, 250.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.dadd5bbb3cac9p-14},
    {Fluid::kAir, -20.0, 0.0, &FLUID_PROPERTIES::DENSITY, 0x1.6ecf206423961p+0},
    {Fluid::kAir, -20.0, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.f638b581d0f2cp+9},
    {Fluid::kAir, -20.0, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.710e9214b8dedp-6},
    {Fluid::kAir, -20.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.103eca9d46e83p-16},
    {Fluid::kAir, -20.0, 0.0, &FLUID_PROPERTIES::EXPANSION, 0x1.02e1d05ea75d0p-8},
    {Fluid::kAir, 15.2, 0.0, &FLUID_PROPERTIES::DENSITY, 0x1.4202c45584eccp+0},
    {Fluid::kAir, 15.2, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.f6e1b7540c828p+9},
    {Fluid::kAir, 15.2, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.9cf901d030bccp-6},
    {Fluid::kAir, 15.2, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.2d951e788c767p-16},
    {Fluid::kAir, 15.2, 0.0, &FLUID_PROPERTIES::EXPANSION, 0x1.c68f06b3f5863p-9},
    {Fluid::kAir, 400.0, 0.0, &FLUID_PROPERTIES::DENSITY, -0x1.4f6e82949a564p-1},
    {Fluid::kAir, 400.0, 0.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.0ac0fb7e6e29bp+10},
    {Fluid::kAir, 400.0, 0.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.986d3f3f55a46p-5},
    {Fluid::kAir, 400.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.11e77c91dc962p-15},
    {Fluid::kAir, 400.0, 0.0, &FLUID_PROPERTIES::EXPANSION, 0x1.856dc627f83dfp-10},
    {Fluid::kHeatCarrier, 5.5, 25.0, &FLUID_PROPERTIES::DENSITY, 0x1.0a5a9fbe76c8bp+10},
    {Fluid::kHeatCarrier, 5.5, 25.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.e42aa14e2e615p+11},
    {Fluid::kHeatCarrier, 5.5, 25.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.d3a9301688157p-2},
    {Fluid::kHeatCarrier, -10.0, 40.0, &FLUID_PROPERTIES::DENSITY, 0x1.16ba858793dd9p+10},
    {Fluid::kHeatCarrier, -10.0, 40.0, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.c8238db331704p+11},
    {Fluid::kHeatCarrier, -10.0, 40.0, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.6cdfd338c996fp-2},
    {Fluid::kHeatCarrier, 37.3, 12.5, &FLUID_PROPERTIES::DENSITY, 0x1.fdf3295e9e1b1p+9},
    {Fluid::kHeatCarrier, 37.3, 12.5, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.fce80d7dccb48p+11},
    {Fluid::kHeatCarrier, 37.3, 12.5, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.774d1da0529ddp-1},
    {Fluid::kHeatCarrier, 81.7, 55.5, &FLUID_PROPERTIES::DENSITY, 0x1.1d6e007dd4413p+10},
    {Fluid::kHeatCarrier, 81.7, 55.5, &FLUID_PROPERTIES::SPECIFIC_HEAT, 0x1.b311bc0d6859ap+11},
    {Fluid::kHeatCarrier, 81.7, 55.5, &FLUID_PROPERTIES::CONDUCTIVITY, 0x1.c1290b94889bbp-2},
};

constexpr BitExactCase kLibmCases[] = {
    {Fluid::kWater, -10.0, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.53fd05052aa9cp-9},
    {Fluid::kWater, 7.3, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.72f453a2959e9p-10},
    {Fluid::kWater, 45.6, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.3534ed98c1b98p-11},
    {Fluid::kWater, 99.9, 0.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.27e28bc8e4cb6p-12},
    {Fluid::kLatentHeat, -10.0, 0.0, nullptr, 0x1.315902e9afcd7p+21},
    {Fluid::kLatentHeat, 7.3, 0.0, nullptr, 0x1.2f43965bf2fc3p+21},
    {Fluid::kLatentHeat, 45.6, 0.0, nullptr, 0x1.241b9c89c0b3ap+21},
    {Fluid::kLatentHeat, 210.0, 0.0, nullptr, 0x1.cffdbfc57c9b5p+20},
    {Fluid::kLatentHeat, 374.0, 0.0, nullptr, 0x1.ee1add27e4c94p+16},
    {Fluid::kHeatCarrier, 5.5, 25.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.8c0a755e65687p-10},
    {Fluid::kHeatCarrier, -10.0, 40.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.dbe6f416cfec8p-10},
    {Fluid::kHeatCarrier, 37.3, 12.5, &FLUID_PROPERTIES::VISCOSITY, 0x1.28d5358e53a5ep-9},
    {Fluid::kHeatCarrier, 81.7, 55.5, &FLUID_PROPERTIES::VISCOSITY, 0x1.88ba4c8894282p-8},
    {Fluid::kHeatCarrier, 25.0, 30.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.dbe1ae4535202p-10},
    {Fluid::kHeatCarrier, 50.0, 50.0, &FLUID_PROPERTIES::VISCOSITY, 0x1.5a66500342269p-9},
};

double Evaluate(const BitExactCase& c, std::string& name) {
  switch (c.fluid) {
    case Fluid::kWater: name = "WATER_PROPERTIES"; return WATER_PROPERTIES(c.t_c).*c.field;
    case Fluid::kLatentHeat: name = "HFG"; return HFG(c.t_c);
    case Fluid::kAir: name = "AIR_PROPERTIES"; return AIR_PROPERTIES(c.t_c).*c.field;
    case Fluid::kHeatCarrier: name = "GS4_PROPERTIES"; return GS4_PROPERTIES(c.t_c, c.x).*c.field;
  }
  return kNan;
}

template <std::size_t N>
void ExpectBitExact(const BitExactCase (&cases)[N]) {
  for (const BitExactCase& c : cases) {
    std::string name;
    const double actual = Evaluate(c, name);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(c.expected))
        << name << " at t = " << c.t_c << ", x = " << c.x << ": got " << std::hexfloat << actual
        << ", expected " << c.expected << std::defaultfloat;
  }
}

// Fields made of +, -, * and / only: the same bits on every IEEE platform.
TEST(BitExact, ArithmeticFieldsMatchIndependentEvaluation) { ExpectBitExact(kArithmeticCases); }

// Fields through pow or exp: their last bit also depends on the C library, and
// the reference was evaluated with the GNU C library's pow and exp.
TEST(BitExact, LibmFieldsMatchIndependentEvaluationOnGlibc) {
#ifdef __GLIBC__
  ExpectBitExact(kLibmCases);
#else
  GTEST_SKIP() << "reference bits of pow and exp are those of the GNU C library";
#endif
}

}  // namespace
}  // namespace pond
