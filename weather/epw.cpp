// Reading EPW files: the table of the record's fields, the LOCATION and DATA
// PERIODS header lines and the hourly records (their order through the year is
// walked by weather/calendar.h). The field layout and the missing-value codes are those of the EPW
// data dictionary (EnergyPlus Auxiliary Programs, "EnergyPlus Weather File
// (EPW) Data Dictionary"); fields are numbered from 1 as there.
#include "weather/epw.h"

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "support/text.h"
#include "weather/calendar.h"
#include "weather/derived.h"

namespace pond::weather {
namespace {

constexpr int RECORD_FIELDS = 35;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A year of hourly records takes some 1.6 MB; a file far larger is no EPW.
constexpr std::uintmax_t MAX_EPW_BYTES = std::uintmax_t{64} << 20;

// Names of the 35 fields of a data record, field n at index n - 1.
constexpr std::array<std::string_view, RECORD_FIELDS> RECORD_FIELD_NAMES = {
    "year",
    "month",
    "day",
    "hour",
    "minute",
    "data source and uncertainty flags",
    "dry bulb temperature",
    "dew point temperature",
    "relative humidity",
    "atmospheric station pressure",
    "extraterrestrial horizontal radiation",
    "extraterrestrial direct normal radiation",
    "horizontal infrared radiation intensity",
    "global horizontal radiation",
    "direct normal radiation",
    "diffuse horizontal radiation",
    "global horizontal illuminance",
    "direct normal illuminance",
    "diffuse horizontal illuminance",
    "zenith luminance",
    "wind direction",
    "wind speed",
    "total sky cover",
    "opaque sky cover",
    "visibility",
    "ceiling height",
    "present weather observation",
    "present weather codes",
    "precipitable water",
    "aerosol optical depth",
    "snow depth",
    "days since last snowfall",
    "albedo",
    "liquid precipitation depth",
    "liquid precipitation quantity",
};

// A numeric field of a record that the pond reads: its number, the code that
// marks it missing, and its valid range (inclusive).
struct NumericField {
  int number;
  double missing;
  double min, max;
};
constexpr NumericField DRY_BULB{7, 99.9, -70.0, 70.0};
constexpr NumericField DEW_POINT{8, 99.9, -70.0, 70.0};
constexpr NumericField RELATIVE_HUMIDITY{9, 999.0, 0.0, 110.0};
constexpr NumericField STATION_PRESSURE{10, 999999.0, 31000.0, 120000.0};
// Radiation: an hourly total on a horizontal or normal plane cannot exceed
// the solar constant (1361 W/m2); infrared from the sky stays far below 1000.
constexpr NumericField HORIZONTAL_IR{13, 9999.0, 0.0, 1500.0};
constexpr NumericField GLOBAL_HORIZONTAL{14, 9999.0, 0.0, 1500.0};
constexpr NumericField DIRECT_NORMAL{15, 9999.0, 0.0, 1500.0};
constexpr NumericField DIFFUSE_HORIZONTAL{16, 9999.0, 0.0, 1500.0};
constexpr NumericField WIND_DIRECTION{21, 999.0, 0.0, 360.0};
constexpr NumericField WIND_SPEED{22, 999.0, 0.0, 40.0};
constexpr NumericField TOTAL_SKY_COVER{23, 99.0, 0.0, 10.0};
constexpr NumericField OPAQUE_SKY_COVER{24, 99.0, 0.0, 10.0};
// Liquid precipitation depth of the hour, mm (the rain gauge's water: snow
// melted in it counts as its water equivalent).
constexpr NumericField PRECIPITATION{34, 999.0, 0.0, 500.0};

// A finite decimal number filling the whole of s (after trimming blanks).
bool parse_number(std::string_view s, double& out) {
  return support::parse_number(s, out) && std::isfinite(out);
}

// A value for a message: at most 40 characters of it.
std::string shown(std::string_view v) { return support::shorten(v, 40); }

std::string format_number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The lines of the file, one at a time, numbered from 1, with the carriage
// returns before the line feed (CRLF, or CR CR LF from a twice-converted
// file) removed.
class LineReader {
 public:
  explicit LineReader(const std::string& text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line = std::string_view(text_).substr(pos_, end - pos_);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CRLF, also CR CR LF
    pos_ = end + 1;
    ++number_;
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

class Parser {
 public:
  explicit Parser(std::filesystem::path path) : path_(std::move(path)) {}

  EpwFile run();
  // The LOCATION header line alone (the first line of the file).
  Location run_location();

 private:
  [[noreturn]] void fail(std::size_t line, int field, std::string_view name, std::string_view value,
                         const std::string& problem) const {
    throw WeatherError(path_, line, field, std::string(name), std::string(value), problem);
  }
  [[noreturn]] void fail_record(int field, const std::string& problem) const {
    fail(line_, field, RECORD_FIELD_NAMES[static_cast<std::size_t>(field - 1)],
         shown(fields_[static_cast<std::size_t>(field - 1)]), problem);
  }

  void read_location(std::string_view line);
  void read_data_periods(std::string_view line);
  void read_record(EpwRecord& r);
  // The field's value, NaN when it holds the missing code or is empty.
  double numeric(const NumericField& f) const;
  int integer(int field) const;

  std::filesystem::path path_;
  EpwFile file_;
  std::size_t line_ = 0;
  std::array<std::string_view, RECORD_FIELDS> fields_{};
};

double Parser::numeric(const NumericField& f) const {
  const std::string_view text = fields_[static_cast<std::size_t>(f.number - 1)];
  if (support::trim(text).empty()) return NaN;
  double v = 0.0;
  if (!parse_number(text, v)) fail_record(f.number, "not a number");
  if (v == f.missing) return NaN;
  if (v < f.min || v > f.max) {
    fail_record(f.number, "outside the valid range " + format_number(f.min) + " to " +
                              format_number(f.max) + " (missing is " + format_number(f.missing) +
                              ")");
  }
  return v;
}

int Parser::integer(int field) const {
  int v = 0;
  if (!support::parse_int(fields_[static_cast<std::size_t>(field - 1)], v)) fail_record(field, "not a whole number");
  return v;
}

void Parser::read_location(std::string_view line) {
  // LOCATION, city, region, country, source, WMO, latitude, longitude, time zone, elevation
  static constexpr std::array<std::string_view, 10> names = {
      "LOCATION", "city", "state, province or region", "country", "source", "WMO station number",
      "latitude", "longitude", "time zone", "elevation"};
  std::array<std::string_view, 10> f{};
  const int n = static_cast<int>(support::split(line, ',', f));
  if (n < 10) {
    fail(line_, 0, "", "", "the LOCATION line has " + std::to_string(n) +
                               " fields; it needs 10 (LOCATION, city, region, country, source, "
                               "WMO, latitude, longitude, time zone, elevation)");
  }
  Location& loc = file_.location;
  loc.city = std::string(support::trim(f[1]));
  loc.region = std::string(support::trim(f[2]));
  loc.country = std::string(support::trim(f[3]));
  loc.source = std::string(support::trim(f[4]));
  struct Bound {
    int field;
    double min, max;
    double* out;
  };
  const std::array<Bound, 4> bounds = {Bound{7, -90.0, 90.0, &loc.latitude_deg},
                                       Bound{8, -180.0, 180.0, &loc.longitude_deg},
                                       Bound{9, -12.0, 14.0, &loc.time_zone_h},
                                       Bound{10, -1000.0, 9999.9, &loc.elevation_m}};
  for (const Bound& b : bounds) {
    const std::string_view text = f[static_cast<std::size_t>(b.field - 1)];
    double v = 0.0;
    if (!parse_number(text, v)) {
      fail(line_, b.field, names[static_cast<std::size_t>(b.field - 1)], shown(text),
           "LOCATION: not a number");
    }
    if (v < b.min || v > b.max) {
      fail(line_, b.field, names[static_cast<std::size_t>(b.field - 1)], shown(text),
           "LOCATION: outside the valid range " + format_number(b.min) + " to " +
               format_number(b.max));
    }
    *b.out = v;
  }
}

void Parser::read_data_periods(std::string_view line) {
  // DATA PERIODS, number of periods, records per hour, then per period: name,
  // first weekday, start date (m/d), end date (m/d).
  static constexpr std::array<std::string_view, 7> names = {
      "DATA PERIODS", "number of data periods", "records per hour", "period name",
      "start day of week", "start date", "end date"};
  std::array<std::string_view, 7> f{};
  const int n = static_cast<int>(support::split(line, ',', f));
  const auto bad = [&](int field, const std::string& problem) {
    const std::string_view v = field <= n ? f[static_cast<std::size_t>(field - 1)] : std::string_view();
    fail(line_, field, names[static_cast<std::size_t>(field - 1)], shown(v), "DATA PERIODS: " + problem);
  };
  if (n < 7) {
    fail(line_, 0, "", "", "the DATA PERIODS line has " + std::to_string(n) +
                               " fields; it needs at least 7 (DATA PERIODS, periods, records per "
                               "hour, name, start weekday, start date, end date)");
  }
  int periods = 0;
  if (!support::parse_int(f[1], periods)) bad(2, "not a whole number");
  if (periods != 1) bad(2, "only files with one data period are read");
  int per_hour = 0;
  if (!support::parse_int(f[2], per_hour)) bad(3, "not a whole number");
  if (per_hour != 1) {
    bad(3, "only hourly files (1 record per hour) are read, this one has " +
               std::to_string(per_hour));
  }
  // A date m/d (some writers add /year).
  const auto month_day = [&](int field, int& m, int& d) {
    const std::string_view text = f[static_cast<std::size_t>(field - 1)];
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) bad(field, "not a date month/day");
    std::string_view rest = text.substr(slash + 1);
    rest = rest.substr(0, rest.find('/'));
    if (!support::parse_int(text.substr(0, slash), m) || !support::parse_int(rest, d)) bad(field, "not a date month/day");
  };
  int m0 = 0, d0 = 0, m1 = 0, d1 = 0;
  month_day(6, m0, d0);
  month_day(7, m1, d1);
  if (m0 != 1 || d0 != 1 || m1 != 12 || d1 != 31) {
    fail(line_, 0, "", "", "DATA PERIODS: the data run from " + std::to_string(m0) + "/" +
                               std::to_string(d0) + " to " + std::to_string(m1) + "/" +
                               std::to_string(d1) + "; a whole year, 1/1 to 12/31, is needed");
  }
}

void Parser::read_record(EpwRecord& r) {
  r.year = integer(1);
  r.month = integer(2);
  r.day = integer(3);
  r.hour = integer(4);

  double dry_bulb = numeric(DRY_BULB);
  if (std::isnan(dry_bulb)) fail_record(DRY_BULB.number, "missing, and it cannot be derived");
  double pressure = numeric(STATION_PRESSURE);
  if (std::isnan(pressure)) {
    pressure = standard_atmosphere_pressure_pa(file_.location.elevation_m);
    ++file_.summary.derived_pressure;
  }
  double dew_point = numeric(DEW_POINT);
  double rh = numeric(RELATIVE_HUMIDITY);
  if (std::isnan(dew_point)) {
    if (std::isnan(rh) || rh <= 0.0) {
      fail_record(DEW_POINT.number,
                  "missing, and it cannot be derived without a relative humidity (field 9) above 0");
    }
    dew_point = dew_point_from_relative_humidity_c(dry_bulb, rh);
    ++file_.summary.derived_dew_point;
  } else if (std::isnan(rh)) {
    rh = relative_humidity_pct(dry_bulb, dew_point);
    ++file_.summary.derived_relative_humidity;
  }
  if (dew_point > dry_bulb && file_.summary.dew_point_above_dry_bulb++ == 0)
    file_.summary.first_dew_point_above_dry_bulb_line = line_;

  double total = numeric(TOTAL_SKY_COVER);
  double opaque = numeric(OPAQUE_SKY_COVER);
  if (std::isnan(opaque) && !std::isnan(total)) {
    opaque = total;
    ++file_.summary.derived_opaque_sky_cover;
  } else if (std::isnan(total) && !std::isnan(opaque)) {
    total = opaque;
    ++file_.summary.derived_total_sky_cover;
  }
  double ir = numeric(HORIZONTAL_IR);
  if (std::isnan(ir)) {
    if (std::isnan(opaque)) {
      fail_record(HORIZONTAL_IR.number,
                  "missing, and it cannot be derived without a sky cover (field 23 or 24)");
    }
    ir = horizontal_ir_w_m2(dry_bulb, dew_point, opaque);
    ++file_.summary.derived_ir;
  } else if (ir <= 0.0) {
    fail_record(HORIZONTAL_IR.number, "must be above 0 (the sky always radiates)");
  }

  const double global = numeric(GLOBAL_HORIZONTAL);
  if (std::isnan(global)) fail_record(GLOBAL_HORIZONTAL.number, "missing, and it cannot be derived");
  const double wind_direction = numeric(WIND_DIRECTION);
  if (std::isnan(wind_direction)) fail_record(WIND_DIRECTION.number, "missing, and it cannot be derived");
  const double wind_speed = numeric(WIND_SPEED);
  if (std::isnan(wind_speed)) fail_record(WIND_SPEED.number, "missing, and it cannot be derived");

  r.dry_bulb_c = dry_bulb;
  r.dew_point_c = dew_point;
  r.relative_humidity_pct = rh;
  r.station_pressure_pa = pressure;
  r.horizontal_ir_wh_m2 = ir;
  r.global_horizontal_wh_m2 = global;
  r.direct_normal_wh_m2 = numeric(DIRECT_NORMAL);
  r.diffuse_horizontal_wh_m2 = numeric(DIFFUSE_HORIZONTAL);
  r.wind_direction_deg = wind_direction;
  r.wind_speed_m_s = wind_speed;
  r.total_sky_cover_tenths = total;
  r.opaque_sky_cover_tenths = opaque;
  r.precipitation_mm = numeric(PRECIPITATION);
}

Location Parser::run_location() {
  std::string line;
  try {
    line = support::read_first_line(path_, "weather file");
  } catch (const support::FileReadError& e) {
    fail(0, 0, "", "", e.problem());
  }
  // A UTF-8 byte order mark, as some editors write, is not text.
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  line_ = 1;
  if (!std::string_view(line).starts_with("LOCATION,"))
    fail(line_, 0, "", shown(line), "the first line must be the LOCATION header line");
  read_location(line);
  return file_.location;
}

EpwFile Parser::run() {
  file_.path = path_;
  std::string text;
  try {
    text = support::read_whole_file(path_, "weather file", MAX_EPW_BYTES);
  } catch (const support::FileReadError& e) {
    fail(0, 0, "", "", e.problem());
  }

  // A UTF-8 byte order mark, as some editors write, is not text.
  if (std::string_view(text).starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  LineReader lines(text);
  std::string_view line;
  // Header: LOCATION first, then the other header lines up to DATA PERIODS.
  if (!lines.next(line)) fail(0, 0, "", "", "the file is empty");
  line_ = lines.number();
  if (!line.starts_with("LOCATION,")) {
    fail(line_, 0, "", shown(line), "the first line must be the LOCATION header line");
  }
  read_location(line);
  while (true) {
    if (!lines.next(line)) fail(0, 0, "", "", "the file ends before its DATA PERIODS header line");
    line_ = lines.number();
    if (line.starts_with("DATA PERIODS,")) break;
    const std::string_view head = support::trim(line);
    if (!head.empty() && (head.front() >= '0' && head.front() <= '9')) {
      fail(line_, 0, "", shown(line), "a data record before the DATA PERIODS header line");
    }
  }
  read_data_periods(line);

  // Records: one for each hour, Jan 1 hour 1 to Dec 31 hour 24, with Feb 29
  // allowed after Feb 28 and dropped.
  file_.records.reserve(HOURS_PER_YEAR);
  HourlyCalendar calendar;
  std::size_t blank_line = 0;
  while (lines.next(line)) {
    line_ = lines.number();
    if (support::trim(line).empty()) {
      if (blank_line == 0) blank_line = line_;
      continue;
    }
    if (blank_line != 0) {
      fail(blank_line, 0, "", "", "a blank line among the records");
    }
    const int n = static_cast<int>(support::split(line, ',', fields_));
    if (n != RECORD_FIELDS) {
      fail(line_, 0, "", "", "the record has " + std::to_string(n) + " fields; an EPW record has " +
                                 std::to_string(RECORD_FIELDS));
    }
    if (calendar.done()) {
      fail(line_, 0, "", "", "a record after Dec 31 hour 24: the file holds more than one year");
    }
    EpwRecord r;
    r.month = integer(2);
    r.day = integer(3);
    r.hour = integer(4);
    if (!calendar.next_is({r.month, r.day, r.hour})) {
      const HourStamp want = calendar.expected();
      const int field = r.month != want.month ? 2 : r.day != want.day ? 3 : 4;
      fail_record(field, "expected the record of " + date_text(want) + " next, found " +
                             date_text({r.month, r.day, r.hour}) +
                             " (the records must run hour by hour through one year)");
    }
    const bool leap_day = calendar.in_leap_day();
    calendar.advance();
    if (leap_day) {
      ++file_.summary.leap_day_records_dropped;
      continue;
    }
    read_record(r);
    file_.records.push_back(r);
  }
  if (!calendar.done()) {
    const std::size_t count = file_.records.size() + static_cast<std::size_t>(file_.summary.leap_day_records_dropped);
    fail(line_, 0, "", "", "the file ends after " + std::to_string(count) +
                               " records, before the record of " + date_text(calendar.expected()) +
                               ": a whole year of 8760 hourly records is needed");
  }
  file_.summary.records = static_cast<int>(file_.records.size());
  return std::move(file_);
}

std::string error_message(const std::filesystem::path& file, std::size_t line, int field,
                          const std::string& field_name, const std::string& value,
                          const std::string& problem) {
  std::string m = file.string();
  // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive) on
  // "literal" + std::string.
  if (line > 0) {
    m += ':';
    m += std::to_string(line);
  }
  m += ": ";
  if (field > 0) {
    m += "field ";
    m += std::to_string(field);
    if (!field_name.empty()) m += " (" + field_name + ")";
    m += ": ";
  }
  m += problem;
  if (!value.empty()) m += " (value '" + value + "')";
  return m;
}

}  // namespace

WeatherError::WeatherError(std::filesystem::path file, std::size_t line, int field,
                           std::string field_name, std::string value, const std::string& problem)
    : std::runtime_error(error_message(file, line, field, field_name, value, problem)),
      file_(std::move(file)),
      line_(line),
      field_(field),
      field_name_(std::move(field_name)),
      value_(std::move(value)) {}

EpwFile read_epw(const std::filesystem::path& path) { return Parser(path).run(); }

Location read_epw_location(const std::filesystem::path& path) { return Parser(path).run_location(); }

}  // namespace pond::weather
