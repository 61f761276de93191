#include "fmi/fmu/instance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <type_traits>

#include "component/parameter_rules.h"
#include "fmi/fmu/hash.h"
#include "fmi/fmu/live_objects.h"
#include "fmi/fmu/units.h"

namespace pond::fmu {

using type417::Param;

namespace {

std::string text(double x) {
  std::array<char, 32> buffer{};
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), r.ptr);
}

std::string with_unit(double x, std::string_view unit) {
  return has_unit(unit) ? text(x) + " " + std::string(unit) : text(x);
}

const Variable& variable_of(Causality c, int index, bool basin = false) {
  std::size_t at = static_cast<std::size_t>(index);
  if (basin) return variables()[static_cast<std::size_t>(PARAMETER_COUNT + INPUT_COUNT + OUTPUT_COUNT) + at];
  if (c != Causality::parameter) at += static_cast<std::size_t>(PARAMETER_COUNT);
  if (c == Causality::output) at += static_cast<std::size_t>(INPUT_COUNT);
  return variables()[at];
}

std::string named(const Variable& v) {
  if (v.basin)
    return "the basin's parameter " + std::string(v.name) + " (value reference " + std::to_string(v.value_reference) + ")";
  return std::string(causality_name(v.causality)) + " " + std::to_string(v.number) + " (" +
         std::string(v.table_name) + ", " + std::string(v.name) + ", value reference " +
         std::to_string(v.value_reference) + ")";
}

// The basin's table of its parameters (variables.h): basin_points of the
// (basin_depth_k, basin_area_k) pairs, none for 0 points; a count that is no
// whole number from 2 to BASIN_MAX_POINTS is named in `problem`.
std::vector<std::array<double, 2>> basin_of(const std::array<double, BASIN_VALUE_COUNT>& basin, std::string& problem) {
  const double points = basin[0];
  std::vector<std::array<double, 2>> table;
  if (points == 0.0) return table;
  if (!(points == std::floor(points) && points >= 2.0 && points <= BASIN_MAX_POINTS)) {
    problem = named(variable_of(Causality::parameter, 0, true)) + " is " + text(points) +
              " but must be 0 (no table) or a whole number from 2 to " + std::to_string(BASIN_MAX_POINTS);
    return table;
  }
  for (int k = 1; k <= static_cast<int>(points); ++k)
    table.push_back({basin[static_cast<std::size_t>(k)], basin[static_cast<std::size_t>(BASIN_MAX_POINTS + k)]});
  return table;
}

}  // namespace

const char* phase_name(Phase p) {
  switch (p) {
    case Phase::instantiated: return "the instantiated phase (before fmi2EnterInitializationMode)";
    case Phase::initialization: return "initialization mode";
    case Phase::stepping: return "the stepping phase (after fmi2ExitInitializationMode)";
    case Phase::terminated: return "the terminated phase (after fmi2Terminate)";
    case Phase::error: return "the error phase (after a failed call; fmi2Reset or fmi2SetFMUstate bring it back)";
  }
  return "?";
}

Instance::Instance(std::string name, const fmi2CallbackFunctions& callbacks, bool logging_on)
    : name_(std::move(name)), logger_(callbacks.logger), environment_(callbacks.componentEnvironment) {
  // Errors and warnings are always reported; the log of calls is the debug
  // logging that fmi2Instantiate and fmi2SetDebugLogging switch.
  enabled_[LOG_ERROR] = true;
  enabled_[LOG_WARNING] = true;
  enabled_[LOG_CALLS] = logging_on;
}

// ---------------------------------------------------------------------------
// Logging

void Instance::log(std::size_t category, fmi2Status status, const std::string& message) const {
  if (logger_ == nullptr || category >= LOG_CATEGORY_COUNT || !enabled_[category]) return;
  // The logger takes a printf-style format: a literal '%' is written "%%".
  std::string format;
  format.reserve(message.size());
  for (char c : message) {
    format += c;
    if (c == '%') format += '%';
  }
  logger_(environment_, name_.c_str(), status, LOG_CATEGORIES[category].name.data(), format.c_str());
}

void Instance::log_call(const std::string& message) const { log(LOG_CALLS, fmi2OK, message); }

fmi2Status Instance::fail(const std::string& message) {
  log(LOG_ERROR, fmi2Error, message);
  now_.phase = Phase::error;
  return fmi2Error;
}

bool Instance::check_phase(const char* function, std::initializer_list<Phase> allowed, fmi2Status& status) {
  for (Phase p : allowed)
    if (now_.phase == p) return true;
  status = fail(std::string(function) + " is not allowed in " + phase_name(now_.phase));
  return false;
}

fmi2Status Instance::set_debug_logging(bool on, std::size_t count, const fmi2String categories[]) {
  if (count == 0) {
    enabled_.fill(on);
    return fmi2OK;
  }
  if (categories == nullptr) return fail("fmi2SetDebugLogging: " + std::to_string(count) + " categories but no array");
  std::array<bool, LOG_CATEGORY_COUNT> next = enabled_;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view wanted = categories[i] != nullptr ? categories[i] : "";
    std::size_t k = 0;
    while (k < LOG_CATEGORY_COUNT && LOG_CATEGORIES[k].name != wanted) ++k;
    if (k == LOG_CATEGORY_COUNT) {
      std::string known;
      for (const LogCategory& c : LOG_CATEGORIES) {
        if (!known.empty()) known += ", ";
        known += c.name;
      }
      return fail("fmi2SetDebugLogging: no log category \"" + std::string(wanted) + "\"; the FMU has " + known);
    }
    next[k] = on;
  }
  enabled_ = next;
  return fmi2OK;
}

// ---------------------------------------------------------------------------
// Life cycle

fmi2Status Instance::setup_experiment(double start_time) {
  fmi2Status s = fmi2OK;
  if (!check_phase("fmi2SetupExperiment", {Phase::instantiated}, s)) return s;
  if (!std::isfinite(start_time)) return fail("fmi2SetupExperiment: the start time must be finite but was " + text(start_time));
  now_.start_time = start_time;
  now_.time = start_time;
  return fmi2OK;
}

fmi2Status Instance::enter_initialization_mode() {
  fmi2Status s = fmi2OK;
  if (!check_phase("fmi2EnterInitializationMode", {Phase::instantiated}, s)) return s;
  now_.phase = Phase::initialization;
  now_.time = now_.start_time;
  return fmi2OK;
}

std::string Instance::parameter_problem(int number) const {
  const Variable& v = variable_of(Causality::parameter, number - 1);
  const double value = now_.parameters[static_cast<std::size_t>(number - 1)];
  std::string message = named(v) + " is " + with_unit(value, v.unit) + " but must be " +
                        type417::rules::describe(v.parameter->rule);
  // The values of the parameters the rule refers to.
  std::set<int> others;
  for (int i = 0; i < v.parameter->rule.condition_count; ++i) {
    const auto& c = v.parameter->rule.conditions[static_cast<std::size_t>(i)];
    if (c.of_parameter != 0) others.insert(c.of_parameter);
    if (c.unless_parameter != 0) others.insert(c.unless_parameter);
  }
  for (int n : others) {
    const Variable& o = variable_of(Causality::parameter, n - 1);
    message += "; parameter " + std::to_string(n) + " (" + std::string(o.table_name) + ") is " +
               with_unit(now_.parameters[static_cast<std::size_t>(n - 1)], o.unit);
  }
  return message;
}

std::string Instance::whole_mode_problem() const {
  const double mode = now_.parameters[Param::MODE];
  if (mode == std::floor(mode) && type417::is_mode(type417::mode_of(mode))) return "";
  return named(variable_of(Causality::parameter, Param::MODE)) + " is " + text(mode) + " but must be a whole mode, " +
         modes_range();
}

// The inputs of the pond's mode that are not finite; an input of a higher
// mode (the snowfall below mode 3) is not read, so it may be anything.
std::string Instance::non_finite_inputs() const {
  std::string list;
  for (int i = 0; i < now_.pond.mode().inputs(); ++i) {
    const double x = now_.inputs[static_cast<std::size_t>(i)];
    if (std::isfinite(x)) continue;
    if (!list.empty()) list += ", ";
    list += named(variable_of(Causality::input, i));
    list += " is " + text(x);
  }
  return list;
}

std::string Instance::non_finite_outputs() const {
  std::string list;
  for (int i = 0; i < now_.pond.mode().outputs(); ++i) {
    const double x = now_.outputs[static_cast<std::size_t>(i)];
    if (std::isfinite(x)) continue;
    if (!list.empty()) list += ", ";
    list += named(variable_of(Causality::output, i));
    list += " is " + text(x);
  }
  return list;
}

std::vector<std::array<double, 2>> Instance::basin_table(std::string& problem) const {
  return basin_of(now_.basin, problem);
}

fmi2Status Instance::exit_initialization_mode() {
  fmi2Status s = fmi2OK;
  if (!check_phase("fmi2ExitInitializationMode", {Phase::initialization}, s)) return s;
  component::PondInstance& pond = now_.pond;
  pond.reset();
  std::string count_problem;
  pond.set_basin(basin_table(count_problem));
  if (!count_problem.empty()) return fail("fmi2ExitInitializationMode: " + count_problem + "; the pond does not start");
  pond.set_parameters(now_.parameters.data(), PARAMETER_COUNT);
  std::vector<int> invalid = pond.invalid_parameters();
  // The FMU takes a mode as the whole number it declares: a master's 1.5 is
  // a mistake, not mode 1.
  const int mode_number = type417::number(Param::MODE);
  const std::string mode_problem = whole_mode_problem();
  if (!mode_problem.empty() && std::find(invalid.begin(), invalid.end(), mode_number) == invalid.end())
    invalid.insert(invalid.begin(), mode_number);
  if (!invalid.empty()) {
    for (int n : invalid)
      log(LOG_ERROR, fmi2Error, n == mode_number && !mode_problem.empty() ? mode_problem : parameter_problem(n));
    return fail("fmi2ExitInitializationMode: " + std::to_string(invalid.size()) +
                (invalid.size() == 1 ? " parameter is" : " parameters are") +
                " outside the valid range (see the messages above); the pond does not start");
  }
  // The basin's table against the pond's length, width and depth, point by
  // point (basin_depth_k, basin_area_k).
  const std::vector<std::string> basin = pond.basin_problems();
  if (!basin.empty()) {
    for (const std::string& m : basin) log(LOG_ERROR, fmi2Error, "the basin's table (basin_depth_k, basin_area_k): " + m);
    return fail("fmi2ExitInitializationMode: the basin's table is no basin of the pond (see the messages above); the "
                "pond does not start");
  }
  const std::string inputs = non_finite_inputs();
  if (!inputs.empty()) return fail("fmi2ExitInitializationMode: inputs must be finite numbers: " + inputs);
  // The start-time call of the TRNSYS route: the storage and the start
  // outputs (outputs of higher modes stay 0).
  now_.outputs.fill(0.0);
  pond.start(now_.inputs.data(), now_.outputs.data());
  now_.started = true;
  now_.phase = Phase::stepping;
  return fmi2OK;
}

fmi2Status Instance::terminate() {
  fmi2Status s = fmi2OK;
  if (!check_phase("fmi2Terminate", {Phase::stepping}, s)) return s;
  now_.phase = Phase::terminated;
  return fmi2OK;
}

fmi2Status Instance::reset() {
  now_ = Snapshot{};
  return fmi2OK;
}

// ---------------------------------------------------------------------------
// Values

fmi2Status Instance::get_real(const fmi2ValueReference vr[], std::size_t n, fmi2Real value[]) {
  fmi2Status s = fmi2OK;
  if (n == 0) return fmi2OK;
  if (!check_phase("fmi2GetReal", {Phase::initialization, Phase::stepping, Phase::terminated, Phase::error}, s))
    return s;
  if (vr == nullptr || value == nullptr) return fail("fmi2GetReal: " + std::to_string(n) + " values but no array");
  // In initialization mode the outputs are those the start-time call would
  // give with the values set so far.
  std::array<double, OUTPUT_COUNT> preview{};
  const std::array<double, OUTPUT_COUNT>* outputs = &now_.outputs;
  if (now_.phase == Phase::initialization) {
    component::PondInstance scratch;
    std::string ignored;  // a wrong count is reported when initialization ends
    scratch.set_basin(basin_table(ignored));
    scratch.set_parameters(now_.parameters.data(), PARAMETER_COUNT);
    scratch.start(now_.inputs.data(), preview.data());
    outputs = &preview;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Reference> r = reference_of(vr[i]);
    if (!r) return fail("fmi2GetReal: no variable has the value reference " + std::to_string(vr[i]));
    const std::size_t k = static_cast<std::size_t>(r->index);
    if (r->basin) {
      value[i] = now_.basin[k];
      continue;
    }
    switch (r->causality) {
      case Causality::parameter: value[i] = now_.parameters[k]; break;
      case Causality::input: value[i] = now_.inputs[k]; break;
      case Causality::output: value[i] = (*outputs)[k]; break;
    }
  }
  return fmi2OK;
}

fmi2Status Instance::set_real(const fmi2ValueReference vr[], std::size_t n, const fmi2Real value[]) {
  fmi2Status s = fmi2OK;
  if (n == 0) return fmi2OK;
  if (!check_phase("fmi2SetReal", {Phase::instantiated, Phase::initialization, Phase::stepping}, s)) return s;
  if (vr == nullptr || value == nullptr) return fail("fmi2SetReal: " + std::to_string(n) + " values but no array");
  // Every reference is checked before any value is taken.
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Reference> r = reference_of(vr[i]);
    if (!r) return fail("fmi2SetReal: no variable has the value reference " + std::to_string(vr[i]));
    const Variable& v = variable_of(r->causality, r->index, r->basin);
    if (r->causality == Causality::output)
      return fail("fmi2SetReal: " + named(v) + " is an output; only parameters and inputs are set");
    if (r->causality == Causality::parameter && now_.phase == Phase::stepping)
      return fail("fmi2SetReal: " + named(v) +
                  " is fixed: parameters are set before fmi2ExitInitializationMode (or after fmi2Reset)");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Reference r = *reference_of(vr[i]);
    const std::size_t k = static_cast<std::size_t>(r.index);
    if (r.basin) {
      now_.basin[k] = value[i];
      continue;
    }
    if (r.causality == Causality::parameter) now_.parameters[k] = value[i];
    if (r.causality == Causality::input) now_.inputs[k] = value[i];
  }
  return fmi2OK;
}

fmi2Status Instance::no_variables_of_type(const char* function, std::size_t n) {
  if (n == 0) return fmi2OK;
  return fail(std::string(function) + ": the FMU has no variables of this type (all its variables are reals)");
}

// ---------------------------------------------------------------------------
// The step

fmi2Status Instance::do_step(double t, double h) {
  fmi2Status s = fmi2OK;
  if (!check_phase("fmi2DoStep", {Phase::stepping}, s)) return s;
  if (!(h > 0.0) || !std::isfinite(h))
    return fail("fmi2DoStep: the communication step size must be > 0 s and finite but was " + text(h));
  if (!std::isfinite(t)) return fail("fmi2DoStep: the communication point must be finite but was " + text(t));
  const std::string inputs = non_finite_inputs();
  if (!inputs.empty()) return fail("fmi2DoStep at t = " + text(t) + " s: inputs must be finite numbers: " + inputs);
  // The pond knows no absolute time: a communication point away from the
  // time reached is only reported.
  fmi2Status result = fmi2OK;
  if (std::abs(t - now_.time) > 1e-9 * std::max(1.0, std::abs(now_.time))) {
    log(LOG_WARNING, fmi2Warning,
        "fmi2DoStep: the communication point " + text(t) + " s is not the time the FMU has reached, " +
            text(now_.time) + " s; the step goes from " + text(t) + " s");
    result = fmi2Warning;
  }
  component::PondInstance& pond = now_.pond;
  // One normal call of the step with the inputs held over it (iteration 0:
  // the inlet is given), then the post-convergence call. The pond has held
  // its parameters since fmi2ExitInitializationMode (or the state restored).
  pond.step(now_.inputs.data(), now_.outputs.data(), h / SECONDS_PER_HOUR, 0);
  pond.converge();
  now_.time = t + h;
  const std::string outputs = non_finite_outputs();
  if (!outputs.empty())
    return fail("fmi2DoStep from t = " + text(t) + " s over " + text(h) +
                " s: the outputs are no longer finite numbers: " + outputs +
                " (check the inputs of the step; the pond cannot go on)");
  return result;
}

fmi2Status Instance::real_status(fmi2StatusKind kind, fmi2Real* value) {
  if (value == nullptr) return fail("fmi2GetRealStatus: no place for the value");
  if (kind != fmi2LastSuccessfulTime) return fmi2Discard;
  *value = now_.time;
  return fmi2OK;
}

fmi2Status Instance::boolean_status(fmi2StatusKind kind, fmi2Boolean* value) {
  if (value == nullptr) return fail("fmi2GetBooleanStatus: no place for the value");
  if (kind != fmi2Terminated) return fmi2Discard;
  *value = fmi2False;  // the pond never asks to stop
  return fmi2OK;
}

fmi2Status Instance::not_provided(const char* function, const char* why) {
  return fail(std::string(function) + " is not provided by this FMU: " + why);
}

// ---------------------------------------------------------------------------
// FMU states

Snapshot* Instance::live_state(const char* function, fmi2FMUstate state) {
  if (state == nullptr) {
    fail(std::string(function) + ": no state given (a null pointer)");
    return nullptr;
  }
  Snapshot* s = live::state_at(state);
  if (s == nullptr)
    fail(std::string(function) +
         ": the state is no live state of this FMU (freed already by fmi2FreeFMUstate or with its instance, or "
         "never made by fmi2GetFMUstate or fmi2DeSerializeFMUstate)");
  return s;
}

fmi2Status Instance::get_state(fmi2FMUstate* state) {
  if (state == nullptr) return fail("fmi2GetFMUstate: no place for the state");
  if (*state != nullptr) {
    Snapshot* s = live_state("fmi2GetFMUstate (the state given to overwrite)", *state);
    if (s == nullptr) return fmi2Error;
    *s = now_;
    return fmi2OK;
  }
  *state = live::add_state(this, std::make_unique<Snapshot>(now_));
  return fmi2OK;
}

fmi2Status Instance::set_state(fmi2FMUstate state) {
  const Snapshot* s = live_state("fmi2SetFMUstate", state);
  if (s == nullptr) return fmi2Error;
  now_ = *s;
  return fmi2OK;
}

fmi2Status Instance::free_state(fmi2FMUstate* state) {
  if (state == nullptr || *state == nullptr) return fmi2OK;
  if (!live::free_state(*state))
    return fail("fmi2FreeFMUstate: the state is no live state of this FMU (freed already, or never made by "
                "fmi2GetFMUstate or fmi2DeSerializeFMUstate)");
  *state = nullptr;
  return fmi2OK;
}

// The serialised state: a header that identifies the build and the pond's
// mode, the values, what the mode carries, and a checksum of all before it.
//   8 bytes  "POND417S"
//   4 × u32  format version, counts of parameters, inputs and outputs
//   40 bytes the GUID, NUL-padded
//   2 × i32  phase, started
//   3 × u32  the pond's mode (0 before the start), its layers (mode 3; else
//            0), the size of what it carries in bytes
//   doubles  start time, time, parameters, inputs, outputs, the basin's parameters
//   bytes    what the mode carries (component::PondInstance::carried)
//   u64      FNV-1a of every byte before it
// All in the byte order of the machine; a state moves between instances of
// one build, not between machines.
namespace {

constexpr char MAGIC[8] = {'P', 'O', 'N', 'D', '4', '1', '7', 'S'};
constexpr std::uint32_t FORMAT_VERSION = 3;
constexpr std::size_t GUID_FIELD = 40;
constexpr std::size_t FIXED_SIZE = sizeof MAGIC + 4 * sizeof(std::uint32_t) + GUID_FIELD +
                                   2 * sizeof(std::int32_t) + 3 * sizeof(std::uint32_t) +
                                   sizeof(double) * (2 + PARAMETER_COUNT + INPUT_COUNT + OUTPUT_COUNT + BASIN_VALUE_COUNT) +
                                   sizeof(std::uint64_t);

std::array<std::uint32_t, 4> header_numbers() {
  return {FORMAT_VERSION, static_cast<std::uint32_t>(PARAMETER_COUNT), static_cast<std::uint32_t>(INPUT_COUNT),
          static_cast<std::uint32_t>(OUTPUT_COUNT)};
}

class Writer {
 public:
  explicit Writer(fmi2Byte* out) : out_(out) {}
  void bytes(const void* p, std::size_t n) {
    std::memcpy(out_ + at_, p, n);
    at_ += n;
  }
  template <class T>
  void value(const T& x) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&x, sizeof x);
  }
  std::size_t at() const { return at_; }

 private:
  fmi2Byte* out_;
  std::size_t at_ = 0;
};

class Reader {
 public:
  explicit Reader(const fmi2Byte* in) : in_(in) {}
  void bytes(void* p, std::size_t n) {
    std::memcpy(p, in_ + at_, n);
    at_ += n;
  }
  template <class T>
  T value() {
    static_assert(std::is_trivially_copyable_v<T>);
    T x;
    bytes(&x, sizeof x);
    return x;
  }

 private:
  const fmi2Byte* in_;
  std::size_t at_ = 0;
};

std::uint64_t checksum(const fmi2Byte* bytes, std::size_t n) {
  Fnv64 h;
  h.add_bytes(reinterpret_cast<const unsigned char*>(bytes), n);
  return h.value();
}

}  // namespace

std::size_t Instance::serialized_size(const Snapshot& s) {
  return FIXED_SIZE + (s.started ? s.pond.carried_size() : 0);
}

fmi2Status Instance::serialized_state_size(fmi2FMUstate state, std::size_t* size) {
  if (size == nullptr) return fail("fmi2SerializedFMUstateSize: no place for the size");
  const Snapshot* s = live_state("fmi2SerializedFMUstateSize", state);
  if (s == nullptr) return fmi2Error;
  *size = serialized_size(*s);
  return fmi2OK;
}

fmi2Status Instance::serialize_state(fmi2FMUstate state, fmi2Byte bytes[], std::size_t size) {
  const Snapshot* s = live_state("fmi2SerializeFMUstate", state);
  if (s == nullptr) return fmi2Error;
  const std::size_t needed = serialized_size(*s);
  if (bytes == nullptr || size < needed)
    return fail("fmi2SerializeFMUstate: the state takes " + std::to_string(needed) + " bytes, the array has " +
                std::to_string(bytes == nullptr ? 0 : size));
  const std::vector<std::byte> carried = s->started ? s->pond.carried() : std::vector<std::byte>{};
  Writer w(bytes);
  w.bytes(MAGIC, sizeof MAGIC);
  for (std::uint32_t x : header_numbers()) w.value(x);
  std::array<char, GUID_FIELD> id{};
  std::memcpy(id.data(), guid().data(), std::min(guid().size(), GUID_FIELD - 1));
  w.bytes(id.data(), id.size());
  w.value(static_cast<std::int32_t>(s->phase));
  w.value(static_cast<std::int32_t>(s->started ? 1 : 0));
  w.value(static_cast<std::uint32_t>(s->started ? s->pond.mode().number() : 0));
  w.value(static_cast<std::uint32_t>(s->started ? s->pond.layer_count() : 0));
  w.value(static_cast<std::uint32_t>(carried.size()));
  w.value(s->start_time);
  w.value(s->time);
  w.value(s->parameters);
  w.value(s->inputs);
  w.value(s->outputs);
  w.value(s->basin);
  if (!carried.empty()) w.bytes(carried.data(), carried.size());
  w.value(checksum(bytes, w.at()));
  return fmi2OK;
}

fmi2Status Instance::deserialize_state(const fmi2Byte bytes[], std::size_t size, fmi2FMUstate* state) {
  const std::string refused = "fmi2DeSerializeFMUstate: ";
  if (state == nullptr) return fail(refused + "no place for the state");
  if (bytes == nullptr || size < FIXED_SIZE)
    return fail(refused + "a state of this FMU takes at least " + std::to_string(FIXED_SIZE) + " bytes, but " +
                std::to_string(bytes == nullptr ? 0 : size) + " were given");
  Snapshot* target = nullptr;
  if (*state != nullptr && (target = live_state("fmi2DeSerializeFMUstate (the state given to overwrite)", *state)) ==
                               nullptr)
    return fmi2Error;
  Reader r(bytes);
  char magic[sizeof MAGIC];
  r.bytes(magic, sizeof magic);
  bool same = std::memcmp(magic, MAGIC, sizeof MAGIC) == 0;
  for (std::uint32_t x : header_numbers()) same = same && r.value<std::uint32_t>() == x;
  std::array<char, GUID_FIELD> id{};
  r.bytes(id.data(), id.size());
  id.back() = '\0';
  same = same && std::string_view(id.data()) == guid();
  if (!same) return fail(refused + "the bytes are not a state serialised by this build of the FMU (" + guid() + ")");
  const auto phase = r.value<std::int32_t>();
  const auto started = r.value<std::int32_t>();
  const auto mode = r.value<std::uint32_t>();
  const auto layers = r.value<std::uint32_t>();
  const auto carried_size = r.value<std::uint32_t>();
  if (size != FIXED_SIZE + carried_size)
    return fail(refused + "the state says it carries " + std::to_string(carried_size) + " bytes of the pond, so it takes " +
                std::to_string(FIXED_SIZE + std::size_t{carried_size}) + " bytes, but " + std::to_string(size) +
                " were given");
  std::uint64_t stored_sum = 0;
  std::memcpy(&stored_sum, bytes + size - sizeof stored_sum, sizeof stored_sum);
  if (stored_sum != checksum(bytes, size - sizeof stored_sum))
    return fail(refused + "the checksum does not match: the bytes were damaged or edited since fmi2SerializeFMUstate");
  if (phase < 0 || phase > static_cast<std::int32_t>(Phase::error))
    return fail(refused + "the state's phase " + std::to_string(phase) + " is no phase of the FMU");
  if ((phase == static_cast<std::int32_t>(Phase::stepping) || phase == static_cast<std::int32_t>(Phase::terminated)) &&
      started == 0)
    return fail(refused + "the state is in " + phase_name(static_cast<Phase>(phase)) + " but says the pond never started");
  Snapshot s;
  s.phase = static_cast<Phase>(phase);
  s.started = started != 0;
  s.start_time = r.value<double>();
  s.time = r.value<double>();
  s.parameters = r.value<decltype(s.parameters)>();
  s.inputs = r.value<decltype(s.inputs)>();
  s.outputs = r.value<decltype(s.outputs)>();
  s.basin = r.value<decltype(s.basin)>();
  if (!s.started) {
    if (mode != 0 || layers != 0 || carried_size != 0)
      return fail(refused + "a state from before the start carries no pond, but this one says mode " +
                  std::to_string(mode) + ", " + std::to_string(layers) + " layers, " + std::to_string(carried_size) +
                  " bytes");
  } else {
    // The pond as the saved one was: its mode and layers from its
    // parameters, which must be those the header names, then what it carried.
    if (!type417::is_mode(static_cast<int>(mode)))
      return fail(refused + "the state's mode " + std::to_string(mode) + " is no mode of the pond (" +
                  type417::rules::describe(type417::PARAMETERS[Param::MODE].rule) + ")");
    std::string basin_problem;
    s.pond.set_basin(basin_of(s.basin, basin_problem));
    if (!basin_problem.empty()) return fail(refused + "the state's basin: " + basin_problem);
    s.pond.set_parameters(s.parameters.data(), PARAMETER_COUNT);
    if (s.pond.mode().number() != static_cast<int>(mode))
      return fail(refused + "the state says mode " + std::to_string(mode) + " but its parameter 1 is " +
                  text(s.parameters[Param::MODE]));
    if (static_cast<int>(layers) != s.pond.layer_count())
      return fail(refused + "the state says " + std::to_string(layers) + " layers but its parameters make " +
                  std::to_string(s.pond.layer_count()) + " (parameter " + std::to_string(type417::number(Param::LAYER_COUNT)) + " is " +
                  text(s.parameters[Param::LAYER_COUNT]) +
                  "; a layered pond has 1 to " + std::to_string(pond::MODE_3_MAX_LAYERS) + ")");
    const std::vector<int> invalid = s.pond.invalid_parameters();
    if (!invalid.empty()) {
      std::string list;
      for (int n : invalid) list += (list.empty() ? "" : ", ") + std::to_string(n);
      return fail(refused + "the state's parameters " + list + " are outside their valid ranges: no pond starts so");
    }
    const std::size_t at = FIXED_SIZE - sizeof(std::uint64_t);
    if (!s.pond.restore_carried(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes + at),
                                                           carried_size)))
      return fail(refused + "the state carries " + std::to_string(carried_size) + " bytes of the pond, but a pond of "
                  "its parameters carries " + std::to_string(s.pond.carried_size()));
  }
  if (target != nullptr) {
    *target = std::move(s);
    return fmi2OK;
  }
  *state = live::add_state(this, std::make_unique<Snapshot>(std::move(s)));
  return fmi2OK;
}

}  // namespace pond::fmu
