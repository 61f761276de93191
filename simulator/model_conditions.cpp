#include "simulator/model_conditions.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "model/model.h"
#include "simulator/loop.h"
#include "simulator/step_record.h"

namespace pond::sim {

namespace {
constexpr double SECONDS_PER_HOUR = 3600.0;
}  // namespace

ModelConditions::ModelConditions(const Description& d) : simulation_(d.simulation) {
  const auto& p = d.pond.parameters;
  // The conditions of the open pond: a mode with an ice cover handles them.
  watched_ = !has_ice(d.pond.layout.mode);
  orientation_deg_ = p[Param::ORIENTATION_ANGLE];
  length_m_ = p[Param::POND_LENGTH];
  width_m_ = p[Param::POND_WIDTH];
  short_side_m_ = std::min(length_m_, width_m_);
  short_fetch_limit_m_ = SHORT_FETCH_FRACTION * short_side_m_;
  circuits_ = p[Param::CIRCUIT_COUNT];
  circuit_length_m_ = p[Param::CIRCUIT_LENGTH];
  inner_radius_m_ = p[Param::PIPE_OUTER_DIAMETER] / 2.0 - p[Param::PIPE_WALL_THICKNESS];
  extra_resistance_m2k_w_ = p[Param::EXTRA_PIPE_RESISTANCE];
  liquid_ = d.pond.liquid;
  concentration_ = p[Param::FLUID_CONCENTRATION];
  mode_ = d.pond.layout.mode;
}

double ModelConditions::fetch_m(double wind_direction_deg) const {
  return FETCH_LENGTH(FOLDED_WIND_DIRECTION(wind_direction_deg), orientation_deg_, length_m_,
                      width_m_);
}

double ModelConditions::circuit_ntu(const StepRecord& r) const {
  const double flow_kg_h = r.inputs[Input::MASS_FLOW_RATE];
  if (!(flow_kg_h > 0.0) || !(circuits_ > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  // UA of one circuit, W/K: its inner surface over the four resistances in
  // series (outputs 5 to 7 and parameter 17, each per m2 of inner surface).
  const double resistance = r.outputs[Output::INNER_FILM_RESISTANCE] + r.outputs[Output::WALL_RESISTANCE] +
                            r.outputs[Output::OUTER_FILM_RESISTANCE] + extra_resistance_m2k_w_;
  const double ua_w_k = 2.0 * PI * inner_radius_m_ * circuit_length_m_ / resistance;
  const double mean_c = (r.inputs[Input::INLET_TEMPERATURE] + r.outputs[Output::OUTLET_TEMPERATURE]) / 2.0;
  const double cp = LiquidHeatCapacity(liquid_, concentration_, mode_).at(mean_c);
  const double circuit_flow_kg_s = flow_kg_h / SECONDS_PER_HOUR / circuits_;
  const double ntu = ua_w_k / (circuit_flow_kg_s * cp);
  return std::isfinite(ntu) ? ntu : std::numeric_limits<double>::quiet_NaN();
}

void ModelConditions::observe(const StepRecord& r) {
  if (!watched_) return;
  if (fetch_m(r.inputs[Input::WIND_DIRECTION]) < short_fetch_limit_m_) ++short_fetch_steps_;
  const double ntu = circuit_ntu(r);
  if (ntu > CIRCUIT_NTU_LIMIT) ++high_ntu_steps_;
  if (!std::isnan(ntu)) {
    last_ntu_ = ntu;
    last_ntu_step_ = r.step;
  }
}

std::vector<std::string> ModelConditions::likely_causes(const StepRecord& r) const {
  std::vector<std::string> causes;
  if (!watched_) return causes;
  const double direction = r.inputs[Input::WIND_DIRECTION];
  const double fetch = fetch_m(direction);
  if (fetch < short_fetch_limit_m_)
    causes.push_back(fmt::format(
        "the wind direction (input 5) of {} deg gives a fetch of {:.3g} m, below {} % of the "
        "pond's short side ({:.3g} m): the wind-forced convection of mode 1 grows without bound "
        "as the fetch goes to zero",
        direction, fetch, SHORT_FETCH_FRACTION * 100.0, short_side_m_));
  double ntu = circuit_ntu(r);
  long at = r.step;
  if (std::isnan(ntu) && r.step == last_ntu_step_ + 1) {
    ntu = last_ntu_;
    at = last_ntu_step_;
  }
  if (ntu > CIRCUIT_NTU_LIMIT)
    causes.push_back(fmt::format(
        "the per-circuit NTU was {:.3g} at {} (above {}: with {:.3g} kg/h per circuit the "
        "coil's mean-temperature form puts the outlet past the pond temperature and can "
        "diverge); raise the flow (input 9) or use fewer circuits (parameter 9)",
        ntu, simulation_.step_text(at), CIRCUIT_NTU_LIMIT, r.inputs[Input::MASS_FLOW_RATE] / circuits_));
  return causes;
}

}  // namespace pond::sim
