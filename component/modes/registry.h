// The modes of the unit by number: each mode of parameter 1's rule has its
// row in registry.cpp, a function that makes it.
#pragma once

#include <memory>

#include "component/modes/mode.h"

namespace pond::component {

// A new `mode`, not yet configured; a mode the unit does not have gives the
// first mode.
std::unique_ptr<Mode> make_mode(int mode);

// An unconfigured `mode` for what a mode declares (its counts, its storage
// for a state): one immutable object per mode.
const Mode& mode_prototype(int mode);

// The mode a unit runs in: parameter 1's mode when the unit has it and was
// given that mode's parameters (info slot 4 of a TRNSYS host), else the first.
int running_mode_number(int selected_mode, int parameters_given);

}  // namespace pond::component
