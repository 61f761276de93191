// Mode 3 with snow, through the unit's outputs: a Minneapolis winter with the
// snowfall of m3test::snowfall_mm_h (snow on the ice, snow on open water,
// snow melting in spring), and the profile outputs of a stratified summer.
//
// The frozen part of the pond, its ice and its snow, holds the latent
// enthalpy -L_f (rho_i h A + m_snow A). Over each step it changes by what
// freezing, melting and the snowfall bring: with output 13 (the latent heat
// released by freezing less that taken by melting snow and ice) and output 24
// (the snowfall's heat, -L_f times its mass flow),
//   dH_frozen = dt (output 24 - output 13),
// snow ice (snow turned to ice) leaving it unchanged. The ice and the snow's
// water come from the unit's latest storage values (component/mode_3.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "column/relations.h"
#include "mode3_run.h"
#include "properties/ice_properties.h"

namespace {

using m3test::out;

TEST(Mode3Snow, AWinterOfSnowPinsTheLatentHeatOutput) {
  m3test::RunSetup setup;
  setup.weather = &m3test::minneapolis();
  setup.start_h = 0.0;
  setup.hours = 24.0 * 120;  // January to April: snow on ice, then the spring melt
  setup.keep_values = true;
  const m3test::Run run = m3test::run(setup);
  const std::size_t n = static_cast<std::size_t>(run.column.layer_count);
  const double area = run.column.area_m2, dt = 3600.0 * run.step_h, lf = pond::LATENT_HEAT_OF_FUSION;
  auto frozen_j = [&](const std::vector<double>& v) {
    return -lf * area * (pond::ICE_DENSITY * v[n] + 1000.0 * v[n + 1]);
  };
  double before = frozen_j(std::vector<double>(n + 14, 0.0));  // the start: no ice, no snow
  double melt_steps = 0.0, snow_on_water_kwh = 0.0, melted_kwh = 0.0, max_snow = 0.0;
  for (std::size_t k = 0; k < run.outputs.size(); ++k) {
    const std::vector<double>& o = run.outputs[k];
    const std::vector<double>& v = run.values[k];
    const double after = frozen_j(v);
    const double expected = dt * (o[out(24)] - o[out(13)]);
    const double scale = dt * (std::fabs(o[out(24)]) + std::fabs(o[out(13)])) + 1e-12 * std::fabs(after);
    ASSERT_NEAR(after - before, expected, 1e-9 * scale + 1e-3) << "step " << k + 1;
    const double snow_before = k > 0 ? run.values[k - 1][n + 1] : 0.0;
    if (v[n + 1] < snow_before && run.inputs[k][m3test::in(10)] == 0.0) {
      ++melt_steps;
      EXPECT_LT(o[out(13)], 0.0) << "step " << k + 1 << ": snow melting takes latent heat";
      melted_kwh += 1000.0 * (snow_before - v[n + 1]) * area * lf / 3.6e6;
    }
    if (v[n] == 0.0 && o[out(24)] < 0.0) snow_on_water_kwh -= dt * o[out(24)] / 3.6e6;
    max_snow = std::max(max_snow, o[out(22)]);
    before = after;
  }
  std::printf("  %g steps of snow melting (%.1f kWh), %.2f kWh of snow into open water, snow %.3f m at most\n",
              melt_steps, melted_kwh, snow_on_water_kwh, max_snow);
  // The winter exercised what the identity is about.
  EXPECT_GT(melt_steps, 10.0);
  EXPECT_GT(max_snow, 0.02);
}

// The profile outputs 26 to 36 run from the top of the liquid (0 %, output
// 20's water) to its bottom (100 %, output 21's) at tenths of its depth:
// in a stratified summer step they fall from the top down.
TEST(Mode3Snow, TheProfileOutputsRunFromTheTopDown) {
  m3test::RunSetup setup;
  setup.start_h = 24.0 * 150;
  setup.hours = 24.0 * 30;
  setup.loop.flow_kg_h = 0.0;
  const m3test::Run run = m3test::run(setup);
  int stratified = 0;
  for (const std::vector<double>& o : run.outputs) {
    if (!(o[out(20)] - o[out(21)] > 1.0)) continue;
    ++stratified;
    EXPECT_EQ(o[out(26)], o[out(20)]);
    EXPECT_EQ(o[out(36)], o[out(21)]);
    for (int k = 26; k < 36; ++k) EXPECT_GE(o[out(k)] + 1e-9, o[out(k + 1)]) << "output " << k;
  }
  EXPECT_GT(stratified, 24);
}

}  // namespace
