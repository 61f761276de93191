// The texts of the FMU archive that come from the interface table: its
// modelDescription.xml and its documentation/index.html. Written by the
// generator the build runs (generate_model_description.cpp), from the same
// variables (variables.h) the binary serves, so the two cannot disagree.
#pragma once

#include <string>

#include "fmi/fmu/variables.h"

namespace pond::fmu {

// A variable's description in the model description: its number and name in
// the interface table, its meaning, a parameter's valid range, and the modes
// that have it.
std::string variable_description(const Variable& v);

// modelDescription.xml of FMI 2.0 co-simulation: the capability flags, the
// SI definitions of the units, the log categories, a default experiment (a
// year in hourly steps, time in seconds), every variable, and the model
// structure: no output depends directly on an input (each changes only in
// fmi2DoStep, from the inputs held over the step), and the outputs of the
// initialisation depend on the parameters and inputs.
std::string model_description_xml();

// documentation/index.html: what the FMU is, its variables with their units,
// starts and valid ranges, and how a step is computed.
std::string documentation_html();

}  // namespace pond::fmu
