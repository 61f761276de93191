// Mode 2, the pond with an ice cover (model/cold_climate.h): the water
// (0 degC at least) in storage slots 1 and 2, the ice's thickness in 3 and 4.
#include "component/modes/mode.h"
#include "model/cold_climate.h"

namespace pond::component {

namespace {

using type417::Input;

class IcePond final : public Mode {
 public:
  IcePond() : Mode(2) {}
  std::unique_ptr<Mode> clone() const override { return std::make_unique<IcePond>(*this); }

  double* stored(POND_STATE& s) const override { return s.M2.STORED; }
  std::vector<StateRecord> carried_records() const override { return {common_record(), mode_2_record()}; }

  // No ice; outputs 1 to 3 the initial water temperature, input 8 and input
  // 9, output 4 zero, 5 to 10 as the latest step left them, 11 to 18 those of
  // the open pond at rest.
  void start(POND_STATE& s, const double* in, double* out, double* slots) const override {
    START_MODE_2(s);
    write_balance_outputs(s.M2.BALANCE, out);
    const double t0 = s.M2.WATER_FINAL;
    slots[0] = t0;
    slots[1] = t0;
    slots[2] = 0.0;
    slots[3] = 0.0;
    s.T_FINAL = t0;
    s.COIL.T_OUTLET = in[Input::INLET_TEMPERATURE];
    write_start_outputs(t0, in, out);
    write_diagnostics(s, out);
  }

  void step(POND_STATE& s, HostServices& host, const double* in, double* out, double step_hours,
            int /*iteration*/) const override {
    read_inputs(s, in);
    SOLVE_TIME_STEP_MODE_2(s, host, step_hours);
    write_outputs(s, out);
    s.M2.STORED[1] = s.M2.WATER_FINAL;
    s.M2.STORED[3] = s.M2.ICE_FINAL;
  }

  void write_outputs(const POND_STATE& s, double* out) const override {
    write_step_outputs(s, out);
    write_balance_outputs(s.M2.BALANCE, out);
  }
};

}  // namespace

std::unique_ptr<Mode> make_ice_pond() { return std::make_unique<IcePond>(); }

}  // namespace pond::component
