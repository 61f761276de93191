// Reading the sections of a description that design the loop: the heat pump
// ([loop.heat_pump]), the pump ([loop.pump]) and what `pondsim size` may vary
// and the limits it must meet ([size]). docs/pondsim.md and docs/sizing.md
// list every key.
#pragma once

#include <filesystem>

#include "simulator/heat_pump.h"
#include "simulator/run_settings.h"
#include "simulator/toml_schema.h"
#include "simulator/unit_layout.h"

namespace pond::sim {

// The keys of each section (description_schema lists them with the others'),
// and of a COP table { eft_c = [...], cop = [...] } (loop.heat_pump.*).
std::vector<std::string_view> heat_pump_keys();
std::vector<std::string_view> cop_table_keys();
std::vector<std::string_view> capacity_table_keys();  // { eft_c = [...], capacity_w = [...] }
std::vector<std::string_view> pump_keys();
std::vector<std::string_view> size_keys();

// [loop.heat_pump]: the COP tables (each { eft_c = [...], cop = [...] }),
// the optional capacity tables ({ eft_c = [...], capacity_w = [...] }) and
// the EFT range; the default range's lower end depends on the liquid.
HeatPumpSettings read_heat_pump(const Section& s, Liquid liquid);

// [loop.pump]: the pump's efficiency and the fittings allowance.
PumpSettings read_pump(const Section& s);

// What [size] is read against: the rest of the description (its heat pump
// for the default EFT limits, its run for the years, the coil's circuits, the
// results file beside which the sizing JSON goes).
struct SizeContext {
  const HeatPumpSettings* heat_pump = nullptr;
  SimulationSettings simulation;
  double circuit_count = 0.0;   // parameter 9
  SourceLocation circuit_count_at;
  std::filesystem::path results;
};

// [size], against its context; the sizing JSON goes beside the results unless
// given, relative to `output_folder`.
SizeSettings read_size(const Section& s, const SizeContext& d, const std::filesystem::path& output_folder);

}  // namespace pond::sim
