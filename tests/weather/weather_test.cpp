// The component's weather inputs 1-7 for time steps: the time convention,
// interpolation, wrap-around and the sun.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "fixtures.h"
#include "weather/derived.h"
#include "weather/epw.h"
#include "weather/solar.h"

namespace pond::weather {
namespace {

const EpwWeather& example() {
  static const EpwWeather w(read_epw(test::example_epw()));
  return w;
}

// An hourly step ending on the hour is exactly its record.
TEST(EpwWeather, HourlyStepsGiveTheirRecords) {
  const EpwWeather& w = example();
  const auto& records = w.file().records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const EpwRecord& r = records[i];
    const ComponentWeather c = w.at(static_cast<double>(i) + 1.0, 1.0);
    ASSERT_EQ(c.air_temperature_c, r.dry_bulb_c) << "hour " << i;
    ASSERT_EQ(c.humidity_ratio, humidity_ratio_from_dew_point(r.dew_point_c, r.station_pressure_pa)) << i;
    ASSERT_EQ(c.sky_temperature_c, sky_temperature_c(r.horizontal_ir_wh_m2)) << i;
    ASSERT_EQ(c.wind_speed_m_s, r.wind_speed_m_s) << i;
    ASSERT_EQ(c.wind_direction_deg, std::fmod(r.wind_direction_deg, 360.0)) << i;
    ASSERT_EQ(c.solar_radiation_input, r.global_horizontal_wh_m2 / 3.6) << i;
  }
}

// Steps shorter than an hour and steps off the hour. Hours 4356 and 4357 are
// July 1, 12-13 h and 13-14 h: instantaneous values are weighted between the
// two hours' mid-points, radiation is held over its hour and averaged.
TEST(EpwWeather, SubHourlyAndOffsetSteps) {
  const EpwWeather& w = example();
  const EpwRecord& a = w.file().records[4356];
  const EpwRecord& b = w.file().records[4357];
  ASSERT_NE(a.dry_bulb_c, b.dry_bulb_c);
  ASSERT_NE(a.global_horizontal_wh_m2, b.global_horizontal_wh_m2);
  struct Case {
    double t, step;
    double weight_b;    // of hour b in the instantaneous values
    double sunlit_b;    // share of the step in hour b
  } const cases[] = {
      {4357.5, 1.0, 0.5, 0.5},    // middle on the hour: mean of both
      {4357.5, 0.5, 0.75, 1.0},   // half hour 13:00-13:30
      {4357.0, 0.5, 0.25, 0.0},   // half hour 12:30-13:00
      {4357.25, 0.25, 0.625, 1.0},  // 13:00-13:15
      {4357.2, 0.4, 0.5, 0.5},      // 12:48-13:12: its middle, not its end, decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step of " + std::to_string(c.step) + " h ending at " + std::to_string(c.t));
    const ComponentWeather x = w.at(c.t, c.step);
    const auto mix = [&](double va, double vb) { return va + c.weight_b * (vb - va); };
    EXPECT_NEAR(x.air_temperature_c, mix(a.dry_bulb_c, b.dry_bulb_c), 1e-12);
    EXPECT_NEAR(x.humidity_ratio,
                mix(humidity_ratio_from_dew_point(a.dew_point_c, a.station_pressure_pa),
                    humidity_ratio_from_dew_point(b.dew_point_c, b.station_pressure_pa)),
                1e-15);
    EXPECT_NEAR(x.sky_temperature_c,
                mix(sky_temperature_c(a.horizontal_ir_wh_m2), sky_temperature_c(b.horizontal_ir_wh_m2)), 1e-12);
    EXPECT_NEAR(x.wind_speed_m_s, mix(a.wind_speed_m_s, b.wind_speed_m_s), 1e-12);
    const double g = (1.0 - c.sunlit_b) * a.global_horizontal_wh_m2 + c.sunlit_b * b.global_horizontal_wh_m2;
    EXPECT_NEAR(x.solar_radiation_input, g / 3.6, 1e-9);
  }
}

// Wind direction goes the short way round, and a calm hour borrows the
// direction of the hour it is interpolated with.
TEST(EpwWeather, WindDirectionInterpolation) {
  EpwFile f = test::synthetic_year();
  auto set = [&](std::size_t i, double dir, double speed) {
    f.records[i].wind_direction_deg = dir;
    f.records[i].wind_speed_m_s = speed;
  };
  set(100, 350.0, 4.0);
  set(101, 10.0, 6.0);
  set(200, 0.0, 0.0);
  set(201, 270.0, 4.0);
  set(300, 20.0, 2.0);
  set(301, 80.0, 2.0);
  const EpwWeather w(std::move(f));
  // Middle of the step on the hour between records i and i+1: t = i + 1.5, 1 h.
  EXPECT_NEAR(w.at(101.5, 1.0).wind_direction_deg, 0.0, 1e-12);
  EXPECT_NEAR(w.at(101.5, 1.0).wind_speed_m_s, 5.0, 1e-12);
  EXPECT_NEAR(w.at(101.5, 0.5).wind_direction_deg, 5.0, 1e-12);  // three quarters of the way
  EXPECT_NEAR(w.at(201.5, 1.0).wind_direction_deg, 270.0, 1e-12);
  EXPECT_NEAR(w.at(201.5, 1.0).wind_speed_m_s, 2.0, 1e-12);
  EXPECT_EQ(w.at(201.0, 1.0).wind_direction_deg, 0.0);  // the calm hour itself
  EXPECT_NEAR(w.at(301.5, 1.0).wind_direction_deg, 50.0, 1e-12);
}

// A run longer than a year repeats the file; the turn of the year joins Dec
// 31 24:00 to Jan 1 01:00.
TEST(EpwWeather, WrapsAroundTheYear) {
  const EpwWeather& w = example();
  const auto same = [](const ComponentWeather& x, const ComponentWeather& y) {
    EXPECT_DOUBLE_EQ(x.air_temperature_c, y.air_temperature_c);
    EXPECT_DOUBLE_EQ(x.humidity_ratio, y.humidity_ratio);
    EXPECT_DOUBLE_EQ(x.sky_temperature_c, y.sky_temperature_c);
    EXPECT_DOUBLE_EQ(x.wind_speed_m_s, y.wind_speed_m_s);
    EXPECT_DOUBLE_EQ(x.wind_direction_deg, y.wind_direction_deg);
    EXPECT_DOUBLE_EQ(x.solar_radiation_input, y.solar_radiation_input);
    EXPECT_NEAR(x.incidence_angle_deg, y.incidence_angle_deg, 1e-9);
  };
  same(w.at(8760.0 + 4370.0, 1.0), w.at(4370.0, 1.0));
  same(w.at(3 * 8760.0 + 4370.25, 0.5), w.at(4370.25, 0.5));
  same(w.at(-3.0, 1.0), w.at(8757.0, 1.0));

  EpwFile f = test::synthetic_year();
  f.records.back().dry_bulb_c = -4.0;
  f.records.back().global_horizontal_wh_m2 = 100.0;
  f.records.front().dry_bulb_c = 2.0;
  f.records.front().global_horizontal_wh_m2 = 300.0;
  const EpwWeather s(std::move(f));
  // The step from Dec 31 23:30 to Jan 1 00:30, called at 0.5 h or a year later.
  for (const double t : {0.5, 8760.5}) {
    const ComponentWeather x = s.at(t, 1.0);
    EXPECT_DOUBLE_EQ(x.air_temperature_c, -1.0) << t;
    EXPECT_DOUBLE_EQ(x.solar_radiation_input, 200.0 / 3.6) << t;
  }
}

// Radiation is held per hour and averaged per step, so every step length adds
// up to the file's yearly total: none is lost or counted twice.
TEST(EpwWeather, StepsOfAnyLengthConserveTheSolarEnergy) {
  const EpwWeather& w = example();
  double file_total = 0.0;
  for (const EpwRecord& r : w.file().records) file_total += r.global_horizontal_wh_m2 / 3.6;
  for (const double step : {1.0, 0.25, 0.4, 3.0, 7.0}) {
    double total = 0.0;
    const auto steps = static_cast<int>(std::llround(8760.0 / step));
    for (int n = 1; n <= steps; ++n) total += w.at(n * step, step).solar_radiation_input * step;
    EXPECT_NEAR(total, file_total, 1e-9 * file_total) << step << " h steps";
  }
}

// Input 7 is the apparent zenith at the middle of the step, in local standard
// time of the file's zone, in 2001 for a typical year and in the file's year
// otherwise (leap years without their Feb 29).
TEST(EpwWeather, IncidenceAngleIsTheZenithAtTheMiddleOfTheStep) {
  struct Case {
    int file_year;  // 0: the example file (months from different years)
    double t, step;
    int year, month, day;
    double local_h;
  } const cases[] = {
      {0, 13.0, 1.0, 2001, 1, 1, 12.5},
      {0, 4357.0, 1.0, 2001, 7, 1, 12.5},
      {0, 4357.5, 0.25, 2001, 7, 1, 13.375},
      {0, 4357.0 + 8760.0, 1.0, 2001, 7, 1, 12.5},
      {2003, 2000.0, 1.0, 2003, 3, 25, 7.5},
      {2004, 59 * 24.0 + 15.0, 1.0, 2004, 3, 1, 14.5},
      {2004, 58 * 24.0 + 15.0, 2.0, 2004, 2, 28, 14.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step of " + std::to_string(c.step) + " h ending at " + std::to_string(c.t));
    const EpwWeather synthetic(test::synthetic_year(c.file_year ? c.file_year : 1999));
    const EpwWeather& w = c.file_year ? synthetic : example();
    const Location& loc = w.file().location;
    // Refraction for the air and pressure of the step's middle hour.
    const EpwRecord& r = w.file().records[static_cast<std::size_t>(std::fmod(c.t - c.step / 2.0, 8760.0))];
    const double air = w.at(c.t, c.step).air_temperature_c;
    const SunPosition sun = sun_position(julian_day_ut(c.year, c.month, c.day, c.local_h, loc.time_zone_h),
                                         {loc.latitude_deg, loc.longitude_deg, loc.elevation_m},
                                         r.station_pressure_pa, air);
    ASSERT_LT(sun.zenith_deg, 89.0);
    EXPECT_NEAR(w.at(c.t, c.step).incidence_angle_deg, sun.zenith_deg, 1e-4);
  }
}

// The file's radiation and our sun agree on when it is day: every hour with
// sunlight in the file has the sun up at its start or end, and every hour with
// the sun 5 degrees up all through has sunlight. An hour or time-zone slip
// would break both. Hours whose middle is before sunrise or after sunset keep
// their radiation, with input 7 at 90 degrees.
TEST(EpwWeather, FileSunlightMatchesTheSun) {
  const EpwWeather& w = example();
  int grazing = 0;
  for (std::size_t i = 0; i < 8760; ++i) {
    const double g = w.file().records[i].global_horizontal_wh_m2;
    const double t = static_cast<double>(i);
    const double lowest = std::max(w.solar_zenith_deg(t), w.solar_zenith_deg(t + 1.0));
    const double highest = std::min(w.solar_zenith_deg(t), w.solar_zenith_deg(t + 1.0));
    if (g > 0.0) {
      EXPECT_LT(highest, 90.0) << "sunlight in hour " << i << " with the sun down";
    }
    if (lowest < 85.0) {
      EXPECT_GT(g, 0.0) << "no sunlight in hour " << i << " with the sun up";
    }
    const ComponentWeather c = w.at(t + 1.0, 1.0);
    EXPECT_LE(c.incidence_angle_deg, 90.0);
    if (g > 0.0 && c.incidence_angle_deg == 90.0) {
      ++grazing;
      EXPECT_EQ(c.solar_radiation_input, g / 3.6);
    }
  }
  EXPECT_GT(grazing, 0);
}

TEST(EpwWeather, RefusesBadTimesAndFiles) {
  const EpwWeather& w = example();
  EXPECT_THROW(w.at(std::nan(""), 1.0), std::invalid_argument);
  EXPECT_THROW(w.at(1.0, 0.0), std::invalid_argument);
  EXPECT_THROW(w.at(1.0, -1.0), std::invalid_argument);
  EXPECT_THROW(w.at(1.0, std::nan("")), std::invalid_argument);
  EXPECT_THROW(w.at(INFINITY, 1.0), std::invalid_argument);
  EpwFile short_year = test::synthetic_year();
  short_year.records.resize(100);
  EXPECT_THROW(EpwWeather{std::move(short_year)}, std::invalid_argument);
}

}  // namespace
}  // namespace pond::weather
