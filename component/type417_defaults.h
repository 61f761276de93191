// The defaults of every parameter and input as arrays in the order of their
// numbers, for hosts that need a start value for each (the FMU's model
// description and its fresh instance). The values are the interface table's
// default column (component/type417_interface.h), which the documentation
// tests hold to the example deck and the pages.
#pragma once

#include <array>
#include <cstddef>

#include "component/type417_interface.h"

namespace type417 {

namespace detail {
template <class Row, std::size_t N>
constexpr std::array<double, N> defaults_of(const std::array<Row, N>& rows) {
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i) values[i] = rows[i].default_value;
  return values;
}
}  // namespace detail

inline constexpr auto PARAMETER_DEFAULTS = detail::defaults_of(PARAMETERS);
inline constexpr auto INPUT_DEFAULTS = detail::defaults_of(INPUTS);

}  // namespace type417
