// The settings of a run that the description reader fills and the sections
// read beside it (the loop's equipment, the sizing's bounds) share: the run's
// clock ([simulation]), with the limits of the counts a run may reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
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

  // Step k of the run (1 for the first, warm-up steps first) as messages
  // name it. Steps and hours count from the start of the counted years, as
  // start_h and stop_h do: "step 10 (ending at hour 10)"; a warm-up step is
  // labelled as such, with its step and hour counted the same way within its
  // warm-up year: "warm-up year 1, step 777 (ending at hour 777)", never a
  // negative hour before start_h.
  std::string step_text(long k) const {
    const double from_run_start_h = static_cast<double>(k) * step_h;
    if (k > warmup_steps())
      return fmt::format("step {} (ending at hour {:.10g})", k - warmup_steps(),
                         run_start_h() + from_run_start_h);
    // The warm-up year the step ends in: its last step ends at the year's end.
    const double year = std::clamp(std::ceil(from_run_start_h / YEAR_H), 1.0, static_cast<double>(warmup_years));
    const double into_year_h = from_run_start_h - (year - 1.0) * YEAR_H;
    return fmt::format("warm-up year {}, step {} (ending at hour {:.10g})", year, std::lround(into_year_h / step_h),
                       start_h + into_year_h);
  }
};

}  // namespace pond::sim
