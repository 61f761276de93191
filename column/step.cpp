// One time step of the layered pond (mode 3).
//
// The water layers and the ground cells under them form one column of nodes,
// top to bottom, solved together by backward Euler (a tridiagonal system, the
// Thomas algorithm): stable for any step, every flux taken at the end of the
// step. The step, in this order:
//  1. Snow. Snowfall on an ice cover joins its snow (FRESH_SNOW_DENSITY) and
//     the pack settles over the step (settle_snow); on open water the snow
//     melts in the top layer, which gives it its latent heat.
//  2. Open water (no ice at the start). Between the layers: molecular
//     conduction and the wind's eddy diffusivity (wind_eddy_diffusivity, with
//     the stability of the start profile); the top layer exchanges with the
//     sky and the air at its own temperature (mode 2's relations,
//     surface.h), linearised about an estimate and iterated to the end
//     temperature (Newton's method within a bracket, to 1e-9 K); the sun
//     passes the surface (Fresnel) and is absorbed by depth
//     (water_light_fractions). A layer that would fall below 0 degC is held
//     there, and what it loses freezes: ice forms when the top layer reaches
//     0 degC, whatever lies below it.
//     Under ice (ice at the start). The top of the snow or ice takes the
//     temperature at which the surface's exchange with the sky and the air
//     and the sun absorbed in the snow and ice balance the conduction through
//     them from the ice bottom at 0 degC (quasi-steady snow and ice, as in
//     mode 2: they hold no sensible heat); a surface that would be warmer
//     stays at 0 degC and melts, the snow first. The top layer gives the ice
//     bottom WATER_ICE_COEFFICIENT (mode 2's: conduction across the stable
//     layer below the ice up to 4 degC, free convection above) over half its
//     thickness; the layers below conduct only (no wind). The ice grows or
//     melts at its bottom by the difference of the conduction through it and
//     the water's heat, over the ice's mean thickness within the step
//     (iterated: exact for Stefan's problem).
//     In both: the coil (its conductance over the layers it spans,
//     coil_weights), the groundwater (into the bottom layer, up through the
//     column, out of the top layer) and the ground (cells to the deep
//     boundary at the groundwater temperature).
//  3. The ice's mass comes from the liquid and returns to it (water at
//     0 degC into the top layer); snow heavier than its ice floats turns
//     into snow ice (snow_turned_to_ice), displacing liquid; the layers are
//     regridded to equal thickness over the liquid left (remap_layers, heat
//     conserving).
//  4. Convective mixing of any unstable layers (convective_adjustment).
// Every joule is accounted for: the end state's enthalpy less the start's is
// the step times the sum of the reported flows, to rounding.
#include <cmath>
#include <stdexcept>
#include <string>

#include "column/column.h"
#include "column/relations.h"
#include "column/surface.h"
#include "model/cold_climate.h"
#include "properties/fluid_properties.h"
#include "properties/ice_properties.h"

namespace pond::column {

namespace {

constexpr double TEMPERATURE_TOLERANCE = 1e-9;  // K, on the top layer's end temperature
constexpr double ICE_TOLERANCE = 1e-12;         // m, on the ice's mean thickness within the step
constexpr int MAX_ITERATIONS = 100;
// Passes of the wind's mixing towards the stability of the step's end (see
// the open-water step): three take the hourly profiles of a year to within
// 0.08 K RMS of 6-minute steps, more gain little (0.07 K at six).
constexpr int MIXING_PASSES = 4;
// Differences for the slopes of the nonlinear surface flows, K.
constexpr double SURFACE_DIFFERENCE = 1e-3;
constexpr double WATER_ICE_DIFFERENCE = 1e-4;
constexpr double SNOW_WATER_DENSITY = 1000.0;  // kg/m3: 1 mm of water equivalent is 1 kg/m2

// The column of nodes: water layers 0..n-1, ground cells n..n+m-1.
struct Column {
  int n = 0, m = 0;
  std::vector<double> capacity;  // J/K
  std::vector<double> link;      // W/K between node k and k + 1
  std::vector<double> slope;     // W/K towards outside (on the diagonal)
  std::vector<double> offset;    // W from outside (constant)
  double upwelling = 0.0;        // W/K, groundwater flowing up through the water layers
  double groundwater_c = 0.0;
};

struct Solution {
  std::vector<double> t;        // degC at the end
  std::vector<double> latent;   // W released at the nodes held at 0 degC (freezing)
};

// The solver's working arrays, kept for the step's many solves (sized once).
struct Workspace {
  std::vector<double> sub, diag, sup, rhs;
  std::vector<char> held;
};

// Backward Euler over dt from t_old with the nodes in `held` kept at 0 degC:
// the end temperatures into t.
void solve_once(const Column& c, const std::vector<double>& t_old, double dt, const std::vector<char>& held,
                std::vector<double>& t, Workspace& work) {
  const std::size_t size = static_cast<std::size_t>(c.n + c.m);
  std::vector<double>& sub = work.sub;
  std::vector<double>& diag = work.diag;
  std::vector<double>& sup = work.sup;
  std::vector<double>& rhs = work.rhs;
  sub.assign(size, 0.0);
  diag.assign(size, 0.0);
  sup.assign(size, 0.0);
  rhs.assign(size, 0.0);
  for (std::size_t k = 0; k < size; ++k) {
    if (held[k]) {
      diag[k] = 1.0;
      continue;
    }
    const bool water = k < static_cast<std::size_t>(c.n);
    double d = c.capacity[k] / dt + c.slope[k];
    double r = c.capacity[k] / dt * t_old[k] + c.offset[k];
    if (k > 0) {
      d += c.link[k - 1];
      sub[k] = -c.link[k - 1];
    }
    if (k + 1 < size) {
      d += c.link[k];
      sup[k] = -c.link[k];
    }
    if (water) {
      d += c.upwelling;
      if (k + 1 < static_cast<std::size_t>(c.n)) sup[k] -= c.upwelling;
      else r += c.upwelling * c.groundwater_c;
    }
    diag[k] = d;
    rhs[k] = r;
  }
  // Thomas algorithm (the matrix is diagonally dominant: no pivoting).
  for (std::size_t k = 1; k < size; ++k) {
    const double f = sub[k] / diag[k - 1];
    diag[k] -= f * sup[k - 1];
    rhs[k] -= f * rhs[k - 1];
  }
  t.resize(size);
  t[size - 1] = rhs[size - 1] / diag[size - 1];
  for (std::size_t k = size - 1; k-- > 0;) t[k] = (rhs[k] - sup[k] * t[k + 1]) / diag[k];
}

// The heat flowing into node k at the end temperatures t, W.
double inflow(const Column& c, const std::vector<double>& t, std::size_t k) {
  const std::size_t size = t.size();
  double q = c.offset[k] - c.slope[k] * t[k];
  if (k > 0) q += c.link[k - 1] * (t[k - 1] - t[k]);
  if (k + 1 < size) q += c.link[k] * (t[k + 1] - t[k]);
  if (k < static_cast<std::size_t>(c.n)) {
    const double from_below = (k + 1 < static_cast<std::size_t>(c.n)) ? t[k + 1] : c.groundwater_c;
    q += c.upwelling * (from_below - t[k]);
  }
  return q;
}

// Solves with the water layers kept at 0 degC at least: a layer below 0 degC
// is held there (what it loses freezes), a held layer that would gain heat is
// let go, until neither changes.
void solve(const Column& c, const std::vector<double>& t_old, double dt, Workspace& work, Solution& s) {
  const std::size_t size = static_cast<std::size_t>(c.n + c.m);
  std::vector<char>& held = work.held;
  held.assign(size, 0);
  for (int pass = 0; pass <= c.n + 1; ++pass) {
    solve_once(c, t_old, dt, held, s.t, work);
    s.latent.assign(static_cast<std::size_t>(c.n), 0.0);
    bool changed = false;
    for (std::size_t k = 0; k < static_cast<std::size_t>(c.n); ++k) {
      if (held[k]) {
        const double release = c.capacity[k] / dt * (0.0 - t_old[k]) - inflow(c, s.t, k);
        if (release < 0.0) {
          held[k] = 0;
          changed = true;
        } else {
          s.latent[k] = release;
        }
      } else if (s.t[k] < 0.0) {
        held[k] = 1;
        changed = true;
      }
    }
    if (!changed) break;
  }
}

// The water layers as they change within the step: thicknesses and
// temperatures, and the ice's mass.
struct Layers {
  std::vector<double> thickness;  // m
  std::vector<double> t;          // degC
  double ice_kg = 0.0;            // kg/m2
  double minimum_liquid = 0.0;    // m
  bool frozen_solid = false;
};

double liquid_of(const Layers& w) {
  double z = 0.0;
  for (double d : w.thickness) z += d;
  return z;
}

// Freezes e_j (J/m2) of water, starting with layer `first` and going on up
// to the top, then down: each kilogram frozen gives L_f and its sensible heat
// c T (it leaves its layer at that layer's temperature). What the liquid
// above MINIMUM_LIQUID_SHARE cannot give cools the remaining film.
void freeze(Layers& w, double e_j, std::size_t first) {
  const double c_w = reference_heat_capacity();
  const double rho = reference_density();
  double available = liquid_of(w) - w.minimum_liquid;
  const std::size_t n = w.t.size();
  for (std::size_t step = 0; step < n && e_j > 0.0 && available > 0.0; ++step) {
    const std::size_t k = (step <= first) ? first - step : step;
    double& d = w.thickness[k];
    const double per_m = rho * LATENT_HEAT_OF_FUSION + c_w * w.t[k];  // J/m2 per m of water
    if (!(per_m > 0.0) || !(d > 0.0)) continue;
    double take = e_j / per_m;
    if (take > d) take = d;
    if (take > available) take = available;
    d -= take;
    available -= take;
    w.ice_kg += take * rho;
    e_j -= take * per_m;
  }
  if (e_j > 0.0) {
    // Frozen to the bottom: the film left takes the rest as sensible heat.
    w.frozen_solid = true;
    const double liquid = liquid_of(w);
    for (std::size_t k = 0; k < n; ++k) w.t[k] -= e_j / (c_w * liquid);
  }
}

// The uppermost layer that holds water (the top one unless it froze whole).
std::size_t top_layer(const Layers& w) {
  std::size_t k = 0;
  while (k + 1 < w.thickness.size() && !(w.thickness[k] > 0.0)) ++k;
  return k;
}

// Gives the top layer e_j (J/m2; negative: takes it) with `added_m` of water
// at 0 degC.
void heat_top(Layers& w, double e_j, double added_m = 0.0) {
  const std::size_t k = top_layer(w);
  double& d = w.thickness[k];
  const double heat = d * w.t[k] + e_j / reference_heat_capacity();  // m K
  d += added_m;
  if (d > 0.0) w.t[k] = heat / d;
}

// Melts up to e_j (J/m2) of ice into the top layer (water at 0 degC); what
// is left once the ice is gone heats the top layer.
void melt_ice(Layers& w, double e_j) {
  if (!(e_j > 0.0)) return;
  double melt = e_j / LATENT_HEAT_OF_FUSION;  // kg/m2
  if (melt > w.ice_kg) melt = w.ice_kg;
  w.ice_kg -= melt;
  heat_top(w, e_j - melt * LATENT_HEAT_OF_FUSION, melt / reference_density());
}

// Takes `metres` of liquid from the top layers down, the heat of what is
// taken staying with the liquid below it (the water that the ice's growth
// displaces at the pond's fixed depth of liquid and ice). At most down to
// the minimum liquid; returns what was taken.
double displace_liquid(Layers& w, double metres) {
  double left = liquid_of(w) - w.minimum_liquid;
  if (metres > left) metres = left;
  if (!(metres > 0.0)) return 0.0;
  const std::size_t n = w.t.size();
  double heat = 0.0;  // m K taken with the liquid so far
  double rest = metres;
  for (std::size_t k = 0; k < n; ++k) {
    double& d = w.thickness[k];
    if (rest > 0.0) {
      const double take = (rest < d) ? rest : d;
      heat += take * w.t[k];
      d -= take;
      rest -= take;
    }
    if (rest <= 0.0 && d > 0.0) {
      w.t[k] = (d * w.t[k] + heat) / d;
      break;
    }
  }
  return metres;
}

// Freezes whatever any layer has below 0 degC.
void freeze_below_zero(Layers& w) {
  const double c_w = reference_heat_capacity();
  if (w.frozen_solid) return;  // the film of a frozen pond stays as it is
  for (std::size_t k = 0; k < w.t.size(); ++k) {
    if (w.t[k] < 0.0) {
      const double deficit = c_w * w.thickness[k] * -w.t[k];
      w.t[k] = 0.0;
      freeze(w, deficit, k);
    }
  }
}

// The step's means of the top of the snow or ice (W/m2).
struct IceTop {
  double surface_c = 0.0;
  SurfaceGains gains;          // sky, convection, sublimation at surface_c
  double held = 0.0;           // what holds a held surface
  double conduction = 0.0;     // up through the ice from its bottom
  double melting = 0.0;        // at the top (at 0 degC)
};

// The top's balance: gains(T) + solar_top + u (0 - T) = 0 with T <= 0 degC,
// searched within `width` (K) of `guess` (degC) first.
IceTop ice_top(const SurfaceExchange& surface, double u, double solar_top, double held_c, double guess,
               double width) {
  IceTop top;
  if (std::isfinite(held_c)) {
    top.surface_c = (held_c < 0.0) ? held_c : 0.0;
    top.conduction = u * (0.0 - top.surface_c);
    top.held = -(top.conduction + solar_top);
    return top;
  }
  auto g = [&](double t) { return surface.at(t, true).sum() + solar_top + u * (0.0 - t); };
  const double at_zero = g(0.0);
  if (!(at_zero < 0.0)) {
    top.surface_c = 0.0;
    top.gains = surface.at(0.0, true);
    top.melting = top.gains.sum() + solar_top;
    return top;
  }
  // g falls with T: a bracket [lo, hi] about the guess with g(lo) > 0 >= g(hi),
  // widened as needed, then the Illinois variant of regula falsi to 1e-10 K.
  double hi = (std::isfinite(guess) && guess + width < 0.0) ? guess + width : 0.0;
  double g_hi = (hi < 0.0) ? g(hi) : at_zero;
  double lo = hi - 2.0 * width, g_lo = 0.0;
  if (g_hi > 0.0) {
    lo = hi;
    g_lo = g_hi;
    hi = 0.0;
    g_hi = at_zero;
  } else {
    g_lo = g(lo);
    for (int k = 0; k < 20 && !(g_lo > 0.0); ++k) {
      const double span = hi - lo;
      hi = lo;
      g_hi = g_lo;
      lo = lo - 4.0 * span;
      g_lo = g(lo);
    }
  }
  double t = hi;
  int side = 0;
  for (int k = 0; k < MAX_ITERATIONS && hi - lo > 1e-10; ++k) {
    t = (lo * g_hi - hi * g_lo) / (g_hi - g_lo);
    if (!(t > lo && t < hi)) t = (lo + hi) / 2.0;
    const double g_t = g(t);
    if (g_t == 0.0) {
      lo = hi = t;
      break;
    }
    if (g_t > 0.0) {
      lo = t;
      g_lo = g_t;
      if (side == 1) g_hi /= 2.0;
      side = 1;
    } else {
      hi = t;
      g_hi = g_t;
      if (side == -1) g_lo /= 2.0;
      side = -1;
    }
  }
  top.surface_c = t;
  top.gains = surface.at(t, true);
  // The conduction is what the top loses, so that the balance closes exactly.
  top.conduction = -(top.gains.sum() + solar_top);
  return top;
}

// A flow into the top layer linearised about t_e: value + slope (T - t_e),
// the slope <= 0.
struct Linear {
  double value = 0.0;
  double slope = 0.0;
  double at(double t, double t_e) const { return value + slope * (t - t_e); }
};

// The iteration on the top layer's end temperature: the top's nonlinear
// flow linearised about the estimate t_e, the column solved, the estimate
// moved to the solution's top temperature, Newton's method kept within the
// bracket of estimates that ended warmer or colder (as mode 2 does).
// `c` is left as it came.
template <class Linearise>
void solve_with_top(Column& c, const std::vector<double>& t_old, double dt, double t_start,
                    Linearise linearise, double& t_e_out, Workspace& work, Solution& s) {
  const double base_slope = c.slope[0], base_offset = c.offset[0];
  double t_e = t_start, colder = -INFINITY, warmer = INFINITY;
  for (int k = 0; k < MAX_ITERATIONS; ++k) {
    const Linear q = linearise(t_e);
    c.slope[0] = base_slope - q.slope;
    c.offset[0] = base_offset + q.value - q.slope * t_e;
    solve(c, t_old, dt, work, s);
    const double t_new = s.t[0];
    t_e_out = t_e;
    if (!(std::fabs(t_new - t_e) > TEMPERATURE_TOLERANCE)) break;
    if (!(colder < warmer - TEMPERATURE_TOLERANCE)) break;
    if (t_new > t_e) colder = t_e;
    else warmer = t_e;
    const bool bracketed = std::isfinite(colder) && std::isfinite(warmer);
    t_e = (!bracketed || (t_new > colder && t_new < warmer)) ? t_new : (colder + warmer) / 2.0;
  }
  c.slope[0] = base_slope;
  c.offset[0] = base_offset;
}

void check(const ColumnConfig& config, const ColumnState& start, double seconds) {
  const std::vector<std::string> problems = check_config(config);
  if (!problems.empty()) throw std::invalid_argument("column configuration: " + problems.front());
  if (start.water_c.size() != static_cast<std::size_t>(config.layer_count) ||
      start.ground_c.size() != static_cast<std::size_t>(config.ground_cell_count)) {
    throw std::invalid_argument("the column's state has " + std::to_string(start.water_c.size()) +
                                " layers and " + std::to_string(start.ground_c.size()) +
                                " ground cells but its configuration " + std::to_string(config.layer_count) +
                                " and " + std::to_string(config.ground_cell_count));
  }
  if (!std::isfinite(seconds) || !(seconds > 0.0)) {
    throw std::invalid_argument("the step must be a positive number of seconds but was " + std::to_string(seconds));
  }
}

}  // namespace

StepResult step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing,
                double seconds) {
  check(config, start, seconds);
  const int n = config.layer_count, m = config.ground_cell_count;
  const std::size_t nn = static_cast<std::size_t>(n);
  const double area = config.area_m2;
  const double dt = seconds;
  const double c_w = reference_heat_capacity();
  const double rho_w = reference_density();
  const double lf = LATENT_HEAT_OF_FUSION;

  StepResult r;
  r.enthalpy_start_j = column_enthalpy(config, start);

  const double ice0 = (start.ice_m > 0.0) ? start.ice_m : 0.0;
  const bool ice_cover = ice0 > 0.0;
  const double liquid0 = config.depth_m - ice0 * ICE_DENSITY / rho_w;
  const double dz = liquid0 / n;
  const std::vector<double> cells = ground_cells(config.ground_depth_m, m);
  const double ground_capacity = area * config.ground_heat_capacity_j_m3k;  // J/(K m)
  r.ground_enthalpy_start_j = ground_capacity * ground_heat(cells, start.ground_c);

  // 1. Snow.
  const double snowfall_kg = ((forcing.snowfall_mm_h > 0.0) ? forcing.snowfall_mm_h : 0.0) / 3600.0;  // kg/(m2 s)
  // No snowfall is no flow (+0, not the -0 of minus a zero).
  r.flux.snowfall = (snowfall_kg > 0.0) ? -lf * snowfall_kg * area : 0.0;
  double snow_water = (start.snow_water_m > 0.0) ? start.snow_water_m : 0.0;
  double snow_density = start.snow_density_kg_m3;
  double snow_into_water = 0.0;  // kg/m2 of snow that melts in the top layer (besides the snowfall)
  if (ice_cover) {
    const double added = snowfall_kg * dt / SNOW_WATER_DENSITY;
    snow_density = add_snowfall(snow_water, snow_density, added);
    snow_water += added;
    if (snow_water > 0.0) snow_density = settle_snow(snow_density, dt);
  } else if (snow_water > 0.0) {
    snow_into_water = snow_water * SNOW_WATER_DENSITY;  // snow without ice under it
    snow_water = 0.0;
  }
  if (!(snow_water > 0.0)) {
    snow_water = 0.0;
    snow_density = 0.0;
  }
  const double snow_depth = (snow_water > 0.0) ? snow_water * SNOW_WATER_DENSITY / snow_density : 0.0;

  // The column of nodes, without the top's nonlinear flow.
  Column col;
  col.n = n;
  col.m = m;
  const std::size_t size = static_cast<std::size_t>(n + m);
  col.capacity.assign(size, 0.0);
  col.link.assign(size - 1, 0.0);
  col.slope.assign(size, 0.0);
  col.offset.assign(size, 0.0);
  std::vector<double> t_old(size, 0.0);
  for (std::size_t i = 0; i < nn; ++i) {
    col.capacity[i] = c_w * dz * area;
    t_old[i] = start.water_c[i];
  }
  for (std::size_t j = 0; j < cells.size(); ++j) {
    col.capacity[nn + j] = config.ground_heat_capacity_j_m3k * cells[j] * area;
    t_old[nn + j] = start.ground_c[j];
  }
  const double wind = ice_cover ? 0.0 : forcing.wind_m_s;  // no wind under the ice
  const WindMixing mixing(wind, config.latitude_deg);
  // The links between the layers for the stability of a profile p.
  std::vector<double> molecular(nn > 0 ? nn - 1 : 0, 0.0);  // W/K
  for (std::size_t i = 0; i + 1 < nn; ++i) {
    molecular[i] = area * WATER_PROPERTIES((start.water_c[i] + start.water_c[i + 1]) / 2.0).CONDUCTIVITY / dz;
  }
  auto mix = [&](Column& c, const std::vector<double>& p) {
    for (std::size_t i = 0; i + 1 < nn; ++i) {
      const double k_e = mixing.at(dz * static_cast<double>(i + 1), buoyancy_frequency_sq(p[i], p[i + 1], dz));
      c.link[i] = molecular[i] + area * c_w * k_e / dz;
    }
  };
  mix(col, start.water_c);
  {
    // The bottom layer and the top ground cell: half of each in series, the
    // water's half at most WATER_ICE_LAYER thick (mode 2's stable layer at
    // the ice: a bottom layer thicker than that is mixed above it).
    const double t_b = start.water_c[nn - 1];
    const double k_e = mixing.at(liquid0, 0.0);
    const double half = (dz / 2.0 < WATER_ICE_LAYER) ? dz / 2.0 : WATER_ICE_LAYER;
    const double water_side = half / (WATER_PROPERTIES(t_b).CONDUCTIVITY + c_w * k_e);
    const double ground_side = (cells[0] / 2.0) / config.ground_conductivity_w_mk;  // inf for k = 0
    col.link[nn - 1] = area / (water_side + ground_side);
  }
  for (std::size_t j = 0; j + 1 < cells.size(); ++j) {
    col.link[nn + j] = area * config.ground_conductivity_w_mk / ((cells[j] + cells[j + 1]) / 2.0);
  }
  const double deep = area * config.ground_conductivity_w_mk / (cells.back() / 2.0);
  col.slope[size - 1] += deep;
  col.offset[size - 1] += deep * config.groundwater_temperature_c;
  col.upwelling = c_w * config.groundwater_inflow_m3_s;
  col.groundwater_c = config.groundwater_temperature_c;

  const std::vector<double> weights = coil_weights(n, liquid0, config.coil_height_m, config.coil_extent_m);
  const double g_coil = (forcing.coil.conductance_w_k > 0.0) ? forcing.coil.conductance_w_k : 0.0;
  for (std::size_t i = 0; i < nn; ++i) {
    col.slope[i] += weights[i] * g_coil;
    col.offset[i] += weights[i] * g_coil * forcing.coil.inlet_c;
  }

  // The sun's path in the water, refracted at the surface (the same angle
  // under ice: the interfaces are parallel), and in the ice (mode 2's).
  double theta = forcing.incidence_rad;
  if (!(theta > 0.0)) theta = 0.0;
  if (theta > PI / 2.0) theta = PI / 2.0;
  const double water_path = 1.0 / std::cos(std::asin(std::sin(theta) / WATER_REFRACTIVE_INDEX));
  const double ice_path = 1.0 / std::cos(std::asin(std::sin(theta) / ICE_REFRACTIVE_INDEX));
  const double solar = (forcing.solar_w_m2 > 0.0) ? forcing.solar_w_m2 : 0.0;

  const SurfaceExchange surface(config, forcing);
  const bool held = std::isfinite(forcing.held_surface_c);
  Workspace work;
  Solution sol;
  Layers w;
  w.minimum_liquid = MINIMUM_LIQUID_SHARE * config.depth_m;
  w.ice_kg = ICE_DENSITY * ice0;
  double e_bottom = 0.0, e_top = 0.0;  // J/m2 to freeze at the ice bottom, to melt at the top

  if (!ice_cover) {
    // 2. Open water.
    const double into_water = FRESNEL_TRANSMITTANCE(theta, WATER_REFRACTIVE_INDEX) * solar * area;
    const std::vector<double> light =
        water_light_fractions(n, dz, config.water_extinction_per_m * water_path, SURFACE_ABSORPTION);
    for (std::size_t i = 0; i < nn; ++i) col.offset[i] += into_water * light[i];
    col.offset[0] += r.flux.snowfall - lf * snow_into_water * area / dt;
    r.flux.solar_water = into_water;
    double t_e = start.water_c[0];
    if (held) {
      const double k_e = mixing.at(dz / 2.0, 0.0);
      const double g = area * (WATER_PROPERTIES(start.water_c[0]).CONDUCTIVITY + c_w * k_e) / (dz / 2.0);
      col.slope[0] += g;
      col.offset[0] += g * forcing.held_surface_c;
      solve(col, t_old, dt, work, sol);
      r.flux.held_surface = g * (forcing.held_surface_c - sol.t[0]);
    } else {
      // The three gains at t_e and their slopes (a forward difference: the
      // slope sets how fast the iteration settles, not where), per m2; the
      // last call is at the last solution's t_e.
      SurfaceGains g0, slope;
      // The iterations come back to the temperature they ended at (each
      // mixing pass starts from the last one's): the last result is kept.
      double last_t = NAN;
      Linear last;
      auto linearise = [&](double t) {
        if (t == last_t) return last;  // g0 and slope are still this t's
        g0 = surface.at(t, false);
        const SurfaceGains up = surface.at(t + SURFACE_DIFFERENCE, false);
        auto d = [](double a, double b) {
          const double s = (a - b) / SURFACE_DIFFERENCE;
          return (s < 0.0) ? s : 0.0;
        };
        slope.sky = d(up.sky, g0.sky);
        slope.convection = d(up.convection, g0.convection);
        slope.evaporation = d(up.evaporation, g0.evaporation);
        last_t = t;
        last = Linear{area * g0.sum(), area * (slope.sky + slope.convection + slope.evaporation)};
        return last;
      };
      // The wind's mixing at the stability of the end of the step: each pass
      // takes it at the profile the one before ended with (the first at the
      // start's), MIXING_PASSES passes or until the profile settles to
      // TEMPERATURE_TOLERANCE. Taken at the start's stability alone, the
      // mixing lags the surface's cooling by a step: an hourly step then
      // keeps mixing a night's cold surface water down for an hour after it
      // has stratified (freeze-up a few days late against 6-minute steps).
      std::vector<double> profile = start.water_c;
      for (int pass = 0; pass < MIXING_PASSES; ++pass) {
        if (pass > 0) mix(col, profile);
        solve_with_top(col, t_old, dt, t_e, linearise, t_e, work, sol);
        double change = 0.0;
        for (std::size_t i = 0; i < nn; ++i) change = std::fmax(change, std::fabs(sol.t[i] - profile[i]));
        if (!(change > TEMPERATURE_TOLERANCE) || !mixing.active()) break;
        profile.assign(sol.t.begin(), sol.t.begin() + n);
      }
      const double change = sol.t[0] - t_e;
      r.flux.sky = area * (g0.sky + slope.sky * change);
      r.flux.convection = area * (g0.convection + slope.convection * change);
      r.flux.evaporation = area * (g0.evaporation + slope.evaporation * change);
    }
    r.surface_c = sol.t[0];
  } else {
    // 2. Under ice.
    const double k_snow = (snow_depth > 0.0) ? snow_conductivity(snow_density) : 1.0;
    const double snow_resistance = (snow_depth > 0.0) ? snow_depth / k_snow : 0.0;  // m2 K/W
    const double albedo = config.ice_albedo + (config.snow_albedo - config.ice_albedo) * snow_cover_fraction(snow_depth);
    const double entering = (1.0 - albedo) * solar;  // W/m2
    const double through_snow = entering * std::exp(-config.snow_extinction_per_m * snow_depth);
    const std::vector<double> light = water_light_fractions(n, dz, config.water_extinction_per_m * water_path, 0.0);
    const double half_layer = dz / 2.0;
    auto water_ice = [&](double t) { return -area * WATER_ICE_COEFFICIENT(t, half_layer) * t; };
    // The last result kept, as on open water (the passes end and begin at
    // the same temperature).
    double last_t = NAN;
    Linear last;
    auto linearise = [&](double t) {
      if (t == last_t) return last;
      const double s = (water_ice(t + WATER_ICE_DIFFERENCE) - water_ice(t - WATER_ICE_DIFFERENCE)) /
                       (2.0 * WATER_ICE_DIFFERENCE);
      last_t = t;
      last = Linear{water_ice(t), (s < 0.0) ? s : 0.0};
      return last;
    };
    double h_mid = ice0, to_water = 0.0, t_e = start.water_c[0];
    Column c;  // the column with this pass's light under the ice
    IceTop top;
    top.surface_c = (forcing.air_c < 0.0) ? forcing.air_c : 0.0;  // the first guess, within 0.5 K
    double width = 0.5;
    Linear q;
    for (int k = 0; k < MAX_ITERATIONS; ++k) {
      const double through_ice = through_snow * std::exp(-config.ice_extinction_per_m * h_mid * ice_path);
      to_water = through_ice;
      const double solar_top = entering - through_ice;
      const double u = 1.0 / (h_mid / ICE_CONDUCTIVITY + snow_resistance);
      const double guess = top.surface_c;
      top = ice_top(surface, u, solar_top, forcing.held_surface_c, guess, width);
      // The next search within four times this pass's move.
      width = std::fmax(4.0 * std::fabs(top.surface_c - guess), 1e-6);
      c = col;
      for (std::size_t i = 0; i < nn; ++i) c.offset[i] += to_water * area * light[i];
      solve_with_top(c, t_old, dt, t_e, linearise, t_e, work, sol);
      q = linearise(t_e);
      const double to_ice = -q.at(sol.t[0], t_e) / area;  // W/m2
      // The ice's change over the step (kg/m2), the snow melting first at the top.
      double latent = 0.0;
      for (double l : sol.latent) latent += l;
      double melt_top = top.melting * dt;
      const double snow_mass = snow_water * SNOW_WATER_DENSITY;
      melt_top = (melt_top > snow_mass * lf) ? melt_top - snow_mass * lf : 0.0;
      const double change = ((top.conduction - to_ice) * dt + latent * dt / area - melt_top) / lf;
      double h_end = ice0 + change / ICE_DENSITY;
      if (h_end < 0.0) h_end = 0.0;
      const double next = (ice0 + h_end) / 2.0;
      const bool settled = !(std::fabs(next - h_mid) > ICE_TOLERANCE);
      h_mid = next;
      if (settled) break;
    }
    r.flux.solar_snow = area * (entering - through_snow);
    r.flux.solar_ice = area * (through_snow - to_water);
    r.flux.solar_water = area * to_water;
    r.flux.sky = area * top.gains.sky;
    r.flux.convection = area * top.gains.convection;
    r.flux.evaporation = area * top.gains.evaporation;
    r.flux.held_surface = area * top.held;
    const double to_ice = -q.at(sol.t[0], t_e) / area;
    r.water_to_ice_w = area * to_ice;
    r.surface_c = top.surface_c;
    e_bottom = (top.conduction - to_ice) * dt;
    e_top = top.melting * dt;
  }

  // The fluxes of the paths that act on the water in both regimes.
  const std::vector<double>& t = sol.t;
  for (std::size_t i = 0; i < nn; ++i) r.flux.coil += weights[i] * g_coil * (forcing.coil.inlet_c - t[i]);
  r.flux.ground = col.link[nn - 1] * (t[nn] - t[nn - 1]);
  r.flux.groundwater = (col.upwelling > 0.0) ? col.upwelling * (config.groundwater_temperature_c - t[0]) : 0.0;
  r.ground_deep_w = deep * (config.groundwater_temperature_c - t[size - 1]);

  // 3. The ice and the liquid.
  w.thickness.assign(nn, dz);
  w.t.assign(t.begin(), t.begin() + n);
  const double ice_start_kg = w.ice_kg;
  for (std::size_t i = 0; i < nn; ++i) {
    if (sol.latent[i] > 0.0) freeze(w, sol.latent[i] * dt / area, i);
  }
  if (e_bottom > 0.0) {
    freeze(w, e_bottom, 0);
  } else {
    melt_ice(w, -e_bottom);
  }
  if (e_top > 0.0) {
    const double snow_mass = snow_water * SNOW_WATER_DENSITY;
    const double snow_melt = (e_top / lf < snow_mass) ? e_top / lf : snow_mass;
    r.snow_melt_w = lf * snow_melt * area / dt;
    snow_water -= snow_melt / SNOW_WATER_DENSITY;
    melt_ice(w, e_top - snow_melt * lf);
  }
  if (!(w.ice_kg > 0.0)) {
    w.ice_kg = 0.0;
    if (snow_water > 0.0) {
      // The ice has gone under the snow: it falls into the water.
      const double mass = snow_water * SNOW_WATER_DENSITY;
      r.snow_melt_w += lf * mass * area / dt;
      heat_top(w, -lf * mass);
      snow_water = 0.0;
    }
  }
  freeze_below_zero(w);
  if (!(snow_water > 1e-15)) {
    snow_water = 0.0;
    snow_density = 0.0;
  }
  r.snow_melt_w += lf * snow_into_water * area / dt;
  r.freezing_w = lf * (w.ice_kg - ice_start_kg) * area / dt;
  // 3b. Snow ice: the part of a pack heavier than its ice can float becomes
  // ice (its latent heat stays what it was: snow and ice are both frozen at
  // 0 degC); the liquid it displaces keeps its heat in the layers below.
  if (w.ice_kg > 0.0 && snow_water > 0.0 && !w.frozen_solid) {
    const double turned = snow_turned_to_ice(snow_water * SNOW_WATER_DENSITY, w.ice_kg, rho_w);
    if (turned > 0.0) {
      const double taken = displace_liquid(w, turned / rho_w);
      const double kg = taken * rho_w;
      w.ice_kg += kg;
      snow_water -= kg / SNOW_WATER_DENSITY;
      r.snow_ice_w = lf * kg * area / dt;
      if (!(snow_water > 1e-15)) {
        snow_water = 0.0;
        snow_density = 0.0;
      }
    }
  }

  ColumnState& end = r.end;
  end.ice_m = w.ice_kg / ICE_DENSITY;
  end.snow_water_m = snow_water;
  end.snow_density_kg_m3 = snow_density;
  end.ground_c.assign(t.begin() + n, t.end());
  bool regrid = false;
  for (double d : w.thickness) regrid = regrid || d != dz;
  end.water_c = regrid ? remap_layers(w.thickness, w.t, n) : w.t;

  // 4. Convective mixing.
  convective_adjustment(end.water_c);

  const double liquid = config.depth_m - end.ice_m * ICE_DENSITY / rho_w;
  const double dz_end = liquid / n;
  r.frozen_solid = w.frozen_solid;
  r.enthalpy_end_j = column_enthalpy(config, end);
  r.ground_enthalpy_end_j = ground_capacity * ground_heat(cells, end.ground_c);
  double sum = 0.0;
  for (double x : end.water_c) sum += x;
  r.water_mean_c = sum / n;
  const std::vector<double> end_weights = coil_weights(n, liquid, config.coil_height_m, config.coil_extent_m);
  for (std::size_t i = 0; i < nn; ++i) r.water_at_coil_c += end_weights[i] * end.water_c[i];
  r.water_top_c = end.water_c.front();
  r.water_bottom_c = end.water_c.back();
  if (!(end.ice_m > 0.0)) r.surface_c = end.water_c.front();
  r.mixed_layer_m = mixed_layer_depth(end.water_c, dz_end);
  r.snow_depth_m = (snow_water > 0.0) ? snow_water * SNOW_WATER_DENSITY / snow_density : 0.0;
  for (std::size_t p = 0; p < PROFILE_POINTS; ++p) {
    const double share = static_cast<double>(p) / static_cast<double>(PROFILE_POINTS - 1);
    r.profile_c[p] = profile_at(end.water_c, dz_end, share * liquid);
  }
  return r;
}

}  // namespace pond::column
