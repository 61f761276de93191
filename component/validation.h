// The parameter checks of the start-time call: the rules of the parameter
// table and the rule rows of the unit's mode (component/type417_interface.h),
// evaluated in the order of the parameters.
//
// A rule whose bound is another parameter (parameter 13 below half of 11, 21
// not equal to 6, 26 below 6) is checked only against a parameter that meets
// its own plain rule: a depth of 0 reports parameter 6, not the parameters
// compared with it as well.
#pragma once

#include "component/type417_interface.h"

namespace type417 {

// Writes into invalid[] the numbers (increasing, each at most once) of those
// among the first `count` parameters par[0..count-1] that break their rule of
// the table or a rule row of `mode` (0: the table's rules alone), and returns
// how many. invalid[] has room for `count` numbers; count is at most
// MAX_PARAMETER_COUNT.
int invalid_parameters(const double* par, int count, int mode, int* invalid);

// The table's rules alone, for mode 1's parameters (1 to 21).
inline int invalid_parameters(const double* par, int (&invalid)[PARAMETER_COUNT]) {
  return invalid_parameters(par, PARAMETER_COUNT, 0, invalid);
}

// Calls report(n) for each invalid parameter n among the first `count` in
// `mode`, in increasing order.
template <class Report>
void report_invalid_parameters(const double* par, int count, int mode, Report report) {
  int invalid[MAX_PARAMETER_COUNT];
  const int found = invalid_parameters(par, count, mode, invalid);
  for (int i = 0; i < found; ++i) report(invalid[i]);
}

}  // namespace type417
