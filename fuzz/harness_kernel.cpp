// The checking harness kernel: the nine operations, each aborting on a
// request the component should never make (sizes other than a mode declares,
// a parameter number outside 1..25, storage other than two or four slots,
// psychrometric options other than the saturated-air request).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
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

// The storage counts of the modes: 2 (mode 1), 4 (mode 2), 2 (layers + 14)
// for 1 to 100 layers (mode 3).
bool storage_count(int n) { return n == 2 || n == 4 || (n % 2 == 0 && n >= 30 && n <= 228); }

}  // namespace

extern "C" {

TRNSYS_EXPORT void TYPECK(int* iopt, int* info, int* ni, int* np, int* nd) {
  // The counts of a mode: 9 inputs and 21 or 25 parameters (modes 1, 2), or
  // 10 and 32 (mode 3).
  if (*iopt == 1 && (*nd != 0 || !((*ni == 9 && (*np == 21 || *np == 25)) || (*ni == 10 && *np == 32))))
    fail("TYPECK(1) declared unexpected sizes");
  if (*iopt == -4 && (*np < 1 || *np > info[3])) fail("TYPECK(-4) names a parameter the unit was not given");
  if (*iopt != 1 && *iopt != -4) fail("TYPECK with an unexpected option");
  (void)info;
}

TRNSYS_EXPORT void SETSTORAGESIZE(int* n, int* info) {
  reserved[unit_of(info)] = *n;
  storage[unit_of(info)].assign(static_cast<std::size_t>(*n), 0.0);
}

TRNSYS_EXPORT void SETSTORAGEVARS(double* stored, int* n, int* info) {
  auto& s = storage[unit_of(info)];
  if (!storage_count(*n)) fail("SETSTORAGEVARS with a count no mode has");
  if (s.size() < static_cast<std::size_t>(*n)) s.resize(static_cast<std::size_t>(*n));
  std::memcpy(s.data(), stored, static_cast<std::size_t>(*n) * sizeof(double));
}

TRNSYS_EXPORT void GETSTORAGEVARS(double* stored, int* n, int* info) {
  auto& s = storage[unit_of(info)];
  if (!storage_count(*n)) fail("GETSTORAGEVARS with a count no mode has");
  if (s.size() < static_cast<std::size_t>(*n)) s.resize(static_cast<std::size_t>(*n));
  std::memcpy(stored, s.data(), static_cast<std::size_t>(*n) * sizeof(double));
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

// A Type's message: a notice or warning only (the component sends no other),
// with a text of its own length.
TRNSYS_EXPORT void MESSAGES(int* error_code, const char* message, const char* severity, int* unit, int* type,
                            size_t message_length, size_t severity_length) {
  (void)error_code;
  (void)type;
  if (message == nullptr || severity == nullptr || unit == nullptr || message_length == 0) fail("MESSAGES: no message");
  if (std::string_view(severity, severity_length) != "Warning" && std::string_view(severity, severity_length) != "Notice")
    fail("MESSAGES: a severity other than a notice or warning");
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
