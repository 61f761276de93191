// The C++ side of the stand-in TRNSYS kernel libtrndll: the simulation clock,
// the records it keeps per unit, and what it has noticed.
//
// libtrndll exports the nine kernel operations of trnsys/trnsys_abi.h (the eight a
// Type imports and the message channel it looks up at run time), which a
// Type calls, and this API, which the driver and tests call. Both work on the
// calling thread's current kernel (Kernel, below): one simulation per kernel,
// as in a TRNSYS run; a kernel is used by one thread at a time.
//
// What the operations do:
//   TYPECK(1, info, ni, np, nd)   records the sizes unit info[1] declares.
//   TYPECK(-4, info, 0, n, 0)     records an error in parameter n of unit info[1]
//                                 (type info[2]) and returns.
//   TYPECK(other, ...)            records a kernel error (unknown option).
//   SETSTORAGESIZE(n, info)       reserves n real storage slots for the unit,
//                                 all zero (again zero on a second call).
//   SETSTORAGEVARS(s, n, info)    stores s[1..n] in the unit's slots 1..n.
//   GETSTORAGEVARS(s, n, info)    fills s[1..n] from the unit's slots 1..n.
//                                 Either one asking for more slots than the
//                                 unit reserved (or for fewer than 0) records a
//                                 kernel error and transfers nothing at all.
//   TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME, ..._GETSIMULATIONTIMESTEP
//                                 the clock of set_simulation_times, hours.
//   DIFFERENTIAL_EQN              the exact solution of dT/dt = aa T + bb over
//                                 one clock step (see kernel.cpp).
//   PSYCHROMETRICS                moist air from dry-bulb and wet-bulb
//                                 temperatures: units 1 (SI), mode 1 only.
//                                 psydat in: 1 pressure (atm), 2 dry bulb,
//                                 3 wet bulb (degC); out: 4 relative humidity
//                                 (0..1), 5 dew point (degC), 6 humidity ratio
//                                 (kg/kg; saturated when 2 = 3), 7 enthalpy
//                                 (kJ/kg dry air), 8 density (kg/m3); 9 is left
//                                 alone. *status 0, or 1 with a counted warning
//                                 or a refusal (see kernel.cpp).
//   MESSAGES(code, text, severity, unit, type, n, m)
//                                 records the first n characters of `text`
//                                 for the unit: severity "Notice" or
//                                 "Warning" (the first m characters, any
//                                 case) as a notice, which lets the
//                                 simulation go on; any other as an error.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#if defined(TRNDLL_BUILDING)
#define TRNDLL_CXX_API __declspec(dllexport)
#else
#define TRNDLL_CXX_API __declspec(dllimport)
#endif
#else
#define TRNDLL_CXX_API __attribute__((visibility("default")))
#endif

namespace trndll {

// The nine kernel operations, for counters and the call log.
enum class Operation : int {
  typeck,
  set_storage_size,
  set_storage_vars,
  get_storage_vars,
  get_simulation_start_time,
  get_simulation_time_step,
  psychrometrics,
  differential_eqn,
  messages,
};
inline constexpr std::size_t OPERATION_COUNT = 9;

// The exported name of an operation, e.g. "GETSTORAGEVARS".
TRNDLL_CXX_API std::string_view operation_name(Operation op);

// Sizes a unit declared with TYPECK option 1.
struct DeclaredSizes {
  int inputs = 0;
  int parameters = 0;
  int derivatives = 0;
};

// A parameter error reported by a Type with TYPECK option -4.
struct ParameterReport {
  int unit = 0;       // info slot 1
  int type = 0;       // info slot 2
  int parameter = 0;  // numbered from 1
};

enum class KernelErrorKind {
  storage_overrun,        // more storage slots asked for than reserved, or fewer than 0
  bad_storage_size,       // SETSTORAGESIZE with a negative count
  unknown_typeck_option,  // TYPECK with an option other than 1 and -4
  unsupported_request,    // PSYCHROMETRICS units or mode this kernel does not offer
  out_of_range,           // PSYCHROMETRICS state with no moist air (see kernel.cpp); a warning
  null_argument,          // an operation called with a null address
  notice,                 // a notice or warning of a Type through MESSAGES; a warning
  message,                // a message of another severity through MESSAGES
};

// Warnings are noticed and counted but let a simulation go on (as TRNSYS goes
// on after a psychrometrics warning); errors stop the driver.
constexpr bool is_warning(KernelErrorKind kind) {
  return kind == KernelErrorKind::out_of_range || kind == KernelErrorKind::notice;
}

// An error noticed by the kernel. Repeats of one kind by one operation for one
// unit are counted in the first record, not recorded again: a fault on a path
// that runs every pass leaves one record with its count. A Type's messages
// (MESSAGES) are repeats only when their texts are the same.
struct KernelError {
  KernelErrorKind kind{};
  Operation operation{};
  int unit = 0;               // info slot 1, 0 when there was no info array
  std::string message;        // what was wrong, with the values of the first time
  std::uint64_t count = 1;    // how often it happened
};

// One stand-in kernel: its clock, the records it keeps per unit, the reports,
// errors, counters and call log. Several may exist in one process (one per
// simulation); the eight operations a Type calls and the functions below work
// on the current kernel of the calling thread: the one a KernelScope made
// current, else the thread's own kernel, which every thread has. So
// simulations on several threads never meet, and one thread may run several
// simulations side by side, each in the scope of its own kernel.
class TRNDLL_CXX_API Kernel {
 public:
  Kernel();
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  struct State;  // kernel.cpp
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// The kernel the operations and the functions below work on, on this thread.
TRNDLL_CXX_API Kernel& current_kernel();

// Makes `kernel` the current kernel of this thread for the scope's life, and
// the one current before afterwards. Scopes nest.
class TRNDLL_CXX_API KernelScope {
 public:
  explicit KernelScope(Kernel& kernel);
  ~KernelScope();
  KernelScope(const KernelScope&) = delete;
  KernelScope& operator=(const KernelScope&) = delete;

 private:
  Kernel* previous_;
};

// Clears everything of the current kernel: the clock (start 0 h, step 1 h), the unit records,
// reports, errors, counters and the call log (whose switch stays as it is, so
// that a test can log a driver's calls from its first).
TRNDLL_CXX_API void reset();

// The simulation clock the two time functions return, in hours.
TRNDLL_CXX_API void set_simulation_times(double start_h, double step_h);
TRNDLL_CXX_API double simulation_start_time();
TRNDLL_CXX_API double simulation_time_step();

// The sizes unit `unit` declared, if it called TYPECK option 1.
TRNDLL_CXX_API std::optional<DeclaredSizes> declared_sizes(int unit);

// Parameter errors reported since the last reset or clear, in order of report.
TRNDLL_CXX_API std::vector<ParameterReport> parameter_reports();
TRNDLL_CXX_API void clear_parameter_reports();

// Kernel errors and warnings since the last reset or clear, in order of first
// occurrence.
TRNDLL_CXX_API std::vector<KernelError> kernel_errors();
// Number of error records (warnings not counted); cheap, for a check after
// every call.
TRNDLL_CXX_API std::size_t kernel_error_count();
TRNDLL_CXX_API void clear_kernel_errors();

// The storage slots of a unit (empty when it reserved none).
TRNDLL_CXX_API std::vector<double> storage(int unit);
// Sets the storage of a unit, reserving values.size() slots (for tests).
TRNDLL_CXX_API void set_storage(int unit, const std::vector<double>& values);

// How often each operation was called since the last reset (always counted).
TRNDLL_CXX_API std::uint64_t call_count(Operation op);

// The optional call log: operation and unit (info slot 1; 0 for the time
// functions and DIFFERENTIAL_EQN, which get no info array) of every call
// while switched on. Off, it costs one untaken branch per call.
struct LoggedCall {
  Operation operation{};
  int unit = 0;
  bool operator==(const LoggedCall&) const = default;
};
TRNDLL_CXX_API void set_call_log(bool on);
TRNDLL_CXX_API std::vector<LoggedCall> call_log();
TRNDLL_CXX_API void clear_call_log();

// One line for a kernel error, e.g.
// "GETSTORAGEVARS, unit 3: asked for 4 storage slots but the unit reserved 2 (5 times)".
TRNDLL_CXX_API std::string describe(const KernelError& error);

}  // namespace trndll
