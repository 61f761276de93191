// The settings of a run and of a sizing that the description reader fills
// and the sections that read them (design_sections.h) share: the run's
// clock ([simulation]), the pump ([loop.pump]) and what `pondsim size` may
// vary and must meet ([size]), with the limits of the counts a run may reach.
#pragma once

#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "simulator/toml_schema.h"
#include "support/calendar.h"

namespace pond::sim {

// The counts a run may reach, checked when the description is read, before
// any of them is used: the steps of a run (the sizing's runs of several years
// included), and the hours a run may reach (stop_h; 10 000 years of the
// repeated weather year: beyond, the step ends written as hours of 64-bit
// reals lose the precision of a microsecond that the CSV time columns are
// matched with).
inline constexpr double MAX_STEPS = 50e6;
inline constexpr double MAX_RUN_YEARS = 10000.0;
// The most warm-up years a run (or a sizing design) may have.
inline constexpr int MAX_WARMUP_YEARS = 20;

// The run's clock ([simulation]).
struct SimulationSettings {
  double start_h = 0.0;             // simulation start, hours from the start of the year
  double stop_h = 0.0;              // simulation stop, h
  double step_h = 1.0;              // time step, h: whole hours, or a step that divides an hour
  double loop_tolerance_k = 1e-3;   // the loop is closed when the inlet moves less than this, K
  int max_iterations = 100;         // calls of the unit per step at most
  long step_count = 0;              // (stop_h - start_h) / step_h
  // Whole years run before start_h and not counted: the pond settles from its
  // initial state with the weather year repeating (the warm-up ends at
  // start_h, so its steps end at hours before it); the results, summary and
  // report are those of start_h to stop_h alone.
  int warmup_years = 0;
  // The run as the host makes it: the warm-up years, then the counted steps.
  double run_start_h() const { return start_h - warmup_years * YEAR_H; }
  long warmup_steps() const { return std::lround(warmup_years * YEAR_H / step_h); }
  long run_step_count() const { return warmup_steps() + step_count; }
};

// The pump of the loop ([loop.pump]).
struct PumpSettings {
  double efficiency = 0.5;          // electric power to hydraulic power, > 0 and <= 1
  double fittings_allowance = 0.0;  // headers and fittings, a fraction of the pipes' drop, >= 0
};

// A bound of what `pondsim size` may vary: from min to max, or fixed when
// min == max.
struct SizeRange {
  double min = 0.0;
  double max = 0.0;
  SourceLocation at;
};

// What `pondsim size` varies, within which bounds, and the limits every hour
// of the design must meet ([size]).
struct SizeSettings {
  std::optional<SizeRange> circuit_count;      // parameter 9, whole circuits
  std::optional<SizeRange> circuit_length_m;   // parameter 10, m
  std::optional<SizeRange> pond_area_m2;       // parameters 4 x 5 at their ratio, m2
  // Two variables: the coil sized for each of these pond areas (m2, at the
  // pond's ratio and depth), the feasible frontier of the two.
  std::vector<double> pond_areas_m2;
  SourceLocation pond_areas_at;
  double eft_min_c = 0.0;                      // the EFT (coil outlet) at or above, degC
  double eft_max_c = 0.0;                      // and at or below, degC
  double max_pressure_drop_kpa = 0.0;          // of one circuit at design flow; 0 for none
  double min_reynolds = 0.0;                   // in one circuit at design flow; 0 for none
  // Liquid temperature of the hydraulic limits, degC (the coldest the EFT
  // limits allow, eft_min_c, unless given): the liquid is most viscous there.
  double hydraulics_temperature_c = 0.0;
  int years = 1;                               // counted consecutive years, the weather year repeating
  int warmup_years = 1;                        // years run before them and not counted
  bool last_year_only = false;                 // judge = "last_year": the limits in the last counted year alone
  int max_year_runs = 40;                      // simulated years (warm-up included) for the search at most
  double tolerance = 0.01;                     // relative width of the final bracket
  int jobs = 0;                                // processes at once; 0: the local cores
  std::filesystem::path summary;               // the sizing JSON
  SourceLocation at;
};

}  // namespace pond::sim
