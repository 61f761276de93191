#include "simulator/key_parameters.h"

#include <fmt/format.h>

#include "simulator/unit_layout.h"

namespace pond::sim {

std::vector<KeyParameter> key_parameters(const Description& d) { return key_parameters(d, d.pond); }

std::vector<KeyParameter> key_parameters(const Description& d, const PondSettings& pond) {
  const std::vector<double> p = unit_parameters(d, pond);
  std::vector<KeyParameter> rows;
  for (int n = 1; n <= static_cast<int>(p.size()); ++n) {
    const type417::Parameter& q = parameter_quantity(n);
    rows.push_back({fmt::format("Parameter {}: {}", n, q.name), p[static_cast<std::size_t>(n - 1)],
                    q.unit == "-" ? std::string() : std::string(q.unit)});
  }
  return rows;
}

std::string liquid_name(const Description& d) {
  if (d.pond.liquid == Liquid::water) return "water";
  const double concentration = d.pond.parameters[14];
  if (has_ice(d.pond.layout.mode)) return fmt::format("propylene glycol, {} % by mass", concentration);
  return fmt::format("the heat-carrier liquid of mode 1, concentration {}", concentration);
}

}  // namespace pond::sim
