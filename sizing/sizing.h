// Sizing a pond loop: the smallest coil (or pond) whose heat pump sees an
// entering-fluid temperature (EFT, the coil outlet) within its limits in
// every step of several consecutive years.
//
// What varies ([size] of the description) is one quantity x:
//   - the total coil length L = circuit count x circuit length, with the
//     circuit count and/or the circuit length within bounds (the other one
//     fixed, from [pond], when it has no bounds); or
//   - the pond's surface area, at the pond's depth and length-to-width ratio.
// The hydraulic limits (the pressure drop of one circuit, the Reynolds number
// in it, both at the design flow) do not need a simulation: they decide which
// designs are buildable before the search (design_space). For a coil length L
// the design is the fewest circuits that are buildable for it (the fastest
// flow, the best inner heat transfer, the fewest header connections).
//
// The EFT margin of a design, min over all steps of
//   min(EFT - eft_min, eft_max - EFT)   (K, >= 0 when the design meets both),
// and in modes 2 and 3 of the coldest liquid's distance above its freezing
// point (a design whose liquid would freeze fails, whatever its EFT),
// grows with the coil length and with the pond area (more pipe, or more
// water, keeps the loop nearer the pond's and the weather's temperature). The
// search brackets its zero between the smallest design (which fails) and the
// largest (which meets the limits), then narrows the bracket round by round,
// each round evaluating as many designs as there are processes (but no more
// than leaves budget for another round), placed round the zero of the margin
// interpolated linearly in 1/x (the margin of a coil behaves like a - b/L)
// through the two designs nearest to it. It stops when the bracket is narrower than the
// tolerance (relative to x) or when no design lies between its ends; the
// answer is the bracket's upper end, a design that was simulated and met the
// limits. The number of simulated years is bounded (max_year_runs).
//
// Each round after the bounds evaluates ROUND_DESIGNS designs whatever the
// threads, so that the path and the answer are the same on any machine.
//
// The circuit search (a range of circuit lengths with a range of circuit
// counts, or [size] pipes or concentrations): every arrangement (circuit
// count x standard PE pipe x concentration) is sized for its circuit length
// by the search above, the most promising first, each further one only below
// the least pipe found; the answer is the arrangement of least pipe whose
// answer also keeps min_reynolds and max_pressure_drop_kpa at its design
// hour (its binding step). Every arrangement weighed is reported
// (SizingResult::alternatives), with why it is not the answer.
//
// Designs are evaluated in parallel on threads of this process, each through
// a component session of its own (its own stand-in kernel).
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/description.h"
#include "simulator/inputs.h"
#include "simulator/results.h"
#include "simulator/simulation.h"

namespace pond::sizing {

using sim::CircuitHydraulics;
using sim::Description;

// A sizing request that cannot be answered as written (the message names
// the key of [size] and what is wrong). An infeasible request is not an
// error: it is an answer (SizingResult::feasible false).
class SizingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Variable { coil_length, pond_area };

// One candidate design.
struct Design {
  double x = 0.0;                // the varied quantity: coil length (m) or pond area (m2)
  int circuit_count = 0;         // parameter 9
  double circuit_length_m = 0.0; // parameter 10
  double pond_length_m = 0.0;    // parameter 4
  double pond_width_m = 0.0;     // parameter 5
  double pipe_outer_diameter_m = 0.0;  // parameter 11
  double pipe_wall_thickness_m = 0.0;  // parameter 13
  double concentration = 0.0;          // parameter 15 (of the heat-carrier liquid)
  double coil_length_m() const { return circuit_count * circuit_length_m; }
  double pond_area_m2() const { return pond_length_m * pond_width_m; }
};

// The buildable designs: for a coil, intervals of coil length per circuit
// count; for a pond, one interval of area.
struct DesignSpace {
  Variable variable = Variable::coil_length;
  struct Segment {
    int circuit_count = 0;
    double from = 0.0, to = 0.0;  // of x; from == to for a fixed circuit length
  };
  std::vector<Segment> segments;  // in increasing circuit count
  Design base;                    // what does not vary
  double aspect_ratio = 1.0;      // pond length / width
  // Why the bounds hold no buildable design (empty when they do).
  std::string unbuildable;

  bool empty() const { return segments.empty(); }
  // The smallest buildable design with x at or above `x` (the design of the
  // fewest circuits that holds x, else the next segment's start); nullopt
  // above the largest.
  std::optional<Design> at_or_above(double x) const;
  Design smallest() const;
  Design largest() const;
};

// The hydraulics of one circuit at the design flow for a circuit count and
// circuit length, at the [size] hydraulics temperature.
CircuitHydraulics design_hydraulics(const Description& d, double design_flow_kg_h,
                                    int circuit_count, double circuit_length_m);

// The buildable designs of the description's [size] bounds and limits.
// Throws SizingError for bounds that cannot be used.
DesignSpace design_space(const Description& d, double design_flow_kg_h);

// The description of a candidate: the design's parameters, the run extended
// to the [size] years (the weather year repeating), no report.
Description with_design(const Description& d, const Design& design);

// What one simulated design gave.
struct Evaluation {
  Design design;
  int round = 0;                  // 0: the bounds; 1, 2, ...: the narrowing rounds
  bool feasible = false;
  double margin_k = 0.0;          // EFT margin (see above), K
  double eft_min_c = 0.0, eft_min_time_h = 0.0;
  double eft_max_c = 0.0, eft_max_time_h = 0.0;
  std::string binding;            // "eft_min", "eft_max" or "freezing": the side of the margin
  double binding_time_h = 0.0;    // the step (its end, h of the run) where the margin is smallest
  double hours_outside = 0.0;     // time with the EFT outside the limits, h
  // The coil's hydraulics at the design hour (the binding step: the lowest or
  // highest EFT, or the coldest liquid) and at the coldest liquid; the
  // design hour's are what min_reynolds and max_pressure_drop_kpa judge.
  sim::HourHydraulics design_hour, coldest_liquid;
  double pressure_drop_kpa = 0.0; // one circuit at the design hour
  double reynolds = 0.0;          // at the design hour
  double pump_power_w = 0.0;      // at the design hour
  // The yearly figures: one circuit at the design flow and the run's mean
  // liquid temperature.
  double mean_pressure_drop_kpa = 0.0, mean_reynolds = 0.0, mean_pump_power_w = 0.0;
  double laminar_share = 0.0;     // of the hours with heat extracted (Summary::laminar_share)
  long steps_not_converged = 0;
  double peak_heating_kw = 0.0;   // the building's (with a heat pump) or else the loop's peaks
  double peak_cooling_kw = 0.0;
  // Modes 2 and 3: the coldest liquid (inlet or outlet) above its freezing
  // point, K (+inf where not checked), a limit like the EFT's; and the
  // message of a run whose liquid froze (Summary::freezing_error).
  double freezing_margin_k = 0.0;
  std::string freezing_error;
  // Over several counted years: the trend of the yearly lowest and highest
  // EFT, K/year (0 for one year).
  double eft_min_trend_k_per_year = 0.0, eft_max_trend_k_per_year = 0.0;
  // The design's own run with its results in memory, kept by the real
  // evaluator for a design that met the limits (the one that becomes the
  // answer is written from it, not run again); null otherwise. Not part of
  // to_json().
  std::shared_ptr<const sim::SimulatedRun> run;
  nlohmann::ordered_json to_json() const;
};

// The figures of a run that sizing needs, from its summary.
Evaluation evaluation_of(const Design& design, const sim::Summary& summary,
                         const sim::SizeSettings& limits);

// Runs candidate designs, several at once; returns their evaluations in the
// order given. Throws sim::RunError (or the run's own error) for a run that
// fails.
using Evaluator = std::function<std::vector<Evaluation>(const std::vector<Design>&)>;

// What the evaluators of one sizing share: the weather file, read once for
// every design, and each design's evaluation once simulated, by the unit's
// parameters it runs with, so that a design asked for again is not run again
// (an arrangement's longest design below the least pipe found is asked for
// by its probe and again as the upper bound of its own search). The kept
// evaluations carry no run (Evaluation::run): a design taken from here that
// becomes the answer is run again for its files. Safe to share between
// threads.
class SharedRuns {
 public:
  std::optional<Evaluation> find(const std::vector<double>& parameters) const;
  void keep(const std::vector<double>& parameters, const Evaluation& e);
  sim::WeatherCache& weather() { return weather_; }

 private:
  mutable std::mutex lock_;
  std::map<std::vector<std::uint64_t>, Evaluation> done_;
  sim::WeatherCache weather_;
};

// The real evaluator: each design runs on a thread of its own (at most `jobs`
// at once) through the component library `library` (empty: the default one).
// `check_stop`, when given, is called at every step of every design; what it
// throws ends the evaluation (every design running stops at its next step)
// and is thrown to the caller. With `shared`, the designs it already holds
// are taken from there, and those run are added to it.
Evaluator thread_evaluator(const Description& d, int jobs, const std::filesystem::path& library,
                           std::function<void()> check_stop = {}, std::shared_ptr<SharedRuns> shared = {});

// The CPUs this process may run on (at least 1).
int local_cores();

// One point of a two-variable sizing ([size] pond_areas): the coil sized for
// one pond area, and whether its own run confirmed it.
struct FrontierPoint {
  double pond_area_m2 = 0.0;
  bool feasible = false;
  Evaluation answer;               // the coil sized for this pond (feasible), else the largest coil
  double bracket_width = 0.0;      // of the answer
  bool bracket_closed = false;
  int designs = 0;                 // simulated in its search
  bool confirmed = false;          // its answer run again on its own: every counted step within the limits
  double confirmed_eft_min_c = 0.0;  // that run's lowest EFT, degC (the search's own, when the run repeats it)
  std::string verdict;
  nlohmann::ordered_json to_json() const;
};

// One arrangement of the coil that the circuit search weighed (circuit
// count, pipe, concentration), sized for its circuit length on its own.
struct Alternative {
  int circuit_count = 0;
  double pipe_outer_diameter_m = 0.0, pipe_wall_thickness_m = 0.0, concentration = 0.0;
  bool simulated = false;         // false: ruled out before any run (why_not says why)
  bool feasible = false;          // its answer meets every limit
  std::string why_not;            // empty when feasible
  Evaluation answer;              // its answer (feasible), else its largest design simulated
  int designs = 0;                // simulated in its search
  nlohmann::ordered_json to_json() const;
};

struct SizingResult {
  Variable variable = Variable::coil_length;
  bool feasible = false;
  Evaluation answer;               // feasible: the smallest design that met the limits;
                                   // else the largest design, which did not
  std::string verdict;             // one sentence: the answer, or the limit that binds
  std::vector<Evaluation> candidates;  // every design simulated, in order
  int year_runs = 0;               // designs x ([size] years + warm-up): what max_year_runs bounds
  double run_hours = 0.0;          // the counted run of one design, h
  int warmup_years = 0;            // run before it by each design, not counted
  double tolerance = 0.0;          // [size] tolerance: the bracket's width asked for
  bool bracket_closed = false;     // the bracket within the tolerance (or no design between its ends)
  // The answer ready to use: its [pond] keys as a description fragment, and
  // the unit's PARAMETERS block of a TRNSYS deck (every parameter of the
  // answer, one a line, each with its number, name and unit).
  std::string pond_fragment;
  std::vector<std::string> deck_parameters;
  // Two variables ([size] pond_areas): the coil sized for each pond area, in
  // increasing area (the feasible frontier); the fields above are then those
  // of the smallest pond that a coil within the bounds serves.
  std::vector<FrontierPoint> frontier;
  // The circuit search (circuit_count, pipes or concentrations of [size]
  // with a range of circuit lengths): every arrangement weighed, in the order
  // weighed; the fields above are then those of the arrangement of least pipe.
  std::vector<Alternative> alternatives;
  // An answer laminar for much of the hours it extracts heat, with a circuit
  // search: what each change that would make it turbulent (fewer circuits, a
  // lower concentration, a smaller pipe) gave as the search weighed it, one
  // line a change (laminar_remedies below); empty otherwise.
  std::vector<std::string> laminar_remedies;
  double bracket_low = 0.0;        // x of the largest design that failed (0: none)
  double bracket_high = 0.0;       // x of the answer
  double seconds = 0.0;            // wall time of the search
  int jobs = 1;
  double design_flow_kg_h = 0.0;
  double peak_demand_kw = 0.0;     // the larger of the peak heating and cooling demand (or load)
  nlohmann::ordered_json to_json() const;
  std::string to_text() const;
};

// The published rules of thumb the answer is shown against (pipe metres and
// pond area per kW of peak demand), with where they come from.
struct RuleOfThumb {
  const char* figure;   // "pipe_m_per_kw" or "pond_m2_per_kw"
  double low, high;
  const char* source;
};
const std::vector<RuleOfThumb>& rules_of_thumb();
// The published relation of rules_of_thumb()[0] at one approach dt (pond less
// mean liquid, K, > 0): pipe per kW, m/kW.
double published_pipe_m_per_kw(double approach_k);

// The search: evaluates the bounds, then narrows the bracket, `jobs` designs
// a round (what `evaluate` runs at once). Throws SizingError for a request
// that cannot be searched, and for one whose largest design's liquid would
// freeze (the message names the hour, the temperature and the concentration
// needed).
SizingResult size_design(const Description& d, const Evaluator& evaluate, int jobs);

// The answer's [pond] keys, as a fragment of a description (TOML), and the
// PARAMETERS block of the unit in a TRNSYS deck for `design` (all the
// parameters of its mode, the weather header's elevation included). With
// `with_coil` the fragment carries the pipe, and the concentration unless
// the coil carries water (`heat_carrier` false).
std::string pond_fragment(Variable v, const Design& design, bool with_pond = false, bool with_coil = false,
                          int warmup_years = 0, bool heat_carrier = true);

// The designs' arrangements weighed by the circuit search of the
// description's [size], in the order weighed (empty when [size] asks for no
// circuit search).
std::vector<Alternative> arrangements(const Description& d, double design_flow_kg_h);

// The changes that would make a laminar answer turbulent, each with what the
// circuit search's alternatives show of it: the arrangements that differ from
// the answer's in that one respect only (fewer circuits of its pipe and
// liquid; a lower concentration of its count and pipe; a smaller pipe of its
// count and liquid), with their Re at their design hour, their pipe and
// whether they meet the limits; or that the search weighed none. Empty for
// an answer that is not laminar for LAMINAR_SHARE_WARNING of its extracting
// hours, and without alternatives.
std::vector<std::string> laminar_remedies(const Evaluation& answer, const std::vector<Alternative>& alternatives);

// Designs evaluated in one round of the search after the bounds, whatever the
// threads: the search's path and its answer do not depend on them.
inline constexpr int ROUND_DESIGNS = 2;

// The description of one pond area of a two-variable sizing: the pond at
// that area (its ratio and depth kept), the coil to size.
Description with_pond_area(const Description& d, double area_m2);
std::vector<std::string> deck_parameter_lines(const Description& d, const Design& design);

struct SizeOptions {
  int jobs = 0;                       // designs at once; 0: [size] jobs, else the local CPUs
  bool write_report = true;
  std::filesystem::path library;      // the component library; empty: the default one
  // Called at every step of every run (the designs' and the answer's); what
  // it throws stops them all and reaches the caller (pondsim size: a
  // termination signal). Nothing is then written.
  std::function<void()> check_stop;
};

struct SizeOutcome {
  SizingResult result;
  // With an answer: the answer's run (the search's own run of it, kept in
  // memory), written as a `pondsim run` of it writes (results CSV, summary,
  // report with the sizing section), and whether every step of it kept the
  // EFT within the limits.
  std::optional<sim::RunOutcome> confirmation;
  bool confirmed = false;
  std::filesystem::path json;         // the sizing JSON written
};

// pondsim size: the search, then the answer's run, then the sizing JSON
// ([size] summary). Throws SizingError, the description's and the run's
// errors; an infeasible request is an outcome, not an error.
SizeOutcome run_sizing(const Description& d, const SizeOptions& options);

}  // namespace pond::sizing
