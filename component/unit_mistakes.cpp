#include "component/unit_mistakes.h"

#include <array>

#include "component/parameter_rules.h"
#include "component/type417_interface.h"

namespace type417 {

namespace {

struct Range {
  double min;
  double max;
  bool holds(double v) const { return v >= min && v <= max; }
};

// One quantity judged: its number, the usual unit and the factor to it, and
// the plausible values in the unit's own unit (one or two ranges).
struct Judged {
  int number;
  int first_mode;
  std::string_view usual_unit;
  double factor;
  std::array<Range, 2> plausible;
  bool zero_is_plausible;
};

constexpr Range NONE{1.0, 0.0};

constexpr std::array<Judged, 4> JUDGED_PARAMETERS = {{
    {12, 1, "kJ/(h m K)", 3.6, {{{0.1, 0.7}, {10.0, 420.0}}}, true},
    {16, 1, "kJ/(h m K)", 3.6, {{{0.1, 4.5}, NONE}}, true},
    {17, 1, "h m2 K/kJ", 1.0 / 3.6, {{{5e-5, 0.05}, NONE}}, true},
    {27, 3, "kJ/(m3 K)", 1.0 / 1000.0, {{{5e5, 4.5e6}, NONE}}, false},
}};

bool plausible(const Judged& j, double v) {
  if (v == 0.0 && j.zero_is_plausible) return true;
  for (const Range& r : j.plausible)
    if (r.holds(v)) return true;
  return false;
}

// The largest irradiance at the ground, W/m2, and input 6's largest value.
constexpr double MAX_IRRADIANCE_W_M2 = 1400.0;
constexpr double MAX_INPUT_6 = MAX_IRRADIANCE_W_M2 / 3.6;

std::string with_unit(double v, std::string_view unit) {
  std::string text = rules::detail::number_text(v);
  if (unit != "-") text.append(" ").append(unit);
  return text;
}

}  // namespace

std::string UnitMistake::message() const {
  const std::string_view name =
      is_input ? INPUTS.at(static_cast<std::size_t>(number - 1)).name : PARAMETERS.at(static_cast<std::size_t>(number - 1)).name;
  const std::string f = rules::detail::number_text(factor);
  return std::string(is_input ? "input " : "parameter ") + std::to_string(number) + " (" + std::string(name) +
         ") = " + with_unit(value, unit) + " looks given in " + std::string(usual_unit) + ": a value in " +
         std::string(usual_unit) + " is " + f + " times its value in " + std::string(unit) + ", and " +
         rules::detail::number_text(value) + " / " + f + " = " + with_unit(meant, unit) + " would be plausible";
}

std::vector<UnitMistake> parameter_unit_mistakes(std::span<const double> parameters, int mode) {
  std::vector<UnitMistake> found;
  for (const Judged& j : JUDGED_PARAMETERS) {
    if (mode < j.first_mode || static_cast<std::size_t>(j.number) > parameters.size()) continue;
    const double v = parameters[static_cast<std::size_t>(j.number - 1)];
    const double meant = v / j.factor;
    if (plausible(j, v) || !plausible(j, meant)) continue;
    found.push_back({false, j.number, v, j.factor, PARAMETERS.at(static_cast<std::size_t>(j.number - 1)).unit,
                     j.usual_unit, meant});
  }
  return found;
}

std::optional<UnitMistake> radiation_unit_mistake(double input_6) {
  if (!(input_6 > MAX_INPUT_6)) return std::nullopt;
  const std::string_view unit = INPUTS.at(5).unit;
  // Up to 1400 W/m2 the value reads as an irradiance; beyond, up to 1400 W/m2
  // in kJ/(h m2), as a radiation.
  if (input_6 <= MAX_IRRADIANCE_W_M2) return UnitMistake{true, 6, input_6, 3.6, unit, "W/m2", input_6 / 3.6};
  if (input_6 <= MAX_IRRADIANCE_W_M2 * 3.6)
    return UnitMistake{true, 6, input_6, 12.96, unit, "kJ/(h m2)", input_6 / 12.96};
  return std::nullopt;
}

}  // namespace type417
