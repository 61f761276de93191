#include "simulator/results.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "column/column.h"
#include "properties/fluid_properties.h"
#include "simulator/plausibility.h"
#include "support/calendar.h"

namespace pond::sim {

namespace {
constexpr std::size_t FLUSH_BYTES = 1 << 18;
constexpr double SECONDS_PER_HOUR = 3600.0;
}  // namespace

ResultColumns::ResultColumns(const UnitLayout& layout) {
  add("time_h", {From::time});
  for (int n = 1; n <= layout.outputs; ++n) add(std::string(output_quantity(n).key), {From::output, n - 1});
  for (int i = 0; i < layout.inputs; ++i) add(std::string(type417::INPUTS[static_cast<std::size_t>(i)].key), {From::input, i});
  add("load_w", {From::load});
}

ResultColumns::ResultColumns(const Description& d) : ResultColumns(d.pond.layout) {
  if (!d.several_ponds()) return;
  names_.clear();
  columns_.clear();
  add("time_h", {From::time});
  for (std::size_t p = 0; p < d.ponds.size(); ++p) {
    const int pond = static_cast<int>(p);
    const std::string& name = d.ponds[p].name;
    const UnitLayout& layout = d.ponds[p].settings.layout;
    for (int n = 1; n <= layout.outputs; ++n)
      add(fmt::format("{}.{}", name, output_quantity(n).key), {From::output, n - 1, pond});
    for (int i : {type417::Input::INLET_TEMPERATURE, type417::Input::MASS_FLOW_RATE})
      add(fmt::format("{}.{}", name, type417::INPUTS[static_cast<std::size_t>(i)].key), {From::input, i, pond});
  }
  add(std::string(type417::OUTPUTS[type417::Output::OUTLET_TEMPERATURE].key),
      {From::output, type417::Output::OUTLET_TEMPERATURE});
  for (int i = 0; i < d.pond.layout.inputs; ++i)
    add(std::string(type417::INPUTS[static_cast<std::size_t>(i)].key), {From::input, i});
  add("load_w", {From::load});
}

ResultColumns ResultColumns::named(std::vector<std::string> names) {
  ResultColumns c;
  c.names_ = std::move(names);
  c.columns_.clear();
  return c;
}

void ResultColumns::add(std::string name, Column c) {
  names_.push_back(std::move(name));
  columns_.push_back(c);
}

std::string ResultColumns::header() const { return fmt::format("{}", fmt::join(names_, ",")); }

void ResultColumns::values(const StepRecord& r, double* out) const {
  if (columns_.size() != names_.size())
    throw std::logic_error("ResultColumns::values: columns known by their names alone");
  for (const Column& c : columns_) {
    const auto index = static_cast<std::size_t>(c.index);
    const UnitInputs& inputs = c.pond < 0 ? r.inputs : r.ponds[static_cast<std::size_t>(c.pond)].inputs;
    const UnitOutputs& outputs = c.pond < 0 ? r.outputs : r.ponds[static_cast<std::size_t>(c.pond)].outputs;
    switch (c.from) {
      case From::time: *out++ = r.time_h; break;
      case From::output: *out++ = outputs[index]; break;
      case From::input: *out++ = inputs[index]; break;
      case From::load: *out++ = r.load_w; break;
    }
  }
}

ResultsWriter::ResultsWriter(const std::filesystem::path& target, const UnitLayout& layout)
    : ResultsWriter(target, ResultColumns(layout)) {}

ResultsWriter::ResultsWriter(const std::filesystem::path& target, ResultColumns columns)
    : file_(target), columns_(std::move(columns)), row_(columns_.size()) {
  const std::string h = columns_.header();
  buffer_.append(h.data(), h.data() + h.size());
  buffer_.push_back('\n');
}

std::string ResultsWriter::header(const UnitLayout& layout) { return ResultColumns(layout).header(); }

namespace {
// The text std::to_chars gives x, with a short way for whole numbers of at
// most five digits (the hours, whole degrees, flows), whose shortest text is
// their digits: a fixed text no longer than the exponent form, which the
// standard prefers on a tie (10000 is "10000", 100000 is "1e+05").
char* shortest_text(char* out, char* end, double x) {
  if (x > -1e5 && x < 1e5 && x == static_cast<double>(static_cast<int>(x)) &&
      !(x == 0.0 && std::signbit(x))) {
    return std::to_chars(out, end, static_cast<int>(x)).ptr;
  }
  return std::to_chars(out, end, x).ptr;
}
}  // namespace

char* ResultsWriter::put(char* out, std::size_t column, double x) {
  LastNumber& last = last_[column];
  const auto bits = std::bit_cast<std::uint64_t>(x);
  if (last.length == 0 || last.bits != bits) {
    // The shortest text of a double has at most 24 characters.
    last.length = static_cast<std::uint8_t>(shortest_text(last.text, last.text + sizeof last.text, x) - last.text);
    last.bits = bits;
  }
  std::memcpy(out, last.text, last.length);
  return out + last.length;
}

void ResultsWriter::write(const StepRecord& r) {
  columns_.values(r, row_.data());
  write_values(row_.data());
}

void ResultsWriter::write_values(const double* values) {
  const std::size_t columns = columns_.size();
  if (last_.size() < columns) last_.resize(columns);
  // Room for every number and its separator; the buffer shrinks back to what
  // was written.
  const std::size_t at = buffer_.size();
  buffer_.resize(at + columns * (sizeof(LastNumber::text) + 1));
  char* out = buffer_.data() + at;
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) *out++ = ',';
    out = put(out, c, values[c]);
  }
  *out++ = '\n';
  buffer_.resize(static_cast<std::size_t>(out - buffer_.data()));
  if (buffer_.size() >= FLUSH_BYTES) flush();
}

void ResultsWriter::flush() {
  file_.write(std::string_view(buffer_.data(), buffer_.size()));
  buffer_.clear();
}

void ResultsWriter::finish() {
  if (buffer_.size() > 0) flush();
  file_.finish();
}

void ResultsWriter::commit() {
  finish();
  file_.commit();
}

double water_evaporated_m3(double evaporation_heat_w, double pond_temperature_c, double step_h) {
  const double evaporated_kg = -evaporation_heat_w * step_h * SECONDS_PER_HOUR / HFG(pond_temperature_c);
  return evaporated_kg / WATER_DENSITY(pond_temperature_c);
}

std::string calendar_date(double hour_of_run) {
  // Months of the simulated year (support/calendar.h), m from 1.
  const double year = std::floor(hour_of_run / YEAR_H);
  const double h = hour_of_run - year * YEAR_H;
  int m = 1;
  while (m < 12 && h >= month_end_h(m)) ++m;
  const double month_start = month_end_h(m - 1);
  const int day = static_cast<int>(std::floor((h - month_start) / 24.0)) + 1;
  const std::string text = fmt::format("{} {}", day, MONTH_NAMES[static_cast<std::size_t>(m - 1)]);
  return year > 0.0 ? fmt::format("{} Y{}", text, static_cast<long>(year) + 1) : text;
}

void IceSeason::add(double time_h, double step_h, double ice_thickness_m, double latent_heat_w,
                    double fluid_heat_w) {
  const double start_h = time_h - step_h;
  if (first_time_h_ < 0.0) first_time_h_ = start_h;
  last_time_h_ = time_h;
  const bool ice = ice_thickness_m > 0.0;
  if (ice) {
    ice_cover_h += step_h;
    if (period_start_h_ < 0.0) period_start_h_ = start_h;
    if (ice_thickness_m > max_thickness_m) {
      max_thickness_m = ice_thickness_m;
      max_thickness_h = time_h;
    }
    if (fluid_heat_w < 0.0) coil_extraction_with_ice_kwh -= fluid_heat_w * step_h / 1000.0;
    if (ice_thickness_m >= frozen_through_ice_m * (1.0 - 1e-9)) {
      frozen_through_h += step_h;
      if (frozen_through_first_h < 0.0) frozen_through_first_h = time_h;
    }
  } else if (period_start_h_ >= 0.0) {
    close_period(start_h, false);
  }
  if (latent_heat_w > 0.0) {
    freezing_heat_kwh += latent_heat_w * step_h / 1000.0;
  } else {
    melting_heat_kwh -= latent_heat_w * step_h / 1000.0;
  }
}

void IceSeason::close_period(double end_h, bool run_ended) {
  ++ice_periods;
  const double mid_year_h = std::floor(first_time_h_ / YEAR_H) * YEAR_H + MID_YEAR_H;
  if (end_h < mid_year_h) {
    if (end_h - period_start_h_ >= SKIM_H || period_start_h_ <= first_time_h_) ice_off_h = end_h;
  }
  else if (ice_on_h < 0.0 && period_start_h_ >= mid_year_h &&
           (run_ended || end_h - period_start_h_ >= LASTING_ICE_H))
    ice_on_h = period_start_h_;
  period_start_h_ = -1.0;
}

void IceSeason::finish() {
  if (period_start_h_ >= 0.0) close_period(last_time_h_, true);
}

double latent_heat_from_ice_by_coil_kwh(const IceSeason& with_coil, const IceSeason& without_coil) {
  return with_coil.freezing_heat_kwh - without_coil.freezing_heat_kwh;
}

void LayerSeason::add(double time_h, double step_h, double ice_thickness_m, double top_c,
                      double bottom_c, double snow_depth_m) {
  const bool ice = ice_thickness_m > 0.0;
  if (ice && !ice_) ice_starts_.emplace_back(time_h - step_h, bottom_c);
  ice_ = ice;
  if (top_c - bottom_c > STRATIFIED_K) summer_stratified_h += step_h;
  if (bottom_c - top_c > STRATIFIED_K) inverse_stratified_h += step_h;
  if (snow_depth_m > 0.0) snow_cover_h += step_h;
}

double LayerSeason::bottom_at_ice_start_c(double start_h) const {
  for (const auto& [h, c] : ice_starts_)
    if (h == start_h) return c;
  return std::numeric_limits<double>::quiet_NaN();
}

SummaryAccumulator::SummaryAccumulator(const Description& d) : conditions_(d) {
  summary_.model_conditions_watched = conditions_.watched();
  summary_.short_fetch_limit_m = conditions_.short_fetch_limit_m();
  summary_.mode = d.pond.layout.mode;
  summary_.step_h = d.simulation.step_h;
  summary_.start_h = d.simulation.start_h;
  summary_.stop_h = d.simulation.stop_h;
  summary_.max_iterations = d.simulation.max_iterations;
  summary_.liquid = d.pond.liquid == Liquid::water ? "water" : "heat_carrier";
  summary_.liquid_is_water = d.pond.liquid == Liquid::water;
  const InputLimits liquid = liquid_limits(d.pond.liquid);
  summary_.liquid_min_c = liquid.plausible_min;
  summary_.liquid_max_c = liquid.plausible_max;
  summary_.freezing_checked = has_ice(d.pond.layout.mode);
  summary_.liquid_concentration = d.pond.parameters[Param::FLUID_CONCENTRATION];
  summary_.liquid_freezing_point_c = d.pond.liquid == Liquid::water
                                         ? 0.0
                                         : PROPYLENE_GLYCOL_FREEZING_POINT(d.pond.parameters[Param::FLUID_CONCENTRATION]);
  coil_ = coil_hydraulics(d.pond.parameters, d.pond.liquid, d.pond.layout.mode, d.loop.pump.fittings_allowance, d.loop.pump.efficiency);
  summary_.circuit_count = coil_.circuit_count;
  summary_.heat_pump = d.loop.heat_pump.has_value();
  const auto& p = d.pond.parameters;
  // The basin: a box of the pond's length, width and depth, except that the
  // layered pond's sides may slope (parameter 32) or follow a table of area
  // against depth, which holds less water than the box.
  column::ColumnConfig basin;
  basin.area_m2 = p[Param::POND_LENGTH] * p[Param::POND_WIDTH];
  basin.perimeter_m = 2.0 * (p[Param::POND_LENGTH] + p[Param::POND_WIDTH]);
  basin.depth_m = p[Param::POND_DEPTH];
  if (has_layers(summary_.mode)) {
    basin.side_slope = p[Param::SIDE_SLOPE];
    basin.basin = d.pond.basin;
  }
  summary_.pond_volume_m3 = p[Param::POND_LENGTH] * p[Param::POND_WIDTH] * p[Param::POND_DEPTH];
  if (column::has_sloping_sides(basin)) summary_.pond_volume_m3 = column::full_liquid_m(basin) * basin.area_m2;
  summary_.pond_depth_m = p[Param::POND_DEPTH];
  if (has_ice(summary_.mode)) {
    // Mode 2's pond freezes whole; mode 3's column keeps its film.
    summary_.ice.frozen_through_ice_m =
        column::frozen_through_ice_m(basin, has_layers(summary_.mode) ? column::MINIMUM_LIQUID_SHARE : 0.0);
  }
  summary_.depth_at = where(d.pond.parameter_at[5]);
  summary_.heat_pump_capacity =
      d.loop.heat_pump && (d.loop.heat_pump->heating_capacity || d.loop.heat_pump->cooling_capacity);
  if (d.size) {
    summary_.eft_limits = true;
    summary_.eft_limits_from = "[size]";
    summary_.eft_min_limit_c = d.size->eft_min_c;
    summary_.eft_max_limit_c = d.size->eft_max_c;
  } else if (d.loop.heat_pump) {
    summary_.eft_limits = true;
    summary_.eft_limits_from = "[loop.heat_pump]";
    summary_.eft_min_limit_c = d.loop.heat_pump->eft_min_c;
    summary_.eft_max_limit_c = d.loop.heat_pump->eft_max_c;
  }
  if (d.several_ponds()) {
    summary_.loop_of_ponds = true;
    summary_.connection = d.loop.connection == PondConnection::parallel ? "parallel" : "series";
    summary_.model_conditions_watched = false;
    const bool parallel = d.loop.connection == PondConnection::parallel;
    for (std::size_t i = 0; i < d.ponds.size(); ++i) {
      ponds_.emplace_back(pond_alone(d, i));
      pond_names_.push_back(d.ponds[i].name);
      pond_shares_.push_back(parallel ? d.ponds[i].flow_share : 1.0);
    }
  }
}

Summary SummaryAccumulator::summary() const {
  Summary s = summary_;
  if (has_ice(s.mode)) s.ice.finish();
  if (s.steps_with_flow > 0 && !s.loop_of_ponds)
    s.design_hydraulics = circuit_hydraulics(coil_, s.design_flow_kg_h, s.mean_liquid_c());
  for (std::size_t i = 0; i < ponds_.size(); ++i) s.ponds.push_back({pond_names_[i], pond_shares_[i], ponds_[i].summary()});
  return s;
}

void SummaryAccumulator::add(const StepRecord& r) {
  Summary& s = summary_;
  const double h = r.step_h;
  // A loop of several ponds: the figures of each pond alone are its own.
  const bool pond_figures = !s.loop_of_ponds;
  ++s.steps;
  // Output 4 is in kJ/h: kJ/h x h = kJ, / 3600 = kWh.
  const double fluid_kwh = r.outputs[Output::FLUID_HEAT_RATE] * h / SECONDS_PER_HOUR;
  if (fluid_kwh > 0.0) s.heat_rejected_kwh += fluid_kwh;
  else s.heat_extracted_kwh -= fluid_kwh;
  const double load_kwh = r.load_w * h / 1000.0;
  if (load_kwh > 0.0) s.load_rejected_kwh += load_kwh;
  else s.load_extracted_kwh -= load_kwh;
  s.peak_load_rejected_w = std::max(s.peak_load_rejected_w, r.load_w);
  s.peak_load_extracted_w = std::max(s.peak_load_extracted_w, -r.load_w);
  if (pond_figures) {
    const double evaporation_w = r.outputs[Output::EVAPORATION_HEAT_FLOW];
    s.evaporation_heat_kwh += evaporation_w * h / 1000.0;
    s.ground_heat_kwh += r.outputs[Output::GROUND_HEAT_FLOW] * h / 1000.0;
    const double pond_c = r.outputs[Output::POND_TEMPERATURE];
    const double evaporated_m3 = water_evaporated_m3(evaporation_w, pond_c, h);
    s.water_evaporated_m3 += evaporated_m3;
    s.makeup_water_m3 += makeup_water_m3(evaporated_m3);
    if (s.makeup_beyond_volume_h < 0.0 && s.makeup_water_m3 > s.pond_volume_m3)
      s.makeup_beyond_volume_h = r.time_h;
    if (evaporated_m3 > s.pond_volume_m3) ++s.steps_beyond_volume;
    s.pond_c.add(pond_c);
    if (pond_c < 0.0) s.pond_below_freezing_h += h;
  }
  s.inlet_c.add(r.inputs[Input::INLET_TEMPERATURE]);
  const double eft_c = r.outputs[Output::OUTLET_TEMPERATURE];
  const double flow_kg_h = r.inputs[Input::MASS_FLOW_RATE];
  HourHydraulics hour;
  hour.time_h = r.time_h;
  hour.pond_c = r.outputs[Output::POND_TEMPERATURE];
  hour.heat_w = r.outputs[Output::FLUID_HEAT_RATE] / 3.6;  // kJ/h to W
  if (flow_kg_h > 0.0) {
    hour.flow_kg_h = flow_kg_h;
    hour.liquid_c = (r.inputs[Input::INLET_TEMPERATURE] + eft_c) / 2.0;
    hour.circuit = circuit_hydraulics(coil_, flow_kg_h, hour.liquid_c);
  }
  {
    const auto year = static_cast<std::size_t>(
        std::max(0.0, std::floor((r.time_h - s.start_h - 1e-9) / YEAR_H)));
    if (s.yearly_eft.size() <= year) s.yearly_eft.resize(year + 1);
    YearEft& y = s.yearly_eft[year];
    if (eft_c < y.min_c) y.min_c = eft_c, y.min_time_h = r.time_h, y.at_min = hour;
    if (eft_c > y.max_c) y.max_c = eft_c, y.max_time_h = r.time_h, y.at_max = hour;
  }
  if (eft_c < s.outlet_c.min) s.outlet_min_time_h = r.time_h, s.at_eft_min = hour;
  if (eft_c > s.outlet_c.max) s.outlet_max_time_h = r.time_h, s.at_eft_max = hour;
  s.outlet_c.add(eft_c);
  if (flow_kg_h > 0.0) {
    s.liquid_c.add(hour.liquid_c);
    ++s.steps_with_flow;
    if (flow_kg_h > s.design_flow_kg_h) s.design_flow_kg_h = flow_kg_h;
    if (pond_figures) {
      s.pumping_energy_kwh += hour.circuit.pump_power_w * h / 1000.0;
      if (r.outputs[Output::FLUID_HEAT_RATE] < 0.0) {
        s.extracting_h += h;
        if (hour.circuit.reynolds <= LAMINAR_REYNOLDS_LIMIT) s.extracting_laminar_h += h;
      }
    }
  }
  if (s.heat_pump) {
    if (r.demand_w > 0.0) {
      s.cooling_demand_kwh += r.demand_w * h / 1000.0;
      s.peak_cooling_demand_w = std::max(s.peak_cooling_demand_w, r.demand_w);
    } else {
      s.heating_demand_kwh -= r.demand_w * h / 1000.0;
      s.peak_heating_demand_w = std::max(s.peak_heating_demand_w, -r.demand_w);
    }
    // The compressor's work is what the loop's load exceeds the demand the
    // heat pump meets by; the rest of the demand is backup's.
    s.compressor_energy_kwh += (r.load_w - (r.demand_w - r.backup_w)) * h / 1000.0;
    if (r.backup_w > 0.0) {
      s.backup_cooling_kwh += r.backup_w * h / 1000.0;
      s.backup_cooling_h += h;
      s.peak_backup_cooling_w = std::max(s.peak_backup_cooling_w, r.backup_w);
    } else if (r.backup_w < 0.0) {
      s.backup_heating_kwh -= r.backup_w * h / 1000.0;
      s.backup_heating_h += h;
      s.peak_backup_heating_w = std::max(s.peak_backup_heating_w, -r.backup_w);
    }
  }
  if (s.eft_limits) {
    if (eft_c < s.eft_min_limit_c) s.eft_below_min_h += h;
    if (eft_c > s.eft_max_limit_c) s.eft_above_max_h += h;
  }
  {
    const double low = std::min(r.inputs[Input::INLET_TEMPERATURE], eft_c);
    const double high = std::max(r.inputs[Input::INLET_TEMPERATURE], eft_c);
    if (low < s.coil_liquid_lowest_c) s.coil_liquid_lowest_time_h = r.time_h, s.at_coldest_liquid = hour;
    s.coil_liquid_lowest_c = std::min(s.coil_liquid_lowest_c, low);
    if (s.freezing_checked && low < s.liquid_freezing_point_c) {
      s.liquid_frozen_h += h;
      if (s.first_frozen_time_h < 0.0) {
        s.first_frozen_time_h = r.time_h;
        s.first_frozen_c = low;
      }
    }
    s.coil_liquid_highest_c = std::max(s.coil_liquid_highest_c, high);
    if (s.liquid_is_water && low < 0.0) s.coil_water_below_freezing_h += h;
    else if (low < s.liquid_min_c || high > s.liquid_max_c) s.liquid_outside_range_h += h;
  }
  s.iterations.add(r.loop.calls);
  if (!r.loop.converged) ++s.steps_not_converged;
  if (pond_figures && has_ice(s.mode))
    s.ice.add(r.time_h, h, r.outputs[Output::ICE_THICKNESS], r.outputs[Output::LATENT_HEAT_FLOW],
              r.outputs[Output::FLUID_HEAT_RATE] / 3.6);
  if (pond_figures && has_layers(s.mode))
    s.layers.add(r.time_h, h, r.outputs[Output::ICE_THICKNESS], r.outputs[Output::TOP_WATER_TEMPERATURE],
                 r.outputs[Output::BOTTOM_WATER_TEMPERATURE], r.outputs[Output::SNOW_DEPTH]);
  if (r.loop.no_flow) ++s.steps_load_without_flow;
  if (pond_figures) {
    conditions_.observe(r);
    s.steps_short_fetch = conditions_.short_fetch_steps();
    s.steps_high_circuit_ntu = conditions_.high_ntu_steps();
  }
  // Each pond of several adds up its own figures from its own inputs and
  // outputs (its part of the load is not its own: 0 there).
  for (std::size_t i = 0; i < ponds_.size(); ++i) {
    pond_record_.step = r.step;
    pond_record_.time_h = r.time_h;
    pond_record_.step_h = r.step_h;
    pond_record_.inputs = r.ponds[i].inputs;
    pond_record_.outputs = r.ponds[i].outputs;
    pond_record_.loop = r.loop;
    ponds_[i].add(pond_record_);
  }
}

double yearly_trend(const std::vector<double>& y) {
  const std::size_t n = y.size();
  if (n < 2) return 0.0;
  double mean_x = 0.0, mean_y = 0.0;
  for (std::size_t i = 0; i < n; ++i) mean_x += static_cast<double>(i + 1), mean_y += y[i];
  mean_x /= static_cast<double>(n);
  mean_y /= static_cast<double>(n);
  double sxy = 0.0, sxx = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = static_cast<double>(i + 1) - mean_x;
    sxy += dx * (y[i] - mean_y);
    sxx += dx * dx;
  }
  return sxy / sxx;
}

std::string Summary::freezing_error() const {
  if (freezing_checked && first_frozen_time_h < 0.0)
    for (const PondSummary& p : ponds)
      if (std::string e = p.figures.freezing_error(); !e.empty()) return fmt::format("pond \"{}\": {}", p.name, e);
  if (!freezing_checked || first_frozen_time_h < 0.0) return {};
  const bool water = liquid_is_water;
  std::string text = fmt::format(
      "the liquid in the coil would freeze: at hour {} of the run ({}) the coil's liquid (its inlet "
      "or outlet) was at {:.2f} degC, below the freezing point of {}, {:.2f} degC; it was coldest, "
      "{:.2f} degC, at hour {} ({}), and below its freezing point for {:.6g} h in all",
      first_frozen_time_h, calendar_date(first_frozen_time_h), first_frozen_c,
      water ? std::string("water")
            : fmt::format("the heat-carrier liquid at concentration {:g} (propylene glycol, {:g} % by mass)",
                          liquid_concentration, liquid_concentration),
      liquid_freezing_point_c, coil_liquid_lowest_c, coil_liquid_lowest_time_h,
      calendar_date(coil_liquid_lowest_time_h), liquid_frozen_h);
  const double needed = PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(coil_liquid_lowest_c);
  if (std::isnan(needed))
    text += fmt::format(
        ": no concentration of the heat-carrier liquid (up to {:g} % by mass) stays liquid at "
        "{:.2f} degC; give the loop a warmer EFT (a longer coil, a larger pond)",
        PROPYLENE_GLYCOL_MAX_PERCENT, coil_liquid_lowest_c);
  else
    text += fmt::format(
        ": the heat-carrier liquid at a concentration of at least {:.1f} (% by mass, freezing at "
        "{:.2f} degC, no margin kept) stays liquid there ({}concentration = {:.1f} in [pond]), or "
        "give the loop a warmer EFT (a longer coil, a larger pond)",
        std::ceil(needed * 10.0) / 10.0, PROPYLENE_GLYCOL_FREEZING_POINT(std::ceil(needed * 10.0) / 10.0),
        water ? "fluid = \"heat_carrier\" with " : "", std::ceil(needed * 10.0) / 10.0);
  return text;
}

nlohmann::ordered_json HourHydraulics::to_json() const {
  return {{"time_h", time_h},
          {"flow_kg_h", flow_kg_h},
          {"liquid_c", liquid_c},
          {"pond_c", pond_c},
          {"heat_w", heat_w},
          {"circuit_reynolds_number", circuit.reynolds},
          {"flow_regime", flow_regime(circuit.reynolds)},
          {"circuit_pressure_drop_kpa", circuit.pressure_drop_pa / 1000.0},
          {"pump_power_w", circuit.pump_power_w}};
}

std::string HourHydraulics::to_text() const {
  if (flow_kg_h <= 0.0) return fmt::format("hour {}: no flow", time_h);
  return fmt::format("hour {}: Re {:.0f} ({}), {:.1f} kPa, pump {:.0f} W at {:.2f} degC, {:g} kg/h", time_h,
                     circuit.reynolds, flow_regime(circuit.reynolds), circuit.pressure_drop_pa / 1000.0,
                     circuit.pump_power_w, liquid_c, flow_kg_h);
}

const char* flow_regime(double reynolds) {
  if (reynolds <= 0.0) return "no flow";
  if (reynolds <= LAMINAR_REYNOLDS_LIMIT) return "laminar";
  if (reynolds < TURBULENT_REYNOLDS_LIMIT) return "transitional";
  return "turbulent";
}

namespace {

// The coil runs laminar for much of the time it extracts heat: the share, the
// Reynolds numbers of the hours that size it, and what would make it
// turbulent. Re = 4 m / (pi d_i mu) of one circuit's flow m: fewer circuits
// raise it in proportion, a smaller pipe in inverse proportion to its bore,
// a weaker antifreeze by its lower viscosity.
std::string laminar_warning(const Summary& s) {
  const double re = s.at_coldest_liquid.circuit.reynolds;
  std::string fewer;
  if (s.circuit_count > 1.0 && re > 0.0) {
    // Re grows as 1 / circuits: the most circuits that reach the turbulent range.
    const double most = std::floor(s.circuit_count * re / TURBULENT_REYNOLDS_LIMIT);
    fewer = most >= 1.0 ? fmt::format("fewer circuits ({:g} or fewer of the {:g} reach Re {:g} at that hour)", most,
                                      s.circuit_count, TURBULENT_REYNOLDS_LIMIT)
                        : fmt::format("fewer circuits (even one circuit stays below Re {:g} at that hour)",
                                      TURBULENT_REYNOLDS_LIMIT);
  } else {
    fewer = "fewer circuits";
  }
  return fmt::format(
      "the coil's flow was laminar (Re at most {:g}) in {:.0f} % of the {:.6g} h it took heat from the pond: Re "
      "{:.0f} at the coldest liquid (hour {}, {:.2f} degC) and {:.0f} at the lowest EFT (hour {}); the film "
      "inside the pipe then holds back much of the coil's heat. To make it turbulent: {}, {}a smaller pipe "
      "(a faster flow in a narrower bore); pondsim size weighs these with min_reynolds",
      LAMINAR_REYNOLDS_LIMIT, 100.0 * s.laminar_share(), s.extracting_h, re, s.at_coldest_liquid.time_h,
      s.at_coldest_liquid.liquid_c, s.at_eft_min.circuit.reynolds, s.at_eft_min.time_h, fewer,
      s.liquid_is_water ? "" : "a lower concentration of the antifreeze (a less viscous liquid, above its freezing point), ");
}

}  // namespace

std::vector<std::string> Summary::warnings() const {
  std::vector<std::string> w;
  if (laminar_share() >= LAMINAR_SHARE_WARNING)
    w.push_back(laminar_warning(*this));
  if (steps_not_converged > 0)
    w.push_back(fmt::format("{} of {} steps did not converge within {} host iterations; they keep "
                            "the last iteration's results",
                            steps_not_converged, steps, max_iterations));
  if (pond_below_freezing_h > 0.0 && has_ice(mode))
    w.push_back(fmt::format("the water was below 0 degC for {:.6g} h (minimum {:.3f} degC) although "
                            "the pond has an ice cover in mode {}: the unit's results are in doubt",
                            pond_below_freezing_h, pond_c.min, mode));
  if (has_ice(mode) && ice.frozen_through_h > 0.0)
    w.push_back(fmt::format(
        "the pond froze to its bottom in mode {} for {:.6g} h ({:.3f} m of ice; first at hour {}, {}): "
        "its water stays at 0 degC{}, and the coil works on the ice at 0 degC; a deeper pond (parameter 6 "
        "= {:g} m) or less heat taken in winter keeps liquid water under the ice",
        mode, ice.frozen_through_h, ice.frozen_through_ice_m, ice.frozen_through_first_h,
        calendar_date(ice.frozen_through_first_h),
        has_layers(mode) ? " in a film of 1 % of the depth, the ice drawing what it conducts up from the ground under it"
                             : ", the ice's top in balance with what the coil and the ground give it",
        pond_depth_m));
  else if (pond_below_freezing_h > 0.0)
    w.push_back(fmt::format("the pond was below 0 degC for {:.6g} h (minimum {:.3f} degC); the "
                            "model has no ice, so results there are outside its validity",
                            pond_below_freezing_h, pond_c.min));
  if (makeup_beyond_volume_h >= 0.0)
    w.push_back(fmt::format(
        "more water evaporated than the pond holds: {:.4g} m3 of make-up water over the run, {:.3g} "
        "times the pond's {:.4g} m3 (parameters 4 x 5 x 6; {}parameter 6 (POND_DEPTH) = {} m), "
        "first exceeded at hour {}{}; the unit keeps the depth fixed, so the results hold only for a "
        "pond topped up by that much",
        makeup_water_m3, makeup_water_m3 / pond_volume_m3, pond_volume_m3, depth_at, pond_depth_m,
        makeup_beyond_volume_h,
        steps_beyond_volume > 0
            ? fmt::format("; in {} of {} steps more evaporated within the step than the pond "
                          "holds, which no topping up replaces",
                          steps_beyond_volume, steps)
            : std::string()));
  if (steps_load_without_flow > 0)
    w.push_back(fmt::format("{} steps had a load on the loop but no flow; that load did not reach "
                            "the pond",
                            steps_load_without_flow));
  if (eft_limits && eft_below_min_h + eft_above_max_h > 0.0)
    w.push_back(fmt::format("the heat pump's entering-fluid temperature (the coil outlet) was "
                            "outside the range of {} of {} to {} degC for {:.6g} h ({:.6g} h below, "
                            "{:.6g} h above; lowest {:.2f} degC at hour {}, highest {:.2f} degC at "
                            "hour {})",
                            eft_limits_from, eft_min_limit_c, eft_max_limit_c,
                            eft_below_min_h + eft_above_max_h,
                            eft_below_min_h, eft_above_max_h, outlet_c.min, outlet_min_time_h,
                            outlet_c.max, outlet_max_time_h));
  if (coil_water_below_freezing_h > 0.0)
    w.push_back(fmt::format(
        "the water in the coil (inlet or outlet) was below 0 degC for {:.6g} h (lowest {:.2f} "
        "degC): water would freeze there; a loop that runs below 0 degC needs the heat-carrier "
        "liquid (fluid = \"heat_carrier\")",
        coil_water_below_freezing_h, coil_liquid_lowest_c));
  if (liquid_outside_range_h > 0.0)
    w.push_back(fmt::format(
        "the liquid in the coil (inlet or outlet) was outside {} to {} degC, where it is a liquid, "
        "for {:.6g} h (lowest {:.2f} degC, highest {:.2f} degC); its properties there are "
        "extrapolated",
        liquid_min_c, liquid_max_c, liquid_outside_range_h, coil_liquid_lowest_c,
        coil_liquid_highest_c));
  if (steps_short_fetch > 0)
    w.push_back(fmt::format(
        "{} of {} steps had a fetch (the pond's length along the wind, from input 5) below {} % "
        "of its short side ({:.3g} m); there the wind-forced convection and evaporation of mode 1 "
        "are far beyond the correlation's range and grow without bound as the fetch goes to zero",
        steps_short_fetch, steps, SHORT_FETCH_FRACTION * 100.0, short_fetch_limit_m));
  if (steps_high_circuit_ntu > 0)
    w.push_back(fmt::format(
        "{} of {} steps had a per-circuit NTU above {} (too little flow per circuit for the "
        "coil): the mean-temperature coil form of mode 1 puts the outlet past the pond "
        "temperature there; raise the flow (input 9) or use fewer circuits (parameter 9)",
        steps_high_circuit_ntu, steps, CIRCUIT_NTU_LIMIT));
  w.insert(w.end(), design_notes.begin(), design_notes.end());
  w.insert(w.end(), input_notes.begin(), input_notes.end());
  for (const PondSummary& p : ponds)
    for (const std::string& pond_warning : p.figures.warnings())
      w.push_back(fmt::format("pond \"{}\": {}", p.name, pond_warning));
  return w;
}

nlohmann::ordered_json Summary::to_json() const {
  using json = nlohmann::ordered_json;
  const double mean_pond = steps > 0 ? pond_c.sum / static_cast<double>(steps) : 0.0;
  const double mean_iterations = steps > 0 ? iterations.sum / static_cast<double>(steps) : 0.0;
  json j = json::object();
  j["start_h"] = start_h;
  j["stop_h"] = stop_h;
  j["step_h"] = step_h;
  j["steps"] = steps;
  j["liquid"] = liquid;
  j["heat_rejected_kwh"] = heat_rejected_kwh;
  j["heat_extracted_kwh"] = heat_extracted_kwh;
  j["loop_load_rejected_kwh"] = load_rejected_kwh;
  j["loop_load_extracted_kwh"] = load_extracted_kwh;
  j["evaporation_heat_kwh"] = evaporation_heat_kwh;
  j["ground_heat_kwh"] = ground_heat_kwh;
  j["water_evaporated_m3"] = water_evaporated_m3;
  j["pond_volume_m3"] = pond_volume_m3;
  j["makeup_water_m3"] = makeup_water_m3;
  j["pond_temperature_c"] = {{"min", pond_c.min}, {"mean", mean_pond}, {"max", pond_c.max}};
  j["inlet_temperature_c"] = {{"min", inlet_c.min}, {"max", inlet_c.max}};
  j["outlet_temperature_c"] = {{"min", outlet_c.min}, {"max", outlet_c.max}};
  if (yearly_eft.size() > 1) {
    // Over runs of several years: each year's EFT extremes and their trend.
    json years = json::array();
    std::vector<double> mins, maxs;
    for (std::size_t i = 0; i < yearly_eft.size(); ++i) {
      const YearEft& y = yearly_eft[i];
      years.push_back({{"year", i + 1}, {"eft_min_c", y.min_c}, {"eft_min_time_h", y.min_time_h},
                       {"eft_max_c", y.max_c}, {"eft_max_time_h", y.max_time_h}});
      mins.push_back(y.min_c);
      maxs.push_back(y.max_c);
    }
    j["yearly_eft"] = years;
    j["eft_trend_k_per_year"] = {{"min", yearly_trend(mins)}, {"max", yearly_trend(maxs)}};
  }
  j["pond_below_freezing_h"] = pond_below_freezing_h;
  if (liquid_is_water) j["coil_water_below_freezing_h"] = coil_water_below_freezing_h;
  j["liquid_outside_range_h"] = liquid_outside_range_h;
  if (freezing_checked) {
    j["liquid_freezing_point_c"] = liquid_freezing_point_c;
    j["coil_liquid_lowest_c"] = coil_liquid_lowest_c;
    j["coil_liquid_lowest_time_h"] = coil_liquid_lowest_time_h;
  }
  j["host_iterations_per_step"] = {{"mean", mean_iterations}, {"max", static_cast<long>(iterations.max)}};
  j["steps_not_converged"] = steps_not_converged;
  j["steps_load_without_flow"] = steps_load_without_flow;
  j["pumping"] = {{"design_flow_kg_h", design_flow_kg_h},
                  {"mean_liquid_temperature_c", mean_liquid_c()},
                  {"circuit_reynolds_number", design_hydraulics.reynolds},
                  {"friction_factor", design_hydraulics.friction_factor},
                  {"circuit_pressure_drop_kpa", design_hydraulics.pressure_drop_pa / 1000.0},
                  {"pump_power_w", design_hydraulics.pump_power_w},
                  {"pumping_energy_kwh", pumping_energy_kwh},
                  {"at_eft_min", at_eft_min.to_json()},
                  {"at_eft_max", at_eft_max.to_json()},
                  {"at_coldest_liquid", at_coldest_liquid.to_json()},
                  {"extracting_h", extracting_h},
                  {"extracting_laminar_h", extracting_laminar_h},
                  {"laminar_share_of_extraction", laminar_share()}};
  if (heat_pump)
    j["heat_pump"] = {{"heating_demand_kwh", heating_demand_kwh},
                      {"cooling_demand_kwh", cooling_demand_kwh},
                      {"peak_heating_demand_kw", peak_heating_demand_w / 1000.0},
                      {"peak_cooling_demand_kw", peak_cooling_demand_w / 1000.0},
                      {"compressor_energy_kwh", compressor_energy_kwh},
                      {"seasonal_cop", seasonal_cop()},
                      {"eft_min_c", outlet_c.min},
                      {"eft_min_time_h", outlet_min_time_h},
                      {"eft_max_c", outlet_c.max},
                      {"eft_max_time_h", outlet_max_time_h}};
  if (heat_pump_capacity) {
    j["heat_pump"]["backup_heating_kwh"] = backup_heating_kwh;
    j["heat_pump"]["backup_heating_h"] = backup_heating_h;
    j["heat_pump"]["peak_backup_heating_kw"] = peak_backup_heating_w / 1000.0;
    j["heat_pump"]["backup_cooling_kwh"] = backup_cooling_kwh;
    j["heat_pump"]["backup_cooling_h"] = backup_cooling_h;
    j["heat_pump"]["peak_backup_cooling_kw"] = peak_backup_cooling_w / 1000.0;
  }
  if (eft_limits) {
    j["eft_range_c"] = {{"min", eft_min_limit_c}, {"max", eft_max_limit_c}};
    j["eft_below_range_h"] = eft_below_min_h;
    j["eft_above_range_h"] = eft_above_max_h;
  }
  if (model_conditions_watched) {
    j["steps_short_fetch"] = steps_short_fetch;
    j["steps_circuit_ntu_above_2"] = steps_high_circuit_ntu;
  }
  if (has_layers(mode))
    j["water_layers"] = {{"summer_stratified_days", layers.summer_stratified_h / 24.0},
                         {"inverse_stratified_days", layers.inverse_stratified_h / 24.0},
                         {"stratified_above_k", LayerSeason::STRATIFIED_K},
                         {"units", {{"summer_stratified_days", "d"}, {"inverse_stratified_days", "d"}}}};
  if (has_ice(mode)) j["ice"] = ice_json();
  if (loop_of_ponds) {
    // The figures of a pond alone are each pond's.
    for (const char* key : {"evaporation_heat_kwh", "ground_heat_kwh", "water_evaporated_m3", "pond_volume_m3",
                            "makeup_water_m3", "pond_temperature_c", "pond_below_freezing_h", "pumping",
                            "steps_short_fetch", "steps_circuit_ntu_above_2", "water_layers", "ice"})
      j.erase(key);
    j["design_flow_kg_h"] = design_flow_kg_h;
    j["connection"] = connection;
    json each = json::object();
    for (const PondSummary& p : ponds) each[p.name] = p.to_json();
    j["ponds"] = each;
  }
  j["warnings"] = warnings();
  return j;
}

nlohmann::ordered_json Summary::ice_json() const {
  using json = nlohmann::ordered_json;
  json j = json::object();
  j["max_thickness_m"] = ice.max_thickness_m;
  j["max_thickness_date"] = ice.max_thickness_m > 0.0 ? calendar_date(ice.max_thickness_h) : "none";
  j["cover_days"] = ice.ice_cover_h / 24.0;
  j["periods"] = ice.ice_periods;
  j["ice_off_date"] = ice.ice_off_h >= 0.0 ? calendar_date(ice.ice_off_h) : "none";
  j["ice_off_h"] = ice.ice_off_h >= 0.0 ? json(ice.ice_off_h) : json(nullptr);
  j["ice_on_date"] = ice.ice_on_h >= 0.0 ? calendar_date(ice.ice_on_h) : "none";
  j["ice_on_h"] = ice.ice_on_h >= 0.0 ? json(ice.ice_on_h) : json(nullptr);
  j["ice_off_on_counts"] = fmt::format("ice that lasts {:g} h or more for ice-off, {:g} h or more for ice-on",
                                       IceSeason::SKIM_H, IceSeason::LASTING_ICE_H);
  if (has_layers(mode)) {
    j["bottom_water_at_ice_on_c"] =
        ice.ice_on_h >= 0.0 ? json(layers.bottom_at_ice_start_c(ice.ice_on_h)) : json(nullptr);
    j["snow_cover_days"] = layers.snow_cover_h / 24.0;
  }
  j["freezing_heat_kwh"] = ice.freezing_heat_kwh;
  j["melting_heat_kwh"] = ice.melting_heat_kwh;
  j["coil_extraction_with_ice_kwh"] = ice.coil_extraction_with_ice_kwh;
  j["frozen_through_h"] = ice.frozen_through_h;
  j["frozen_through_first_h"] = ice.frozen_through_first_h >= 0.0 ? json(ice.frozen_through_first_h) : json(nullptr);
  if (ice_without_coil) {
    j["latent_heat_from_ice_by_coil_kwh"] = latent_heat_from_ice_by_coil_kwh(ice, *ice_without_coil);
    j["without_coil"] = {{"max_thickness_m", ice_without_coil->max_thickness_m},
                         {"cover_days", ice_without_coil->ice_cover_h / 24.0},
                         {"freezing_heat_kwh", ice_without_coil->freezing_heat_kwh}};
  } else {
    j["latent_heat_from_ice_by_coil_kwh"] = nullptr;
  }
  j["units"] = {{"cover_days", "d"}, {"periods", ""}};
  if (has_layers(mode)) j["units"]["snow_cover_days"] = "d";
  return j;
}

nlohmann::ordered_json PondSummary::to_json() const {
  nlohmann::ordered_json j = figures.to_json();
  for (const char* key : {"start_h", "stop_h", "step_h", "steps", "liquid", "loop_load_rejected_kwh",
                          "loop_load_extracted_kwh", "yearly_eft", "eft_trend_k_per_year", "host_iterations_per_step",
                          "steps_not_converged", "steps_load_without_flow", "heat_pump", "eft_range_c",
                          "eft_below_range_h", "eft_above_range_h", "warnings"})
    j.erase(key);
  nlohmann::ordered_json out = {{"flow_share", flow_share}};
  out.update(j);
  return out;
}

std::string Summary::to_text() const {
  std::string t = text_lines(true, !loop_of_ponds, "  ");
  for (const PondSummary& p : ponds) {
    t += fmt::format("  pond \"{}\" (flow share {:g}):\n", p.name, p.flow_share);
    t += p.figures.text_lines(false, true, "    ");
  }
  for (const std::string& w : warnings()) t += fmt::format("  warning: {}\n", w);
  return t;
}

std::string Summary::text_lines(bool loop, bool pond, std::string_view indent) const {
  const double mean_pond = steps > 0 ? pond_c.sum / static_cast<double>(steps) : 0.0;
  const double mean_iterations = steps > 0 ? iterations.sum / static_cast<double>(steps) : 0.0;
  std::string t;
  auto line = [&](std::string_view label, const std::string& value) {
    t += fmt::format("{}{:<36}{}\n", indent, label, value);
  };
  if (loop) line("simulated", fmt::format("{} steps of {} h, hours {} to {}", steps, step_h, start_h, stop_h));
  line("heat rejected into the pond", fmt::format("{:.1f} kWh", heat_rejected_kwh));
  line("heat extracted from the pond", fmt::format("{:.1f} kWh", heat_extracted_kwh));
  if (loop) line("loop load (into / out of the loop)",
       fmt::format("{:.1f} / {:.1f} kWh", load_rejected_kwh, load_extracted_kwh));
  if (pond) {
    line("evaporation heat (gained)", fmt::format("{:.1f} kWh", evaporation_heat_kwh));
    line("ground heat (gained)", fmt::format("{:.1f} kWh", ground_heat_kwh));
    line("water evaporated", fmt::format("{:.2f} m3", water_evaporated_m3));
    line("make-up water (fixed depth)",
         fmt::format("{:.2f} m3 ({:.3g} times the pond's {:.1f} m3)", makeup_water_m3,
                     pond_volume_m3 > 0.0 ? makeup_water_m3 / pond_volume_m3 : 0.0, pond_volume_m3));
    line("pond temperature",
         fmt::format("min {:.2f}, mean {:.2f}, max {:.2f} degC", pond_c.min, mean_pond, pond_c.max));
  }
  line("coil inlet temperature", fmt::format("min {:.2f}, max {:.2f} degC", inlet_c.min, inlet_c.max));
  line("coil outlet temperature",
       fmt::format("min {:.2f}, max {:.2f} degC", outlet_c.min, outlet_c.max));
  if (loop && yearly_eft.size() > 1) {
    std::vector<double> mins, maxs;
    for (const YearEft& y : yearly_eft) mins.push_back(y.min_c), maxs.push_back(y.max_c);
    line("EFT by year (first, last, trend)",
         fmt::format("min {:.2f} .. {:.2f} degC ({:+.3f} K/year), max {:.2f} .. {:.2f} degC ({:+.3f} K/year)",
                     mins.front(), mins.back(), yearly_trend(mins), maxs.front(), maxs.back(),
                     yearly_trend(maxs)));
  }
  if (pond) line("pond below 0 degC", fmt::format("{:.6g} h", pond_below_freezing_h));
  if (pond && has_ice(mode)) {
    line("frozen to the bottom", fmt::format("{:.6g} h (mode {})", ice.frozen_through_h, mode));
    line("ice, thickest", ice.max_thickness_m > 0.0
                              ? fmt::format("{:.3f} m on {}", ice.max_thickness_m,
                                            calendar_date(ice.max_thickness_h))
                              : std::string("no ice"));
    line("ice cover", fmt::format("{:.1f} days in {} periods", ice.ice_cover_h / 24.0,
                                  ice.ice_periods));
    line("ice-off / ice-on (no skims)",
         fmt::format("{} / {}", ice.ice_off_h >= 0.0 ? calendar_date(ice.ice_off_h) : "none",
                     ice.ice_on_h >= 0.0 ? calendar_date(ice.ice_on_h) : "none"));
    if (has_layers(mode)) {
      line("bottom water at ice-on",
           ice.ice_on_h >= 0.0
               ? fmt::format("{:.2f} degC", layers.bottom_at_ice_start_c(ice.ice_on_h))
               : std::string("no ice-on"));
      line("snow on the ice", fmt::format("{:.1f} days", layers.snow_cover_h / 24.0));
    }
    line("latent heat: freezing / melting",
         fmt::format("{:.1f} / {:.1f} kWh", ice.freezing_heat_kwh, ice.melting_heat_kwh));
    if (ice_without_coil)
      line("latent heat taken from ice by coil",
           fmt::format("{:.1f} kWh (of {:.1f} kWh extracted with ice; without the coil the "
                       "ice is {:.3f} m at most)",
                       latent_heat_from_ice_by_coil_kwh(ice, *ice_without_coil),
                       ice.coil_extraction_with_ice_kwh, ice_without_coil->max_thickness_m));
    else
      line("heat extracted with ice", fmt::format("{:.1f} kWh", ice.coil_extraction_with_ice_kwh));
  }
  if (pond && has_layers(mode)) {
    line("stratified, top warmer by > 1 K", fmt::format("{:.1f} days", layers.summer_stratified_h / 24.0));
    line("inversely, top colder by > 1 K", fmt::format("{:.1f} days", layers.inverse_stratified_h / 24.0));
  }
  if (loop) {
    line("host iterations per step", fmt::format("mean {:.2f}, max {}", mean_iterations, iterations.max));
    line("steps not converged", fmt::format("{}", steps_not_converged));
  }
  if (pond) {
    line("pumping (one circuit, design flow)",
         fmt::format("{:.1f} kPa at Re {:.0f} (the run's mean liquid), pump {:.0f} W, {:.1f} kWh over the run",
                     design_hydraulics.pressure_drop_pa / 1000.0, design_hydraulics.reynolds,
                     design_hydraulics.pump_power_w, pumping_energy_kwh));
    line("at the lowest EFT", at_eft_min.to_text());
    line("at the highest EFT", at_eft_max.to_text());
    line("at the coldest liquid", at_coldest_liquid.to_text());
    if (extracting_h > 0.0)
      line("laminar while extracting heat", fmt::format("{:.0f} % of {:.6g} h (Re at most {:.0f})",
                                                        100.0 * laminar_share(), extracting_h,
                                                        LAMINAR_REYNOLDS_LIMIT));
  }
  if (loop && heat_pump) {
    line("building heating / cooling", fmt::format("{:.1f} / {:.1f} kWh (peaks {:.2f} / {:.2f} kW)",
                                                   heating_demand_kwh, cooling_demand_kwh,
                                                   peak_heating_demand_w / 1000.0,
                                                   peak_cooling_demand_w / 1000.0));
    line("heat pump compressor", fmt::format("{:.1f} kWh, seasonal COP {:.2f}",
                                             compressor_energy_kwh, seasonal_cop()));
    if (heat_pump_capacity)
      line("backup beyond the heat pump's capacity",
           fmt::format("heating {:.1f} kWh in {:.6g} h (peak {:.2f} kW), cooling {:.1f} kWh in {:.6g} h",
                       backup_heating_kwh, backup_heating_h, peak_backup_heating_w / 1000.0,
                       backup_cooling_kwh, backup_cooling_h));
  }
  if (loop && eft_limits)
    line("EFT outside " + eft_limits_from,
         fmt::format("{:.6g} h below {} degC, {:.6g} h above {} degC", eft_below_min_h,
                     eft_min_limit_c, eft_above_max_h, eft_max_limit_c));
  if (pond && model_conditions_watched) {
    line("steps with a short fetch", fmt::format("{}", steps_short_fetch));
    line("steps with a circuit NTU above 2", fmt::format("{}", steps_high_circuit_ntu));
  }
  return t;
}

}  // namespace pond::sim
