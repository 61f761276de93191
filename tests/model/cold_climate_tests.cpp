// The cold-climate model (mode 2) at the model's level: its step solution on
// a state driven as the host drives it (storage rolled after each step), and
// its exchange paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <vector>

#include "properties/fluid_properties.h"
#include "properties/psychrometrics.h"
#include "component/modes/mode.h"
#include "model/cold_climate.h"
#include "model/model.h"

namespace {

using namespace pond;

// The host as the model sees it: four storage slots, the saturation humidity
// ratio of the psychrometric relations (over ice below 0 degC) at the
// pressure asked.
class TestHost final : public HostServices {
 public:
  double slots[4] = {0.0, 0.0, 0.0, 0.0};
  void get_storage(double* stored, int n) override {
    for (int i = 0; i < n; ++i) stored[i] = slots[i];
  }
  void integrate(double, double, double, double&, double&) override { ADD_FAILURE() << "mode 2 integrates itself"; }
  double saturation_humidity_ratio(double t_c) override { return saturation_humidity_ratio_at(t_c, 1.0); }
  double saturation_humidity_ratio_at(double t_c, double pressure_atm) override {
    return psychrometrics::saturation_humidity_ratio(t_c, pressure_atm * psychrometrics::STANDARD_ATMOSPHERE_PA);
  }
};

// Inputs 1 to 9 by name.
struct Weather {
  double air = 0.0, humidity = 0.002, sky = 0.0, wind = 0.0, direction = 0.0;
  double solar_w_m2 = 0.0, zenith_deg = 90.0, inlet = 0.0, flow_kg_h = 0.0;
  std::vector<double> inputs() const {
    return {air, humidity, sky, wind, direction, solar_w_m2 / 3.6, zenith_deg, inlet, flow_kg_h};
  }
};

// Parameters 22 to 25: the site's elevation, the wind's measurement height,
// the ice's albedo and extinction.
void set_cover(POND_PARAMETERS& p, double elevation_m, double wind_height_m, double albedo, double extinction) {
  p.SITE_ELEVATION = elevation_m;
  p.WIND_MEASUREMENT_HEIGHT = wind_height_m;
  p.ICE_ALBEDO = albedo;
  p.ICE_EXTINCTION_COEFFICIENT = extinction;
}

// A pond unit in mode 2, stepped as a host steps it.
struct Pond {
  POND_STATE s;
  TestHost host;
  double step_hours = 1.0;
  std::vector<double> out = std::vector<double>(18, 0.0);
  double enthalpy_before = 0.0;

  // The typical pond, 30 m x 20 m x depth, 4 circuits of 150 m, the heat
  // carrier at 30; no ground unless asked.
  explicit Pond(double depth_m = 2.5, double initial_c = 4.0) {
    POND_PARAMETERS& p = s.P;
    p.INITIAL_POND_TEMPERATURE = initial_c;
    p.POND_LENGTH = 30.0;
    p.POND_WIDTH = 20.0;
    p.POND_DEPTH = depth_m;
    p.SURFACE_EMISSIVITY = 0.97;
    p.EXTINCTION_COEFFICIENT = 1.5;
    p.CIRCUIT_COUNT = 4.0;
    p.CIRCUIT_LENGTH = 150.0;
    p.PIPE_OUTER_DIAMETER = 0.032;
    p.PIPE_WALL_CONDUCTIVITY = 0.4;
    p.PIPE_WALL_THICKNESS = 0.0029;
    p.FLUID_SELECTOR = 2.0;
    p.FLUID_CONCENTRATION = 30.0;
    p.GROUND_CONDUCTIVITY = 0.0;
    p.GROUNDWATER_TEMPERATURE = 10.0;
    p.WATER_TABLE_DEPTH = depth_m + 1.5;
    s.MODE = 2;
    set_cover(s.P, 200.0, 10.0, 0.5, 1.5);
  }
  void start(const Weather& /*weather: mode 2 starts without it*/) {
    START_MODE_2(s);
    pond::component::write_balance_outputs(s.M2.BALANCE, out.data());
    const double t0 = s.M2.WATER_FINAL;
    host.slots[0] = host.slots[1] = t0;
    host.slots[2] = host.slots[3] = 0.0;
    enthalpy_before = out[17];
  }
  // One step (one normal call and the post-convergence roll).
  const std::vector<double>& step(const Weather& w) {
    enthalpy_before = out[17];
    const std::vector<double> in = w.inputs();
    pond::component::read_inputs(s, in.data());
    SOLVE_TIME_STEP_MODE_2(s, host, step_hours);
    pond::component::write_step_outputs(s, out.data());
    pond::component::write_balance_outputs(s.M2.BALANCE, out.data());
    host.slots[1] = s.M2.WATER_FINAL;
    host.slots[3] = s.M2.ICE_FINAL;
    host.slots[0] = host.slots[1];
    host.slots[2] = host.slots[3];
    return out;
  }
  // Output 18's change against the step's exchanges, relative to the heat
  // that passes through the pond in the step (the sum of the sizes of the
  // flows, and of the latent heat).
  double closure_residual() const {
    const double seconds = step_hours * 3600.0;
    const double flows[] = {out[3] / 3.6, out[7], out[8], out[13], out[14], out[15], out[16]};
    double sum = 0.0, throughput = std::fabs(out[12]);
    for (double f : flows) {
      sum += f;
      throughput += std::fabs(f);
    }
    return std::fabs((out[17] - enthalpy_before) - seconds * sum) / (seconds * throughput);
  }
};

// ------------------------------------------------------------ Stefan's problem

// Still air at -10 degC over a pond at 0 degC: no sun, no coil, no ground.
// The ice grows at its bottom by what the ice conducts, and the top loses it
// to the air through a surface coefficient H (sky, convection and
// sublimation together, W/(m2 K) on T_top - T_air). Quasi-steady ice (no
// sensible heat), a linear profile from T_top to 0 degC:
//   rho_i L dh/dt = k (0 - T_top) / h = H (T_top - T_air)
// so  rho_i L dh/dt = (0 - T_air) / (h / k + 1 / H),  h(0) = 0, which
// integrates to  h^2 / (2 k) + h / H = (0 - T_air) t / (rho_i L),
//   h(t) = -k/H + sqrt((k/H)^2 + 2 k (0 - T_air) t / (rho_i L)).
// H is not a constant of the model: it follows the top's temperature (free
// convection goes with the cube root of the difference, the sky's exchange
// with T^3, sublimation with the saturation humidity). The test takes the
// closed form with H the mean of the model's own step values up to t, so
// that it checks the ice's growth (conduction, latent heat, the split
// between top and bottom), not the surface correlations.
TEST(ColdClimate, StefansProblemWithSurfaceResistance) {
  Pond pond(5.0, 0.0);
  Weather w;
  w.air = -10.0;
  w.sky = -10.0;
  TestHost probe;
  w.humidity = probe.saturation_humidity_ratio_at(-10.0, STANDARD_ATMOSPHERE_PRESSURE(200.0) / 101325.0);
  pond.start(w);
  const double area = 600.0;
  double h_sum = 0.0, h_low = 1e300, h_high = 0.0;
  int steps = 0;
  for (int day = 1; day <= 60; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      const std::vector<double>& o = pond.step(w);
      ASSERT_EQ(o[0], 0.0);  // the water stays at 0 degC
      const double surface_loss = -(o[7] + o[14] + o[15]) / area;
      const double h_step = surface_loss / (o[11] - w.air);
      h_sum += h_step;
      h_low = std::min(h_low, h_step);
      h_high = std::max(h_high, h_step);
      ++steps;
    }
    if (day == 30 || day == 60) {
      const double h_mean = h_sum / steps;
      const double k = ICE_CONDUCTIVITY;
      const double t = day * 86400.0;
      const double closed = -k / h_mean +
                            std::sqrt((k / h_mean) * (k / h_mean) +
                                      2.0 * k * 10.0 * t / (ICE_DENSITY * LATENT_HEAT_OF_FUSION));
      const double ice = pond.out[10];
      RecordProperty(day == 30 ? "ice_30_days_m" : "ice_60_days_m", std::to_string(ice));
      EXPECT_NEAR(ice, closed, 0.02 * closed) << "day " << day << ", mean H " << h_mean;
      std::printf("Stefan day %d: ice %.5f m, closed form %.5f m (H %.3f W/(m2 K), steps %.2f to %.2f), error %.3f %%\n",
                  day, ice, closed, h_mean, h_low, h_high, 100.0 * (ice - closed) / closed);
    }
  }
}

// ------------------------------------------------------------ energy and bounds

// A varied season on one pond: cold weeks with the coil extracting heat
// (freezing), sun and warm weeks (thawing), wind from every side, at hourly
// and six-minute steps. Every step: output 18's change equals the step's
// flows (to 1e-6 of what passes through), the water is at 0 degC or above,
// the outlet lies between the inlet and the pond.
//   pond 1: 2.5 m, the heat carrier, ground below, hourly and 6-minute steps;
//   pond 2: 1 m with the water table above its bottom and groundwater
//           seeping in, water in the coil, a site at 1600 m, clear ice;
//   pond 3: 4 m, oriented at 30 degrees, wind measured at 2 m, dark ice.
TEST(ColdClimate, EnergyClosureAndBoundsOverAVariedSeason) {
  struct Variant { int pond; double step_hours; } variants[] = {{1, 1.0}, {1, 0.1}, {2, 1.0}, {3, 1.0}};
  for (const Variant& v : variants) {
    const double step_hours = v.step_hours;
    Pond pond(v.pond == 2 ? 1.0 : v.pond == 3 ? 4.0 : 2.5, 3.0);
    pond.step_hours = step_hours;
    pond.s.P.GROUND_CONDUCTIVITY = 1.5;
    if (v.pond == 2) {
      pond.s.P.WATER_TABLE_DEPTH = 0.4;
      pond.s.P.INFLOW_FACTOR_A = 1e-7;
      pond.s.P.INFLOW_FACTOR_B = 1.0;
      pond.s.P.FLUID_SELECTOR = 1.0;
      set_cover(pond.s.P, 1600.0, 10.0, 0.2, 0.8);
    }
    if (v.pond == 3) {
      pond.s.P.ORIENTATION_ANGLE = 30.0;
      set_cover(pond.s.P, 0.0, 2.0, 0.7, 4.0);
    }
    Weather w;
    pond.start(w);
    double worst = 0.0, max_ice = 0.0;
    const int steps = static_cast<int>(24.0 * 120 / step_hours);
    for (int k = 1; k <= steps; ++k) {
      const double hours = k * step_hours;
      const double day = hours / 24.0;
      const double hour_of_day = std::fmod(hours, 24.0);
      // 60 cold days, then a warming spring.
      w.air = (day < 60 ? -12.0 : -12.0 + 0.6 * (day - 60)) + 5.0 * std::sin((hour_of_day - 9.0) / 24.0 * 2 * PI);
      w.sky = w.air - 15.0;
      w.humidity = 0.6 * psychrometrics::saturation_humidity_ratio(w.air, 98000.0);
      w.wind = 4.0 + 3.0 * std::sin(day);
      w.direction = std::fmod(37.0 * k, 360.0);
      const double sun = std::sin((hour_of_day - 6.0) / 12.0 * PI);
      w.solar_w_m2 = sun > 0.0 ? 500.0 * sun : 0.0;
      w.zenith_deg = sun > 0.0 ? 90.0 - 40.0 * sun : 95.0;
      w.flow_kg_h = (std::fmod(hours, 6.0) < 4.0) ? 1800.0 : 0.0;
      w.inlet = (v.pond == 2 ? 2.0 : -4.0) + 2.0 * std::sin(day);
      const std::vector<double>& o = pond.step(w);
      const double residual = pond.closure_residual();
      worst = std::max(worst, residual);
      ASSERT_LE(residual, 1e-6) << "step " << k << " of " << step_hours << " h";
      ASSERT_GE(o[0], 0.0) << "step " << k;
      ASSERT_GE(o[10], 0.0) << "step " << k;
      if (o[10] > 0.0 && pond.s.M2.PARTS == 1) {
        ASSERT_LE(o[11], 0.0) << "ice top above 0 degC, step " << k;
      }
      if (w.flow_kg_h > 0.0) {
        const double lo = std::min(w.inlet, o[0]), hi = std::max(w.inlet, o[0]);
        ASSERT_GE(o[1], lo - 1e-9) << "step " << k;
        ASSERT_LE(o[1], hi + 1e-9) << "step " << k;
      }
      max_ice = std::max(max_ice, o[10]);
    }
    std::printf("varied season, pond %d at %.1f h: worst closure residual %.3g, maximum ice %.3f m, ice at end %.3f m\n",
                v.pond, step_hours, worst, max_ice, pond.out[10]);
    EXPECT_GT(max_ice, 0.1);
    EXPECT_EQ(pond.out[10], 0.0);  // thawed by the end of the spring
    EXPECT_GT(pond.out[0], 0.5);
  }
}

// Freeze, then thaw back to open water: the enthalpy's change over the whole
// run is the sum of the flows, the heat released by freezing (output 13) is
// all taken back by the melting, and the water ends warmer than 0 degC
// without ice, from exactly the heat the flows left.
TEST(ColdClimate, FreezeThenThawReturnsToOpenWaterWithTheEnergyAccounted) {
  Pond pond(1.0, 2.0);
  Weather w;
  w.wind = 3.0;
  pond.start(w);
  const double h_start = pond.out[17];
  double flows_j = 0.0, latent_j = 0.0, latent_size_j = 0.0, max_ice = 0.0;
  for (int k = 1; k <= 24 * 50; ++k) {
    w.air = (k <= 24 * 20) ? -15.0 : 12.0;
    w.sky = w.air - 10.0;
    w.humidity = 0.003;
    w.solar_w_m2 = (k > 24 * 20 && k % 24 > 8 && k % 24 < 16) ? 400.0 : 0.0;
    w.zenith_deg = 50.0;
    const std::vector<double>& o = pond.step(w);
    flows_j += 3600.0 * (o[3] / 3.6 + o[7] + o[8] + o[13] + o[14] + o[15] + o[16]);
    latent_j += 3600.0 * o[12];
    latent_size_j += 3600.0 * std::fabs(o[12]);
    max_ice = std::max(max_ice, o[10]);
  }
  EXPECT_GT(max_ice, 0.2);
  EXPECT_EQ(pond.out[10], 0.0);
  EXPECT_GT(pond.out[0], 0.0);
  EXPECT_NEAR(pond.out[17] - h_start, flows_j, 1e-9 * latent_size_j);
  EXPECT_NEAR(latent_j, 0.0, 1e-9 * latent_size_j);
  // Open water again: the enthalpy is the water's sensible heat alone.
  EXPECT_DOUBLE_EQ(pond.out[17], POND_ENTHALPY_OF(pond.s, pond.s.M2.WATER_FINAL, 0.0));
  EXPECT_GT(pond.out[17], 0.0);
}

// A pond 5 cm deep freezes to its bottom in a cold week: the ice holds the
// whole pond (its thickness the water's mass at ice density), the top
// settles where the surface loses what the ground brings, and the enthalpy
// still follows the flows step by step; a thaw brings the water back.
TEST(ColdClimate, FrozenSolidAndBack) {
  Pond pond(0.05, 1.0);
  pond.s.P.GROUND_CONDUCTIVITY = 1.5;
  Weather w;
  pond.start(w);
  bool was_solid = false;
  for (int k = 1; k <= 24 * 20; ++k) {
    const bool cold = k <= 24 * 10;
    w.air = cold ? -20.0 : 15.0;
    w.sky = cold ? -30.0 : 10.0;
    w.humidity = cold ? 0.0005 : 0.008;
    w.wind = 2.0;
    const std::vector<double>& o = pond.step(w);
    ASSERT_LE(pond.closure_residual(), 1e-6) << "step " << k;
    ASSERT_GE(o[0], 0.0);
    ASSERT_LE(o[10], pond.s.M2.MAXIMUM_ICE);
    if (o[10] >= pond.s.M2.MAXIMUM_ICE * (1.0 - 1e-6)) {
      was_solid = true;
      ASSERT_LT(o[0], 0.05);  // the last film of water under the ice, near 0 degC
      ASSERT_LT(o[11], 0.0);
    }
  }
  EXPECT_TRUE(was_solid);
  EXPECT_NEAR(pond.s.M2.MAXIMUM_ICE, 0.05 * WATER_PROPERTIES(4.0).DENSITY / ICE_DENSITY, 1e-12);
  EXPECT_EQ(pond.out[10], 0.0);
  EXPECT_GT(pond.out[0], 1.0);
}

// Under the ice of a shallow pond in the sun the water warms past 4 degC,
// where its heat flow to the ice bottom rises steeply with its temperature
// (the overturn: 2 W/(m2 K) below, tens above). Each step must still find its
// own solution there: the same hours solved in steps of one hour and of six
// minutes give the same water and ice (held at h(T) T about the estimate, a
// weak sun kept the hourly steps cycling, 0.018 K and 0.07 mm of ice off).
TEST(ColdClimate, UnderIceOverturnGivesTheSameHoursAtAnyStep) {
  Weather w;
  w.air = -2.0;
  w.sky = -12.0;
  w.humidity = 0.002;
  w.wind = 3.0;
  w.zenith_deg = 40.0;
  for (double depth : {0.5, 1.0}) {
    for (double sun : {40.0, 100.0, 600.0}) {
      w.solar_w_m2 = sun;
      Pond hourly(depth, 3.99), fine(depth, 3.99);
      fine.step_hours = 0.1;
      for (Pond* p : {&hourly, &fine}) {
        p->start(w);
        p->host.slots[2] = p->host.slots[3] = 0.2;  // m of ice
      }
      double worst = 0.0;
      for (int hour = 1; hour <= 12; ++hour) {
        hourly.step(w);
        for (int k = 0; k < 10; ++k) fine.step(w);
        worst = std::max(worst, std::fabs(hourly.s.M2.WATER_FINAL - fine.s.M2.WATER_FINAL));
      }
      EXPECT_GT(fine.s.M2.WATER_FINAL, 4.0) << depth << " m, sun " << sun;
      EXPECT_NEAR(hourly.s.M2.WATER_FINAL, fine.s.M2.WATER_FINAL, 1e-3) << depth << " m, sun " << sun;
      EXPECT_NEAR(hourly.s.M2.ICE_FINAL, fine.s.M2.ICE_FINAL, 1e-5) << depth << " m, sun " << sun;
      EXPECT_LT(worst, 6e-3) << depth << " m, sun " << sun;  // on the way, within an hour's step
    }
  }
}

// Half a millimetre of ice on water at 0 degC under a warm, sunny, still
// hour (air and sky at 10 degC, air as humid as saturation over ice at 0 degC
// so that nothing sublimates, 600 W/m2 at 60 degrees, albedo 0.4, sea level):
// the top, held at 0 degC, melts; the ice is gone within the step, which goes
// on as open water. By hand, per 600 m2:
//   the top gains the sky's 0.97 sigma (283.15^4 - 273.15^4) = 47.35788 W/m2
//   and the air's stable free convection 0.8186609 x 10 = 8.186609 W/m2 (see
//   SurfaceFreeConvectionCoefficientsByHand), 33326.69 W, and what the ice
//   absorbs of the 216000 W that enter it, through its mean 0.25 mm along
//   the refracted path (factor 1.3327855): 107.93 W; in all 33434.62 W;
//   the water under it takes the other 215892.1 W and gives 2.000361 W/(m2 K)
//   x T to the ice; from 0 degC it stays near 0.047 degC, so that the
//   917 x 600 x 0.0005 x 333550 J of the ice melt in t1 = 2739.837 s
//   (rho_i A h L = t1 (33434.62 W + 56.3 W from below), solved with the
//   water's exponential path);
//   the step's mean sun is (t1 216000 + (3600 - t1) 0.9408744 x 360000) / 3600
//   = 245320.75 W (the open water passes the Fresnel transmittance at 60
//   degrees), and its latent heat flow -917 x 600 x 0.0005 x 333550 / 3600 =
//   -25488.779 W (all of the ice melted).
TEST(ColdClimate, ThinIceMeltsAwayWithinAStepUnderWarmSun) {
  Pond pond(2.5, 0.0);
  set_cover(pond.s.P, 0.0, 10.0, 0.4, 1.5);
  Weather w;
  w.air = 10.0;
  w.sky = 10.0;
  w.humidity = pond.host.saturation_humidity_ratio_at(-1e-9, 1.0);
  w.solar_w_m2 = 600.0;
  w.zenith_deg = 60.0;
  pond.start(w);
  pond.host.slots[2] = pond.host.slots[3] = 0.0005;  // m of ice
  pond.out[17] = POND_ENTHALPY_OF(pond.s, 0.0, 0.0005);  // output 18 before the step
  const std::vector<double>& o = pond.step(w);
  EXPECT_EQ(pond.s.M2.PARTS, 2);  // ice, then open water
  EXPECT_EQ(o[10], 0.0);
  EXPECT_GT(o[0], 0.0);
  EXPECT_NEAR(o[13], 245320.75, 1.0);  // 0.03 s of t1
  EXPECT_NEAR(o[12], -25488.779, 1e-3);
  EXPECT_LE(pond.closure_residual(), 1e-9);
}

// ------------------------------------------------------------ the water's path

// C dT/dt = a T + b from T0 = 1 with a = -1 W/K, b = -2 W, C = 1 J/K: the
// exact T(t) = -2 + 3 e^-t reaches 0 degC at ln 1.5 s, having passed
// integral 3 (1 - e^-t) - 2 t = 1 - 2 ln 1.5 K s; then it is held there.
TEST(ColdClimate, WaterPathSplitsExactlyWhereItReachesZero) {
  const WATER_PATH_RESULT r = WATER_PATH(-1.0, -2.0, 1.0, 1.0, 2.0);
  EXPECT_NEAR(r.ZERO_TIME, std::log(1.5), 1e-14);
  EXPECT_NEAR(r.INTEGRAL, 1.0 - 2.0 * std::log(1.5), 1e-14);
  EXPECT_EQ(r.END, 0.0);
  // Not reaching 0: the plain exponential; the straight line when a = 0.
  const WATER_PATH_RESULT warm = WATER_PATH(-1.0, 2.0, 1.0, 1.0, 2.0);
  EXPECT_NEAR(warm.END, 2.0 - std::exp(-2.0), 1e-14);
  EXPECT_NEAR(warm.INTEGRAL, 4.0 - (1.0 - std::exp(-2.0)), 1e-14);
  EXPECT_EQ(warm.ZERO_TIME, 2.0);
  const WATER_PATH_RESULT line = WATER_PATH(0.0, -1.0, 4.0, 1.0, 10.0);
  EXPECT_DOUBLE_EQ(line.ZERO_TIME, 4.0);
  EXPECT_DOUBLE_EQ(line.INTEGRAL, 2.0);
  // At 0 degC and losing: held from the start.
  const WATER_PATH_RESULT held = WATER_PATH(-1.0, -1.0, 1.0, 0.0, 5.0);
  EXPECT_EQ(held.ZERO_TIME, 0.0);
  EXPECT_EQ(held.INTEGRAL, 0.0);
}

// ------------------------------------------------------------ exchange paths

TEST(ColdClimatePaths, FresnelTransmittanceOfWater) {
  struct Case { double deg; double expected; } cases[] = {
      {0.0, 0.9799406878004753},  // 1 - ((n - 1) / (n + 1))^2
      {30.0, 0.9788875421346682}, {60.0, 0.9408744007526078}, {80.0, 0.6530839037377465},
      {90.0, 0.0}, {120.0, 0.0},  // grazing, and a sun below the horizon
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(FRESNEL_TRANSMITTANCE(k.deg * PI / 180.0, 1.33), k.expected, 1e-12) << k.deg << " deg";
  }
  // No jump near normal incidence: continuous across the switch to the limit.
  EXPECT_NEAR(FRESNEL_TRANSMITTANCE(0.99e-4, 1.33), FRESNEL_TRANSMITTANCE(1.01e-4, 1.33), 1e-12);
  EXPECT_NEAR(FRESNEL_TRANSMITTANCE(1e-3, 1.33), FRESNEL_TRANSMITTANCE(0.0, 1.33), 1e-8);
}

// The fetch is the same from opposite directions and from mirrored ones:
// 179 and 181 degrees alike (mode 1's fold gives them a factor of two apart).
TEST(ColdClimatePaths, WindFetchIsSymmetricAndContinuous) {
  EXPECT_NEAR(WIND_FETCH(30.0, 20.0, 0.0, 0.0), 30.0, 1e-12);
  EXPECT_NEAR(WIND_FETCH(30.0, 20.0, 0.0, 90.0), 20.0, 1e-12);
  EXPECT_NEAR(WIND_FETCH(30.0, 20.0, 90.0, 0.0), 20.0, 1e-12);
  EXPECT_NEAR(WIND_FETCH(30.0, 20.0, 0.0, 45.0), 600.0 / (50.0 / std::sqrt(2.0)), 1e-9);
  for (double dir = 0.0; dir < 360.0; dir += 7.0) {
    const double f = WIND_FETCH(30.0, 20.0, 25.0, dir);
    EXPECT_NEAR(f, WIND_FETCH(30.0, 20.0, 25.0, dir + 180.0), 1e-9) << dir;
    EXPECT_NEAR(f, WIND_FETCH(30.0, 20.0, 25.0, 50.0 - dir), 1e-9) << dir;  // mirrored about the long side
    EXPECT_GE(f, 600.0 / std::hypot(30.0, 20.0) - 1e-9);  // the shortest, across the diagonal
    EXPECT_LE(f, 30.0 + 1e-9);
  }
  EXPECT_NEAR(WIND_FETCH(30.0, 20.0, 0.0, 179.0), WIND_FETCH(30.0, 20.0, 0.0, 181.0), 1e-12);
  EXPECT_NEAR(WIND_FETCH(30.0, 20.0, 0.0, 179.99), WIND_FETCH(30.0, 20.0, 0.0, 180.0), 0.01);
}

// The log profile over water (z0 = 0.2 mm): 10 m wind to 2 m is 0.8513 of
// it; measured at 2 m it stays; below 2 m it is raised.
TEST(ColdClimatePaths, WindReducedToTheSurfaceByTheLogProfile) {
  EXPECT_NEAR(SURFACE_WIND_SPEED(10.0, 10.0), 8.512503796170146, 1e-12);
  EXPECT_DOUBLE_EQ(SURFACE_WIND_SPEED(5.0, SURFACE_WIND_HEIGHT), 5.0);
  EXPECT_GT(SURFACE_WIND_SPEED(5.0, 1.0), 5.0);
  EXPECT_EQ(SURFACE_WIND_SPEED(-3.0, 10.0), 0.0);
  EXPECT_TRUE(std::isfinite(SURFACE_WIND_SPEED(5.0, 1e-9)));
}

// ASHRAE Fundamentals 2017 ch. 1, table 1: 101.325 kPa at sea level, 84.556
// kPa at 1500 m, 70.109 kPa at 3000 m.
TEST(ColdClimatePaths, StandardAtmospherePressure) {
  EXPECT_DOUBLE_EQ(STANDARD_ATMOSPHERE_PRESSURE(0.0), 101325.0);
  EXPECT_NEAR(STANDARD_ATMOSPHERE_PRESSURE(1500.0), 84556.0, 5.0);
  EXPECT_NEAR(STANDARD_ATMOSPHERE_PRESSURE(3000.0), 70109.0, 10.0);
}

// Free convection of the surface in still air, by hand: air at the film
// temperature 5 degC (AIR_PROPERTIES: rho 1.308563 kg/m3, c_p 1005.2731
// J/(kg K), k 0.02444155 W/(m K), mu 1.747982e-5 Pa s, beta 1/278.15 K), so
// nu = 1.335803e-5 m2/s and alpha = k / (rho c_p) = 1.858019e-5 m2/s; at sea
// level (no density scaling). On L* = AREA / PERIMETER, Ra = g beta |dT| L*^3
// / (nu alpha), h = Nu k / L*:
//   30 m x 20 m (L* 6 m), 10 K:  Ra = 3.06938e11;
//     surface 0 degC under air at 10 (stable):  Nu = 0.27 Ra^(1/4) = 200.968,
//       h = 0.8186609 W/(m2 K);
//     surface 10 degC under air at 0 (unstable, Ra > 1e7): Nu = 0.15 Ra^(1/3)
//       = 1011.83, h = 4.121790;
//   1.2 m x 1.2 m (L* 0.3 m), 1 K, surface 5.5 degC under air at 4.5: Ra =
//     3.83673e6 (unstable, below 1e7): Nu = 0.54 Ra^(1/4) = 23.8992, h = 1.947115.
// Each is quoted to 7 digits: 1e-6 relative.
TEST(ColdClimatePaths, SurfaceFreeConvectionCoefficientsByHand) {
  struct Case { double length_m, surface_c, air_c; bool ice; double h; } cases[] = {
      {30.0, 0.0, 10.0, true, 0.8186609},   // stable, over ice
      {30.0, 10.0, 0.0, false, 4.121790},   // unstable, turbulent
      {1.2, 5.5, 4.5, false, 1.947115},     // unstable, laminar
  };
  for (const auto& k : cases) {
    Pond pond;
    pond.s.P.POND_LENGTH = k.length_m;
    pond.s.P.POND_WIDTH = k.length_m == 30.0 ? 20.0 : k.length_m;
    COLD_CLIMATE_INVARIANTS(pond.s);
    pond.s.M2.AIR_PRESSURE = STANDARD_ATMOSPHERE;
    pond.s.M2.FETCH = k.length_m;
    pond.s.M2.WIND_AT_SURFACE = 0.0;
    pond.s.IN.AIR_TEMPERATURE = k.air_c;
    pond.s.IN.SKY_TEMPERATURE = k.air_c;
    pond.s.IN.AIR_HUMIDITY_RATIO = 0.003;
    const SURFACE_TERMS t = SURFACE_EXCHANGE(pond.s, pond.host, k.surface_c, k.ice);
    EXPECT_NEAR(t.COEFFICIENT, k.h, 1e-6 * k.h) << k.length_m << " m, surface " << k.surface_c;
    EXPECT_NEAR(t.CONVECTION.SLOPE * k.surface_c + t.CONVECTION.OFFSET,
                pond.s.G.AREA * k.h * (k.air_c - k.surface_c), 1e-6 * pond.s.G.AREA * k.h);
  }
}

// At the site's altitude the saturation humidity ratio is higher (lower total
// pressure), so a pond at 1600 m evaporates more than one at sea level under
// the same air. Over ice the vapour carries the heat of sublimation and the
// saturation is that over ice: ice at its melting point against water at
// 0 degC, at sea level under air of 0.003 kg/kg, with the same film and
// coefficient, by hand (saturation 0.621945 p / (P - p) at P = 101325 Pa;
// 611.2129 Pa over water, 611.1536 Pa over ice):
//   (L_s / L_v) (0.003 - 0.0037740978) / (0.003 - 0.0037744662)
//   = (2834958.36 / 2501408.36) x 0.999524 = 1.1328058.
TEST(ColdClimatePaths, SitePressureAndSublimation) {
  Pond pond;
  COLD_CLIMATE_INVARIANTS(pond.s);
  pond.s.M2.FETCH = 30.0;
  pond.s.IN.AIR_TEMPERATURE = 5.0;
  pond.s.IN.AIR_HUMIDITY_RATIO = 0.003;
  pond.s.IN.SKY_TEMPERATURE = 5.0;
  pond.s.M2.WIND_AT_SURFACE = 3.0;
  pond.s.M2.AIR_PRESSURE = STANDARD_ATMOSPHERE_PRESSURE(1600.0);
  const SURFACE_TERMS high = SURFACE_EXCHANGE(pond.s, pond.host, 10.0, false);
  pond.s.M2.AIR_PRESSURE = STANDARD_ATMOSPHERE_PRESSURE(0.0);
  const SURFACE_TERMS sea = SURFACE_EXCHANGE(pond.s, pond.host, 10.0, false);
  EXPECT_LT(high.EVAPORATION, sea.EVAPORATION);  // more negative: more evaporation

  const SURFACE_TERMS melting = SURFACE_EXCHANGE(pond.s, pond.host, 0.0, true);
  const SURFACE_TERMS liquid = SURFACE_EXCHANGE(pond.s, pond.host, 0.0, false);
  EXPECT_LT(melting.EVAPORATION, 0.0);
  EXPECT_NEAR(melting.EVAPORATION / liquid.EVAPORATION, 1.1328058, 1e-7);
  // Ice at its melting point sublimates as ice just below it does (the
  // saturation over water at 0 degC is 1e-4 higher: a top held at 0 degC
  // would flip between the two).
  const SURFACE_TERMS below = SURFACE_EXCHANGE(pond.s, pond.host, -1e-7, true);
  EXPECT_NEAR(melting.EVAPORATION, below.EVAPORATION, 1e-6 * std::fabs(below.EVAPORATION));
}

// Under the ice, by hand. Up to 4 degC conduction across the stable layer:
// water's k at 0 degC, 0.560101 W/(m K), over 0.28 m is 2.000361 W/(m2 K);
// over 0.1 m of water left, 5.60101. Above 4 degC the overturn, h = 0.15 k
// (g (rho_4 - rho) / rho / (nu alpha))^(1/3) with water at t (WATER_PROPERTIES;
// rho_4 = 999.971994 kg/m3):
//   t   rho_4 - rho   nu, m2/s      alpha, m2/s   k, W/(m K)   h, W/(m2 K)
//   5   0.00817288    1.518369e-6   1.357316e-7   0.5704251    62.46298
//   6   0.0318297     1.472135e-6   1.362808e-7   0.5724278    99.50844
//   10  0.272360      1.307554e-6   1.384145e-7   0.5802344    213.5317
// 1e-6 relative (7 digits quoted).
TEST(ColdClimatePaths, WaterIceCoefficientByHand) {
  struct Case { double t_c, water_left_m, h; } cases[] = {
      {0.0, 2.0, 2.000361}, {2.0, 2.0, 2.000361}, {4.0, 2.0, 2.000361},  // the stable layer
      {1.0, 0.1, 5.60101},                                               // less water than the layer
      {5.0, 2.0, 62.46298}, {6.0, 2.0, 99.50844}, {10.0, 2.0, 213.5317},  // overturn
  };
  for (const auto& k : cases) {
    EXPECT_NEAR(WATER_ICE_COEFFICIENT(k.t_c, k.water_left_m), k.h, 1e-6 * k.h) << k.t_c << " degC";
  }
  EXPECT_TRUE(std::isfinite(WATER_ICE_COEFFICIENT(1.0, 0.0)));
}

// The sun on 0.2 m of ice, 500 W/m2 on 600 m2, extinction 1.5 per m of path,
// by hand: what enters is (1 - albedo) S A, what passes the ice that times
// exp(-1.5 x 0.2 x f), f the path factor 1 / cos(asin(sin z / 1.31)):
//   albedo 0.3, sun overhead (f = 1): 210000 W enter, 210000 e^-0.3 =
//     155571.83 W pass, 54428.17 W stay in the ice;
//   albedo 0.8, 60 degrees (f = 1.3327855): 60000 W enter, 40225.814 pass,
//     19774.186 stay.
TEST(ColdClimatePaths, IceSolarSplitAtTwoAlbedos) {
  struct Case { double albedo, path_factor, in_ice, to_water; } cases[] = {
      {0.3, 1.0, 54428.17, 155571.83},
      {0.8, 1.3327855, 19774.186, 40225.814},
  };
  for (const auto& k : cases) {
    Pond pond;
    COLD_CLIMATE_INVARIANTS(pond.s);
    pond.s.P.ICE_ALBEDO = k.albedo;
    pond.s.P.ICE_EXTINCTION_COEFFICIENT = 1.5;
    pond.s.M2.ICE_PATH_FACTOR = k.path_factor;
    pond.s.IN.SOLAR_RADIATION = 500.0;
    double in_ice = 0.0, to_water = 0.0;
    ICE_SOLAR_SPLIT(pond.s, 0.2, in_ice, to_water);
    EXPECT_NEAR(in_ice, k.in_ice, 0.02) << "albedo " << k.albedo;
    EXPECT_NEAR(to_water, k.to_water, 0.02) << "albedo " << k.albedo;
  }
}

// Whichever lies above, the water table or the bottom, the ground takes heat
// from a pond warmer than the groundwater and gives it to a colder one.
TEST(ColdClimatePaths, GroundHeatFlowsFromWarmToCold) {
  for (double table : {0.5, 4.0}) {
    Pond pond(2.5, 0.0);
    pond.s.P.GROUND_CONDUCTIVITY = 1.5;
    pond.s.P.WATER_TABLE_DEPTH = table;
    COLD_CLIMATE_INVARIANTS(pond.s);
    GROUND_TERMS_MODE_2(pond.s);
    const HEAT_TERM& g = pond.s.GROUND_TERM;
    EXPECT_LT(g.SLOPE, 0.0) << "water table " << table;
    EXPECT_LT(g.SLOPE * 15.0 + g.OFFSET, 0.0) << "water table " << table;  // pond at 15, ground at 10
    EXPECT_GT(g.SLOPE * 5.0 + g.OFFSET, 0.0) << "water table " << table;
  }
}

// The coil in a well-mixed bath: the outlet always lies between the inlet and
// the pond, approaching the pond as the flow falls (effectiveness -> 1) and
// the inlet as it grows; the heat into the pond is m c_p (T_in - T_out).
TEST(ColdClimatePaths, CoilOutletBetweenInletAndPond) {
  for (double flow : {5.0, 50.0, 500.0, 1800.0, 20000.0}) {
    for (double inlet : {-8.0, 25.0}) {
      Pond pond;
      COLD_CLIMATE_INVARIANTS(pond.s);
      pond.s.IN.MASS_FLOW_RATE = flow;
      pond.s.IN.INLET_TEMPERATURE = inlet;
      pond.s.G.CIRCUIT_FLOW = flow / 3600.0 / 4.0;
      pond.s.COIL.LIQUID_MEAN_TEMPERATURE = inlet;
      for (int pass = 0; pass < 5; ++pass) COIL_TERMS_NTU(pond.s, 4.0);
      const double q = pond.s.COIL_TERM.SLOPE * 4.0 + pond.s.COIL_TERM.OFFSET;
      const double outlet = inlet - q / (flow / 3600.0 * pond.s.COIL.LIQUID_PROPERTIES.SPECIFIC_HEAT);
      EXPECT_GE(outlet, std::min(inlet, 4.0) - 1e-12) << flow << " kg/h at " << inlet;
      EXPECT_LE(outlet, std::max(inlet, 4.0) + 1e-12) << flow << " kg/h at " << inlet;
      EXPECT_NEAR(outlet - 4.0, (inlet - 4.0) * std::exp(-pond.s.M2.NTU), 1e-9);
      EXPECT_GT(pond.s.M2.EFFECTIVENESS, 0.0);
      EXPECT_LT(pond.s.M2.EFFECTIVENESS, 1.0 + 1e-15);
      // The liquid's mean temperature lies between the outlet and the inlet.
      EXPECT_GE(pond.s.COIL.LIQUID_MEAN_TEMPERATURE, std::min(inlet, outlet) - 1e-12);
      EXPECT_LE(pond.s.COIL.LIQUID_MEAN_TEMPERATURE, std::max(inlet, outlet) + 1e-12);
    }
  }
}

// One pass of the coil in its well-mixed bath, by hand: the heat carrier,
// propylene glycol at 30 % by mass, at a mean of -0.5 degC (Melinder's fits:
// mu 7.301399e-3 Pa s, c_p 3801.274 J/(kg K), k 0.4280588 W/(m K)) enters at
// -2 degC, 1800 kg/h in 4 circuits of 150 m (0.125 kg/s each, d_i 26.2 mm),
// the pond at 4 degC:
//   inside   Re = 4 m / (pi d_i mu) = 831.9798: laminar, Nu_i = 4.36,
//            R_i = d_i / (Nu_i k) = 0.01403820 m2 K/W (the liquid of mode 1
//            at -0.5 degC is a fifth as viscous: Re 3890, R_i 0.00128);
//   wall     r_i ln(r_o / r_i) / k_w = 0.0131 ln(16 / 13.1) / 0.4 = 0.00654923;
//   outside  free convection on the density difference between the water at
//            the pipe's wall and the pond, the wall where the series of
//            resistances puts it: T_w = 4 + (-0.5 - 4) R_o / (R_i + R_wall +
//            R_o) = 2.791178 degC (a share u = 0.2686272 of the difference),
//            the film at (T_w + 4) / 2 = 3.395589 degC; Kell's densities give
//            rho(4) - rho(T_w) = 0.01149846 kg/m3 (the pond at water's
//            maximum), Pr = 11.84682, Ra = g (drho / rho_f) d^3 / (nu alpha)
//            = 17160.87 on d = 32 mm (g = 9.81); Churchill-Chu Nu_o =
//            6.109078, R_o = (r_i / r_o) d / (Nu_o k) = 0.007561592;
//   R = 0.02814902, UA = 2 pi r_i L / R = 438.6106 W/K, m c_p = 475.1593 W/K,
//   NTU = 0.9230811, effectiveness 1 - e^-NTU = 0.6027070; the coil's slope
//   -4 m c_p effectiveness = -1145.527 W/K, -6873.164 W at the pond's 4 degC;
//   the liquid's mean for the next pass 4 - 6 effectiveness / NTU = 0.08242261.
// The film's properties follow the wall from pass to pass: five passes at
// the same liquid mean settle them. 1e-6 relative (7 digits quoted).
TEST(ColdClimatePaths, CoilPassByHand) {
  Pond pond;
  pond.s.IN.MASS_FLOW_RATE = 1800.0;
  pond.s.IN.INLET_TEMPERATURE = -2.0;
  COLD_CLIMATE_INVARIANTS(pond.s);
  for (int pass = 0; pass < 5; ++pass) {
    pond.s.COIL.LIQUID_MEAN_TEMPERATURE = -0.5;
    COIL_TERMS_NTU(pond.s, 4.0);
  }
  const COIL_STATE& c = pond.s.COIL;
  struct Row { const char* what; double value, expected; } rows[] = {
      {"Re", c.PIPE_REYNOLDS_NUMBER, 831.9798},
      {"Nu_i", c.INNER_NUSSELT, 4.36},
      {"R_i", c.INNER_FILM_RESISTANCE, 0.01403820},
      {"R_wall", c.WALL_RESISTANCE, 0.00654923},
      {"wall share", c.OUTER_WALL_SHARE, 0.2686272},
      {"film", c.COIL_FILM_TEMPERATURE, 3.395589},
      {"Ra", c.RAYLEIGH_NUMBER, 17160.87},
      {"Nu_o", c.OUTER_NUSSELT, 6.109078},
      {"R_o", c.OUTER_FILM_RESISTANCE, 0.007561592},
      {"UA", c.CIRCUIT_UA, 438.6106},
      {"NTU", pond.s.M2.NTU, 0.9230811},
      {"effectiveness", pond.s.M2.EFFECTIVENESS, 0.6027070},
      {"coil slope", pond.s.COIL_TERM.SLOPE, -1145.527},
      {"coil heat at 4 degC", pond.s.COIL_TERM.SLOPE * 4.0 + pond.s.COIL_TERM.OFFSET, -6873.164},
      {"mean liquid", c.LIQUID_MEAN_TEMPERATURE, 0.08242261},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.value, r.expected, 1e-6 * std::fabs(r.expected)) << r.what;
}

// The coil's heat per metre of pipe against a published design relation for
// polyethylene coils in open ponds: the pipe needed per kW, L = C dt^-m (m/kW,
// dt the pond water less the mean liquid temperature, K), for 33 mm pipe in a
// large coil C = 82, m = 0.78 in summer and C = 51, m = 0.72 in winter (Low-
// Temperature Energy Systems with Applications of Renewable Energy, Academic
// Press, ch. 2, eq. 2.2 and Table 2.4, after its reference 5). The bundled
// example's pipe (32 mm, PE100 SDR 11, 4 circuits of 150 m at 1800 kg/h),
// the liquid's mean dt from the pond (found by its inlet), measured when
// this was written (docs/validation.md):
//   - water in summer (pond 25 degC, Re 7000 to 7600): 0.74, 0.84 and 0.99 of
//     the relation at dt = 2, 3 and 5 K;
//   - the heat carrier in winter (propylene glycol at 30 %, pond 2 degC,
//     laminar at Re 730 to 900): 0.19 to 0.25 of it at dt = 1 to 5 K;
// and every rate below what the pipe wall alone conducts, 2 pi k_w dt /
// ln(r_o / r_i) = 12.6 W/(m K), which the winter relation itself exceeds at
// dt <= 3 K (19.6 W/m at 1 K).
TEST(ColdClimatePaths, CoilPerMetreAgainstAPublishedPondCoilRelation) {
  struct Row {
    bool water;
    double pond_c, dt, c, m, low, high;  // the model's share of the relation within [low, high]
  };
  const Row rows[] = {{true, 25.0, 2.0, 82.0, 0.78, 0.70, 0.80},  {true, 25.0, 3.0, 82.0, 0.78, 0.78, 0.90},
                      {true, 25.0, 5.0, 82.0, 0.78, 0.93, 1.05},  {false, 2.0, 1.0, 51.0, 0.72, 0.12, 0.20},
                      {false, 2.0, 3.0, 51.0, 0.72, 0.17, 0.25},  {false, 2.0, 5.0, 51.0, 0.72, 0.20, 0.30}};
  const double wall_w_m_k = 2.0 * PI * 0.4 / std::log(0.016 / 0.0131);
  for (const Row& r : rows) {
    Pond pond;
    pond.s.P.FLUID_SELECTOR = r.water ? 1.0 : 2.0;
    pond.s.IN.MASS_FLOW_RATE = 1800.0;
    const double sign = r.water ? 1.0 : -1.0;  // the liquid warmer in summer, colder in winter
    double inlet = r.pond_c + 2.0 * sign * r.dt;
    for (int trial = 0; trial < 100; ++trial) {  // the inlet that gives the mean dt
      pond.s.IN.INLET_TEMPERATURE = inlet;
      COLD_CLIMATE_INVARIANTS(pond.s);
      pond.s.COIL.LIQUID_MEAN_TEMPERATURE = inlet;
      for (int pass = 0; pass < 20; ++pass) COIL_TERMS_NTU(pond.s, r.pond_c);
      inlet += 1.5 * (sign * r.dt - (pond.s.COIL.LIQUID_MEAN_TEMPERATURE - r.pond_c));
    }
    ASSERT_NEAR(std::fabs(pond.s.COIL.LIQUID_MEAN_TEMPERATURE - r.pond_c), r.dt, 1e-6);
    const double w_per_m =
        std::fabs(pond.s.CIRCUIT_TERM.SLOPE * r.pond_c + pond.s.CIRCUIT_TERM.OFFSET) / pond.s.P.CIRCUIT_LENGTH;
    const double relation_w_per_m = 1000.0 / (r.c * std::pow(r.dt, -r.m));
    EXPECT_LT(w_per_m, wall_w_m_k * r.dt) << r.pond_c << " degC, " << r.dt << " K";
    EXPECT_GE(w_per_m / relation_w_per_m, r.low) << r.pond_c << " degC, " << r.dt << " K: " << w_per_m << " W/m";
    EXPECT_LE(w_per_m / relation_w_per_m, r.high) << r.pond_c << " degC, " << r.dt << " K: " << w_per_m << " W/m";
  }
  EXPECT_GT(1000.0 / 51.0, wall_w_m_k);  // the winter relation at 1 K, above the wall's conduction
}

// The inner film of modes 2 and 3 across the transition, by hand, for that
// liquid (Pr = 64.83835): 4.36 up to Re = 2300; Gnielinski from 1e4, f =
// (0.790 ln Re - 1.64)^-2, Nu = (f/8)(Re - 1000) Pr / (1 + 12.7 (f/8)^(1/2)
// (Pr^(2/3) - 1)) = 175.8083 at 1e4 and 485.1803 at 3e4; between, the straight
// line in Re: 42.21222 at 4000 (mode 1's Dittus-Boelter gives 92.92 there,
// and jumps from 4.36 to some 60 at Re = 2000). Continuous at both ends.
TEST(ColdClimatePaths, InnerFilmAcrossTheTransition) {
  const FLUID_PROPERTIES l = PROPYLENE_GLYCOL_PROPERTIES(-0.5, 30.0);
  struct Row { double re, nu; } rows[] = {
      {500.0, 4.36}, {2300.0, 4.36}, {4000.0, 42.21222}, {1e4, 175.8083}, {3e4, 485.1803}};
  for (const Row& r : rows) EXPECT_NEAR(PIPE_INNER_NUSSELT_MODE_2(r.re, l), r.nu, 1e-6 * r.nu) << r.re;
  for (double re : {2300.0, 1e4})
    EXPECT_NEAR(PIPE_INNER_NUSSELT_MODE_2(re * (1.0 + 1e-9), l), PIPE_INNER_NUSSELT_MODE_2(re * (1.0 - 1e-9), l),
                1e-5)
        << re;
  EXPECT_TRUE(std::isnan(PIPE_INNER_NUSSELT_MODE_2(std::nan(""), l)));
}

}  // namespace
