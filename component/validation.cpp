#include "component/validation.h"

namespace type417 {

int invalid_parameters(const double* par, int count, int* invalid) {
  if (count > MAX_PARAMETER_COUNT) count = MAX_PARAMETER_COUNT;
  int found = 0;
  for (int n = 1; n <= count; ++n) {
    if (rules::violates(PARAMETERS[static_cast<std::size_t>(n - 1)].rule, par[n - 1], par)) invalid[found++] = n;
  }
  return found;
}

}  // namespace type417
