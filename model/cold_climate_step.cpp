// One time step of the cold-climate model (mode 2).
//
// The step is solved in parts, each in one regime of the pond, a part ending
// where the regime changes within the step (the moment is found from the
// exact solution of the part, so no energy is lost or invented at a change):
//   open water   the water, above 0 degC, exchanges with everything; a part
//                ends when the water reaches 0 degC (then ice forms);
//   ice cover    the surface exchanges act on the top of the ice, whose
//                temperature balances them against the conduction through
//                the ice (never above 0 degC: what the top gains at 0 degC
//                melts it); the water exchanges with the coil, the ground,
//                the groundwater, the sun that passes the ice, and the ice
//                bottom at 0 degC (across WATER_ICE_LAYER); held at 0 degC,
//                what the water loses freezes at the bottom. The ice grows or
//                melts by what the bottom and the top leave over. A part ends
//                when the ice is gone (then open water) or the whole pond
//                has frozen;
//   frozen solid the ice fills the pond: its top settles where the surface
//                loses what reaches the bottom (the ice holds no sensible
//                heat), until the pond gains heat and melts again.
// Within a part the water follows C dT/dt = a T + b exactly (WATER_PATH);
// every exchange is linearised about the part's estimates of the water mean,
// the ice top and the mean ice thickness, iterated to a fixed point (the
// estimates move by no more than 1e-08 K and 1e-12 m, or 1000 passes). The
// accounting does not depend on that convergence: each part's end state is
// made from the heat that its reported flows carry, so that over every step
//   H(end) - H(start) = step x (sum of the mean heat flows).
// At most four parts (ice that melts away, open water that cools back to
// 0 degC, new ice, and a frozen pond); the last one runs to the end of the step.
#include <cmath>

#include "model/cold_climate.h"
#include "model/model.h"
#include "numerics/fixed_point.h"
#include "numerics/linear_ode.h"

namespace pond {

namespace {

// The fixed point of a part is iterated to 1e-8 K and 1e-12 m: far below
// what matters physically, but tight enough that the results are those of
// the fixed point itself and not of where the iteration stopped, so that
// other math libraries (the Windows DLLs) agree to about 1e-12.
constexpr double TEMPERATURE_TOLERANCE = 1e-8;  // K
constexpr double ICE_TOLERANCE = 1e-12;         // m, on the mean ice thickness of a part
constexpr int MAX_PARTS = 4;
// The water's mean within one pass of an ice part is solved to a thousandth
// of the passes' tolerance: above the overturn the flow to the ice changes by
// some 1e6 W/K (a 600 m2 pond), so that a water mean settled only to 1e-8 K
// would move the ice by more than ICE_TOLERANCE from pass to pass. At most
// WATER_TRIALS trials (each at worst halves the bracket: from 1 K to 1e-11 K
// within 40).
constexpr double WATER_TRIAL_TOLERANCE = TEMPERATURE_TOLERANCE;  // K
constexpr int WATER_TRIALS = 100;

double ice_mass(const POND_STATE& s, double h_m) { return ICE_DENSITY * s.G.AREA * h_m; }

bool moved(double before, double after, double tolerance) {
  return std::fabs(after - before) > tolerance;  // NaN: not moved, as in mode 1
}

// The water's terms at the water temperature estimate t: coil, ground and
// groundwater (the paths that act on the water in every regime). The coil's
// terms follow the estimate in the first part of a step (update_coil) and
// are held through the later ones: one effectiveness for the whole step, so
// that the step's mean outlet, T_in - epsilon (T_in - mean pond), lies
// between the inlet and the step's mean pond temperature.
struct WaterTerms {
  double slope = 0.0;   // W/K
  double offset = 0.0;  // W
};
WaterTerms water_terms(POND_STATE& s, double t, bool update_coil) {
  if (update_coil) COIL_TERMS_NTU(s, t);
  WaterTerms w;
  w.slope = s.COIL_TERM.SLOPE + s.GROUND_TERM.SLOPE + s.GROUNDWATER_TERM.SLOPE;
  w.offset = s.COIL_TERM.OFFSET + s.GROUND_TERM.OFFSET + s.GROUNDWATER_TERM.OFFSET;
  return w;
}

// The water's heat flow to the bottom of the ice, h(T) T with h the
// WATER_ICE_COEFFICIENT (W/K over the whole AREA, T in degC), linearised about
// the estimate t: the flow h(t) t there and its slope d(h T)/dT (W/K). Below
// the overturn h is a constant and the slope is h itself; above 4 degC h rises
// steeply with T (with the cube root of the density excess, from 2 to some 65
// W/(m2 K) within a kelvin), and the slope, taken by a central difference over
// WATER_ICE_DIFFERENCE, is many times h. Linearised so, the water's path
// follows that steep rise within the part (it settles near the temperature
// where the flow to the ice balances what the water gains), and the passes
// converge; held at h(t) T they overshoot from one pass to the next and
// cycle for ever in shallow water.
constexpr double WATER_ICE_DIFFERENCE = 1e-4;  // K
struct WaterIceFlow {
  double coefficient = 0.0;  // W/K, h(t) AREA
  double slope = 0.0;        // W/K, d(h T)/dT AREA at t
};
WaterIceFlow water_ice_flow(double t, double water_left_m, double area) {
  WaterIceFlow f;
  const double h = WATER_ICE_COEFFICIENT(t, water_left_m);
  const double below = t - WATER_ICE_DIFFERENCE, above = t + WATER_ICE_DIFFERENCE;
  const double h_below = WATER_ICE_COEFFICIENT(below, water_left_m);
  const double h_above = WATER_ICE_COEFFICIENT(above, water_left_m);
  f.coefficient = h * area;
  // (h(t + d) (t + d) - h(t - d) (t - d)) / 2d, written so that it is h itself
  // where h is constant, and continuous in t.
  const double slope = (h_above + h_below) / 2.0 + t * (h_above - h_below) / (2.0 * WATER_ICE_DIFFERENCE);
  f.slope = ((slope > h) ? slope : h) * area;
  return f;
}

// The flows of the water paths at the part's water mean.
void water_flows(const POND_STATE& s, double mean, STEP_PART& p) {
  p.COIL = s.COIL_TERM.SLOPE * mean + s.COIL_TERM.OFFSET;
  p.GROUND = s.GROUND_TERM.SLOPE * mean + s.GROUND_TERM.OFFSET;
  p.GROUNDWATER = s.GROUNDWATER_TERM.SLOPE * mean + s.GROUNDWATER_TERM.OFFSET;
}

// Closes a part: the pond's enthalpy at its end (J, from the heat its flows
// carried) and the temperature the water's own path ends at. The water keeps
// that temperature and the ice is what the enthalpy leaves,
//   m_i = (c M T - H) / (c T + L_f)
// (water that freezes gives up its sensible heat as well as its latent heat);
// with no ice left the water holds the whole enthalpy, T = H / (c M). An
// enthalpy below that of the pond frozen solid would be ice below 0 degC,
// which holds no heat here: the ice is then the whole pond.
void end_state(const POND_STATE& s, double enthalpy, double water_target, bool no_ice, STEP_PART& p) {
  const double c = s.M2.HEAT_CAPACITY;
  const double m_full = s.M2.FULL_WATER_MASS;
  const double t = (water_target > 0.0) ? water_target : 0.0;
  double m_i = no_ice ? 0.0 : (c * m_full * t - enthalpy) / (c * t + LATENT_HEAT_OF_FUSION);
  double t_end = t;
  if (!(m_i > 0.0)) {
    m_i = 0.0;
    t_end = enthalpy / (c * m_full);
    if (t_end < 0.0) {  // (no_ice with a loss left: that loss freezes)
      m_i = -enthalpy / LATENT_HEAT_OF_FUSION;
      t_end = 0.0;
    }
  }
  if (m_i >= m_full) {
    m_i = m_full;
    t_end = 0.0;
  }
  p.ICE_END = m_i / (ICE_DENSITY * s.G.AREA);
  p.WATER_END = t_end;
}

// ------------------------------------------------------------------ open water

STEP_PART open_part(POND_STATE& s, HostServices& host, double t0, double seconds, bool to_the_end,
                    bool update_coil) {
  STEP_PART p;
  const double capacity = s.M2.HEAT_CAPACITY * s.M2.FULL_WATER_MASS;
  const double solar = s.M2.WATER_SURFACE_TRANSMITTANCE * s.IN.SOLAR_RADIATION * s.G.AREA;
  double estimate = t0;
  double a = 0.0, b = 0.0, mean = t0, duration = seconds, end = t0;
  SURFACE_TERMS surface;
  for (int pass = 1; pass <= MAX_PASSES; ++pass) {
    const double liquid_before = s.COIL.LIQUID_MEAN_TEMPERATURE;
    const WaterTerms w = water_terms(s, estimate, update_coil);
    surface = SURFACE_EXCHANGE(s, host, estimate, false);
    a = w.slope + surface.SKY.SLOPE + surface.CONVECTION.SLOPE;
    b = w.offset + surface.SKY.OFFSET + surface.CONVECTION.OFFSET + solar + surface.EVAPORATION;
    const WATER_PATH_RESULT r = WATER_PATH(a, b, capacity, t0, seconds);
    // Held at 0 degC to the end (last part only), the water's loss freezes.
    duration = to_the_end ? seconds : r.ZERO_TIME;
    end = r.END;
    mean = (duration > 0.0) ? r.INTEGRAL / duration : t0;
    const bool settled = !moved(estimate, mean, TEMPERATURE_TOLERANCE) &&
                         !moved(liquid_before, s.COIL.LIQUID_MEAN_TEMPERATURE, TEMPERATURE_TOLERANCE);
    estimate = mean;
    if (settled) break;
  }
  p.SECONDS = duration;
  p.WATER_MEAN = mean;
  p.SURFACE_MEAN = mean;
  water_flows(s, mean, p);
  p.SOLAR = solar;
  p.SKY = surface.SKY.SLOPE * mean + surface.SKY.OFFSET;
  p.CONVECTION = surface.CONVECTION.SLOPE * mean + surface.CONVECTION.OFFSET;
  p.EVAPORATION = surface.EVAPORATION;
  // Still above 0 degC at its end, the water holds the whole enthalpy.
  end_state(s, capacity * t0 + duration * (a * mean + b), end, end > 0.0, p);
  p.FREEZING = (duration > 0.0) ? LATENT_HEAT_OF_FUSION * ice_mass(s, p.ICE_END) / duration : 0.0;
  return p;
}

// ------------------------------------------------------------------ ice cover

// The top of the ice over a part: where what the surface gains at T,
// top_slope T + top_offset (W), balances what is conducted to it. Under ice
// of mean thickness h the conduction from its bottom at 0 degC brings
// k A / h (0 - T); frozen to the bottom the top settles where the surface
// loses what reaches the bottom, b (W, the water paths at 0 degC). Never
// above 0 degC: there the gain melts the top.
double ice_top_temperature(bool solid, double top_slope, double top_offset, double b, double mean_ice,
                           double area) {
  double top = 0.0;
  if (solid) {
    if (top_slope < 0.0) top = -(top_offset + b) / top_slope;
  } else if (mean_ice > 0.0) {
    const double conduction = ICE_CONDUCTIVITY * area / mean_ice;
    top = top_offset / (conduction - top_slope);
  }
  if (!(top < 0.0)) top = 0.0;
  return top;
}

// The pond frozen to its bottom over a part of `duration` s: no water, so
// what the water paths bring at 0 degC (b, W) goes to the ice with what the
// top gains (top_net, W); 0 unless the pond gains heat (then it melts). The
// heat freezing releases (J, `frozen`) and the ice formed (kg).
struct FrozenSolid {
  double frozen = 0.0;
  double formed = 0.0;
};
FrozenSolid frozen_solid(double b, double top_net, double duration) {
  FrozenSolid f;
  f.frozen = -b * duration;
  f.formed = (f.frozen - duration * top_net) / LATENT_HEAT_OF_FUSION;
  return f;
}

// The water under the ice over a part: its mean, with the other paths held
// as they are: the temperature t at which the mean of the water's path, with
// its flow to the ice linearised about t, is t itself. Each trial takes the
// path's mean as the next t, kept within the bracket the trials have found
// (the mean lies above every t whose path ends warmer on average, below every
// t whose path ends colder; outside it, the bracket's middle): about the kink
// of the flow at the overturn plain trials can leap from one side to the
// other for ever. `slope` and `offset` are the water's other paths (W/K, W,
// the sun through the ice included), `capacity` its heat capacity (J/K).
struct UnderIceWater {
  double a = 0.0, b = 0.0;        // the path's heat flow a T + b, W
  double mean = 0.0;              // degC over the part
  double linearised_at = 0.0;     // degC, the t of the last trial
  double end = 0.0;               // degC at the part's end
  double zero_time = 0.0;         // s at which the water reached 0 degC
  double water_ice = 0.0;         // W, the water's mean flow to the ice bottom
};
UnderIceWater under_ice_water(double slope, double offset, double estimate, double water_left_m, double area,
                              double capacity, double t0, double duration) {
  UnderIceWater u;
  double t = estimate;
  numerics::FixedPointBracket bracket;
  WaterIceFlow wi;
  WATER_PATH_RESULT r;
  for (int trial = 1; trial <= WATER_TRIALS; ++trial) {
    wi = water_ice_flow(t, water_left_m, area);
    // The flow to the ice at T: coefficient t + slope (T - t).
    u.a = slope - wi.slope;
    u.b = offset - (wi.coefficient - wi.slope) * t;
    r = WATER_PATH(u.a, u.b, capacity, t0, duration);
    u.mean = (duration > 0.0) ? r.INTEGRAL / duration : t0;
    if (!moved(t, u.mean, WATER_TRIAL_TOLERANCE) || !moved(bracket.low(), bracket.high(), WATER_TRIAL_TOLERANCE)) break;
    t = bracket.next(t, u.mean);
  }
  u.water_ice = wi.coefficient * u.mean + (wi.slope - wi.coefficient) * (u.mean - t);
  u.linearised_at = t;
  u.end = r.END;
  u.zero_time = r.ZERO_TIME;
  return u;
}

STEP_PART ice_part(POND_STATE& s, HostServices& host, double t0, double h0, double seconds, bool to_the_end,
                   bool update_coil) {
  STEP_PART p;
  const double area = s.G.AREA;
  const double h_max = s.M2.MAXIMUM_ICE;
  const double water_density = s.M2.FULL_WATER_MASS / s.G.VOLUME;
  const double m_i0 = ice_mass(s, h0);
  const double enthalpy0 = POND_ENTHALPY_OF(s, t0, h0);
  // The ice may end within the part only if it is there at its start (ice
  // that forms at 0 degC keeps the rest of the step) and the part is not the last.
  const bool may_vanish = h0 > 0.0 && !to_the_end;
  // Frozen solid, to a relative 1e-9 (what a part that fills the pond leaves).
  const bool solid = h0 >= h_max * (1.0 - 1e-9);

  double water_estimate = t0;
  double top_estimate = (s.M2.SURFACE_ESTIMATE <= 0.0) ? s.M2.SURFACE_ESTIMATE : 0.0;
  double mean_ice = h0;
  double duration = seconds;
  double top = 0.0, top_net = 0.0, a = 0.0, b = 0.0, mean = t0, frozen = 0.0, dm = 0.0, end = t0;
  double water_ice = 0.0;  // W, the water's mean flow to the ice bottom
  double linearised_at = t0;  // degC, the water temperature it is linearised about
  double in_ice = 0.0, to_water = 0.0;
  SURFACE_TERMS surface;
  for (int pass = 1; pass <= MAX_PASSES; ++pass) {
    const double liquid_before = s.COIL.LIQUID_MEAN_TEMPERATURE;
    const WaterTerms w = water_terms(s, water_estimate, update_coil);
    surface = SURFACE_EXCHANGE(s, host, top_estimate, true);
    ICE_SOLAR_SPLIT(s, mean_ice, in_ice, to_water);
    const double water_left_m = (s.M2.FULL_WATER_MASS - ice_mass(s, mean_ice)) / (water_density * area);

    // The top: slope T + offset is what the surface gains at T (W); the
    // conduction from the bottom at 0 degC brings k A / h (0 - T).
    const double top_slope = surface.SKY.SLOPE + surface.CONVECTION.SLOPE;
    const double top_offset = surface.SKY.OFFSET + surface.CONVECTION.OFFSET + in_ice + surface.EVAPORATION;
    // Frozen to the bottom the water is at 0 degC and gives nothing to the ice.
    a = w.slope;
    b = w.offset + to_water;
    top = ice_top_temperature(solid, top_slope, top_offset, b, mean_ice, area);
    top_net = top_slope * top + top_offset;

    if (solid) {
      const FrozenSolid f = frozen_solid(b, top_net, duration);
      mean = 0.0;
      end = 0.0;
      water_ice = 0.0;
      linearised_at = 0.0;
      frozen = f.frozen;
      dm = f.formed;
    } else {
      // The ice's top loses -top_net by conduction from its bottom while
      // below 0 degC or losing; a gain at 0 degC melts the top instead.
      const double melt_top = (top_net > 0.0) ? top_net : 0.0;
      const double conducted = (top_net > 0.0) ? 0.0 : -top_net;
      const double capacity = s.M2.HEAT_CAPACITY * (s.M2.FULL_WATER_MASS - ice_mass(s, mean_ice));
      const UnderIceWater u =
          under_ice_water(w.slope, w.offset + to_water, water_estimate, water_left_m, area, capacity, t0, duration);
      a = u.a;
      b = u.b;
      mean = u.mean;
      water_ice = u.water_ice;
      linearised_at = u.linearised_at;
      end = u.end;
      frozen = -b * (duration - u.zero_time);  // the water's loss while held at 0 degC
      // Ice formed at the bottom, kg: what the conduction takes from it less
      // what the water brings, plus the water's loss at 0 degC, less the top melt.
      dm = (duration * (conducted - water_ice - melt_top) + frozen) / LATENT_HEAT_OF_FUSION;
    }
    const double h1 = h0 + dm / (ICE_DENSITY * area);

    // When does the ice vanish, or fill the pond, at this rate?
    double next_duration = seconds;
    const double rate = (duration > 0.0) ? (h1 - h0) / duration : 0.0;  // m/s
    if (may_vanish && rate < 0.0 && h0 / -rate < seconds) next_duration = h0 / -rate;
    if (!to_the_end && !solid && rate > 0.0 && (h_max - h0) / rate < seconds) {
      next_duration = (h_max - h0) / rate;
    }
    double h_end = h1;
    if (h_end < 0.0) h_end = 0.0;
    if (h_end > h_max) h_end = h_max;
    const double next_mean_ice = (h0 + h_end) / 2.0;

    const bool settled = !moved(water_estimate, linearised_at, TEMPERATURE_TOLERANCE) &&
                         !moved(top_estimate, top, TEMPERATURE_TOLERANCE) &&
                         !moved(mean_ice, next_mean_ice, ICE_TOLERANCE) &&
                         !moved(duration, next_duration, 1e-6 * seconds) &&
                         !moved(liquid_before, s.COIL.LIQUID_MEAN_TEMPERATURE, TEMPERATURE_TOLERANCE);
    water_estimate = linearised_at;
    top_estimate = top;
    mean_ice = next_mean_ice;
    if (settled) break;
    duration = next_duration;
  }
  s.M2.SURFACE_ESTIMATE = top;
  p.SECONDS = duration;
  p.WATER_MEAN = mean;
  p.SURFACE_MEAN = top;
  water_flows(s, mean, p);
  p.SOLAR = in_ice + to_water;
  p.SKY = surface.SKY.SLOPE * top + surface.SKY.OFFSET;
  p.CONVECTION = surface.CONVECTION.SLOPE * top + surface.CONVECTION.OFFSET;
  p.EVAPORATION = surface.EVAPORATION;
  // The enthalpy at the end: what the water's paths (the water-ice flow
  // aside, which stays within the pond) and the top brought. A part that
  // ends where the ice is gone ends without ice.
  const double enthalpy = enthalpy0 + duration * (a * mean + b + water_ice + top_net);
  end_state(s, enthalpy, end, duration < seconds && dm < 0.0, p);
  p.FREEZING = (duration > 0.0) ? LATENT_HEAT_OF_FUSION * (ice_mass(s, p.ICE_END) - m_i0) / duration : 0.0;
  return p;
}

}  // namespace

WATER_PATH_RESULT WATER_PATH(double a, double b, double capacity, double t0, double seconds) {
  WATER_PATH_RESULT r;
  r.END = t0;
  r.ZERO_TIME = seconds;
  if (!(seconds > 0.0)) {
    r.ZERO_TIME = 0.0;
    return r;
  }
  if (t0 <= 0.0 && !(b > 0.0)) {  // at 0 degC and not gaining: held there
    r.END = 0.0;
    r.ZERO_TIME = 0.0;
    return r;
  }
  if (t0 < 0.0) t0 = 0.0;
  if (!(capacity > 0.0)) {
    // No water to hold heat: it sits where its flows balance, at 0 degC at least.
    const double balance = (a < 0.0) ? -b / a : 0.0;
    r.END = (balance > 0.0) ? balance : 0.0;
    r.INTEGRAL = r.END * seconds;
    r.ZERO_TIME = (r.END > 0.0) ? seconds : 0.0;
    return r;
  }
  // T(t) = t0 + rate t phi1(k t), integral t0 t + rate t^2 phi2(k t), with
  // the series of numerics/linear_ode.h (the kernel's DIFFERENTIAL_EQN uses
  // the same).
  const double rate = (a * t0 + b) / capacity;  // K/s
  const double k = a / capacity;                // 1/s
  const double end = t0 + rate * seconds * numerics::phi1(k * seconds);
  if (!(end < 0.0)) {
    r.END = end;
    r.INTEGRAL = t0 * seconds + rate * seconds * seconds * numerics::phi2(k * seconds);
    return r;
  }
  // Reaches 0 degC within the interval: at t_z, from T* + (t0 - T*) e^(k t) = 0
  // with the equilibrium T* = -b / a (or the straight line when a = 0).
  double t_zero;
  if (a == 0.0) {
    t_zero = -t0 / rate;
  } else {
    const double equilibrium = -b / a;
    t_zero = -std::log1p(-t0 / equilibrium) / k;
  }
  if (!(t_zero >= 0.0)) t_zero = 0.0;
  if (t_zero > seconds) t_zero = seconds;
  r.END = 0.0;
  r.ZERO_TIME = t_zero;
  r.INTEGRAL = t0 * t_zero + rate * t_zero * t_zero * numerics::phi2(k * t_zero);
  return r;
}

double POND_ENTHALPY_OF(const POND_STATE& s, double t_c, double h_m) {
  const double m_i = ice_mass(s, h_m);
  return s.M2.HEAT_CAPACITY * (s.M2.FULL_WATER_MASS - m_i) * t_c - LATENT_HEAT_OF_FUSION * m_i;
}

void COLD_CLIMATE_INVARIANTS(POND_STATE& s) {
  DERIVE_GEOMETRY(s);
  const FLUID_PROPERTIES reference = WATER_PROPERTIES(REFERENCE_TEMPERATURE);
  s.M2.HEAT_CAPACITY = reference.SPECIFIC_HEAT;
  s.M2.FULL_WATER_MASS = s.G.VOLUME * reference.DENSITY;
  s.M2.MAXIMUM_ICE = s.M2.FULL_WATER_MASS / (ICE_DENSITY * s.G.AREA);
  s.M2.AIR_PRESSURE = STANDARD_ATMOSPHERE_PRESSURE(s.P.SITE_ELEVATION);
}

void START_MODE_2(POND_STATE& s) {
  COLD_CLIMATE_INVARIANTS(s);
  const double t0 = (s.P.INITIAL_POND_TEMPERATURE < 0.0) ? 0.0 : s.P.INITIAL_POND_TEMPERATURE;
  MODE_2_AT_REST(s, t0, POND_ENTHALPY_OF(s, t0, 0.0));
}

void MODE_2_AT_REST(POND_STATE& s, double t0, double enthalpy) {
  MODE_2_STATE& m = s.M2;
  m.WATER_FINAL = t0;
  m.ICE_FINAL = 0.0;
  m.SURFACE_ESTIMATE = 0.0;
  m.COIL_HEAT_FLOW = 0.0;
  m.BALANCE = BALANCE_AT_REST(t0, enthalpy);
}

void SOLVE_TIME_STEP_MODE_2(POND_STATE& s, HostServices& host, double step_hours) {
  host.get_storage(s.M2.STORED, 4);
  COLD_CLIMATE_INVARIANTS(s);
  MODE_2_STATE& m = s.M2;
  const bool flowing = s.IN.MASS_FLOW_RATE > 0.0;

  // Invariants of the call.
  GROUNDWATER_PROPERTIES(s);
  GROUND_TERMS_MODE_2(s);
  s.COIL_TERM = HEAT_TERM{};
  s.CIRCUIT_TERM = HEAT_TERM{};
  m.WIND_AT_SURFACE = SURFACE_WIND_SPEED(s.IN.WIND_SPEED, s.P.WIND_MEASUREMENT_HEIGHT);
  m.FETCH = WIND_FETCH(s.P.POND_LENGTH, s.P.POND_WIDTH, s.P.ORIENTATION_ANGLE, s.IN.WIND_DIRECTION);
  m.WATER_SURFACE_TRANSMITTANCE = FRESNEL_TRANSMITTANCE(s.IN.INCIDENCE_ANGLE, WATER_REFRACTIVE_INDEX);
  {
    double t1 = s.IN.INCIDENCE_ANGLE;
    if (t1 < 0.0) t1 = 0.0;
    if (t1 > PI / 2.0) t1 = PI / 2.0;
    m.ICE_PATH_FACTOR = 1.0 / std::cos(std::asin(std::sin(t1) / ICE_REFRACTIVE_INDEX));
  }
  if (flowing && !(std::fabs(s.COIL.LIQUID_MEAN_TEMPERATURE) < 1e6)) {
    s.COIL.LIQUID_MEAN_TEMPERATURE = s.IN.INLET_TEMPERATURE;
  }

  // The state at the start of the step: storage slots 1 and 3, the water at
  // 0 degC at least, the ice between none and the whole pond.
  double t = m.STORED[0];
  double h = m.STORED[2];
  if (t < 0.0) t = 0.0;
  if (!(h > 0.0)) h = 0.0;
  if (h > m.MAXIMUM_ICE) h = m.MAXIMUM_ICE;
  m.WATER_INITIAL = t;
  m.ICE_INITIAL = h;

  const double step_seconds = step_hours * 3600.0;
  double remaining = step_seconds;
  STEP_PART sum;  // time integrals, J and K s
  m.PARTS = 0;
  // An open part ends early only where the water reaches 0 degC: ice follows,
  // even while none has formed yet. An ice part ends early where the ice is
  // gone (open water follows) or fills the pond (the frozen pond follows).
  bool ice_next = h > 0.0;
  for (int part = 1; part <= MAX_PARTS && remaining > 0.0; ++part) {
    const bool last = part == MAX_PARTS;
    const bool update_coil = flowing && part == 1;
    const STEP_PART p = ice_next ? ice_part(s, host, t, h, remaining, last, update_coil)
                                 : open_part(s, host, t, remaining, last, update_coil);
    m.PARTS = part;
    const double d = p.SECONDS;
    sum.WATER_MEAN += d * p.WATER_MEAN;
    sum.SURFACE_MEAN += d * p.SURFACE_MEAN;
    sum.COIL += d * p.COIL;
    sum.SOLAR += d * p.SOLAR;
    sum.SKY += d * p.SKY;
    sum.CONVECTION += d * p.CONVECTION;
    sum.EVAPORATION += d * p.EVAPORATION;
    sum.GROUND += d * p.GROUND;
    sum.GROUNDWATER += d * p.GROUNDWATER;
    sum.FREEZING += d * p.FREEZING;
    t = p.WATER_END;
    h = p.ICE_END;
    remaining = (d >= remaining) ? 0.0 : remaining - d;
    ice_next = !ice_next || h > 0.0;
  }

  const double per = 1.0 / step_seconds;
  m.WATER_FINAL = t;
  m.ICE_FINAL = h;
  s.T_MEAN = sum.WATER_MEAN * per;
  s.T_FINAL = t;
  m.COIL_HEAT_FLOW = flowing ? sum.COIL * per : 0.0;
  s.EVAPORATION_HEAT_FLOW = sum.EVAPORATION * per;
  s.GROUND_HEAT_FLOW = sum.GROUND * per;
  m.BALANCE.ICE_THICKNESS = h;
  m.BALANCE.SURFACE_TEMPERATURE = sum.SURFACE_MEAN * per;
  m.BALANCE.LATENT_HEAT_FLOW = sum.FREEZING * per;
  m.BALANCE.SOLAR_HEAT_FLOW = sum.SOLAR * per;
  m.BALANCE.SKY_HEAT_FLOW = sum.SKY * per;
  m.BALANCE.CONVECTION_HEAT_FLOW = sum.CONVECTION * per;
  m.BALANCE.GROUNDWATER_HEAT_FLOW = sum.GROUNDWATER * per;
  m.BALANCE.POND_ENTHALPY = POND_ENTHALPY_OF(s, t, h);

  // The coil's outlet from its mean heat flow: T_in - Q / (m c_p).
  if (flowing) {
    const double capacity_rate = (s.IN.MASS_FLOW_RATE / 3600.0) * s.COIL.LIQUID_PROPERTIES.SPECIFIC_HEAT;
    s.COIL.T_OUTLET = s.IN.INLET_TEMPERATURE - m.COIL_HEAT_FLOW / capacity_rate;
    s.COIL.FLUID_HEAT_RATE = m.COIL_HEAT_FLOW * 3.6;  // W to kJ/h
  } else {
    s.COIL.FLUID_HEAT_RATE = 0.0;
  }
}

}  // namespace pond
