// Pressure drop of a circuit and the pump's power, against the Moody chart
// and the exact laminar solution.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "properties/fluid_properties.h"
#include "loop/pumping.h"

namespace pond::sim {
namespace {

TEST(FrictionFactor, LaminarIsExactlySixtyFourOverReynolds) {
  for (double re : {1.0, 100.0, 1000.0, 2300.0}) EXPECT_DOUBLE_EQ(darcy_friction_factor(re), 64.0 / re);
  EXPECT_EQ(darcy_friction_factor(0.0), 0.0);
}

TEST(FrictionFactor, TurbulentFollowsTheSmoothPipeCurveOfTheMoodyChart) {
  // The smooth-pipe curve (Prandtl-Karman, 1/sqrt f = 2 log10(Re sqrt f) - 0.8)
  // as tabulated in F. M. White, Fluid Mechanics, 7th ed. (2011), section 6.7;
  // Petukhov's formula is stated to agree within about 2 %.
  struct Case {
    double reynolds, moody;
  };
  for (const Case& c : {Case{1e4, 0.0309}, Case{1e5, 0.0180}, Case{1e6, 0.0116}})
    EXPECT_NEAR(darcy_friction_factor(c.reynolds), c.moody, 0.02 * c.moody) << "Re " << c.reynolds;
}

TEST(FrictionFactor, TransitionJoinsBothRegimesWithoutAJump) {
  const double below = darcy_friction_factor(LAMINAR_REYNOLDS_LIMIT);
  EXPECT_NEAR(darcy_friction_factor(LAMINAR_REYNOLDS_LIMIT + 1e-6), below, 1e-9);
  const double above = darcy_friction_factor(TURBULENT_REYNOLDS_LIMIT + 1e-6);
  EXPECT_NEAR(darcy_friction_factor(TURBULENT_REYNOLDS_LIMIT - 1e-6), above, 1e-9);
}

CoilHydraulics coil(double circuits, double length_m, double inner_diameter_m) {
  CoilHydraulics c;
  c.circuit_count = circuits;
  c.circuit_length_m = length_m;
  c.inner_diameter_m = inner_diameter_m;
  c.pump_efficiency = 0.4;
  return c;
}

TEST(CircuitHydraulics, LaminarDropIsHagenPoiseuilleAndPowerIsWatts) {
  // 10 circuits of 100 m, 26.2 mm bore, 200 kg/h of water at 20 degC: Re ~ 270.
  const CoilHydraulics c = coil(10.0, 100.0, 0.0262);
  const CircuitHydraulics h = circuit_hydraulics(c, 200.0, 20.0);
  const FLUID_PROPERTIES w = WATER_PROPERTIES(20.0);
  const double q_circuit_m3_s = 200.0 / 3600.0 / 10.0 / w.DENSITY;
  const double d = 0.0262;
  // dp = 128 mu L Q / (pi d^4), Pa.
  const double poiseuille_pa = 128.0 * w.VISCOSITY * 100.0 * q_circuit_m3_s / (std::numbers::pi * std::pow(d, 4));
  ASSERT_LT(h.reynolds, LAMINAR_REYNOLDS_LIMIT);
  EXPECT_NEAR(h.pressure_drop_pa, poiseuille_pa, 1e-9 * poiseuille_pa);
  // W = (m3/s through all circuits) x Pa / efficiency.
  EXPECT_NEAR(h.pump_power_w, 10.0 * q_circuit_m3_s * poiseuille_pa / 0.4, 1e-9 * h.pump_power_w);
}

TEST(CircuitHydraulics, TurbulentDropOfATypicalCoilAndTheFittingsAllowance) {
  // The bundled example's coil: 4 circuits of 150 m, 26.2 mm bore, 1800 kg/h
  // of water at 10 degC (mu = 1.306e-3 Pa s): 0.125 kg/s a circuit, 0.232 m/s,
  // Re = 4650, f = 0.0395 (Moody chart, smooth: 0.039), dp = f L/d rho v^2/2
  // = 6.1 kPa.
  CoilHydraulics c = coil(4.0, 150.0, 0.0262);
  const CircuitHydraulics h = circuit_hydraulics(c, 1800.0, 10.0);
  EXPECT_NEAR(h.velocity_m_s, 0.232, 0.002);
  EXPECT_NEAR(h.reynolds, 4650.0, 50.0);
  EXPECT_NEAR(h.friction_factor, 0.0395, 0.0005);
  EXPECT_NEAR(h.pressure_drop_pa / 1000.0, 6.1, 0.15);
  c.fittings_allowance = 0.25;
  EXPECT_DOUBLE_EQ(circuit_hydraulics(c, 1800.0, 10.0).pressure_drop_pa, h.pressure_drop_pa * 1.25);
  EXPECT_EQ(circuit_hydraulics(c, 0.0, 10.0).pump_power_w, 0.0);
}

}  // namespace
}  // namespace pond::sim
