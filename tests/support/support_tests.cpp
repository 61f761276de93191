// The shared helpers: numbers that fill a field, splitting, shortening for
// messages, whole-file reads and the writer that leaves a file whole or not at all.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <stdlib.h>
#include <sys/stat.h>

#include "support/atomic_file.h"
#include "support/executable_path.h"
#include "support/text.h"

namespace pond::support {
namespace {

namespace fs = std::filesystem;

TEST(ParseNumber, AcceptsWholeFieldsWithSignAndBlanksOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"5", true, 5.0},        {" +5\t", true, 5.0},   {"-2.5e3", true, -2500.0},
      {"1e-310", true, 1e-310}, {"", false, 0.0},      {"+", false, 0.0},
      {"++5", false, 0.0},      {"5 5", false, 0.0},   {"5,", false, 0.0},
      {"0x10", false, 0.0},     {"+ 5", false, 0.0},
  };
  for (const Case& c : cases) {
    double v = -1.0;
    EXPECT_EQ(parse_number(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v = 0.0;
  ASSERT_TRUE(parse_number("nan", v)) << "the caller decides about non-finite values";
  EXPECT_TRUE(std::isnan(v));
  int n = 0;
  EXPECT_TRUE(parse_int(" +12 ", n));
  EXPECT_EQ(n, 12);
  EXPECT_FALSE(parse_int("1.5", n));
  EXPECT_FALSE(parse_int("99999999999", n)) << "out of range of int";
}

TEST(Split, CountsEveryFieldButKeepsOnlyWhatFits) {
  std::array<std::string_view, 2> two{};
  EXPECT_EQ(split("a,,c, d", ',', two), 4u);
  EXPECT_EQ(two[0], "a");
  EXPECT_EQ(two[1], "");
  std::vector<std::string_view> all;
  split("x", ',', all);
  EXPECT_EQ(all, std::vector<std::string_view>{"x"});
  split(",", ',', all);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(trim(" \t a b\t "), "a b");
  EXPECT_EQ(shorten(std::string(100, 'x'), 10), "xxxxxxxxxx...");
  EXPECT_EQ(shorten("short", 10), "short");
}

class Files : public ::testing::Test {
 protected:
  // A new folder of its own for each test (mkdtemp), so that test runs at
  // once, from two checkouts say, never share one.
  void SetUp() override {
    std::string name = ::testing::TempDir() + "pond_support_test_XXXXXX";
    ASSERT_NE(::mkdtemp(name.data()), nullptr) << name << ": " << std::strerror(errno);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(Files, ReadWholeFileSaysWhatIsWrong) {
  { std::ofstream(dir_ / "a.txt", std::ios::binary) << "one\r\ntwo"; }
  EXPECT_EQ(read_whole_file(dir_ / "a.txt", "text file"), "one\r\ntwo");
  try {
    read_whole_file(dir_, "weather file");
    FAIL();
  } catch (const FileReadError& e) {
    EXPECT_EQ(e.problem(), "is a folder, not a weather file");
    EXPECT_EQ(std::string(e.what()), dir_.string() + ": is a folder, not a weather file");
  }
  try {
    read_whole_file(dir_ / "none.csv", "CSV file");
    FAIL();
  } catch (const FileReadError& e) {
    EXPECT_EQ(e.problem(), "cannot open the CSV file (No such file or directory)");
  }
}

TEST_F(Files, ReadWholeFileRefusesDevicesFifosLoopsAndOversizedFiles) {
  struct Case {
    fs::path path;
    const char* problem;
  };
  ::mkfifo((dir_ / "fifo").c_str(), 0600);
  fs::create_symlink("loop_b", dir_ / "loop_a");
  fs::create_symlink("loop_a", dir_ / "loop_b");
  { std::ofstream(dir_ / "big.csv", std::ios::binary) << std::string(100, 'x'); }
  const Case cases[] = {
      {"/dev/zero", "is a character device, not a CSV file; only regular files are read"},
      {dir_ / "fifo", "is a FIFO (named pipe), not a CSV file; only regular files are read"},
      {dir_ / "loop_a", "cannot open the CSV file (Too many levels of symbolic links)"},
      {dir_ / "big.csv", "the CSV file has 100 bytes, more than the 99 bytes read at most"},
  };
  for (const Case& c : cases) {
    try {
      read_whole_file(c.path, "CSV file", 99);
      ADD_FAILURE() << c.path;
    } catch (const FileReadError& e) {
      EXPECT_EQ(e.problem(), c.problem) << c.path;
    }
  }
  EXPECT_EQ(read_whole_file(dir_ / "big.csv", "CSV file", 100).size(), 100u);
}

TEST_F(Files, ReadFirstLineStopsAtTheLineEndAndIsBounded) {
  { std::ofstream(dir_ / "h.epw", std::ios::binary) << "LOCATION,x\r\r\nDATA"; }
  EXPECT_EQ(read_first_line(dir_ / "h.epw", "weather file"), "LOCATION,x");
  { std::ofstream(dir_ / "empty.epw", std::ios::binary) << ""; }
  EXPECT_THROW(read_first_line(dir_ / "empty.epw", "weather file"), FileReadError);
  { std::ofstream(dir_ / "long.epw", std::ios::binary) << std::string(100, 'x'); }
  EXPECT_THROW(read_first_line(dir_ / "long.epw", "weather file", 50), FileReadError);
  EXPECT_EQ(read_first_line(dir_ / "long.epw", "weather file", 100).size(), 100u);
  EXPECT_THROW(read_first_line("/dev/zero", "weather file"), FileReadError) << "never reads forever";
}

TEST_F(Files, AtomicFileReplacesTheTargetOnlyWhenCommitted) {
  const fs::path target = dir_ / "page.html";
  { std::ofstream(target) << "old"; }
  {
    AtomicFile file(target);
    file.write("new, abandoned");
  }
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(entries(), 1u) << "the temporary file is removed";
  write_file_atomically(target, "new");
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(entries(), 1u);

  // A target that is a folder: the temporary file is written, the rename
  // fails, and the temporary file is removed again.
  fs::create_directories(dir_ / "taken.html" / "inside");
  EXPECT_THROW(write_file_atomically(dir_ / "taken.html", "x"), OutputError);
  EXPECT_EQ(entries(), 2u);
}

// The names a writer's temporary files take, which the guard keeps inputs
// from having: the real temporary of a writer is one, in the same folder
// however it is written; another folder, pattern or length is not.
TEST_F(Files, TemporaryNamesAreThoseOfTheTargetsFolder) {
  const fs::path target = dir_ / "results.csv";
  {
    AtomicFile file(target);
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_TRUE(is_temporary_name_of(target, e.path())) << e.path();
  }
  EXPECT_TRUE(is_temporary_name_of(target, dir_ / "sub" / ".." / ".results.csv.a1B2c3"));
  EXPECT_FALSE(is_temporary_name_of(target, dir_ / "sub" / ".results.csv.a1B2c3"));
  EXPECT_FALSE(is_temporary_name_of(target, dir_ / ".results.csv.a1B2c"));
  EXPECT_FALSE(is_temporary_name_of(target, dir_ / ".results.csv"));
  EXPECT_FALSE(is_temporary_name_of(target, dir_ / "results.csv"));
  EXPECT_FALSE(is_temporary_name_of(target, dir_ / ".summary.json.a1B2c3"));
}

// Any name of the form of a temporary file is one of some target, whatever
// the folder holds: the names a writer makes, and no other.
TEST_F(Files, TheTargetOfATemporaryNameIsFoundFromTheNameAlone) {
  {
    AtomicFile file(dir_ / "r.csv");
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(temporary_target_of(e.path()), dir_ / "r.csv");
  }
  const std::pair<const char*, const char*> names[] = {
      {"out/.results.csv.a1B2c3", "out/results.csv"},
      {".x.Zz9900", "x"},
      {"..hidden.abcdef", ".hidden"},
      {".hidden.backup", "hidden"},         // an ordinary name can have the form too
      {".results.csv.a1B2c", nullptr},      // five characters
      {".results.csv.a1-2c3", nullptr},     // not letters and digits
      {"results.csv.a1B2c3", nullptr},      // no leading dot
      {"..abcdef", nullptr},                // no target name
      {"...abcdef", nullptr},
      {".results.csv", nullptr},
  };
  for (const auto& [name, target] : names) {
    SCOPED_TRACE(name);
    const std::optional<fs::path> found = temporary_target_of(name);
    if (target) EXPECT_EQ(found, fs::path(target));
    else EXPECT_FALSE(found.has_value()) << *found;
  }
}

TEST(ExecutablePath, IsThisTestProgram) {
  const fs::path exe = executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "support_tests");
}

}  // namespace
}  // namespace pond::support
