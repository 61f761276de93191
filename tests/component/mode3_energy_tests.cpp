// Mode 3's energy balance over a whole bundled year, as a TRNSYS user checks
// it from the outputs: the pond's enthalpy (output 18) changes each step by
// the step times the sum of the flows into the pond (outputs 4 / 3.6, 8, 9,
// 14 to 17 and 24), and the ground's (output 25) by the flow across its deep
// boundary less the flow it gives the pond (output 9).
//
// The deep boundary's flow is no output. It is the conduction from the
// groundwater temperature (parameter 18) at the boundary across half the
// deepest ground cell, k A (T_gw - T_deep) / (d / 2), at the step's end (the
// column is implicit in time); the test makes it from the deepest cell's
// temperature in the latest storage slots and the cells' thicknesses of
// column/relations.h (ground_cells), so that the ground's balance is checked
// to rounding like the pond's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "column/relations.h"
#include "component/modes/layered_pond.h"
#include "mode3_run.h"

namespace {

using m3test::out;

// The flows into the pond (water, ice and snow) of a step, W, and their
// throughput (the sum of their sizes).
struct Flows {
  double sum = 0.0;
  double throughput = 0.0;
};
Flows pond_flows(const std::vector<double>& o) {
  const double flows[] = {o[out(4)] / 3.6, o[out(8)],  o[out(9)],  o[out(14)], o[out(15)],
                          o[out(16)],      o[out(17)], o[out(24)]};
  Flows f;
  for (double w : flows) {
    f.sum += w;
    f.throughput += std::fabs(w);
  }
  return f;
}

// The flow into the ground across its deep boundary at the end of a step, W,
// from the column's latest values.
double deep_flow_w(const pond::column::ColumnConfig& c, const std::vector<double>& values) {
  const std::vector<double> cells = pond::column::ground_cells(c.ground_depth_m, c.ground_cell_count);
  const double t_deep = values.back();
  return c.area_m2 * c.ground_conductivity_w_mk / (cells.back() / 2.0) * (c.groundwater_temperature_c - t_deep);
}

struct Case {
  const char* name;
  bool flow;
};
// Named in the test list by its name.
std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

class YearEnergy : public ::testing::TestWithParam<Case> {};

// Per step and per year to 1e-9 of the throughput (the sum of the flows'
// sizes), with the heat pump's flow through the cold hours (and no flow in the
// warm ones) or no flow at all; the year has ice, snow on it and open water.
TEST_P(YearEnergy, ChicagoYearClosesPerStepAndPerYear) {
  m3test::RunSetup setup;
  setup.keep_values = true;
  if (!GetParam().flow) setup.loop.flow_kg_h = 0.0;
  const m3test::Run run = m3test::run(setup);
  const double dt = 3600.0 * run.step_h;

  double h_before = run.start_outputs[out(18)];
  double g_before = run.start_outputs[out(25)];
  double year_in = 0.0, year_throughput = 0.0, ground_in = 0.0, ground_throughput = 0.0;
  double worst_pond = 0.0, worst_ground = 0.0, coil_kwh = 0.0, snowfall_kwh = 0.0, max_snow = 0.0, max_ice = 0.0;
  for (std::size_t k = 0; k < run.outputs.size(); ++k) {
    const std::vector<double>& o = run.outputs[k];
    const Flows f = pond_flows(o);
    const double dh = o[out(18)] - h_before;
    ASSERT_LE(std::fabs(dh - dt * f.sum), 1e-9 * dt * f.throughput) << "pond, step " << k + 1;
    worst_pond = std::max(worst_pond, std::fabs(dh - dt * f.sum) / (dt * f.throughput));

    const double deep = deep_flow_w(run.column, run.values[k]);
    const double dg = o[out(25)] - g_before;
    // The ground's flows can be a few watts, their step's heat below the
    // rounding of its enthalpy (some 1e11 J, to 1e-5 J): that rounding is
    // allowed beside 1e-9 of the throughput.
    const double ground_through = std::fabs(deep) + std::fabs(o[out(9)]);
    ASSERT_LE(std::fabs(dg - dt * (deep - o[out(9)])), 1e-9 * dt * ground_through + 1e-15 * std::fabs(o[out(25)]))
        << "ground, step " << k + 1;
    worst_ground = std::max(worst_ground, std::fabs(dg - dt * (deep - o[out(9)])) / (dt * ground_through));

    year_in += dt * f.sum;
    year_throughput += dt * f.throughput;
    ground_in += dt * (deep - o[out(9)]);
    ground_throughput += dt * ground_through;
    coil_kwh += dt * o[out(4)] / 3.6 / 3.6e6;
    snowfall_kwh += dt * o[out(24)] / 3.6e6;
    max_snow = std::max(max_snow, o[out(22)]);
    max_ice = std::max(max_ice, o[out(11)]);
    h_before = o[out(18)];
    g_before = o[out(25)];
  }
  const double year_error = run.outputs.back()[out(18)] - run.start_outputs[out(18)] - year_in;
  const double ground_error = run.outputs.back()[out(25)] - run.start_outputs[out(25)] - ground_in;
  std::printf("  %s: worst step %.2g (pond), %.2g (ground) of the throughput; year %.2g, %.2g;\n"
              "  coil %.1f kWh, snowfall %.1f kWh, snow %.3f m, ice %.3f m at most\n",
              GetParam().name, worst_pond, worst_ground, std::fabs(year_error) / year_throughput,
              std::fabs(ground_error) / ground_throughput, coil_kwh, snowfall_kwh, max_snow, max_ice);
  EXPECT_LE(std::fabs(year_error), 1e-9 * year_throughput);
  EXPECT_LE(std::fabs(ground_error), 1e-9 * ground_throughput);

  // The year exercised what the balance is about: ice, snow on it, the
  // snowfall's latent heat, and the coil when it runs.
  EXPECT_GT(max_ice, 0.05);
  EXPECT_GT(max_snow, 0.01);
  EXPECT_LT(snowfall_kwh, -1.0);
  if (GetParam().flow) {
    EXPECT_LT(coil_kwh, -1000.0);
  } else {
    EXPECT_EQ(coil_kwh, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, YearEnergy,
                         ::testing::Values(Case{"heat pump", true}, Case{"no flow", false}),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.flow ? "HeatPump" : "NoFlow"; });

}  // namespace
