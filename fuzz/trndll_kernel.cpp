// The fuzz target against our stand-in kernel libtrndll: its own checks
// (storage overruns, unknown options) are recorded as kernel errors, not
// aborts; what the fuzzer looks for here is a crash or undefined behaviour in
// the kernel's operations under the component's requests.
#include <cstdio>
#include <cstdlib>

#include "fuzz/kernel_under_test.h"
#include "kernel/kernel.h"

namespace fuzz_kernel {

void reset(double start_h, double step_h) {
  trndll::reset();
  trndll::set_simulation_times(start_h, step_h);
}

void fail(const char* what) {
  std::fprintf(stderr, "type417_kernel_fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz_kernel
