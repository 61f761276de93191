// The state records of the units of the component, one per unit number.
#pragma once

#include "model/pond_state.h"

namespace type417 {

// The state of unit `unit` (info slot 1), created all zero when first met.
// Lives until the library is unloaded. May throw std::bad_alloc.
pond::POND_STATE& unit_state(int unit);

}  // namespace type417
