// A small FMI 2.0 co-simulation importer of our own, built for Linux
// (loading pond417.so) and for Windows (pond417.dll, run under Wine), from the
// same sources, to run the FMU's binaries through the same scenarios and
// compare their results.
//
//   fmu_importer --list
//   fmu_importer --scenario NAME --binary FILE --model-description FILE --output FILE
//                [--description FILE --rows FILE]
//   fmu_importer --compare EXPECTED ACTUAL [--relative R]      (R defaults to 1e-12)
//
// The scenarios (their own checks make the program fail):
//   year_mode1  a year of hourly steps of the open pond with synthetic weather,
//               the coil on from 06:00 to 22:00
//   year_mode2  the pond with an ice cover through a cold year, in steps of
//               15 min to 2 h, its liquid the heat carrier
//   winter_mode2  the first 90 days of that year, as the ice grows
//   protocol    what the FMU promises a master: two instances in turn equal
//               each alone, a restored or deserialised state repeats its
//               continuation to the bit, fmi2Reset starts afresh, parameter
//               errors fail fmi2ExitInitializationMode with the parameter in the
//               log, calls out of place fail and the instance recovers
//   conformance every variable of the model description reachable by its value
//               reference, the outputs in initialization mode those of the
//               start, a communication point ahead of or behind the FMU's time
//               (a warning; the step goes from the point), a state of one mode
//               restored into an instance set up in another, freed and foreign
//               instances and states refused, serialised states checked
//               (an edited mode or layer count, damaged or short bytes)
//   pondsim_rows  (with --description FILE --rows FILE) the pond of a pondsim
//               description stepped hourly through the inputs of its results
//               file: every output equal to pondsim's, to the bit (a basin's
//               table of the description, on one line, as the FMU's basin
//               parameters)
// Each writes its rows (the outputs of every step, the statuses and the log
// messages) as CSV (tests/windows/scenario_table.h).
//
// Exit status: 0 done (or the files agree), 1 a scenario check failed or the
// files differ, 2 bad command line or unreadable file.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "fmi/fmi2_api.h"
#include "scenario_table.h"

namespace {

using pond::wintest::number_text;
using pond::wintest::ScenarioTable;

struct UsageError {
  std::string message;
};
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void expect(bool ok, const std::string& what) {
  if (!ok) throw Failure(what);
}

std::string read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError{"cannot read " + file};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- the binary

class Binary {
 public:
  explicit Binary(const std::string& file) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(file.c_str());
    if (handle_ == nullptr) throw UsageError{"cannot load " + file + " (error " + std::to_string(GetLastError()) + ")"};
#else
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw UsageError{"cannot load " + file + ": " + dlerror()};
#endif
#define POND_LOAD(name) name = reinterpret_cast<name##TYPE*>(symbol(file, #name));
    POND_FMI2_FUNCTION_NAMES(POND_LOAD)
#undef POND_LOAD
  }
  Binary(const Binary&) = delete;
  Binary& operator=(const Binary&) = delete;
  ~Binary() {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
  }

#define POND_MEMBER(name) name##TYPE* name = nullptr;
  POND_FMI2_FUNCTION_NAMES(POND_MEMBER)
#undef POND_MEMBER

 private:
  void* symbol(const std::string& file, const char* name) {
#if defined(_WIN32)
    void* p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    void* p = dlsym(handle_, name);
#endif
    if (p == nullptr) throw UsageError{file + " does not export " + name};
    return p;
  }
  void* handle_ = nullptr;
};

// ------------------------------------------------------------ one instance

// The messages an instance logged, in order.
struct Log {
  std::vector<std::string> lines;
};

extern "C" void log_message(fmi2ComponentEnvironment environment, fmi2String instance, fmi2Status status,
                            fmi2String category, fmi2String message, ...) {
  char text[4096];
  va_list args;
  va_start(args, message);
  std::vsnprintf(text, sizeof text, message, args);
  va_end(args);
  static_cast<Log*>(environment)->lines.push_back(std::string(instance) + " [" + category + ", status " +
                                                  std::to_string(static_cast<int>(status)) + "] " + text);
}

// Value references: parameter n is n, input n 100 + n, output n 200 + n.
constexpr fmi2ValueReference parameter_vr(int n) { return static_cast<fmi2ValueReference>(n); }
constexpr fmi2ValueReference input_vr(int n) { return static_cast<fmi2ValueReference>(100 + n); }
constexpr int INPUT_COUNT = 9;
constexpr int OUTPUT_COUNT = 18;

using Inputs = std::array<double, INPUT_COUNT>;
using Outputs = std::array<double, OUTPUT_COUNT>;

const char* status_name(fmi2Status s) {
  switch (s) {
    case fmi2OK: return "OK";
    case fmi2Warning: return "Warning";
    case fmi2Discard: return "Discard";
    case fmi2Error: return "Error";
    case fmi2Fatal: return "Fatal";
    case fmi2Pending: return "Pending";
  }
  return "?";
}

class Instance {
 public:
  Instance(const Binary& fmi, const std::string& guid, const std::string& name, bool logging_on = false)
      : fmi_(fmi) {
    callbacks_.logger = log_message;
    callbacks_.componentEnvironment = &log_;
    c_ = fmi_.fmi2Instantiate(name.c_str(), fmi2CoSimulation, guid.c_str(), "", &callbacks_, fmi2False,
                              logging_on ? fmi2True : fmi2False);
    if (c_ == nullptr) throw Failure("fmi2Instantiate(" + name + ") failed: " + last_log());
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() { fmi_.fmi2FreeInstance(c_); }

  fmi2Component c() const { return c_; }
  Log& log() { return log_; }
  std::string last_log() const { return log_.lines.empty() ? "(nothing logged)" : log_.lines.back(); }

  void ok(fmi2Status s, const std::string& what) const {
    expect(s == fmi2OK, what + " returned " + status_name(s) + ": " + last_log());
  }

  void set(fmi2ValueReference vr, double value) { ok(fmi_.fmi2SetReal(c_, &vr, 1, &value), "fmi2SetReal"); }
  void set_inputs(const Inputs& in) {
    std::array<fmi2ValueReference, INPUT_COUNT> vr{};
    for (int n = 1; n <= INPUT_COUNT; ++n) vr[static_cast<std::size_t>(n - 1)] = input_vr(n);
    ok(fmi_.fmi2SetReal(c_, vr.data(), vr.size(), in.data()), "fmi2SetReal (inputs)");
  }
  Outputs outputs() const {
    std::array<fmi2ValueReference, OUTPUT_COUNT> vr{};
    for (int n = 1; n <= OUTPUT_COUNT; ++n) vr[static_cast<std::size_t>(n - 1)] = static_cast<fmi2ValueReference>(200 + n);
    Outputs out{};
    ok(fmi_.fmi2GetReal(c_, vr.data(), vr.size(), out.data()), "fmi2GetReal (outputs)");
    return out;
  }

  // Parameters (number, value), the inputs of the first step, through
  // initialisation; returns fmi2ExitInitializationMode's status.
  fmi2Status initialise(const std::vector<std::pair<int, double>>& parameters, const Inputs& first) {
    ok(fmi_.fmi2SetupExperiment(c_, fmi2False, 0.0, 0.0, fmi2False, 0.0), "fmi2SetupExperiment");
    ok(fmi_.fmi2EnterInitializationMode(c_), "fmi2EnterInitializationMode");
    for (const auto& [n, v] : parameters) set(parameter_vr(n), v);
    set_inputs(first);
    time_ = 0.0;
    return fmi_.fmi2ExitInitializationMode(c_);
  }

  Outputs step(const Inputs& in, double h) {
    set_inputs(in);
    ok(fmi_.fmi2DoStep(c_, time_, h, fmi2True), "fmi2DoStep at " + std::to_string(time_));
    time_ += h;
    return outputs();
  }

  double time() const { return time_; }
  void set_time(double t) { time_ = t; }

 private:
  const Binary& fmi_;
  fmi2CallbackFunctions callbacks_{};
  Log log_;
  fmi2Component c_ = nullptr;
  double time_ = 0.0;
};

// ------------------------------------------------------------- the weather

// A synthetic climate: an annual and a daily cycle of the air, humid air
// below saturation, a sky colder than the air, a varying wind, the sun from
// 06:00 to 18:00. `cold` shifts the year down so that the pond freezes.
struct Climate {
  double mean_c, annual_k;
  double wind_from_deg, wind_swing_deg;  // the wind turns within from +- swing
};

// sin(2 pi x) from additions and multiplications only, which every platform
// rounds alike (unlike its math library's sin), so that the Linux and the
// Windows importer hand the FMU the same inputs to the bit: x reduced to the
// quarter wave, then the Taylor polynomial to x^13 (error below 1e-9).
double wave(double x) {
  constexpr double pi = 3.14159265358979323846;
  double f = x - std::floor(x);         // [0, 1)
  if (f > 0.5) f -= 1.0;                // (-0.5, 0.5]
  if (f > 0.25) f = 0.5 - f;            // sin(pi - a) = sin(a)
  if (f < -0.25) f = -0.5 - f;
  const double a = 2.0 * pi * f, a2 = a * a;
  double term = a, sum = a;
  for (int k = 1; k <= 6; ++k) {
    term = -term * a2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

Inputs inputs_at(double t_h, const Climate& climate, bool heat_carrier) {
  const double day = t_h / 24.0, hour = std::fmod(t_h, 24.0);
  const double season = wave((day - 200.0) / 365.0 + 0.25);  // cos: +1 in July, -1 in January
  const double air = climate.mean_c + climate.annual_k * season + 5.0 * wave((hour - 9.0) / 24.0);
  const double sun = (hour > 6.0 && hour < 18.0) ? wave((hour - 6.0) / 24.0) : 0.0;
  // Humid air below saturation: about 0.7 of the saturation humidity ratio
  // ((1 + 0.015 t)^4 stands in for the exponential).
  const double growth = 1.0 + 0.015 * air, growth2 = growth * growth;
  Inputs in{};
  in[0] = air;
  in[1] = 0.7 * 0.0038 * growth2 * growth2;
  in[2] = air - 12.0 + 4.0 * wave(day / 6.0);
  in[3] = 3.0 + 2.0 * wave(t_h / 37.0);
  in[4] = std::fmod(climate.wind_from_deg + climate.wind_swing_deg * wave(t_h / 53.0) + 360.0, 360.0);
  in[5] = 800.0 * sun * (0.65 + 0.35 * season) / 3.6;
  in[6] = sun > 0.0 ? 90.0 - 65.0 * sun * (0.75 + 0.25 * season) : 90.0;
  const bool coil_on = hour >= 6.0 && hour < 22.0;
  // Heat taken in winter, rejected in summer.
  // (Water stays above its freezing point; the heat carrier goes below it.)
  in[7] = heat_carrier ? -3.0 + 25.0 * std::max(season, 0.0) : 12.0 + 10.0 * season;
  in[8] = coil_on ? 1800.0 : 0.0;
  return in;
}

// Mode 1 keeps its wind away from 180 degrees, where the fetch along the
// wind of a pond at orientation 0 vanishes and mode 1's forced convection
// diverges (simulator/model_conditions.h); mode 2 bounds it.
const Climate MILD{13.0, 8.0, 270.0, 80.0}, COLD{3.0, 18.0, 180.0, 120.0};

// The open pond of the documentation's defaults (mode 1, water), and the
// pond with an ice cover and the heat carrier.
const std::vector<std::pair<int, double>> MODE_1 = {{1, 1.0}};
const std::vector<std::pair<int, double>> MODE_2 = {{1, 2.0}, {14, 2.0}, {15, 30.0}, {22, 201.0}};

void row_of(ScenarioTable& table, const char* kind, double t, const Outputs& o) {
  table.row(kind).number(t);
  for (double v : o) table.number(v);
}

std::vector<Outputs> run(Instance& fmu, const Climate& climate, bool heat_carrier, const std::vector<double>& steps_s,
                         ScenarioTable* table) {
  std::vector<Outputs> all;
  all.reserve(steps_s.size());
  for (double h : steps_s) {
    const double end_h = (fmu.time() + h) / 3600.0;
    all.push_back(fmu.step(inputs_at(end_h, climate, heat_carrier), h));
    if (table != nullptr) row_of(*table, "step", fmu.time(), all.back());
  }
  return all;
}

Inputs first_inputs(const Climate& climate, bool heat_carrier, double h) {
  return inputs_at(h / 3600.0, climate, heat_carrier);
}

std::vector<double> hourly(int n) { return std::vector<double>(static_cast<std::size_t>(n), 3600.0); }

// Steps of 1 h, 30 min, 15 min and 2 h in a repeating pattern of 6 h, for
// `days` days.
std::vector<double> varied_steps(int days) {
  const double pattern[] = {3600, 3600, 1800, 1800, 900, 900, 900, 900, 7200};
  std::vector<double> steps;
  for (int k = 0; k < days * 4; ++k)
    for (double h : pattern) steps.push_back(h);
  return steps;
}

bool same_bits(const std::vector<Outputs>& a, const std::vector<Outputs>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(a[i].data(), b[i].data(), sizeof(Outputs)) != 0) return false;
  return true;
}

// --------------------------------------------------------------- scenarios

void year_mode1(const Binary& fmi, const std::string& guid, ScenarioTable& table) {
  Instance fmu(fmi, guid, "year_mode1");
  fmu.ok(fmu.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
  row_of(table, "start", 0.0, fmu.outputs());
  const auto out = run(fmu, MILD, false, hourly(8760), &table);
  double lowest = 1e9, highest = -1e9;
  for (const Outputs& o : out) {
    lowest = std::min(lowest, o[0]);
    highest = std::max(highest, o[0]);
  }
  expect(lowest > 0.0 && highest < 35.0, "the open pond ranges from " + std::to_string(lowest) + " to " +
                                             std::to_string(highest) + " degC");
  table.row("range").number(lowest).number(highest);
  fmu.ok(fmi.fmi2Terminate(fmu.c()), "fmi2Terminate");
}

// The cold year in mode 2, `days` long: ice forms (and, over a year, melts).
void cold_mode2(const Binary& fmi, const std::string& guid, ScenarioTable& table, const char* name, int days,
                double least_ice_m) {
  Instance fmu(fmi, guid, name);
  const std::vector<double> steps = varied_steps(days);
  fmu.ok(fmu.initialise(MODE_2, first_inputs(COLD, true, steps[0])), "fmi2ExitInitializationMode");
  row_of(table, "start", 0.0, fmu.outputs());
  const auto out = run(fmu, COLD, true, steps, &table);
  double thickest = 0.0, coldest = 1e9;
  for (const Outputs& o : out) {
    thickest = std::max(thickest, o[10]);
    coldest = std::min(coldest, o[0]);
  }
  expect(thickest > least_ice_m, "the cold year made only " + std::to_string(thickest) + " m of ice");
  expect(coldest >= 0.0, "the water under the ice fell to " + std::to_string(coldest) + " degC");
  table.row("ice").number(thickest);
  fmu.ok(fmi.fmi2Terminate(fmu.c()), "fmi2Terminate");
}

void year_mode2(const Binary& fmi, const std::string& guid, ScenarioTable& table) {
  cold_mode2(fmi, guid, table, "year_mode2", 365, 0.5);
}

// The first 90 days of that year: the ice grows to its thickest.
void winter_mode2(const Binary& fmi, const std::string& guid, ScenarioTable& table) {
  cold_mode2(fmi, guid, table, "winter_mode2", 90, 0.5);
}

void protocol(const Binary& fmi, const std::string& guid, ScenarioTable& table) {
  auto status = [&](const char* what, fmi2Status s) { table.row("status").text(what).text(status_name(s)); };
  auto logged = [&](Instance& i) {
    for (const std::string& line : i.log().lines) table.row("log").text(line);
    i.log().lines.clear();
  };
  expect(std::string(fmi.fmi2GetVersion()) == "2.0", "fmi2GetVersion is not 2.0");
  expect(std::string(fmi.fmi2GetTypesPlatform()) == "default", "fmi2GetTypesPlatform is not default");

  // Each alone, then two in turn: the same bits.
  const int steps = 2000;
  std::vector<Outputs> alone_1, alone_2;
  {
    Instance a(fmi, guid, "alone_1");
    a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    alone_1 = run(a, MILD, false, hourly(steps), nullptr);
    Instance b(fmi, guid, "alone_2");
    b.ok(b.initialise(MODE_2, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    alone_2 = run(b, COLD, true, hourly(steps), nullptr);
  }
  {
    Instance a(fmi, guid, "together_1"), b(fmi, guid, "together_2");
    a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    b.ok(b.initialise(MODE_2, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    std::vector<Outputs> together_1, together_2;
    for (int k = 0; k < steps; ++k) {
      together_1.push_back(run(a, MILD, false, hourly(1), nullptr).front());
      together_2.push_back(run(b, COLD, true, hourly(1), nullptr).front());
    }
    expect(same_bits(alone_1, together_1) && same_bits(alone_2, together_2),
           "two instances in turn do not give what each gives alone");
    table.row("instances").text("two in turn equal each alone").integer(steps);
  }

  // A state saved, the run continued, the state restored: the same
  // continuation; serialised and read into another instance: the same again.
  {
    Instance a(fmi, guid, "saved");
    a.ok(a.initialise(MODE_2, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    run(a, COLD, true, hourly(600), nullptr);
    fmi2FMUstate state = nullptr;
    a.ok(fmi.fmi2GetFMUstate(a.c(), &state), "fmi2GetFMUstate");
    std::size_t size = 0;
    a.ok(fmi.fmi2SerializedFMUstateSize(a.c(), state, &size), "fmi2SerializedFMUstateSize");
    std::vector<fmi2Byte> bytes(size);
    a.ok(fmi.fmi2SerializeFMUstate(a.c(), state, bytes.data(), bytes.size()), "fmi2SerializeFMUstate");
    const double saved_at = a.time();
    const auto first = run(a, COLD, true, hourly(400), nullptr);
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    a.set_time(saved_at);
    const auto again = run(a, COLD, true, hourly(400), nullptr);
    expect(same_bits(first, again), "the continuation after fmi2SetFMUstate differs");
    a.ok(fmi.fmi2FreeFMUstate(a.c(), &state), "fmi2FreeFMUstate");
    expect(state == nullptr, "fmi2FreeFMUstate leaves the state pointer set");

    Instance b(fmi, guid, "deserialised");
    b.ok(b.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    run(b, MILD, false, hourly(10), nullptr);
    fmi2FMUstate read = nullptr;
    b.ok(fmi.fmi2DeSerializeFMUstate(b.c(), bytes.data(), bytes.size(), &read), "fmi2DeSerializeFMUstate");
    b.ok(fmi.fmi2SetFMUstate(b.c(), read), "fmi2SetFMUstate");
    b.set_time(saved_at);
    const auto third = run(b, COLD, true, hourly(400), nullptr);
    expect(same_bits(first, third), "the continuation from the deserialised state differs");
    b.ok(fmi.fmi2FreeFMUstate(b.c(), &read), "fmi2FreeFMUstate");
    table.row("state").text("restored and deserialised continuations equal").integer(static_cast<long long>(size));

    // Bytes that are no state of this FMU are refused.
    bytes[0] ^= 0x55;
    fmi2FMUstate bad = nullptr;
    status("fmi2DeSerializeFMUstate (damaged)", fmi.fmi2DeSerializeFMUstate(b.c(), bytes.data(), bytes.size(), &bad));
    status("fmi2DeSerializeFMUstate (short)", fmi.fmi2DeSerializeFMUstate(b.c(), bytes.data(), bytes.size() - 1, &bad));
    expect(bad == nullptr, "a refused deserialisation made a state");
    logged(b);
  }

  // fmi2Reset: the same run again from the start.
  {
    Instance a(fmi, guid, "reset");
    a.ok(a.initialise(MODE_2, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    const auto before = run(a, COLD, true, hourly(300), nullptr);
    a.ok(fmi.fmi2Reset(a.c()), "fmi2Reset");
    a.ok(a.initialise(MODE_2, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    const auto after = run(a, COLD, true, hourly(300), nullptr);
    expect(same_bits(before, after), "after fmi2Reset the run differs");
    table.row("reset").text("the run after fmi2Reset equals the first").integer(300);
  }

  // Parameter errors: fmi2Error with each parameter named; after fmi2Reset
  // with valid values the pond runs.
  {
    Instance a(fmi, guid, "bad_parameters");
    const fmi2Status s = a.initialise({{1, 2.0}, {4, 0.0}, {13, 0.02}, {24, 1.0}}, first_inputs(COLD, true, 3600.0));
    status("fmi2ExitInitializationMode (parameters 4, 13, 24 out of range)", s);
    expect(s == fmi2Error, "bad parameters did not fail fmi2ExitInitializationMode");
    const std::string all = [&] {
      std::string t;
      for (const std::string& l : a.log().lines) t += l + "\n";
      return t;
    }();
    for (const char* wanted : {"parameter 4 (POND_LENGTH, pond_length, value reference 4) is 0 m but must be > 0",
                               "parameter 13 (PIPE_WALL_THICKNESS", "parameter 24 (ICE_ALBEDO, ice_albedo, value "
                               "reference 24) is 1 but must be >= 0 and < 1"})
      expect(all.find(wanted) != std::string::npos, "the log does not say \"" + std::string(wanted) + "\":\n" + all);
    logged(a);
    Outputs o{};
    const fmi2ValueReference out_1 = 201;
    status("fmi2DoStep in the error phase", fmi.fmi2DoStep(a.c(), 0.0, 3600.0, fmi2True));
    status("fmi2GetReal in the error phase", fmi.fmi2GetReal(a.c(), &out_1, 1, o.data()));
    logged(a);
    a.ok(fmi.fmi2Reset(a.c()), "fmi2Reset");
    a.ok(a.initialise(MODE_2, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode after fmi2Reset");
    const auto runs = run(a, COLD, true, hourly(300), nullptr);
    std::vector<Outputs> reference(alone_2.begin(), alone_2.begin() + 300);
    expect(same_bits(runs, reference), "the run after a refused start and fmi2Reset differs");
  }

  // Calls out of place fail; fmi2SetFMUstate brings the instance back.
  {
    Instance a(fmi, guid, "misuse");
    const fmi2ValueReference out_1 = 201, param_4 = 4, nothing = 999;
    double v = 0.0;
    status("fmi2GetReal before initialisation", fmi.fmi2GetReal(a.c(), &out_1, 1, &v));
    a.ok(fmi.fmi2Reset(a.c()), "fmi2Reset");
    a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    run(a, MILD, false, hourly(24), nullptr);
    fmi2FMUstate state = nullptr;
    a.ok(fmi.fmi2GetFMUstate(a.c(), &state), "fmi2GetFMUstate");
    const double saved_at = a.time();
    const auto first = run(a, MILD, false, hourly(24), nullptr);
    v = 40.0;
    status("fmi2SetReal of a parameter after initialisation", fmi.fmi2SetReal(a.c(), &param_4, 1, &v));
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    status("fmi2SetReal of an output", fmi.fmi2SetReal(a.c(), &out_1, 1, &v));
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    status("fmi2GetReal of value reference 999", fmi.fmi2GetReal(a.c(), &nothing, 1, &v));
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    status("fmi2DoStep of 0 s", fmi.fmi2DoStep(a.c(), saved_at, 0.0, fmi2True));
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    Inputs nan_wind = first_inputs(MILD, false, saved_at + 3600.0);
    nan_wind[3] = std::nan("");
    a.set_inputs(nan_wind);
    status("fmi2DoStep with input 4 not a number", fmi.fmi2DoStep(a.c(), saved_at, 3600.0, fmi2True));
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    status("fmi2DoStep from a communication point 1 s off",
           fmi.fmi2DoStep(a.c(), saved_at + 1.0, 3600.0, fmi2True));  // a warning: the pond knows no clock
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    a.set_time(saved_at);
    const auto again = run(a, MILD, false, hourly(24), nullptr);
    expect(same_bits(first, again), "after failed calls and fmi2SetFMUstate the run differs");
    a.ok(fmi.fmi2FreeFMUstate(a.c(), &state), "fmi2FreeFMUstate");
    status("fmi2Terminate", fmi.fmi2Terminate(a.c()));
    status("fmi2DoStep after fmi2Terminate", fmi.fmi2DoStep(a.c(), a.time(), 3600.0, fmi2True));
    const fmi2String unknown[] = {"logNothing"};
    status("fmi2SetDebugLogging of an unknown category", fmi.fmi2SetDebugLogging(a.c(), fmi2True, 1, unknown));
    logged(a);
  }

  // The log of calls, when asked for.
  {
    Instance a(fmi, guid, "calls", true);
    a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    run(a, MILD, false, hourly(1), nullptr);
    const fmi2String calls[] = {"logCalls"};
    a.ok(fmi.fmi2SetDebugLogging(a.c(), fmi2False, 1, calls), "fmi2SetDebugLogging");
    const std::size_t logged_calls = a.log().lines.size();
    run(a, MILD, false, hourly(1), nullptr);  // not logged
    expect(a.log().lines.size() == logged_calls, "calls are logged after the log of calls was switched off");
    // (The logged values of the inputs may differ in the last digit between
    // platforms' math libraries: the table gets the step's line only.)
    const std::string step = "calls [logCalls, status 0] fmi2DoStep(currentCommunicationPoint=0, communicationStepSize=3600)";
    bool found = false;
    for (const std::string& line : a.log().lines) found = found || line == step;
    expect(found, "the log of calls has no line \"" + step + "\"");
    table.row("log").text(step);
  }

  // Another build's GUID, or model exchange: no instance.
  {
    Log log;
    fmi2CallbackFunctions callbacks{};
    callbacks.logger = log_message;
    callbacks.componentEnvironment = &log;
    const fmi2Component wrong = fmi.fmi2Instantiate("wrong_guid", fmi2CoSimulation,
                                                    "{00000000-0000-0000-0000-000000000000}", "", &callbacks,
                                                    fmi2False, fmi2False);
    const fmi2Component me = fmi.fmi2Instantiate("model_exchange", fmi2ModelExchange, guid.c_str(), "", &callbacks,
                                                 fmi2False, fmi2False);
    expect(wrong == nullptr && me == nullptr, "fmi2Instantiate accepted another GUID or model exchange");
    for (const std::string& line : log.lines) table.row("log").text(line);
  }
}

// ------------------------------------------------- the model description

// A variable as the model description declares it.
struct Variable {
  std::string name;
  fmi2ValueReference vr = 0;
  std::string causality;
  std::optional<double> start;
};

struct Model {
  std::string guid;
  std::vector<Variable> variables;
  std::optional<std::string> description, rows;  // pondsim_rows' files

  const Variable& named(const std::string& name) const {
    for (const Variable& v : variables)
      if (v.name == name) return v;
    throw Failure("the model description has no variable \"" + name + "\"");
  }
  std::vector<fmi2ValueReference> references(const std::string& causality) const {
    std::vector<fmi2ValueReference> vr;
    for (const Variable& v : variables)
      if (v.causality == causality) vr.push_back(v.vr);
    return vr;
  }
};

std::vector<Variable> variables_of(const std::string& xml) {
  std::vector<Variable> list;
  const std::regex variable(
      "<ScalarVariable name=\"([^\"]*)\" valueReference=\"([0-9]+)\"[^>]*causality=\"([a-z]+)\"[^>]*>\\s*<Real([^>]*)/>");
  const std::regex start("start=\"([^\"]*)\"");
  for (std::sregex_iterator it(xml.begin(), xml.end(), variable), end; it != end; ++it) {
    Variable v;
    v.name = (*it)[1].str();
    v.vr = static_cast<fmi2ValueReference>(std::stoul((*it)[2].str()));
    v.causality = (*it)[3].str();
    const std::string real = (*it)[4].str();
    std::smatch m;
    if (std::regex_search(real, m, start)) v.start = std::stod(m[1].str());
    list.push_back(v);
  }
  return list;
}

// ------------------------------------------------------------ conformance

// All values of the variables `vr` of instance c.
std::vector<double> values_of(const Binary& fmi, fmi2Component c, const std::vector<fmi2ValueReference>& vr,
                              const char* what) {
  std::vector<double> v(vr.size());
  const fmi2Status s = fmi.fmi2GetReal(c, vr.data(), vr.size(), v.data());
  expect(s == fmi2OK, std::string("fmi2GetReal of ") + what + " returned " + status_name(s));
  return v;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

bool logged_text(const Log& log, const std::string& wanted) {
  for (const std::string& line : log.lines)
    if (line.find(wanted) != std::string::npos) return true;
  return false;
}

std::string all_lines(const Log& log) {
  std::string t;
  for (const std::string& l : log.lines) t += l + "\n";
  return t;
}

// FNV-1a, 64 bits: the checksum that ends a serialised state.
std::uint64_t fnv1a(const fmi2Byte* p, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The fields of a serialised state (docs/fmu.md): the pond's mode and layers
// as u32 at bytes 72 and 76, parameter n as a double at 100 + 8 (n - 1), the
// checksum in the last 8 bytes.
constexpr std::size_t STATE_MODE_AT = 72, STATE_LAYERS_AT = 76, STATE_PARAMETERS_AT = 100;

void put_u32(std::vector<fmi2Byte>& bytes, std::size_t at, std::uint32_t x) { std::memcpy(bytes.data() + at, &x, 4); }
void put_parameter(std::vector<fmi2Byte>& bytes, int n, double x) {
  std::memcpy(bytes.data() + STATE_PARAMETERS_AT + 8 * static_cast<std::size_t>(n - 1), &x, 8);
}
void seal(std::vector<fmi2Byte>& bytes) {
  const std::uint64_t sum = fnv1a(bytes.data(), bytes.size() - 8);
  std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
}

std::vector<fmi2Byte> serialised(const Binary& fmi, Instance& i) {
  fmi2FMUstate state = nullptr;
  i.ok(fmi.fmi2GetFMUstate(i.c(), &state), "fmi2GetFMUstate");
  std::size_t size = 0;
  i.ok(fmi.fmi2SerializedFMUstateSize(i.c(), state, &size), "fmi2SerializedFMUstateSize");
  std::vector<fmi2Byte> bytes(size);
  i.ok(fmi.fmi2SerializeFMUstate(i.c(), state, bytes.data(), bytes.size()), "fmi2SerializeFMUstate");
  i.ok(fmi.fmi2FreeFMUstate(i.c(), &state), "fmi2FreeFMUstate");
  return bytes;
}

// The layered pond (mode 3) of the documentation's defaults with the heat
// carrier, 20 layers.
const std::vector<std::pair<int, double>> MODE_3 = {{1, 3.0}, {14, 2.0}, {15, 30.0}, {22, 201.0}, {28, 20.0}};

// `steps` hours of the cold climate, every output of the model description
// after each; snowfall (input 10) of 0.5 mm/h in the nights of mode 3.
std::vector<std::vector<double>> run_all(const Binary& fmi, const Model& model, Instance& fmu, int steps) {
  const std::vector<fmi2ValueReference> outputs = model.references("output");
  const fmi2ValueReference snowfall = model.named("snowfall").vr;
  std::vector<std::vector<double>> all;
  for (int k = 0; k < steps; ++k) {
    const double end_h = (fmu.time() + 3600.0) / 3600.0;
    const double snow = std::fmod(end_h, 24.0) < 6.0 ? 0.5 : 0.0;
    fmu.set(snowfall, snow);
    fmu.step(inputs_at(end_h, COLD, true), 3600.0);
    all.push_back(values_of(fmi, fmu.c(), outputs, "the outputs"));
  }
  return all;
}

void conformance(const Binary& fmi, const Model& model, ScenarioTable& table) {
  auto status = [&](const std::string& what, fmi2Status s) { table.row("status").text(what).text(status_name(s)); };
  const std::vector<fmi2ValueReference> outputs = model.references("output");

  // Every variable reachable by its value reference: each parameter and
  // input set to its start and read back, in initialization mode; every
  // variable read when stepping.
  {
    Instance a(fmi, model.guid, "references");
    a.ok(fmi.fmi2SetupExperiment(a.c(), fmi2False, 0.0, 0.0, fmi2False, 0.0), "fmi2SetupExperiment");
    a.ok(fmi.fmi2EnterInitializationMode(a.c()), "fmi2EnterInitializationMode");
    int settable = 0;
    for (const Variable& v : model.variables) {
      if (v.causality == "output") continue;
      expect(v.start.has_value(), v.name + " has no start value");
      const double x = *v.start;
      expect(fmi.fmi2SetReal(a.c(), &v.vr, 1, &x) == fmi2OK,
             "fmi2SetReal of " + v.name + " (value reference " + std::to_string(v.vr) + ") fails: " + a.last_log());
      const std::vector<double> back = values_of(fmi, a.c(), {v.vr}, v.name.c_str());
      expect(same_bits(back, {x}), v.name + " reads back " + std::to_string(back[0]) + " after it was set to " +
                                       std::to_string(x));
      ++settable;
    }
    a.ok(fmi.fmi2ExitInitializationMode(a.c()), "fmi2ExitInitializationMode");
    for (const Variable& v : model.variables) values_of(fmi, a.c(), {v.vr}, v.name.c_str());
    expect(model.named("site_latitude").causality == "parameter", "site_latitude is not a parameter");
    table.row("references").text("every parameter and input set and read, every variable read").integer(settable);
  }

  // The outputs read in initialization mode are the start's, in each mode.
  for (const auto& [mode, parameters] :
       {std::pair{1, MODE_1}, std::pair{2, MODE_2}, std::pair{3, MODE_3}}) {
    Instance a(fmi, model.guid, "initialization_" + std::to_string(mode));
    a.ok(fmi.fmi2SetupExperiment(a.c(), fmi2False, 0.0, 0.0, fmi2False, 0.0), "fmi2SetupExperiment");
    a.ok(fmi.fmi2EnterInitializationMode(a.c()), "fmi2EnterInitializationMode");
    for (const auto& [n, v] : parameters) a.set(parameter_vr(n), v);
    a.set_inputs(first_inputs(COLD, true, 3600.0));
    const std::vector<double> during = values_of(fmi, a.c(), outputs, "the outputs in initialization mode");
    a.ok(fmi.fmi2ExitInitializationMode(a.c()), "fmi2ExitInitializationMode");
    const std::vector<double> after = values_of(fmi, a.c(), outputs, "the start's outputs");
    expect(same_bits(during, after), "mode " + std::to_string(mode) +
                                         ": the outputs in initialization mode are not those of the start");
    // Output 2, the outlet at the start, is input 8 in every mode.
    expect(after[1] == first_inputs(COLD, true, 3600.0)[7],
           "mode " + std::to_string(mode) + ": the start's outlet is " + number_text(after[1]) + ", not input 8");
  }
  table.row("initialization").text("outputs in initialization mode equal the start's in modes 1 to 3");

  // A communication point away from the FMU's time: a warning, and the step
  // goes from the point given (the pond knows no clock, so it computes the
  // same step).
  {
    Instance a(fmi, model.guid, "communication_points");
    a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    run(a, MILD, false, hourly(24), nullptr);
    const double t = a.time();
    fmi2FMUstate state = nullptr;
    a.ok(fmi.fmi2GetFMUstate(a.c(), &state), "fmi2GetFMUstate");
    a.set_inputs(inputs_at(t / 3600.0 + 1.0, MILD, false));
    std::vector<double> on_time;
    struct Case {
      const char* what;
      double offset_s;
      fmi2Status expected;
    };
    for (const Case& c : {Case{"on time", 0.0, fmi2OK}, Case{"ahead by 1800 s", 1800.0, fmi2Warning},
                          Case{"behind by 1800 s", -1800.0, fmi2Warning}}) {
      a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
      a.log().lines.clear();
      const fmi2Status s = fmi.fmi2DoStep(a.c(), t + c.offset_s, 3600.0, fmi2True);
      status(std::string("fmi2DoStep ") + c.what, s);
      expect(s == c.expected, std::string("fmi2DoStep ") + c.what + " returned " + status_name(s));
      const bool warned = logged_text(a.log(), "is not the time the FMU has reached");
      expect(warned == (c.expected == fmi2Warning),
             std::string("fmi2DoStep ") + c.what + (warned ? " logged" : " did not log") + " a warning:\n" +
                 all_lines(a.log()));
      double reached = 0.0;
      a.ok(fmi.fmi2GetRealStatus(a.c(), fmi2LastSuccessfulTime, &reached), "fmi2GetRealStatus");
      expect(reached == t + c.offset_s + 3600.0, std::string("after fmi2DoStep ") + c.what + " the FMU's time is " +
                                                     number_text(reached) + " s, not the point plus the step, " +
                                                     number_text(t + c.offset_s + 3600.0) + " s");
      const std::vector<double> o = values_of(fmi, a.c(), outputs, "the outputs");
      if (on_time.empty()) on_time = o;
      expect(same_bits(o, on_time), std::string("the step ") + c.what + " differs from the step on time");
      for (const std::string& line : a.log().lines) table.row("log").text(line);
    }
    // The snowfall is mode 3's: below it, not read, so not a number does no
    // harm.
    a.ok(fmi.fmi2SetFMUstate(a.c(), state), "fmi2SetFMUstate");
    a.set(model.named("snowfall").vr, std::nan(""));
    const fmi2Status s = fmi.fmi2DoStep(a.c(), t, 3600.0, fmi2True);
    status("fmi2DoStep in mode 1 with the snowfall not a number", s);
    expect(s == fmi2OK, "a mode-1 step refused a snowfall that is not a number: " + a.last_log());
    expect(same_bits(values_of(fmi, a.c(), outputs, "the outputs"), on_time),
           "the snowfall changed a mode-1 step");
    a.ok(fmi.fmi2FreeFMUstate(a.c(), &state), "fmi2FreeFMUstate");
  }

  // A state of one mode restored into an instance set up in another: the
  // state carries its mode, parameters and pond, so the continuation is the
  // saved instance's, to the bit, both ways.
  for (const auto& [from, into] : {std::pair{MODE_3, MODE_1}, std::pair{MODE_1, MODE_3}}) {
    const std::string name = "mode " + std::to_string(static_cast<int>(from[0].second)) + " into mode " +
                             std::to_string(static_cast<int>(into[0].second));
    Instance saved(fmi, model.guid, "saved");
    saved.ok(saved.initialise(from, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    run_all(fmi, model, saved, 300);
    const std::vector<fmi2Byte> bytes = serialised(fmi, saved);
    const double saved_at = saved.time();
    const auto first = run_all(fmi, model, saved, 200);

    Instance other(fmi, model.guid, "other");
    other.ok(other.initialise(into, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    run_all(fmi, model, other, 10);
    fmi2FMUstate read = nullptr;
    other.ok(fmi.fmi2DeSerializeFMUstate(other.c(), bytes.data(), bytes.size(), &read), "fmi2DeSerializeFMUstate");
    other.ok(fmi.fmi2SetFMUstate(other.c(), read), "fmi2SetFMUstate");
    other.ok(fmi.fmi2FreeFMUstate(other.c(), &read), "fmi2FreeFMUstate");
    other.set_time(saved_at);
    const auto again = run_all(fmi, model, other, 200);
    for (std::size_t k = 0; k < first.size(); ++k)
      expect(same_bits(first[k], again[k]), name + ": step " + std::to_string(k + 1) + " of the continuation differs");
    table.row("modes").text(name + ": the continuation equals the saved instance's").integer(200);
  }

  // Freed and foreign objects: fmi2Error and a message, never a read through
  // the pointer (the sanitizers' build would report one).
  {
    Instance a(fmi, model.guid, "freed_states");
    a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    fmi2FMUstate state = nullptr;
    a.ok(fmi.fmi2GetFMUstate(a.c(), &state), "fmi2GetFMUstate");
    fmi2FMUstate copy = state;
    a.ok(fmi.fmi2FreeFMUstate(a.c(), &state), "fmi2FreeFMUstate");
    int foreign = 0;
    std::size_t size = 0;
    std::vector<fmi2Byte> bytes(64);
    struct Misuse {
      const char* what;
      std::function<fmi2Status()> call;
    };
    const Misuse misuses[] = {
        {"fmi2FreeFMUstate of a freed state", [&] { return fmi.fmi2FreeFMUstate(a.c(), &copy); }},
        {"fmi2SetFMUstate of a freed state", [&] { return fmi.fmi2SetFMUstate(a.c(), copy); }},
        {"fmi2SerializedFMUstateSize of a freed state",
         [&] { return fmi.fmi2SerializedFMUstateSize(a.c(), copy, &size); }},
        {"fmi2SerializeFMUstate of a freed state",
         [&] { return fmi.fmi2SerializeFMUstate(a.c(), copy, bytes.data(), bytes.size()); }},
        {"fmi2GetFMUstate over a freed state", [&] { return fmi.fmi2GetFMUstate(a.c(), &copy); }},
        {"fmi2SetFMUstate of a foreign pointer", [&] { return fmi.fmi2SetFMUstate(a.c(), &foreign); }},
    };
    for (const Misuse& m : misuses) {
      a.log().lines.clear();
      const fmi2Status s = m.call();
      status(m.what, s);
      expect(s == fmi2Error, std::string(m.what) + " returned " + status_name(s));
      expect(logged_text(a.log(), "no live state of this FMU"), std::string(m.what) + " logged no reason:\n" +
                                                                    all_lines(a.log()));
      a.ok(fmi.fmi2Reset(a.c()), "fmi2Reset");
      a.ok(a.initialise(MODE_1, first_inputs(MILD, false, 3600.0)), "fmi2ExitInitializationMode");
    }
    expect(copy != nullptr, "a refused fmi2FreeFMUstate cleared the master's pointer");

    // A state outlives no instance: freeing the instance frees its states.
    fmi2CallbackFunctions callbacks{};
    Log log;
    callbacks.logger = log_message;
    callbacks.componentEnvironment = &log;
    fmi2Component gone = fmi.fmi2Instantiate("freed_instance", fmi2CoSimulation, model.guid.c_str(), "", &callbacks,
                                             fmi2False, fmi2False);
    expect(gone != nullptr, "fmi2Instantiate failed");
    expect(fmi.fmi2SetupExperiment(gone, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
               fmi.fmi2EnterInitializationMode(gone) == fmi2OK && fmi.fmi2ExitInitializationMode(gone) == fmi2OK,
           "the instance to free does not start: " + all_lines(log));
    fmi2FMUstate orphan = nullptr;
    expect(fmi.fmi2GetFMUstate(gone, &orphan) == fmi2OK, "fmi2GetFMUstate failed");
    fmi.fmi2FreeInstance(gone);
    a.log().lines.clear();
    status("fmi2SetFMUstate of a state of a freed instance", fmi.fmi2SetFMUstate(a.c(), orphan));
    expect(logged_text(a.log(), "no live state of this FMU"), "a state of a freed instance was not refused");
    a.ok(fmi.fmi2Reset(a.c()), "fmi2Reset");

    // The freed instance itself, and a pointer that never was one.
    double v = 0.0;
    const fmi2ValueReference out_1 = 201;
    for (fmi2Component c : {gone, static_cast<fmi2Component>(&foreign)}) {
      const char* whose = c == gone ? "a freed instance" : "a foreign pointer";
      const fmi2Status step = fmi.fmi2DoStep(c, 0.0, 3600.0, fmi2True);
      const fmi2Status get = fmi.fmi2GetReal(c, &out_1, 1, &v);
      const fmi2Status reset = fmi.fmi2Reset(c);
      expect(step == fmi2Error && get == fmi2Error && reset == fmi2Error,
             std::string("fmi2DoStep, fmi2GetReal or fmi2Reset of ") + whose + " did not fail");
      fmi.fmi2FreeInstance(c);  // refused: freed twice, or never made
      status(std::string("fmi2DoStep of ") + whose, step);
    }
    expect(log.lines.empty(), "the freed instance logged after fmi2FreeInstance:\n" + all_lines(log));
  }

  // A serialised state holds what the pond's mode carries: more in a higher
  // mode, more with more layers.
  {
    std::vector<std::size_t> sizes;
    std::string listed;
    std::vector<std::pair<int, double>> layers_40 = MODE_3;
    layers_40.back() = {28, 40.0};
    for (const auto& parameters : {MODE_1, MODE_2, MODE_3, layers_40}) {
      Instance a(fmi, model.guid, "sizes");
      a.ok(a.initialise(parameters, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
      sizes.push_back(serialised(fmi, a).size());
      listed += (listed.empty() ? "" : ", ") + std::to_string(sizes.back());
    }
    for (std::size_t k = 1; k < sizes.size(); ++k)
      expect(sizes[k] > sizes[k - 1], "the serialised states of modes 1, 2, 3 (20 layers) and 3 (40 layers) take " +
                                          listed + " bytes: not more with each");
    std::printf("serialised states: %s bytes (modes 1, 2, 3 with 20 layers, 3 with 40)\n", listed.c_str());
  }

  // A serialised state is checked before it is taken: the header's mode and
  // layers against the state's parameters and the FMU's ranges, the checksum,
  // the size.
  {
    Instance a(fmi, model.guid, "deserialised");
    a.ok(a.initialise(MODE_3, first_inputs(COLD, true, 3600.0)), "fmi2ExitInitializationMode");
    run_all(fmi, model, a, 48);
    const std::vector<fmi2Byte> good = serialised(fmi, a);
    struct Edit {
      const char* what;
      std::function<void(std::vector<fmi2Byte>&)> edit;
      const char* reason;  // in the log, or nullptr: taken
    };
    const Edit edits[] = {
        {"as serialised", [](std::vector<fmi2Byte>&) {}, nullptr},
        {"mode 9", [](std::vector<fmi2Byte>& b) { put_u32(b, STATE_MODE_AT, 9); seal(b); }, "mode 9 is no mode"},
        {"mode 1 over mode 3's parameters", [](std::vector<fmi2Byte>& b) { put_u32(b, STATE_MODE_AT, 1); seal(b); },
         "says mode 1 but its parameter 1 is 3"},
        {"1000 layers",
         [](std::vector<fmi2Byte>& b) {
           put_u32(b, STATE_LAYERS_AT, 1000);
           put_parameter(b, 28, 1000.0);
           seal(b);
         },
         "1000 layers"},
        {"21 layers over 20 layers' column",
         [](std::vector<fmi2Byte>& b) {
           put_u32(b, STATE_LAYERS_AT, 21);
           put_parameter(b, 28, 21.0);
           seal(b);
         },
         "carries"},
        {"a parameter out of range", [](std::vector<fmi2Byte>& b) { put_parameter(b, 4, -30.0); seal(b); },
         "outside their valid ranges"},
        {"a byte of the pond changed", [](std::vector<fmi2Byte>& b) { b[b.size() / 2] ^= 0x10; }, "checksum"},
        {"the last byte cut off", [](std::vector<fmi2Byte>& b) { b.pop_back(); }, "bytes"},
    };
    for (const Edit& e : edits) {
      std::vector<fmi2Byte> bytes = good;
      e.edit(bytes);
      a.log().lines.clear();
      fmi2FMUstate read = nullptr;
      const fmi2Status s = fmi.fmi2DeSerializeFMUstate(a.c(), bytes.data(), bytes.size(), &read);
      status(std::string("fmi2DeSerializeFMUstate, ") + e.what, s);
      if (e.reason == nullptr) {
        expect(s == fmi2OK && read != nullptr, std::string("the state ") + e.what + " was refused: " + a.last_log());
        a.ok(fmi.fmi2FreeFMUstate(a.c(), &read), "fmi2FreeFMUstate");
        continue;
      }
      expect(s == fmi2Error && read == nullptr, std::string("the state with ") + e.what + " was taken");
      expect(logged_text(a.log(), e.reason), std::string("the state with ") + e.what + " was refused without \"" +
                                                 e.reason + "\":\n" + all_lines(a.log()));
      a.ok(fmi.fmi2Reset(a.c()), "fmi2Reset");
    }
  }
}

// The pond of a pondsim description (its [pond] lines that name a parameter
// of the FMU) stepped hourly through the inputs of pondsim's results file:
// each output column equals the FMU's output of that name, to the bit.
void pondsim_rows(const Binary& fmi, const Model& model, ScenarioTable& table) {
  if (!model.description || !model.rows) throw UsageError{"pondsim_rows needs --description FILE --rows FILE"};
  std::vector<std::pair<int, double>> parameters;
  {
    std::istringstream in(read_file(*model.description));
    std::string line, section;
    const std::regex header("^\\[([a-z_.]+)\\]"), key("^([a-z_0-9]+)\\s*=\\s*([-+0-9.eE]+)\\s*(#.*)?$");
    // A basin's table on one line, basin = [[depth_m, area_m2], ...]: the
    // FMU's basin_points and its points' basin_depth_k and basin_area_k.
    const std::regex basin("^basin\\s*=\\s*\\[(.*)\\]\\s*$"),
        point("\\[\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\]");
    auto set_named = [&](const std::string& name, double value) {
      for (const Variable& v : model.variables)
        if (v.name == name && v.causality == "parameter") {
          parameters.emplace_back(static_cast<int>(v.vr), value);
          return;
        }
      throw Failure("the model description has no parameter \"" + name + "\"");
    };
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, header)) section = m[1].str();
      if (section == "pond" && std::regex_match(line, m, basin)) {
        const std::string points = m[1].str();
        int k = 0;
        for (auto it = std::sregex_iterator(points.begin(), points.end(), point); it != std::sregex_iterator(); ++it) {
          ++k;
          set_named("basin_depth_" + std::to_string(k), std::stod((*it)[1].str()));
          set_named("basin_area_" + std::to_string(k), std::stod((*it)[2].str()));
        }
        set_named("basin_points", k);
        continue;
      }
      if (section != "pond" || !std::regex_match(line, m, key)) continue;
      for (const Variable& v : model.variables)
        if (v.name == m[1].str() && v.causality == "parameter")
          parameters.emplace_back(static_cast<int>(v.vr), std::stod(m[2].str()));
    }
  }
  const auto rows = pond::wintest::parse_csv(read_file(*model.rows), *model.rows);
  expect(rows.size() > 1, *model.rows + " has no rows");
  const std::vector<std::string>& columns = rows[0];
  std::vector<std::pair<std::size_t, fmi2ValueReference>> inputs, outputs;
  for (std::size_t k = 0; k < columns.size(); ++k)
    for (const Variable& v : model.variables) {
      if (v.name != columns[k]) continue;
      if (v.causality == "input") inputs.emplace_back(k, v.vr);
      if (v.causality == "output") outputs.emplace_back(k, v.vr);
    }
  expect(!outputs.empty() && !inputs.empty(), *model.rows + " names no input or output of the FMU");

  Instance fmu(fmi, model.guid, "pondsim_rows");
  auto set_row = [&](const std::vector<std::string>& row) {
    for (const auto& [k, vr] : inputs) fmu.set(vr, std::stod(row[k]));
  };
  fmu.ok(fmi.fmi2SetupExperiment(fmu.c(), fmi2False, 0.0, 0.0, fmi2False, 0.0), "fmi2SetupExperiment");
  fmu.ok(fmi.fmi2EnterInitializationMode(fmu.c()), "fmi2EnterInitializationMode");
  for (const auto& [n, v] : parameters) fmu.set(parameter_vr(n), v);
  set_row(rows[1]);
  fmu.ok(fmi.fmi2ExitInitializationMode(fmu.c()), "fmi2ExitInitializationMode");
  std::vector<fmi2ValueReference> vr;
  for (const auto& o : outputs) vr.push_back(o.second);
  long long identical = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    set_row(rows[r]);
    fmu.ok(fmi.fmi2DoStep(fmu.c(), static_cast<double>(r - 1) * 3600.0, 3600.0, fmi2True), "fmi2DoStep");
    const std::vector<double> got = values_of(fmi, fmu.c(), vr, "the outputs");
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const double expected = std::stod(rows[r][outputs[i].first]);
      expect(std::memcmp(&got[i], &expected, sizeof expected) == 0 || (std::isnan(got[i]) && std::isnan(expected)),
             "hour " + rows[r][0] + ": " + columns[outputs[i].first] + " is " + number_text(got[i]) +
                 " from the FMU but " + rows[r][outputs[i].first] + " from pondsim");
      ++identical;
    }
  }
  table.row("pondsim").text("identical to the bit").integer(identical).integer(static_cast<long long>(rows.size() - 1));
  std::printf("pondsim_rows: %lld values over %zu steps identical to pondsim's to the bit\n", identical,
              rows.size() - 1);
}

struct Scenario {
  const char* name;
  void (*run)(const Binary&, const Model&, ScenarioTable&);
};
constexpr Scenario SCENARIOS[] = {
    {"year_mode1", [](const Binary& b, const Model& m, ScenarioTable& t) { year_mode1(b, m.guid, t); }},
    {"year_mode2", [](const Binary& b, const Model& m, ScenarioTable& t) { year_mode2(b, m.guid, t); }},
    {"winter_mode2", [](const Binary& b, const Model& m, ScenarioTable& t) { winter_mode2(b, m.guid, t); }},
    {"protocol", [](const Binary& b, const Model& m, ScenarioTable& t) { protocol(b, m.guid, t); }},
    {"conformance", conformance},
    {"pondsim_rows", pondsim_rows}};

Model model_of(const std::string& model_description_file) {
  const std::string xml = read_file(model_description_file);
  std::smatch m;
  if (!std::regex_search(xml, m, std::regex("guid=\"(\\{[0-9a-f-]+\\})\"")))
    throw UsageError{model_description_file + " has no guid attribute"};
  Model model;
  model.guid = m[1].str();
  model.variables = variables_of(xml);
  if (model.variables.empty()) throw UsageError{model_description_file + " declares no variables"};
  return model;
}

int compare(const std::string& expected_file, const std::string& actual_file, double relative) {
  const auto expected = pond::wintest::parse_csv(read_file(expected_file), expected_file);
  const auto actual = pond::wintest::parse_csv(read_file(actual_file), actual_file);
  const auto differences = pond::wintest::compare_tables(expected, actual, relative);
  for (const auto& d : differences)
    std::printf("%s: line %zu, field %zu: %s\n", actual_file.c_str(), d.line, d.field, d.message.c_str());
  if (!differences.empty()) return 1;
  std::printf("%s and %s agree within %g relative (%zu rows)\n", expected_file.c_str(), actual_file.c_str(),
              relative, expected.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto value_of = [&](const std::string& flag) -> std::optional<std::string> {
      for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
      return std::nullopt;
    };
    if (args.size() == 1 && args[0] == "--list") {
      for (const Scenario& s : SCENARIOS) std::printf("%s\n", s.name);
      return 0;
    }
    if (!args.empty() && args[0] == "--compare") {
      if (args.size() != 3 && args.size() != 5) throw UsageError{"--compare EXPECTED ACTUAL [--relative R]"};
      const double relative = args.size() == 5 ? std::stod(args[4]) : 1e-12;
      return compare(args[1], args[2], relative);
    }
    const auto name = value_of("--scenario"), binary = value_of("--binary"),
               description = value_of("--model-description"), output = value_of("--output");
    if (!name || !binary || !description || !output)
      throw UsageError{"--scenario NAME --binary FILE --model-description FILE --output FILE"};
    const Scenario* scenario = nullptr;
    for (const Scenario& s : SCENARIOS)
      if (*name == s.name) scenario = &s;
    if (scenario == nullptr) throw UsageError{"no scenario named \"" + *name + "\" (see --list)"};
    const Binary fmi(*binary);
    ScenarioTable table;
    try {
      Model model = model_of(*description);
      model.description = value_of("--description");
      model.rows = value_of("--rows");
      scenario->run(fmi, model, table);
    } catch (const Failure& e) {
      std::fprintf(stderr, "scenario %s failed: %s\n", name->c_str(), e.what());
      return 1;
    }
    table.write(*output);
    std::printf("scenario %s: %zu rows written to %s with %s\n", name->c_str(), table.size(), output->c_str(),
                binary->c_str());
    return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "fmu_importer: %s\n", e.message.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fmu_importer: %s\n", e.what());
    return 2;
  }
}
