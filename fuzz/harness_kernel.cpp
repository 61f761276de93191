// The checking harness kernel: the eight operations, each aborting on a
// request the component should never make (sizes other than it declares, a
// parameter number outside 1..21, storage beyond the two reserved slots,
// psychrometric options other than the saturated-air request).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#define TRNSYS_KERNEL_API TRNSYS_EXPORT
#include "fuzz/kernel_under_test.h"

namespace fuzz_kernel {

void fail(const char* what) {
  std::fprintf(stderr, "type417_fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz_kernel

namespace {

using fuzz_kernel::fail;

struct Clock {
  double start = 0.0;
  double step = 1.0;
} clock_;

std::map<int, std::vector<double>> storage;  // per unit
std::map<int, int> reserved;                 // per unit

int unit_of(const int* info) { return info[0]; }

}  // namespace

extern "C" {

TRNSYS_EXPORT void TYPECK(int* iopt, int* info, int* ni, int* np, int* nd) {
  if (*iopt == 1 && (*ni != 9 || *np != 21 || *nd != 0)) fail("TYPECK(1) declared unexpected sizes");
  if (*iopt == -4 && (*np < 1 || *np > 21)) fail("TYPECK(-4) names a parameter outside 1..21");
  if (*iopt != 1 && *iopt != -4) fail("TYPECK with an unexpected option");
  (void)info;
}

TRNSYS_EXPORT void SETSTORAGESIZE(int* n, int* info) {
  reserved[unit_of(info)] = *n;
  storage[unit_of(info)].assign(static_cast<std::size_t>(*n), 0.0);
}

TRNSYS_EXPORT void SETSTORAGEVARS(double* stored, int* n, int* info) {
  auto& s = storage[unit_of(info)];
  if (*n != 2) fail("SETSTORAGEVARS with n other than 2");
  if (s.size() < 2) s.resize(2);
  std::memcpy(s.data(), stored, 2 * sizeof(double));
}

TRNSYS_EXPORT void GETSTORAGEVARS(double* stored, int* n, int* info) {
  auto& s = storage[unit_of(info)];
  if (*n != 2) fail("GETSTORAGEVARS with n other than 2");
  if (s.size() < 2) s.resize(2);
  std::memcpy(stored, s.data(), 2 * sizeof(double));
}

TRNSYS_EXPORT double TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME(void) { return clock_.start; }
TRNSYS_EXPORT double TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP(void) { return clock_.step; }

TRNSYS_EXPORT void PSYCHROMETRICS(double* time, int* info, int* iunits, int* mode, int* wbmode, double* psydat,
                                  int* emode, int* status) {
  (void)time, (void)info;
  if (*iunits != 1 || *mode != 1 || *wbmode != 0 || *emode != 1) fail("PSYCHROMETRICS with unexpected options");
  // A crude saturation humidity ratio; only its finiteness pattern matters here.
  const double t = psydat[1];
  psydat[5] = 0.0038 * std::exp(0.0666 * t);
  *status = 0;
}

TRNSYS_EXPORT void DIFFERENTIAL_EQN(double* time, double* aa, double* bb, double* ti, double* tf, double* tbar) {
  (void)time;
  const double dt = clock_.step;
  const double x = *aa * dt;
  if (x == 0.0) {
    *tf = *ti + *bb * dt;
    *tbar = *ti + *bb * dt / 2.0;
    return;
  }
  const double e = std::expm1(x);
  const double t_inf = -*bb / *aa;
  *tf = t_inf + (*ti - t_inf) * (e + 1.0);
  *tbar = t_inf + (*ti - t_inf) * e / x;
}

}  // extern "C"

namespace fuzz_kernel {

void reset(double start_h, double step_h) {
  storage.clear();
  reserved.clear();
  clock_.start = start_h;
  clock_.step = step_h;
}

}  // namespace fuzz_kernel
