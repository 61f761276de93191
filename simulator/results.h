// The results of a run: the per-step CSV, and the summary of the whole run.
//
// Results CSV: one header row, then one row per output interval with
//   time_h                   end of the step, hours of the year
//   outputs 1 to 10          by their keys (pond_temperature, outlet_temperature, ...);
//                            in mode 2 outputs 1 to 18 (ice_thickness, ..., pond_enthalpy)
//   inputs 1 to 9            as passed at the step's last call (air_temperature, ...)
//   load_w                   heat load on the loop, W (> 0 into the loop; 0 with a given inlet)
// A loop of several ponds ([[pond]] entries) has, after time_h, each pond's
// outputs and its inlet and flow (inputs 8 and 9) under its name and a dot
// (north.pond_temperature, ..., north.mass_flow_rate), then the loop's
// outlet (outlet_temperature), the loop's inputs (the weather, the loop's
// inlet and its whole flow) and load_w.
// Each row holds the values of the step ending at its time (sampled, not
// averaged, when the interval spans several steps); numbers are written in
// their shortest form that reads back to the same 64-bit value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/atomic_file.h"
#include "simulator/description.h"
#include "simulator/loop.h"
#include "loop/pumping.h"
#include "simulator/model_conditions.h"
#include "simulator/step_record.h"

namespace pond::sim {

using support::AtomicFile;
using support::OutputError;
using support::write_file_atomically;

// The columns of the results, and a step's value in each.
class ResultColumns {
 public:
  // Those of a run of `d`: one pond's, or a loop of several ponds'.
  explicit ResultColumns(const Description& d);
  // One pond's in the mode of `layout` (its outputs and its inputs).
  explicit ResultColumns(const UnitLayout& layout = layout_of(type417::FIRST_MODE));
  // Columns known by their names alone, for rows of values made before
  // (ResultsWriter::write_values); values() has nothing to take from a
  // record for them and throws std::logic_error.
  static ResultColumns named(std::vector<std::string> names);

  const std::vector<std::string>& names() const { return names_; }
  std::size_t size() const { return names_.size(); }
  std::string header() const;  // the names, comma-separated
  // The step's value in each column, into `out` (size() values).
  void values(const StepRecord& r, double* out) const;

 private:
  enum class From { time, output, input, load };
  struct Column {
    From from;
    int index = 0;   // the output's or input's index (number - 1)
    int pond = -1;   // a pond of several (its entry), -1 for the loop's or the one pond's
  };
  void add(std::string name, Column c);
  std::vector<std::string> names_;
  std::vector<Column> columns_;
};

// Writes the results CSV through a temporary file; nothing appears at the
// target until commit(). Every number in its shortest text that reads back to
// the same double (std::to_chars), formatted straight into the write buffer.
class ResultsWriter {
 public:
  // Opens the temporary file (creating the folder), for a unit in the mode
  // of `layout`. Throws OutputError.
  explicit ResultsWriter(const std::filesystem::path& target,
                         const UnitLayout& layout = layout_of(type417::FIRST_MODE));
  // With the given columns (those of a loop of several ponds).
  ResultsWriter(const std::filesystem::path& target, ResultColumns columns);
  void write(const StepRecord& record);
  // One row of values, one per column.
  void write_values(const double* values);
  void finish();  // writes and closes the temporary file; throws OutputError
  void commit();  // finishes, then renames onto the target; throws OutputError

  // The header row (without its line end).
  static std::string header(const UnitLayout& layout = layout_of(type417::FIRST_MODE));

 private:
  void flush();
  // Writes x, the number of column `column`, at out; returns the end.
  char* put(char* out, std::size_t column, double x);

  // The text of a column's latest number: a number equal to the bit to the one
  // above it in its column reuses that text (flows, inputs held over an hour,
  // the sun's zeros at night: a quarter of an hourly year's numbers).
  struct LastNumber {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  // 0: none yet
    char text[31];
  };

  AtomicFile file_;
  ResultColumns columns_;
  std::vector<double> row_;  // the values of the row being written
  fmt::memory_buffer buffer_;
  std::vector<LastNumber> last_;
};

// A calendar date of the run's 365-day year: "8 Dec" for hour 8160 to 8184,
// with " Y2" and so on for the years after the first.
std::string calendar_date(double hour_of_run);

// The ice cover of a run in mode 2, from outputs 11 (ice thickness at the end
// of each step), 13 (latent heat flow) and 4 (the liquid's heat).
//
// An ice period is a run of consecutive steps that end with ice (output 11
// above 0); it begins at the start of its first step and ends at the end of
// its last. The season's two dates are those a lake-ice record gives, for a
// run over a calendar year (hour 0 to 8760):
//   ice-off  the end of the last ice period that ends in the first half of
//            the first year (before hour 4380) and lasts at least SKIM_H (or
//            began with the run): the spring break-up; a skim of ice that
//            forms on a cold night after it and melts within a day does not
//            count;
//   ice-on   the start of the first ice period that begins after that and
//            lasts at least LASTING_ICE_H (or to the end of the run): the
//            freeze-up in late autumn or winter; brief skims of ice that melt
//            again within a week do not count.
// Either is absent when the run has no such period.
struct IceSeason {
  static constexpr double LASTING_ICE_H = 7.0 * 24.0;
  static constexpr double SKIM_H = 24.0;
  static constexpr double MID_YEAR_H = 4380.0;

  double max_thickness_m = 0.0;         // the thickest ice at the end of any step
  double max_thickness_h = 0.0;         // when (end of that step), h
  double ice_cover_h = 0.0;             // time with ice: steps ending with ice, h
  double freezing_heat_kwh = 0.0;       // latent heat released by freezing (output 13 > 0)
  double melting_heat_kwh = 0.0;        // latent heat taken by melting (output 13 < 0), > 0
  double coil_extraction_with_ice_kwh = 0.0;  // heat the liquid took in steps ending with ice, > 0
  double ice_off_h = -1.0;              // < 0: none
  double ice_on_h = -1.0;               // < 0: none
  int ice_periods = 0;
  // Frozen to the bottom: steps ending with at least this ice (m; set from
  // the pond's parameters), their time and the end of the first of them.
  double frozen_through_ice_m = std::numeric_limits<double>::infinity();
  double frozen_through_h = 0.0;
  double frozen_through_first_h = -1.0;  // < 0: never

  void add(double time_h, double step_h, double ice_thickness_m, double latent_heat_w,
           double fluid_heat_w);
  void finish();

 private:
  double period_start_h_ = -1.0;        // start of the ice period under way, < 0 when open
  double first_time_h_ = -1.0;          // start of the run, h
  double last_time_h_ = 0.0;            // end of the latest step, h
  void close_period(double end_h, bool run_ended);
};

// The latent heat the coil took from the ice, kWh: the heat released by
// freezing in the run less that of the reference run of the same pond and
// weather with no flow in the coil, i.e. the latent heat of the ice that the
// coil's extraction added. (The rest of the heat the coil takes under ice
// comes from the water's sensible heat and from the ground, which give more
// as the coil cools the water.)
double latent_heat_from_ice_by_coil_kwh(const IceSeason& with_coil, const IceSeason& without_coil);

// The water layers of mode 3, from outputs 20 and 21 (top and bottom water
// temperature), 22 (snow depth) and 11 (ice thickness), each at the end of a
// step.
//   stratified in summer  the top water more than STRATIFIED_K warmer than
//               the bottom (warm water over the cooler, denser water below);
//   inversely stratified  the top more than STRATIFIED_K colder than the
//               bottom: the inverse layering under ice (water near 0 degC
//               over the densest water near 4 degC at the bottom), or of open
//               water below 4 degC;
//   snow cover  snow on the ice (output 22 above 0).
// A step counts with its whole length when it ends in the state.
struct LayerSeason {
  // A top-to-bottom difference of 1 K is the usual criterion of a stratified
  // lake in limnology: below it wind mixes the column within a day or so.
  static constexpr double STRATIFIED_K = 1.0;

  double summer_stratified_h = 0.0;   // time stratified with the top warmer, h
  double inverse_stratified_h = 0.0;  // time stratified with the top colder, h
  double snow_cover_h = 0.0;  // time with snow on the ice, h

  void add(double time_h, double step_h, double ice_thickness_m, double top_c, double bottom_c,
           double snow_depth_m);
  // The bottom water (output 21) at the end of the first step of the ice
  // period that begins at start_h (the start of that step, as IceSeason
  // counts it); NaN when no ice period begins there.
  double bottom_at_ice_start_c(double start_h) const;

 private:
  bool ice_ = false;  // whether the latest step ended with ice
  // (start of the period's first step, h; output 21 at its end, degC), one
  // entry per ice period.
  std::vector<std::pair<double, double>> ice_starts_;
};

struct MinMeanMax {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  double sum = 0.0;
  void add(double x) {
    if (x < min) min = x;
    if (x > max) max = x;
    sum += x;
  }
};

// The hydraulics of one circuit in one step: at the step's flow (input 9)
// and mean liquid temperature, (inlet + outlet) / 2. All zero without flow.
struct HourHydraulics {
  double time_h = 0.0;          // end of the step, h of the run
  double flow_kg_h = 0.0;       // input 9, all circuits together
  double liquid_c = 0.0;        // mean liquid temperature, degC
  double pond_c = 0.0;          // output 1, the pond's mean temperature, degC
  double heat_w = 0.0;          // output 4 in W: heat given up by the liquid (< 0: taken from the pond)
  CircuitHydraulics circuit;    // Re, friction, velocity, pressure drop, pump power
  nlohmann::ordered_json to_json() const;
  std::string to_text() const;
};

// "laminar" (Re at or below LAMINAR_REYNOLDS_LIMIT), "transitional", "turbulent"
// (from TURBULENT_REYNOLDS_LIMIT), or "no flow".
const char* flow_regime(double reynolds);

// The share of the hours with heat extracted and laminar flow at which a run
// warns (its inner film then holds back the coil for much of the winter).
inline constexpr double LAMINAR_SHARE_WARNING = 0.1;

// The EFT's extremes of one year of a run (from the run's start_h, 8760 h
// each; the last may be shorter), and the coil's hydraulics in those steps.
struct YearEft {
  double min_c = std::numeric_limits<double>::infinity();
  double min_time_h = 0.0;
  double max_c = -std::numeric_limits<double>::infinity();
  double max_time_h = 0.0;
  HourHydraulics at_min, at_max;
};

// The least-squares slope of y against 1, 2, ..., n (per year), 0 for n < 2.
double yearly_trend(const std::vector<double>& y);

struct PondSummary;

// The figures of a whole run.
struct Summary {
  long steps = 0;
  double step_h = 1.0;
  double start_h = 0.0;
  double stop_h = 0.0;
  int max_iterations = 0;
  std::string liquid;                   // "water" or "heat_carrier"
  double heat_rejected_kwh = 0.0;       // heat given up by the liquid to the pond (output 4 > 0)
  double heat_extracted_kwh = 0.0;      // heat taken from the pond by the liquid (output 4 < 0), > 0
  double load_rejected_kwh = 0.0;       // loop load into the loop, kWh
  double load_extracted_kwh = 0.0;      // loop load out of the loop, kWh, > 0
  double peak_load_rejected_w = 0.0;    // the largest load into the loop, W
  double peak_load_extracted_w = 0.0;   // the largest load out of it, W, > 0
  double evaporation_heat_kwh = 0.0;    // output 8 over the run: < 0 when the pond lost heat
  double ground_heat_kwh = 0.0;         // output 9 over the run: > 0 when the pond gained heat
  double water_evaporated_m3 = 0.0;     // > 0 evaporated, < 0 condensed (net)
  // The water balance of a pond of fixed depth (see makeup_water_m3()).
  double pond_volume_m3 = 0.0;          // parameters 4 x 5 x 6
  double pond_depth_m = 0.0;            // parameter 6
  std::string depth_at;                 // where parameter 6 is set, for the warning
  double makeup_water_m3 = 0.0;         // the water added to hold the depth, > 0
  double makeup_beyond_volume_h = -1.0; // end of the step at which the make-up first
                                        // exceeded the pond's volume; < 0: never
  long steps_beyond_volume = 0;         // steps that alone evaporated more than that
  MinMeanMax pond_c, inlet_c, outlet_c;
  double outlet_min_time_h = 0.0;       // end of the step with the lowest outlet (EFT)
  double outlet_max_time_h = 0.0;       // and with the highest
  std::vector<YearEft> yearly_eft;      // the EFT's extremes year by year (a year of the run at least)
  MinMeanMax liquid_c;                  // mean liquid temperature (inlet + outlet) / 2, steps with flow
  long steps_with_flow = 0;
  // Pumping (pumping.h): at the design flow (the highest input 9 of the run)
  // and the run's mean liquid temperature, and the pump's energy step by step.
  double design_flow_kg_h = 0.0;
  CircuitHydraulics design_hydraulics;
  double pumping_energy_kwh = 0.0;
  // The hydraulics in the hours that size a loop: the step of the lowest EFT
  // (a heating design's binding hour), of the highest EFT (a cooling
  // design's) and of the coldest liquid (inlet or outlet), where the liquid
  // is most viscous and the flow nearest laminar.
  HourHydraulics at_eft_min, at_eft_max, at_coldest_liquid;
  // Time with flow while the liquid took heat from the pond (output 4 < 0),
  // and the part of it with laminar flow in the circuits (Re at or below
  // LAMINAR_REYNOLDS_LIMIT): the inner film is then the weakest.
  double extracting_h = 0.0, extracting_laminar_h = 0.0;
  double circuit_count = 0.0;           // parameter 9
  double laminar_share() const { return extracting_h > 0.0 ? extracting_laminar_h / extracting_h : 0.0; }
  // The heat pump on the loop, when there is one.
  bool heat_pump = false;
  // The EFT (coil outlet) range that counts: that of [size] when the
  // description has one (the design's limits), else the heat pump's.
  bool eft_limits = false;
  std::string eft_limits_from;          // "[size]" or "[loop.heat_pump]"
  double eft_min_limit_c = 0.0, eft_max_limit_c = 0.0;
  double heating_demand_kwh = 0.0;      // heat delivered to the building
  double cooling_demand_kwh = 0.0;      // heat taken from the building
  double compressor_energy_kwh = 0.0;
  double peak_heating_demand_w = 0.0;   // > 0
  double peak_cooling_demand_w = 0.0;
  // With capacity tables: the demand beyond the heat pump's capacity, met by
  // backup (not by the pond), and the time with backup running.
  bool heat_pump_capacity = false;
  double backup_heating_kwh = 0.0, backup_cooling_kwh = 0.0;  // > 0
  double backup_heating_h = 0.0, backup_cooling_h = 0.0;
  double peak_backup_heating_w = 0.0, peak_backup_cooling_w = 0.0;
  double eft_below_min_h = 0.0;         // time with the EFT below that range
  double eft_above_max_h = 0.0;         // and above it
  double pond_below_freezing_h = 0.0;
  MinMeanMax iterations;
  long steps_not_converged = 0;
  long steps_load_without_flow = 0;
  // The liquid in the coil (the inlet or the outlet) outside the range where
  // it is liquid: for water below 0 degC (it would freeze) counted apart.
  bool liquid_is_water = true;
  double liquid_min_c = 0.0, liquid_max_c = 0.0;  // its plausible range, degC
  double coil_water_below_freezing_h = 0.0;
  double liquid_outside_range_h = 0.0;
  double coil_liquid_lowest_c = std::numeric_limits<double>::infinity();
  double coil_liquid_highest_c = -std::numeric_limits<double>::infinity();
  double coil_liquid_lowest_time_h = 0.0;  // end of the step with the coldest liquid
  // Modes 2 and 3: the liquid's freezing point (water 0 degC; the heat-carrier
  // liquid, aqueous propylene glycol, at parameter 15 per cent by mass), and
  // the first step whose inlet or outlet fell below it. A run whose liquid
  // froze is an error (freezing_error); a sizing candidate's is a limit.
  bool freezing_checked = false;
  double liquid_concentration = 0.0;     // parameter 15
  double liquid_freezing_point_c = 0.0;
  double liquid_frozen_h = 0.0;          // time below it
  double first_frozen_time_h = -1.0;     // < 0: never
  double first_frozen_c = 0.0;           // the liquid's lowest in that step
  // The liquid's distance above its freezing point at its coldest, K (< 0:
  // it froze); +inf where not checked.
  double freezing_margin_k() const {
    return freezing_checked ? coil_liquid_lowest_c - liquid_freezing_point_c
                            : std::numeric_limits<double>::infinity();
  }
  // The message of a run whose liquid froze: the first hour and its
  // temperature, the coldest and when, and the concentration of the
  // heat-carrier liquid that stays liquid there; empty when it did not.
  std::string freezing_error() const;
  // Steps under the known conditions that mode 1 does not handle (see
  // model_conditions.h); watched, and so reported, in mode 1 only.
  bool model_conditions_watched = false;
  double short_fetch_limit_m = 0.0;
  long steps_short_fetch = 0;
  long steps_high_circuit_ntu = 0;
  std::vector<std::string> design_notes;  // the description's implausible settings (check_design)
  std::vector<std::string> input_notes;  // what the weather reader filled in
  int mode = 1;
  IceSeason ice;                        // mode 2 only
  std::optional<IceSeason> ice_without_coil;  // mode 2: the reference run, when made
  LayerSeason layers;                   // mode 3 only
  // A loop of several ponds: the figures above are the loop's (its inlet and
  // outlet, the load and the heat pump, the heat the liquid gave up to all
  // ponds together); those of a pond alone (its temperature and water, its
  // pumping, its ice) are each pond's own, in `ponds`.
  bool loop_of_ponds = false;
  std::string connection;  // "parallel" or "series"
  std::vector<PondSummary> ponds;

  std::vector<std::string> warnings() const;
  double mean_liquid_c() const {
    return steps_with_flow > 0 ? liquid_c.sum / static_cast<double>(steps_with_flow) : 0.0;
  }
  // Heat the heat pump delivered to and took from the building (the demand
  // less the backup's) over the compressor's work.
  double seasonal_cop() const {
    return compressor_energy_kwh > 0.0
               ? ((heating_demand_kwh - backup_heating_kwh) + (cooling_demand_kwh - backup_cooling_kwh)) /
                     compressor_energy_kwh
               : 0.0;
  }
  // The figures by name, units in the names' suffixes (_kwh, _m3, _c, _h).
  nlohmann::ordered_json to_json() const;
  nlohmann::ordered_json ice_json() const;  // the "ice" group of modes 2 and 3
  std::string to_text() const;

 private:
  // The lines of to_text() without the warnings: those of the loop, those of
  // a pond, or both (one pond), each after `indent`.
  std::string text_lines(bool loop, bool pond, std::string_view indent) const;
};

// One pond of a loop of several: its name, its part of the loop's flow (1 in
// series) and its own figures.
struct PondSummary {
  std::string name;
  double flow_share = 1.0;
  Summary figures;
  // Its figures by name, without those of the loop (the run, the load, the
  // heat pump, the iterations).
  nlohmann::ordered_json to_json() const;
};

// Adds up the summary step by step.
class SummaryAccumulator {
 public:
  SummaryAccumulator(const Description& d);
  void add(const StepRecord& record);
  // The figures so far (an ice period under way closed), the design
  // hydraulics at the mean liquid temperature included.
  Summary summary() const;
  const ModelConditions& conditions() const { return conditions_; }

 private:
  Summary summary_;
  CoilHydraulics coil_;
  ModelConditions conditions_;
  // A loop of several ponds: each pond's own accumulator, and the record of
  // the step it is given.
  std::vector<SummaryAccumulator> ponds_;
  std::vector<std::string> pond_names_;
  std::vector<double> pond_shares_;
  StepRecord pond_record_;
};

// Water evaporated during a step, m3 (> 0 evaporated, < 0 condensed), from
// the evaporation heat flow (output 8, W, < 0 while evaporating), the latent
// heat of vaporisation and the density of water at the pond temperature.
double water_evaporated_m3(double evaporation_heat_w, double pond_temperature_c, double step_h);

// The make-up water of a step, m3: the unit holds the pond at its depth
// (parameter 6), as a pond topped up by a float valve is, so the water a step
// evaporates (net of what condenses in it) must be added; a step of net
// condensation adds none (the water above the level overflows).
constexpr double makeup_water_m3(double evaporated_m3) { return evaporated_m3 > 0.0 ? evaporated_m3 : 0.0; }

}  // namespace pond::sim
