// Writes the pages the browser test loads, from synthetic data of known shape,
// so that the report is checked without running the simulator:
//   hourly.html  a year of hourly steps, every step drawn, with warnings and
//                one gap (a sky temperature that is not a number);
//   sixmin.html  a year of 6-minute steps, decimated for display, no warnings;
//   short.html   two days of 15-minute steps in July with a given inlet
//                temperature: no loop load, sky, evaporation, ground or water;
//   ice.html     the hourly year of a pond in mode 2: an ice cover in winter
//                (thickness, surface temperature, latent heat) and the ice
//                figures in the summary;
//   layered.html the same year in mode 3: snow on the ice in midwinter and the
//                water temperature through the depth (0 to 4 degC under the
//                ice, warm over cool in summer), with the layers' figures.
// Beside each page: <name>.summary.json (the summary, as the simulator saves
// it) and <name>.data.json (the raw series and what the page was given), which
// the browser test compares the drawn page with.
//
//   make_report_pages OUTPUT_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "report.h"
#include "support/atomic_file.h"

namespace {

using pond::report::ReportInput;
using nlohmann::ordered_json;

constexpr double PI = 3.141592653589793;
constexpr double LATENT_HEAT_J_KG = 2.45e6;  // near 20 degC
constexpr double WATER_DENSITY_KG_M3 = 998.0;

// A year of a plausible pond loop: seasonal and daily swings, a building load
// that extracts heat in winter and rejects it in summer.
ReportInput synthetic_run(double start_h, double hours, double step_h) {
  ReportInput in;
  const auto n = static_cast<std::size_t>(std::llround(hours / step_h));
  in.first_step_h = step_h;
  const double mcp_w_k = 2000.0 / 3600.0 * 4186.0;  // 2000 kg/h of water
  for (std::size_t k = 1; k <= n; ++k) {
    const double t = start_h + static_cast<double>(k) * step_h;
    const double season = std::cos(2.0 * PI * (t - 480.0) / 8760.0);
    const double day = std::sin(2.0 * PI * (t - 9.0) / 24.0);
    const double air = 9.0 - 9.0 * season + 5.0 * day;
    const double sky = air - 9.0 - 3.0 * day;
    const double pond = 9.0 - 7.5 * std::cos(2.0 * PI * (t - 900.0) / 8760.0) + 0.3 * day;
    const double load = 450.0 * (air - 13.0);
    const double fluid = 0.97 * load;
    const double outlet = pond + 0.3 * fluid / mcp_w_k;
    const double inlet = outlet + fluid / mcp_w_k;
    const double evaporation = -(1800.0 + 400.0 * std::max(pond, 0.0) + 900.0 * day * day);
    const double ground = 35.0 * (10.0 - pond);
    in.time_h.push_back(t);
    in.air_temperature_c.push_back(air);
    in.sky_temperature_c.push_back(sky);
    in.pond_temperature_c.push_back(pond);
    in.loop_load_w.push_back(load);
    in.fluid_heat_w.push_back(fluid);
    in.outlet_temperature_c.push_back(outlet);
    in.inlet_temperature_c.push_back(inlet);
    in.evaporation_heat_w.push_back(evaporation);
    in.ground_heat_w.push_back(ground);
    in.water_evaporated_m3.push_back(-evaporation * step_h * 3600.0 / LATENT_HEAT_J_KG /
                                     WATER_DENSITY_KG_M3);
    in.makeup_water_m3.push_back(std::max(in.water_evaporated_m3.back(), 0.0));
  }
  in.parameters = {
      {"Parameter 4: POND_LENGTH", 30.0, "m"},
      {"Parameter 5: POND_WIDTH", 20.0, "m"},
      {"Parameter 6: POND_DEPTH", 2.5, "m"},
      {"Parameter 9: CIRCUIT_COUNT", 4.0, "-"},
      {"Parameter 10: CIRCUIT_LENGTH", 150.0, "m"},
      {"Parameter 11: PIPE_OUTER_DIAMETER", 0.032, "m"},
      {"Parameter 16: GROUND_CONDUCTIVITY", 1.8, "W/(m K)"},
      {"Parameter 17: EXTRA_PIPE_RESISTANCE", 0.0, "m2 K/W"},
      {"Liquid in the coil", std::string("water"), ""},
      {"Mass flow rate", 2000.0, "kg/h"},
      // A long text without spaces, as a weather file name is: it must wrap.
      {"Weather", std::string("USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw (Chicago Ohare Intl Ap, USA)"), ""},
  };
  return in;
}

// The summary as the simulator would compute it, straight from the steps.
ordered_json summary_of(const ReportInput& in, std::size_t not_converged) {
  double rejected = 0, extracted = 0, evaporation = 0, ground = 0, water = 0, makeup = 0;
  double t_min = std::numeric_limits<double>::infinity(), t_max = -t_min, t_sum = 0;
  double in_min = t_min, in_max = -t_min;
  for (std::size_t i = 0; i < in.time_h.size(); ++i) {
    const double dt = i == 0 ? in.first_step_h : in.time_h[i] - in.time_h[i - 1];
    const double q = in.fluid_heat_w[i] * dt / 1000.0;
    (q > 0 ? rejected : extracted) += std::fabs(q);
    evaporation += in.evaporation_heat_w[i] * dt / 1000.0;
    ground += in.ground_heat_w[i] * dt / 1000.0;
    water += in.water_evaporated_m3[i];
    makeup += in.makeup_water_m3[i];
    t_min = std::min(t_min, in.pond_temperature_c[i]);
    t_max = std::max(t_max, in.pond_temperature_c[i]);
    t_sum += in.pond_temperature_c[i];
    in_min = std::min(in_min, in.inlet_temperature_c[i]);
    in_max = std::max(in_max, in.inlet_temperature_c[i]);
  }
  ordered_json s;
  s["heat_rejected_kwh"] = rejected;
  s["heat_extracted_kwh"] = extracted;
  s["evaporation_heat_kwh"] = evaporation;
  s["ground_heat_kwh"] = ground;
  s["water_evaporated_m3"] = water;
  s["makeup_water_m3"] = makeup;
  s["pond_temperature_c"] = {{"min", t_min},
                             {"mean", t_sum / static_cast<double>(in.time_h.size())},
                             {"max", t_max}};
  s["inlet_temperature_c"] = {{"min", in_min}, {"max", in_max}};
  s["hours_pond_below_freezing"] = 0;
  s["host_iterations_per_step"] = {{"mean", 3.25}, {"max", 20}};
  s["steps_not_converged"] = not_converged;
  s["fluid"] = "water";
  s["run_time"] = {{"value", 0.4213}, {"unit", "s"}};
  s["units"] = {{"hours_pond_below_freezing", "h"}};
  return s;
}

void write_json(const std::filesystem::path& path, const ordered_json& j) {
  std::ofstream out(path);
  out << j.dump(1);
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void make_page(const std::filesystem::path& folder, const std::string& name, ReportInput in) {
  pond::support::write_file_atomically(folder / (name + ".html"), pond::report::render_report(in));
  write_json(folder / (name + ".summary.json"), in.summary);
  ordered_json data;
  data["title"] = in.title;
  data["description"] = in.description_name;
  data["warnings"] = in.warnings;
  data["max_points"] = in.max_points;
  data["first_step_h"] = in.first_step_h;
  data["time_h"] = in.time_h;
  const std::pair<const char*, const std::vector<double>*> series[] = {
      {"pond_temperature_c", &in.pond_temperature_c}, {"air_temperature_c", &in.air_temperature_c},
      {"sky_temperature_c", &in.sky_temperature_c},   {"inlet_temperature_c", &in.inlet_temperature_c},
      {"outlet_temperature_c", &in.outlet_temperature_c}, {"loop_load_w", &in.loop_load_w},
      {"fluid_heat_w", &in.fluid_heat_w},             {"evaporation_heat_w", &in.evaporation_heat_w},
      {"ground_heat_w", &in.ground_heat_w},           {"water_evaporated_m3", &in.water_evaporated_m3},
      {"makeup_water_m3", &in.makeup_water_m3},
      {"surface_temperature_c", &in.surface_temperature_c}, {"latent_heat_w", &in.latent_heat_w},
      {"ice_thickness_m", &in.ice_thickness_m}, {"snow_depth_m", &in.snow_depth_m},
  };
  for (const auto& [key, values] : series) {
    if (!values->empty()) data["series"][key] = *values;  // NaN is written as null
  }
  if (!in.water_profile_c.empty()) data["profile"] = in.water_profile_c;
  data["ponds"] = ordered_json::array();
  for (const ReportInput::PondLines& p : in.ponds) {
    data["ponds"].push_back(p.name);
    if (!p.pond_temperature_c.empty()) data["series"]["pond_temperature_c." + p.name] = p.pond_temperature_c;
    if (!p.ice_thickness_m.empty()) data["series"]["ice_thickness_m." + p.name] = p.ice_thickness_m;
  }
  write_json(folder / (name + ".data.json"), data);
}

// The hourly year with an ice cover: the pond held at 0 degC while the air
// is below it in winter, the ice growing and melting with the air.
ReportInput ice_run() {
  ReportInput in = synthetic_run(0.0, 8760.0, 1.0);
  double ice_m = 0.0;
  for (std::size_t i = 0; i < in.time_h.size(); ++i) {
    const double air = in.air_temperature_c[i];
    const double before = ice_m;
    ice_m = std::max(0.0, ice_m - 2e-5 * air);
    in.pond_temperature_c[i] = ice_m > 0.0 ? 0.0 : std::max(in.pond_temperature_c[i], 0.0);
    in.surface_temperature_c.push_back(ice_m > 0.0 ? std::min(air, 0.0) : in.pond_temperature_c[i]);
    in.ice_thickness_m.push_back(ice_m);
    // 917 kg/m3 x 333.55 kJ/kg x 600 m2 over an hour.
    in.latent_heat_w.push_back((ice_m - before) * 917.0 * 333550.0 * 600.0 / 3600.0);
  }
  in.title = "Synthetic pond year with ice (mode 2)";
  in.description_name = "synthetic-ice.toml";
  in.summary = summary_of(in, 0);
  const auto thickest = std::max_element(in.ice_thickness_m.begin(), in.ice_thickness_m.end());
  const auto covered = std::count_if(in.ice_thickness_m.begin(), in.ice_thickness_m.end(),
                                     [](double m) { return m > 0.0; });
  in.summary["ice"] = {{"max_thickness_m", *thickest},
                       {"max_thickness_date", "5 Feb"},
                       {"cover_days", static_cast<double>(covered) / 24.0},
                       {"ice_off_date", "28 Mar"},
                       {"ice_on_date", "3 Dec"},
                       {"latent_heat_from_ice_by_coil_kwh", 812.5},
                       {"units", {{"cover_days", "d"}}}};
  return in;
}

// The ice year in mode 3: the ice of the ice year 400 times thicker (up to
// 0.3 m, so that the heat map draws it some pixels high), snow on it while it
// is thicker than 0.12 m; under the ice the water warms from 0 degC at its top to 4 degC at the
// bottom, in open water the top is warmer than the bottom by up to 3 K in
// summer.
ReportInput layered_run() {
  ReportInput in = ice_run();
  in.title = "Synthetic layered pond year (mode 3)";
  in.description_name = "synthetic-layered.toml";
  in.water_profile_c.assign(pond::report::PROFILE_POINTS, {});
  double snow_h = 0.0, summer_h = 0.0, inverse_h = 0.0;
  for (std::size_t i = 0; i < in.time_h.size(); ++i) {
    const double ice_m = 400.0 * in.ice_thickness_m[i];
    in.ice_thickness_m[i] = ice_m;
    in.snow_depth_m.push_back(ice_m > 0.12 ? 0.5 * (ice_m - 0.12) : 0.0);
    const double summer = std::max(0.0, -std::cos(2.0 * PI * (in.time_h[i] - 480.0) / 8760.0));
    for (std::size_t k = 0; k < pond::report::PROFILE_POINTS; ++k) {
      const double f = static_cast<double>(k) / 10.0;
      in.water_profile_c[k].push_back(ice_m > 0.0 ? 4.0 * std::sqrt(f)
                                                  : in.pond_temperature_c[i] + 3.0 * summer * (0.5 - f));
    }
    if (in.snow_depth_m.back() > 0.0) snow_h += 1.0;
    const double top_minus_bottom = in.water_profile_c.front()[i] - in.water_profile_c.back()[i];
    if (top_minus_bottom > 1.0) summer_h += 1.0;
    if (top_minus_bottom < -1.0) inverse_h += 1.0;
  }
  // A 2.5 m pond; the ice floats with 917/1000 of it below the water line.
  in.water_depth_m = 2.5;
  in.ice_draft_share = 0.917;
  in.summary["ice"]["max_thickness_m"] = *std::max_element(in.ice_thickness_m.begin(), in.ice_thickness_m.end());
  in.summary["ice"]["bottom_water_at_ice_on_c"] = 4.0;
  in.summary["ice"]["snow_cover_days"] = snow_h / 24.0;
  in.summary["ice"]["units"]["snow_cover_days"] = "d";
  in.summary["ice"]["ice_off_on_counts"] = "ice that lasts 24 h or more for ice-off, 168 h or more for ice-on";
  in.summary["water_layers"] = {{"summer_stratified_days", summer_h / 24.0},
                                {"inverse_stratified_days", inverse_h / 24.0},
                                {"stratified_above_k", 1.0},
                                {"units", {{"summer_stratified_days", "d"}, {"inverse_stratified_days", "d"}}}};
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_report_pages OUTPUT_FOLDER\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    ReportInput hourly = synthetic_run(0.0, 8760.0, 1.0);
    hourly.title = "Synthetic pond year <hourly> & checks";
    hourly.description_name = "synthetic-hourly.toml";
    hourly.generated_by = "make_report_pages (test data)";
    hourly.summary = summary_of(hourly, 2);
    hourly.sky_temperature_c[4000] = std::numeric_limits<double>::quiet_NaN();
    hourly.warnings = {"2 steps did not converge within 20 host iterations (hours 1234 and 5678)",
                       "The pond stayed above 0 °C: no results outside the model's validity"};
    make_page(folder, "hourly", std::move(hourly));

    ReportInput sixmin = synthetic_run(0.0, 8760.0, 0.1);
    sixmin.title = "Synthetic pond year, 6-minute steps";
    sixmin.description_name = "six-minute </script> check.toml";
    sixmin.generated_by = "make_report_pages (test data)";
    sixmin.summary = summary_of(sixmin, 0);
    make_page(folder, "sixmin", std::move(sixmin));

    ReportInput short_run = synthetic_run(4380.0, 48.0, 0.25);
    short_run.title = "Two July days, inlet temperature given";
    short_run.description_name = "given-inlet.toml";
    for (auto* v : {&short_run.sky_temperature_c, &short_run.loop_load_w, &short_run.evaporation_heat_w,
                    &short_run.ground_heat_w, &short_run.water_evaporated_m3, &short_run.makeup_water_m3}) {
      v->clear();
    }
    short_run.summary = {{"pond_temperature_c", {{"min", 14.2}, {"max", 15.1}}}, {"steps", 192}};
    make_page(folder, "short", std::move(short_run));

    make_page(folder, "ice", ice_run());

    // Two ponds in one loop with an ice cover: each pond's temperature and
    // ice its own line, the one pond's series left empty.
    ReportInput ponds = ice_run();
    ponds.title = "Synthetic loop of two ponds with ice";
    ponds.description_name = "two-ponds.toml";
    ReportInput::PondLines north{"north", ponds.pond_temperature_c, ponds.ice_thickness_m};
    ReportInput::PondLines south{"south", ponds.pond_temperature_c, ponds.ice_thickness_m};
    for (double& t : south.pond_temperature_c) t += 0.5;
    for (double& m : south.ice_thickness_m) m *= 0.8;
    ponds.ponds = {north, south};
    ponds.pond_temperature_c.clear();
    ponds.ice_thickness_m.clear();
    ponds.summary["ponds"] = {{"north", {{"flow_share", 0.6}, {"heat_extracted_kwh", 7586.0}}},
                              {"south", {{"flow_share", 0.4}, {"heat_extracted_kwh", 5038.3}}}};
    make_page(folder, "ponds", std::move(ponds));
    make_page(folder, "layered", layered_run());

    // The answer of a coil sizing (pondsim size): three simulated designs,
    // the answer the last, in the shape of the sizing JSON.
    ReportInput sized = synthetic_run(0.0, 72.0, 1.0);
    sized.title = "Pond simulation";
    sized.description_name = "sized.toml";
    sized.summary = {{"steps", 72}};
    auto design = [](int round, double length_m, double eft_min_c, bool feasible) {
      return nlohmann::ordered_json{
          {"round", round}, {"x", 4 * length_m}, {"circuit_count", 4},
          {"circuit_length_m", length_m}, {"coil_length_m", 4 * length_m},
          {"pond_area_m2", 600.0}, {"feasible", feasible}, {"margin_k", eft_min_c - 5.0},
          {"eft_min_c", eft_min_c}, {"eft_min_time_h", 7.0}, {"eft_max_c", 6.8},
          {"eft_max_time_h", 65.0}, {"binding", "eft_min"}, {"binding_time_h", 7.0},
          {"circuit_pressure_drop_kpa", 3.7}, {"circuit_reynolds_number", 4038.0},
          {"pump_power_w", 4.0}};
    };
    sized.sizing = {{"feasible", true},
                    {"variable", "coil_length"},
                    {"verdict", "The smallest design that meets the limits: 4 circuits of 88.3 m."},
                    {"answer", design(2, 88.3, 5.003, true)},
                    {"pipe_m_per_kw", 99.2},
                    {"pond_m2_per_kw", 168.4},
                    {"rules_of_thumb",
                     {{{"figure", "pipe_m_per_kw"}, {"low", 16.0}, {"high", 31.0}, {"source", "pipe relation"}},
                      {{"figure", "pond_m2_per_kw"}, {"low", 96.0}, {"high", 192.0}, {"source", "pond guideline"}}}},
                    {"bracket", {{"failing_x", 350.0}, {"answer_x", 353.2}, {"width", 0.0091}, {"tolerance", 0.01},
                                 {"closed", true}}},
                    {"pond_fragment", "[pond]\ncircuit_count = 4\ncircuit_length = 88.3\n"},
                    {"deck_parameters", {"PARAMETERS 25", "2                  ! 1  MODE"}},
                    {"frontier",
                     {{{"pond_area_m2", 100.0}, {"feasible", false}, {"verdict", "No design within the bounds meets the limits."}},
                      {{"pond_area_m2", 300.0}, {"feasible", true}, {"circuit_count", 4}, {"circuit_length_m", 95.0},
                       {"coil_length_m", 380.0}, {"eft_min_c", 5.01}, {"eft_max_c", 21.0}, {"bracket_width", 0.008},
                       {"confirmed", true}},
                      {{"pond_area_m2", 600.0}, {"feasible", true}, {"circuit_count", 4}, {"circuit_length_m", 88.3},
                       {"coil_length_m", 353.2}, {"eft_min_c", 5.003}, {"eft_max_c", 20.0}, {"bracket_width", 0.009},
                       {"confirmed", true}}}},
                    {"jobs", 2},
                    {"seconds", 0.4},
                    {"limits", {{"eft_min_c", 5.0}, {"eft_max_c", 30.0}}},
                    {"candidates",
                     {design(0, 30.0, 2.73, false), design(0, 300.0, 5.79, true),
                      design(2, 88.3, 5.003, true)}}};
    // The circuit search's answer: its design hour's hydraulics, and the
    // arrangements weighed (the answer, one that needs more pipe, one ruled
    // out before any run).
    sized.sizing["answer"]["design_hour"] = {{"time_h", 7.0}, {"flow_kg_h", 1800.0}, {"liquid_c", 4.3},
                                             {"circuit_reynolds_number", 4038.0}, {"flow_regime", "turbulent"},
                                             {"circuit_pressure_drop_kpa", 3.7}, {"pump_power_w", 4.0}};
    sized.sizing["answer"]["coldest_liquid"] = sized.sizing["answer"]["design_hour"];
    sized.sizing["answer"]["mean_liquid"] = {{"circuit_reynolds_number", 4811.0}, {"circuit_pressure_drop_kpa", 3.1},
                                             {"pump_power_w", 3.4}};
    sized.sizing["answer"]["laminar_share_of_extraction"] = 0.0;
    sized.sizing["alternatives"] = {
        {{"circuit_count", 4}, {"pipe_outer_diameter_m", 0.032}, {"pipe_wall_thickness_m", 0.0029},
         {"concentration", 0.0}, {"simulated", true}, {"feasible", true}, {"why_not", ""}, {"designs", 3},
         {"answer", design(2, 88.3, 5.003, true)}},
        {{"circuit_count", 5}, {"pipe_outer_diameter_m", 0.032}, {"pipe_wall_thickness_m", 0.0029},
         {"concentration", 0.0}, {"simulated", true}, {"feasible", false},
         {"why_not", "needs more pipe than 353.2 m, the least found"}, {"designs", 1},
         {"answer", design(1, 70.6, 4.9, false)}},
        {{"circuit_count", 9}, {"pipe_outer_diameter_m", 0.032}, {"pipe_wall_thickness_m", 0.0029},
         {"concentration", 0.0}, {"simulated", false}, {"feasible", false},
         {"why_not", "with 9 circuits the Reynolds number at the design flow of 1800 kg/h is 1722"},
         {"designs", 0}, {"answer", nullptr}}};
    make_page(folder, "sized", std::move(sized));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_report_pages: %s\n", e.what());
    return 1;
  }
  return 0;
}
