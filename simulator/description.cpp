// The five sections of a simulation description ([simulation], [pond],
// [weather], [loop], [output]) read on the generic schema reader of
// toml_schema.h, and the whole description from its text or file.
#include "simulator/description.h"
#include "loop/design_sections.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "column/column.h"
#include "properties/fluid_properties.h"
#include "simulator/csv_table.h"
#include "support/calendar.h"
#include "support/text.h"

#if POND_WEATHER_AVAILABLE
#include "weather/epw.h"
#endif

namespace pond::sim {

namespace {

std::filesystem::path resolve(const std::filesystem::path& folder, const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_absolute() || folder.empty()) return p;
  return folder / p;
}

bool close_to_integer(double x, double relative) {
  return std::abs(x - std::round(x)) <= relative * std::max(1.0, std::abs(x));
}

// The keys of one table of the description (see description_schema).
const std::vector<std::string_view>& keys_of(std::string_view table) {
  for (const DescriptionTable& t : description_schema())
    if (t.name == table) return t.keys;
  throw std::logic_error(fmt::format("no description table '{}'", table));
}

// ---------------------------------------------------------------- [simulation]

SimulationSettings read_simulation(const Section& s) {
  SimulationSettings sim;
  sim.start_h = s.number_or("start_h", 0.0);
  sim.stop_h = s.number("stop_h");
  sim.step_h = s.number("step_h");
  sim.loop_tolerance_k = s.number_or("loop_tolerance_k", sim.loop_tolerance_k);
  if (s.has("max_iterations")) {
    const long long n = s.integer("max_iterations");
    if (n < 1 || n > 1000000)
      s.fail("max_iterations", fmt::format("must be from 1 to 1000000, but is {}", n));
    sim.max_iterations = static_cast<int>(n);
  }
  if (sim.start_h < 0.0) s.fail("start_h", fmt::format("must be >= 0 h, but is {}", sim.start_h));
  if (sim.stop_h <= sim.start_h)
    s.fail("stop_h", fmt::format("must be after start_h ({} h), but is {}", sim.start_h, sim.stop_h));
  if (sim.stop_h > MAX_RUN_YEARS * YEAR_H)
    s.fail("stop_h", fmt::format("must be at most {} h ({} years of the repeated weather year), "
                                 "but is {}",
                                 MAX_RUN_YEARS * YEAR_H, MAX_RUN_YEARS, sim.stop_h));
  if (sim.step_h <= 0.0) s.fail("step_h", fmt::format("must be > 0 h, but is {}", sim.step_h));
  if (sim.step_h > YEAR_H)
    s.fail("step_h", fmt::format("must be at most a year (8760 h): a step's weather is the mean over "
                                 "the step of a weather year of 8760 h; but is {}",
                                 sim.step_h));
  if (sim.step_h >= 1.0) {
    if (!close_to_integer(sim.step_h, 1e-12))
      s.fail("step_h", fmt::format("must be a whole number of hours or divide an hour, but is {}",
                                   sim.step_h));
  } else if (!close_to_integer(1.0 / sim.step_h, 1e-9)) {
    s.fail("step_h", fmt::format("must divide an hour into whole steps (1/step_h = {}), but is {}",
                                 1.0 / sim.step_h, sim.step_h));
  }
  const double steps = (sim.stop_h - sim.start_h) / sim.step_h;
  if (!close_to_integer(steps, 1e-9))
    s.fail("stop_h", fmt::format("must be a whole number of steps of {} h after start_h, but "
                                 "stop_h - start_h = {} h is {} steps",
                                 sim.step_h, sim.stop_h - sim.start_h, steps));
  if (steps > MAX_STEPS)
    s.fail("stop_h", fmt::format("gives {} steps; at most {} million steps are run", steps,
                                 MAX_STEPS / 1e6));
  sim.step_count = std::lround(steps);
  if (sim.step_count < 1)
    s.fail("stop_h", fmt::format("must be at least one step of {} h after start_h ({} h), but is {}",
                                 sim.step_h, sim.start_h, sim.stop_h));
  if (!(sim.loop_tolerance_k > 0.0))
    s.fail("loop_tolerance_k", fmt::format("must be > 0 K, but is {}", sim.loop_tolerance_k));
  if (s.has("warmup_years")) {
    const long long n = s.integer("warmup_years");
    if (n < 0 || n > MAX_WARMUP_YEARS)
      s.fail("warmup_years", fmt::format("must be from 0 to {} (whole years run before start_h), but is {}",
                                         MAX_WARMUP_YEARS, n));
    sim.warmup_years = static_cast<int>(n);
    const double with_warmup = steps + static_cast<double>(sim.warmup_steps());  // steps is a real count
    if (with_warmup > MAX_STEPS)
      s.fail("warmup_years", fmt::format("gives {} steps with the run; at most {:g} steps are run", with_warmup,
                                         MAX_STEPS));
  }
  return sim;
}

// ---------------------------------------------------------------------- [pond]

constexpr int FLUID_SELECTOR_INDEX = Param::FLUID_SELECTOR;
constexpr int FLUID_CONCENTRATION_INDEX = Param::FLUID_CONCENTRATION;
constexpr int MODE_INDEX = Param::MODE;
constexpr int SITE_ELEVATION_INDEX = Param::SITE_ELEVATION;
constexpr int SITE_LATITUDE_INDEX = Param::SITE_LATITUDE;

// Whether parameter index+1 is the site's, which pondsim takes from the EPW
// weather file's header when a description leaves it out.
bool from_the_site(int index) { return index == SITE_ELEVATION_INDEX || index == SITE_LATITUDE_INDEX; }

// What pondsim takes for the parameters of modes 2 and 3 that a description
// leaves out (the site's elevation and latitude come from the EPW weather
// file): the interface table's defaults (the wind's measurement height of a
// weather station, bare ice's albedo and extinction, the coil 0.3 m above
// the bottom, 20 layers, moist ground, fresh snow).
double higher_mode_default(int index) {
  if (index > SITE_ELEVATION_INDEX && !from_the_site(index))
    return type417::PARAMETERS[static_cast<std::size_t>(index)].default_value;
  return std::nan("");
}

// [pond] parameters = [...]: every parameter of the mode in one list, as in
// a TRNSYS deck (parameter 1 says how many follow).
void read_parameter_list(const Section& s, PondSettings& pond) {
  const toml::node* node = s.find("parameters");
  const toml::array* list = node->as_array();
  if (!list)
    s.fail("parameters", fmt::format("must be a list of {} numbers (mode 1), {} (mode 2) or {} (mode 3), but "
                                     "is {}",
                                     type417::parameter_count(1), type417::parameter_count(2),
                                     type417::parameter_count(3), type_name(*node)));
  // Parameter 1 says how many follow.
  const toml::node* first = list->get(0);
  if (first && first->is_number())
    pond.layout = layout_of(mode_of(*first->value<double>()));
  const int count = pond.layout.parameters;
  if (list->size() != static_cast<std::size_t>(count))
    s.fail("parameters", fmt::format("must list {} values for mode {} (parameters 1 to {} in "
                                     "order, parameter 1 the mode), but lists {}",
                                     count, pond.layout.mode, count, list->size()));
  for (int n = 1; n <= MAX_PARAMETER_COUNT; ++n) {
    const auto& p = parameter_quantity(n);
    if (s.has(p.key))
      s.fail(p.key, fmt::format("cannot be given beside pond.parameters, which already sets "
                                "parameter {}",
                                p.number));
  }
  for (std::string_view key : {"fluid", "concentration"}) {
    if (s.has(key))
      s.fail(key, "cannot be given beside pond.parameters, which already sets parameters 14 "
                  "and 15 (the liquid)");
  }
  for (int i = 0; i < count; ++i) {
    const toml::node& value = *list->get(static_cast<std::size_t>(i));
    const SourceLocation at = s.location(value.source());
    const auto& q = parameter_quantity(i + 1);
    if (!value.is_number())
      throw DescriptionError(fmt::format("{}pond.parameters: value {} (parameter {}, {}) must "
                                         "be a number, but is {}",
                                         where(at), i + 1, i + 1, q.name, type_name(value)));
    const std::optional<double> exact = exact_real(value);
    if (!exact)
      throw DescriptionError(fmt::format("{}pond.parameters: value {} (parameter {}, {}) {}",
                                         where(at), i + 1, i + 1, q.name,
                                         inexact_integer_text(value)));
    const double x = *exact;
    if (!std::isfinite(x))
      throw DescriptionError(fmt::format("{}pond.parameters: value {} (parameter {}, {}) must "
                                         "be a finite number, but is {}",
                                         where(at), i + 1, i + 1, q.name, x));
    pond.parameters[i] = x;
    pond.parameter_at[i] = at;
  }
}

// [pond] by key: each parameter of the mode by its name, the liquid by
// `fluid` and `concentration`, the defaults of modes 2 and 3.
void read_parameter_keys(const Section& s, PondSettings& pond) {
  if (s.has("mode")) pond.layout = layout_of(mode_of(s.number("mode")));
  const int count = pond.layout.parameters;
  for (int n = count + 1; n <= MAX_PARAMETER_COUNT; ++n) {
    const auto& p = parameter_quantity(n);
    if (s.has(p.key))
      s.fail(p.key, fmt::format("(parameter {}) applies only to mode = {}{}, but the pond is in mode {}", n,
                                p.first_mode, has_layers(p.first_mode) ? " (the layered pond)" : " and above (the ice cover)",
                                pond.layout.mode));
  }
  const bool by_fluid = s.has("fluid");
  for (int i = 0; i < count; ++i) {
    const auto& p = parameter_quantity(i + 1);
    pond.parameter_at[i] = s.at(p.key);
    if (by_fluid && (i == FLUID_SELECTOR_INDEX || i == FLUID_CONCENTRATION_INDEX)) {
      if (s.has(p.key))
        s.fail(p.key, "cannot be given beside pond.fluid, which sets parameters 14 and 15");
      continue;
    }
    if (i == MODE_INDEX && !s.has(p.key)) {
      pond.parameters[i] = 1.0;  // mode 1 unless the description says otherwise
      continue;
    }
    if (!s.has(p.key) && from_the_site(i)) {
      // Filled in from the EPW header by fill_site_elevation().
      pond.site_elevation_from_weather = true;
      pond.parameters[i] = std::nan("");
      continue;
    }
    if (!s.has(p.key) && i > SITE_ELEVATION_INDEX) {
      pond.parameters[i] = higher_mode_default(i);
      continue;
    }
    if (!s.has(p.key)) {
      if (i == FLUID_SELECTOR_INDEX || i == FLUID_CONCENTRATION_INDEX)
        s.missing(p.key, fmt::format(" (parameter {}); or give the liquid as fluid = \"water\" "
                                     "or fluid = \"heat_carrier\" with its concentration",
                                     p.number));
      s.missing(p.key, fmt::format(" (parameter {}, {}, {})", p.number, p.name, p.unit));
    }
    pond.parameters[i] = s.number(p.key);
  }
  if (by_fluid) {
    const std::string fluid = s.string("fluid");
    const SourceLocation at = s.at("fluid");
    pond.parameter_at[FLUID_SELECTOR_INDEX] = at;
    pond.parameter_at[FLUID_CONCENTRATION_INDEX] = s.has("concentration") ? s.at("concentration") : at;
    if (fluid == "water") {
      if (s.has("concentration"))
        s.fail("concentration", "applies only to fluid = \"heat_carrier\"; water has none");
      pond.parameters[FLUID_SELECTOR_INDEX] = 1.0;
      pond.parameters[FLUID_CONCENTRATION_INDEX] = 0.0;
    } else if (fluid == "heat_carrier") {
      if (!s.has("concentration"))
        s.missing("concentration", " (the concentration of the heat-carrier liquid, "
                                   "parameter 15)");
      const double x = s.number("concentration");
      if (!(x > 0.0)) s.fail("concentration", fmt::format("must be > 0, but is {}", x));
      pond.parameters[FLUID_SELECTOR_INDEX] = 2.0;
      pond.parameters[FLUID_CONCENTRATION_INDEX] = x;
    } else {
      s.fail("fluid", fmt::format("must be \"water\" or \"heat_carrier\", but is \"{}\"",
                                  support::shorten(fluid, 80)));
    }
  } else if (s.has("concentration")) {
    s.fail("concentration", "goes with pond.fluid; with fluid_selector give fluid_concentration");
  }
}

// One point of an inline pond.basin: a list of two finite numbers.
std::array<double, 2> basin_point(const Section& s, const toml::node& element, std::size_t position) {
  const SourceLocation at = s.location(element.source());
  const toml::array* pair = element.as_array();
  if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_number() || !(*pair)[1].is_number())
    throw DescriptionError(fmt::format("{}pond.basin: point {} must be [depth_m, area_m2], two numbers, but is {}",
                                       where(at), position, pair ? fmt::format("a list of {}", pair->size())
                                                                 : type_name(element)));
  std::array<double, 2> point{};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::optional<double> x = exact_real(*pair->get(k));
    if (!x || !std::isfinite(*x))
      throw DescriptionError(fmt::format("{}pond.basin: point {}'s {} must be a finite number", where(at), position,
                                         k == 0 ? "depth_m" : "area_m2"));
    point[k] = *x;
  }
  return point;
}

// [pond] basin: mode 3's basin as a table of its horizontal area against
// depth, inline (basin = [[depth_m, area_m2], ...]) or in a CSV file that the
// description names (basin = "basin.csv": columns depth_m and area_m2, its
// path taken from the description's folder, read as data and nothing else).
// Checked against the pond's length x width and depth point by point, each
// error at the point's line; side_slope (parameter 32) must be 0 beside it.
void read_basin(const Section& s, PondSettings& pond, const std::filesystem::path& folder) {
  if (!s.has("basin")) return;
  if (!has_layers(pond.layout.mode))
    s.fail("basin", fmt::format("applies only to mode = 3 (the layered pond), but the pond is in mode {}",
                                pond.layout.mode));
  const toml::node& node = *s.find("basin");
  const SourceLocation key_at = s.at("basin");
  if (const auto* file = node.as_string()) {
    const std::filesystem::path path = resolve(folder, file->get());
    const std::string asked = fmt::format("pond.basin ({})", where(key_at).substr(0, where(key_at).size() - 2));
    try {
      const CsvTable t = CsvTable::read(path, {{"depth_m", asked}, {"area_m2", asked}});
      for (std::size_t r = 0; r < t.row_count(); ++r) {
        pond.basin.push_back({t.column(0)[r], t.column(1)[r]});
        pond.basin_at.push_back({path.string(), t.line_of_row(r)});
      }
    } catch (const InputError& e) {
      throw DescriptionError(fmt::format("{}pond.basin: {}", where(key_at), e.what()));
    }
  } else if (const auto* list = node.as_array()) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      pond.basin.push_back(basin_point(s, *list->get(i), i + 1));
      pond.basin_at.push_back(s.location(list->get(i)->source()));
    }
  } else {
    s.fail("basin", fmt::format("must be a list of [depth_m, area_m2] points or the name of a CSV file of them, "
                                "but is {}",
                                type_name(node)));
  }
  const double slope = pond.parameters[Param::SIDE_SLOPE];
  if (slope != 0.0)
    throw DescriptionError(fmt::format("{}pond.side_slope (parameter 32) must be 0 beside pond.basin, whose table "
                                       "gives the sides, but is {}",
                                       where(pond.parameter_at[Param::SIDE_SLOPE]), slope));
  const double l = pond.parameters[Param::POND_LENGTH], w = pond.parameters[Param::POND_WIDTH],
               d = pond.parameters[Param::POND_DEPTH];
  if (!(l > 0.0 && w > 0.0 && d > 0.0)) return;  // the parameters' own checks say what is wrong
  column::ColumnConfig basin;
  basin.area_m2 = l * w;
  basin.perimeter_m = 2.0 * (l + w);
  basin.depth_m = d;
  basin.basin = pond.basin;
  const std::vector<column::BasinProblem> problems = column::basin_problems(basin);
  if (problems.empty()) return;
  const column::BasinProblem& p = problems.front();
  const SourceLocation& at = (p.point >= 1 && p.point <= pond.basin_at.size()) ? pond.basin_at[p.point - 1] : key_at;
  throw DescriptionError(fmt::format("{}pond.{}{}", where(at), p.message,
                                     p.point == 1 ? fmt::format(" (pond_length x pond_width, {} x {})", l, w) : ""));
}

PondSettings read_pond(const Section& s, const std::filesystem::path& folder) {
  PondSettings pond;
  if (s.has("parameters")) {
    read_parameter_list(s, pond);
  } else {
    read_parameter_keys(s, pond);
  }
  // Exactly 1 selects water, as the unit decides.
  pond.liquid = pond.parameters[FLUID_SELECTOR_INDEX] == 1.0 ? Liquid::water : Liquid::heat_carrier;
  read_basin(s, pond, folder);
  return pond;
}

// Modes 2 and 3 without pond.site_elevation (and mode 3 without
// pond.site_latitude): parameter 22 (31) from the LOCATION header of the EPW
// weather file; a CSV weather file has no site to give.
void fill_site_elevation(PondSettings& pond, const WeatherSettings& weather,
                         const SourceLocation& pond_at) {
  if (!pond.site_elevation_from_weather) return;
  const bool latitude = pond.layout.parameters > SITE_LATITUDE_INDEX && std::isnan(pond.parameters[SITE_LATITUDE_INDEX]);
  if (!std::isnan(pond.parameters[SITE_ELEVATION_INDEX]) && !latitude) return;
  const int missing = std::isnan(pond.parameters[SITE_ELEVATION_INDEX]) ? SITE_ELEVATION_INDEX : SITE_LATITUDE_INDEX;
  const auto& q = parameter_quantity(missing + 1);
  if (weather.format != WeatherFormat::epw)
    throw DescriptionError(fmt::format(
        "{}[pond] is missing the key '{}' (parameter {}, {}, {}); it may be left out only with an "
        "EPW weather file, whose header gives the station's elevation and latitude",
        where(pond_at), q.key, q.number, q.name, q.unit));
#if POND_WEATHER_AVAILABLE
  try {
    const weather::Location site = weather::read_epw_location(weather.file);
    if (std::isnan(pond.parameters[SITE_ELEVATION_INDEX])) {
      pond.parameters[SITE_ELEVATION_INDEX] = site.elevation_m;
      pond.parameter_at[SITE_ELEVATION_INDEX] = weather.at;
    }
    if (latitude) {
      pond.parameters[SITE_LATITUDE_INDEX] = site.latitude_deg;
      pond.parameter_at[SITE_LATITUDE_INDEX] = weather.at;
    }
  } catch (const weather::WeatherError& e) {
    throw DescriptionError(fmt::format("{}weather.file, read for the site (parameter {}, left out of [pond]): {}",
                                       where(weather.at), q.number, e.what()));
  }
#else
  throw DescriptionError(fmt::format("{}[pond] is missing the key '{}' (parameter {}); this "
                                     "pondsim cannot read it from the EPW file",
                                     where(pond_at), q.key, q.number));
#endif
}

// ------------------------------------------------------------------- [weather]

WeatherSettings read_weather(const Section& s, const std::filesystem::path& folder) {
  WeatherSettings w;
  w.at = s.at("file");
  const std::string file = s.string("file");
  w.file = resolve(folder, file);
  std::string format;
  if (s.has("format")) {
    format = s.string("format");
  } else {
    std::string ext = std::filesystem::path(file).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".epw") format = "epw";
    else if (ext == ".csv") format = "csv";
    else s.fail("file", fmt::format("\"{}\" is neither .epw nor .csv; say which with "
                                    "format = \"epw\" or \"csv\"", support::shorten(file, 200)));
  }
  if (format == "epw") w.format = WeatherFormat::epw;
  else if (format == "csv") w.format = WeatherFormat::csv;
  else s.fail("format", fmt::format("must be \"epw\" or \"csv\", but is \"{}\"",
                                     support::shorten(format, 80)));

  for (std::size_t i = 0; i < WEATHER_INPUT_COUNT; ++i) w.columns[i] = std::string(type417::INPUTS[i].key);
  if (w.format == WeatherFormat::epw) {
    for (std::string_view key : {"columns", "time_column"})
      if (s.has(key)) s.fail(key, "applies only to a CSV weather file");
    return w;
  }
  w.time_column = s.string_or("time_column", w.time_column);
  if (const toml::table* columns = s.table("columns")) {
    Section c(*columns, s.name() + ".columns", s.file(), keys_of("weather.columns"));
    for (std::size_t i = 0; i < WEATHER_INPUT_COUNT; ++i)
      w.columns[i] = c.string_or(type417::INPUTS[i].key, w.columns[i]);
    w.snowfall_column = c.string_or(type417::INPUTS[Input::SNOWFALL].key, "");
  }
  return w;
}

// ---------------------------------------------------------------------- [loop]

// A constant, or an inline table { file = "...", column = "...", time_column = "..." }.
Series read_series(const Section& s, std::string_view key, const std::filesystem::path& folder) {
  Series series;
  series.key = s.key_name(key);
  series.at = s.at(key);
  const toml::node* node = s.find(key);
  if (node->is_table()) {
    Section t(*node->as_table(), s.key_name(key), s.file(), keys_of("loop.*"));
    series.from_file = true;
    series.file = resolve(folder, t.string("file"));
    series.column = t.string("column");
    series.time_column = t.string_or("time_column", series.time_column);
  } else if (node->is_number()) {
    series.constant = s.number(key);
  } else {
    s.fail(key, fmt::format("must be a number or a table {{ file = \"...\", column = \"...\" }}, "
                            "but is {}",
                            type_name(*node)));
  }
  return series;
}

// With a heat pump on the loop its COP tables replace the building's fixed
// COPs, which must then be left out.
BuildingSettings read_building(const Section& s, bool heat_pump) {
  BuildingSettings b;
  b.conductance_w_k = s.number("conductance_w_k");
  b.conductance_at = s.at("conductance_w_k");
  b.heating_balance_c = s.number("heating_balance_c");
  b.cooling_balance_c = s.number("cooling_balance_c");
  if (b.conductance_w_k < 0.0)
    s.fail("conductance_w_k", fmt::format("must be >= 0 W/K, but is {}", b.conductance_w_k));
  if (b.cooling_balance_c < b.heating_balance_c)
    s.fail("cooling_balance_c", fmt::format("must be at or above heating_balance_c ({} degC), but "
                                            "is {}",
                                            b.heating_balance_c, b.cooling_balance_c));
  if (heat_pump) {
    for (std::string_view key : {"heating_cop", "cooling_cop"})
      if (s.has(key))
        s.fail(key, "cannot be given with [loop.heat_pump], whose COP tables (heating_cop and "
                    "cooling_cop there) set the COP at each entering-fluid temperature");
    return b;
  }
  b.heating_cop = s.number("heating_cop");
  b.cooling_cop = s.number("cooling_cop");
  if (!(b.heating_cop >= 1.0))
    s.fail("heating_cop", fmt::format("must be >= 1 (a heat pump gives at least the work it "
                                      "takes as heat), but is {}",
                                      b.heating_cop));
  if (!(b.cooling_cop > 0.0))
    s.fail("cooling_cop", fmt::format("must be > 0, but is {}", b.cooling_cop));
  return b;
}

LoopSettings read_loop(const Section& s, const std::filesystem::path& folder, Liquid liquid,
                       bool several_ponds) {
  LoopSettings loop;
  if (s.has("connection")) {
    const std::string connection = s.string("connection");
    if (!several_ponds)
      s.fail("connection", "says how the ponds of a loop of several are connected: it needs "
                           "[[pond]] entries, two or more");
    if (connection == "series") loop.connection = PondConnection::series;
    else if (connection != "parallel")
      s.fail("connection", fmt::format("must be \"parallel\" (each pond its flow share of the loop's "
                                       "flow) or \"series\" (the whole flow through each pond in "
                                       "turn), but is \"{}\"",
                                       support::shorten(connection, 80)));
  }
  if (const toml::table* hp = s.table("heat_pump"))
    loop.heat_pump =
        read_heat_pump(Section(*hp, "loop.heat_pump", s.file(), keys_of("loop.heat_pump")), liquid);
  if (const toml::table* pump = s.table("pump"))
    loop.pump = read_pump(Section(*pump, "loop.pump", s.file(), keys_of("loop.pump")));
  if (!s.has("mass_flow_rate"))
    s.missing("mass_flow_rate", " (input 9, the liquid flow through all circuits, kg/h)");
  loop.mass_flow_kg_h = read_series(s, "mass_flow_rate", folder);
  if (!loop.mass_flow_kg_h.from_file && loop.mass_flow_kg_h.constant < 0.0)
    s.fail("mass_flow_rate", fmt::format("must be >= 0 kg/h, but is {}", loop.mass_flow_kg_h.constant));

  const int given = int(s.has("inlet_temperature")) + int(s.has("load_w")) +
                    int(s.has("demand_w")) + int(s.has("building"));
  if (given != 1)
    throw DescriptionError(fmt::format(
        "{}[loop] needs exactly one of inlet_temperature (a given coil inlet, degC), load_w (a "
        "heat load on the loop, W), demand_w (the building's demand on [loop.heat_pump], W) or "
        "[loop.building] (the building model's load), but has {}",
        where(s.at_table()), given));
  if (loop.heat_pump && (s.has("inlet_temperature") || s.has("load_w")))
    s.fail(s.has("load_w") ? "load_w" : "inlet_temperature",
           "cannot drive a loop with [loop.heat_pump], which makes the loop's load from the "
           "building's demand: give demand_w (W, > 0 cooling, < 0 heating) or [loop.building]");
  if (s.has("demand_w") && !loop.heat_pump)
    s.fail("demand_w", "is the building's demand on a heat pump: it needs [loop.heat_pump] (give "
                       "load_w for a load on the loop itself)");
  if (s.has("inlet_temperature")) {
    loop.kind = LoopKind::given_inlet;
    loop.inlet_c = read_series(s, "inlet_temperature", folder);
  } else if (s.has("load_w")) {
    loop.kind = LoopKind::given_load;
    loop.load_w = read_series(s, "load_w", folder);
  } else if (s.has("demand_w")) {
    loop.kind = LoopKind::given_demand;
    loop.demand_w = read_series(s, "demand_w", folder);
  } else {
    loop.kind = LoopKind::building_load;
    Section b(*s.table("building"), "loop.building", s.file(), keys_of("loop.building"));
    loop.building = read_building(b, loop.heat_pump.has_value());
  }
  return loop;
}

// -------------------------------------------------------------------- [output]

OutputSettings read_output(const Section* s, const SimulationSettings& sim,
                           const std::filesystem::path& folder) {
  OutputSettings out;
  out.interval_h = sim.step_h;
  std::string results = "results.csv";
  if (s) {
    out.interval_h = s->number_or("interval_h", out.interval_h);
    const double ratio = out.interval_h / sim.step_h;
    if (!(out.interval_h > 0.0) || ratio < 1.0 - 1e-9 || !close_to_integer(ratio, 1e-9))
      s->fail("interval_h", fmt::format("must be a whole number of time steps of {} h, but is {}",
                                        sim.step_h, out.interval_h));
    // Compared as a real before it becomes a count: an interval of 1e19 h
    // is no count of steps a long holds.
    if (ratio > static_cast<double>(sim.step_count) * (1.0 + 1e-9))
      s->fail("interval_h", fmt::format("is {} h, longer than the run ({} h): the results would "
                                        "have no row",
                                        out.interval_h, sim.stop_h - sim.start_h));
    out.steps_per_row = std::lround(ratio);
  }
  if (s && out.steps_per_row > sim.step_count)
    s->fail("interval_h", fmt::format("is {} h, longer than the run ({} h): the results would have "
                                      "no row",
                                      out.interval_h, sim.stop_h - sim.start_h));
  out.results = (s && s->has("results")) ? read_output_file(*s, "results", folder) : resolve(folder, results);
  const std::filesystem::path beside = out.results.parent_path();
  out.summary = (s && s->has("summary")) ? read_output_file(*s, "summary", folder) : beside / "summary.json";
  out.report = (s && s->has("report")) ? read_output_file(*s, "report", folder) : beside / "report.html";
  return out;
}

// Checks the parameters pondsim can judge physically (an emissivity within
// 0..1, a heat-carrier concentration that gives a positive specific heat).
// Throws DescriptionError naming where the parameter is set.
void check_parameter_physics(const PondSettings& pond) {
  const auto& p = pond.parameters;
  const auto fail = [&](int n, const std::string& what) {
    throw DescriptionError(fmt::format("{}parameter {} ({}) = {} {}", where(pond.parameter_at[n - 1]),
                                       n, type417::PARAMETERS[static_cast<std::size_t>(n - 1)].name,
                                       p[n - 1], what));
  };
  if (p[Param::SURFACE_EMISSIVITY] > 1.0)
    fail(7, "is above 1: no surface emits more than a black body (water's emissivity is about 0.95 to 0.97)");
  if (pond.liquid == Liquid::heat_carrier && has_ice(pond.layout.mode) &&
      !(p[Param::FLUID_CONCENTRATION] <= PROPYLENE_GLYCOL_MAX_PERCENT))
    fail(15, fmt::format("is above {:g}: in mode {} the heat-carrier liquid is propylene glycol in water and "
                         "parameter 15 its percentage by mass, whose properties are tabulated up to "
                         "{:g} % (which freezes at {:.1f} degC)",
                         PROPYLENE_GLYCOL_MAX_PERCENT, pond.layout.mode, PROPYLENE_GLYCOL_MAX_PERCENT,
                         PROPYLENE_GLYCOL_FREEZING_POINT(PROPYLENE_GLYCOL_MAX_PERCENT)));
  if (pond.liquid == Liquid::heat_carrier) {
    const HEAT_CARRIER carrier = HEAT_CARRIER_OF_MODE(pond.layout.mode);
    // Over the range where the liquid is liquid, its specific heat must stay positive.
    for (double t : {-50.0, 0.0, 50.0, 100.0}) {
      const double c = HEAT_CARRIER_SPECIFIC_HEAT(carrier, t, p[Param::FLUID_CONCENTRATION]);
      if (!(c > 0.0))
        fail(15, fmt::format("gives the heat-carrier liquid a specific heat of {:.4g} J/(kg K) at {} "
                             "degC: no liquid has one at or below 0, so the concentration is outside "
                             "what the liquid's correlations describe",
                             c, t));
    }
  }
}

// A pond's name: a column prefix of the results and a key of the summary.
bool valid_pond_name(const std::string& name) {
  return !name.empty() && name.size() <= 40 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// [[pond]] entries: each read as a [pond] table is, with its name and (in
// parallel) its flow share; every pond in the first one's mode and liquid.
std::vector<PondEntry> read_pond_entries(const toml::array& list, const Section& top,
                                         const std::vector<std::string_view>& keys,
                                         const std::filesystem::path& folder) {
  if (list.size() < 2)
    throw DescriptionError(fmt::format(
        "{}[[pond]] lists the ponds of one loop: give two or more entries, or one [pond] table",
        where(top.location(list.source()))));
  std::vector<PondEntry> ponds;
  bool shares = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const toml::node& node = *list.get(i);
    if (!node.is_table())
      throw DescriptionError(fmt::format("{}pond: entry {} must be a table [[pond]], but is {}",
                                         where(top.location(node.source())), i + 1, type_name(node)));
    const Section s(*node.as_table(), "pond", top.file(), keys);
    PondEntry entry;
    entry.name = s.string_or("name", fmt::format("pond{}", i + 1));
    if (!valid_pond_name(entry.name))
      s.fail("name", fmt::format("must be 1 to 40 letters, digits and underscores (it prefixes the "
                                 "pond's columns of the results), but is \"{}\"",
                                 support::shorten(entry.name, 80)));
    for (const PondEntry& other : ponds)
      if (other.name == entry.name)
        s.fail("name", fmt::format("\"{}\" names an earlier pond too: each pond needs its own name",
                                   entry.name));
    if (s.has("flow_share")) {
      entry.flow_share = s.number("flow_share");
      if (!(entry.flow_share > 0.0 && entry.flow_share <= 1.0))
        s.fail("flow_share", fmt::format("must be > 0 and <= 1 (the pond's part of the loop's flow), "
                                         "but is {}",
                                         entry.flow_share));
      if (i > 0 && !shares)
        s.fail("flow_share", "is given for this pond but not for the first: give every pond its "
                             "flow share, or none (equal shares)");
      shares = true;
    } else if (shares) {
      s.missing("flow_share", " (the pond's part of the loop's flow; the other ponds have theirs)");
    }
    entry.settings = read_pond(s, folder);
    entry.settings.pond_at = s.at_table();
    check_parameter_physics(entry.settings);
    if (!ponds.empty()) {
      const PondSettings& first = ponds.front().settings;
      if (entry.settings.layout.mode != first.layout.mode)
        throw DescriptionError(fmt::format(
            "{}pond \"{}\" is in mode {}, but the first pond, \"{}\", is in mode {}: the ponds of "
            "one loop share a mode",
            where(entry.settings.parameter_at[Param::MODE]), entry.name, entry.settings.layout.mode,
            ponds.front().name, first.layout.mode));
      for (int index : {FLUID_SELECTOR_INDEX, FLUID_CONCENTRATION_INDEX})
        if (entry.settings.parameters[index] != first.parameters[index])
          throw DescriptionError(fmt::format(
              "{}pond \"{}\" has parameter {} ({}) = {}, but the first pond, \"{}\", has {}: one "
              "liquid flows through the ponds of one loop",
              where(entry.settings.parameter_at[index]), entry.name, index + 1,
              parameter_quantity(index + 1).name, entry.settings.parameters[index], ponds.front().name,
              first.parameters[index]));
    }
    ponds.push_back(std::move(entry));
  }
  if (!shares)
    for (PondEntry& p : ponds) p.flow_share = 1.0 / static_cast<double>(ponds.size());
  return ponds;
}

// The flow shares of ponds in parallel add up to 1; ponds in series take the
// whole flow each.
void check_flow_shares(std::vector<PondEntry>& ponds, PondConnection connection, const toml::array& list,
                       const Section& top) {
  if (connection == PondConnection::series) {
    for (std::size_t i = 0; i < ponds.size(); ++i) {
      if (const toml::node* share = list.get(i)->as_table()->get("flow_share"))
        throw DescriptionError(fmt::format(
            "{}pond.flow_share: the ponds are in series (loop.connection = \"series\"), so the "
            "whole flow goes through each: leave flow_share out",
            where(top.location(share->source()))));
      ponds[i].flow_share = 1.0;
    }
    return;
  }
  double sum = 0.0;
  for (const PondEntry& p : ponds) sum += p.flow_share;
  if (std::abs(sum - 1.0) > 1e-9)
    throw DescriptionError(fmt::format(
        "{}the flow shares of the ponds in parallel add up to {}, not 1: each is the pond's part of "
        "the loop's flow",
        where(top.location(list.source())), sum));
}

}  // namespace


const std::vector<DescriptionTable>& description_schema() {
  static const std::vector<DescriptionTable> schema = [] {
    std::vector<std::string_view> pond;
    // Every mode's parameters: mode 2's, after mode 1's, are refused in mode 1.
    for (const auto& p : type417::PARAMETERS) pond.push_back(p.key);
    pond.insert(pond.end(), {"parameters", "fluid", "concentration", "basin"});
    std::vector<std::string_view> columns;
    for (std::size_t i = 0; i < WEATHER_INPUT_COUNT; ++i) columns.push_back(type417::INPUTS[i].key);
    columns.push_back(type417::INPUTS[Input::SNOWFALL].key);  // mode 3's snowfall, when the file has it
    return std::vector<DescriptionTable>{
        {"", {"simulation", "pond", "weather", "loop", "output", "size"}},
        {"simulation", {"start_h", "stop_h", "step_h", "loop_tolerance_k", "max_iterations", "warmup_years"}},
        {"pond", pond},
        // A [[pond]] entry's own keys, beside every key of [pond].
        {"[pond]", {"name", "flow_share"}},
        {"weather", {"file", "format", "time_column", "columns"}},
        {"weather.columns", columns},
        {"loop", {"mass_flow_rate", "inlet_temperature", "load_w", "demand_w", "building",
                  "heat_pump", "pump", "connection"}},
        {"loop.*", {"file", "column", "time_column"}},
        {"loop.building",
         {"conductance_w_k", "heating_balance_c", "cooling_balance_c", "heating_cop", "cooling_cop"}},
        {"loop.heat_pump", heat_pump_keys()},
        {"loop.heat_pump.*", cop_table_keys()},
        {"loop.heat_pump.*_capacity", capacity_table_keys()},
        {"loop.pump", pump_keys()},
        {"output", {"results", "interval_h", "summary", "report"}, {"results", "summary", "report"}},
        {"size", size_keys(), {"summary"}},
    };
  }();
  return schema;
}

toml::table parse_description_table(std::string_view text, const std::string& name) {
  check_utf8(text, name);
  try {
    return toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    throw DescriptionError(fmt::format("{}:{}: not valid TOML: {}", name, e.source().begin.line,
                                       e.description()));
  }
}

Description parse_description(std::string_view text, const std::string& name,
                              const std::filesystem::path& input_folder,
                              const std::filesystem::path& output_folder) {
  return describe_table(parse_description_table(text, name), name, input_folder, output_folder);
}

Description describe_table(const toml::table& root, const std::string& name,
                           const std::filesystem::path& input_folder,
                           const std::filesystem::path& output_folder) {
  Description d;
  d.name = name;
  d.folder = input_folder;

  const Section top(root, "", name, keys_of(""));
  auto section = [&](std::string_view key, bool required) -> std::optional<Section> {
    const toml::node* node = root.get(key);
    if (!node) {
      if (required)
        throw DescriptionError(fmt::format("{}: the section [{}] is missing", name, key));
      return std::nullopt;
    }
    if (!node->is_table())
      throw DescriptionError(fmt::format("{}{} must be a section [{}], but is {}",
                                         where(top.location(node->source())), key, key,
                                         type_name(*node)));
    return Section(*node->as_table(), std::string(key), name, keys_of(key));
  };

  d.simulation = read_simulation(*section("simulation", true));
  const toml::array* entries = root.get("pond") ? root.get("pond")->as_array() : nullptr;
  if (entries) {
    std::vector<std::string_view> keys = keys_of("pond");
    const auto& own = keys_of("[pond]");
    keys.insert(keys.end(), own.begin(), own.end());
    d.ponds = read_pond_entries(*entries, top, keys, input_folder);
    d.pond = d.ponds.front().settings;
  } else {
    const Section pond = *section("pond", true);
    d.pond = read_pond(pond, input_folder);
    check_parameter_physics(d.pond);
    d.pond.pond_at = pond.at_table();
  }
  d.weather = read_weather(*section("weather", true), input_folder);
  d.loop = read_loop(*section("loop", true), input_folder, d.pond.liquid, d.several_ponds());
  if (entries) check_flow_shares(d.ponds, d.loop.connection, *entries, top);
  const auto output = section("output", false);
  d.output = read_output(output ? &*output : nullptr, d.simulation, output_folder);
  if (const auto size = section("size", false)) {
    if (d.several_ponds())
      throw DescriptionError(fmt::format("{}[size] sizes the coil of one pond: a loop of [[pond]] "
                                         "entries has no [size]",
                                         where(size->at_table())));
    const SizeContext context{d.loop.heat_pump ? &*d.loop.heat_pump : nullptr, d.simulation, d.pond.parameters[Param::CIRCUIT_COUNT],
                              d.pond.parameter_at[Param::CIRCUIT_COUNT], d.output.results};
    d.size = read_size(*size, context, output_folder);
    if (!d.size->pond_areas_m2.empty() && !d.pond.basin.empty())
      throw DescriptionError(fmt::format("{}size.pond_areas sizes the coil for other pond areas, which pond.basin's table "
                                         "(for length x width {} m2) does not describe: give the basin by its "
                                         "side_slope, or leave pond_areas out",
                                         where(d.size->pond_areas_at), d.pond.basin.front()[1]));
  }
  return d;
}

void read_weather_header(Description& d) {
  fill_site_elevation(d.pond, d.weather, d.pond.pond_at);
  for (PondEntry& p : d.ponds) fill_site_elevation(p.settings, d.weather, p.settings.pond_at);
}

std::vector<double> unit_parameters(const Description& d) { return unit_parameters(d, d.pond); }

std::vector<double> unit_parameters(const Description& d, const PondSettings& settings) {
  PondSettings pond = settings;
  fill_site_elevation(pond, d.weather, pond.pond_at);
  return {pond.parameters.begin(), pond.parameters.begin() + pond.layout.parameters};
}

std::vector<PondEntry> ponds_of(const Description& d) {
  if (d.several_ponds()) return d.ponds;
  return {PondEntry{"pond", d.pond, 1.0}};
}

Description pond_alone(const Description& d, std::size_t i) {
  Description alone = d;
  alone.pond = d.ponds.at(i).settings;
  alone.ponds.clear();
  alone.loop.heat_pump.reset();
  alone.size.reset();
  return alone;
}

std::vector<double> pond_table_parameters(const toml::table& pond, const std::string& name) {
  const PondSettings p = pond_table_settings(pond, name, {});
  return {p.parameters.begin(), p.parameters.begin() + p.layout.parameters};
}

PondSettings pond_table_settings(const toml::table& pond, const std::string& name,
                                 const std::filesystem::path& folder) {
  const Section s(pond, "pond", name, keys_of("pond"));
  PondSettings p = read_pond(s, folder);
  if (p.site_elevation_from_weather) {
    const auto& q = parameter_quantity(
        (std::isnan(p.parameters[SITE_ELEVATION_INDEX]) ? SITE_ELEVATION_INDEX : SITE_LATITUDE_INDEX) + 1);
    throw DescriptionError(fmt::format("{}: [pond] is missing the key '{}' (parameter {}, {}, {}); a unit on "
                                       "its own has no weather file to take it from",
                                       name, q.key, q.number, q.name, q.unit));
  }
  return p;
}

// A description is a few kilobytes; anything this large is not one.
constexpr std::uintmax_t MAX_DESCRIPTION_BYTES = std::uintmax_t{16} << 20;

std::string read_description_file(const std::filesystem::path& path) {
  try {
    return support::read_whole_file(path, "description file", MAX_DESCRIPTION_BYTES);
  } catch (const support::FileReadError& e) {
    throw DescriptionError(e.what());
  }
}

Description load_description(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  Description d = parse_description(read_description_file(path), path.string(), folder, folder);
  d.file = path;
  return d;
}

}  // namespace pond::sim
