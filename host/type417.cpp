// The component's one exported routine, TYPE417: a thin shim that maps the
// calls of a TRNSYS 16 host onto the unit's PondInstance (component/), with
// the kernel's operations as the instance's host services.
//
// Every call first hands the instance the unit's parameters (parameter 1 makes
// the mode; the mode's parameters are copied into the unit's state); then the
// first matching kind of call wins:
//   info slot 7 = -2   version signing: info slot 12 := 16
//   info slot 8 = -1   last call: nothing
//   info slot 13 > 0   post-convergence: each converged storage slot takes
//                      the latest value (slot 1 := slot 2; mode 2 also
//                      slot 3 := slot 4)
//   info slot 7 = -1   initialisation: the counts of the mode parameter 1
//                      selects, of outputs, inputs, parameters and storage
//                      slots (mode 1: 10, 9, 21, 2; mode 2: 18, 9, 25, 4; mode 3:
//                      36, 10, 31 and two for each value of its column), no
//                      derivatives; the host refuses a deck that gives the
//                      unit another number of parameters (TYPECK's count error)
//   time < start + step / 2   start-time call: the parameters checked, the
//                      storage slots and the start outputs; a parameter
//                      that looks typed in TRNSYS's usual unit where the
//                      unit takes another is a warning through the
//                      kernel's MESSAGES, where it has one
//   otherwise          a normal call: the mode's time step, then its latest
//                      storage slots; input 6 watched the same way over the
//                      run's first two days
//
// A mode runs only for a unit that the deck gives its parameters (info slot
// 4): a host that goes on after the count error with parameter 1 = 2 and
// fewer than 25 parameters has parameter 1 reported at the start-time call,
// and the unit runs as mode 1, reading no parameter beyond those it was given. Every kind returns 1. Nothing escapes this function: no exception,
// no exit.
//
// Each unit (info slot 1, the unit number the host assigns) has its own
// instance, so several pond units in one simulation do not disturb each
// other; each starts from all-zero state at its version-signing call, the
// first call of every simulation. The table of instances is the calling
// thread's: a host makes all calls of one simulation on one thread, and
// simulations on several threads of one process (each with its own kernel)
// never meet.
//
// Beside it, on Linux, TYPE417_BASIN: outside the TRNSYS convention, the
// standalone simulator's way to give a unit its basin as a table of area
// against depth (PondInstance::set_basin), which no numbered parameter can
// carry. A TRNSYS host never calls it (and the Windows DLL, which only
// TRNSYS loads, exports TYPE417 alone), so a deck's basin is its side slope.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>


#include "component/modes/registry.h"
#include "component/pond_instance.h"
#include "component/type417_interface.h"
#include "host/kernel_messages.h"
#include "trnsys/trnsys_abi.h"

namespace {

using pond::component::PondInstance;
namespace slot = trnsys_info;

int info_at(const int* info, int n) { return info[slot::at(n)]; }

// The model's view of the host: the kernel's operations with this call's time
// and info array.
class KernelServices final : public pond::HostServices {
 public:
  KernelServices(double* time, int* info) : time_(time), info_(info) {}

  void get_storage(double* stored, int n) override { GETSTORAGEVARS(stored, &n, info_); }
  void set_storage(const double* stored, int n) override {
    SETSTORAGEVARS(const_cast<double*>(stored), &n, info_);
  }

  void integrate(double aa, double bb, double t_initial, double& t_final, double& t_mean) override {
    DIFFERENTIAL_EQN(time_, &aa, &bb, &t_initial, &t_final, &t_mean);
  }

  // Moist air at 1 atm with dry-bulb = wet-bulb = t_c, i.e. saturated; the
  // humidity ratio comes back in element 6.
  double saturation_humidity_ratio(double t_c) override { return saturation_humidity_ratio_at(t_c, 1.0); }

  // The same at the site's pressure (mode 2): the host's psychrometrics take
  // the total pressure in atm in element 1, and give the saturation over ice
  // below 0 degC.
  double saturation_humidity_ratio_at(double t_c, double pressure_atm) override {
    double psydat[9] = {};
    psydat[0] = pressure_atm;
    psydat[1] = t_c;
    psydat[2] = t_c;
    int iunits = 1, mode = 1, wbmode = 0, emode = 1, status = 0;
    PSYCHROMETRICS(time_, info_, &iunits, &mode, &wbmode, psydat, &emode, &status);
    return psydat[5];
  }

 private:
  double* time_;
  int* info_;
};

// The instances of this thread's units, by unit number.
class UnitTable {
 public:
  // The instance of `unit`, created all zero when first met. May throw
  // std::bad_alloc.
  PondInstance& of(int unit) {
    if (last_ != nullptr && last_unit_ == unit) return *last_;  // a host calls one unit many times in a row
    auto& instance = units_[unit];
    if (!instance) instance = std::make_unique<PondInstance>();
    last_unit_ = unit;
    last_ = instance.get();
    return *instance;
  }

  // The basin table of `unit` for the simulation its next version-signing
  // call opens (TYPE417_BASIN), taken by that call: a later simulation on
  // this thread has none unless it is given one again.
  void set_basin(int unit, std::vector<std::array<double, 2>> table) { basins_[unit] = std::move(table); }
  std::vector<std::array<double, 2>> take_basin(int unit) {
    const auto it = basins_.find(unit);
    if (it == basins_.end()) return {};
    std::vector<std::array<double, 2>> table = std::move(it->second);
    basins_.erase(it);
    return table;
  }

 private:
  std::unordered_map<int, std::unique_ptr<PondInstance>> units_;
  std::unordered_map<int, std::vector<std::array<double, 2>>> basins_;
  int last_unit_ = 0;
  PondInstance* last_ = nullptr;
};

thread_local UnitTable units;

// Parameter n is out of range (TYPECK option -4).
void report(int* info, int n) {
  int iopt = -4, zero = 0, nd = 0;
  TYPECK(&iopt, info, &zero, &n, &nd);
}

// A warning of the unit in the kernel's list file (MESSAGES), where the
// kernel has that channel; nothing otherwise.
void warn(int* info, const std::string& text) {
  const TrnsysMessagesFunction messages = type417_host::kernel_messages();
  if (messages == nullptr) return;
  static constexpr char SEVERITY[] = "Warning";
  int code = -1, unit = info_at(info, slot::UNIT), type = info_at(info, slot::TYPE);
  messages(&code, text.data(), SEVERITY, &unit, &type, text.size(), sizeof SEVERITY - 1);
}

// The counts of the mode parameter 1 selects, whatever the deck gives the
// unit: a deck with another number of parameters for that mode gets the
// host's own count error from TYPECK, as for any Type.
void initialisation_call(const PondInstance& unit, int* info) {
  const pond::component::Mode& m = pond::component::mode_prototype(unit.selected_mode());
  info[slot::at(slot::OUTPUTS)] = m.outputs();
  info[slot::at(slot::ITERATIVE_CALLS)] = 1;
  info[slot::at(slot::VARIABLE_OUTPUTS)] = 0;
  int iopt = 1, ni = m.inputs(), np = m.parameters(), nd = type417::DERIVATIVE_COUNT;
  TYPECK(&iopt, info, &ni, &np, &nd);
  int n = m.storage(unit.state());
  SETSTORAGESIZE(&n, info);
}

int dispatch(double* time, double* xin, double* xout, double* par, int* info) {
  const int unit_number = info_at(info, slot::UNIT);
  UnitTable& table = units;  // the thread's table, looked up once a call
  // The version-signing call opens a simulation: the unit starts from zero
  // state, whatever an earlier simulation on this thread left under its number.
  if (info_at(info, slot::ITERATION) == -2) {
    PondInstance& fresh = table.of(unit_number);
    fresh.reset();
    fresh.set_basin(table.take_basin(unit_number));
  }
  PondInstance& unit = table.of(unit_number);
  unit.set_parameters(par, info_at(info, slot::PARAMETERS));

  if (info_at(info, slot::ITERATION) == -2) {  // version signing
    info[slot::at(slot::VERSION)] = type417::INTERFACE_VERSION;
    return 1;
  }
  if (info_at(info, slot::CALLS) == -1) return 1;  // last call
  KernelServices host(time, info);
  if (info_at(info, slot::POST_CONVERGENCE) > 0) {
    unit.converge(host);
    return 1;
  }
  if (info_at(info, slot::ITERATION) == -1) {
    initialisation_call(unit, info);
    return 1;
  }
  const double start = TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME();
  const double step = TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP();
  if (step / 2.0 + start > *time) {
    for (int n : unit.invalid_parameters()) report(info, n);
    const auto given = static_cast<std::size_t>(std::max(info_at(info, slot::PARAMETERS), 0));
    for (const type417::UnitMistake& m : type417::parameter_unit_mistakes(std::span(par, given), unit.selected_mode()))
      warn(info, m.message());
    unit.start(host, xin, xout);
    return 1;
  }
  if (const auto m = unit.radiation_watch().see(*time - start, xin[5])) warn(info, m->message());
  unit.step(host, xin, xout, step, info_at(info, slot::ITERATION));
  return 1;
}

}  // namespace

extern "C" TRNSYS_EXPORT int TYPE417(double* time, double* xin, double* xout, double* /*t*/, double* /*dtdt*/,
                                     double* par, int* info, int* /*icntrl*/) {
  try {
    return dispatch(time, xin, xout, par, info);
  } catch (...) {
    // Only the table of units can throw (memory for a new unit). The host has
    // no channel for it; the unit's outputs stay as they were.
    return 1;
  }
}

#if !defined(_WIN32)
// The basin of unit `unit` as `rows` points (depth_m[i] m below the surface,
// area_m2[i] m2), for the simulation that the unit's next version-signing call
// on this thread opens; 0 rows: the basin of its parameters. The unit checks
// the table with its parameters (a table that is no basin gives NaN outputs;
// a side slope beside it is reported as parameter 32). Returns 0, or 1 when
// rows < 0 or a pointer is null with rows > 0, or memory ran out.
extern "C" TRNSYS_EXPORT int TYPE417_BASIN(int unit, int rows, const double* depth_m, const double* area_m2) {
  if (rows < 0 || (rows > 0 && (depth_m == nullptr || area_m2 == nullptr))) return 1;
  try {
    std::vector<std::array<double, 2>> table(static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = {depth_m[i], area_m2[i]};
    units.set_basin(unit, std::move(table));
    return 0;
  } catch (...) {
    return 1;
  }
}
#endif
