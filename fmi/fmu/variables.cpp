#include "fmi/fmu/variables.h"

#include <bit>

#include "fmi/fmu/hash.h"
#include "fmi/fmu/units.h"

#ifndef POND_VERSION
#error "POND_VERSION (the project's version) must be defined by the build"
#endif

namespace pond::fmu {

namespace {

// The basin's parameters: their names, units and meanings, kept for the
// process once built (the variables' string views point into them).
struct BasinName {
  std::string name, table_name, unit, meaning;
};

const std::vector<BasinName>& basin_names() {
  static const std::vector<BasinName> names = [] {
    std::vector<BasinName> n;
    n.push_back({"basin_points", "BASIN_POINTS", "-",
                 "how many points of basin_depth_k and basin_area_k make mode 3's basin a table of its horizontal "
                 "area against depth, surface first: 0 for none (the basin of the side slope, parameter 32), or 2 to " +
                     std::to_string(BASIN_MAX_POINTS) + " (parameter 32 then 0)"});
    for (int k = 1; k <= BASIN_MAX_POINTS; ++k)
      n.push_back({"basin_depth_" + std::to_string(k), "BASIN_DEPTH_" + std::to_string(k), "m",
                   "the depth below the surface of the basin's point " + std::to_string(k) +
                       " (point 1 at 0, increasing, the last at the pond's depth)"});
    for (int k = 1; k <= BASIN_MAX_POINTS; ++k)
      n.push_back({"basin_area_" + std::to_string(k), "BASIN_AREA_" + std::to_string(k), "m2",
                   "the basin's horizontal area at point " + std::to_string(k) +
                       " (point 1 length x width, positive, not increasing with depth)"});
    return n;
  }();
  return names;
}

std::vector<Variable> make_variables() {
  std::vector<Variable> v;
  for (const type417::Parameter& p : type417::PARAMETERS) {
    v.push_back(Variable{value_reference(Causality::parameter, p.number), Causality::parameter, p.number,
                         p.first_mode, p.key, p.name, p.unit, p.meaning,
                         type417::PARAMETER_DEFAULTS[static_cast<std::size_t>(p.number - 1)], &p});
  }
  for (const type417::Quantity& q : type417::INPUTS) {
    v.push_back(Variable{value_reference(Causality::input, q.number), Causality::input, q.number, q.first_mode,
                         q.key, q.name, q.unit, q.meaning,
                         type417::INPUT_DEFAULTS[static_cast<std::size_t>(q.number - 1)], nullptr});
  }
  for (const type417::Quantity& q : type417::OUTPUTS) {
    v.push_back(Variable{value_reference(Causality::output, q.number), Causality::output, q.number, q.first_mode,
                         q.key, q.name, q.unit, q.meaning, std::nullopt, nullptr});
  }
  for (int k = 0; k < BASIN_VALUE_COUNT; ++k) {
    const BasinName& b = basin_names()[static_cast<std::size_t>(k)];
    v.push_back(Variable{BASIN_REFERENCE_BASE + static_cast<unsigned>(k), Causality::parameter, k, 3, b.name,
                         b.table_name, b.unit, b.meaning, 0.0, nullptr, true});
  }
  return v;
}

// What the GUID covers, in the order of variables(): each variable's value
// reference, causality, name, unit and start (its bits; a fixed pattern for
// the outputs, which have none).
template <class Rows>
constexpr void add_row(Fnv64& h, Causality c, const Rows& row, std::uint64_t start_bits) {
  h.add(static_cast<std::uint64_t>(value_reference(c, row.number)));
  h.add(causality_name(c));
  h.add(row.key);
  h.add(row.unit);
  h.add(start_bits);
}

constexpr std::uint64_t identity_hash(std::uint64_t basis) {
  Fnv64 h(basis);
  h.add(MODEL_IDENTIFIER);
  h.add(std::string_view(POND_VERSION));
  for (const auto& p : type417::PARAMETERS)
    add_row(h, Causality::parameter, p,
            std::bit_cast<std::uint64_t>(type417::PARAMETER_DEFAULTS[static_cast<std::size_t>(p.number - 1)]));
  for (const auto& q : type417::INPUTS)
    add_row(h, Causality::input, q,
            std::bit_cast<std::uint64_t>(type417::INPUT_DEFAULTS[static_cast<std::size_t>(q.number - 1)]));
  for (const auto& q : type417::OUTPUTS) add_row(h, Causality::output, q, 0x7ff8dead0000beefULL);
  // The basin's parameters, by their value references and kinds (their
  // names follow from those), each with its start 0.
  for (int k = 0; k < BASIN_VALUE_COUNT; ++k) {
    h.add(static_cast<std::uint64_t>(BASIN_REFERENCE_BASE + static_cast<unsigned>(k)));
    h.add(causality_name(Causality::parameter));
    h.add(std::string_view(k == 0 ? "basin_points" : k <= BASIN_MAX_POINTS ? "basin_depth_" : "basin_area_"));
    h.add(std::string_view(k == 0 ? "-" : k <= BASIN_MAX_POINTS ? "m" : "m2"));
    h.add(std::bit_cast<std::uint64_t>(0.0));
  }
  return h.value();
}

constexpr char hex_digit(unsigned v) { return "0123456789abcdef"[v & 15U]; }

// "{8-4-4-4-12 hex digits}" from two 64-bit hashes.
constexpr std::array<char, 39> make_guid() {
  const std::uint64_t hi = identity_hash(Fnv64::OFFSET_BASIS), lo = identity_hash(0x84222325cbf29ce4ULL);
  std::array<char, 39> g{};
  std::size_t at = 0;
  g[at++] = '{';
  auto put = [&](std::uint64_t x, int digits) {
    for (int i = digits - 1; i >= 0; --i) g[at++] = hex_digit(static_cast<unsigned>(x >> (4 * i)));
  };
  put(hi >> 32, 8);
  g[at++] = '-';
  put(hi >> 16, 4);
  g[at++] = '-';
  put(hi, 4);
  g[at++] = '-';
  put(lo >> 48, 4);
  g[at++] = '-';
  put(lo, 12);
  g[at++] = '}';
  g[at] = '\0';
  return g;
}

// In the binary as text, where the release packaging finds it.
constexpr std::array<char, 39> GUID = make_guid();
static_assert(GUID[0] == '{' && GUID[37] == '}' && GUID[38] == '\0');

}  // namespace

const std::vector<Variable>& variables() {
  static const std::vector<Variable> list = make_variables();  // immutable once built
  return list;
}

const std::string& guid() {
  static const std::string id(GUID.data());  // immutable once built
  return id;
}

std::string_view model_version() { return POND_VERSION; }

}  // namespace pond::fmu
