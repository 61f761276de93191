// The parameter checks of the start-time call.
#pragma once

#include "host/type417_interface.h"

namespace type417 {

// Writes into invalid[] the numbers (1 to 21, increasing, each at most once) of
// the parameters par[0..20] that are out of range, and returns how many:
//   1        MODE (parameter 1 + 0.1, truncated) is not 1
//   4 to 11  at or below 0
//   12       below 0
//   13       at or below 0, or at or above half of parameter 11 (no bore left)
//   15       below 0, or 0 while parameter 14 is not exactly 1 (the heat
//            carrier's conductivity has no finite value at concentration 0)
//   16, 17, 19  below 0
//   21       at or below 0, or equal to parameter 6 (a water table exactly at
//            the pond bottom makes the ground conductance infinite)
//   any parameter that is not a finite number (NaN, +-inf)
int invalid_parameters(const double* par, int (&invalid)[PARAMETER_COUNT]);

// Calls report(n) for each invalid parameter n, in increasing order.
template <class Report>
void report_invalid_parameters(const double* par, Report report) {
  int invalid[PARAMETER_COUNT];
  const int count = invalid_parameters(par, invalid);
  for (int i = 0; i < count; ++i) report(invalid[i]);
}

}  // namespace type417
