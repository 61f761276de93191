// Humidity ratio, sky temperature and the values that fill in missing fields,
// against independent values.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "weather/derived.h"

namespace pond::weather {
namespace {

// Humidity ratio from the dew point at two station pressures: sea level and
// Golden, Colorado (1829 m, about 82 kPa). Hand-computed as
// 0.621945 p_ws / (p - p_ws) from the Hyland-Wexler saturation pressures
// tabulated in the project's reference values (column C: 1.22800 kPa at 10 degC,
// 2.33880 at 20); at 101325 Pa the same table gives the ratios directly
// (0.0076301, 0.0146951). Five significant digits in the table: 1e-4 relative.
// A dew point below freezing is a dew point over supercooled water (the
// meteorological convention): at -10 degC Murphy and Koop (2005, eq. 10) give
// 286.453 Pa, hence the two ratios below; the Hyland-Wexler water branch
// extended below 0 degC agrees within 0.1 %.
TEST(HumidityRatio, FromDewPointAtStationPressure) {
  struct Case {
    double dew_point_c, pressure_pa, expected;
  } const cases[] = {
      {10.0, 101325.0, 0.0076301},  {10.0, 82000.0, 0.009455609},
      {20.0, 101325.0, 0.0146951},  {20.0, 82000.0, 0.01825989},
      {-10.0, 101325.0, 0.00176327}, {-10.0, 82000.0, 0.00218027},
  };
  for (const Case& c : cases) {
    const double rel = c.dew_point_c < 0.0 ? 1e-3 : 1e-4;
    EXPECT_NEAR(humidity_ratio_from_dew_point(c.dew_point_c, c.pressure_pa), c.expected, rel * c.expected)
        << "dew point " << c.dew_point_c << " degC at " << c.pressure_pa << " Pa";
  }
  // The high site holds a quarter more vapour per kg of air at the same dew point.
  EXPECT_GT(humidity_ratio_from_dew_point(10.0, 82000.0) / humidity_ratio_from_dew_point(10.0, 101325.0), 1.23);
}

// Relative humidity and dew point are each other's inverse at the file's values.
TEST(HumidityRatio, RelativeHumidityAndDewPointRoundTrip) {
  for (const double db : {-25.0, -5.0, 0.5, 15.0, 35.0}) {
    for (const double rh : {10.0, 55.0, 100.0}) {
      const double dp = dew_point_from_relative_humidity_c(db, rh);
      EXPECT_NEAR(relative_humidity_pct(db, dp), rh, 1e-6) << db << " degC, " << rh << " %";
    }
  }
}

// T_sky = (IR / sigma)^(1/4) - 273.15. Reference check values (EnergyPlus
// Engineering Reference, Climate Calculations) use sigma = 5.6697e-8; ours is
// the component's 5.67e-8, which puts T_sky lower by 1.3e-5 of its kelvins
// (3.3 to 3.8 mK here): 0.005 K.
TEST(SkyTemperature, FromHorizontalInfrared) {
  struct Case {
    double ir_w_m2, t_sky_c;
  } const cases[] = {{340.6, 5.251}, {257.0, -13.676}, {218.0, -24.136}, {400.0, 16.668}};
  for (const Case& c : cases) {
    const double t = sky_temperature_c(c.ir_w_m2);
    EXPECT_NEAR(t, c.t_sky_c, 0.005) << c.ir_w_m2 << " W/m2";
    // The component's sky exchange sees exactly the file's flux.
    const double t_k = t + 273.15;
    EXPECT_NEAR(STEFAN_BOLTZMANN * t_k * t_k * t_k * t_k, c.ir_w_m2, 1e-12 * c.ir_w_m2);
  }
}

// Clark and Allen clear-sky emissivity with Walton's cloud factor. The
// reference example (dry bulb 20, dew point 10 degC, clear) has eps = 0.81448;
// the other rows are hand-computed from the published coefficients: at a 0 degC
// dew point the clear-sky term is 0.787, the cloud factor 1.154 at N = 10 and
// 1.0595 at N = 5.
TEST(SkyTemperature, EmissivityForMissingInfrared) {
  struct Case {
    double dew_point_c, cover, eps, tol;
  } const cases[] = {
      {10.0, 0.0, 0.81448, 2e-5},  // reference rounds to 5 digits
      {0.0, 0.0, 0.787, 1e-12},
      {0.0, 10.0, 0.787 * 1.154, 1e-12},
      {0.0, 5.0, 0.787 * 1.0595, 1e-12},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(sky_emissivity(c.dew_point_c, c.cover), c.eps, c.tol)
        << "dew point " << c.dew_point_c << ", cover " << c.cover;
  }
  // The reference's IR for that example is 340.34 W/m2 with 20 degC taken as
  // 293 K; at 293.15 K the same eps gives 340.34 (293.15/293)^4; 0.02 W/m2 for
  // the rounding of 340.34.
  const double expected = 340.34 * std::pow(293.15 / 293.0, 4.0);
  EXPECT_NEAR(horizontal_ir_w_m2(20.0, 10.0, 0.0), expected, 0.02);
}

// The EPW converter filled the example's infrared field with the same
// correlation: derived from dry bulb, dew point and opaque cover, it matches
// every hour of the file within the field's rounding to whole W/m2.
TEST(SkyTemperature, DerivedInfraredReproducesTheExampleFile) {
  const EpwFile file = read_epw(test::example_epw());
  double worst = 0.0;
  for (const EpwRecord& r : file.records) {
    const double ir = horizontal_ir_w_m2(r.dry_bulb_c, r.dew_point_c, r.opaque_sky_cover_tenths);
    worst = std::max(worst, std::abs(ir - r.horizontal_ir_wh_m2));
  }
  EXPECT_LE(worst, 0.5 + 1e-6);
}

// Standard atmosphere for a missing station pressure: the ICAO standard
// atmosphere gives 898.75 hPa at 1000 m and 794.95 hPa at 2000 m; 10 Pa. At
// Golden's 1829 m it lies inside the station pressures of its TMY3 file
// (80.0 to 83.9 kPa).
TEST(StandardAtmosphere, PressureAtElevation) {
  EXPECT_DOUBLE_EQ(standard_atmosphere_pressure_pa(0.0), 101325.0);
  EXPECT_NEAR(standard_atmosphere_pressure_pa(1000.0), 89875.0, 10.0);
  EXPECT_NEAR(standard_atmosphere_pressure_pa(2000.0), 79495.0, 10.0);
  const double golden = standard_atmosphere_pressure_pa(1829.0);
  EXPECT_GT(golden, 80000.0);
  EXPECT_LT(golden, 83900.0);
}

}  // namespace
}  // namespace pond::weather
