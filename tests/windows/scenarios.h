// The scenarios that the Windows DLLs run under Wine and the Linux build runs
// natively, each writing its results to a ScenarioTable for the comparison.
//
// Every scenario drives TYPE417 through trndll::Driver and our stand-in kernel
// (libtrndll.so on Linux, TRNDll.dll or TRNDll64.dll on Windows) and checks, besides writing
// its rows, the facts of the call protocol that hold on any platform; a
// failed check throws ScenarioFailure.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "trnsys/trnsys_abi.h"
#include "scenario_table.h"

namespace pond::wintest {

class ScenarioFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Scenario {
  std::string_view name;
  std::string_view about;
  void (*run)(TrnsysTypeFunction type417, ScenarioTable& out);
};

// protocol, validation, coil_water, coil_liquid, cold_climate.
const std::vector<Scenario>& scenarios();

}  // namespace pond::wintest
