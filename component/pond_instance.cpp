#include "component/pond_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "component/mode_3.h"
#include "component/validation.h"
#include "numerics/linear_ode.h"
#include "properties/psychrometrics.h"

namespace pond::component {

// ---------------------------------------------------------------------------
// OwnServices

void OwnServices::get_storage(double* stored, int n) {
  for (int i = 0; i < n && i < MAX_STORAGE_COUNT; ++i) stored[i] = slots_[static_cast<std::size_t>(i)];
}

void OwnServices::set_storage(const double* stored, int n) {
  for (int i = 0; i < n && i < MAX_STORAGE_COUNT; ++i) slots_[static_cast<std::size_t>(i)] = stored[i];
}

void OwnServices::integrate(double aa, double bb, double t_initial, double& t_final, double& t_mean) {
  const numerics::LinearStep r = numerics::exact_linear_step(aa, bb, t_initial, step_h_);
  t_final = r.end;
  t_mean = r.mean;
}

// Saturated moist air at pressure_atm, as the stand-in kernel's
// PSYCHROMETRICS gives it for equal dry and wet bulb: no moist air (NaN) at a
// pressure that is not above 0 or a value that is not finite.
double OwnServices::saturation_humidity_ratio_at(double t_c, double pressure_atm) {
  namespace psy = pond::psychrometrics;
  const double p_pa = pressure_atm * psy::STANDARD_ATMOSPHERE_PA;
  if (!(p_pa > 0.0) || !std::isfinite(p_pa) || !std::isfinite(t_c)) return std::numeric_limits<double>::quiet_NaN();
  return psy::saturation_humidity_ratio(t_c, p_pa);
}

double OwnServices::saturation_humidity_ratio(double t_c) { return saturation_humidity_ratio_at(t_c, 1.0); }

// ---------------------------------------------------------------------------
// PondInstance

void PondInstance::reset() { *this = PondInstance{}; }

void PondInstance::set_parameters(const double* par, int count) {
  if (count < 0) count = 0;
  if (count > type417::MAX_PARAMETER_COUNT) count = type417::MAX_PARAMETER_COUNT;
  given_parameters_ = count;
  selected_mode_ = count > 0 ? type417::mode_of(par[0]) : type417::FIRST_MODE;
  state_.MODE = selected_mode_;
  mode_ = &running_mode(selected_mode_, count);
  // The parameters of the running mode land in the state: those of every
  // mode in state_.P, mode 2's in state_.M2.P, mode 3's in state_.M3.P; the
  // others keep their values
  // (and none is read beyond those given).
  const int copied = count < mode_->parameters ? count : mode_->parameters;
  for (int n = 1; n <= copied; ++n) {
    const type417::Parameter& p = type417::PARAMETERS[static_cast<std::size_t>(n - 1)];
    const double value = par[n - 1];
    parameters_[static_cast<std::size_t>(n - 1)] = value;
    if (p.field.common != nullptr) state_.P.*p.field.common = value;
    if (p.field.mode_2 != nullptr) state_.M2.P.*p.field.mode_2 = value;
    if (p.field.mode_3 != nullptr) state_.M3.P.*p.field.mode_3 = value;
  }
}

std::vector<int> PondInstance::invalid_parameters() const {
  std::vector<int> invalid;
  // Parameter 1 selects a mode whose parameters the unit was not given: the
  // unit runs as mode 1, and parameter 1 is reported first.
  if (type417::is_mode(selected_mode_) && mode_->mode != selected_mode_) invalid.push_back(1);
  type417::report_invalid_parameters(parameters_.data(), mode_->parameters,
                                     [&invalid](int n) { invalid.push_back(n); });
  if (mode_->mode == 3) {
    // What the layered pond's column refuses beyond the table's rules, each
    // parameter once, in order.
    std::vector<int> more = MODE_3_INVALID_PARAMETERS(state_);
    more.insert(more.end(), invalid.begin(), invalid.end());
    std::sort(more.begin(), more.end());
    more.erase(std::unique(more.begin(), more.end()), more.end());
    invalid = std::move(more);
  }
  return invalid;
}

void PondInstance::start(HostServices& host, const double* inputs, double* outputs) {
  double* stored = mode_->stored(state_);
  mode_->start(state_, inputs, outputs, stored);
  host.set_storage(stored, mode_->storage_of(state_));
}

void PondInstance::step(HostServices& host, const double* inputs, double* outputs, double step_hours,
                        int iteration) {
  mode_->solve(state_, host, inputs, outputs, step_hours, iteration);
  host.set_storage(mode_->stored(state_), mode_->storage_of(state_));
}

void PondInstance::converge(HostServices& host) {
  double* stored = mode_->stored(state_);
  const int n = mode_->storage_of(state_);
  host.get_storage(stored, n);
  for (int k = 0; k + 1 < n; k += 2) stored[k] = stored[k + 1];
  host.set_storage(stored, n);
}

}  // namespace pond::component
