// The units of the interface table as the model description defines them:
// each as a product of powers of the SI base units (kg, m, s, A, K, mol, cd)
// and the radian, with a factor and an offset, so that
//   value in SI units = factor * value + offset
// (the unit definitions of FMI 2.0). An importer converts or checks the units
// of its connections from these; the pond computes in the table's units,
// which TRNSYS users know (kJ/h, kg/h, degC, input 6 in W/m2 divided by 3.6).
//
// Every unit of the table must have its row: a unit that has none stops the
// build (the static_assert below), so that a new row of the table never ships
// without its definition.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "component/type417_interface.h"

namespace pond::fmu {

struct SiUnit {
  std::string_view name;  // as the table writes it
  int kg = 0, m = 0, s = 0, K = 0, rad = 0;
  double factor = 1.0;
  double offset = 0.0;
};

inline constexpr auto SI_UNITS = std::to_array<SiUnit>({
    {"degC", 0, 0, 0, 1, 0, 1.0, 273.15},
    {"deg", 0, 0, 0, 0, 1, 3.14159265358979323846 / 180.0, 0.0},
    {"m", 0, 1, 0, 0, 0},
    // The FMU's basin table: its areas.
    {"m2", 0, 2, 0, 0, 0},
    {"1/m", 0, -1, 0, 0, 0},
    {"m/s", 0, 1, -1, 0, 0},
    {"kg/kg", 0, 0, 0, 0, 0},
    {"kg/h", 1, 0, -1, 0, 0, 1.0 / 3600.0},
    {"W", 1, 2, -3, 0, 0},
    {"kJ/h", 1, 2, -3, 0, 0, 1000.0 / 3600.0},
    {"J", 1, 2, -2, 0, 0},
    {"W/(m K)", 1, 1, -3, -1, 0},
    {"m2 K/W", -1, 0, 3, 1, 0},
    {"J/(m3 K)", 1, -1, -2, -1, 0},
    // Input 10: the snowfall as water equivalent, mm/h = 1e-3 / 3600 m/s.
    {"mm/h", 0, 1, -1, 0, 0, 1e-3 / 3600.0},
    // Input 6: the irradiance in W/m2 divided by 3.6, so W/m2 = 3.6 * value.
    {"W/m2 / 3.6", 1, 0, -3, 0, 0, 3.6},
});

// The definition of a unit of the table; nothing for "-" (no unit) or an
// unknown one.
constexpr std::optional<SiUnit> si_unit(std::string_view unit) {
  for (const SiUnit& u : SI_UNITS)
    if (u.name == unit) return u;
  return std::nullopt;
}

constexpr bool has_unit(std::string_view unit) { return unit != "-"; }

template <class Rows>
constexpr bool every_unit_defined(const Rows& rows) {
  for (const auto& row : rows)
    if (has_unit(row.unit) && !si_unit(row.unit)) return false;
  return true;
}
static_assert(every_unit_defined(type417::PARAMETERS) && every_unit_defined(type417::INPUTS) &&
                  every_unit_defined(type417::OUTPUTS),
              "every unit of the interface table has its SI definition in SI_UNITS");

}  // namespace pond::fmu
