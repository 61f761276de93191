// pond417._native: the simulator library and the component as a Python
// extension module. The pure-Python package on top (pond417/) turns what
// these functions return into DataFrames, dictionaries and sweeps.
//
//   simulate(...)   one pondsim run of a description, in this process: the
//                   results' rows as column names and a numpy array (taken
//                   step by step in memory, no file written), the JSON
//                   summary, the HTML report
//   write_result_set(...)  those results written as pondsim writes them
//   Unit            one pond unit of the component (a PondInstance) called
//                   through the host's call order (start-time call, normal
//                   calls, post-convergence)
//
// Every run runs on a stand-in kernel of its own (kernel/kernel.h), and every
// Unit is an instance of its own, with the GIL released while C++ runs:
// Python threads run simulations and units side by side, and runs and other
// units between a Unit's calls do not disturb it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "component/pond_instance.h"
#include "component/type417_description.h"
#include "component/type417_interface.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#include "simulator/description.h"
#include "simulator/inputs.h"
#include "simulator/output_set.h"
#include "simulator/plausibility.h"
#include "simulator/simulation.h"
#include "support/atomic_file.h"
#include "support/text.h"
#include "weather/epw.h"

namespace py = pybind11;
namespace fs = std::filesystem;
using namespace pond::sim;

namespace {

// ---------------------------------------------------------------------------
// Runs and units on their own kernels: no lock of the process.

// The GIL released for the lifetime of the object, while C++ runs (each run
// and each Unit on a stand-in kernel of its own, so several Python threads
// run side by side).
struct WithoutGil {
  py::gil_scoped_release release;
};

// Weather files read once per process for all its runs (a sweep's worker
// reads each weather file once); the cache is safe across threads.
WeatherCache& weather_cache() {
  static WeatherCache cache;
  return cache;
}

// The component library loads with RTLD_LOCAL and takes the kernel's eight
// operations from the global scope. Python opens this module, and with it
// libtrndll, in the local scope; so libtrndll is made global before the
// first run opens the library (a Unit needs neither: it is the component's
// own object).
void make_kernel_global() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&trndll::reset), &info) == 0 || info.dli_fname == nullptr)
    throw std::runtime_error("cannot find the stand-in kernel library libtrndll in this process");
  if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) == nullptr)
    throw std::runtime_error(fmt::format("cannot make {} global: {}", info.dli_fname, dlerror()));
}

// The component library, opened once for the process and kept open, so that
// every run and Unit share one copy. A library once opened is never closed: a
// Unit started with it keeps calling its entry point.
const trndll::ComponentLibrary& component(const fs::path& file) {
  static std::mutex lock;
  static std::map<fs::path, std::unique_ptr<trndll::ComponentLibrary>> libraries;
  const std::lock_guard<std::mutex> hold(lock);
  if (libraries.empty()) make_kernel_global();
  auto& library = libraries[file];
  if (!library) library = std::make_unique<trndll::ComponentLibrary>(file, type417::type_description().entry_point);
  return *library;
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

// Python values as TOML nodes: dict -> table, list or tuple -> array, bool,
// int, float (numpy scalars included), str and os.PathLike -> string. A value
// that has no TOML form is a DescriptionError naming the description and the
// value's dotted key; so is a dict or list that contains itself (it would
// recurse without end) and nesting deeper than any description has.
class TomlFromPython {
 public:
  explicit TomlFromPython(std::string description) : description_(std::move(description)) {}

  toml::table table(const py::dict& dict, const std::string& key) {
    const Visit visit(*this, dict, key);
    toml::table table;
    for (auto item : dict) {
      if (!py::isinstance<py::str>(item.first))
        throw DescriptionError(fmt::format("{}: the key {} of {} must be a string, but is {}", description_,
                                           std::string(py::repr(item.first)),
                                           key.empty() ? "the description" : key, python_type(item.first)));
      const std::string name = item.first.cast<std::string>();
      std::unique_ptr<toml::node> node = this->node(item.second, dotted(key, name));
      table.insert_or_assign(name, std::move(*node));
    }
    return table;
  }

  std::unique_ptr<toml::node> node(const py::handle& value, const std::string& key) {
    if (py::isinstance<py::dict>(value))
      return std::make_unique<toml::table>(table(py::reinterpret_borrow<py::dict>(value), key));
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
      const Visit visit(*this, value, key);
      auto array = std::make_unique<toml::array>();
      std::size_t i = 0;
      for (auto item : value) {
        std::unique_ptr<toml::node> node = this->node(item, fmt::format("{}[{}]", key, i++));
        array->push_back(std::move(*node));
      }
      return array;
    }
    if (py::isinstance<py::bool_>(value) || python_type(value) == "bool_")
      return std::make_unique<toml::value<bool>>(value.cast<bool>());
    const py::object object = py::reinterpret_borrow<py::object>(value);
    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance<py::int_>(value) || py::isinstance(value, numpy.attr("integer"))) {
      const py::int_ number(object);
      int overflow = 0;
      const long long x = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
      if (overflow != 0)
        throw DescriptionError(fmt::format(
            "{}: {} = {} does not fit a TOML integer (64 bits: -9223372036854775808 to "
            "9223372036854775807); give it as a float",
            description_, key, py::str(static_cast<const py::handle&>(number)).cast<std::string>()));
      if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
      return std::make_unique<toml::value<int64_t>>(static_cast<int64_t>(x));
    }
    if (py::isinstance<py::float_>(value) || py::isinstance(value, numpy.attr("floating")))
      return std::make_unique<toml::value<double>>(py::float_(object).cast<double>());
    if (py::isinstance<py::str>(value)) return std::make_unique<toml::value<std::string>>(value.cast<std::string>());
    if (py::hasattr(value, "__fspath__"))
      return std::make_unique<toml::value<std::string>>(py::str(value.attr("__fspath__")()).cast<std::string>());
    throw DescriptionError(fmt::format("{}: {} must be a number, a string, a list or a table, but is {} ({})",
                                       description_, key, python_type(value),
                                       pond::support::shorten(std::string(py::repr(value)), 80)));
  }

  static std::string dotted(const std::string& key, const std::string& name) {
    return key.empty() ? name : key + "." + name;
  }

 private:
  // A description nests a few levels; far deeper is no description.
  static constexpr std::size_t MAX_DEPTH = 64;

  // A dict or list on the path from the root to the value being converted.
  class Visit {
   public:
    Visit(TomlFromPython& converter, const py::handle& container, const std::string& key)
        : open_(converter.open_) {
      const auto name = [](const std::string& k) { return k.empty() ? std::string("the description") : k; };
      for (const auto& [o, at] : open_)
        if (o == container.ptr())
          throw DescriptionError(fmt::format("{}: {} is {} again (a {} that contains itself has no TOML form)",
                                             converter.description_, name(key), name(at), python_type(container)));
      if (open_.size() >= MAX_DEPTH)
        throw DescriptionError(fmt::format("{}: {} is nested more than {} levels deep", converter.description_,
                                           name(key), MAX_DEPTH));
      open_.emplace_back(container.ptr(), key);
    }
    ~Visit() { open_.pop_back(); }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    std::vector<std::pair<PyObject*, std::string>>& open_;
  };

  std::string description_;
  std::vector<std::pair<PyObject*, std::string>> open_;  // the containers being converted, with their keys
};

void merge(toml::table& into, const py::dict& over, const std::string& key, TomlFromPython& convert,
           const std::string& description);

// Overrides of the ponds of a loop of several ([[pond]] entries): a table of
// each pond's overrides by its name (pond.north.circuit_length), merged into
// that entry.
void merge_ponds(toml::array& entries, const py::dict& over, const std::string& key, TomlFromPython& convert,
                 const std::string& description) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const toml::table* entry = entries.get(i)->as_table();
    const toml::node* name = entry ? entry->get("name") : nullptr;
    names.push_back(name && name->is_string() ? *name->value<std::string>() : fmt::format("pond{}", i + 1));
  }
  for (auto item : over) {
    const std::string name = py::str(item.first);
    const auto at = std::find(names.begin(), names.end(), name);
    toml::table* entry = at == names.end() ? nullptr : entries.get(static_cast<std::size_t>(at - names.begin()))->as_table();
    if (entry == nullptr || !py::isinstance<py::dict>(item.second))
      throw DescriptionError(fmt::format(
          "{}: {} overrides the ponds of a loop of several by their names, each a table of its keys "
          "({}.{}.circuit_length = ...); the ponds are: {}",
          description, TomlFromPython::dotted(key, name), key, names.front(), fmt::join(names, ", ")));
    merge(*entry, py::reinterpret_borrow<py::dict>(item.second), TomlFromPython::dotted(key, name), convert,
          description);
  }
}

// Overrides merged into `into`: tables key by key, any other value
// replaced, and a key given as None removed (a whole section with it); the
// [[pond]] entries of a loop of several by their names.
void merge(toml::table& into, const py::dict& over, const std::string& key, TomlFromPython& convert,
           const std::string& description) {
  for (auto item : over) {
    const std::string name = py::str(item.first);
    const std::string dotted = TomlFromPython::dotted(key, name);
    toml::node* kept = into.get(name);
    if (item.second.is_none()) {
      into.erase(name);
    } else if (kept != nullptr && kept->is_table() && py::isinstance<py::dict>(item.second)) {
      merge(*kept->as_table(), py::reinterpret_borrow<py::dict>(item.second), dotted, convert, description);
    } else if (kept != nullptr && kept->is_array_of_tables() && key.empty() && name == "pond" &&
               py::isinstance<py::dict>(item.second)) {
      merge_ponds(*kept->as_array(), py::reinterpret_borrow<py::dict>(item.second), dotted, convert, description);
    } else {
      std::unique_ptr<toml::node> node = convert.node(item.second, dotted);
      into.insert_or_assign(name, std::move(*node));
    }
  }
}

// ---------------------------------------------------------------------------
// simulate()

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
    TomlFromPython convert(description_name);
    root = convert.table(payload.cast<py::dict>(), "");
  } else {
    throw std::invalid_argument("simulate: kind must be file, text or table");
  }
  if (!overrides.is_none()) {
    TomlFromPython convert(description_name);
    merge(root, overrides.cast<py::dict>(), "", convert, description_name);
  }
  return source;
}

// The number of time steps of a description, for sizing a sweep's batches.
long step_count(const std::string& kind, const py::object& payload, const std::string& name,
                const fs::path& folder, const py::object& overrides) {
  const Source source = source_of(kind, payload, name, folder, overrides);
  return describe_table(source.root, source.name, source.folder, source.folder).simulation.step_count;
}

// A weather file that cannot be read is an InputError in every mode. In mode 2
// without pond.site_elevation the unit's parameters take the elevation from
// the EPW file's header, which the description reader reports as its own
// error; the header is tried here first, so that a missing or unreadable file
// is reported as the weather reader reports it (the run reads it as pondsim does).
void check_weather_header(const Description& d) {
  if (!d.pond.site_elevation_from_weather || d.weather.format != WeatherFormat::epw) return;
  try {
    (void)pond::weather::read_epw_location(d.weather.file);
  } catch (const pond::weather::WeatherError& e) {
    throw InputError(e.what());
  }
}

// The rows of the results, as the results CSV has them (results.h: one
// pond's columns, or a loop of several ponds').
class RowTable {
 public:
  RowTable(const Description& d, std::size_t rows_expected) : columns_(d), row_(columns_.size()) {
    values_.reserve(rows_expected * columns_.size());
  }
  void add(const StepRecord& r) {
    columns_.values(r, row_.data());
    values_.insert(values_.end(), row_.begin(), row_.end());
  }
  const std::vector<std::string>& names() const { return columns_.names(); }
  // The rows x columns array (the values moved into it, no copy).
  py::array_t<double> array() && {
    const std::size_t width = columns_.size();
    const auto rows = static_cast<py::ssize_t>(values_.size() / width);
    auto* kept = new std::vector<double>(std::move(values_));
    py::capsule owner(kept, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>({rows, static_cast<py::ssize_t>(width)}, kept->data(), owner);
  }

 private:
  ResultColumns columns_;
  std::vector<double> row_;
  std::vector<double> values_;
};

// The files a description reads besides itself (the weather file, CSV series),
// for a sweep's store to key a case by their contents.
std::vector<fs::path> input_files(const std::string& kind, const py::object& payload, const std::string& name,
                                  const fs::path& folder, const py::object& overrides) {
  const Source source = source_of(kind, payload, name, folder, overrides);
  const Description d = describe_table(source.root, source.name, source.folder, fs::path());
  std::vector<fs::path> files;
  for (const RunInput& input : run_inputs(d)) files.push_back(input.path);
  return files;
}

// A run stopped from outside: `stop` (an object with is_set(), such as a
// threading.Event) was set while it ran.
class RunStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

py::dict simulate(const std::string& kind, const py::object& payload, const std::string& name,
                  const fs::path& folder, const py::object& overrides, bool rows, bool report,
                  const fs::path& library, const py::object& stop) {
  const Source source = source_of(kind, payload, name, folder, overrides);
  const std::string& description_name = source.name;
  // The [output] section's interval applies; its paths do not: nothing is
  // written here (Result.write writes the set).
  Description d = describe_table(source.root, description_name, source.folder, fs::path());
  d.file = source.file;
  check_weather_header(d);
  const long row_count = d.simulation.step_count / d.output.steps_per_row;
  RowTable table(d, rows ? static_cast<std::size_t>(row_count) : 0);

  RunOutcome outcome;
  {
    WithoutGil turn;
    component(library);  // loaded once and kept
    auto unit = open_component(d, library);
    RunOptions options;
    options.write_files = false;
    options.write_report = report;
    options.report_in_memory = report;
    options.weather_cache = &weather_cache();
    if (rows) options.row = [&table](const StepRecord& r) { table.add(r); };
    // Mode 2: the reference run without flow, for the summary's figures of
    // the ice, as pondsim makes it.
    options.open_unit = [&library](const Description& reference) { return open_component(reference, library); };
    // Ctrl-C reaches the main thread only: a run on another thread is
    // stopped through `stop` by the thread that took it.
    options.progress = [&stop](long done, long) {
      if (done % STEPS_PER_SIGNAL_CHECK != 0) return;
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!stop.is_none() && stop.attr("is_set")().cast<bool>())
        throw RunStopped(fmt::format("stopped at step {}", done));
    };
    try {
      outcome = run_simulation(d, *unit, options);
    } catch (const ParameterRefusal& e) {
      throw ParameterError(e.what());
    }
  }
  nlohmann::ordered_json json = outcome.summary.to_json();
  json["description"] = d.name;
  std::vector<std::string> columns;
  if (rows) columns = table.names();
  py::dict out;
  out["name"] = description_name;
  out["columns"] = columns;
  out["values"] = std::move(table).array();
  out["output_count"] = d.pond.layout.outputs;
  out["summary_json"] = json.dump(2) + "\n";
  out["report"] = outcome.report_page.empty() ? py::object(py::none()) : py::object(py::str(outcome.report_page));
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

// A run's files as one set, byte for byte as pondsim writes them: the results
// CSV from `values` (the rows simulate() returned, through the simulator's own
// writer), the summary and, when given, the report page. Each goes completely
// into its temporary file first, then all are renamed into place; an earlier
// report at `report` goes when this run has none. Nothing is replaced when
// any write fails.
void write_result_set(const fs::path& results, const py::array_t<double, py::array::c_style>& values,
                      const std::vector<std::string>& columns, const fs::path& summary,
                      const std::string& summary_text, const fs::path& report,
                      const std::optional<std::string>& page) {
  // The columns simulate() gave: one pond's of one of the modes, or a loop
  // of several ponds' (each pond's under its name and a dot).
  const bool of_ponds = std::any_of(columns.begin(), columns.end(),
                                    [](const std::string& c) { return c.find('.') != std::string::npos; });
  bool of_a_mode = false;
  for (int mode = type417::FIRST_MODE; mode <= type417::LAST_MODE; ++mode)
    of_a_mode = of_a_mode || columns == ResultColumns(layout_of(mode)).names();
  const std::size_t width = columns.size();
  if ((!of_a_mode && !of_ponds) || values.ndim() != 2 || static_cast<std::size_t>(values.shape(1)) != width)
    throw std::invalid_argument(fmt::format(
        "write_result_set: the rows must have the columns of a run ({} given, rows of {})", width,
        values.ndim() == 2 ? values.shape(1) : 0));
  const double* v = values.data();
  const auto rows = static_cast<std::size_t>(values.shape(0));
  py::gil_scoped_release release;
  ResultsWriter csv(results, ResultColumns::named(columns));
  for (std::size_t i = 0; i < rows; ++i, v += width) csv.write_values(v);
  csv.finish();
  pond::support::AtomicFile summary_file(summary);
  summary_file.write(summary_text);
  summary_file.finish();
  std::optional<pond::support::AtomicFile> report_file;
  if (page) {
    report_file.emplace(report);
    report_file->write(*page);
    report_file->finish();
  }
  csv.commit();
  summary_file.commit();
  if (report_file) {
    report_file->commit();
  } else {
    std::error_code ec;
    if (fs::is_regular_file(report, ec)) fs::remove(report, ec);
  }
}

// The parameters of a Unit given by key: the table read as a description's
// [pond] section (pond_table_parameters), named `name` in messages.
std::vector<double> pond_parameters(const py::dict& pond, const std::string& name) {
  TomlFromPython convert(name);
  return pond_table_parameters(convert.table(pond, "pond"), name);
}

// A Unit's basin table from the same keys (pond.basin: points inline, or a
// CSV file taken from the current folder), checked as a description's is;
// empty without one.
std::vector<std::array<double, 2>> pond_basin(const py::dict& pond, const std::string& name) {
  TomlFromPython convert(name);
  return pond_table_settings(convert.table(pond, "pond"), name, {}).basin;
}

long weather_reads() { return weather_cache().reads(); }

// ---------------------------------------------------------------------------
// Unit

// A Unit is the component's own object, one PondInstance on the instance's
// own host services: its storage slots, the exact integrator of the step and
// the moist-air relations, the very functions behind the stand-in kernel's
// operations, so that its steps give the bits a simulation of the same pond
// gives. It shares nothing with any other unit or run, so a Unit answers any
// thread; its calls are taken one at a time (a lock of its own), with the GIL
// released while the pond steps, so that units on several threads step side
// by side.
//
// Its phases: created, started (start() made the start-time call), finished
// (finish() made the last call; start() begins the unit again). A call that
// is refused (inputs of the wrong count, a step whose outputs are no longer
// finite) leaves the unit as it was before the call.
class Unit {
 public:
  explicit Unit(std::vector<double> parameters, std::vector<std::array<double, 2>> basin = {})
      : parameters_(std::move(parameters)), basin_(std::move(basin)), mode_(type417::mode_of_parameters(parameters_)) {}
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  std::vector<double> start(double time_h, double step_h, const std::vector<double>& inputs) {
    WithoutGil turn;
    const std::lock_guard<std::mutex> hold(mutex_);
    check_inputs(inputs);
    auto pond = std::make_unique<pond::component::PondInstance>();
    pond->set_basin(basin_);
    pond->set_parameters(parameters_.data(), static_cast<int>(parameters_.size()));
    const std::vector<int> invalid = pond->invalid_parameters();
    if (!invalid.empty()) throw ParameterError(refusal(invalid, time_h));
    const std::vector<std::string> basin = pond->basin_problems();
    if (!basin.empty())
      throw ParameterError(fmt::format("{} refuses its basin at its start time ({} h): {}", name(), time_h, basin.front()));
    std::vector<double> out = outputs();
    pond->start(inputs.data(), out.data());
    pond_ = std::move(pond);
    phase_ = Phase::started;
    start_h_ = time_h;
    step_h_ = step_h;
    step_ = 1;
    iteration_ = 0;
    return out;
  }

  std::vector<double> step(const std::vector<double>& inputs) {
    WithoutGil turn;
    const std::lock_guard<std::mutex> hold(mutex_);
    ready("step");
    check_inputs(inputs);
    // The host hands the unit its parameters at every call.
    const pond::component::PondInstance before = *pond_;
    pond_->set_parameters(parameters_.data(), static_cast<int>(parameters_.size()));
    std::vector<double> out = outputs();
    pond_->step(inputs.data(), out.data(), step_h_, iteration_);
    const std::string broken = non_finite_outputs(out);
    if (!broken.empty()) {
      *pond_ = before;
      throw RunError(fmt::format("{}: step() at {} h: the outputs are no longer finite numbers: {}{}{}; the call is "
                                 "refused, and the unit is as it was before it",
                                 name(), time_h(), broken, implausible_inputs(inputs), implausible_parameters()));
    }
    ++iteration_;
    return out;
  }

  void converge() {
    WithoutGil turn;
    const std::lock_guard<std::mutex> hold(mutex_);
    ready("converge");
    if (iteration_ == 0)
      throw std::logic_error(fmt::format("{}: converge() before any step() of step {}", name(), step_));
    pond_->set_parameters(parameters_.data(), static_cast<int>(parameters_.size()));
    pond_->converge();
    ++step_;
    iteration_ = 0;
  }

  void finish() {
    WithoutGil turn;
    const std::lock_guard<std::mutex> hold(mutex_);
    ready("finish");
    phase_ = Phase::finished;
  }

  bool started() const { return phase_ == Phase::started; }
  double time_h() const { return step_ > 0 ? start_h_ + static_cast<double>(step_) * step_h_ : start_h_; }
  int iteration() const { return iteration_; }
  std::vector<double> storage() {
    WithoutGil turn;
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!pond_) return {};
    const auto slots = pond_->own_services().slots();
    const auto n = static_cast<std::size_t>(pond_->mode().storage(pond_->state()));
    return {slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(n)};
  }

 private:
  enum class Phase { created, started, finished };

  std::string name() const { return fmt::format("Unit (type {}, mode {})", type417::TYPE_NUMBER, mode_); }

  std::vector<double> outputs() const { return std::vector<double>(static_cast<std::size_t>(type417::output_count(mode_)), 0.0); }

  void check_inputs(const std::vector<double>& inputs) const {
    const int expected = type417::input_count(mode_);
    if (inputs.size() != static_cast<std::size_t>(expected))
      throw std::invalid_argument(
          fmt::format("{} takes {} inputs, but {} were given", name(), expected, inputs.size()));
  }

  void ready(const char* what) const {
    if (phase_ == Phase::created)
      throw std::logic_error(fmt::format("{}: {}() before start(): the start-time call comes first", name(), what));
    if (phase_ == Phase::finished)
      throw std::logic_error(fmt::format("{}: {}() after finish(): the unit has made its last call; start() "
                                         "begins it again",
                                         name(), what));
  }

  // The parameters the component refuses, one line each, as a TRNSYS user
  // reads them (number, name, value, unit, valid range).
  std::string refusal(const std::vector<int>& invalid, double time_h) const {
    const trnsys::TypeDescription type = type417::type_description();
    std::string message = fmt::format("{} refuses its parameters at its start time ({} h): {} parameter error{}:",
                                      name(), time_h, invalid.size(), invalid.size() == 1 ? "" : "s");
    for (int n : invalid) {
      const double value = parameters_.at(static_cast<std::size_t>(n - 1));
      const std::optional<trnsys::ParameterText> text = type.parameter(n, parameters_);
      if (!text) {
        message += fmt::format("\n  parameter {} = {} is out of range", n, value);
        continue;
      }
      const std::string unit = text->unit == "-" || text->unit.empty() ? "" : " " + text->unit;
      message += fmt::format("\n  parameter {} ({}) = {}{} is out of range; valid: {}", n, text->name, value, unit,
                             text->valid);
    }
    return message;
  }

  std::string non_finite_outputs(const std::vector<double>& out) const {
    std::string list;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (std::isfinite(out[i])) continue;
      const auto& q = type417::OUTPUTS[i];
      list += fmt::format("{}output {} ({}) is {}", list.empty() ? "" : ", ", q.number, q.name, out[i]);
    }
    return list;
  }

  // The inputs outside their plausible range, as the likely causes.
  static std::string implausible_inputs(const std::vector<double>& inputs) {
    std::string list;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      const InputLimits& l = input_limits(number);
      if (inputs[i] >= l.plausible_min && inputs[i] <= l.plausible_max) continue;
      list += fmt::format("{}{} ({})", list.empty() ? "; inputs outside their plausible range: " : ", ",
                          input_text(number, inputs[i]), l.why);
    }
    return list;
  }

  // The parameters outside their plausible range, as the likely causes.
  std::string implausible_parameters() const {
    std::string list;
    for (const SettingRange& r : setting_ranges()) {
      if (r.parameter < 1 || static_cast<std::size_t>(r.parameter) > parameters_.size()) continue;
      const double value = parameters_[static_cast<std::size_t>(r.parameter - 1)];
      if (value >= r.plausible_min && value <= r.plausible_max) continue;
      const auto& p = type417::PARAMETERS[static_cast<std::size_t>(r.parameter - 1)];
      list += fmt::format("{}parameter {} ({}) = {} {} ({})",
                          list.empty() ? "; parameters outside their plausible range: " : ", ", r.parameter,
                          p.name, value, r.unit, r.why);
    }
    return list;
  }

  std::mutex mutex_;  // one call of this unit at a time
  std::vector<double> parameters_;
  std::vector<std::array<double, 2>> basin_;  // the basin's table (pond.basin), empty: the parameters' basin
  int mode_;
  std::unique_ptr<pond::component::PondInstance> pond_;
  Phase phase_ = Phase::created;
  double start_h_ = 0.0, step_h_ = 1.0;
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

  static py::exception<DescriptionError> description_error(m, "DescriptionError", PyExc_ValueError);
  static py::exception<InputError> input_error(m, "InputError", PyExc_ValueError);
  static py::exception<RunError> run_error(m, "RunError", PyExc_RuntimeError);
  static py::exception<ParameterError> parameter_error(m, "ParameterError", run_error.ptr());
  static py::exception<OutputError> output_error(m, "OutputError", PyExc_OSError);
  static py::exception<RunStopped> run_stopped(m, "RunStopped", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const DescriptionError& e) {
      PyErr_SetString(description_error.ptr(), e.what());
    } catch (const InputError& e) {
      PyErr_SetString(input_error.ptr(), e.what());
    } catch (const pond::weather::WeatherError& e) {
      PyErr_SetString(input_error.ptr(), e.what());
    } catch (const pond::support::FileReadError& e) {
      PyErr_SetString(input_error.ptr(), e.what());
    } catch (const ParameterError& e) {
      PyErr_SetString(parameter_error.ptr(), e.what());
    } catch (const RunStopped& e) {
      PyErr_SetString(run_stopped.ptr(), e.what());
    } catch (const RunError& e) {
      PyErr_SetString(run_error.ptr(), e.what());
    } catch (const trndll::SimulationError& e) {
      PyErr_SetString(run_error.ptr(), e.what());
    } catch (const OutputError& e) {
      PyErr_SetString(output_error.ptr(), e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
      PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::logic_error& e) {  // a call out of the host's order
      PyErr_SetString(PyExc_RuntimeError, e.what());
    }
  });

  m.def("simulate", &simulate, py::arg("kind"), py::arg("payload"), py::arg("name"), py::arg("folder"),
        py::arg("overrides"), py::arg("rows"), py::arg("report"), py::arg("library"), py::arg("stop") = py::none(),
        "Runs a description (kind 'file', 'text' or 'table') with overrides; see pond417.run");
  m.def("step_count", &step_count, py::arg("kind"), py::arg("payload"), py::arg("name"), py::arg("folder"),
        py::arg("overrides"));
  m.def("input_files", &input_files, py::arg("kind"), py::arg("payload"), py::arg("name"), py::arg("folder"),
        py::arg("overrides"), "The files a description reads besides itself");
  m.def("summary_for", &summary_for, py::arg("summary_json"), py::arg("results"));
  m.def("write_result_set", &write_result_set, py::arg("results"), py::arg("values"), py::arg("columns"),
        py::arg("summary"), py::arg("summary_text"), py::arg("report"), py::arg("page"),
        "Writes a run's results CSV, summary and report as one set, as pondsim writes them");
  m.def("pond_parameters", &pond_parameters, py::arg("pond"), py::arg("name"),
        "A Unit's parameters from its [pond] keys, read as a description's [pond] section");
  m.def("pond_basin", &pond_basin, py::arg("pond"), py::arg("name"),
        "A Unit's basin table from its [pond] keys (pond.basin), checked as a description's is");
  m.def("weather_reads", &weather_reads, "Weather files this process has read (not taken from its cache)");
  m.def("parameters", [] { return quantities(type417::PARAMETERS); });
  m.def("inputs", [] { return quantities(type417::INPUTS); });
  m.def("outputs", [] { return quantities(type417::OUTPUTS); });
  m.def("sections", [] {
    std::vector<std::string> names;
    for (const DescriptionTable& t : description_schema())
      if (t.name.empty())
        for (std::string_view key : t.keys) names.emplace_back(key);
    return names;
  }, "The sections a description may have, as the reader knows them");
  m.def("input_limits", [] {
    py::list out;
    for (const auto& q : type417::INPUTS) {
      const InputLimits& l = input_limits(q.number);
      out.append(py::dict(py::arg("number") = l.number, py::arg("impossible_below") = l.impossible_below,
                          py::arg("impossible_above") = l.impossible_above,
                          py::arg("plausible_min") = l.plausible_min, py::arg("plausible_max") = l.plausible_max,
                          py::arg("why") = std::string(l.why)));
    }
    return out;
  }, "The physical range of each input: outside [impossible_below, impossible_above] no value is possible");
  m.attr("TYPICAL_YEAR") = pond::weather::TYPICAL_YEAR;
  m.attr("report_available") = report_available();

  py::class_<Unit>(m, "Unit")
      .def(py::init<std::vector<double>, std::vector<std::array<double, 2>>>(), py::arg("parameters"),
           py::arg("basin") = std::vector<std::array<double, 2>>{})
      .def("start", &Unit::start, py::arg("time_h"), py::arg("step_h"), py::arg("inputs"))
      .def("step", &Unit::step, py::arg("inputs"))
      .def("converge", &Unit::converge)
      .def("finish", &Unit::finish)
      .def_property_readonly("started", &Unit::started)
      .def_property_readonly("time_h", &Unit::time_h)
      .def_property_readonly("iteration", &Unit::iteration)
      .def_property_readonly("storage", &Unit::storage);
}
