#include "simulator/loop.h"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "properties/fluid_properties.h"

namespace pond::sim {

double LiquidHeatCapacity::at(double t_c) const {
  return liquid_ == Liquid::water ? WATER_SPECIFIC_HEAT(t_c) : HEAT_CARRIER_SPECIFIC_HEAT(carrier_, t_c, x_);
}

double LoopCloser::inlet_for(double outlet_c, double load_w, double flow_kg_h) const {
  const double flow_kg_s = flow_kg_h / 3600.0;
  return outlet_c + load_w / (flow_kg_s * cp_.at(outlet_c));
}

template <class Load>
LoopStep LoopCloser::close_with(UnitCalls& unit, long step, const Load& load,
                                double last_outlet_c, UnitInputs& inputs,
                                UnitOutputs& outputs) {
  LoopStep result;
  const double flow = inputs[Input::MASS_FLOW_RATE];
  if (!(flow > 0.0)) {
    // No liquid moves: nothing carries the load, and the inlet stays where
    // the liquid last left the coil.
    inputs[Input::INLET_TEMPERATURE] = last_outlet_c;
    outputs = unit.call(step, 0, inputs);
    result.calls = 1;
    result.load_w = load(last_outlet_c);
    result.no_flow = result.load_w != 0.0;
    return result;
  }
  auto check = [&](double value, double outlet_c, double load_w) {
    if (!std::isfinite(value))
      throw NonFiniteLoop(fmt::format(
          "the loop's inlet temperature is not finite ({}) after an outlet of {} degC with a load "
          "of {} W and a flow of {} kg/h",
          value, outlet_c, load_w, flow));
  };
  result.load_w = load(last_outlet_c);
  double inlet = inlet_for(last_outlet_c, result.load_w, flow);
  check(inlet, last_outlet_c, result.load_w);
  previous_inlet_ = previous_next_ = std::numeric_limits<double>::quiet_NaN();
  shrinking_ = true;
  for (int iteration = 0;; ++iteration) {
    inputs[Input::INLET_TEMPERATURE] = inlet;
    outputs = unit.call(step, iteration, inputs);
    result.calls = iteration + 1;
    const double next_load_w = load(outputs[Output::OUTLET_TEMPERATURE]);
    const double next = inlet_for(outputs[Output::OUTLET_TEMPERATURE], next_load_w, flow);
    check(next, outputs[Output::OUTLET_TEMPERATURE], next_load_w);
    if (std::abs(next - inlet) < tolerance_k_) return result;
    if (result.calls >= max_iterations_) {
      result.converged = false;
      return result;
    }
    inlet = closure_ == LoopClosure::substitution ? next : next_inlet(inlet, next);
    check(inlet, outputs[Output::OUTLET_TEMPERATURE], next_load_w);
    result.load_w = next_load_w;
  }
}

double LoopCloser::next_inlet(double inlet, double next) {
  const double residual = next - inlet;
  const bool first = !std::isfinite(previous_inlet_);
  if (!first) {
    const double previous_residual = previous_next_ - previous_inlet_;
    if (!(std::abs(residual) < std::abs(previous_residual))) shrinking_ = false;
    const double dx = inlet - previous_inlet_;
    if (dx != 0.0) slope_ = (next - previous_next_) / dx;
  }
  previous_inlet_ = inlet;
  previous_next_ = next;
  const double s = slope_;
  if (!shrinking_ || !(s >= MIN_SECANT_SLOPE && s <= MAX_SECANT_SLOPE)) return next;
  return inlet + residual / (1.0 - s);
}

LoopStep LoopCloser::close(UnitCalls& unit, long step, double load_w, double last_outlet_c,
                           UnitInputs& inputs, UnitOutputs& outputs) {
  return close_with(unit, step, [load_w](double) { return load_w; }, last_outlet_c, inputs,
                    outputs);
}

LoopStep LoopCloser::close(UnitCalls& unit, long step, const LoadAtOutlet& load,
                           double last_outlet_c, UnitInputs& inputs, UnitOutputs& outputs) {
  return close_with(unit, step, load, last_outlet_c, inputs, outputs);
}

}  // namespace pond::sim
