// The interactive HTML results report of a pond simulation.
//
// One self-contained page (the charting library, its style sheet and all data
// are embedded; it opens from disk with no network and no server) showing:
//   - the run's summary figures with units, and the key parameters of the unit;
//   - zoomable time-series charts with a hover read-out over the whole run:
//       pond temperature with air and sky temperature, and the surface (degC);
//       coil inlet and outlet temperature (degC);
//       loop load and heat given up by the liquid (W);
//       evaporation and ground heat flows, and the latent heat of the ice (W);
//       the ice thickness (m), in modes 2 and 3, with the snow depth in mode 3;
//       in mode 3 the water temperature through the depth against time, as
//       a heat map with its colour scale (degC);
//   - monthly bars of heat rejected into and extracted from the pond (kWh) and
//     of water evaporated and of make-up water (m3);
//   - the warnings of the run.
//
// The caller (the simulator) collects the data per time step; this library
// computes everything that is only for display: the min/max decimation of long
// series, the monthly sums and the formatting.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace pond::report {

// One line of a table: a label, a value and its unit ("" for none).
// A number is shown with up to 6 significant digits; text as given
// (e.g. the liquid: "water").
struct Row {
  std::string label;                        // e.g. "Parameter 4: POND_LENGTH"
  std::variant<double, std::string> value;  // e.g. 30.0 or "water"
  std::string unit;                         // e.g. "m"
};

// Everything the page shows. Every series is either empty (not available:
// its line, and a chart left with no line, is not drawn) or holds exactly one
// value per entry of time_h. Non-finite values are shown as gaps.
struct ReportInput {
  // Page heading and the name of the simulation description (file name or
  // "bundled example"), both shown at the top of the page.
  std::string title;
  std::string description_name;
  // Free text shown under the heading, e.g. "pondsim 0.1.0, 2027-01-04 10:31".
  std::string generated_by;

  // The simulator's JSON summary, embedded verbatim in the page and shown as
  // the summary table, in its key order (a plain nlohmann::json converts to
  // this type, with its keys sorted). Expected shape (any nesting depth):
  //   { "heat_rejected_kwh": 1234.5,                    number: one row
  //     "pond_temperature_c": { "min": 1.2, "mean": 9.8, "max": 21.0 },
  //                                                     object: a group of rows
  //     "water_evaporated": { "value": 12.3, "unit": "m3" },
  //                                                     value+unit: one row
  //     "fluid": "water",                               string/bool: one row
  //     "units": { "heat_rejected_kwh": "kWh" } }       optional unit overrides
  // A row's unit is, first match winning: the "unit" of a value+unit object;
  // the entry for its key in a "units" object at the same level or any level
  // above; the suffix of its own key or, failing that, of its group's key
  // (_kwh kWh, _mwh MWh, _wh Wh, _kw kW, _w W, _kj kJ, _kjh kJ/h, _c degC,
  // _k K, _h h, _s s, _m m, _m2 m2, _m3 m3, _l L, _kg kg, _kg_h kg/h,
  // _pct %); otherwise none. The label is the key without its unit suffix,
  // underscores as spaces, first letter upper case. Arrays and nulls are
  // skipped. Must be a JSON object (an empty one gives no table).
  nlohmann::ordered_json summary = nlohmann::ordered_json::object();

  // Key parameters of the unit and the run, shown as given, in this order.
  std::vector<Row> parameters;

  // Time axis: hours of the year at the END of each step, strictly increasing
  // and finite (e.g. 1, 2, ..., 8760 for an hourly year starting at 0). Each
  // value of a series is the mean (or, for water_evaporated_m3, the total)
  // over the step that ends at its time. Runs longer than a year continue
  // past 8760; the calendar is one of 365 days.
  std::vector<double> time_h;
  // Length of the first step, h (the later ones are the differences of time_h).
  double first_step_h = 1.0;

  // Temperatures, degC.
  std::vector<double> pond_temperature_c;    // output 1, POND_TEMPERATURE
  std::vector<double> air_temperature_c;     // input 1, AIR_TEMPERATURE
  std::vector<double> sky_temperature_c;     // input 3, SKY_TEMPERATURE
  std::vector<double> inlet_temperature_c;   // input 8, INLET_TEMPERATURE
  std::vector<double> outlet_temperature_c;  // output 2, OUTLET_TEMPERATURE
  std::vector<double> surface_temperature_c; // mode 2, output 12, SURFACE_TEMPERATURE: top of the
                                             // ice, or the water surface when open

  // Heat flows, W.
  std::vector<double> loop_load_w;            // load on the loop, > 0 when the heat pump rejects heat
  std::vector<double> fluid_heat_w;           // output 4 FLUID_HEAT_RATE / 3.6: heat given up by the
                                              // liquid, > 0 when it heats the pond; its positive
                                              // and negative parts make the monthly bars of heat
                                              // rejected into and extracted from the pond
  std::vector<double> evaporation_heat_w;     // output 8, EVAPORATION_HEAT_FLOW (< 0 while evaporating)
  std::vector<double> ground_heat_w;          // output 9, GROUND_HEAT_FLOW
  std::vector<double> latent_heat_w;          // mode 2, output 13, LATENT_HEAT_FLOW (> 0 while ice forms)

  // Mode 2, output 11, ICE_THICKNESS, m at the end of each step: its own chart.
  std::vector<double> ice_thickness_m;

  // Mode 3, output 22, SNOW_DEPTH, m at the end of each step: drawn with the ice.
  std::vector<double> snow_depth_m;

  // Mode 3, outputs 26 to 36, PROFILE_0 ... PROFILE_100: the water temperature,
  // degC at the end of each step, at 0, 10, ..., 100 % of the depth of the
  // liquid under the ice (index k at 10 k %). Empty (no heat map), or
  // PROFILE_POINTS series, each of one value per step. Decimated like the
  // other series, each depth on its own, on the same time axis.
  std::vector<std::vector<double>> water_profile_c;
  // For the heat map in metres: the water's depth without ice (parameter 6,
  // POND_DEPTH, m), and the share of the ice's thickness below the water
  // line (the ice's density over the water's, about 0.917). The liquid under
  // ice of thickness h lies from h x ice_draft_share to water_depth_m below
  // the water line; the rest of the ice and the snow lie above it. A depth of
  // 0 draws the heat map in shares of the liquid's depth.
  double water_depth_m = 0.0;
  double ice_draft_share = 0.917;

  // A loop of several ponds: each pond's own lines, drawn beside the loop's
  // (the series above then hold the loop's temperatures and the heat flows
  // and water of all ponds together; the one pond's temperature and ice are
  // left empty). Each series empty or one value per step.
  struct PondLines {
    std::string name;                        // the pond's name, e.g. "north"
    std::vector<double> pond_temperature_c;  // its output 1
    std::vector<double> ice_thickness_m;     // its output 11 (modes 2 and 3)
  };
  std::vector<PondLines> ponds;

  // Water evaporated during each step, m3 (> 0 evaporated, < 0 condensed).
  std::vector<double> water_evaporated_m3;
  // The make-up water of each step, m3 (>= 0): what a pond held at its depth
  // needs added for the water the step evaporated (the simulator's
  // makeup_water_m3()); summed per month beside the water evaporated.
  std::vector<double> makeup_water_m3;

  // The run's warnings, one sentence each, e.g.
  // "12 steps did not converge within 100 host iterations".
  std::vector<std::string> warnings;

  // The sizing that chose the design of this run (pondsim size), shown as its
  // own section: the answer, the limits, and each simulated candidate's EFT
  // minimum and maximum against the varied quantity. Null for a plain run.
  // Shape: the sizing JSON (sizing/sizing.h, SizingResult::to_json) with
  // "limits": { "eft_min_c", "eft_max_c" } added.
  nlohmann::ordered_json sizing = nullptr;

  // A series longer than this is decimated for display: the run is cut into
  // max_points / 2 equal intervals of steps and each keeps its minimum and its
  // maximum, in the order they occur; the chart says so. The monthly bars and
  // the summary always use every step (the bars leave out values that are not
  // finite, and say how many).
  std::size_t max_points = 10000;
};

// The depths of the water temperature profile: 0, 10, ..., 100 % (mode 3).
inline constexpr std::size_t PROFILE_POINTS = 11;

// Thrown when the input is inconsistent (the message names the series and the
// sizes or the time and its index).
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the page as one string (the caller writes it, e.g. with the
// simulator's atomic file writer).
std::string render_report(const ReportInput& input);

}  // namespace pond::report
