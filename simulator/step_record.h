// What one time step of a run produced: the record the loop fills, the
// results file writes, the summary adds up and the model's conditions watch.
#pragma once

#include <vector>

#include "simulator/loop.h"
#include "simulator/unit_layout.h"

namespace pond::sim {

// What one pond of a loop of several was given and gave at the step's last call.
struct PondStep {
  UnitInputs inputs{};
  UnitOutputs outputs{};
};

struct StepRecord {
  long step = 0;            // from 1
  double time_h = 0.0;      // end of the step
  double step_h = 1.0;
  // As passed at the last call of the step, and its outputs: of the one
  // pond's unit; in a loop of several ponds the loop's (its weather, inlet
  // and flow; its outlet, flow and the ponds' heat together, see
  // pond_network.h), each pond's own in `ponds`.
  UnitInputs inputs{};
  UnitOutputs outputs{};
  std::vector<PondStep> ponds;  // a loop of several ponds: each one's, in the order of the entries
  double load_w = 0.0;      // heat load on the loop, W
  double demand_w = 0.0;    // with a heat pump: the building's demand, W (> 0 cooling)
  double backup_w = 0.0;    // the part of it beyond the heat pump's capacity at the step's EFT, W
  LoopStep loop;
};

}  // namespace pond::sim
