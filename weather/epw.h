// EnergyPlus weather files (EPW) read into the pond component's weather inputs.
//
// read_epw() parses a file's LOCATION header and its 8760 hourly records,
// recognising the format's missing-value codes; EpwWeather then evaluates the
// component's weather inputs 1 to 7 (air temperature, humidity ratio, sky
// temperature, wind speed and direction, solar radiation, incidence angle) for
// any time step of a simulation.
//
// Time convention (local standard time of the file's time zone, no daylight
// saving):
//   - Record n (0-based) of the year is the hour stamped n+1 in the file; it
//     covers simulation time n .. n+1 hours from the start of the year. Its
//     radiation is the total over that hour (Wh/m2), i.e. the hour's mean W/m2.
//     Its instantaneous readings (temperatures, humidity, wind) are taken as the
//     values at the middle of that hour, n + 0.5.
//   - The host calls the component at the END of each step, so a call at time
//     t with step length step covers t - step .. t. The values for the step
//     are those at its middle, t_mid = t - step/2:
//       * hourly totals (radiation): the record of the hour containing t_mid;
//       * instantaneous quantities: linear interpolation in t_mid between the
//         mid-points of the two records around it (for a whole-hour step ending
//         on the hour this is exactly the record of that hour);
//       * the solar zenith angle: computed at t_mid itself.
//   - Times outside 0 .. 8760 h wrap around to the file's start (a run of
//     several years repeats the typical year); interpolation across the end of
//     the year joins Dec 31 24:00 to Jan 1 01:00.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pond::weather {

// The file's LOCATION header line.
struct Location {
  std::string city, region, country, source;
  double latitude_deg = 0.0;   // north positive
  double longitude_deg = 0.0;  // east positive
  double time_zone_h = 0.0;    // hours from UTC, east positive (-6 for US Central)
  double elevation_m = 0.0;    // above sea level
};

// One hourly record: the fields the pond uses. Missing values that could be
// derived have been filled in (see EpwSummary).
struct EpwRecord {
  int year = 0, month = 0, day = 0, hour = 0;  // hour 1..24, hour ending
  double dry_bulb_c = 0.0;
  double dew_point_c = 0.0;
  double relative_humidity_pct = 0.0;
  double station_pressure_pa = 0.0;
  double horizontal_ir_wh_m2 = 0.0;         // downwelling infrared from the sky, over the hour
  double global_horizontal_wh_m2 = 0.0;     // over the hour before the stamp
  double direct_normal_wh_m2 = 0.0;
  double diffuse_horizontal_wh_m2 = 0.0;
  double wind_direction_deg = 0.0;          // from which the wind blows, N = 0, E = 90
  double wind_speed_m_s = 0.0;
  double total_sky_cover_tenths = 0.0;
  double opaque_sky_cover_tenths = 0.0;
};

// What read_epw() found and filled in.
struct EpwSummary {
  int records = 0;               // hourly records read (8760)
  int derived_ir = 0;            // horizontal infrared derived from dew point and cloud cover
  int derived_relative_humidity = 0;  // from dry bulb, dew point and pressure
  int derived_pressure = 0;      // standard atmosphere at the station elevation
  int derived_sky_cover = 0;     // opaque sky cover taken from total sky cover or vice versa
  int zeroed_radiation = 0;      // missing solar radiation values set to 0 at night
  int leap_day_records_dropped = 0;  // Feb 29 records skipped (24 in a leap-year file)
};

// A malformed or unusable weather file. what() reads
//   "<file>:<line>: field <n> (<name>): <problem> ('<value>')"
// with as much of that as is known; the parts are also available separately.
class WeatherError : public std::runtime_error {
 public:
  WeatherError(std::filesystem::path file, std::size_t line, int field, std::string field_name,
               std::string value, const std::string& problem);
  const std::filesystem::path& file() const noexcept { return file_; }
  std::size_t line() const noexcept { return line_; }    // 1-based, 0 if not about one line
  int field() const noexcept { return field_; }          // 1-based EPW field, 0 if none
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

// Reads a whole EPW file. Throws WeatherError for a file that cannot be opened,
// a malformed header or record, a required value that is missing and cannot be
// derived, or a year that is not 8760 hours (8784 with Feb 29 is accepted and
// the leap day dropped).
EpwFile read_epw(const std::filesystem::path& path);

// The component's weather inputs 1..7, in its own units.
struct ComponentWeather {
  double air_temperature_c = 0.0;      // input 1
  double humidity_ratio = 0.0;         // input 2, kg water / kg dry air
  double sky_temperature_c = 0.0;      // input 3
  double wind_speed_m_s = 0.0;         // input 4
  double wind_direction_deg = 0.0;     // input 5
  double solar_radiation_input = 0.0;  // input 6: global horizontal W/m2 divided by 3.6
  double incidence_angle_deg = 90.0;   // input 7: solar zenith angle, 90 with the sun down
};

// Evaluates the component's weather inputs for a time step; cheap per call (no
// allocation). See the time convention at the top of this file.
class EpwWeather {
 public:
  explicit EpwWeather(EpwFile file);

  // Weather for the step that ends at simulation time t_h (hours from the
  // start of the year) and lasts step_h hours (> 0).
  ComponentWeather at(double t_h, double step_h) const;

  const EpwFile& file() const { return file_; }

 private:
  struct HourInputs {  // per record, precomputed at construction
    double air_temperature_c, humidity_ratio, sky_temperature_c, wind_u, wind_v, wind_speed_m_s,
        wind_direction_deg, solar_radiation_input;
  };
  EpwFile file_;
  std::vector<HourInputs> hours_;
};

}  // namespace pond::weather
