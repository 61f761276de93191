// The inputs of each step: CSV files (their errors and the row each step
// takes) and the building model's load.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "loop/building.h"
#include "simulator/inputs.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using CsvTest = ScratchFolder;

// Each row: a CSV text, and what the error must say.
struct BadCsv {
  const char* name;
  const char* text;
  const char* message;
};

void PrintTo(const BadCsv& c, std::ostream* os) { *os << c.name; }

class CsvErrorTest : public ScratchFolder, public ::testing::WithParamInterface<BadCsv> {};

TEST_P(CsvErrorTest, NamesFileLineAndColumn) {
  const BadCsv& c = GetParam();
  const auto file = folder_ / "loads.csv";
  write_text(file, c.text);
  try {
    CsvTable::read(file, {{"time_h", "the time column"}, {"load", "loop.load_w at run.toml:7"}});
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string() + c.message), std::string::npos)
        << "message: " << e.what() << "\nshould contain: " << c.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvErrorTest,
    ::testing::Values(
        BadCsv{"missing_column", "time_h,loads\n1,2\n",
               ":1: no column \"load\" (asked for by loop.load_w at run.toml:7); the header has: time_h, loads"},
        BadCsv{"nan", "# a comment\ntime_h,load\n1,2\n2,nan\n",
               ":4: column \"load\" must be a finite number, but is \"nan\""},
        BadCsv{"infinity", "time_h,load\n1,-inf\n", ":2: column \"load\" must be a finite number"},
        BadCsv{"text", "time_h,load\n1,12 W\n", ":2: column \"load\" is not a number: \"12 W\""},
        BadCsv{"empty_field", "time_h,load\n1,\n", ":2: column \"load\" is empty"},
        BadCsv{"short_row", "time_h,load,other\n1,2\n", ":2: 2 fields, but the header row has 3 columns"},
        BadCsv{"no_rows", "time_h,load\n", ": the file has no data rows"},
        BadCsv{"empty_file", "", ": the file has no header row"},
        // RFC 4180: a quoted "1,5" is one field (a decimal comma), never two.
        BadCsv{"decimal_comma", "time_h,load\n1,\"1,5\"\n", ":2: column \"load\" is not a number: \"1,5\""},
        BadCsv{"stray_quote", "time_h,load\n1,2\"\n", ":2: not valid CSV: a double quote inside an unquoted field"},
        BadCsv{"unclosed_quote", "time_h,load\n1,2\n3,\"4\n5,6\n", ":3: a quoted field is not closed"},
        BadCsv{"out_of_range", "time_h,load\n1,1e400\n", ":2: column \"load\" is not a number: \"1e400\""},
        BadCsv{"long_text", "time_h,load\n1,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
               ":2: column \"load\" is not a number: \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\""}),
    [](const ::testing::TestParamInfo<BadCsv>& case_info) { return case_info.param.name; });

TEST_F(CsvTest, ReadsQuotedNamesCrlfAndComments) {
  const auto file = folder_ / "loads.csv";
  write_text(file, "# made by hand\r\n\"time_h\", \"load\"\r\n1, 2.5\r\n\r\n2,-3e2\r\n");
  const CsvTable t = CsvTable::read(file, {{"load", ""}, {"time_h", ""}});
  ASSERT_EQ(t.row_count(), 2u);
  EXPECT_EQ(t.column(0), (std::vector<double>{2.5, -300.0}));
  EXPECT_EQ(t.column(1), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(t.line_of_row(1), 5);
}

TEST_F(CsvTest, ReadsRfc4180QuotingSignsByteOrderMarkAndDoubleCarriageReturns) {
  const auto file = folder_ / "loads.csv";
  // A byte order mark, CR CR LF line ends, a quoted name holding a comma and a
  // line end, a doubled quote, "+5", and a '#' inside a quoted field that is
  // no comment.
  write_text(file,
             "\xEF\xBB\xBFtime_h,load,\"note, \"\"long\"\"\nname\"\r\r\n"
             "1,+5,a\r\r\n"
             "2,\" -2.5 \",\"b\n#not a comment\"\r\n"
             "# a comment\n"
             "3,1e-310,c\n");
  const CsvTable t = CsvTable::read(file, {{"time_h", ""}, {"load", ""}});
  ASSERT_EQ(t.row_count(), 3u);
  EXPECT_EQ(t.column(0), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(t.column(1), (std::vector<double>{5.0, -2.5, 1e-310}));
  EXPECT_EQ(t.line_of_row(0), 3);
  EXPECT_EQ(t.line_of_row(1), 4) << "a row is known by the line it starts on";
  EXPECT_EQ(t.line_of_row(2), 7);
  // The quoted name is found as written, with its comma, quotes and line end.
  try {
    CsvTable::read(file, {{"note, \"long\"\nname", ""}});
    FAIL() << "the note column holds text";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(":3: column \"note"), std::string::npos) << e.what();
  }
}

TEST_F(CsvTest, TimeMustIncrease) {
  const auto file = folder_ / "loads.csv";
  write_text(file, "time_h,load\n1,0\n2,0\n2,0\n");
  const CsvTable t = CsvTable::read(file, {{"time_h", ""}});
  try {
    check_time_column(t, 0, "time_h");
    FAIL();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(":4: time column \"time_h\" must increase"), std::string::npos)
        << e.what();
  }
}

// A description over `hours` hours at `step_h`, weather from the three-day
// test file and the loop given by `loop` (a [loop] section).
std::string description(double step_h, double stop_h, const std::string& loop) {
  std::string text = read_text(DATA_DIR / "three_days.toml");
  text = edited(text, "step_h = 1.0", "step_h = " + std::to_string(step_h));
  text = edited(text, "stop_h = 72", "stop_h = " + std::to_string(stop_h));
  return with_section(text, "[loop]", "[output]", loop);
}

TEST_F(CsvTest, EachStepTakesTheRowOfTheIntervalItEndsIn) {
  // Loads per hour; six-minute steps take the hour's row, the step ending on
  // the hour included.
  write_text(folder_ / "loads.csv", "time_h,load\n1,100\n2,200\n3,300\n");
  const Description d = parse_description(
      description(0.1, 3, "[loop]\nmass_flow_rate = 1000\nload_w = { file = \"" +
                              (folder_ / "loads.csv").string() + "\", column = \"load\" }\n"),
      "case.toml", DATA_DIR, folder_);
  StepInputs inputs(d);
  UnitInputs in{};
  std::vector<double> loads;
  for (long k = 1; k <= d.simulation.step_count; ++k)
    loads.push_back(inputs.at(d.simulation.start_h + static_cast<double>(k) * 0.1, in));
  ASSERT_EQ(loads.size(), 30u);
  EXPECT_EQ(loads[0], 100.0);   // 0.0-0.1 h
  EXPECT_EQ(loads[9], 100.0);   // 0.9-1.0 h: still the first hour
  EXPECT_EQ(loads[10], 200.0);  // 1.0-1.1 h
  EXPECT_EQ(loads[29], 300.0);
  EXPECT_EQ(in[Input::MASS_FLOW_RATE], 1000.0);
}

TEST_F(CsvTest, WeatherColumnsGoToInputs1To7) {
  const Description d = parse_description(
      description(1.0, 72, "[loop]\nmass_flow_rate = 0\ninlet_temperature = 7.5\n"), "case.toml",
      DATA_DIR, folder_);
  StepInputs inputs(d);
  UnitInputs in{};
  for (double t = 1; t <= 30; t += 1) inputs.at(t, in);
  // data/weather_3days.csv, the row of time_h = 30.
  EXPECT_EQ(in[0], -2.243);
  EXPECT_EQ(in[1], 0.0035);
  EXPECT_EQ(in[2], -20.243);
  EXPECT_EQ(in[4], 140.0);
  EXPECT_EQ(in[6], 90.0);
  EXPECT_EQ(in[Input::INLET_TEMPERATURE], 7.5);
  EXPECT_EQ(in[Input::MASS_FLOW_RATE], 0.0);
}

TEST_F(CsvTest, FilesMustCoverTheRun) {
  write_text(folder_ / "loads.csv", "time_h,load\n1,100\n2,200\n");
  const std::string loop = "[loop]\nmass_flow_rate = 1000\nload_w = { file = \"" +
                           (folder_ / "loads.csv").string() + "\", column = \"load\" }\n";
  const Description d = parse_description(description(1.0, 3, loop), "case.toml", DATA_DIR, folder_);
  try {
    StepInputs inputs(d);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("loads.csv:3: the file ends at time_h = 2 h, but the run "
                                         "goes on to 3 h"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(CsvTest, NegativeFlowInAFileIsAnError) {
  write_text(folder_ / "flow.csv", "time_h,flow\n24,100\n48,-1\n72,100\n");
  const Description d = parse_description(
      description(1.0, 72,
                  "[loop]\nmass_flow_rate = { file = \"" + (folder_ / "flow.csv").string() +
                      "\", column = \"flow\" }\ninlet_temperature = 5\n"),
      "case.toml", DATA_DIR, folder_);
  try {
    StepInputs inputs(d);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("flow.csv:3: column \"flow\" (input 9, MASS_FLOW_RATE, kg/h) "
                                         "must be >= 0, but is -1"),
              std::string::npos)
        << e.what();
  }
}

// The building model, worked by hand: UA 250 W/K, balance 15 / 22 degC,
// COPs 4 (heating) and 5 (cooling).
// What pondsim reads for the unit is judged physically: the impossible is an
// error naming the file, line and column (or the key), the implausible is
// counted in a note (which the summary shows as a warning).
TEST_F(CsvTest, ImpossibleInputsAreErrorsImplausibleOnesCountedNotes) {
  const std::string weather = read_text(DATA_DIR / "weather_3days.csv");
  struct Case {
    const char* name;
    const char* row_from;  // in the row of hour 40 (line 45), edited
    const char* row_to;
    const char* loop;
    const char* error;     // "" for none
    const char* note;      // "" for none
  };
  const Case cases[] = {
      {"sky_below_absolute_zero", "40,7.796,0.0035,-10.204,", "40,7.796,0.0035,-300,",
       "mass_flow_rate = 900\ninlet_temperature = 3",
       "weather.csv:45: column \"sky_temperature\" (input 3, SKY_TEMPERATURE, degC) must be >= "
       "-273.15 (absolute zero), but is -300", ""},
      {"negative_wind", "3.984,240,", "-1,240,", "mass_flow_rate = 900\ninlet_temperature = 3",
       "weather.csv:45: column \"wind_speed\" (input 4, WIND_SPEED, m/s) must be >= 0, but is -1", ""},
      {"hurricane_of_1e6", "3.984,240,", "1e6,240,", "mass_flow_rate = 900\ninlet_temperature = 3", "",
       "weather.csv: column \"wind_speed\": 1 value of input 4 (WIND_SPEED) outside the plausible 0 "
       "to 115 m/s (no wind near the ground has exceeded 113 m/s); the first, 1000000, at "},
      {"inlet_below_absolute_zero", "40,", "40,", "mass_flow_rate = 900\ninlet_temperature = -300",
       "case.toml:36: \"loop.inlet_temperature\" (input 8, INLET_TEMPERATURE, degC) must be >= "
       "-273.15 (absolute zero), but is -300", ""},
  };
  for (const Case& c : cases) {
    write_text(folder_ / "weather.csv", edited(weather, c.row_from, c.row_to));
    const std::string text = edited(description(1.0, 72, std::string("[loop]\n") + c.loop + "\n"),
                                    "file = \"weather_3days.csv\"",
                                    "file = \"" + (folder_ / "weather.csv").string() + "\"");
    const Description d = parse_description(text, "case.toml", DATA_DIR, folder_);
    try {
      StepInputs inputs(d);
      EXPECT_STREQ(c.error, "") << c.name << ": no error";
      if (*c.note) {
        ASSERT_EQ(inputs.notes().size(), 1u) << c.name;
        EXPECT_NE(inputs.notes()[0].find(c.note), std::string::npos) << inputs.notes()[0];
      } else {
        EXPECT_TRUE(inputs.notes().empty()) << c.name;
      }
    } catch (const InputError& e) {
      EXPECT_NE(*c.error, '\0') << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what() << "\nshould contain: " << c.error;
    }
  }
}

TEST(BuildingLoad, DegreeHoursThroughTheHeatPump) {
  const BuildingSettings b{250.0, 15.0, 22.0, 4.0, 5.0};
  struct Case {
    double air_c;
    double load_w;
  };
  const Case cases[] = {
      {-5.0, -250.0 * 20.0 * 0.75},  // heating 5000 W, 3/4 of it from the loop
      {14.0, -250.0 * 1.0 * 0.75},
      {15.0, 0.0},                   // at the heating balance: nothing
      {18.5, 0.0},                   // between the balance temperatures
      {22.0, 0.0},                   // at the cooling balance: nothing
      {30.0, 250.0 * 8.0 * 1.2},     // cooling 2000 W plus the compressor's 400 W
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(building_loop_load_w(b, c.air_c), c.load_w) << "air " << c.air_c;
}

#if POND_WEATHER_AVAILABLE
// A weather cache reads an EPW file once for many runs, gives every run the
// same inputs, and reads the file again once it has changed.
TEST_F(CsvTest, WeatherCacheReadsAFileOnceUntilItChanges) {
  const auto epw = folder_ / "chicago.epw";
  std::filesystem::copy_file(std::filesystem::path(POND_EXAMPLES_DIR) / "weather" /
                                 "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw",
                             epw);
  const Description d = parse_description(
      edited(read_text(DATA_DIR / "three_days.toml"), "file = \"weather_3days.csv\"",
             "file = \"" + epw.string() + "\""),
      "case.toml", DATA_DIR, folder_);
  WeatherCache cache;
  StepInputs first(d, &cache), second(d, &cache);
  EXPECT_EQ(cache.reads(), 1);
  UnitInputs a{}, b{}, fresh{};
  first.at(30.0, a);
  second.at(30.0, b);
  StepInputs(d).at(30.0, fresh);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, fresh);
  EXPECT_EQ(first.calendar_year(), 2001);  // a typical year: its months come from several years

  std::filesystem::last_write_time(epw, std::filesystem::last_write_time(epw) + std::chrono::seconds(2));
  StepInputs after_change(d, &cache);
  EXPECT_EQ(cache.reads(), 2);
}
#endif

}  // namespace
}  // namespace pond::sim::testing
