// Every parameter of every mode against its rules: a unit given the table's
// defaults with one parameter out of range reports that parameter, and no
// other, at its start-time checks. The values out of range come from the
// rules themselves (each condition's bound, or the next number past it, and
// NaN), so that a rule changed in the table is tested as it now reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "component/pond_instance.h"
#include "component/type417_description.h"
#include "component/type417_interface.h"

namespace {

using type417::rules::Condition;
using type417::rules::Relation;
using type417::rules::Rule;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The table's defaults, with parameter 1 selecting `mode`.
std::vector<double> defaults(int mode) {
  std::vector<double> par;
  for (int n = 1; n <= type417::parameter_count(mode); ++n) {
    par.push_back(type417::PARAMETERS[static_cast<std::size_t>(n - 1)].default_value);
  }
  par[type417::Param::MODE] = mode;
  return par;
}

// Values that break `rule` with the other parameters at `par`: NaN, and for
// each condition its bound (for > and <, !=) or the next number past it
// (for >= and <=); for a mode rule, the modes next to its range.
std::vector<double> breaking_values(const Rule& rule, const std::vector<double>& par) {
  std::vector<double> values{kNaN};
  if (rule.is_mode) {
    values.push_back(rule.first_mode - 1);
    values.push_back(rule.last_mode + 1);
    return values;
  }
  for (int i = 0; i < rule.condition_count; ++i) {
    const Condition& c = rule.conditions[static_cast<std::size_t>(i)];
    if (c.unless_parameter != 0 && par[static_cast<std::size_t>(c.unless_parameter - 1)] == c.unless_value) continue;
    const double bound =
        c.of_parameter == 0 ? c.constant : par[static_cast<std::size_t>(c.of_parameter - 1)] / c.divisor;
    switch (c.relation) {
      case Relation::greater:
      case Relation::less:
      case Relation::not_equal: values.push_back(bound); break;
      case Relation::greater_or_equal: values.push_back(std::nextafter(bound, -INFINITY)); break;
      case Relation::less_or_equal: values.push_back(std::nextafter(bound, INFINITY)); break;
    }
  }
  return values;
}

std::vector<int> invalid_of(const std::vector<double>& par) {
  pond::component::PondInstance unit;
  unit.set_parameters(par.data(), static_cast<int>(par.size()));
  return unit.invalid_parameters();
}

std::string setting(int mode, int n, double value) {
  return "mode " + std::to_string(mode) + ", parameter " + std::to_string(n) + " (" +
         std::string(type417::PARAMETERS[static_cast<std::size_t>(n - 1)].name) + ") = " + std::to_string(value);
}

TEST(ParameterRules, TheDefaultsOfEveryModeAreValid) {
  for (int mode = type417::FIRST_MODE; mode <= type417::LAST_MODE; ++mode) {
    EXPECT_EQ(invalid_of(defaults(mode)), std::vector<int>{}) << "mode " << mode;
  }
}

// Each parameter's own rule, in every mode that has it: only that parameter
// is reported, also where other rules take it as their bound (a depth of 0
// is parameter 6's fault, not that of 21 and 26 compared with it; a pipe of
// no diameter is parameter 11's, not 13's), and in mode 3 a pond of no
// length reports parameter 4 and not its width.
TEST(ParameterRules, AParameterOutOfRangeReportsItselfAlone) {
  for (int mode = type417::FIRST_MODE; mode <= type417::LAST_MODE; ++mode) {
    const std::vector<double> base = defaults(mode);
    for (int n = 1; n <= type417::parameter_count(mode); ++n) {
      const type417::Parameter& p = type417::PARAMETERS[static_cast<std::size_t>(n - 1)];
      for (double value : breaking_values(p.rule, base)) {
        std::vector<double> par = base;
        par[static_cast<std::size_t>(n - 1)] = value;
        EXPECT_EQ(invalid_of(par), std::vector<int>{n}) << setting(mode, n, value);
      }
    }
  }
}

// The rule rows of a mode: in that mode they report their parameter alone;
// the other modes accept the same value (it meets the table's rule).
TEST(ParameterRules, AModesRuleRowsReportTheirParameterInThatModeOnly) {
  for (const type417::ModeRule& row : type417::MODE_RULES) {
    std::vector<double> context = defaults(type417::LAST_MODE);
    // A row with a condition of its own: the water table above the bottom
    // and some inflow, so that the inflow's sign counts.
    // The side slope's row applies by the slope's own value (a basin left
    // without a bottom): its cases are Mode3Parameters.StartTimeChecks' rows.
    if (row.parameter == type417::number(type417::Param::SIDE_SLOPE)) continue;
    if (row.applies != nullptr) {
      context[type417::Param::WATER_TABLE_DEPTH] = context[type417::Param::POND_DEPTH] - 0.5;
      context[type417::Param::INFLOW_FACTOR_A] = 1e-7;
      ASSERT_TRUE(row.applies(context.data())) << row.parameter;
    }
    for (double value : breaking_values(row.rule, context)) {
      if (std::isnan(value)) continue;  // the table's own rule
      for (int mode = type417::FIRST_MODE; mode <= type417::LAST_MODE; ++mode) {
        if (row.parameter > type417::parameter_count(mode)) continue;
        std::vector<double> par = defaults(mode);
        for (std::size_t i = 1; i < par.size(); ++i) par[i] = context[i];
        par[static_cast<std::size_t>(row.parameter - 1)] = value;
        const std::vector<int> expected = (mode == row.mode) ? std::vector<int>{row.parameter} : std::vector<int>{};
        EXPECT_EQ(invalid_of(par), expected) << setting(mode, row.parameter, value) << ": " << row.why;
      }
    }
  }
}

// The description a host prints names the parameter and both its rules,
// the mode's included, e.g. "valid: finite; in mode 3 also >= 0 and <= 100".
TEST(ParameterRules, TheDescriptionShowsAModesRuleRows) {
  const trnsys::TypeDescription d = type417::type_description();
  struct Case {
    int mode;
    int parameter;
    std::string valid;
  } cases[] = {
      {3, 18, "finite; in mode 3 also >= 0 and <= 100"},
      {2, 18, "finite"},
      {3, 7, "> 0; in mode 3 also <= 1"},
      {3, 20, "finite; in mode 3 also >= 0 when parameter 19 is not 0 while parameter 21 < parameter 6"},
      {3, 4, "> 0"},
  };
  for (const Case& c : cases) {
    const std::vector<double> par = defaults(c.mode);
    const auto text = d.parameter(c.parameter, par);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->name, type417::PARAMETERS[static_cast<std::size_t>(c.parameter - 1)].name);
    EXPECT_EQ(text->valid, c.valid) << "mode " << c.mode << ", parameter " << c.parameter;
  }
}

}  // namespace
