// The parameter checks of the start-time call: the rules of the parameter
// table (component/type417_interface.h), evaluated in the order of the parameters.
#pragma once

#include "component/type417_interface.h"

namespace type417 {

// Writes into invalid[] the numbers (increasing, each at most once) of those
// among the first `count` parameters par[0..count-1] that break their rule, and
// returns how many. invalid[] has room for `count` numbers; count is at most
// MAX_PARAMETER_COUNT.
int invalid_parameters(const double* par, int count, int* invalid);

// The same for mode 1's parameters (1 to 21).
inline int invalid_parameters(const double* par, int (&invalid)[PARAMETER_COUNT]) {
  return invalid_parameters(par, PARAMETER_COUNT, invalid);
}

// Calls report(n) for each invalid parameter n among the first `count`, in
// increasing order.
template <class Report>
void report_invalid_parameters(const double* par, int count, Report report) {
  int invalid[MAX_PARAMETER_COUNT];
  const int found = invalid_parameters(par, count, invalid);
  for (int i = 0; i < found; ++i) report(invalid[i]);
}

}  // namespace type417
