// Fuzzes the reader of simulation descriptions: TOML text of any bytes
// through parse_description, then what pondsim does with a description before
// it opens any file (the written files and their guard, which only looks at
// the paths, the parameters the unit is given, the description judged across
// its keys). A description the reader refuses must be refused with a
// DescriptionError (an output path with an OutputError); any other
// exception, a crash or undefined behaviour is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "simulator/description.h"
#include "simulator/output_set.h"
#include "simulator/plausibility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pond::sim;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    // Paths resolve against folders that do not exist: nothing is read or
    // written.
    const Description d =
        parse_description(text, "fuzz.toml", "/nonexistent/inputs", "/nonexistent/outputs");
    (void)output_paths(d);
    (void)run_inputs(d);
    try {
      check_output_paths(d);
    } catch (const OutputError&) {
    }
    const double flow = d.loop.mass_flow_kg_h.from_file ? 1800.0 : d.loop.mass_flow_kg_h.constant;
    (void)check_design(d, flow);
    (void)unit_parameters(d);
  } catch (const DescriptionError&) {
  }
  return 0;
}
