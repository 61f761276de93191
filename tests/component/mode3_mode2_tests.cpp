// Mode 3 with one layer, no snow and a ground of almost no heat capacity is
// mode 2's well-mixed pond over a ground on its steady state: on the same
// inputs (a Chicago winter, Oct 1 to Apr 30, from 12 degC) both give the same
// water and the same ice within stated bounds.
//
// What differs by construction, and how the comparison deals with it:
// - The ground. Mode 2 conducts across the soil from the pond bottom to the
//   water table (parameter 21 less parameter 6, 1.5 m here) and adds an edge
//   loss along the perimeter, to a fixed temperature; mode 3 conducts through
//   10 m of ground cells to the groundwater temperature at its deep boundary.
//   For the same parameter 16 (1.5 W/(m K)) mode 2's conductance is 1.34
//   W/(m2 K), nine times mode 3's steady 0.15 W/(m2 K), and the winter's
//   water differs by up to some 2 K, the ice by 0.1 m. The comparison gives mode
//   2 the conductivity that makes its conductance mode 3's (parameter 16 =
//   0.15 / (0.999 / 1.5 + 1.37 x 100 / 600) = 0.1677 W/(m K)). Under the ice
//   mode 3 adds the still water's half layer (0.28 m at most) to the path
//   into the ground: over the winter 6 % less heat from the ground.
// - The step. Mode 2 integrates its linearised balance exactly over the step
//   and gives the step's mean as output 1; mode 3's step is implicit (every
//   flow at the step's end) and its output 1 is the water at the step's end.
//   Output 1 of the two thus differs by the water's change over half a step
//   (up to 0.17 K on sunny open-water hours); the comparison takes the water
//   at each step's end, from the storage slots of both.
// - The wind. Mode 3 lets the wind stir the water under ice thinner than a
//   few centimetres; mode 2 stops its exchange with the air at any ice. Both
//   run in still air (free convection alone at the surface).
// - The ice's optics. Mode 2's ice has one albedo (parameter 24) and one
//   extinction (parameter 25); mode 3's clear ice reflects less where its top
//   melts and passes the sun in two bands, the near infrared's extinction
//   fixed. Both run with clear ice as dark as melting ice (0.10) and with the
//   visible band's extinction that of the near infrared (20 1/m), where mode
//   3's clear ice is mode 2's.
// Bounds: the water at the steps' ends within 0.25 K, a twentieth of the
// 0 to 4 degC that the water spans under the ice (measured: 0.05 K on open
// water, 0.12 K under the ice, 0.21 K with the heat pump, whose heat follows
// the water it meets); the ice within 1 cm and its days within one, the bounds
// that hourly and 6-minute steps of mode 3 meet; the winter's heat from the
// coil within 3 % and from the ground within 10 % (the still water's layer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "mode3_run.h"

namespace {

using m3test::out;

struct Case {
  const char* name;
  bool flow;
};
// Named in the test list by its name.
std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

class Mode3AsMode2 : public ::testing::TestWithParam<Case> {};

TEST_P(Mode3AsMode2, OneLayerWithoutSnowOverASteadyGroundIsModeTwo) {
  m3test::RunSetup two;
  two.parameters = m3test::bundled_pond_mode2();
  two.parameters[1] = 12.0;
  two.parameters[15] = 0.15 / (0.999 / 1.5 + 1.37 * 100.0 / 600.0);
  two.parameters[23] = 0.10;  // parameter 24, the ice's albedo: that of melting clear ice in mode 3
  two.parameters[24] = 20.0;  // parameter 25, the ice's extinction: that of mode 3's near infrared
  two.start_h = 6552.0;  // Oct 1
  two.hours = 24.0 * 212;
  two.loop.snow = false;
  // Still air: mode 3's wind stirs the water through thin ice (which mode 2
  // does not), so the comparison leaves the wind out of both.
  two.wind_factor = 0.0;
  if (!GetParam().flow) two.loop.flow_kg_h = 0.0;
  two.keep_values = true;
  const m3test::Run r2 = m3test::run(two);

  m3test::RunSetup three = two;
  three.parameters = m3test::bundled_pond_mode3();
  three.parameters[1] = 12.0;
  three.parameters[23] = two.parameters[23];
  three.parameters[24] = two.parameters[24];
  three.parameters[26] = 1.0;  // J/(m3 K): the 10 m of ground settle within seconds
  three.parameters[27] = 1.0;  // one layer
  three.given_inputs = &r2.inputs;
  const m3test::Run r3 = m3test::run(three);
  ASSERT_EQ(r3.values.front().size(), 1u + 4 + 10);  // one layer, ice, snow, white ice, ground

  double open_max = 0.0, ice_max = 0.0, ice_diff = 0.0, days2 = 0.0, days3 = 0.0, thick2 = 0.0, thick3 = 0.0;
  double coil2 = 0.0, coil3 = 0.0, ground2 = 0.0, ground3 = 0.0;
  for (std::size_t k = 0; k < r2.outputs.size(); ++k) {
    const std::vector<double>& a = r2.outputs[k];
    const std::vector<double>& b = r3.outputs[k];
    EXPECT_EQ(b[out(1)], r3.values[k][0]) << "mode 3's output 1 is the water at the step's end, step " << k + 1;
    EXPECT_EQ(b[out(22)], 0.0);
    const double water = std::fabs(r2.values[k][0] - r3.values[k][0]);
    double& worst = (a[out(11)] > 0.0 || b[out(11)] > 0.0) ? ice_max : open_max;
    worst = std::max(worst, water);
    ice_diff = std::max(ice_diff, std::fabs(a[out(11)] - b[out(11)]));
    days2 += a[out(11)] > 0.0 ? r2.step_h / 24.0 : 0.0;
    days3 += b[out(11)] > 0.0 ? r3.step_h / 24.0 : 0.0;
    thick2 = std::max(thick2, a[out(11)]);
    thick3 = std::max(thick3, b[out(11)]);
    coil2 += a[out(4)] / 3.6 * r2.step_h / 1000.0;
    coil3 += b[out(4)] / 3.6 * r3.step_h / 1000.0;
    ground2 += a[out(9)] * r2.step_h / 1000.0;
    ground3 += b[out(9)] * r3.step_h / 1000.0;
  }
  std::printf("  %s: the water at the steps' ends within %.3f K on open water, %.3f K under the ice;\n"
              "  the ice within %.4f m (%.4f and %.4f m at most, %.2f and %.2f days), coil %.0f and %.0f kWh,\n"
              "  ground %.0f and %.0f kWh (mode 2, mode 3)\n",
              GetParam().name, open_max, ice_max, ice_diff, thick2, thick3, days2, days3, coil2, coil3, ground2,
              ground3);
  ASSERT_GT(days2, 60.0);  // a winter with ice to compare
  EXPECT_LT(std::max(open_max, ice_max), 0.25);
  EXPECT_LT(ice_diff, 0.01);
  EXPECT_NEAR(days3, days2, 1.0);
  if (GetParam().flow) {
    EXPECT_NEAR(coil3, coil2, 0.03 * std::fabs(coil2));
  }
  EXPECT_NEAR(ground3, ground2, 0.1 * std::fabs(ground2));
}

INSTANTIATE_TEST_SUITE_P(ChicagoWinter, Mode3AsMode2,
                         ::testing::Values(Case{"no flow", false}, Case{"heat pump", true}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.flow ? "HeatPump" : "NoFlow");
                         });

}  // namespace
