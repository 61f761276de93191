// A simulation description: what pondsim runs, read from a TOML file.
//
//   [simulation]  start, stop and time step (hours of the year), the host's
//                 loop tolerance and iteration limit
//   [pond]        the unit's parameters (21 in mode 1, 25 in mode 2, 31 in
//                 mode 3), by name or as one ordered list, and the liquid in
//                 the coil; or [[pond]] entries, the ponds of one loop
//                 (each a [pond] table with its name and flow share)
//   [weather]     an EnergyPlus weather file, or a CSV in the unit's input units
//   [loop]        what drives the coil: a given inlet temperature, or a heat
//                 load on the loop (a constant, a CSV column or the degree-hour
//                 building model) that the host closes around the unit; how
//                 the ponds of several are connected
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
#include "loop/building.h"
#include "loop/heat_pump.h"
#include "loop/pumping.h"
#include "schema/run_settings.h"
#include "sizing/size_schema.h"
#include "schema/toml_schema.h"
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
  // Mode 3's basin as a table of its horizontal area against depth
  // (pond.basin): (depth m, area m2) points from the surface (length x
  // width) down to the bottom (pond_depth), in place of the side slope of
  // parameter 32 (then 0); empty: the basin of the parameters. The unit gets
  // it beside its parameters (PondInstance::set_basin).
  std::vector<std::array<double, 2>> basin;
  std::vector<SourceLocation> basin_at;  // where each point was written (its list element or CSV line)
};

// How the ponds of one loop ([[pond]] entries) share its liquid: in parallel,
// each taking its flow share of the loop's flow at the loop's inlet, their
// outlets mixed; or in series, the whole flow through each in the order of
// the entries, each pond's outlet the next one's inlet.
enum class PondConnection { parallel, series };

// One pond of a loop of several: a [[pond]] entry.
struct PondEntry {
  std::string name;          // its `name` (letters, digits, _), or pond1, pond2, ...
  PondSettings settings;     // its parameters, read as a [pond] table is
  double flow_share = 1.0;   // in parallel, its part of the loop's flow (the shares add up to 1)
};

enum class WeatherFormat { epw, csv };

struct WeatherSettings {
  WeatherFormat format = WeatherFormat::epw;
  std::filesystem::path file;
  // For a CSV: the column holding each of inputs 1 to 7 (by default the
  // input's key, e.g. "air_temperature"), and the time column.
  std::array<std::string, WEATHER_INPUT_COUNT> columns{};
  // The column of input 10 (mode 3's snowfall, mm/h of water); empty: none,
  // no snow falls.
  std::string snowfall_column;
  std::string time_column = "time_h";
  SourceLocation at;
};

enum class LoopKind {
  given_inlet,     // inlet temperature and flow given; one call per step
  given_load,      // load (constant or CSV) and flow given; the host closes the loop
  building_load,   // the building model's load and the flow; the host closes the loop
  given_demand,    // the building's demand (constant or CSV) through [loop.heat_pump]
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
  PondConnection connection = PondConnection::parallel;  // with [[pond]] entries
};

struct OutputSettings {
  std::filesystem::path results;    // results CSV
  std::filesystem::path summary;    // JSON summary (default: summary.json beside the results)
  std::filesystem::path report;     // HTML report (default: report.html beside the results)
  double interval_h = 1.0;          // a row every this many hours (a whole number of steps)
  long steps_per_row = 1;
};

struct Description {
  std::string name;                 // the file's path as given, or "bundled example"
  std::filesystem::path file;       // the description file (empty for the bundled example)
  std::filesystem::path folder;     // inputs' relative paths are resolved against this
  SimulationSettings simulation;
  // The pond: the one [pond] table, or with [[pond]] entries the first of them.
  PondSettings pond;
  // The ponds of a loop of several, in the order of the [[pond]] entries (the
  // first is `pond`); empty for one [pond] table. Every pond is its own unit.
  std::vector<PondEntry> ponds;
  WeatherSettings weather;
  LoopSettings loop;
  OutputSettings output;
  std::optional<SizeSettings> size;  // [size], for pondsim size

  bool several_ponds() const { return !ponds.empty(); }
};

// The ponds a description runs, each with its name and flow share: its
// [[pond]] entries, or its one [pond] table as one entry named "pond".
std::vector<PondEntry> ponds_of(const Description& d);

// The description of pond `i` of a loop of several on its own: its [pond],
// the loop's weather, run and liquid, without the loop's heat pump and
// [size] (what the loop as a whole meets). For the pond's own figures.
Description pond_alone(const Description& d, std::size_t i);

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
// The same for one pond of a loop of several (or the only one).
std::vector<double> unit_parameters(const Description& d, const PondSettings& pond);

// The unit's parameters from a [pond] table alone, read as a description's
// [pond] section is (its keys by name, `fluid` and `concentration`, or
// `parameters` in order; mode 2's defaults), for a unit driven without a
// description (the Python package's Unit). `name` names the table in
// messages. Mode 2 needs site_elevation: no weather file gives it here.
// Throws DescriptionError.
std::vector<double> pond_table_parameters(const toml::table& pond, const std::string& name);
// The same with the rest of the pond's settings (its basin's table among
// them; a basin's CSV file is taken from `folder`).
PondSettings pond_table_settings(const toml::table& pond, const std::string& name,
                                 const std::filesystem::path& folder);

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
