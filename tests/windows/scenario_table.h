// The results of a scenario as a table of rows, written as CSV, and the
// comparison of two such files within a relative tolerance.
//
// A row is a kind (e.g. "call", "start", "report") followed by fields; every
// field is either a number, written with 17 significant digits so that it
// reads back as the same 64-bit real, or a text, quoted when it holds a comma,
// a quote or a line break. The same scenario run through the Linux build and
// through the Windows DLLs under Wine must give files with the same rows,
// the same texts and numbers equal within the tolerance.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pond::wintest {

class ScenarioTable {
 public:
  // Starts a row of the given kind; add its fields with number() and text().
  ScenarioTable& row(std::string_view kind);
  ScenarioTable& number(double value);
  ScenarioTable& integer(long long value);
  ScenarioTable& text(std::string_view value);
  ScenarioTable& numbers(const std::vector<double>& values);

  std::size_t size() const { return rows_.size(); }

  // The whole table as CSV, one row per line.
  std::string csv() const;

  // Writes the table to `file` whole or not at all (a temporary file beside
  // it, then renamed). Throws std::runtime_error naming the file on failure.
  void write(const std::filesystem::path& file) const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

// `value` with 17 significant digits ("nan", "inf", "-inf" for those).
std::string number_text(double value);

// Splits CSV text into rows of fields (quoted fields may hold commas, doubled
// quotes and line breaks). Throws std::runtime_error naming `source` and the
// line for an unterminated quote.
std::vector<std::vector<std::string>> parse_csv(std::string_view text, std::string_view source);

// Two numbers agree when both are NaN, or they are equal (0 and -0 included),
// or |a - b| <= relative * max(|a|, |b|), or |a - b| <= absolute (for
// temperatures in degC near 0, where a relative tolerance is no tolerance).
bool numbers_agree(double a, double b, double relative, double absolute = 0.0);

// Reads `s` as a whole number field: true and the value when all of it is a
// number (including "nan", "inf" and "-inf").
bool parse_number(const std::string& s, double& value);

struct Difference {
  std::size_t line = 0;   // numbered from 1
  std::size_t field = 0;  // numbered from 1, 0 for a difference in the number of rows or fields
  std::string message;
};

// Compares two tables field by field: numbers within `relative` (or
// `absolute`), texts exactly. Returns every difference (at most `limit`),
// with line and field.
std::vector<Difference> compare_tables(const std::vector<std::vector<std::string>>& expected,
                                       const std::vector<std::vector<std::string>>& actual,
                                       double relative, double absolute = 0.0, std::size_t limit = 20);

}  // namespace pond::wintest
