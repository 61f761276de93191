// TYPE417 as a host is told about it (trnsys/type_description.h): its number,
// its entry symbol, the sizes of a unit in the mode parameter 1 selects, and
// the parameters' names, units and rules in words for messages. Everything
// comes from the interface table, component/type417_interface.h.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "component/type417_interface.h"
#include "trnsys/type_description.h"

namespace type417 {

// The file the build makes of the component, and the environment variable
// through which a user points the simulator at another copy of it.
#if defined(_WIN32)
inline constexpr const char* LIBRARY_FILE_NAME = "type417.dll";
#else
inline constexpr const char* LIBRARY_FILE_NAME = "libtype417.so";
#endif
inline constexpr const char* LIBRARY_ENVIRONMENT_VARIABLE = "POND_TYPE417_LIBRARY";
// The library's other export on Linux (host/type417.cpp): a unit's basin as
// a table of area against depth, which no numbered parameter carries:
//   int TYPE417_BASIN(int unit, int rows, const double* depth_m, const double* area_m2).
inline constexpr const char* BASIN_ENTRY_POINT = "TYPE417_BASIN";

inline trnsys::UnitSizes unit_sizes(int mode) {
  return {input_count(mode), parameter_count(mode), output_count(mode), DERIVATIVE_COUNT};
}

// The sizes of a unit with these parameters, as the component declares them:
// those of the mode parameter 1 selects (mode 1's when it selects none), so
// that a unit given another number of parameters than its mode takes is
// refused before it runs.
inline trnsys::UnitSizes unit_sizes_for(std::span<const double> parameters) {
  return unit_sizes(is_mode(mode_of_parameters(parameters)) ? mode_of_parameters(parameters) : FIRST_MODE);
}

inline trnsys::TypeDescription type_description() {
  trnsys::TypeDescription d;
  d.type_number = TYPE_NUMBER;
  d.entry_point = "TYPE417";
  d.sizes = [](std::span<const double> parameters) { return unit_sizes_for(parameters); };
  d.parameter = [](int number, std::span<const double> parameters) -> std::optional<trnsys::ParameterText> {
    if (number < 1 || number > unit_sizes_for(parameters).parameters) return std::nullopt;
    const Parameter& p = PARAMETERS[static_cast<std::size_t>(number - 1)];
    std::string valid = rules::describe(p.rule);
    const int mode = mode_of_parameters(parameters);
    // What the mode checks beyond the table's rule.
    for (const ModeRule& row : MODE_RULES) {
      if (row.mode != mode || row.parameter != number) continue;
      valid += "; in mode " + std::to_string(mode) + " also " + rules::describe(row.rule);
      if (!row.when.empty()) valid += " " + std::string(row.when);
    }
    if (number == 1 && is_mode(mode) && static_cast<int>(parameters.size()) < parameter_count(mode)) {
      valid += "; mode " + std::to_string(mode) + " takes " + std::to_string(parameter_count(mode)) +
               " parameters, the unit has " + std::to_string(parameters.size());
    }
    return trnsys::ParameterText{std::string(p.name), std::string(p.unit), valid};
  };
  return d;
}

}  // namespace type417
