#include "sizing/size_schema.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "sizing/pe_pipe.h"
#include "support/calendar.h"

namespace pond::sim {

namespace {

constexpr int MAX_CIRCUITS = 1000;
constexpr int MAX_YEARS = 100;
// Designs simulated at once (also the range of --jobs).
constexpr int MAX_JOBS = 1024;

// A number, or a list [min, max] of two numbers (min <= max).
SizeRange read_range(const Section& s, std::string_view key, std::string_view unit) {
  SizeRange r;
  r.at = s.at(key);
  const toml::node* node = s.find(key);
  if (const toml::array* list = node->as_array()) {
    if (list->size() != 2)
      s.fail(key, fmt::format("must be a number or a list [min, max] of two numbers ({})", unit));
    r.min = s.element_number(*list->get(0), key, 1);
    r.max = s.element_number(*list->get(1), key, 2);
  } else {
    r.min = r.max = s.number(key);
  }
  if (!std::isfinite(r.min) || !std::isfinite(r.max) || !(r.min > 0.0) || r.max < r.min)
    s.fail(key, fmt::format("must be a bound > 0 {} with min <= max, but is [{}, {}]", unit, r.min,
                            r.max));
  return r;
}

}  // namespace

std::vector<std::string_view> size_keys() {
  return {"circuit_count", "circuit_length", "pond_area", "pond_areas", "eft_min_c", "eft_max_c",
          "max_pressure_drop_kpa", "min_reynolds", "hydraulics_temperature_c", "years", "warmup_years",
          "max_year_runs", "tolerance", "jobs", "summary", "judge", "pipes", "concentrations"};
}

SizeSettings read_size(const Section& s, const SizeContext& d,
                       const std::filesystem::path& output_folder) {
  SizeSettings z;
  z.at = s.at_table();
  if (s.has("circuit_count")) {
    z.circuit_count = read_range(s, "circuit_count", "circuits");
    for (double n : {z.circuit_count->min, z.circuit_count->max})
      if (n != std::round(n) || n > MAX_CIRCUITS)
        s.fail("circuit_count", fmt::format("must be whole circuits from 1 to {}, but has {}",
                                            MAX_CIRCUITS, n));
  }
  if (s.has("circuit_length")) z.circuit_length_m = read_range(s, "circuit_length", "m");
  if (s.has("pond_area")) z.pond_area_m2 = read_range(s, "pond_area", "m2");
  if (s.has("pond_areas")) {
    z.pond_areas_at = s.at("pond_areas");
    const toml::array* list = s.find("pond_areas")->as_array();
    if (!list || list->empty())
      s.fail("pond_areas", "must be a list of pond areas in m2, e.g. [400, 600, 900]");
    for (const toml::node& n : *list) {
      const double a = s.element_number(n, "pond_areas", z.pond_areas_m2.size() + 1);
      if (!(a > 0.0) || (!z.pond_areas_m2.empty() && !(a > z.pond_areas_m2.back())))
        s.fail("pond_areas", fmt::format("must hold increasing areas > 0 m2, but {} follows {}", a,
                                         z.pond_areas_m2.empty() ? 0.0 : z.pond_areas_m2.back()));
      z.pond_areas_m2.push_back(a);
    }
    if (s.has("pond_area"))
      s.fail("pond_areas", "sizes the coil for each of these ponds: give it without pond_area");
    if (z.pond_areas_m2.size() > 64) s.fail("pond_areas", "holds more than 64 areas");
  }
  const bool coil_varies = (z.circuit_count && z.circuit_count->max > z.circuit_count->min) ||
                           (z.circuit_length_m && z.circuit_length_m->max > z.circuit_length_m->min);
  if (z.pond_area_m2 && (z.circuit_count || z.circuit_length_m))
    s.fail("pond_area", "varies the pond at a fixed coil: give it without circuit_count and "
                        "circuit_length (the coil is that of [pond]); to trade the two, give "
                        "pond_areas = [...] with the coil's bounds");
  if (!z.pond_areas_m2.empty() && !coil_varies)
    s.fail("pond_areas", "sizes the coil for each pond area: give circuit_length = [min, max] and/or "
                         "circuit_count = [min, max] with it");
  if (!coil_varies && !(z.pond_area_m2 && z.pond_area_m2->max > z.pond_area_m2->min))
    throw DescriptionError(fmt::format(
        "{}[size] varies nothing: give circuit_length = [min, max] (m) and/or circuit_count = "
        "[min, max], or pond_area = [min, max] (m2)",
        where(s.at_table())));

  const HeatPumpSettings* hp = d.heat_pump;
  if (!hp && !s.has("eft_min_c"))
    s.missing("eft_min_c", " (the lowest EFT, the coil outlet, in degC; without [loop.heat_pump] "
                           "the limits must be given here)");
  if (!hp && !s.has("eft_max_c"))
    s.missing("eft_max_c", " (the highest EFT, degC; without [loop.heat_pump] the limits must be "
                           "given here)");
  z.eft_min_c = s.number_or("eft_min_c", hp ? hp->eft_min_c : 0.0);
  z.eft_max_c = s.number_or("eft_max_c", hp ? hp->eft_max_c : 0.0);
  if (!(z.eft_max_c > z.eft_min_c))
    s.fail("eft_max_c", fmt::format("must be above eft_min_c = {} degC, but is {}", z.eft_min_c,
                                    z.eft_max_c));
  z.max_pressure_drop_kpa = s.number_or("max_pressure_drop_kpa", z.max_pressure_drop_kpa);
  if (!(z.max_pressure_drop_kpa >= 0.0 && std::isfinite(z.max_pressure_drop_kpa)))
    s.fail("max_pressure_drop_kpa", fmt::format("must be >= 0 kPa (0: no limit), but is {}", z.max_pressure_drop_kpa));
  z.min_reynolds = s.number_or("min_reynolds", z.min_reynolds);
  if (!(z.min_reynolds >= 0.0 && std::isfinite(z.min_reynolds)))
    s.fail("min_reynolds", fmt::format("must be >= 0 (0: laminar flow allowed), but is {}", z.min_reynolds));
  // A list of numbers, each checked by `ok` (which names what is wrong, or "").
  auto number_list = [&](std::string_view key, const std::function<std::string(double)>& ok) {
    std::vector<double> out;
    const toml::array* list = s.find(key)->as_array();
    if (!list || list->empty()) s.fail(key, "must be a list of numbers, e.g. [25, 32]");
    for (const toml::node& n : *list) {
      if (!n.is_number()) s.fail(key, fmt::format("must hold numbers only, but holds {}", type_name(n)));
      const double x = *n.value<double>();
      const std::string problem = ok(x);
      if (!problem.empty()) s.fail(key, problem);
      if (std::find(out.begin(), out.end(), x) != out.end())
        s.fail(key, fmt::format("holds {} twice", x));
      out.push_back(x);
    }
    return out;
  };
  if (s.has("pipes")) {
    z.pipes_at = s.at("pipes");
    for (double mm : number_list("pipes", [](double x) {
           if (pond::sizing::pe_pipe_of_mm(x)) return std::string();
           return fmt::format("must hold outer diameters in mm of standard PE pipe (SDR 11: 20, 25, 32, 40, "
                              "50, 63 or 75), but holds {}",
                              x);
         }))
      z.pipe_outer_diameters_m.push_back(mm / 1000.0);
  }
  if (s.has("concentrations")) {
    z.concentrations_at = s.at("concentrations");
    z.concentrations = number_list("concentrations", [](double x) {
      return x >= 0.0 && x <= 60.0 ? std::string()
                                   : fmt::format("must hold concentrations of the heat-carrier liquid "
                                                 "from 0 to 60 (parameter 15), but holds {}",
                                                 x);
    });
  }
  if ((!z.pipe_outer_diameters_m.empty() || !z.concentrations.empty()) &&
      !(z.circuit_length_m && z.circuit_length_m->max > z.circuit_length_m->min))
    s.fail(s.has("pipes") ? "pipes" : "concentrations",
           "weighs arrangements of the coil with its circuit length: give circuit_length = [min, max] with it");
  z.hydraulics_temperature_c = s.number_or("hydraulics_temperature_c", z.eft_min_c);

  auto whole = [&](std::string_view key, long long low, long long high, int fallback) {
    if (!s.has(key)) return fallback;
    const long long n = s.integer(key);
    if (n < low || n > high) s.fail(key, fmt::format("must be from {} to {}, but is {}", low, high, n));
    return static_cast<int>(n);
  };
  z.years = whole("years", 1, MAX_YEARS, z.years);
  // One warm-up year by default for a run of a whole year; none for a
  // shorter one (a warm-up repeats a year of inputs).
  const bool whole_year = std::abs(d.simulation.stop_h - d.simulation.start_h - YEAR_H) < 1e-6;
  z.warmup_years = whole("warmup_years", 0, MAX_WARMUP_YEARS, whole_year ? z.warmup_years : 0);
  const int per_design = z.years + z.warmup_years;
  z.max_year_runs = whole("max_year_runs", 2LL * per_design, 100000, std::max(z.max_year_runs, 2 * per_design));
  z.jobs = whole("jobs", 1, MAX_JOBS, z.jobs);
  if (s.has("judge")) {
    const std::string judge = s.string("judge");
    if (judge != "every_year" && judge != "last_year")
      s.fail("judge", fmt::format("must be \"every_year\" (the limits in every counted year) or \"last_year\" "
                                  "(in the last one alone), but is \"{}\"",
                                  judge));
    z.last_year_only = judge == "last_year";
  }
  z.tolerance = s.number_or("tolerance", z.tolerance);
  if (!(z.tolerance > 0.0 && z.tolerance < 0.5))
    s.fail("tolerance", fmt::format("must be > 0 and < 0.5 (a fraction of the answer), but is {}",
                                    z.tolerance));
  const double span_h = d.simulation.stop_h - d.simulation.start_h;
  if (z.years > 1 && std::abs(span_h - YEAR_H) > 1e-6)
    s.fail("years", fmt::format("runs the weather year {} times over, so [simulation] must span "
                                "one year (stop_h - start_h = 8760 h), but spans {} h",
                                z.years, span_h));
  // The counts of a design's run, before the search makes them.
  const double design_steps = static_cast<double>(z.years) * static_cast<double>(d.simulation.step_count);
  if (design_steps > MAX_STEPS)
    s.fail("years", fmt::format("runs each design for {} years of {} steps of {} h, {} steps; at "
                                "most {} million steps are run",
                                z.years, d.simulation.step_count, d.simulation.step_h, design_steps,
                                MAX_STEPS / 1e6));
  if (d.simulation.start_h + z.years * YEAR_H > MAX_RUN_YEARS * YEAR_H)
    s.fail("years", fmt::format("runs each design to hour {}, beyond the {} h ({} years) a run may "
                                "reach",
                                d.simulation.start_h + z.years * YEAR_H, MAX_RUN_YEARS * YEAR_H,
                                MAX_RUN_YEARS));
  // The circuits of [pond] are the designs' circuit count unless [size]
  // varies it: a whole count within the same limit.
  if (!z.circuit_count) {
    const double n = d.circuit_count;
    if (!(n >= 1.0 && n <= MAX_CIRCUITS && n == std::round(n)))
      throw DescriptionError(fmt::format(
          "{}parameter 9 (CIRCUIT_COUNT) = {} is the circuit count of every design of [size], "
          "which must be whole circuits from 1 to {}; give [size] circuit_count to vary it",
          where(d.circuit_count_at), n, MAX_CIRCUITS));
  }
  z.summary = s.has("summary") ? read_output_file(s, "summary", output_folder)
                               : d.results.parent_path() / "sizing.json";
  return z;
}

}  // namespace pond::sim
