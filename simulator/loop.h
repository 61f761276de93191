// Closing the loop between the pond unit and a heat load, as the host's
// successive substitution does.
//
// The load (W, > 0 when the heat pump rejects heat into the loop) heats or
// cools the liquid between the coil outlet and the coil inlet:
//   inlet = outlet + load / (m_dot c_p),
// with m_dot the mass flow in kg/s (input 9 / 3600) and c_p the specific heat
// of the liquid at the outlet temperature. Within one time step the unit is
// called again and again (info slot 7 = 0, 1, 2, ...), each call with the
// inlet that the previous call's outlet gives, until the inlet moves less than
// the tolerance: at that point the heat the liquid carries round the loop,
// m_dot c_p (inlet - outlet), equals the load to within m_dot c_p times the
// tolerance. A step that reaches the iteration limit keeps its last call's
// results and is counted as not converged.
//
// The accelerated closure ends on the same test (the last call's inlet and
// the inlet its outlet gives differ by less than the tolerance), but chooses
// each next inlet by a secant on the residual r(x) = g(x) - x, g the inlet
// the outlet after inlet x gives: from two calls, x' = x + r(x) / (1 - s)
// with s the slope of g between them; after the first call of a step, from
// the slope the previous step ended with (g changes little from one hour to
// the next: the coil's effectiveness and the load's dependence on the
// outlet). Where s is no usable slope (not finite, or outside
// [MIN_SECANT_SLOPE, MAX_SECANT_SLOPE], where the extrapolation would
// overshoot), and for the rest of a step once a residual has grown, the next
// inlet is the plain substitution's.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <stdexcept>

#include "component/type417_interface.h"
#include "properties/fluid_properties.h"
#include "simulator/description.h"
#include "simulator/unit_layout.h"

namespace pond::sim {

using UnitInputs = std::array<double, static_cast<std::size_t>(MAX_INPUT_COUNT)>;
// The outputs of the largest mode: 10 in mode 1 (the rest stay 0), 18 in mode 2.
using UnitOutputs = std::array<double, MAX_OUTPUT_COUNT>;

// The arrays are indexed by the interface table's names (Input::, Output::
// of type417_interface.h, each a row's number less one).

// The normal calls of one unit, as the loop sees them.
class UnitCalls {
 public:
  virtual ~UnitCalls() = default;
  // One normal call in step `step` (from 1) at host iteration `iteration`
  // (info slot 7, from 0); returns the unit's outputs.
  virtual const UnitOutputs& call(long step, int iteration, const UnitInputs& inputs) = 0;
};

// Specific heat of the liquid in the coil, J/(kg K), at t_c (degC): the same
// correlation the unit uses for that liquid in its mode (parameter 1; the
// heat-carrier liquid's correlations depend on it, HEAT_CARRIER_OF_MODE).
class LiquidHeatCapacity {
 public:
  LiquidHeatCapacity(Liquid liquid, double concentration, int mode)
      : liquid_(liquid), x_(concentration), carrier_(HEAT_CARRIER_OF_MODE(mode)) {}
  double at(double t_c) const;

 private:
  Liquid liquid_;
  double x_;
  HEAT_CARRIER carrier_;
};

// What one step of the loop took.
struct LoopStep {
  int calls = 0;            // normal calls made in the step
  bool converged = true;    // the inlet settled within the tolerance
  bool no_flow = false;     // a load but no flow: the load could not reach the pond
  double load_w = 0.0;      // the load that set the last call's inlet, W
};

// The load on the loop as the coil outlet sets it, W: with a heat pump whose
// COP depends on its entering-fluid temperature (the coil outlet, degC).
using LoadAtOutlet = std::function<double(double outlet_c)>;
// The loop's inlet temperature became non-finite (the message says after
// which outlet, load and flow).
class NonFiniteLoop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the loop chooses each next inlet within a step: the host's plain
// successive substitution, call for call (a unit whose results are held to
// the bit, type417::loop_accelerated), or a secant on the inlet.
enum class LoopClosure { substitution, accelerated };

// The slopes of g that the accelerated closure extrapolates with: the
// extrapolation multiplies the residual by 1 / (1 - s), from 1/2 to 5.
inline constexpr double MIN_SECANT_SLOPE = -1.0;
inline constexpr double MAX_SECANT_SLOPE = 0.8;

class LoopCloser {
 public:
  LoopCloser(double tolerance_k, int max_iterations, LiquidHeatCapacity cp,
             LoopClosure closure = LoopClosure::substitution)
      : tolerance_k_(tolerance_k), max_iterations_(max_iterations), cp_(cp), closure_(closure) {}

  // The inlet temperature that a load gives after the outlet, degC.
  //   outlet_c   coil outlet, degC
  //   load_w     heat into the loop, W
  //   flow_kg_h  mass flow, kg/h (> 0)
  double inlet_for(double outlet_c, double load_w, double flow_kg_h) const;

  // Runs step `step`: inputs 1 to 7 and 9 must be set in `inputs`; input 8
  // is set from `last_outlet_c` (the outlet of the previous step, the host's
  // first guess) and then from each call's outlet. On return `inputs` holds
  // the inputs of the last call and `outputs` its outputs. With no flow
  // (input 9 not above 0) the unit is called once with the last outlet as
  // its inlet. Throws NonFiniteLoop when the inlet becomes non-finite.
  // The accelerated closure remembers the slope of the step before, so that
  // a closer serves the steps of one run in order.
  LoopStep close(UnitCalls& unit, long step, double load_w, double last_outlet_c,
                 UnitInputs& inputs, UnitOutputs& outputs);

  // The same with a load that depends on the outlet: each inlet is the
  // outlet it follows plus load(outlet) / (m_dot c_p); the first from the
  // last outlet. The iteration stays a successive substitution with the same
  // tolerance and limit. With no flow the load is taken at the last outlet.
  LoopStep close(UnitCalls& unit, long step, const LoadAtOutlet& load, double last_outlet_c,
                 UnitInputs& inputs, UnitOutputs& outputs);

 private:
  template <class Load>
  LoopStep close_with(UnitCalls& unit, long step, const Load& load, double last_outlet_c,
                      UnitInputs& inputs, UnitOutputs& outputs);
  // The next inlet after a call at `inlet` whose outlet gives `next`.
  double next_inlet(double inlet, double next);

  double tolerance_k_;
  int max_iterations_;
  LiquidHeatCapacity cp_;
  LoopClosure closure_;
  // The accelerated closure's memory: the slope of g the last secant found
  // (NaN: none yet), and within a step the call before (its inlet, the inlet
  // its outlet gave; NaN at a step's first call) and whether the residuals
  // still shrink.
  double slope_ = std::numeric_limits<double>::quiet_NaN();
  double previous_inlet_ = std::numeric_limits<double>::quiet_NaN();
  double previous_next_ = std::numeric_limits<double>::quiet_NaN();
  bool shrinking_ = true;
};

}  // namespace pond::sim
