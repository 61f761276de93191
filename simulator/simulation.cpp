#include "simulator/simulation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "column/relations.h"
#include "loop/heat_pump.h"
#include "properties/ice_properties.h"
#include "simulator/inputs.h"
#include "simulator/key_parameters.h"
#include "simulator/output_set.h"
#include "simulator/plausibility.h"
#include "simulator/pond_network.h"

#if POND_DRIVER_AVAILABLE
#include "component/type417_description.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#endif
#if POND_REPORT_AVAILABLE
#include "report/report.h"
#endif

namespace pond::sim {

namespace {

#if POND_DRIVER_AVAILABLE
// The host's message, followed by where the description sets each parameter
// the units reported as out of range (by unit and number, as the kernel
// recorded them; the unit of pond i is unit i + 1).
std::string with_parameter_locations(const Description& d, const std::string& message,
                                     const std::vector<trndll::ParameterReport>& reports) {
  const std::vector<PondEntry> ponds = ponds_of(d);
  std::set<std::pair<int, int>> named;
  for (const trndll::ParameterReport& r : reports)
    if (r.unit >= 1 && static_cast<std::size_t>(r.unit) <= ponds.size() && r.parameter >= 1 &&
        r.parameter <= ponds[static_cast<std::size_t>(r.unit - 1)].settings.layout.parameters)
      named.emplace(r.unit, r.parameter);
  std::string text = message;
  for (const auto& [unit, n] : named) {
    const PondEntry& pond = ponds[static_cast<std::size_t>(unit - 1)];
    const SourceLocation& at = pond.settings.parameter_at[static_cast<std::size_t>(n - 1)];
    text += fmt::format("\n  {}parameter {} ({}) is set here", where(at), n, parameter_quantity(n).key);
    if (d.several_ponds()) text += fmt::format(" (pond \"{}\")", pond.name);
  }
  return text;
}

// The units of the description's ponds, numbered from 1 in the order of its
// entries.
std::vector<trndll::UnitSpec> pond_units(const Description& d, const trnsys::TypeDescription& type) {
  std::vector<trndll::UnitSpec> units;
  for (const PondEntry& p : ponds_of(d))
    units.push_back(trndll::unit_of_type(type, static_cast<int>(units.size()) + 1, unit_parameters(d, p.settings)));
  return units;
}

class DriverSession final : public UnitSession {
 public:
  DriverSession(const Description& d, const std::filesystem::path& library)
      : description_(d),
        type_(type417::type_description()),
        library_(library.empty() ? trndll::find_component_library(type417::LIBRARY_FILE_NAME,
                                                                   type417::LIBRARY_ENVIRONMENT_VARIABLE)
                                 : library,
                 type_.entry_point),
        driver_(library_.entry(),
                // The warm-up years first (their steps end before start_h).
                trndll::SimulationTimes{d.simulation.run_start_h(), d.simulation.stop_h,
                                        d.simulation.step_h},
                // The parameters of the mode parameter 1 selects: from them the
                // driver tells each unit the counts of that mode, and checks
                // what the unit declares at its initialisation call.
                pond_units(d, type_),
                {type_}, &kernel_),
        inputs_(static_cast<std::size_t>(d.pond.layout.inputs), 0.0),
        outputs_(ponds_of(d).size()) {
    driver_.name_steps([&sim = description_.simulation](int k) { return sim.step_text(k); });
    give_basins();
    driver_.initialise();
    if (driver_.step_count() != d.simulation.run_step_count())
      throw RunError(fmt::format("{}: the host counts {} steps where the description gives {}",
                                 d.name, driver_.step_count(), d.simulation.run_step_count()));
  }

  const UnitOutputs& start(const UnitInputs& inputs) override {
    std::vector<UnitOutputs> outputs;
    start_ponds({inputs}, outputs);
    return outputs_.front();
  }

  void start_ponds(const std::vector<UnitInputs>& inputs, std::vector<UnitOutputs>& outputs) override {
    std::vector<std::vector<double>> all;
    for (const UnitInputs& in : inputs)
      all.emplace_back(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(inputs_.size()));
    try {
      driver_.start(all);
    } catch (const trndll::SimulationError& e) {
      const trndll::KernelScope scope(kernel_);
      const std::vector<trndll::ParameterReport> reports = trndll::parameter_reports();
      if (!reports.empty()) throw ParameterRefusal(with_parameter_locations(description_, e.what(), reports));
      throw RunError(e.what());
    }
    for (std::size_t i = 0; i < outputs_.size(); ++i) copy(i, driver_.outputs(i));
    outputs.assign(outputs_.begin(), outputs_.end());
  }

  const UnitOutputs& call(long step, int iteration, const UnitInputs& inputs) override {
    return call_pond(0, step, iteration, inputs);
  }

  const UnitOutputs& call_pond(std::size_t pond, long step, int iteration, const UnitInputs& inputs) override {
    std::copy_n(inputs.begin(), inputs_.size(), inputs_.begin());
    return copy(pond, driver_.call(pond, static_cast<int>(step), iteration, inputs_));
  }

  void post_convergence(long step) override { driver_.post_convergence(static_cast<int>(step)); }
  void finish() override { driver_.finish(); }

 private:
  // Each pond's basin table to its unit (pond i is unit i + 1), for the
  // simulation the units' version-signing calls open on this thread; none
  // to a pond without one, so that nothing of an earlier session stays. A
  // library without the basin's entry (an older copy) can run a pond
  // without a table only.
  void give_basins() {
    using BasinFunction = int (*)(int, int, const double*, const double*);
    void* address = library_.symbol(type417::BASIN_ENTRY_POINT);
    const std::vector<PondEntry> ponds = ponds_of(description_);
    for (std::size_t i = 0; i < ponds.size(); ++i) {
      const std::vector<std::array<double, 2>>& table = ponds[i].settings.basin;
      if (address == nullptr) {
        if (table.empty()) continue;
        throw RunError(fmt::format("{}the component library {} has no {}: it cannot take the table of pond.basin",
                                   where(ponds[i].settings.basin_at.front()), library_.file().string(),
                                   type417::BASIN_ENTRY_POINT));
      }
      std::vector<double> depth, area;
      for (const auto& p : table) {
        depth.push_back(p[0]);
        area.push_back(p[1]);
      }
      const auto give = reinterpret_cast<BasinFunction>(address);
      if (give(static_cast<int>(i) + 1, static_cast<int>(table.size()), depth.data(), area.data()) != 0)
        throw RunError(fmt::format("{}: the component library {} refused the table of pond.basin", description_.name,
                                   library_.file().string()));
    }
  }

  const UnitOutputs& copy(std::size_t pond, const std::vector<double>& outputs) {
    UnitOutputs& kept = outputs_[pond];
    for (std::size_t i = 0; i < kept.size() && i < outputs.size(); ++i) kept[i] = outputs[i];
    return kept;
  }

  const Description& description_;
  trnsys::TypeDescription type_;
  trndll::ComponentLibrary library_;
  // The session's own kernel (storage, clock, reports): sessions on other
  // threads never touch it. (The component keeps its units per thread, so
  // sessions of one thread run one after the other.)
  trndll::Kernel kernel_;
  trndll::Driver driver_;
  std::vector<double> inputs_;
  std::vector<UnitOutputs> outputs_;  // each pond's, as its latest call left them
};
#endif

}  // namespace

// The per-step series the report draws, reserved for the whole run up front.
// With an ice cover (modes 2 and 3) also the ice: its thickness, the surface
// temperature and the latent heat flow; in mode 3 also the snow depth and the
// water temperature through the depth. A loop of several ponds draws the
// loop's temperatures and the heat flows and water of all ponds together
// (each pond's temperature, ice and layers are its own: not drawn).
struct ReportSeries {
  bool ice = false;
  bool layers = false;
  bool several_ponds = false;
  bool with_ice = false;  // several ponds with an ice cover
  std::vector<double> time_h, pond, air, sky, inlet, outlet, load, fluid_heat, evaporation, ground,
      evaporated, makeup, ice_thickness, surface, latent, snow;
  std::vector<std::vector<double>> profile;
  // A loop of several ponds: each pond's temperature and (with an ice cover) ice.
  std::vector<std::vector<double>> pond_temperatures, pond_ice;
  static constexpr std::size_t PROFILE_POINTS = Output::PROFILE_100 - Output::PROFILE_0 + 1;  // 0, 10, ..., 100 % of the depth
  void reserve(std::size_t n) {
    for (auto* v : {&time_h, &air, &sky, &inlet, &outlet, &load, &fluid_heat, &evaporation, &ground,
                    &evaporated, &makeup})
      v->reserve(n);
    if (!several_ponds) pond.reserve(n);
    if (ice)
      for (auto* v : {&ice_thickness, &surface, &latent}) v->reserve(n);
    if (layers) {
      snow.reserve(n);
      profile.assign(PROFILE_POINTS, {});
      for (auto& v : profile) v.reserve(n);
    }
  }
  void add(const StepRecord& r) {
    if (ice) {
      ice_thickness.push_back(r.outputs[Output::ICE_THICKNESS]);
      surface.push_back(r.outputs[Output::SURFACE_TEMPERATURE]);
      latent.push_back(r.outputs[Output::LATENT_HEAT_FLOW]);
    }
    if (layers) {
      snow.push_back(r.outputs[Output::SNOW_DEPTH]);
      if (profile.empty()) profile.assign(PROFILE_POINTS, {});
      for (std::size_t k = 0; k < profile.size(); ++k) profile[k].push_back(r.outputs[Output::PROFILE_0 + k]);
    }
    time_h.push_back(r.time_h);
    air.push_back(r.inputs[Input::AIR_TEMPERATURE]);
    sky.push_back(r.inputs[Input::SKY_TEMPERATURE]);
    inlet.push_back(r.inputs[Input::INLET_TEMPERATURE]);
    outlet.push_back(r.outputs[Output::OUTLET_TEMPERATURE]);
    load.push_back(r.load_w);
    fluid_heat.push_back(r.outputs[Output::FLUID_HEAT_RATE] / 3.6);
    if (!several_ponds) {
      pond.push_back(r.outputs[Output::POND_TEMPERATURE]);
      evaporation.push_back(r.outputs[Output::EVAPORATION_HEAT_FLOW]);
      ground.push_back(r.outputs[Output::GROUND_HEAT_FLOW]);
      evaporated.push_back(water_evaporated_m3(r.outputs[Output::EVAPORATION_HEAT_FLOW],
                                               r.outputs[Output::POND_TEMPERATURE], r.step_h));
      makeup.push_back(makeup_water_m3(evaporated.back()));
      return;
    }
    pond_temperatures.resize(r.ponds.size());
    if (with_ice) pond_ice.resize(r.ponds.size());
    double evaporation_w = 0.0, ground_w = 0.0, evaporated_m3 = 0.0, makeup_m3 = 0.0;
    for (std::size_t i = 0; i < r.ponds.size(); ++i) {
      const PondStep& p = r.ponds[i];
      pond_temperatures[i].push_back(p.outputs[Output::POND_TEMPERATURE]);
      if (with_ice) pond_ice[i].push_back(p.outputs[Output::ICE_THICKNESS]);
      evaporation_w += p.outputs[Output::EVAPORATION_HEAT_FLOW];
      ground_w += p.outputs[Output::GROUND_HEAT_FLOW];
      const double m3 = water_evaporated_m3(p.outputs[Output::EVAPORATION_HEAT_FLOW],
                                            p.outputs[Output::POND_TEMPERATURE], r.step_h);
      evaporated_m3 += m3;
      makeup_m3 += makeup_water_m3(m3);
    }
    evaporation.push_back(evaporation_w);
    ground.push_back(ground_w);
    evaporated.push_back(evaporated_m3);
    makeup.push_back(makeup_m3);
  }
};

namespace {

#if POND_REPORT_AVAILABLE
static_assert(ReportSeries::PROFILE_POINTS == report::PROFILE_POINTS);

report::ReportInput make_report(const Description& d, const std::string& weather_name,
                                const Summary& summary, ReportSeries&& s,
                                const nlohmann::ordered_json& sizing) {
  report::ReportInput r;
  r.title = "Pond simulation";
  r.description_name = d.name;
  r.generated_by = fmt::format("pondsim {}", POND_VERSION);
  nlohmann::ordered_json figures = summary.to_json();
  figures.erase("warnings");
  r.summary = std::move(figures);
  // The key parameters of each pond (named by the pond in a loop of several).
  for (const PondEntry& pond : ponds_of(d)) {
    const std::string prefix = d.several_ponds() ? fmt::format("{}: ", pond.name) : std::string();
    for (const KeyParameter& k : key_parameters(d, pond.settings))
      r.parameters.push_back(report::Row{prefix + k.label, k.value, k.unit});
    if (d.several_ponds() && d.loop.connection == PondConnection::parallel)
      r.parameters.push_back(report::Row{prefix + "Flow share", pond.flow_share, ""});
  }
  r.parameters.push_back(report::Row{"Liquid", liquid_name(d), ""});
  r.parameters.push_back(report::Row{"Weather", weather_name, ""});
  r.parameters.push_back(report::Row{"Time step", d.simulation.step_h, "h"});
  r.time_h = std::move(s.time_h);
  r.first_step_h = d.simulation.step_h;
  r.pond_temperature_c = std::move(s.pond);
  r.air_temperature_c = std::move(s.air);
  r.sky_temperature_c = std::move(s.sky);
  r.inlet_temperature_c = std::move(s.inlet);
  r.outlet_temperature_c = std::move(s.outlet);
  r.loop_load_w = std::move(s.load);
  r.fluid_heat_w = std::move(s.fluid_heat);
  r.evaporation_heat_w = std::move(s.evaporation);
  r.ground_heat_w = std::move(s.ground);
  r.water_evaporated_m3 = std::move(s.evaporated);
  r.makeup_water_m3 = std::move(s.makeup);
  r.ice_thickness_m = std::move(s.ice_thickness);
  r.surface_temperature_c = std::move(s.surface);
  r.latent_heat_w = std::move(s.latent);
  r.snow_depth_m = std::move(s.snow);
  r.water_profile_c = std::move(s.profile);
  for (std::size_t i = 0; i < s.pond_temperatures.size(); ++i)
    r.ponds.push_back({d.ponds.at(i).name, std::move(s.pond_temperatures[i]),
                       i < s.pond_ice.size() ? std::move(s.pond_ice[i]) : std::vector<double>{}});
  if (has_layers(d.pond.layout.mode) && !d.several_ponds()) {
    // The heat map in metres: the column's own geometry (the ice floats).
    // (A loop of several ponds keeps it in shares of the depth.)
    r.water_depth_m = d.pond.parameters[5];
    r.ice_draft_share = ICE_DENSITY / column::reference_density();
  }
  r.warnings = summary.warnings();
  r.sizing = sizing;
  return r;
}
#endif

bool all_finite(const UnitOutputs& outputs) {
  return std::all_of(outputs.begin(), outputs.end(), [](double v) { return std::isfinite(v); });
}

// The error that stops a run at a step whose outputs are no longer finite
// numbers: the step, what is not finite, every input of the step, and the
// likely causes: the known conditions of the model that held there, the
// description's keys outside their plausible range or implausible together
// (check_design, the farthest outside first), and the inputs of the step
// outside theirs (the coil inlet of a closed loop follows from the rest).
RunError non_finite_step(const Description& d, const StepRecord& r, const ModelConditions& conditions,
                         const std::vector<std::string>& design_notes, const std::string& what) {
  std::string text = fmt::format("{}: {}: {}; the run stops and writes no results", d.name,
                                 d.simulation.step_text(r.step), what);
  text += "\n  inputs of the step:";
  for (int n = 1; n <= d.pond.layout.inputs; ++n) {
    const auto& q = type417::INPUTS[static_cast<std::size_t>(n - 1)];
    text += fmt::format(" {} {} = {} {};", q.number, q.name, r.inputs[static_cast<std::size_t>(q.number - 1)], q.unit);
  }
  text.pop_back();
  std::vector<std::string> causes = conditions.likely_causes(r);
  // A load the flow cannot carry: the inlet it makes (input 8) follows from it.
  const std::string loop_cause = loop_change_cause(d, r.load_w, r.inputs[Input::MASS_FLOW_RATE]);
  if (!loop_cause.empty()) causes.push_back(loop_cause);
  causes.insert(causes.end(), design_notes.begin(), design_notes.end());
  for (int n = 1; n <= d.pond.layout.inputs; ++n) {
    if (n == 8 && !loop_cause.empty()) continue;
    const InputLimits l = n == 8 ? liquid_limits(d.pond.liquid) : input_limits(n);
    const double v = r.inputs[static_cast<std::size_t>(n - 1)];
    if (!(v >= l.plausible_min && v <= l.plausible_max))
      causes.push_back(fmt::format("{} is outside the plausible {} to {} {} ({})", input_text(n, v),
                                   l.plausible_min, l.plausible_max,
                                   type417::INPUTS[static_cast<std::size_t>(n - 1)].unit, l.why));
  }
  for (const std::string& c : causes) text += "\n  likely cause: " + c;
  if (causes.empty()) text += "\n  no known limit of the model held at this step; check its inputs";
  return RunError(text);
}

std::string non_finite_outputs(const UnitOutputs& outputs) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < outputs.size(); ++i) {  // the outputs this mode has
    const auto& q = type417::OUTPUTS[i];
    const double v = outputs[static_cast<std::size_t>(q.number - 1)];
    if (!std::isfinite(v)) parts.push_back(fmt::format("output {} ({}) is {}", q.number, q.name, v));
  }
  return fmt::format("the unit's outputs are no longer finite numbers: {}", fmt::join(parts, ", "));
}

// The inputs of the start-time call: the first step's weather and flow, and
// as inlet the given one, or with a load the pond's initial temperature (the
// liquid starts at rest in the pond).
UnitInputs start_inputs(const Description& d, StepInputs& inputs) {
  UnitInputs in{};
  const double t1 = d.simulation.run_start_h() + d.simulation.step_h;
  inputs.at(t1, in);
  if (d.loop.kind != LoopKind::given_inlet) in[Input::INLET_TEMPERATURE] = d.pond.parameters[Param::INITIAL_POND_TEMPERATURE];
  return in;
}

// The same pond and weather with no flow in the coil: the reference of the
// ice the pond makes by itself.
Description without_coil(const Description& d) {
  Description r = d;
  r.loop.kind = LoopKind::given_inlet;
  r.loop.mass_flow_kg_h = Series{};
  r.loop.mass_flow_kg_h.key = "loop.mass_flow_rate";
  r.loop.inlet_c = Series{};
  r.loop.inlet_c.constant = d.pond.parameters[Param::INITIAL_POND_TEMPERATURE];  // not used without flow
  r.loop.inlet_c.key = "loop.inlet_temperature";
  return r;
}

// The ice season of the reference run: every step once, no flow in the coil.
// `progress` is called after each step as in the main run, so that a signal
// or the caller can stop this run too.
IceSeason reference_ice_season(const Description& reference, UnitSession& unit,
                               const std::function<void(long, long)>& progress) {
  StepInputs inputs(reference);
  const SimulationSettings& sim = reference.simulation;
  IceSeason ice;
  unit.start(start_inputs(reference, inputs));
  UnitInputs in{};
  const long steps = sim.run_step_count(), warmup = sim.warmup_steps();
  for (long k = 1; k <= steps; ++k) {
    const double t = sim.run_start_h() + static_cast<double>(k) * sim.step_h;
    inputs.at(t, in);
    const UnitOutputs& o = unit.call(k, 0, in);
    unit.post_convergence(k);
    if (k > warmup) ice.add(t, sim.step_h, o[Output::ICE_THICKNESS], o[Output::LATENT_HEAT_FLOW], o[Output::FLUID_HEAT_RATE] / 3.6);
    if (progress) progress(k, steps);
  }
  unit.finish();
  ice.finish();
  return ice;
}

// The highest input 9 of the run.
double design_flow_kg_h(const Description& d, const StepInputs& inputs) {
  const SimulationSettings& sim = d.simulation;
  return inputs.highest_flow_kg_h(sim.start_h + sim.step_h, sim.stop_h);
}

// The description across its keys (check_design) at the run's design flow:
// in a loop of several ponds each pond on its own at its part of that flow,
// its notes named by the pond.
std::vector<std::string> design_notes_of(const Description& d, const StepInputs& inputs) {
  const double flow_kg_h = design_flow_kg_h(d, inputs);
  if (!d.several_ponds()) return check_design(d, flow_kg_h);
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < d.ponds.size(); ++i) {
    const double share = d.loop.connection == PondConnection::parallel ? d.ponds[i].flow_share : 1.0;
    for (const std::string& note : check_design(pond_alone(d, i), share * flow_kg_h))
      notes.push_back(fmt::format("pond \"{}\": {}", d.ponds[i].name, note));
  }
  return notes;
}

// The loop as the run calls it: the session's one unit, or the ponds of a
// loop of several through their network.
class LoopUnits {
 public:
  LoopUnits(const Description& d, UnitSession& session) : session_(session) {
    if (d.several_ponds()) network_.emplace(d, session);
  }
  const UnitOutputs& start(const Description& d, const UnitInputs& inputs) {
    if (!network_) return session_.start(inputs);
    return network_->start(inputs, d.loop.kind == LoopKind::given_inlet);
  }
  UnitCalls& calls() { return network_ ? static_cast<UnitCalls&>(*network_) : session_; }
  // Each pond's inputs and outputs of the latest call into `record` (a loop
  // of several ponds; nothing for one).
  void keep_ponds(StepRecord& record) const {
    if (network_) record.ponds = network_->ponds();
  }

 private:
  UnitSession& session_;
  std::optional<PondNetwork> network_;
};

// The first pond's outputs that are no longer finite numbers, named by the
// pond, in a loop of several ponds; empty when all are.
std::string non_finite_pond(const Description& d, const StepRecord& r);

std::string non_finite_pond(const Description& d, const StepRecord& r) {
  for (std::size_t i = 0; i < r.ponds.size(); ++i)
    if (!all_finite(r.ponds[i].outputs))
      return fmt::format("pond \"{}\": {}", d.ponds[i].name, non_finite_outputs(r.ponds[i].outputs));
  return {};
}

}  // namespace

bool report_available() {
#if POND_REPORT_AVAILABLE
  return true;
#else
  return false;
#endif
}

std::unique_ptr<UnitSession> open_component(const Description& d,
                                            const std::filesystem::path& library) {
#if POND_DRIVER_AVAILABLE
  try {
    return std::make_unique<DriverSession>(d, library);
  } catch (const trndll::SimulationError& e) {
    throw RunError(e.what());
  }
#else
  (void)library;
  throw RunError(fmt::format("{}: this pondsim was built without the simulation driver", d.name));
#endif
}

std::vector<std::string> check_simulation(const Description& d, UnitSession& unit) {
  check_output_paths(d);
  StepInputs inputs(d);
  LoopUnits units(d, unit);
  units.start(d, start_inputs(d, inputs));
  std::vector<std::string> warnings = design_notes_of(d, inputs);
  unit.finish();
  warnings.insert(warnings.end(), inputs.notes().begin(), inputs.notes().end());
  return warnings;
}

// The calls of one step: once with a given inlet; else until the loop closes
// (LoopCloser), with the heat pump's COP at each call's outlet when there is
// one. Fills record.outputs and record.loop.
void close_step(const Description& d, UnitCalls& unit, LoopCloser& loop, long k, double last_outlet_c,
                const SummaryAccumulator& summary, const std::vector<std::string>& design_notes,
                StepRecord& record) {
  if (d.loop.kind == LoopKind::given_inlet) {
    record.outputs = unit.call(k, 0, record.inputs);
    record.loop = LoopStep{1, true, false, 0.0};
  } else {
    try {
      if (d.loop.heat_pump) {
        // The building's demand; the heat pump's COP at each call's outlet
        // (its entering-fluid temperature) makes it the loop's load.
        record.demand_w = record.load_w;
        const HeatPumpSettings& hp = *d.loop.heat_pump;
        const double demand_w = record.demand_w;
        record.loop = loop.close(
            unit, k,
            LoadAtOutlet([&hp, demand_w](double eft_c) {
              return heat_pump_loop_load_w(hp, demand_w, eft_c);
            }),
            last_outlet_c, record.inputs, record.outputs);
        record.load_w = record.loop.load_w;
        // What the heat pump could not meet at the step's EFT: backup.
        record.backup_w = demand_w - heat_pump_served_w(hp, demand_w, record.outputs[Output::OUTLET_TEMPERATURE]);
      } else {
        record.loop =
            loop.close(unit, k, record.load_w, last_outlet_c, record.inputs, record.outputs);
      }
    } catch (const NonFiniteLoop& e) {
      throw non_finite_step(d, record, summary.conditions(), design_notes, e.what());
    }
  }
}

// The reference runs of a description: the pond's without flow in its coil,
// or in a loop of several each pond's alone without flow in its coil.
std::vector<Description> references_of(const Description& d) {
  if (!d.several_ponds()) return {without_coil(d)};
  std::vector<Description> references;
  for (std::size_t i = 0; i < d.ponds.size(); ++i) references.push_back(without_coil(pond_alone(d, i)));
  return references;
}

// Mode 2's reference run: the same pond and weather without flow in the coil,
// from which the summary takes the ice the pond makes by itself (in a loop of
// several ponds one run for each pond, one after the other). After the main
// run, or beside it on a thread of its own (options.reference_beside: its own
// unit sessions, their own kernels), stopped at its next step when the main
// run fails.
class ReferenceRun {
 public:
  ReferenceRun(const Description& d, const RunOptions& options)
      : references_(references_of(d)), options_(options),
        wanted_(has_ice(d.pond.layout.mode) && static_cast<bool>(options.open_unit)) {
    if (wanted_ && options_.reference_beside) {
      beside_ = std::async(std::launch::async, [this] {
        std::vector<IceSeason> seasons;
        for (const Description& reference : references_) {
          const auto unit = options_.open_unit(reference);
          seasons.push_back(reference_ice_season(reference, *unit, [this](long, long) {
            if (stop_) throw RunError("the reference run was stopped");
            if (options_.check_stop) options_.check_stop();
          }));
        }
        return seasons;
      });
    }
  }
  // A main run that failed stops the one beside it, and waits for it.
  ~ReferenceRun() {
    stop_ = true;
    if (beside_.valid()) beside_.wait();
  }
  ReferenceRun(const ReferenceRun&) = delete;
  ReferenceRun& operator=(const ReferenceRun&) = delete;

  // Whether the run has a reference run (mode 2, with options.open_unit).
  bool wanted() const { return wanted_; }
  // Its ice season, each pond's in a loop of several (after the main run:
  // runs them now); none without a reference run.
  std::vector<IceSeason> result() {
    if (!wanted_) return {};
    if (beside_.valid()) return beside_.get();
    std::vector<IceSeason> seasons;
    for (const Description& reference : references_) {
      const auto unit = options_.open_unit(reference);
      seasons.push_back(reference_ice_season(reference, *unit, options_.progress));
    }
    return seasons;
  }

 private:
  const std::vector<Description> references_;
  const RunOptions& options_;
  const bool wanted_;
  std::atomic<bool> stop_{false};
  std::future<std::vector<IceSeason>> beside_;
};

namespace {

// The reference runs into a run's summary (modes 2 and 3): the pond's ice
// season without flow in its coil (in a loop of several ponds, each pond's).
void set_ice_without_coil(Summary& summary, const std::vector<IceSeason>& seasons) {
  for (std::size_t i = 0; i < seasons.size(); ++i) {
    if (summary.ponds.empty()) summary.ice_without_coil = seasons[i];
    else summary.ponds.at(i).figures.ice_without_coil = seasons[i];
  }
}

// The report's series set up for the description's ponds (and reserved for
// every step when `reserve`).
ReportSeries series_for(const Description& d, bool reserve) {
  ReportSeries series;
  series.several_ponds = d.several_ponds();
  series.with_ice = d.several_ponds() && has_ice(d.pond.layout.mode);
  series.ice = has_ice(d.pond.layout.mode) && !d.several_ponds();
  series.layers = has_layers(d.pond.layout.mode) && !d.several_ponds();
  if (reserve) series.reserve(static_cast<std::size_t>(d.simulation.step_count));
  return series;
}

// Whether a run of `d` can carry a report (the build has one, the run is
// not too long for it).
bool report_possible(const Description& d) {
  return report_available() && d.simulation.step_count <= MAX_REPORT_STEPS;
}

// Every step of the run, the loop closed at each: the summary and, for each
// row of the results, the record into `results` (when given, as it goes),
// into `rows` (when given) and to options.row; each counted step into
// `series` (when given). With options.open_unit in mode 2 also the reference
// run without flow. Writes nothing else.
SimulatedRun simulate_steps(const Description& d, StepInputs& inputs, UnitSession& unit, const RunOptions& options,
                            ResultsWriter* results, std::vector<StepRecord>* rows, ReportSeries* series) {
  const SimulationSettings& sim = d.simulation;
  SummaryAccumulator summary(d);
  LoopCloser loop(sim.loop_tolerance_k, sim.max_iterations,
                  LiquidHeatCapacity(d.pond.liquid, d.pond.parameters[Param::FLUID_CONCENTRATION], d.pond.layout.mode),
                  type417::loop_accelerated(d.pond.layout.mode) ? LoopClosure::accelerated : LoopClosure::substitution);

  ReferenceRun reference(d, options);
  LoopUnits units(d, unit);
  const UnitOutputs& start_outputs = units.start(d, start_inputs(d, inputs));
  // The description across its keys once the unit has accepted each
  // parameter, before any step: the impossible stops here, the implausible
  // is warned of (and named should a step fail).
  const std::vector<std::string> design_notes = design_notes_of(d, inputs);
  double last_outlet_c = start_outputs[Output::OUTLET_TEMPERATURE];

  StepRecord record;
  record.step_h = sim.step_h;
  // The warm-up steps first (ending before start_h): run as every step, but
  // neither summed up nor written.
  const long steps = sim.run_step_count(), warmup = sim.warmup_steps();
  if (rows) rows->reserve(static_cast<std::size_t>((steps - warmup) / d.output.steps_per_row));
  for (long k = 1; k <= steps; ++k) {
    record.step = k;
    record.time_h = sim.run_start_h() + static_cast<double>(k) * sim.step_h;
    record.load_w = inputs.at(record.time_h, record.inputs);
    close_step(d, units.calls(), loop, k, last_outlet_c, summary, design_notes, record);
    units.keep_ponds(record);
    if (const std::string pond = non_finite_pond(d, record); !pond.empty())
      throw non_finite_step(d, record, summary.conditions(), design_notes, pond);
    if (!all_finite(record.outputs))
      throw non_finite_step(d, record, summary.conditions(), design_notes,
                            non_finite_outputs(record.outputs));
    unit.post_convergence(k);
    last_outlet_c = record.outputs[Output::OUTLET_TEMPERATURE];
    if (k > warmup) {
      summary.add(record);
      if ((k - warmup) % d.output.steps_per_row == 0) {
        if (results) results->write(record);
        if (rows) rows->push_back(record);
        if (options.row) options.row(record);
      }
      if (series) series->add(record);
    }
    // A progress callback stops the main run itself (it knows the step);
    // check_stop does where there is none.
    if (options.progress) {
      options.progress(k, steps);
    } else if (options.check_stop) {
      options.check_stop();
    }
  }
  unit.finish();
  if (options.liquid_freezing_is_error) {
    const std::string frozen = summary.summary().freezing_error();
    if (!frozen.empty()) throw RunError(fmt::format("{}: {}; the run writes no results", d.name, frozen));
  }
  SimulatedRun run;
  run.summary = summary.summary();
  run.reference_made = reference.wanted();
  set_ice_without_coil(run.summary, reference.result());
  run.summary.design_notes = design_notes;
  run.summary.input_notes = inputs.notes();
  run.calendar_year = inputs.calendar_year();
  run.weather_name = inputs.weather_name();
  return run;
}

// A simulated run's outcome and files: with options.write_files the results
// (already in `output`), the summary, the report (from `series`, when
// `want_report`) and the sizing JSON, as one set; else nothing written, the
// report made in memory when options.report_in_memory asks for it.
RunOutcome finish_run(const Description& d, Summary summary, const SimulatedRun& run, OutputSet* output,
                      ReportSeries* series, bool want_report, const RunOptions& options) {
  RunOutcome outcome;
  outcome.summary = std::move(summary);
  outcome.calendar_year = run.calendar_year;
  if (!output && !options.report_in_memory) return outcome;
  if (options.write_report && report_available() && !want_report)
    outcome.notes.push_back(fmt::format("no report: the run has {} steps, the report takes at most {}",
                                        d.simulation.step_count, MAX_REPORT_STEPS));
  std::string page;
#if POND_REPORT_AVAILABLE
  if (want_report) {
    try {
      page = report::render_report(
          make_report(d, run.weather_name, outcome.summary, std::move(*series), options.sizing));
    } catch (const report::ReportError& e) {
      const std::string where = output ? d.output.report.string() : d.name + ": the report";
      throw OutputError(fmt::format("{}: {}", where, e.what()));
    }
  }
#else
  (void)series;
#endif
  if (!output) {
    outcome.report_page = std::move(page);
    return outcome;
  }
  nlohmann::ordered_json json = outcome.summary.to_json();
  json["description"] = d.name;
  json["results"] = d.output.results.string();
  const std::string summary_text = json.dump(2) + "\n";
  const std::string sizing_text = options.sizing_json ? options.sizing_json(outcome.summary) : std::string();
  output->commit(summary_text, want_report ? &page : nullptr, sizing_text);
  outcome.results = d.output.results;
  outcome.summary_json = d.output.summary;
  if (want_report) outcome.report = d.output.report;
  return outcome;
}

}  // namespace

RunOutcome run_simulation(const Description& d, UnitSession& unit, const RunOptions& options) {
  StepInputs inputs(d, options.weather_cache);
  const bool report_made = options.write_files || options.report_in_memory;
  const bool want_report = report_made && options.write_report && report_possible(d);

  // The outputs first: a bad or unwritable output fails before any step runs.
  // The sizing search's candidate runs write none.
  std::optional<OutputSet> output;
  if (options.write_files) output.emplace(d, static_cast<bool>(options.sizing_json));
  ReportSeries series = series_for(d, want_report);
  SimulatedRun run = simulate_steps(d, inputs, unit, options, output ? &output->results() : nullptr, nullptr,
                                    want_report ? &series : nullptr);
  return finish_run(d, std::move(run.summary), run, output ? &*output : nullptr, &series, want_report, options);
}

SimulatedRun simulate_run(const Description& d, UnitSession& unit, const RunOptions& options) {
  StepInputs inputs(d, options.weather_cache);
  const bool with_series = report_possible(d);
  auto series = std::make_shared<ReportSeries>(series_for(d, with_series));
  std::vector<StepRecord> rows;
  SimulatedRun run = simulate_steps(d, inputs, unit, options, nullptr, &rows, with_series ? series.get() : nullptr);
  run.rows = std::move(rows);
  if (with_series) run.series = std::move(series);
  return run;
}

RunOutcome write_run(const Description& d, const SimulatedRun& run, const RunOptions& options) {
  Summary summary = run.summary;
  if (!run.reference_made) {
    // The reference run without flow (modes 2 and 3), when the run was
    // simulated without it.
    ReferenceRun reference(d, options);
    set_ice_without_coil(summary, reference.result());
  }
  const bool want_report = options.write_report && run.series != nullptr;
  OutputSet output(d, static_cast<bool>(options.sizing_json));
  for (const StepRecord& row : run.rows) output.results().write(row);
  ReportSeries series = want_report ? *run.series : ReportSeries{};
  return finish_run(d, std::move(summary), run, &output, &series, want_report, options);
}

}  // namespace pond::sim
