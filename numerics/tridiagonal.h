// Tridiagonal linear systems, as backward Euler makes them of a column of
// nodes that exchange heat with their neighbours. Pure functions.
#pragma once

#include <vector>

namespace pond::numerics {

// Solves sub[k] x[k-1] + diag[k] x[k] + sup[k] x[k+1] = rhs[k] for k = 0 to
// n - 1 (n = diag.size(); sub[0] and sup[n-1] are not read) by the Thomas
// algorithm: forward elimination, then back substitution, without pivoting,
// so for matrices that are diagonally dominant (|diag| >= |sub| + |sup|, as
// conduction and storage make them), where it is stable. diag and rhs are
// overwritten by the elimination; x is resized to n. All four of size n >= 1.
void solve_tridiagonal(const std::vector<double>& sub, std::vector<double>& diag, const std::vector<double>& sup,
                       std::vector<double>& rhs, std::vector<double>& x);

}  // namespace pond::numerics
