#include "numerics/tridiagonal.h"

namespace pond::numerics {

void solve_tridiagonal(const std::vector<double>& sub, std::vector<double>& diag, const std::vector<double>& sup,
                       std::vector<double>& rhs, std::vector<double>& x) {
  const std::size_t n = diag.size();
  for (std::size_t k = 1; k < n; ++k) {
    const double f = sub[k] / diag[k - 1];
    diag[k] -= f * sup[k - 1];
    rhs[k] -= f * rhs[k - 1];
  }
  x.resize(n);
  if (n == 0) return;
  x[n - 1] = rhs[n - 1] / diag[n - 1];
  for (std::size_t k = n - 1; k-- > 0;) x[k] = (rhs[k] - sup[k] * x[k + 1]) / diag[k];
}

}  // namespace pond::numerics
