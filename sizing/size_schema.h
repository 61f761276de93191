// What `pondsim size` may vary and the limits it must meet: the [size]
// section of a description, its settings and its reader. docs/sizing.md lists
// every key.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "loop/heat_pump.h"
#include "schema/run_settings.h"
#include "schema/toml_schema.h"

namespace pond::sim {

// The pump-head limit of one circuit by default, kPa: about 10 m of head,
// what a wet-rotor circulator of a house's loop delivers at its flow.
inline constexpr double DEFAULT_MAX_PRESSURE_DROP_KPA = 100.0;
// The least Reynolds number in a circuit at the design hour by default:
// loop flow kept turbulent at design (laminar up to 2300, the film inside
// the pipe several times weaker there).
inline constexpr double DEFAULT_MIN_REYNOLDS = 2500.0;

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
  // The hydraulic limits of one circuit: before the search at the design
  // flow and hydraulics_temperature_c, and on each answer at its design hour.
  double max_pressure_drop_kpa = DEFAULT_MAX_PRESSURE_DROP_KPA;  // kPa; 0 for none
  double min_reynolds = DEFAULT_MIN_REYNOLDS;                    // -; 0 for none (laminar allowed)
  // The arrangements weighed with the circuit length: standard PE pipe of
  // these outer diameters (m, SDR 11: parameters 11 and 13) and these
  // concentrations of the heat-carrier liquid (parameter 15); empty: that of
  // [pond].
  std::vector<double> pipe_outer_diameters_m;
  std::vector<double> concentrations;
  SourceLocation pipes_at, concentrations_at;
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

// The keys of [size] (description_schema lists them with the others').
std::vector<std::string_view> size_keys();

// What [size] is read against: the rest of the description (its heat pump
// for the default EFT limits, its run for the years, the coil's circuits, the
// results file beside which the sizing JSON goes).
struct SizeContext {
  const HeatPumpSettings* heat_pump = nullptr;
  SimulationSettings simulation;
  double circuit_count = 0.0;   // parameter 9
  SourceLocation circuit_count_at;
  std::filesystem::path results;
};

// [size], against its context; the sizing JSON goes beside the results unless
// given, relative to `output_folder`.
SizeSettings read_size(const Section& s, const SizeContext& d, const std::filesystem::path& output_folder);

}  // namespace pond::sim
