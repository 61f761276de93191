// The outputs of a run as one set: paths that would destroy an input or a
// special file are refused before any step, the set is put in place whole,
// an earlier run's report does not outlive a run without one, and a failed
// run leaves the previous set, no temporary file and no folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>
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

  // Outputs in sibling folders under one new folder: all go.
  const Description siblings = parse(edited(base_text(), "results = \"out/results.csv\"",
                                            "results = \"new/a/r.csv\"\nsummary = \"new/b/s.json\""));
  FakeCoilUnit failing(8.0, 0.6);
  failing.nan_at_step = 3;
  EXPECT_THROW(run_simulation(siblings, failing, RunOptions{false, {}}), RunError);
  EXPECT_FALSE(fs::exists(folder_ / "new"));

  // A folder that cannot be made after one that was: the first goes too.
  write_text(folder_ / "plain", "a file, no folder");
  const Description blocked = parse(edited(base_text(), "results = \"out/results.csv\"",
                                           "results = \"new/a/r.csv\"\nsummary = \"plain/s.json\""));
  FakeCoilUnit never(8.0, 0.6);
  EXPECT_THROW(run_simulation(blocked, never, RunOptions{false, {}}), OutputError);
  EXPECT_TRUE(never.calls.empty());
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

// ------------------------------------------------ every written file guarded

// The registry of written files (output_paths) is what the writers take their
// paths from and what the guard checks. The schema marks the same keys, so a
// new output key cannot be added without it.
TEST(OutputPaths, TheSchemaMarksExactlyTheKeysOfTheRegistry) {
  std::set<std::string> marked;
  for (const DescriptionTable& table : description_schema())
    for (std::string_view key : table.written_files) {
      EXPECT_NE(std::find(table.keys.begin(), table.keys.end(), key), table.keys.end())
          << key << " is marked as a written file but is no key of [" << table.name << "]";
      marked.insert(fmt::format("{}.{}", table.name, key));
    }
  const std::set<std::string> registry(output_path_keys().begin(), output_path_keys().end());
  EXPECT_EQ(marked, registry);
}

// A description of the scratch folder that names every written file: its
// loop load from a CSV beside it (an input of the run), its weather from the
// test data, a [size] section (the sizing JSON).
class GuardedPaths : public ScratchFolder {
 protected:
  std::string text(const std::string& load_file = "load.csv") const {
    std::string s = edited(base_text(), "file = \"weather_3days.csv\"",
                           fmt::format("file = \"{}\"", (DATA_DIR / "weather_3days.csv").string()));
    s = with_section(s, "[loop.building]", "[output]",
                     fmt::format("load_w = {{ file = \"{}\", column = \"load\" }}\n", load_file));
    return s + "\n[size]\nyears = 1\ncircuit_length = [30.0, 300.0]\neft_min_c = 5.0\neft_max_c = 30.0\n";
  }
  // The description as pondsim reads it from run.toml, with `key` (dotted)
  // set to `value` ({dir} the scratch folder).
  Description with(const std::string& key, const std::string& value,
                   const std::string& load_file = "load.csv") const {
    write_text(folder_ / load_file, "time_h,load\n0,-2000\n100,-2000\n");
    write_text(folder_ / "run.toml", text(load_file));
    toml::table root = parse_description_table(text(load_file), (folder_ / "run.toml").string());
    const std::size_t dot = key.find('.');
    std::string v = value;
    for (std::size_t at = v.find("{dir}"); at != std::string::npos; at = v.find("{dir}"))
      v.replace(at, 5, folder_.string());
    root[key.substr(0, dot)].as_table()->insert_or_assign(key.substr(dot + 1), v);
    Description d = describe_table(root, (folder_ / "run.toml").string(), folder_, folder_);
    d.file = folder_ / "run.toml";
    return d;
  }
};

// For every written file, each path that would destroy an input, a special
// file or another output: refused by pondsim check and by a run, before any
// step, with the key named and nothing touched.
TEST_F(GuardedPaths, EveryWrittenFileIsRefusedWhereItWouldDestroySomething) {
  ::mkfifo((folder_ / "fifo").c_str(), 0600);
  fs::create_directory(folder_ / "folder");
  struct Fault {
    const char* name;
    const char* value;     // the path given to the key
    const char* message;   // what the error says after "<key> = ..." or "... and <key>"
    const char* load_file = "load.csv";
  };
  const Fault faults[] = {
      {"the description", "{dir}/run.toml", "is the description of this run"},
      {"the weather file", POND_TEST_DATA_DIR "/weather_3days.csv", "is the weather file of this run"},
      {"the loop's CSV", "{dir}/load.csv", "is the file of loop.load_w of this run"},
      {"the null device", "/dev/null", "is a character device, not a regular file"},
      {"a FIFO", "{dir}/fifo", "is a FIFO (named pipe), not a regular file"},
      {"a folder", "{dir}/folder", "is a folder, not a regular file"},
      {"an input named as its temporary file", "{dir}/l.csv",
       "has temporary files named like the file of loop.load_w", ".l.csv.a1b2c3"},
      {"a temporary file's name", "{dir}/.r.csv.a1B2c3", "has the name of a temporary file of"},
      {"a file of /proc", "/proc/self/status", "on the file system proc"},
      {"a file of /sys", "/sys/kernel/r.csv", "on the file system sysfs"},
  };
  for (const std::string_view key : output_path_keys()) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(fmt::format("{} = {}", key, f.name));
      const Description d = with(std::string(key), f.value, f.load_file);
      const std::string inputs_before = read_text(folder_ / "run.toml") + read_text(folder_ / f.load_file);
      FakeCoilUnit unit(8.0, 0.6);
      for (int command = 0; command < 2; ++command) {
        try {
          if (command == 0) check_simulation(d, unit);
          else run_simulation(d, unit, RunOptions{false, {}});
          ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
          const std::string m = e.what();
          EXPECT_NE(m.find(std::string(key) + " = "), std::string::npos) << m;
          EXPECT_NE(m.find(f.message), std::string::npos) << m << "\n  expected: " << f.message;
        }
      }
      EXPECT_TRUE(unit.calls.empty()) << "no step ran";
      EXPECT_EQ(read_text(folder_ / "run.toml") + read_text(folder_ / f.load_file), inputs_before);
      EXPECT_EQ(fs::status(folder_ / "fifo").type(), fs::file_type::fifo);
      EXPECT_FALSE(fs::exists(folder_ / "out")) << "no output folder made";
    }
    // Any two written files the same.
    for (const OutputPath& other : output_paths(with(std::string(key), "{dir}/x"))) {
      if (other.key == key) continue;
      SCOPED_TRACE(fmt::format("{} = {}", key, other.key));
      const Description d = with(std::string(key), other.path.string());
      try {
        check_output_paths(d);
        ADD_FAILURE() << "no error";
      } catch (const OutputError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("are the same file"), std::string::npos) << m;
        EXPECT_NE(m.find(std::string(key)), std::string::npos) << m;
      }
    }
  }
}

// What a run writes is exactly the registry's files of a run, wherever the
// description puts them: no writer has a path of its own.
TEST_F(GuardedPaths, ARunWritesTheRegisteredFilesAndNothingElse) {
  const Description d = parse(edited(base_text(), "results = \"out/results.csv\"",
                                     "results = \"a/r.csv\"\nsummary = \"b/s.json\"\nreport = \"c/p.html\""));
  FakeCoilUnit unit(8.0, 0.6);
  run_simulation(d, unit, RunOptions{true, {}});
  std::set<std::string> registered;
  for (const OutputPath& o : output_paths(d))
    registered.insert(o.path.lexically_relative(folder_).string());
  const std::vector<std::string> written = files();
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), registered);
}

}  // namespace
}  // namespace pond::sim::testing
