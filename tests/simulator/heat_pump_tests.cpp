// The heat pump between the building and the loop: COP tables, their errors,
// the loop load they give, and the loop closed round a COP that moves with
// the coil outlet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "loop/building.h"
#include "simulator/csv_table.h"
#include "loop/heat_pump.h"
#include "simulator/loop.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

TEST(CopTable, InterpolatesLinearlyAndHoldsTheEndRowsBeyondTheTable) {
  const CopTable t{{-5.0, 0.0, 10.0}, {2.5, 3.0, 4.0}};
  struct Case {
    double eft_c, cop;
  };
  for (const Case& c : {Case{-5.0, 2.5}, Case{-2.5, 2.75}, Case{0.0, 3.0}, Case{7.5, 3.75},
                        Case{10.0, 4.0}, Case{-40.0, 2.5}, Case{60.0, 4.0}})
    EXPECT_DOUBLE_EQ(cop_at(t, c.eft_c), c.cop) << "EFT " << c.eft_c;
  // One row is a constant COP.
  const CopTable one{{5.0}, {3.5}};
  for (double eft_c : {-20.0, 5.0, 30.0}) EXPECT_EQ(cop_at(one, eft_c), 3.5);
}

TEST(CopTable, UnusableTablesAreNamedByTheirRow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    CopTable table;
    double minimum_cop;
    const char* message;
  };
  const Case cases[] = {
      {{{}, {}}, 1.0, "has no rows"},
      {{{0.0, 5.0}, {3.0}}, 1.0, "has 2 EFT values but 1 COP values"},
      {{{0.0, 5.0, 5.0}, {3.0, 3.2, 3.4}}, 1.0, "row 3: the EFT must increase"},
      {{{0.0, -5.0}, {3.0, 3.2}}, 1.0, "row 2: the EFT must increase"},
      {{{0.0, 5.0}, {3.0, 0.0}}, 0.0, "row 2 (EFT 5 degC): the COP must be > 0, but is 0"},
      {{{0.0, 5.0}, {-1.0, 3.0}}, 0.0, "row 1 (EFT 0 degC): the COP must be > 0"},
      {{{0.0, 5.0}, {0.8, 3.0}}, 1.0, "row 1 (EFT 0 degC): the COP must be >= 1, but is 0.8"},
      {{{0.0, nan}, {3.0, 3.0}}, 1.0, "row 2: the EFT must be a finite number"},
  };
  for (const Case& c : cases)
    EXPECT_NE(cop_table_problem(c.table, c.minimum_cop).find(c.message), std::string::npos)
        << cop_table_problem(c.table, c.minimum_cop);
  EXPECT_EQ(cop_table_problem(default_heating_cop_table(), 1.0), "");
  EXPECT_EQ(cop_table_problem(default_cooling_cop_table(), 0.0), "");
}

TEST(CopTable, DefaultTablesGiveTheDocumentedRatingPointFigures) {
  // heat_pump.h: COP_h = 3.2 at EFT 0 degC, COP_c = 4.9 at EFT 25 degC.
  EXPECT_NEAR(cop_at(default_heating_cop_table(), 0.0), 3.18, 0.01);
  EXPECT_NEAR(cop_at(default_cooling_cop_table(), 25.0), 4.91, 0.01);
  // A warmer source helps in heating and hurts in cooling.
  EXPECT_GT(cop_at(default_heating_cop_table(), 10.0), cop_at(default_heating_cop_table(), 0.0));
  EXPECT_LT(cop_at(default_cooling_cop_table(), 35.0), cop_at(default_cooling_cop_table(), 25.0));
}

TEST(HeatPump, LoopLoadIsTheDemandWithTheCompressorWorkOnTheSideOfTheSink) {
  // Heating 9 kW at COP 3: 6 kW from the loop. Cooling 8 kW at COP 4: 10 kW into it.
  EXPECT_DOUBLE_EQ(loop_load_from_demand_w(-9000.0, 3.0), -6000.0);
  EXPECT_DOUBLE_EQ(loop_load_from_demand_w(8000.0, 4.0), 10000.0);
  EXPECT_EQ(loop_load_from_demand_w(0.0, 4.0), 0.0);
  HeatPumpSettings hp;
  hp.heating = {{0.0, 10.0}, {3.0, 5.0}};
  hp.cooling = {{20.0, 30.0}, {6.0, 4.0}};
  EXPECT_DOUBLE_EQ(heat_pump_loop_load_w(hp, -8000.0, 5.0), -8000.0 * (1.0 - 1.0 / 4.0));
  EXPECT_DOUBLE_EQ(heat_pump_loop_load_w(hp, 5000.0, 25.0), 5000.0 * (1.0 + 1.0 / 5.0));
}

TEST(HeatPump, LoopClosesOnTheCopAtTheConvergedOutlet) {
  // A stand-in pond at 8 degC, a coil taking 60 % of the inlet's difference,
  // heating 10 kW with COP = 2 + 0.1 EFT: at the fixed point the heat carried
  // round the loop is the demand less the work at the COP of the final outlet.
  FakeCoilUnit unit(8.0, 0.6);
  const LiquidHeatCapacity water(Liquid::water, 0.0, 1);
  LoopCloser loop(1e-9, 100, water);
  HeatPumpSettings hp;
  hp.heating = {{-10.0, 30.0}, {1.0, 5.0}};
  const double demand_w = -10000.0;
  UnitInputs in{};
  in[Input::MASS_FLOW_RATE] = 1800.0;
  UnitOutputs out{};
  const LoopStep step = loop.close(
      unit, 1, LoadAtOutlet([&](double eft) { return heat_pump_loop_load_w(hp, demand_w, eft); }),
      8.0, in, out);
  ASSERT_TRUE(step.converged);
  const double eft_c = out[Output::OUTLET_TEMPERATURE];
  const double cop = 2.0 + 0.1 * eft_c;
  const double m_cp = 1800.0 / 3600.0 * water.at(eft_c);
  EXPECT_NEAR(m_cp * (in[Input::INLET_TEMPERATURE] - eft_c), demand_w * (1.0 - 1.0 / cop), 1e-5);
  EXPECT_NEAR(step.load_w, demand_w * (1.0 - 1.0 / cop), 1e-5);
}

// With a capacity table the heat pump meets the demand up to its capacity at
// the EFT (interpolated as a COP is), and the loop's load is that of the part
// it meets; without one, all of it. Unusable tables are named by their row.
TEST(HeatPump, DemandBeyondTheCapacityAtTheEftIsLeftToBackup) {
  HeatPumpSettings hp;
  hp.heating_capacity = CapacityTable{{-5.0, 5.0}, {4000.0, 6000.0}};
  struct Case {
    double demand_w, eft_c, served_w;
  } cases[] = {{-8000.0, 0.0, -5000.0},  {-3000.0, 0.0, -3000.0}, {-8000.0, -20.0, -4000.0},
               {-8000.0, 30.0, -6000.0}, {2500.0, 20.0, 2500.0},  {0.0, 0.0, 0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(heat_pump_served_w(hp, c.demand_w, c.eft_c), c.served_w) << c.demand_w << " W at " << c.eft_c;
    const double cop = cop_at(c.served_w > 0.0 ? hp.cooling : hp.heating, c.eft_c);
    EXPECT_DOUBLE_EQ(heat_pump_loop_load_w(hp, c.demand_w, c.eft_c), loop_load_from_demand_w(c.served_w, cop));
  }
  hp.cooling_capacity = CapacityTable{{25.0}, {1500.0}};
  EXPECT_EQ(heat_pump_served_w(hp, 2500.0, 20.0), 1500.0);
  const HeatPumpSettings unlimited;
  EXPECT_EQ(heat_pump_served_w(unlimited, -1e9, 0.0), -1e9);

  struct Bad {
    CapacityTable table;
    const char* message;
  } bad[] = {{{{}, {}}, "has no rows"},
             {{{0.0, 5.0}, {3000.0}}, "has 2 EFT values but 1 capacities"},
             {{{0.0, 5.0}, {3000.0, -1.0}}, "row 2 (EFT 5 degC): the capacity must be >= 0 W, but is -1"},
             {{{5.0, 5.0}, {3000.0, 3000.0}}, "row 2: the EFT must increase from row to row"}};
  for (const Bad& b : bad)
    EXPECT_NE(capacity_table_problem(b.table).find(b.message), std::string::npos) << capacity_table_problem(b.table);
  EXPECT_EQ(capacity_table_problem(*hp.heating_capacity), "");
}

using HeatPumpRun = ScratchFolder;

// A heat pump of 3 kW (at every EFT) under a building that asks up to some
// 5 kW on the three days: the demand beyond 3 kW is backup, counted in kWh
// and hours in the summary and not drawn from the pond (the loop's load stays
// that of 3 kW at most), and the compressor works for the 3 kW alone.
TEST_F(HeatPumpRun, DemandBeyondTheCapacityIsBackupNotThePonds) {
  std::string text = edited(base_text(), "heating_cop = 4.0\ncooling_cop = 5.0\n", "");
  text = edited(text, "[output]",
                "[loop.heat_pump]\nheating_cop = { eft_c = [0, 10], cop = [2.0, 4.0] }\n"
                "heating_capacity = { eft_c = [0], capacity_w = [3000] }\n\n[output]");
  const Description d = parse(text);
  FakeCoilUnit unit(6.0, 0.6);
  const RunOutcome outcome = run_simulation(d, unit, RunOptions{false, {}});
  const Summary& s = outcome.summary;
  ASSERT_TRUE(s.heat_pump_capacity);
  const CsvTable t = CsvTable::read(outcome.results, {{"outlet_temperature", ""}, {"air_temperature", ""},
                                                      {"load_w", ""}});
  double backup_kwh = 0.0, backup_h = 0.0, work_kwh = 0.0, peak_w = 0.0;
  for (std::size_t i = 0; i < t.row_count(); ++i) {
    const double demand_w = building_demand_w(d.loop.building, t.column(1)[i]);
    const double served_w = std::max(demand_w, -3000.0);
    if (demand_w < -3000.0) {
      backup_kwh += (-3000.0 - demand_w) / 1000.0;
      backup_h += 1.0;
      peak_w = std::max(peak_w, -3000.0 - demand_w);
    }
    EXPECT_GE(t.column(2)[i], -3000.0) << "row " << i << ": the pond sees no more than the heat pump's 3 kW";
    if (served_w < 0.0) work_kwh += -served_w / (2.0 + 0.2 * t.column(0)[i]) / 1000.0;
  }
  ASSERT_GT(backup_h, 10.0);
  ASSERT_LT(backup_h, 72.0);
  EXPECT_EQ(s.backup_heating_h, backup_h);
  EXPECT_NEAR(s.backup_heating_kwh, backup_kwh, 1e-9 * backup_kwh);
  EXPECT_NEAR(s.peak_backup_heating_w, peak_w, 1e-9 * peak_w);
  EXPECT_EQ(s.backup_cooling_kwh, 0.0);
  EXPECT_NEAR(s.compressor_energy_kwh, work_kwh, 1e-3 * work_kwh);
  EXPECT_EQ(s.to_json().at("heat_pump").at("backup_heating_h"), backup_h);
  EXPECT_NE(s.to_text().find("backup beyond the heat pump's capacity"), std::string::npos);
}

TEST_F(HeatPumpRun, SummaryCountsTheHoursOutsideTheRangeAndTheCompressorWork) {
  // Three days of heating on a stand-in pond held at 6 degC; the heat pump's
  // EFT range starts at 5.5 degC, which the colder hours' outlets fall below.
  std::string text = edited(base_text(), "heating_cop = 4.0\ncooling_cop = 5.0\n", "");
  text = edited(text, "[output]",
                "[loop.heat_pump]\nheating_cop = { eft_c = [0, 10], cop = [2.0, 4.0] }\n"
                "eft_min_c = 5.5\n\n[output]");
  const Description d = parse(text);
  FakeCoilUnit unit(6.0, 0.6);
  const RunOutcome outcome = run_simulation(d, unit, RunOptions{false, {}});
  const Summary& s = outcome.summary;
  ASSERT_TRUE(s.heat_pump);

  const CsvTable t = CsvTable::read(outcome.results, {{"outlet_temperature", ""},
                                                      {"air_temperature", ""},
                                                      {"load_w", ""}});
  double below_h = 0.0, heating_kwh = 0.0, work_kwh = 0.0;
  for (std::size_t i = 0; i < t.row_count(); ++i) {
    const double eft_c = t.column(0)[i];
    if (eft_c < 5.5) below_h += 1.0;
    const double demand_w = building_demand_w(d.loop.building, t.column(1)[i]);
    heating_kwh -= demand_w / 1000.0;
    // The loop's load is the demand less the work at the COP of the step's EFT
    // (to within the loop's tolerance).
    if (demand_w < 0.0) {
      const double cop = 2.0 + 0.2 * eft_c;
      EXPECT_NEAR(t.column(2)[i], demand_w * (1.0 - 1.0 / cop), 2.0) << "row " << i;
      work_kwh += -demand_w / cop / 1000.0;
    }
  }
  ASSERT_GT(below_h, 0.0);
  ASSERT_LT(below_h, 72.0);
  EXPECT_EQ(s.eft_below_min_h, below_h);
  EXPECT_EQ(s.eft_above_max_h, 0.0);
  EXPECT_NEAR(s.heating_demand_kwh, heating_kwh, 1e-9 * heating_kwh);
  EXPECT_NEAR(s.compressor_energy_kwh, work_kwh, 1e-3 * work_kwh);
  EXPECT_EQ(s.to_json().at("eft_below_range_h"), below_h);
  const std::vector<std::string> w = s.warnings();
  EXPECT_TRUE(std::any_of(w.begin(), w.end(), [](const std::string& x) {
    return x.find("outside the range of [loop.heat_pump] of 5.5 to 40 degC") != std::string::npos;
  }));
}

}  // namespace
}  // namespace pond::sim::testing
