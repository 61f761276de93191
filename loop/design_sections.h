// Reading the sections of a description that design the loop: the heat pump
// ([loop.heat_pump]) and the pump ([loop.pump]). docs/pondsim.md lists every
// key.
#pragma once

#include <string_view>
#include <vector>

#include "loop/heat_pump.h"
#include "loop/liquid.h"
#include "loop/pumping.h"
#include "schema/toml_schema.h"

namespace pond::sim {

// The keys of each section (description_schema lists them with the others'),
// and of a COP table { eft_c = [...], cop = [...] } (loop.heat_pump.*).
std::vector<std::string_view> heat_pump_keys();
std::vector<std::string_view> cop_table_keys();
std::vector<std::string_view> capacity_table_keys();  // { eft_c = [...], capacity_w = [...] }
std::vector<std::string_view> pump_keys();

// [loop.heat_pump]: the COP tables (each { eft_c = [...], cop = [...] }),
// the optional capacity tables ({ eft_c = [...], capacity_w = [...] }) and
// the EFT range; the default range's lower end depends on the liquid.
HeatPumpSettings read_heat_pump(const Section& s, Liquid liquid);

// [loop.pump]: the pump's efficiency and the fittings allowance.
PumpSettings read_pump(const Section& s);

}  // namespace pond::sim
