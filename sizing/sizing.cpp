#include "sizing/sizing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "sizing/pe_pipe.h"
#include "support/atomic_file.h"
#include "simulator/inputs.h"
#include "simulator/output_set.h"
#include "simulator/plausibility.h"
#include "support/calendar.h"
#include "simulator/simulation.h"

namespace pond::sizing {

using sim::Description;
using sim::SizeSettings;

namespace {

// Parameters (index n - 1) that a design sets.
constexpr std::size_t POND_LENGTH = 3, POND_WIDTH = 4, CIRCUIT_COUNT = 8, CIRCUIT_LENGTH = 9,
                      PIPE_OUTER_DIAMETER = 10, PIPE_WALL_THICKNESS = 12, CONCENTRATION = 14;
// Relative slack when x is compared with a segment's ends (rounding of n x L / n).
constexpr double X_SLACK = 1e-9;

const SizeSettings& size_of(const Description& d) {
  if (!d.size) throw SizingError(fmt::format("{}: has no [size] section: say what may vary "
                                             "(circuit_count, circuit_length or pond_area) and "
                                             "the limits",
                                             d.name));
  return *d.size;
}

Design make_design(const DesignSpace& space, int circuit_count, double x) {
  Design design = space.base;
  design.x = x;
  if (space.variable == Variable::coil_length) {
    design.circuit_count = circuit_count;
    design.circuit_length_m = x / circuit_count;
  } else {
    design.pond_length_m = std::sqrt(x * space.aspect_ratio);
    design.pond_width_m = std::sqrt(x / space.aspect_ratio);
  }
  return design;
}

// "1 circuit", "4 circuits".
std::string circuits(int n) { return fmt::format("{} circuit{}", n, n == 1 ? "" : "s"); }

std::string describe_design(Variable v, const Design& d) {
  if (v == Variable::coil_length)
    return fmt::format("{} of {:.1f} m ({:.0f} m of pipe)", circuits(d.circuit_count),
                       d.circuit_length_m, d.coil_length_m());
  return fmt::format("a pond of {:.0f} m2 ({:.1f} m x {:.1f} m)", d.pond_area_m2(), d.pond_length_m,
                     d.pond_width_m);
}

// The highest flow of the run (input 9), kg/h: the design flow.
double design_flow_of(const Description& d) {
  if (!d.loop.mass_flow_kg_h.from_file) return d.loop.mass_flow_kg_h.constant;
  sim::StepInputs inputs(d);
  sim::UnitInputs in{};
  double flow = 0.0;
  for (long k = 1; k <= d.simulation.step_count; ++k) {
    inputs.at(d.simulation.start_h + static_cast<double>(k) * d.simulation.step_h, in);
    flow = std::max(flow, in[sim::Input::MASS_FLOW_RATE]);
  }
  return flow;
}

}  // namespace

// ------------------------------------------------------------ design space

CircuitHydraulics design_hydraulics(const Description& d, double design_flow_kg_h,
                                    int circuit_count, double circuit_length_m) {
  sim::CoilHydraulics coil =
      sim::coil_hydraulics(d.pond.parameters, d.pond.liquid, d.pond.layout.mode, d.loop.pump.fittings_allowance, d.loop.pump.efficiency);
  coil.circuit_count = circuit_count;
  coil.circuit_length_m = circuit_length_m;
  return sim::circuit_hydraulics(coil, design_flow_kg_h, size_of(d).hydraulics_temperature_c);
}

DesignSpace design_space(const Description& d, double flow_kg_h) {
  const SizeSettings& s = size_of(d);
  const auto& p = d.pond.parameters;
  DesignSpace space;
  // Parameter 9 is a whole count within the limit of [size] when it is the
  // designs' (read_size checks it); when [size] varies it, it is not used.
  space.base.circuit_count = s.circuit_count ? 0 : static_cast<int>(std::lround(p[CIRCUIT_COUNT]));
  space.base.circuit_length_m = p[CIRCUIT_LENGTH];
  space.base.pond_length_m = p[POND_LENGTH];
  space.base.pond_width_m = p[POND_WIDTH];
  space.base.pipe_outer_diameter_m = p[PIPE_OUTER_DIAMETER];
  space.base.pipe_wall_thickness_m = p[PIPE_WALL_THICKNESS];
  space.base.concentration = p[CONCENTRATION];
  space.aspect_ratio = p[POND_LENGTH] / p[POND_WIDTH];
  const double max_dp_pa = s.max_pressure_drop_kpa * 1000.0;

  // Which hydraulic limit a circuit count and length break, or "".
  auto hydraulic_problem = [&](int n, double length_m) -> std::string {
    const CircuitHydraulics h = design_hydraulics(d, flow_kg_h, n, length_m);
    // Beyond any real loop whatever [size] allows (the run's own check,
    // sim::check_design, refuses these).
    const std::string impossible = sim::impossible_hydraulics(h);
    if (!impossible.empty())
      return fmt::format("with {} of {:.1f} m the design flow of {} kg/h gives {}", circuits(n),
                         length_m, flow_kg_h, impossible);
    if (s.min_reynolds > 0.0 && h.reynolds < s.min_reynolds)
      return fmt::format("with {} the Reynolds number at the design flow of {} kg/h is "
                         "{:.0f} at {:g} degC, below min_reynolds = {}",
                         circuits(n), flow_kg_h, h.reynolds, s.hydraulics_temperature_c, s.min_reynolds);
    if (max_dp_pa > 0.0 && h.pressure_drop_pa > max_dp_pa)
      return fmt::format("with {} of {:.1f} m the pressure drop is {:.1f} kPa a circuit "
                         "at the design flow, above max_pressure_drop_kpa = {}",
                         circuits(n), length_m, h.pressure_drop_pa / 1000.0, s.max_pressure_drop_kpa);
    return {};
  };

  if (s.pond_area_m2) {
    space.variable = Variable::pond_area;
    const std::string problem =
        hydraulic_problem(space.base.circuit_count, space.base.circuit_length_m);
    if (!problem.empty()) {
      space.unbuildable = problem;
      return space;
    }
    space.segments.push_back({space.base.circuit_count, s.pond_area_m2->min, s.pond_area_m2->max});
    return space;
  }

  space.variable = Variable::coil_length;
  const int n_min = s.circuit_count ? static_cast<int>(std::lround(s.circuit_count->min))
                                    : space.base.circuit_count;
  const int n_max = s.circuit_count ? static_cast<int>(std::lround(s.circuit_count->max))
                                    : space.base.circuit_count;
  const double l_min = s.circuit_length_m ? s.circuit_length_m->min : space.base.circuit_length_m;
  const double l_max = s.circuit_length_m ? s.circuit_length_m->max : space.base.circuit_length_m;
  std::string first_problem;
  for (int n = n_min; n <= n_max; ++n) {
    // The drop grows in proportion to the length (the friction factor
    // depends on the flow only): the longest circuit within the limit, and
    // within the drop no pipe of a loop takes.
    double upper = l_max;
    const double limit_pa = max_dp_pa > 0.0 ? std::min(max_dp_pa, sim::MAX_CIRCUIT_PRESSURE_DROP_PA)
                                            : sim::MAX_CIRCUIT_PRESSURE_DROP_PA;
    const double per_m = design_hydraulics(d, flow_kg_h, n, 1.0).pressure_drop_pa;
    if (per_m > 0.0) upper = std::min(upper, limit_pa / per_m);
    std::string problem = hydraulic_problem(n, std::min(l_min, upper));
    if (problem.empty() && upper < l_min) problem = hydraulic_problem(n, l_min);
    if (!problem.empty()) {
      if (first_problem.empty()) first_problem = problem;
      continue;
    }
    space.segments.push_back({n, n * l_min, n * upper});
  }
  if (space.segments.empty())
    space.unbuildable = n_min == n_max ? first_problem
                                       : fmt::format("no circuit count from {} to {} is buildable; "
                                                     "for the fewest, {}",
                                                     n_min, n_max, first_problem);
  return space;
}

std::optional<Design> DesignSpace::at_or_above(double x) const {
  const Segment* next = nullptr;
  for (const Segment& s : segments) {
    if (x >= s.from * (1.0 - X_SLACK) && x <= s.to * (1.0 + X_SLACK)) {
      double at = std::clamp(x, s.from, s.to);
      // A coil's circuits in whole decimetres, rounded up (within the segment):
      // a length to build, and to paste.
      if (variable == Variable::coil_length && s.from < s.to) {
        const double n = s.circuit_count;
        const double rounded = n * std::ceil(at / n * 10.0 - 1e-9) / 10.0;
        at = rounded <= s.to ? rounded : s.to;
      }
      return make_design(*this, s.circuit_count, at);
    }
    if (s.from > x && (!next || s.from < next->from)) next = &s;
  }
  if (!next) return std::nullopt;
  return make_design(*this, next->circuit_count, next->from);
}

Design DesignSpace::smallest() const {
  const Segment* best = &segments.front();
  for (const Segment& s : segments)
    if (s.from < best->from) best = &s;
  return make_design(*this, best->circuit_count, best->from);
}

Design DesignSpace::largest() const {
  const Segment* best = &segments.front();
  for (const Segment& s : segments)
    if (s.to > best->to || (s.to == best->to && s.circuit_count < best->circuit_count)) best = &s;
  return make_design(*this, best->circuit_count, best->to);
}

Description with_design(const Description& d, const Design& design) {
  Description c = d;
  auto& p = c.pond.parameters;
  p[CIRCUIT_COUNT] = design.circuit_count;
  p[CIRCUIT_LENGTH] = design.circuit_length_m;
  p[POND_LENGTH] = design.pond_length_m;
  p[POND_WIDTH] = design.pond_width_m;
  if (design.pipe_outer_diameter_m > 0.0) {
    p[PIPE_OUTER_DIAMETER] = design.pipe_outer_diameter_m;
    p[PIPE_WALL_THICKNESS] = design.pipe_wall_thickness_m;
    p[CONCENTRATION] = design.concentration;
  }
  const int years = size_of(d).years;
  if (years > 1) {
    c.simulation.stop_h = c.simulation.start_h + years * YEAR_H;
    c.simulation.step_count =
        std::lround((c.simulation.stop_h - c.simulation.start_h) / c.simulation.step_h);
  }
  // The warm-up of [size] (in place of [simulation]'s): the design's years
  // are counted after the pond has settled.
  c.simulation.warmup_years = size_of(d).warmup_years;
  return c;
}

// -------------------------------------------------------------- evaluation

Evaluation evaluation_of(const Design& design, const sim::Summary& s, const SizeSettings& limits) {
  Evaluation e;
  e.design = design;
  e.eft_min_c = s.outlet_c.min;
  e.eft_min_time_h = s.outlet_min_time_h;
  e.eft_max_c = s.outlet_c.max;
  e.eft_max_time_h = s.outlet_max_time_h;
  if (s.yearly_eft.size() > 1) {
    std::vector<double> mins, maxs;
    for (const sim::YearEft& y : s.yearly_eft) mins.push_back(y.min_c), maxs.push_back(y.max_c);
    e.eft_min_trend_k_per_year = sim::yearly_trend(mins);
    e.eft_max_trend_k_per_year = sim::yearly_trend(maxs);
    // judge = "last_year": the design is judged on its last counted year (a
    // pond that settles over the years), the earlier ones only reported.
    if (limits.last_year_only) {
      const sim::YearEft& last = s.yearly_eft.back();
      e.eft_min_c = last.min_c;
      e.eft_min_time_h = last.min_time_h;
      e.eft_max_c = last.max_c;
      e.eft_max_time_h = last.max_time_h;
    }
  }
  const double low = e.eft_min_c - limits.eft_min_c;
  const double high = limits.eft_max_c - e.eft_max_c;
  e.freezing_margin_k = s.freezing_margin_k();
  e.freezing_error = s.freezing_error();
  e.margin_k = std::min({low, high, e.freezing_margin_k});
  e.binding = e.freezing_margin_k < std::min(low, high) ? "freezing" : low <= high ? "eft_min" : "eft_max";
  e.binding_time_h = e.binding == "freezing" ? s.coil_liquid_lowest_time_h
                     : low <= high           ? e.eft_min_time_h
                                             : e.eft_max_time_h;
  e.feasible = e.margin_k >= 0.0;
  e.hours_outside = s.eft_below_min_h + s.eft_above_max_h;
  const bool last = limits.last_year_only && s.yearly_eft.size() > 1;
  e.design_hour = e.binding == "freezing" ? s.at_coldest_liquid
                  : e.binding == "eft_min" ? (last ? s.yearly_eft.back().at_min : s.at_eft_min)
                                           : (last ? s.yearly_eft.back().at_max : s.at_eft_max);
  e.coldest_liquid = s.at_coldest_liquid;
  e.pressure_drop_kpa = e.design_hour.circuit.pressure_drop_pa / 1000.0;
  e.reynolds = e.design_hour.circuit.reynolds;
  e.pump_power_w = e.design_hour.circuit.pump_power_w;
  e.mean_pressure_drop_kpa = s.design_hydraulics.pressure_drop_pa / 1000.0;
  e.mean_reynolds = s.design_hydraulics.reynolds;
  e.mean_pump_power_w = s.design_hydraulics.pump_power_w;
  e.laminar_share = s.laminar_share();
  e.steps_not_converged = s.steps_not_converged;
  if (s.heat_pump) {
    e.peak_heating_kw = s.peak_heating_demand_w / 1000.0;
    e.peak_cooling_kw = s.peak_cooling_demand_w / 1000.0;
  } else {
    e.peak_heating_kw = s.peak_load_extracted_w / 1000.0;
    e.peak_cooling_kw = s.peak_load_rejected_w / 1000.0;
  }
  return e;
}

nlohmann::ordered_json Evaluation::to_json() const {
  return {{"round", round},
          {"x", design.x},
          {"circuit_count", design.circuit_count},
          {"circuit_length_m", design.circuit_length_m},
          {"coil_length_m", design.coil_length_m()},
          {"pond_length_m", design.pond_length_m},
          {"pond_width_m", design.pond_width_m},
          {"pond_area_m2", design.pond_area_m2()},
          {"feasible", feasible},
          {"margin_k", margin_k},
          {"eft_min_c", eft_min_c},
          {"eft_min_time_h", eft_min_time_h},
          {"eft_max_c", eft_max_c},
          {"eft_max_time_h", eft_max_time_h},
          {"binding", binding},
          {"binding_time_h", binding_time_h},
          {"hours_outside_h", hours_outside},
          {"circuit_pressure_drop_kpa", pressure_drop_kpa},
          {"circuit_reynolds_number", reynolds},
          {"pump_power_w", pump_power_w},
          {"design_hour", design_hour.to_json()},
          {"coldest_liquid", coldest_liquid.to_json()},
          {"mean_liquid", {{"circuit_pressure_drop_kpa", mean_pressure_drop_kpa},
                           {"circuit_reynolds_number", mean_reynolds},
                           {"pump_power_w", mean_pump_power_w}}},
          {"laminar_share_of_extraction", laminar_share},
          {"steps_not_converged", steps_not_converged},
          {"peak_heating_kw", peak_heating_kw},
          {"peak_cooling_kw", peak_cooling_kw},
          {"eft_min_trend_k_per_year", eft_min_trend_k_per_year},
          {"eft_max_trend_k_per_year", eft_max_trend_k_per_year},
          {"freezing_margin_k", std::isfinite(freezing_margin_k) ? nlohmann::ordered_json(freezing_margin_k)
                                                                 : nlohmann::ordered_json(nullptr)}};
}

// ------------------------------------------------------------------ search

// The published design relation of pond coils in winter: the pipe per kW of
// heat taken from the pond, L = 51 dt^-0.72 m/kW, dt the approach (pond
// temperature less the mean liquid temperature, K, > 0), for 33 mm
// polyethylene pipe in a large coil (Low-Temperature Energy Systems with
// Applications of Renewable Energy, Academic Press, ch. 2, eq. 2.2 and Table
// 2.4); the figures quoted with it are for approaches of 2 to 5 K (31 to
// 16 m/kW), beyond which it is an extrapolation.
double published_pipe_m_per_kw(double approach_k) { return 51.0 * std::pow(approach_k, -0.72); }

const std::vector<RuleOfThumb>& rules_of_thumb() {
  static const std::vector<RuleOfThumb> rules{
      {"pipe_m_per_kw", 16.0, 31.0,
       "a published design relation for polyethylene coils in open ponds, L = 51 dt^-0.72 m of "
       "33 mm pipe per kW for a large coil in winter, at approaches dt (pond less mean liquid) of "
       "5 to 2 K (Low-Temperature Energy Systems with Applications of Renewable Energy, Academic "
       "Press, ch. 2, eq. 2.2 and Table 2.4)"},
      {"pond_m2_per_kw", 96.0, 192.0,
       "an installer's pond loop guideline, at least half an acre (2023 m2) of pond surface for a "
       "residential installation of 3 to 6 tons (10.6 to 21.1 kW) (GeoAnalyst, \"Pond Loop "
       "Guidelines\", geoanalyst.net)"},
  };
  return rules;
}

std::string pond_fragment(Variable v, const Design& design, bool with_pond, bool with_coil, int warmup_years,
                          bool heat_carrier) {
  // The warm-up the answer was judged after: without it a plain run judges
  // the cold-start year, which the search did not.
  std::string t = warmup_years > 0 ? fmt::format("[simulation]\nwarmup_years = {}\n\n", warmup_years) : "";
  const std::string pond =
      fmt::format("pond_length = {}\npond_width = {}\n", design.pond_length_m, design.pond_width_m);
  if (v == Variable::coil_length) {
    t += fmt::format("[pond]\n{}circuit_count = {}\ncircuit_length = {}\n", with_pond ? pond : "",
                     design.circuit_count, design.circuit_length_m);
    if (with_coil) {
      t += fmt::format("pipe_outer_diameter = {}\npipe_wall_thickness = {}\n", design.pipe_outer_diameter_m,
                       design.pipe_wall_thickness_m);
      // Water has no concentration key: a description refuses one.
      if (heat_carrier) t += fmt::format("concentration = {}\n", design.concentration);
    }
    return t;
  }
  return t + "[pond]\n" + pond;
}

Description with_pond_area(const Description& d, double area_m2) {
  Description c = d;
  auto& p = c.pond.parameters;
  const double ratio = p[POND_LENGTH] / p[POND_WIDTH];
  p[POND_LENGTH] = std::sqrt(area_m2 * ratio);
  p[POND_WIDTH] = std::sqrt(area_m2 / ratio);
  if (c.size) c.size->pond_areas_m2.clear();
  return c;
}

nlohmann::ordered_json FrontierPoint::to_json() const {
  return {{"pond_area_m2", pond_area_m2},
          {"feasible", feasible},
          {"pond_length_m", answer.design.pond_length_m},
          {"pond_width_m", answer.design.pond_width_m},
          {"circuit_count", answer.design.circuit_count},
          {"circuit_length_m", answer.design.circuit_length_m},
          {"coil_length_m", answer.design.coil_length_m()},
          {"eft_min_c", answer.eft_min_c},
          {"eft_max_c", answer.eft_max_c},
          {"margin_k", answer.margin_k},
          {"binding", answer.binding},
          {"bracket_width", bracket_width},
          {"bracket_closed", bracket_closed},
          {"designs", designs},
          {"confirmed", confirmed},
          {"confirmed_eft_min_c", confirmed_eft_min_c},
          {"verdict", verdict}};
}

std::vector<std::string> deck_parameter_lines(const Description& d, const Design& design) {
  const std::vector<double> p = sim::unit_parameters(with_design(d, design));
  std::vector<std::string> lines;
  if (d.size && d.size->warmup_years > 0)
    lines.push_back(fmt::format("* judged after {0} warm-up year{1}: simulate {0} year{1} more before the year "
                                "judged (STOP {2} h beyond the judged year's start) and judge the last",
                                d.size->warmup_years, d.size->warmup_years == 1 ? "" : "s",
                                d.size->warmup_years * YEAR_H));
  lines.push_back(fmt::format("PARAMETERS {}", p.size()));
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto& q = sim::parameter_quantity(static_cast<int>(i) + 1);
    lines.push_back(fmt::format("{:<18} ! {:<2} {}{}", fmt::format("{}", p[i]), i + 1, q.name,
                                q.unit == "-" ? std::string() : fmt::format(", {}", q.unit)));
  }
  return lines;
}

// Which hydraulic limit a design breaks at its design hour (its binding
// step), or "": the Reynolds number below min_reynolds, the circuit's
// pressure drop above max_pressure_drop_kpa.
std::string design_hour_problem(const Evaluation& e, const SizeSettings& s) {
  const sim::HourHydraulics& h = e.design_hour;
  if (h.flow_kg_h <= 0.0) return {};
  if (s.min_reynolds > 0.0 && h.circuit.reynolds < s.min_reynolds)
    return fmt::format("runs {} at its design hour (hour {}, the liquid at {:.2f} degC): Re {:.0f}, below "
                       "min_reynolds = {:g}",
                       sim::flow_regime(h.circuit.reynolds), h.time_h, h.liquid_c, h.circuit.reynolds,
                       s.min_reynolds);
  if (s.max_pressure_drop_kpa > 0.0 && h.circuit.pressure_drop_pa > s.max_pressure_drop_kpa * 1000.0)
    return fmt::format("loses {:.1f} kPa a circuit at its design hour (hour {}, the liquid at {:.2f} degC), "
                       "above max_pressure_drop_kpa = {:g}",
                       h.circuit.pressure_drop_pa / 1000.0, h.time_h, h.liquid_c, s.max_pressure_drop_kpa);
  return {};
}

// The designs of one round of the search, strictly inside the bracket (the
// largest failing design lo, the smallest feasible one hi): `count` designs
// round the estimate of the margin's zero, `spacing` apart relative to it
// (whole circuits: the designs nearest to it), or evenly spread where the
// estimate falls outside the bracket or designs coincide.
std::vector<Design> round_designs(const DesignSpace& space, const Evaluation& lo, const Evaluation& hi,
                                  const std::vector<Evaluation>& candidates, int count, double spacing,
                                  bool discrete) {
  // The zero of the margin, from the line in 1/x through the two designs
  // nearest to it (a secant step), or failing that through the bracket's
  // ends (regula falsi).
  auto zero_between = [](const Evaluation& a, const Evaluation& b) {
    const double u_a = 1.0 / a.design.x, u_b = 1.0 / b.design.x;
    const double t = -a.margin_k / (b.margin_k - a.margin_k);
    return 1.0 / (u_a + t * (u_b - u_a));
  };
  std::vector<const Evaluation*> nearest;
  for (const Evaluation& e : candidates) nearest.push_back(&e);
  std::sort(nearest.begin(), nearest.end(), [](const Evaluation* a, const Evaluation* b) {
    return std::abs(a->margin_k) < std::abs(b->margin_k);
  });
  double x_star = std::numeric_limits<double>::quiet_NaN();
  if (nearest.size() >= 2 && nearest[0]->design.x != nearest[1]->design.x &&
      nearest[0]->margin_k != nearest[1]->margin_k)
    x_star = zero_between(*nearest[0], *nearest[1]);
  if (!(x_star > lo.design.x && x_star < hi.design.x)) x_star = zero_between(lo, hi);
  if (!(x_star > lo.design.x && x_star < hi.design.x)) x_star = 0.5 * (lo.design.x + hi.design.x);
  const std::optional<Design> next_up = space.at_or_above(lo.design.x * (1.0 + 1e-6));
  std::vector<Design> designs;
  auto add = [&](double x) {
    const std::optional<Design> g = space.at_or_above(x);
    if (!g || g->x <= lo.design.x * (1.0 + X_SLACK) || g->x >= hi.design.x * (1.0 - X_SLACK))
      return;
    for (const Design& other : designs)
      if (std::abs(other.x - g->x) <= X_SLACK * g->x) return;
    designs.push_back(*g);
  };
  if (discrete) {
    // Whole circuits: the design at or above the estimate, then its
    // neighbours below and above in turn.
    std::vector<double> between;
    for (const auto& g : space.segments)
      if (g.from > lo.design.x * (1.0 + X_SLACK) && g.from < hi.design.x * (1.0 - X_SLACK))
        between.push_back(g.from);
    std::sort(between.begin(), between.end());
    const auto first = std::lower_bound(between.begin(), between.end(), x_star);
    std::ptrdiff_t k = first - between.begin();
    if (k == static_cast<std::ptrdiff_t>(between.size())) --k;
    for (std::ptrdiff_t step = 0; static_cast<int>(designs.size()) < count &&
                                  step < static_cast<std::ptrdiff_t>(2 * between.size());
         ++step) {
      const std::ptrdiff_t i = k + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
      if (i >= 0 && i < static_cast<std::ptrdiff_t>(between.size()))
        add(between[static_cast<std::size_t>(i)]);
    }
  } else if (count == 1) {
    add(x_star);
  } else {
    for (int i = 0; i < count; ++i)
      add(x_star * (1.0 + spacing * (i - 0.5 * (count - 1))));
  }
  // Estimates outside the bracket, or designs that coincide: even steps.
  for (int i = 1; static_cast<int>(designs.size()) < count && i <= count + 1; ++i)
    add(lo.design.x + (hi.design.x - lo.design.x) * i / (count + 1));
  if (designs.empty() && next_up) add(next_up->x);
  return designs;
}

SizingResult size_design(const Description& d, const Evaluator& evaluate, int jobs) {
  const auto started = std::chrono::steady_clock::now();
  const SizeSettings& s = size_of(d);
  if (d.loop.kind == sim::LoopKind::given_inlet)
    throw SizingError(fmt::format("{}sizing needs a load on the loop (load_w, demand_w or "
                                  "[loop.building]): with a given inlet temperature the coil's "
                                  "size does not change the heat pump's EFT",
                                  sim::where(s.at)));
  SizingResult result;
  result.jobs = std::max(1, jobs);
  result.design_flow_kg_h = design_flow_of(d);
  const DesignSpace space = design_space(d, result.design_flow_kg_h);
  result.variable = space.variable;
  const int years_per_run = std::max(1, s.years) + s.warmup_years;  // simulated years per design
  const int budget = std::max(2, s.max_year_runs / years_per_run);

  auto finish = [&]() {
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.year_runs = static_cast<int>(result.candidates.size()) * years_per_run;
    result.run_hours = with_design(d, space.base).simulation.stop_h - d.simulation.start_h;
    result.warmup_years = s.warmup_years;
    result.tolerance = s.tolerance;
    if (result.feasible) result.bracket_high = result.answer.design.x;
    const Evaluation& a = result.answer;
    result.peak_demand_kw = std::max(a.peak_heating_kw, a.peak_cooling_kw);
    return result;
  };

  if (space.empty()) {
    result.feasible = false;
    result.verdict = fmt::format("No design within the bounds meets the limits: {}.",
                                 space.unbuildable);
    return finish();
  }

  auto run = [&](const std::vector<Design>& designs, int round) {
    std::vector<Evaluation> out = evaluate(designs);
    for (Evaluation& e : out) {
      e.round = round;
      result.candidates.push_back(e);
      result.candidates.back().run.reset();  // kept by the bracket's upper end alone
    }
    return out;
  };

  // Round 0: the bounds.
  const Design small = space.smallest();
  const Design large = space.largest();
  std::vector<Design> bounds{large};
  if (small.x < large.x) bounds.insert(bounds.begin(), small);
  const std::vector<Evaluation> ends = run(bounds, 0);
  const Evaluation& hi_end = ends.back();
  if (!hi_end.feasible && hi_end.binding == "freezing")
    throw SizingError(fmt::format("{}even the largest design within the bounds, {}: {}", sim::where(s.at),
                                  describe_design(space.variable, hi_end.design), hi_end.freezing_error));
  if (!hi_end.feasible) {
    result.feasible = false;
    result.answer = hi_end;
    const bool low_side = hi_end.binding == "eft_min";
    result.verdict = fmt::format(
        "No design within the bounds meets the limits: at the largest, {}, the EFT {} to {:.2f} "
        "degC at hour {} of the run, {:.2f} K {} {} = {} degC; the {} EFT limit binds.",
        describe_design(space.variable, hi_end.design), low_side ? "falls" : "rises",
        low_side ? hi_end.eft_min_c : hi_end.eft_max_c, hi_end.binding_time_h, -hi_end.margin_k,
        low_side ? "below" : "above", low_side ? "eft_min_c" : "eft_max_c",
        low_side ? s.eft_min_c : s.eft_max_c, low_side ? "lower" : "upper");
    result.bracket_low = hi_end.design.x;
    return finish();
  }
  Evaluation lo, hi = hi_end;
  bool have_lo = false;
  if (ends.size() == 2) {
    if (ends.front().feasible) {
      hi = ends.front();
    } else {
      lo = ends.front();
      have_lo = true;
    }
  }

  const bool discrete = std::all_of(space.segments.begin(), space.segments.end(),
                                    [](const DesignSpace::Segment& g) { return g.from == g.to; });
  // Relative spacing of a round's designs round the estimate: wide in the
  // first round (the estimate from the far bounds is rough), then the
  // tolerance (the secant step from nearby designs is close).
  double spacing = 0.04;
  for (int round = 1; have_lo && static_cast<int>(result.candidates.size()) < budget; ++round) {
    if (hi.design.x - lo.design.x <= s.tolerance * hi.design.x) break;
    // The designs strictly between the bracket's ends.
    const std::optional<Design> next_up = space.at_or_above(lo.design.x * (1.0 + 1e-6));
    if (!next_up || next_up->x >= hi.design.x * (1.0 - X_SLACK)) break;

    // As many designs a round as ROUND_DESIGNS, whatever the threads (the
    // same designs, so the same answer, on any machine), within the budget.
    const int left = budget - static_cast<int>(result.candidates.size());
    const int count = std::min(ROUND_DESIGNS, left);
    const std::vector<Design> designs =
        round_designs(space, lo, hi, result.candidates, count, spacing, discrete);
    if (designs.empty()) break;
    spacing = s.tolerance;

    for (const Evaluation& e : run(designs, round)) {
      if (e.feasible && e.design.x < hi.design.x) hi = e;
    }
    // The largest failing design below the smallest feasible one.
    for (const Evaluation& e : result.candidates)
      if (!e.feasible && e.design.x < hi.design.x && e.design.x > lo.design.x) lo = e;
  }

  result.feasible = true;
  result.answer = hi;
  result.bracket_low = have_lo ? lo.design.x : 0.0;
  if (const std::string problem = design_hour_problem(hi, s); !problem.empty()) {
    // The EFT holds, but the coil is not one to build: the hydraulic limits
    // judged at the hour that sizes it.
    result.feasible = false;
    result.verdict = fmt::format("No design within the bounds meets the limits: the shortest that keeps the "
                                 "EFT within them, {}, {}.",
                                 describe_design(space.variable, hi.design), problem);
    result.bracket_high = hi.design.x;
    return finish();
  }
  const std::string binds = hi.binding == "freezing" ? "the liquid's freezing point binds"
                            : hi.binding == "eft_min"  ? "the lower limit binds"
                                                       : "the upper limit binds";
  result.verdict = fmt::format(
      "The smallest design that meets the limits: {}. Its EFT stays from {:.2f} to {:.2f} degC "
      "(limits {} to {} degC); the margin is {:.3f} K at hour {} of the run, where {}.",
      describe_design(space.variable, hi.design), hi.eft_min_c, hi.eft_max_c, s.eft_min_c,
      s.eft_max_c, hi.margin_k, hi.binding_time_h, binds);
  if (hi.steps_not_converged > 0)
    result.verdict += fmt::format(
        " {} steps of its run did not converge within max_iterations = {}: their EFT is the last "
        "iteration's.",
        hi.steps_not_converged, d.simulation.max_iterations);
  const bool open = have_lo && hi.design.x - lo.design.x > s.tolerance * hi.design.x &&
                    space.at_or_above(lo.design.x * (1.0 + 1e-6)).value_or(hi.design).x < hi.design.x;
  result.bracket_closed = !open;
  if (!have_lo)
    result.verdict += " It is the smallest design within the bounds: a smaller one may do too.";
  else if (open)
    result.verdict += fmt::format(
        " The search's budget ran out (max_year_runs = {} simulated years) before its bracket "
        "closed: the largest failing design, {}, is {:.1f} % below the answer, above the tolerance "
        "of {:g} %; raise max_year_runs for a closer answer.",
        s.max_year_runs, describe_design(space.variable, lo.design),
        100.0 * (hi.design.x - lo.design.x) / hi.design.x, 100.0 * s.tolerance);
  else
    result.verdict += fmt::format(" The largest failing design, {}, is {:.2f} % below it.",
                                  describe_design(space.variable, lo.design),
                                  100.0 * (hi.design.x - lo.design.x) / hi.design.x);
  return finish();
}

// ------------------------------------------------------------------ output

std::vector<std::string> laminar_remedies(const Evaluation& answer, const std::vector<Alternative>& alternatives) {
  std::vector<std::string> out;
  if (alternatives.empty() || answer.laminar_share < sim::LAMINAR_SHARE_WARNING) return out;
  const Design& d = answer.design;
  // One change: the arrangements that differ from the answer's in one
  // respect only, and there in the direction that raises Re.
  struct Change {
    const char* name;
    const char* none;
    std::function<bool(const Alternative&)> is;
  };
  const Change changes[] = {
      {"fewer circuits", "no fewer circuits of its pipe and liquid within the bounds",
       [&](const Alternative& a) {
         return a.circuit_count < d.circuit_count && a.pipe_outer_diameter_m == d.pipe_outer_diameter_m &&
                a.concentration == d.concentration;
       }},
      {"a lower concentration", "no lower concentration in [size] concentrations",
       [&](const Alternative& a) {
         return a.concentration < d.concentration && a.circuit_count == d.circuit_count &&
                a.pipe_outer_diameter_m == d.pipe_outer_diameter_m;
       }},
      {"a smaller pipe", "no smaller pipe in [size] pipes",
       [&](const Alternative& a) {
         return a.pipe_outer_diameter_m < d.pipe_outer_diameter_m && a.circuit_count == d.circuit_count &&
                a.concentration == d.concentration;
       }},
  };
  for (const Change& c : changes) {
    std::string effects;
    for (const Alternative& a : alternatives) {
      if (!c.is(a)) continue;
      const std::string arrangement = fmt::format("{} of {:g} mm at {:g} %", circuits(a.circuit_count),
                                                  a.pipe_outer_diameter_m * 1000.0, a.concentration);
      std::string effect;
      if (!a.simulated)
        effect = fmt::format("{}: not simulated ({})", arrangement, a.why_not);
      else
        effect = fmt::format("{}: Re {:.0f} at its design hour, {:.1f} m of pipe ({:+.0f} %), {}", arrangement,
                             a.answer.reynolds, a.answer.design.coil_length_m(),
                             100.0 * (a.answer.design.coil_length_m() / d.coil_length_m() - 1.0),
                             a.feasible && a.why_not.empty() ? "meets every limit" : a.why_not);
      effects += (effects.empty() ? "" : "; ") + effect;
    }
    out.push_back(fmt::format("{}: {}", c.name, effects.empty() ? std::string("not weighed (") + c.none + ")" : effects));
  }
  return out;
}

nlohmann::ordered_json SizingResult::to_json() const {
  using json = nlohmann::ordered_json;
  json j;
  j["feasible"] = feasible;
  j["variable"] = variable == Variable::coil_length ? "coil_length" : "pond_area";
  j["verdict"] = verdict;
  j["answer"] = answer.to_json();
  j["bracket"] = {{"failing_x", bracket_low},
                  {"answer_x", bracket_high},
                  {"width", bracket_high > 0.0 && bracket_low > 0.0
                                ? nlohmann::ordered_json((bracket_high - bracket_low) / bracket_high)
                                : nlohmann::ordered_json(nullptr)},
                  {"tolerance", tolerance},
                  {"closed", bracket_closed}};
  if (feasible) {
    j["pond_fragment"] = pond_fragment;
    j["deck_parameters"] = deck_parameters;
  }
  j["design_flow_kg_h"] = design_flow_kg_h;
  j["peak_demand_kw"] = peak_demand_kw;
  if (peak_demand_kw > 0.0) {
    j["pipe_m_per_kw"] = answer.design.coil_length_m() / peak_demand_kw;
    j["pond_m2_per_kw"] = answer.design.pond_area_m2() / peak_demand_kw;
  }
  json rules = json::array();
  for (const RuleOfThumb& r : rules_of_thumb())
    rules.push_back({{"figure", r.figure}, {"low", r.low}, {"high", r.high}, {"source", r.source}});
  j["rules_of_thumb"] = rules;
  j["year_runs"] = year_runs;
  j["run_h"] = run_hours;
  j["warmup_years"] = warmup_years;
  j["jobs"] = jobs;
  j["seconds"] = seconds;
  json all = json::array();
  for (const Evaluation& e : candidates) all.push_back(e.to_json());
  j["candidates"] = all;
  if (!alternatives.empty()) {
    json all_alternatives = json::array();
    for (const Alternative& a : alternatives) all_alternatives.push_back(a.to_json());
    j["alternatives"] = all_alternatives;
  }
  if (!laminar_remedies.empty()) j["laminar_remedies"] = laminar_remedies;
  if (!frontier.empty()) {
    json points = json::array();
    for (const FrontierPoint& p : frontier) points.push_back(p.to_json());
    j["frontier"] = points;
  }
  return j;
}

std::string SizingResult::to_text() const {
  std::string t = verdict + "\n";
  const Evaluation& a = answer;
  auto line = [&](std::string_view label, const std::string& value) {
    t += fmt::format("  {:<36}{}\n", label, value);
  };
  line("design", describe_design(variable, a.design));
  line("EFT (coil outlet)", fmt::format("min {:.2f} degC at hour {}, max {:.2f} degC at hour {}",
                                        a.eft_min_c, a.eft_min_time_h, a.eft_max_c,
                                        a.eft_max_time_h));
  if (a.eft_min_trend_k_per_year != 0.0 || a.eft_max_trend_k_per_year != 0.0)
    line("EFT trend over the counted years", fmt::format("lowest {:+.3f} K/year, highest {:+.3f} K/year",
                                                         a.eft_min_trend_k_per_year, a.eft_max_trend_k_per_year));
  line("one circuit at the design hour", a.design_hour.to_text());
  line("and at the coldest liquid", a.coldest_liquid.to_text());
  line("at the year's mean liquid", fmt::format("Re {:.0f}, {:.1f} kPa, pump {:.0f} W at the design flow",
                                                a.mean_reynolds, a.mean_pressure_drop_kpa, a.mean_pump_power_w));
  if (a.laminar_share > 0.0)
    line("laminar while extracting heat", fmt::format("{:.0f} % of the hours", 100.0 * a.laminar_share));
  for (const std::string& r : laminar_remedies) line("to make it turbulent, as weighed", r);
  if (variable == Variable::coil_length && a.design_hour.heat_w < 0.0 && a.design.coil_length_m() > 0.0) {
    // The coil's heat per metre at its design hour beside the published
    // relation's at the same approach (pond less mean liquid).
    const double w_per_m = -a.design_hour.heat_w / a.design.coil_length_m();
    const double approach_k = a.design_hour.pond_c - a.design_hour.liquid_c;
    line("heat per metre at the design hour",
         approach_k > 0.0
             ? fmt::format("{:.1f} W/m at an approach of {:.2f} K (pond less mean liquid); the published relation [1] "
                           "there: {:.1f} m/kW, {:.1f} W/m",
                           w_per_m, approach_k, published_pipe_m_per_kw(approach_k),
                           1000.0 / published_pipe_m_per_kw(approach_k))
             : fmt::format("{:.1f} W/m", w_per_m));
  }
  if (peak_demand_kw > 0.0) {
    const auto& rules = rules_of_thumb();
    line("per kW of peak demand",
         fmt::format("{:.1f} m of pipe (published: {:g} to {:g} [1]), {:.1f} m2 of pond (at least {:g} to "
                     "{:g} [2])",
                     a.design.coil_length_m() / peak_demand_kw, rules[0].low, rules[0].high,
                     a.design.pond_area_m2() / peak_demand_kw, rules[1].low, rules[1].high));
  }
  line("search", fmt::format("{} designs of {} h each after {} warm-up year{} ({:.3g} simulated years), "
                             "{} threads, {:.1f} s",
                             candidates.size(), run_hours, warmup_years, warmup_years == 1 ? "" : "s",
                             static_cast<double>(year_runs), jobs, seconds));
  if (feasible && bracket_low > 0.0)
    line("bracket", fmt::format("{:.6g} (fails) to {:.6g} (meets the limits): {:.2f} % of the answer, "
                                "tolerance {:g} %{}",
                                bracket_low, bracket_high, 100.0 * (bracket_high - bracket_low) / bracket_high,
                                100.0 * tolerance, bracket_closed ? "" : ": NOT closed, the budget ran out"));
  for (const Evaluation& e : candidates)
    t += fmt::format("    round {}: {:<44} EFT {:7.2f} .. {:6.2f} degC  margin {:+.3f} K  {}\n",
                     e.round, describe_design(variable, e.design), e.eft_min_c, e.eft_max_c,
                     e.margin_k,
                     e.feasible ? std::string("meets the limits")
                                : e.binding == "freezing"
                                      ? fmt::format("fails (the liquid {:.2f} K below its freezing point)",
                                                    -e.freezing_margin_k)
                                      : fmt::format("fails ({:.6g} h outside)", e.hours_outside));
  if (feasible) {
    t += "  the answer as [pond] keys of a description:\n";
    for (std::size_t from = 0, end; from < pond_fragment.size(); from = end + 1) {
      end = pond_fragment.find('\n', from);
      if (end == std::string::npos) end = pond_fragment.size();
      t += "    " + pond_fragment.substr(from, end - from) + "\n";
    }
    t += "  and as the unit's parameters in a TRNSYS deck:\n";
    for (const std::string& l : deck_parameters) t += "    " + l + "\n";
  }
  if (peak_demand_kw > 0.0) {
    const auto& rules = rules_of_thumb();
    t += fmt::format("  [1] {}\n  [2] {}\n", rules[0].source, rules[1].source);
  }
  if (!alternatives.empty()) {
    t += "  the arrangements weighed (Re, pressure drop and pump power of one circuit at the design hour):\n";
    t += fmt::format("    {:>24}  {:>7}  {:>5}  {:>8}  {:>6}  {:>7}  {:>6}  {:>8}  {}\n", "coil", "pipe", "conc.",
                     "pipe, m", "Re", "kPa", "pump W", "EFT min", "");
    for (const Alternative& alt : alternatives) {
      const std::string pipe = fmt::format("{:g} mm", alt.pipe_outer_diameter_m * 1000.0);
      if (!alt.simulated) {
        t += fmt::format("    {:>24}  {:>7}  {:>5g}  {:>8}  {:>6}  {:>7}  {:>6}  {:>8}  not simulated: {}\n",
                         circuits(alt.circuit_count), pipe, alt.concentration, "-", "-", "-", "-",
                         "-", alt.why_not);
        continue;
      }
      const Evaluation& e = alt.answer;
      t += fmt::format("    {:>24}  {:>7}  {:>5g}  {:>8.1f}  {:>6.0f}  {:>7.1f}  {:>6.0f}  {:>8.2f}  {}\n",
                       fmt::format("{} of {:.1f} m", circuits(alt.circuit_count), e.design.circuit_length_m), pipe,
                       alt.concentration, e.design.coil_length_m(), e.reynolds, e.pressure_drop_kpa, e.pump_power_w,
                       e.eft_min_c, alt.feasible && alt.why_not.empty() ? std::string("the answer") : alt.why_not);
    }
  }
  if (!frontier.empty()) {
    t += "  the feasible frontier, the coil sized for each pond area (each answer confirmed by a run of its own):\n";
    t += fmt::format("    {:>10}  {:>24}  {:>9}  {:>16}  {:>8}  {}\n", "pond, m2", "coil", "pipe, m",
                     "EFT, degC", "bracket", "");
    for (const FrontierPoint& p : frontier) {
      if (!p.feasible) {
        t += fmt::format("    {:>10.0f}  {}\n", p.pond_area_m2, p.verdict);
        continue;
      }
      t += fmt::format("    {:>10.0f}  {:>24}  {:>9.1f}  {:>7.2f} .. {:>5.2f}  {:>7.2f}%  {}\n", p.pond_area_m2,
                       fmt::format("{} of {:.1f} m", circuits(p.answer.design.circuit_count),
                                   p.answer.design.circuit_length_m),
                       p.answer.design.coil_length_m(), p.answer.eft_min_c, p.answer.eft_max_c,
                       100.0 * p.bracket_width, p.confirmed ? "confirmed" : "NOT confirmed");
    }
  }
  return t;
}

// ------------------------------------------------------------ pondsim size

namespace {

// Two variables: the coil sized for each pond area of [size] pond_areas, one
// search after the other (each on `jobs` threads), then every answer run
// again on its own, `jobs` at once. The result is that of the smallest pond
// a coil within the bounds serves (its description in `answer_base`), with
// the frontier of every area.
SizingResult size_frontier(const Description& d, const SizeOptions& options, int jobs, Description& answer_base) {
  const SizeSettings& s = size_of(d);
  const auto started = std::chrono::steady_clock::now();
  std::vector<FrontierPoint> points;
  std::vector<Description> ponds;
  std::optional<SizingResult> first;
  int designs = 0, year_runs = 0;
  const auto shared = std::make_shared<SharedRuns>();
  for (double area : s.pond_areas_m2) {
    ponds.push_back(with_pond_area(d, area));
    const Description& pond = ponds.back();
    FrontierPoint p;
    p.pond_area_m2 = area;
    try {
      SizingResult r = size_design(pond, thread_evaluator(pond, jobs, options.library, options.check_stop, shared), jobs);
      p.feasible = r.feasible;
      p.answer = r.answer;
      p.answer.run.reset();
      p.bracket_width = r.bracket_low > 0.0 ? (r.bracket_high - r.bracket_low) / r.bracket_high : 0.0;
      p.bracket_closed = r.bracket_closed;
      p.designs = static_cast<int>(r.candidates.size());
      p.verdict = r.verdict;
      designs += p.designs;
      year_runs += r.year_runs;
      if (r.feasible && !first) {
        r.pond_fragment = pond_fragment(Variable::coil_length, r.answer.design, true, false, s.warmup_years);
        r.deck_parameters = deck_parameter_lines(pond, r.answer.design);
        first = r;
        answer_base = pond;
      }
    } catch (const SizingError& e) {
      p.verdict = e.what();  // e.g. a liquid that freezes even with the longest coil
    }
    points.push_back(p);
  }
  // Each answer by a run of its own, `jobs` at once.
  std::vector<std::size_t> feasible;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].feasible) feasible.push_back(i);
  for (std::size_t from = 0; from < feasible.size(); from += static_cast<std::size_t>(std::max(1, jobs))) {
    const std::size_t to = std::min(feasible.size(), from + static_cast<std::size_t>(std::max(1, jobs)));
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failed(to - from);
    for (std::size_t k = from; k < to; ++k) {
      workers.emplace_back([&, k] {
        try {
          FrontierPoint& p = points[feasible[k]];
          const Evaluation e =
              thread_evaluator(ponds[feasible[k]], 1, options.library, options.check_stop)({p.answer.design})[0];
          p.confirmed = e.feasible;
          p.confirmed_eft_min_c = e.eft_min_c;
        } catch (...) {
          failed[k - from] = std::current_exception();
        }
      });
    }
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& f : failed)
      if (f) std::rethrow_exception(f);
  }
  SizingResult result;
  if (first) {
    result = *first;
  } else {
    result.variable = Variable::coil_length;
    result.feasible = false;
  }
  const int served = static_cast<int>(feasible.size());
  result.verdict = fmt::format("The coil sized for {} pond areas from {:g} to {:g} m2: {} of them served by a "
                               "coil within the bounds (the frontier below).{}{}",
                               points.size(), s.pond_areas_m2.front(), s.pond_areas_m2.back(), served,
                               first ? fmt::format(" The smallest pond served, {:g} m2: ", points[feasible[0]].pond_area_m2)
                                     : std::string(" No pond area is served within the bounds."),
                               first ? first->verdict : std::string());
  result.frontier = std::move(points);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.year_runs = year_runs;
  result.jobs = std::max(1, jobs);
  (void)designs;
  return result;
}

// The description of one arrangement: its circuit count, pipe and liquid in
// [pond], the circuit length the one variable (at most `longest_m` a
// circuit when > 0).
Description arranged(const Description& d, const Alternative& a, double longest_m = 0.0) {
  Description c = d;
  auto& p = c.pond.parameters;
  p[CIRCUIT_COUNT] = a.circuit_count;
  p[PIPE_OUTER_DIAMETER] = a.pipe_outer_diameter_m;
  p[PIPE_WALL_THICKNESS] = a.pipe_wall_thickness_m;
  p[CONCENTRATION] = a.concentration;
  c.size->circuit_count.reset();
  c.size->pipe_outer_diameters_m.clear();
  c.size->concentrations.clear();
  if (longest_m > 0.0) c.size->circuit_length_m->max = std::min(c.size->circuit_length_m->max, longest_m);
  return c;
}

bool circuit_search(const SizeSettings& s) {
  const bool counts = s.circuit_count && s.circuit_count->max > s.circuit_count->min;
  const bool lengths = s.circuit_length_m && s.circuit_length_m->max > s.circuit_length_m->min;
  return lengths && (counts || !s.pipe_outer_diameters_m.empty() || !s.concentrations.empty()) &&
         s.pond_areas_m2.empty();
}

// The circuit search: each arrangement sized for its circuit length on its
// own, one after the other in the order of `arrangements`, each on `jobs`
// threads. An arrangement is searched only below the least pipe found so far
// (its longest circuit capped there): one that fails at that length needs
// more pipe, whatever its answer would be; on a tie the arrangement weighed
// first is kept. The result is that of the arrangement of least pipe that
// meets every limit (its description in `answer_base`).
SizingResult size_arrangements(const Description& d, const SizeOptions& options, int jobs,
                               Description& answer_base) {
  const auto started = std::chrono::steady_clock::now();
  const double flow = design_flow_of(d);
  std::vector<Alternative> alternatives = arrangements(d, flow);
  std::optional<SizingResult> best;
  std::optional<std::size_t> best_index;
  int year_runs = 0;
  const SizeSettings& s = *d.size;
  const auto shared = std::make_shared<SharedRuns>();
  // Whether arrangement k is searched below `least_m`, the least pipe found
  // (0: none yet): not ruled out, and its shortest coil not longer.
  auto searched_below = [&](std::size_t k, double least_m) {
    const Alternative& a = alternatives[k];
    return a.why_not.empty() && !(least_m > 0.0 && a.circuit_count * s.circuit_length_m->min > least_m * (1.0 + X_SLACK));
  };
  // The probes: an arrangement's longest design below the least pipe found.
  // A probe depends on the arrangement and that length alone, so the probes
  // of the next arrangements are run together, one a thread, with the least
  // pipe as it stands; one that a new answer makes stale is run again. The
  // answer and its path are those of the probes one after the other.
  std::map<std::size_t, std::pair<double, Evaluation>> probes;
  auto probe = [&](std::size_t i, double least_m) -> std::optional<Evaluation> {
    const auto known = probes.find(i);
    if (known != probes.end() && known->second.first == least_m) return known->second.second;
    std::vector<std::size_t> batch;
    std::vector<Description> descriptions;
    std::vector<Design> designs;
    for (std::size_t k = i; k < alternatives.size() && static_cast<int>(batch.size()) < std::max(1, jobs); ++k) {
      if (!searched_below(k, least_m)) continue;
      Description c = arranged(d, alternatives[k], least_m / alternatives[k].circuit_count);
      const DesignSpace space = design_space(c, flow);
      if (space.empty()) {
        if (k == i) return std::nullopt;
        continue;
      }
      batch.push_back(k);
      designs.push_back(space.largest());
      descriptions.push_back(std::move(c));
    }
    std::vector<Evaluation> out(batch.size());
    std::vector<std::exception_ptr> failed(batch.size());
    std::vector<std::thread> workers;
    for (std::size_t b = 0; b < batch.size(); ++b)
      workers.emplace_back([&, b] {
        try {
          out[b] = thread_evaluator(descriptions[b], 1, options.library, options.check_stop, shared)({designs[b]})[0];
        } catch (...) {
          failed[b] = std::current_exception();
        }
      });
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& f : failed)
      if (f) std::rethrow_exception(f);
    for (std::size_t b = 0; b < batch.size(); ++b) probes[batch[b]] = {least_m, out[b]};
    return probes.at(i).second;
  };
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    Alternative& a = alternatives[i];
    if (!a.why_not.empty()) continue;  // ruled out before any run
    const double least_m = best ? best->answer.design.coil_length_m() : 0.0;
    const double longest_m = best ? least_m / a.circuit_count : 0.0;
    if (!searched_below(i, least_m)) {
      a.why_not = fmt::format("its shortest coil ({} of {:g} m) has more pipe than {:.1f} m, the least "
                              "found",
                              circuits(a.circuit_count), s.circuit_length_m->min, least_m);
      continue;
    }
    const Description c = arranged(d, a, longest_m);
    const Evaluator evaluate = thread_evaluator(c, jobs, options.library, options.check_stop, shared);
    if (best) {
      // Below the least pipe found: its longest design there first, alone; if
      // that fails, no design of this arrangement beats the answer.
      if (const std::optional<Evaluation> probed = probe(i, least_m)) {
        const Evaluation& e = *probed;
        year_runs += std::max(1, s.years) + s.warmup_years;
        if (!e.feasible) {
          a.simulated = true;
          a.designs = 1;
          a.answer = e;
          a.answer.run.reset();
          a.why_not = e.design.coil_length_m() < least_m * (1.0 - 1e-3)
                          ? fmt::format("at its longest within the pump limit, {:.1f} m, the {} misses its limit by "
                                        "{:.2f} K",
                                        e.design.coil_length_m(),
                                        e.binding == "freezing" ? "liquid's freezing point" : "EFT", -e.margin_k)
                          : fmt::format("needs more pipe than {:.1f} m, the least found: at {:.1f} m its EFT margin "
                                        "is {:+.3f} K",
                                        least_m, e.design.coil_length_m(), e.margin_k);
          continue;
        }
      }
    }
    SizingResult r;
    try {
      r = size_design(c, evaluate, jobs);
    } catch (const SizingError& e) {
      a.simulated = true;
      a.why_not = e.what();  // its liquid freezes even in its largest design
      continue;
    }
    a.simulated = !r.candidates.empty();
    a.designs = static_cast<int>(r.candidates.size());
    year_runs += r.year_runs;
    a.answer = r.answer;
    a.answer.run.reset();  // the best arrangement's result keeps its answer's run
    a.feasible = r.feasible;
    if (!r.feasible) {
      const Evaluation& e = r.answer;
      if (r.candidates.empty())
        a.why_not = r.verdict;
      else if (e.feasible)  // the EFT holds, a hydraulic limit at the design hour does not
        a.why_not = fmt::format("at {:.1f} m, the least pipe for its EFT, it {}", e.design.coil_length_m(),
                                design_hour_problem(e, s));
      else
        a.why_not = fmt::format("at its longest{}, {:.1f} m, the {} misses its limit by {:.2f} K",
                                e.design.circuit_length_m < s.circuit_length_m->max * (1.0 - X_SLACK)
                                    ? " within the pump limit"
                                    : "",
                                e.design.coil_length_m(),
                                e.binding == "freezing" ? "liquid's freezing point" : "EFT", -e.margin_k);
      continue;
    }
    if (!best || r.answer.design.coil_length_m() < least_m) {
      best = std::move(r);
      best_index = i;
      answer_base = c;
      answer_base.size->circuit_length_m->max = d.size->circuit_length_m->max;
    }
  }
  // Feasible arrangements beaten by a later one.
  for (std::size_t i = 0; i < alternatives.size(); ++i)
    if (alternatives[i].feasible && i != best_index)
      alternatives[i].why_not = fmt::format("meets the limits with more pipe ({:.1f} m) than the answer",
                                            alternatives[i].answer.design.coil_length_m());
  SizingResult result;
  const std::size_t simulated = static_cast<std::size_t>(
      std::count_if(alternatives.begin(), alternatives.end(), [](const Alternative& a) { return a.simulated; }));
  if (best) {
    result = std::move(*best);
    result.verdict = fmt::format("Of {} arrangements of the coil weighed ({} simulated), the least pipe that meets "
                                 "every limit: {}",
                                 alternatives.size(), simulated, result.verdict);
  } else {
    result.variable = Variable::coil_length;
    result.feasible = false;
    for (const Alternative& a : alternatives)
      if (a.simulated) {
        result.answer = a.answer;
        break;
      }
    result.verdict = fmt::format("No arrangement of the coil within the bounds meets every limit ({} weighed, {} "
                                 "simulated; the alternatives say why each fails).",
                                 alternatives.size(), simulated);
  }
  result.alternatives = std::move(alternatives);
  result.year_runs = year_runs;
  result.jobs = std::max(1, jobs);
  result.design_flow_kg_h = flow;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace

std::vector<Alternative> arrangements(const Description& d, double design_flow_kg_h) {
  const SizeSettings& s = size_of(d);
  std::vector<Alternative> out;
  if (!circuit_search(s)) return out;
  const auto& p = d.pond.parameters;
  if (!s.concentrations.empty() && d.pond.liquid == sim::Liquid::water)
    throw SizingError(fmt::format("{}concentrations weighs the heat-carrier liquid's concentration, but the coil "
                                  "carries water: give fluid = \"heat_carrier\" in [pond]",
                                  sim::where(s.concentrations_at)));
  std::vector<std::pair<double, double>> pipes;
  for (double od : s.pipe_outer_diameters_m) {
    const auto pe = pe_pipe_of_mm(od * 1000.0);
    pipes.emplace_back(od, pe->wall_thickness_m);
  }
  if (pipes.empty()) pipes.emplace_back(p[PIPE_OUTER_DIAMETER], p[PIPE_WALL_THICKNESS]);
  std::vector<double> concentrations = s.concentrations;
  if (concentrations.empty()) concentrations.push_back(p[CONCENTRATION]);
  const int n_min = s.circuit_count ? static_cast<int>(std::lround(s.circuit_count->min))
                                    : static_cast<int>(std::lround(p[CIRCUIT_COUNT]));
  const int n_max = s.circuit_count ? static_cast<int>(std::lround(s.circuit_count->max)) : n_min;
  // (rank, arrangement): 2 + Re / 1e7 for one whose circuits may reach the
  // longest of the bounds, 1 + Re / 1e7 for one the pump limit holds
  // shorter, 0 for one ruled out.
  std::vector<std::pair<double, Alternative>> ranked;
  for (int n = n_min; n <= n_max; ++n)
    for (const auto& [od, wall] : pipes)
      for (double c : concentrations) {
        Alternative a;
        a.circuit_count = n;
        a.pipe_outer_diameter_m = od;
        a.pipe_wall_thickness_m = wall;
        a.concentration = c;
        const Description one = arranged(d, a);
        const DesignSpace space = design_space(one, design_flow_kg_h);
        a.why_not = space.unbuildable;
        const double re = design_hydraulics(one, design_flow_kg_h, n, s.circuit_length_m->min).reynolds;
        const bool full_length =
            !space.empty() && space.segments.front().to >= n * s.circuit_length_m->max * (1.0 - X_SLACK);
        ranked.emplace_back(space.empty() ? 0.0 : (full_length ? 2.0 : 1.0) + re / 1e7, a);
      }
  // The buildable first; first among them those whose circuits may be as
  // long as the bounds allow (one the pump limit holds short is the likelier
  // to fall short of the EFT: searched after an answer, it costs one probe),
  // the most turbulent first (the best film inside the pipe, the likeliest
  // least pipe); stable, so ties keep the order of circuits, pipes and
  // concentrations given.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  for (auto& [re, a] : ranked) out.push_back(std::move(a));
  return out;
}

nlohmann::ordered_json Alternative::to_json() const {
  return {{"circuit_count", circuit_count},
          {"pipe_outer_diameter_m", pipe_outer_diameter_m},
          {"pipe_wall_thickness_m", pipe_wall_thickness_m},
          {"concentration", concentration},
          {"simulated", simulated},
          {"feasible", feasible},
          {"why_not", why_not},
          {"designs", designs},
          {"answer", simulated ? answer.to_json() : nlohmann::ordered_json(nullptr)}};
}

SizeOutcome run_sizing(const Description& d, const SizeOptions& options) {
  const SizeSettings& s = size_of(d);
  // Every file this writes, checked and its folder made before the search:
  // the answer's run, its report and the sizing JSON are written as one set.
  sim::check_output_paths(d);
  std::vector<std::filesystem::path> written;
  for (const sim::OutputPath& o : sim::output_paths(d)) written.push_back(o.path);
  sim::OutputFolders folders(written);
  const int jobs = options.jobs > 0 ? options.jobs : s.jobs > 0 ? s.jobs : local_cores();
  SizeOutcome outcome;
  Description answer_base = d;  // the description the answer's run changes
  if (circuit_search(s)) {
    outcome.result = size_arrangements(d, options, jobs, answer_base);
    if (outcome.result.feasible) {
      const bool with_coil = !s.pipe_outer_diameters_m.empty() || !s.concentrations.empty();
      outcome.result.pond_fragment = pond_fragment(outcome.result.variable, outcome.result.answer.design, false,
                                                   with_coil, s.warmup_years,
                                                   d.pond.liquid == sim::Liquid::heat_carrier);
      outcome.result.deck_parameters = deck_parameter_lines(answer_base, outcome.result.answer.design);
    }
    outcome.result.laminar_remedies = laminar_remedies(outcome.result.answer, outcome.result.alternatives);
  } else if (s.pond_areas_m2.empty()) {
    outcome.result = size_design(
        d, thread_evaluator(d, jobs, options.library, options.check_stop, std::make_shared<SharedRuns>()), jobs);
    if (outcome.result.feasible) {
      outcome.result.pond_fragment =
          pond_fragment(outcome.result.variable, outcome.result.answer.design, false, false, s.warmup_years);
      outcome.result.deck_parameters = deck_parameter_lines(d, outcome.result.answer.design);
    }
  } else {
    outcome.result = size_frontier(d, options, jobs, answer_base);
  }
  nlohmann::ordered_json json = outcome.result.to_json();
  json["limits"] = {{"eft_min_c", s.eft_min_c},
                    {"eft_max_c", s.eft_max_c},
                    {"max_pressure_drop_kpa", s.max_pressure_drop_kpa},
                    {"min_reynolds", s.min_reynolds},
                    {"hydraulics_temperature_c", s.hydraulics_temperature_c},
                    {"years", s.years}};
  const std::filesystem::path& sizing_path = sim::output_path(d, sim::WrittenFile::sizing);
  if (outcome.result.feasible) {
    // The answer's run, with every output a run writes: its results confirm
    // (or not) every step within the limits. The sizing JSON, which takes
    // the confirmation from the run's summary, goes into place with them.
    const Description answer = with_design(answer_base, outcome.result.answer.design);
    // The same options as `pondsim run` gives a run: in mode 2 the reference
    // run without flow (the latent heat the coil took from the ice).
    sim::RunOptions run_options;
    run_options.write_report = options.write_report;
    run_options.sizing = json;
    run_options.open_unit = [&options](const Description& reference) {
      return sim::open_component(reference, options.library);
    };
    run_options.reference_beside = true;
    run_options.check_stop = options.check_stop;
    run_options.sizing_json = [&](const sim::Summary& c) {
      // Judged as the search judged: every counted year, or the last alone;
      // and a liquid that stays liquid.
      const bool last = s.last_year_only && c.yearly_eft.size() > 1;
      const double low = last ? c.yearly_eft.back().min_c : c.outlet_c.min;
      const double high = last ? c.yearly_eft.back().max_c : c.outlet_c.max;
      outcome.confirmed = low >= s.eft_min_c && high <= s.eft_max_c && c.freezing_margin_k() >= 0.0;
      json["confirmation"] = {{"confirmed", outcome.confirmed},
                              {"eft_min_c", c.outlet_c.min},
                              {"eft_max_c", c.outlet_c.max},
                              {"steps", c.steps},
                              {"steps_not_converged", c.steps_not_converged},
                              {"results", sim::output_path(answer, sim::WrittenFile::results).string()}};
      return json.dump(2) + "\n";
    };
    // The search's own run of the answer, written now; else (a design taken
    // from the shared runs, which keep no results) the answer run again.
    if (const auto& kept = outcome.result.answer.run) {
      outcome.confirmation = sim::write_run(answer, *kept, run_options);
    } else {
      auto unit = sim::open_component(answer, options.library);
      outcome.confirmation = sim::run_simulation(answer, *unit, run_options);
    }
  } else {
    support::write_file_atomically(sizing_path, json.dump(2) + "\n");
  }
  folders.keep();
  outcome.json = sizing_path;
  return outcome;
}

}  // namespace pond::sizing
