// The simulation driver: the host's side of the TRNSYS call order.
#include "kernel/driver.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "kernel/kernel.h"
#include "kernel/text.h"
#include "support/executable_path.h"

namespace trndll {
namespace {

namespace slot = trnsys_info;

std::string unit_name(const UnitSpec& described) {
  return text::format("unit {} (type {})", described.unit_number, described.type_number);
}

std::string plural(std::size_t n, const char* word) {
  return text::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

// A unit of a described Type must have the sizes the description gives for its
// parameters: one with others cannot run (and its arrays would be too short
// for the Type).
void check_sizes(const UnitSpec& u, const trnsys::TypeDescription& type) {
  if (!type.sizes) return;
  const trnsys::UnitSizes sizes = type.sizes(u.parameters);
  std::vector<std::string> wrong;
  if (u.inputs != sizes.inputs) {
    wrong.push_back(text::format("{} inputs (it takes {})", u.inputs, sizes.inputs));
  }
  if (u.outputs != sizes.outputs) {
    wrong.push_back(text::format("{} outputs (it gives {})", u.outputs, sizes.outputs));
  }
  if (u.derivatives != sizes.derivatives) {
    wrong.push_back(text::format("{} derivatives (it has {})", u.derivatives, sizes.derivatives));
  }
  if (u.parameters.size() != static_cast<std::size_t>(sizes.parameters)) {
    wrong.push_back(text::format("{} parameters (it takes {})", u.parameters.size(), sizes.parameters));
  }
  if (!wrong.empty()) {
    std::string all;
    for (std::size_t i = 0; i < wrong.size(); ++i) {
      if (i > 0) all += ", ";
      all += wrong[i];
    }
    throw SimulationError(text::format("{}: the simulation description gives it {}", unit_name(u), all));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ComponentLibrary

#if defined(_WIN32)
namespace {
// The system's text for the last error of this thread.
std::string last_error_text() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n > 0 && text != nullptr ? std::string(text, n) : std::string("error ") + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}
}  // namespace

ComponentLibrary::ComponentLibrary(const std::filesystem::path& file, const std::string& entry_point)
    : file_(file) {
  HMODULE module = LoadLibraryW(file.c_str());
  if (module == nullptr) {
    throw SimulationError(text::format("cannot load the component library {}: {}", file.string(),
                                       last_error_text()));
  }
  FARPROC symbol = GetProcAddress(module, entry_point.c_str());
  if (symbol == nullptr) {
    const std::string reason = last_error_text();
    FreeLibrary(module);
    throw SimulationError(text::format("the component library {} has no entry point {}: {}",
                                       file.string(), entry_point, reason));
  }
  handle_ = module;
  entry_ = reinterpret_cast<TrnsysTypeFunction>(reinterpret_cast<void (*)()>(symbol));
}

void* ComponentLibrary::symbol(const std::string& name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

namespace {
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
}  // namespace
#else
ComponentLibrary::ComponentLibrary(const std::filesystem::path& file, const std::string& entry_point)
    : file_(file) {
  dlerror();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw SimulationError(text::format("cannot load the component library {}: {}", file.string(),
                                       why != nullptr ? why : "unknown reason"));
  }
  dlerror();
  void* symbol = dlsym(handle_, entry_point.c_str());
  const char* why = dlerror();
  if (symbol == nullptr || why != nullptr) {
    const std::string reason = why != nullptr ? why : "the symbol is null";
    dlclose(handle_);
    handle_ = nullptr;
    throw SimulationError(text::format("the component library {} has no entry point {}: {}",
                                       file.string(), entry_point, reason));
  }
  // A data pointer from dlsym is the function's address (POSIX guarantees the
  // conversion for dlsym results).
  entry_ = reinterpret_cast<TrnsysTypeFunction>(symbol);
}

void* ComponentLibrary::symbol(const std::string& name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name.c_str());
}

namespace {
void close_library(void* handle) { dlclose(handle); }
}  // namespace
#endif

ComponentLibrary::~ComponentLibrary() {
  if (handle_ != nullptr) close_library(handle_);
}

ComponentLibrary::ComponentLibrary(ComponentLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)),
      file_(std::move(other.file_)) {}

ComponentLibrary& ComponentLibrary::operator=(ComponentLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) close_library(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
    file_ = std::move(other.file_);
  }
  return *this;
}

std::filesystem::path find_component_library(const std::string& file_name,
                                             const std::string& environment_variable) {
  namespace fs = std::filesystem;
  const fs::path name(file_name);
  if (const char* env = std::getenv(environment_variable.c_str()); env != nullptr && *env != '\0') {
    return fs::path(env);
  }
  const fs::path exe = pond::support::executable_path();
  const fs::path exe_dir = exe.parent_path();
  std::vector<fs::path> candidates;
  if (!exe.empty()) {
    candidates.push_back(exe_dir / name);
    candidates.push_back(exe_dir / ".." / "host" / name);
    candidates.push_back(exe_dir / ".." / ".." / "host" / name);
  }
#ifdef POND_BUILD_HOST_DIR
  candidates.push_back(fs::path(POND_BUILD_HOST_DIR) / name);
#endif
  std::error_code ec;
  for (const auto& c : candidates) {
    if (fs::is_regular_file(c, ec)) return c.lexically_normal();
  }
  return candidates.empty() ? name : candidates.front();
}

UnitSpec unit_of_type(const trnsys::TypeDescription& type, int unit_number, std::vector<double> parameters) {
  UnitSpec u;
  u.unit_number = unit_number;
  u.type_number = type.type_number;
  if (type.sizes) {
    const trnsys::UnitSizes sizes = type.sizes(parameters);
    u.inputs = sizes.inputs;
    u.outputs = sizes.outputs;
    u.derivatives = sizes.derivatives;
  }
  u.parameters = std::move(parameters);
  return u;
}

// ---------------------------------------------------------------------------
// Driver

namespace {
// The driver's kernel made current for one of its operations, when it was
// given one (else the thread's current kernel serves).
class KernelOf {
 public:
  explicit KernelOf(Kernel* kernel) {
    if (kernel != nullptr) scope_.emplace(*kernel);
  }

 private:
  std::optional<KernelScope> scope_;
};
}  // namespace

Driver::Driver(TrnsysTypeFunction type, SimulationTimes times, std::vector<UnitSpec> units,
               std::vector<trnsys::TypeDescription> types, Kernel* kernel)
    : type_(type), times_(times), kernel_(kernel), types_(std::move(types)) {
  if (type == nullptr) throw SimulationError("no entry point of a Type was given");
  if (!std::isfinite(times.start_h) || !std::isfinite(times.stop_h) || !std::isfinite(times.step_h)) {
    throw SimulationError(text::format("the simulation times must be finite numbers but were start {} h, "
                                      "stop {} h, step {} h",
                                      times.start_h, times.stop_h, times.step_h));
  }
  if (!(times.step_h > 0.0)) {
    throw SimulationError(text::format("the time step must be > 0 h but was {} h", times.step_h));
  }
  if (times.stop_h < times.start_h) {
    throw SimulationError(text::format("the stop time {} h lies before the start time {} h", times.stop_h,
                                      times.start_h));
  }
  if ((times.stop_h - times.start_h) / times.step_h > static_cast<double>(INT_MAX - 1)) {
    throw SimulationError(text::format("{} h to {} h in steps of {} h are too many steps", times.start_h,
                                      times.stop_h, times.step_h));
  }
  if (units.empty()) throw SimulationError("the simulation has no units");
  step_count_ = count_steps(times);

  std::set<int> numbers;
  for (const UnitSpec& u : units) {
    if (u.unit_number < 1) {
      throw SimulationError(text::format("unit number {} must be >= 1", u.unit_number));
    }
    if (!numbers.insert(u.unit_number).second) {
      throw SimulationError(text::format("unit number {} is given to two units", u.unit_number));
    }
    if (u.type_number < 1) {
      throw SimulationError(text::format("unit {}: type number {} must be >= 1", u.unit_number, u.type_number));
    }
    if (u.inputs < 0 || u.outputs < 1 || u.derivatives < 0) {
      throw SimulationError(text::format("{}: needs >= 0 inputs, >= 1 outputs and >= 0 derivatives, but "
                                        "was given {}, {} and {}",
                                        unit_name(u), u.inputs, u.outputs, u.derivatives));
    }
    if (const trnsys::TypeDescription* described = description_of(u.type_number)) check_sizes(u, *described);
  }

  units_.reserve(units.size());
  for (UnitSpec& described : units) {
    Unit u;
    u.info.assign(slot::SIZE, 0);
    u.info[slot::at(slot::UNIT)] = described.unit_number;
    u.info[slot::at(slot::TYPE)] = described.type_number;
    u.info[slot::at(slot::INPUTS)] = described.inputs;
    u.info[slot::at(slot::PARAMETERS)] = static_cast<int>(described.parameters.size());
    u.info[slot::at(slot::DERIVATIVES)] = described.derivatives;
    // Every array is valid even when the unit has no such quantity.
    u.inputs.assign(static_cast<std::size_t>(std::max(described.inputs, 1)), 0.0);
    u.outputs.assign(static_cast<std::size_t>(described.outputs), 0.0);
    u.parameters.assign(std::max<std::size_t>(described.parameters.size(), 1), 0.0);
    u.states.assign(static_cast<std::size_t>(std::max(described.derivatives, 1)), 0.0);
    u.derivatives.assign(static_cast<std::size_t>(std::max(described.derivatives, 1)), 0.0);
    u.control_flags.assign(static_cast<std::size_t>(std::max(2 * described.outputs, 2)), 0);
    u.described = std::move(described);
    units_.push_back(std::move(u));
  }
}

const trnsys::TypeDescription* Driver::description_of(int type_number) const {
  for (const auto& t : types_) {
    if (t.type_number == type_number) return &t;
  }
  return nullptr;
}

// The line for one parameter error, as a TRNSYS user reads it.
std::string Driver::describe_report(const ParameterReport& r) const {
  const auto unit = std::find_if(units_.begin(), units_.end(),
                                 [&](const Unit& u) { return u.described.unit_number == r.unit; });
  const trnsys::TypeDescription* type = description_of(r.type);
  std::optional<trnsys::ParameterText> parameter;
  if (type != nullptr && type->parameter) {
    const std::vector<double> none;
    parameter = type->parameter(r.parameter, unit != units_.end() ? unit->described.parameters : none);
  }
  std::string line = text::format("unit {} (type {}): parameter {}", r.unit, r.type, r.parameter);
  if (parameter) line += text::format(" ({})", parameter->name);
  if (unit == units_.end()) {
    return line + " is out of range (reported for a unit this simulation does not have)";
  }
  const std::vector<double>& values = unit->described.parameters;
  if (r.parameter >= 1 && static_cast<std::size_t>(r.parameter) <= values.size()) {
    line += text::format(" = {}", values[static_cast<std::size_t>(r.parameter - 1)]);
    if (parameter) {
      if (parameter->unit != "-" && !parameter->unit.empty()) line += text::format(" {}", parameter->unit);
      return line + text::format(" is out of range; valid: {}", parameter->valid);
    }
    return line + " is out of range";
  }
  return line + text::format(" is out of range (the unit has {})", plural(values.size(), "parameter"));
}

void Driver::invoke(Unit& unit, double time) {
  // The host hands every call a fresh copy of the unit's parameters.
  std::copy(unit.described.parameters.begin(), unit.described.parameters.end(), unit.parameters.begin());
  int& calls = unit.info[slot::at(slot::CALLS)];
  if (calls >= 0 && calls < INT_MAX) ++calls;
  last_time_ = time;
  double t = time;
  type_(&t, unit.inputs.data(), unit.outputs.data(), unit.states.data(), unit.derivatives.data(),
        unit.parameters.data(), unit.info.data(), unit.control_flags.data());
}

void Driver::check_kernel_errors(std::string_view during) {
  const std::size_t now = kernel_error_count();
  if (now <= errors_seen_) return;
  std::vector<std::string> lines;
  std::size_t index = 0;
  for (const KernelError& e : kernel_errors()) {
    if (is_warning(e.kind)) continue;
    if (index++ >= errors_seen_) lines.push_back(describe(e));
  }
  errors_seen_ = now;
  phase_ = Phase::stopped;
  std::string message = text::format("the simulation stops: the kernel noticed {} {}:",
                                    plural(lines.size(), "error"), during);
  for (const auto& l : lines) message += "\n  " + l;
  throw SimulationError(message);
}

void Driver::initialise() {
  const KernelOf scope(kernel_);
  if (phase_ != Phase::created) throw std::logic_error("Driver::initialise called twice");
  reset();
  set_simulation_times(times_.start_h, times_.step_h);
  errors_seen_ = 0;
  // First every unit signs its interface version, then every unit declares
  // its sizes.
  for (Unit& u : units_) {
    u.info[slot::at(slot::ITERATION)] = -2;
    invoke(u, times_.start_h);
  }
  for (Unit& u : units_) {
    u.info[slot::at(slot::ITERATION)] = -1;
    invoke(u, times_.start_h);
  }
  check_kernel_errors("at the initialisation calls");

  std::vector<std::string> refused;
  for (const Unit& u : units_) {
    const UnitSpec& s = u.described;
    const auto declared = declared_sizes(s.unit_number);
    const int parameters = static_cast<int>(s.parameters.size());
    if (!declared) {
      refused.push_back(text::format("{} declared no sizes at its initialisation call (TYPECK option 1)",
                                    unit_name(s)));
    } else if (declared->inputs != s.inputs || declared->parameters != parameters ||
               declared->derivatives != s.derivatives) {
      refused.push_back(text::format(
          "{} declares {} inputs, {} parameters and {} derivatives, but the simulation description "
          "gives it {}, {} and {}",
          unit_name(s), declared->inputs, declared->parameters, declared->derivatives, s.inputs,
          parameters, s.derivatives));
    }
    const int outputs = u.info[slot::at(slot::OUTPUTS)];
    if (outputs != s.outputs) {
      refused.push_back(text::format("{} declares {} outputs (info slot 6), but the simulation "
                                    "description gives it {}",
                                    unit_name(s), outputs, s.outputs));
    }
  }
  if (!refused.empty()) {
    phase_ = Phase::stopped;
    std::string message = text::format("the simulation cannot run: {} refused:", plural(refused.size(), "unit"));
    for (const auto& r : refused) message += "\n  " + r;
    throw SimulationError(message);
  }
  phase_ = Phase::initialised;
}

void Driver::start(const std::vector<std::vector<double>>& inputs) {
  const KernelOf scope(kernel_);
  if (phase_ != Phase::initialised) throw std::logic_error("Driver::start needs an initialised driver");
  if (inputs.size() != units_.size()) {
    throw std::invalid_argument(text::format("Driver::start: {} input vectors for {}", inputs.size(),
                                            plural(units_.size(), "unit")));
  }
  for (std::size_t i = 0; i < units_.size(); ++i) {
    Unit& u = units_[i];
    if (inputs[i].size() < static_cast<std::size_t>(u.described.inputs)) {
      throw std::invalid_argument(text::format("Driver::start: {} inputs for {}, which has {}",
                                              inputs[i].size(), unit_name(u.described), u.described.inputs));
    }
    std::copy_n(inputs[i].begin(), u.described.inputs, u.inputs.begin());
    u.info[slot::at(slot::ITERATION)] = 0;
    u.info[slot::at(slot::POST_CONVERGENCE)] = 0;
    invoke(u, times_.start_h);
  }
  phase_ = Phase::started;

  const auto reports = parameter_reports();
  if (!reports.empty()) {
    phase_ = Phase::stopped;
    std::string message = text::format("the simulation stops at its start time ({} h): {} reported:",
                                      times_.start_h, plural(reports.size(), "parameter error"));
    for (const auto& r : reports) message += "\n  " + describe_report(r);
    throw SimulationError(message);
  }
  check_kernel_errors("at the start-time calls");
}

int Driver::count_steps(const SimulationTimes& t) {
  const double n = std::floor((t.stop_h - t.start_h) / t.step_h + 1e-6);
  return static_cast<int>(n);
}

double Driver::time_of_step(int k) const { return times_.start_h + k * times_.step_h; }

std::string Driver::step_name(int k) const {
  return step_name_ ? step_name_(k) : text::format("step {} (time {} h)", k, time_of_step(k));
}

const std::vector<double>& Driver::call(std::size_t unit_index, int k, int iteration,
                                        const std::vector<double>& inputs) {
  const KernelOf scope(kernel_);
  if (phase_ != Phase::started) throw std::logic_error("Driver::call needs a started driver");
  Unit& u = units_.at(unit_index);
  if (k < 1 || k > step_count()) {
    throw std::out_of_range(text::format("Driver::call: step {} is not in 1..{}", k, step_count()));
  }
  if (iteration < 0) throw std::out_of_range(text::format("Driver::call: iteration {} is below 0", iteration));
  if (inputs.size() < static_cast<std::size_t>(u.described.inputs)) {
    throw std::invalid_argument(text::format("Driver::call: {} inputs for {}, which has {}", inputs.size(),
                                            unit_name(u.described), u.described.inputs));
  }
  std::copy_n(inputs.begin(), u.described.inputs, u.inputs.begin());
  u.info[slot::at(slot::ITERATION)] = iteration;
  u.info[slot::at(slot::POST_CONVERGENCE)] = 0;
  invoke(u, time_of_step(k));
  if (kernel_error_count() > errors_seen_) [[unlikely]] {
    check_kernel_errors(text::format("in {}, iteration {} of {}", step_name(k), iteration, unit_name(u.described)));
  }
  return u.outputs;
}

void Driver::post_convergence(int k) {
  const KernelOf scope(kernel_);
  if (phase_ != Phase::started) throw std::logic_error("Driver::post_convergence needs a started driver");
  if (k < 1 || k > step_count()) {
    throw std::out_of_range(text::format("Driver::post_convergence: step {} is not in 1..{}", k, step_count()));
  }
  for (Unit& u : units_) {
    u.info[slot::at(slot::POST_CONVERGENCE)] = 1;
    invoke(u, time_of_step(k));
    u.info[slot::at(slot::POST_CONVERGENCE)] = 0;
  }
  if (kernel_error_count() > errors_seen_) [[unlikely]] {
    check_kernel_errors(text::format("at the post-convergence calls of {}", step_name(k)));
  }
}

void Driver::finish() {
  const KernelOf scope(kernel_);
  if (phase_ != Phase::started && phase_ != Phase::stopped) {
    throw std::logic_error("Driver::finish needs a started or stopped driver");
  }
  // A run that went through ends at the end of its last step; a stopped one
  // where it stopped.
  const double end = phase_ == Phase::started ? time_of_step(step_count()) : last_time_;
  phase_ = Phase::finished;
  for (Unit& u : units_) {
    u.info[slot::at(slot::CALLS)] = -1;
    u.info[slot::at(slot::POST_CONVERGENCE)] = 0;
    double t = end;
    std::copy(u.described.parameters.begin(), u.described.parameters.end(), u.parameters.begin());
    type_(&t, u.inputs.data(), u.outputs.data(), u.states.data(), u.derivatives.data(),
          u.parameters.data(), u.info.data(), u.control_flags.data());
  }
  check_kernel_errors("at the last calls");
}

const std::vector<double>& Driver::outputs(std::size_t unit_index) const { return units_.at(unit_index).outputs; }

const std::vector<int>& Driver::info(std::size_t unit_index) const { return units_.at(unit_index).info; }

}  // namespace trndll
