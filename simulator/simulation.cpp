#include "simulator/simulation.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <future>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "loop/heat_pump.h"
#include "simulator/inputs.h"
#include "simulator/output_set.h"
#include "simulator/plausibility.h"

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

// The parameter numbers a message of the host mentions ("parameter 4 ...").
std::set<int> parameters_named_in(const std::string& message) {
  std::set<int> numbers;
  const std::string_view word = "parameter ";
  for (std::size_t at = message.find(word); at != std::string::npos;
       at = message.find(word, at + 1)) {
    std::size_t i = at + word.size();
    int n = 0;
    bool digits = false;
    while (i < message.size() && std::isdigit(static_cast<unsigned char>(message[i]))) {
      n = n * 10 + (message[i] - '0');
      digits = true;
      ++i;
      if (n > 1000) break;
    }
    if (digits && n >= 1 && n <= MAX_PARAMETER_COUNT) numbers.insert(n);
  }
  return numbers;
}

// The host's message, followed by where the description sets each parameter
// it names.
std::string with_parameter_locations(const Description& d, const std::string& message) {
  std::string text = message;
  for (int n : parameters_named_in(message)) {
    if (n > d.pond.layout.parameters) continue;
    const SourceLocation& at = d.pond.parameter_at[static_cast<std::size_t>(n - 1)];
    text += fmt::format("\n  {}parameter {} ({}) is set here", where(at), n,
                        parameter_quantity(n).key);
  }
  return text;
}

#if POND_DRIVER_AVAILABLE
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
                // driver tells the unit the counts of that mode, and checks
                // what the unit declares at its initialisation call.
                {trndll::unit_of_type(type_, 1, unit_parameters(d))},
                {type_}, &kernel_),
        inputs_(static_cast<std::size_t>(d.pond.layout.inputs), 0.0) {
    driver_.initialise();
    if (driver_.step_count() != d.simulation.run_step_count())
      throw RunError(fmt::format("{}: the host counts {} steps where the description gives {}",
                                 d.name, driver_.step_count(), d.simulation.run_step_count()));
  }

  const UnitOutputs& start(const UnitInputs& inputs) override {
    std::vector<std::vector<double>> all(1, std::vector<double>(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(inputs_.size())));
    try {
      driver_.start(all);
    } catch (const trndll::SimulationError& e) {
      const trndll::KernelScope scope(kernel_);
      if (!trndll::parameter_reports().empty())
        throw ParameterRefusal(with_parameter_locations(description_, e.what()));
      throw RunError(with_parameter_locations(description_, e.what()));
    }
    return copy(driver_.outputs(0));
  }

  const UnitOutputs& call(long step, int iteration, const UnitInputs& inputs) override {
    std::copy_n(inputs.begin(), inputs_.size(), inputs_.begin());
    return copy(driver_.call(0, static_cast<int>(step), iteration, inputs_));
  }

  void post_convergence(long step) override { driver_.post_convergence(static_cast<int>(step)); }
  void finish() override { driver_.finish(); }

 private:
  const UnitOutputs& copy(const std::vector<double>& outputs) {
    for (std::size_t i = 0; i < outputs_.size() && i < outputs.size(); ++i) outputs_[i] = outputs[i];
    return outputs_;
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
  UnitOutputs outputs_{};
};
#endif

// The per-step series the report draws, reserved for the whole run up front.
// In mode 2 also the ice: its thickness, the surface temperature and the
// latent heat flow (outputs 11, 12, 13); in mode 3 also the snow depth
// (output 22) and the water temperature through the depth (outputs 26 to 36).
struct ReportSeries {
  bool ice = false;
  bool layers = false;
  std::vector<double> time_h, pond, air, sky, inlet, outlet, load, fluid_heat, evaporation, ground,
      evaporated, makeup, ice_thickness, surface, latent, snow;
  std::vector<std::vector<double>> profile;
  static constexpr int FIRST_PROFILE_OUTPUT = 26;  // PROFILE_0; PROFILE_100 is output 36
  static constexpr std::size_t PROFILE_POINTS = 11;  // 0, 10, ..., 100 % of the depth
  void reserve(std::size_t n) {
    for (auto* v : {&time_h, &pond, &air, &sky, &inlet, &outlet, &load, &fluid_heat, &evaporation,
                    &ground, &evaporated, &makeup})
      v->reserve(n);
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
      ice_thickness.push_back(r.outputs[output_index(11)]);
      surface.push_back(r.outputs[output_index(12)]);
      latent.push_back(r.outputs[output_index(13)]);
    }
    if (layers) {
      snow.push_back(r.outputs[output_index(22)]);
      if (profile.empty()) profile.assign(PROFILE_POINTS, {});
      for (std::size_t k = 0; k < profile.size(); ++k)
        profile[k].push_back(r.outputs[output_index(FIRST_PROFILE_OUTPUT + static_cast<int>(k))]);
    }
    time_h.push_back(r.time_h);
    pond.push_back(r.outputs[POND_T]);
    air.push_back(r.inputs[input_index(1)]);
    sky.push_back(r.inputs[input_index(3)]);
    inlet.push_back(r.inputs[INLET]);
    outlet.push_back(r.outputs[OUTLET]);
    load.push_back(r.load_w);
    fluid_heat.push_back(r.outputs[output_index(4)] / 3.6);
    evaporation.push_back(r.outputs[output_index(8)]);
    ground.push_back(r.outputs[output_index(9)]);
    evaporated.push_back(water_evaporated_m3(r.outputs[output_index(8)], r.outputs[POND_T], r.step_h));
    makeup.push_back(makeup_water_m3(evaporated.back()));
  }
};

#if POND_REPORT_AVAILABLE
static_assert(ReportSeries::PROFILE_POINTS == report::PROFILE_POINTS);
report::ReportInput make_report(const Description& d, const StepInputs& inputs,
                                const Summary& summary, ReportSeries&& s,
                                const nlohmann::ordered_json& sizing) {
  report::ReportInput r;
  r.title = "Pond simulation";
  r.description_name = d.name;
  r.generated_by = fmt::format("pondsim {}", POND_VERSION);
  nlohmann::ordered_json figures = summary.to_json();
  figures.erase("warnings");
  r.summary = std::move(figures);
  const auto& p = d.pond.parameters;
  auto parameter = [&](int n) {
    const auto& q = parameter_quantity(n);
    r.parameters.push_back(report::Row{fmt::format("Parameter {}: {}", n, q.name), p[n - 1],
                                       q.unit == "-" ? std::string() : std::string(q.unit)});
  };
  if (has_ice(d.pond.layout.mode)) parameter(1);
  for (int n : {4, 5, 6, 9, 10, 11, 13, 2, 18}) parameter(n);
  if (has_ice(d.pond.layout.mode))
    for (int n : {22, 23, 24, 25}) parameter(n);
  if (d.pond.layout.mode == LAYERED_MODE)
    for (int n : {26, 27, 28, 29, 30, 31}) parameter(n);
  r.parameters.push_back(report::Row{"Liquid", summary.liquid, ""});
  r.parameters.push_back(report::Row{"Weather", inputs.weather_name(), ""});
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
  std::string text = fmt::format("{}: step {} (ending at hour {:.10g}): {}; the run stops and writes "
                                 "no results",
                                 d.name, r.step, r.time_h, what);
  text += "\n  inputs of the step:";
  for (int n = 1; n <= d.pond.layout.inputs; ++n) {
    const auto& q = type417::INPUTS[static_cast<std::size_t>(n - 1)];
    text += fmt::format(" {} {} = {} {};", q.number, q.name, r.inputs[input_index(q.number)], q.unit);
  }
  text.pop_back();
  std::vector<std::string> causes = conditions.likely_causes(r);
  causes.insert(causes.end(), design_notes.begin(), design_notes.end());
  for (int n = 1; n <= d.pond.layout.inputs; ++n) {
    const InputLimits l = n == 8 ? liquid_limits(d.pond.liquid) : input_limits(n);
    const double v = r.inputs[input_index(n)];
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
    const double v = outputs[output_index(q.number)];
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
  if (d.loop.kind != LoopKind::given_inlet) in[INLET] = d.pond.parameters[1];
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
  r.loop.inlet_c.constant = d.pond.parameters[1];  // not used without flow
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
    if (k > warmup) ice.add(t, sim.step_h, o[output_index(11)], o[output_index(13)], o[output_index(4)] / 3.6);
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
    throw RunError(with_parameter_locations(d, e.what()));
  }
#else
  (void)library;
  throw RunError(fmt::format("{}: this pondsim was built without the simulation driver", d.name));
#endif
}

std::vector<std::string> check_simulation(const Description& d, UnitSession& unit) {
  check_output_paths(d);
  StepInputs inputs(d);
  unit.start(start_inputs(d, inputs));
  std::vector<std::string> warnings = check_design(d, design_flow_kg_h(d, inputs));
  unit.finish();
  warnings.insert(warnings.end(), inputs.notes().begin(), inputs.notes().end());
  return warnings;
}

// The calls of one step: once with a given inlet; else until the loop closes
// (LoopCloser), with the heat pump's COP at each call's outlet when there is
// one. Fills record.outputs and record.loop.
void close_step(const Description& d, UnitSession& unit, const LoopCloser& loop, long k, double last_outlet_c,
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
        record.backup_w = demand_w - heat_pump_served_w(hp, demand_w, record.outputs[OUTLET]);
      } else {
        record.loop =
            loop.close(unit, k, record.load_w, last_outlet_c, record.inputs, record.outputs);
      }
    } catch (const NonFiniteLoop& e) {
      throw non_finite_step(d, record, summary.conditions(), design_notes, e.what());
    }
  }
}

// Mode 2's reference run: the same pond and weather without flow in the coil,
// from which the summary takes the ice the pond makes by itself. After the
// main run, or beside it on a thread of its own (options.reference_beside:
// its own unit session, its own kernel), stopped at its next step when the
// main run fails.
class ReferenceRun {
 public:
  ReferenceRun(const Description& d, const RunOptions& options)
      : reference_(without_coil(d)), options_(options),
        wanted_(has_ice(d.pond.layout.mode) && static_cast<bool>(options.open_unit)) {
    if (wanted_ && options_.reference_beside) {
      beside_ = std::async(std::launch::async, [this] {
        const auto unit = options_.open_unit(reference_);
        return reference_ice_season(reference_, *unit, [this](long, long) {
          if (stop_) throw RunError("the reference run was stopped");
          if (options_.check_stop) options_.check_stop();
        });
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

  // Its ice season (after the main run: runs it now), or none without one.
  std::optional<IceSeason> result() {
    if (!wanted_) return std::nullopt;
    if (beside_.valid()) return beside_.get();
    const auto unit = options_.open_unit(reference_);
    return reference_ice_season(reference_, *unit, options_.progress);
  }

 private:
  const Description reference_;
  const RunOptions& options_;
  const bool wanted_;
  std::atomic<bool> stop_{false};
  std::future<IceSeason> beside_;
};

RunOutcome run_simulation(const Description& d, UnitSession& unit, const RunOptions& options) {
  StepInputs inputs(d, options.weather_cache);
  const SimulationSettings& sim = d.simulation;
  const bool report_made = options.write_files || options.report_in_memory;
  const bool want_report = report_made && options.write_report && report_available() &&
                           sim.step_count <= MAX_REPORT_STEPS;

  // The outputs first: a bad or unwritable output fails before any step runs.
  // The sizing search's candidate runs write none.
  std::optional<OutputSet> output;
  if (options.write_files) output.emplace(d, static_cast<bool>(options.sizing_json));
  ResultsWriter* results = output ? &output->results() : nullptr;
  SummaryAccumulator summary(d);
  ReportSeries series;
  series.ice = has_ice(d.pond.layout.mode);
  series.layers = d.pond.layout.mode == LAYERED_MODE;
  if (want_report) series.reserve(static_cast<std::size_t>(sim.step_count));
  const LoopCloser loop(sim.loop_tolerance_k, sim.max_iterations,
                        LiquidHeatCapacity(d.pond.liquid, d.pond.parameters[14], d.pond.layout.mode));

  ReferenceRun reference(d, options);
  const UnitOutputs& start_outputs = unit.start(start_inputs(d, inputs));
  // The description across its keys once the unit has accepted each
  // parameter, before any step: the impossible stops here, the implausible
  // is warned of (and named should a step fail).
  const std::vector<std::string> design_notes = check_design(d, design_flow_kg_h(d, inputs));
  double last_outlet_c = start_outputs[OUTLET];

  StepRecord record;
  record.step_h = sim.step_h;
  // The warm-up steps first (ending before start_h): run as every step, but
  // neither summed up nor written.
  const long steps = sim.run_step_count(), warmup = sim.warmup_steps();
  for (long k = 1; k <= steps; ++k) {
    record.step = k;
    record.time_h = sim.run_start_h() + static_cast<double>(k) * sim.step_h;
    record.load_w = inputs.at(record.time_h, record.inputs);
    close_step(d, unit, loop, k, last_outlet_c, summary, design_notes, record);
    if (!all_finite(record.outputs))
      throw non_finite_step(d, record, summary.conditions(), design_notes,
                            non_finite_outputs(record.outputs));
    unit.post_convergence(k);
    last_outlet_c = record.outputs[OUTLET];
    if (k > warmup) {
      summary.add(record);
      if ((k - warmup) % d.output.steps_per_row == 0) {
        if (results) results->write(record);
        if (options.row) options.row(record);
      }
      if (want_report) series.add(record);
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
  if (std::optional<IceSeason> ice = reference.result()) summary.set_ice_without_coil(*ice);

  RunOutcome outcome;
  outcome.summary = summary.summary();
  outcome.summary.design_notes = design_notes;
  outcome.summary.input_notes = inputs.notes();
  outcome.calendar_year = inputs.calendar_year();
  if (!report_made) return outcome;
  if (options.write_report && report_available() && !want_report)
    outcome.notes.push_back(fmt::format("no report: the run has {} steps, the report takes at most {}",
                                        sim.step_count, MAX_REPORT_STEPS));
  std::string page;
#if POND_REPORT_AVAILABLE
  if (want_report) {
    try {
      page = report::render_report(
          make_report(d, inputs, outcome.summary, std::move(series), options.sizing));
    } catch (const report::ReportError& e) {
      const std::string where = options.write_files ? d.output.report.string() : d.name + ": the report";
      throw OutputError(fmt::format("{}: {}", where, e.what()));
    }
  }
#endif
  if (!options.write_files) {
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

}  // namespace pond::sim
