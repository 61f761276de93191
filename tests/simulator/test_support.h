// Helpers shared by the simulator tests: a scratch folder per test, the
// three-day test description, and stand-in units with known behaviour.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "simulator/description.h"
#include "simulator/example.h"
#include "simulator/simulation.h"

namespace pond::sim::testing {

inline const std::filesystem::path DATA_DIR = POND_TEST_DATA_DIR;

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// `text` with the first `from` replaced by `to`; fails the test when `from`
// is not there (a test whose edit does not apply tests nothing).
inline std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "edit does not apply: " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `text` with everything from the line `first` up to (not including) the line
// `next` replaced by `section`.
inline std::string with_section(const std::string& text, const std::string& first,
                                const std::string& next, const std::string& section) {
  const std::size_t from = text.find(first + "\n");
  const std::size_t to = text.find(next + "\n");
  EXPECT_NE(from, std::string::npos) << first;
  EXPECT_NE(to, std::string::npos) << next;
  if (from == std::string::npos || to == std::string::npos) return text;
  return text.substr(0, from) + section + "\n" + text.substr(to);
}

// The ice-cover example (examples/pondsim/ice_cover_mode2.toml: the bundled
// pond in mode 2, one well-mixed volume; its results go to
// pondsim_ice_cover/), as text.
inline std::string ice_cover_example_text() {
  return read_text(examples_folder() / "pondsim" / "ice_cover_mode2.toml");
}

// A fresh folder for one test, removed afterwards.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps test runs in different build folders apart.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("pondsim_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The three-day test description (data/three_days.toml), with its inputs
  // read from data/ and its outputs written into the scratch folder.
  std::string base_text() const { return read_text(DATA_DIR / "three_days.toml"); }
  Description parse(const std::string& text) const {
    return parse_description(text, "case.toml", DATA_DIR, folder_);
  }

  // Every entry in the scratch folder and below, for "nothing left behind".
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    std::error_code ec;  // a symlink loop is no regular file
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
      if (e.is_regular_file(ec)) names.push_back(e.path().lexically_relative(folder_).string());
    return names;
  }

  std::filesystem::path folder_;
};

// A stand-in pond: a fully mixed pond of fixed temperature with a coil of
// fixed effectiveness, outlet = pond + (inlet - pond) (1 - effectiveness).
// Records every call's (step, iteration) so the host's call order can be
// checked.
class FakeCoilUnit : public UnitSession {
 public:
  FakeCoilUnit(double pond_c, double effectiveness) : pond_c_(pond_c), effectiveness_(effectiveness) {}

  const UnitOutputs& start(const UnitInputs& in) override {
    outputs_ = {};
    outputs_[0] = in[0];
    outputs_[1] = in[7];
    outputs_[2] = in[8];
    started = true;
    return outputs_;
  }
  const UnitOutputs& call(long step, int iteration, const UnitInputs& in) override {
    calls.emplace_back(step, iteration);
    if (fail_at_step > 0 && step == fail_at_step) throw RunError("the fake unit fails here");
    outputs_[0] = pond_c_;
    outputs_[1] = pond_c_ + (in[7] - pond_c_) * (1.0 - effectiveness_);
    outputs_[2] = in[8];
    outputs_[3] = in[8] * 4186.0 * (in[7] - outputs_[1]) / 1000.0;  // kJ/h with c_p 4186
    if (nan_at_step > 0 && step == nan_at_step) outputs_[1] = std::nan("");
    return outputs_;
  }
  void post_convergence(long step) override { converged_steps.push_back(step); }
  void finish() override { finished = true; }

  std::vector<std::pair<long, int>> calls;
  std::vector<long> converged_steps;
  bool started = false;
  bool finished = false;
  long fail_at_step = 0;
  long nan_at_step = 0;

 private:
  double pond_c_;
  double effectiveness_;
  UnitOutputs outputs_{};
};

}  // namespace pond::sim::testing
