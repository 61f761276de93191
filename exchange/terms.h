// What the exchange relations give: a heat flow linear in a temperature.
#pragma once

namespace pond::exchange {

// The heat flow into the pond water from one exchange path, linear in the
// pond temperature T: Q = SLOPE * T + OFFSET. For a path with conductance G
// towards a source at temperature Ts: SLOPE = -G (W/K), OFFSET = G * Ts (W).
struct HEAT_TERM {
  double SLOPE = 0.0;   // W/K
  double OFFSET = 0.0;  // W
};

}  // namespace pond::exchange
