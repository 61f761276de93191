// The outputs of a run as one set: paths that would destroy an input or a
// special file are refused before any step, the set is put in place whole,
// an earlier run's report does not outlive a run without one, and a failed
// run leaves the previous set, no temporary file and no folder of its own.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "simulator/output_set.h"
#include "support/atomic_file.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

namespace fs = std::filesystem;
using OutputSetTest = ScratchFolder;

// Each row: an [output] section (with {dir} for the scratch folder and {data}
// for the test data folder) and what the error must say.
struct BadOutput {
  const char* name;
  const char* section;
  const char* message;
};
void PrintTo(const BadOutput& c, std::ostream* os) { *os << c.name; }

class BadOutputTest : public ScratchFolder, public ::testing::WithParamInterface<BadOutput> {};

std::string substituted(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), value);
  return text;
}

TEST_P(BadOutputTest, RefusedBeforeAnyStepWithNothingTouched) {
  const BadOutput& c = GetParam();
  ::mkfifo((folder_ / "fifo").c_str(), 0600);
  fs::create_directory(folder_ / "folder");
  fs::create_symlink("loop_b", folder_ / "loop_a");
  fs::create_symlink("loop_a", folder_ / "loop_b");
  const std::string weather_before = read_text(DATA_DIR / "weather_3days.csv");
  std::string section = substituted(c.section, "{dir}", folder_.string());
  section = substituted(section, "{data}", DATA_DIR.string());
  const std::string text = base_text();
  const Description d = parse(text.substr(0, text.find("[output]")) + section + "\n");
  FakeCoilUnit unit(8.0, 0.6);
  try {
    run_simulation(d, unit, RunOptions{false, {}});
    FAIL() << "no error";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
        << e.what() << "\nshould contain: " << c.message;
  }
  EXPECT_TRUE(unit.calls.empty()) << "no step ran";
  EXPECT_EQ(read_text(DATA_DIR / "weather_3days.csv"), weather_before);
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(fs::status(folder_ / "fifo").type(), fs::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOutputTest,
    ::testing::Values(
        BadOutput{"results_is_the_weather", "[output]\nresults = \"{data}/weather_3days.csv\"",
                  "output.results = \"" POND_TEST_DATA_DIR "/weather_3days.csv\" is the weather file of this run"},
        BadOutput{"results_through_dot_dot", "[output]\nresults = \"{data}/../data/./weather_3days.csv\"",
                  "is the weather file of this run"},
        BadOutput{"summary_is_results", "[output]\nresults = \"{dir}/r.csv\"\nsummary = \"{dir}/r.csv\"",
                  "output.results and output.summary are the same file"},
        BadOutput{"report_is_summary", "[output]\nresults = \"{dir}/r.csv\"\nsummary = \"{dir}/s\"\nreport = \"{dir}/s\"",
                  "output.summary and output.report are the same file"},
        BadOutput{"null_device", "[output]\nresults = \"/dev/null\"",
                  "output.results = \"/dev/null\" is a character device, not a regular file"},
        BadOutput{"fifo", "[output]\nresults = \"{dir}/r.csv\"\nreport = \"{dir}/fifo\"",
                  "is a FIFO (named pipe), not a regular file"},
        BadOutput{"folder", "[output]\nresults = \"{dir}/folder\"", "is a folder, not a regular file"},
        BadOutput{"symlink_loop", "[output]\nresults = \"{dir}/loop_a\"",
                  "cannot be used as an output (Too many levels of symbolic links)"}),
    [](const ::testing::TestParamInfo<BadOutput>& case_info) { return case_info.param.name; });

TEST_F(OutputSetTest, TheDescriptionItselfIsAnInput) {
  write_text(folder_ / "run.toml", edited(edited(base_text(), "results = \"out/results.csv\"",
                                                 "results = \"run.toml\""),
                                          "file = \"weather_3days.csv\"",
                                          "file = \"" + (DATA_DIR / "weather_3days.csv").string() + "\""));
  const std::string before = read_text(folder_ / "run.toml");
  const Description d = load_description(folder_ / "run.toml");
  FakeCoilUnit unit(8.0, 0.6);
  try {
    check_simulation(d, unit);
    FAIL() << "pondsim check must find it too";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("is the description of this run"), std::string::npos) << e.what();
  }
  EXPECT_THROW(run_simulation(d, unit, RunOptions{false, {}}), OutputError);
  EXPECT_EQ(read_text(folder_ / "run.toml"), before);
}

TEST_F(OutputSetTest, ARunWithoutReportRemovesTheEarlierOneAndAFailedRunLeavesTheEarlierSet) {
  const Description d = parse(base_text());
  fs::create_directories(folder_ / "out");
  write_text(folder_ / "out" / "report.html", "an earlier run's page");
  {
    FakeCoilUnit unit(8.0, 0.6);
    run_simulation(d, unit, RunOptions{false, {}});
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"out/results.csv", "out/summary.json"}))
      << "no report of an earlier run beside this run's results";
  const std::string results = read_text(folder_ / "out" / "results.csv");
  const std::string summary = read_text(folder_ / "out" / "summary.json");

  FakeCoilUnit failing(9.0, 0.6);
  failing.nan_at_step = 72;  // the very last step
  EXPECT_THROW(run_simulation(d, failing, RunOptions{false, {}}), RunError);
  EXPECT_EQ(read_text(folder_ / "out" / "results.csv"), results);
  EXPECT_EQ(read_text(folder_ / "out" / "summary.json"), summary);
  EXPECT_EQ(files().size(), 2u) << "no temporary file";
}

TEST_F(OutputSetTest, AFailedRunRemovesTheFoldersItCreated) {
  const Description d = parse(edited(base_text(), "results = \"out/results.csv\"",
                                     "results = \"new/deeper/results.csv\""));
  FakeCoilUnit unit(8.0, 0.6);
  unit.nan_at_step = 3;
  EXPECT_THROW(run_simulation(d, unit, RunOptions{false, {}}), RunError);
  EXPECT_FALSE(fs::exists(folder_ / "new"));
}

TEST_F(OutputSetTest, TemporariesOfDeadRunsAreRemovedThoseOfLiveOnesKept) {
  const fs::path target = folder_ / "results.csv";
  const fs::path dead = folder_ / ".results.csv.AbC123";
  write_text(dead, "half a run");
  fs::last_write_time(dead, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const fs::path young = folder_ / ".results.csv.yOUng1";
  write_text(young, "just created, not yet locked");
  write_text(folder_ / ".results.csv.notours", "another name pattern");
  {
    support::AtomicFile live(target);  // locked by this process
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.path() != dead && e.path() != young && e.path().filename().string().size() == 18)
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(support::remove_stale_temporaries(target), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_EQ(files().size(), 3u) << "the live writer's temporary file stays";
  }
}

}  // namespace
}  // namespace pond::sim::testing
