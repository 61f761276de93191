#include "loop/building.h"

namespace pond::sim {

double building_loop_load_w(const BuildingSettings& b, double t_air_c) {
  if (t_air_c > b.cooling_balance_c) {
    const double cooling_w = b.conductance_w_k * (t_air_c - b.cooling_balance_c);
    return cooling_w * (1.0 + 1.0 / b.cooling_cop);
  }
  if (t_air_c < b.heating_balance_c) {
    const double heating_w = b.conductance_w_k * (b.heating_balance_c - t_air_c);
    return -heating_w * (1.0 - 1.0 / b.heating_cop);
  }
  return 0.0;
}

double building_demand_w(const BuildingSettings& b, double t_air_c) {
  if (t_air_c > b.cooling_balance_c) return b.conductance_w_k * (t_air_c - b.cooling_balance_c);
  if (t_air_c < b.heating_balance_c) return -(b.conductance_w_k * (b.heating_balance_c - t_air_c));
  return 0.0;
}

}  // namespace pond::sim
