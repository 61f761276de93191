// The ponds of one loop ([[pond]] entries), as the loop's closure sees one
// unit: the loop's inlet and flow go in, the loop's outlet comes out.
//
// In parallel each pond takes its flow share of the loop's flow at the loop's
// inlet, and the outlets mix at the end of the loop's branches. The mixed
// temperature is the one that carries the heat of the branches together,
//   T_mix = sum_i w_i T_i / sum_i w_i,   w_i = share_i c_p(T_i),
// (the flows' common factor, the loop's mass flow, cancels), written as
//   T_mix = T_1 + sum_i w_i (T_i - T_1) / sum_i w_i,
// which gives the common temperature exactly when every outlet has it (and
// so two equal ponds the outlet of one). In series the whole flow goes
// through each pond in the order of the entries, each outlet the next pond's
// inlet, and the last pond's outlet is the loop's.
#pragma once

#include <cstddef>
#include <vector>

#include "simulator/description.h"
#include "simulator/loop.h"
#include "simulator/step_record.h"

namespace pond::sim {

class UnitSession;  // simulation.h

class PondNetwork final : public UnitCalls {
 public:
  // The ponds of `d` (several, or the only one) on the units of `session`
  // (its pond i the unit of entry i).
  PondNetwork(const Description& d, UnitSession& session);

  // The start-time call of every pond with the loop's inputs of the first
  // step. A given inlet reaches the ponds as in a step; with a load each
  // pond's liquid starts at rest in it (its inlet the pond's initial
  // temperature, parameter 2). Returns the loop's outputs.
  const UnitOutputs& start(const UnitInputs& loop_inputs, bool given_inlet);

  // One normal call of every pond with the loop's inputs (its inlet and its
  // flow, inputs 8 and 9). The loop's outputs: the loop's outlet (output 2),
  // its flow (output 3), and the heat the liquid gave up to all ponds
  // together (output 4, kJ/h); the others 0.
  const UnitOutputs& call(long step, int iteration, const UnitInputs& loop_inputs) override;

  // Each pond's inputs and outputs of the latest call.
  const std::vector<PondStep>& ponds() const { return ponds_; }

 private:
  // Pond i's inputs: the loop's weather, and its inlet and flow.
  void pond_inputs(std::size_t i, const UnitInputs& loop_inputs, double inlet_c);
  const UnitOutputs& loop_outputs(const UnitInputs& loop_inputs);

  UnitSession& session_;
  PondConnection connection_;
  std::vector<double> shares_;
  std::vector<double> initial_c_;  // parameter 2 of each pond, degC
  LiquidHeatCapacity cp_;
  std::vector<PondStep> ponds_;
  UnitOutputs loop_{};
};

}  // namespace pond::sim
