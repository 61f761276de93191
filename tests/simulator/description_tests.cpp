// Reading simulation descriptions: the mapping onto the unit's parameters and
// the loop, and the errors a user meets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "simulator/example.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using DescriptionTest = ScratchFolder;

TEST_F(DescriptionTest, ModeOneExampleMapsOntoTheUnitAndTheLoop) {
  const Description d = example_description("open_water_mode1.toml", folder_);
  const auto& p = d.pond.parameters;
  // Parameters by number, as the example file sets them.
  EXPECT_EQ(p[0], 1.0);    // 1 MODE
  EXPECT_EQ(p[3], 30.0);   // 4 POND_LENGTH
  EXPECT_EQ(p[4], 20.0);   // 5 POND_WIDTH
  EXPECT_EQ(p[5], 2.5);    // 6 POND_DEPTH
  EXPECT_EQ(p[8], 4.0);    // 9 CIRCUIT_COUNT
  EXPECT_EQ(p[9], 150.0);  // 10 CIRCUIT_LENGTH
  EXPECT_EQ(p[10], 0.032); // 11 PIPE_OUTER_DIAMETER
  EXPECT_EQ(p[13], 1.0);   // 14 FLUID_SELECTOR: water
  EXPECT_EQ(p[14], 0.0);   // 15 FLUID_CONCENTRATION
  EXPECT_EQ(p[20], 4.0);   // 21 WATER_TABLE_DEPTH
  EXPECT_EQ(d.pond.liquid, Liquid::water);
  EXPECT_EQ(d.simulation.step_count, 8760);
  EXPECT_EQ(d.loop.kind, LoopKind::building_load);
  EXPECT_EQ(d.loop.mass_flow_kg_h.constant, 1800.0);
  EXPECT_EQ(d.loop.building.conductance_w_k, 250.0);
  EXPECT_EQ(d.weather.format, WeatherFormat::epw);
  // Inputs come from the examples folder, outputs go where asked.
  EXPECT_EQ(d.weather.file.filename(), "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw");
  EXPECT_EQ(d.weather.file.lexically_normal().parent_path(),
            (examples_folder() / "weather").lexically_normal());
  EXPECT_EQ(d.output.results, folder_ / "pondsim_open_water" / "results.csv");
  EXPECT_EQ(d.output.summary, folder_ / "pondsim_open_water" / "summary.json");
  EXPECT_EQ(d.output.report, folder_ / "pondsim_open_water" / "report.html");
  EXPECT_EQ(d.pond.layout.parameters, 21);
  EXPECT_EQ(d.pond.layout.outputs, 10);
}

// The bundled example: the same pond in mode 3, the antifreeze in the coil,
// the site elevation and latitude from the weather file's header (Chicago
// O'Hare, 201 m, 41.98 deg), and the unit told its 32 parameters, 10 inputs
// and 36 outputs; the ice-cover example is that pond in mode 2 (25
// parameters, 9 inputs, 18 outputs).
TEST_F(DescriptionTest, BundledExampleIsModeThreeWithTheHeatCarrier) {
  const Description d = bundled_example(folder_);
  const auto& p = d.pond.parameters;
  EXPECT_EQ(p[0], 3.0);     // 1 MODE
  EXPECT_EQ(p[3], 30.0);    // 4 POND_LENGTH
  EXPECT_EQ(p[13], 2.0);    // 14 FLUID_SELECTOR: the heat carrier
  EXPECT_EQ(p[8], 1.0);     // 9 CIRCUIT_COUNT: the coil pondsim size chose
  EXPECT_EQ(p[10], 0.040);  // 11 PIPE_OUTER_DIAMETER
  EXPECT_EQ(p[14], 20.0);   // 15 FLUID_CONCENTRATION
  EXPECT_EQ(p[21], 201.0);  // 22 SITE_ELEVATION, from the EPW LOCATION line
  EXPECT_EQ(p[22], 10.0);   // 23 WIND_MEASUREMENT_HEIGHT
  EXPECT_EQ(p[23], 0.5);    // 24 ICE_ALBEDO
  EXPECT_EQ(p[24], 1.5);    // 25 ICE_EXTINCTION_COEFFICIENT
  EXPECT_EQ(p[25], 0.3);    // 26 COIL_HEIGHT
  EXPECT_EQ(p[27], 20.0);   // 28 LAYER_COUNT
  EXPECT_EQ(p[30], 41.98);  // 31 SITE_LATITUDE, from the EPW LOCATION line
  EXPECT_EQ(p[31], 0.0);    // 32 SIDE_SLOPE: vertical walls
  EXPECT_EQ(d.pond.liquid, Liquid::heat_carrier);
  EXPECT_EQ(d.pond.layout.mode, 3);
  EXPECT_EQ(d.pond.layout.parameters, 32);
  EXPECT_EQ(d.pond.layout.inputs, 10);
  EXPECT_EQ(d.pond.layout.outputs, 36);
  // The elevation and the latitude are reported where the weather file is named.
  EXPECT_EQ(d.pond.parameter_at[21].line, d.weather.at.line);
  EXPECT_EQ(d.pond.parameter_at[30].line, d.weather.at.line);
  EXPECT_EQ(d.output.results, folder_ / "pondsim_example" / "results.csv");

  const Description ice = parse_description(ice_cover_example_text(), "ice_cover_mode2.toml",
                                            examples_folder() / "pondsim", folder_);
  EXPECT_EQ(ice.pond.layout.mode, 2);
  EXPECT_EQ(ice.pond.layout.parameters, 25);
  EXPECT_EQ(ice.pond.layout.inputs, 9);
  EXPECT_EQ(ice.pond.layout.outputs, 18);
  // 2 to 25 as the bundled example's (22, the elevation, comes from the
  // weather file when the description is loaded), but for the coil: the
  // mode-2 pond keeps the four laminar circuits of 32 mm at 30 %.
  for (std::size_t k = 1; k < 25; ++k) {
    if (k == 21 || k == 8 || k == 9 || k == 10 || k == 12 || k == 14) continue;
    EXPECT_EQ(ice.pond.parameters[k], p[k]) << "parameter " << k + 1;
  }
  EXPECT_EQ(ice.output.results, folder_ / "pondsim_ice_cover" / "results.csv");
}

// `pondsim example`: the bundled text with only its weather file changed, named
// by the absolute path of the examples folder's copy as a TOML string, so that
// the description saved in any other folder reads and finds it; here from an
// examples folder whose name needs TOML's escapes (a quote, a backslash).
TEST_F(DescriptionTest, PrintedExampleNamesItsWeatherFileByItsAbsolutePath) {
  namespace fs = std::filesystem;
  const fs::path examples = folder_ / "ex\"am\\ple";
  fs::create_directories(examples);
  fs::create_directory_symlink(examples_folder() / "pondsim", examples / "pondsim");
  fs::create_directory_symlink(examples_folder() / "weather", examples / "weather");
  const char* before = std::getenv("POND_EXAMPLES_DIR");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("POND_EXAMPLES_DIR", examples.c_str(), 1);
  const std::string printed = printable_example_text();
  if (saved)
    ::setenv("POND_EXAMPLES_DIR", saved->c_str(), 1);
  else
    ::unsetenv("POND_EXAMPLES_DIR");

  const std::string bundled(embedded_example_text());
  const std::string relative = "\"../weather/USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw\"";
  const std::size_t at = bundled.find(relative);
  ASSERT_NE(at, std::string::npos);
  const std::size_t after = bundled.size() - at - relative.size();
  ASSERT_GT(printed.size(), at + after);
  EXPECT_EQ(printed.substr(0, at), bundled.substr(0, at));
  EXPECT_EQ(printed.substr(printed.size() - after), bundled.substr(at + relative.size()));

  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directories(elsewhere);
  const Description d = parse_description(printed, "my.toml", elsewhere, elsewhere);
  EXPECT_EQ(d.weather.file, examples / "weather" / "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw");
  EXPECT_TRUE(fs::is_regular_file(d.weather.file)) << d.weather.file;
  EXPECT_EQ(d.output.results, elsewhere / "pondsim_example" / "results.csv");
}

// Mode 2 by name: the four keys default (the elevation from the EPW file)
// or are taken as written; as a list, all 25 values.
TEST_F(DescriptionTest, ModeTwoKeysDefaultOrAreTakenAsWritten) {
  const std::string epw = (examples_folder() / "weather" /
                           "USA_MN_Minneapolis-St.Paul.Intl.AP.726580_TMY3.epw").string();
  const std::string mode2 = edited(
      edited(base_text(), "initial_pond_temperature = 6.0", "mode = 2\ninitial_pond_temperature = 6.0"),
      "file = \"weather_3days.csv\"", fmt::format("file = \"{}\"", epw));
  Description defaults = parse(mode2);
  EXPECT_TRUE(std::isnan(defaults.pond.parameters[21]));  // until the weather header is read
  read_weather_header(defaults);
  EXPECT_EQ(defaults.pond.parameters[21], 254.0);  // Minneapolis-St. Paul's header
  EXPECT_EQ(defaults.pond.parameters[22], 10.0);
  EXPECT_EQ(defaults.pond.parameters[23], 0.5);
  EXPECT_EQ(defaults.pond.parameters[24], 1.5);

  const Description written = parse(edited(
      mode2, "water_table_depth = 4.0",
      "water_table_depth = 4.0\nsite_elevation = -12.5\nwind_measurement_height = 2\n"
      "ice_albedo = 0.3\nice_extinction_coefficient = 4"));
  EXPECT_EQ(written.pond.parameters[21], -12.5);
  EXPECT_EQ(written.pond.parameters[22], 2.0);
  EXPECT_EQ(written.pond.parameters[23], 0.3);
  EXPECT_EQ(written.pond.parameters[24], 4.0);

  std::string list = "[pond]\nparameters = [";
  for (int i = 0; i < 25; ++i) list += fmt::format("{}{}", i ? ", " : "", written.pond.parameters[i]);
  list += "]\n";
  const Description listed = parse(with_section(mode2, "[pond]", "[weather]", list));
  EXPECT_EQ(listed.pond.parameters, written.pond.parameters);
  EXPECT_EQ(listed.pond.layout.parameters, 25);
  EXPECT_FALSE(listed.pond.site_elevation_from_weather);

  // Parameter 1 of a list says how many values follow: 21 are too few for mode 2.
  std::string short_list = "[pond]\nparameters = [2";
  for (int i = 1; i < 21; ++i) short_list += fmt::format(", {}", written.pond.parameters[i]);
  short_list += "]\n";
  try {
    parse(with_section(mode2, "[pond]", "[weather]", short_list));
    FAIL() << "a list of 21 values accepted for mode 2";
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("pond.parameters must list 25 values for mode 2 "
                                         "(parameters 1 to 25 in order, parameter 1 the mode), "
                                         "but lists 21"),
              std::string::npos)
        << e.what();
  }
}

struct ModeCase {
  const char* name;
  const char* from;
  const char* to;
  const char* message;
};

class ModeTwoErrors : public ScratchFolder, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTwoErrors, NameTheKeyAndTheMode) {
  const ModeCase& c = GetParam();
  try {
    Description d = parse(edited(base_text(), c.from, c.to));
    read_weather_header(d);
    FAIL() << "accepted: " << c.to;
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeTwoErrors,
    ::testing::Values(
        // A mode-2 key in a mode-1 description.
        ModeCase{"IceKeyInModeOne", "water_table_depth = 4.0",
                 "water_table_depth = 4.0\nice_albedo = 0.5",
                 "case.toml:30: pond.ice_albedo (parameter 24) applies only to mode = 2"},
        // The weather as a CSV gives no elevation.
        ModeCase{"NoElevationWithCsvWeather", "initial_pond_temperature = 6.0",
                 "mode = 2\ninitial_pond_temperature = 6.0",
                 "[pond] is missing the key 'site_elevation' (parameter 22, SITE_ELEVATION, m); it "
                 "may be left out only with an EPW weather file"}),
    [](const ::testing::TestParamInfo<ModeCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(DescriptionTest, OrderedListGivesTheSameParametersAsNames) {
  const Description named = parse(base_text());
  // The same 21 values as one list, as in a TRNSYS deck.
  std::string list = "[pond]\nparameters = [";
  for (int i = 0; i < type417::PARAMETER_COUNT; ++i)
    list += fmt::format("{}{}", i ? ", " : "", named.pond.parameters[i]);
  list += "]\n";
  const Description listed = parse(with_section(base_text(), "[pond]", "[weather]", list));
  EXPECT_EQ(listed.pond.parameters, named.pond.parameters);
  EXPECT_EQ(listed.pond.liquid, Liquid::water);
  EXPECT_EQ(listed.pond.parameter_at[3].line, listed.pond.parameter_at[0].line);  // all on the list's line
}

TEST_F(DescriptionTest, HeatCarrierSetsParameters14And15) {
  const Description d = parse(edited(base_text(), "fluid = \"water\"",
                                     "fluid = \"heat_carrier\"\nconcentration = 30"));
  EXPECT_EQ(d.pond.parameters[13], 2.0);
  EXPECT_EQ(d.pond.parameters[14], 30.0);
  EXPECT_EQ(d.pond.liquid, Liquid::heat_carrier);
  // Given by number-name, the selector decides: exactly 1 is water.
  const Description by_selector = parse(edited(base_text(), "fluid = \"water\"",
                                               "fluid_selector = 0.5\nfluid_concentration = 25"));
  EXPECT_EQ(by_selector.pond.liquid, Liquid::heat_carrier);
  EXPECT_EQ(by_selector.pond.parameters[14], 25.0);
}

TEST_F(DescriptionTest, LoopKindsAndSeries) {
  const Description inlet = parse(with_section(
      base_text(), "[loop]", "[output]",
      "[loop]\nmass_flow_rate = 900\n"
      "inlet_temperature = { file = \"loads.csv\", column = \"t_in\", time_column = \"hour\" }\n"));
  ASSERT_EQ(inlet.loop.kind, LoopKind::given_inlet);
  EXPECT_EQ(inlet.loop.mass_flow_kg_h.constant, 900.0);
  EXPECT_TRUE(inlet.loop.inlet_c.from_file);
  EXPECT_EQ(inlet.loop.inlet_c.file, DATA_DIR / "loads.csv");
  EXPECT_EQ(inlet.loop.inlet_c.column, "t_in");
  EXPECT_EQ(inlet.loop.inlet_c.time_column, "hour");

  const Description load = parse(with_section(base_text(), "[loop]", "[output]",
                                              "[loop]\nmass_flow_rate = 900\nload_w = -2500\n"));
  ASSERT_EQ(load.loop.kind, LoopKind::given_load);
  EXPECT_FALSE(load.loop.load_w.from_file);
  EXPECT_EQ(load.loop.load_w.constant, -2500.0);
}

// Each row: an edit of the three-day description, and what its message must
// say (the place, the key, and what is wrong).
struct BadDescription {
  const char* name;
  const char* from;
  const char* to;
  std::vector<const char*> message;
};

void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.name; }

class DescriptionErrorTest : public ScratchFolder,
                             public ::testing::WithParamInterface<BadDescription> {};

TEST_P(DescriptionErrorTest, NamesFileLineAndKey) {
  const BadDescription& c = GetParam();
  try {
    parse(edited(base_text(), c.from, c.to));
    FAIL() << "no error for " << c.name;
  } catch (const DescriptionError& e) {
    for (const char* part : c.message) EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
        << "message: " << e.what() << "\nshould contain: " << part;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionErrorTest,
    ::testing::Values(
        BadDescription{"integer_beyond_2_to_53", "pond_length = 30.0", "pond_length = 9007199254740993",
                       {"case.toml:13: pond.pond_length is the integer 9007199254740993, which a 64-bit "
                        "real number cannot hold exactly (the nearest is 9007199254740992)"}},
        BadDescription{"integer_at_int64_max", "pond_width = 20.0", "pond_width = 9223372036854775807",
                       {"case.toml:14: pond.pond_width is the integer 9223372036854775807"}},
        BadDescription{"emissivity_beyond_a_black_body", "surface_emissivity = 0.97",
                       "surface_emissivity = 1e6",
                       {"case.toml:16: parameter 7 (SURFACE_EMISSIVITY) = 1000000 is above 1"}},
        BadDescription{"heat_carrier_without_positive_heat_capacity", "fluid = \"water\"",
                       "fluid = \"heat_carrier\"\nconcentration = 295",
                       {"parameter 15 (FLUID_CONCENTRATION) = 295 gives the heat-carrier liquid a "
                        "specific heat of -31.64 J/(kg K) at -50 degC"}},
        // In mode 2 the liquid is propylene glycol, parameter 15 its mass
        // percentage: beyond the 60 % of its tables (with a CSV weather file
        // mode 2 needs the site's elevation).
        BadDescription{"glycol_beyond_its_tables_in_mode_2", "fluid = \"water\"",
                       "mode = 2\nsite_elevation = 200\nfluid = \"heat_carrier\"\nconcentration = 70",
                       {"parameter 15 (FLUID_CONCENTRATION) = 70 is above 60: in mode 2 the heat-carrier "
                        "liquid is propylene glycol in water"}},
        BadDescription{"step_beyond_a_year", "step_h = 1.0", "step_h = 17520",
                       {"case.toml:6: simulation.step_h must be at most a year (8760 h)"}},
        BadDescription{"no_whole_step", "stop_h = 72", "stop_h = 1e-10",
                       {"case.toml:5: simulation.stop_h must be at least one step of 1 h after start_h"}},
        BadDescription{"interval_beyond_the_run", "results = \"out/results.csv\"",
                       "results = \"out/results.csv\"\ninterval_h = 1e9",
                       {"output.interval_h is 1000000000 h, longer than the run (72 h)"}},
        // Counts computed from the description's numbers, refused before they
        // are made: an interval of 1e19 h wrapped the steps per row negative.
        BadDescription{"interval_beyond_any_count", "results = \"out/results.csv\"",
                       "results = \"out/results.csv\"\ninterval_h = 1e19",
                       {"case.toml:46: output.interval_h is 1e+19 h, longer than the run (72 h)"}},
        BadDescription{"steps_beyond_the_limit", "step_h = 1.0", "step_h = 0.000001",
                       {"case.toml:5: simulation.stop_h gives 7", "steps; at most 50 million steps are run"}},
        BadDescription{"hours_beyond_ten_thousand_years", "stop_h = 72", "stop_h = 87600024",
                       {"case.toml:5: simulation.stop_h must be at most 87600000 h (10000 years"}},
        BadDescription{"results_a_folder", "results = \"out/results.csv\"", "results = \"out/\"",
                       {"output.results must name a file, but is \"out/\""}},
        BadDescription{"typo_key", "pond_length = 30.0", "pond_lenght = 30.0",
                       {"case.toml:13: unknown key 'pond_lenght' in [pond]", "did you mean 'pond_length'"}},
        BadDescription{"unknown_key_far_from_any", "pond_length = 30.0", "pond_length = 30.0\ncolour = 1",
                       {"case.toml:14: unknown key 'colour'", "valid keys are: mode,"}},
        BadDescription{"typo_section", "[output]", "[outptu]",
                       {"case.toml:44: unknown section [outptu]", "did you mean 'output'"}},
        BadDescription{"typo_in_subtable", "heating_cop = 4.0", "heating_cope = 4.0",
                       {"unknown key 'heating_cope' in [loop.building]", "did you mean 'heating_cop'"}},
        BadDescription{"wrong_type", "step_h = 1.0", "step_h = \"1\"",
                       {"case.toml:6: simulation.step_h must be a number, but is a string"}},
        BadDescription{"wrong_type_integer", "max_iterations = 100", "max_iterations = 100.5",
                       {"case.toml:8: simulation.max_iterations must be a whole number"}},
        BadDescription{"missing_key", "stop_h = 72\n", "",
                       {"case.toml:3: [simulation] is missing the key 'stop_h'"}},
        BadDescription{"missing_parameter", "pond_depth = 2.5\n", "",
                       {"[pond] is missing the key 'pond_depth' (parameter 6, POND_DEPTH, m)"}},
        BadDescription{"missing_section", "[weather]\nfile = \"weather_3days.csv\"\n", "",
                       {"case.toml: the section [weather] is missing"}},
        BadDescription{"non_finite", "pond_width = 20.0", "pond_width = nan",
                       {"case.toml:14: pond.pond_width must be a finite number"}},
        BadDescription{"step_not_dividing_an_hour", "step_h = 1.0", "step_h = 0.7",
                       {"case.toml:6: simulation.step_h must divide an hour"}},
        BadDescription{"step_not_whole_hours", "step_h = 1.0", "step_h = 1.5",
                       {"simulation.step_h must be a whole number of hours or divide an hour"}},
        BadDescription{"stop_before_start", "stop_h = 72", "stop_h = -1",
                       {"case.toml:5: simulation.stop_h must be after start_h"}},
        BadDescription{"partial_step", "stop_h = 72", "stop_h = 72.5",
                       {"simulation.stop_h must be a whole number of steps of 1 h"}},
        BadDescription{"tolerance_zero", "loop_tolerance_k = 0.001", "loop_tolerance_k = 0",
                       {"case.toml:7: simulation.loop_tolerance_k must be > 0 K"}},
        BadDescription{"unknown_fluid", "fluid = \"water\"", "fluid = \"brine\"",
                       {"pond.fluid must be \"water\" or \"heat_carrier\", but is \"brine\""}},
        BadDescription{"concentration_with_water", "fluid = \"water\"", "fluid = \"water\"\nconcentration = 20",
                       {"pond.concentration applies only to fluid = \"heat_carrier\""}},
        BadDescription{"heat_carrier_without_concentration", "fluid = \"water\"", "fluid = \"heat_carrier\"",
                       {"[pond] is missing the key 'concentration'"}},
        BadDescription{"heat_carrier_zero_concentration", "fluid = \"water\"",
                       "fluid = \"heat_carrier\"\nconcentration = 0",
                       {"pond.concentration must be > 0, but is 0"}},
        BadDescription{"selector_beside_fluid", "fluid = \"water\"", "fluid = \"water\"\nfluid_selector = 1",
                       {"pond.fluid_selector cannot be given beside pond.fluid"}},
        BadDescription{"list_too_short", "[pond]", "[pond]\nparameters = [1, 2, 3]",
                       {"pond.parameters must list 21 values", "lists 3"}},
        BadDescription{"list_beside_names", "[pond]", "[pond]\nparameters = [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]",
                       {"pond.initial_pond_temperature cannot be given beside pond.parameters"}},
        BadDescription{"two_loop_drivers", "mass_flow_rate = 1800.0", "mass_flow_rate = 1800.0\nload_w = 500",
                       {"[loop] needs exactly one of inlet_temperature", "but has 2"}},
        BadDescription{"negative_flow", "mass_flow_rate = 1800.0", "mass_flow_rate = -5",
                       {"loop.mass_flow_rate must be >= 0 kg/h, but is -5"}},
        BadDescription{"series_without_column", "mass_flow_rate = 1800.0",
                       "mass_flow_rate = { file = \"flow.csv\" }",
                       {"[loop.mass_flow_rate] is missing the key 'column'"}},
        BadDescription{"cop_below_one", "heating_cop = 4.0", "heating_cop = 0.5",
                       {"loop.building.heating_cop must be >= 1", "but is 0.5"}},
        BadDescription{"balance_reversed", "cooling_balance_c = 22.0", "cooling_balance_c = 10.0",
                       {"loop.building.cooling_balance_c must be at or above heating_balance_c"}},
        BadDescription{"interval_not_whole_steps", "results = \"out/results.csv\"",
                       "results = \"out/results.csv\"\ninterval_h = 1.5",
                       {"output.interval_h must be a whole number of time steps of 1 h"}},
        BadDescription{"weather_format_unknown", "file = \"weather_3days.csv\"", "file = \"weather.txt\"",
                       {"weather.file \"weather.txt\" is neither .epw nor .csv"}},
        BadDescription{"columns_for_epw", "file = \"weather_3days.csv\"",
                       "file = \"a.epw\"\ncolumns = { wind_speed = \"w\" }",
                       {"weather.columns applies only to a CSV weather file"}},
        // A basin's table (mode 3, line 30 onwards): each error at the point's
        // line, naming the point, the field and its value.
        BadDescription{"basin_outside_mode_3", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nbasin = [[0, 600], [2.5, 300]]",
                       {"case.toml:30: pond.basin applies only to mode = 3", "in mode 1"}},
        BadDescription{"basin_surface_not_length_by_width", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = [[0, 500], [2.5, 300]]",
                       {"case.toml:33: pond.basin point 1 area_m2 must be the surface's area 600 but was 500",
                        "pond_length x pond_width, 30 x 20"}},
        BadDescription{"basin_depths_not_increasing", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = [\n  [0, 600],\n  [1.5, 400],\n  [1.2, 300],\n  [2.5, 200],\n]",
                       {"case.toml:36: pond.basin point 3 depth_m must be below point 2's, 1.5 but was 1.2"}},
        BadDescription{"basin_widening_with_depth", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = [\n  [0, 600],\n  [1.0, 400],\n  [2.5, 450],\n]",
                       {"case.toml:36: pond.basin point 3 area_m2 must be at most point 2's, 400", "but was 450"}},
        BadDescription{"basin_short_of_the_bottom", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = [[0, 600], [2.0, 300]]",
                       {"case.toml:33: pond.basin point 2 depth_m must be the pond's depth 2.5", "but was 2"}},
        BadDescription{"basin_point_not_a_pair", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = [[0, 600], [2.5]]",
                       {"case.toml:33: pond.basin: point 2 must be [depth_m, area_m2], two numbers, but is a list of 1"}},
        BadDescription{"basin_neither_list_nor_file", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = 3",
                       {"case.toml:33: pond.basin must be a list of [depth_m, area_m2] points or the name of a CSV "
                        "file of them, but is an integer"}},
        BadDescription{"basin_file_missing", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nbasin = \"no_such_basin.csv\"",
                       {"case.toml:33: pond.basin: ", "no_such_basin.csv"}},
        BadDescription{"basin_beside_a_side_slope", "water_table_depth = 4.0",
                       "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\nside_slope = 1.0\nbasin = [[0, 600], [2.5, 375]]",
                       {"case.toml:33: pond.side_slope (parameter 32) must be 0 beside pond.basin", "but is 1"}},
        BadDescription{"not_toml", "stop_h = 72", "stop_h = = 72",
                       {"case.toml:5: not valid TOML"}},
        // Not UTF-8, anywhere: a Latin-1 letter in a comment, an overlong
        // "/", a surrogate in a string, a character cut at the end of a line.
        BadDescription{"latin1_in_a_comment", "# Three days", "# Thr\xe9" "e days",
                       {"case.toml:1: not valid UTF-8 at byte 6 of the line (0xE9)"}},
        BadDescription{"overlong_in_a_comment", "[output]", "[output] # a \xc0\xaf b",
                       {"case.toml:44: not valid UTF-8 at byte 14 of the line (0xC0 0xAF)"}},
        BadDescription{"surrogate_in_a_string", "fluid = \"water\"", "fluid = \"wa\xed\xa0\x80" "ter\"",
                       {"case.toml:23: not valid UTF-8 at byte 12 of the line (0xED 0xA0 0x80)"}},
        BadDescription{"character_cut_at_the_end", "results = \"out/results.csv\"",
                       "results = \"out/results.csv\" # \xe2\x82",
                       {"case.toml:45: not valid UTF-8 at byte 31 of the line (0xE2 0x82)"}}),
    [](const ::testing::TestParamInfo<BadDescription>& case_info) { return case_info.param.name; });

// A basin's table inline, or in a CSV file named relative to the
// description's folder (read as the same points, each at its line of the
// file); a CSV point that is no basin's is named at its line of the file.
TEST_F(DescriptionTest, ABasinTableInlineOrFromACsvFile) {
  const std::string mode3 = "water_table_depth = 4.0\nmode = 3\nsite_elevation = 200\nsite_latitude = 42\n";
  const std::string weather = "file = \"" + (DATA_DIR / "weather_3days.csv").string() + "\"";
  const std::string base = edited(base_text(), "file = \"weather_3days.csv\"", weather);
  const Description inline_table =
      parse_description(edited(base, "water_table_depth = 4.0", mode3 + "basin = [[0, 600], [1.0, 504], [2.5, 375]]"),
                        "case.toml", folder_, folder_);
  const std::vector<std::array<double, 2>> points = {{0.0, 600.0}, {1.0, 504.0}, {2.5, 375.0}};
  EXPECT_EQ(inline_table.pond.basin, points);
  ASSERT_EQ(inline_table.pond.basin_at.size(), 3u);
  EXPECT_EQ(inline_table.pond.basin_at[2].line, 33);
  std::filesystem::create_directories(folder_ / "shapes");
  write_text(folder_ / "shapes" / "basin.csv", "# the survey of 2024\ndepth_m,area_m2\n0,600\n1.0,504\n2.5,375\n");
  const std::string from_file = edited(base, "water_table_depth = 4.0", mode3 + "basin = \"shapes/basin.csv\"");
  const Description csv = parse_description(from_file, "case.toml", folder_, folder_);
  EXPECT_EQ(csv.pond.basin, points);
  EXPECT_EQ(csv.pond.basin_at[1].line, 4);
  EXPECT_EQ(std::filesystem::path(csv.pond.basin_at[1].file), folder_ / "shapes" / "basin.csv");
  write_text(folder_ / "shapes" / "basin.csv", "depth_m,area_m2\n0,600\n1.0,504\n2.5,0\n");
  try {
    parse_description(from_file, "case.toml", folder_, folder_);
    FAIL() << "a bottom of no area was taken";
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("basin.csv:4: pond.basin point 3 area_m2 must be > 0 but was 0"),
              std::string::npos)
        << e.what();
  }
}

// The fuzz target of the reader mutates with a dictionary of its keys: it
// holds every key and section the reader accepts.
TEST(FuzzDictionary, HoldsEveryKeyAndSectionOfTheReader) {
  const std::string dict = read_text(std::filesystem::path(POND_FUZZ_DIR) / "description.dict");
  ASSERT_FALSE(dict.empty());
  for (const DescriptionTable& table : description_schema()) {
    if (!table.name.empty() && table.name.find('*') == std::string_view::npos) {
      EXPECT_NE(dict.find(fmt::format("\"[{}]\"", table.name)), std::string::npos) << table.name;
    }
    for (std::string_view key : table.keys)
      EXPECT_NE(dict.find(fmt::format("\"{}\"", key)), std::string::npos) << table.name << "." << key;
  }
}

TEST(NearestKey, SuggestsOnlyLikelyTypos) {
  const std::vector<std::string_view> keys = {"pond_length", "pond_width", "pond_depth"};
  EXPECT_EQ(nearest_key("pond_lenght", keys), "pond_length");  // two letters swapped
  EXPECT_EQ(nearest_key("pond_widht", keys), "pond_width");
  EXPECT_EQ(nearest_key("pond_deep", keys), "pond_depth");
  EXPECT_EQ(nearest_key("orientation", keys), "");
}

TEST_F(DescriptionTest, MissingFileIsAnError) {
  try {
    load_description(folder_ / "nowhere.toml");
    FAIL();
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("nowhere.toml: cannot open the description file"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(DescriptionTest, AListIntegerBeyondWhatARealHoldsIsNamedByItsParameter) {
  const std::string pond =
      "[pond]\nparameters = [1, 6, 0, 30, 20, 2.5, 0.97, 1.5, 4, 150, 0.032, 0.4, 0.0029, 1, 0,\n"
      "              1.5, 0, 10, 0, 0, -9007199254740993]\n";
  try {
    parse(with_section(base_text(), "[pond]", "[weather]", pond));
    FAIL();
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("case.toml:12: pond.parameters: value 21 (parameter 21, "
                                         "WATER_TABLE_DEPTH) is the integer -9007199254740993"),
              std::string::npos)
        << e.what();
  }
  // 2^53 itself and every smaller integer are held exactly.
  const Description d = parse(with_section(
      base_text(), "[pond]", "[weather]",
      "[pond]\nparameters = [1, 6, 0, 30, 20, 2.5, 0.97, 1.5, 4, 150, 0.032, 0.4, 0.0029, 1, 0,\n"
      "              1.5, 0, 10, 0, 0, 9007199254740992]\n"));
  EXPECT_EQ(d.pond.parameters[20], 9007199254740992.0);
}

TEST_F(DescriptionTest, LongValuesAndKeysAreCutInMessages) {
  const std::string megabyte(1 << 20, 'w');
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"fluid = \"water\"", "fluid = \"" + megabyte + "\""},
                                 {"pond_length = 30.0", megabyte + " = 1"}}) {
    try {
      parse(edited(base_text(), from, to));
      FAIL();
    } catch (const DescriptionError& e) {
      const std::string m = e.what();
      EXPECT_LT(m.size(), 1000u) << m.substr(0, 200);
      EXPECT_NE(m.find("wwwwwwwwwwwwwwwwwwww..."), std::string::npos) << m.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace pond::sim::testing
