// The inputs and outputs the modes share, by name (component/modes/mode.h).
#include "component/modes/mode.h"

#include <cstddef>
#include <type_traits>

#include "component/validation.h"

namespace pond::component {

using type417::Input;
using type417::Output;

static_assert(std::is_standard_layout_v<POND_STATE> && std::is_trivially_copyable_v<POND_STATE>,
              "the carried records are copied as the bytes of their ranges");

StateRecord common_record() { return {0, offsetof(POND_STATE, M2)}; }
StateRecord mode_2_record() { return {offsetof(POND_STATE, M2), sizeof(MODE_2_STATE)}; }

std::vector<int> Mode::invalid_parameters(const double* par, int count) const {
  std::vector<int> invalid;
  type417::report_invalid_parameters(par, count, number_, [&invalid](int n) { invalid.push_back(n); });
  return invalid;
}

void read_inputs(POND_STATE& s, const double* in) {
  s.IN.AIR_TEMPERATURE = in[Input::AIR_TEMPERATURE];
  s.IN.AIR_HUMIDITY_RATIO = in[Input::AIR_HUMIDITY_RATIO];
  s.IN.SKY_TEMPERATURE = in[Input::SKY_TEMPERATURE];
  s.IN.WIND_SPEED = in[Input::WIND_SPEED];
  s.IN.WIND_DIRECTION = in[Input::WIND_DIRECTION];
  // Input 6 times 3.6 is the irradiance on the surface in W/m2 (so a
  // radiation in kJ/(h m2) is connected divided by 12.96).
  s.IN.SOLAR_RADIATION = in[Input::SOLAR_RADIATION] * 3.6;
  s.IN.INCIDENCE_ANGLE = (PI * in[Input::INCIDENCE_ANGLE]) / 180.0;
  s.IN.INLET_TEMPERATURE = in[Input::INLET_TEMPERATURE];
  s.IN.MASS_FLOW_RATE = in[Input::MASS_FLOW_RATE];
}

void write_step_outputs(const POND_STATE& s, double* out) {
  out[Output::POND_TEMPERATURE] = s.T_MEAN;
  out[Output::OUTLET_TEMPERATURE] = s.COIL.T_OUTLET;
  out[Output::OUTLET_FLOW_RATE] = s.IN.MASS_FLOW_RATE;
  out[Output::FLUID_HEAT_RATE] = s.COIL.FLUID_HEAT_RATE;
  write_diagnostics(s, out);
}

void write_diagnostics(const POND_STATE& s, double* out) {
  out[Output::INNER_FILM_RESISTANCE] = s.COIL.INNER_FILM_RESISTANCE;
  out[Output::WALL_RESISTANCE] = s.COIL.WALL_RESISTANCE;
  out[Output::OUTER_FILM_RESISTANCE] = s.COIL.OUTER_FILM_RESISTANCE;
  out[Output::EVAPORATION_HEAT_FLOW] = s.EVAPORATION_HEAT_FLOW;
  out[Output::GROUND_HEAT_FLOW] = s.GROUND_HEAT_FLOW;
  out[Output::PIPE_REYNOLDS_NUMBER] = s.COIL.PIPE_REYNOLDS_NUMBER;
}

void write_start_outputs(double t0, const double* in, double* out) {
  out[Output::POND_TEMPERATURE] = t0;
  out[Output::OUTLET_TEMPERATURE] = in[Input::INLET_TEMPERATURE];
  out[Output::OUTLET_FLOW_RATE] = in[Input::MASS_FLOW_RATE];
  out[Output::FLUID_HEAT_RATE] = 0.0;
}

void write_balance_outputs(const SURFACE_BALANCE& b, double* out) {
  out[Output::ICE_THICKNESS] = b.ICE_THICKNESS;
  out[Output::SURFACE_TEMPERATURE] = b.SURFACE_TEMPERATURE;
  out[Output::LATENT_HEAT_FLOW] = b.LATENT_HEAT_FLOW;
  out[Output::SOLAR_HEAT_FLOW] = b.SOLAR_HEAT_FLOW;
  out[Output::SKY_HEAT_FLOW] = b.SKY_HEAT_FLOW;
  out[Output::CONVECTION_HEAT_FLOW] = b.CONVECTION_HEAT_FLOW;
  out[Output::GROUNDWATER_HEAT_FLOW] = b.GROUNDWATER_HEAT_FLOW;
  out[Output::POND_ENTHALPY] = b.POND_ENTHALPY;
}

}  // namespace pond::component
