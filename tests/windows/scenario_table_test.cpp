// Tests of the scenario tables and their comparison: the judgement that
// decides whether the Windows DLLs agree with the Linux build must neither
// let a real difference through nor flag agreeing results.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario_table.h"

namespace pond::wintest {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct AgreeCase {
  const char* why;
  double a;
  double b;
  bool agree;
};

TEST(NumbersAgree, AtTheToleranceOf1e9) {
  const AgreeCase cases[] = {
      {"equal", 8.25, 8.25, true},
      {"0 and -0", 0.0, -0.0, true},
      {"one unit in the last place", 1.0, std::nextafter(1.0, 2.0), true},
      {"1e-10 relative", 8.0, 8.0 * (1.0 + 1e-10), true},
      {"2e-9 relative", 8.0, 8.0 * (1.0 + 2e-9), false},
      {"2e-9 relative, negative", -1234.5, -1234.5 * (1.0 + 2e-9), false},
      // Relative, not absolute: tiny values must agree in their own digits.
      {"tiny, 1e-3 apart", 1e-300, 1.001e-300, false},
      {"tiny, 1e-12 apart", 1e-300, 1e-300 * (1.0 + 1e-12), true},
      {"a sign apart", 1e-20, -1e-20, false},
      {"zero against a small number", 0.0, 1e-300, false},
      {"NaN and NaN", kNan, kNan, true},
      {"NaN and a number", kNan, 25.5, false},
      {"a number and NaN", 25.5, kNan, false},
      {"equal infinities", kInf, kInf, true},
      {"opposite infinities", kInf, -kInf, false},
      {"infinity and the largest finite", kInf, std::numeric_limits<double>::max(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numbers_agree(c.a, c.b, 1e-9), c.agree) << c.why;
    EXPECT_EQ(numbers_agree(c.b, c.a, 1e-9), c.agree) << c.why << " (swapped)";
  }
  // With an absolute tolerance as well: a water temperature a few thousandths
  // of a kelvin above 0 degC agrees within it, whatever its relative change.
  EXPECT_TRUE(numbers_agree(0.0033633959364, 0.0033633959897, 1e-9, 1e-9));
  EXPECT_FALSE(numbers_agree(0.0033633959364, 0.0033633959897, 1e-9, 0.0));
  EXPECT_FALSE(numbers_agree(0.0033, 0.0034, 1e-9, 1e-9));
  EXPECT_FALSE(numbers_agree(kNan, 0.0, 1e-9, 1.0));
}

TEST(NumberText, ReadsBackToTheSameBits) {
  const double values[] = {8.1234567890123454, 0.1, -1234.5678, 1e-310, 5e-324,
                           std::numeric_limits<double>::max(), 1.0 / 3.0, -0.0};
  for (double v : values) {
    double back = 0.0;
    const std::string text = number_text(v);
    ASSERT_TRUE(parse_number(text, back)) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << text;
  }
  EXPECT_EQ(number_text(kNan), "nan");
  EXPECT_EQ(number_text(-kNan), "nan");
  EXPECT_EQ(number_text(-kInf), "-inf");
}

TEST(ParseNumber, TakesOnlyWholeNumbers) {
  double v = 0.0;
  EXPECT_TRUE(parse_number("-1.5e-3", v));
  EXPECT_EQ(v, -1.5e-3);
  EXPECT_TRUE(parse_number("inf", v));
  EXPECT_EQ(v, kInf);
  EXPECT_TRUE(parse_number("nan", v));
  EXPECT_TRUE(std::isnan(v));
  for (const char* text : {"", "1.5 m", "unit 3", "e", "-", "0x10", " 1", "nanx", "infinity"}) {
    EXPECT_FALSE(parse_number(text, v)) << '"' << text << '"';
  }
}

TEST(ParseCsv, QuotedFieldsHoldCommasQuotesAndLineBreaks) {
  const auto rows = parse_csv("a,\"b, \"\"c\"\"\",1\r\n\"two\nlines\",,x\nlast", "t.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b, \"c\"", "1"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"two\nlines", "", "x"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"last"}));
}

TEST(ParseCsv, UnclosedQuoteNamesFileAndLine) {
  try {
    parse_csv("a,b\nc,\"open\nmore\n", "results.csv");
    FAIL() << "no error for an unclosed quote";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "results.csv: line 2: a quoted field is not closed");
  }
}

TEST(ScenarioTable, WritesWhatParseReads) {
  ScenarioTable t;
  t.row("message").text("unit 1 (type 417): parameter 4, \"length\"").number(0.1).integer(-3);
  t.row("call").number(kNan).number(-0.0);
  const auto rows = parse_csv(t.csv(), "table");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"message", "unit 1 (type 417): parameter 4, \"length\"", "0.10000000000000001", "-3"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"call", "nan", "-0"}));
}

TEST(CompareTables, NamesEachDifferenceByLineAndField) {
  const std::vector<std::vector<std::string>> expected = {
      {"start", "1", "8.5"}, {"message", "parameter 4 (POND_LENGTH)"}, {"call", "1", "2.5", "nan"}};
  auto actual = expected;
  EXPECT_TRUE(compare_tables(expected, actual, 1e-9).empty());

  actual[0][2] = "8.5000001";                       // a number beyond the tolerance
  actual[1][1] = "parameter 5 (POND_WIDTH)";        // a text, compared exactly
  actual[2][3] = "0";                               // NaN against a number
  const auto d = compare_tables(expected, actual, 1e-9);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].line, 1u);
  EXPECT_EQ(d[0].field, 3u);
  EXPECT_EQ(d[1].line, 2u);
  EXPECT_EQ(d[1].field, 2u);
  EXPECT_EQ(d[2].line, 3u);
  EXPECT_EQ(d[2].field, 4u);
}

TEST(CompareTables, ShapeDifferencesAreReported) {
  const std::vector<std::vector<std::string>> expected = {{"a", "1"}, {"b", "2"}};
  const auto missing_row = compare_tables(expected, {{"a", "1"}}, 1e-9);
  ASSERT_EQ(missing_row.size(), 1u);
  EXPECT_EQ(missing_row[0].message, "2 rows expected but 1 found");
  const auto short_row = compare_tables(expected, {{"a", "1"}, {"b"}}, 1e-9);
  ASSERT_EQ(short_row.size(), 1u);
  EXPECT_EQ(short_row[0].line, 2u);
  EXPECT_EQ(short_row[0].field, 0u);
}

}  // namespace
}  // namespace pond::wintest
