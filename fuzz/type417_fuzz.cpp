// Fuzzes TYPE417 with arbitrary call sequences: units, info slots, times,
// parameters and inputs (NaN and infinities included).
//
// Every array handed to the component sits between guard cells. After each
// call the harness checks that
//   - TYPE417 returned 1;
//   - nothing was written outside outputs 1 to 10 (1 to 18 for a mode-2 deck)
//     and info slots 6, 9, 10 and 12;
//   - the parameters, inputs, states, derivatives and control flags are untouched;
// and the kernel under test checks its own side (see kernel_under_test.h). Any
// violation aborts, which libFuzzer reports.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/kernel_under_test.h"

// The component's entry point, resolved from libtype417 at load time.
extern "C" int TYPE417(double* time, double* xin, double* xout, double* t, double* dtdt, double* par, int* info,
                       int* icntrl);

namespace {

using fuzz_kernel::fail;

// ------------------------------------------------------------ guarded arrays

constexpr int kGuard = 8;
constexpr double kSentinel = -7.0e77;
constexpr int kIntSentinel = 0x5a5a5a5a;

template <class T>
struct Guarded {
  std::vector<T> cells;
  int n;
  Guarded(int size, T fill) : cells(static_cast<std::size_t>(size + 2 * kGuard), fill), n(size) {}
  T* data() { return cells.data() + kGuard; }
  T& operator[](int i) { return data()[i]; }
};

struct Bytes {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t u8() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  double real() {
    const std::uint8_t tag = u8();
    switch (tag % 16) {
      case 0: return std::nan("");
      case 1: return INFINITY;
      case 2: return -INFINITY;
      case 3: return 0.0;
      case 4: return 1.0;
      case 5: {
        double d = 0.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | u8();
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
      default: return (static_cast<double>(u8()) - 64.0) * (1.0 + tag / 16.0) / 4.0;
    }
  }
};

// A plausible pond, so that many sequences reach deep into the model; in
// mode 2 with the heat carrier and a site's parameters 22 to 25.
const double kBase[21] = {1, 10, 0, 30, 20, 2.5, 0.97, 1.5, 4, 150, 0.032, 0.4, 0.0029,
                          1, 0, 1.5, 0, 10, 0, 0, 4};
const double kBaseMode2[25] = {2, 2, 0, 30, 20, 2.5, 0.97, 1.5, 4, 150, 0.032, 0.4, 0.0029,
                               2, 30, 1.5, 0, 10, 0, 0, 4, 201, 10, 0.5, 1.5};
const double kBaseMode3[32] = {3, 4, 0, 30, 20, 2.5, 0.97, 1.5, 4, 150, 0.032, 0.4, 0.0029, 2, 30, 1.5,
                               0, 10, 0, 0, 4, 201, 10, 0.5, 1.5, 0.3, 2.2e6, 8, 0.8, 20, 42, 0};
const double kBaseInputs[10] = {10, 0.006, -5, 3, 200, 100, 40, 12, 1800, 0.5};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const double start = (in.u8() % 4 == 0) ? in.real() : 0.0;
  const double step = (in.u8() % 4 == 0) ? in.real() : 1.0;
  fuzz_kernel::reset(start, step);

  int calls = 0;
  while (in.left > 0 && calls < 64) {
    ++calls;
    // A mode-1 deck (21 parameters, 9 inputs, 10 outputs), a mode-2 deck (25,
    // 9, 18) or a mode-3 deck (32, 10, 36; 8 layers, so that a step is quick).
    const int mode = 1 + in.u8() % 3;
    const int n_par = mode == 3 ? 32 : mode == 2 ? 25 : 21;
    const int n_in = mode == 3 ? 10 : 9;
    const double* base = mode == 3 ? kBaseMode3 : mode == 2 ? kBaseMode2 : kBase;
    Guarded<double> par(n_par, 0.0), xin(n_in, 0.0), xout(mode == 3 ? 36 : mode == 2 ? 18 : 10, kSentinel);
    Guarded<double> states(4, kSentinel), derivs(4, kSentinel);
    Guarded<int> info(15, 0), icntrl(4, kIntSentinel);
    for (auto& c : par.cells) c = kSentinel;
    for (auto& c : xin.cells) c = kSentinel;
    for (auto& c : info.cells) c = kIntSentinel;
    for (int i = 0; i < n_par; ++i) par[i] = (in.u8() % 8 == 0) ? in.real() : base[i];
    for (int i = 0; i < n_in; ++i) xin[i] = (in.u8() % 4 == 0) ? in.real() : kBaseInputs[i];
    for (int i = 0; i < 15; ++i) info[i] = 0;
    info[0] = 1 + in.u8() % 3;  // unit
    info[1] = 417;
    info[2] = n_in;
    info[3] = n_par;
    const int kinds[] = {-2, -1, 0, 1, 2, -3, 1000};
    info[6] = kinds[in.u8() % 7];
    info[7] = (in.u8() % 8 == 0) ? -1 : calls;
    info[12] = (in.u8() % 6 == 0) ? 1 : 0;
    double time = (in.u8() % 2 == 0) ? start + step * (in.u8() % 5) : in.real();
    const double time_before = time;

    const std::vector<double> par_before(par.cells), xin_before(xin.cells);
    const std::vector<int> info_before(info.cells);
    const int ret = TYPE417(&time, xin.data(), xout.data(), states.data(), derivs.data(), par.data(), info.data(),
                            icntrl.data());
    if (ret != 1) fail("TYPE417 returned other than 1");
    if (std::memcmp(&time, &time_before, sizeof time) != 0) fail("time was written");
    if (std::memcmp(par.cells.data(), par_before.data(), par_before.size() * sizeof(double)) != 0)
      fail("parameters were written");
    if (std::memcmp(xin.cells.data(), xin_before.data(), xin_before.size() * sizeof(double)) != 0)
      fail("inputs were written");
    for (double c : states.cells) if (c != kSentinel) fail("states were touched");
    for (double c : derivs.cells) if (c != kSentinel) fail("derivatives were touched");
    for (int c : icntrl.cells) if (c != kIntSentinel) fail("control flags were touched");
    for (int i = 0; i < kGuard; ++i) {
      if (xout.cells[static_cast<std::size_t>(i)] != kSentinel ||
          xout.cells[xout.cells.size() - 1 - static_cast<std::size_t>(i)] != kSentinel)
        fail("an output guard cell was written");
    }
    for (std::size_t i = 0; i < info.cells.size(); ++i) {
      const int slot = static_cast<int>(i) - kGuard + 1;  // numbered from 1
      const bool writable = slot == 6 || slot == 9 || slot == 10 || slot == 12;
      if (!writable && info.cells[i] != info_before[i]) fail("an info slot outside 6, 9, 10, 12 was written");
    }
  }
  return 0;
}
