// The layered pond's step (column/column.h): its physics against closed forms
// (diffusion, Stefan's problem with snow), the behaviours that make it a
// layered pond (overturn, freeze-over with 4 degC water below, snow, the coil
// at its height, the ground), and its energy balance, step by step and over
// a synthetic year at hourly and 6-minute steps. Every step taken here is
// checked for closure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "column/column.h"
#include "column/relations.h"
#include "properties/fluid_properties.h"
#include "properties/ice_properties.h"
#include "properties/psychrometrics.h"

namespace {

using namespace pond::column;
constexpr double PI = 3.141592653589793;

// The step's energy balance: H(end) - H(start) = seconds x sum of the flows,
// for the column and for the ground, relative to what crossed the column's
// boundary in the step (the sizes of the flows, the coil's two terms
// G T_in and G T_coil apart) plus 1e-3 of the enthalpies: below 1e-10 of
// it, the residual is within 1e-10 of the throughput or 1e-13 of the
// enthalpies (their sums' rounding, where little crosses the boundary).
double closure_residual(const StepResult& r, const StepForcing& forcing, double seconds) {
  const ColumnFluxes& f = r.flux;
  const double g = forcing.coil.conductance_w_k;
  const double throughput =
      seconds * (std::fabs(f.coil) + g * (std::fabs(forcing.coil.inlet_c) + std::fabs(r.water_at_coil_c)) +
                 std::fabs(f.solar_water) + std::fabs(f.solar_ice) + std::fabs(f.solar_snow) + std::fabs(f.sky) +
                 std::fabs(f.convection) + std::fabs(f.evaporation) + std::fabs(f.ground) +
                 std::fabs(f.groundwater) + std::fabs(f.snowfall) + std::fabs(f.held_surface) +
                 std::fabs(r.ground_deep_w)) +
      1e-3 * (std::fabs(r.enthalpy_end_j) + std::fabs(r.ground_enthalpy_end_j));
  const double column = (r.enthalpy_end_j - r.enthalpy_start_j) - seconds * f.sum();
  const double ground = (r.ground_enthalpy_end_j - r.ground_enthalpy_start_j) - seconds * (r.ground_deep_w - f.ground);
  return std::max(std::fabs(column), std::fabs(ground)) / throughput;
}

// A column stepped as the component steps it, every step checked.
struct Pond {
  ColumnConfig config;
  ColumnState state;
  StepResult last;
  double worst_residual = 0.0;

  Pond(const ColumnConfig& c, double water_c) : config(c), state(initial_state(c, water_c)) {}
  const StepResult& run(const StepForcing& f, double seconds, int steps = 1) {
    for (int k = 0; k < steps; ++k) {
      last = step(config, state, f, seconds);
      const double residual = closure_residual(last, f, seconds);
      worst_residual = std::max(worst_residual, residual);
      EXPECT_LT(residual, 1e-10) << "energy balance of a step";
      state = last.end;
    }
    return last;
  }
};

// Still, cloudless, neither warm nor cold: the surface exchanges little.
StepForcing still_air(double air_c) {
  StepForcing f;
  f.air_c = air_c;
  f.sky_c = air_c;
  f.humidity_ratio = pond::psychrometrics::saturation_humidity_ratio(air_c, 101325.0);
  f.wind_m_s = 0.0;
  return f;
}

ColumnConfig insulated(int layers, double depth_m) {
  ColumnConfig c;
  c.layer_count = layers;
  c.depth_m = depth_m;
  c.ground_conductivity_w_mk = 0.0;
  return c;
}

// ------------------------------------------------------------------ diffusion

// A deep column at 10 degC whose surface is held at 11 degC from t = 0, no
// wind: molecular conduction alone, T = 10 + erfc(z / (2 sqrt(kappa t))) with
// kappa = k(10.5 degC) / (rho c)(4 degC) = 0.581187 / 4.20486e6 = 1.38218e-7 m2/s.
// After 10 days sqrt(4 kappa t) = 0.692 m; 100 layers of 0.05 m over 5 m.
// The layers' means against the point values at their middles, with
// backward Euler's first-order error in time: within 1.5e-3 K of the 1 K
// step hourly (measured 1.0e-3), 1e-3 K at 6 minutes (5.4e-4).
TEST(ColumnStep, DiffusionMatchesTheClosedForm) {
  for (const auto& [seconds, tolerance] : {std::pair{3600.0, 1.5e-3}, std::pair{360.0, 1e-3}}) {
    ColumnConfig c = insulated(100, 5.0);
    c.background_mixing = false;
    Pond pond(c, 10.0);
    StepForcing f = still_air(10.0);
    f.held_surface_c = 11.0;
    const double days = 10.0;
    const int steps = static_cast<int>(days * 86400.0 / seconds);
    pond.run(f, seconds, steps);
    const double kappa = pond::WATER_PROPERTIES(10.5).CONDUCTIVITY / reference_heat_capacity();
    const double length = 2.0 * std::sqrt(kappa * days * 86400.0);
    double worst = 0.0;
    for (int i = 0; i < 100; ++i) {
      const double z = (i + 0.5) * 0.05;
      const double expected = 10.0 + std::erfc(z / length);
      worst = std::max(worst, std::fabs(pond.state.water_c[static_cast<std::size_t>(i)] - expected));
    }
    EXPECT_LT(worst, tolerance) << "step " << seconds << " s";
    // The heat that entered (per m2, over rho c), against the closed form's
    // 2 (T_s - T_0) sqrt(kappa t / pi) = 0.38994 m K: within 0.2 % (measured
    // 0.16 % and 0.12 % short).
    double heat = 0.0;
    for (double t : pond.state.water_c) heat += (t - 10.0) * 0.05;
    EXPECT_NEAR(heat, 2.0 * std::sqrt(kappa * days * 86400.0 / PI), 2e-3 * heat) << "step " << seconds << " s";
  }
}

// ------------------------------------------------------------------ mixing

// A summer column, 22 degC over its top metre and 20 degC below, its surface
// held at 22 degC for six hours: the wind's stirring carries the top's heat
// down and deepens the mixed layer, more the more wind there is (the heat
// below the top metre, the sum over its layers of dz (T - 20)).
TEST(ColumnStep, TheMixedLayerDeepensWithTheWind) {
  double heat_before = -1.0, mixed_before = 0.0;
  for (const double wind : {0.0, 2.0, 4.0, 6.0}) {
    SCOPED_TRACE("wind " + std::to_string(wind) + " m/s");
    Pond pond(ColumnConfig{}, 20.0);
    for (std::size_t i = 0; i < 8; ++i) pond.state.water_c[i] = 22.0;
    StepForcing f = still_air(22.0);
    f.held_surface_c = 22.0;
    f.wind_m_s = wind;
    pond.run(f, 3600.0, 6);
    double below = 0.0;
    for (std::size_t i = 8; i < 20; ++i) below += 0.125 * (pond.state.water_c[i] - 20.0);
    std::printf("  wind %.0f m/s: mixed layer %.3f m, %.4f m K below the top metre\n", wind, pond.last.mixed_layer_m,
                below);
    EXPECT_GT(below, heat_before);
    EXPECT_GE(pond.last.mixed_layer_m, mixed_before);
    heat_before = below;
    mixed_before = pond.last.mixed_layer_m;
  }
  EXPECT_GT(mixed_before, 1.0) << "6 m/s mixes below the top metre";
}

// Skim ice (0.4 mm) on water at 3 degC under air at +5 degC and a 3 m/s
// wind: the wind stirs the water under it, which melts it within hours, and
// the open column mixes on; 15 cm of ice, a lasting cover, stays and keeps
// the water below it unstirred.
TEST(ColumnStep, SkimIceLeavesNoLastingCover) {
  for (const double ice : {0.0004, 0.15}) {
    SCOPED_TRACE("ice " + std::to_string(ice) + " m");
    Pond pond(ColumnConfig{}, 3.0);
    pond.state.ice_m = ice;
    pond.state.water_c[0] = 0.5;
    StepForcing f = still_air(5.0);
    f.wind_m_s = 3.0;
    pond.run(f, 3600.0, 24);
    if (ice < THIN_ICE) {
      EXPECT_EQ(pond.state.ice_m, 0.0);
      EXPECT_GT(pond.state.water_c[0], 2.0) << "the top mixed with the water below";
    } else {
      EXPECT_GT(pond.state.ice_m, 0.1);
      EXPECT_LT(pond.state.water_c[0], 2.0) << "still water under a lasting cover";
    }
  }
}

// ------------------------------------------------------------------ overturn

TEST(ColumnStep, UnstableColumnsOverturn) {
  struct Case {
    double top_c, bottom_c;
    const char* why;
  };
  const Case cases[] = {
      {8.0, 12.0, "warm under cold, above 4 degC"},
      {4.0, 1.0, "cold under 4 degC water"},
  };
  for (const Case& k : cases) {
    Pond pond(insulated(10, 2.0), 0.0);
    for (std::size_t i = 0; i < 10; ++i) pond.state.water_c[i] = (i < 5) ? k.top_c : k.bottom_c;
    const double mean = (k.top_c + k.bottom_c) / 2.0;
    const StepResult& r = pond.run(still_air(mean), 600.0);
    const std::vector<double>& t = r.end.water_c;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      EXPECT_LE(pond::WATER_DENSITY(t[i]), pond::WATER_DENSITY(t[i + 1])) << k.why << ", layer " << i;
    }
    EXPECT_NEAR(r.water_top_c, r.water_bottom_c, 0.05) << k.why << ": mixed through";
    EXPECT_NEAR(r.water_mean_c, mean, 0.01) << k.why;
    EXPECT_DOUBLE_EQ(r.mixed_layer_m, 2.0) << k.why;
  }
}

// ------------------------------------------------------------------ freeze-over

// A 2.5 m pond at 6 degC under a cold still night sky, no ground heat: it
// first overturns down to 4 degC, then its top cools below 4 degC, stays on
// top (lighter) and freezes, the bottom near 4 degC.
TEST(ColumnStep, FreezesOverWithTheBottomNear4) {
  for (double wind : {0.0, 1.0}) {
    ColumnConfig c = insulated(20, 2.5);
    Pond pond(c, 6.0);
    StepForcing f;
    f.air_c = -10.0;
    f.sky_c = -25.0;
    f.humidity_ratio = 0.0015;
    f.wind_m_s = wind;
    double ice_on_bottom = -1.0;
    for (int hour = 0; hour < 30 * 24; ++hour) {
      const StepResult& r = pond.run(f, 3600.0);
      if (ice_on_bottom < 0.0 && r.end.ice_m > 0.0) ice_on_bottom = r.water_bottom_c;
    }
    SCOPED_TRACE("wind " + std::to_string(wind) + " m/s");
    EXPECT_GT(ice_on_bottom, 3.5) << "the bottom when the ice formed";
    EXPECT_GT(pond.state.ice_m, 0.15);
    EXPECT_GT(pond.state.water_c.back(), 3.0) << "the bottom after 30 days under ice";
    EXPECT_LT(pond.state.water_c.front(), 1.0) << "the top under the ice";
  }
}

// Under the ice the top layer gives the ice bottom (at 0 degC) the
// conduction across half its thickness, k_w(0 degC) = 0.560101 W/(m K) (the
// constant of the conductivity's polynomial) over dz / 2, at most over
// 0.28 m (mode 2's stable layer): 10 layers in 2 m, dz / 2 = 0.0991 m under
// 0.02 m of ice (liquid 2 - 0.02 x 917 / 999.97 = 1.98166 m); one layer, 0.28 m.
// Backward Euler takes the flow at the end temperature of the step.
TEST(ColumnStep, WaterGivesTheIceBottomItsConduction) {
  for (int layers : {10, 1}) {
    Pond pond(insulated(layers, 2.0), 2.0);
    pond.state.ice_m = 0.02;
    StepForcing f = still_air(-1.0);
    const StepResult r = pond.run(f, 60.0);
    const double liquid = 2.0 - 0.02 * pond::ICE_DENSITY / reference_density();
    const double half = (layers == 10) ? liquid / 20.0 : 0.28;
    const double top = r.end.water_c.front();  // no layer changed thickness but by the ice's growth
    SCOPED_TRACE(std::to_string(layers) + " layers");
    EXPECT_NEAR(r.water_to_ice_w, 600.0 * 0.560101 / half * top, 2e-4 * r.water_to_ice_w);
  }
}

// ------------------------------------------------------------------ Stefan

// Stefan's problem with snow: water at 0 degC under ice h0 = 0.25 m and
// snow of 20 kg/m2 at 300 kg/m3 (0.066667 m, k_s = 0.12597 W/(m K) by Sturm,
// settled: it keeps its depth; the ice floats it, 20 < (999.97 - 917) 0.25 =
// 20.74 kg/m2, so none of it floods into snow ice), the top held at -10 degC.
// The quasi-steady ice grows by rho_i L dh/dt = 10 / (h / k_i + d_s / k_s), so
//   rho_i L ((h^2 - h0^2) / (2 k_i) + (h - h0) d_s / k_s) = 10 t,
// with rho_i = 917, L = 333550, k_i = 2.2: a = rho_i L / (2 k_i) = 6.95149e7,
// b = rho_i L d_s / k_s = 1.61872e8 J/m3 per m, so that after 10 days
// (a h^2 + b h = 5.34527e7) h = 0.293278 m, after 30 days (7.07327e7)
// h = 0.376192 m. The ice's mean thickness within each step makes the growth
// exact for any step.
TEST(ColumnStep, StefanProblemWithSnow) {
  const double k_s = 0.12597;  // 0.138 - 1.01 x 0.3 + 3.233 x 0.09
  const double d_s = 20.0 / 300.0;
  const double a = 917.0 * 333550.0 / (2.0 * 2.2), b = 917.0 * 333550.0 * d_s / k_s;
  const double h0 = 0.25;
  for (double seconds : {3600.0, 360.0}) {
    ColumnConfig c = insulated(10, 2.0);
    Pond pond(c, 0.0);
    pond.state.ice_m = h0;
    pond.state.snow_water_m = 0.02;
    pond.state.snow_density_kg_m3 = 300.0;
    StepForcing f = still_air(-10.0);
    f.held_surface_c = -10.0;
    for (double days : {10.0, 30.0}) {
      const int steps = static_cast<int>(std::lround(days * 86400.0 / seconds)) -
                        static_cast<int>(std::lround((days == 10.0 ? 0.0 : 10.0) * 86400.0 / seconds));
      pond.run(f, seconds, steps);
      // a (h^2 - h0^2) + b (h - h0) = 10 t, solved for h.
      const double rhs = 10.0 * days * 86400.0 + a * h0 * h0 + b * h0;
      const double h = (-b + std::sqrt(b * b + 4.0 * a * rhs)) / (2.0 * a);
      EXPECT_NEAR(pond.state.ice_m, h, 1e-6) << days << " days, step " << seconds << " s";
      EXPECT_NEAR(pond.last.snow_depth_m, d_s, 1e-12);
    }
  }
}

// A 0.3 m pond held at -20 degC on its top freezes to the bottom in some
// four days (Stefan: rho_i L h^2 / (2 k_i) = 20 t for h = 0.32 m): the ice
// stops where the liquid left is MINIMUM_LIQUID_SHARE of the depth, 0.003 m
// of water (the ice (0.3 - 0.003) 999.97 / 917 = 0.32387 m), flagged, and
// the energy still balances (what the ice cannot take cools the film).
// A shallow pond frozen to its bottom under -20 degC, with the coil
// extracting and without: its film of liquid stays at 0 degC, and what the
// ice conducts up past it comes from the ground, whose top goes below 0 degC;
// the energy closes every step (Pond::run). On an insulated bottom the
// ground still gives it (the ice lies on it).
TEST(ColumnStep, APondFrozenToItsBottomTakesTheHeatFromTheGround) {
  for (const double coil_w_k : {0.0, 500.0}) {
    SCOPED_TRACE("coil " + std::to_string(coil_w_k) + " W/K");
    ColumnConfig c;
    c.layer_count = 5;
    c.depth_m = 0.3;
    Pond pond(c, 0.5);
    pond.state.ice_m = 0.01;
    StepForcing f = still_air(-20.0);
    f.held_surface_c = -20.0;
    f.coil.conductance_w_k = coil_w_k;
    f.coil.inlet_c = -4.0;
    double ground_before = 0.0;
    for (int hour = 0; hour < 10 * 24; ++hour) {
      ground_before = pond.state.ground_c.front();
      pond.run(f, 3600.0);
      for (double t : pond.state.water_c) ASSERT_GE(t, 0.0) << "hour " << hour;
    }
    EXPECT_TRUE(pond.last.frozen_solid);
    EXPECT_NEAR(pond.state.ice_m, (0.3 - 0.003) * reference_density() / pond::ICE_DENSITY, 1e-12);
    EXPECT_GT(pond.last.flux.ground, 0.0) << "the ground feeds the ice";
    EXPECT_LT(pond.state.ground_c.front(), 0.0);
    EXPECT_LT(pond.state.ground_c.front(), ground_before) << "and keeps cooling";
    if (coil_w_k > 0.0) {
      EXPECT_LT(pond.last.flux.coil, 0.0) << "the coil still takes heat, from the ice's film";
    }
  }
}

// Ice forms from the water of the layer that reaches 0 degC, the top one
// first: three 1 m layers, the top at 0 degC and the two below at 4 degC,
// under a surface held at -20 degC for 10 minutes. What the surface takes,
// less what the warm layers give up, freezes water at 0 degC, L_f per kg:
// ice taken from a 4 degC layer would take 5 % more heat per kg (c T / L_f).
TEST(ColumnStep, IceFormsFromTheTopLayerFirst) {
  ColumnConfig c = insulated(3, 3.0);
  c.background_mixing = false;
  Pond pond(c, 4.0);
  pond.state.water_c = {0.0, 4.0, 4.0};
  StepForcing f = still_air(-20.0);
  f.held_surface_c = -20.0;
  const StepResult& r = pond.run(f, 600.0);
  ASSERT_GT(r.end.ice_m, 0.0);
  const double c_w = reference_heat_capacity();
  double sensible = 0.0;  // J/m2 the layers under the top gave up
  for (std::size_t i = 1; i < 3; ++i) sensible += c_w * 1.0 * (4.0 - r.end.water_c[i]);
  const double latent = -r.flux.held_surface * 600.0 / 600.0 - sensible;  // J/m2 (600 m2, 600 s)
  EXPECT_NEAR(r.end.ice_m * pond::ICE_DENSITY * pond::LATENT_HEAT_OF_FUSION, latent, 2e-3 * latent);
  EXPECT_NEAR(r.end.water_c[0], 0.0, 1e-3) << "the top stays near 0 degC";
}

// Heavy snow on the bundled pond's ice (100 mm/h of water for two days at
// -10 degC): the pack floods into snow ice that displaces the water until the
// pond is ice to its bottom; the water stays at 0 degC or above all the way,
// every step closing (it fell to -43 degC when the film took the heat).
TEST(ColumnStep, HeavySnowFreezesThePondThroughWithItsWaterAt0DegC) {
  Pond pond(ColumnConfig{}, 2.0);
  pond.state.ice_m = 0.2;
  StepForcing f = still_air(-10.0);
  f.sky_c = -25.0;
  f.snowfall_mm_h = 100.0;
  for (int hour = 0; hour < 48 && !pond.last.frozen_solid; ++hour) {
    pond.run(f, 3600.0);
    for (double t : pond.state.water_c) ASSERT_GE(t, 0.0) << "hour " << hour;
  }
  EXPECT_TRUE(pond.last.frozen_solid);
  EXPECT_NEAR(pond.state.ice_m, frozen_through_ice_m(ColumnConfig{}, MINIMUM_LIQUID_SHARE), 1e-9);
  f.snowfall_mm_h = 0.0;
  pond.run(f, 3600.0, 24);
  for (double t : pond.state.water_c) EXPECT_GE(t, 0.0);
}

// ------------------------------------------------------------------ snow

TEST(ColumnStep, SnowfallOnOpenWaterTakesItsLatentHeatFromTheTop) {
  Pond with(insulated(10, 2.0), 2.0), without(insulated(10, 2.0), 2.0);
  StepForcing f = still_air(0.0);
  without.run(f, 3600.0);
  f.snowfall_mm_h = 5.0;
  const StepResult& r = with.run(f, 3600.0);
  // 5 kg/m2 over 600 m2 in an hour: -333550 x 5 x 600 / 3600 W.
  EXPECT_NEAR(r.flux.snowfall, -333550.0 * 5.0 * 600.0 / 3600.0, 1e-6);
  EXPECT_LT(r.water_top_c, without.last.water_top_c - 0.5) << "5 kg/m2 cool a 0.2 m layer by some 2 K";
  EXPECT_EQ(r.end.snow_water_m, 0.0) << "no snow on open water";
}

TEST(ColumnStep, SnowfallOnIceBuildsASnowPack) {
  Pond pond(insulated(10, 2.0), 1.0);
  pond.state.ice_m = 0.2;
  StepForcing f = still_air(-5.0);
  f.snowfall_mm_h = 2.0;
  const StepResult& r = pond.run(f, 3600.0);
  EXPECT_NEAR(r.end.snow_water_m, 0.002, 1e-15);
  // Fresh snow at 100 kg/m3 settled for an hour: 300 - 200 exp(-0.01) = 101.990 kg/m3.
  EXPECT_NEAR(r.end.snow_density_kg_m3, 101.99003325016639, 1e-9);
  EXPECT_NEAR(r.snow_depth_m, 2.0 / 101.99003325016639, 1e-12);
  EXPECT_NEAR(r.flux.snowfall, -333550.0 * 2.0 * 600.0 / 3600.0, 1e-6);
}

// Snow heavier than its ice can float floods and turns into snow ice until
// the ice carries what is left (Leppäranta 1983): 50 kg/m2 on 0.1 m of ice,
// which floats (999.97 - 917) 0.1 = 8.297 kg/m2, leave 917 (50 - 8.297) /
// 999.97 = 38.243 kg/m2 as ice, with the top held at 0 degC over water at
// 0 degC so that nothing else freezes or melts; the liquid that the new ice
// displaces leaves the column's depth of liquid and ice as it was. A pack
// the ice floats stays snow.
TEST(ColumnStep, SnowHeavierThanItsIceFloodsIntoSnowIce) {
  const double rho_w = reference_density();
  struct Case {
    double snow_kg;
    double turned_kg;
  };
  for (const Case& k : {Case{50.0, 917.0 * (50.0 - (rho_w - 917.0) * 0.1) / rho_w}, Case{8.0, 0.0}}) {
    SCOPED_TRACE(std::to_string(k.snow_kg) + " kg/m2 of snow");
    ColumnConfig c = insulated(10, 2.0);
    Pond pond(c, 0.0);
    pond.state.ice_m = 0.1;
    pond.state.snow_water_m = k.snow_kg / 1000.0;
    pond.state.snow_density_kg_m3 = 300.0;
    StepForcing f = still_air(0.0);
    f.held_surface_c = 0.0;
    const StepResult& r = pond.run(f, 3600.0);
    EXPECT_NEAR(r.end.ice_m * 917.0, 91.7 + k.turned_kg, 1e-9);
    EXPECT_NEAR(r.end.snow_water_m * 1000.0, k.snow_kg - k.turned_kg, 1e-9);
    EXPECT_NEAR(r.end.white_ice_m * 917.0, k.turned_kg, 1e-9) << "the snow ice is white ice";
    EXPECT_NEAR(r.snow_ice_w, 333550.0 * k.turned_kg * c.area_m2 / 3600.0, 1e-6 * (1.0 + r.snow_ice_w));
    if (k.turned_kg > 0.0) {
      EXPECT_NEAR(r.end.snow_water_m * 1000.0, (rho_w - 917.0) * r.end.ice_m, 1e-9) << "the ice floats the rest";
    }
    for (double t : r.end.water_c) EXPECT_NEAR(t, 0.0, 1e-12);
  }
}

// A spring hour: warm air under a mild sky, a high sun and some wind.
StepForcing spring_sun() {
  StepForcing f = still_air(8.0);
  f.sky_c = 0.0;
  f.solar_w_m2 = 500.0;
  f.incidence_rad = 0.7;
  f.wind_m_s = 3.0;
  return f;
}

// The ice the water melts at the bottom of the bundled pond's cover in an
// hour's step (m): the water's heat to the ice over its latent heat.
double bottom_melt_m(const StepResult& r) {
  return r.water_to_ice_w * 3600.0 / (600.0 * pond::LATENT_HEAT_OF_FUSION * pond::ICE_DENSITY);
}

// Spring on water at 0 degC (nothing from below): the sun and warm air melt
// the snow first; the ice keeps its thickness until the snow is gone, then
// melts from its top.
TEST(ColumnStep, SnowMeltsBeforeTheIce) {
  Pond pond(insulated(10, 2.0), 0.0);
  pond.state.ice_m = 0.3;
  pond.state.snow_water_m = 0.02;
  pond.state.snow_density_kg_m3 = 300.0;
  const StepForcing f = spring_sun();
  int hours_with_snow = 0;
  for (int hour = 0; hour < 200 && pond.state.snow_water_m > 0.0; ++hour) {
    const double ice_before = pond.state.ice_m;
    const StepResult& r = pond.run(f, 3600.0);
    if (r.end.snow_water_m > 0.0) {
      ++hours_with_snow;
      EXPECT_GT(r.snow_melt_w, 0.0);
      // None melts at its top: what it loses is what the water, warmed by
      // the light through the snow and ice, gives its bottom.
      EXPECT_NEAR(r.end.ice_m, ice_before - bottom_melt_m(r), 2e-6) << "hour " << hour << ": the ice under the snow";
    }
  }
  // 20 kg/m2 of snow take hours to melt (the sun's near infrared that passes
  // the snow is taken by the ice's top and melts it too).
  EXPECT_GE(hours_with_snow, 5) << "20 kg/m2 of snow take hours to melt";
  ASSERT_EQ(pond.state.snow_water_m, 0.0);
  const double ice = pond.state.ice_m;
  pond.run(f, 3600.0, 5);
  EXPECT_LT(pond.state.ice_m, ice - 1e-3) << "then the ice melts";
}

// White ice from flooded snow through a spring: 50 kg/m2 of snow on 0.1 m of
// clear ice floods into 38 kg/m2 of white ice at the top; the sun and warm
// air then melt the snow, the white ice at the top and last the clear ice,
// while the clear ice loses only what the water melts at its bottom until
// the white ice has gone. Every step closes (Pond).
TEST(ColumnStep, WhiteIceFromFloodedSnowMeltsAwayAtTheTop) {
  Pond pond(insulated(10, 2.0), 0.0);
  pond.state.ice_m = 0.1;
  pond.state.snow_water_m = 0.05;
  pond.state.snow_density_kg_m3 = 300.0;
  StepForcing f = still_air(0.0);
  f.held_surface_c = 0.0;
  pond.run(f, 3600.0);
  const double white_formed = pond.state.white_ice_m;
  ASSERT_GT(white_formed, 0.04);
  EXPECT_NEAR(pond.state.ice_m - white_formed, 0.1, 1e-12) << "the clear ice under it as it was";

  f = spring_sun();
  int white_gone = -1, ice_gone = -1;
  for (int hour = 0; hour < 400 && ice_gone < 0; ++hour) {
    const double clear_before = pond.state.ice_m - pond.state.white_ice_m;
    const double white_before = pond.state.white_ice_m;
    const StepResult& r = pond.run(f, 3600.0);
    ASSERT_GE(r.end.white_ice_m, 0.0);
    ASSERT_LE(r.end.white_ice_m, r.end.ice_m) << "hour " << hour;
    EXPECT_LE(r.end.white_ice_m, white_before) << "no white ice forms without snow to flood";
    if (r.end.white_ice_m > 0.0) {
      EXPECT_NEAR(r.end.ice_m - r.end.white_ice_m, clear_before - bottom_melt_m(r), 2e-6)
          << "hour " << hour << ": the clear ice under the white ice";
    } else if (white_gone < 0) {
      white_gone = hour;
    }
    if (!(r.end.ice_m > 0.0)) ice_gone = hour;
  }
  EXPECT_GE(white_gone, 0) << "the white ice melts away";
  EXPECT_GT(ice_gone, white_gone) << "before the clear ice under it";
  EXPECT_EQ(pond.state.white_ice_m, 0.0);
  EXPECT_LT(pond.worst_residual, 1e-10);
}

// The ice's optics in the step: the sun the column absorbs (snow, ice and
// water) is (1 - albedo) of the sun on it, with the albedo of cold clear ice
// (parameter), of a top of white ice, and of either melting (a warm sunny
// hour, the top at 0 degC); white ice lets less of the sun into the water
// than clear ice of the same thickness.
TEST(ColumnStep, WhiteAndMeltingIceReflectAndPassTheSunAsTheirOptics) {
  struct Case {
    double air_c, white_m;
    bool melting;
  };
  const Case cases[] = {{-20.0, 0.0, false}, {-20.0, 0.1, false}, {8.0, 0.0, true}, {8.0, 0.1, true}};
  double into_water[2][2] = {};
  for (const Case& k : cases) {
    SCOPED_TRACE("air " + std::to_string(k.air_c) + " degC, white ice " + std::to_string(k.white_m) + " m");
    ColumnConfig c = insulated(10, 2.0);
    Pond pond(c, 2.0);
    pond.state.ice_m = 0.3;
    pond.state.white_ice_m = k.white_m;
    StepForcing f = still_air(k.air_c);
    f.sky_c = k.air_c - 15.0;
    f.solar_w_m2 = 300.0;
    const StepResult& r = pond.run(f, 3600.0);
    EXPECT_EQ(r.surface_c == 0.0, k.melting) << "the top at 0 degC, melting";
    const double absorbed = r.flux.solar_snow + r.flux.solar_ice + r.flux.solar_water;
    const double albedo = bare_ice_albedo(c.ice_albedo, k.white_m, k.melting);
    EXPECT_NEAR(absorbed, (1.0 - albedo) * 300.0 * c.area_m2, 1e-9 * absorbed);
    into_water[k.melting ? 1 : 0][k.white_m > 0.0 ? 1 : 0] = r.flux.solar_water / (1.0 - albedo);
  }
  for (int melting = 0; melting < 2; ++melting) {
    EXPECT_LT(into_water[melting][1], 0.8 * into_water[melting][0]) << "white ice passes less of what enters";
  }
}

// ------------------------------------------------------------------ coil, groundwater, ground

// The coil 0.3 m above the bottom of a 2.5 m column at 10 degC cools the
// layers it spans (layers 17 and 18 of 20, 0.125 m each); the cold water
// sinks to the bottom, the layer above gains some cold by conduction, and the
// water above that is left as it was.
TEST(ColumnStep, TheCoilWorksAtItsHeight) {
  ColumnConfig c = insulated(20, 2.5);
  c.coil_height_m = 0.3;
  Pond pond(c, 10.0);
  StepForcing f = still_air(10.0);
  f.coil.conductance_w_k = 20000.0;
  f.coil.inlet_c = 2.0;
  const StepResult& r = pond.run(f, 3600.0, 6);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(r.end.water_c[i], 10.0, 0.05) << "layer " << i;
  EXPECT_LT(r.water_at_coil_c, 8.5);
  EXPECT_GT(r.end.water_c[16], r.water_at_coil_c + 1.0) << "the layer above the coil";
  EXPECT_NEAR(r.water_bottom_c, r.water_at_coil_c, 0.01) << "cold water sinks and mixes with the bottom";
  // G (T_in - T_coil) with the coil's layers at their end before they mix
  // with the warmer bottom: colder than their mean after.
  EXPECT_LT(r.flux.coil, 0.0);
  EXPECT_GT(r.flux.coil, 20000.0 * (2.0 - r.water_at_coil_c));
}

// Groundwater at 4 degC enters the bottom of a column at 10 degC and leaves
// at its top: the layers are tanks in series, each replaced in tau = 1 h,
// so that after t = tau the bottom one is at 4 + 6 e^-1 = 6.2073 degC and the
// one above at 4 + 6 e^-1 (1 + 1) = 8.4146 degC (backward Euler at 36 s,
// (1.01)^-100 for e^-1, puts them 0.011 and 0.02 K higher, the conduction
// from the warmer layer above some 0.01 K more), the top still at 10; the
// flow carries rho c Q (T_gw - T_top).
TEST(ColumnStep, GroundwaterRisesThroughTheColumn) {
  ColumnConfig c = insulated(10, 2.0);
  c.groundwater_temperature_c = 4.0;
  c.groundwater_inflow_m3_s = 600.0 * 0.2 / 3600.0;  // a layer (0.2 m) an hour
  Pond pond(c, 10.0);
  const StepResult& r = pond.run(still_air(10.0), 36.0, 100);
  EXPECT_NEAR(r.end.water_c[9], 6.2073, 0.03);
  EXPECT_NEAR(r.end.water_c[8], 8.4146, 0.04);
  EXPECT_NEAR(r.water_top_c, 10.0, 0.01);
  EXPECT_NEAR(r.flux.groundwater, reference_heat_capacity() * c.groundwater_inflow_m3_s * (4.0 - r.water_top_c),
              1e-9 * std::fabs(r.flux.groundwater));
}

// Steady conduction through the ground: water held at 10 degC over 10 m of
// ground to groundwater at 4 degC, the ground on the straight profile of the
// steady flow. The heat crosses half the bottom layer (water, k_w(10 degC) =
// 0.58 W/(m K); at most 0.28 m of it) and the ground in series:
//   20 layers, k = 1.5:   q = 6 / (0.0625 / k_w + 10 / 1.5)  = 0.8857 W/m2,
//   20 layers, k = 1000:  q = 6 / (0.0625 / k_w + 10 / 1000) = 50.97 W/m2 (the water's side),
//   1 layer,   k = 1000:  q = 6 / (0.28 / k_w + 10 / 1000)   = 12.18 W/m2 (0.28 m, not 1.25).
TEST(ColumnStep, GroundConductsToTheGroundwater) {
  struct Case {
    int layers;
    double k, water_m;
  };
  for (const Case& k : {Case{20, 1.5, 0.0625}, Case{20, 1000.0, 0.0625}, Case{1, 1000.0, 0.28}}) {
    ColumnConfig c;
    c.layer_count = k.layers;
    c.ground_conductivity_w_mk = k.k;
    c.groundwater_temperature_c = 4.0;
    c.coil_extent_m = 2.5;  // a coil through the whole column holds it at 10 degC
    Pond pond(c, 10.0);
    const double r_water = k.water_m / pond::WATER_PROPERTIES(10.0).CONDUCTIVITY;
    const double q = 6.0 / (r_water + 10.0 / k.k);
    const std::vector<double> cells = ground_cells(10.0, 10);
    double top = 0.0;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      pond.state.ground_c[j] = 10.0 - q * (r_water + (top + cells[j] / 2.0) / k.k);
      top += cells[j];
    }
    StepForcing f = still_air(10.0);
    f.coil.conductance_w_k = 1e9;
    f.coil.inlet_c = 10.0;
    pond.run(f, 86400.0, 30);
    SCOPED_TRACE(std::to_string(k.layers) + " layers, k = " + std::to_string(k.k));
    EXPECT_NEAR(pond.last.flux.ground, -600.0 * q, 1e-3 * 600.0 * q);
    EXPECT_NEAR(pond.last.ground_deep_w, -600.0 * q, 1e-3 * 600.0 * q) << "steady: what enters leaves";
  }
}

// ------------------------------------------------------------------ a year

// A synthetic year: the air a sine about 8 degC (+-14 over the year, +-4 over
// the day), the sun a half sine by day, winds of 1.5 to 4.5 m/s, snow in cold
// spells, and a heat pump's coil extracting in winter, rejecting in summer.
StepForcing synthetic(double hours) {
  const double day = hours / 24.0;
  const double hour = std::fmod(hours, 24.0);
  StepForcing f;
  f.air_c = 8.0 - 14.0 * std::cos(2.0 * PI * (day - 15.0) / 365.0) + 4.0 * std::sin(2.0 * PI * (day - 0.3));
  f.sky_c = f.air_c - 15.0;
  const double p_ws = pond::psychrometrics::saturation_pressure_over_water_pa(f.air_c);
  f.humidity_ratio = pond::psychrometrics::humidity_ratio_from_vapour_pressure(0.7 * p_ws, 101325.0);
  f.wind_m_s = 3.0 + 1.5 * std::sin(2.0 * PI * day / 3.3);
  f.fetch_m = 25.0;
  const double sun = std::sin(PI * (hour - 6.0) / 12.0);
  f.solar_w_m2 = (hour > 6.0 && hour < 18.0) ? (500.0 + 350.0 * std::cos(2.0 * PI * (day - 172.0) / 365.0)) * sun : 0.0;
  f.incidence_rad = 0.9;
  f.snowfall_mm_h = (f.air_c < -1.0 && std::fmod(day, 7.0) < 1.0) ? 0.3 : 0.0;
  f.coil.conductance_w_k = 1000.0;
  return f;
}

struct Year {
  double worst_residual = 0.0;
  double year_residual = 0.0;   // of the second year, relative to its throughput
  double ice_days = 0.0;        // of the second year
  double thickest_ice = 0.0;
  double ground_mean_abs = 0.0; // W/m2 over the second year
  double ground_mean = 0.0;
  double ground_winter = 0.0;   // W/m2, January and February
  double ground_summer = 0.0;   // W/m2, June and July
  double bottom_under_ice = 0.0;  // degC, the lowest bottom temperature under ice
};

Year run_year(double step_hours, double side_slope = 0.0, int layers = 20) {
  ColumnConfig c;
  c.side_slope = side_slope;
  c.layer_count = layers;
  Pond pond(c, 8.0);
  Year y;
  y.bottom_under_ice = 100.0;
  const double seconds = step_hours * 3600.0;
  const int steps = static_cast<int>(std::lround(8760.0 / step_hours));
  double h_start = 0.0, sum = 0.0, throughput = 0.0, winter = 0.0, summer = 0.0;
  for (int year = 0; year < 2; ++year) {
    if (year == 1) h_start = column_enthalpy(c, pond.state);
    for (int k = 0; k < steps; ++k) {
      const double hours = (k + 0.5) * step_hours;
      StepForcing f = synthetic(hours);
      // Extracting 3 K below the coil's water in the cold half, rejecting 1 K above.
      const double t_coil = pond.state.water_c.back();
      f.coil.inlet_c = (f.air_c < 10.0) ? std::max(t_coil - 3.0, -5.0) : t_coil + 1.0;
      const StepResult& r = pond.run(f, seconds);
      if (year == 0) continue;
      sum += seconds * r.flux.sum();
      throughput += seconds * (std::fabs(r.flux.coil) + std::fabs(r.flux.sky) + std::fabs(r.flux.solar_water));
      const double q = r.flux.ground / c.area_m2;
      y.ground_mean_abs += std::fabs(q) / steps;
      y.ground_mean += q / steps;
      const double day = hours / 24.0;
      if (day < 59.0) winter += q;
      if (day >= 151.0 && day < 212.0) summer += q;
      if (r.end.ice_m > 0.0) {
        y.ice_days += step_hours / 24.0;
        y.bottom_under_ice = std::min(y.bottom_under_ice, r.water_bottom_c);
      }
      y.thickest_ice = std::max(y.thickest_ice, r.end.ice_m);
    }
  }
  y.ground_winter = winter / (59.0 * 24.0 / step_hours);
  y.ground_summer = summer / (61.0 * 24.0 / step_hours);
  y.year_residual = std::fabs(column_enthalpy(c, pond.state) - h_start - sum) / throughput;
  y.worst_residual = pond.worst_residual;
  return y;
}

// The box's hourly year, run once for the tests that compare with it.
const Year& box_hourly_year() {
  static const Year year = run_year(1.0);
  return year;
}

TEST(ColumnStep, SyntheticYearHourlyAndAtSixMinutes) {
  const Year& hourly = box_hourly_year();
  const Year fine = run_year(0.1);
  for (const Year* y : {&hourly, &fine}) {
    SCOPED_TRACE(y == &hourly ? "hourly" : "6 minutes");
    std::printf("  %s: worst step %.2g, year %.2g of the throughput; %.1f days of ice, %.3f m at most, the bottom "
                "%.2f degC at least under it; ground %.2f W/m2 in Jan-Feb, %.2f in Jun-Jul, %.2f mean size, %.2f net\n",
                y == &hourly ? "hourly" : "6 minutes", y->worst_residual, y->year_residual, y->ice_days,
                y->thickest_ice, y->bottom_under_ice, y->ground_winter, y->ground_summer, y->ground_mean_abs,
                y->ground_mean);
    EXPECT_LT(y->worst_residual, 1e-10);
    EXPECT_LT(y->year_residual, 1e-12);
    EXPECT_GT(y->ice_days, 100.0);
    // Wind every day (1.5 to 4.5 m/s, no calm night) stirs the column through
    // the autumn and its skim ice, so that it freezes over near 1 degC (the
    // coil extracting); the bottom stays above 0 degC under the ice.
    EXPECT_GT(y->bottom_under_ice, 0.5) << "the bottom above 0 degC under the ice, the coil extracting";
    // A few W/m2: the ground returns summer heat in winter and takes it in summer.
    EXPECT_LT(y->ground_mean_abs, 6.5);
    EXPECT_LT(std::fabs(y->ground_mean), 0.5);
    EXPECT_GT(y->ground_winter, 1.0);
    EXPECT_LT(y->ground_summer, -1.0);
  }
  // The same answers at either step: the wind's mixing at the end of the step
  // (an hourly step at the start's stability froze over 3 days late).
  EXPECT_NEAR(hourly.ice_days, fine.ice_days, 1.0);
  EXPECT_NEAR(hourly.thickest_ice, fine.thickest_ice, 0.01);
}

// The same year in a basin whose sides slope 2 m across per m down (the
// bottom 20 m x 10 m under the 30 m x 20 m surface): every step closes, the
// hourly and 6-minute steps agree as in the box, and the ground, now under
// every layer's ring, gives and takes more heat per m2 of surface than under
// the box's bottom alone (its path from the water's shallow rings is the
// same, over more of the pond's water per m2 of ground).
TEST(ColumnStep, SyntheticYearInASlopedBasin) {
  const Year& box = box_hourly_year();
  // 10 layers of 0.25 m: half the cost of the box's 20, the same physics.
  const Year hourly = run_year(1.0, 2.0, 10);
  const Year fine = run_year(0.1, 2.0, 10);
  for (const Year* y : {&hourly, &fine}) {
    SCOPED_TRACE(y == &hourly ? "hourly" : "6 minutes");
    EXPECT_LT(y->worst_residual, 1e-10);
    EXPECT_LT(y->year_residual, 1e-12);
    EXPECT_GT(y->ice_days, 100.0);
    EXPECT_GT(y->bottom_under_ice, 0.0);
  }
  EXPECT_NEAR(hourly.ice_days, fine.ice_days, 1.0);
  EXPECT_NEAR(hourly.thickest_ice, fine.thickest_ice, 0.01);
  EXPECT_GT(hourly.ground_winter, box.ground_winter) << "more ground under the water in winter";
}

// The basin's layers in the step: a column at rest holds c_w V T with V the
// liquid's volume by the closed form, and a column at 10 degC over ground at
// 4 degC, its surface held, loses heat to the ground from every layer
// through its ring (the cooled water stays where it is, denser), where a
// box's loses it at its bottom alone.
TEST(ColumnStep, TheGroundUnderEachRingOfASlopedBasin) {
  ColumnConfig c;
  c.layer_count = 10;
  c.side_slope = 2.0;
  c.ground_cell_count = 4;
  c.ground_depth_m = 1.0;
  const ColumnState rest = initial_state(c, 5.0);
  const double volume = 2.5 / 6.0 * (600.0 + 4.0 * (30.0 - 5.0) * (20.0 - 5.0) + 20.0 * 10.0);  // 1208.33 m3
  EXPECT_NEAR(column_enthalpy(c, rest), reference_heat_capacity() * volume * 5.0, 1e-9 * column_enthalpy(c, rest));
  const LiquidLayers g = liquid_layers(c, 0.0);
  EXPECT_NEAR(g.thickness_m.front() * 600.0, basin_volume_between(600.0, 100.0, 2.0, 0.0, 0.25), 1e-9);
  EXPECT_NEAR(g.ground.front() * 600.0, 600.0 - basin_area_at(600.0, 100.0, 2.0, 0.25), 1e-9);
  for (const double slope : {0.0, 2.0}) {
    SCOPED_TRACE("side slope " + std::to_string(slope));
    c.side_slope = slope;
    c.background_mixing = false;
    Pond pond(c, 10.0);
    for (double& t : pond.state.ground_c) t = 4.0;
    StepForcing f = still_air(10.0);
    f.held_surface_c = 10.0;
    const StepResult& r = pond.run(f, 3600.0);
    EXPECT_LT(r.flux.ground, 0.0);
    EXPECT_LT(r.end.water_c.back(), 10.0 - 1e-3);
    if (slope > 0.0) {
      EXPECT_LT(r.end.water_c[4], 10.0 - 1e-3) << "the ring under a middle layer cools it";
    } else {
      EXPECT_LT(std::fabs(r.end.water_c[4] - 10.0), 1e-6) << "a box's middle layers touch no ground";
    }
  }
  // A slope that leaves no bottom is refused, naming the field.
  c.side_slope = 4.0;
  const std::vector<std::string> problems = check_config(c);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems.front().rfind("side_slope must be", 0), 0u) << problems.front();
}

// A table of area against depth equal to a slope's areas (at the surface,
// at 1 m, at the bottom) gives the slope's basin: the same layers, sections
// and rings with or without ice, and the same step; a table whose sides are
// vertical for 1 m and then slope 2 m across per m down gives the closed
// form of that shape: 600 m2 x 1 m over the frustum
// int_0^1.5 (30 - 4u)(20 - 4u) du = 693 m3, rings only below 1 m.
TEST(ColumnStep, ABasinTableGivesTheShapeItDescribes) {
  ColumnConfig slope;
  slope.layer_count = 10;
  slope.side_slope = 1.0;
  ColumnConfig table = slope;
  table.side_slope = 0.0;
  table.basin = {{0.0, 600.0}, {1.0, 28.0 * 18.0}, {2.5, 25.0 * 15.0}};
  ASSERT_TRUE(check_config(table).empty()) << check_config(table).front();
  EXPECT_NEAR(full_liquid_m(table), full_liquid_m(slope), 1e-12 * full_liquid_m(slope));
  auto same = [](const std::vector<double>& a, const std::vector<double>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-12 * (1.0 + std::fabs(b[i]))) << what << " " << i;
  };
  for (const double ice : {0.0, 0.4}) {
    SCOPED_TRACE("ice " + std::to_string(ice) + " m");
    const LiquidLayers a = liquid_layers(table, ice), b = liquid_layers(slope, ice);
    EXPECT_NEAR(a.depth_m, b.depth_m, 1e-12);
    same(a.thickness_m, b.thickness_m, "layer volume");
    same(a.section, b.section, "section");
    same(a.ground, b.ground, "ground ring");
  }
  Pond by_table(table, 12.0), by_slope(slope, 12.0);
  StepForcing f = still_air(2.0);
  f.solar_w_m2 = 300.0;
  const StepResult& r = by_table.run(f, 3600.0);
  const StepResult& q = by_slope.run(f, 3600.0);
  same(r.end.water_c, q.end.water_c, "water after a step");
  EXPECT_NEAR(r.flux.ground, q.flux.ground, 1e-9 * std::fabs(q.flux.ground));

  ColumnConfig bend = table;
  bend.basin = {{0.0, 600.0}, {1.0, 600.0}, {2.5, 24.0 * 14.0}};
  EXPECT_NEAR(full_liquid_m(bend) * 600.0, 600.0 + 693.0, 1e-9);
  const LiquidLayers g = liquid_layers(bend, 0.0);
  auto area = [](double z) { return z <= 1.0 ? 600.0 : (30.0 - 4.0 * (z - 1.0)) * (20.0 - 4.0 * (z - 1.0)); };
  for (std::size_t i = 0; i < 10; ++i) {
    const double z1 = 0.25 * static_cast<double>(i), z2 = z1 + 0.25;
    const double ring = (i + 1 < 10) ? area(z1) - area(z2) : area(z1);
    EXPECT_NEAR(g.ground[i] * 600.0, ring, 1e-9) << "the ground under layer " << i;
    EXPECT_NEAR(g.section[i] * 600.0, area(z1), 1e-9) << "the section over layer " << i;
  }
  EXPECT_NEAR(g.thickness_m[0] * 600.0, 150.0, 1e-9);
  EXPECT_NEAR(g.thickness_m[9] * 600.0, 0.25 / 6.0 * (area(2.25) + 4.0 * area(2.375) + area(2.5)), 1e-9);
}

// A table that is no basin is refused, one message naming the point and
// what is wrong with it.
TEST(ColumnState, BasinTablesThatAreNoBasin) {
  struct Case {
    std::vector<std::array<double, 2>> basin;
    double side_slope;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {{{0.0, 600.0}}, 0.0, "basin must have at least 2 points"},
      {{{0.5, 600.0}, {2.5, 300.0}}, 0.0, "basin point 1 depth_m must be 0 (the surface) but was 0.5"},
      {{{0.0, 500.0}, {2.5, 300.0}}, 0.0, "basin point 1 area_m2 must be the surface's area 600 but was 500"},
      {{{0.0, 600.0}, {1.5, 400.0}, {1.5, 300.0}, {2.5, 200.0}}, 0.0,
       "basin point 3 depth_m must be below point 2's, 1.5 but was 1.5"},
      {{{0.0, 600.0}, {1.0, 400.0}, {2.5, 450.0}}, 0.0,
       "basin point 3 area_m2 must be at most point 2's, 400 (a basin narrows with depth) but was 450"},
      {{{0.0, 600.0}, {2.5, 0.0}}, 0.0, "basin point 2 area_m2 must be > 0 but was 0"},
      {{{0.0, 600.0}, {2.0, 300.0}}, 0.0,
       "basin point 2 depth_m must be the pond's depth 2.5 (the last point is the bottom) but was 2"},
      {{{0.0, 600.0}, {nan, 300.0}}, 0.0, "basin point 2 must be two finite numbers but was (nan, 300)"},
      {{{0.0, 600.0}, {2.5, 300.0}}, 1.0, "side_slope must be 0 with a basin table (the table gives the sides) but was 1"},
  };
  for (const Case& k : cases) {
    ColumnConfig c;
    c.basin = k.basin;
    c.side_slope = k.side_slope;
    const std::vector<std::string> problems = check_config(c);
    ASSERT_EQ(problems.size(), 1u) << k.message;
    EXPECT_EQ(problems.front().rfind(k.message, 0), 0u) << problems.front();
  }
}

// ------------------------------------------------------------------ state

TEST(ColumnState, SlotsRoundTripAndReportWhatIsWrong) {
  ColumnConfig c;
  c.layer_count = 5;
  c.ground_cell_count = 4;
  Pond pond(c, 3.0);
  pond.state.ice_m = 0.2;
  pond.state.snow_water_m = 0.01;
  pond.state.snow_density_kg_m3 = 180.0;
  pond.state.white_ice_m = 0.05;
  pond.run(synthetic(24.0 * 20.0), 3600.0);
  const std::vector<double> slots = to_slots(pond.state);
  ASSERT_EQ(slots.size(), slot_count(c));
  EXPECT_EQ(slots.size(), 13u);
  const ColumnState back = from_slots(c, slots);
  EXPECT_EQ(to_slots(back), slots);
  // The in-place forms, into a state and slots of another column's sizes.
  ColumnState into = initial_state(ColumnConfig{}, 8.0);
  into.snow_water_m = 0.3;
  into.snow_density_kg_m3 = 300.0;
  from_slots(c, slots, into);
  std::vector<double> again(40, -1.0);
  to_slots(into, again);
  EXPECT_EQ(again, slots);

  auto message = [&](std::vector<double> s) {
    try {
      from_slots(c, s);
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_NE(message(std::vector<double>(12, 0.0)).find("takes 13 storage slots"), std::string::npos);
  std::vector<double> bad = slots;
  bad[1] = NAN;
  EXPECT_NE(message(bad).find("storage slot 2 (water layer temperature)"), std::string::npos) << message(bad);
  bad = slots;
  bad[5] = -0.1;
  EXPECT_NE(message(bad).find("storage slot 6 (ice thickness"), std::string::npos) << message(bad);
  bad = slots;
  bad[7] = 20.0;
  EXPECT_NE(message(bad).find("storage slot 8 (snow density"), std::string::npos) << message(bad);
  // White ice is part of the ice: none below 0, none beyond the ice's thickness.
  for (double white : {-1e-3, slots[5] * (1.0 + 1e-9) + 1e-12}) {
    bad = slots;
    bad[8] = white;
    EXPECT_NE(message(bad).find("storage slot 9 (white ice thickness"), std::string::npos) << message(bad);
  }
  bad = slots;
  bad[8] = slots[5];
  EXPECT_EQ(message(bad), "accepted") << "ice that is white ice throughout";
}

TEST(ColumnState, ConfigurationChecksNameTheField) {
  ColumnConfig c;
  EXPECT_TRUE(check_config(c).empty());
  c.layer_count = 0;
  c.ground_conductivity_w_mk = -1.0;
  const std::vector<std::string> e = check_config(c);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "layer_count must be 1 to 100 but was 0");
  EXPECT_EQ(e[1], "ground_conductivity_w_mk must be >= 0 but was -1");
  EXPECT_THROW(step(c, initial_state(ColumnConfig{}, 4.0), StepForcing{}, 3600.0), std::invalid_argument);
  EXPECT_THROW(step(ColumnConfig{}, initial_state(ColumnConfig{}, 4.0), StepForcing{}, 0.0), std::invalid_argument);
}

// The component calls a step several times from one start while the host
// iterates on the coil's outlet: each call depends on its arguments alone.
TEST(ColumnState, StepsFromOneStartAreIndependent) {
  const ColumnConfig c;
  ColumnState start = initial_state(c, 6.0);
  start.ice_m = 0.1;
  StepForcing a = synthetic(24.0 * 30.0), b = a;
  a.coil.inlet_c = -2.0;
  b.coil.inlet_c = 1.0;
  const StepResult first = step(c, start, a, 3600.0);
  step(c, start, b, 3600.0);
  const StepResult again = step(c, start, a, 3600.0);
  EXPECT_EQ(to_slots(first.end), to_slots(again.end));
  EXPECT_EQ(first.flux.coil, again.flux.coil);
}

// A workspace carries memory, not state: one used by another pond (a
// sloped basin of 7 layers with ice, a box of 40 layers) and then by this
// one gives the plain step's bits, on open water and under ice, and the
// step's counts with them; so does a result that held the other pond's
// step, written again in place.
TEST(ColumnState, AUsedWorkspaceGivesTheBitsOfAFreshOne) {
  ColumnConfig sloped;
  sloped.side_slope = 1.5;
  sloped.layer_count = 7;
  ColumnConfig deep;
  deep.layer_count = 40;
  deep.ground_cell_count = 20;
  const ColumnConfig c;
  for (const ColumnConfig& other : {sloped, deep}) {
    ColumnState other_start = initial_state(other, 3.0);
    other_start.ice_m = 0.2;
    for (const double ice_m : {0.0, 0.15}) {
      const std::string where = std::to_string(other.layer_count) + " layers before, ice " + std::to_string(ice_m);
      ColumnState start = initial_state(c, 9.0);
      start.ice_m = ice_m;
      StepForcing f = synthetic(24.0 * 100.0 + 15.0);
      f.coil.inlet_c = 4.0;
      Workspace work;
      StepResult used = step(other, other_start, synthetic(24.0 * 20.0), 3600.0, work);
      step(c, start, f, 3600.0, work, used);
      const StepResult fresh = step(c, start, f, 3600.0);
      EXPECT_EQ(to_slots(used.end), to_slots(fresh.end)) << where;
      EXPECT_EQ(used.flux.sum(), fresh.flux.sum()) << where;
      EXPECT_EQ(used.surface_c, fresh.surface_c) << where;
      EXPECT_EQ(used.water_at_coil_c, fresh.water_at_coil_c) << where;
      EXPECT_EQ(used.freezing_w, fresh.freezing_w) << where;
      EXPECT_EQ(used.enthalpy_end_j, fresh.enthalpy_end_j) << where;
      EXPECT_EQ(used.profile_c, fresh.profile_c) << where;
      EXPECT_EQ(used.counters.solves, fresh.counters.solves) << where;
      EXPECT_EQ(used.counters.surface_evaluations, fresh.counters.surface_evaluations) << where;
      EXPECT_GT(fresh.counters.solves, 0) << where;
    }
  }
}

}  // namespace
