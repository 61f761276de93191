// Shared helpers of the weather tests: the bundled example file, malformed
// copies of it written at run time, and hand-made years of records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "weather/epw.h"

namespace pond::weather::test {

inline const std::filesystem::path& example_epw() {
  static const std::filesystem::path p = POND_EXAMPLE_EPW;
  return p;
}

// The example file's lines, without their line ends (CRLF in the file).
inline const std::vector<std::string>& example_lines() {
  static const std::vector<std::string> lines = [] {
    std::ifstream in(example_epw(), std::ios::binary);
    std::vector<std::string> v;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      v.push_back(line);
    }
    return v;
  }();
  return lines;
}

// Fields of a comma-separated line, and back.
inline std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  std::string item;
  while (std::getline(s, item, ',')) f.push_back(item);
  if (!line.empty() && line.back() == ',') f.emplace_back();
  return f;
}
inline std::string join(const std::vector<std::string>& f) {
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
  return s;
}

// Line number (1-based) of the record of hour `hour` (0-based) of the year.
inline std::size_t record_line(std::size_t hour) { return 9 + hour; }

// A file that is removed when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(std::filesystem::path p) : path_(std::move(p)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A copy of the example file, with its lines changed by `edit`, written (with
// CRLF line ends) to a file of its own for the running test.
inline TempFile write_variant(const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = example_lines();
  edit(lines);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pond_weather_tests_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / (name + ".epw");
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
  return TempFile(path);
}

// Sets field `field` (1-based) of line `line` (1-based).
inline void set_field(std::vector<std::string>& lines, std::size_t line, int field, const std::string& value) {
  std::vector<std::string> f = split(lines[line - 1]);
  f[static_cast<std::size_t>(field - 1)] = value;
  lines[line - 1] = join(f);
}

// A year of identical, plausible records at a made-up site; tests change the
// hours they look at.
inline EpwFile synthetic_year(int year = 1999) {
  EpwFile file;
  file.path = "synthetic.epw";
  file.location = {"Testville", "TS", "XYZ", "hand-made", 45.0, -90.0, -6.0, 0.0};
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) {
    for (int d = 1; d <= days[m - 1]; ++d) {
      for (int h = 1; h <= 24; ++h) {
        EpwRecord r;
        r.year = year;
        r.month = m;
        r.day = d;
        r.hour = h;
        r.dry_bulb_c = 10.0;
        r.dew_point_c = 5.0;
        r.relative_humidity_pct = 71.0;
        r.station_pressure_pa = 101325.0;
        r.horizontal_ir_wh_m2 = 300.0;
        r.wind_direction_deg = 180.0;
        r.wind_speed_m_s = 3.0;
        r.total_sky_cover_tenths = 5.0;
        r.opaque_sky_cover_tenths = 5.0;
        file.records.push_back(r);
      }
    }
  }
  file.summary.records = static_cast<int>(file.records.size());
  return file;
}

}  // namespace pond::weather::test
