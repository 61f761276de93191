#include "component/pond_instance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "component/modes/registry.h"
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

PondInstance::PondInstance() : mode_(make_mode(type417::FIRST_MODE)) {}

PondInstance::PondInstance(const double* par, int count) : PondInstance() { set_parameters(par, count); }

PondInstance::PondInstance(const PondInstance& other)
    : state_(other.state_),
      own_(other.own_),
      selected_mode_(other.selected_mode_),
      given_parameters_(other.given_parameters_),
      configured_(other.configured_),
      parameters_in_state_(other.parameters_in_state_),
      mode_(other.mode_->clone()),
      parameters_(other.parameters_),
      basin_(other.basin_) {}

PondInstance& PondInstance::operator=(const PondInstance& other) {
  if (this != &other) *this = PondInstance(other);
  return *this;
}

void PondInstance::reset() { *this = PondInstance{}; }

void PondInstance::set_parameters(const double* par, int count) {
  if (count < 0) count = 0;
  if (count > type417::MAX_PARAMETER_COUNT) count = type417::MAX_PARAMETER_COUNT;
  // A host hands the same parameters at every call: the same count and the
  // same bits of those the running mode takes (parameter 1 among them) select
  // the same mode, and state_.P holds them already.
  if (configured_ && parameters_in_state_ && count == given_parameters_ &&
      std::memcmp(parameters_.data(), par,
                  sizeof(double) * static_cast<std::size_t>(std::min(count, mode_->parameters()))) == 0)
    return;
  selected_mode_ = type417::mode_of_parameters(std::span<const double>(par, static_cast<std::size_t>(count)));
  state_.MODE = selected_mode_;
  const int running = running_mode_number(selected_mode_, count);
  const bool same_mode = mode_->number() == running;
  if (!same_mode) {
    mode_ = make_mode(running);
    mode_->set_basin(basin_);
  }
  // The parameters of the running mode land in the state (state_.P, each at
  // its row's field); the others keep their values (and none is read beyond
  // those given).
  const int copied = count < mode_->parameters() ? count : mode_->parameters();
  const bool same_parameters =
      configured_ && same_mode && count == given_parameters_ &&
      std::memcmp(parameters_.data(), par, sizeof(double) * static_cast<std::size_t>(copied)) == 0;
  given_parameters_ = count;
  for (int n = 1; n <= copied; ++n) {
    const type417::Parameter& p = type417::PARAMETERS[static_cast<std::size_t>(n - 1)];
    const double value = par[n - 1];
    parameters_[static_cast<std::size_t>(n - 1)] = value;
    if (p.field != nullptr) state_.P.*p.field = value;
  }
  parameters_in_state_ = true;
  if (!same_parameters) {
    mode_->configure(state_);
    configured_ = true;
  }
}

void PondInstance::set_basin(std::vector<std::array<double, 2>> table) {
  basin_ = std::move(table);
  mode_->set_basin(basin_);
}

std::vector<int> PondInstance::invalid_parameters() const {
  std::vector<int> invalid;
  // Parameter 1 selects a mode whose parameters the unit was not given: the
  // unit runs as mode 1, and parameter 1 is reported first.
  if (type417::is_mode(selected_mode_) && mode_->number() != selected_mode_) invalid.push_back(1);
  const std::vector<int> own = mode_->invalid_parameters(parameters_.data(), mode_->parameters());
  invalid.insert(invalid.end(), own.begin(), own.end());
  // A basin's table gives the sides: a side slope beside it is refused.
  constexpr int slope = type417::number(type417::Param::SIDE_SLOPE);
  if (!basin_.empty() && mode_->parameters() >= slope && parameters_[type417::Param::SIDE_SLOPE] != 0.0 &&
      std::find(invalid.begin(), invalid.end(), slope) == invalid.end()) {
    invalid.insert(std::upper_bound(invalid.begin(), invalid.end(), slope), slope);
  }
  return invalid;
}

void PondInstance::start(HostServices& host, const double* inputs, double* outputs) {
  double* stored = mode_->stored(state_);
  mode_->start(state_, inputs, outputs, stored);
  host.set_storage(stored, mode_->storage(state_));
}

void PondInstance::step(HostServices& host, const double* inputs, double* outputs, double step_hours,
                        int iteration) {
  mode_->step(state_, host, inputs, outputs, step_hours, iteration);
  host.set_storage(mode_->stored(state_), mode_->storage(state_));
}

void PondInstance::converge(HostServices& host) {
  double* stored = mode_->stored(state_);
  const int n = mode_->storage(state_);
  host.get_storage(stored, n);
  for (int k = 0; k + 1 < n; k += 2) stored[k] = stored[k + 1];
  host.set_storage(stored, n);
}

}  // namespace pond::component

// ---------------------------------------------------------------------------
// The carried state

namespace pond::component {


std::size_t PondInstance::carried_size() const {
  std::size_t n = 0;
  for (const StateRecord& r : mode_->carried_records()) n += r.size;
  return n + sizeof(double) * static_cast<std::size_t>(mode_->storage(state_));
}

std::vector<std::byte> PondInstance::carried() const {
  std::vector<std::byte> bytes(carried_size());
  std::size_t at = 0;
  const auto* state = reinterpret_cast<const std::byte*>(&state_);
  for (const StateRecord& r : mode_->carried_records()) {
    std::memcpy(bytes.data() + at, state + r.offset, r.size);
    at += r.size;
  }
  const std::span<const double> slots = own_.slots();
  std::memcpy(bytes.data() + at, slots.data(), sizeof(double) * static_cast<std::size_t>(mode_->storage(state_)));
  return bytes;
}

bool PondInstance::restore_carried(std::span<const std::byte> bytes) {
  if (bytes.size() != carried_size()) return false;
  std::size_t at = 0;
  auto* state = reinterpret_cast<std::byte*>(&state_);
  for (const StateRecord& r : mode_->carried_records()) {
    std::memcpy(state + r.offset, bytes.data() + at, r.size);
    at += r.size;
  }
  parameters_in_state_ = false;  // the next parameters land in state_.P again
  const std::span<double> slots = own_.slots();
  std::fill(slots.begin(), slots.end(), 0.0);
  std::memcpy(slots.data(), bytes.data() + at, bytes.size() - at);
  return true;
}

int PondInstance::layer_count() const { return mode_->layer_count(state_); }

}  // namespace pond::component
