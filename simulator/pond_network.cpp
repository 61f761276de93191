#include "simulator/pond_network.h"

#include "simulator/simulation.h"

namespace pond::sim {

PondNetwork::PondNetwork(const Description& d, UnitSession& session)
    : session_(session),
      connection_(d.loop.connection),
      cp_(d.pond.liquid, d.pond.parameters[Param::FLUID_CONCENTRATION], d.pond.layout.mode) {
  for (const PondEntry& p : ponds_of(d)) {
    shares_.push_back(p.flow_share);
    initial_c_.push_back(p.settings.parameters[Param::INITIAL_POND_TEMPERATURE]);
  }
  ponds_.resize(shares_.size());
}

void PondNetwork::pond_inputs(std::size_t i, const UnitInputs& loop_inputs, double inlet_c) {
  UnitInputs& in = ponds_[i].inputs;
  in = loop_inputs;
  in[Input::INLET_TEMPERATURE] = inlet_c;
  // In series the whole flow goes through each pond.
  if (connection_ == PondConnection::parallel)
    in[Input::MASS_FLOW_RATE] = shares_[i] * loop_inputs[Input::MASS_FLOW_RATE];
}

const UnitOutputs& PondNetwork::start(const UnitInputs& loop_inputs, bool given_inlet) {
  // The host makes the start-time calls of all units at once, before any
  // outlet is known: in series the ponds after the first start at the given
  // inlet too.
  std::vector<UnitInputs> inputs(ponds_.size());
  for (std::size_t i = 0; i < ponds_.size(); ++i) {
    pond_inputs(i, loop_inputs, given_inlet ? loop_inputs[Input::INLET_TEMPERATURE] : initial_c_[i]);
    inputs[i] = ponds_[i].inputs;
  }
  std::vector<UnitOutputs> outputs;
  session_.start_ponds(inputs, outputs);
  for (std::size_t i = 0; i < ponds_.size(); ++i) ponds_[i].outputs = outputs[i];
  return loop_outputs(loop_inputs);
}

const UnitOutputs& PondNetwork::call(long step, int iteration, const UnitInputs& loop_inputs) {
  double inlet_c = loop_inputs[Input::INLET_TEMPERATURE];
  for (std::size_t i = 0; i < ponds_.size(); ++i) {
    pond_inputs(i, loop_inputs, inlet_c);
    ponds_[i].outputs = session_.call_pond(i, step, iteration, ponds_[i].inputs);
    if (connection_ == PondConnection::series) inlet_c = ponds_[i].outputs[Output::OUTLET_TEMPERATURE];
  }
  return loop_outputs(loop_inputs);
}

const UnitOutputs& PondNetwork::loop_outputs(const UnitInputs& loop_inputs) {
  loop_.fill(0.0);
  double heat_kj_h = 0.0;
  for (const PondStep& p : ponds_) heat_kj_h += p.outputs[Output::FLUID_HEAT_RATE];
  double outlet_c = ponds_.back().outputs[Output::OUTLET_TEMPERATURE];
  if (connection_ == PondConnection::parallel) {
    const double first_c = ponds_.front().outputs[Output::OUTLET_TEMPERATURE];
    double weights = 0.0, weighted = 0.0;
    for (std::size_t i = 0; i < ponds_.size(); ++i) {
      const double t = ponds_[i].outputs[Output::OUTLET_TEMPERATURE];
      const double w = shares_[i] * cp_.at(t);
      weights += w;
      weighted += w * (t - first_c);
    }
    outlet_c = first_c + weighted / weights;
  }
  loop_[Output::OUTLET_TEMPERATURE] = outlet_c;
  loop_[Output::OUTLET_FLOW_RATE] = loop_inputs[Input::MASS_FLOW_RATE];
  loop_[Output::FLUID_HEAT_RATE] = heat_kj_h;
  return loop_;
}

}  // namespace pond::sim
