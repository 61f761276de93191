#include "host/validation.h"

#include <cmath>

namespace type417 {

namespace {

bool out_of_range(int n, const double* par) {
  const double v = par[n - 1];
  if (n == 1) {
    const double m = v + 0.1;
    return !(m >= 1.0 && m < 2.0);  // truncation toward zero gives 1 exactly here
  }
  if (!std::isfinite(v)) return true;
  switch (n) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
      return v <= 0.0;
    case 12: case 16: case 17: case 19:
      return v < 0.0;
    case 13:
      return v <= 0.0 || v >= par[10] / 2.0;
    case 15:
      return v < 0.0 || (v == 0.0 && par[13] != 1.0);
    case 21:
      return v <= 0.0 || v == par[5];
    default:
      return false;  // 2, 3, 14, 18, 20: any finite value
  }
}

}  // namespace

int invalid_parameters(const double* par, int (&invalid)[PARAMETER_COUNT]) {
  int count = 0;
  for (int n = 1; n <= PARAMETER_COUNT; ++n) {
    if (out_of_range(n, par)) invalid[count++] = n;
  }
  return count;
}

}  // namespace type417
