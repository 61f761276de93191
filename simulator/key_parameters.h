// The unit's parameters as a report lists them: every parameter of the mode,
// in the unit's order, with the unit's names and units, then the liquid in
// the coil by its name. Parameters the description takes from the weather
// file's header (the site's elevation and latitude) are read from it.
#pragma once

#include <string>
#include <vector>

#include "simulator/description.h"

namespace pond::sim {

struct KeyParameter {
  std::string label;  // "Parameter 16: GROUND_CONDUCTIVITY"
  double value;
  std::string unit;   // the interface table's ("W/(m K)"), "" for none
};

// Parameters 1 to the mode's count of `pond` (one of d's ponds), or of d's
// only pond. Throws DescriptionError when the weather header cannot be read.
std::vector<KeyParameter> key_parameters(const Description& d, const PondSettings& pond);
std::vector<KeyParameter> key_parameters(const Description& d);

// The liquid in the coil in words: "water"; in modes 2 and 3 the heat-carrier
// liquid as "propylene glycol, 30 % by mass"; in mode 1, whose correlations
// name no liquid, "the heat-carrier liquid of mode 1, concentration 30".
std::string liquid_name(const Description& d);

}  // namespace pond::sim
