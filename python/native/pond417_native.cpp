// pond417._native: the simulator library and the component as a Python
// extension module. The pure-Python package on top (pond417/) turns what
// these functions return into DataFrames, dictionaries and sweeps.
//
//   simulate(...)   one pondsim run of a description, in this process: the
//                   results CSV as column names and a numpy array, the JSON
//                   summary, the HTML report
//   Unit            one TYPE417 unit driven call by call through the host's
//                   call order (start-time call, normal calls, post-convergence)
//
// The stand-in kernel keeps one clock and one set of unit records for the
// whole process and is not thread safe (kernel/driver.h): every call into it
// here holds one process-wide lock, taken after the GIL is released, so
// Python threads go on while C++ runs and simulations of several threads
// follow one another. A Unit saves its kernel records (storage slots) after
// each call and puts them back before the next, so runs and other units in
// between do not disturb it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "component/type417_description.h"
#include "component/type417_interface.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#include "simulator/description.h"
#include "simulator/inputs.h"
#include "simulator/simulation.h"
#include "support/atomic_file.h"
#include "support/text.h"
#include "weather/epw.h"

namespace py = pybind11;
namespace fs = std::filesystem;
using namespace pond::sim;

namespace {

// ---------------------------------------------------------------------------
// One simulation at a time in the process.

std::mutex& kernel_mutex() {
  static std::mutex m;
  return m;
}

// The GIL released, then the kernel's lock held, for the lifetime of the
// object (the lock is given back first, then the GIL taken again). Never lock
// the kernel while holding the GIL: a thread in a run may need the GIL (to
// look for Ctrl-C) while it holds the lock.
struct KernelTurn {
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> lock{kernel_mutex()};
};

// The component library, opened once for the process and kept open, so that
// its units' records live as long as the process (as in a TRNSYS run of
// several simulations) and every run and Unit share one copy. A library once
// opened is never closed: a Unit started with it keeps calling its entry point.
// Callers hold the kernel's lock.
const trndll::ComponentLibrary& component(const fs::path& file) {
  static std::map<fs::path, std::unique_ptr<trndll::ComponentLibrary>> libraries;
  auto& library = libraries[file];
  if (!library) library = std::make_unique<trndll::ComponentLibrary>(file, type417::type_description().entry_point);
  return *library;
}

// Weather files read once per process for all its runs (a sweep's worker
// reads each weather file once). Guarded by the kernel's lock.
WeatherCache& weather_cache() {
  static WeatherCache cache;
  return cache;
}

// The component library loads with RTLD_LOCAL and takes the kernel's eight
// operations from the global scope. Python opens this module, and with it
// libtrndll, in the local scope; so libtrndll is made global here, once.
void make_kernel_global() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&trndll::reset), &info) == 0 || info.dli_fname == nullptr)
    throw std::runtime_error("cannot find the stand-in kernel library libtrndll in this process");
  if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) == nullptr)
    throw std::runtime_error(fmt::format("cannot make {} global: {}", info.dli_fname, dlerror()));
}

// The component refused its parameters at its start-time call (the message
// lists each one: number, name, value, valid range).
class ParameterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Descriptions from Python values.

std::string python_type(const py::handle& value) { return py::str(py::type::of(value).attr("__name__")); }

// A Python value as a TOML node: dict -> table, list or tuple -> array,
// bool, int, float (numpy scalars included), str and os.PathLike -> string.
// `key` (dotted) names the value in a message, after the description's name.
std::unique_ptr<toml::node> to_node(const py::handle& value, const std::string& key, const std::string& name);

toml::table to_table(const py::dict& dict, const std::string& key, const std::string& description) {
  toml::table table;
  for (auto item : dict) {
    if (!py::isinstance<py::str>(item.first))
      throw DescriptionError(fmt::format("{}: the key {} of {} must be a string, but is {}", description,
                                         std::string(py::repr(item.first)), key.empty() ? "the description" : key,
                                         python_type(item.first)));
    const std::string name = item.first.cast<std::string>();
    const std::string dotted = key.empty() ? name : key + "." + name;
    std::unique_ptr<toml::node> node = to_node(item.second, dotted, description);
    table.insert_or_assign(name, std::move(*node));
  }
  return table;
}

std::unique_ptr<toml::node> to_node(const py::handle& value, const std::string& key, const std::string& name) {
  if (py::isinstance<py::dict>(value))
    return std::make_unique<toml::table>(to_table(py::reinterpret_borrow<py::dict>(value), key, name));
  if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    auto array = std::make_unique<toml::array>();
    std::size_t i = 0;
    for (auto item : value) {
      std::unique_ptr<toml::node> node = to_node(item, fmt::format("{}[{}]", key, i++), name);
      array->push_back(std::move(*node));
    }
    return array;
  }
  if (py::isinstance<py::bool_>(value) || python_type(value) == "bool_")
    return std::make_unique<toml::value<bool>>(value.cast<bool>());
  const py::object object = py::reinterpret_borrow<py::object>(value);
  if (py::isinstance<py::int_>(value) || py::isinstance(value, py::module_::import("numpy").attr("integer")))
    return std::make_unique<toml::value<int64_t>>(py::int_(object).cast<int64_t>());
  if (py::isinstance<py::float_>(value) || py::isinstance(value, py::module_::import("numpy").attr("floating")))
    return std::make_unique<toml::value<double>>(py::float_(object).cast<double>());
  if (py::isinstance<py::str>(value)) return std::make_unique<toml::value<std::string>>(value.cast<std::string>());
  if (py::hasattr(value, "__fspath__"))
    return std::make_unique<toml::value<std::string>>(py::str(value.attr("__fspath__")()).cast<std::string>());
  throw DescriptionError(fmt::format("{}: {} must be a number, a string, a list or a table, but is {} ({})", name,
                                     key, python_type(value), std::string(py::repr(value))));
}

// Overrides merged into `into`: tables key by key, any other value
// replaced, and a key given as None removed (a whole section with it).
void merge(toml::table& into, const py::dict& over, const std::string& key, const std::string& description) {
  for (auto item : over) {
    const std::string name = py::str(item.first);
    const std::string dotted = key.empty() ? name : key + "." + name;
    toml::node* kept = into.get(name);
    if (item.second.is_none()) {
      into.erase(name);
    } else if (kept != nullptr && kept->is_table() && py::isinstance<py::dict>(item.second)) {
      merge(*kept->as_table(), py::reinterpret_borrow<py::dict>(item.second), dotted, description);
    } else {
      std::unique_ptr<toml::node> node = to_node(item.second, dotted, description);
      into.insert_or_assign(name, std::move(*node));
    }
  }
}

// ---------------------------------------------------------------------------
// simulate()

// A folder for one run's outputs, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "pond417-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw OutputError(fmt::format("cannot make a temporary folder for the run's outputs ({})",
                                    std::error_code(errno, std::generic_category()).message()));
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_output(const fs::path& file) { return pond::support::read_whole_file(file, "output file"); }

// The results CSV (numbers in their shortest exact form) as its column names
// and a rows x columns array of the same 64-bit values.
std::pair<std::vector<std::string>, py::array_t<double>> parse_results(const std::string& csv) {
  if (csv.empty()) return {{}, py::array_t<double>(std::vector<py::ssize_t>{0, 0})};  // no file written
  const std::size_t header_end = csv.find('\n');
  std::vector<std::string> columns;
  for (std::size_t at = 0; at <= header_end && header_end != std::string::npos;) {
    const std::size_t comma = std::min(csv.find(',', at), header_end);
    columns.emplace_back(csv.substr(at, comma - at));
    at = comma + 1;
  }
  std::vector<double> values;
  values.reserve(csv.size() / 8);
  const char* p = csv.data() + (header_end == std::string::npos ? csv.size() : header_end + 1);
  const char* end = csv.data() + csv.size();
  while (p < end) {
    double x = 0.0;
    const auto r = std::from_chars(p, end, x);
    if (r.ec != std::errc()) throw std::runtime_error("the results CSV holds a field that is not a number");
    values.push_back(x);
    p = r.ptr + 1;  // past ',' or '\n'
  }
  const std::size_t n = columns.size();
  if (n == 0 || values.size() % n != 0) throw std::runtime_error("the results CSV is not a table");
  py::array_t<double> table({static_cast<py::ssize_t>(values.size() / n), static_cast<py::ssize_t>(n)});
  std::copy(values.begin(), values.end(), table.mutable_data());
  return {std::move(columns), std::move(table)};
}

// Steps between two looks for Ctrl-C (each takes the GIL for a moment).
constexpr long STEPS_PER_SIGNAL_CHECK = 512;

// The description (kind "file": a path; "text": TOML text; "table": a
// dict) with the overrides merged in, its name for messages and the folder
// its relative input paths are taken from.
struct Source {
  toml::table root;
  std::string name;
  fs::path folder;
  fs::path file;  // the description file (kind "file")
};

Source source_of(const std::string& kind, const py::object& payload, const std::string& name,
                 const fs::path& folder, const py::object& overrides) {
  Source source{{}, name, folder, {}};
  toml::table& root = source.root;
  std::string& description_name = source.name;
  fs::path& input_folder = source.folder;
  if (kind == "file") {
    const fs::path path = payload.cast<fs::path>();
    std::string text;
    {
      py::gil_scoped_release release;
      text = read_description_file(path);
    }
    description_name = path.string();
    input_folder = path.parent_path();
    source.file = path;
    root = parse_description_table(text, description_name);
  } else if (kind == "text") {
    root = parse_description_table(payload.cast<std::string>(), description_name);
  } else if (kind == "table") {
    root = to_table(payload.cast<py::dict>(), "", description_name);
  } else {
    throw std::invalid_argument("simulate: kind must be file, text or table");
  }
  if (!overrides.is_none()) merge(root, overrides.cast<py::dict>(), "", description_name);
  return source;
}

// The number of time steps of a description, for sizing a sweep's batches.
long step_count(const std::string& kind, const py::object& payload, const std::string& name,
                const fs::path& folder, const py::object& overrides) {
  const Source source = source_of(kind, payload, name, folder, overrides);
  return describe_table(source.root, source.name, source.folder, source.folder).simulation.step_count;
}

py::dict simulate(const std::string& kind, const py::object& payload, const std::string& name,
                  const fs::path& folder, const py::object& overrides, bool rows, bool report,
                  const fs::path& library) {
  const Source source = source_of(kind, payload, name, folder, overrides);
  const std::string& description_name = source.name;
  // The files go to a scratch folder whatever [output] names (its interval
  // is kept); a run for its summary alone writes none.
  const bool files = rows || report;
  std::optional<ScratchFolder> scratch;
  if (files) scratch.emplace();
  const fs::path out_folder = files ? scratch->path() : fs::path();
  Description d = describe_table(source.root, description_name, source.folder, out_folder);
  d.file = source.file;
  if (files) {
    d.output.results = out_folder / "results.csv";
    d.output.summary = out_folder / "summary.json";
    d.output.report = out_folder / "report.html";
    if (!rows) d.output.steps_per_row = LONG_MAX;
  }

  RunOutcome outcome;
  std::string csv, summary, page;
  {
    KernelTurn turn;
    component(library);  // loaded once and kept
    auto unit = open_component(d, library);
    RunOptions options;
    options.write_report = report;
    options.write_files = files;
    options.weather_cache = &weather_cache();
    // Mode 2: the reference run without flow, for the summary's figures of
    // the ice, as pondsim makes it.
    options.open_unit = [&library](const Description& reference) { return open_component(reference, library); };
    options.progress = [](long done, long) {
      if (done % STEPS_PER_SIGNAL_CHECK != 0) return;
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    };
    try {
      outcome = run_simulation(d, *unit, options);
    } catch (const RunError& e) {
      // The unit refused its parameters at the start-time call.
      if (!trndll::parameter_reports().empty()) throw ParameterError(e.what());
      throw;
    }
    if (files) {
      csv = read_output(outcome.results);
      summary = read_output(outcome.summary_json);
      if (!outcome.report.empty()) page = read_output(outcome.report);
    } else {
      nlohmann::ordered_json json = outcome.summary.to_json();
      json["description"] = d.name;
      summary = json.dump(2) + "\n";
    }
  }
  auto [columns, values] = parse_results(csv);
  py::dict out;
  out["name"] = description_name;
  out["columns"] = columns;
  out["values"] = values;
  out["csv"] = py::bytes(csv);
  out["summary_json"] = summary;
  out["report"] = outcome.report.empty() ? py::object(py::none()) : py::object(py::str(page));
  out["calendar_year"] = outcome.calendar_year;
  out["notes"] = outcome.notes;
  return out;
}

// The summary JSON with "results" naming `results`, as the CLI writes it
// beside its results (same library, same layout).
std::string summary_for(const std::string& summary_json, const std::string& results) {
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(summary_json);
  json["results"] = results;
  return json.dump(2) + "\n";
}

// Files written as one set: each completely into its temporary file first,
// then all renamed into place; `remove` (an earlier run's report where this
// run has none) goes then too. Nothing is replaced when any write fails.
void write_files(const std::vector<std::pair<fs::path, py::bytes>>& files, const std::vector<fs::path>& remove) {
  std::vector<std::pair<fs::path, std::string>> contents;
  for (const auto& [path, bytes] : files) contents.emplace_back(path, std::string(bytes));
  py::gil_scoped_release release;
  std::vector<std::unique_ptr<pond::support::AtomicFile>> written;
  for (const auto& [path, content] : contents) {
    written.push_back(std::make_unique<pond::support::AtomicFile>(path));
    written.back()->write(content);
  }
  for (auto& file : written) file->commit();
  for (const fs::path& path : remove) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
  }
}

long weather_reads() {
  KernelTurn turn;
  return weather_cache().reads();
}

// ---------------------------------------------------------------------------
// Unit

// Unit numbers for Unit objects: 1 is the simulator's own unit; the numbers
// of destroyed units are given out again (their records begin afresh at the
// version-signing call).
class UnitNumbers {
 public:
  int take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      const int n = *free_.begin();
      free_.erase(free_.begin());
      return n;
    }
    return next_++;
  }
  void give_back(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.insert(n);
  }

 private:
  std::mutex mutex_;
  std::set<int> free_;
  int next_ = 2;
};

UnitNumbers& unit_numbers() {
  static UnitNumbers numbers;
  return numbers;
}

// A Unit's host has no stop time: it runs as many steps as it is given.
constexpr double MAX_UNIT_STEPS = 1e9;

class Unit {
 public:
  Unit(std::vector<double> parameters, fs::path library)
      : parameters_(std::move(parameters)), library_(std::move(library)), number_(unit_numbers().take()) {}
  ~Unit() { unit_numbers().give_back(number_); }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  std::vector<double> start(double time_h, double step_h, const std::vector<double>& inputs) {
    KernelTurn turn;
    driver_.reset();
    const trnsys::TypeDescription type = type417::type_description();
    const trndll::UnitSpec described = trndll::unit_of_type(type, number_, parameters_);
    auto driver = std::make_unique<trndll::Driver>(
        component(library_).entry(), trndll::SimulationTimes{time_h, time_h + MAX_UNIT_STEPS * step_h, step_h},
        std::vector<trndll::UnitSpec>{described}, std::vector<trnsys::TypeDescription>{type});
    inputs_ = described.inputs;
    check_inputs(inputs);
    driver->initialise();
    try {
      driver->start({inputs});
    } catch (const trndll::SimulationError& e) {
      if (!trndll::parameter_reports().empty()) throw ParameterError(e.what());
      throw;
    }
    driver_ = std::move(driver);
    start_h_ = time_h;
    step_h_ = step_h;
    step_ = 1;
    iteration_ = 0;
    save();
    return driver_->outputs(0);
  }

  std::vector<double> step(const std::vector<double>& inputs) {
    check_inputs(inputs);
    KernelTurn turn;
    restore("step");
    const std::vector<double> out = driver_->call(0, step_, iteration_, inputs);
    ++iteration_;
    save();
    return out;
  }

  void converge() {
    KernelTurn turn;
    restore("converge");
    if (iteration_ == 0)
      throw std::logic_error(fmt::format("unit {}: converge() before any step() of step {}", number_, step_));
    driver_->post_convergence(step_);
    ++step_;
    iteration_ = 0;
    save();
  }

  void finish() {
    KernelTurn turn;
    restore("finish");
    driver_->finish();
    driver_.reset();
  }

  int number() const { return number_; }
  bool started() const { return driver_ != nullptr; }
  double time_h() const { return step_ > 0 ? start_h_ + static_cast<double>(step_) * step_h_ : start_h_; }
  int iteration() const { return iteration_; }
  std::vector<double> storage() const { return storage_; }

 private:
  void check_inputs(const std::vector<double>& inputs) const {
    if (inputs.size() != static_cast<std::size_t>(inputs_))
      throw std::invalid_argument(
          fmt::format("unit {} (type {}) takes {} inputs, but {} were given", number_, type417::TYPE_NUMBER,
                      inputs_, inputs.size()));
  }

  // The kernel as this unit left it: its clock, its storage slots, no errors
  // of others.
  void restore(const char* what) {
    if (!driver_) throw std::logic_error(fmt::format("unit {}: {}() before start()", number_, what));
    trndll::set_simulation_times(start_h_, step_h_);
    trndll::clear_kernel_errors();
    trndll::set_storage(number_, storage_);
  }
  void save() { storage_ = trndll::storage(number_); }

  std::vector<double> parameters_;
  fs::path library_;
  int number_;
  std::unique_ptr<trndll::Driver> driver_;
  std::vector<double> storage_;
  double start_h_ = 0.0, step_h_ = 1.0;
  int inputs_ = 0;  // the unit's inputs in its mode
  int step_ = 0, iteration_ = 0;
};

// The rows of an interface table, for the Python layer's names and units.
py::list quantities(const auto& table) {
  py::list out;
  for (const auto& q : table)
    out.append(py::dict(py::arg("number") = q.number, py::arg("name") = std::string(q.name),
                        py::arg("key") = std::string(q.key), py::arg("unit") = std::string(q.unit),
                        py::arg("meaning") = std::string(q.meaning), py::arg("first_mode") = q.first_mode));
  return out;
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The pond simulator and the TYPE417 component, for the pond417 package";
  make_kernel_global();

  static py::exception<DescriptionError> description_error(m, "DescriptionError", PyExc_ValueError);
  static py::exception<InputError> input_error(m, "InputError", PyExc_ValueError);
  static py::exception<RunError> run_error(m, "RunError", PyExc_RuntimeError);
  static py::exception<ParameterError> parameter_error(m, "ParameterError", run_error.ptr());
  static py::exception<OutputError> output_error(m, "OutputError", PyExc_OSError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const DescriptionError& e) {
      description_error(e.what());
    } catch (const InputError& e) {
      input_error(e.what());
    } catch (const pond::weather::WeatherError& e) {
      input_error(e.what());
    } catch (const pond::support::FileReadError& e) {
      input_error(e.what());
    } catch (const ParameterError& e) {
      parameter_error(e.what());
    } catch (const RunError& e) {
      run_error(e.what());
    } catch (const trndll::SimulationError& e) {
      run_error(e.what());
    } catch (const OutputError& e) {
      output_error(e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
      PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::logic_error& e) {  // a call out of the host's order
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });

  m.def("simulate", &simulate, py::arg("kind"), py::arg("payload"), py::arg("name"), py::arg("folder"),
        py::arg("overrides"), py::arg("rows"), py::arg("report"), py::arg("library"),
        "Runs a description (kind 'file', 'text' or 'table') with overrides; see pond417.run");
  m.def("step_count", &step_count, py::arg("kind"), py::arg("payload"), py::arg("name"), py::arg("folder"),
        py::arg("overrides"));
  m.def("summary_for", &summary_for, py::arg("summary_json"), py::arg("results"));
  m.def("write_files", &write_files, py::arg("files"), py::arg("remove"),
        "Writes (path, bytes) pairs as one set and removes the paths in `remove`");
  m.def("weather_reads", &weather_reads, "Weather files this process has read (not taken from its cache)");
  m.def("parameters", [] { return quantities(type417::PARAMETERS); });
  m.def("inputs", [] { return quantities(type417::INPUTS); });
  m.def("outputs", [] { return quantities(type417::OUTPUTS); });
  m.attr("TYPICAL_YEAR") = pond::weather::TYPICAL_YEAR;
  m.attr("report_available") = report_available();

  py::class_<Unit>(m, "Unit")
      .def(py::init<std::vector<double>, fs::path>(), py::arg("parameters"), py::arg("library"))
      .def("start", &Unit::start, py::arg("time_h"), py::arg("step_h"), py::arg("inputs"))
      .def("step", &Unit::step, py::arg("inputs"))
      .def("converge", &Unit::converge)
      .def("finish", &Unit::finish)
      .def_property_readonly("unit_number", &Unit::number)
      .def_property_readonly("started", &Unit::started)
      .def_property_readonly("time_h", &Unit::time_h)
      .def_property_readonly("iteration", &Unit::iteration)
      .def_property_readonly("storage", &Unit::storage);
}
