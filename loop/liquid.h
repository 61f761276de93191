// The liquid in the loop and the unit's coil.
#pragma once

namespace pond::sim {

// Water (parameter 14 = 1), or the alternative heat-carrier liquid
// (parameter 14 = 2) at a concentration (parameter 15).
enum class Liquid { water, heat_carrier };

}  // namespace pond::sim
