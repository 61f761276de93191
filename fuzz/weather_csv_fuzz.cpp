// Fuzzes the CSV weather reader: any bytes as the weather file of a fixed
// three-day description (half-hour steps, a load on the loop), read as a run
// reads its inputs (the CSV reader, the time column, the physical ranges of
// inputs 1 to 7), then the inputs of every step. A file the reader refuses
// must be refused with an InputError; any other exception, a crash or
// undefined behaviour is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/memory_file.h"
#include "simulator/description.h"
#include "simulator/inputs.h"

namespace {

const pond::sim::Description& description(const std::string& weather_path) {
  static const pond::sim::Description d = pond::sim::parse_description(
      "[simulation]\nstop_h = 72\nstep_h = 0.5\n"
      "[pond]\ninitial_pond_temperature = 6.0\norientation_angle = 0.0\npond_length = 30.0\n"
      "pond_width = 20.0\npond_depth = 2.5\nsurface_emissivity = 0.97\nextinction_coefficient = 1.5\n"
      "circuit_count = 4\ncircuit_length = 150.0\npipe_outer_diameter = 0.032\n"
      "pipe_wall_conductivity = 0.4\npipe_wall_thickness = 0.0029\nfluid = \"water\"\n"
      "ground_conductivity = 1.5\nextra_pipe_resistance = 0.0\ngroundwater_temperature = 10.0\n"
      "inflow_factor_a = 0.0\ninflow_factor_b = 0.0\nwater_table_depth = 4.0\n"
      "[weather]\nformat = \"csv\"\nfile = \"" + weather_path + "\"\n"
      "[loop]\nmass_flow_rate = 1800.0\nload_w = -2500.0\n",
      "fuzz.toml", "", "/nonexistent/outputs");
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pond::sim;
  static fuzz_support::MemoryFile file("weather.csv");
  file.set(data, size);
  const Description& d = description(file.path());
  try {
    StepInputs inputs(d);
    UnitInputs in{};
    for (long k = 1; k <= d.simulation.step_count; ++k) {
      inputs.at(d.simulation.start_h + static_cast<double>(k) * d.simulation.step_h, in);
      // An accepted file gives finite inputs within their physical range.
      for (int n = 1; n <= 7; ++n) {
        const double v = in[static_cast<std::size_t>(n - 1)];
        const InputLimits& l = input_limits(n);
        if (!std::isfinite(v) || v < l.impossible_below || v > l.impossible_above) std::abort();
      }
    }
    (void)inputs.highest_flow_kg_h(d.simulation.start_h + d.simulation.step_h, d.simulation.stop_h);
  } catch (const InputError&) {
  }
  return 0;
}
