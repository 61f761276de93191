// One time step of the layered pond (mode 3).
//
// The water layers and the ground cells under them form one column of nodes,
// top to bottom, solved together by backward Euler (a tridiagonal system, the
// Thomas algorithm): stable for any step, every flux taken at the end of the
// step. The step, in this order:
//  1. Snow. Snowfall on an ice cover joins its snow (FRESH_SNOW_DENSITY) and
//     the pack settles over the step (settle_snow); on open water the snow
//     melts in the top layer, which gives it its latent heat.
//  2. Open water (no ice at the start, or ice thinner than THIN_ICE, which
//     lets through its share of the wind's stirring, thin_ice_wind_share).
//     Between the layers: molecular conduction, the wind's eddy diffusivity
//     (wind_eddy_diffusivity) and the background diffusivity
//     (background_diffusivity), with the stability of the step's end
//     (passes); the top layer exchanges with the
//     sky and the air at its own temperature (the relations of
//     exchange/surface.h, surface.h), linearised about an estimate and iterated to the end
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
//     thickness, and under thin ice the wind's stirring besides; under a
//     lasting cover the layers below conduct only (no wind). The ice grows or
//     melts at its bottom by the difference of the conduction through it and
//     the water's heat, over the ice's mean thickness within the step
//     (iterated: exact for Stefan's problem).
//     In both: the coil (its conductance over the layers it spans,
//     coil_weights), the groundwater (into the bottom layer, up through the
//     column, out of the top layer) and the ground (cells to the deep
//     boundary at the groundwater temperature; in a basin with sloping sides
//     under each layer's ring as well as under the bottom). The snow's
//     albedo ages with the pack (aged_snow_albedo); the bare ice's is that
//     of its white ice over its clear ice, lower where its top melts
//     (bare_ice_albedo), and the sun passes the ice in two bands
//     (ice_transmittance).
//  3. The ice's mass comes from the liquid and returns to it (water at
//     0 degC into the top layer): clear ice at the bottom; snow heavier than
//     its ice floats turns into white ice at the top (snow_turned_to_ice),
//     displacing liquid, and the top melts its white ice first; the layers are
//     regridded to equal thickness over the liquid left (remap_layers, heat
//     conserving).
//  4. Convective mixing of any unstable layers (convective_adjustment), then
//     the mixed layer deepened by the energy that the wind and the surface's
//     convection give it over the step (mixing_energy, entrain_with_energy).
//     A pond frozen to its bottom keeps its film at 0 degC: what its ice
//     conducts beyond the film's latent heat comes from the top ground cell.
// Every joule is accounted for: the end state's enthalpy less the start's is
// the step times the sum of the reported flows, to rounding.
//
// Each process is a function of its own, called in this order by step():
// snow_over_step (1), build_nodes and then open_water or under_ice (2),
// path_fluxes, phase_exchange (3), snow_ice (3b), end_state (with 4) and
// describe_end (the step's figures of the end state).
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "column/column.h"
#include "column/relations.h"
#include "column/surface.h"
#include "exchange/sun.h"
#include "exchange/water_ice.h"
#include "numerics/fixed_point.h"
#include "numerics/tridiagonal.h"
#include "properties/constants.h"
#include "properties/fluid_properties.h"
#include "properties/ice_properties.h"

namespace pond::column {

using exchange::FRESNEL_TRANSMITTANCE;
using exchange::WATER_ICE_COEFFICIENT;
using exchange::WATER_ICE_LAYER;
using exchange::WATER_REFRACTIVE_INDEX;

namespace {

constexpr double TEMPERATURE_TOLERANCE = 1e-9;  // K, on the top layer's end temperature
constexpr double ICE_TOLERANCE = 1e-12;         // m, on the ice's mean thickness within the step
constexpr int MAX_ITERATIONS = 100;
// Sets of links of the wind's mixing towards the stability of the step's
// end (see the open-water step). On the bundled example's open water, hourly
// steps run the bottom water 0.15 K and the middle 0.08 K warmer than
// 6-minute steps on the mean (RMS 0.24 and 0.14 K; bench/time_step_bench.py);
// one set gives 0.29 K at the bottom, two 0.18 K, the links converged 0.13 K.
constexpr int MIXING_PASSES = 4;
// The difference for the slope of the water's heat to the ice bottom, K.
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
  // W/K between water layer i and the top ground cell, the ground under the
  // rings of a sloping side (all but the bottom layer, whose link is
  // link[n - 1]); empty in a box.
  std::vector<double> ring;
};

struct Solution {
  std::vector<double> t;        // degC at the end
  std::vector<double> latent;   // W released at the nodes held at 0 degC (freezing)
};

// Thomas's algorithm over rows [first, last) of the work arrays, for the
// right-hand side `rhs` (overwritten by the solution); diag is copied.
void thomas(const Workspace& work, std::size_t first, std::size_t last, std::vector<double>& rhs,
            std::vector<double>& d) {
  d.assign(work.diag.begin() + static_cast<std::ptrdiff_t>(first), work.diag.begin() + static_cast<std::ptrdiff_t>(last));
  const std::size_t size = last - first;
  for (std::size_t k = 1; k < size; ++k) {
    const double f = work.sub[first + k] / d[k - 1];
    d[k] -= f * work.sup[first + k - 1];
    rhs[k] -= f * rhs[k - 1];
  }
  rhs[size - 1] /= d[size - 1];
  for (std::size_t k = size - 1; k-- > 0;) rhs[k] = (rhs[k] - work.sup[first + k] * rhs[k + 1]) / d[k];
}

// The system with the rings' links between the water layers and the top
// ground cell g = n (a tridiagonal matrix bordered in row and column g): the
// layers' block gives x_L = p - q x_g (its Thomas solve for the right-hand
// side and for the coupling to g), which turns row g into a row of the
// ground's tridiagonal block; that solve gives x_g and the ground, then the
// layers follow.
void solve_with_rings(const Column& c, const std::vector<char>& held, std::vector<double>& t, Workspace& work) {
  const std::size_t n = static_cast<std::size_t>(c.n), size = static_cast<std::size_t>(c.n + c.m);
  std::vector<double>& p = work.p;
  std::vector<double>& q = work.q;
  std::vector<double>& d = work.pivots;
  p.assign(work.rhs.begin(), work.rhs.begin() + static_cast<std::ptrdiff_t>(n));
  q.assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!held[i]) q[i] = (i + 1 < n) ? -c.ring[i] : work.sup[n - 1];  // row i's entry in column g
  }
  thomas(work, 0, n, p, d);
  thomas(work, 0, n, q, d);
  // Row g: its entries in the layers' columns are those of column g (symmetric).
  std::vector<double>& ground = work.ground;
  ground.assign(work.rhs.begin() + static_cast<std::ptrdiff_t>(n), work.rhs.end());
  double diag_g = work.diag[n];
  if (!held[n]) {
    for (std::size_t i = 0; i < n; ++i) {
      const double a = (i + 1 < n) ? -c.ring[i] : work.sub[n];
      if (held[i]) continue;
      diag_g -= a * q[i];
      ground[0] -= a * p[i];
    }
  }
  // The ground's block with row g's diagonal reduced (its entries in the
  // layers' columns are eliminated; the block's first row has no sub-diagonal).
  const double diag_kept = work.diag[n];
  work.diag[n] = diag_g;
  thomas(work, n, size, ground, d);
  work.diag[n] = diag_kept;
  t.resize(size);
  for (std::size_t j = 0; j < size - n; ++j) t[n + j] = ground[j];
  for (std::size_t i = 0; i < n; ++i) t[i] = p[i] - q[i] * t[n];
}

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
      if (!c.ring.empty() && k + 1 < static_cast<std::size_t>(c.n)) d += c.ring[k];
    } else if (!c.ring.empty() && k == static_cast<std::size_t>(c.n)) {
      for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(c.n); ++i) d += c.ring[i];
    }
    diag[k] = d;
    rhs[k] = r;
  }
  if (!c.ring.empty()) {
    solve_with_rings(c, held, t, work);
    return;
  }
  // The matrix is diagonally dominant: the Thomas algorithm, no pivoting.
  numerics::solve_tridiagonal(sub, diag, sup, rhs, t);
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
  if (!c.ring.empty()) {
    const std::size_t g = static_cast<std::size_t>(c.n);
    if (k + 1 < g) q += c.ring[k] * (t[g] - t[k]);
    if (k == g) {
      for (std::size_t i = 0; i + 1 < g; ++i) q += c.ring[i] * (t[i] - t[g]);
    }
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
  ++work.solves;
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
  double white_kg = 0.0;          // kg/m2 of that ice that is white ice, at its top
  double minimum_liquid = 0.0;    // m
  bool frozen_solid = false;
  double from_ground_j = 0.0;     // J/m2 a pond frozen to its bottom draws from the ground under it
};

double liquid_of(const Layers& w) {
  double z = 0.0;
  for (double d : w.thickness) z += d;
  return z;
}

// Freezes e_j (J/m2) of water, starting with layer `first` and going on up
// to the top, then down: each kilogram frozen gives L_f and its sensible heat
// c T (it leaves its layer at that layer's temperature). What the liquid
// above MINIMUM_LIQUID_SHARE cannot give, the pond frozen to its bottom
// draws from the ground under its ice (from_ground_j): the film stays at
// 0 degC, and the ground below the ice cools instead.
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
    w.frozen_solid = true;
    w.from_ground_j += e_j;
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
// searched from `guess` (degC).
IceTop ice_top(const SurfaceExchange& surface, double u, double solar_top, double held_c, double guess,
               double width) {
  IceTop top;
  if (std::isfinite(held_c)) {
    top.surface_c = (held_c < 0.0) ? held_c : 0.0;
    top.conduction = u * (0.0 - top.surface_c);
    top.held = -(top.conduction + solar_top);
    return top;
  }
  // g(T) = gains(T) + solar_top + u (0 - T) falls with T. Newton's method
  // from the guess, its slope the secant through the iterate before (from
  // 1e-6 to 1 K away, where the secant is free of rounding and closer to the
  // tangent) or else the analytic one, kept within the bracket [lo, hi] of
  // temperatures where g was found positive and not (bisected where a step
  // would leave it); a step that would reach 0 degC tries 0 degC itself,
  // where a g not below 0 is a melting top. To 1e-10 K. Newton's method
  // needs no search width: the caller's expected move goes unused.
  (void)width;
  double lo = -INFINITY, hi = INFINITY;
  double t = (std::isfinite(guess) && guess < 0.0) ? guess : 0.0;
  double t_before = NAN, g_before = NAN;
  SurfaceGains gains, slope;
  for (int k = 0; k < MAX_ITERATIONS; ++k) {
    gains = surface.at(t, true, slope);
    const double g_t = gains.sum() + solar_top + u * (0.0 - t);
    if (t == 0.0 && !(g_t < 0.0)) {
      top.surface_c = 0.0;
      top.gains = gains;
      top.melting = g_t;
      return top;
    }
    if (g_t == 0.0) break;
    if (g_t > 0.0) {
      lo = t;
    } else {
      hi = t;
    }
    double dg = std::fmin(slope.sum(), 0.0) - u;
    const double span = t - t_before;
    if (std::fabs(span) > 1e-6 && std::fabs(span) < 1.0) {
      const double secant = (g_t - g_before) / span;
      if (secant < 0.0) dg = secant;
    }
    double next = (dg < 0.0) ? t - g_t / dg : NAN;
    if (next >= 0.0 && !(hi <= 0.0)) next = 0.0;  // 0 degC not yet tried: is the top melting?
    if (!(next > lo && next < hi)) {
      next = (std::isfinite(lo) && std::isfinite(hi)) ? (lo + hi) / 2.0 : (std::isfinite(lo) ? lo + 1.0 : hi - 1.0);
    }
    const bool settled = !(std::fabs(next - t) > 1e-10) || !(hi - lo > 1e-10);
    if (settled) break;
    t_before = t;
    g_before = g_t;
    t = next;
  }
  top.surface_c = t;
  top.gains = gains;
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
                    Linearise& linearise, double& t_e_out, Workspace& work, Solution& s) {
  const double base_slope = c.slope[0], base_offset = c.offset[0];
  double t_e = t_start;
  numerics::FixedPointBracket bracket;
  for (int k = 0; k < MAX_ITERATIONS; ++k) {
    const Linear q = linearise(t_e);
    c.slope[0] = base_slope - q.slope;
    c.offset[0] = base_offset + q.value - q.slope * t_e;
    solve(c, t_old, dt, work, s);
    const double t_new = s.t[0];
    t_e_out = t_e;
    if (!(std::fabs(t_new - t_e) > TEMPERATURE_TOLERANCE)) break;
    if (!(bracket.low() < bracket.high() - TEMPERATURE_TOLERANCE)) break;
    t_e = bracket.next(t_e, t_new);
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

// The liquid's layers at the start and the ground's cells, into the
// workspace's arrays.
const LiquidLayers& start_layers(const ColumnConfig& config, double ice_m, Workspace& work) {
  liquid_layers(config, ice_m, work.start_layers);
  return work.start_layers;
}
const std::vector<double>& cells_of(const ColumnConfig& config, Workspace& work) {
  ground_cells(config.ground_depth_m, config.ground_cell_count, work.cells);
  return work.cells;
}

// The step's fixed quantities: what it is given, the water's constants, and
// the liquid column's geometry at the start (held in the workspace).
struct StepContext {
  StepContext(const ColumnConfig& config_in, const ColumnState& start_in, const StepForcing& forcing_in,
              double seconds, Workspace& work)
      : config(config_in),
        start(start_in),
        forcing(forcing_in),
        n(config_in.layer_count),
        m(config_in.ground_cell_count),
        nn(static_cast<std::size_t>(config_in.layer_count)),
        area(config_in.area_m2),
        dt(seconds),
        ice0((start_in.ice_m > 0.0) ? start_in.ice_m : 0.0),
        ice_cover(ice0 > 0.0),
        white0((start_in.white_ice_m > 0.0) ? ((start_in.white_ice_m < ice0) ? start_in.white_ice_m : ice0) : 0.0),
        geo(start_layers(config_in, ice0, work)),
        sloped(has_sloping_sides(config_in)),
        liquid0(geo.depth_m),
        dz(geo.layer_m),
        cells(cells_of(config_in, work)),
        ground_capacity(area * config_in.ground_heat_capacity_j_m3k) {}

  const ColumnConfig& config;
  const ColumnState& start;
  const StepForcing& forcing;
  const int n, m;            // water layers, ground cells
  const std::size_t nn;      // n as an index
  const double area;         // m2
  const double dt;           // s
  const double c_w = reference_heat_capacity();  // J/(m3 K)
  const double rho_w = reference_density();      // kg/m3
  const double lf = LATENT_HEAT_OF_FUSION;       // J/kg
  const double ice0;         // m of ice at the start
  const bool ice_cover;      // ice at the start: the under-ice regime
  const double white0;       // m of white ice at the top of it at the start (at most ice0)
  const LiquidLayers& geo;   // the liquid's layers at the start
  const bool sloped;         // a basin with sloping sides (else a box)
  const double liquid0;      // m of liquid under it
  const double dz;           // m, each layer's thickness at the start
  const std::vector<double>& cells;  // m, the ground cells' thicknesses, top to bottom
  const double ground_capacity;     // J/(K m) of ground depth
};

// The snow over the step, as the water's solve sees it.
struct Snow {
  double water_m = 0.0;        // water equivalent on the ice
  double density = 0.0;        // kg/m3 (0 without snow)
  double into_water_kg = 0.0;  // kg/m2 of snow that melts in the top layer (besides the snowfall)
  double depth_m = 0.0;        // the pack's depth after the snowfall and settling
};

// 1. Snow. Snowfall on an ice cover joins its pack, which settles over the
// step; snow on open water (the start's, with no ice under it) melts in the
// top layer. Sets the snowfall's latent heat flow.
Snow snow_over_step(const StepContext& s, StepResult& r) {
  const double snowfall_kg = ((s.forcing.snowfall_mm_h > 0.0) ? s.forcing.snowfall_mm_h : 0.0) / 3600.0;  // kg/(m2 s)
  // No snowfall is no flow (+0, not the -0 of minus a zero).
  r.flux.snowfall = (snowfall_kg > 0.0) ? -s.lf * snowfall_kg * s.area : 0.0;
  Snow snow;
  snow.water_m = (s.start.snow_water_m > 0.0) ? s.start.snow_water_m : 0.0;
  snow.density = s.start.snow_density_kg_m3;
  if (s.ice_cover) {
    const double added = snowfall_kg * s.dt / SNOW_WATER_DENSITY;
    snow.density = add_snowfall(snow.water_m, snow.density, added);
    snow.water_m += added;
    if (snow.water_m > 0.0) snow.density = settle_snow(snow.density, s.dt);
  } else if (snow.water_m > 0.0) {
    snow.into_water_kg = snow.water_m * SNOW_WATER_DENSITY;  // snow without ice under it
    snow.water_m = 0.0;
  }
  if (!(snow.water_m > 0.0)) {
    snow.water_m = 0.0;
    snow.density = 0.0;
  }
  snow.depth_m = (snow.water_m > 0.0) ? snow.water_m * SNOW_WATER_DENSITY / snow.density : 0.0;
  return snow;
}

// The column of nodes without the top's nonlinear flow, and what the regimes
// need to move the links between the layers with the stability of a profile.
struct Nodes {
  Column col;
  std::vector<double> t_old;      // degC at the start
  std::vector<double> molecular;  // W/K, conduction between the layers
  WindMixing mixing{0.0, 0.0};    // the wind's eddy diffusivity (none under ice)
  double wind_share = 0.0;        // of the wind's stirring that reaches the water (thin_ice_wind_share)
  double background_area = 0.0;   // m2 for the background diffusivity below the mixed layer (0: none)
  BackgroundMixing background{0.0};  // over that area
  std::vector<double> decay;      // the wind's decay at each interface's depth (WindMixing::decay)
  std::vector<double> density;    // kg/m3, the layers' at the profile the links were last taken at
  double deep = 0.0;              // W/K from the last ground cell to the deep boundary
  std::vector<double> weights;    // the coil's share of each layer
  double g_coil = 0.0;            // W/K, the coil's conductance (>= 0)
  Column lit;                     // under ice: the column with the light that passes the ice
};

// The links between the layers for the stability of a profile p.
// Open water and thin ice: the wind's eddy diffusivity (its share through
// thin ice) and the background diffusivity; under a lasting cover neither.
// The terms of the wind and the area are the step's (build_nodes), each
// layer's density taken once.
void mix_layers(const StepContext& s, Nodes& nodes, Column& c, const std::vector<double>& p) {
  std::vector<double>& rho = nodes.density;
  for (std::size_t i = 0; i < s.nn; ++i) rho[i] = WATER_DENSITY(p[i]);
  for (std::size_t i = 0; i + 1 < s.nn; ++i) {
    const double n2 = buoyancy_frequency_sq_of_densities(rho[i], rho[i + 1], s.dz);
    double k_e = nodes.mixing.at(s.dz * static_cast<double>(i + 1), n2, nodes.decay[i]) * nodes.wind_share;
    if (nodes.background_area > 0.0) k_e += nodes.background.at(n2);
    c.link[i] = nodes.molecular[i] + s.area * s.geo.face[i] * s.c_w * k_e / s.dz;
  }
}

// Whether the links between the layers move with the profile's stability.
bool mixing_moves(const Nodes& nodes) { return nodes.mixing.active() || nodes.background_area > 0.0; }

// The capacities, links and outside flows of the water layers and the ground
// cells at the start's stability, the coil and the groundwater included.
// Every field is set (the arrays keep the memory they came with).
void build_nodes(const StepContext& s, Nodes& nodes) {
  const ColumnConfig& config = s.config;
  const std::size_t nn = s.nn;
  const double wind_share = thin_ice_wind_share(s.ice0);
  nodes.mixing = WindMixing((wind_share > 0.0) ? s.forcing.wind_m_s : 0.0, config.latitude_deg);
  nodes.wind_share = wind_share;
  nodes.background_area = (wind_share > 0.0 && config.background_mixing) ? s.area : 0.0;
  nodes.deep = 0.0;
  Column& col = nodes.col;
  col.ring.clear();
  col.n = s.n;
  col.m = s.m;
  const std::size_t size = static_cast<std::size_t>(s.n + s.m);
  col.capacity.assign(size, 0.0);
  col.link.assign(size - 1, 0.0);
  col.slope.assign(size, 0.0);
  col.offset.assign(size, 0.0);
  nodes.t_old.assign(size, 0.0);
  for (std::size_t i = 0; i < nn; ++i) {
    col.capacity[i] = s.c_w * s.geo.thickness_m[i] * s.area;
    nodes.t_old[i] = s.start.water_c[i];
  }
  for (std::size_t j = 0; j < s.cells.size(); ++j) {
    col.capacity[nn + j] = config.ground_heat_capacity_j_m3k * s.cells[j] * s.area;
    nodes.t_old[nn + j] = s.start.ground_c[j];
  }
  nodes.molecular.assign(nn > 0 ? nn - 1 : 0, 0.0);
  for (std::size_t i = 0; i + 1 < nn; ++i) {
    nodes.molecular[i] =
        s.area * s.geo.face[i] * WATER_CONDUCTIVITY((s.start.water_c[i] + s.start.water_c[i + 1]) / 2.0) / s.dz;
  }
  nodes.background = BackgroundMixing(nodes.background_area);
  nodes.decay.assign(nn > 0 ? nn - 1 : 0, 0.0);
  for (std::size_t i = 0; i + 1 < nn; ++i) nodes.decay[i] = nodes.mixing.decay(s.dz * static_cast<double>(i + 1));
  nodes.density.assign(nn, 0.0);
  mix_layers(s, nodes, col, s.start.water_c);
  {
    // The bottom layer and the top ground cell: half of each in series, the
    // water's half at most WATER_ICE_LAYER thick (the stable layer at the
    // ice: a bottom layer thicker than that is mixed above it).
    const double t_b = s.start.water_c[nn - 1];
    const double k_e = nodes.mixing.at(s.liquid0, 0.0) * nodes.wind_share;
    const double half = (s.dz / 2.0 < WATER_ICE_LAYER) ? s.dz / 2.0 : WATER_ICE_LAYER;
    const double water_side = half / (WATER_CONDUCTIVITY(t_b) + s.c_w * k_e);
    const double ground_side = (s.cells[0] / 2.0) / config.ground_conductivity_w_mk;  // inf for k = 0
    col.link[nn - 1] = s.area * s.geo.ground[nn - 1] / (water_side + ground_side);
    if (s.sloped) {
      // The rings of side under the layers above: still water's half layer
      // (at most WATER_ICE_LAYER) and the top ground cell's half in series.
      col.ring.assign(nn, 0.0);
      for (std::size_t i = 0; i + 1 < nn; ++i) {
        const double side = half / WATER_CONDUCTIVITY(s.start.water_c[i]);
        col.ring[i] = s.area * s.geo.ground[i] / (side + ground_side);
      }
    }
  }
  for (std::size_t j = 0; j + 1 < s.cells.size(); ++j) {
    col.link[nn + j] = s.area * config.ground_conductivity_w_mk / ((s.cells[j] + s.cells[j + 1]) / 2.0);
  }
  nodes.deep = s.area * config.ground_conductivity_w_mk / (s.cells.back() / 2.0);
  col.slope[size - 1] += nodes.deep;
  col.offset[size - 1] += nodes.deep * config.groundwater_temperature_c;
  col.upwelling = s.c_w * config.groundwater_inflow_m3_s;
  col.groundwater_c = config.groundwater_temperature_c;

  coil_weights(s.n, s.liquid0, config.coil_height_m, config.coil_extent_m, nodes.weights);
  nodes.g_coil = (s.forcing.coil.conductance_w_k > 0.0) ? s.forcing.coil.conductance_w_k : 0.0;
  for (std::size_t i = 0; i < nn; ++i) {
    col.slope[i] += nodes.weights[i] * nodes.g_coil;
    col.offset[i] += nodes.weights[i] * nodes.g_coil * s.forcing.coil.inlet_c;
  }
}

// The sun's path in the water, refracted at the surface (the same angle
// under ice: the interfaces are parallel), and in the ice.
struct SunPath {
  explicit SunPath(const StepForcing& forcing) {
    theta = forcing.incidence_rad;
    if (!(theta > 0.0)) theta = 0.0;
    if (theta > PI / 2.0) theta = PI / 2.0;
    water_path = 1.0 / std::cos(std::asin(std::sin(theta) / WATER_REFRACTIVE_INDEX));
    ice_path = 1.0 / std::cos(std::asin(std::sin(theta) / ICE_REFRACTIVE_INDEX));
    solar = (forcing.solar_w_m2 > 0.0) ? forcing.solar_w_m2 : 0.0;
  }
  double theta = 0.0;       // rad, of incidence on the surface
  double water_path = 1.0;  // path length per depth in the water
  double ice_path = 1.0;    // and in the ice
  double solar = 0.0;       // W/m2 on the horizontal, >= 0
};

// The open surface's three gains at t and their slopes, per m2, as a flow
// into the top layer: each slope the secant through the gains at the
// iterate before (within the secant's reach, where it is free of rounding
// and close to the tangent), else the analytic one (SurfaceExchange::at,
// which holds the air's properties at the film temperature), each at most 0.
// The slope sets how fast the iteration settles, not where: the secant
// keeps Newton's steps close to the curve the analytic slope only
// approximates. One evaluation of the exchange an iterate; an iterate that
// comes back to the last temperature reuses it, and gains / slope are those
// of the last call.
class OpenTop {
 public:
  OpenTop(const SurfaceExchange& surface, double area) : surface_(surface), area_(area) {}
  Linear operator()(double t) {
    if (t == last_t_) return last_;  // gains and slope are still this t's
    const SurfaceGains before = gains;
    gains = surface_.at(t, false, slope);
    const double span = t - last_t_;
    if (std::fabs(span) > SECANT_REACH_MIN && std::fabs(span) < SECANT_REACH_MAX) {
      slope.sky = (gains.sky - before.sky) / span;
      slope.convection = (gains.convection - before.convection) / span;
      slope.evaporation = (gains.evaporation - before.evaporation) / span;
    }
    slope.sky = std::fmin(slope.sky, 0.0);
    slope.convection = std::fmin(slope.convection, 0.0);
    slope.evaporation = std::fmin(slope.evaporation, 0.0);
    last_t_ = t;
    last_ = Linear{area_ * gains.sum(), area_ * (slope.sky + slope.convection + slope.evaporation)};
    return last_;
  }
  SurfaceGains gains, slope;

 private:
  // The secant's reach, K: the gains' rounding (1e-15 of a few hundred
  // W/m2) over at least 1e-6 K moves a slope by under 1e-6 of itself;
  // beyond 1 K the analytic slope is the closer.
  static constexpr double SECANT_REACH_MIN = 1e-6;
  static constexpr double SECANT_REACH_MAX = 1.0;
  const SurfaceExchange& surface_;
  double area_;
  double last_t_ = NAN;
  Linear last_;
};

// The heat the top layer gives the ice bottom, -A WATER_ICE_COEFFICIENT T,
// linearised about t by a central difference; the last result kept, as on
// open water.
class IceBottom {
 public:
  // stirred_w_m2k: the wind's turbulent transfer under thin ice (0 under a
  // lasting cover), c_w K_e / (half the layer), added to the coefficient.
  IceBottom(double area, double half_layer_m, double stirred_w_m2k)
      : area_(area), half_layer_(half_layer_m), stirred_(stirred_w_m2k) {}
  double flow(double t) const {
    const double h = WATER_ICE_COEFFICIENT(t, half_layer_);
    return -area_ * ((stirred_ > 0.0) ? h + stirred_ : h) * t;
  }
  Linear operator()(double t) {
    if (t == last_t_) return last_;
    const double s = (flow(t + WATER_ICE_DIFFERENCE) - flow(t - WATER_ICE_DIFFERENCE)) / (2.0 * WATER_ICE_DIFFERENCE);
    last_t_ = t;
    last_ = Linear{flow(t), (s < 0.0) ? s : 0.0};
    return last_;
  }

 private:
  double area_, half_layer_, stirred_;
  double last_t_ = NAN;
  Linear last_;
};

// 2. Open water: the sun absorbed by depth, the top layer's exchange with
// the sky and the air iterated to its end temperature, the wind's mixing
// taken at the stability of the step's end (or a held surface).
void open_water(const StepContext& s, Nodes& nodes, const SunPath& sun, const Snow& snow,
                const SurfaceExchange& surface, Workspace& work, Solution& sol, StepResult& r) {
  Column& col = nodes.col;
  const double into_water = FRESNEL_TRANSMITTANCE(sun.theta, WATER_REFRACTIVE_INDEX) * sun.solar * s.area;
  std::vector<double>& light = work.light;
  if (s.sloped) {
    water_light_fractions(s.n, s.dz, s.config.water_extinction_per_m * sun.water_path, SURFACE_ABSORPTION,
                          s.geo.section, light);
  } else {
    water_light_fractions(s.n, s.dz, s.config.water_extinction_per_m * sun.water_path, SURFACE_ABSORPTION, light);
  }
  for (std::size_t i = 0; i < s.nn; ++i) col.offset[i] += into_water * light[i];
  col.offset[0] += r.flux.snowfall - s.lf * snow.into_water_kg * s.area / s.dt;
  r.flux.solar_water = into_water;
  if (std::isfinite(s.forcing.held_surface_c)) {
    const double k_e = nodes.mixing.at(s.dz / 2.0, 0.0) * nodes.wind_share;
    const double g = s.area * (WATER_CONDUCTIVITY(s.start.water_c[0]) + s.c_w * k_e) / (s.dz / 2.0);
    col.slope[0] += g;
    col.offset[0] += g * s.forcing.held_surface_c;
    solve(col, nodes.t_old, s.dt, work, sol);
    r.flux.held_surface = g * (s.forcing.held_surface_c - sol.t[0]);
    r.surface_c = sol.t[0];
    return;
  }
  OpenTop top(surface, s.area);
  double t_e = s.start.water_c[0];
  // The wind's mixing at the stability of the end of the step: the first
  // solve takes it at the start's stability, and each solve after it at the
  // profile the one before ended with, for MIXING_PASSES sets of links in all
  // or until the profile settles to TEMPERATURE_TOLERANCE; the same solves
  // iterate the top layer's balance (linearised about each solve's top
  // temperature, Newton's method with a secant slope within the bracket of
  // estimates that ended warmer or colder, the bracket begun anew with each
  // set of links), and the last set's solves go on until that balance
  // settles. Taken at the start's stability alone, the mixing lags the
  // surface's cooling by a step: an hourly step then keeps mixing a night's
  // cold surface water down for an hour after it has stratified (freeze-up a
  // few days late against 6-minute steps).
  std::vector<double>& profile = work.profile;
  profile.assign(s.start.water_c.begin(), s.start.water_c.end());
  const bool moves = mixing_moves(nodes);
  const double base_slope = col.slope[0], base_offset = col.offset[0];
  int passes = 1;
  numerics::FixedPointBracket bracket;
  for (int k = 0; k < MAX_ITERATIONS; ++k) {
    const Linear q = top(t_e);
    col.slope[0] = base_slope - q.slope;
    col.offset[0] = base_offset + q.value - q.slope * t_e;
    solve(col, nodes.t_old, s.dt, work, sol);
    const double t_new = sol.t[0];
    double change = 0.0;
    for (std::size_t i = 0; i < s.nn; ++i) change = std::fmax(change, std::fabs(sol.t[i] - profile[i]));
    if (moves && passes < MIXING_PASSES && change > TEMPERATURE_TOLERANCE) {
      profile.assign(sol.t.begin(), sol.t.begin() + s.n);
      mix_layers(s, nodes, col, profile);
      ++passes;
      bracket = numerics::FixedPointBracket{};
      t_e = t_new;
      continue;
    }
    if (!(std::fabs(t_new - t_e) > TEMPERATURE_TOLERANCE)) break;
    if (!(bracket.low() < bracket.high() - TEMPERATURE_TOLERANCE)) break;
    t_e = bracket.next(t_e, t_new);
  }
  col.slope[0] = base_slope;
  col.offset[0] = base_offset;
  const double change = sol.t[0] - t_e;
  r.flux.sky = s.area * (top.gains.sky + top.slope.sky * change);
  r.flux.convection = s.area * (top.gains.convection + top.slope.convection * change);
  r.flux.evaporation = s.area * (top.gains.evaporation + top.slope.evaporation * change);
  r.surface_c = sol.t[0];
}

// The ice's mean thickness within the step (m) for the ice top's balance and
// the water's heat to the ice bottom (to_ice, W/m2): the conduction through
// the ice less the water's heat, and the latent heat of layers held at
// 0 degC, grow it at its bottom; what melts at the top past the snow thins it.
double ice_mid_thickness(const StepContext& s, const Snow& snow, const IceTop& top, double to_ice,
                         const Solution& sol) {
  double latent = 0.0;
  for (double l : sol.latent) latent += l;
  double melt_top = top.melting * s.dt;
  const double snow_mass = snow.water_m * SNOW_WATER_DENSITY;
  melt_top = (melt_top > snow_mass * s.lf) ? melt_top - snow_mass * s.lf : 0.0;
  const double change = ((top.conduction - to_ice) * s.dt + latent * s.dt / s.area - melt_top) / s.lf;  // kg/m2
  double h_end = s.ice0 + change / ICE_DENSITY;
  if (h_end < 0.0) h_end = 0.0;
  return (s.ice0 + h_end) / 2.0;
}

// What a regime leaves for the phase exchange, J/m2: the heat to freeze at
// the ice bottom (negative: to melt there) and to melt at its top (>= 0).
struct IceEnergy {
  double bottom = 0.0;
  double top = 0.0;
};

// 2. Under ice: the top of the snow or ice in balance with the sky, the air,
// the sun it absorbs and the conduction from the ice bottom at 0 degC; the
// water under it giving the ice bottom its heat, the ice's mean thickness
// within the step iterated (exact for Stefan's problem).
IceEnergy under_ice(const StepContext& s, Nodes& nodes, const SunPath& sun, const Snow& snow,
                    const SurfaceExchange& surface, Workspace& work, Solution& sol, StepResult& r) {
  const ColumnConfig& config = s.config;
  const double k_snow = (snow.depth_m > 0.0) ? snow_conductivity(snow.density) : 1.0;
  const double snow_resistance = (snow.depth_m > 0.0) ? snow.depth_m / k_snow : 0.0;  // m2 K/W
  // The snow's albedo aged with the pack (its density), that of melting snow
  // while the air is above 0 degC (the top of the pack then wet at 0 degC).
  const double snow_albedo = (snow.water_m > 0.0)
                                 ? aged_snow_albedo(config.snow_albedo, snow.density, s.forcing.air_c > 0.0)
                                 : config.snow_albedo;
  const double cover = snow_cover_fraction(snow.depth_m);
  // The bare ice's albedo with its white ice at the top, cold or melting.
  auto albedo_of = [&](bool melting) {
    const double ice = bare_ice_albedo(config.ice_albedo, s.white0, melting);
    return ice + (snow_albedo - ice) * cover;
  };
  std::vector<double>& light = work.light;
  if (s.sloped) {
    water_light_fractions(s.n, s.dz, config.water_extinction_per_m * sun.water_path, 0.0, s.geo.section, light);
  } else {
    water_light_fractions(s.n, s.dz, config.water_extinction_per_m * sun.water_path, 0.0, light);
  }
  const double stirred = s.c_w * nodes.mixing.at(s.dz / 2.0, 0.0) * nodes.wind_share / (s.dz / 2.0);
  IceBottom bottom(s.area, s.dz / 2.0, stirred);
  double entering = 0.0, through_snow = 0.0, to_water = 0.0, t_e = s.start.water_c[0];
  IceTop top;
  Linear q;
  auto solve_under = [&](double albedo) {
    entering = (1.0 - albedo) * sun.solar;  // W/m2
    through_snow = entering * std::exp(-config.snow_extinction_per_m * snow.depth_m);
    double h_mid = s.ice0;
    t_e = s.start.water_c[0];
    Column& c = nodes.lit;  // the column with this pass's light under the ice
    top = IceTop{};
    top.surface_c = (s.forcing.air_c < 0.0) ? s.forcing.air_c : 0.0;  // the first guess, within 0.5 K
    double width = 0.5;
    for (int k = 0; k < MAX_ITERATIONS; ++k) {
      // The start's white ice at the top (at most the ice's mean thickness
      // within the step), clear ice under it.
      const double white = (s.white0 < h_mid) ? s.white0 : h_mid;
      const double through_ice =
          through_snow * ice_transmittance(h_mid - white, white, config.ice_extinction_per_m, sun.ice_path);
      to_water = through_ice;
      const double solar_top = entering - through_ice;
      const double u = 1.0 / (h_mid / ICE_CONDUCTIVITY + snow_resistance);
      const double guess = top.surface_c;
      top = ice_top(surface, u, solar_top, s.forcing.held_surface_c, guess, width);
      // The next search within four times this pass's move.
      width = std::fmax(4.0 * std::fabs(top.surface_c - guess), 1e-6);
      c = nodes.col;
      for (std::size_t i = 0; i < s.nn; ++i) c.offset[i] += to_water * s.area * light[i];
      solve_with_top(c, nodes.t_old, s.dt, t_e, bottom, t_e, work, sol);
      q = bottom(t_e);
      const double to_ice = -q.at(sol.t[0], t_e) / s.area;  // W/m2
      const double next = ice_mid_thickness(s, snow, top, to_ice, sol);
      const bool settled = !(std::fabs(next - h_mid) > ICE_TOLERANCE);
      h_mid = next;
      if (settled) break;
    }
  };
  // Melting ice reflects less than cold ice: a top that melts under the cold
  // ice's albedo (its surface at 0 degC with net melting) is melting ice, and
  // the step is solved again under the melting ice's albedo (under which it
  // melts the more, so that the choice is consistent).
  const double cold = albedo_of(false);
  solve_under(cold);
  if (top.melting > 0.0) {
    const double melting = albedo_of(true);
    if (melting < cold) solve_under(melting);
  }
  r.flux.solar_snow = s.area * (entering - through_snow);
  r.flux.solar_ice = s.area * (through_snow - to_water);
  r.flux.solar_water = s.area * to_water;
  r.flux.sky = s.area * top.gains.sky;
  r.flux.convection = s.area * top.gains.convection;
  r.flux.evaporation = s.area * top.gains.evaporation;
  r.flux.held_surface = s.area * top.held;
  const double to_ice = -q.at(sol.t[0], t_e) / s.area;
  r.water_to_ice_w = s.area * to_ice;
  r.surface_c = top.surface_c;
  return IceEnergy{(top.conduction - to_ice) * s.dt, top.melting * s.dt};
}

// The flows of the paths that act on the water in both regimes, at the end
// temperatures: the coil, the ground, the groundwater, the deep boundary.
void path_fluxes(const StepContext& s, const Nodes& nodes, const Solution& sol, StepResult& r) {
  const std::vector<double>& t = sol.t;
  const Column& col = nodes.col;
  const double groundwater_c = s.config.groundwater_temperature_c;
  for (std::size_t i = 0; i < s.nn; ++i) {
    r.flux.coil += nodes.weights[i] * nodes.g_coil * (s.forcing.coil.inlet_c - t[i]);
  }
  r.flux.ground = col.link[s.nn - 1] * (t[s.nn] - t[s.nn - 1]);
  for (std::size_t i = 0; i < col.ring.size() && i + 1 < s.nn; ++i) r.flux.ground += col.ring[i] * (t[s.nn] - t[i]);
  r.flux.groundwater = (col.upwelling > 0.0) ? col.upwelling * (groundwater_c - t[0]) : 0.0;
  r.ground_deep_w = nodes.deep * (groundwater_c - t[t.size() - 1]);
}

// 3. The ice and the liquid: the ice's mass comes from the liquid (the
// layers held at 0 degC, the ice bottom) and returns to it as water at
// 0 degC in the top layer (the ice bottom and top, the snow first at the
// top, snow left without ice under it); sets the latent heat flows of
// freezing and of the snow's melting. Ice that freezes from the liquid is
// clear ice; the bottom melts its clear ice first, the top its white ice.
// `w` comes fresh but for the memory of its arrays.
void phase_exchange(const StepContext& s, const Solution& sol, const IceEnergy& e, Snow& snow, StepResult& r,
                    Layers& w) {
  const double lf = s.lf;
  w.minimum_liquid = MINIMUM_LIQUID_SHARE * full_liquid_m(s.config);
  w.ice_kg = ICE_DENSITY * s.ice0;
  w.white_kg = ICE_DENSITY * s.white0;
  w.thickness = s.geo.thickness_m;
  w.t.assign(sol.t.begin(), sol.t.begin() + s.n);
  const double ice_start_kg = w.ice_kg;
  for (std::size_t i = 0; i < s.nn; ++i) {
    if (sol.latent[i] > 0.0) freeze(w, sol.latent[i] * s.dt / s.area, i);
  }
  if (e.bottom > 0.0) {
    freeze(w, e.bottom, 0);
  } else {
    melt_ice(w, -e.bottom);
    if (w.white_kg > w.ice_kg) w.white_kg = w.ice_kg;
  }
  if (e.top > 0.0) {
    const double snow_mass = snow.water_m * SNOW_WATER_DENSITY;
    const double snow_melt = (e.top / lf < snow_mass) ? e.top / lf : snow_mass;
    r.snow_melt_w = lf * snow_melt * s.area / s.dt;
    snow.water_m -= snow_melt / SNOW_WATER_DENSITY;
    const double before_kg = w.ice_kg;
    melt_ice(w, e.top - snow_melt * lf);
    w.white_kg -= before_kg - w.ice_kg;
    if (!(w.white_kg > 0.0)) w.white_kg = 0.0;
  }
  if (!(w.ice_kg > 0.0)) {
    w.ice_kg = 0.0;
    w.white_kg = 0.0;
    if (snow.water_m > 0.0) {
      // The ice has gone under the snow: it falls into the water.
      const double mass = snow.water_m * SNOW_WATER_DENSITY;
      r.snow_melt_w += lf * mass * s.area / s.dt;
      heat_top(w, -lf * mass);
      snow.water_m = 0.0;
    }
  }
  freeze_below_zero(w);
  if (!(snow.water_m > 1e-15)) {
    snow.water_m = 0.0;
    snow.density = 0.0;
  }
  r.snow_melt_w += lf * snow.into_water_kg * s.area / s.dt;
  // Snow falling into open water melts there: its latent heat is melting too.
  if (!s.ice_cover) r.snow_melt_w -= r.flux.snowfall;
  r.freezing_w = lf * (w.ice_kg - ice_start_kg) * s.area / s.dt;
}

// 3b. Snow ice: the part of a pack heavier than its ice can float becomes
// white ice at the top of the ice (its latent heat stays what it was: snow
// and ice are both frozen at 0 degC); the liquid it displaces keeps its heat
// in the layers below.
void snow_ice(const StepContext& s, Layers& w, Snow& snow, StepResult& r) {
  if (!(w.ice_kg > 0.0 && snow.water_m > 0.0 && !w.frozen_solid)) return;
  const double turned = snow_turned_to_ice(snow.water_m * SNOW_WATER_DENSITY, w.ice_kg, s.rho_w);
  if (!(turned > 0.0)) return;
  const double taken = displace_liquid(w, turned / s.rho_w);
  // Snow ice down to the film: the pond is ice to its bottom.
  if (!(liquid_of(w) > w.minimum_liquid * (1.0 + 1e-12))) w.frozen_solid = true;
  const double kg = taken * s.rho_w;
  w.ice_kg += kg;
  w.white_kg += kg;
  snow.water_m -= kg / SNOW_WATER_DENSITY;
  r.snow_ice_w = s.lf * kg * s.area / s.dt;
  if (!(snow.water_m > 1e-15)) {
    snow.water_m = 0.0;
    snow.density = 0.0;
  }
}

// The turbulent kinetic energy the surface gives the mixed layer over the
// step (mixing_energy), J/m2: the wind's share that reaches the water and the
// convection of the surface's net loss (open water: the long-wave, sensible
// and latent losses less the sun's share absorbed at the surface; under thin
// ice: the water's heat to the ice). None under a lasting cover.
double surface_mixing_energy(const StepContext& s, const Nodes& nodes, const StepResult& r,
                             const std::vector<double>& t_end, double layer_m) {
  if (!(nodes.wind_share > 0.0)) return 0.0;
  const double loss = s.ice_cover ? r.water_to_ice_w / s.area
                                  : -(r.flux.sky + r.flux.convection + r.flux.evaporation +
                                      SURFACE_ABSORPTION * r.flux.solar_water) / s.area;
  const double wind = (s.forcing.wind_m_s > 0.0) ? s.forcing.wind_m_s * nodes.wind_share : 0.0;
  return mixing_energy(wind, loss, t_end.front(), mixed_layer_depth(t_end, layer_m), s.dt);
}

// The end state: the ice, the snow, the ground, and the layers regridded to
// equal thickness over the liquid left (heat conserving); then 4. convective
// mixing of any unstable layers and the mixed layer's deepening with the
// surface's energy (entrain_with_energy); the heat a pond frozen to its
// bottom draws from the ground taken from its top cell.
// `geo` is set to the end's layers; `middle` and `groups` are scratch arrays.
void end_state(const StepContext& s, const Nodes& nodes, const Layers& w, const Snow& snow, const Solution& sol,
               StepResult& r, LiquidLayers& geo, std::vector<double>& middle, std::vector<MixedGroup>& groups) {
  ColumnState& end = r.end;
  end.ice_m = w.ice_kg / ICE_DENSITY;
  end.snow_water_m = snow.water_m;
  end.snow_density_kg_m3 = snow.density;
  end.white_ice_m = (w.white_kg < w.ice_kg) ? w.white_kg / ICE_DENSITY : end.ice_m;
  end.ground_c.assign(sol.t.begin() + s.n, sol.t.end());
  bool regrid = false;
  for (std::size_t i = 0; i < s.nn; ++i) regrid = regrid || w.thickness[i] != s.geo.thickness_m[i];
  liquid_layers(s.config, end.ice_m, geo);
  if (s.sloped) {
    if (regrid) remap_layers(w.thickness, w.t, geo.thickness_m, end.water_c);
    else end.water_c = w.t;
    convective_adjustment(end.water_c, geo.thickness_m, groups);
  } else {
    if (regrid) remap_layers(w.thickness, w.t, s.n, end.water_c);
    else end.water_c = w.t;
    convective_adjustment(end.water_c, groups);
  }
  const double layer_m = geo.layer_m;
  const double energy = surface_mixing_energy(s, nodes, r, end.water_c, layer_m);
  if (energy > 0.0) {
    const std::vector<double>& thickness = geo.thickness_m;
    middle.assign(s.nn, 0.0);
    for (std::size_t i = 0; i < s.nn; ++i) middle[i] = layer_m * (static_cast<double>(i) + 0.5);
    entrain_with_energy(end.water_c, thickness, middle, energy);
  }
  if (w.from_ground_j > 0.0) {
    // The ice on the ground: what it conducts up past the frozen water comes
    // from the ground's top cell.
    end.ground_c[0] -= w.from_ground_j / (s.config.ground_heat_capacity_j_m3k * s.cells[0]);
    r.flux.ground += w.from_ground_j * s.area / s.dt;
  }
}

// The end state's figures: its enthalpies, the water's temperatures, the
// mixed layer, the snow's depth and the profile over the liquid.
// `geo`: the end's layers (end_state's).
// `end_weights`: the array for the coil's weights at the end.
void describe_end(const StepContext& s, const LiquidLayers& geo, StepResult& r, std::vector<double>& end_weights) {
  const ColumnConfig& config = s.config;
  const ColumnState& end = r.end;
  const double liquid = geo.depth_m;
  const double dz_end = geo.layer_m;
  r.enthalpy_end_j = column_enthalpy(config, end);
  r.ground_enthalpy_end_j = s.ground_capacity * ground_heat(s.cells, end.ground_c);
  if (s.sloped) {
    double heat = 0.0, volume = 0.0;
    for (std::size_t i = 0; i < s.nn; ++i) {
      heat += geo.thickness_m[i] * end.water_c[i];
      volume += geo.thickness_m[i];
    }
    r.water_mean_c = heat / volume;
  } else {
    double sum = 0.0;
    for (double x : end.water_c) sum += x;
    r.water_mean_c = sum / s.n;
  }
  coil_weights(s.n, liquid, config.coil_height_m, config.coil_extent_m, end_weights);
  for (std::size_t i = 0; i < s.nn; ++i) r.water_at_coil_c += end_weights[i] * end.water_c[i];
  r.water_top_c = end.water_c.front();
  r.water_bottom_c = end.water_c.back();
  if (!(end.ice_m > 0.0)) r.surface_c = end.water_c.front();
  r.mixed_layer_m = mixed_layer_depth(end.water_c, dz_end);
  r.snow_depth_m =
      (end.snow_water_m > 0.0) ? end.snow_water_m * SNOW_WATER_DENSITY / end.snow_density_kg_m3 : 0.0;
  for (std::size_t p = 0; p < PROFILE_POINTS; ++p) {
    const double share = static_cast<double>(p) / static_cast<double>(PROFILE_POINTS - 1);
    r.profile_c[p] = profile_at(end.water_c, dz_end, share * liquid);
  }
}

// The arrays a step lends its nodes, its solution and its layers from the
// workspace, and takes back at its end (swapped: their memory moves,
// nothing is copied).
struct Lent {
  Lent(Workspace& work, Nodes& nodes, Solution& sol, Layers& layers)
      : work_(work),
        arrays_{&nodes.col.capacity, &nodes.col.link,  &nodes.col.slope, &nodes.col.offset, &nodes.col.ring,
                &nodes.lit.capacity, &nodes.lit.link,  &nodes.lit.slope, &nodes.lit.offset, &nodes.lit.ring,
                &nodes.t_old,        &nodes.molecular, &nodes.decay,     &nodes.density,    &nodes.weights,
                &sol.t,              &sol.latent,      &layers.thickness, &layers.t} {
    work_.lent.resize(arrays_.size());
    for (std::size_t k = 0; k < arrays_.size(); ++k) arrays_[k]->swap(work_.lent[k]);
  }
  ~Lent() {
    for (std::size_t k = 0; k < arrays_.size(); ++k) arrays_[k]->swap(work_.lent[k]);
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

 private:
  Workspace& work_;
  std::array<std::vector<double>*, 19> arrays_;
};

}  // namespace

StepResult step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing,
                double seconds) {
  Workspace work;
  return step(config, start, forcing, seconds, work);
}

StepResult step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing,
                double seconds, Workspace& work) {
  StepResult r;
  step(config, start, forcing, seconds, work, r);
  return r;
}

void step(const ColumnConfig& config, const ColumnState& start, const StepForcing& forcing, double seconds,
          Workspace& work, StepResult& r) {
  check(config, start, seconds);
  // Every field of the result afresh, its end state's arrays keeping their memory.
  std::vector<double> water = std::move(r.end.water_c), ground = std::move(r.end.ground_c);
  r = StepResult{};
  r.end.water_c = std::move(water);
  r.end.ground_c = std::move(ground);
  const StepContext s(config, start, forcing, seconds, work);
  r.enthalpy_start_j = column_enthalpy(config, start);
  r.ground_enthalpy_start_j = s.ground_capacity * ground_heat(s.cells, start.ground_c);

  Snow snow = snow_over_step(s, r);
  Nodes nodes;
  Solution sol;
  Layers w;
  const Lent lent(work, nodes, sol, w);
  build_nodes(s, nodes);
  const SunPath sun(forcing);
  const SurfaceExchange surface(config, forcing);
  work.solves = 0;
  IceEnergy ice;
  if (!s.ice_cover) {
    open_water(s, nodes, sun, snow, surface, work, sol, r);
  } else {
    ice = under_ice(s, nodes, sun, snow, surface, work, sol, r);
  }
  path_fluxes(s, nodes, sol, r);

  phase_exchange(s, sol, ice, snow, r, w);
  snow_ice(s, w, snow, r);
  end_state(s, nodes, w, snow, sol, r, work.end_layers, work.middle, work.groups);
  r.frozen_solid = w.frozen_solid;
  describe_end(s, work.end_layers, r, work.end_weights);
  r.counters.solves = work.solves;
  r.counters.surface_evaluations = surface.evaluations();
}

}  // namespace pond::column
