// What the report computes only for display: decimated series, monthly sums,
// the summary table and number formatting. Internal to pond_report; the tests
// include it to check each piece on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "report.h"

namespace pond::report::detail {

// ---------------------------------------------------------------------------
// Decimation

// The steps kept for display: each bucket is a run of consecutive steps
// [first, last] (indices into time_h) shown by at most two points.
struct Bucket {
  std::size_t first;
  std::size_t last;
};

// Cuts n steps into the buckets of the display. With n <= max_points every
// step is its own bucket (nothing is decimated); otherwise there are
// max_points / 2 buckets of n / (max_points / 2) steps each, give or take one,
// so that every bucket holds at least two steps. max_points must be >= 2.
std::vector<Bucket> display_buckets(std::size_t n, std::size_t max_points);

// The x values of the display: the time of each single-step bucket, and the
// times of the first and last step of each longer bucket.
std::vector<double> decimate_time(const std::vector<double>& time_h,
                                  const std::vector<Bucket>& buckets);

// One series on the display's x values: a single-step bucket keeps its value;
// a longer bucket keeps its minimum and its maximum, in the order they occur
// (non-finite values are ignored; a bucket with no finite value gives two
// gaps, as std::nullopt).
std::vector<std::optional<double>> decimate_series(const std::vector<double>& values,
                                                   const std::vector<Bucket>& buckets);

// ---------------------------------------------------------------------------
// Calendar and monthly sums

// Calendar month of an hour of a 365-day year, counted on from the first
// January of the first year: hour 0 to 744 (excluded) is month 0 (January of
// year 0), hour 8760 starts month 12 (January of year 1). Negative hours
// count back into year -1.
long month_index(double hour);

// "Jan" ... "Dec" for the months of year 0, "Jan Y2" ... for later years
// (year 1 is the second year of the run's calendar) and "Dec Y0" before.
std::string month_label(long month);

struct MonthlyTotals {
  std::vector<std::string> labels;         // one per calendar month the run touches
  std::vector<double> heat_rejected_kwh;   // sum of the positive part of fluid_heat_w * step
  std::vector<double> heat_extracted_kwh;  // sum of the negative part, as a positive number
  std::vector<double> water_evaporated_m3; // sum of water_evaporated_m3
  std::vector<double> makeup_water_m3;     // sum of makeup_water_m3
  std::size_t skipped_values = 0;          // non-finite values left out of the sums
};

// Sums per calendar month. A step belongs to the month of its midpoint
// (its end time minus half its length). fluid_heat_w, water_evaporated_m3 and
// makeup_water_m3 may each be empty, which gives empty sums for it.
MonthlyTotals monthly_totals(const ReportInput& input);

// ---------------------------------------------------------------------------
// Tables

// One row of the summary table.
struct SummaryRow {
  std::string key;    // JSON pointer of the figure in the summary, e.g. "/pond_temperature_c/min"
  std::string group;  // heading of the group it belongs to, "" at the top level
  std::string label;
  std::optional<double> value;  // the number as in the summary, absent for text
  std::string text;             // as shown: the formatted number or the text
  std::string unit;             // as shown, e.g. "°C"
};

// Flattens the summary in the way report.h describes. Throws ReportError if
// it is not a JSON object.
std::vector<SummaryRow> summary_rows(const nlohmann::ordered_json& summary);

// The unit a key's suffix names ("heat_rejected_kwh" -> "kWh"), and the key
// without it ("heat_rejected"); no unit and the key unchanged if none.
struct KeyUnit {
  std::string base;
  std::string unit;
};
KeyUnit split_unit_suffix(std::string_view key);

// "heat_rejected" -> "Heat rejected"; the trade's abbreviations keep their
// spelling ("eft_below_range" -> "EFT below range").
std::string humanise_key(std::string_view key);

// A unit as it is written in plain text or in the component's tables, in its
// typographic form: "degC" -> "°C", "m3" -> "m³", "W/(m K)" -> "W/(m·K)",
// "m2 K/W" -> "m²·K/W", "-" -> "". Anything else is returned unchanged.
std::string pretty_unit(std::string_view unit);

// A number for a table: integers in full, other values to 6 significant
// digits without trailing zeros; digits before the decimal point grouped in
// threes by a narrow no-break space (U+202F) from 10 000 on; exponent
// notation below 1e-4 and from 1e15 on; "NaN", "∞" and "−∞" otherwise.
std::string format_number(double value);

// Rounds to `digits` significant digits, so that the page's data stays short.
double round_significant(double value, int digits);

}  // namespace pond::report::detail
