#include "component/modes/layered_pond.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <vector>

#include "component/modes/mode.h"
#include "model/cold_climate.h"
#include "model/model.h"
#include "properties/ice_properties.h"

namespace pond::component {

namespace {

// The ground under the pond down to its deep boundary at the groundwater
// temperature, m: below some 10 m the annual wave of the surface has faded
// to a few per cent in moist soil (its damping depth, sqrt(2 a / omega), is
// 2 to 3 m for a = 0.5 to 1e-6 m2/s).
constexpr double GROUND_DEPTH = 10.0;

// The coil's passes within a call: the effectiveness is taken at the water
// of the coil's height, which the step itself changes; the passes end when
// the step's water there is the water the coil was taken at to this, K.
constexpr double COIL_TOLERANCE = 1e-8;
constexpr int MAX_COIL_PASSES = 20;
// The coil's own state at a given water (its liquid's mean temperature and
// the share of the film's drop at its outer wall, each taken from the pass
// before) settles first, in passes of its own: some microseconds each,
// against some fifteen of a column step.
constexpr double WALL_SHARE_TOLERANCE = 1e-10;
// The slopes of the coil water's fixed point that its secant extrapolates
// with (the residual times 1/2 to 5); the water hardly moves with the coil's
// own state (slopes of some 1e-4), more where the layer's water is held near
// a threshold (the density maximum, the ice).
constexpr double MIN_COIL_SLOPE = -1.0;
constexpr double MAX_COIL_SLOPE = 0.8;
constexpr double MAX_COIL_RATIO = 0.5;

using type417::Input;
using type417::Output;

static_assert(MODE_3_ICE_VALUES == column::ICE_AND_SNOW_SLOTS);
static_assert(type417::Output::PROFILE_100 - type417::Output::PROFILE_0 + 1 == MODE_3_PROFILE_POINTS);

// The column's values as the converged (even) or latest (odd) slots, into v.
void values_of(const double* stored, int values, int which, std::vector<double>& v) {
  v.resize(static_cast<std::size_t>(values));
  for (int k = 0; k < values; ++k) v[static_cast<std::size_t>(k)] = stored[2 * k + which];
}

// The weather at the pond over the call, from its inputs.
column::StepForcing forcing_of(const POND_STATE& s) {
  column::StepForcing f;
  f.air_c = s.IN.AIR_TEMPERATURE;
  f.humidity_ratio = s.IN.AIR_HUMIDITY_RATIO;
  f.sky_c = s.IN.SKY_TEMPERATURE;
  f.wind_m_s = SURFACE_WIND_SPEED(s.IN.WIND_SPEED, s.P.WIND_MEASUREMENT_HEIGHT);
  f.fetch_m = WIND_FETCH(s.P.POND_LENGTH, s.P.POND_WIDTH, s.P.ORIENTATION_ANGLE, s.IN.WIND_DIRECTION);
  f.solar_w_m2 = s.IN.SOLAR_RADIATION;
  f.incidence_rad = s.IN.INCIDENCE_ANGLE;
  f.snowfall_mm_h = (s.M3.SNOWFALL > 0.0) ? s.M3.SNOWFALL : 0.0;
  return f;
}

// The coil's own state at the water t_coil (degC): COIL_TERMS_NTU again and
// again, each from the liquid's mean temperature and the film's wall share
// the evaluation before left, until neither moves by more than its
// tolerance. The two move together, each change some -0.05 times the one
// before; from the ratio of the liquid's last two changes the next
// estimate of both is extrapolated to where that geometric series ends
// (Aitken's delta-squared), when the ratio lies within +-MAX_COIL_RATIO.
void settle_coil(POND_STATE& s, double t_coil) {
  COIL_STATE& c = s.COIL;
  double change_before = 0.0;
  for (int k = 0; k < MAX_COIL_PASSES; ++k) {
    const double liquid = c.LIQUID_MEAN_TEMPERATURE;
    const double share = c.OUTER_WALL_SHARE;
    COIL_TERMS_NTU(s, t_coil);
    const double change = c.LIQUID_MEAN_TEMPERATURE - liquid;
    const double share_change = c.OUTER_WALL_SHARE - share;
    if (!(std::fabs(change) > COIL_TOLERANCE) && !(std::fabs(share_change) > WALL_SHARE_TOLERANCE)) return;
    if (k > 0 && change_before != 0.0) {
      const double ratio = change / change_before;
      if (std::fabs(ratio) <= MAX_COIL_RATIO) {
        const double factor = ratio / (1.0 - ratio);
        c.LIQUID_MEAN_TEMPERATURE += change * factor;
        c.OUTER_WALL_SHARE += share_change * factor;
        change_before = 0.0;  // the next change is the extrapolation's remainder
        continue;
      }
    }
    change_before = change;
  }
}

// The coil at the water of its height: its effectiveness (the
// effectiveness-NTU of a coil in a well-mixed bath, here the layer) at the
// latest estimate of that water, then the column's step, until the water
// the step ends with is the water the coil was taken at, to COIL_TOLERANCE.
// The estimate starts from the previous call's water at the coil (the
// host's calls of one step differ only in their inlet), and moves by a
// secant on the residual h(t) - t, h the water the step gives after a coil
// taken at t: t' = t + (h(t) - t) / (1 - s), s the slope of h between the
// last two passes (where that slope lies in [MIN_COIL_SLOPE,
// MAX_COIL_SLOPE]; else t' = h(t)). Before each step the coil's own state at
// the estimate (its liquid's mean temperature, the share of the film's drop
// at its outer wall, each taken from the evaluation before) settles in
// evaluations of its own, so that the step is taken with the coil's state at
// t itself: when h(t) is within the tolerance of t, the liquid's mean
// temperature at h(t) is too (it moves with the water by less than 1 K a
// kelvin). The last step's result into r.
void step_with_coil(POND_STATE& s, const column::ColumnConfig& config, const column::ColumnState& start,
                    column::StepForcing f, double seconds, bool flowing, double previous_inlet,
                    column::Workspace& work, column::StepResult& r) {
  MODE_3_STATE& m = s.M3;
  s.COIL_TERM = HEAT_TERM{};
  s.CIRCUIT_TERM = HEAT_TERM{};
  double t_coil = m.COIL_WATER_TEMPERATURE;
  if (!(std::fabs(t_coil) < 1e6)) t_coil = start.water_c.empty() ? 0.0 : start.water_c.back();
  if (flowing) {
    // The liquid's mean temperature lies the same share of the way from the
    // water to the inlet as in the previous call (at its inlet and water),
    // where that share is one; else at the inlet.
    COIL_STATE& c = s.COIL;
    const double span = previous_inlet - t_coil;
    const double share = (c.LIQUID_MEAN_TEMPERATURE - t_coil) / span;
    if (std::fabs(span) > 1e-6 && share >= 0.0 && share <= 1.0) {
      c.LIQUID_MEAN_TEMPERATURE = t_coil + (s.IN.INLET_TEMPERATURE - t_coil) * share;
    } else if (!(std::fabs(c.LIQUID_MEAN_TEMPERATURE) < 1e6)) {
      c.LIQUID_MEAN_TEMPERATURE = s.IN.INLET_TEMPERATURE;
    }
  }
  m.PASSES = 0;
  double t_before = 0.0, h_before = 0.0;
  for (int pass = 1; pass <= MAX_COIL_PASSES; ++pass) {
    if (flowing) {
      settle_coil(s, t_coil);
      f.coil = {-s.COIL_TERM.SLOPE, s.IN.INLET_TEMPERATURE};
    }
    column::step(config, start, f, seconds, work, r);
    m.PASSES = pass;
    if (!flowing) break;
    const double h = r.water_at_coil_c;
    if (!(std::fabs(h - t_coil) > COIL_TOLERANCE)) break;
    double next = h;
    if (pass > 1 && t_coil != t_before) {
      const double slope = (h - h_before) / (t_coil - t_before);
      if (slope >= MIN_COIL_SLOPE && slope <= MAX_COIL_SLOPE) next = t_coil + (h - t_coil) / (1.0 - slope);
    }
    t_before = t_coil;
    h_before = h;
    t_coil = next;
  }
}

// The step's results into the state: the coil's outlet and heat, the pond's
// mean, its surface balance (outputs 11 to 18) and outputs 19 to 36.
void keep_results(POND_STATE& s, const column::StepResult& r, bool flowing) {
  const double coil_w = r.flux.coil;
  if (flowing) {
    const double capacity_rate = (s.IN.MASS_FLOW_RATE / 3600.0) * s.COIL.LIQUID_PROPERTIES.SPECIFIC_HEAT;
    s.COIL.T_OUTLET = s.IN.INLET_TEMPERATURE - coil_w / capacity_rate;
    s.COIL.FLUID_HEAT_RATE = coil_w * 3.6;  // W to kJ/h
  } else {
    s.COIL.FLUID_HEAT_RATE = 0.0;
  }
  s.T_MEAN = r.water_mean_c;
  s.T_FINAL = r.water_mean_c;
  s.EVAPORATION_HEAT_FLOW = r.flux.evaporation;
  s.GROUND_HEAT_FLOW = r.flux.ground;
  MODE_3_STATE& m = s.M3;
  m.BALANCE.ICE_THICKNESS = r.end.ice_m;
  m.BALANCE.SURFACE_TEMPERATURE = r.surface_c;
  m.BALANCE.LATENT_HEAT_FLOW = r.freezing_w - r.snow_melt_w;
  m.BALANCE.SOLAR_HEAT_FLOW = (r.flux.solar_water + r.flux.solar_ice) + r.flux.solar_snow;
  m.BALANCE.SKY_HEAT_FLOW = r.flux.sky;
  m.BALANCE.CONVECTION_HEAT_FLOW = r.flux.convection;
  m.BALANCE.GROUNDWATER_HEAT_FLOW = r.flux.groundwater;
  m.BALANCE.POND_ENTHALPY = r.enthalpy_end_j;
  m.COIL_WATER_TEMPERATURE = r.water_at_coil_c;
  m.TOP_WATER_TEMPERATURE = r.water_top_c;
  m.BOTTOM_WATER_TEMPERATURE = r.water_bottom_c;
  m.SNOW_DEPTH = r.snow_depth_m;
  m.MIXED_LAYER_DEPTH = r.mixed_layer_m;
  m.SNOWFALL_HEAT_FLOW = r.flux.snowfall;
  m.GROUND_ENTHALPY = r.ground_enthalpy_end_j;
  for (int k = 0; k < MODE_3_PROFILE_POINTS; ++k) m.PROFILE[k] = r.profile_c[static_cast<std::size_t>(k)];
}

}  // namespace

int MODE_3_LAYERS(const POND_STATE& s) {
  const double n = std::round(s.P.LAYER_COUNT);
  if (!(n >= 1.0)) return 1;
  if (n > MODE_3_MAX_LAYERS) return MODE_3_MAX_LAYERS;
  return static_cast<int>(n);
}

int MODE_3_STORAGE(const POND_STATE& s) { return 2 * (MODE_3_LAYERS(s) + MODE_3_GROUND_CELLS + MODE_3_ICE_VALUES); }

column::ColumnConfig MODE_3_COLUMN(const POND_STATE& s) {
  const POND_PARAMETERS& p = s.P;
  column::ColumnConfig c;
  c.area_m2 = p.POND_LENGTH * p.POND_WIDTH;
  c.depth_m = p.POND_DEPTH;
  c.perimeter_m = p.POND_LENGTH * 2.0 + p.POND_WIDTH * 2.0;
  c.layer_count = MODE_3_LAYERS(s);
  c.latitude_deg = s.P.SITE_LATITUDE;
  c.water_extinction_per_m = p.EXTINCTION_COEFFICIENT;
  c.ice_albedo = s.P.ICE_ALBEDO;
  c.ice_extinction_per_m = s.P.ICE_EXTINCTION_COEFFICIENT;
  c.snow_albedo = s.P.SNOW_ALBEDO;
  c.snow_extinction_per_m = s.P.SNOW_EXTINCTION_COEFFICIENT;
  c.surface_emissivity = p.SURFACE_EMISSIVITY;
  c.site_pressure_pa = STANDARD_ATMOSPHERE_PRESSURE(s.P.SITE_ELEVATION);
  c.ground_conductivity_w_mk = p.GROUND_CONDUCTIVITY;
  c.ground_heat_capacity_j_m3k = s.P.GROUND_HEAT_CAPACITY;
  c.ground_depth_m = GROUND_DEPTH;
  c.ground_cell_count = MODE_3_GROUND_CELLS;
  c.groundwater_temperature_c = p.GROUNDWATER_TEMPERATURE;
  c.groundwater_inflow_m3_s = GROUNDWATER_INFLOW(p, c.perimeter_m, c.area_m2);
  c.coil_height_m = s.P.COIL_HEIGHT;
  c.coil_extent_m = 0.0;
  c.side_slope = s.P.SIDE_SLOPE;
  return c;
}

void LayeredPond::start(POND_STATE& s, const double* in, double* out, double* stored) const {
  COLD_CLIMATE_INVARIANTS(s);
  const double t0 = (s.P.INITIAL_POND_TEMPERATURE < 0.0) ? 0.0 : s.P.INITIAL_POND_TEMPERATURE;
  const int values = MODE_3_STORAGE(s) / 2;
  column::ColumnState state;
  double enthalpy = 0.0, ground_enthalpy = 0.0;
  try {
    const column::ColumnConfig& config = config_;
    state = column::initial_state(config, t0);
    enthalpy = column::column_enthalpy(config, state);
    ground_enthalpy = column::ground_enthalpy(config, state);
  } catch (const std::exception&) {
    // Parameters the column refuses (reported at this call): a column of
    // NaN, so that no step gives numbers.
    state.water_c.assign(static_cast<std::size_t>(MODE_3_LAYERS(s)), std::numeric_limits<double>::quiet_NaN());
    state.ground_c.assign(MODE_3_GROUND_CELLS, std::numeric_limits<double>::quiet_NaN());
    enthalpy = ground_enthalpy = std::numeric_limits<double>::quiet_NaN();
  }
  const std::vector<double> v = column::to_slots(state);
  for (int k = 0; k < values; ++k) {
    stored[2 * k] = v[static_cast<std::size_t>(k)];
    stored[2 * k + 1] = v[static_cast<std::size_t>(k)];
  }
  MODE_3_STATE& m = s.M3;
  m.BALANCE = BALANCE_AT_REST(t0, enthalpy);
  m.COIL_WATER_TEMPERATURE = t0;
  m.TOP_WATER_TEMPERATURE = t0;
  m.BOTTOM_WATER_TEMPERATURE = t0;
  m.SNOW_DEPTH = 0.0;
  m.MIXED_LAYER_DEPTH = 0.0;
  m.SNOWFALL_HEAT_FLOW = 0.0;
  m.GROUND_ENTHALPY = ground_enthalpy;
  for (double& t : m.PROFILE) t = t0;
  s.T_MEAN = t0;
  s.T_FINAL = t0;
  s.COIL.T_OUTLET = in[Input::INLET_TEMPERATURE];
  s.COIL.FLUID_HEAT_RATE = 0.0;
  s.IN.MASS_FLOW_RATE = in[Input::MASS_FLOW_RATE];
  write_outputs(s, out);
}

void LayeredPond::step(POND_STATE& s, HostServices& host, const double* in, double* out, double step_hours,
                       int /*iteration*/) const {
  const double previous_inlet = s.IN.INLET_TEMPERATURE;  // of the previous call, which set the coil's state
  read_inputs(s, in);
  s.M3.SNOWFALL = in[Input::SNOWFALL];
  const int values = MODE_3_STORAGE(s) / 2;
  host.get_storage(s.M3.STORED, 2 * values);
  COLD_CLIMATE_INVARIANTS(s);
  const bool flowing = s.IN.MASS_FLOW_RATE > 0.0;
  MODE_3_STATE& m = s.M3;
  try {
    values_of(m.STORED, values, 0, slots_);
    column::from_slots(config_, slots_, start_);
    step_with_coil(s, config_, start_, forcing_of(s), step_hours * 3600.0, flowing, previous_inlet, work_, result_);
    const column::StepResult& r = result_;
    keep_results(s, r, flowing);
    column::to_slots(r.end, slots_);
    for (int k = 0; k < values; ++k) m.STORED[2 * k + 1] = slots_[static_cast<std::size_t>(k)];
    write_outputs(s, out);
  } catch (const std::exception&) {
    // A column the step refuses (parameters reported at the start-time call,
    // or slots that are no state of the column): no numbers, so that the host
    // sees the step fail rather than outputs that carry over.
    for (int i = 0; i < outputs(); ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
  }
}

void LayeredPond::write_outputs(const POND_STATE& s, double* out) const {
  write_step_outputs(s, out);
  const MODE_3_STATE& m = s.M3;
  write_balance_outputs(m.BALANCE, out);
  out[Output::COIL_WATER_TEMPERATURE] = m.COIL_WATER_TEMPERATURE;
  out[Output::TOP_WATER_TEMPERATURE] = m.TOP_WATER_TEMPERATURE;
  out[Output::BOTTOM_WATER_TEMPERATURE] = m.BOTTOM_WATER_TEMPERATURE;
  out[Output::SNOW_DEPTH] = m.SNOW_DEPTH;
  out[Output::MIXED_LAYER_DEPTH] = m.MIXED_LAYER_DEPTH;
  out[Output::SNOWFALL_HEAT_FLOW] = m.SNOWFALL_HEAT_FLOW;
  out[Output::GROUND_ENTHALPY] = m.GROUND_ENTHALPY;
  for (int k = 0; k < MODE_3_PROFILE_POINTS; ++k) out[Output::PROFILE_0 + k] = m.PROFILE[k];
}

std::vector<StateRecord> LayeredPond::carried_records() const {
  constexpr std::size_t record = offsetof(POND_STATE, M3);
  constexpr std::size_t slots_from = record + offsetof(MODE_3_STATE, STORED);
  constexpr std::size_t slots_to = slots_from + sizeof(MODE_3_STATE::STORED);
  return {common_record(), mode_2_record(), {record, slots_from - record},
          {slots_to, record + sizeof(MODE_3_STATE) - slots_to}};
}

void LayeredPond::configure(const POND_STATE& s) {
  config_ = MODE_3_COLUMN(s);
  config_.basin = basin_;
}

std::vector<std::string> LayeredPond::basin_problems() const {
  if (basin_.empty()) return {};
  return column::check_basin(config_);
}

std::unique_ptr<Mode> make_layered_pond() { return std::make_unique<LayeredPond>(); }

}  // namespace pond::component
