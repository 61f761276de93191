// Conditions under which the unit's mode-1 model is known to give unreliable
// or non-finite results, watched by pondsim step by step (the component itself
// is left exactly as it is: existing decks rely on it):
//
//   - a short fetch: the length of the pond surface along the wind (the
//     characteristic length of the forced-convection correlation) goes to
//     zero as the wind direction approaches 180 degrees from below with the
//     pond's orientation at 0, and the wind-forced convection and evaporation
//     grow without bound. Counted when the fetch is below
//     SHORT_FETCH_FRACTION of the pond's short side.
//   - a large per-circuit NTU: the coil is represented by the arithmetic mean
//     of its inlet and outlet temperatures, which gives
//       outlet - pond = (inlet - pond) (1 - NTU/2) / (1 + NTU/2),
//     NTU = UA / (m_circuit c_p); beyond NTU = 2 the outlet passes the pond
//     temperature, and the fixed-point iteration of the step can diverge.
//     Counted when the step's NTU exceeds CIRCUIT_NTU_LIMIT.
//
// The cold-climate mode (parameter 1 = 2) has neither cause; the conditions
// are watched in mode 1 only.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "simulator/description.h"

namespace pond::sim {

struct StepRecord;

// A fetch below this fraction of the pond's short side is counted as short:
// there the forced-convection coefficient is already several times what the
// pond's own size gives (it grows as the fetch^-0.5 in laminar and ^-0.2 in
// turbulent flow), and at the direction that makes it vanish it diverges.
inline constexpr double SHORT_FETCH_FRACTION = 0.01;
// Beyond this per-circuit NTU the mean-temperature coil form puts the outlet
// on the other side of the pond temperature.
inline constexpr double CIRCUIT_NTU_LIMIT = 2.0;

class ModelConditions {
 public:
  explicit ModelConditions(const Description& d);

  // False outside mode 1: nothing is counted.
  bool watched() const { return watched_; }

  // The fetch for a wind direction (input 5, degrees), m.
  double fetch_m(double wind_direction_deg) const;
  double short_fetch_limit_m() const { return short_fetch_limit_m_; }

  // The per-circuit NTU of a step from its inputs and its outputs 5 to 7 (the
  // coil's resistances), or NaN when no liquid flows or those outputs are not
  // finite.
  double circuit_ntu(const StepRecord& r) const;

  // Counts a step whose outputs are finite.
  void observe(const StepRecord& r);

  long short_fetch_steps() const { return short_fetch_steps_; }
  long high_ntu_steps() const { return high_ntu_steps_; }

  // For a step whose outputs are not finite: the known conditions that held
  // at it (or at the last finite step before it), one sentence each; empty
  // when none did.
  std::vector<std::string> likely_causes(const StepRecord& r) const;

 private:
  SimulationSettings simulation_;  // for the steps named in messages
  bool watched_ = false;
  double orientation_deg_, length_m_, width_m_;
  double short_side_m_, short_fetch_limit_m_;
  double circuits_;
  double circuit_length_m_, inner_radius_m_, extra_resistance_m2k_w_;
  Liquid liquid_;
  double concentration_;
  int mode_ = 1;
  long short_fetch_steps_ = 0;
  long high_ntu_steps_ = 0;
  double last_ntu_ = std::numeric_limits<double>::quiet_NaN();
  long last_ntu_step_ = 0;
};

}  // namespace pond::sim
