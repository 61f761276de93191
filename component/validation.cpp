#include "component/validation.h"

#include <array>
#include <limits>

namespace type417 {

namespace {

// A rule's plain part: the mode rule, finiteness and the conditions on
// constants (those on other parameters left out).
rules::Rule plain_part(const rules::Rule& rule) {
  rules::Rule plain = rule;
  plain.condition_count = 0;
  for (int i = 0; i < rule.condition_count; ++i) {
    const rules::Condition& c = rule.conditions[static_cast<std::size_t>(i)];
    if (c.of_parameter == 0) plain.conditions[static_cast<std::size_t>(plain.condition_count++)] = c;
  }
  return plain;
}

}  // namespace

int invalid_parameters(const double* par, int count, int mode, int* invalid) {
  if (count > MAX_PARAMETER_COUNT) count = MAX_PARAMETER_COUNT;
  if (count < 0) count = 0;
  // The parameters as the bounds of other rules see them: one that breaks its
  // plain rule is no bound (NaN, which fails nothing).
  std::array<double, MAX_PARAMETER_COUNT> bounds{};
  for (int n = 1; n <= count; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    bounds[i] = rules::violates(plain_part(PARAMETERS[i].rule), par[i], par) ? std::numeric_limits<double>::quiet_NaN()
                                                                              : par[i];
  }
  std::array<bool, MAX_PARAMETER_COUNT> bad{};
  for (int n = 1; n <= count; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    bad[i] = rules::violates(PARAMETERS[i].rule, par[i], bounds.data());
  }
  for (const ModeRule& row : MODE_RULES) {
    if (row.mode != mode || row.parameter > count) continue;
    const std::size_t i = static_cast<std::size_t>(row.parameter - 1);
    if (row.applies != nullptr && !row.applies(bounds.data())) continue;
    if (rules::violates(row.rule, par[i], bounds.data())) bad[i] = true;
  }
  int found = 0;
  for (int n = 1; n <= count; ++n) {
    if (bad[static_cast<std::size_t>(n - 1)]) invalid[found++] = n;
  }
  return found;
}

}  // namespace type417
