// Whole runs: through the real component library where it is built, and
// with a stand-in unit for the host's call order and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "properties/fluid_properties.h"
#include "simulator/csv_table.h"
#include "simulator/example.h"
#include "simulator/simulation.h"
#include "test_support.h"

namespace pond::sim {
// Test names and failure messages show the liquid by name.
void PrintTo(Liquid liquid, std::ostream* os) {
  *os << (liquid == Liquid::water ? "water" : "heat_carrier");
}
}  // namespace pond::sim

namespace pond::sim::testing {
namespace {

using RunTest = ScratchFolder;

#ifdef POND_TYPE417_PATH
std::unique_ptr<UnitSession> component(const Description& d) {
  return open_component(d, POND_TYPE417_PATH);
}

struct Results {
  std::vector<double> time, pond, inlet, outlet, flow, load, fluid_heat;
};

Results read_results(const std::filesystem::path& file) {
  const CsvTable t = CsvTable::read(file, {{"time_h", ""}, {"pond_temperature", ""},
                                           {"inlet_temperature", ""}, {"outlet_temperature", ""},
                                           {"mass_flow_rate", ""}, {"load_w", ""},
                                           {"fluid_heat_rate", ""}});
  return {t.column(0), t.column(1), t.column(2), t.column(3), t.column(4), t.column(5), t.column(6)};
}

// Three days through the component, with each liquid: the loop closes on the
// specific heat of the liquid in the coil.
class ThreeDaysTest : public ScratchFolder, public ::testing::WithParamInterface<Liquid> {};

TEST_P(ThreeDaysTest, StayPlausibleAndCloseTheLoop) {
  const bool water = GetParam() == Liquid::water;
  const Description d = parse(water ? base_text()
                                    : edited(base_text(), "fluid = \"water\"",
                                             "fluid = \"heat_carrier\"\nconcentration = 30"));
  auto unit = component(d);
  const RunOutcome outcome = run_simulation(d, *unit, RunOptions{false, {}});
  const Results r = read_results(outcome.results);
  ASSERT_EQ(r.time.size(), 72u);
  EXPECT_EQ(r.time.front(), 1.0);
  EXPECT_EQ(r.time.back(), 72.0);
  for (std::size_t i = 0; i < r.time.size(); ++i) {
    // A 1500 m3 pond starting at 6 degC under air of -4 to 8 degC and a
    // spring sun, with a few kW drawn from it: it stays within a few kelvin
    // of its start and moves by far less than a kelvin an hour.
    ASSERT_TRUE(std::isfinite(r.pond[i])) << "hour " << r.time[i];
    EXPECT_GT(r.pond[i], 2.0) << "hour " << r.time[i];
    EXPECT_LT(r.pond[i], 10.0) << "hour " << r.time[i];
    if (i > 0) {
      EXPECT_LT(std::abs(r.pond[i] - r.pond[i - 1]), 0.5) << "hour " << r.time[i];
    }
    // At convergence the load is what the liquid carries round the loop,
    // to the loop tolerance (c_p of the liquid at the outlet).
    const double c_p = water ? WATER_PROPERTIES(r.outlet[i]).SPECIFIC_HEAT
                             : GS4_PROPERTIES(r.outlet[i], 30.0).SPECIFIC_HEAT;
    const double m_cp = r.flow[i] / 3600.0 * c_p;
    EXPECT_NEAR(m_cp * (r.inlet[i] - r.outlet[i]), r.load[i], m_cp * d.simulation.loop_tolerance_k)
        << "hour " << r.time[i];
    // Output 4 (kJ/h) is the heat the liquid gives up in the coil: the load,
    // within the tolerance and the change of c_p over the coil.
    EXPECT_NEAR(r.fluid_heat[i] / 3.6, r.load[i], 2.0 * m_cp * d.simulation.loop_tolerance_k)
        << "hour " << r.time[i];
  }
  // The building heats all three days (air below 15 degC): heat only leaves the pond.
  EXPECT_EQ(outcome.summary.heat_rejected_kwh, 0.0);
  EXPECT_GT(outcome.summary.heat_extracted_kwh, 72 * 2.0);
  EXPECT_EQ(outcome.summary.steps_not_converged, 0);
  EXPECT_GT(outcome.summary.iterations.max, 1.0);
  EXPECT_TRUE(std::filesystem::exists(outcome.summary_json));
}

INSTANTIATE_TEST_SUITE_P(Liquids, ThreeDaysTest,
                         ::testing::Values(Liquid::water, Liquid::heat_carrier),
                         [](const ::testing::TestParamInfo<Liquid>& case_info) {
                           return case_info.param == Liquid::water ? "water" : "heat_carrier";
                         });

#if POND_WEATHER_AVAILABLE
// The mode-1 example (water in the coil), the mode-2 one and the bundled one
// (mode 3; both with the heat carrier in the coil).
class ExampleYearTest : public ScratchFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExampleYearTest, DeliversTheLoadToThePond) {
  // A year of Chicago weather through the component: over the run, the heat
  // the liquid gives up in the coil (output 4) is the load the host put on
  // the loop, to the loop tolerance at every step.
  const Description d = example_description(GetParam(), folder_);
  auto unit = component(d);
  const Summary s = run_simulation(d, *unit, RunOptions{false, {}}).summary;
  EXPECT_EQ(s.steps, 8760);
  EXPECT_EQ(s.steps_not_converged, 0);
  // 1800 kg/h of water carries 2.1 kW/K: 1e-3 K is 2.1 W a step, 18.4 kWh a
  // year (the heat carrier, with a lower specific heat, carries less).
  const double per_year_kwh = 1800.0 / 3600.0 * 4200.0 * d.simulation.loop_tolerance_k * 8760 / 1000;
  EXPECT_NEAR(s.heat_extracted_kwh - s.heat_rejected_kwh, s.load_extracted_kwh - s.load_rejected_kwh,
              per_year_kwh);
  EXPECT_GT(s.load_extracted_kwh, 1000.0);  // a Chicago winter on the heat pump
  EXPECT_GT(s.load_rejected_kwh, 100.0);    // and some summer cooling
  EXPECT_LT(s.pond_c.max, 35.0);
  EXPECT_GT(s.pond_c.sum / 8760, 5.0);
}

// A warm-up year: the counted year of the ice-cover example after it is the
// second year of a run of two years (the same steps, the host's clock a year
// earlier: within 1e-9, the sun's last bits aside), and its summary counts
// that year alone; the year differs from the one started cold on 1 January
// (under December's ice, the ice is thicker).
TEST_F(RunTest, AWarmUpYearIsTheFirstOfTwoYearsAndIsNotCounted) {
  std::string text(ice_cover_example_text());
  text = text.substr(0, text.find("[size]"));
  const std::string warm_text = edited(text, "max_iterations = 100", "max_iterations = 100\nwarmup_years = 1");
  const std::string two_text = edited(edited(text, "stop_h = 8760", "stop_h = 17520"), "pondsim_ice_cover/", "two/");
  const std::string cold_text = edited(text, "pondsim_ice_cover/", "cold/");
  const std::filesystem::path pond = examples_folder() / "pondsim";
  RunOptions options;
  options.write_report = false;
  auto run = [&](const std::string& t) {
    const Description d = parse_description(t, "ice_cover_mode2.toml", pond, folder_);
    auto unit = component(d);
    return std::pair{d, run_simulation(d, *unit, options)};
  };
  const auto [warm, warm_run] = run(warm_text);
  const auto [two, two_run] = run(two_text);
  const auto [cold, cold_run] = run(cold_text);
  EXPECT_EQ(warm.simulation.run_step_count(), 17520);
  EXPECT_EQ(warm_run.summary.steps, 8760);
  EXPECT_EQ(warm_run.summary.start_h, 0.0);
  const Results w = read_results(warm_run.results), t = read_results(two_run.results);
  ASSERT_EQ(w.time.size(), 8760u);
  ASSERT_EQ(t.time.size(), 17520u);
  EXPECT_EQ(w.time.front(), 1.0);
  for (std::size_t k = 0; k < 8760; ++k) {
    EXPECT_EQ(w.time[k] + 8760.0, t.time[k + 8760]);
    ASSERT_NEAR(w.pond[k], t.pond[k + 8760], 1e-9) << "hour " << w.time[k];
    ASSERT_NEAR(w.outlet[k], t.outlet[k + 8760], 1e-9) << "hour " << w.time[k];
  }
  EXPECT_GT(warm_run.summary.ice.max_thickness_m, cold_run.summary.ice.max_thickness_m + 0.03);
  // The two-year run's summary year by year: its second year is the warm one.
  ASSERT_EQ(two_run.summary.yearly_eft.size(), 2u);
  EXPECT_EQ(warm_run.summary.yearly_eft.size(), 1u);
  EXPECT_NEAR(two_run.summary.yearly_eft[1].min_c, warm_run.summary.outlet_c.min, 1e-9);
  EXPECT_EQ(two_run.summary.yearly_eft[1].min_time_h, warm_run.summary.outlet_min_time_h + 8760.0);
  EXPECT_TRUE(two_run.summary.to_json().contains("eft_trend_k_per_year"));
}

// A CSV load through a warm-up: the warm-up reads the file's year from
// start_h on, as the second year of a two-year run reads its repeat. A load
// of 6 kW drawn while it is cold, and 1 kW rejected otherwise, hour by hour.
TEST_F(RunTest, AWarmUpReadsTheCsvInputsYear) {
  std::string csv = "time_h,load_w\n";
  for (int year = 0; year < 2; ++year)
    for (int h = 1; h <= 8760; ++h)
      csv += fmt::format("{},{}\n", year * 8760 + h, (h < 2500 || h > 7500) ? -6000.0 - h % 7 : 1000.0 + h % 5);
  write_text(folder_ / "load.csv", csv);
  std::string text(ice_cover_example_text());
  text = text.substr(0, text.find("[size]"));
  text = with_section(text, "[loop.building]", "[output]",
                      fmt::format("[loop.pump]\n"));
  text = edited(text, "mass_flow_rate = 1800.0", fmt::format("mass_flow_rate = 1800.0\nload_w = {{ file = \"{}\", "
                                                             "column = \"load_w\" }}",
                                                             (folder_ / "load.csv").string()));
  const std::string warm_text = edited(text, "max_iterations = 100", "max_iterations = 100\nwarmup_years = 1");
  const std::string two_text = edited(edited(text, "stop_h = 8760", "stop_h = 17520"), "pondsim_ice_cover/", "two/");
  RunOptions options;
  options.write_report = false;
  auto run = [&](const std::string& t) {
    const Description d = parse_description(t, "ice_cover_mode2.toml", examples_folder() / "pondsim", folder_);
    auto unit = component(d);
    return run_simulation(d, *unit, options);
  };
  const Results w = read_results(run(warm_text).results), t = read_results(run(two_text).results);
  ASSERT_EQ(w.time.size(), 8760u);
  for (std::size_t k = 0; k < 8760; k += 7) {
    ASSERT_EQ(w.load[k], t.load[k + 8760]) << "hour " << w.time[k];
    ASSERT_NEAR(w.outlet[k], t.outlet[k + 8760], 1e-9) << "hour " << w.time[k];
  }
}

// A warm-up repeats a year of the CSV inputs, which must reach it.
TEST_F(RunTest, AWarmUpNeedsAYearOfCsvInputs) {
  const Description d = parse(edited(base_text(), "max_iterations = 100", "max_iterations = 100\nwarmup_years = 1"));
  try {
    auto unit = component(d);
    run_simulation(d, *unit, RunOptions{false, {}});
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("weather_3days.csv:77: the file ends at time_h = 72 h; with "
                                         "simulation.warmup_years = 1 the warm-up repeats the file's year, so "
                                         "it must reach start_h + 8760 = 8760 h"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(files().empty());
}

// Messages count steps and hours from the start of the counted years; a
// warm-up step is labelled as one, its step and hour counted within its own
// year (its last step ends at the year's end), at hourly and sub-hour steps.
TEST(StepText, CountsFromTheCountedYearsAndLabelsTheWarmUp) {
  struct Case {
    double start_h, step_h;
    int warmup_years;
    long step;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, 0, 10, "step 10 (ending at hour 10)"},
      {0, 1, 1, 777, "warm-up year 1, step 777 (ending at hour 777)"},
      {0, 1, 1, 8760, "warm-up year 1, step 8760 (ending at hour 8760)"},
      {0, 1, 1, 8761, "step 1 (ending at hour 1)"},
      {2000, 0.1, 2, 87605, "warm-up year 2, step 5 (ending at hour 2000.5)"},
      {2000, 0.1, 2, 87600, "warm-up year 1, step 87600 (ending at hour 10760)"},
      {2000, 0.1, 2, 175201, "step 1 (ending at hour 2000.1)"},
  };
  for (const Case& c : cases) {
    SimulationSettings s;
    s.start_h = c.start_h;
    s.step_h = c.step_h;
    s.warmup_years = c.warmup_years;
    EXPECT_EQ(s.step_text(c.step), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleYearTest,
                         ::testing::Values("open_water_mode1.toml", "ice_cover_mode2.toml", "example.toml"),
                         [](const ::testing::TestParamInfo<const char*>& case_info) {
                           return std::string(case_info.index == 0   ? "mode1_open_water"
                                              : case_info.index == 1 ? "mode2_ice_cover"
                                                                     : "bundled_mode3");
                         });
#endif

TEST_F(RunTest, OrderedParameterListAndNamedParametersGiveIdenticalResults) {
  const Description named = parse(base_text());
  std::string list = "[pond]\nparameters = [";
  for (int i = 0; i < type417::PARAMETER_COUNT; ++i)
    list += (i ? ", " : "") + fmt::format("{}", named.pond.parameters[i]);
  list += "]\n";
  const Description listed = parse(edited(
      with_section(base_text(), "[pond]", "[weather]", list), "out/results.csv", "listed/results.csv"));
  {
    auto unit = component(named);
    run_simulation(named, *unit, RunOptions{false, {}});
  }
  {
    auto unit = component(listed);
    run_simulation(listed, *unit, RunOptions{false, {}});
  }
  const std::string a = read_text(named.output.results);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, read_text(listed.output.results));
}

// A basin's table reaches the unit beside its parameters: a table of the
// areas of a side slope of 1 (30 m x 20 m at the surface, 28 x 18 at 1 m, 25
// x 15 at the bottom) runs as that slope does, and unlike the box; the
// table is the run's alone (a box run after it on the same thread is the box
// run before it, to the bit).
TEST_F(RunTest, ABasinTableRunsAsTheSlopeWhoseAreasItLists) {
  const std::string mode3 = edited(base_text(), "initial_pond_temperature = 6.0",
                                   "mode = 3\nsite_elevation = 200.0\nsite_latitude = 45.0\ninitial_pond_temperature = 6.0");
  std::vector<double> volumes;
  auto run = [&](const std::string& pond_lines, const std::string& name) {
    const Description d = parse(edited(edited(mode3, "water_table_depth = 4.0", "water_table_depth = 4.0\n" + pond_lines),
                                       "out/results.csv", name + "/results.csv"));
    auto unit = component(d);
    const RunOutcome outcome = run_simulation(d, *unit, RunOptions{false, {}});
    volumes.push_back(outcome.summary.pond_volume_m3);
    const CsvTable t = CsvTable::read(outcome.results, {{"pond_temperature", ""}, {"outlet_temperature", ""},
                                                        {"ground_heat_flow", ""}, {"bottom_water_temperature", ""}});
    std::vector<std::vector<double>> columns;
    for (std::size_t k = 0; k < 4; ++k) columns.push_back(t.column(k));
    return columns;
  };
  const auto box = run("", "box");
  const auto slope = run("side_slope = 1.0", "slope");
  const auto table = run("basin = [[0, 600], [1.0, 504], [2.5, 375]]", "table");
  EXPECT_EQ(run("", "box_again"), box);
  double apart = 0.0;
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(table[k].size(), 72u);
    for (std::size_t i = 0; i < 72; ++i) {
      EXPECT_NEAR(table[k][i], slope[k][i], 1e-9 * (1.0 + std::fabs(slope[k][i]))) << "column " << k << " step " << i + 1;
      apart = std::max(apart, std::fabs(table[k][i] - box[k][i]) / (1.0 + std::fabs(box[k][i])));
    }
  }
  EXPECT_GT(apart, 1e-3) << "the sloped basin runs as the box does";
  // The summary's volume is the basin's: the box's 600 m2 x 2.5 m, and for
  // the slope and its table A D - P s D^2 / 2 + 4 s^2 D^3 / 3 (A 600 m2, P
  // 100 m, s 1, D 2.5 m) = 1500 - 312.5 + 20.833 = 1208.33 m3.
  ASSERT_EQ(volumes.size(), 4u);
  const double sloped_m3 = 600.0 * 2.5 - 100.0 * 2.5 * 2.5 / 2.0 + 4.0 * 2.5 * 2.5 * 2.5 / 3.0;
  EXPECT_EQ(volumes[0], 1500.0);
  EXPECT_NEAR(volumes[1], sloped_m3, 1e-9 * sloped_m3);
  EXPECT_NEAR(volumes[2], sloped_m3, 1e-9 * sloped_m3);
}

// Mode 3 with a CSV weather file that names a snowfall column: input 10 is
// that column, and snow on open water takes its latent heat from the pond:
// output 24 = -L_f (1 mm/h of water over 600 m2) = -333550 J/kg * 1 kg/m2 per
// hour * 600 m2 / 3600 s = -55592 W (the water's mass per mm within the
// density of water at 0-4 degC, 999.8-1000 kg/m3).
TEST_F(RunTest, ModeThreeTakesItsSnowfallFromTheCsvColumnTheDescriptionNames) {
  std::string csv = read_text(DATA_DIR / "weather_3days.csv");
  std::string with_snow;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') with_snow += line + "\n";
    else if (line.rfind("time_h", 0) == 0) with_snow += line + ",snow_mm\n";
    else with_snow += line + ",1.0\n";
  }
  write_text(folder_ / "snowy.csv", with_snow);
  std::string text = edited(base_text(), "initial_pond_temperature = 6.0",
                            "mode = 3\nsite_elevation = 200.0\nsite_latitude = 45.0\ninitial_pond_temperature = 6.0");
  text = edited(text, "file = \"weather_3days.csv\"",
                "file = \"" + (folder_ / "snowy.csv").string() + "\"\n[weather.columns]\nsnowfall = \"snow_mm\"");
  const Description d = parse(text);
  ASSERT_EQ(d.pond.layout.inputs, 10);
  auto unit = component(d);
  const RunOutcome outcome = run_simulation(d, *unit, RunOptions{false, {}});
  const CsvTable t = CsvTable::read(outcome.results, {{"snowfall", ""}, {"snowfall_heat_flow", ""}, {"ice_thickness", ""}});
  ASSERT_EQ(t.column(0).size(), 72u);
  for (std::size_t i = 0; i < 72; ++i) {
    EXPECT_EQ(t.column(0)[i], 1.0) << "step " << i + 1;
    if (t.column(2)[i] == 0.0) {
      EXPECT_NEAR(t.column(1)[i], -55592.0, 60.0) << "step " << i + 1;
    }
  }
}

TEST_F(RunTest, ParameterTheComponentRefusesStopsTheRunAndNamesItsLine) {
  const Description d = parse(edited(base_text(), "pond_length = 30.0", "pond_length = -2"));
  try {
    auto unit = component(d);
    run_simulation(d, *unit, RunOptions{false, {}});
    FAIL();
  } catch (const RunError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("parameter 4"), std::string::npos) << m;
    EXPECT_NE(m.find("-2"), std::string::npos) << m;
    EXPECT_NE(m.find("case.toml:13: parameter 4 (pond_length) is set here"), std::string::npos) << m;
  }
  EXPECT_TRUE(files().empty());
}
#endif

TEST_F(RunTest, HostCallOrderWithAGivenInlet) {
  const Description d = parse(with_section(base_text(), "[loop]", "[output]",
                                           "[loop]\nmass_flow_rate = 900\ninlet_temperature = 3\n"));
  FakeCoilUnit unit(8.0, 0.6);
  const RunOutcome outcome = run_simulation(d, unit, RunOptions{false, {}});
  EXPECT_TRUE(unit.started);
  EXPECT_TRUE(unit.finished);
  // One call per step (nothing to iterate on), then the post-convergence call.
  ASSERT_EQ(unit.calls.size(), 72u);
  for (std::size_t i = 0; i < unit.calls.size(); ++i)
    EXPECT_EQ(unit.calls[i], (std::pair<long, int>{static_cast<long>(i) + 1, 0}));
  ASSERT_EQ(unit.converged_steps.size(), 72u);
  EXPECT_EQ(unit.converged_steps.back(), 72);
  EXPECT_EQ(outcome.summary.iterations.max, 1.0);
  EXPECT_EQ(outcome.summary.inlet_c.min, 3.0);
  EXPECT_EQ(outcome.summary.inlet_c.max, 3.0);
  EXPECT_EQ(outcome.summary.load_rejected_kwh + outcome.summary.load_extracted_kwh, 0.0);
}

TEST_F(RunTest, OutputIntervalSamplesEveryNthStep) {
  const Description d = parse(edited(base_text(), "results = \"out/results.csv\"",
                                     "results = \"out/results.csv\"\ninterval_h = 6"));
  FakeCoilUnit unit(8.0, 0.6);
  const RunOutcome outcome = run_simulation(d, unit, RunOptions{false, {}});
  const CsvTable t = CsvTable::read(outcome.results, {{"time_h", ""}});
  ASSERT_EQ(t.row_count(), 12u);
  EXPECT_EQ(t.column(0)[0], 6.0);
  EXPECT_EQ(t.column(0)[11], 72.0);
  EXPECT_EQ(outcome.summary.steps, 72);  // the summary still sees every step
}

TEST_F(RunTest, FailedRunLeavesNoResults) {
  const Description d = parse(base_text());
  for (bool nan : {false, true}) {
    FakeCoilUnit unit(8.0, 0.6);
    (nan ? unit.nan_at_step : unit.fail_at_step) = 40;
    EXPECT_THROW(run_simulation(d, unit, RunOptions{false, {}}), RunError);
    EXPECT_TRUE(files().empty()) << (nan ? "non-finite outlet" : "unit error");
  }
}

// Whatever drives the coil, the first step with a non-finite output stops the
// run with the step, its inputs and the known conditions of the model there.
TEST_F(RunTest, NonFiniteOutputStopsAnyRunWithTheStepItsInputsAndTheLikelyCause) {
  // Hour 40's wind comes from just below 180 degrees: the fetch vanishes.
  std::string weather = read_text(DATA_DIR / "weather_3days.csv");
  weather = edited(weather, "40,7.796,0.0035,-10.204,3.984,240,", "40,7.796,0.0035,-10.204,3.984,179.99999999996362,");
  write_text(folder_ / "weather.csv", weather);
  const std::string file = "file = \"" + (folder_ / "weather.csv").string() + "\"";
  for (const char* loop : {"[loop]\nmass_flow_rate = 900\ninlet_temperature = 3\n",
                           "[loop]\nmass_flow_rate = 900\nload_w = 1000\n"}) {
    const Description d = parse(edited(with_section(base_text(), "[loop]", "[output]", loop),
                                       "file = \"weather_3days.csv\"", file));
    FakeCoilUnit unit(8.0, 0.6);
    unit.nan_at_step = 40;
    try {
      run_simulation(d, unit, RunOptions{false, {}});
      ADD_FAILURE() << loop << ": no error";
    } catch (const RunError& e) {
      const std::string m = e.what();
      for (const char* part : {"case.toml: step 40 (ending at hour 40): ", "no results",
                               "inputs of the step: 1 AIR_TEMPERATURE = 7.796 degC;",
                               "9 MASS_FLOW_RATE = 900 kg/h",
                               "likely cause: the wind direction (input 5) of 179.99999999996362 deg "
                               "gives a fetch of"})
        EXPECT_NE(m.find(part), std::string::npos) << loop << m << "\nshould contain: " << part;
    }
    EXPECT_TRUE(files().size() == 1) << "only the weather file: no results";
  }
}

TEST_F(RunTest, ProgressIsReportedPerStep) {
  const Description d = parse(base_text());
  FakeCoilUnit unit(8.0, 0.6);
  long last = 0, total = 0, calls = 0;
  RunOptions options{false, [&](long done, long all) {
                       EXPECT_EQ(done, last + 1);
                       last = done;
                       total = all;
                       ++calls;
                     }};
  run_simulation(d, unit, options);
  EXPECT_EQ(calls, 72);
  EXPECT_EQ(total, 72);
}

// In mode 2 the run is followed by a reference run without flow in the coil;
// progress is reported through it too, so that a signal (or a caller that
// stops the run from its progress callback) stops that run as well, and such
// a stop leaves no results.
TEST_F(RunTest, ModeTwoReferenceRunReportsProgressAndCanBeStopped) {
  const Description d = parse(edited(base_text(), "[pond]\n", "[pond]\nmode = 2\nsite_elevation = 200.0\n"));
  ASSERT_EQ(d.pond.layout.mode, 2);
  for (bool stop_in_reference : {true, false}) {
    FakeCoilUnit unit(8.0, 0.6);
    long calls = 0;
    int reference_units = 0;
    RunOptions options{false, [&](long done, long all) {
                         ++calls;
                         EXPECT_EQ(all, 72);
                         EXPECT_EQ(done, (calls - 1) % 72 + 1);
                         if (stop_in_reference && calls == 72 + 10) throw RunError("stopped");
                       }};
    options.open_unit = [&reference_units](const Description& reference) {
      ++reference_units;
      EXPECT_EQ(reference.loop.kind, LoopKind::given_inlet);
      return std::unique_ptr<UnitSession>(new FakeCoilUnit(8.0, 0.0));
    };
    if (stop_in_reference) {
      EXPECT_THROW(run_simulation(d, unit, options), RunError);
      EXPECT_TRUE(files().empty());
    } else {
      run_simulation(d, unit, options);
      EXPECT_EQ(calls, 2 * 72) << "the main run's steps, then the reference run's";
    }
    EXPECT_EQ(reference_units, 1);
  }
}

}  // namespace
}  // namespace pond::sim::testing
