// The component's weather inputs from the records of an EPW file, for time
// steps of any length; the time convention is set out in weather/epw.h.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "weather/calendar.h"
#include "weather/derived.h"
#include "weather/epw.h"

namespace pond::weather {
namespace {

// Input 6 is the irradiance in W/m2 divided by 3.6: the component multiplies
// it by 3.6 to get W/m2 back.
constexpr double SOLAR_INPUT_DIVISOR = 3.6;

// Index of the hour of the year that x (hours, any value) falls in, 0..8759.
std::size_t hour_index(double x) {
  const double h = std::floor(x);
  double i = h - YEAR_H * std::floor(h / YEAR_H);
  if (i >= YEAR_H) i = 0.0;  // rounding of a tiny negative x
  return static_cast<std::size_t>(i);
}

// Direction along the shorter arc from a to b at fraction f, in [0, 360).
double interpolate_direction(double a, double b, double f) {
  double d = b - a;
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  double v = a + f * d;
  v = std::fmod(v, 360.0);
  if (v < 0.0) v += 360.0;
  if (v >= 360.0) v = 0.0;
  return v;
}

}  // namespace

EpwWeather::EpwWeather(EpwFile file) : file_(std::move(file)) {
  const std::vector<EpwRecord>& records = file_.records;
  if (records.size() != static_cast<std::size_t>(HOURS_PER_YEAR)) {
    throw std::invalid_argument("weather for " + file_.path.string() + ": " +
                                std::to_string(records.size()) +
                                " hourly records, a year of 8760 is needed");
  }
  hours_.reserve(records.size());
  for (const EpwRecord& r : records) {
    const bool cold = r.dry_bulb_c <= SNOW_THRESHOLD_C;
    if (cold && std::isnan(r.precipitation_mm)) ++cold_hours_without_precipitation_;
    const double snowfall = (cold && r.precipitation_mm > 0.0) ? r.precipitation_mm : 0.0;  // mm in 1 h
    hours_.push_back({r.dry_bulb_c, humidity_ratio_from_dew_point(r.dew_point_c, r.station_pressure_pa),
                      sky_temperature_c(r.horizontal_ir_wh_m2), r.wind_speed_m_s,
                      r.wind_direction_deg, r.global_horizontal_wh_m2 / SOLAR_INPUT_DIVISOR,
                      r.station_pressure_pa, snowfall});
  }

  const Location& loc = file_.location;
  site_ = {loc.latitude_deg, loc.longitude_deg, loc.elevation_m};
  const bool one_year = std::all_of(records.begin(), records.end(),
                                    [&](const EpwRecord& r) { return r.year == records.front().year; });
  calendar_year_ = one_year && records.front().year > 0 ? records.front().year : TYPICAL_YEAR;
  leap_year_ = is_leap_year(calendar_year_);
  year_start_jd_ = julian_day_ut(calendar_year_, 1, 1, 0.0, loc.time_zone_h);
  // Table days at 0 h UT (julian days ending in .5), from the day before the
  // local year begins to beyond its end.
  const double first = std::floor(year_start_jd_ - 1.0 - 0.5) + 0.5;
  sun_ = SunTable(first, 369);
}

double EpwWeather::julian_day(double t_h) const {
  double h = t_h - YEAR_H * std::floor(t_h / YEAR_H);
  if (leap_year_ && h >= MARCH_FIRST_H) h += 24.0;  // the file skips Feb 29
  return year_start_jd_ + h / 24.0;
}

double EpwWeather::solar_zenith_deg(double t_h) const {
  const HourInputs& hour = hours_[hour_index(t_h)];
  return sun_.at(julian_day(t_h), site_, hour.pressure_pa, hour.air_temperature_c).zenith_deg;
}

ComponentWeather EpwWeather::at(double t_h, double step_h) const {
  if (!std::isfinite(t_h) || !std::isfinite(step_h) || !(step_h > 0.0) || step_h > YEAR_H) {
    throw std::invalid_argument("weather wanted for a step ending at " + std::to_string(t_h) +
                                " h lasting " + std::to_string(step_h) +
                                " h: the time must be finite and the step above 0 and at most a year");
  }
  // Within the year, so that the hours below stay few and exact.
  const double t = t_h - YEAR_H * std::floor(t_h / YEAR_H);
  const double mid = t - step_h / 2.0;

  // Temperatures, humidity and wind: linear between the mid-points of hour k
  // (at k + 0.5) and hour k + 1.
  const double s = mid - 0.5;
  const double k = std::floor(s);
  const double f = s - k;
  const HourInputs& a = hours_[hour_index(k)];
  const HourInputs& b = hours_[hour_index(k + 1.0)];
  const auto lerp = [f](double x, double y) { return x + f * (y - x); };

  ComponentWeather w;
  w.air_temperature_c = lerp(a.air_temperature_c, b.air_temperature_c);
  w.humidity_ratio = lerp(a.humidity_ratio, b.humidity_ratio);
  w.sky_temperature_c = lerp(a.sky_temperature_c, b.sky_temperature_c);
  w.wind_speed_m_s = lerp(a.wind_speed_m_s, b.wind_speed_m_s);
  // Between two hours, a calm one has no direction of its own: it takes the
  // other one's. On an hour's mid-point its own direction stands.
  double from = a.wind_direction_deg;
  double to = b.wind_direction_deg;
  if (f > 0.0) {
    if (a.wind_speed_m_s == 0.0 && b.wind_speed_m_s > 0.0) from = to;
    if (b.wind_speed_m_s == 0.0 && a.wind_speed_m_s > 0.0) to = from;
  }
  w.wind_direction_deg = interpolate_direction(from, to, f);

  // Radiation: each hour's value held over its hour, averaged over the step.
  const double start = t - step_h;
  double sum = 0.0;
  for (double x = start; x < t;) {
    const double end = std::min(std::floor(x) + 1.0, t);
    sum += (end - x) * hours_[hour_index(x)].solar_radiation_input;
    x = end;
  }
  w.solar_radiation_input = sum / step_h;

  // Snow: the hour's water held over its hour, as a rate.
  double snow = 0.0;
  for (double x = start; x < t;) {
    const double end = std::min(std::floor(x) + 1.0, t);
    snow += (end - x) * hours_[hour_index(x)].snowfall_mm_h;
    x = end;
  }
  w.snowfall_mm_h = snow / step_h;

  // The sun at the middle of the step; refraction for the air of that hour.
  const HourInputs& hour = hours_[hour_index(mid)];
  const SunPosition sun = sun_.at(julian_day(mid), site_, hour.pressure_pa, w.air_temperature_c);
  w.incidence_angle_deg = std::min(sun.zenith_deg, 90.0);
  return w;
}

}  // namespace pond::weather
