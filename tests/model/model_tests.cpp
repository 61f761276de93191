// The exchange paths of the pond model, driven routine by routine on a
// fixture state, against the worked examples of the model's documentation
// (each given to about six significant digits, so a relative tolerance of
// 1e-5 unless a row says otherwise).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/model.h"

namespace {

using namespace pond;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_rel(double actual, double expected, double rel, const char* what) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * rel) << what;
}

// ---------------------------------------------------------------- coil

POND_STATE coil_fixture(double mass_flow_kg_h) {
  POND_STATE s;
  s.P.FLUID_SELECTOR = 1.0;
  s.P.CIRCUIT_COUNT = 2.0;
  s.P.CIRCUIT_LENGTH = 100.0;
  s.P.PIPE_OUTER_DIAMETER = 0.032;
  s.P.PIPE_WALL_THICKNESS = 0.0029;
  s.P.PIPE_WALL_CONDUCTIVITY = 0.42;
  s.P.EXTRA_PIPE_RESISTANCE = 0.0;
  s.IN.INLET_TEMPERATURE = 30.0;
  s.IN.MASS_FLOW_RATE = mass_flow_kg_h;
  s.COIL.T_OUTLET = 30.0;
  s.T_MEAN = 10.0;
  DERIVE_GEOMETRY(s);
  return s;
}

// The geometry a normal call derives from the parameters and input 9.
TEST(Geometry, PondAndPipeOfTheTypicalPond) {
  POND_STATE s;
  s.P.POND_LENGTH = 30.0;
  s.P.POND_WIDTH = 20.0;
  s.P.POND_DEPTH = 2.5;
  s.P.CIRCUIT_COUNT = 4.0;
  s.P.PIPE_OUTER_DIAMETER = 0.032;
  s.P.PIPE_WALL_THICKNESS = 0.0029;
  s.IN.MASS_FLOW_RATE = 1800.0;
  DERIVE_GEOMETRY(s);
  EXPECT_EQ(s.G.AREA, 600.0);
  EXPECT_EQ(s.G.PERIMETER, 100.0);
  EXPECT_EQ(s.G.VOLUME, 1500.0);
  EXPECT_EQ(s.G.OUTER_RADIUS, 0.016);
  EXPECT_DOUBLE_EQ(s.G.INNER_RADIUS, 0.0131);
  EXPECT_DOUBLE_EQ(s.G.CIRCUIT_FLOW, 0.125);  // kg/s in each of 4 circuits
}

TEST(Coil, WorkedPassWithWaterAt360KgPerHour) {
  POND_STATE s = coil_fixture(360.0);
  COIL_TERMS(s);
  EXPECT_DOUBLE_EQ(s.G.CIRCUIT_FLOW, 0.05);
  const COIL_STATE& c = s.COIL;
  expect_rel(c.PIPE_REYNOLDS_NUMBER, 3046.51, 1e-5, "Re");
  expect_rel(c.INNER_NUSSELT, 23.3896, 1e-5, "Nu_i (Dittus-Boelter, n = 0.3)");
  expect_rel(c.INNER_FILM_RESISTANCE, 0.00182276, 1e-5, "R_inner");
  expect_rel(c.WALL_RESISTANCE, 0.00623736, 1e-5, "R_wall");
  EXPECT_DOUBLE_EQ(c.COIL_FILM_TEMPERATURE, 20.0);
  expect_rel(c.RAYLEIGH_NUMBER, 1.12425e7, 1e-5, "Ra");
  expect_rel(c.OUTER_NUSSELT, 36.398, 2e-5, "Nu_o (Churchill-Chu)");
  expect_rel(c.OUTER_FILM_RESISTANCE, 0.001203, 5e-4, "R_outer (4 digits given)");
  expect_rel(c.TOTAL_PIPE_RESISTANCE, 0.00926313, 1e-5, "R_total");
  expect_rel(c.CIRCUIT_UA, 888.574, 1e-5, "UA of one circuit");
  expect_rel(s.COIL_TERM.SLOPE, -1777.15, 1e-5, "coil SLOPE");
  expect_rel(s.COIL_TERM.OFFSET, 53314.4, 1e-5, "coil OFFSET");

  // One outlet update at T_MEAN 10 moves a quarter of the way to the target.
  COIL_OUTLET_UPDATE(s);
  expect_rel(s.CIRCUIT_TERM.SLOPE * s.T_MEAN + s.CIRCUIT_TERM.OFFSET, 17771.5, 1e-5, "Q of one circuit");
  expect_rel(c.OUTLET_TARGET, -12.5378, 1e-5, "outlet target");
  expect_rel(c.T_OUTLET, 19.3656, 1e-5, "relaxed outlet");

  // The outlet moved a quarter of the way from the inlet (30 degC, also the
  // liquid's mean) to the target, q / (2 m c_p) below it: the liquid gives up
  // 0.25 q / (2 m c_p) x 360 kg/h x c_p = 0.9 q = 0.9 x 17771.5 = 15994.35 kJ/h.
  COIL_HEAT_RATE(s);
  expect_rel(c.FLUID_HEAT_RATE, 15994.35, 1e-5, "heat given up, kJ/h");
}

TEST(Coil, LaminarAt36KgPerHour) {
  POND_STATE s = coil_fixture(36.0);
  COIL_TERMS(s);
  expect_rel(s.COIL.PIPE_REYNOLDS_NUMBER, 304.651, 1e-5, "Re");
  EXPECT_EQ(s.COIL.INNER_NUSSELT, 4.36);
  expect_rel(s.COIL.INNER_FILM_RESISTANCE, 0.00977835, 1e-5, "R_inner");
}

// Reynolds exactly 2000 is laminar; the exponent of Dittus-Boelter follows
// the inlet against the pond, 0.4 when they are equal. By hand, water at the
// liquid's mean 30 degC (WATER_PROPERTIES: mu 7.975843e-4 Pa s, c_p 4177.809
// J/(kg K), k 0.6145387 W/(m K)) has Pr = 5.422206:
//   just above Re = 2000, cooled (inlet 30 above the pond's 10):
//     Nu = 0.023 x 2000^0.8 x Pr^0.3 = 16.70339;
//   at the worked pass's Re = 3046.507, heated or equal (n = 0.4):
//     Nu = 0.023 x 3046.507^0.8 x Pr^0.4 = 27.69746 (23.38958 with n = 0.3).
TEST(Coil, LaminarLimitAndDittusBoelterExponent) {
  POND_STATE s = coil_fixture(360.0);
  COIL_TERMS(s);
  // Find a wall thickness and circuit flow whose Reynolds number is exactly
  // 2000 with this liquid (its properties do not depend on either).
  const double mu = s.COIL.LIQUID_PROPERTIES.VISCOSITY;
  bool found = false;
  for (int k = 0; k < 1000 && !found; ++k) {
    s.P.PIPE_WALL_THICKNESS = 0.0029 + k * 1e-7;
    DERIVE_GEOMETRY(s);
    const double den = ((s.G.INNER_RADIUS * 2.0) * PI) * mu;
    double f = 500.0 * den;
    for (int i = 0; i < 8; ++i) f = std::nextafter(f, 0.0);
    for (int i = 0; i < 17 && !found; ++i, f = std::nextafter(f, 1.0)) {
      if ((f * 4.0) / den == 2000.0) {
        s.G.CIRCUIT_FLOW = f;
        found = true;
      }
    }
  }
  ASSERT_TRUE(found);
  COIL_TERMS(s);
  ASSERT_EQ(s.COIL.PIPE_REYNOLDS_NUMBER, 2000.0);
  EXPECT_EQ(s.COIL.INNER_NUSSELT, 4.36);
  while (s.COIL.PIPE_REYNOLDS_NUMBER <= 2000.0) {
    s.G.CIRCUIT_FLOW = std::nextafter(s.G.CIRCUIT_FLOW, 1.0);
    COIL_TERMS(s);
  }
  ASSERT_GT(s.COIL.PIPE_REYNOLDS_NUMBER, 2000.0);
  expect_rel(s.COIL.INNER_NUSSELT, 16.70339, 1e-6, "Nu just above Re 2000, n = 0.3");

  POND_STATE e = coil_fixture(360.0);
  e.T_MEAN = e.IN.INLET_TEMPERATURE;  // inlet equal to the pond: exponent 0.4
  COIL_TERMS(e);
  expect_rel(e.COIL.INNER_NUSSELT, 27.69746, 1e-6, "Nu with n = 0.4");
}

// Liquid at the pond temperature: Ra = 0 and Nu_o = 0.6^2, no division by zero.
TEST(Coil, NoTemperatureDifferenceGivesOuterNusseltPoint36) {
  POND_STATE s = coil_fixture(360.0);
  s.T_MEAN = 30.0;
  COIL_TERMS(s);
  EXPECT_EQ(s.COIL.RAYLEIGH_NUMBER, 0.0);
  EXPECT_DOUBLE_EQ(s.COIL.OUTER_NUSSELT, 0.6 * 0.6);
  EXPECT_TRUE(std::isfinite(s.COIL.CIRCUIT_UA));
}

// Exactly 1 selects water; anything else (NaN included) the heat carrier.
TEST(Coil, FluidSelector) {
  struct Case { double selector; bool water; } cases[] = {
      {1.0, true}, {0.0, false}, {2.0, false}, {0.999, false}, {kNaN, false}};
  for (const Case& k : cases) {
    POND_STATE s = coil_fixture(360.0);
    s.P.FLUID_SELECTOR = k.selector;
    s.P.FLUID_CONCENTRATION = 0.25;
    COIL_TERMS(s);
    const double t = s.COIL.LIQUID_MEAN_TEMPERATURE;
    const FLUID_PROPERTIES expected = k.water ? WATER_PROPERTIES(t) : GS4_PROPERTIES(t, 0.25);
    EXPECT_EQ(s.COIL.LIQUID_PROPERTIES.VISCOSITY, expected.VISCOSITY) << "selector " << k.selector;
    EXPECT_EQ(s.COIL.LIQUID_PROPERTIES.SPECIFIC_HEAT, expected.SPECIFIC_HEAT) << "selector " << k.selector;
  }
}

// A wall conductivity of 0 (accepted by the validation) leaves the coil
// without exchange: infinite wall resistance, UA 0, the outlet relaxes to the
// inlet.
TEST(Coil, InsulatingWallExchangesNothing) {
  POND_STATE s = coil_fixture(360.0);
  s.P.PIPE_WALL_CONDUCTIVITY = 0.0;
  s.COIL.T_OUTLET = 20.0;
  COIL_TERMS(s);
  EXPECT_TRUE(std::isinf(s.COIL.WALL_RESISTANCE));
  EXPECT_EQ(s.COIL.CIRCUIT_UA, 0.0);
  COIL_OUTLET_UPDATE(s);
  EXPECT_DOUBLE_EQ(s.COIL.OUTLET_TARGET, 25.0);  // the mean liquid temperature, nothing exchanged
}

TEST(Coil, NoFlowGivesNoHeatRate) {
  for (double flow : {0.0, -10.0, kNaN}) {
    POND_STATE s = coil_fixture(flow);
    s.COIL.FLUID_HEAT_RATE = 123.0;
    COIL_HEAT_RATE(s);
    EXPECT_EQ(s.COIL.FLUID_HEAT_RATE, 0.0) << flow;
  }
}

// ---------------------------------------------------------------- sun and sky

POND_STATE sun_fixture(double incidence_deg) {
  POND_STATE s;
  s.P.EXTINCTION_COEFFICIENT = 1.0;
  s.P.POND_DEPTH = 1.0;
  s.G.AREA = 1.0;
  s.IN.SOLAR_RADIATION = 1.0;
  s.IN.INCIDENCE_ANGLE = (PI * incidence_deg) / 180.0;
  return s;
}

TEST(SunSky, SolarSharesForExtinctionTimesDepthOne) {
  struct Case { double angle_deg; double tau_r; double share; } cases[] = {
      {0.0, 0.0, 0.632121},     // normal incidence: both ratios 1, rho = tau_a
      {0.1, 0.961702, 0.985911},
      {30.0, 0.959483, 0.986235},
      {60.0, 0.893881, 0.971616},
      {90.0, 0.0, 0.780958},    // grazing: theta2 = 0.851909, tau_a = 0.219042
  };
  for (const Case& k : cases) {
    POND_STATE s = sun_fixture(k.angle_deg);
    SOLAR_ABSORPTION(s);
    EXPECT_NEAR(s.SUN.SURFACE_TRANSMITTANCE, k.tau_r, 1e-6) << k.angle_deg << " deg";
    EXPECT_NEAR(s.SOLAR_GAIN, k.share, 1e-6) << k.angle_deg << " deg";
  }
  POND_STATE g = sun_fixture(90.0);
  SOLAR_ABSORPTION(g);
  EXPECT_NEAR(g.SUN.REFRACTION_ANGLE, 0.851909, 1e-6);
  EXPECT_NEAR(g.SUN.ABSORPTION_TRANSMITTANCE, 0.219042, 1e-6);
}

// Near 0.231 degrees the refracted angle equals the incident one and the
// surface passes everything; past 90 degrees everything stays finite and no
// radiation gives no gain.
TEST(SunSky, SurfaceTransmittanceEdges) {
  POND_STATE s = sun_fixture(0.0);
  s.IN.INCIDENCE_ANGLE = 0.00403;
  SOLAR_ABSORPTION(s);
  EXPECT_NEAR(s.SUN.SURFACE_TRANSMITTANCE, 1.0, 1e-4);
  for (double deg = 0.0; deg <= 180.0; deg += 7.5) {
    POND_STATE z = sun_fixture(deg);
    z.IN.SOLAR_RADIATION = 0.0;
    SOLAR_ABSORPTION(z);
    EXPECT_TRUE(std::isfinite(z.SUN.SURFACE_TRANSMITTANCE)) << deg;
    EXPECT_EQ(z.SOLAR_GAIN, 0.0) << deg;
  }
}

TEST(SunSky, SkyExchangeExample) {
  POND_STATE s;
  s.P.SURFACE_EMISSIVITY = 0.95;
  s.T_MEAN = 20.0;
  s.IN.SKY_TEMPERATURE = 0.0;
  s.G.AREA = 1.0;
  SKY_EXCHANGE(s);
  expect_rel(s.SUN.RADIATION_COEFFICIENT, 4.89121, 1e-5, "h_r");
  expect_rel(s.SKY_TERM.SLOPE * 20.0 + s.SKY_TERM.OFFSET, -97.8242, 1e-5, "W per m2 at T_MEAN");
  // Sky at the pond temperature: no flow, but the slope remains.
  s.IN.SKY_TEMPERATURE = 20.0;
  SKY_EXCHANGE(s);
  EXPECT_EQ(s.SKY_TERM.SLOPE * 20.0 + s.SKY_TERM.OFFSET, 0.0);
  EXPECT_LT(s.SKY_TERM.SLOPE, 0.0);
}

// ---------------------------------------------------------------- air

POND_STATE air_fixture() {
  POND_STATE s;
  s.T_MEAN = 20.0;
  s.IN.AIR_TEMPERATURE = 10.0;
  s.IN.WIND_SPEED = 3.0;
  s.IN.WIND_DIRECTION = 0.0;
  s.P.ORIENTATION_ANGLE = 0.0;
  s.P.POND_LENGTH = 10.0;
  s.P.POND_WIDTH = 5.0;
  DERIVE_GEOMETRY(s);
  return s;
}

TEST(AirExchange, WindDirectionFolding) {
  struct Case { double direction; double folded; } cases[] = {
      {120, 120}, {200, 20}, {240, 60}, {300, 60}, {270, 90}, {180, 0}, {360, 0}, {400, -40}, {-30, -30}};
  for (const Case& k : cases) {
    POND_STATE s = air_fixture();
    s.IN.WIND_DIRECTION = k.direction;
    WIND_GEOMETRY(s);
    EXPECT_DOUBLE_EQ(s.IN.WIND_DIRECTION, k.folded) << k.direction;
    WIND_GEOMETRY(s);  // a later pass folds again and changes nothing
    EXPECT_DOUBLE_EQ(s.IN.WIND_DIRECTION, k.folded) << k.direction;
  }
}

TEST(AirExchange, CharacteristicLength) {
  struct Case { double direction; double length; double abs_tol; } cases[] = {
      {0, 10.0, 1e-12}, {180, 10.0, 1e-12}, {90, 5.0, 1e-9}, {270, 5.0, 1e-9}, {45, 10.6066, 1e-4},
      {60, 9.33013, 1e-5}, {240, 9.33013, 1e-5}, {300, 9.33013, 1e-5}, {120, 4.33013, 1e-5},
      {179.9, 0.00873, 1e-5}};
  for (const Case& k : cases) {
    POND_STATE s = air_fixture();
    s.IN.WIND_DIRECTION = k.direction;
    WIND_GEOMETRY(s);
    EXPECT_NEAR(s.AIR.CHARACTERISTIC_LENGTH, k.length, k.abs_tol) << k.direction;
  }
  // Oriented at 90 degrees the fetch is the pond length for every direction.
  for (double dir = 0.0; dir <= 360.0; dir += 15.0) {
    POND_STATE s = air_fixture();
    s.P.ORIENTATION_ANGLE = 90.0;
    s.IN.WIND_DIRECTION = dir;
    WIND_GEOMETRY(s);
    EXPECT_NEAR(s.AIR.CHARACTERISTIC_LENGTH, 10.0, 1e-9) << dir;
  }
}

// A fixed saturation humidity ratio, as in the worked example.
class FixedSaturation final : public HostServices {
 public:
  explicit FixedSaturation(double w) : w_(w) {}
  void get_storage(double*, int) override {}
  void integrate(double, double, double, double&, double&) override {}
  double saturation_humidity_ratio(double) override { return w_; }

 private:
  double w_;
};

TEST(AirExchange, ConvectionAndEvaporationExample) {
  POND_STATE s = air_fixture();
  s.IN.AIR_HUMIDITY_RATIO = 0.005;
  AIR_EXCHANGE_CONVECTION(s);
  const AIR_FILM_STATE& f = s.AIR;
  EXPECT_DOUBLE_EQ(f.FILM_TEMPERATURE, 15.0);
  expect_rel(f.RAYLEIGH_NUMBER, 5.55057e9, 1e-5, "Ra (0.15 form)");
  expect_rel(f.FREE_COEFFICIENT, 4.01421, 1e-5, "h_free");
  EXPECT_DOUBLE_EQ(f.CHARACTERISTIC_LENGTH, 10.0);
  expect_rel(f.REYNOLDS_NUMBER, 2.10204e6, 1e-5, "Re");
  expect_rel(f.CRITICAL_LENGTH, 2.37801, 1e-5, "Lcrit: turbulent");
  expect_rel(f.FORCED_COEFFICIENT, 9.53805, 1e-5, "h_forced");
  EXPECT_EQ(f.CONVECTION_COEFFICIENT, f.FORCED_COEFFICIENT);
  expect_rel(s.CONVECTION_TERM.SLOPE, -476.903, 1e-5, "SLOPE");
  expect_rel(s.CONVECTION_TERM.OFFSET, 4769.03, 1e-5, "OFFSET");

  FixedSaturation host(0.0147);
  AIR_EXCHANGE_EVAPORATION(s, host);
  expect_rel(f.DIFFUSION_COEFFICIENT, 2.33438e-5, 1e-5, "D");
  expect_rel(f.LEWIS_NUMBER, 0.852331, 1e-5, "Le");
  expect_rel(f.MASS_TRANSFER_CONDUCTANCE, 0.0105494, 1e-5, "g_m");
  expect_rel(f.EVAPORATION_RATE, -1.02330e-4, 1e-5, "m''");
  expect_rel(s.EVAPORATION_HEAT_FLOW, -12557.7, 1e-5, "evaporation heat flow");
  EXPECT_EQ(s.T_MEAN, 20.0);

  // Condensation heats the pond; equal humidity ratios exchange nothing.
  FixedSaturation wet(0.004);
  AIR_EXCHANGE_EVAPORATION(s, wet);
  EXPECT_GT(s.EVAPORATION_HEAT_FLOW, 0.0);
  FixedSaturation equal(0.005);
  AIR_EXCHANGE_EVAPORATION(s, equal);
  EXPECT_EQ(s.EVAPORATION_HEAT_FLOW, 0.0);
}

TEST(AirExchange, StillAirAndEqualTemperatures) {
  POND_STATE s = air_fixture();
  s.IN.WIND_SPEED = 0.0;
  AIR_EXCHANGE_CONVECTION(s);
  EXPECT_EQ(s.AIR.REYNOLDS_NUMBER, 0.0);
  EXPECT_EQ(s.AIR.FORCED_COEFFICIENT, 0.0);
  expect_rel(s.AIR.CONVECTION_COEFFICIENT, 4.01421, 1e-5, "h = h_free in still air");

  POND_STATE e = air_fixture();
  e.IN.WIND_SPEED = 0.0;
  e.IN.AIR_TEMPERATURE = 20.0;
  AIR_EXCHANGE_CONVECTION(e);
  EXPECT_EQ(e.AIR.RAYLEIGH_NUMBER, 0.0);
  const double ka = e.AIR.AIR_FILM_PROPERTIES.CONDUCTIVITY;
  EXPECT_DOUBLE_EQ(e.AIR.CONVECTION_COEFFICIENT, (0.0001 * ka) / (e.G.AREA / e.G.PERIMETER));
  EXPECT_EQ(e.CONVECTION_TERM.SLOPE * 20.0 + e.CONVECTION_TERM.OFFSET, 0.0);
}

// A fetch of zero or below leaves the forced coefficient undefined or
// negative; the free coefficient then serves.
TEST(AirExchange, NonPositiveFetchFallsBackToFreeConvection) {
  POND_STATE s = air_fixture();
  s.P.ORIENTATION_ANGLE = 180.0;  // sin phi = 0, cos phi = -1
  s.IN.WIND_DIRECTION = 90.0;
  AIR_EXCHANGE_CONVECTION(s);
  ASSERT_LE(s.AIR.CHARACTERISTIC_LENGTH, 0.0);
  EXPECT_EQ(s.AIR.CONVECTION_COEFFICIENT, s.AIR.FREE_COEFFICIENT);
  EXPECT_GT(s.AIR.CONVECTION_COEFFICIENT, 0.0);
}

// ---------------------------------------------------------------- ground

POND_STATE ground_fixture(double water_table_depth) {
  POND_STATE s;
  s.P.GROUND_CONDUCTIVITY = 1.5;
  s.P.POND_DEPTH = 1.0;
  s.P.WATER_TABLE_DEPTH = water_table_depth;
  s.P.POND_LENGTH = 10.0;
  s.P.POND_WIDTH = 5.0;
  s.P.GROUNDWATER_TEMPERATURE = 10.0;
  s.T_MEAN = 20.0;
  DERIVE_GEOMETRY(s);
  GROUNDWATER_PROPERTIES(s);
  return s;
}

TEST(Ground, WaterTableBelowTheBottom) {
  POND_STATE s = ground_fixture(3.0);
  GROUND_TERMS(s);
  expect_rel(-s.GROUND_TERM.SLOPE, 99.1125, 1e-9, "U A = (0.74925 + 1.233) 50");
  expect_rel(s.GROUND_HEAT_FLOW, -991.125, 1e-9, "ground heat flow");
  EXPECT_EQ(s.GROUNDWATER_TERM.SLOPE, 0.0);
  EXPECT_EQ(s.GROUNDWATER_TERM.OFFSET, 0.0);
}

// With the water table above the bottom the distance enters with its sign:
// the bottom part, and here U itself, is negative; groundwater flows in.
TEST(Ground, WaterTableAboveTheBottom) {
  POND_STATE s = ground_fixture(0.5);
  s.P.INFLOW_FACTOR_A = 1e-7;
  s.P.INFLOW_FACTOR_B = 1.0;
  GROUND_TERMS(s);
  expect_rel(s.GROUND_TERM.SLOPE, 88.2, 1e-9, "slope turns positive, U = -1.764");
  expect_rel(s.GROUND_HEAT_FLOW, 882.0, 1e-9, "ground heat flow");
  expect_rel(-s.GROUNDWATER_TERM.SLOPE, 27.2482, 1e-5, "M c_p over 65 m2 wetted");
  expect_rel(s.GROUNDWATER_TERM.SLOPE * 20.0 + s.GROUNDWATER_TERM.OFFSET, -272.482, 1e-5, "inflow at T_MEAN");
}

TEST(Ground, SwitchedOffPaths) {
  POND_STATE atbottom = ground_fixture(1.0);  // strict test: no inflow at the bottom
  atbottom.P.INFLOW_FACTOR_A = 1.0;
  atbottom.P.INFLOW_FACTOR_B = 1.0;
  GROUND_TERMS(atbottom);
  EXPECT_EQ(atbottom.GROUNDWATER_TERM.SLOPE, 0.0);

  POND_STATE k0 = ground_fixture(3.0);
  k0.P.GROUND_CONDUCTIVITY = 0.0;
  GROUND_TERMS(k0);
  EXPECT_EQ(k0.GROUND_TERM.SLOPE, 0.0);
  EXPECT_EQ(k0.GROUND_HEAT_FLOW, 0.0);

  POND_STATE nob = ground_fixture(0.5);
  nob.P.INFLOW_FACTOR_A = 1e-7;
  nob.P.INFLOW_FACTOR_B = 0.0;
  GROUND_TERMS(nob);
  EXPECT_EQ(nob.GROUNDWATER_TERM.SLOPE * 20.0 + nob.GROUNDWATER_TERM.OFFSET, 0.0);

  POND_STATE same = ground_fixture(3.0);
  same.T_MEAN = 10.0;
  GROUND_TERMS(same);
  EXPECT_EQ(same.GROUND_HEAT_FLOW, 0.0);
  EXPECT_LT(same.GROUND_TERM.SLOPE, 0.0);
}

}  // namespace
