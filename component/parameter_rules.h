// Rules for the valid values of a Type's parameters, as data: the component's
// start-time checks evaluate them and messages and documentation print them,
// so that a range is written once, in the parameter table
// (component/type417_interface.h).
//
// A rule is either a mode rule (parameter 1: value + 0.1, truncated toward
// zero, must be one of the modes first..last), or a finite value that meets
// every one of at most two conditions. A condition compares the value with a
// constant or with a fraction of another parameter, and may be waived while
// some parameter has one particular value.
//
// A condition fails only when the value lies on the wrong side of its bound:
// a bound that is not a number (another parameter that is NaN, reported on its
// own) fails nothing.
//
// Header only and pure (constexpr where the standard allows).
#pragma once

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace type417::rules {

enum class Relation { greater, greater_or_equal, less, less_or_equal, not_equal };

// value <relation> bound, where the bound is `constant` when of_parameter is
// 0, otherwise parameter `of_parameter` divided by `divisor`.
struct Condition {
  Relation relation = Relation::greater;
  double constant = 0.0;
  int of_parameter = 0;
  double divisor = 1.0;
  int unless_parameter = 0;   // when not 0: waived while that parameter ...
  double unless_value = 0.0;  // ... equals this value
};

struct Rule {
  bool is_mode = false;  // a mode rule: first_mode ..last_mode
  int first_mode = 0;
  int last_mode = 0;
  std::array<Condition, 2> conditions{};
  int condition_count = 0;  // 0: any finite value
};

// The building blocks of the table.
constexpr Condition above(double c) { return {Relation::greater, c}; }
constexpr Condition at_least(double c) { return {Relation::greater_or_equal, c}; }
constexpr Condition below(double c) { return {Relation::less, c}; }
constexpr Condition at_most(double c) { return {Relation::less_or_equal, c}; }
constexpr Condition below_fraction_of(int parameter, double divisor) {
  return {Relation::less, 0.0, parameter, divisor};
}
constexpr Condition not_equal_to(int parameter) { return {Relation::not_equal, 0.0, parameter}; }
constexpr Condition unless(Condition c, int parameter, double value) {
  c.unless_parameter = parameter;
  c.unless_value = value;
  return c;
}

constexpr Rule any_finite() { return {}; }
constexpr Rule all_of(Condition a) { return {false, 0, 0, {a, {}}, 1}; }
constexpr Rule all_of(Condition a, Condition b) { return {false, 0, 0, {a, b}, 2}; }
constexpr Rule mode_in(int first, int last) { return {true, first, last, {}, 0}; }

// Whether value + 0.1 truncates to a mode in first..last (0.9 <= value < 1.9
// for mode 1 alone). NaN lies in no range.
constexpr bool in_modes(double value, int first, int last) {
  const double m = value + 0.1;
  return m >= static_cast<double>(first) && m < static_cast<double>(last) + 1.0;
}

// Whether `value` breaks the rule; par[] are all parameters (par[n-1] is
// parameter n), for bounds that refer to other parameters.
constexpr bool violates(const Rule& rule, double value, const double* par) {
  if (rule.is_mode) return !in_modes(value, rule.first_mode, rule.last_mode);
  // Not a finite number: value - value is 0 only for finite values.
  if (!(value - value == 0.0)) return true;
  for (int i = 0; i < rule.condition_count; ++i) {
    const Condition& c = rule.conditions[static_cast<std::size_t>(i)];
    if (c.unless_parameter != 0 && par[c.unless_parameter - 1] == c.unless_value) continue;
    const double bound = c.of_parameter == 0 ? c.constant : par[c.of_parameter - 1] / c.divisor;
    bool fails = false;
    switch (c.relation) {
      case Relation::greater: fails = value <= bound; break;
      case Relation::greater_or_equal: fails = value < bound; break;
      case Relation::less: fails = value >= bound; break;
      case Relation::less_or_equal: fails = value > bound; break;
      case Relation::not_equal: fails = value == bound; break;
    }
    if (fails) return true;
  }
  return false;
}

namespace detail {
inline std::string number_text(double x) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), result.ptr);
}
inline std::string_view relation_text(Relation r) {
  switch (r) {
    case Relation::greater: return ">";
    case Relation::greater_or_equal: return ">=";
    case Relation::less: return "<";
    case Relation::less_or_equal: return "<=";
    case Relation::not_equal: return "!=";
  }
  return "?";
}
inline std::string condition_text(const Condition& c) {
  std::string text(relation_text(c.relation));
  text += ' ';
  if (c.of_parameter == 0) {
    text += number_text(c.constant);
  } else {
    if (c.divisor == 2.0) {
      text += "half of ";
    } else if (c.divisor != 1.0) {
      text += "1/" + number_text(c.divisor) + " of ";
    }
    text += "parameter " + std::to_string(c.of_parameter);
  }
  if (c.unless_parameter != 0) {
    text += " when parameter " + std::to_string(c.unless_parameter) + " is not " + number_text(c.unless_value);
  }
  return text;
}
}  // namespace detail

// The rule in words, as messages and the documentation show it, e.g.
// "> 0 and < half of parameter 11", ">= 0; > 0 when parameter 14 is not 1",
// "1 (0.9 <= value < 1.9)", "finite".
inline std::string describe(const Rule& rule) {
  if (rule.is_mode) {
    std::string modes = std::to_string(rule.first_mode);
    if (rule.last_mode == rule.first_mode + 1) modes += " or " + std::to_string(rule.last_mode);
    if (rule.last_mode > rule.first_mode + 1) modes += " to " + std::to_string(rule.last_mode);
    return modes + " (" + std::to_string(rule.first_mode - 1) + ".9 <= value < " +
           std::to_string(rule.last_mode) + ".9)";
  }
  if (rule.condition_count == 0) return "finite";
  std::string text;
  for (int i = 0; i < rule.condition_count; ++i) {
    const Condition& c = rule.conditions[static_cast<std::size_t>(i)];
    if (i > 0) text += c.unless_parameter != 0 ? "; " : " and ";
    text += detail::condition_text(c);
  }
  return text;
}

}  // namespace type417::rules
