#include "loop/pumping.h"

#include <cmath>

#include "properties/constants.h"
#include "properties/fluid_properties.h"

namespace pond::sim {

namespace {
double petukhov_friction_factor(double reynolds) {
  const double x = 0.790 * std::log(reynolds) - 1.64;
  return 1.0 / (x * x);
}
}  // namespace

double darcy_friction_factor(double reynolds) {
  if (!(reynolds > 0.0)) return 0.0;
  if (reynolds <= LAMINAR_REYNOLDS_LIMIT) return 64.0 / reynolds;
  if (reynolds >= TURBULENT_REYNOLDS_LIMIT) return petukhov_friction_factor(reynolds);
  const double laminar = 64.0 / LAMINAR_REYNOLDS_LIMIT;
  const double turbulent = petukhov_friction_factor(TURBULENT_REYNOLDS_LIMIT);
  const double w =
      (reynolds - LAMINAR_REYNOLDS_LIMIT) / (TURBULENT_REYNOLDS_LIMIT - LAMINAR_REYNOLDS_LIMIT);
  return laminar + w * (turbulent - laminar);
}

CoilHydraulics coil_hydraulics(const std::array<double, type417::MAX_PARAMETER_COUNT>& parameters,
                               Liquid liquid, int mode, double fittings_allowance,
                               double pump_efficiency) {
  using type417::Param;
  const auto& p = parameters;
  CoilHydraulics c;
  c.circuit_count = p[Param::CIRCUIT_COUNT];
  c.circuit_length_m = p[Param::CIRCUIT_LENGTH];
  c.inner_diameter_m = p[Param::PIPE_OUTER_DIAMETER] - 2.0 * p[Param::PIPE_WALL_THICKNESS];
  c.liquid = liquid;
  c.concentration = p[Param::FLUID_CONCENTRATION];
  c.carrier = HEAT_CARRIER_OF_MODE(mode);
  c.fittings_allowance = fittings_allowance;
  c.pump_efficiency = pump_efficiency;
  return c;
}

CircuitHydraulics circuit_hydraulics(const CoilHydraulics& coil, double flow_kg_h, double liquid_c) {
  CircuitHydraulics h;
  if (!(flow_kg_h > 0.0)) return h;
  const FLUID_PROPERTIES l = coil.liquid == Liquid::water
                                 ? WATER_PROPERTIES(liquid_c)
                                 : HEAT_CARRIER_PROPERTIES(coil.carrier, liquid_c, coil.concentration);
  const double d = coil.inner_diameter_m;
  const double area_m2 = PI * d * d / 4.0;
  const double circuit_flow_kg_s = flow_kg_h / 3600.0 / coil.circuit_count;
  h.velocity_m_s = circuit_flow_kg_s / (l.DENSITY * area_m2);
  h.reynolds = 4.0 * circuit_flow_kg_s / (PI * d * l.VISCOSITY);
  h.friction_factor = darcy_friction_factor(h.reynolds);
  const double pipe_drop_pa = h.friction_factor * (coil.circuit_length_m / d) * l.DENSITY *
                              h.velocity_m_s * h.velocity_m_s / 2.0;
  h.pressure_drop_pa = pipe_drop_pa * (1.0 + coil.fittings_allowance);
  const double volume_flow_m3_s = flow_kg_h / 3600.0 / l.DENSITY;
  h.pump_power_w = volume_flow_m3_s * h.pressure_drop_pa / coil.pump_efficiency;
  return h;
}

}  // namespace pond::sim
