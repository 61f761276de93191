// What one time step of a run produced: the record the loop fills, the
// results file writes, the summary adds up and the model's conditions watch.
#pragma once

#include "simulator/loop.h"
#include "simulator/unit_layout.h"

namespace pond::sim {

struct StepRecord {
  long step = 0;            // from 1
  double time_h = 0.0;      // end of the step
  double step_h = 1.0;
  UnitInputs inputs{};      // as passed at the last call of the step
  UnitOutputs outputs{};    // of that call
  double load_w = 0.0;      // heat load on the loop, W
  double demand_w = 0.0;    // with a heat pump: the building's demand, W (> 0 cooling)
  double backup_w = 0.0;    // the part of it beyond the heat pump's capacity at the step's EFT, W
  LoopStep loop;
};

}  // namespace pond::sim
