#include "loop/design_sections.h"

#include <fmt/format.h>

namespace pond::sim {

namespace {

// The two columns of a table written as { eft_c = [...], <values> = [...] }
// (`keys`: eft_c and the values' key), each a list of numbers.
void read_table_columns(const Section& s, std::string_view key, const std::vector<std::string_view>& keys,
                        std::vector<double>& eft_c, std::vector<double>& values) {
  const toml::table* t = s.table(key);
  Section table(*t, s.key_name(key), s.file(), keys);
  for (std::string_view column : keys) {
    const toml::node* node = table.find(column);
    if (!node) table.missing(column, " (a list of numbers, one per row of the table)");
    const toml::array* list = node->as_array();
    if (!list) table.fail(column, fmt::format("must be a list of numbers, but is {}", type_name(*node)));
    std::vector<double>& into = column == keys.front() ? eft_c : values;
    for (const toml::node& value : *list) into.push_back(table.element_number(value, column, into.size() + 1));
  }
}

// A COP table written as { eft_c = [...], cop = [...] }.
CopTable read_cop_table(const Section& s, std::string_view key, double minimum_cop) {
  CopTable cop;
  read_table_columns(s, key, cop_table_keys(), cop.eft_c, cop.cop);
  const std::string problem = cop_table_problem(cop, minimum_cop);
  if (!problem.empty()) s.fail(key, problem);
  return cop;
}

// A capacity table written as { eft_c = [...], capacity_w = [...] }.
CapacityTable read_capacity_table(const Section& s, std::string_view key) {
  CapacityTable capacity;
  read_table_columns(s, key, capacity_table_keys(), capacity.eft_c, capacity.capacity_w);
  const std::string problem = capacity_table_problem(capacity);
  if (!problem.empty()) s.fail(key, problem);
  return capacity;
}

}  // namespace

std::vector<std::string_view> heat_pump_keys() {
  return {"heating_cop", "cooling_cop", "heating_capacity", "cooling_capacity", "eft_min_c", "eft_max_c"};
}
std::vector<std::string_view> cop_table_keys() { return {"eft_c", "cop"}; }
std::vector<std::string_view> capacity_table_keys() { return {"eft_c", "capacity_w"}; }
std::vector<std::string_view> pump_keys() { return {"efficiency", "fittings_allowance"}; }
HeatPumpSettings read_heat_pump(const Section& s, Liquid liquid) {
  HeatPumpSettings hp;
  if (s.has("heating_cop")) hp.heating = read_cop_table(s, "heating_cop", 1.0);
  if (s.has("cooling_cop")) hp.cooling = read_cop_table(s, "cooling_cop", 0.0);
  if (s.has("heating_capacity")) hp.heating_capacity = read_capacity_table(s, "heating_capacity");
  if (s.has("cooling_capacity")) hp.cooling_capacity = read_capacity_table(s, "cooling_capacity");
  hp.eft_min_c = s.number_or("eft_min_c", liquid == Liquid::water ? DEFAULT_EFT_MIN_WATER_C
                                                                  : DEFAULT_EFT_MIN_ANTIFREEZE_C);
  hp.eft_max_c = s.number_or("eft_max_c", DEFAULT_EFT_MAX_C);
  if (!(hp.eft_max_c > hp.eft_min_c))
    s.fail(s.has("eft_max_c") ? "eft_max_c" : "eft_min_c",
           fmt::format("leaves no operating range: eft_min_c = {} degC must be below eft_max_c = "
                       "{} degC",
                       hp.eft_min_c, hp.eft_max_c));
  return hp;
}

PumpSettings read_pump(const Section& s) {
  PumpSettings p;
  p.efficiency = s.number_or("efficiency", p.efficiency);
  p.fittings_allowance = s.number_or("fittings_allowance", p.fittings_allowance);
  if (!(p.efficiency > 0.0 && p.efficiency <= 1.0))
    s.fail("efficiency", fmt::format("must be > 0 and <= 1 (electric to hydraulic power), but is {}",
                                     p.efficiency));
  if (!(p.fittings_allowance >= 0.0))
    s.fail("fittings_allowance",
           fmt::format("must be >= 0 (a fraction of the pipes' pressure drop), but is {}",
                       p.fittings_allowance));
  return p;
}

}  // namespace pond::sim
