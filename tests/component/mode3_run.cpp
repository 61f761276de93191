#include "mode3_run.h"

#include <cmath>
#include <stdexcept>

#include "component/modes/layered_pond.h"

namespace m3test {

namespace {

// The bundled pond's parameters 1 to 25 (examples/pondsim/example.toml and
// ice_cover_mode2.toml).
std::vector<double> bundled_pond_25(double mode) {
  return {mode, 4.0,   0.0,    30.0, 20.0, 2.5, 0.97, 1.5,  4.0,  150.0, 0.032, 0.4, 0.0029,
          2.0,  30.0,  1.5,    0.0,  10.0, 0.0, 0.0,  4.0,  201.0, 10.0, 0.5,   1.5};
}

pond::weather::EpwWeather read(const char* path) { return pond::weather::EpwWeather(pond::weather::read_epw(path)); }

}  // namespace

std::vector<double> bundled_pond_mode3() {
  std::vector<double> p = bundled_pond_25(3.0);
  for (int n = 26; n <= 32; ++n) p.push_back(type417::PARAMETERS[static_cast<std::size_t>(n - 1)].default_value);
  return p;
}

std::vector<double> bundled_pond_mode2() { return bundled_pond_25(2.0); }

const pond::weather::EpwWeather& chicago() {
  static const pond::weather::EpwWeather w = read(CHICAGO_EPW);
  return w;
}

const pond::weather::EpwWeather& minneapolis() {
  static const pond::weather::EpwWeather w = read(MINNEAPOLIS_EPW);
  return w;
}

double snowfall_mm_h(const pond::weather::EpwWeather& weather, int hour_index) {
  const auto& records = weather.file().records;
  const int n = static_cast<int>(records.size());
  const pond::weather::EpwRecord& r = records[static_cast<std::size_t>(((hour_index % n) + n) % n)];
  const bool snowing = r.dry_bulb_c <= 0.0 && r.relative_humidity_pct >= 85.0 && r.opaque_sky_cover_tenths >= 9.0;
  return snowing ? 0.5 : 0.0;
}

std::vector<double> inputs(const pond::weather::EpwWeather& weather, double t_end_h, double step_h, bool held,
                           double pond_c, const Loop& loop) {
  const int hour = static_cast<int>(std::floor(t_end_h - step_h / 2.0));
  const pond::weather::ComponentWeather w =
      held ? weather.at(static_cast<double>(hour) + 1.0, 1.0) : weather.at(t_end_h, step_h);
  const bool heating = w.air_temperature_c < loop.heating_below_c;
  return {w.air_temperature_c,
          w.humidity_ratio,
          w.sky_temperature_c,
          w.wind_speed_m_s,
          w.wind_direction_deg,
          w.solar_radiation_input,
          w.incidence_angle_deg,
          pond_c - loop.inlet_below_k,
          heating ? loop.flow_kg_h : 0.0,
          loop.snow ? snowfall_mm_h(weather, hour) : 0.0};
}

std::vector<double> latest_values(const pond::component::PondInstance& unit) {
  const auto slots = unit.own_services().slots();
  const int n = unit.mode().storage(unit.state());
  std::vector<double> v;
  for (int k = 1; k < n; k += 2) v.push_back(slots[static_cast<std::size_t>(k)]);
  return v;
}

Run run(const RunSetup& setup) {
  const pond::weather::EpwWeather& weather = setup.weather != nullptr ? *setup.weather : chicago();
  pond::component::PondInstance unit;
  unit.set_parameters(setup.parameters.data(), static_cast<int>(setup.parameters.size()));
  if (!unit.invalid_parameters().empty()) throw std::invalid_argument("m3test::run: parameters the unit refuses");
  const int mode = unit.mode().number();

  Run r;
  r.start_h = setup.start_h;
  r.step_h = 1.0 / setup.steps_per_hour;
  if (mode == 3) r.column = pond::component::MODE_3_COLUMN(unit.state());
  const int outputs = unit.mode().outputs();
  const int inputs_of_mode = unit.mode().inputs();

  const auto inputs_of_step = [&](long k, double pond_c) {
    if (setup.given_inputs != nullptr) return setup.given_inputs->at(static_cast<std::size_t>(k > 0 ? k - 1 : 0));
    const double t = setup.start_h + static_cast<double>(k > 0 ? k : 1) / setup.steps_per_hour;
    std::vector<double> u = inputs(weather, t, r.step_h, setup.held, pond_c, setup.loop);
    u[in(4)] *= setup.wind_factor;
    return u;
  };
  std::vector<double> u = inputs_of_step(0, setup.parameters[1]);
  r.start_outputs.assign(static_cast<std::size_t>(outputs), 0.0);
  unit.start(u.data(), r.start_outputs.data());
  double pond_c = r.start_outputs[out(1)];

  const long steps = std::lround(setup.hours * setup.steps_per_hour);
  r.outputs.reserve(static_cast<std::size_t>(steps));
  r.inputs.reserve(static_cast<std::size_t>(steps));
  std::vector<double> o(static_cast<std::size_t>(outputs), 0.0);
  for (long k = 1; k <= steps; ++k) {
    u = inputs_of_step(k, pond_c);
    r.inputs.push_back(u);
    u.resize(static_cast<std::size_t>(inputs_of_mode));
    unit.step(u.data(), o.data(), r.step_h, 0);
    if (setup.keep_values) r.values.push_back(latest_values(unit));
    unit.converge();
    r.outputs.push_back(o);
    pond_c = o[out(1)];
  }
  return r;
}

}  // namespace m3test
