// Runs the comparison scenarios through trndll::Driver and writes their
// results as CSV, or compares two such files. Built for Linux (against
// libtype417.so and libtrndll.so) and for Windows (against type417.dll and
// TRNDll.dll or TRNDll64.dll, run under Wine), from the same sources.
//
//   <program> --list
//   <program> --scenario NAME --output FILE [--library FILE]
//   <program> --compare EXPECTED ACTUAL [--relative R]
//
// Exit status: 0 done (or files agree), 1 a scenario check failed or the
// files differ, 2 bad command line or unreadable file.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "component/type417_description.h"
#include "kernel/driver.h"
#include "scenario_table.h"
#include "scenarios.h"

namespace {

namespace fs = std::filesystem;
using namespace pond::wintest;

constexpr const char* USAGE[] = {
    "--list",
    "--scenario NAME --output FILE [--library FILE]",
    "--compare EXPECTED ACTUAL [--relative R] [--absolute A]   (R defaults to 1e-9, A to 0)",
};

struct UsageError {
  std::string message;
};

// The component library: the one given, or else the driver's default
// (type417.dll beside this program on Windows, the build's libtype417.so on
// Linux, or the file POND_TYPE417_LIBRARY names).
fs::path component_library(const std::optional<std::string>& given) {
  return given ? fs::path(*given)
               : trndll::find_component_library(type417::LIBRARY_FILE_NAME, type417::LIBRARY_ENVIRONMENT_VARIABLE);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError{"cannot read " + file.string()};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run_scenario(const std::string& name, const fs::path& output, const std::optional<std::string>& library) {
  const Scenario* scenario = nullptr;
  for (const Scenario& s : scenarios()) {
    if (s.name == name) scenario = &s;
  }
  if (scenario == nullptr) throw UsageError{"no scenario named \"" + name + "\" (see --list)"};
  const trndll::ComponentLibrary component(component_library(library), type417::type_description().entry_point);
  ScenarioTable table;
  try {
    scenario->run(component.entry(), table);
  } catch (const ScenarioFailure& e) {
    std::fprintf(stderr, "scenario %s failed: %s\n", name.c_str(), e.what());
    return 1;
  }
  table.write(output);
  std::printf("scenario %s: %zu rows written to %s with %s\n", name.c_str(), table.size(),
              output.string().c_str(), component.file().string().c_str());
  return 0;
}

int compare(const fs::path& expected_file, const fs::path& actual_file, double relative, double absolute) {
  const auto expected = parse_csv(read_file(expected_file), expected_file.string());
  const auto actual = parse_csv(read_file(actual_file), actual_file.string());
  const auto differences = compare_tables(expected, actual, relative, absolute);
  if (differences.empty()) {
    std::printf("%s and %s agree: %zu rows within %g relative or %g absolute\n", expected_file.string().c_str(),
                actual_file.string().c_str(), expected.size(), relative, absolute);
    return 0;
  }
  std::fprintf(stderr, "%s and %s differ (tolerance %g relative or %g absolute):\n", expected_file.string().c_str(),
               actual_file.string().c_str(), relative, absolute);
  for (const Difference& d : differences) {
    std::fprintf(stderr, "  line %zu, field %zu: %s\n", d.line, d.field, d.message.c_str());
  }
  return 1;
}

int run(const std::vector<std::string>& args) {
  std::optional<std::string> scenario, output, library;
  std::vector<std::string> compared;
  double relative = 1e-9;
  double absolute = 0.0;
  bool list = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string_view option) -> std::string {
      if (i + 1 >= args.size()) throw UsageError{std::string(option) + " needs a value"};
      return args[++i];
    };
    if (a == "--list") {
      list = true;
    } else if (a == "--scenario") {
      scenario = value(a);
    } else if (a == "--output") {
      output = value(a);
    } else if (a == "--library") {
      library = value(a);
    } else if (a == "--relative") {
      const std::string v = value(a);
      char* end = nullptr;
      relative = std::strtod(v.c_str(), &end);
      if (end != v.c_str() + v.size() || !(relative >= 0.0)) {
        throw UsageError{"--relative must be a number >= 0 but was \"" + v + "\""};
      }
    } else if (a == "--absolute") {
      const std::string v = value(a);
      char* end = nullptr;
      absolute = std::strtod(v.c_str(), &end);
      if (end != v.c_str() + v.size() || !(absolute >= 0.0)) {
        throw UsageError{"--absolute must be a number >= 0 but was \"" + v + "\""};
      }
    } else if (a == "--compare") {
      compared.push_back(value(a));
      compared.push_back(value(a));
    } else {
      throw UsageError{"unknown argument \"" + a + "\""};
    }
  }
  if (list) {
    for (const Scenario& s : scenarios()) std::printf("%-12s %s\n", std::string(s.name).c_str(), std::string(s.about).c_str());
    return 0;
  }
  if (!compared.empty()) return compare(compared[0], compared[1], relative, absolute);
  if (scenario && output) return run_scenario(*scenario, *output, library);
  throw UsageError{"give --list, --scenario NAME --output FILE, or --compare EXPECTED ACTUAL"};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? fs::path(argv[0]).filename().string() : "scenarios";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nusage:\n", program.c_str(), e.message.c_str());
    for (const char* form : USAGE) std::fprintf(stderr, "  %s %s\n", program.c_str(), form);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 2;
  }
}
