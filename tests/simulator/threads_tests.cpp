// Simulations on threads of one process: each runs on its own kernel and the
// component keeps its units per thread, so eight runs side by side give the
// bits that the same runs give one after the other.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "simulator/example.h"
#include "simulator/simulation.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

#ifdef POND_TYPE417_PATH
using ThreadsTest = ScratchFolder;

// Case i: the bundled example (mode 3, without its warm-up) or the mode-1
// example, 40 days, with a coil of its own length so that no two cases are
// alike. Written into folder/case_i.
Description case_description(int i, const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / ("case_" + std::to_string(i));
  std::filesystem::create_directories(out);
  Description d = i % 2 == 0 ? bundled_example(out) : example_description("open_water_mode1.toml", out);
  d.simulation.stop_h = d.simulation.start_h + 960.0;
  d.simulation.step_count = 960;
  d.simulation.warmup_years = 0;
  d.pond.parameters[9] += 10.0 * i;  // parameter 10, m of pipe per circuit
  return d;
}

// The results CSV and the JSON summary of one run, as bytes.
std::string run_case(const Description& d) {
  auto unit = open_component(d, POND_TYPE417_PATH);
  RunOptions options;
  options.write_report = false;
  options.open_unit = [](const Description& reference) { return open_component(reference, POND_TYPE417_PATH); };
  const RunOutcome outcome = run_simulation(d, *unit, options);
  return read_text(outcome.results) + read_text(outcome.summary_json);
}

TEST_F(ThreadsTest, EightRunsOnEightThreadsEqualTheSameRunsOneAfterTheOther) {
  constexpr int N = 8;
  std::vector<Description> alone, beside;
  for (int i = 0; i < N; ++i) {
    alone.push_back(case_description(i, folder_ / "alone"));
    beside.push_back(case_description(i, folder_ / "beside"));
  }
  std::vector<std::string> expected;
  for (const Description& d : alone) expected.push_back(run_case(d));

  std::vector<std::string> got(N);
  std::vector<std::string> errors(N);
  std::vector<std::thread> threads;
  for (int i = 0; i < N; ++i) {
    threads.emplace_back([&, i] {
      try {
        got[static_cast<std::size_t>(i)] = run_case(beside[static_cast<std::size_t>(i)]);
      } catch (const std::exception& e) {
        errors[static_cast<std::size_t>(i)] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < N; ++i) {
    const auto k = static_cast<std::size_t>(i);
    ASSERT_EQ(errors[k], "") << "case " << i;
    // The summaries name their results file, which lies in another folder.
    std::string g = got[k];
    const std::string from = (folder_ / "beside").string(), to = (folder_ / "alone").string();
    for (std::size_t at = g.find(from); at != std::string::npos; at = g.find(from, at + to.size()))
      g.replace(at, from.size(), to);
    EXPECT_EQ(g, expected[k]) << "case " << i << " (mode " << (i % 2 == 0 ? 2 : 1) << ")";
    EXPECT_GT(expected[k].size(), 960u * 50u) << "case " << i << " wrote its steps";
  }
  // The cases differ from each other: the comparison above could fail.
  EXPECT_NE(expected[0], expected[2]);
}
#endif

}  // namespace
}  // namespace pond::sim::testing
