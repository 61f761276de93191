#include "simulator/plausibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "component/unit_mistakes.h"
#include "properties/constants.h"
#include "properties/fluid_properties.h"
#include "simulator/loop.h"

namespace pond::sim {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Inputs 1 to 9. The plausible ranges go beyond every value observed at the
// earth's surface: air from -89.2 degC (Vostok, 1983) to 56.7 degC (Death
// Valley, 1913); the humidity ratio of saturated air at 60 degC is about
// 0.15 kg/kg; a clear polar sky radiates like a body near -100 degC; wind
// gusts have reached 113 m/s (Barrow Island, 1996); irradiance on a
// horizontal surface stays below the solar constant, 1361 W/m2, and input 6
// is W/m2 divided by 3.6.
const std::array<InputLimits, type417::INPUTS.size()> LIMITS{{
    {1, ABSOLUTE_ZERO_C, INF, -90.0, 60.0, "air near the ground lies within -90 to 60 degC"},
    {2, 0.0, INF, 0.0, 0.15, "air holds at most some 0.15 kg of water per kg below 60 degC"},
    {3, ABSOLUTE_ZERO_C, INF, -120.0, 60.0, "a sky radiates like a body of -120 to 60 degC"},
    {4, 0.0, INF, 0.0, 115.0, "no wind near the ground has exceeded 113 m/s"},
    {5, -INF, INF, 0.0, 360.0, "a direction lies within 0 to 360 deg"},
    {6, 0.0, INF, 0.0, 1400.0 / 3.6, "irradiance on a horizontal surface stays below 1400 W/m2"},
    {7, -INF, INF, 0.0, 180.0, "an angle from the zenith lies within 0 to 180 deg"},
    {8, ABSOLUTE_ZERO_C, INF, -50.0, 100.0, "the liquid in the coil"},
    {9, 0.0, INF, 0.0, INF, "a mass flow"},
    {10, 0.0, INF, 0.0, 50.0, "the heaviest snowfalls bring some 10 to 20 mm of water an hour"},
}};

}  // namespace

const InputLimits& input_limits(int number) { return LIMITS.at(static_cast<std::size_t>(number - 1)); }

InputLimits liquid_limits(Liquid liquid) {
  InputLimits l = LIMITS[7];
  if (liquid == Liquid::water) {
    l.plausible_min = 0.0;
    l.plausible_max = 100.0;
    l.why = "water is liquid from 0 to 100 degC";
  } else {
    l.plausible_min = -50.0;
    l.plausible_max = 100.0;
    l.why = "an aqueous heat carrier is liquid from about -50 to 100 degC";
  }
  return l;
}

std::string input_text(int number, double value) {
  const auto& q = type417::INPUTS.at(static_cast<std::size_t>(number - 1));
  return fmt::format("input {} ({}) = {} {}", number, q.name, value, q.unit);
}

// ------------------------------------------------------------ the settings

const std::vector<SettingRange>& setting_ranges() {
  static const std::vector<SettingRange> ranges = {
      {2, "pond.initial_pond_temperature", -10.0, 60.0, "degC",
       "open water lies within about 0 to 40 degC"},
      {3, "pond.orientation_angle", -360.0, 360.0, "deg", "an angle of the pond's sides"},
      {4, "pond.pond_length", 1.0, 10000.0, "m",
       "ponds and lakes used as heat sources measure metres to kilometres"},
      {5, "pond.pond_width", 1.0, 10000.0, "m",
       "ponds and lakes used as heat sources measure metres to kilometres"},
      {6, "pond.pond_depth", 0.3, 300.0, "m", "a pond deep enough for a coil, up to a deep lake"},
      {7, "pond.surface_emissivity", 0.8, 1.0, "-", "water emits as 0.95 to 0.97 of a black body"},
      {8, "pond.extinction_coefficient", 0.02, 50.0, "1/m",
       "from the clearest lake water (about 0.05 1/m) to turbid ponds"},
      {9, "pond.circuit_count", 1.0, 1000.0, "-", "whole circuits of a coil"},
      {10, "pond.circuit_length", 5.0, 2000.0, "m",
       "a circuit of a pond loop is some 30 to 300 m of pipe"},
      {11, "pond.pipe_outer_diameter", 0.01, 0.3, "m", "loop pipe is some 16 to 110 mm"},
      {12, "pond.pipe_wall_conductivity", 0.1, 400.0, "W/(m K)",
       "plastics conduct 0.15 to 0.5, steel about 50, copper about 400 W/(m K)"},
      {16, "pond.ground_conductivity", 0.0, 10.0, "W/(m K)",
       "soils and rocks conduct some 0.2 to 7 W/(m K)"},
      {17, "pond.extra_pipe_resistance", 0.0, 1.0, "m2 K/W",
       "fouling adds about 0.0001 to 0.001 m2 K/W"},
      {18, "pond.groundwater_temperature", -10.0, 40.0, "degC",
       "the ground below a pond lies near the annual mean air temperature"},
      {23, "pond.wind_measurement_height", 0.5, 200.0, "m",
       "anemometers stand 2 to 10 m above the ground, on masts up to some 200 m"},
      {25, "pond.ice_extinction_coefficient", 0.1, 100.0, "1/m",
       "clear lake ice attenuates some 1.5 1/m, white ice some 10 1/m"},
      {0, "loop.building.conductance_w_k", 0.0, 1e6, "W/K",
       "a house loses some 100 to 500 W/K, the largest buildings some 1e5 W/K"},
  };
  return ranges;
}

namespace {

struct Setting {
  const SettingRange* range;
  double value;
  std::string where;   // "file:line: "
  std::string shown;   // "parameter 4 (POND_LENGTH) = 1e+308 m" or "loop.building.conductance_w_k = 1e+12 W/K"
};

// The settings of `d` that a range applies to.
std::vector<Setting> settings_of(const Description& d) {
  std::vector<Setting> all;
  for (const SettingRange& r : setting_ranges()) {
    if (r.parameter > 0) {
      if (r.parameter > d.pond.layout.parameters) continue;
      const auto i = static_cast<std::size_t>(r.parameter - 1);
      const double v = d.pond.parameters[i];
      all.push_back({&r, v, where(d.pond.parameter_at[i]),
                     fmt::format("parameter {} ({}) = {}{}", r.parameter, type417::PARAMETERS[i].name,
                                 v, std::string_view(r.unit) == "-" ? "" : std::string(" ") + r.unit)});
    } else if (d.loop.kind == LoopKind::building_load) {
      const double v = d.loop.building.conductance_w_k;
      all.push_back({&r, v, where(d.loop.building.conductance_at),
                     fmt::format("{} = {} {}", r.key, v, r.unit)});
    }
  }
  return all;
}

// How far outside its range a value lies: 0 within, else the ratio (or the
// distance, for a range about 0) to the nearer bound.
double outside_by(const SettingRange& r, double v) {
  if (v >= r.plausible_min && v <= r.plausible_max) return 0.0;
  const double bound = v < r.plausible_min ? r.plausible_min : r.plausible_max;
  if (bound != 0.0 && (v > 0.0) == (bound > 0.0) && v != 0.0)
    return std::max(std::abs(v / bound), std::abs(bound / v));
  return 1.0 + std::abs(v - bound);
}

std::string outside_text(const Setting& s) {
  return fmt::format("{}{} is outside the plausible {} to {} {} ({})", s.where, s.shown,
                     s.range->plausible_min, s.range->plausible_max, s.range->unit, s.range->why);
}

std::string parameter_at(const Description& d, int n) {
  const auto i = static_cast<std::size_t>(n - 1);
  const std::string_view unit = type417::PARAMETERS[i].unit;
  return fmt::format("{}parameter {} ({}) = {}{}{}", where(d.pond.parameter_at[i]), n,
                     type417::PARAMETERS[i].name, d.pond.parameters[i], unit == "-" ? "" : " ",
                     unit == "-" ? std::string_view() : unit);
}

[[noreturn]] void impossible(const Description& d, const std::string& what,
                             std::initializer_list<int> parameters) {
  std::string text = fmt::format("{}: {}", d.name, what);
  for (int n : parameters) text += "\n  " + parameter_at(d, n);
  throw DescriptionError(text);
}

}  // namespace

double design_check_temperature_c(const Description& d) {
  const InputLimits l = liquid_limits(d.pond.liquid);
  const double t = d.pond.parameters[Param::INITIAL_POND_TEMPERATURE];
  return std::clamp(std::isfinite(t) ? t : 10.0, l.plausible_min, l.plausible_max);
}

std::string impossible_hydraulics(const CircuitHydraulics& h) {
  if (h.velocity_m_s > MAX_CIRCUIT_VELOCITY_M_S)
    return fmt::format("a mean velocity of {:.4g} m/s in each circuit, beyond any pumped loop: "
                       "stopping it would raise the pressure by some {:.3g} MPa (Joukowsky, with "
                       "a pressure wave of 300 m/s in plastic pipe), and the pump would overcome "
                       "{:.4g} kPa with {:.4g} W",
                       h.velocity_m_s, 1000.0 * 300.0 * h.velocity_m_s / 1e6,
                       h.pressure_drop_pa / 1000.0, h.pump_power_w);
  if (h.pressure_drop_pa > MAX_CIRCUIT_PRESSURE_DROP_PA)
    return fmt::format("a pressure drop of {:.4g} kPa in each circuit (at {:.3g} m/s), beyond the "
                       "{} kPa of the highest pressure class of plastic pipe (PN 25); the pump "
                       "would need {:.4g} W",
                       h.pressure_drop_pa / 1000.0, h.velocity_m_s,
                       MAX_CIRCUIT_PRESSURE_DROP_PA / 1000.0, h.pump_power_w);
  return {};
}

namespace {

// "file:line: key = value unit", or for a value of a CSV series
// "key = value unit (column "c" of file.csv)".
std::string series_value(const Series& s, double value, std::string_view unit) {
  if (s.from_file)
    return fmt::format("{} = {} {} (column \"{}\" of {})", s.key, value, unit, s.column,
                       s.file.filename().string());
  return fmt::format("{}{} = {} {}", where(s.at), s.key, value, unit);
}

// What sets the loop's load, with this step's value.
std::string load_text(const Description& d, double load_w) {
  const LoopSettings& l = d.loop;
  if (l.kind == LoopKind::given_load) return series_value(l.load_w, load_w, "W");
  const std::string load = fmt::format("the loop's load of {} W", load_w);
  if (l.kind == LoopKind::given_demand)
    return fmt::format("{} (from {})", load, series_value(l.demand_w, load_w, "W"));
  return fmt::format("{} (from the building of {}loop.building.conductance_w_k = {} W/K)", load,
                     where(l.building.conductance_at), l.building.conductance_w_k);
}

}  // namespace

std::string loop_change_cause(const Description& d, double load_w, double flow_kg_h) {
  if (d.loop.kind == LoopKind::given_inlet || !(flow_kg_h > 0.0) || !std::isfinite(load_w) || load_w == 0.0)
    return {};
  const double t = design_check_temperature_c(d);
  const double cp = LiquidHeatCapacity(d.pond.liquid, d.pond.parameters[14], d.pond.layout.mode).at(t);
  const InputLimits l = liquid_limits(d.pond.liquid);
  const double span_k = l.plausible_max - l.plausible_min;
  const double change_k = std::abs(load_w) / (flow_kg_h / 3600.0 * cp);
  if (!(change_k > span_k)) return {};
  const double most_load_w = span_k * flow_kg_h / 3600.0 * cp;
  const double least_flow_kg_h = std::abs(load_w) / (span_k * cp) * 3600.0;
  return fmt::format("{} through {} changes the liquid by {:.4g} K between the coil's outlet and "
                     "inlet (load / (flow x {:.4g} J/(kg K))), beyond the {} K over which {}: at this "
                     "flow a load makes sense within -{:.4g} to {:.4g} W, and this load needs a flow "
                     "of at least {:.4g} kg/h",
                     load_text(d, load_w), series_value(d.loop.mass_flow_kg_h, flow_kg_h, "kg/h"),
                     change_k, cp, span_k,
                     d.pond.liquid == Liquid::water ? "water is liquid" : "the heat carrier is liquid",
                     most_load_w, most_load_w, least_flow_kg_h);
}

std::vector<std::string> check_design(const Description& d, double design_flow_kg_h) {
  const auto& p = d.pond.parameters;
  const double length = p[Param::POND_LENGTH], width = p[Param::POND_WIDTH], depth = p[Param::POND_DEPTH];
  const double circuits = p[Param::CIRCUIT_COUNT], circuit_m = p[Param::CIRCUIT_LENGTH], pipe_m = p[Param::PIPE_OUTER_DIAMETER];
  const double volume_m3 = length * width * depth;
  if (!std::isfinite(volume_m3))
    impossible(d, fmt::format("the pond's volume (parameters 4 x 5 x 6) is {} m3, no finite "
                              "number: no pond is this large",
                              volume_m3),
               {4, 5, 6});
  const double coil_m3 = circuits * circuit_m * PI * pipe_m * pipe_m / 4.0;
  const double pipe_area_m2 = circuits * circuit_m * PI * pipe_m;
  if (!std::isfinite(coil_m3) || !std::isfinite(pipe_area_m2))
    impossible(d, "the coil's pipe (parameters 9 x 10, of the diameter of parameter 11) has no "
                  "finite length, surface or volume: no coil is this large",
               {9, 10, 11});
  if (pipe_m >= depth)
    impossible(d, fmt::format("the coil's pipe, {} m across (parameter 11), does not fit in water "
                              "{} m deep (parameter 6): the coil lies in the pond's water",
                              pipe_m, depth),
               {11, 6});
  if (coil_m3 >= volume_m3)
    impossible(d, fmt::format("the coil's pipes take {:.4g} m3 (parameters 9 x 10 and the pipe's "
                              "cross-section from parameter 11), more than the {:.4g} m3 of the "
                              "pond (parameters 4 x 5 x 6): the coil does not fit in the pond",
                              coil_m3, volume_m3),
               {4, 5, 6, 9, 10, 11});

  std::vector<std::string> warnings;
  if (design_flow_kg_h > 0.0) {
    const CoilHydraulics coil =
        coil_hydraulics(d.pond.parameters, d.pond.liquid, d.pond.layout.mode, d.loop.pump.fittings_allowance, d.loop.pump.efficiency);
    const double t = design_check_temperature_c(d);
    const CircuitHydraulics h = circuit_hydraulics(coil, design_flow_kg_h, t);
    const SourceLocation& at = d.loop.mass_flow_kg_h.at;
    const std::string flow =
        fmt::format("flow of {} kg/h at most ({}{}, input 9)", design_flow_kg_h,
                    at.line > 0 ? fmt::format("{}:{}: ", at.file, at.line) : std::string(),
                    d.loop.mass_flow_kg_h.key);
    const std::string problem = impossible_hydraulics(h);
    if (!problem.empty())
      impossible(d, fmt::format("the {} through {} circuits gives {}, with the liquid at {} degC",
                                flow, circuits, problem, t),
                 {9, 10, 11, 13});
    if (h.velocity_m_s > DESIGN_VELOCITY_M_S)
      warnings.push_back(fmt::format(
          "the {} through {} circuits (parameter 9) of {} m inner diameter (parameters 11 and 13) "
          "gives a mean velocity of {:.3g} m/s, above the {} m/s that water pipes are designed for "
          "against noise and erosion; one circuit then drops {:.4g} kPa, the pump takes {:.4g} W",
          flow, circuits, coil.inner_diameter_m, h.velocity_m_s, DESIGN_VELOCITY_M_S,
          h.pressure_drop_pa / 1000.0, h.pump_power_w));
  }
  if (circuit_m < depth)
    warnings.push_back(fmt::format(
        "{}parameter 10 (CIRCUIT_LENGTH) = {} m is shorter than the pond is deep ({}parameter 6 "
        "(POND_DEPTH) = {} m): a circuit of a coil in the pond's water is some tens to hundreds of "
        "metres of pipe",
        where(d.pond.parameter_at[9]), circuit_m, where(d.pond.parameter_at[5]), depth));
  // A parameter that looks typed in TRNSYS's usual unit first (the unit's
  // own judgement, as a deck's unit gives it in the kernel's list file).
  std::vector<std::string> all;
  for (const type417::UnitMistake& m : type417::parameter_unit_mistakes(
           std::span(d.pond.parameters.data(), static_cast<std::size_t>(d.pond.layout.parameters)), d.pond.layout.mode))
    all.push_back(where(d.pond.parameter_at[static_cast<std::size_t>(m.number - 1)]) + m.message());
  // The settings outside their range, the farthest outside first.
  std::vector<std::pair<double, std::string>> outside;
  for (const Setting& s : settings_of(d)) {
    const double by = outside_by(*s.range, s.value);
    if (by > 0.0) outside.emplace_back(by, outside_text(s));
  }
  std::stable_sort(outside.begin(), outside.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& o : outside) all.push_back(std::move(o.second));
  all.insert(all.end(), warnings.begin(), warnings.end());
  return all;
}

}  // namespace pond::sim
