// A simulation description: what pondsim runs, read from a TOML file.
//
//   [simulation]  start, stop and time step (hours of the year), the host's
//                 loop tolerance and iteration limit
//   [pond]        the unit's parameters (21 in mode 1, 25 in mode 2), by name
//                 or as one ordered list, and the liquid in the coil
//   [weather]     an EnergyPlus weather file, or a CSV in the unit's input units
//   [loop]        what drives the coil: a given inlet temperature, or a heat
//                 load on the loop (a constant, a CSV column or the degree-hour
//                 building model) that the host closes around the unit
//   [output]      the results file, the output interval, the summary and report
//
// docs/pondsim.md describes every key. Every error names the file, the line
// and the key, and for an unknown key suggests the nearest valid one.
#pragma once

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/type417_interface.h"
#include "simulator/heat_pump.h"
#include "simulator/toml_schema.h"
#include "simulator/unit_layout.h"
#include "support/calendar.h"

namespace pond::sim {

// A quantity of the loop given either as a constant or as a column of a CSV
// file (each row the value over the interval ending at its time, see
// csv_table.h).
struct Series {
  bool from_file = false;
  double constant = 0.0;            // when !from_file, in the quantity's unit
  std::filesystem::path file;       // when from_file, resolved against the description's folder
  std::string column;               // the column's name in its header row
  std::string time_column = "time_h";
  std::string key;                  // e.g. "loop.load_w", for messages
  SourceLocation at;
};

// The counts a run may reach, checked when the description is read, before
// any of them is used: the steps of a run (the sizing's runs of several years
// included), and the hours a run may reach (stop_h; 10 000 years of the
// repeated weather year: beyond, the step ends written as hours of 64-bit
// reals lose the precision of a microsecond that the CSV time columns are
// matched with).
inline constexpr double MAX_STEPS = 50e6;
inline constexpr double MAX_RUN_YEARS = 10000.0;
// The most warm-up years a run (or a sizing design) may have.
inline constexpr int MAX_WARMUP_YEARS = 20;

struct SimulationSettings {
  double start_h = 0.0;             // simulation start, hours from the start of the year
  double stop_h = 0.0;              // simulation stop, h
  double step_h = 1.0;              // time step, h: whole hours, or a step that divides an hour
  double loop_tolerance_k = 1e-3;   // the loop is closed when the inlet moves less than this, K
  int max_iterations = 100;         // calls of the unit per step at most
  long step_count = 0;              // (stop_h - start_h) / step_h
  // Whole years run before start_h and not counted: the pond settles from its
  // initial state with the weather year repeating (the warm-up ends at
  // start_h, so its steps end at hours before it); the results, summary and
  // report are those of start_h to stop_h alone.
  int warmup_years = 0;
  // The run as the host makes it: the warm-up years, then the counted steps.
  double run_start_h() const { return start_h - warmup_years * YEAR_H; }
  long warmup_steps() const { return std::lround(warmup_years * YEAR_H / step_h); }
  long run_step_count() const { return warmup_steps() + step_count; }
};

// The liquid in the coil: water (parameter 14 = 1), or the alternative
// heat-carrier liquid (parameter 14 = 2) at a concentration (parameter 15).
enum class Liquid { water, heat_carrier };

struct PondSettings {
  // The mode parameter 1 selects and what the unit declares in it: 21
  // parameters and 10 outputs in mode 1, 25 and 18 in mode 2.
  UnitLayout layout;
  // Parameters 1 to layout.parameters as the unit receives them (index n - 1).
  std::array<double, MAX_PARAMETER_COUNT> parameters{};
  // Where each was written (the list, or the key), for messages.
  std::array<SourceLocation, MAX_PARAMETER_COUNT> parameter_at{};
  Liquid liquid = Liquid::water;
  // Mode 2 without pond.site_elevation: parameter 22 is the elevation in the
  // header of the EPW weather file, NaN until read_weather_header() reads it.
  bool site_elevation_from_weather = false;
  SourceLocation pond_at;  // the [pond] table, for messages
};

enum class WeatherFormat { epw, csv };

struct WeatherSettings {
  WeatherFormat format = WeatherFormat::epw;
  std::filesystem::path file;
  // For a CSV: the column holding each of inputs 1 to 7 (by default the
  // input's key, e.g. "air_temperature"), and the time column.
  std::array<std::string, 7> columns{};
  // The column of input 10 (mode 3's snowfall, mm/h of water); empty: none,
  // no snow falls.
  std::string snowfall_column;
  std::string time_column = "time_h";
  SourceLocation at;
};

// The degree-hour load of a building on a heat pump that uses the pond loop
// as its source (heating) and sink (cooling). See building.h.
struct BuildingSettings {
  double conductance_w_k = 0.0;     // building heat-loss conductance UA, W/K
  double heating_balance_c = 15.0;  // heating below this air temperature, degC
  double cooling_balance_c = 22.0;  // cooling above this air temperature, degC
  double heating_cop = 4.0;         // heat-pump COP in heating, -
  double cooling_cop = 5.0;         // heat-pump COP in cooling (EER as a ratio), -
  SourceLocation conductance_at = {};  // where conductance_w_k is written, for messages
};

enum class LoopKind {
  given_inlet,     // inlet temperature and flow given; one call per step
  given_load,      // load (constant or CSV) and flow given; the host closes the loop
  building_load,   // the building model's load and the flow; the host closes the loop
  given_demand,    // the building's demand (constant or CSV) through [loop.heat_pump]
};

// The pump of the loop ([loop.pump]).
struct PumpSettings {
  double efficiency = 0.5;          // electric power to hydraulic power, > 0 and <= 1
  double fittings_allowance = 0.0;  // headers and fittings, a fraction of the pipes' drop, >= 0
};

struct LoopSettings {
  LoopKind kind = LoopKind::building_load;
  Series mass_flow_kg_h;            // input 9, kg/h
  Series inlet_c;                   // input 8, degC (given_inlet)
  Series load_w;                    // W, > 0 into the loop (given_load)
  BuildingSettings building;        // (building_load)
  Series demand_w;                  // W, > 0 cooling, < 0 heating (given_demand)
  // With a heat pump, the building's demand (building_load or given_demand)
  // becomes the loop's load through its COP at the coil outlet.
  std::optional<HeatPumpSettings> heat_pump;
  PumpSettings pump;
};

struct OutputSettings {
  std::filesystem::path results;    // results CSV
  std::filesystem::path summary;    // JSON summary (default: summary.json beside the results)
  std::filesystem::path report;     // HTML report (default: report.html beside the results)
  double interval_h = 1.0;          // a row every this many hours (a whole number of steps)
  long steps_per_row = 1;
};

// A bound of what `pondsim size` may vary: from min to max, or fixed when
// min == max.
struct SizeRange {
  double min = 0.0;
  double max = 0.0;
  SourceLocation at;
};

// What `pondsim size` varies, within which bounds, and the limits every hour
// of the design must meet ([size]).
struct SizeSettings {
  std::optional<SizeRange> circuit_count;      // parameter 9, whole circuits
  std::optional<SizeRange> circuit_length_m;   // parameter 10, m
  std::optional<SizeRange> pond_area_m2;       // parameters 4 x 5 at their ratio, m2
  // Two variables: the coil sized for each of these pond areas (m2, at the
  // pond's ratio and depth), the feasible frontier of the two.
  std::vector<double> pond_areas_m2;
  SourceLocation pond_areas_at;
  double eft_min_c = 0.0;                      // the EFT (coil outlet) at or above, degC
  double eft_max_c = 0.0;                      // and at or below, degC
  double max_pressure_drop_kpa = 0.0;          // of one circuit at design flow; 0 for none
  double min_reynolds = 0.0;                   // in one circuit at design flow; 0 for none
  // Liquid temperature of the hydraulic limits, degC (the coldest the EFT
  // limits allow, eft_min_c, unless given): the liquid is most viscous there.
  double hydraulics_temperature_c = 0.0;
  int years = 1;                               // counted consecutive years, the weather year repeating
  int warmup_years = 1;                        // years run before them and not counted
  bool last_year_only = false;                 // judge = "last_year": the limits in the last counted year alone
  int max_year_runs = 40;                      // simulated years (warm-up included) for the search at most
  double tolerance = 0.01;                     // relative width of the final bracket
  int jobs = 0;                                // processes at once; 0: the local cores
  std::filesystem::path summary;               // the sizing JSON
  SourceLocation at;
};

struct Description {
  std::string name;                 // the file's path as given, or "bundled example"
  std::filesystem::path file;       // the description file (empty for the bundled example)
  std::filesystem::path folder;     // inputs' relative paths are resolved against this
  SimulationSettings simulation;
  PondSettings pond;
  WeatherSettings weather;
  LoopSettings loop;
  OutputSettings output;
  std::optional<SizeSettings> size;  // [size], for pondsim size
};

// The keys one table of a description accepts: the lists the reader checks
// every table against (an unknown key is an error), so that documentation
// and tests can be compared with them. `name` is "" for the top level (the
// section names), "simulation", "pond", "weather", "weather.columns", "loop",
// "loop.building", "output", and "loop.*" for a loop quantity read from a
// CSV ({ file, column, time_column }). `written_files` are those of its keys
// whose value names a file pondsim writes (output_set.h lists them all, and
// the guard checks each).
struct DescriptionTable {
  std::string_view name;
  std::vector<std::string_view> keys;
  std::vector<std::string_view> written_files = {};
};
const std::vector<DescriptionTable>& description_schema();

// The value of an output key (a file pondsim writes), resolved against
// `folder` as the other paths are: it must name a file ("out/", "." or ".."
// would fail only after the run). Throws DescriptionError naming the key.
std::filesystem::path read_output_file(const Section& s, std::string_view key,
                                       const std::filesystem::path& folder);

// Parses and validates a description.
//   text         the TOML text
//   name         the description's name for messages (its path as given)
//   input_folder relative input paths (weather, CSVs) are resolved against it
//   output_folder relative output paths are resolved against it
// Throws DescriptionError. Files are not opened here: in mode 2 without
// pond.site_elevation, parameter 22 stays NaN until read_weather_header().
Description parse_description(std::string_view text, const std::string& name,
                              const std::filesystem::path& input_folder,
                              const std::filesystem::path& output_folder);

// What a description takes from its weather file's header: in mode 2 without
// pond.site_elevation, parameter 22 is the elevation of the EPW file's
// LOCATION line (the line that names the weather file is then where the
// parameter is set). Throws DescriptionError, also for a CSV weather file,
// which gives no elevation. Nothing to do otherwise.
void read_weather_header(Description& d);

// The parameters the unit is given (as many as its mode has), with the
// weather header read when read_weather_header() was not called.
std::vector<double> unit_parameters(const Description& d);

// The unit's parameters from a [pond] table alone, read as a description's
// [pond] section is (its keys by name, `fluid` and `concentration`, or
// `parameters` in order; mode 2's defaults), for a unit driven without a
// description (the Python package's Unit). `name` names the table in
// messages. Mode 2 needs site_elevation: no weather file gives it here.
// Throws DescriptionError.
std::vector<double> pond_table_parameters(const toml::table& pond, const std::string& name);

// Reads and parses the description file at `path`, and reads its weather
// header (read_weather_header); relative paths in it are resolved against
// the file's folder. Throws DescriptionError (also when the file cannot be
// read).
Description load_description(const std::filesystem::path& path);

// The text of the description file at `path`. Throws DescriptionError when
// it cannot be read.
std::string read_description_file(const std::filesystem::path& path);

// For programs that build or change a description before it is read (the
// Python package: descriptions given as nested dictionaries, values
// overridden for one run):
//   parse_description_table  the TOML text as a table, each node with its
//                            line; throws DescriptionError for invalid TOML;
//   describe_table           reads and validates such a table exactly as
//                            parse_description reads its text. A node that
//                            has no line (made by a program) is reported
//                            with `name` alone.
toml::table parse_description_table(std::string_view text, const std::string& name);
Description describe_table(const toml::table& root, const std::string& name,
                           const std::filesystem::path& input_folder,
                           const std::filesystem::path& output_folder);

}  // namespace pond::sim
