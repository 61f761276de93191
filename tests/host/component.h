// Test helpers: the component loaded once per process through the driver's
// loader, raw calls with hand-made info arrays, and a typical pond.
#pragma once

#include <array>
#include <vector>

#include "component/type417_description.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"

namespace test {

// The entry point of the built libtype417 (loaded once for the process; its
// per-unit states persist, so every test uses unit numbers of its own).
TrnsysTypeFunction type417();

// TYPE417 as the driver is told about it, and a unit of it with these
// parameters and the sizes of the mode they select.
const trnsys::TypeDescription& description();
trndll::UnitSpec pond_unit(int number, std::vector<double> parameters);

// A unit number no other test has used.
int fresh_unit();

// One hand-made call: every array sized as a TRNSYS 16 host passes them.
struct RawCall {
  double time = 0.0;
  std::array<double, 21> par{};
  std::array<double, 9> xin{};
  std::array<double, 10> xout{};
  std::array<int, 15> info{};
  std::array<double, 4> states{};
  std::array<double, 4> derivatives{};
  std::array<int, 4> control{};

  explicit RawCall(int unit);
  int operator()();  // calls TYPE417, returns its result
};

// A typical pond: 30 m x 20 m x 2.5 m, 4 circuits of 150 m of 32 mm pipe, water.
std::vector<double> typical_parameters();
// Mild weather, 1800 kg/h entering at 5 degC.
std::vector<double> typical_inputs();

// Total kernel calls of one operation since the last trndll::reset().
std::uint64_t calls(trndll::Operation op);

}  // namespace test
