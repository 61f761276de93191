// EnergyPlus weather files (EPW) read into the pond component's weather inputs.
//
// read_epw() parses a file's LOCATION header and its 8760 hourly records,
// recognising the format's missing-value codes and filling in what can be
// derived; EpwWeather then evaluates the component's weather inputs 1 to 7
// (air temperature, humidity ratio, sky temperature, wind speed and direction,
// solar radiation, incidence angle) for any time step of a simulation.
//
// Time convention. Simulation time t is in hours from the start of the year,
// local standard time of the file's time zone (no daylight saving).
//   - The record stamped hour n of a day covers the hour ENDING at n: record i
//     of the year (0-based; Jan 1 hour 1 is record 0) covers t = i .. i+1.
//     Its radiation fields are totals over that hour (Wh/m2), i.e. the hour's
//     mean irradiance in W/m2. Its readings of temperature, humidity and wind
//     are taken as the values at the middle of the hour, t = i + 0.5.
//   - The host calls the component at the END of each time step: the call at
//     time t with step length dt covers t - dt .. t, and its values are those
//     of the step's middle, t_mid = t - dt/2:
//       * temperatures (air and sky), humidity ratio and wind: linear
//         interpolation in t_mid between the mid-points of the two hours
//         around it. For an hourly step ending on the hour this is exactly the
//         record of that hour; at t_mid on the hour it is the mean of the
//         hours before and after. Wind speed is interpolated as a number,
//         wind direction along the shorter arc (a calm hour takes the other
//         hour's direction);
//       * solar radiation: the hourly values held constant over their hour,
//         averaged over the step. A step within one hour gets that hour's value;
//         a step across the boundary of two hours, the time-weighted mean of
//         both, so no energy of the file is lost or counted twice;
//       * the incidence angle: the sun's apparent zenith angle at t_mid, 90
//         degrees when the sun is below the horizon there. The radiation of the
//         step is kept as the file gives it even then: in the hour of sunrise
//         or sunset the file's radiation comes from the part of the hour with
//         the sun up, and the component receives it at grazing incidence.
//   - Times outside 0 .. 8760 h wrap around (a run of several years repeats
//     the file's year): the hour after Dec 31 24:00 is Jan 1 01:00, and the
//     interpolation across the turn of the year joins those two records.
//   - The sun is placed in the file's calendar year when every record carries
//     the same year (an actual-year file), otherwise (a typical year, whose
//     months come from different years) in 2001: its equinoxes fall within
//     three hours of their mean over the leap-year cycle, so the sun stands
//     within 0.05 degrees of declination of where it stands at the same date
//     and hour in any year.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "weather/solar.h"

namespace pond::weather {

// The calendar year of a typical-year file (see the time convention above).
inline constexpr int TYPICAL_YEAR = 2001;

// The file's LOCATION header line.
struct Location {
  std::string city, region, country, source;
  double latitude_deg = 0.0;   // north positive
  double longitude_deg = 0.0;  // east positive
  double time_zone_h = 0.0;    // hours from UTC, east positive (-6 for US Central)
  double elevation_m = 0.0;    // above sea level
};

// One hourly record: the fields the pond uses, in the file's units. Values the
// file leaves missing have been derived where they can be (see EpwSummary).
// Direct normal and diffuse horizontal radiation, which the pond does not use,
// are NaN where the file has them missing; so are both sky covers when the
// file has neither and the infrared field makes them unnecessary.
struct EpwRecord {
  int year = 0, month = 0, day = 0, hour = 0;  // hour 1..24, the hour ending then
  double dry_bulb_c = 0.0;
  double dew_point_c = 0.0;
  double relative_humidity_pct = 0.0;
  double station_pressure_pa = 0.0;
  double horizontal_ir_wh_m2 = 0.0;        // infrared from the sky, over the hour
  double global_horizontal_wh_m2 = 0.0;    // over the hour before the stamp
  double direct_normal_wh_m2 = 0.0;
  double diffuse_horizontal_wh_m2 = 0.0;
  double wind_direction_deg = 0.0;         // where the wind comes from, N = 0, E = 90
  double wind_speed_m_s = 0.0;
  double total_sky_cover_tenths = 0.0;
  double opaque_sky_cover_tenths = 0.0;
  double precipitation_mm = 0.0;           // over the hour; NaN where the file has none
};

// What read_epw() found and filled in: each derived_ count is the number of
// records in which that field was missing and was derived.
struct EpwSummary {
  int records = 0;                    // hourly records kept (8760)
  int derived_ir = 0;                 // from dry bulb, dew point and opaque sky cover
  int derived_dew_point = 0;          // from dry bulb and relative humidity
  int derived_relative_humidity = 0;  // from dry bulb and dew point
  int derived_pressure = 0;           // standard atmosphere at the station elevation
  int derived_opaque_sky_cover = 0;   // taken from the total sky cover
  int derived_total_sky_cover = 0;    // taken from the opaque sky cover
  int leap_day_records_dropped = 0;   // Feb 29 (24 in a leap-year file)
  // Records whose dew point lies above their dry bulb (supersaturated air,
  // which the air does not hold for an hour: a typing or unit error), kept as
  // they are; and the file's line of the first.
  int dew_point_above_dry_bulb = 0;
  std::size_t first_dew_point_above_dry_bulb_line = 0;
};

// A malformed or unusable weather file. what() reads
//   "<file>:<line>: field <n> (<name>): <problem> (value '<value>')"
// leaving out what does not apply; the parts are also available one by one.
class WeatherError : public std::runtime_error {
 public:
  WeatherError(std::filesystem::path file, std::size_t line, int field, std::string field_name,
               std::string value, const std::string& problem);
  const std::filesystem::path& file() const noexcept { return file_; }
  std::size_t line() const noexcept { return line_; }  // 1-based, 0 when not about one line
  int field() const noexcept { return field_; }        // 1-based EPW field, 0 when none
  const std::string& field_name() const noexcept { return field_name_; }
  const std::string& value() const noexcept { return value_; }

 private:
  std::filesystem::path file_;
  std::size_t line_;
  int field_;
  std::string field_name_;
  std::string value_;
};

struct EpwFile {
  std::filesystem::path path;
  Location location;
  std::vector<EpwRecord> records;  // 8760, Jan 1 hour 1 first
  EpwSummary summary;
};

// Reads a whole EPW file. Throws WeatherError when the file cannot be read;
// when a header or record is malformed (wrong number of fields, a number that
// is not one, a value outside the format's range); when a value the pond
// needs is missing and cannot be derived; and when the data are not one whole
// year of hourly records, Jan 1 hour 1 to Dec 31 hour 24 without gaps. A
// leap-year file (8784 records) is accepted with Feb 29 dropped: the
// simulated year has 365 days.
EpwFile read_epw(const std::filesystem::path& path);

// The LOCATION header line of an EPW file alone (its first line), checked as
// read_epw checks it; for the site's elevation before the whole file is read.
// Throws WeatherError.
Location read_epw_location(const std::filesystem::path& path);

// The component's weather inputs 1..7, in its own units.
struct ComponentWeather {
  double air_temperature_c = 0.0;      // input 1, the dry bulb
  double humidity_ratio = 0.0;         // input 2, kg water / kg dry air
  double sky_temperature_c = 0.0;      // input 3
  double wind_speed_m_s = 0.0;         // input 4
  double wind_direction_deg = 0.0;     // input 5, 0 <= value < 360
  double solar_radiation_input = 0.0;  // input 6: global horizontal W/m2 divided by 3.6
  double incidence_angle_deg = 90.0;   // input 7: apparent solar zenith, 90 with the sun down
  double snowfall_mm_h = 0.0;          // input 10 (mode 3): the hour's precipitation where it falls as snow
};

// The air temperature at and below which precipitation is taken to fall as
// snow, degC: the single threshold of 1 degC that snow models of hydrology
// use between rain and snow (the observed 50 % snow fraction lies at 1 to
// 2 degC; Auer 1974, "The rain versus snow threshold temperatures",
// Weatherwise 27, 67).
inline constexpr double SNOW_THRESHOLD_C = 1.0;

// Evaluates the component's weather inputs for a time step. Construction
// prepares every hour's inputs and a table of the sun's coordinates; a call
// then costs about a microsecond and allocates nothing.
class EpwWeather {
 public:
  // The hours at or below SNOW_THRESHOLD_C whose precipitation the file
  // does not give (999): they bring no snow. TMY3 files often give none.
  int cold_hours_without_precipitation() const { return cold_hours_without_precipitation_; }
  explicit EpwWeather(EpwFile file);

  // Weather for the time step that ends at simulation time t_h (hours from the
  // start of the year) and lasts step_h hours, as described at the top of this
  // file. Throws std::invalid_argument unless t_h is finite and step_h is
  // above 0 and at most a year (8760 h).
  ComponentWeather at(double t_h, double step_h) const;

  // Apparent solar zenith angle, degrees (above 90 with the sun down), at
  // simulation time t_h itself.
  double solar_zenith_deg(double t_h) const;

  const EpwFile& file() const { return file_; }

  // The year whose calendar the simulation time follows: the records' year
  // for an actual-year file, TYPICAL_YEAR for a typical year.
  int calendar_year() const { return calendar_year_; }

 private:
  struct HourInputs {  // one per record
    double air_temperature_c, humidity_ratio, sky_temperature_c, wind_speed_m_s,
        wind_direction_deg, solar_radiation_input, pressure_pa, snowfall_mm_h;
  };
  double julian_day(double t_h) const;

  EpwFile file_;
  std::vector<HourInputs> hours_;
  SolarSite site_;
  double year_start_jd_ = 0.0;  // Jan 1 00:00 local standard time of the sun's year, UT
  int calendar_year_ = TYPICAL_YEAR;  // the sun's year
  bool leap_year_ = false;      // the sun's year has a Feb 29, which the file skips
  SunTable sun_;
  int cold_hours_without_precipitation_ = 0;
};

}  // namespace pond::weather
