// The column's relations. Sources, units and ranges are documented with the
// declarations in column/relations.h.
#include "column/relations.h"

#include <algorithm>
#include <cmath>

#include "exchange/water_ice.h"
#include "properties/constants.h"
#include "properties/fluid_properties.h"
#include "properties/ice_properties.h"

namespace pond::column {

using exchange::REFERENCE_TEMPERATURE;

double reference_heat_capacity() {
  return WATER_DENSITY(REFERENCE_TEMPERATURE) * WATER_SPECIFIC_HEAT(REFERENCE_TEMPERATURE);
}

double reference_density() { return WATER_DENSITY(REFERENCE_TEMPERATURE); }

WindMixing::WindMixing(double wind_2m_m_s, double latitude_deg) {
  if (!(wind_2m_m_s > 0.0)) return;
  w_star_ = SURFACE_FRICTION_FACTOR * wind_2m_m_s;
  k_star_ = EKMAN_DECAY_FACTOR * std::sqrt(std::fabs(std::sin(latitude_deg * PI / 180.0))) *
            std::pow(wind_2m_m_s, EKMAN_WIND_EXPONENT);
}

double WindMixing::decay(double depth_m) const { return std::exp(-k_star_ * depth_m); }

double WindMixing::at(double depth_m, double buoyancy_frequency_sq) const {
  if (!(w_star_ > 0.0) || !(depth_m > 0.0)) return 0.0;
  return at(depth_m, buoyancy_frequency_sq, decay(depth_m));
}

double WindMixing::at(double depth_m, double buoyancy_frequency_sq, double decay) const {
  if (!(w_star_ > 0.0) || !(depth_m > 0.0)) return 0.0;
  const double z = depth_m;
  const double reach = w_star_ * decay;  // m/s
  if (!(reach > 0.0)) return 0.0;
  double ri = 0.0;
  const double n2 = (buoyancy_frequency_sq > 0.0) ? buoyancy_frequency_sq : 0.0;
  if (n2 > 0.0) {
    const double kz = VON_KARMAN * z;
    const double x = RICHARDSON_FACTOR * n2 * kz * kz / (reach * reach);
    // (sqrt(1 + x) - 1) written without the cancellation for small x.
    ri = x / ((std::sqrt(1.0 + x) + 1.0) * RICHARDSON_DIVISOR);
    if (!std::isfinite(ri)) return 0.0;
  }
  return VON_KARMAN * w_star_ * z * decay / (NEUTRAL_PRANDTL * (1.0 + STABILITY_FACTOR * ri * ri));
}

double wind_eddy_diffusivity(double depth_m, double wind_2m_m_s, double buoyancy_frequency_sq,
                             double latitude_deg) {
  return WindMixing(wind_2m_m_s, latitude_deg).at(depth_m, buoyancy_frequency_sq);
}

double buoyancy_frequency_sq(double t_above_c, double t_below_c, double distance_m) {
  return buoyancy_frequency_sq_of_densities(WATER_DENSITY(t_above_c), WATER_DENSITY(t_below_c), distance_m);
}

double buoyancy_frequency_sq_of_densities(double above, double below, double distance_m) {
  return GRAVITY * (below - above) / ((above + below) / 2.0 * distance_m);
}

double background_diffusivity(double area_m2, double buoyancy_frequency_sq) {
  return BackgroundMixing(area_m2).at(buoyancy_frequency_sq);
}

BackgroundMixing::BackgroundMixing(double area_m2) {
  if (!(area_m2 > 0.0)) return;
  const double area_km2 = area_m2 * 1e-6;
  factor_ = BACKGROUND_FACTOR * std::pow(area_km2, BACKGROUND_AREA_EXPONENT);
  at_least_n2_ = (factor_ * std::pow(BACKGROUND_MIN_N2, BACKGROUND_N2_EXPONENT)) * 1e-4;
}

double BackgroundMixing::at(double buoyancy_frequency_sq) const {
  if (!(factor_ > 0.0)) return 0.0;
  // A neutral or weakly stable interface (most of a mixed layer) takes the
  // value at the least N^2, evaluated once.
  if (!(buoyancy_frequency_sq > BACKGROUND_MIN_N2)) return at_least_n2_;
  const double cm2_s = factor_ * std::pow(buoyancy_frequency_sq, BACKGROUND_N2_EXPONENT);
  return cm2_s * 1e-4;
}

double water_expansion(double t_c) {
  constexpr double d = 0.005;  // K, half the difference
  const double up = WATER_DENSITY(t_c + d), down = WATER_DENSITY(t_c - d);
  return -(up - down) / (2.0 * d) / WATER_DENSITY(t_c);
}

double mixing_energy(double wind_2m_m_s, double surface_loss_w_m2, double surface_c, double mixed_depth_m,
                     double seconds) {
  const double rho = reference_density();
  const double u = (wind_2m_m_s > 0.0) ? SURFACE_FRICTION_FACTOR * wind_2m_m_s : 0.0;
  double w3 = 0.0;
  if (surface_loss_w_m2 > 0.0 && mixed_depth_m > 0.0) {
    const double buoyancy = GRAVITY * water_expansion(surface_c) * surface_loss_w_m2 / reference_heat_capacity();
    if (buoyancy > 0.0) w3 = buoyancy * mixed_depth_m;
  }
  const double cn3 = STIRRING_EFFICIENCY * STIRRING_EFFICIENCY * STIRRING_EFFICIENCY;
  const double e = rho * (CONVECTIVE_EFFICIENCY / 2.0) * (w3 + cn3 * u * u * u) * seconds;
  return (seconds > 0.0 && e > 0.0) ? e : 0.0;
}

double entrain_with_energy(std::vector<double>& t_c, const std::vector<double>& thickness_m,
                           const std::vector<double>& middle_m, double energy_j_m2) {
  const std::size_t n = t_c.size();
  if (n == 0 || thickness_m.size() != n || middle_m.size() != n) return 0.0;
  double reached = thickness_m[0];
  if (!(energy_j_m2 > 0.0)) return reached;
  const double deepest = middle_m[n - 1];
  double left = energy_j_m2;
  double heat = thickness_m[0] * t_c[0], mass = thickness_m[0];  // of the mixed layer, m K and m
  double arm = (deepest - middle_m[0]) * thickness_m[0];         // sum (D - z_i) thickness_i over it, m2
  std::size_t whole = 1;                                         // layers in the mixed layer
  for (std::size_t k = 1; k < n; ++k) {
    const double mean = heat / mass;
    const double next = (heat + thickness_m[k] * t_c[k]) / (mass + thickness_m[k]);
    const double arm_k = (deepest - middle_m[k]) * thickness_m[k];
    // The rise of the potential energy, written as differences of densities.
    const double cost =
        GRAVITY * ((WATER_DENSITY(next) - WATER_DENSITY(mean)) * arm + (WATER_DENSITY(next) - WATER_DENSITY(t_c[k])) * arm_k);
    if (cost <= left) {
      if (cost > 0.0) left -= cost;
      heat += thickness_m[k] * t_c[k];
      mass += thickness_m[k];
      arm += arm_k;
      reached += thickness_m[k];
      ++whole;
      continue;
    }
    // A share of layer k: its heat mixed with the layer above by that share.
    const double share = left / cost;
    const double part = share * thickness_m[k];
    const double mixed = (heat + part * t_c[k]) / (mass + part);
    t_c[k] += share * (mixed - t_c[k]);
    for (std::size_t i = 0; i < whole; ++i) t_c[i] = mixed;
    return reached;
  }
  if (whole > 1) {
    const double mean = heat / mass;
    for (std::size_t i = 0; i < whole; ++i) t_c[i] = mean;
  }
  return reached;
}

double thin_ice_wind_share(double ice_m) {
  if (!(ice_m > 0.0)) return 1.0;
  if (!(ice_m < THIN_ICE)) return 0.0;
  return 1.0 - ice_m / THIN_ICE;
}

int convective_adjustment(std::vector<double>& t_c) {
  std::vector<MixedGroup> groups;
  return convective_adjustment(t_c, groups);
}

int convective_adjustment(std::vector<double>& t_c, std::vector<MixedGroup>& groups) {
  // Groups of layers as a stack: first layer, layer count, summed temperature
  // (the layer count again as the mass: whole numbers, exact in a double).
  groups.clear();
  groups.reserve(t_c.size());
  int mixes = 0;
  for (std::size_t i = 0; i < t_c.size(); ++i) {
    groups.push_back(MixedGroup{i, 1, t_c[i], 1.0});
    // The newest group lies under the one before it: merge while that one is
    // denser (the merged group may then be lighter than the one above it).
    while (groups.size() >= 2) {
      MixedGroup& below = groups[groups.size() - 1];
      MixedGroup& above = groups[groups.size() - 2];
      if (!(WATER_DENSITY(above.mean()) > WATER_DENSITY(below.mean()))) break;
      above.count += below.count;
      above.heat += below.heat;
      above.mass += below.mass;
      groups.pop_back();
      ++mixes;
    }
  }
  for (const MixedGroup& g : groups) {
    if (g.count == 1) continue;  // untouched layers keep their bits
    const double mean = g.mean();
    for (std::size_t k = 0; k < g.count; ++k) t_c[g.first + k] = mean;
  }
  return mixes;
}

int convective_adjustment(std::vector<double>& t_c, const std::vector<double>& thickness_m) {
  std::vector<MixedGroup> groups;
  return convective_adjustment(t_c, thickness_m, groups);
}

int convective_adjustment(std::vector<double>& t_c, const std::vector<double>& thickness_m,
                          std::vector<MixedGroup>& groups) {
  groups.clear();
  groups.reserve(t_c.size());
  int mixes = 0;
  for (std::size_t i = 0; i < t_c.size() && i < thickness_m.size(); ++i) {
    groups.push_back(MixedGroup{i, 1, thickness_m[i] * t_c[i], thickness_m[i]});
    while (groups.size() >= 2) {
      MixedGroup& below = groups[groups.size() - 1];
      MixedGroup& above = groups[groups.size() - 2];
      const double above_t = (above.count == 1) ? t_c[above.first] : above.mean();
      const double below_t = (below.count == 1) ? t_c[below.first] : below.mean();
      if (!(WATER_DENSITY(above_t) > WATER_DENSITY(below_t))) break;
      above.count += below.count;
      above.heat += below.heat;
      above.mass += below.mass;
      groups.pop_back();
      ++mixes;
    }
  }
  for (const MixedGroup& g : groups) {
    if (g.count == 1) continue;
    const double mean = g.mean();
    for (std::size_t k = 0; k < g.count; ++k) t_c[g.first + k] = mean;
  }
  return mixes;
}

double mixed_layer_depth(const std::vector<double>& t_c, double layer_thickness_m) {
  if (t_c.empty()) return 0.0;
  std::size_t n = 1;
  while (n < t_c.size() && std::fabs(t_c[n] - t_c[0]) <= MIXED_LAYER_SPREAD) ++n;
  return static_cast<double>(n) * layer_thickness_m;
}

double snow_conductivity(double density_kg_m3) {
  const double rho = density_kg_m3 / 1000.0;  // g/cm3
  if (rho < 0.156) return 0.023 + 0.234 * rho;
  return 0.138 - 1.01 * rho + 3.233 * rho * rho;
}

double add_snowfall(double water_m, double density_kg_m3, double new_water_m) {
  const double old_water = (water_m > 0.0 && density_kg_m3 > 0.0) ? water_m : 0.0;
  const double added = (new_water_m > 0.0) ? new_water_m : 0.0;
  const double mass = (old_water + added) * 1000.0;  // kg/m2
  if (!(mass > 0.0)) return 0.0;
  const double depth = (old_water > 0.0 ? old_water * 1000.0 / density_kg_m3 : 0.0) +
                       added * 1000.0 / FRESH_SNOW_DENSITY;
  return mass / depth;
}

double settle_snow(double density_kg_m3, double seconds) {
  if (!(density_kg_m3 < MAXIMUM_SNOW_DENSITY)) return density_kg_m3;
  return MAXIMUM_SNOW_DENSITY - (MAXIMUM_SNOW_DENSITY - density_kg_m3) * std::exp(-seconds / SNOW_SETTLING_TIME);
}

double snow_turned_to_ice(double snow_kg, double ice_kg, double water_density) {
  const double carried = (water_density - ICE_DENSITY) * ice_kg / ICE_DENSITY;  // kg/m2 of snow the ice floats
  const double excess = snow_kg - carried;
  if (!(excess > 0.0)) return 0.0;
  return ICE_DENSITY * excess / water_density;
}

double snow_cover_fraction(double depth_m) {
  if (!(depth_m > 0.0)) return 0.0;
  return -std::expm1(-depth_m / SNOW_OPTICAL_DEPTH);
}

double aged_snow_albedo(double fresh_albedo, double density_kg_m3, bool melting) {
  double old = melting ? MELTING_SNOW_ALBEDO : AGED_SNOW_ALBEDO;
  if (old > fresh_albedo) old = fresh_albedo;
  double a = (MAXIMUM_SNOW_DENSITY - density_kg_m3) / (MAXIMUM_SNOW_DENSITY - FRESH_SNOW_DENSITY);
  if (!(a > 0.0)) a = 0.0;
  if (a > 1.0) a = 1.0;
  return old + (fresh_albedo - old) * a;
}

double bare_ice_albedo(double clear_albedo, double white_ice_m, bool melting) {
  double clear = clear_albedo;
  double white = WHITE_ICE_ALBEDO;
  if (melting) {
    if (clear > MELTING_CLEAR_ICE_ALBEDO) clear = MELTING_CLEAR_ICE_ALBEDO;
    if (white > MELTING_WHITE_ICE_ALBEDO) white = MELTING_WHITE_ICE_ALBEDO;
  }
  if (!(white_ice_m > 0.0)) return clear;
  return clear + (white - clear) * -std::expm1(-white_ice_m / WHITE_ICE_OPTICAL_DEPTH);
}

double ice_transmittance(double clear_m, double white_m, double clear_extinction_per_m, double path) {
  const double clear = (clear_m > 0.0) ? clear_m : 0.0;
  const double white = (white_m > 0.0) ? white_m : 0.0;
  const double visible = std::exp(-(clear_extinction_per_m * clear + WHITE_ICE_EXTINCTION * white) * path);
  const double infrared = std::exp(-INFRARED_ICE_EXTINCTION * (clear + white) * path);
  return VISIBLE_SHARE * visible + (1.0 - VISIBLE_SHARE) * infrared;
}

std::vector<double> water_light_fractions(int count, double thickness_m, double extinction_per_m,
                                          double surface_share) {
  std::vector<double> f;
  water_light_fractions(count, thickness_m, extinction_per_m, surface_share, f);
  return f;
}

void water_light_fractions(int count, double thickness_m, double extinction_per_m, double surface_share,
                           std::vector<double>& f) {
  f.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  if (count <= 0) return;
  const double beer = 1.0 - surface_share;
  double passed = 1.0;  // share of the Beer's-law part reaching the top of layer i
  double total = 0.0;
  for (int i = 0; i + 1 < count; ++i) {
    const double below = std::exp(-extinction_per_m * thickness_m * static_cast<double>(i + 1));
    f[static_cast<std::size_t>(i)] = beer * (passed - below);
    passed = below;
  }
  f[0] += surface_share;
  for (int i = 0; i + 1 < count; ++i) total += f[static_cast<std::size_t>(i)];
  // The bottom layer: what reaches it and what reaches the bottom, so that
  // the fractions sum to 1.
  f[static_cast<std::size_t>(count - 1)] = 1.0 - total;
}

std::vector<double> water_light_fractions(int count, double thickness_m, double extinction_per_m,
                                          double surface_share, const std::vector<double>& section) {
  std::vector<double> f;
  water_light_fractions(count, thickness_m, extinction_per_m, surface_share, section, f);
  return f;
}

void water_light_fractions(int count, double thickness_m, double extinction_per_m, double surface_share,
                           const std::vector<double>& section, std::vector<double>& f) {
  f.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  if (count <= 0 || section.size() != f.size() || !(section[0] > 0.0)) return;
  const double beer = 1.0 - surface_share;
  double passed = section[0];  // section times the Beer's-law share at the top of layer i
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    const double below = section[i + 1] * std::exp(-extinction_per_m * thickness_m * static_cast<double>(i + 1));
    f[i] = beer * (passed - below) / section[0];
    passed = below;
  }
  f[0] += surface_share;
  for (std::size_t i = 0; i + 1 < f.size(); ++i) total += f[i];
  f[f.size() - 1] = 1.0 - total;
}

std::vector<double> ground_cells(double depth_m, int count) {
  std::vector<double> d;
  ground_cells(depth_m, count, d);
  return d;
}

void ground_cells(double depth_m, int count, std::vector<double>& d) {
  d.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  if (count <= 0) return;
  const double n = static_cast<double>(count);
  if (depth_m / n <= FIRST_GROUND_CELL) {
    std::fill(d.begin(), d.end(), depth_m / n);
    return;
  }
  if (count == 1) {
    d[0] = depth_m;
    return;
  }
  // The ratio r > 1 of d0 (r^n - 1) / (r - 1) = depth, the root of the convex
  // f(r) = d0 (r^n - 1) - depth (r - 1) above 1, by Newton's method from
  // r0 = (depth / d0)^(1 / (n - 1)), right of the root (d0 r^(n-1) < depth
  // there; f(r0) = depth - d0 > 0), from where it descends monotonically.
  const double d0 = FIRST_GROUND_CELL;
  double r = std::pow(depth_m / d0, 1.0 / (n - 1.0));
  for (int i = 0; i < 100; ++i) {
    const double rn1 = std::pow(r, n - 1.0);
    const double f = d0 * (rn1 * r - 1.0) - depth_m * (r - 1.0);
    const double slope = d0 * n * rn1 - depth_m;
    const double next = r - f / slope;
    if (!(next < r) || !(next > 1.0)) break;
    const bool settled = r - next <= 1e-15 * r;
    r = next;
    if (settled) break;
  }
  double cell = FIRST_GROUND_CELL, total = 0.0;
  for (int j = 0; j + 1 < count; ++j) {
    d[static_cast<std::size_t>(j)] = cell;
    total += cell;
    cell *= r;
  }
  d[static_cast<std::size_t>(count - 1)] = depth_m - total;  // the sum is depth_m
}

double ground_heat(const std::vector<double>& cells_m, const std::vector<double>& t_c) {
  double sum = 0.0;
  for (std::size_t j = 0; j < cells_m.size() && j < t_c.size(); ++j) sum += cells_m[j] * t_c[j];
  return sum;
}

std::vector<double> remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c,
                                 int count) {
  std::vector<double> out;
  remap_layers(thickness_m, t_c, count, out);
  return out;
}

namespace {

// The layers of thickness_m (m) and temperatures t_c onto `count` new ones
// from the top, the j-th to take target(j) m of the old ones (the last takes
// what is left), each new one at the mean temperature of what it took; the
// last one's heat divided by last_over(got), the thickness it is to hold.
template <class Target, class LastOver>
void remap_onto(const std::vector<double>& thickness_m, const std::vector<double>& t_c, std::size_t count,
                const Target& target, const LastOver& last_over, std::vector<double>& out) {
  std::size_t k = 0;       // old layer
  double used = 0.0;       // of old layer k, m
  for (std::size_t j = 0; j < count; ++j) {
    double need = (j + 1 == count) ? INFINITY : target(j);
    double heat = 0.0, got = 0.0;
    while (k < thickness_m.size() && need > 0.0) {
      const double left = thickness_m[k] - used;
      const double take = (left < need) ? left : need;
      heat += take * t_c[k];
      got += take;
      need -= take;
      used += take;
      if (!(used < thickness_m[k])) {
        ++k;
        used = 0.0;
      }
    }
    const double over = (j + 1 == count) ? last_over(got) : got;
    out[j] = (over > 0.0) ? heat / over : (j > 0 ? out[j - 1] : 0.0);
  }
}

}  // namespace

void remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c, int count,
                  std::vector<double>& out) {
  out.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  double total = 0.0;
  for (double d : thickness_m) total += d;
  if (count <= 0 || !(total > 0.0)) return;
  const double cell = total / static_cast<double>(count);
  remap_onto(thickness_m, t_c, static_cast<std::size_t>(count), [cell](std::size_t) { return cell; },
             [](double got) { return got; }, out);
}

std::vector<double> remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c,
                                 const std::vector<double>& target_m) {
  std::vector<double> out;
  remap_layers(thickness_m, t_c, target_m, out);
  return out;
}

void remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c,
                  const std::vector<double>& target_m, std::vector<double>& out) {
  const std::size_t count = target_m.size();
  out.assign(count, 0.0);
  double total = 0.0;
  for (double d : thickness_m) total += d;
  if (count == 0 || !(total > 0.0)) return;
  // The last target's heat over its own thickness, so that sum(target T)
  // keeps the heat (its thickness may differ from what it got by rounding).
  remap_onto(thickness_m, t_c, count, [&target_m](std::size_t j) { return target_m[j]; },
             [&target_m, count](double) { return target_m[count - 1]; }, out);
}

std::vector<double> coil_weights(int count, double liquid_m, double height_m, double extent_m) {
  std::vector<double> w;
  coil_weights(count, liquid_m, height_m, extent_m, w);
  return w;
}

void coil_weights(int count, double liquid_m, double height_m, double extent_m, std::vector<double>& w) {
  w.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  if (count <= 0) return;
  const double dz = liquid_m / static_cast<double>(count);
  double band = (extent_m > dz) ? extent_m : dz;
  if (band > liquid_m) band = liquid_m;
  double lo = height_m - band / 2.0;  // above the bottom
  if (lo > liquid_m - band) lo = liquid_m - band;
  if (lo < 0.0) lo = 0.0;
  const double hi = lo + band;
  if (!(band > 0.0)) {
    w[static_cast<std::size_t>(count - 1)] = 1.0;
    return;
  }
  double total = 0.0;
  for (int i = 0; i < count; ++i) {
    // Layer i spans heights [liquid - (i + 1) dz, liquid - i dz] above the bottom.
    const double top = liquid_m - dz * static_cast<double>(i);
    const double bottom = liquid_m - dz * static_cast<double>(i + 1);
    const double overlap = std::min(top, hi) - std::max(bottom, lo);
    if (overlap > 0.0) {
      w[static_cast<std::size_t>(i)] = overlap / band;
      total += w[static_cast<std::size_t>(i)];
    }
  }
  if (total > 0.0) {
    for (double& x : w) x /= total;  // exactly the band's share despite rounding
  }
}

double profile_at(const std::vector<double>& t_c, double layer_thickness_m, double depth_m) {
  if (t_c.empty()) return 0.0;
  const double n = static_cast<double>(t_c.size());
  // Position in layer middles: 0 at the top layer's middle.
  const double x = (layer_thickness_m > 0.0) ? depth_m / layer_thickness_m - 0.5 : 0.0;
  if (!(x > 0.0)) return t_c.front();
  if (!(x < n - 1.0)) return t_c.back();
  const auto i = static_cast<std::size_t>(x);
  const double f = x - static_cast<double>(i);
  return t_c[i] + (t_c[i + 1] - t_c[i]) * f;
}

double basin_area_at(double area_m2, double perimeter_m, double slope, double depth_m) {
  const double sz = slope * depth_m;
  return area_m2 - perimeter_m * sz + 4.0 * sz * sz;
}

double basin_volume_between(double area_m2, double perimeter_m, double slope, double top_m, double bottom_m) {
  const double z1 = top_m, z2 = bottom_m;
  return area_m2 * (z2 - z1) - perimeter_m * slope * (z2 * z2 - z1 * z1) / 2.0 +
         4.0 * slope * slope * (z2 * z2 * z2 - z1 * z1 * z1) / 3.0;
}

double basin_level_for_volume(double area_m2, double perimeter_m, double slope, double depth_m,
                              double volume_m3) {
  const BasinSection one{0.0, area_m2, perimeter_m, slope};
  return basin_level_for_volume(std::span(&one, 1), depth_m, volume_m3);
}

BasinLayers basin_layers(double area_m2, double perimeter_m, double slope, double top_m, double bottom_m,
                         int count) {
  const BasinSection one{0.0, area_m2, perimeter_m, slope};
  return basin_layers(std::span(&one, 1), top_m, bottom_m, count);
}

double basin_inset_for_area(double area_m2, double perimeter_m, double section_m2) {
  const double disc = perimeter_m * perimeter_m - 16.0 * (area_m2 - section_m2);
  return (perimeter_m - std::sqrt(disc > 0.0 ? disc : 0.0)) / 8.0;
}

std::vector<BasinSection> basin_sections(double area_m2, double perimeter_m,
                                         std::span<const std::array<double, 2>> table) {
  std::vector<BasinSection> sections;
  if (table.size() < 2) return sections;
  sections.reserve(table.size() - 1);
  double inset = 0.0;  // at the surface, whose area is area_m2
  for (std::size_t k = 0; k + 1 < table.size(); ++k) {
    const double next = basin_inset_for_area(area_m2, perimeter_m, table[k + 1][1]);
    const double run = table[k + 1][0] - table[k][0];
    const double slope = (run > 0.0 && next > inset) ? (next - inset) / run : 0.0;
    sections.push_back({table[k][0], k == 0 ? area_m2 : table[k][1], perimeter_m - 8.0 * inset, slope});
    inset = next;
  }
  return sections;
}

namespace {

// The section that holds depth_m: the last whose top is not below it.
std::size_t section_at(std::span<const BasinSection> basin, double depth_m) {
  std::size_t k = 0;
  while (k + 1 < basin.size() && !(depth_m < basin[k + 1].top_m)) ++k;
  return k;
}

}  // namespace

double basin_area_at(std::span<const BasinSection> basin, double depth_m) {
  const BasinSection& b = basin[section_at(basin, depth_m)];
  return basin_area_at(b.area_m2, b.perimeter_m, b.slope, depth_m - b.top_m);
}

double basin_volume_between(std::span<const BasinSection> basin, double top_m, double bottom_m) {
  if (basin.size() == 1) {
    const BasinSection& b = basin.front();
    return basin_volume_between(b.area_m2, b.perimeter_m, b.slope, top_m - b.top_m, bottom_m - b.top_m);
  }
  double v = 0.0;
  for (std::size_t k = 0; k < basin.size(); ++k) {
    const BasinSection& b = basin[k];
    const double lo = (k == 0 || top_m > b.top_m) ? top_m : b.top_m;
    const double hi = (k + 1 < basin.size() && bottom_m > basin[k + 1].top_m) ? basin[k + 1].top_m : bottom_m;
    if (hi > lo) v += basin_volume_between(b.area_m2, b.perimeter_m, b.slope, lo - b.top_m, hi - b.top_m);
  }
  return v;
}

double basin_level_for_volume(std::span<const BasinSection> basin, double depth_m, double volume_m3) {
  const double total = basin_volume_between(basin, 0.0, depth_m);
  if (!(volume_m3 > 0.0)) return depth_m;
  if (!(volume_m3 < total)) return 0.0;
  const double area_m2 = basin.front().area_m2;
  if (basin.size() == 1 && basin.front().slope == 0.0) return depth_m - volume_m3 / area_m2;
  // V(z, D) falls with z at the rate A(z) > 0: Newton's method from the box's
  // answer, kept within [0, D].
  double z = depth_m - volume_m3 / area_m2;
  if (z < 0.0) z = 0.0;
  for (int k = 0; k < 60; ++k) {
    const double f = basin_volume_between(basin, z, depth_m) - volume_m3;
    const double next = z + f / basin_area_at(basin, z);
    const double clamped = (next < 0.0) ? 0.0 : (next > depth_m ? depth_m : next);
    const bool settled = std::fabs(clamped - z) <= 1e-15 * depth_m;
    z = clamped;
    if (settled) break;
  }
  return z;
}

BasinLayers basin_layers(std::span<const BasinSection> basin, double top_m, double bottom_m, int count) {
  BasinLayers b;
  const std::size_t n = static_cast<std::size_t>(count > 0 ? count : 0);
  b.volume_m3.assign(n, 0.0);
  b.top_area_m2.assign(n, 0.0);
  b.ground_area_m2.assign(n, 0.0);
  if (n == 0) return b;
  const double dz = (bottom_m - top_m) / static_cast<double>(count);
  for (std::size_t i = 0; i < n; ++i) {
    const double z1 = top_m + dz * static_cast<double>(i);
    const double z2 = (i + 1 == n) ? bottom_m : top_m + dz * static_cast<double>(i + 1);
    b.volume_m3[i] = basin_volume_between(basin, z1, z2);
    b.top_area_m2[i] = basin_area_at(basin, z1);
    const double below = (i + 1 == n) ? 0.0 : basin_area_at(basin, z2);
    b.ground_area_m2[i] = b.top_area_m2[i] - below;
  }
  return b;
}

}  // namespace pond::column
