// The solution of one time step.
//
// The pond water is one fully mixed volume. Each exchange path is linearised
// about the current estimate T_MEAN of the step's mean temperature as a
// HEAT_TERM Q = SLOPE T + OFFSET; the terms sum into dT/dt = AA T + BB, which
// the host integrates over the step from T_INITIAL; the step mean becomes the
// next T_MEAN. The loop ends when two successive step means differ by no more
// than 1e-05 K (or their difference is NaN), or after 1000 passes.
//
// Values that do not change within a call (the groundwater properties, the
// solar absorption, the wind geometry, the ground conductances, the pipe
// wall) are evaluated once per call before the loop; each is a pure function
// of the call's parameters and inputs, so the results are bit-identical to
// evaluating them at every pass. The sun and the wind geometry are evaluated
// again only when their inputs change (bit for bit): the host's iterations of
// a step repeat the weather, and only the loop's inlet moves.
#include <array>
#include <cmath>
#include <cstring>

#include "model/model.h"

namespace pond {

namespace {

// True when `seen` already holds exactly the bits of `now` (`valid` after the
// first evaluation); otherwise takes them and gives false. Comparing bits, not
// values, keeps -0 apart from +0 and lets a repeated NaN count as repeated:
// the same bits in give the same bits out.
template <std::size_t N>
bool REPEATED(bool& valid, double (&seen)[N], const std::array<double, N>& now) {
  if (valid && std::memcmp(seen, now.data(), sizeof seen) == 0) return true;
  std::memcpy(seen, now.data(), sizeof seen);
  valid = true;
  return false;
}

}  // namespace

void SOLVE_TIME_STEP(POND_STATE& s, HostServices& host, bool first_call_of_step) {
  host.get_storage(s.STORED, 2);
  s.T_PREVIOUS = s.STORED[0];

  s.COIL_TERM = HEAT_TERM{};
  s.CIRCUIT_TERM = HEAT_TERM{};
  DERIVE_GEOMETRY(s);

  if (first_call_of_step) {
    s.T_INITIAL = s.T_FINAL;
    s.T_MEAN = s.T_FINAL;
  }

  // A flow that is zero, negative or NaN leaves the coil out of the call.
  const bool flowing = s.IN.MASS_FLOW_RATE > 0.0;

  CALL_INVARIANTS(s, flowing);

  s.ITERATION = 1;
  for (;;) {
    PASS_TERMS(s, host, flowing);

    double step_mean = 0.0;
    host.integrate(s.AA, s.BB, s.T_INITIAL, s.T_FINAL, step_mean);
    s.T_MEAN = step_mean;
    if (flowing) COIL_OUTLET_UPDATE(s);

    // The loop goes on only while the difference is greater than the
    // tolerance; a NaN difference ends it like convergence.
    const double change = std::fabs(s.T_PREVIOUS - s.T_MEAN);
    if (!(change > CONVERGENCE_TOLERANCE)) break;
    s.T_PREVIOUS = s.T_MEAN;
    s.ITERATION = s.ITERATION + 1;
    if (s.ITERATION > MAX_PASSES) break;
  }

  COIL_HEAT_RATE(s);
}

void DERIVE_GEOMETRY(POND_STATE& s) {
  POND_GEOMETRY& g = s.G;
  g.CIRCUIT_FLOW = (s.IN.MASS_FLOW_RATE / 3600.0) / s.P.CIRCUIT_COUNT;
  g.AREA = s.P.POND_LENGTH * s.P.POND_WIDTH;
  g.PERIMETER = s.P.POND_LENGTH * 2.0 + s.P.POND_WIDTH * 2.0;
  g.OUTER_RADIUS = s.P.PIPE_OUTER_DIAMETER / 2.0;
  g.INNER_RADIUS = g.OUTER_RADIUS - s.P.PIPE_WALL_THICKNESS;
  g.VOLUME = g.AREA * s.P.POND_DEPTH;
}

void CALL_INVARIANTS(POND_STATE& s, bool flowing) {
  GROUNDWATER_PROPERTIES(s);
  if (flowing) COIL_WALL_RESISTANCE(s);
  CALL_GEOMETRY_SEEN& seen = s.SEEN;
  if (!REPEATED(seen.SUN_VALID, seen.SUN,
                {s.IN.INCIDENCE_ANGLE, s.IN.SOLAR_RADIATION, s.P.EXTINCTION_COEFFICIENT, s.P.POND_DEPTH, s.G.AREA}))
    SOLAR_ABSORPTION(s);
  if (REPEATED(seen.WIND_VALID, seen.WIND, {s.IN.WIND_DIRECTION, s.P.ORIENTATION_ANGLE, s.P.POND_LENGTH, s.P.POND_WIDTH})) {
    s.IN.WIND_DIRECTION = seen.FOLDED_WIND_DIRECTION;  // the fetch in s.AIR stands
  } else {
    WIND_GEOMETRY(s);
    seen.FOLDED_WIND_DIRECTION = s.IN.WIND_DIRECTION;
  }
  GROUND_CONDUCTANCES(s);
}

void PASS_TERMS(POND_STATE& s, HostServices& host, bool flowing) {
  s.POND_WATER_DENSITY = WATER_DENSITY(s.T_MEAN);
  s.POND_WATER_SPECIFIC_HEAT = WATER_SPECIFIC_HEAT(s.T_MEAN);
  if (flowing) COIL_PASS_TERMS(s);
  SKY_EXCHANGE(s);
  AIR_FILM_CONVECTION(s);
  GROUND_FLOW(s);
  AIR_EXCHANGE_EVAPORATION(s, host);

  // Heat capacity of the pond water, J/K; the sums in W, times 3600 for the
  // host's hours.
  const double h = (s.G.VOLUME * s.POND_WATER_DENSITY) * s.POND_WATER_SPECIFIC_HEAT;
  s.AA = ((((s.COIL_TERM.SLOPE + s.SKY_TERM.SLOPE) + s.CONVECTION_TERM.SLOPE) + s.GROUND_TERM.SLOPE) +
          s.GROUNDWATER_TERM.SLOPE) *
         3600.0 / h;
  s.BB = ((((((s.SOLAR_GAIN + s.COIL_TERM.OFFSET) + s.SKY_TERM.OFFSET) + s.CONVECTION_TERM.OFFSET) +
            s.GROUND_TERM.OFFSET) +
           s.GROUNDWATER_TERM.OFFSET) +
          s.EVAPORATION_HEAT_FLOW) *
         3600.0 / h;
}

}  // namespace pond
