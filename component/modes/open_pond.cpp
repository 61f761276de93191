// Mode 1, the open pond as first released (model/model.h): one fully mixed
// volume of water, the pond temperature in storage slots 1 and 2.
#include "component/modes/mode.h"
#include "model/model.h"

namespace pond::component {

namespace {

using type417::Input;

class OpenPond final : public Mode {
 public:
  OpenPond() : Mode(1) {}
  std::unique_ptr<Mode> clone() const override { return std::make_unique<OpenPond>(*this); }

  double* stored(POND_STATE& s) const override { return s.STORED; }
  std::vector<StateRecord> carried_records() const override { return {common_record()}; }

  // Outputs 1 to 3 input 1 (not the initial pond temperature, as first
  // released), input 8 and input 9, output 4 zero, 5 to 10 as the latest
  // normal call left them.
  void start(POND_STATE& s, const double* in, double* out, double* slots) const override {
    slots[0] = s.P.INITIAL_POND_TEMPERATURE;
    slots[1] = s.P.INITIAL_POND_TEMPERATURE;
    s.T_FINAL = s.P.INITIAL_POND_TEMPERATURE;
    s.COIL.T_OUTLET = in[Input::INLET_TEMPERATURE];
    write_start_outputs(in[Input::AIR_TEMPERATURE], in, out);
    write_diagnostics(s, out);
  }

  void step(POND_STATE& s, HostServices& host, const double* in, double* out, double /*step_hours*/,
            int iteration) const override {
    read_inputs(s, in);
    SOLVE_TIME_STEP(s, host, iteration == 0);
    write_outputs(s, out);
    s.STORED[1] = s.T_FINAL;
  }

  void write_outputs(const POND_STATE& s, double* out) const override { write_step_outputs(s, out); }
};

}  // namespace

std::unique_ptr<Mode> make_open_pond() { return std::make_unique<OpenPond>(); }

}  // namespace pond::component
