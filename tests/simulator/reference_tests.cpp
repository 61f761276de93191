// The two example years against their stored reference time series, a year
// of Chicago weather with the degree-hour building on the loop each:
//   - mode 1, examples/pondsim/open_water_mode1.toml (the bundled example
//     before mode 2): every 73rd hour of the results in
//     data/bundled_example_reference.csv (120 rows);
//   - mode 2, examples/pondsim/ice_cover_mode2.toml (the ice cover): every
//     73rd hour in data/ice_cover_mode2_reference.csv, and the bit hashes of
//     every value of every hour of its results in data/ice_cover_mode2_bits.txt
//     (one hash per 73 hours);
//   - mode 3, the bundled example (examples/pondsim/example.toml, the layered
//     pond) as `pondsim run` runs it, in the same way into
//     data/bundled_example_mode3_reference.csv and its bits. Both run in a
//     process of their own: the sun's
//     position (libnova's nutation) depends in its last bits on what the
//     process computed before, so a year run after others in one process is
//     not bit-identical to a fresh one.
//
// Tolerances: on this build the runs are bit-identical (the hashes say so for
// mode 2); another C library may round its exp, log and pow differently in
// the last bit, which can change the number of host iterations of a step near
// the loop tolerance (0.001 K on the inlet) and so move the results by about
// that much. A model change (a coefficient, an order of operations beyond
// rounding, a correlation) moves them far more. Mode 2's tolerances were
// measured against a run with the loop tolerance at 0.0005 K (where the
// host's iterations of many steps end one iteration sooner or later): four
// times or more its largest difference over the year's hours.
//
// To write a reference anew after an intended change of results (and say in
// the commit why it moved):
//   POND_WRITE_REFERENCE=1 build/dev/tests/simulator/simulator_tests --gtest_filter='Reference.ModeOne*'
//   POND_WRITE_REFERENCE=1 build/dev/tests/simulator/simulator_tests --gtest_filter='Reference.ModeTwo*'
//   POND_WRITE_REFERENCE=1 build/dev/tests/simulator/simulator_tests --gtest_filter='Reference.ModeThree*'
// (the second and third write the bit hashes too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "simulator/csv_table.h"
#include "simulator/example.h"
#include "simulator/simulation.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

#ifdef POND_TYPE417_PATH

struct Column {
  const char* name;
  double abs_tolerance;  // in the column's unit
};
constexpr std::size_t kEvery = 73;
constexpr std::size_t kHours = 8760;

const Column kModeOneColumns[] = {
    {"pond_temperature", 2e-3},      {"outlet_temperature", 2e-3}, {"inlet_temperature", 2e-3},
    {"fluid_heat_rate", 50.0},       // kJ/h: 1800 kg/h x 4.2 kJ/(kg K) x 2e-3 K is 15
    {"evaporation_heat_flow", 50.0}, {"ground_heat_flow", 5.0},    // W
};

// Mode 2, with the largest difference over every hour of the year from the
// run at a loop tolerance of 0.0005 K in brackets. A change of 1 % in the
// water-ice coefficient moves the ice by up to 9e-5 m and the enthalpy by
// 3e6 J at these hours.
const Column kModeTwoColumns[] = {
    {"pond_temperature", 2e-4},        // K    (4.2e-5)
    {"outlet_temperature", 4e-3},      // K    (9.7e-4)
    {"inlet_temperature", 7e-3},       // K    (1.6e-3, above the loop tolerance)
    {"fluid_heat_rate", 50.0},         // kJ/h (5.7)
    {"evaporation_heat_flow", 50.0},   // W    (6.6)
    {"ground_heat_flow", 0.2},         // W    (0.033)
    {"ice_thickness", 1e-5},           // m    (1.4e-6)
    {"surface_temperature", 4e-3},     // K    (9.5e-4)
    {"latent_heat_flow", 300.0},       // W    (50)
    {"solar_heat_flow", 160.0},        // W    (39)
    {"sky_heat_flow", 11.0},           // W    (2.6)
    {"convection_heat_flow", 30.0},    // W    (7.0)
    {"pond_enthalpy", 1.2e6},          // J    (2.8e5: 4.4e-5 K of the pond's 1500 m3)
};

// FNV-1a, 64 bit, over the bits of each value.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void add(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      h ^= (bits >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
};

// The compiler and C library of this build (the hashes say which wrote them).
std::string this_build() {
  std::ostringstream s;
#if defined(__clang__)
  s << "clang " << __clang_version__;
#elif defined(__GNUC__)
  s << "gcc " << __VERSION__;
#else
  s << "an unknown compiler";
#endif
#if defined(__GLIBC__)
  s << ", glibc " << gnu_get_libc_version();
#endif
  return s.str();
}

// Runs an example year; the results file (which holds every value exactly:
// the shortest text that reads back to the same bits).
std::filesystem::path run_year(const Description& d) {
  auto unit = open_component(d, POND_TYPE417_PATH);
  return run_simulation(d, *unit, RunOptions{false, {}}).results;
}

CsvTable read_columns(const std::filesystem::path& file, const std::vector<std::string>& columns) {
  std::vector<ColumnRequest> wanted;
  for (const std::string& c : columns) wanted.push_back({c, ""});
  return CsvTable::read(file, wanted);
}

std::vector<std::string> names_of(const Column* columns, std::size_t n) {
  std::vector<std::string> names{"time_h"};
  for (std::size_t i = 0; i < n; ++i) names.push_back(columns[i].name);
  return names;
}

// Every 73rd hour of `results` (columns time_h and then `columns`) against
// the stored `file`, or written to it with POND_WRITE_REFERENCE set (true).
bool compare_or_write_rows(const CsvTable& results, const Column* columns, std::size_t n,
                           const std::filesystem::path& file) {
  const std::vector<std::string> names = names_of(columns, n);
  if (std::getenv("POND_WRITE_REFERENCE") != nullptr) {
    std::ofstream out(file);
    out << names[0];
    for (std::size_t c = 1; c < names.size(); ++c) out << ',' << names[c];
    out << '\n' << std::setprecision(17);
    for (std::size_t row = kEvery - 1; row < kHours; row += kEvery) {
      out << results.column(0)[row];
      for (std::size_t c = 1; c < names.size(); ++c) out << ',' << results.column(c)[row];
      out << '\n';
    }
    return true;
  }
  const CsvTable reference = read_columns(file, names);
  EXPECT_EQ(reference.column(0).size(), kHours / kEvery);
  for (std::size_t i = 0; i < reference.column(0).size(); ++i) {
    const std::size_t row = (i + 1) * kEvery - 1;
    EXPECT_EQ(results.column(0)[row], reference.column(0)[i]);
    for (std::size_t c = 1; c < names.size(); ++c) {
      EXPECT_NEAR(results.column(c)[row], reference.column(c)[i], columns[c - 1].abs_tolerance)
          << names[c] << " at hour " << reference.column(0)[i];
    }
  }
  return false;
}

using Reference = ScratchFolder;

TEST_F(Reference, ModeOneExampleYear) {
  const Description d = example_description("open_water_mode1.toml", folder_);
  const std::size_t n = std::size(kModeOneColumns);
  const CsvTable results = read_columns(run_year(d), names_of(kModeOneColumns, n));
  ASSERT_EQ(results.column(0).size(), kHours);
  const std::filesystem::path file = DATA_DIR / "bundled_example_reference.csv";
  if (compare_or_write_rows(results, kModeOneColumns, n, file)) GTEST_SKIP() << "reference written to " << file;
}

#ifdef POND_PONDSIM_PATH

// `pondsim run --no-report --quiet` of the bundled example in `folder` (a
// fresh process, with the examples of these sources); its exit status.
int run_pondsim_bundled_example(const std::filesystem::path& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) == 0 && ::setenv("POND_EXAMPLES_DIR", POND_EXAMPLES_DIR, 1) == 0)
      ::execl(POND_PONDSIM_PATH, "pondsim", "run", "--no-report", "--quiet", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs pondsim on `args` (after "run --no-report --quiet") in `folder`, in a
// process of its own; its exit status, -1 when it did not end normally.
int run_pondsim(const std::filesystem::path& folder, const char* description) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) == 0 && ::setenv("POND_EXAMPLES_DIR", POND_EXAMPLES_DIR, 1) == 0)
      ::execl(POND_PONDSIM_PATH, "pondsim", "run", "--no-report", "--quiet", description, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every value of every hour of a year's results (all the columns of the file)
// bit for bit, as hashes of 73 hours each, against `bits` (or written to it
// when the rows were written).
void compare_or_write_bits(const std::filesystem::path& csv, const std::filesystem::path& bits, bool written) {
  std::ifstream header_in(csv);
  std::string header;
  ASSERT_TRUE(std::getline(header_in, header)) << csv;
  std::vector<std::string> every;
  std::stringstream fields(header);
  for (std::string f; std::getline(fields, f, ',');) every.push_back(f);
  const CsvTable all = read_columns(csv, every);
  ASSERT_EQ(all.column(0).size(), kHours);
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < kHours; from += kEvery) {
    Hash h;
    for (std::size_t row = from; row < from + kEvery; ++row)
      for (std::size_t c = 0; c < every.size(); ++c) h.add(all.column(c)[row]);
    std::ostringstream line;
    line << "hours " << from + 1 << " to " << from + kEvery << ' ' << std::hex << h.h;
    lines.push_back(line.str());
  }
  if (written) {
    std::ofstream out(bits);
    out << "# written by " << this_build() << '\n' << "# columns " << header << '\n';
    for (const std::string& l : lines) out << l << '\n';
    GTEST_SKIP() << "reference and bit hashes written to " << DATA_DIR;
  }
  std::ifstream in(bits);
  ASSERT_TRUE(in) << "cannot read " << bits;
  std::string written_by, columns;
  std::getline(in, written_by);
  std::getline(in, columns);
  EXPECT_EQ(columns, "# columns " + header) << "the results' columns have changed";
  std::vector<std::string> recorded;
  for (std::string l; std::getline(in, l);) recorded.push_back(l);
  ASSERT_EQ(recorded.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], recorded[i]) << "the first 73 hours whose values are not bit-identical to the "
                                        "recorded run (" << written_by << "; this build: " << this_build()
                                     << ")";
  }
}

// A description of the examples folder's pondsim/, its weather taken from the
// examples folder, written into `folder` as `name`.
void write_example(const std::filesystem::path& folder, const char* example, const char* name) {
  std::string text = read_text(std::filesystem::path(POND_EXAMPLES_DIR) / "pondsim" / example);
  const std::string weather = "\"../weather/";
  const std::size_t at = text.find(weather);
  ASSERT_NE(at, std::string::npos);
  const std::string weather_folder = (std::filesystem::path(POND_EXAMPLES_DIR) / "weather").string();
  text.replace(at, weather.size(), std::string("\"").append(weather_folder).append("/"));
  write_text(folder / name, text);
}

// The ice-cover example (mode 2): every 73rd hour within the tolerances, and
// every value of every hour bit for bit.
TEST_F(Reference, ModeTwoIceCoverExampleYear) {
  write_example(folder_, "ice_cover_mode2.toml", "ice_cover.toml");
  ASSERT_EQ(run_pondsim(folder_, "ice_cover.toml"), 0);
  const std::filesystem::path csv = folder_ / "pondsim_ice_cover" / "results.csv";
  const std::size_t n = std::size(kModeTwoColumns);
  const CsvTable results = read_columns(csv, names_of(kModeTwoColumns, n));
  ASSERT_EQ(results.column(0).size(), kHours);
  const bool written =
      compare_or_write_rows(results, kModeTwoColumns, n, DATA_DIR / "ice_cover_mode2_reference.csv");
  compare_or_write_bits(csv, DATA_DIR / "ice_cover_mode2_bits.txt", written);
}

// The bundled example (mode 3, the layered pond) as `pondsim run` runs it
// without a description: every 73rd hour of the columns below
// within the tolerances, and every value of every hour bit for bit. In
// brackets the largest difference at those hours from the run at a loop
// tolerance of 0.0005 K; each tolerance is four times that or more. The
// coil's water, and with it the outlet and inlet, moves most: the coil works
// on one layer, whose temperature follows the coil's heat more closely than
// the whole pond's of mode 2. At other hours the two runs differ more (the
// pond by up to 5e-4 K, the bottom water by 0.09 K): under the ice the
// bottom water warms past the density maximum until it overturns, and a
// difference of some 1e-6 K moves that overturn by an hour.
const Column kModeThreeColumns[] = {
    {"pond_temperature", 4.5e-4},        // K    (1.1e-4)
    {"outlet_temperature", 0.07},        // K    (1.2e-3)
    {"inlet_temperature", 0.07},         // K    (2.0e-3)
    {"fluid_heat_rate", 50.0},           // kJ/h (7.1)
    {"ground_heat_flow", 8.5},           // W    (2.0)
    {"ice_thickness", 1e-5},             // m    (2.4e-6)
    {"coil_water_temperature", 0.08},    // K    (4.5e-4)
    {"top_water_temperature", 4e-3},     // K    (7.1e-5)
    {"bottom_water_temperature", 1.8e-3},  // K  (4.5e-4)
    {"mixed_layer_depth", 1e-3},         // m    (1.8e-6)
    {"pond_enthalpy", 1.7e6},            // J    (2.6e5)
    {"ground_enthalpy", 1.5e6},          // J    (3.6e5)
    {"profile_50", 2e-3},                // K    (4.3e-4)
};

TEST_F(Reference, ModeThreeBundledExampleYear) {
  ASSERT_EQ(bundled_example(folder_).pond.parameters[0], 3.0);
  ASSERT_EQ(run_pondsim_bundled_example(folder_), 0);
  const std::filesystem::path csv = folder_ / "pondsim_example" / "results.csv";
  const std::size_t n = std::size(kModeThreeColumns);
  const CsvTable results = read_columns(csv, names_of(kModeThreeColumns, n));
  ASSERT_EQ(results.column(0).size(), kHours);
  const bool written =
      compare_or_write_rows(results, kModeThreeColumns, n, DATA_DIR / "bundled_example_mode3_reference.csv");
  compare_or_write_bits(csv, DATA_DIR / "bundled_example_mode3_bits.txt", written);
}

#endif  // POND_PONDSIM_PATH
#endif  // POND_TYPE417_PATH

}  // namespace
}  // namespace pond::sim::testing
