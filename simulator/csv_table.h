// Time series read from CSV files: weather in the unit's input units, loop
// loads, inlet temperatures and flows.
//
// Format: CSV as RFC 4180 describes it (read with libcsv): one header row of
// column names, then one row of numbers per interval. A field may be wrapped in
// double quotes (and must be when it holds a comma, a quote or a line end; a
// quote inside is doubled), so "1,5" is one field, and not a number. Blank
// lines and lines starting with '#' between rows are skipped; LF and CRLF line
// ends and a leading UTF-8 byte order mark are accepted. Numbers may carry a
// sign ("+5") and blanks around them.
// One column holds the time in hours of the year: each row holds the values
// over the interval that ENDS at its time (as an hourly weather file's hour n
// covers the hour ending at n), and times must increase strictly. A time step
// ending at t takes the first row whose time is at or after t, so an hourly
// file serves runs at shorter steps as well.
//
// Only the requested columns are converted, and every value in them must be a
// finite number: an empty field, text, NaN or an infinity is an error naming
// the file, the line and the column.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pond::sim {

// A data file that cannot be used; the message names the file and, where it
// applies, the line and the column.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A column wanted from a file, and who wants it (for messages), e.g.
// {"load", "loop.load_w (run.toml:14)"}.
struct ColumnRequest {
  std::string name;
  std::string asked_by;
};

class CsvTable {
 public:
  // Reads `file` and converts the requested columns (in the order given).
  // Throws InputError.
  static CsvTable read(const std::filesystem::path& file, const std::vector<ColumnRequest>& wanted);

  const std::filesystem::path& file() const { return file_; }
  std::size_t row_count() const { return lines_.size(); }
  // The values of the i-th requested column.
  const std::vector<double>& column(std::size_t i) const { return columns_[i]; }
  // The file's line number (from 1) of a row.
  int line_of_row(std::size_t row) const { return lines_[row]; }

 private:
  std::filesystem::path file_;
  std::vector<std::vector<double>> columns_;
  std::vector<int> lines_;
};

// Steps through a time column in order: for step ends t1 < t2 < ..., the row
// of each (the first row at or after t). Constant time per step on average.
class StepRows {
 public:
  // `time_h` must increase strictly (CsvTable-checked by time_column()).
  explicit StepRows(const std::vector<double>* time_h) : time_h_(time_h) {}
  // The row for the step ending at t_h; t_h must not lie after the last
  // row's time (checked up front by the caller with covers()). Times are
  // found walking forward from the last one asked; a time before it starts
  // again from the first row.
  std::size_t row_for(double t_h);
  // True when a step ending at t_h has a row.
  bool covers(double t_h) const;

 private:
  const std::vector<double>* time_h_;
  std::size_t row_ = 0;
};

// Checks that a converted column increases strictly; throws InputError naming
// the line where it does not.
void check_time_column(const CsvTable& table, std::size_t column, std::string_view name);

// The tolerance on comparing a step's end with a row's time, h: times written
// with a few decimals (0.1, 0.2, ...) must still meet the steps.
inline constexpr double TIME_MATCH_TOLERANCE_H = 1e-6;

}  // namespace pond::sim
