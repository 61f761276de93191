// The results file (whole or not at all, exact numbers) and the summary
// figures.
#include <gtest/gtest.h>

#include <algorithm>

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "support/atomic_file.h"
#include "simulator/csv_table.h"
#include "simulator/results.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using ResultsTest = ScratchFolder;

TEST_F(ResultsTest, NothingAppearsUntilCommitAndNumbersReadBackExactly) {
  const auto target = folder_ / "out" / "results.csv";
  StepRecord r;
  r.time_h = 0.1 + 0.2;  // not a short decimal: must still read back to the same bits
  r.outputs[0] = 1.0 / 3.0;
  r.inputs[8] = 1800.0;
  r.load_w = -1e-300;
  {
    ResultsWriter writer(target);
    writer.write(r);
    EXPECT_FALSE(std::filesystem::exists(target));
    writer.commit();
  }
  const CsvTable t = CsvTable::read(
      target, {{"time_h", ""}, {"pond_temperature", ""}, {"mass_flow_rate", ""}, {"load_w", ""}});
  ASSERT_EQ(t.row_count(), 1u);
  EXPECT_EQ(t.column(0)[0], 0.1 + 0.2);
  EXPECT_EQ(t.column(1)[0], 1.0 / 3.0);
  EXPECT_EQ(t.column(2)[0], 1800.0);
  EXPECT_EQ(t.column(3)[0], -1e-300);
  EXPECT_EQ(read_text(target).substr(0, ResultsWriter::header().size() + 1),
            ResultsWriter::header() + "\n");
  EXPECT_EQ(files(), std::vector<std::string>{"out/results.csv"});
}

// Each number reads as std::to_chars writes it (the shortest text), also where
// the writer takes a shorter way: whole numbers, and a number repeated from the
// row above in its column.
TEST_F(ResultsTest, NumbersAreWrittenAsToCharsWritesThem) {
  const double values[] = {0.0,  -0.0, 1.0,   -7.0, 99999.0, -99999.0, 100000.0, 10000.0, 1e-5,
                           1e16, 0.25, 1800.0, 2.5e-308, std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::infinity()};
  const auto target = folder_ / "numbers.csv";
  std::string expected = ResultsWriter::header() + "\n";
  {
    ResultsWriter writer(target);
    for (int repeat = 0; repeat < 2; ++repeat) {
      for (double v : values) {
        StepRecord r;
        r.time_h = v;
        r.outputs.fill(v);
        r.inputs.fill(v);
        r.load_w = v;
        writer.write(r);
        char text[32];
        const std::string one(text, std::to_chars(text, text + sizeof text, v).ptr);
        // The unit's outputs and inputs of mode 1 (the writer's default), and the load.
        const std::size_t columns =
            2 + static_cast<std::size_t>(type417::OUTPUT_COUNT) + static_cast<std::size_t>(type417::INPUT_COUNT);
        for (std::size_t c = 0; c < columns; ++c) {
          if (c > 0) expected += ',';
          expected += one;
        }
        expected += "\n";
      }
    }
    writer.commit();
  }
  EXPECT_EQ(read_text(target), expected);
}

TEST_F(ResultsTest, AbandonedFileLeavesNothingBehind) {
  {
    AtomicFile file(folder_ / "results.csv");
    file.write("time_h\n1\n");
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(ResultsTest, UnwritableFolderFailsAtOpen) {
  write_text(folder_ / "plain_file", "x");
  try {
    ResultsWriter writer(folder_ / "plain_file" / "results.csv");
    FAIL();
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot create the output folder"), std::string::npos)
        << e.what();
  }
}

// A pond that loses more water than it holds over the run, topped up to its
// depth by design: a warning that counts the volumes and names the depth.
TEST_F(ResultsTest, MoreWaterEvaporatedThanThePondHoldsIsWarnedOfWithTheDepth) {
  const Description d = parse(edited(base_text(), "pond_depth = 2.5", "pond_depth = 0.001"));
  SummaryAccumulator acc(d);
  for (long k = 1; k <= 72; ++k) {
    StepRecord r;
    r.step = k;
    r.time_h = static_cast<double>(k);
    r.outputs[Output::POND_TEMPERATURE] = 10.0;
    // 0.29 m3 an hour from the 0.6 m3 pond; at hour 10, 0.87 m3 in one step.
    r.outputs[Output::EVAPORATION_HEAT_FLOW] = k == 10 ? -6.0e5 : -2.0e5;
    acc.add(r);
  }
  const Summary m = acc.summary();
  EXPECT_DOUBLE_EQ(m.pond_volume_m3, 0.6);
  EXPECT_NEAR(m.makeup_water_m3 / m.water_evaporated_m3, 1.0, 1e-12);
  EXPECT_EQ(m.makeup_beyond_volume_h, 3.0);  // 0.29, 0.58, 0.87 m3
  const auto w = m.warnings();
  const auto found = std::find_if(w.begin(), w.end(), [](const std::string& s) {
    return s.find("more water evaporated than the pond holds") != std::string::npos;
  });
  ASSERT_NE(found, w.end());
  EXPECT_NE(found->find("times the pond's 0.6 m3"), std::string::npos) << *found;
  EXPECT_NE(found->find("case.toml:15: parameter 6 (POND_DEPTH) = 0.001 m"), std::string::npos) << *found;
  EXPECT_NE(found->find("first exceeded at hour 3; in 1 of 72 steps more evaporated within the step "
                        "than the pond holds"),
            std::string::npos)
      << *found;
}

TEST_F(ResultsTest, SummaryFiguresOverARun) {
  const Description d = parse(edited(base_text(), "max_iterations = 100", "max_iterations = 7"));
  SummaryAccumulator acc(d);
  // Four hourly steps, the figures worked out by hand below.
  struct Step {
    double pond_c, inlet_c, outlet_c, fluid_kj_h, evaporation_w, ground_w, load_w;
    int calls;
    bool converged;
  };
  const Step steps[] = {
      {2.0, 6.0, 3.0, 7200.0, -1000.0, 50.0, 2000.0, 3, true},   // liquid gives 2 kW to the pond
      {0.5, 1.0, 0.8, 3600.0, 0.0, 50.0, 1000.0, 2, true},
      {-0.5, -3.0, -1.0, -10800.0, 200.0, 50.0, -3000.0, 7, false},  // below 0 degC, not converged
      {1.0, 0.0, 0.5, -3600.0, 0.0, 50.0, -1000.0, 4, true},
  };
  long k = 0;
  for (const Step& s : steps) {
    StepRecord r;
    r.step = ++k;
    r.time_h = static_cast<double>(k);
    r.step_h = 1.0;
    r.outputs[Output::POND_TEMPERATURE] = s.pond_c;
    r.outputs[Output::OUTLET_TEMPERATURE] = s.outlet_c;
    r.outputs[Output::FLUID_HEAT_RATE] = s.fluid_kj_h;
    r.outputs[Output::EVAPORATION_HEAT_FLOW] = s.evaporation_w;
    r.outputs[Output::GROUND_HEAT_FLOW] = s.ground_w;
    r.inputs[Input::INLET_TEMPERATURE] = s.inlet_c;
    r.load_w = s.load_w;
    r.loop = LoopStep{s.calls, s.converged, false};
    acc.add(r);
  }
  const Summary& m = acc.summary();
  EXPECT_DOUBLE_EQ(m.heat_rejected_kwh, 3.0);   // 2 kWh + 1 kWh
  EXPECT_DOUBLE_EQ(m.heat_extracted_kwh, 4.0);  // 3 kWh + 1 kWh
  EXPECT_DOUBLE_EQ(m.load_rejected_kwh, 3.0);
  EXPECT_DOUBLE_EQ(m.load_extracted_kwh, 4.0);
  EXPECT_DOUBLE_EQ(m.evaporation_heat_kwh, -0.8);
  EXPECT_DOUBLE_EQ(m.ground_heat_kwh, 0.2);
  // 1000 W for an hour at 2 degC evaporates 3.6e6 J / 2.4966e6 J/kg = 1.442 kg,
  // 1.442e-3 m3 (latent heat and density of water at 2 degC to 0.1 %); the
  // 200 W condensing at -0.5 degC gives back about a fifth of that.
  EXPECT_NEAR(m.water_evaporated_m3, 1.442e-3 - 0.2 * 1.436e-3, 3e-6);
  // A pond held at its depth adds what each step evaporates; the condensing
  // step adds nothing (its water overflows), so the make-up is that of step 1.
  EXPECT_NEAR(m.makeup_water_m3, 1.442e-3, 3e-6);
  EXPECT_DOUBLE_EQ(m.pond_volume_m3, 30.0 * 20.0 * 2.5);
  EXPECT_LT(m.makeup_beyond_volume_h, 0.0);
  EXPECT_EQ(m.pond_c.min, -0.5);
  EXPECT_EQ(m.pond_c.max, 2.0);
  EXPECT_EQ(m.inlet_c.min, -3.0);
  EXPECT_EQ(m.inlet_c.max, 6.0);
  EXPECT_EQ(m.outlet_c.min, -1.0);
  EXPECT_EQ(m.outlet_c.max, 3.0);
  EXPECT_EQ(m.pond_below_freezing_h, 1.0);
  EXPECT_EQ(m.steps_not_converged, 1);
  EXPECT_EQ(m.iterations.max, 7.0);

  const nlohmann::ordered_json j = m.to_json();
  EXPECT_DOUBLE_EQ(j["pond_temperature_c"]["mean"].get<double>(), 0.75);
  EXPECT_DOUBLE_EQ(j["host_iterations_per_step"]["mean"].get<double>(), 4.0);
  EXPECT_EQ(j["host_iterations_per_step"]["max"].get<long>(), 7);
  const auto warnings = m.warnings();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("1 of 4 steps did not converge within 7 host iterations"), std::string::npos);
  EXPECT_NE(warnings[1].find("below 0 degC for 1 h"), std::string::npos);
  EXPECT_NE(warnings[1].find("outside its validity"), std::string::npos);
  // Steps 3 (inlet -3, outlet -1) and 4 (inlet 0, outlet 0.5): water in the
  // coil below 0 degC for one hour, the lowest -3 degC.
  EXPECT_NE(warnings[2].find("the water in the coil (inlet or outlet) was below 0 degC for 1 h "
                             "(lowest -3.00 degC)"),
            std::string::npos)
      << warnings[2];
  EXPECT_EQ(j["coil_water_below_freezing_h"].get<double>(), 1.0);
}

// The figures of mode 3's layers over six hourly steps late in the year,
// worked out by hand; the same steps in mode 2 give mode 2's summary, without
// them.
TEST_F(ResultsTest, LayeredPondFiguresOfModeThreeOnly) {
  struct Step {
    double ice_m, top_c, bottom_c, snow_m, ground_w;
  };
  const Step steps[] = {
      {0.0, 6.0, 4.0, 0.0, 100.0},   // open, warm over cool: stratified
      {0.0, 4.5, 4.0, 0.0, 200.0},   // 0.5 K: mixed
      {0.01, 0.1, 3.2, 0.0, -50.0},  // the ice forms (ice-on at hour 8002); inverse layering
      {0.02, 0.0, 0.9, 0.05, 0.0},   // 0.9 K: mixed; snow on the ice
      {0.03, 0.0, 1.0, 0.1, 0.0},    // exactly 1 K is not more than 1 K; snow
      {0.03, 0.0, 2.5, 0.0, 0.0},    // stratified again; the snow has gone
  };
  auto summary_in = [&](int mode) {
    const Description d = parse(edited(base_text(), "initial_pond_temperature = 6.0",
                                       fmt::format("mode = {}\ninitial_pond_temperature = 6.0", mode)));
    EXPECT_EQ(d.pond.layout.mode, mode);
    SummaryAccumulator acc(d);
    long k = 0;
    for (const Step& s : steps) {
      StepRecord r;
      r.step = ++k;
      r.time_h = 8000.0 + static_cast<double>(k);
      r.step_h = 1.0;
      r.outputs[Output::POND_TEMPERATURE] = r.outputs[Output::OUTLET_TEMPERATURE] = r.inputs[Input::INLET_TEMPERATURE] = 2.0;
      r.outputs[Output::GROUND_HEAT_FLOW] = s.ground_w;
      r.outputs[Output::ICE_THICKNESS] = s.ice_m;
      r.outputs[Output::TOP_WATER_TEMPERATURE] = s.top_c;
      r.outputs[Output::BOTTOM_WATER_TEMPERATURE] = s.bottom_c;
      r.outputs[Output::SNOW_DEPTH] = s.snow_m;
      r.loop = LoopStep{1, true, false};
      acc.add(r);
    }
    return acc.summary();
  };

  const Summary layered = summary_in(3);
  const nlohmann::ordered_json j = layered.to_json();
  // Step 1 stratified with the top warmer, steps 3 and 6 inversely: 1 h and
  // 2 h; steps 4 and 5 with snow: 2 h.
  EXPECT_DOUBLE_EQ(j["water_layers"]["summer_stratified_days"].get<double>(), 1.0 / 24.0);
  EXPECT_DOUBLE_EQ(j["water_layers"]["inverse_stratified_days"].get<double>(), 2.0 / 24.0);
  EXPECT_EQ(j["water_layers"]["stratified_above_k"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(j["ice"]["snow_cover_days"].get<double>(), 2.0 / 24.0);
  EXPECT_EQ(j["ice"]["ice_on_h"].get<double>(), 8002.0);
  EXPECT_EQ(j["ice"]["ice_on_date"], "30 Nov");
  EXPECT_EQ(j["ice"]["bottom_water_at_ice_on_c"].get<double>(), 3.2);
  // Output 9 over the run: 100 + 200 - 50 Wh.
  EXPECT_DOUBLE_EQ(j["ground_heat_kwh"].get<double>(), 0.25);
  const std::string text = layered.to_text();
  EXPECT_NE(text.find("bottom water at ice-on              3.20 degC"), std::string::npos) << text;
  EXPECT_NE(text.find("stratified, top warmer by > 1 K     0.0 days"), std::string::npos) << text;
  EXPECT_NE(text.find("inversely, top colder by > 1 K      0.1 days"), std::string::npos) << text;

  // Mode 2: the same keys as before mode 3 had any, and the time frozen to
  // the bottom (none here).
  const nlohmann::ordered_json two = summary_in(2).to_json();
  EXPECT_FALSE(two.contains("water_layers"));
  std::vector<std::string> ice_keys;
  for (const auto& [key, value] : two["ice"].items()) ice_keys.push_back(key);
  EXPECT_EQ(ice_keys, (std::vector<std::string>{
                          "max_thickness_m", "max_thickness_date", "cover_days", "periods",
                          "ice_off_date", "ice_off_h", "ice_on_date", "ice_on_h", "ice_off_on_counts",
                          "freezing_heat_kwh", "melting_heat_kwh", "coil_extraction_with_ice_kwh",
                          "frozen_through_h", "frozen_through_first_h", "latent_heat_from_ice_by_coil_kwh",
                          "units"}));
  EXPECT_EQ(two["ice"]["frozen_through_h"], 0.0);
  EXPECT_TRUE(two["ice"]["frozen_through_first_h"].is_null());
  EXPECT_EQ(two["ice"]["units"], (nlohmann::ordered_json{{"cover_days", "d"}, {"periods", ""}}));
  EXPECT_DOUBLE_EQ(two["ground_heat_kwh"].get<double>(), 0.25);
}

// Mode 1 keeps its columns exactly; mode 2 adds outputs 11 to 18 after
// output 10, before the inputs.
TEST(ResultsHeader, ModeTwoAddsOutputs11To18) {
  EXPECT_EQ(ResultsWriter::header(),
            "time_h,pond_temperature,outlet_temperature,outlet_flow_rate,fluid_heat_rate,"
            "inner_film_resistance,wall_resistance,outer_film_resistance,evaporation_heat_flow,"
            "ground_heat_flow,pipe_reynolds_number,air_temperature,air_humidity_ratio,"
            "sky_temperature,wind_speed,wind_direction,solar_radiation,incidence_angle,"
            "inlet_temperature,mass_flow_rate,load_w");
  EXPECT_EQ(ResultsWriter::header(layout_of(2)),
            "time_h,pond_temperature,outlet_temperature,outlet_flow_rate,fluid_heat_rate,"
            "inner_film_resistance,wall_resistance,outer_film_resistance,evaporation_heat_flow,"
            "ground_heat_flow,pipe_reynolds_number,ice_thickness,surface_temperature,"
            "latent_heat_flow,solar_heat_flow,sky_heat_flow,convection_heat_flow,"
            "groundwater_heat_flow,pond_enthalpy,air_temperature,air_humidity_ratio,"
            "sky_temperature,wind_speed,wind_direction,solar_radiation,incidence_angle,"
            "inlet_temperature,mass_flow_rate,load_w");
}

TEST(CalendarDate, DaysOfTheRunsYear) {
  EXPECT_EQ(calendar_date(0.0), "1 Jan");
  EXPECT_EQ(calendar_date(743.99), "31 Jan");
  EXPECT_EQ(calendar_date(744.0), "1 Feb");
  EXPECT_EQ(calendar_date(8759.5), "31 Dec");
  EXPECT_EQ(calendar_date(8760.0 + 1416.0), "1 Mar Y2");
}

// A winter in hourly steps, built by hand: ice from hour 100 to 1900 (the
// ice goes off on 21 Mar), a two-day skim in November that melts again, and a
// lasting cover from hour 8200 (8 Dec) to the end of the run.
TEST(IceSeason, DatesCoverAndLatentHeat) {
  IceSeason ice;
  auto thickness = [](double t) {
    if (t > 100.0 && t <= 1900.0) return 0.0001 * (t <= 1000.0 ? t - 100.0 : 1901.0 - t);
    if (t > 7600.0 && t <= 7648.0) return 0.002;
    if (t > 8200.0) return 0.05;
    return 0.0;
  };
  for (int k = 1; k <= 8760; ++k) {
    const double t = k;
    // Freezing at 600 W with the coil taking 1000 W, then 200 W, then
    // melting at 400 W while the coil rejects heat.
    double latent = 0.0, fluid = 0.0;
    if (k <= 500) { latent = 600.0; fluid = -1000.0; }
    else if (k <= 1000) { latent = 600.0; fluid = -200.0; }
    else if (k <= 1900) { latent = -400.0; fluid = 300.0; }
    ice.add(t, 1.0, thickness(t), latent, fluid);
  }
  ice.finish();
  ice.finish();  // a second summary changes nothing
  EXPECT_EQ(ice.ice_periods, 3);
  EXPECT_DOUBLE_EQ(ice.ice_cover_h, 1800.0 + 48.0 + 560.0);
  EXPECT_DOUBLE_EQ(ice.max_thickness_m, 0.09);
  EXPECT_DOUBLE_EQ(ice.max_thickness_h, 1000.0);
  EXPECT_DOUBLE_EQ(ice.ice_off_h, 1900.0);
  EXPECT_EQ(calendar_date(ice.ice_off_h), "21 Mar");
  EXPECT_DOUBLE_EQ(ice.ice_on_h, 8200.0);  // not the November skim
  EXPECT_EQ(calendar_date(ice.ice_on_h), "8 Dec");
  EXPECT_NEAR(ice.freezing_heat_kwh, 600.0, 1e-9);
  EXPECT_NEAR(ice.melting_heat_kwh, 360.0, 1e-9);
  // Extraction while the pond had ice: hours 101 to 1000 of the first period.
  EXPECT_NEAR(ice.coil_extraction_with_ice_kwh, 400 * 1.0 + 500 * 0.2, 1e-9);
}

// Ice-off is the end of the last ice that lasts a day before mid-year: a
// skim on a cold night after the break-up (an hour, or 23 h) does not count,
// one of a day does; a cover the run begins with counts however short.
TEST(IceSeason, IceOffIgnoresSkimsShorterThanADay) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> periods;  // hours from, to (ice in the steps ending after `from`, up to `to`)
    double ice_off_h;
  } cases[] = {
      {"the break-up alone", {{100, 1700}}, 1700.0},
      {"an hour's skim a week later", {{100, 1700}, {1868, 1869}}, 1700.0},
      {"a 23 h skim", {{100, 1700}, {1868, 1891}}, 1700.0},
      {"a day's ice", {{100, 1700}, {1868, 1892}}, 1892.0},
      {"the run begins under ice that melts within hours", {{0, 5}}, 5.0},
      {"only skims", {{1000, 1010}, {1500, 1501}}, -1.0},
  };
  for (const Case& c : cases) {
    IceSeason ice;
    for (int k = 1; k <= 8760; ++k) {
      bool frozen = false;
      for (const auto& [from, to] : c.periods) frozen = frozen || (k > from && k <= to);
      ice.add(k, 1.0, frozen ? 0.01 : 0.0, 0.0, 0.0);
    }
    ice.finish();
    if (c.ice_off_h < 0.0) {
      EXPECT_LT(ice.ice_off_h, 0.0) << c.what;
    } else {
      EXPECT_EQ(ice.ice_off_h, c.ice_off_h) << c.what;
    }
  }
}

// A pond that never freezes has no dates; one that keeps its ice all the way
// through the middle of the year has neither a break-up nor a freeze-up.
TEST(IceSeason, NoneWithoutAnOpeningOrAFreezeUp) {
  IceSeason open, frozen;
  for (int k = 1; k <= 8760; ++k) {
    open.add(k, 1.0, 0.0, 0.0, -500.0);
    frozen.add(k, 1.0, 0.4, 0.0, -500.0);
  }
  open.finish();
  frozen.finish();
  EXPECT_LT(open.ice_on_h, 0.0);
  EXPECT_LT(open.ice_off_h, 0.0);
  EXPECT_EQ(open.ice_periods, 0);
  EXPECT_DOUBLE_EQ(open.coil_extraction_with_ice_kwh, 0.0);
  EXPECT_LT(frozen.ice_on_h, 0.0);
  EXPECT_LT(frozen.ice_off_h, 0.0);
  EXPECT_EQ(frozen.ice_periods, 1);
  EXPECT_DOUBLE_EQ(frozen.ice_cover_h, 8760.0);
}

}  // namespace
}  // namespace pond::sim::testing
