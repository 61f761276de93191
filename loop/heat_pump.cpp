#include "loop/heat_pump.h"

#include <cmath>
#include <cstddef>

#include <fmt/format.h>

#include "properties/constants.h"

namespace pond::sim {

namespace {

// The default table's model (see heat_pump.h).
constexpr double CARNOT_FRACTION = 0.5;
constexpr double APPROACH_K = 5.0;
constexpr double HEATING_SUPPLY_C = 40.0;
constexpr double CHILLED_WATER_C = 7.0;

CopTable carnot_fraction_table(double first_eft_c, int rows, bool heating) {
  CopTable t;
  for (int row = 0; row < rows; ++row) {
    const double eft_c = first_eft_c + 5.0 * row;
    const double evaporator_k =
        (heating ? eft_c - APPROACH_K : CHILLED_WATER_C - APPROACH_K) + KELVIN;
    const double condenser_k =
        (heating ? HEATING_SUPPLY_C + APPROACH_K : eft_c + APPROACH_K) + KELVIN;
    const double lift_k = condenser_k - evaporator_k;
    t.eft_c.push_back(eft_c);
    t.cop.push_back(CARNOT_FRACTION * (heating ? condenser_k : evaporator_k) / lift_k);
  }
  return t;
}

}  // namespace

CopTable default_heating_cop_table() { return carnot_fraction_table(-10.0, 8, true); }
CopTable default_cooling_cop_table() { return carnot_fraction_table(15.0, 7, false); }

std::string cop_table_problem(const CopTable& t, double minimum_cop) {
  if (t.eft_c.empty()) return "has no rows";
  if (t.eft_c.size() != t.cop.size())
    return fmt::format("has {} EFT values but {} COP values", t.eft_c.size(), t.cop.size());
  for (std::size_t i = 0; i < t.eft_c.size(); ++i) {
    if (!std::isfinite(t.eft_c[i]))
      return fmt::format("row {}: the EFT must be a finite number, but is {}", i + 1, t.eft_c[i]);
    if (!std::isfinite(t.cop[i]) || t.cop[i] < minimum_cop || t.cop[i] <= 0.0)
      return fmt::format("row {} (EFT {} degC): the COP must be {} {}, but is {}", i + 1,
                         t.eft_c[i], minimum_cop > 0.0 ? ">=" : ">", minimum_cop, t.cop[i]);
    if (i > 0 && !(t.eft_c[i] > t.eft_c[i - 1]))
      return fmt::format("row {}: the EFT must increase from row to row, but {} degC follows {} "
                         "degC",
                         i + 1, t.eft_c[i], t.eft_c[i - 1]);
  }
  return {};
}

namespace {
// y at x, linear between the rows, held beyond the ends.
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  const std::size_t n = xs.size();
  if (n == 1 || !(x > xs.front())) return ys.front();
  if (x >= xs.back()) return ys.back();
  std::size_t i = 1;
  while (xs[i] < x) ++i;
  const double w = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  return ys[i - 1] + w * (ys[i] - ys[i - 1]);
}
}  // namespace

double cop_at(const CopTable& t, double eft_c) { return interpolate(t.eft_c, t.cop, eft_c); }

std::string capacity_table_problem(const CapacityTable& t) {
  if (t.eft_c.empty()) return "has no rows";
  if (t.eft_c.size() != t.capacity_w.size())
    return fmt::format("has {} EFT values but {} capacities", t.eft_c.size(), t.capacity_w.size());
  for (std::size_t i = 0; i < t.eft_c.size(); ++i) {
    if (!std::isfinite(t.eft_c[i]))
      return fmt::format("row {}: the EFT must be a finite number, but is {}", i + 1, t.eft_c[i]);
    if (!std::isfinite(t.capacity_w[i]) || t.capacity_w[i] < 0.0)
      return fmt::format("row {} (EFT {} degC): the capacity must be >= 0 W, but is {}", i + 1, t.eft_c[i],
                         t.capacity_w[i]);
    if (i > 0 && !(t.eft_c[i] > t.eft_c[i - 1]))
      return fmt::format("row {}: the EFT must increase from row to row, but {} degC follows {} degC", i + 1,
                         t.eft_c[i], t.eft_c[i - 1]);
  }
  return {};
}

double capacity_at(const CapacityTable& t, double eft_c) { return interpolate(t.eft_c, t.capacity_w, eft_c); }

double loop_load_from_demand_w(double demand_w, double cop) {
  if (demand_w > 0.0) return demand_w * (1.0 + 1.0 / cop);
  if (demand_w < 0.0) return demand_w * (1.0 - 1.0 / cop);
  return 0.0;
}

double heat_pump_served_w(const HeatPumpSettings& hp, double demand_w, double eft_c) {
  const std::optional<CapacityTable>& table = demand_w > 0.0 ? hp.cooling_capacity : hp.heating_capacity;
  if (demand_w == 0.0 || !table) return demand_w;
  const double capacity = capacity_at(*table, eft_c);
  return std::abs(demand_w) <= capacity ? demand_w : std::copysign(capacity, demand_w);
}

double heat_pump_loop_load_w(const HeatPumpSettings& hp, double demand_w, double eft_c) {
  const double served_w = heat_pump_served_w(hp, demand_w, eft_c);
  if (served_w == 0.0) return 0.0;
  return loop_load_from_demand_w(served_w, cop_at(served_w > 0.0 ? hp.cooling : hp.heating, eft_c));
}

}  // namespace pond::sim
