// The column's configuration checks, its initial state, its storage slots and
// its enthalpies (column/column.h).
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "column/column.h"
#include "column/relations.h"
#include "properties/ice_properties.h"

namespace pond::column {

namespace {

// The shortest text that reads back as `v`. std::to_chars, not a stream: the
// unit's libraries carry no iostreams and no locale (the DLLs link statically).
std::string number(double v) {
  std::array<char, 32> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
  return std::string(buffer.data(), written.ptr);
}

// One rule of a field: `ok` or the message "<field> must be <rule> but was <value>".
void require(std::vector<std::string>& out, bool ok, const char* field, const char* rule, double value) {
  if (!ok) out.push_back(std::string(field) + " must be " + rule + " but was " + number(value));
}

bool finite(double v) { return std::isfinite(v); }

// Two lengths or areas the same to the digits a description writes them with.
bool same_figure(double a, double b) { return std::fabs(a - b) <= BASIN_TABLE_TOLERANCE * std::fabs(b); }

// The rules of a basin's table: from the surface's area at depth 0 down to
// the bottom at depth_m, depths increasing, areas positive and not
// increasing; side_slope 0 (the table takes its place).
void check_basin_table(std::vector<BasinProblem>& e, const ColumnConfig& c) {
  std::vector<std::string> m;
  auto rule = [&](std::size_t point, bool ok, const std::string& field, const std::string& what, double value) {
    m.clear();
    require(m, ok, field.c_str(), what.c_str(), value);
    if (!m.empty()) e.push_back({point, m.front()});
  };
  rule(0, c.side_slope == 0.0, "side_slope", "0 with a basin table (the table gives the sides)", c.side_slope);
  const auto& t = c.basin;
  if (t.size() < 2) {
    e.push_back({0, "basin must have at least 2 points (the surface and the bottom) but had " +
                        std::to_string(t.size())});
    return;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::size_t point = i + 1;
    const std::string at = "basin point " + std::to_string(point) + " ";
    const double z = t[i][0], a = t[i][1];
    if (!finite(z) || !finite(a)) {
      e.push_back({point, at + "must be two finite numbers but was (" + number(z) + ", " + number(a) + ")"});
      continue;
    }
    if (i == 0) {
      rule(point, z == 0.0, at + "depth_m", "0 (the surface)", z);
      rule(point, same_figure(a, c.area_m2), at + "area_m2", "the surface's area " + number(c.area_m2), a);
      continue;
    }
    const double z_above = t[i - 1][0], a_above = t[i - 1][1];
    const std::string above = "point " + std::to_string(i) + "'s, ";
    rule(point, !(z <= z_above), at + "depth_m", "below " + above + number(z_above), z);
    rule(point, a > 0.0, at + "area_m2", "> 0", a);
    rule(point, !(a > a_above), at + "area_m2", "at most " + above + number(a_above) + " (a basin narrows with depth)", a);
    if (i + 1 == t.size())
      rule(point, same_figure(z, c.depth_m), at + "depth_m",
           "the pond's depth " + number(c.depth_m) + " (the last point is the bottom)", z);
  }
}

// The basin as sections of steady slope: its table's, or the one of
// side_slope from the surface (in `one`).
std::span<const BasinSection> sections_of(const ColumnConfig& c, BasinSection& one,
                                          std::vector<BasinSection>& table) {
  if (c.basin.empty()) {
    one = {0.0, c.area_m2, c.perimeter_m, c.side_slope};
    return std::span(&one, 1);
  }
  table = basin_sections(c.area_m2, c.perimeter_m, c.basin);
  return table;
}

}  // namespace

std::vector<std::string> check_config(const ColumnConfig& c) {
  std::vector<std::string> e;
  require(e, finite(c.area_m2) && c.area_m2 > 0.0, "area_m2", "> 0", c.area_m2);
  require(e, finite(c.depth_m) && c.depth_m > 0.0, "depth_m", "> 0", c.depth_m);
  require(e, finite(c.perimeter_m) && c.perimeter_m > 0.0, "perimeter_m", "> 0", c.perimeter_m);
  require(e, c.layer_count >= 1 && c.layer_count <= 100, "layer_count", "1 to 100", c.layer_count);
  require(e, finite(c.latitude_deg) && std::fabs(c.latitude_deg) <= 90.0, "latitude_deg", "-90 to 90",
          c.latitude_deg);
  require(e, finite(c.water_extinction_per_m) && c.water_extinction_per_m >= 0.0, "water_extinction_per_m",
          ">= 0", c.water_extinction_per_m);
  require(e, finite(c.ice_albedo) && c.ice_albedo >= 0.0 && c.ice_albedo <= 1.0, "ice_albedo", "0 to 1",
          c.ice_albedo);
  require(e, finite(c.ice_extinction_per_m) && c.ice_extinction_per_m >= 0.0, "ice_extinction_per_m", ">= 0",
          c.ice_extinction_per_m);
  require(e, finite(c.snow_albedo) && c.snow_albedo >= 0.0 && c.snow_albedo <= 1.0, "snow_albedo", "0 to 1",
          c.snow_albedo);
  require(e, finite(c.snow_extinction_per_m) && c.snow_extinction_per_m >= 0.0, "snow_extinction_per_m",
          ">= 0", c.snow_extinction_per_m);
  require(e, finite(c.surface_emissivity) && c.surface_emissivity >= 0.0 && c.surface_emissivity <= MAXIMUM_EMISSIVITY,
          "surface_emissivity", "0 to 1", c.surface_emissivity);
  require(e, finite(c.site_pressure_pa) && c.site_pressure_pa >= 30000.0 && c.site_pressure_pa <= 110000.0,
          "site_pressure_pa", "30000 to 110000", c.site_pressure_pa);
  require(e, finite(c.ground_conductivity_w_mk) && c.ground_conductivity_w_mk >= 0.0,
          "ground_conductivity_w_mk", ">= 0", c.ground_conductivity_w_mk);
  require(e, finite(c.ground_heat_capacity_j_m3k) && c.ground_heat_capacity_j_m3k > 0.0,
          "ground_heat_capacity_j_m3k", "> 0", c.ground_heat_capacity_j_m3k);
  require(e, finite(c.ground_depth_m) && c.ground_depth_m > 0.0, "ground_depth_m", "> 0", c.ground_depth_m);
  require(e, c.ground_cell_count >= 1 && c.ground_cell_count <= 50, "ground_cell_count", "1 to 50",
          c.ground_cell_count);
  require(e, finite(c.groundwater_temperature_c) && c.groundwater_temperature_c >= GROUNDWATER_MIN_C &&
                 c.groundwater_temperature_c <= GROUNDWATER_MAX_C,
          "groundwater_temperature_c", "0 to 100", c.groundwater_temperature_c);
  require(e, finite(c.groundwater_inflow_m3_s) && c.groundwater_inflow_m3_s >= 0.0, "groundwater_inflow_m3_s",
          ">= 0", c.groundwater_inflow_m3_s);
  require(e, finite(c.coil_height_m) && c.coil_height_m >= 0.0 && c.coil_height_m <= c.depth_m,
          "coil_height_m", "0 to depth_m", c.coil_height_m);
  require(e, finite(c.coil_extent_m) && c.coil_extent_m >= 0.0, "coil_extent_m", ">= 0", c.coil_extent_m);
  require(e, finite(c.side_slope) && c.side_slope >= 0.0, "side_slope", ">= 0", c.side_slope);
  if (!c.basin.empty()) {
    for (const BasinProblem& p : basin_problems(c)) e.push_back(p.message);
    return e;
  }
  if (finite(c.side_slope) && c.side_slope > 0.0 && e.empty())
    require(e, basin_is_valid(c.area_m2, c.perimeter_m, c.side_slope, c.depth_m), "side_slope",
            "below half the shorter side over depth_m (a bottom of sides > 0)", c.side_slope);
  return e;
}

std::vector<BasinProblem> basin_problems(const ColumnConfig& config) {
  std::vector<BasinProblem> e;
  if (!config.basin.empty()) check_basin_table(e, config);
  return e;
}

std::vector<std::string> check_basin(const ColumnConfig& config) {
  std::vector<std::string> e;
  for (const BasinProblem& p : basin_problems(config)) e.push_back(p.message);
  return e;
}

std::size_t slot_count(const ColumnConfig& config) {
  return static_cast<std::size_t>(config.layer_count) + static_cast<std::size_t>(config.ground_cell_count) +
         ICE_AND_SNOW_SLOTS;
}

std::vector<double> to_slots(const ColumnState& state) {
  std::vector<double> s;
  to_slots(state, s);
  return s;
}

void to_slots(const ColumnState& state, std::vector<double>& s) {
  s.clear();
  s.reserve(state.water_c.size() + state.ground_c.size() + ICE_AND_SNOW_SLOTS);
  s.insert(s.end(), state.water_c.begin(), state.water_c.end());
  s.push_back(state.ice_m);
  s.push_back(state.snow_water_m);
  s.push_back(state.snow_density_kg_m3);
  s.push_back(state.white_ice_m);
  s.insert(s.end(), state.ground_c.begin(), state.ground_c.end());
}

ColumnState from_slots(const ColumnConfig& config, const std::vector<double>& slots) {
  ColumnState s;
  from_slots(config, std::span<const double>(slots), s);
  return s;
}

void from_slots(const ColumnConfig& config, std::span<const double> slots, ColumnState& s) {
  const std::size_t n = static_cast<std::size_t>(config.layer_count);
  const std::size_t m = static_cast<std::size_t>(config.ground_cell_count);
  if (slots.size() != slot_count(config)) {
    throw std::invalid_argument("the column's state takes " + std::to_string(slot_count(config)) +
                                " storage slots (" + std::to_string(n) + " layers, 4 for ice and snow, " +
                                std::to_string(m) + " ground cells) but " + std::to_string(slots.size()) +
                                " were given");
  }
  auto bad = [&](std::size_t i, const char* what) {
    throw std::invalid_argument("storage slot " + std::to_string(i + 1) + " (" + what + ") must be " +
                                (i < n ? "a finite temperature >= 0 degC" : "a finite number in its range") +
                                " but was " + number(slots[i]));
  };
  s.water_c.assign(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    // The step keeps the water at 0 degC or above; a state stored by a
    // release before that may hold a film below 0 degC (read as it is).
    if (!finite(slots[i])) bad(i, "water layer temperature");
  }
  s.ice_m = slots[n];
  s.snow_water_m = slots[n + 1];
  s.snow_density_kg_m3 = slots[n + 2];
  const double maximum_ice = full_liquid_m(config) * reference_density() / ICE_DENSITY;
  if (!finite(s.ice_m) || s.ice_m < 0.0 || s.ice_m > maximum_ice) bad(n, "ice thickness, m, 0 to the depth's ice");
  if (!finite(s.snow_water_m) || s.snow_water_m < 0.0) bad(n + 1, "snow water equivalent, m, >= 0");
  const double rho = s.snow_density_kg_m3;
  const bool density_ok = (s.snow_water_m > 0.0) ? (finite(rho) && rho >= 50.0 && rho <= 1000.0)
                                                 : (finite(rho) && (rho == 0.0 || (rho >= 50.0 && rho <= 1000.0)));
  if (!density_ok) bad(n + 2, "snow density, kg/m3, 50 to 1000 (0 without snow)");
  s.white_ice_m = slots[n + 3];
  if (!finite(s.white_ice_m) || s.white_ice_m < 0.0 || s.white_ice_m > s.ice_m) {
    bad(n + 3, "white ice thickness, m, 0 to the ice's thickness");
  }
  s.ground_c.assign(slots.begin() + static_cast<std::ptrdiff_t>(n + 4), slots.end());
  for (std::size_t j = 0; j < m; ++j) {
    if (!finite(s.ground_c[j])) bad(n + 4 + j, "ground cell temperature");
  }
}

ColumnState initial_state(const ColumnConfig& config, double water_c) {
  const std::vector<std::string> problems = check_config(config);
  if (!problems.empty()) throw std::invalid_argument("column configuration: " + problems.front());
  if (!finite(water_c)) throw std::invalid_argument("the initial water temperature must be finite but was " + number(water_c));
  const double t = (water_c > 0.0) ? water_c : 0.0;
  ColumnState s;
  s.water_c.assign(static_cast<std::size_t>(config.layer_count), t);
  const std::vector<double> cells = ground_cells(config.ground_depth_m, config.ground_cell_count);
  s.ground_c.resize(cells.size());
  double top = 0.0;
  for (std::size_t j = 0; j < cells.size(); ++j) {
    const double middle = top + cells[j] / 2.0;
    s.ground_c[j] = t + (config.groundwater_temperature_c - t) * middle / config.ground_depth_m;
    top += cells[j];
  }
  return s;
}

double full_liquid_m(const ColumnConfig& config) {
  if (!has_sloping_sides(config)) return config.depth_m;
  BasinSection one;
  std::vector<BasinSection> table;
  return basin_volume_between(sections_of(config, one, table), 0.0, config.depth_m) / config.area_m2;
}

LiquidLayers liquid_layers(const ColumnConfig& config, double ice_m) {
  LiquidLayers g;
  liquid_layers(config, ice_m, g);
  return g;
}

void liquid_layers(const ColumnConfig& config, double ice_m, LiquidLayers& g) {
  const int n = config.layer_count;
  const std::size_t nn = static_cast<std::size_t>(n > 0 ? n : 0);
  const double ice = (ice_m > 0.0) ? ice_m : 0.0;
  if (!has_sloping_sides(config)) {
    g.depth_m = config.depth_m - ice * ICE_DENSITY / reference_density();
    g.layer_m = g.depth_m / n;
    g.thickness_m.assign(nn, g.layer_m);
    g.section.assign(nn, 1.0);
    g.face.assign(nn > 0 ? nn - 1 : 0, 1.0);
    g.ground.assign(nn, 0.0);
    if (nn > 0) g.ground[nn - 1] = 1.0;
    return;
  }
  const double a = config.area_m2, d = config.depth_m;
  BasinSection one;
  std::vector<BasinSection> table;
  const std::span<const BasinSection> basin = sections_of(config, one, table);
  const double full = basin_volume_between(basin, 0.0, d) / a;
  const double liquid = full - ice * ICE_DENSITY / reference_density();  // m over the area
  const double top = basin_level_for_volume(basin, d, liquid * a);
  g.depth_m = d - top;
  g.layer_m = g.depth_m / n;
  const BasinLayers b = basin_layers(basin, top, d, n);
  g.thickness_m.resize(nn);
  g.section.resize(nn);
  g.ground.resize(nn);
  for (std::size_t i = 0; i < nn; ++i) {
    g.thickness_m[i] = b.volume_m3[i] / a;
    g.section[i] = b.top_area_m2[i] / a;
    g.ground[i] = b.ground_area_m2[i] / a;
  }
  g.face.assign(g.section.begin() + (nn > 0 ? 1 : 0), g.section.end());
}

double frozen_through_ice_m(const ColumnConfig& config, double film_share) {
  return (1.0 - film_share) * full_liquid_m(config) * reference_density() / ICE_DENSITY;
}

double column_enthalpy(const ColumnConfig& config, const ColumnState& state) {
  double water = 0.0;
  if (has_sloping_sides(config)) {
    const LiquidLayers g = liquid_layers(config, state.ice_m);
    double sum = 0.0;
    for (std::size_t i = 0; i < state.water_c.size() && i < g.thickness_m.size(); ++i)
      sum += g.thickness_m[i] * state.water_c[i];
    water = reference_heat_capacity() * sum;
  } else {
    const double liquid = config.depth_m - state.ice_m * ICE_DENSITY / reference_density();
    const double layer = liquid / static_cast<double>(state.water_c.size());
    double sum = 0.0;
    for (double t : state.water_c) sum += t;
    water = reference_heat_capacity() * layer * sum;
  }
  const double frozen = LATENT_HEAT_OF_FUSION * (ICE_DENSITY * state.ice_m + 1000.0 * state.snow_water_m);
  return config.area_m2 * (water - frozen);
}

double ground_enthalpy(const ColumnConfig& config, const ColumnState& state) {
  const std::vector<double> cells = ground_cells(config.ground_depth_m, config.ground_cell_count);
  return config.area_m2 * config.ground_heat_capacity_j_m3k * ground_heat(cells, state.ground_c);
}

}  // namespace pond::column
