#include "scenario_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace pond::wintest {

std::string number_text(double value) {
  // 17 significant digits read back as the same 64-bit real. std::to_chars
  // is the C++ library's own conversion, exact and alike on every platform,
  // where printf belongs to the C runtime.
  if (std::isnan(value)) return "nan";  // whatever its sign bit
  std::array<char, 64> buffer{};
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 17);
  return std::string(buffer.data(), r.ptr);
}

ScenarioTable& ScenarioTable::row(std::string_view kind) {
  rows_.push_back({std::string(kind)});
  return *this;
}

ScenarioTable& ScenarioTable::number(double value) {
  rows_.back().push_back(number_text(value));
  return *this;
}

ScenarioTable& ScenarioTable::integer(long long value) {
  rows_.back().push_back(std::to_string(value));
  return *this;
}

ScenarioTable& ScenarioTable::text(std::string_view value) {
  const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) {
    rows_.back().emplace_back(value);
    return *this;
  }
  std::string q = "\"";
  for (char c : value) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  rows_.back().push_back(std::move(q));
  return *this;
}

ScenarioTable& ScenarioTable::numbers(const std::vector<double>& values) {
  for (double v : values) number(v);
  return *this;
}

std::string ScenarioTable::csv() const {
  std::string out;
  for (const auto& r : rows_) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i > 0) out += ',';
      out += r[i];
    }
    out += '\n';
  }
  return out;
}

void ScenarioTable::write(const std::filesystem::path& file) const {
  namespace fs = std::filesystem;
  fs::path temporary = file;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
    const std::string text = csv();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  if (ec) {
    // Renaming onto an existing file is refused by some Windows runtimes.
    fs::remove(file, ec);
    fs::rename(temporary, file, ec);
  }
  if (ec) {
    fs::remove(temporary);
    throw std::runtime_error("cannot rename " + temporary.string() + " to " + file.string() + ": " + ec.message());
  }
}

std::vector<std::vector<std::string>> parse_csv(std::string_view text, std::string_view source) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool in_quotes = false;
  bool row_open = false;
  std::size_t line = 1;
  std::size_t quote_line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    row_open = true;
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      in_quotes = true;
      quote_line = line;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      if (!field.empty() && field.back() == '\r') field.pop_back();
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      row_open = false;
      ++line;
    } else {
      field += c;
    }
  }
  if (in_quotes) {
    throw std::runtime_error(std::string(source) + ": line " + std::to_string(quote_line) +
                             ": a quoted field is not closed");
  }
  if (row_open) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool numbers_agree(double a, double b, double relative, double absolute) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (a == b) return true;  // also equal infinities, and 0 with -0
  if (std::isinf(a) || std::isinf(b)) return false;
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b)) || std::fabs(a - b) <= absolute;
}

bool parse_number(const std::string& s, double& value) {
  if (s.empty()) return false;
  if (s == "nan") {
    value = std::nan("");
    return true;
  }
  if (s == "inf" || s == "-inf") {
    value = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  // Numbers only in the form ScenarioTable writes: digits, sign, point, exponent.
  if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  value = v;
  return true;
}

std::vector<Difference> compare_tables(const std::vector<std::vector<std::string>>& expected,
                                       const std::vector<std::vector<std::string>>& actual,
                                       double relative, double absolute, std::size_t limit) {
  std::vector<Difference> out;
  auto add = [&](std::size_t line, std::size_t field, std::string message) {
    if (out.size() < limit) out.push_back({line, field, std::move(message)});
  };
  if (expected.size() != actual.size()) {
    add(0, 0, std::to_string(expected.size()) + " rows expected but " + std::to_string(actual.size()) + " found");
  }
  const std::size_t rows = std::min(expected.size(), actual.size());
  for (std::size_t r = 0; r < rows; ++r) {
    const auto& e = expected[r];
    const auto& a = actual[r];
    if (e.size() != a.size()) {
      add(r + 1, 0, std::to_string(e.size()) + " fields expected but " + std::to_string(a.size()) +
                        " found (row kind " + (e.empty() ? std::string() : e[0]) + ")");
      continue;
    }
    for (std::size_t f = 0; f < e.size(); ++f) {
      double x = 0.0, y = 0.0;
      const bool ex = parse_number(e[f], x);
      const bool ay = parse_number(a[f], y);
      if (ex && ay) {
        if (!numbers_agree(x, y, relative, absolute) && (std::isnan(x) || std::isnan(y))) {
          add(r + 1, f + 1, e[f] + " expected but " + a[f] + " found (row kind " + e[0] + ")");
        } else if (!numbers_agree(x, y, relative, absolute)) {
          const double rel = std::fabs(x - y) / std::max(std::fabs(x), std::fabs(y));
          std::array<char, 32> rel_text{};
          const auto end = std::to_chars(rel_text.data(), rel_text.data() + rel_text.size(), rel,
                                         std::chars_format::general, 3);
          add(r + 1, f + 1, e[f] + " expected but " + a[f] + " found (relative difference " +
                                std::string(rel_text.data(), end.ptr) + ", row kind " + e[0] + ")");
        }
      } else if (e[f] != a[f]) {
        add(r + 1, f + 1, "\"" + e[f] + "\" expected but \"" + a[f] + "\" found (row kind " + e[0] + ")");
      }
    }
  }
  return out;
}

}  // namespace pond::wintest
