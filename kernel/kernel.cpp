// The stand-in TRNSYS kernel: the eight operations a Type imports and the
// message channel it looks up (MESSAGES), and the C++
// API through which the driver and the tests see what they did.
//
// All state lives in one record for the process. Nothing may escape the C
// operations: each one catches everything (a failed allocation while
// recording) and then simply returns.
#include <cctype>
#include "kernel/kernel.h"


#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

#include "trnsys/trnsys_abi.h"
#include "numerics/linear_ode.h"
#include "properties/psychrometrics.h"
#include "kernel/text.h"

namespace trndll {
namespace {

constexpr std::size_t NO_UNIT = std::numeric_limits<std::size_t>::max();

struct UnitRecord {
  int unit = 0;
  std::optional<DeclaredSizes> sizes;
  std::vector<double> storage;
};

}  // namespace

struct Kernel::State {
  double start_h = 0.0;
  double step_h = 1.0;
  std::vector<UnitRecord> units;
  std::size_t last_unit = NO_UNIT;  // index of the unit looked up last
  std::vector<ParameterReport> reports;
  std::vector<KernelError> errors;
  std::size_t error_records = 0;  // records in `errors` that are not warnings
  std::array<std::uint64_t, OPERATION_COUNT> counts{};
  bool log_on = false;
  std::vector<LoggedCall> log;
};

namespace {

// The kernel made current on this thread, if any (KernelScope).
thread_local Kernel* t_current = nullptr;

// The state the operations work on.
inline Kernel::State& state() { return current_kernel().state(); }

// Counts a call and logs it when the log is on. The log test is one
// predictable branch on the hot path.
inline void count(Operation op, int unit) {
  Kernel::State& st = state();  // the thread's kernel, looked up once
  ++st.counts[static_cast<std::size_t>(op)];
  if (st.log_on) [[unlikely]] {
    st.log.push_back({op, unit});
  }
}

inline int unit_of(const int* info) { return info != nullptr ? info[trnsys_info::at(trnsys_info::UNIT)] : 0; }

// The record of `unit`, created when first met. The unit called last is
// checked first: a Type makes its kernel calls in runs for one unit.
UnitRecord& unit_record(int unit) {
  Kernel::State& st = state();
  if (st.last_unit != NO_UNIT && st.units[st.last_unit].unit == unit) {
    return st.units[st.last_unit];
  }
  for (std::size_t i = 0; i < st.units.size(); ++i) {
    if (st.units[i].unit == unit) {
      st.last_unit = i;
      return st.units[i];
    }
  }
  st.units.push_back(UnitRecord{unit, std::nullopt, {}});
  st.last_unit = st.units.size() - 1;
  return st.units.back();
}

const UnitRecord* find_unit(int unit) {
  for (const auto& r : state().units) {
    if (r.unit == unit) return &r;
  }
  return nullptr;
}

// Records an error, or counts a repeat of one already recorded for the same
// kind, operation and unit. `message` is called only for a new record.
template <class MakeMessage>
void record(KernelErrorKind kind, Operation op, int unit, MakeMessage&& message) {
  std::string text;
  const bool by_text = op == Operation::messages;  // a Type's messages differ by their texts
  if (by_text) text = message();
  for (auto& e : state().errors) {
    if (e.kind == kind && e.operation == op && e.unit == unit && (!by_text || e.message == text)) {
      ++e.count;
      return;
    }
  }
  state().errors.push_back(KernelError{kind, op, unit, by_text ? std::move(text) : message(), 1});
  if (!is_warning(kind)) ++state().error_records;
}

void record_null(Operation op, int unit) {
  record(KernelErrorKind::null_argument, op, unit,
         [] { return std::string("called with a null address for an argument"); });
}

// Runs the body of a C operation so that nothing escapes it.
template <class Body>
void guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    // Only recording can throw (std::bad_alloc); the call has then done all it can.
  }
}

// Storage transfer shared by SETSTORAGEVARS and GETSTORAGEVARS: checks the
// count against the reservation and returns the unit's slots, or nullptr when
// nothing may be transferred.
std::vector<double>* storage_for(Operation op, const double* stored, const int* n, const int* info) {
  const int unit = unit_of(info);
  if (stored == nullptr || n == nullptr || info == nullptr) {
    record_null(op, unit);
    return nullptr;
  }
  auto& slots = unit_record(unit).storage;
  const int wanted = *n;
  if (wanted < 0 || static_cast<std::size_t>(wanted) > slots.size()) {
    const std::size_t reserved = slots.size();
    record(KernelErrorKind::storage_overrun, op, unit, [&] {
      return text::format("asked for {} storage slots but the unit reserved {}", wanted, reserved);
    });
    return nullptr;
  }
  return &slots;
}

// Humidity ratio and the other states of moist air given by dry-bulb and
// wet-bulb temperature, written into psydat (SI). Returns the status.
int psychrometrics_dry_wet_bulb(double* psydat, int unit) {
  const double p_atm = psydat[0];
  namespace psy = pond::psychrometrics;
  const double p_pa = p_atm * psy::STANDARD_ATMOSPHERE_PA;
  const double t_db = psydat[1];
  double t_wb = psydat[2];

  if (!(p_pa > 0.0) || !std::isfinite(p_pa) || !std::isfinite(t_db) || !std::isfinite(t_wb)) {
    record(KernelErrorKind::out_of_range, Operation::psychrometrics, unit, [&] {
      return text::format(
          "no moist air at pressure {} atm, dry-bulb {} degC, wet-bulb {} degC; the results are NaN",
          p_atm, t_db, t_wb);
    });
    for (int i = 3; i < 8; ++i) psydat[i] = std::numeric_limits<double>::quiet_NaN();
    return 1;
  }
  int status = 0;
  if (t_wb > t_db) {
    // A wet bulb above the dry bulb is no state of moist air: take it as saturated.
    record(KernelErrorKind::out_of_range, Operation::psychrometrics, unit, [&] {
      return text::format("wet-bulb {} degC above dry-bulb {} degC; taken as saturated air", t_wb, t_db);
    });
    t_wb = t_db;
    psydat[2] = t_wb;
    status = 1;
  }

  double w = 0.0;
  double rh = 0.0;
  double t_dp = 0.0;
  if (t_wb == t_db) {
    // Saturated air, the component's case at every pass: W = W_s(t), no
    // Newton iteration for the dew point.
    w = psy::saturation_humidity_ratio(t_db, p_pa);
    rh = 1.0;
    t_dp = t_db;
  } else {
    w = psy::humidity_ratio_from_wet_bulb(t_db, t_wb, p_pa);
    if (w < 0.0) {
      record(KernelErrorKind::out_of_range, Operation::psychrometrics, unit, [&] {
        return text::format(
            "wet-bulb {} degC too far below dry-bulb {} degC at {} atm (humidity ratio {}); taken "
            "as dry air",
            t_wb, t_db, p_atm, w);
      });
      w = 0.0;
      status = 1;
    }
    const double p_w = psy::vapour_pressure_from_humidity_ratio(w, p_pa);
    rh = p_w / psy::saturation_pressure_pa(t_db);
    t_dp = psy::dew_point_c(p_w);
  }
  if (std::isnan(w)) {
    record(KernelErrorKind::out_of_range, Operation::psychrometrics, unit, [&] {
      return text::format(
          "water boils at wet-bulb {} degC and {} atm: no saturated moist air; the humidity ratio "
          "is NaN",
          t_wb, p_atm);
    });
    status = 1;
  }
  psydat[3] = rh;
  psydat[4] = t_dp;
  psydat[5] = w;
  psydat[6] = psy::moist_air_enthalpy_j_per_kg(t_db, w) / 1000.0;
  psydat[7] = psy::moist_air_density_kg_per_m3(t_db, w, p_pa);
  return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kernels

Kernel::Kernel() : state_(std::make_unique<State>()) {}
Kernel::~Kernel() {
  // A kernel that goes away is no longer current on this thread.
  if (t_current == this) t_current = nullptr;
}

Kernel& current_kernel() {
  if (t_current != nullptr) return *t_current;
  thread_local Kernel own;
  return own;
}

KernelScope::KernelScope(Kernel& kernel) : previous_(t_current) { t_current = &kernel; }
KernelScope::~KernelScope() { t_current = previous_; }

// ---------------------------------------------------------------------------
// C++ API

std::string_view operation_name(Operation op) {
  switch (op) {
    case Operation::typeck: return "TYPECK";
    case Operation::set_storage_size: return "SETSTORAGESIZE";
    case Operation::set_storage_vars: return "SETSTORAGEVARS";
    case Operation::get_storage_vars: return "GETSTORAGEVARS";
    case Operation::get_simulation_start_time: return "TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME";
    case Operation::get_simulation_time_step: return "TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP";
    case Operation::psychrometrics: return "PSYCHROMETRICS";
    case Operation::differential_eqn: return "DIFFERENTIAL_EQN";
    case Operation::messages: return "MESSAGES";
  }
  return "unknown operation";
}

void reset() {
  const bool log_on = state().log_on;
  state().start_h = 0.0;
  state().step_h = 1.0;
  state().units.clear();
  state().last_unit = NO_UNIT;
  state().reports.clear();
  state().errors.clear();
  state().error_records = 0;
  state().counts.fill(0);
  state().log.clear();
  state().log_on = log_on;
}

void set_simulation_times(double start_h, double step_h) {
  state().start_h = start_h;
  state().step_h = step_h;
}

double simulation_start_time() { return state().start_h; }
double simulation_time_step() { return state().step_h; }

std::optional<DeclaredSizes> declared_sizes(int unit) {
  const UnitRecord* r = find_unit(unit);
  return r != nullptr ? r->sizes : std::nullopt;
}

std::vector<ParameterReport> parameter_reports() { return state().reports; }
void clear_parameter_reports() { state().reports.clear(); }

std::vector<KernelError> kernel_errors() { return state().errors; }
std::size_t kernel_error_count() { return state().error_records; }
void clear_kernel_errors() {
  state().errors.clear();
  state().error_records = 0;
}

std::vector<double> storage(int unit) {
  const UnitRecord* r = find_unit(unit);
  return r != nullptr ? r->storage : std::vector<double>{};
}

void set_storage(int unit, const std::vector<double>& values) { unit_record(unit).storage = values; }

std::uint64_t call_count(Operation op) { return state().counts.at(static_cast<std::size_t>(op)); }

void set_call_log(bool on) { state().log_on = on; }
std::vector<LoggedCall> call_log() { return state().log; }
void clear_call_log() { state().log.clear(); }

std::string describe(const KernelError& error) {
  std::string line = text::format("{}{}, unit {}: {}", is_warning(error.kind) ? "warning: " : "",
                                 operation_name(error.operation), error.unit, error.message);
  if (error.count > 1) line += text::format(" ({} times)", error.count);
  return line;
}

}  // namespace trndll

// ---------------------------------------------------------------------------
// The kernel operations, as a Type imports them. Arguments by address; info
// slot n is info[n - 1].

using trndll::KernelErrorKind;
using trndll::Operation;

extern "C" {

void TYPECK(int* iopt, int* info, int* ni, int* np, int* nd) {
  trndll::guarded([&] {
    const int unit = trndll::unit_of(info);
    trndll::count(Operation::typeck, unit);
    if (iopt == nullptr || info == nullptr) return trndll::record_null(Operation::typeck, unit);
    switch (*iopt) {
      case 1:
        // The unit declares its numbers of inputs, parameters and derivatives.
        if (ni == nullptr || np == nullptr || nd == nullptr) {
          return trndll::record_null(Operation::typeck, unit);
        }
        trndll::unit_record(unit).sizes = trndll::DeclaredSizes{*ni, *np, *nd};
        return;
      case -4:
        // Parameter *np of the unit is out of range.
        if (np == nullptr) return trndll::record_null(Operation::typeck, unit);
        trndll::state().reports.push_back(
            {unit, info[trnsys_info::at(trnsys_info::TYPE)], *np});
        return;
      default: {
        const int option = *iopt;
        trndll::record(KernelErrorKind::unknown_typeck_option, Operation::typeck, unit, [&] {
          return trndll::text::format("option {} is not offered (1 declares sizes, -4 reports a parameter)",
                             option);
        });
        return;
      }
    }
  });
}

void SETSTORAGESIZE(int* n, int* info) {
  trndll::guarded([&] {
    const int unit = trndll::unit_of(info);
    trndll::count(Operation::set_storage_size, unit);
    if (n == nullptr || info == nullptr) return trndll::record_null(Operation::set_storage_size, unit);
    const int wanted = *n;
    if (wanted < 0) {
      trndll::record(KernelErrorKind::bad_storage_size, Operation::set_storage_size, unit,
                     [&] { return trndll::text::format("cannot reserve {} storage slots", wanted); });
      return;
    }
    trndll::unit_record(unit).storage.assign(static_cast<std::size_t>(wanted), 0.0);
  });
}

void SETSTORAGEVARS(double* stored, int* n, int* info) {
  trndll::guarded([&] {
    trndll::count(Operation::set_storage_vars, trndll::unit_of(info));
    if (auto* slots = trndll::storage_for(Operation::set_storage_vars, stored, n, info)) {
      for (int i = 0; i < *n; ++i) (*slots)[static_cast<std::size_t>(i)] = stored[i];
    }
  });
}

void GETSTORAGEVARS(double* stored, int* n, int* info) {
  trndll::guarded([&] {
    trndll::count(Operation::get_storage_vars, trndll::unit_of(info));
    if (auto* slots = trndll::storage_for(Operation::get_storage_vars, stored, n, info)) {
      for (int i = 0; i < *n; ++i) stored[i] = (*slots)[static_cast<std::size_t>(i)];
    }
  });
}

double TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME(void) {
  trndll::guarded([] { trndll::count(Operation::get_simulation_start_time, 0); });
  return trndll::state().start_h;
}

double TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP(void) {
  trndll::guarded([] { trndll::count(Operation::get_simulation_time_step, 0); });
  return trndll::state().step_h;
}

// Exact solution of dT/dt = aa T + bb (T in any unit, aa in 1/h, bb in
// unit/h) over one time step of the clock (hours) from T(0) = ti: tf the end
// value, tbar the mean over the step (numerics/linear_ode.h). The time
// argument is not used: the step is the clock's.
void DIFFERENTIAL_EQN(double* time, double* aa, double* bb, double* ti, double* tf, double* tbar) {
  (void)time;
  trndll::guarded([&] { trndll::count(Operation::differential_eqn, 0); });
  if (aa == nullptr || bb == nullptr || ti == nullptr || tf == nullptr || tbar == nullptr) {
    trndll::guarded([] { trndll::record_null(Operation::differential_eqn, 0); });
    return;
  }
  const pond::numerics::LinearStep r =
      pond::numerics::exact_linear_step(*aa, *bb, *ti, trndll::state().step_h);
  *tf = r.end;
  *tbar = r.mean;
}

// Moist-air properties. Offered: units 1 (SI) and mode 1, in which
//   in:  psydat[1] total pressure, atm; [2] dry-bulb, degC; [3] wet-bulb, degC
//   out: [4] relative humidity, 0..1; [5] dew point, degC (frost point below
//        0 degC); [6] humidity ratio, kg/kg; [7] enthalpy, kJ per kg of dry
//        air; [8] density of the moist air, kg/m3. [9] is left untouched.
// (numbered from 1). Equal dry and wet bulb is saturated air: [6] is then the
// saturation humidity ratio (Hyland-Wexler saturation pressure over water at
// and above 0 degC, over ice below), [4] is 1 and [5] the dry bulb. *status
// is 0 on success and 1 when the state was corrected or has no result (with a
// counted warning: wet bulb above dry bulb, taken as saturated; wet bulb too
// low, taken as dry air; non-finite input or boiling water, NaN results).
// Other units or modes are refused as kernel errors: *status = 1 and psydat
// unchanged. wbmode and emode are not used; time is not used.
void PSYCHROMETRICS(double* time, int* info, int* iunits, int* mode, int* wbmode, double* psydat,
                    int* emode, int* status) {
  (void)time;
  (void)wbmode;
  (void)emode;
  trndll::guarded([&] {
    const int unit = trndll::unit_of(info);
    trndll::count(Operation::psychrometrics, unit);
    if (iunits == nullptr || mode == nullptr || psydat == nullptr || status == nullptr) {
      return trndll::record_null(Operation::psychrometrics, unit);
    }
    if (*iunits != 1 || *mode != 1) {
      const int u = *iunits;
      const int m = *mode;
      trndll::record(KernelErrorKind::unsupported_request, Operation::psychrometrics, unit, [&] {
        return trndll::text::format(
            "units {} and mode {} are not offered (only units 1, SI, with mode 1, dry-bulb and "
            "wet-bulb temperatures)",
            u, m);
      });
      *status = 1;
      return;
    }
    *status = trndll::psychrometrics_dry_wet_bulb(psydat, unit);
  });
}

// A Type's message: a notice or a warning lets the simulation go on, any other
// severity (a fatal error) stops the driver like a kernel error.
void MESSAGES(int* error_code, const char* message, const char* severity, int* unit, int* type,
              size_t message_length, size_t severity_length) {
  (void)error_code;
  (void)type;
  trndll::guarded([&] {
    const int u = unit != nullptr ? *unit : 0;
    trndll::count(Operation::messages, u);
    if (message == nullptr || severity == nullptr || unit == nullptr) return trndll::record_null(Operation::messages, u);
    std::string level(severity, severity_length);
    for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!level.empty() && level.back() == ' ') level.pop_back();
    const bool notice = level == "notice" || level == "warning";
    trndll::record(notice ? KernelErrorKind::notice : KernelErrorKind::message, Operation::messages, u,
                   [&] { return std::string(message, message_length); });
  });
}

}  // extern "C"
