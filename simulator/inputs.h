// The unit's inputs for every time step of a run: the weather (inputs 1 to 7,
// from an EPW file or a CSV), the flow (input 9), and either the given coil
// inlet (input 8) or the load on the loop.
//
// All files are read and checked when the inputs are opened, before the run:
// a missing file or column, a bad value or a file that does not cover the
// run is reported then, and no results are written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

#include "simulator/csv_table.h"
#include "simulator/description.h"
#include "simulator/loop.h"
#include "simulator/plausibility.h"

#if POND_WEATHER_AVAILABLE
#include "weather/epw.h"
#endif

namespace pond::sim {

#if POND_WEATHER_AVAILABLE
// Weather files read once and kept, for many runs in one process (the cases
// of a sweep): a file is read again only when its size or modification time
// has changed. Safe to share between threads (one lock around each lookup).
class WeatherCache {
 public:
  // The weather of the EPW file at `file`, read now or kept from before.
  // Throws as weather::read_epw does.
  std::shared_ptr<const weather::EpwWeather> epw(const std::filesystem::path& file);

  // How many times a file was read (not taken from the cache).
  long reads() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return reads_;
  }

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    std::shared_ptr<const weather::EpwWeather> weather;
  };
  mutable std::mutex lock_;
  std::map<std::filesystem::path, Entry> entries_;
  long reads_ = 0;
};
#else
class WeatherCache {};
#endif

class StepInputs {
 public:
  // Reads every file the description names (an EPW file from `cache` when
  // one is given). Throws InputError (for a weather file, its reader's error).
  explicit StepInputs(const Description& d, WeatherCache* cache = nullptr);

  // The inputs of the step ending at t_h (steps in increasing order; the
  // warm-up's steps, before the run's start_h, read the CSV files' year from
  // start_h on, the weather file its own year): inputs
  // 1 to 7 and 9 always; input 8 with a given inlet. Returns the load on the
  // loop in W (0 with a given inlet); with a heat pump on the loop, the
  // building's demand in W (> 0 cooling, < 0 heating), which the heat pump
  // turns into the loop's load at each call's outlet.
  double at(double t_h, UnitInputs& inputs);

  // The highest flow (input 9, kg/h) of the steps ending from `first_end_h`
  // to `last_end_h`: the constant, or the largest value of the rows of its
  // CSV from the first step's row to the last one's.
  double highest_flow_kg_h(double first_end_h, double last_end_h) const;

  // A one-line description of the weather source for messages and reports.
  const std::string& weather_name() const { return weather_name_; }

  // What the weather reader filled in or dropped, one sentence each (empty
  // when the file was complete).
  const std::vector<std::string>& notes() const { return notes_; }

  // The year whose calendar the simulation time follows: an EPW file's (see
  // weather/epw.h), and for CSV weather, which has no calendar, the year of a
  // typical-year file.
  int calendar_year() const;

 private:
  // A value per step: a constant, or a column of a table.
  struct Source {
    double constant = 0.0;
    std::size_t table = SIZE_MAX;  // index into tables_, SIZE_MAX for a constant
    std::size_t column = 0;
  };
  struct Table {
    CsvTable csv;
    StepRows rows;
    std::size_t row = 0;  // the row of the current step
  };

  std::size_t add_table(const std::filesystem::path& file, const std::string& time_column,
                        std::vector<ColumnRequest> columns, const Description& d);
  Source series(const Series& s, const Description& d);
  double value(const Source& s) const;
  // Checks the values of a source of input `limits.number` against its
  // physical range: InputError for an impossible one (naming the file, line
  // and column, or the description's key), a note for the implausible ones
  // (unless !warn_implausible: the coil's liquid is judged step by step in
  // the summary instead).
  // `what` names the source: the CSV column, or the description key.
  void check_range(const Source& s, const InputLimits& limits, const std::string& what,
                   const SourceLocation& at, bool warn_implausible = true);

  double step_h_;
  double start_h_ = 0.0;          // the counted run's start; warm-up steps end before it
  LoopKind kind_;
  BuildingSettings building_;
  bool heat_pump_ = false;
  std::vector<std::unique_ptr<Table>> tables_;
  std::array<Source, WEATHER_INPUT_COUNT> weather_{};
  std::optional<Source> snowfall_;  // a CSV weather file's snowfall column, if named
  Source flow_, inlet_, load_;
#if POND_WEATHER_AVAILABLE
  std::shared_ptr<const weather::EpwWeather> epw_;
#endif
  std::string weather_name_;
  std::vector<std::string> notes_;
};

}  // namespace pond::sim
