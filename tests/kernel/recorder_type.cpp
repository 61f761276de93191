// A small Type for the driver's tests: it answers the host's calls as a Type
// does, calls the kernel operations a Type calls, and records every call it
// receives, so that a test can check the call order and the info slots.
//
// Parameters (numbered from 1):
//   1  inputs it declares with TYPECK option 1
//   2  outputs it declares in info slot 6
//   3  derivatives it declares
//   4  storage slots it reserves with SETSTORAGESIZE
//   5  storage slots it asks for in SETSTORAGEVARS/GETSTORAGEVARS (at most 8)
//   6  a parameter number it reports with TYPECK option -4 at the start-time
//      call, 0 for none
//   7  the value both storage slots start with
// Inputs: input 1 is added to storage slot 1 to make storage slot 2 at every
// normal call (below 0, the call asks SETSTORAGEVARS for one slot more than
// it reserved: a kernel error in that step); input 2 is the bb of a
// DIFFERENTIAL_EQN call with aa = 0.
// Outputs: 1 and 2 the storage slots as the call left them, 3 info slot 7,
// 4 the time, 5 the DIFFERENTIAL_EQN end value, 6 the PSYCHROMETRICS humidity
// ratio of saturated air at 20 degC and 1 atm (0 before the first normal call).
#include <algorithm>
#include <array>
#include <vector>

#include "trnsys/trnsys_abi.h"
#include "tests/kernel/recorder_type.h"

namespace {

std::vector<RecordedCall> g_calls;

namespace slot = trnsys_info;

int as_int(double x) { return static_cast<int>(x); }

}  // namespace

extern "C" {

// The calls received so far; *count is set to their number.
TRNSYS_EXPORT const RecordedCall* RECORDER_CALLS(int* count) {
  *count = static_cast<int>(g_calls.size());
  return g_calls.data();
}

TRNSYS_EXPORT void RECORDER_CLEAR() { g_calls.clear(); }

TRNSYS_EXPORT int RECORDER_TYPE(double* time, double* xin, double* xout, double* t, double* dtdt,
                                double* par, int* info, int* icntrl) {
  (void)t;
  (void)dtdt;
  (void)icntrl;
  RecordedCall call{info[slot::at(slot::UNIT)], *time, {}, xin[0]};
  std::copy_n(info, slot::SIZE, call.info.begin());
  g_calls.push_back(call);

  if (info[slot::at(slot::ITERATION)] == -2) {
    info[slot::at(slot::VERSION)] = 16;
    return 1;
  }
  if (info[slot::at(slot::CALLS)] == -1) return 1;

  int used = std::clamp(as_int(par[4]), 0, 8);
  double stored[8] = {};
  if (info[slot::at(slot::POST_CONVERGENCE)] > 0) {
    GETSTORAGEVARS(stored, &used, info);
    stored[0] = stored[1];
    SETSTORAGEVARS(stored, &used, info);
    return 1;
  }
  if (info[slot::at(slot::ITERATION)] == -1) {
    info[slot::at(slot::OUTPUTS)] = as_int(par[1]);
    info[slot::at(slot::ITERATIVE_CALLS)] = 1;
    info[slot::at(slot::VARIABLE_OUTPUTS)] = 0;
    int iopt = 1, ni = as_int(par[0]), np = info[slot::at(slot::PARAMETERS)], nd = as_int(par[2]);
    TYPECK(&iopt, info, &ni, &np, &nd);
    int reserve = as_int(par[3]);
    SETSTORAGESIZE(&reserve, info);
    return 1;
  }
  const double start = TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME();
  const double step = TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP();
  if (step / 2.0 + start > *time) {
    if (int n = as_int(par[5]); n > 0) {
      int iopt = -4, zero = 0, nd = 0;
      TYPECK(&iopt, info, &zero, &n, &nd);
    }
    stored[0] = stored[1] = par[6];
    SETSTORAGEVARS(stored, &used, info);
    std::fill_n(xout, 6, 0.0);
    xout[0] = stored[0];
    xout[1] = stored[1];
    xout[3] = *time;
    return 1;
  }
  GETSTORAGEVARS(stored, &used, info);
  stored[1] = stored[0] + xin[0];
  int set = xin[0] < 0.0 ? as_int(par[3]) + 1 : used;
  SETSTORAGEVARS(stored, &set, info);

  double aa = 0.0, bb = xin[1], ti = 0.0, tf = 0.0, tbar = 0.0;
  DIFFERENTIAL_EQN(time, &aa, &bb, &ti, &tf, &tbar);
  double psydat[9] = {1.0, 20.0, 20.0};
  int iunits = 1, mode = 1, wbmode = 0, emode = 1, status = -1;
  PSYCHROMETRICS(time, info, &iunits, &mode, &wbmode, psydat, &emode, &status);

  xout[0] = stored[0];
  xout[1] = stored[1];
  xout[2] = info[slot::at(slot::ITERATION)];
  xout[3] = *time;
  xout[4] = tf;
  xout[5] = psydat[5];
  return 1;
}

}  // extern "C"
