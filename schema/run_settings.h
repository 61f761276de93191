// The settings of a run that the description reader fills and the sections
// read beside it (the loop's equipment, the sizing's bounds) share: the run's
// clock ([simulation]), with the limits of the counts a run may reach.
#pragma once

#include <cmath>
#include <filesystem>

#include "schema/toml_schema.h"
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

}  // namespace pond::sim
