#include "display.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "support/calendar.h"

namespace pond::report::detail {

// ---------------------------------------------------------------------------
// Decimation

std::vector<Bucket> display_buckets(std::size_t n, std::size_t max_points) {
  if (max_points < 2) {
    throw ReportError(fmt::format("report: max_points must be at least 2 but was {}", max_points));
  }
  std::vector<Bucket> buckets;
  if (n <= max_points) {
    buckets.reserve(n);
    for (std::size_t i = 0; i < n; ++i) buckets.push_back({i, i});
    return buckets;
  }
  // n > max_points >= 2 * count, so every bucket holds at least two steps.
  const std::size_t count = max_points / 2;
  buckets.reserve(count);
  for (std::size_t b = 0; b < count; ++b) {
    const std::size_t first = b * n / count;
    const std::size_t end = (b + 1) * n / count;
    buckets.push_back({first, end - 1});
  }
  return buckets;
}

std::vector<double> decimate_time(const std::vector<double>& time_h,
                                  const std::vector<Bucket>& buckets) {
  std::vector<double> x;
  x.reserve(2 * buckets.size());
  for (const Bucket& b : buckets) {
    x.push_back(time_h[b.first]);
    if (b.last != b.first) x.push_back(time_h[b.last]);
  }
  return x;
}

std::vector<std::optional<double>> decimate_series(const std::vector<double>& values,
                                                   const std::vector<Bucket>& buckets) {
  std::vector<std::optional<double>> y;
  y.reserve(2 * buckets.size());
  for (const Bucket& b : buckets) {
    if (b.last == b.first) {
      const double v = values[b.first];
      y.push_back(std::isfinite(v) ? std::optional<double>(v) : std::nullopt);
      continue;
    }
    std::optional<std::size_t> lo;
    std::optional<std::size_t> hi;
    for (std::size_t i = b.first; i <= b.last; ++i) {
      const double v = values[i];
      if (!std::isfinite(v)) continue;
      if (!lo || v < values[*lo]) lo = i;
      if (!hi || v > values[*hi]) hi = i;
    }
    if (!lo) {
      y.push_back(std::nullopt);
      y.push_back(std::nullopt);
    } else if (*lo <= *hi) {
      y.push_back(values[*lo]);
      y.push_back(values[*hi]);
    } else {
      y.push_back(values[*hi]);
      y.push_back(values[*lo]);
    }
  }
  return y;
}

// ---------------------------------------------------------------------------
// Calendar and monthly sums

namespace {

// Hour of the year at which each month of a 365-day year ends.
constexpr std::array<double, 12> MONTH_END_H{month_end_h(1), month_end_h(2),  month_end_h(3),
                                             month_end_h(4), month_end_h(5),  month_end_h(6),
                                             month_end_h(7), month_end_h(8),  month_end_h(9),
                                             month_end_h(10), month_end_h(11), month_end_h(12)};

}  // namespace

long month_index(double hour) {
  const double year = std::floor(hour / YEAR_H);
  const double in_year = hour - year * YEAR_H;
  long month = 11;
  for (long m = 0; m < 12; ++m) {
    if (in_year < MONTH_END_H[static_cast<std::size_t>(m)]) {
      month = m;
      break;
    }
  }
  return static_cast<long>(year) * 12 + month;
}

std::string month_label(long month) {
  // Floor division, so that month -1 is December of year -1.
  const long year = month >= 0 ? month / 12 : -((-month + 11) / 12);
  const long in_year = month - year * 12;
  const char* name = MONTH_NAMES[static_cast<std::size_t>(in_year)];
  if (year == 0) return name;
  return fmt::format("{} Y{}", name, year + 1);
}

MonthlyTotals monthly_totals(const ReportInput& input) {
  MonthlyTotals totals;
  const std::vector<double>& t = input.time_h;
  if (t.empty()) return totals;
  const long first_month = month_index(t.front() - input.first_step_h / 2.0);
  const double last_step = t.size() > 1 ? t[t.size() - 1] - t[t.size() - 2] : input.first_step_h;
  const long last_month = month_index(t.back() - last_step / 2.0);
  const auto months = static_cast<std::size_t>(last_month - first_month + 1);
  totals.labels.reserve(months);
  for (long m = first_month; m <= last_month; ++m) totals.labels.push_back(month_label(m));
  const bool with_heat = !input.fluid_heat_w.empty();
  const bool with_water = !input.water_evaporated_m3.empty();
  if (with_heat) {
    totals.heat_rejected_kwh.assign(months, 0.0);
    totals.heat_extracted_kwh.assign(months, 0.0);
  }
  if (with_water) totals.water_evaporated_m3.assign(months, 0.0);
  const bool with_makeup = !input.makeup_water_m3.empty();
  if (with_makeup) totals.makeup_water_m3.assign(months, 0.0);

  for (std::size_t i = 0; i < t.size(); ++i) {
    const double step_h = i == 0 ? input.first_step_h : t[i] - t[i - 1];
    const auto bin = static_cast<std::size_t>(month_index(t[i] - step_h / 2.0) - first_month);
    if (with_heat) {
      const double q_w = input.fluid_heat_w[i];
      if (!std::isfinite(q_w)) {
        ++totals.skipped_values;
      } else if (q_w > 0.0) {
        totals.heat_rejected_kwh[bin] += q_w * step_h / 1000.0;  // W * h -> kWh
      } else {
        totals.heat_extracted_kwh[bin] += -q_w * step_h / 1000.0;
      }
    }
    if (with_water) {
      const double v_m3 = input.water_evaporated_m3[i];
      if (std::isfinite(v_m3)) {
        totals.water_evaporated_m3[bin] += v_m3;
      } else {
        ++totals.skipped_values;
      }
    }
    if (with_makeup) {
      const double v_m3 = input.makeup_water_m3[i];
      if (std::isfinite(v_m3)) {
        totals.makeup_water_m3[bin] += v_m3;
      } else {
        ++totals.skipped_values;
      }
    }
  }
  return totals;
}

// ---------------------------------------------------------------------------
// Tables

namespace {

struct Suffix {
  std::string_view suffix;
  std::string_view unit;
};
// Longest first where one suffix ends another (_kg_h before _h, _kwh before _wh).
constexpr std::array<Suffix, 20> UNIT_SUFFIXES{{
    {"_kg_h", "kg/h"}, {"_kjh", "kJ/h"}, {"_kwh", "kWh"}, {"_mwh", "MWh"}, {"_wh", "Wh"},
    {"_kpa", "kPa"},
    {"_kw", "kW"},     {"_kj", "kJ"},    {"_pct", "%"},   {"_m2", "m²"},   {"_m3", "m³"},
    {"_kg", "kg"},     {"_w", "W"},      {"_c", "°C"},    {"_k", "K"},     {"_h", "h"},
    {"_s", "s"},       {"_m", "m"},      {"_l", "L"},     {"_degc", "°C"},
}};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// JSON pointer escaping of one reference token.
std::string pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

using UnitMap = std::map<std::string, std::string, std::less<>>;

struct Flattener {
  std::vector<SummaryRow> rows;

  void object(const nlohmann::ordered_json& obj, const std::string& pointer,
              const std::string& group, const std::string& group_unit, UnitMap units) {
    if (auto it = obj.find("units"); it != obj.end() && it->is_object()) {
      for (const auto& [k, v] : it->items()) {
        if (v.is_string()) units[k] = pretty_unit(v.get<std::string>());
      }
    }
    for (const auto& [key, value] : obj.items()) {
      if (key == "units" && value.is_object()) continue;
      const std::string here = pointer + "/" + pointer_token(key);
      const KeyUnit split = split_unit_suffix(key);
      std::string unit = split.unit.empty() ? group_unit : split.unit;
      if (auto u = units.find(key); u != units.end()) unit = u->second;
      const std::string label = humanise_key(split.base);

      if (value.is_object()) {
        const auto v = value.find("value");
        if (v != value.end() && v->is_number()) {
          std::string own_unit = unit;
          if (auto u = value.find("unit"); u != value.end() && u->is_string()) {
            own_unit = pretty_unit(u->get<std::string>());
          }
          number(here + "/value", group, label, v->get<double>(), own_unit);
          continue;
        }
        const std::string sub_group = group.empty() ? label : group + " › " + label;
        object(value, here, sub_group, unit, units);
      } else if (value.is_number()) {
        number(here, group, label, value.get<double>(), unit);
      } else if (value.is_string()) {
        rows.push_back({here, group, label, std::nullopt, value.get<std::string>(), unit});
      } else if (value.is_boolean()) {
        rows.push_back({here, group, label, std::nullopt, value.get<bool>() ? "yes" : "no", ""});
      }
      // Arrays and nulls are not figures of the table.
    }
  }

  void number(const std::string& pointer, const std::string& group, const std::string& label,
              double value, const std::string& unit) {
    rows.push_back({pointer, group, label, value, format_number(value), unit});
  }
};

}  // namespace

std::vector<SummaryRow> summary_rows(const nlohmann::ordered_json& summary) {
  if (!summary.is_object()) {
    throw ReportError(fmt::format("report: the summary must be a JSON object but is a {}",
                                  summary.type_name()));
  }
  Flattener f;
  f.object(summary, "", "", "", {});
  return std::move(f.rows);
}

KeyUnit split_unit_suffix(std::string_view key) {
  const std::string low = lower(key);
  for (const Suffix& s : UNIT_SUFFIXES) {
    if (low.size() > s.suffix.size() && low.ends_with(s.suffix)) {
      return {std::string(key.substr(0, key.size() - s.suffix.size())), std::string(s.unit)};
    }
  }
  return {std::string(key), ""};
}

std::string humanise_key(std::string_view key) {
  // Words that keep their own spelling in a label: abbreviations of the
  // trade and names.
  static const std::map<std::string, std::string, std::less<>> proper{
      {"cop", "COP"}, {"eft", "EFT"}, {"ntu", "NTU"}, {"reynolds", "Reynolds"}, {"json", "JSON"},
      {"csv", "CSV"}, {"epw", "EPW"},
  };
  std::string out;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find('_', start);
    if (end == std::string_view::npos) end = key.size();
    const std::string_view word = key.substr(start, end - start);
    if (!out.empty() || start > 0) out += ' ';
    const auto it = proper.find(lower(word));
    out += (it != proper.end()) ? std::string_view(it->second) : word;
    start = end + 1;
  }
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string pretty_unit(std::string_view unit) {
  static const std::map<std::string, std::string, std::less<>> table{
      {"-", ""},
      {"degC", "°C"},
      {"deg C", "°C"},
      {"C", "°C"},
      {"deg", "°"},
      {"m2", "m²"},
      {"m3", "m³"},
      {"W/m2", "W/m²"},
      {"W/(m K)", "W/(m·K)"},
      {"W/(m2 K)", "W/(m²·K)"},
      {"m2 K/W", "m²·K/W"},
      {"kJ/(kg K)", "kJ/(kg·K)"},
      {"J/(kg K)", "J/(kg·K)"},
      {"kg/m3", "kg/m³"},
      {"m3/h", "m³/h"},
      // Input 6: the irradiance in W/m2 divided by 3.6 (not kJ/(h m2), which
      // is 3.6 times the irradiance in W/m2).
      {"W/m2 / 3.6", "W/m² / 3.6"},
  };
  if (auto it = table.find(unit); it != table.end()) return it->second;
  return std::string(unit);
}

namespace {

// Groups the digits before the decimal point in threes, from 10 000 on.
std::string group_digits(const std::string& s) {
  const std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  std::size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  if (end - start < 5) return s;
  std::string out = s.substr(0, start);
  for (std::size_t i = start; i < end; ++i) {
    if (i > start && (end - i) % 3 == 0) out += "\u202f";
    out += s[i];
  }
  out += s.substr(end);
  return out;
}

}  // namespace

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "∞" : "−∞";
  const double mag = std::fabs(value);
  if (value == 0.0) return "0";
  if (mag < 1e-4 || mag >= 1e15) return fmt::format("{:.6g}", value);
  if (value == std::trunc(value)) return group_digits(fmt::format("{:.0f}", value));
  const int exponent = static_cast<int>(std::floor(std::log10(mag)));
  const int decimals = std::max(0, 5 - exponent);
  std::string s = fmt::format("{:.{}f}", value, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return group_digits(s);
}

double round_significant(double value, int digits) {
  if (!std::isfinite(value) || value == 0.0) return value;
  return std::stod(fmt::format("{:.{}g}", value, digits));
}

}  // namespace pond::report::detail
