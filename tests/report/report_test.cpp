// The report's display computations (decimation, calendar, monthly sums,
// summary table, number format) and the atomic writing of the page. What the
// page draws is checked in the browser (browser_test.mjs).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display.h"
#include "report.h"

namespace {

using namespace pond::report;
using namespace pond::report::detail;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ----------------------------------------------------------------- buckets

struct BucketCase {
  std::size_t n;
  std::size_t max_points;
  std::size_t expected_buckets;
};

class DisplayBuckets : public ::testing::TestWithParam<BucketCase> {};

// Buckets must cover every step exactly once, in order, and within budget.
TEST_P(DisplayBuckets, CoverEveryStepOnceWithinThePointBudget) {
  const BucketCase c = GetParam();
  const std::vector<Bucket> buckets = display_buckets(c.n, c.max_points);
  ASSERT_EQ(buckets.size(), c.expected_buckets);
  std::size_t next = 0;
  std::size_t points = 0;
  for (const Bucket& b : buckets) {
    ASSERT_EQ(b.first, next);
    ASSERT_GE(b.last, b.first);
    if (c.n > c.max_points) {
      EXPECT_GE(b.last - b.first, 1u) << "a decimated bucket needs two steps";
    }
    points += b.first == b.last ? 1 : 2;
    next = b.last + 1;
  }
  EXPECT_EQ(next, c.n);
  EXPECT_LE(points, std::max(c.n <= c.max_points ? c.n : 0, c.max_points));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayBuckets,
    ::testing::Values(BucketCase{0, 10, 0},            // an empty run
                      BucketCase{10, 10, 10},          // exactly at the budget: nothing decimated
                      BucketCase{11, 10, 5},           // one over: decimated
                      BucketCase{8760, 10000, 8760},   // an hourly year is drawn whole
                      BucketCase{87600, 10000, 5000},  // a 6-minute year
                      BucketCase{1000003, 7, 3},       // odd budget, uneven buckets
                      BucketCase{3, 2, 1}),            // the smallest budget
    [](const ::testing::TestParamInfo<BucketCase>& case_info) {
      return "steps" + std::to_string(case_info.param.n) + "_budget" + std::to_string(case_info.param.max_points);
    });

TEST(DisplayBuckets, RejectsABudgetBelowTwoPoints) {
  EXPECT_THROW(display_buckets(5, 1), ReportError);
}

// --------------------------------------------------------------- decimation

TEST(Decimation, KeepsEachIntervalsMinimumAndMaximumInTheOrderTheyOccur) {
  const std::vector<double> t{1, 2, 3, 4, 5, 6, 7, 8};
  // Bucket 1: max (9) before min (-2); bucket 2: min (0) before max (5);
  // bucket 3: all NaN; bucket 4: a NaN beside one value.
  const std::vector<double> v{9, -2, 0, 5, NaN, NaN, NaN, 4};
  const std::vector<Bucket> four{{0, 1}, {2, 3}, {4, 5}, {6, 7}};
  const auto y = decimate_series(v, four);
  ASSERT_EQ(y.size(), 8u);
  EXPECT_EQ(y[0], 9.0);
  EXPECT_EQ(y[1], -2.0);
  EXPECT_EQ(y[2], 0.0);
  EXPECT_EQ(y[3], 5.0);
  EXPECT_FALSE(y[4].has_value());
  EXPECT_FALSE(y[5].has_value());
  EXPECT_EQ(y[6], 4.0);  // the only finite value is both extremes
  EXPECT_EQ(y[7], 4.0);
  EXPECT_EQ(decimate_time(t, four), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Decimation, ALongNoisyRunKeepsItsExtremesAndSingleStepsPassThrough) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(10.0, 4.0);
  std::vector<double> t, v;
  for (int i = 1; i <= 87600; ++i) {
    t.push_back(i * 0.1);
    v.push_back(noise(rng));
  }
  v[12345] = 80.0;  // a one-step spike must survive
  v[54321] = -60.0;
  const auto buckets = display_buckets(v.size(), 10000);
  const auto y = decimate_series(v, buckets);
  const auto x = decimate_time(t, buckets);
  ASSERT_EQ(y.size(), 10000u);
  ASSERT_EQ(x.size(), y.size());
  EXPECT_EQ(x.front(), t.front());
  EXPECT_EQ(x.back(), t.back());
  double lo = 1e300, hi = -1e300;
  for (const auto& p : y) {
    lo = std::min(lo, *p);
    hi = std::max(hi, *p);
  }
  EXPECT_EQ(hi, 80.0);
  EXPECT_EQ(lo, -60.0);

  const auto whole = decimate_series({1.5, NaN, 3.0}, display_buckets(3, 10));
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0], 1.5);
  EXPECT_FALSE(whole[1].has_value());
  EXPECT_EQ(whole[2], 3.0);
}

// ----------------------------------------------------------------- calendar

TEST(Calendar, MonthsOfA365DayYear) {
  struct Case {
    double hour;
    long month;
    const char* label;
  };
  const Case cases[] = {
      {0.0, 0, "Jan"},     {743.999, 0, "Jan"},   {744.0, 1, "Feb"},  {1415.5, 1, "Feb"},
      {1416.0, 2, "Mar"},  {4343.0, 5, "Jun"},    {8015.9, 10, "Nov"}, {8759.95, 11, "Dec"},
      {8760.0, 12, "Jan Y2"}, {17520.0 + 744.0, 25, "Feb Y3"}, {-0.05, -1, "Dec Y0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(month_index(c.hour), c.month) << "hour " << c.hour;
    EXPECT_EQ(month_label(month_index(c.hour)), c.label) << "hour " << c.hour;
  }
}

// ------------------------------------------------------------ monthly sums

ReportInput constant_year(double step_h, double heat_w, double water_m3_per_h) {
  ReportInput in;
  in.first_step_h = step_h;
  const auto n = static_cast<std::size_t>(std::llround(8760.0 / step_h));
  for (std::size_t k = 1; k <= n; ++k) {
    in.time_h.push_back(static_cast<double>(k) * step_h);
    in.fluid_heat_w.push_back(heat_w);
    in.water_evaporated_m3.push_back(water_m3_per_h * step_h);
    in.makeup_water_m3.push_back(0.5 * water_m3_per_h * step_h);
  }
  return in;
}

TEST(MonthlyTotals, AConstantFlowGivesEachMonthItsHoursAndTheStepDoesNotMatter) {
  const double days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (double step_h : {1.0, 0.1, 0.25}) {
    const MonthlyTotals m = monthly_totals(constant_year(step_h, 1000.0, 0.002));  // 1 kW, 2 L/h
    ASSERT_EQ(m.labels.size(), 12u) << "step " << step_h;
    EXPECT_EQ(m.labels.front(), "Jan");
    EXPECT_EQ(m.labels.back(), "Dec");
    for (std::size_t i = 0; i < 12; ++i) {
      // 1 kW for 24 h a day; sums of up to 7440 steps of 0.1 h: 1e-9 relative.
      EXPECT_NEAR(m.heat_rejected_kwh[i], 24.0 * days[i], 24.0 * days[i] * 1e-9)
          << "month " << i << " step " << step_h;
      EXPECT_EQ(m.heat_extracted_kwh[i], 0.0);
      EXPECT_NEAR(m.water_evaporated_m3[i], 0.048 * days[i], 0.048 * days[i] * 1e-9);
      EXPECT_NEAR(m.makeup_water_m3[i], 0.024 * days[i], 0.024 * days[i] * 1e-9);
    }
  }
  const MonthlyTotals cold = monthly_totals(constant_year(1.0, -2500.0, 0.0));
  EXPECT_EQ(cold.heat_rejected_kwh[0], 0.0);
  EXPECT_NEAR(cold.heat_extracted_kwh[1], 2.5 * 672.0, 1e-9);
}

TEST(MonthlyTotals, AStepBelongsToTheMonthOfItsMidpointAndNaNIsLeftOut) {
  // Three-hour steps from hour 738 to 753: the step ending at 744 is January's,
  // the one ending at 747 February's.
  ReportInput in;
  in.first_step_h = 3.0;
  for (double t = 741; t <= 753; t += 3) {
    in.time_h.push_back(t);
    in.fluid_heat_w.push_back(t == 750 ? NaN : 1000.0);
  }
  const MonthlyTotals m = monthly_totals(in);
  ASSERT_EQ(m.labels, (std::vector<std::string>{"Jan", "Feb"}));
  EXPECT_DOUBLE_EQ(m.heat_rejected_kwh[0], 6.0);  // steps ending at 741 and 744
  EXPECT_DOUBLE_EQ(m.heat_rejected_kwh[1], 6.0);  // 747 and 753; 750 is NaN
  EXPECT_EQ(m.skipped_values, 1u);
  EXPECT_TRUE(m.water_evaporated_m3.empty());
}

TEST(MonthlyTotals, ARunAcrossTheNewYearGetsYearTags) {
  ReportInput in;
  in.first_step_h = 24.0;
  for (double t = 8016.0 + 24.0; t <= 8760.0 + 744.0; t += 24.0) {
    in.time_h.push_back(t);
    in.water_evaporated_m3.push_back(0.5);
  }
  const MonthlyTotals m = monthly_totals(in);
  ASSERT_EQ(m.labels, (std::vector<std::string>{"Dec", "Jan Y2"}));
  EXPECT_DOUBLE_EQ(m.water_evaporated_m3[0], 31 * 0.5);
  EXPECT_DOUBLE_EQ(m.water_evaporated_m3[1], 31 * 0.5);
  EXPECT_TRUE(m.heat_rejected_kwh.empty());
}

// ------------------------------------------------------------ summary table

TEST(SummaryRows, FlattensInKeyOrderWithUnitsFromSuffixesOverridesAndValueObjects) {
  const auto summary = nlohmann::ordered_json::parse(R"({
    "heat_rejected_kwh": 1234.5,
    "pond_temperature_c": {"min": -0.5, "mean": 9.75, "max": 21},
    "water": {"evaporated": {"value": 12.25, "unit": "m3"}},
    "hours_below_freezing": 3,
    "iterations": {"mean": 3.2, "max": 7, "flow_kg_h": 2000},
    "fluid": "water",
    "converged": false,
    "list": [1, 2],
    "missing": null,
    "a/b~c_w": 1,
    "units": {"hours_below_freezing": "h", "heat_rejected_kwh": "MWh"}
  })");
  const std::vector<SummaryRow> rows = summary_rows(summary);
  struct Expect {
    const char* key;
    const char* group;
    const char* label;
    const char* text;
    const char* unit;
  };
  const Expect expected[] = {
      {"/heat_rejected_kwh", "", "Heat rejected", "1234.5", "MWh"},  // "units" wins over the suffix
      {"/pond_temperature_c/min", "Pond temperature", "Min", "-0.5", "°C"},  // the group's suffix
      {"/pond_temperature_c/mean", "Pond temperature", "Mean", "9.75", "°C"},
      {"/pond_temperature_c/max", "Pond temperature", "Max", "21", "°C"},
      {"/water/evaporated/value", "Water", "Evaporated", "12.25", "m³"},
      {"/hours_below_freezing", "", "Hours below freezing", "3", "h"},
      {"/iterations/mean", "Iterations", "Mean", "3.2", ""},
      {"/iterations/max", "Iterations", "Max", "7", ""},
      {"/iterations/flow_kg_h", "Iterations", "Flow", "2000", "kg/h"},
      {"/fluid", "", "Fluid", "water", ""},
      {"/converged", "", "Converged", "no", ""},
      {"/a~1b~0c_w", "", "A/b~c", "1", "W"},
  };
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Expect& e = expected[i];
    EXPECT_EQ(rows[i].key, e.key) << i;
    EXPECT_EQ(rows[i].group, e.group) << e.key;
    EXPECT_EQ(rows[i].label, e.label) << e.key;
    EXPECT_EQ(rows[i].text, e.text) << e.key;
    EXPECT_EQ(rows[i].unit, e.unit) << e.key;
    // The pointer leads back to the figure in the summary.
    const auto& at = summary.at(nlohmann::ordered_json::json_pointer(rows[i].key));
    if (rows[i].value) {
      EXPECT_EQ(*rows[i].value, at.get<double>()) << e.key;
    }
  }
  EXPECT_THROW(summary_rows(nlohmann::ordered_json::array()), ReportError);
}

TEST(SummaryRows, APlainJsonSummaryIsAcceptedWithItsKeysSorted) {
  ReportInput in;
  in.summary = nlohmann::json{{"steps", 8760}, {"heat_extracted_kwh", 2.5}};
  const std::vector<SummaryRow> rows = summary_rows(in.summary);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, "/heat_extracted_kwh");
  EXPECT_EQ(rows[0].unit, "kWh");
  EXPECT_EQ(rows[1].key, "/steps");
}

TEST(Units, TypographicFormsOfTheComponentsUnits) {
  EXPECT_EQ(pretty_unit("degC"), "°C");
  EXPECT_EQ(pretty_unit("m2 K/W"), "m²·K/W");
  EXPECT_EQ(pretty_unit("W/(m K)"), "W/(m·K)");
  EXPECT_EQ(pretty_unit("-"), "");
  EXPECT_EQ(pretty_unit("kg/h"), "kg/h");
  // Input 6 is W/m2 divided by 3.6, which no plain unit names.
  EXPECT_EQ(pretty_unit("W/m2 / 3.6"), "W/m² / 3.6");
  EXPECT_EQ(split_unit_suffix("flow_kg_h").unit, "kg/h");  // not "h"
  EXPECT_EQ(split_unit_suffix("flow_kg_h").base, "flow");
  EXPECT_EQ(split_unit_suffix("_h").unit, "");  // a bare suffix is a name, not a unit
  EXPECT_EQ(split_unit_suffix("circuit_pressure_drop_kpa").unit, "kPa");
}

TEST(Labels, KeysReadAsWordsWithTheTradesAbbreviations) {
  EXPECT_EQ(humanise_key("heat_extracted"), "Heat extracted");
  EXPECT_EQ(humanise_key("eft_below_range"), "EFT below range");
  EXPECT_EQ(humanise_key("circuit_reynolds_number"), "Circuit Reynolds number");
  EXPECT_EQ(humanise_key("seasonal_cop"), "Seasonal COP");
  EXPECT_EQ(humanise_key("steps"), "Steps");
  EXPECT_EQ(humanise_key(""), "");
}

TEST(FormatNumber, SixSignificantDigitsGroupedFromTenThousand) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {21.0, "21"},
      {1234.5, "1234.5"},
      {12345.678, "12\u202f345.7"},
      {-1234567.0, "-1\u202f234\u202f567"},
      {0.123456789, "0.123457"},
      {9.99999951, "10"},
      {0.00012, "0.00012"},
      {0.00001234, "1.234e-05"},
      {3.2e15, "3.2e+15"},
      {NaN, "NaN"},
      {std::numeric_limits<double>::infinity(), "∞"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_number(v), text) << v;
}

// ------------------------------------------------------------ writing

ReportInput small_run() {
  ReportInput in;
  in.title = "Small </script> run & <b>tags</b>";
  in.description_name = "small.toml";
  in.time_h = {1, 2, 3};
  in.pond_temperature_c = {10, 10.5, 11};
  in.fluid_heat_w = {100, -50, 25};
  in.summary = {{"heat_rejected_kwh", 0.125}};
  in.warnings = {"a warning with </script><script>alert(1)</script> in it"};
  return in;
}

TEST(RenderReport, OnePageWhoseTextCannotEndItsScriptsEarly) {
  const std::string html = render_report(small_run());
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // Exactly the three script elements of the template close: the data's and
  // the title's "</script>" were escaped.
  std::size_t closes = 0;
  for (std::size_t p = html.find("</script>"); p != std::string::npos; p = html.find("</script>", p + 1)) {
    ++closes;
  }
  EXPECT_EQ(closes, 3u);
  EXPECT_NE(html.find("<title>Small &lt;/script&gt; run &amp; &lt;b&gt;tags&lt;/b&gt;</title>"),
            std::string::npos);
  EXPECT_EQ(html.find("src=\"http"), std::string::npos) << "the page must not load anything";
}

// The page's data, parsed back out of its script element.
nlohmann::json page_data_of(const std::string& html) {
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t from = html.find(open) + open.size();
  return nlohmann::json::parse(html.substr(from, html.find("</script>", from) - from));
}

// Mode 3's profile goes to the page decimated like every series, depth by
// depth on the shared time axis; without one (modes 1 and 2) there is none.
TEST(RenderReport, TheWaterProfileIsDecimatedDepthByDepthAndAbsentWithoutOne) {
  ReportInput in;
  for (int k = 1; k <= 8; ++k) in.time_h.push_back(k);
  in.pond_temperature_c.assign(8, 5.0);
  in.water_profile_c.assign(PROFILE_POINTS, std::vector<double>(8, 4.0));
  in.water_profile_c[0] = {0, 3, 1, 2, 7, 5, 6, 4};  // the top
  in.water_profile_c[10][6] = NaN;
  in.snow_depth_m = {0, 0, 0.1, 0.2, 0.2, 0.1, 0, 0};
  in.max_points = 4;  // two intervals of four steps
  const nlohmann::json data = page_data_of(render_report(in));
  EXPECT_EQ(data["series"]["time_h"], (nlohmann::json{1, 4, 5, 8}));
  EXPECT_EQ(data["profile"]["depth_pct"], (nlohmann::json{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  const nlohmann::json& t = data["profile"]["temperature_c"];
  ASSERT_EQ(t.size(), PROFILE_POINTS);
  EXPECT_EQ(t[0], (nlohmann::json{0, 3, 7, 4}));  // each interval's minimum and maximum, in order
  EXPECT_EQ(t[5], (nlohmann::json{4, 4, 4, 4}));
  EXPECT_EQ(t[10], (nlohmann::json{4, 4, 4, 4}));  // the gap is not an extreme
  EXPECT_EQ(data["series"]["snow_depth_m"], (nlohmann::json{0, 0.2, 0.2, 0}));

  in.water_profile_c.clear();
  in.snow_depth_m.clear();
  const nlohmann::json none = page_data_of(render_report(in));
  EXPECT_TRUE(none["profile"].is_null());
  EXPECT_FALSE(none["series"].contains("snow_depth_m"));
}

TEST(RenderReport, BadInputNamesWhatIsWrong) {
  struct Case {
    const char* what;
    void (*spoil)(ReportInput&);
    const char* message;
  };
  const Case cases[] = {
      {"short series", [](ReportInput& in) { in.ground_heat_w = {1, 2}; },
       "series ground_heat_w has 2 values but time_h has 3 steps"},
      {"time going back", [](ReportInput& in) { in.time_h[2] = 2; },
       "time_h[2] = 2 h follows time_h[1] = 2 h"},
      {"NaN time", [](ReportInput& in) { in.time_h[0] = NaN; }, "time_h[0] is nan"},
      {"no steps",
       [](ReportInput& in) {
         in = ReportInput{};
       },
       "no time steps"},
      {"bad first step", [](ReportInput& in) { in.first_step_h = 0; }, "first step length must be > 0 h"},
      {"summary not an object", [](ReportInput& in) { in.summary = 3; }, "summary must be a JSON object"},
      {"profile of too few depths",
       [](ReportInput& in) { in.water_profile_c.assign(10, {1, 2, 3}); },
       "water_profile_c has 10 depths but must have 11"},
      {"short profile series",
       [](ReportInput& in) {
         in.water_profile_c.assign(PROFILE_POINTS, {1, 2, 3});
         in.water_profile_c[4] = {1, 2};
       },
       "series water_profile_c[4] (at 40 %) has 2 values but time_h has 3 steps"},
      {"short snow series", [](ReportInput& in) { in.snow_depth_m = {0}; },
       "series snow_depth_m has 1 values"},
  };
  for (const Case& c : cases) {
    ReportInput in = small_run();
    c.spoil(in);
    try {
      (void)render_report(in);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ReportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
