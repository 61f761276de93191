#include "simulator/inputs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "loop/building.h"

namespace pond::sim {

namespace {
std::string asked_by(const std::string& key, const SourceLocation& at) {
  return at.line > 0 ? fmt::format("{} at {}:{}", key, at.file, at.line) : key;
}
}  // namespace

std::size_t StepInputs::add_table(const std::filesystem::path& file, const std::string& time_column,
                                  std::vector<ColumnRequest> columns, const Description& d) {
  columns.insert(columns.begin(), ColumnRequest{time_column, "the time column"});
  CsvTable csv = CsvTable::read(file, columns);
  check_time_column(csv, 0, time_column);
  const std::vector<double>& t = csv.column(0);
  const SimulationSettings& sim = d.simulation;
  if (t.back() < sim.stop_h - TIME_MATCH_TOLERANCE_H)
    throw InputError(fmt::format("{}:{}: the file ends at {} = {} h, but the run goes on to {} h",
                                 file.string(), csv.line_of_row(csv.row_count() - 1), time_column,
                                 t.back(), sim.stop_h));
  // The first row covers the interval before its time; take it as long as
  // the interval after it.
  const double first_interval = t.size() > 1 ? t[1] - t[0] : sim.step_h;
  if (sim.start_h < t[0] - first_interval - TIME_MATCH_TOLERANCE_H)
    throw InputError(fmt::format("{}:{}: the file starts at {} = {} h (an interval from {} h), but "
                                 "the run starts at {} h",
                                 file.string(), csv.line_of_row(0), time_column, t[0],
                                 t[0] - first_interval, sim.start_h));
  // The warm-up years repeat the file's year from start_h on.
  if (sim.warmup_years > 0 && t.back() < sim.start_h + YEAR_H - TIME_MATCH_TOLERANCE_H)
    throw InputError(fmt::format("{}:{}: the file ends at {} = {} h; with simulation.warmup_years = {} the "
                                 "warm-up repeats the file's year, so it must reach start_h + 8760 = {} h",
                                 file.string(), csv.line_of_row(csv.row_count() - 1), time_column, t.back(),
                                 sim.warmup_years, sim.start_h + YEAR_H));
  auto table = std::make_unique<Table>(Table{std::move(csv), StepRows(nullptr), 0});
  table->rows = StepRows(&table->csv.column(0));
  tables_.push_back(std::move(table));
  return tables_.size() - 1;
}

StepInputs::Source StepInputs::series(const Series& s, const Description& d) {
  Source source;
  if (!s.from_file) {
    source.constant = s.constant;
    return source;
  }
  source.table = add_table(s.file, s.time_column, {ColumnRequest{s.column, asked_by(s.key, s.at)}}, d);
  source.column = 1;
  return source;
}

#if POND_WEATHER_AVAILABLE
std::shared_ptr<const weather::EpwWeather> WeatherCache::epw(const std::filesystem::path& file) {
  const std::lock_guard<std::mutex> hold(lock_);
  std::error_code ec;
  const std::filesystem::path key = std::filesystem::absolute(file, ec).lexically_normal();
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  const std::filesystem::file_time_type modified =
      ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(file, ec);
  if (!ec) {
    const auto kept = entries_.find(key);
    if (kept != entries_.end() && kept->second.size == size && kept->second.modified == modified)
      return kept->second.weather;
  }
  auto weather = std::make_shared<const weather::EpwWeather>(weather::read_epw(file));
  ++reads_;
  if (!ec) entries_[key] = Entry{size, modified, weather};
  return weather;
}
#endif

int StepInputs::calendar_year() const {
#if POND_WEATHER_AVAILABLE
  if (epw_) return epw_->calendar_year();
  return weather::TYPICAL_YEAR;
#else
  return 0;  // no calendar known to a build without the weather reader
#endif
}

StepInputs::StepInputs(const Description& d, [[maybe_unused]] WeatherCache* cache)
    : step_h_(d.simulation.step_h),
      start_h_(d.simulation.start_h),
      kind_(d.loop.kind),
      building_(d.loop.building),
      heat_pump_(d.loop.heat_pump.has_value()) {
  const WeatherSettings& w = d.weather;
  weather_name_ = w.file.filename().string();
  if (w.format == WeatherFormat::csv) {
    std::vector<ColumnRequest> columns;
    for (std::size_t i = 0; i < WEATHER_INPUT_COUNT; ++i)
      columns.push_back(ColumnRequest{
          w.columns[i], fmt::format("input {} ({}) of weather.file at {}:{}", i + 1,
                                    type417::INPUTS[i].name, w.at.file, w.at.line)});
    if (!w.snowfall_column.empty())
      columns.push_back(ColumnRequest{w.snowfall_column,
                                      fmt::format("input 10 ({}) of weather.file at {}:{}", type417::INPUTS[9].name,
                                                  w.at.file, w.at.line)});
    const std::size_t table = add_table(w.file, w.time_column, columns, d);
    for (std::size_t i = 0; i < WEATHER_INPUT_COUNT; ++i) {
      weather_[i] = Source{0.0, table, i + 1};
      check_range(weather_[i], input_limits(static_cast<int>(i) + 1), w.columns[i], w.at);
    }
    if (!w.snowfall_column.empty()) {
      snowfall_ = Source{0.0, table, 8};
      check_range(*snowfall_, input_limits(10), w.snowfall_column, w.at);
    }
  } else {
#if POND_WEATHER_AVAILABLE
    epw_ = cache != nullptr ? cache->epw(w.file)
                            : std::make_shared<const weather::EpwWeather>(weather::read_epw(w.file));
    const weather::Location& loc = epw_->file().location;
    weather_name_ = fmt::format("{} ({}, {})", w.file.filename().string(), loc.city, loc.country);
    const weather::EpwSummary& e = epw_->file().summary;
    const std::string file = w.file.filename().string();
    auto note = [&](int count, const char* what) {
      if (count > 0) notes_.push_back(fmt::format("{}: {} {}", file, count, what));
    };
    note(e.derived_ir, "missing horizontal infrared values derived from dry bulb, dew point and "
                       "opaque sky cover");
    note(e.derived_dew_point, "missing dew points derived from dry bulb and relative humidity");
    note(e.derived_relative_humidity, "missing relative humidities derived");
    note(e.derived_pressure, "missing station pressures taken as the standard atmosphere at the "
                             "station's elevation");
    note(e.derived_opaque_sky_cover, "missing opaque sky covers taken from the total sky cover");
    note(e.derived_total_sky_cover, "missing total sky covers taken from the opaque sky cover");
    note(e.leap_day_records_dropped, "records of Feb 29 dropped");
    if (d.pond.layout.inputs > type417::input_count(1) && epw_->cold_hours_without_precipitation() > 0)
      notes_.push_back(fmt::format(
          "{}: {} hours at or below {} degC give no precipitation (field 34 missing): no snow falls in "
          "them, and the pond's ice has no snow then",
          file, epw_->cold_hours_without_precipitation(), weather::SNOW_THRESHOLD_C));
    if (e.dew_point_above_dry_bulb > 0)
      notes_.push_back(fmt::format(
          "{}: {} record{} with the dew point (field 8) above the dry bulb (field 7), first at line "
          "{}: air holds no more water than at saturation, so the humidity there is implausible",
          file, e.dew_point_above_dry_bulb, e.dew_point_above_dry_bulb == 1 ? "" : "s",
          e.first_dew_point_above_dry_bulb_line));
#else
    throw InputError(fmt::format("{}this pondsim was built without the EPW weather reader; give "
                                 "the weather as a CSV",
                                 where(w.at)));
#endif
  }

  flow_ = series(d.loop.mass_flow_kg_h, d);
  check_range(flow_, input_limits(9), d.loop.mass_flow_kg_h.from_file ? d.loop.mass_flow_kg_h.column
                                                                     : d.loop.mass_flow_kg_h.key,
              d.loop.mass_flow_kg_h.at);

  if (kind_ == LoopKind::given_inlet) {
    inlet_ = series(d.loop.inlet_c, d);
    check_range(inlet_, liquid_limits(d.pond.liquid),
                d.loop.inlet_c.from_file ? d.loop.inlet_c.column : d.loop.inlet_c.key, d.loop.inlet_c.at,
                false);
  }
  if (kind_ == LoopKind::given_load) load_ = series(d.loop.load_w, d);
  if (kind_ == LoopKind::given_demand) load_ = series(d.loop.demand_w, d);
}

void StepInputs::check_range(const Source& s, const InputLimits& l, const std::string& what,
                             const SourceLocation& at, bool warn_implausible) {
  const auto& q = type417::INPUTS.at(static_cast<std::size_t>(l.number - 1));
  const auto bound_text = [&](double bound) {
    return bound == ABSOLUTE_ZERO_C ? fmt::format("{} (absolute zero)", bound)
                                    : fmt::format("{}", bound);
  };
  const auto judge = [&](double v, const std::string& place, ImplausibleCount& implausible) {
    if (v < l.impossible_below)
      throw InputError(fmt::format("{}\"{}\" (input {}, {}, {}) must be >= {}, but is {}", place, what,
                                   l.number, q.name, q.unit, bound_text(l.impossible_below), v));
    if (v > l.impossible_above)
      throw InputError(fmt::format("{}\"{}\" (input {}, {}, {}) must be <= {}, but is {}", place, what,
                                   l.number, q.name, q.unit, bound_text(l.impossible_above), v));
    if (v < l.plausible_min || v > l.plausible_max) implausible.add(v, place);
  };
  ImplausibleCount implausible;
  std::string source;
  if (s.table == SIZE_MAX) {
    judge(s.constant, where(at), implausible);
    source = fmt::format("{}{}", where(at), what);
  } else {
    const Table& t = *tables_[s.table];
    const std::vector<double>& values = t.csv.column(s.column);
    for (std::size_t i = 0; i < values.size(); ++i)
      judge(values[i], fmt::format("{}:{}: column ", t.csv.file().string(), t.csv.line_of_row(i)),
            implausible);
    source = fmt::format("{}: column \"{}\"", t.csv.file().filename().string(), what);
  }
  if (warn_implausible && implausible.count() > 0)
    notes_.push_back(fmt::format(
        "{}: {} value{} of input {} ({}) outside the plausible {} to {} {} ({}); the first, {}, at {}",
        source, implausible.count(), implausible.count() == 1 ? "" : "s", l.number, q.name,
        l.plausible_min, l.plausible_max, q.unit, l.why, implausible.first_value(),
        implausible.first_where().substr(0, implausible.first_where().rfind(':'))));
}

double StepInputs::highest_flow_kg_h(double first_end_h, double last_end_h) const {
  if (flow_.table == SIZE_MAX) return flow_.constant;
  const Table& t = *tables_[flow_.table];
  const std::vector<double>& time = t.csv.column(0);
  const std::vector<double>& flow = t.csv.column(flow_.column);
  double highest = 0.0;
  for (std::size_t i = 0; i < time.size(); ++i) {
    // A step ending at t takes the first row at or after t (StepRows).
    if (time[i] < first_end_h - TIME_MATCH_TOLERANCE_H && i + 1 < time.size()) continue;
    highest = std::max(highest, flow[i]);
    if (time[i] >= last_end_h - TIME_MATCH_TOLERANCE_H) break;
  }
  return highest;
}

double StepInputs::value(const Source& s) const {
  if (s.table == SIZE_MAX) return s.constant;
  const Table& t = *tables_[s.table];
  return t.csv.column(s.column)[t.row];
}

double StepInputs::at(double t_h, UnitInputs& in) {
  // A warm-up step's time in the tables' year: within (start_h, start_h + 8760].
  double t_table = t_h;
  if (t_h < start_h_ + TIME_MATCH_TOLERANCE_H)
    t_table = t_h + std::ceil((start_h_ - t_h) / YEAR_H + TIME_MATCH_TOLERANCE_H / YEAR_H) * YEAR_H;
  for (auto& table : tables_) table->row = table->rows.row_for(t_table);
#if POND_WEATHER_AVAILABLE
  if (epw_) {
    const weather::ComponentWeather w = epw_->at(t_h, step_h_);
    in[Input::AIR_TEMPERATURE] = w.air_temperature_c;
    in[Input::AIR_HUMIDITY_RATIO] = w.humidity_ratio;
    in[Input::SKY_TEMPERATURE] = w.sky_temperature_c;
    in[Input::WIND_SPEED] = w.wind_speed_m_s;
    in[Input::WIND_DIRECTION] = w.wind_direction_deg;
    in[Input::SOLAR_RADIATION] = w.solar_radiation_input;
    in[Input::INCIDENCE_ANGLE] = w.incidence_angle_deg;
    in[Input::SNOWFALL] = w.snowfall_mm_h;
  } else
#endif
  {
    for (std::size_t i = 0; i < WEATHER_INPUT_COUNT; ++i) in[i] = value(weather_[i]);
    in[Input::SNOWFALL] = snowfall_ ? value(*snowfall_) : 0.0;  // no snow without a snowfall column
  }
  in[Input::MASS_FLOW_RATE] = value(flow_);
  switch (kind_) {
    case LoopKind::given_inlet:
      in[Input::INLET_TEMPERATURE] = value(inlet_);
      return 0.0;
    case LoopKind::given_load:
      return value(load_);
    case LoopKind::building_load:
      return heat_pump_ ? building_demand_w(building_, in[Input::AIR_TEMPERATURE]) : building_loop_load_w(building_, in[Input::AIR_TEMPERATURE]);
    case LoopKind::given_demand:
      return value(load_);
  }
  return 0.0;
}

}  // namespace pond::sim
