// Mode 3, the layered pond (parameter 1 = 3). The column of water layers,
// ice, snow and ground is column/ (pond_column); here it becomes a mode of
// the unit: its configuration from the parameters (built when they change),
// its state in the storage slots, the coil (the effectiveness-NTU of
// model/cold_climate.h at the water of the coil's height) and the outputs.
//
// Storage: the column's values (column::to_slots: the layer temperatures,
// the ice, the snow's water and density, the white ice, the ground cells),
// each in a pair, converged and latest: slot 2k+1 holds the converged value
// k, slot 2k+2 the latest; 2 (layers + 14) slots in all.
#pragma once

#include "column/column.h"
#include "component/modes/mode.h"
#include "model/pond_state.h"

namespace pond::component {

// The column of the unit's parameters.
column::ColumnConfig MODE_3_COLUMN(const POND_STATE& s);

// The layers a unit takes: parameter 28 rounded to a whole number, within 1
// to 100 (a value outside is reported at the start-time call).
int MODE_3_LAYERS(const POND_STATE& s);

// The storage slots of a unit of these parameters.
int MODE_3_STORAGE(const POND_STATE& s);

class LayeredPond final : public Mode {
 public:
  LayeredPond() : Mode(3) {}
  std::unique_ptr<Mode> clone() const override { return std::make_unique<LayeredPond>(*this); }

  int storage(const POND_STATE& s) const override { return MODE_3_STORAGE(s); }
  // The column's configuration, from the parameters.
  void configure(const POND_STATE& s) override;
  // The basin's table, kept for every configuration after (the column's
  // `basin`).
  void set_basin(const std::vector<std::array<double, 2>>& table) override {
    basin_ = table;
    config_.basin = basin_;
  }
  std::vector<std::string> basin_problems() const override;
  const column::ColumnConfig& column() const { return config_; }
  double* stored(POND_STATE& s) const override { return s.M3.STORED; }
  // The common record, mode 2's (the coil's and the call's working values)
  // and mode 3's but for its working copy of the slots.
  std::vector<StateRecord> carried_records() const override;
  int layer_count(const POND_STATE& s) const override { return MODE_3_LAYERS(s); }

  // The column at rest at parameter 2 (at 0 degC at least) over its steady
  // ground; outputs 1 to 3 the water's temperature, input 8 and input 9,
  // output 4 zero, 5 to 10 as the latest step left them, 11 to 36 those of
  // the pond at rest.
  void start(POND_STATE& s, const double* in, double* out, double* stored) const override;

  // The step from the converged slots (read from the host), outputs 1 to 36,
  // the latest slots. A column the step refuses (parameters reported at the
  // start-time call, or slots that are no state of the column) gives NaN
  // outputs, so that the host sees the step fail.
  void step(POND_STATE& s, HostServices& host, const double* in, double* out, double step_hours,
            int iteration) const override;

  // Outputs 1 to 36.
  void write_outputs(const POND_STATE& s, double* out) const override;

 private:
  column::ColumnConfig config_;
  std::vector<std::array<double, 2>> basin_;
  // The column's working arrays, kept from one column step to the next (a
  // pond is stepped by one thread at a time; nothing a step leaves in them
  // is read by the next, so they carry no state and any copy will do).
  mutable column::Workspace work_;
  // The call's slots, its start state and its step's result, kept in the
  // same way so that a call allocates nothing.
  mutable std::vector<double> slots_;
  mutable column::ColumnState start_;
  mutable column::StepResult result_;
};

}  // namespace pond::component
