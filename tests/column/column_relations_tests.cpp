// The relations of the layered pond (column/relations.h), each against values
// worked out by hand from its published form (the arithmetic in the comments),
// tight enough that a change of 1 % in any of its coefficients fails a row.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "column/relations.h"
#include "properties/fluid_properties.h"

namespace {

using namespace pond::column;

// A relative tolerance far below 1 % of any coefficient's effect, far above
// rounding.
constexpr double TIGHT = 1e-9;

void expect_relative(double expected, double actual, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << what;
}

// Henderson-Sellers (1985): K = 0.4 w* z exp(-k* z) / (1 + 37 Ri^2),
// w* = 0.0012 u2, k* = 6.6 sqrt(|sin lat|) u2^-1.84,
// Ri = (-1 + sqrt(1 + 40 N^2 (0.4 z)^2 / (w* exp(-k* z))^2)) / 20.
TEST(ColumnRelations, WindEddyDiffusivityFollowsHendersonSellers) {
  struct Case {
    double z, u2, n2, lat, expected;
    const char* why;
  };
  const Case cases[] = {
      // w* = 0.0036, k* = 6.6 x 0.840896 x 3^-1.84 = 0.735162, exp(-k*) = 0.479428:
      // neutral, K = 0.4 x 0.0036 x 1 x 0.479428 = 6.90376e-4.
      {1.0, 3.0, 0.0, 45.0, 6.90375686819e-4, "neutral, 1 m, 3 m/s"},
      // x = 40 x 1e-4 x 0.16 / (0.0036 x 0.479428)^2 = 214.5, Ri = (sqrt(215.5) - 1) / 20
      // = 0.684586; K = 6.90376e-4 / (1 + 37 x 0.468658) = 3.76424e-5.
      {1.0, 3.0, 1e-4, 45.0, 3.76424208755e-5, "stable: Ri 0.68"},
      // w* = 0.006, k* = 6.6 x 0.930605 x 5^-1.84 = 0.317837, exp(-0.158918) = 0.853066,
      // Ri = 0.0134574: K = 0.4 x 0.006 x 0.5 x 0.853066 / 1.0067 = 1.01687e-3.
      {0.5, 5.0, 1e-5, 60.0, 1.01686533659e-3, "weakly stable, 60 deg"},
      // w* = 0.0018, k* = 6.6 x 0.707107 x 1.5^-1.84 = 2.21320, exp(-4.42640) = 0.0119574,
      // Ri = 16.5725: K = 0.4 x 0.0018 x 2 x 0.0119574 / (1 + 37 x 274.65) = 1.69425e-9.
      {2.0, 1.5, 2e-6, 30.0, 1.69425083839e-9, "strongly stable, light wind"},
      // An unstable gradient counts as neutral (convective mixing handles it).
      {1.0, 3.0, -1e-3, 45.0, 6.90375686819e-4, "unstable taken as neutral"},
  };
  for (const Case& c : cases) {
    expect_relative(c.expected, wind_eddy_diffusivity(c.z, c.u2, c.n2, c.lat), TIGHT, c.why);
    const WindMixing mixing(c.u2, c.lat);
    EXPECT_EQ(mixing.at(c.z, c.n2), wind_eddy_diffusivity(c.z, c.u2, c.n2, c.lat)) << c.why;
    EXPECT_EQ(mixing.at(c.z, c.n2, mixing.decay(c.z)), mixing.at(c.z, c.n2)) << c.why << ", its decay given";
  }
  EXPECT_EQ(wind_eddy_diffusivity(1.0, 0.0, 0.0, 45.0), 0.0) << "no wind";
  EXPECT_EQ(wind_eddy_diffusivity(0.0, 3.0, 0.0, 45.0), 0.0) << "at the surface";
  EXPECT_EQ(wind_eddy_diffusivity(60.0, 0.3, 1e-3, 45.0), 0.0) << "beyond the wind's reach";
}

// N^2 = g (rho_below - rho_above) / (rho_mean d), Kell's densities:
// rho(4) = 999.9719941, rho(10) = 999.6996344; 9.81 x 0.2723597 / (999.8358 x 0.5) = 5.34458e-3.
TEST(ColumnRelations, BuoyancyFrequencyFromKellsDensity) {
  expect_relative(5.344575861845e-3, buoyancy_frequency_sq(10.0, 4.0, 0.5), TIGHT, "10 over 4 degC");
  EXPECT_LT(buoyancy_frequency_sq(4.0, 10.0, 0.5), 0.0) << "warm under cold above 4 degC is unstable";
  EXPECT_LT(buoyancy_frequency_sq(4.0, 1.0, 0.5), 0.0) << "cold under 4 degC water is unstable";
  EXPECT_EQ(buoyancy_frequency_sq_of_densities(pond::WATER_DENSITY(10.0), pond::WATER_DENSITY(4.0), 0.5),
            buoyancy_frequency_sq(10.0, 4.0, 0.5));
  EXPECT_GT(buoyancy_frequency_sq(1.0, 4.0, 0.5), 0.0) << "cold over 4 degC water is stable";
}

TEST(ColumnRelations, ConvectiveAdjustmentMixesToAStableColumn) {
  struct Case {
    std::vector<double> before, after;
    const char* why;
  };
  const Case cases[] = {
      {{8.0, 12.0}, {10.0, 10.0}, "warm under cold, above 4 degC"},
      {{4.0, 1.0}, {2.5, 2.5}, "cold under 4 degC water"},
      // 4 over 4 over 1: the group (3 degC) is denser than the 1 below: all at 2.5.
      {{4.0, 4.0, 1.0, 1.0}, {2.5, 2.5, 2.5, 2.5}, "the mixed group mixes on"},
      // 9 over 11 mixes to 10, which equals the 10 above (stays), then 12
      // below mixes with it (10.667), now lighter than the 10 above: all at 10.5.
      {{10.0, 9.0, 11.0, 12.0}, {10.5, 10.5, 10.5, 10.5}, "a mix that reaches back up"},
      // rho(2) = 999.93989 < rho(6) = 999.94016 < rho(4) = 999.97199: stable so far;
      // 4 over 5 (999.96382) mixes to 4.5; 6 over 4.5 is stable.
      {{2.0, 6.0, 4.0, 5.0}, {2.0, 6.0, 4.5, 4.5}, "across the density maximum"},
      {{0.5, 1.0, 2.0, 3.9}, {0.5, 1.0, 2.0, 3.9}, "stable under ice: untouched"},
  };
  for (const Case& c : cases) {
    std::vector<double> t = c.before;
    convective_adjustment(t);
    ASSERT_EQ(t.size(), c.after.size());
    // With a used array for the groups: the same bits.
    std::vector<MixedGroup> groups(7, MixedGroup{3, 9, 1.0, 2.0});
    std::vector<double> again = c.before;
    convective_adjustment(again, groups);
    EXPECT_EQ(again, t) << c.why << ": with a used array for the groups";
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.after[i], 1e-12) << c.why << ", layer " << i;
    EXPECT_NEAR(std::accumulate(t.begin(), t.end(), 0.0), std::accumulate(c.before.begin(), c.before.end(), 0.0),
                1e-12)
        << c.why << ": heat";
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      EXPECT_LE(pond::WATER_DENSITY(t[i]), pond::WATER_DENSITY(t[i + 1])) << c.why << ", layer " << i;
    }
  }
}

// 0.2 K: a layer 0.199 K from the top's is mixed (1 % less, 0.198 K, would
// not be); one 0.201 K off is not (1 % more, 0.202 K, would be).
TEST(ColumnRelations, MixedLayerDepthWithin02K) {
  EXPECT_DOUBLE_EQ(mixed_layer_depth({5.0, 5.199, 5.199, 6.0}, 0.5), 1.5);
  EXPECT_DOUBLE_EQ(mixed_layer_depth({5.0, 5.201, 5.0, 5.0}, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(mixed_layer_depth({5.0, 4.9, 5.1, 5.05}, 0.5), 2.0) << "all mixed";
  EXPECT_DOUBLE_EQ(mixed_layer_depth({3.0}, 2.5), 2.5) << "one layer";
}

// Sturm et al. (1997) with rho in g/cm3.
TEST(ColumnRelations, SnowConductivityFollowsSturm) {
  struct Case {
    double density, expected;
  };
  const Case cases[] = {
      {100.0, 0.0464},      // 0.023 + 0.234 x 0.1
      {150.0, 0.0581},      // 0.023 + 0.234 x 0.15
      {156.0, 0.059118288}, // 0.138 - 1.01 x 0.156 + 3.233 x 0.024336
      {300.0, 0.12597},     // 0.138 - 0.303 + 3.233 x 0.09
      {450.0, 0.3381825},   // 0.138 - 0.4545 + 3.233 x 0.2025
  };
  for (const Case& c : cases) expect_relative(c.expected, snow_conductivity(c.density), TIGHT, "snow");
}

TEST(ColumnRelations, SnowPackGrowsAndSettles) {
  // 20 mm of water at 250 kg/m3 is 0.08 m deep; 10 mm of new snow at 100 kg/m3
  // 0.1 m: 30 kg/m2 over 0.18 m.
  expect_relative(30.0 / 0.18, add_snowfall(0.02, 250.0, 0.01), TIGHT, "new snow on old");
  expect_relative(100.0, add_snowfall(0.0, 0.0, 0.004), TIGHT, "fresh snow");
  EXPECT_EQ(add_snowfall(0.0, 0.0, 0.0), 0.0);
  // 300 - 200 exp(-t / 100 h).
  expect_relative(226.42411176571153, settle_snow(100.0, 360000.0), TIGHT, "100 h");
  expect_relative(101.99003325016639, settle_snow(100.0, 3600.0), TIGHT, "1 h");
  EXPECT_EQ(settle_snow(350.0, 3600.0), 350.0) << "denser than the maximum: kept";
  // 1 - exp(-depth / 0.01 m).
  expect_relative(0.6321205588285577, snow_cover_fraction(0.01), TIGHT, "1 cm");
  expect_relative(0.950212931632136, snow_cover_fraction(0.03), TIGHT, "3 cm");
  EXPECT_EQ(snow_cover_fraction(0.0), 0.0);
}

// Four layers of 0.5 m, eta = 1.5/m, 40 % at the surface:
// 0.4 + 0.6 (1 - e^-0.75), 0.6 (e^-0.75 - e^-1.5), 0.6 (e^-1.5 - e^-2.25), 0.6 e^-2.25.
TEST(ColumnRelations, LightAbsorbedByDepth) {
  const std::vector<double> f = water_light_fractions(4, 0.5, 1.5, SURFACE_ABSORPTION);
  const double expected[] = {0.7165800683553911, 0.14954183555555092, 0.07063856135193929, 0.0632395347371186};
  for (int i = 0; i < 4; ++i) expect_relative(expected[i], f[static_cast<std::size_t>(i)], TIGHT, "layer");
  EXPECT_NEAR(std::accumulate(f.begin(), f.end(), 0.0), 1.0, 1e-15);
  const std::vector<double> one = water_light_fractions(1, 2.5, 1.5, 0.0);
  EXPECT_EQ(one[0], 1.0) << "one layer takes all the light";
}

// 10 cells over 10 m from 0.05 m: the ratio r of 0.05 (r^10 - 1) / (r - 1) = 10
// is 1.62088626 (bisection by hand), the last cell 0.05 r^9 = 3.861383 m.
TEST(ColumnRelations, GroundCellsThickenGeometrically) {
  const std::vector<double> d = ground_cells(10.0, 10);
  ASSERT_EQ(d.size(), 10u);
  expect_relative(0.05, d[0], TIGHT, "first cell");
  expect_relative(0.05 * 1.6208862625347136, d[1], TIGHT, "second cell");
  expect_relative(3.861382979185492, d[9], 1e-9, "last cell");
  EXPECT_NEAR(std::accumulate(d.begin(), d.end(), 0.0), 10.0, 1e-12);
  const std::vector<double> thin = ground_cells(1.0, 30);
  for (double x : thin) EXPECT_NEAR(x, 1.0 / 30.0, 1e-15) << "cells thinner than the first: equal";
  EXPECT_EQ(ground_cells(4.0, 1), std::vector<double>{4.0});
}

TEST(ColumnRelations, RemapKeepsTheHeat) {
  // 0.1 m at 1, 0.3 m at 2, 0.2 m at 3 onto three layers of 0.2 m.
  const std::vector<double> t = remap_layers({0.1, 0.3, 0.2}, {1.0, 2.0, 3.0}, 3);
  EXPECT_NEAR(t[0], 1.5, 1e-15);
  EXPECT_NEAR(t[1], 2.0, 1e-15);
  EXPECT_NEAR(t[2], 3.0, 1e-15);
  // An emptied top layer, two layers onto four.
  const std::vector<double> u = remap_layers({0.0, 0.5, 0.3}, {0.0, 1.0, 5.0}, 4);
  EXPECT_NEAR((u[0] + u[1] + u[2] + u[3]) * 0.2, 0.5 * 1.0 + 0.3 * 5.0, 1e-14);
  EXPECT_NEAR(u[3], 5.0, 1e-14);
  EXPECT_NEAR(u[2], (0.1 * 1.0 + 0.1 * 5.0) / 0.2, 1e-14);
}

TEST(ColumnRelations, CoilWeightsOverItsBand) {
  struct Case {
    double height, extent;
    std::vector<double> expected;
    const char* why;
  };
  // Four layers over 2 m (0.5 m each), top to bottom.
  const Case cases[] = {
      // A plane at 0.6 m: a band of one layer, [0.35, 0.85].
      {0.6, 0.0, {0.0, 0.0, 0.7, 0.3}, "a plane between two layers"},
      {0.0, 0.0, {0.0, 0.0, 0.0, 1.0}, "on the bottom: the band shifted into the water"},
      {2.0, 0.0, {1.0, 0.0, 0.0, 0.0}, "at the top"},
      // [0.4, 1.6]: 0.1, 0.5, 0.5, 0.1 of 1.2 m.
      {1.0, 1.2, {0.1 / 1.2, 0.5 / 1.2, 0.5 / 1.2, 0.1 / 1.2}, "a coil 1.2 m high"},
  };
  for (const Case& c : cases) {
    const std::vector<double> w = coil_weights(4, 2.0, c.height, c.extent);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-15) << c.why << ", layer " << i;
  }
}

TEST(ColumnRelations, ProfileBetweenLayerMiddles) {
  const std::vector<double> t = {10.0, 8.0, 4.0};  // layers of 1 m: middles at 0.5, 1.5, 2.5 m
  EXPECT_DOUBLE_EQ(profile_at(t, 1.0, 0.0), 10.0);
  EXPECT_DOUBLE_EQ(profile_at(t, 1.0, 1.0), 9.0);
  EXPECT_DOUBLE_EQ(profile_at(t, 1.0, 2.25), 5.0);
  EXPECT_DOUBLE_EQ(profile_at(t, 1.0, 3.0), 4.0);
}

}  // namespace

namespace {

// Hondzo and Stefan (1993): K_z = 8.17e-4 A^0.56 (N^2)^-0.43 cm2/s, A in km2,
// N^2 >= 7.5e-5 1/s2. At 1 km2 and N^2 = 1e-4: 8.17e-4 x 10^1.72 = 0.042877
// cm2/s = 4.28768e-6 m2/s; the area's exponent, the lower bound on N^2 and
// the 1e-4 of cm2 to m2 each change a row.
TEST(ColumnRelations, BackgroundDiffusivityFollowsHondzoStefan) {
  const double at_1km2 = 4.287676950240642e-06;
  expect_relative(at_1km2, background_diffusivity(1e6, 1e-4), TIGHT, "1 km2, N2 1e-4");
  expect_relative(at_1km2 * std::pow(2.0, 0.56), background_diffusivity(2e6, 1e-4), TIGHT, "twice the area");
  expect_relative(at_1km2 * std::pow(10.0, -0.43), background_diffusivity(1e6, 1e-3), TIGHT, "ten times N2");
  EXPECT_EQ(background_diffusivity(600.0, 0.0), background_diffusivity(600.0, BACKGROUND_MIN_N2))
      << "a neutral column at the lower bound";
  EXPECT_EQ(background_diffusivity(0.0, 1e-4), 0.0);
  // The area's factor taken once: the same bits at, below and above the bound.
  const BackgroundMixing once(600.0);
  for (const double n2 : {0.0, BACKGROUND_MIN_N2, 2e-4, 3e-2}) {
    expect_relative(8.17e-4 * std::pow(6e-4, 0.56) * std::pow(std::fmax(n2, BACKGROUND_MIN_N2), -0.43) * 1e-4,
                    once.at(n2), TIGHT, "600 m2");
  }
  EXPECT_EQ(once.at(0.0), once.at(BACKGROUND_MIN_N2));
  EXPECT_EQ(BackgroundMixing(0.0).at(1e-4), 0.0);
  // The bundled pond (600 m2) below its thermocline: of the order of the
  // molecular diffusivity (1.4e-7 m2/s), not above it.
  EXPECT_LT(background_diffusivity(600.0, 1e-3), 1.4e-7);
}

// The surface's turbulent kinetic energy over a step, rho (C_K / 2)
// (w_c^3 + C_N^3 u*^3) dt: a 5 m/s wind alone for an hour, u* = 0.006 m/s,
// 999.972 x 0.0625 x 1.33^3 x 2.16e-7 x 3600 = 0.1143350 J/m2; convection adds
// to it where the loss makes the surface denser (above 4 degC), not below.
TEST(ColumnRelations, MixingEnergyFromWindAndConvection) {
  expect_relative(0.114334956, mixing_energy(5.0, 0.0, 20.0, 1.0, 3600.0), 1e-8, "wind alone");
  expect_relative(8.0 * mixing_energy(2.0, 0.0, 20.0, 1.0, 3600.0), mixing_energy(4.0, 0.0, 20.0, 1.0, 3600.0),
                  1e-12, "the cube of the wind");
  EXPECT_EQ(mixing_energy(0.0, 0.0, 20.0, 1.0, 3600.0), 0.0);
  // 100 W/m2 lost at 20 degC over a 1 m mixed layer: B = 9.81 alpha 100 /
  // c, alpha(20) = 2.07e-4 /K from Kell's density: w_c^3 = 4.84e-8 m3/s3,
  // E = 999.972 x 0.0625 x 4.84e-8 x 3600 = 0.0109 J/m2.
  const double convective = mixing_energy(0.0, 100.0, 20.0, 1.0, 3600.0);
  EXPECT_NEAR(convective, 0.0109, 0.0004);
  EXPECT_NEAR(water_expansion(20.0), 2.07e-4, 0.01e-4);
  EXPECT_NEAR(mixing_energy(0.0, 100.0, 20.0, 2.0, 3600.0), 2.0 * convective, 1e-15) << "w_c^3 = B h";
  EXPECT_EQ(mixing_energy(0.0, 100.0, 2.0, 1.0, 3600.0), 0.0) << "below 4 degC cooling makes the top lighter";
  EXPECT_EQ(mixing_energy(0.0, -100.0, 20.0, 1.0, 3600.0), 0.0) << "a warming surface stabilises";
}

// Entrainment against the potential energy: two layers of 0.5 m at 20 and
// 10 degC (middles 0.25 and 0.75 m) cost g (rho(15) - rho(20)) 0.5 x 0.5 to
// mix (the lower layer's middle is the datum), 9.81 x (999.102 - 998.207) x
// 0.25 = 2.196 J/m2; with half of it, half of the lower layer is taken in.
TEST(ColumnRelations, EntrainmentPaysThePotentialEnergy) {
  const std::vector<double> thickness{0.5, 0.5}, middle{0.25, 0.75};
  const double cost = 9.81 * (pond::WATER_DENSITY(15.0) - pond::WATER_DENSITY(20.0)) * 0.25;
  EXPECT_NEAR(cost, 2.196, 0.001);
  {
    std::vector<double> t{20.0, 10.0};
    EXPECT_DOUBLE_EQ(entrain_with_energy(t, thickness, middle, cost * 1.0001), 1.0);
    EXPECT_DOUBLE_EQ(t[0], 15.0);
    EXPECT_DOUBLE_EQ(t[1], 15.0);
  }
  {
    std::vector<double> t{20.0, 10.0};
    EXPECT_DOUBLE_EQ(entrain_with_energy(t, thickness, middle, cost * 0.5), 0.5);
    // Half of the lower layer mixed in: (20 x 0.5 + 10 x 0.25) / 0.75.
    EXPECT_NEAR(t[0], 50.0 / 3.0, 1e-12);
    EXPECT_NEAR(t[0] * 0.5 + t[1] * 0.5, 15.0, 1e-12) << "heat kept";
    EXPECT_GT(t[1], 10.0);
  }
  {
    std::vector<double> t{20.0, 10.0};
    entrain_with_energy(t, thickness, middle, 0.0);
    EXPECT_EQ(t, (std::vector<double>{20.0, 10.0})) << "no energy, no change";
  }
  // A column of unequal layers (a sloped basin's), already mixed at its top:
  // the mixed layer goes deeper with more energy, and the heat stays.
  const std::vector<double> th{0.3, 0.25, 0.2, 0.15, 0.1}, mid{0.125, 0.375, 0.625, 0.875, 1.125};
  const std::vector<double> start{18.0, 18.0, 14.0, 10.0, 8.0};
  double heat = 0.0;
  for (std::size_t i = 0; i < th.size(); ++i) heat += th[i] * start[i];
  double reached_before = 0.0;
  for (const double e : {0.01, 0.5, 2.0, 20.0}) {
    std::vector<double> t = start;
    const double reached = entrain_with_energy(t, th, mid, e);
    double after = 0.0;
    for (std::size_t i = 0; i < th.size(); ++i) after += th[i] * t[i];
    EXPECT_NEAR(after, heat, 1e-12) << e << " J/m2";
    EXPECT_GE(reached, 0.55) << "the top two layers join for nothing";
    EXPECT_GE(reached, reached_before);
    reached_before = reached;
  }
  EXPECT_NEAR(reached_before, 1.0, 1e-12) << "20 J/m2 mixes the whole column";
}

TEST(ColumnRelations, ThinIceLetsTheWindStir) {
  const std::pair<double, double> cases[] = {
      {0.0, 1.0}, {THIN_ICE / 4.0, 0.75}, {THIN_ICE / 2.0, 0.5}, {THIN_ICE, 0.0}, {0.5, 0.0}};
  for (const auto& [ice, share] : cases) EXPECT_NEAR(thin_ice_wind_share(ice), share, 1e-15) << ice << " m";
  EXPECT_GE(THIN_ICE, 0.01);
  EXPECT_LE(THIN_ICE, 0.05) << "a few centimetres";
}

// The snow's albedo ages as the pack settles: fresh at 100 kg/m3, 0.70 (cold)
// or 0.50 (melting) at 300; after 100 h of settling from fresh snow, the
// e-folding of Verseghy's albedo, 0.70 + 0.10 / e for a fresh 0.80.
TEST(ColumnRelations, SnowAlbedoAgesAndDropsWithMelt) {
  struct Case {
    double fresh, density;
    bool melting;
    double expected;
  };
  const Case cases[] = {
      {0.80, 100.0, false, 0.80}, {0.80, 100.0, true, 0.80}, {0.80, 300.0, false, 0.70},
      {0.80, 300.0, true, 0.50},  {0.80, 200.0, false, 0.75}, {0.80, 200.0, true, 0.65},
      {0.60, 300.0, false, 0.60}, {0.80, 400.0, true, 0.50},  {0.80, 60.0, false, 0.80},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(aged_snow_albedo(c.fresh, c.density, c.melting), c.expected, 1e-12)
        << c.fresh << " fresh, " << c.density << " kg/m3, melting " << c.melting;
  const double settled = settle_snow(FRESH_SNOW_DENSITY, 360000.0);
  EXPECT_NEAR(aged_snow_albedo(0.8, settled, false), 0.7 + 0.1 / std::exp(1.0), 1e-12);
}

// The bare ice's albedo: cold clear ice at the unit's value, white ice
// brighter, either darker where its top melts (never brighter than cold);
// a thin white ice shows the clear ice under it, a few centimetres are
// white. The constants within the ranges their sources give.
TEST(ColumnRelations, BareIceAlbedoOfClearWhiteAndMeltingIce) {
  struct Case {
    double clear, white_m;
    bool melting;
    double expected;
  };
  const double half = -std::expm1(-0.5);  // the white ice's share at half its optical depth
  const Case cases[] = {
      {0.5, 0.0, false, 0.5},
      {0.5, 0.0, true, MELTING_CLEAR_ICE_ALBEDO},
      {0.05, 0.0, true, 0.05},  // a clear ice darker than melting ice stays so
      {0.5, 1.0, false, WHITE_ICE_ALBEDO},
      {0.5, 1.0, true, MELTING_WHITE_ICE_ALBEDO},
      {0.5, WHITE_ICE_OPTICAL_DEPTH / 2.0, false, 0.5 + (WHITE_ICE_ALBEDO - 0.5) * half},
      {0.5, WHITE_ICE_OPTICAL_DEPTH / 2.0, true,
       MELTING_CLEAR_ICE_ALBEDO + (MELTING_WHITE_ICE_ALBEDO - MELTING_CLEAR_ICE_ALBEDO) * half},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(bare_ice_albedo(c.clear, c.white_m, c.melting), c.expected, 1e-12)
        << "clear " << c.clear << ", white ice " << c.white_m << " m, melting " << c.melting;
  }
  EXPECT_GT(bare_ice_albedo(0.5, 0.06, false), 0.5 + 0.95 * (WHITE_ICE_ALBEDO - 0.5)) << "6 cm of white ice";
  // Published ranges: bare white ice 0.5 to 0.7 (Grenfell and Maykut 1977,
  // Perovich 1996), melting clear lake ice about 0.1 (Bolsenga 1969), melting
  // white ice between melting snow and melting clear ice.
  EXPECT_GE(WHITE_ICE_ALBEDO, 0.5);
  EXPECT_LE(WHITE_ICE_ALBEDO, 0.7);
  EXPECT_GE(MELTING_CLEAR_ICE_ALBEDO, 0.05);
  EXPECT_LE(MELTING_CLEAR_ICE_ALBEDO, 0.2);
  EXPECT_GT(MELTING_WHITE_ICE_ALBEDO, MELTING_CLEAR_ICE_ALBEDO);
  EXPECT_LT(MELTING_WHITE_ICE_ALBEDO, MELTING_SNOW_ALBEDO);
  EXPECT_LT(MELTING_WHITE_ICE_ALBEDO, WHITE_ICE_ALBEDO);
}

// The sun through clear and white ice in two bands: all of it through no
// ice; the near infrared gone within decimetres, so that thick ice passes
// the visible band alone by Beer's law; white ice passes less than clear ice
// of the same thickness, a slanted path less than a vertical one.
TEST(ColumnRelations, IceTransmittanceInTwoBands) {
  EXPECT_EQ(ice_transmittance(0.0, 0.0, 1.5, 1.0), 1.0);
  EXPECT_EQ(ice_transmittance(-0.1, -0.1, 1.5, 1.0), 1.0) << "no ice below none";
  const double thick = 0.8;
  EXPECT_NEAR(ice_transmittance(thick, 0.0, 1.5, 1.0), VISIBLE_SHARE * std::exp(-1.5 * thick),
              1e-6 * VISIBLE_SHARE * std::exp(-1.5 * thick));
  EXPECT_NEAR(ice_transmittance(0.0, thick, 1.5, 1.0), VISIBLE_SHARE * std::exp(-WHITE_ICE_EXTINCTION * thick),
              1e-3 * VISIBLE_SHARE * std::exp(-WHITE_ICE_EXTINCTION * thick));
  // A 2 cm skim: both bands pass, the infrared by exp(-0.4).
  EXPECT_NEAR(ice_transmittance(0.02, 0.0, 1.5, 1.0),
              VISIBLE_SHARE * std::exp(-0.03) + (1.0 - VISIBLE_SHARE) * std::exp(-0.4), 1e-15);
  for (const double h : {0.01, 0.1, 0.3, 0.6}) {
    const double clear = ice_transmittance(h, 0.0, 1.5, 1.0);
    EXPECT_LT(ice_transmittance(0.0, h, 1.5, 1.0), clear) << h << " m";
    EXPECT_LT(ice_transmittance(h, 0.0, 1.5, 1.2), clear) << h << " m, slanted";
    // White ice over clear ice: between the two.
    const double mixed = ice_transmittance(h / 2.0, h / 2.0, 1.5, 1.0);
    EXPECT_LT(mixed, clear);
    EXPECT_GT(mixed, ice_transmittance(0.0, h, 1.5, 1.0));
  }
  // Published ranges (1/m): snow ice 2 to 6, against clear ice's 0.5 to 1.5
  // (Leppäranta et al. 2003); the near infrared some 20 (Patterson and Hamblin 1988).
  EXPECT_GE(WHITE_ICE_EXTINCTION, 2.0);
  EXPECT_LE(WHITE_ICE_EXTINCTION, 6.0);
  EXPECT_GE(INFRARED_ICE_EXTINCTION, 10.0);
  EXPECT_LE(INFRARED_ICE_EXTINCTION, 30.0);
  EXPECT_GT(VISIBLE_SHARE, 0.5);
  EXPECT_LT(VISIBLE_SHARE, 1.0);
}

// A basin of 30 m x 20 m at the top, 2.5 m deep, its sides sloping 1 m across
// per 1 m down: the bottom is 25 m x 15 m. The volume against the prismoidal
// formula (exact for a section quadratic in depth), D / 6 (A_top + 4 A_mid +
// A_bottom) = 2.5 / 6 x (600 + 4 x 27.5 x 17.5 + 375) = 1208.33 m3.
TEST(ColumnRelations, SlopedBasinAgainstTheClosedForm) {
  const double a = 600.0, p = 100.0, d = 2.5;
  EXPECT_NEAR(basin_area_at(a, p, 1.0, d), 375.0, 1e-12);
  EXPECT_NEAR(basin_area_at(a, p, 1.0, 1.25), 27.5 * 17.5, 1e-12);
  EXPECT_NEAR(basin_volume_between(a, p, 1.0, 0.0, d), 2.5 / 6.0 * (600.0 + 4.0 * 27.5 * 17.5 + 375.0), 1e-9);
  const BasinLayers b = basin_layers(a, p, 1.0, 0.0, d, 10);
  double volume = 0.0, ground = 0.0;
  for (std::size_t i = 0; i < 10; ++i) {
    const double z1 = 0.25 * static_cast<double>(i), z2 = z1 + 0.25;
    // Each layer's frustum by the same formula.
    const double mid = (30.0 - 2.0 * (z1 + z2) / 2.0) * (20.0 - 2.0 * (z1 + z2) / 2.0);
    const double expected = 0.25 / 6.0 * ((30.0 - 2.0 * z1) * (20.0 - 2.0 * z1) + 4.0 * mid + (30.0 - 2.0 * z2) * (20.0 - 2.0 * z2));
    EXPECT_NEAR(b.volume_m3[i], expected, 1e-9) << "layer " << i;
    const double ring = (i + 1 < 10) ? (30.0 - 2.0 * z1) * (20.0 - 2.0 * z1) - (30.0 - 2.0 * z2) * (20.0 - 2.0 * z2)
                                     : (30.0 - 2.0 * z1) * (20.0 - 2.0 * z1);
    EXPECT_NEAR(b.ground_area_m2[i], ring, 1e-9) << "the ground under layer " << i;
    volume += b.volume_m3[i];
    ground += b.ground_area_m2[i];
  }
  EXPECT_NEAR(volume, basin_volume_between(a, p, 1.0, 0.0, d), 1e-9);
  EXPECT_NEAR(ground, 600.0, 1e-9) << "the ground under the layers is the surface's area";
  // Vertical walls: the box, all the ground under the bottom layer.
  const BasinLayers box = basin_layers(a, p, 0.0, 0.0, d, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(box.volume_m3[i], 600.0 * 0.625);
    EXPECT_EQ(box.ground_area_m2[i], i == 3 ? 600.0 : 0.0);
  }
  // The level of a liquid volume resting on the bottom, and back.
  for (const double v : {1.0, 375.0, 600.0, 1200.0}) {
    const double z = basin_level_for_volume(a, p, 1.0, d, v);
    EXPECT_NEAR(basin_volume_between(a, p, 1.0, z, d), v, 1e-9) << v << " m3";
  }
  EXPECT_EQ(basin_level_for_volume(a, p, 0.0, d, 300.0), 2.0);
  // The shorter side (20 m) must stay positive at the bottom: 2 s D < 20.
  EXPECT_TRUE(basin_is_valid(a, p, 3.9, d));
  EXPECT_FALSE(basin_is_valid(a, p, 4.0, d));
  EXPECT_FALSE(basin_is_valid(a, p, -0.1, d));
}

}  // namespace
