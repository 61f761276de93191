// Mode 3 (parameter 1 = 3): the layered pond. The column of water layers,
// ice, snow and ground is column/ (pond_column); here it becomes a mode of
// the unit: its configuration from the parameters, its state in the storage
// slots, the coil (mode 2's effectiveness-NTU at the water of the coil's
// height) and the outputs.
//
// Storage: the column's values (column::to_slots: the layer temperatures,
// the ice, the snow's water and density, the ground cells), each in a pair,
// converged and latest: slot 2k+1 holds the converged value k, slot 2k+2 the
// latest; 2 (layers + 13) slots in all.
#pragma once

#include <vector>

#include "column/column.h"
#include "model/pond_state.h"

namespace pond::component {

// The column of the unit's parameters (and its geometry, s.G).
column::ColumnConfig MODE_3_COLUMN(const POND_STATE& s);

// The layers a unit takes: parameter 28 rounded to a whole number, within 1
// to 100 (a value outside is reported at the start-time call).
int MODE_3_LAYERS(const POND_STATE& s);

// The storage slots of a unit of these parameters.
int MODE_3_STORAGE(const POND_STATE& s);

// The start-time call: the column at rest at parameter 2 (at 0 degC at
// least) over its steady ground; outputs 1 to 3 the water's temperature,
// input 8 and input 9, output 4 zero, 5 to 10 as the latest step left them,
// 11 to 36 those of the pond at rest. Fills stored[0 .. MODE_3_STORAGE - 1].
void START_MODE_3(POND_STATE& s, const double* inputs, double* outputs, double* stored);

// A normal call: the step from the converged slots (read from the host),
// outputs 1 to 36, the latest slots.
void SOLVE_TIME_STEP_MODE_3(POND_STATE& s, HostServices& host, const double* inputs, double* outputs,
                            double step_hours, int iteration);

}  // namespace pond::component
