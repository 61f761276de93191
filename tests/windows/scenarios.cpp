// The scenarios of the Windows comparison; see scenarios.h.
//
// The inputs come from literal tables and exact arithmetic only (no sin, exp
// or the like in the harness), so that both platforms hand the component
// bit-identical inputs and every difference in the results is the component's
// own (compiler, C runtime and math library).
#include "scenarios.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "component/type417_description.h"
#include "component/type417_interface.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"

namespace pond::wintest {
namespace {

using trndll::Driver;
using trndll::SimulationTimes;
using trndll::UnitSpec;
using Inputs = std::vector<double>;

// The text of its arguments one after the other, for check messages.
template <class... Parts>
std::string says(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

void check(bool ok, std::string_view what) {
  if (!ok) throw ScenarioFailure(std::string(what));
}

// The bundled example's pond: 30 m x 20 m x 2.5 m, four 150 m circuits of
// 32 mm polyethylene pipe, water in the coil, no groundwater inflow.
std::vector<double> example_parameters() {
  return {
      1.0,     // 1 MODE
      8.0,     // 2 INITIAL_POND_TEMPERATURE, degC
      0.0,     // 3 ORIENTATION_ANGLE, deg
      30.0,    // 4 POND_LENGTH, m
      20.0,    // 5 POND_WIDTH, m
      2.5,     // 6 POND_DEPTH, m
      0.97,    // 7 SURFACE_EMISSIVITY
      1.5,     // 8 EXTINCTION_COEFFICIENT, 1/m
      4.0,     // 9 CIRCUIT_COUNT
      150.0,   // 10 CIRCUIT_LENGTH, m
      0.032,   // 11 PIPE_OUTER_DIAMETER, m
      0.4,     // 12 PIPE_WALL_CONDUCTIVITY, W/(m K)
      0.0029,  // 13 PIPE_WALL_THICKNESS, m
      1.0,     // 14 FLUID_SELECTOR: water
      0.0,     // 15 FLUID_CONCENTRATION
      1.5,     // 16 GROUND_CONDUCTIVITY, W/(m K)
      0.0,     // 17 EXTRA_PIPE_RESISTANCE, m2 K/W
      10.0,    // 18 GROUNDWATER_TEMPERATURE, degC
      0.0,     // 19 INFLOW_FACTOR_A
      0.0,     // 20 INFLOW_FACTOR_B
      4.0,     // 21 WATER_TABLE_DEPTH, m
  };
}

// The same pond with the heat-carrier liquid (parameter 14 not 1) at a
// concentration of 30, and groundwater seeping in from a water table 1.5 m
// below the surface.
std::vector<double> liquid_parameters() {
  std::vector<double> p = example_parameters();
  p[13] = 2.0;     // 14 FLUID_SELECTOR: the heat-carrier liquid
  p[14] = 30.0;    // 15 FLUID_CONCENTRATION
  p[18] = 1e-7;    // 19 INFLOW_FACTOR_A
  p[19] = 0.5;     // 20 INFLOW_FACTOR_B: 5e-8 m/s through bottom and walls below the table
  p[20] = 1.5;     // 21 WATER_TABLE_DEPTH, m
  return p;
}

UnitSpec pond_unit(int number, std::vector<double> parameters) {
  return trndll::unit_of_type(type417::type_description(), number, std::move(parameters));
}

// An April day at a mid-latitude site, hour by hour (hour 0 is 00:00-01:00).
struct WeatherHour {
  double air_c;
  double humidity_ratio;
  double sky_c;
  double wind_m_s;
  double wind_direction_deg;
  double irradiance_w_m2;  // global horizontal
  double zenith_deg;       // the angle of incidence on a horizontal pond
};

constexpr std::array<WeatherHour, 24> APRIL_DAY{{
    {5.2, 0.0048, -9.0, 2.1, 200.0, 0.0, 90.0},    {4.8, 0.0048, -9.5, 2.0, 205.0, 0.0, 90.0},
    {4.5, 0.0047, -9.8, 1.8, 210.0, 0.0, 90.0},    {4.1, 0.0047, -10.2, 1.7, 210.0, 0.0, 90.0},
    {3.9, 0.0047, -10.4, 1.5, 215.0, 0.0, 90.0},   {4.0, 0.0047, -10.1, 1.6, 220.0, 8.0, 88.5},
    {4.9, 0.0048, -9.0, 2.0, 225.0, 62.0, 80.1},   {6.3, 0.0049, -7.6, 2.6, 230.0, 165.0, 70.4},
    {8.0, 0.0050, -6.1, 3.2, 235.0, 290.0, 61.0},  {9.6, 0.0051, -4.8, 3.8, 240.0, 410.0, 52.3},
    {11.0, 0.0052, -3.7, 4.3, 245.0, 505.0, 45.2}, {12.1, 0.0052, -2.9, 4.6, 250.0, 560.0, 40.7},
    {12.9, 0.0053, -2.3, 4.9, 255.0, 575.0, 39.6}, {13.4, 0.0053, -2.0, 5.0, 260.0, 545.0, 42.2},
    {13.5, 0.0053, -2.1, 4.8, 260.0, 470.0, 47.9}, {13.1, 0.0053, -2.6, 4.5, 255.0, 360.0, 55.6},
    {12.2, 0.0052, -3.4, 4.0, 250.0, 235.0, 64.3}, {10.9, 0.0051, -4.6, 3.3, 245.0, 115.0, 73.5},
    {9.4, 0.0050, -5.9, 2.7, 240.0, 30.0, 82.9},   {8.1, 0.0050, -7.0, 2.4, 235.0, 0.0, 90.0},
    {7.2, 0.0049, -7.8, 2.3, 230.0, 0.0, 90.0},    {6.5, 0.0049, -8.3, 2.2, 225.0, 0.0, 90.0},
    {6.0, 0.0049, -8.6, 2.2, 215.0, 0.0, 90.0},    {5.6, 0.0048, -8.8, 2.1, 205.0, 0.0, 90.0},
}};

// The nine inputs for hour `hour` (0..23) of day `day` (0, 1, 2, ...): each
// day 1.5 K warmer and with a fifth less sun than the one before. Input 6 is
// the irradiance divided by 3.6, as the component multiplies it by 3.6.
Inputs weather_inputs(int day, int hour, double inlet_c, double flow_kg_h) {
  const WeatherHour& w = APRIL_DAY[static_cast<std::size_t>(hour)];
  const double warming = 1.5 * day;
  const double sun = 1.0 - 0.2 * day;
  return {w.air_c + warming, w.humidity_ratio, w.sky_c + warming, w.wind_m_s, w.wind_direction_deg,
          w.irradiance_w_m2 * sun / 3.6, w.zenith_deg, inlet_c, flow_kg_h};
}

ScenarioTable& outputs_and_storage(ScenarioTable& out, const std::vector<double>& outputs, int unit,
                                   int slots = type417::storage_count(1)) {
  out.numbers(outputs);
  const std::vector<double> stored = trndll::storage(unit);
  check(stored.size() == static_cast<std::size_t>(slots),
        says("unit ", unit, " holds ", stored.size(), " storage slots, not ", slots));
  return out.numbers(stored);
}

// The kernel calls the component made, in order, with runs of one operation
// for one unit folded into one row with their length.
void write_call_log(ScenarioTable& out) {
  const auto log = trndll::call_log();
  std::size_t i = 0;
  while (i < log.size()) {
    std::size_t j = i;
    while (j < log.size() && log[j] == log[i]) ++j;
    out.row("log").text(trndll::operation_name(log[i].operation)).integer(log[i].unit).integer(
        static_cast<long long>(j - i));
    i = j;
  }
  for (std::size_t op = 0; op < trndll::OPERATION_COUNT; ++op) {
    const auto o = static_cast<trndll::Operation>(op);
    out.row("count").text(trndll::operation_name(o)).integer(static_cast<long long>(trndll::call_count(o)));
  }
}

// ---------------------------------------------------------------------------
// protocol: two units through the whole host call order, with three host
// iterations per step on changing inputs, the coil of one unit off in one
// step, and a clock that starts at 24 h with half-hour steps.
void protocol(TrnsysTypeFunction type417, ScenarioTable& out) {
  const std::vector<int> numbers = {3, 7};
  Driver driver(type417, SimulationTimes{24.0, 26.0, 0.5},
                {pond_unit(numbers[0], example_parameters()), pond_unit(numbers[1], liquid_parameters())});
  trndll::set_call_log(true);
  driver.initialise();
  for (std::size_t u = 0; u < numbers.size(); ++u) {
    const auto& info = driver.info(u);
    const auto declared = trndll::declared_sizes(numbers[u]);
    check(declared.has_value(), "a unit declared no sizes");
    check(info[trnsys_info::at(trnsys_info::VERSION)] == type417::INTERFACE_VERSION, "info slot 12 is not 16");
    check(info[trnsys_info::at(trnsys_info::OUTPUTS)] == type417::OUTPUT_COUNT, "info slot 6 is not 10");
    out.row("declared")
        .integer(numbers[u])
        .integer(info[trnsys_info::at(trnsys_info::OUTPUTS)])
        .integer(info[trnsys_info::at(trnsys_info::ITERATIVE_CALLS)])
        .integer(info[trnsys_info::at(trnsys_info::VARIABLE_OUTPUTS)])
        .integer(info[trnsys_info::at(trnsys_info::VERSION)])
        .integer(declared->inputs)
        .integer(declared->parameters)
        .integer(declared->derivatives);
  }

  // Start-time inputs: hour 0 of the first day, coil running.
  const std::vector<Inputs> start_inputs = {weather_inputs(0, 0, 6.0, 1800.0), weather_inputs(0, 0, 5.0, 1200.0)};
  driver.start(start_inputs);
  for (std::size_t u = 0; u < numbers.size(); ++u) {
    const auto& o = driver.outputs(u);
    const auto& in = start_inputs[u];
    check(o[0] == in[0] && o[1] == in[7] && o[2] == in[8] && o[3] == 0.0,
          "the start-time outputs 1 to 4 are not inputs 1, 8, 9 and zero");
    const double initial = driver.unit(u).parameters[1];
    check(trndll::storage(numbers[u]) == std::vector<double>{initial, initial},
          "the start-time call did not set both storage slots to parameter 2");
    outputs_and_storage(out.row("start").integer(numbers[u]), o, numbers[u]);
  }

  for (int k = 1; k <= driver.step_count(); ++k) {
    std::vector<double> slot1(numbers.size());
    for (std::size_t u = 0; u < numbers.size(); ++u) slot1[u] = trndll::storage(numbers[u])[0];
    for (int it = 0; it < 3; ++it) {
      for (std::size_t u = 0; u < numbers.size(); ++u) {
        // The host iterating: the inlet moves at each call; the second unit's
        // coil stands still in step 2.
        const double flow = (u == 1 && k == 2) ? 0.0 : 1500.0;
        const Inputs in = weather_inputs(0, 8 + k, 6.0 - 0.25 * it + 0.5 * static_cast<double>(u), flow);
        const auto& o = driver.call(u, k, it, in);
        const auto stored = trndll::storage(numbers[u]);
        check(stored[0] == slot1[u], "a normal call changed storage slot 1");
        if (flow == 0.0) check(o[3] == 0.0, "output 4 is not zero with the coil off");
        outputs_and_storage(out.row("call").integer(numbers[u]).integer(k).integer(it).number(driver.time_of_step(k)),
                            o, numbers[u]);
      }
    }
    std::vector<std::vector<double>> before;
    for (std::size_t u = 0; u < numbers.size(); ++u) before.push_back(driver.outputs(u));
    driver.post_convergence(k);
    for (std::size_t u = 0; u < numbers.size(); ++u) {
      const auto stored = trndll::storage(numbers[u]);
      check(stored[0] == stored[1], "after the post-convergence call the storage slots differ");
      check(driver.outputs(u) == before[u], "the post-convergence call changed outputs");
      out.row("post").integer(numbers[u]).integer(k).numbers(stored);
    }
  }

  std::vector<std::vector<double>> before;
  for (std::size_t u = 0; u < numbers.size(); ++u) before.push_back(driver.outputs(u));
  driver.finish();
  for (std::size_t u = 0; u < numbers.size(); ++u) {
    check(driver.outputs(u) == before[u], "the last call changed outputs");
    outputs_and_storage(out.row("last").integer(numbers[u]), driver.outputs(u), numbers[u]);
  }
  write_call_log(out);
  trndll::set_call_log(false);
}

// A unit called directly, without the driver: the host's arrays and the info
// slots that the call order sets (7 the iteration, 8 the calls so far or -1 at
// the last call, 13 the post-convergence flag).
struct DirectUnit {
  DirectUnit(TrnsysTypeFunction type, int number, std::vector<double> unit_parameters, Inputs unit_inputs)
      : entry(type), parameters(std::move(unit_parameters)), inputs(std::move(unit_inputs)) {
    info[trnsys_info::at(trnsys_info::UNIT)] = number;
    info[trnsys_info::at(trnsys_info::TYPE)] = type417::TYPE_NUMBER;
    info[trnsys_info::at(trnsys_info::INPUTS)] = type417::INPUT_COUNT;
    info[trnsys_info::at(trnsys_info::PARAMETERS)] = type417::PARAMETER_COUNT;
  }

  void call(double time_h, int iteration, int post_convergence = 0, int calls = 1) {
    info[trnsys_info::at(trnsys_info::ITERATION)] = iteration;
    info[trnsys_info::at(trnsys_info::POST_CONVERGENCE)] = post_convergence;
    info[trnsys_info::at(trnsys_info::CALLS)] = calls;
    std::vector<double> par = parameters;  // a fresh copy at every call, as a host hands it
    entry(&time_h, inputs.data(), outputs.data(), states.data(), derivatives.data(), par.data(), info.data(),
            control.data());
  }

  TrnsysTypeFunction entry;
  std::vector<double> parameters;
  Inputs inputs;
  std::vector<double> outputs = std::vector<double>(type417::OUTPUT_COUNT, 0.0);
  std::array<double, 1> states{};
  std::array<double, 1> derivatives{};
  std::array<int, 2 * type417::OUTPUT_COUNT> control{};
  std::array<int, trnsys_info::SIZE> info{};
};

// ---------------------------------------------------------------------------
// validation: one unit per case of the start-time parameter checks, all in one
// simulation: the driver's message and the kernel's reports; then the same
// units called directly by a host that goes on after the reports.
struct ValidationCase {
  std::string_view about;
  std::vector<std::pair<int, double>> changes;  // parameter number (from 1), value
  // The parameter numbers reported, in order; none given: the case is only
  // compared between the platforms.
  std::optional<std::vector<int>> reported;
};

void validation(TrnsysTypeFunction type417, ScenarioTable& out) {
  const double nan = std::nan("");
  const std::vector<ValidationCase> cases = {
      {"valid example", {}, std::vector<int>{}},
      {"mode 0.95", {{1, 0.95}}, std::vector<int>{}},
      {"mode 1.85", {{1, 1.85}}, std::vector<int>{}},
      {"mode 9 (no mode)", {{1, 9.0}}, std::vector<int>{1}},
      {"mode NaN", {{1, nan}}, std::vector<int>{1}},
      {"length 0", {{4, 0.0}}, std::vector<int>{4}},
      {"NaN in lengths", {{4, nan}, {11, nan}}, std::nullopt},
      {"zero allowed", {{12, 0.0}, {15, 0.0}, {16, 0.0}, {17, 0.0}, {19, 0.0}}, std::vector<int>{}},
      {"slightly negative", {{12, -0.001}, {15, -0.001}, {16, -0.001}, {17, -0.001}, {19, -0.001}},
       std::vector<int>{12, 15, 16, 17, 19}},
      {"mode, length and water table", {{1, -1.0}, {4, 0.0}, {21, 0.0}}, std::vector<int>{1, 4, 21}},
      {"no upper bound on the emissivity", {{7, 1.5}}, std::vector<int>{}},
      {"wall as thick as the pipe's radius", {{13, 0.016}}, std::nullopt},
  };
  std::vector<UnitSpec> units;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<double> p = example_parameters();
    for (const auto& [n, v] : cases[i].changes) p[static_cast<std::size_t>(n - 1)] = v;
    units.push_back(pond_unit(static_cast<int>(i) + 1, std::move(p)));
  }
  Driver driver(type417, SimulationTimes{0.0, 1.0, 1.0}, std::move(units), {type417::type_description()});
  driver.initialise();
  const Inputs in = weather_inputs(0, 12, 6.0, 1800.0);
  std::string message;
  try {
    driver.start(std::vector<Inputs>(cases.size(), in));
  } catch (const trndll::SimulationError& e) {
    message = e.what();
  }
  check(!message.empty(), "the start with invalid parameters did not stop the simulation");
  std::size_t from = 0;
  while (from <= message.size()) {
    const std::size_t to = std::min(message.find('\n', from), message.size());
    out.row("message").text(message.substr(from, to - from));
    from = to + 1;
  }

  const auto reports = trndll::parameter_reports();
  for (const auto& r : reports) out.row("report").integer(r.unit).integer(r.type).integer(r.parameter);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<int> got;
    for (const auto& r : reports) {
      if (r.unit == static_cast<int>(i) + 1) got.push_back(r.parameter);
    }
    check(!cases[i].reported || got == *cases[i].reported, says("case \"", cases[i].about, "\": the reported parameters differ"));
  }

  // A host that goes on after the reports, as the component allows: each
  // unit called directly through the whole call order, with the start-time
  // call made twice (each one reports again), then one time step.
  trndll::reset();
  trndll::set_simulation_times(0.0, 1.0);
  for (std::size_t u = 0; u < cases.size(); ++u) {
    DirectUnit unit(type417, static_cast<int>(u) + 1, driver.unit(u).parameters, in);
    unit.call(0.0, -2);
    unit.call(0.0, -1);
    unit.call(0.0, 0);
    unit.call(0.0, 0);
    unit.call(1.0, 0);
    outputs_and_storage(out.row("goes_on").integer(static_cast<long long>(u) + 1).text(cases[u].about),
                        unit.outputs, static_cast<int>(u) + 1);
    unit.call(1.0, 0, 1);
    unit.call(1.0, 0, 0, -1);
  }
  const auto again = trndll::parameter_reports();
  for (const auto& r : again) out.row("report_again").integer(r.unit).integer(r.type).integer(r.parameter);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<int> got;
    for (const auto& r : again) {
      if (r.unit == static_cast<int>(i) + 1) got.push_back(r.parameter);
    }
    std::vector<int> twice;
    if (cases[i].reported) {
      twice = *cases[i].reported;
      twice.insert(twice.end(), cases[i].reported->begin(), cases[i].reported->end());
    }
    check(!cases[i].reported || got == twice,
          says("case \"", cases[i].about, "\": two start-time calls did not report twice"));
  }
}

// ---------------------------------------------------------------------------
// Three April days in hourly steps: the pond is the source of a heat pump that
// draws `extraction_w` from the loop while it runs (06:00 to 22:00) and stands
// still at night. The loop closes on the component: the inlet is the outlet
// less extraction_w / (flow cp), iterated until it moves by less than 1e-6 K.
void coil_run(TrnsysTypeFunction type417, ScenarioTable& out, std::vector<double> parameters,
              double liquid_cp_j_kg_k, double extraction_w) {
  constexpr double flow_kg_h = 1800.0;
  constexpr int days = 3;
  constexpr int max_iterations = 50;
  constexpr double loop_tolerance_k = 1e-6;
  const double start_h = 2160.0;  // 1 April, 00:00
  Driver driver(type417, SimulationTimes{start_h, start_h + 24.0 * days, 1.0}, {pond_unit(1, parameters)});
  driver.initialise();
  const double drop_k = extraction_w / (flow_kg_h / 3600.0 * liquid_cp_j_kg_k);
  double inlet = parameters[1] - drop_k;
  driver.start({weather_inputs(0, 0, inlet, 0.0)});
  outputs_and_storage(out.row("start"), driver.outputs(0), 1);

  int steps_on = 0;
  int steps_off = 0;
  for (int k = 1; k <= driver.step_count(); ++k) {
    const int day = (k - 1) / 24;
    const int hour = (k - 1) % 24;
    const bool running = hour >= 6 && hour < 22;
    const double flow = running ? flow_kg_h : 0.0;
    int it = 0;
    std::vector<double> o;
    while (true) {
      o = driver.call(0, k, it, weather_inputs(day, hour, inlet, flow));
      if (!running) break;
      const double next_inlet = o[1] - drop_k;
      const bool converged = std::fabs(next_inlet - inlet) < loop_tolerance_k;
      inlet = next_inlet;
      if (converged || ++it == max_iterations) break;
    }
    check(it < max_iterations, says("the loop did not close in step ", k));
    check(o[2] == flow, "output 3 is not the flow");
    if (running) {
      ++steps_on;
      // The loop is colder than the pond: the liquid takes up heat.
      check(o[3] < 0.0, says("step ", k, ": the liquid colder than the pond gave up heat"));
    } else {
      ++steps_off;
      check(o[3] == 0.0, says("step ", k, ": output 4 is not zero with the coil off"));
    }
    driver.post_convergence(k);
    outputs_and_storage(out.row("step").integer(k).number(driver.time_of_step(k)).integer(it).number(inlet).number(flow),
                        o, 1);
  }
  check(steps_on > 0 && steps_off > 0, "the run did not switch the coil on and off");
  driver.finish();
}

void coil_water(TrnsysTypeFunction type417, ScenarioTable& out) {
  // Water at about 5 degC: cp 4200 J/(kg K).
  coil_run(type417, out, example_parameters(), 4200.0, 6000.0);
}

void coil_liquid(TrnsysTypeFunction type417, ScenarioTable& out) {
  // The heat-carrier liquid at a concentration of 30: cp about 3790 J/(kg K).
  coil_run(type417, out, liquid_parameters(), 3790.0, 6000.0);
}

// The April day's inputs made a January's: 15 K colder, with a quarter of its
// humidity and a third of its sun.
Inputs january_inputs(int hour, double inlet_c, double flow_kg_h) {
  Inputs in = weather_inputs(0, hour, inlet_c, flow_kg_h);
  in[0] = in[0] - 15.0;
  in[1] = in[1] / 4.0;
  in[2] = in[2] - 15.0;
  in[5] = in[5] / 3.0;
  return in;
}

// One step of a heat-pump loop that draws drop_k from the liquid: while the
// heat pump runs, the unit is called until the inlet (its outlet less
// drop_k) settles within 1e-6 K; at night once. `inlet` carries over from
// step to step.
struct LoopStep {
  std::vector<double> outputs;
  double used_inlet = 0.0;  // the inlet of the last call
  int iterations = 0;
};
template <class InputsOf>
LoopStep heat_pump_step(Driver& driver, int k, bool running, double drop_k, int max_iterations, double& inlet,
                        InputsOf&& inputs_of) {
  LoopStep s;
  while (true) {
    s.used_inlet = inlet;
    s.outputs = driver.call(0, k, s.iterations, inputs_of(inlet));
    if (!running) break;
    const double next_inlet = s.outputs[1] - drop_k;
    const bool converged = std::fabs(next_inlet - inlet) < 1e-6;
    inlet = next_inlet;
    if (converged || ++s.iterations == max_iterations) break;
  }
  check(s.iterations < max_iterations, says("the loop did not close in step ", k));
  return s;
}

// ---------------------------------------------------------------------------
// Mode 2: three January days, hourly, on the pond with the heat-carrier
// liquid: the April day 15 K colder with a third of its sun, the heat pump
// drawing 12 kW while it runs (06:00 to 22:00). The water cools to 0 degC,
// ice forms and grows; every step the enthalpy (output 18) moves by the
// step's flows, the water stays at 0 degC or above, and the outlet lies
// between the inlet and the pond.
void cold_climate(TrnsysTypeFunction type417, ScenarioTable& out) {
  constexpr double flow_kg_h = 1800.0;
  constexpr double liquid_cp_j_kg_k = 3790.0;
  constexpr double extraction_w = 12000.0;
  constexpr int max_iterations = 50;
  std::vector<double> parameters = liquid_parameters();
  parameters[0] = 2.0;   // 1 MODE: the cold-climate pond
  parameters[1] = 1.5;   // 2 INITIAL_POND_TEMPERATURE, degC
  parameters.insert(parameters.end(), {201.0,   // 22 SITE_ELEVATION, m
                                       10.0,    // 23 WIND_MEASUREMENT_HEIGHT, m
                                       0.5,     // 24 ICE_ALBEDO
                                       1.5});   // 25 ICE_EXTINCTION_COEFFICIENT, 1/m
  const int slots = type417::storage_count(2);
  Driver driver(type417, SimulationTimes{0.0, 72.0, 1.0}, {pond_unit(1, parameters)},
                {type417::type_description()});
  driver.initialise();
  check(driver.info(0)[trnsys_info::at(trnsys_info::OUTPUTS)] == type417::output_count(2), "info slot 6 is not 18");
  const double drop_k = extraction_w / (flow_kg_h / 3600.0 * liquid_cp_j_kg_k);
  double inlet = parameters[1] - drop_k;
  driver.start({january_inputs(0, inlet, 0.0)});
  outputs_and_storage(out.row("start"), driver.outputs(0), 1, slots);
  double enthalpy = driver.outputs(0)[17];
  double max_ice = 0.0;
  for (int k = 1; k <= driver.step_count(); ++k) {
    const int hour = (k - 1) % 24;
    const bool running = hour >= 6 && hour < 22;
    const double flow = running ? flow_kg_h : 0.0;
    const LoopStep step = heat_pump_step(driver, k, running, drop_k, max_iterations, inlet,
                                         [&](double in) { return january_inputs(hour, in, flow); });
    const std::vector<double>& o = step.outputs;
    const int it = step.iterations;
    const double used_inlet = step.used_inlet;
    check(o[0] >= 0.0, says("step ", k, ": water below 0 degC"));
    const double flows = o[3] / 3.6 + o[7] + o[8] + o[13] + o[14] + o[15] + o[16];
    double throughput = std::fabs(o[12]);
    for (int i : {7, 8, 13, 14, 15, 16}) throughput += std::fabs(o[static_cast<std::size_t>(i)]);
    throughput += std::fabs(o[3] / 3.6);
    check(std::fabs(o[17] - enthalpy - 3600.0 * flows) <= 1e-9 * 3600.0 * throughput,
          says("step ", k, ": output 18 moved by other than the step's flows"));
    if (running) {
      check(o[1] >= std::min(used_inlet, o[0]) - 1e-9 && o[1] <= std::max(used_inlet, o[0]) + 1e-9,
            says("step ", k, ": the outlet outside the inlet and the pond"));
    }
    enthalpy = o[17];
    max_ice = std::max(max_ice, o[10]);
    driver.post_convergence(k);
    outputs_and_storage(out.row("step").integer(k).integer(it).number(inlet).number(flow), o, 1, slots);
  }
  check(max_ice > 0.01, says("no ice formed (", max_ice, " m)"));
  driver.finish();
}

// ---------------------------------------------------------------------------
// Mode 3: the same three January days on the layered pond (ten layers, snow,
// the ground of ten cells): snow falls on the second day, 0.5 mm of water an
// hour from 06:00 to 12:00. The water stays at or above 0 degC, ice forms,
// the snow lies on it, and output 18 moves each step by the step's flows
// (outputs 4, 8, 9, 14 to 17 and 24).
void layered(TrnsysTypeFunction type417, ScenarioTable& out) {
  constexpr double flow_kg_h = 1800.0;
  constexpr double liquid_cp_j_kg_k = 3790.0;
  constexpr double extraction_w = 12000.0;
  constexpr int max_iterations = 50;
  constexpr int layers = 10;
  std::vector<double> parameters = liquid_parameters();
  parameters[0] = 3.0;   // 1 MODE: the layered pond
  parameters[1] = 1.5;   // 2 INITIAL_POND_TEMPERATURE, degC
  parameters[18] = 0.0;  // 19 INFLOW_FACTOR_A: no groundwater inflow
  parameters[19] = 0.0;  // 20 INFLOW_FACTOR_B
  parameters[20] = 4.0;  // 21 WATER_TABLE_DEPTH, m
  parameters.insert(parameters.end(), {201.0,    // 22 SITE_ELEVATION, m
                                       10.0,     // 23 WIND_MEASUREMENT_HEIGHT, m
                                       0.5,      // 24 ICE_ALBEDO
                                       1.5,      // 25 ICE_EXTINCTION_COEFFICIENT, 1/m
                                       0.3,      // 26 COIL_HEIGHT, m
                                       2.2e6,    // 27 GROUND_HEAT_CAPACITY, J/(m3 K)
                                       layers,   // 28 LAYER_COUNT
                                       0.8,      // 29 SNOW_ALBEDO
                                       20.0,     // 30 SNOW_EXTINCTION_COEFFICIENT, 1/m
                                       41.98,    // 31 SITE_LATITUDE, deg
                                       0.0});    // 32 SIDE_SLOPE: vertical walls
  const int slots = 2 * (layers + 14);  // the layers, the ice, the snow's water and density, the white ice, 10 ground cells
  Driver driver(type417, SimulationTimes{0.0, 72.0, 1.0}, {pond_unit(1, parameters)},
                {type417::type_description()});
  driver.initialise();
  check(driver.info(0)[trnsys_info::at(trnsys_info::OUTPUTS)] == type417::output_count(3), "info slot 6 is not 36");
  const double drop_k = extraction_w / (flow_kg_h / 3600.0 * liquid_cp_j_kg_k);
  auto winter = [](int day, int hour, double inlet, double flow) {
    Inputs in = january_inputs(hour, inlet, flow);
    in.push_back(day == 1 && hour >= 6 && hour < 12 ? 0.5 : 0.0);  // 10 SNOWFALL, mm/h
    return in;
  };
  double inlet = parameters[1] - drop_k;
  driver.start({winter(0, 0, inlet, 0.0)});
  outputs_and_storage(out.row("start"), driver.outputs(0), 1, slots);
  double enthalpy = driver.outputs(0)[17];
  double max_ice = 0.0, max_snow = 0.0;
  for (int k = 1; k <= driver.step_count(); ++k) {
    const int day = (k - 1) / 24;
    const int hour = (k - 1) % 24;
    const bool running = hour >= 6 && hour < 22;
    const double flow = running ? flow_kg_h : 0.0;
    const LoopStep step = heat_pump_step(driver, k, running, drop_k, max_iterations, inlet,
                                         [&](double in) { return winter(day, hour, in, flow); });
    const std::vector<double>& o = step.outputs;
    const int it = step.iterations;
    for (int i : {0, 19, 20}) check(o[static_cast<std::size_t>(i)] >= 0.0, says("step ", k, ": water below 0 degC"));
    const double flows = o[3] / 3.6 + o[7] + o[8] + o[13] + o[14] + o[15] + o[16] + o[23];
    double throughput = std::fabs(o[12]) + std::fabs(o[3] / 3.6);
    for (int i : {7, 8, 13, 14, 15, 16, 23}) throughput += std::fabs(o[static_cast<std::size_t>(i)]);
    check(std::fabs(o[17] - enthalpy - 3600.0 * flows) <= 1e-6 * 3600.0 * throughput,
          says("step ", k, ": output 18 moved by other than the step's flows"));
    enthalpy = o[17];
    max_ice = std::max(max_ice, o[10]);
    max_snow = std::max(max_snow, o[21]);
    driver.post_convergence(k);
    outputs_and_storage(out.row("step").integer(k).integer(it).number(inlet).number(flow), o, 1, slots);
  }
  check(max_ice > 0.01, says("no ice formed (", max_ice, " m)"));
  check(max_snow > 0.0, "no snow lay on the ice");
  driver.finish();
}

}  // namespace

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"protocol", "two units through the whole host call order, with host iterations", protocol},
      {"validation", "the start-time parameter reports, then a step with the values given", validation},
      {"coil_water", "three days, hourly, water in the coil, heat pump on by day and off by night", coil_water},
      {"coil_liquid", "the same with the heat-carrier liquid and groundwater inflow", coil_liquid},
      {"cold_climate", "mode 2: three January days, the water reaches 0 degC and ice forms", cold_climate},
      {"layered", "mode 3: the same days on the layered pond, snow on the ice on the second day", layered},
  };
  return all;
}

}  // namespace pond::wintest
