#include "component/modes.h"

#include <iterator>

#include "component/mode_3.h"
#include "model/cold_climate.h"
#include "model/model.h"

namespace pond::component {

namespace {

// Mode 1, the open pond: the pond temperature in slots 1 and 2.
void start_mode_1(POND_STATE& s, const double* in, double* out, double* stored) {
  stored[0] = s.P.INITIAL_POND_TEMPERATURE;
  stored[1] = s.P.INITIAL_POND_TEMPERATURE;
  s.T_FINAL = s.P.INITIAL_POND_TEMPERATURE;
  s.COIL.T_OUTLET = in[7];
  out[0] = in[0];
  out[1] = in[7];
  out[2] = in[8];
  out[3] = 0.0;
  WRITE_DIAGNOSTICS(s, out);  // as the latest normal call left them
}

void solve_mode_1(POND_STATE& s, HostServices& host, const double* in, double* out, double /*step_hours*/,
                  int iteration) {
  SOLVE_TIME_STEP(s, host, in, out, iteration == 0);
  s.STORED[1] = s.T_FINAL;
}

double* stored_mode_1(POND_STATE& s) { return s.STORED; }

// Mode 2, the pond with an ice cover: the water (0 degC at least) in slots 1
// and 2, no ice in slots 3 and 4; outputs 1 to 3 the initial water
// temperature, input 8 and input 9, output 4 zero, 5 to 10 as the latest step
// left them, 11 to 18 those of the open pond at rest.
void start_mode_2(POND_STATE& s, const double* in, double* out, double* stored) {
  START_MODE_2(s, in[0], out);
  const double t0 = s.M2.WATER_FINAL;
  stored[0] = t0;
  stored[1] = t0;
  stored[2] = 0.0;
  stored[3] = 0.0;
  s.T_FINAL = t0;
  s.COIL.T_OUTLET = in[7];
  out[0] = t0;
  out[1] = in[7];
  out[2] = in[8];
  out[3] = 0.0;
  WRITE_DIAGNOSTICS(s, out);
}

void solve_mode_2(POND_STATE& s, HostServices& host, const double* in, double* out, double step_hours,
                  int /*iteration*/) {
  SOLVE_TIME_STEP_MODE_2(s, host, in, out, step_hours);
  s.M2.STORED[1] = s.M2.WATER_FINAL;
  s.M2.STORED[3] = s.M2.ICE_FINAL;
}

double* stored_mode_2(POND_STATE& s) { return s.M2.STORED; }
double* stored_mode_3(POND_STATE& s) { return s.M3.STORED; }

int storage_mode_1(const POND_STATE&) { return type417::storage_count(1); }
int storage_mode_2(const POND_STATE&) { return type417::storage_count(2); }

constexpr ModeTraits traits_of(int mode, decltype(ModeTraits::start) start, decltype(ModeTraits::solve) solve,
                               decltype(ModeTraits::stored) stored, decltype(ModeTraits::storage_of) storage_of) {
  return {mode,    type417::parameter_count(mode), type417::input_count(mode), type417::output_count(mode),
          type417::storage_count(mode), start, solve, stored, storage_of};
}

constexpr ModeTraits MODES[] = {
    traits_of(1, start_mode_1, solve_mode_1, stored_mode_1, storage_mode_1),
    traits_of(2, start_mode_2, solve_mode_2, stored_mode_2, storage_mode_2),
    traits_of(3, START_MODE_3, SOLVE_TIME_STEP_MODE_3, stored_mode_3, MODE_3_STORAGE),
};
static_assert(std::size(MODES) == static_cast<std::size_t>(type417::LAST_MODE) - static_cast<std::size_t>(type417::FIRST_MODE) + 1,
              "one row for each mode of parameter 1's rule");
static_assert(std::size(POND_STATE{}.STORED) == type417::storage_count(1) &&
              std::size(MODE_2_STATE{}.STORED) == type417::storage_count(2) &&
              std::size(MODE_3_STATE{}.STORED) == type417::storage_count(3));

}  // namespace

const ModeTraits& mode_traits(int mode) {
  if (!type417::is_mode(mode)) mode = type417::FIRST_MODE;
  return MODES[mode - type417::FIRST_MODE];
}

const ModeTraits& running_mode(int selected_mode, int parameters_given) {
  return mode_traits(type417::running_mode(selected_mode, parameters_given));
}

}  // namespace pond::component
