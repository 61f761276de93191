// Physical ranges of what pondsim makes or reads for the unit: an error for
// the impossible (a temperature below absolute zero, a negative wind speed or
// flow, an emissivity above 1, a liquid with a specific heat <= 0), a counted
// warning for the implausible (a wind of 1e6 m/s, a sky at -300 degC is
// impossible, at -150 degC implausible, a liquid far outside the range where it
// is liquid). The unit itself accepts any finite input in mode 1; these checks
// catch the typing errors and unit mix-ups of the input files before they turn
// into results.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "properties/constants.h"
#include "simulator/description.h"
#include "loop/pumping.h"

namespace pond::sim {

inline constexpr double ABSOLUTE_ZERO_C = -pond::KELVIN;

// The range of one input of the unit. Values outside [impossible_below,
// impossible_above] are errors; values outside [plausible_min, plausible_max]
// are counted and warned about.
struct InputLimits {
  int number;                 // input 1 to 9
  double impossible_below;    // -inf when any value is possible
  double impossible_above;
  double plausible_min;
  double plausible_max;
  const char* why;            // what the limits rest on, for messages
};

// The limits of input `number` (1 to 9); input 8 (the coil inlet) depends on
// the liquid, see liquid_limits().
const InputLimits& input_limits(int number);

// The temperatures between which the liquid in the coil is a liquid at
// atmospheric pressure: water 0 to 100 degC; the heat-carrier liquid, an
// aqueous mixture, about -50 to 100 degC.
InputLimits liquid_limits(Liquid liquid);

// "input 4 (WIND_SPEED) = 1e+06 m/s" and the like, for messages.
std::string input_text(int number, double value);


// The plausible range of a parameter or a key of the description: values
// outside it are warned about before any step, and named as likely causes
// when a step's outputs are no longer finite. The ranges go well beyond the
// ponds, coils and buildings of pond loops: a value outside is a typing error
// or a unit mix-up far more often than a design.
struct SettingRange {
  int parameter;              // 1 to 25, or 0 for a key of the loop
  const char* key;            // the key ("pond.pond_length", "loop.building.conductance_w_k")
  double plausible_min;
  double plausible_max;
  const char* unit;
  const char* why;
};
const std::vector<SettingRange>& setting_ranges();

// The hydraulic limits of a circuit at the design flow (the highest input 9
// of the run), at the pond's initial temperature (parameter 2, within the
// range where the liquid is liquid):
//   - DESIGN_VELOCITY_M_S: the upper end of the velocities water pipes are
//     designed for, against noise and erosion (ASHRAE Handbook -
//     Fundamentals, ch. "Pipe Sizing": 1.2 to 3 m/s for general service;
//     ground-loop circuits run well below); a warning beyond;
//   - MAX_CIRCUIT_VELOCITY_M_S: stopping a flow of 10 m/s raises the
//     pressure by rho a v (Joukowsky; a, the pressure wave's speed, is about
//     300 to 400 m/s in PE pipe, 1200 m/s in copper): 3 to 12 MPa, beyond the
//     highest pressure class of plastic pipe; an error beyond;
//   - MAX_CIRCUIT_PRESSURE_DROP_PA: the drop of one circuit the pump must
//     overcome, at most 2.5 MPa, the highest pressure class of PE100 pipe
//     (PN 25, SDR 7.4, ISO 4427-2); an error beyond. The pump power, which is
//     the volume flow times this drop over the pump's efficiency, is named in
//     the message.
inline constexpr double DESIGN_VELOCITY_M_S = 3.0;
inline constexpr double MAX_CIRCUIT_VELOCITY_M_S = 10.0;
inline constexpr double MAX_CIRCUIT_PRESSURE_DROP_PA = 2.5e6;

// The liquid temperature of those limits, degC.
double design_check_temperature_c(const Description& d);

// What makes one circuit at a flow impossible to build (the two errors
// above), or "" when nothing does.
std::string impossible_hydraulics(const CircuitHydraulics& h);

// Judges the description as a whole before any step, across its keys:
//   errors (DescriptionError, naming the keys and where they are set): a
//     pond whose volume or coil is no finite number, a pipe (parameter 11)
//     not smaller than the water's depth (parameter 6), a coil whose pipes
//     hold more than the pond (parameters 9 x 10 x pipe cross-section against
//     4 x 5 x 6), impossible hydraulics at the design flow;
//   warnings, one sentence each naming the keys and where they are set
//     (returned): a parameter that looks typed in TRNSYS's usual unit where
//     the unit takes another (component/unit_mistakes.h: 12, 16, 17, 27),
//     every setting outside its plausible range
//     (setting_ranges()), the farthest outside first, a velocity above
//     DESIGN_VELOCITY_M_S, a circuit shorter than the pond's depth. They are
//     also the likely causes named when a step's outputs are not finite.
// `design_flow_kg_h` is the highest input 9 of the run.
std::vector<std::string> check_design(const Description& d, double design_flow_kg_h);

// The loop's liquid changes by load / (flow x c_p) between the coil's outlet
// and its inlet (c_p of the liquid at design_check_temperature_c). A change
// beyond the span over which the liquid is liquid (liquid_limits: 100 K for
// water, 150 K for the heat carrier) is no loop that can be built: the load
// is too large for the flow, or the flow too small for the load. For a step
// of a closed loop (load_w in W, flow in kg/h) with such a change, the
// sentence that names the load's key and the flow's key, their values, the
// change, and the range of each that makes sense at the other; "" otherwise
// (a given inlet, no flow, a change within the span).
std::string loop_change_cause(const Description& d, double load_w, double flow_kg_h);

// Counts the values outside the plausible range of one quantity, keeping
// where the first one was, for a warning.
class ImplausibleCount {
 public:
  void add(double value, const std::string& where) {
    if (count_++ == 0) {
      first_value_ = value;
      first_where_ = where;
    }
  }
  long count() const { return count_; }
  double first_value() const { return first_value_; }
  const std::string& first_where() const { return first_where_; }

 private:
  long count_ = 0;
  double first_value_ = 0.0;
  std::string first_where_;
};

}  // namespace pond::sim
