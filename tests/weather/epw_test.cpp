// Reading EPW files: the bundled example, malformed copies of it, missing
// values that are derived, and leap years.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures.h"
#include "weather/derived.h"
#include "weather/epw.h"

namespace pond::weather {
namespace {

using test::example_epw;
using test::example_lines;
using test::record_line;
using test::set_field;
using test::write_variant;
using Lines = std::vector<std::string>;

// Known rows of the example file (Chicago O'Hare TMY3), read off the file.
TEST(EpwExample, HeaderAndKnownRecords) {
  const EpwFile f = read_epw(example_epw());
  EXPECT_EQ(f.path, example_epw());
  EXPECT_EQ(f.location.city, "Chicago Ohare Intl Ap");
  EXPECT_EQ(f.location.region, "IL");
  EXPECT_EQ(f.location.country, "USA");
  EXPECT_EQ(f.location.source, "TMY3");
  EXPECT_EQ(f.location.latitude_deg, 41.98);
  EXPECT_EQ(f.location.longitude_deg, -87.92);
  EXPECT_EQ(f.location.time_zone_h, -6.0);
  EXPECT_EQ(f.location.elevation_m, 201.0);
  ASSERT_EQ(f.records.size(), 8760u);
  EXPECT_EQ(f.summary.records, 8760);

  struct Row {
    std::size_t index;
    EpwRecord r;
  } const rows[] = {
      // line 9: 1986,1,1,1,...,-12.2,-16.1,73,99500,0,0,218,0,0,0,...,270,2.6,9,9
      {0, {1986, 1, 1, 1, -12.2, -16.1, 73, 99500, 218, 0, 0, 0, 270, 2.6, 9, 9}},
      // line 4365: 1986,7,1,13,...,18.9,16.1,84,98800,1237,1321,395,465,0,465,...,70,2.6,10,10
      {4356, {1986, 7, 1, 13, 18.9, 16.1, 84, 98800, 395, 465, 0, 465, 70, 2.6, 10, 10}},
      // line 8768: 1981,12,31,24,...,-6.1,-8.9,81,98300,0,0,253,0,0,0,...,260,7.2,10,10
      {8759, {1981, 12, 31, 24, -6.1, -8.9, 81, 98300, 253, 0, 0, 0, 260, 7.2, 10, 10}},
  };
  for (const Row& row : rows) {
    const EpwRecord& a = f.records[row.index];
    const EpwRecord& e = row.r;
    SCOPED_TRACE("record " + std::to_string(row.index));
    EXPECT_EQ(a.year, e.year);
    EXPECT_EQ(a.month, e.month);
    EXPECT_EQ(a.day, e.day);
    EXPECT_EQ(a.hour, e.hour);
    EXPECT_EQ(a.dry_bulb_c, e.dry_bulb_c);
    EXPECT_EQ(a.dew_point_c, e.dew_point_c);
    EXPECT_EQ(a.relative_humidity_pct, e.relative_humidity_pct);
    EXPECT_EQ(a.station_pressure_pa, e.station_pressure_pa);
    EXPECT_EQ(a.horizontal_ir_wh_m2, e.horizontal_ir_wh_m2);
    EXPECT_EQ(a.global_horizontal_wh_m2, e.global_horizontal_wh_m2);
    EXPECT_EQ(a.direct_normal_wh_m2, e.direct_normal_wh_m2);
    EXPECT_EQ(a.diffuse_horizontal_wh_m2, e.diffuse_horizontal_wh_m2);
    EXPECT_EQ(a.wind_direction_deg, e.wind_direction_deg);
    EXPECT_EQ(a.wind_speed_m_s, e.wind_speed_m_s);
    EXPECT_EQ(a.total_sky_cover_tenths, e.total_sky_cover_tenths);
    EXPECT_EQ(a.opaque_sky_cover_tenths, e.opaque_sky_cover_tenths);
  }
  // Nothing is missing in the file, so nothing was derived.
  EXPECT_EQ(f.summary.derived_ir + f.summary.derived_dew_point + f.summary.derived_relative_humidity +
                f.summary.derived_pressure + f.summary.derived_opaque_sky_cover +
                f.summary.derived_total_sky_cover + f.summary.leap_day_records_dropped,
            0);
}

TEST(EpwExample, TrailingBlankLinesAreAccepted) {
  const auto file = write_variant([](Lines& l) { l.insert(l.end(), {"", ""}); });
  EXPECT_EQ(read_epw(file.path()).records.size(), 8760u);
}

TEST(EpwExample, ByteOrderMarkAndCrCrLfLineEndsReadAsTheFileItself) {
  const auto file = write_variant([](Lines& l) {
    l.front() = "\xEF\xBB\xBF" + l.front();
    for (std::string& line : l) line += "\r";  // written with CRLF: CR CR LF
  });
  const EpwFile f = read_epw(file.path());
  const EpwFile original = read_epw(example_epw());
  ASSERT_EQ(f.records.size(), 8760u);
  EXPECT_EQ(f.location.city, original.location.city);
  EXPECT_EQ(f.records.back().opaque_sky_cover_tenths, original.records.back().opaque_sky_cover_tenths);
}

TEST(EpwErrors, AFolderOrADeviceIsNamedAsSuch) {
  for (const auto& [path, problem] :
       {std::pair<std::filesystem::path, const char*>{std::filesystem::temp_directory_path(),
                                                      ": is a folder, not a weather file"},
        {"/dev/zero", ": is a character device, not a weather file"}}) {
    try {
      read_epw(path);
      ADD_FAILURE() << path;
    } catch (const WeatherError& e) {
      EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << e.what();
    }
  }
}

TEST(EpwErrors, MissingFileIsNamed) {
  try {
    read_epw("no/such/weather.epw");
    FAIL() << "no error";
  } catch (const WeatherError& e) {
    EXPECT_EQ(e.line(), 0u);
    EXPECT_NE(std::string(e.what()).find("no/such/weather.epw: cannot open"), std::string::npos) << e.what();
  }
}

// A malformed copy of the example and the error it must give: the line, the
// field (0 for none) and a fragment of the message.
struct Malformed {
  const char* name;
  void (*edit)(Lines&);
  std::size_t line;
  int field;
  const char* message;
};

// Record lines used below: 100 is record 91 (Jan 4 hour 20), 500 record 491
// (Jan 21 hour 12); the file has 8 header lines and 8768 lines.
const Malformed MALFORMED[] = {
    {"RecordWithTooFewFields", [](Lines& l) { l[99].erase(l[99].rfind(',')); }, 100, 0,
     "the record has 34 fields; an EPW record has 35"},
    {"RecordWithTooManyFields", [](Lines& l) { l[99] += ",0"; }, 100, 0, "the record has 36 fields"},
    {"NotANumber", [](Lines& l) { set_field(l, 200, 7, "abc"); }, 200, 7,
     "field 7 (dry bulb temperature): not a number (value 'abc')"},
    {"NumberWithTrailingText", [](Lines& l) { set_field(l, 200, 22, "2.6m"); }, 200, 22,
     "field 22 (wind speed): not a number (value '2.6m')"},
    {"HourNotWhole", [](Lines& l) { set_field(l, 201, 4, "1.5"); }, 201, 4, "field 4 (hour): not a whole number"},
    {"MissingDryBulb", [](Lines& l) { set_field(l, 300, 7, "99.9"); }, 300, 7,
     "field 7 (dry bulb temperature): missing, and it cannot be derived"},
    {"MissingGlobalHorizontal", [](Lines& l) { set_field(l, 301, 14, "9999"); }, 301, 14,
     "field 14 (global horizontal radiation): missing"},
    {"MissingWindDirection", [](Lines& l) { set_field(l, 302, 21, "999"); }, 302, 21,
     "field 21 (wind direction): missing"},
    {"MissingWindSpeed", [](Lines& l) { set_field(l, 303, 22, "999"); }, 303, 22, "field 22 (wind speed): missing"},
    {"MissingDewPointAndHumidity",
     [](Lines& l) {
       set_field(l, 304, 8, "99.9");
       set_field(l, 304, 9, "999");
     },
     304, 8, "field 8 (dew point temperature): missing, and it cannot be derived without a relative humidity"},
    {"MissingInfraredAndSkyCover",
     [](Lines& l) {
       set_field(l, 305, 13, "9999");
       set_field(l, 305, 23, "99");
       set_field(l, 305, 24, "99");
     },
     305, 13, "field 13 (horizontal infrared radiation intensity): missing, and it cannot be derived without a sky cover"},
    {"HumidityOutOfRange", [](Lines& l) { set_field(l, 306, 9, "150"); }, 306, 9,
     "field 9 (relative humidity): outside the valid range 0 to 110 (missing is 999) (value '150')"},
    {"NegativeWindSpeed", [](Lines& l) { set_field(l, 307, 22, "-1"); }, 307, 22, "outside the valid range 0 to 40"},
    {"ZeroInfrared", [](Lines& l) { set_field(l, 308, 13, "0"); }, 308, 13, "must be above 0"},
    {"TruncatedYear", [](Lines& l) { l.resize(l.size() - 10); }, 8758, 0,
     "the file ends after 8750 records, before the record of 12/31 hour 15: a whole year of 8760 hourly "
     "records is needed"},
    {"MissingHour", [](Lines& l) { l.erase(l.begin() + 499); }, 500, 4,
     "field 4 (hour): expected the record of 1/21 hour 12 next, found 1/21 hour 13"},
    {"DayOutOfOrder", [](Lines& l) { set_field(l, 500, 3, "22"); }, 500, 3,
     "field 3 (day): expected the record of 1/21 hour 12 next, found 1/22 hour 12"},
    {"RecordAfterTheYear", [](Lines& l) { l.push_back(l.back()); }, 8769, 0,
     "a record after Dec 31 hour 24: the file holds more than one year"},
    {"BlankLineAmongRecords", [](Lines& l) { l.insert(l.begin() + 999, ""); }, 1000, 0,
     "a blank line among the records"},
    {"SubHourlyFile", [](Lines& l) { set_field(l, 8, 3, "4"); }, 8, 3,
     "field 3 (records per hour): DATA PERIODS: only hourly files (1 record per hour) are read, this one has 4"},
    {"TwoDataPeriods", [](Lines& l) { set_field(l, 8, 2, "2"); }, 8, 2, "only files with one data period"},
    {"PartialYear", [](Lines& l) { set_field(l, 8, 7, "6/30"); }, 8, 0,
     "DATA PERIODS: the data run from 1/1 to 6/30; a whole year, 1/1 to 12/31, is needed"},
    {"NoDataPeriodsLine", [](Lines& l) { l.erase(l.begin() + 7); }, 8, 0,
     "a data record before the DATA PERIODS header line"},
    {"LatitudeNotANumber", [](Lines& l) { set_field(l, 1, 7, "north"); }, 1, 7,
     "field 7 (latitude): LOCATION: not a number (value 'north')"},
    {"TimeZoneOutOfRange", [](Lines& l) { set_field(l, 1, 9, "-16"); }, 1, 9,
     "field 9 (time zone): LOCATION: outside the valid range -12 to 14"},
    {"ShortLocationLine", [](Lines& l) { l[0] = "LOCATION,Chicago,IL,USA"; }, 1, 0, "the LOCATION line has 4 fields"},
    {"NoLocationLine", [](Lines& l) { l.erase(l.begin()); }, 1, 0, "the first line must be the LOCATION header line"},
    {"EmptyFile", [](Lines& l) { l.clear(); }, 0, 0, "the file is empty"},
};

class EpwMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(EpwMalformed, IsRefusedNamingLineAndField) {
  const Malformed& c = GetParam();
  const auto file = write_variant(c.edit);
  try {
    read_epw(file.path());
    FAIL() << "no error";
  } catch (const WeatherError& e) {
    const std::string what = e.what();
    EXPECT_EQ(e.file(), file.path());
    EXPECT_EQ(e.line(), c.line) << what;
    EXPECT_EQ(e.field(), c.field) << what;
    // "<file>:<line>: " starts the message whenever a line is known.
    const std::string where = file.path().string() + (c.line ? ":" + std::to_string(c.line) : "") + ": ";
    EXPECT_EQ(what.rfind(where, 0), 0u) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EpwMalformed, ::testing::ValuesIn(MALFORMED),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Missing values that can be derived: written into July 1 hour 13 (line 4365:
// dry bulb 18.9, dew point 16.1, RH 84, 98800 Pa, IR 395, covers 10 and 10).
TEST(EpwDerived, MissingValuesAreDerivedAndCounted) {
  constexpr std::size_t index = 4356;
  const std::size_t line = record_line(index);
  struct Case {
    const char* name;
    int field;
    const char* code;
    int EpwSummary::*counter;
    double EpwRecord::*value;
    double expected, tol;
  } const cases[] = {
      // The file's own value, which the converter computed with the same correlation.
      {"infrared", 13, "9999", &EpwSummary::derived_ir, &EpwRecord::horizontal_ir_wh_m2, 395.0, 0.5},
      {"station pressure", 10, "999999", &EpwSummary::derived_pressure, &EpwRecord::station_pressure_pa,
       standard_atmosphere_pressure_pa(201.0), 1e-9},
      // From RH 84 %, whole percent: 0.5 % of RH is 0.09 K of dew point here.
      {"dew point", 8, "99.9", &EpwSummary::derived_dew_point, &EpwRecord::dew_point_c, 16.1, 0.1},
      {"relative humidity", 9, "999", &EpwSummary::derived_relative_humidity, &EpwRecord::relative_humidity_pct,
       84.0, 0.5},
      {"relative humidity, empty field", 9, "", &EpwSummary::derived_relative_humidity,
       &EpwRecord::relative_humidity_pct, 84.0, 0.5},
      {"opaque sky cover", 24, "99", &EpwSummary::derived_opaque_sky_cover, &EpwRecord::opaque_sky_cover_tenths,
       10.0, 0.0},
      {"total sky cover", 23, "99", &EpwSummary::derived_total_sky_cover, &EpwRecord::total_sky_cover_tenths,
       10.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = write_variant([&](Lines& l) { set_field(l, line, c.field, c.code); });
    const EpwFile f = read_epw(file.path());
    EXPECT_EQ(f.summary.*c.counter, 1);
    EXPECT_NEAR(f.records[index].*c.value, c.expected, c.tol);
  }
}

// Fields the pond does not need may be missing: they come back as NaN.
TEST(EpwDerived, UnneededMissingValuesAreNaN) {
  const std::size_t line = record_line(4356);
  const auto file = write_variant([&](Lines& l) {
    set_field(l, line, 15, "9999");
    set_field(l, line, 16, "9999");
    set_field(l, line, 23, "99");
    set_field(l, line, 24, "99");
  });
  const EpwFile f = read_epw(file.path());
  const EpwRecord& r = f.records[4356];
  EXPECT_TRUE(std::isnan(r.direct_normal_wh_m2));
  EXPECT_TRUE(std::isnan(r.diffuse_horizontal_wh_m2));
  EXPECT_TRUE(std::isnan(r.total_sky_cover_tenths));
  EXPECT_TRUE(std::isnan(r.opaque_sky_cover_tenths));
  EXPECT_EQ(r.horizontal_ir_wh_m2, 395.0);
  EXPECT_EQ(f.summary.derived_ir, 0);
}

// Feb 28 hour 24 is record 1415, line 1424. A leap-year file repeats it with
// day 29 for 24 hours here.
Lines with_leap_day(int hours) {
  Lines l = example_lines();
  Lines extra;
  for (int h = 1; h <= hours; ++h) {
    std::vector<std::string> f = test::split(l[record_line(1392 + static_cast<std::size_t>(h - 1)) - 1]);
    f[2] = "29";
    extra.push_back(test::join(f));
  }
  l.insert(l.begin() + static_cast<std::ptrdiff_t>(record_line(1415)), extra.begin(), extra.end());
  return l;
}

TEST(EpwLeapYear, FebruaryTwentyNinthIsDropped) {
  const auto file = write_variant([](Lines& l) { l = with_leap_day(24); });
  const EpwFile leap = read_epw(file.path());
  const EpwFile plain = read_epw(example_epw());
  ASSERT_EQ(leap.records.size(), 8760u);
  EXPECT_EQ(leap.summary.leap_day_records_dropped, 24);
  const EpwRecord& march = leap.records[1416];
  EXPECT_EQ(march.month, 3);
  EXPECT_EQ(march.day, 1);
  EXPECT_EQ(march.hour, 1);
  EXPECT_EQ(march.dry_bulb_c, plain.records[1416].dry_bulb_c);
}

TEST(EpwLeapYear, IncompleteLeapDayIsRefused) {
  const auto file = write_variant([](Lines& l) { l = with_leap_day(12); });
  try {
    read_epw(file.path());
    FAIL() << "no error";
  } catch (const WeatherError& e) {
    EXPECT_EQ(e.line(), record_line(1416) + 12) << e.what();
    EXPECT_NE(std::string(e.what()).find("expected the record of 2/29 hour 13 next, found 3/1 hour 1"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace pond::weather
