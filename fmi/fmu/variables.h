// The variables of the pond FMU, all from the component's interface table
// (component/type417_interface.h) and its defaults (type417_defaults.h):
//   - every parameter n of every mode: causality parameter, variability
//     fixed, value reference n, start its documented default;
//   - every input n: causality input, value reference 100 + n, start its
//     documented default;
//   - every output n of every mode: causality output, value reference 200 + n;
//   - mode 3's basin as a table of area against depth, which no numbered
//     parameter carries (BASIN_* below): parameters of the FMU alone, after
//     the outputs.
// One FMU serves every mode: parameter 1 selects it, as in a TRNSYS deck; a
// variable of a higher mode is there in every mode, unused below it (its
// outputs 0). A new mode's rows in the table become new variables here.
//
// Each variable's name is its key in the simulator's descriptions
// ("pond_length"), its unit the table's; the units as SI base units are in
// fmi/fmu/units.h. The GUID of the FMU is a hash of this list, so that the
// model description and the binary built from one table always agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/type417_defaults.h"
#include "component/type417_interface.h"

namespace pond::fmu {

enum class Causality { parameter, input, output };

inline constexpr unsigned INPUT_REFERENCE_BASE = 100;
inline constexpr unsigned OUTPUT_REFERENCE_BASE = 200;
static_assert(type417::PARAMETERS.size() < INPUT_REFERENCE_BASE &&
                  type417::INPUTS.size() < OUTPUT_REFERENCE_BASE - INPUT_REFERENCE_BASE,
              "the value reference ranges of parameters, inputs and outputs do not overlap");

inline constexpr int PARAMETER_COUNT = static_cast<int>(type417::PARAMETERS.size());
inline constexpr int INPUT_COUNT = static_cast<int>(type417::INPUTS.size());
inline constexpr int OUTPUT_COUNT = static_cast<int>(type417::OUTPUTS.size());

// Mode 3's basin as a table of its horizontal area against depth
// (PondInstance::set_basin). FMI 2.0 has no array variables, and real
// parameters are what every master sets, so the table is BASIN_MAX_POINTS
// pairs of real parameters, basin_depth_k (m below the surface) and
// basin_area_k (m2), of which the first basin_points are the table, surface
// first: 0 points (the default) is no table, the basin of the side slope
// (parameter 32); else 2 to BASIN_MAX_POINTS, with parameter 32 at 0. Value
// references: basin_points BASIN_REFERENCE_BASE, basin_depth_k
// BASIN_REFERENCE_BASE + k, basin_area_k BASIN_REFERENCE_BASE +
// BASIN_MAX_POINTS + k.
inline constexpr int BASIN_MAX_POINTS = 10;
inline constexpr unsigned BASIN_REFERENCE_BASE = 60;
inline constexpr int BASIN_VALUE_COUNT = 1 + 2 * BASIN_MAX_POINTS;
static_assert(static_cast<unsigned>(PARAMETER_COUNT) < BASIN_REFERENCE_BASE &&
                  BASIN_REFERENCE_BASE + BASIN_VALUE_COUNT <= INPUT_REFERENCE_BASE,
              "the basin's value references lie between the parameters' and the inputs'");

// The model's identity: the name of its binaries and of the .fmu file.
inline constexpr std::string_view MODEL_IDENTIFIER = "pond417";

struct Variable {
  unsigned value_reference = 0;
  Causality causality = Causality::parameter;
  int number = 0;          // the parameter's, input's or output's number in the table
  int first_mode = 1;      // the lowest mode that has it
  std::string_view name;   // the table's key, e.g. "pond_length"
  std::string_view table_name;  // the table's NAME, e.g. "POND_LENGTH"
  std::string_view unit;   // the table's unit; "-" for none
  std::string_view meaning;
  std::optional<double> start;  // parameters and inputs
  const type417::Parameter* parameter = nullptr;  // a parameter's row, for its rule
  bool basin = false;  // one of the basin's parameters (number: its index among them, from 0)
};

// What a value reference names.
struct Reference {
  Causality causality = Causality::parameter;
  int index = 0;  // number - 1; of a basin parameter its index among them
  bool basin = false;
};

constexpr unsigned value_reference(Causality c, int number) {
  switch (c) {
    case Causality::parameter: return static_cast<unsigned>(number);
    case Causality::input: return INPUT_REFERENCE_BASE + static_cast<unsigned>(number);
    case Causality::output: return OUTPUT_REFERENCE_BASE + static_cast<unsigned>(number);
  }
  return 0;
}

// The variable a value reference names, if any.
constexpr std::optional<Reference> reference_of(unsigned vr) {
  if (vr >= 1 && vr <= static_cast<unsigned>(PARAMETER_COUNT))
    return Reference{Causality::parameter, static_cast<int>(vr) - 1};
  if (vr >= BASIN_REFERENCE_BASE && vr < BASIN_REFERENCE_BASE + static_cast<unsigned>(BASIN_VALUE_COUNT))
    return Reference{Causality::parameter, static_cast<int>(vr - BASIN_REFERENCE_BASE), true};
  if (vr > INPUT_REFERENCE_BASE && vr <= INPUT_REFERENCE_BASE + static_cast<unsigned>(INPUT_COUNT))
    return Reference{Causality::input, static_cast<int>(vr - INPUT_REFERENCE_BASE) - 1};
  if (vr > OUTPUT_REFERENCE_BASE && vr <= OUTPUT_REFERENCE_BASE + static_cast<unsigned>(OUTPUT_COUNT))
    return Reference{Causality::output, static_cast<int>(vr - OUTPUT_REFERENCE_BASE) - 1};
  return std::nullopt;
}

// Every variable in the order of the model description: the parameters, the
// inputs, the outputs, each by number, then the basin's parameters.
const std::vector<Variable>& variables();

constexpr std::string_view causality_name(Causality c) {
  switch (c) {
    case Causality::parameter: return "parameter";
    case Causality::input: return "input";
    case Causality::output: return "output";
  }
  return "?";
}

// The FMU's GUID, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": a 128-bit hash of
// the model's identity, version and variables (value references, names,
// causalities, units, starts), the same on every platform.
const std::string& guid();

// The modes the FMU takes as parameter 1, "1 to 3": whole numbers only.
inline std::string modes_range() {
  return std::to_string(type417::FIRST_MODE) + " to " + std::to_string(type417::LAST_MODE);
}

// The version of the model: the project's.
std::string_view model_version();

// The categories of the FMU's log messages, in the order of the model
// description, with what each reports.
struct LogCategory {
  std::string_view name;
  std::string_view description;
};
inline constexpr LogCategory LOG_CATEGORIES[] = {
    {"logStatusError",
     "errors: a call out of its place, a bad value reference or value, a parameter outside its valid "
     "range (named with its number, value and range), outputs no longer finite"},
    {"logStatusWarning", "warnings: a communication point that departs from the time the FMU has reached"},
    {"logCalls", "every call of an fmi2 function of the instance, with its arguments (debug logging)"},
};
inline constexpr std::size_t LOG_ERROR = 0, LOG_WARNING = 1, LOG_CALLS = 2;
inline constexpr std::size_t LOG_CATEGORY_COUNT = std::size(LOG_CATEGORIES);

// The communication time of the FMU is in seconds, the pond's step in hours.
inline constexpr double SECONDS_PER_HOUR = 3600.0;

}  // namespace pond::fmu
