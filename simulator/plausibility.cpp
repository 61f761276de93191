#include "simulator/plausibility.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "properties/fluid_properties.h"
#include "simulator/loop.h"

namespace pond::sim {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Inputs 1 to 9. The plausible ranges go beyond every value observed at the
// earth's surface: air from -89.2 degC (Vostok, 1983) to 56.7 degC (Death
// Valley, 1913); the humidity ratio of saturated air at 60 degC is about
// 0.15 kg/kg; a clear polar sky radiates like a body near -100 degC; wind
// gusts have reached 113 m/s (Barrow Island, 1996); irradiance on a
// horizontal surface stays below the solar constant, 1361 W/m2, and input 6
// is W/m2 divided by 3.6.
const std::array<InputLimits, type417::INPUT_COUNT> LIMITS{{
    {1, ABSOLUTE_ZERO_C, INF, -90.0, 60.0, "air near the ground lies within -90 to 60 degC"},
    {2, 0.0, INF, 0.0, 0.15, "air holds at most some 0.15 kg of water per kg below 60 degC"},
    {3, ABSOLUTE_ZERO_C, INF, -120.0, 60.0, "a sky radiates like a body of -120 to 60 degC"},
    {4, 0.0, INF, 0.0, 115.0, "no wind near the ground has exceeded 113 m/s"},
    {5, -INF, INF, 0.0, 360.0, "a direction lies within 0 to 360 deg"},
    {6, 0.0, INF, 0.0, 1400.0 / 3.6, "irradiance on a horizontal surface stays below 1400 W/m2"},
    {7, -INF, INF, 0.0, 180.0, "an angle from the zenith lies within 0 to 180 deg"},
    {8, ABSOLUTE_ZERO_C, INF, -50.0, 100.0, "the liquid in the coil"},
    {9, 0.0, INF, 0.0, INF, "a mass flow"},
}};

}  // namespace

const InputLimits& input_limits(int number) { return LIMITS.at(static_cast<std::size_t>(number - 1)); }

InputLimits liquid_limits(Liquid liquid) {
  InputLimits l = LIMITS[7];
  if (liquid == Liquid::water) {
    l.plausible_min = 0.0;
    l.plausible_max = 100.0;
    l.why = "water is liquid from 0 to 100 degC";
  } else {
    l.plausible_min = -50.0;
    l.plausible_max = 100.0;
    l.why = "an aqueous heat carrier is liquid from about -50 to 100 degC";
  }
  return l;
}

std::string input_text(int number, double value) {
  const auto& q = type417::INPUTS.at(static_cast<std::size_t>(number - 1));
  return fmt::format("input {} ({}) = {} {}", number, q.name, value, q.unit);
}

void check_parameter_physics(const Description& d) {
  const auto& p = d.pond.parameters;
  const auto fail = [&](int n, const std::string& what) {
    throw DescriptionError(fmt::format("{}parameter {} ({}) = {} {}", where(d.pond.parameter_at[n - 1]),
                                       n, type417::PARAMETERS[static_cast<std::size_t>(n - 1)].name,
                                       p[n - 1], what));
  };
  if (p[6] > 1.0)
    fail(7, "is above 1: no surface emits more than a black body (water's emissivity is about 0.95 to 0.97)");
  if (d.pond.liquid == Liquid::heat_carrier && d.pond.layout.mode >= ICE_MODE &&
      !(p[14] <= PROPYLENE_GLYCOL_MAX_PERCENT))
    fail(15, fmt::format("is above {:g}: in mode {} the heat-carrier liquid is propylene glycol in water and "
                         "parameter 15 its percentage by mass, whose properties are tabulated up to "
                         "{:g} % (which freezes at {:.1f} degC)",
                         PROPYLENE_GLYCOL_MAX_PERCENT, d.pond.layout.mode, PROPYLENE_GLYCOL_MAX_PERCENT,
                         PROPYLENE_GLYCOL_FREEZING_POINT(PROPYLENE_GLYCOL_MAX_PERCENT)));
  if (d.pond.liquid == Liquid::heat_carrier) {
    const LiquidHeatCapacity cp(Liquid::heat_carrier, p[14], d.pond.layout.mode);
    // Over the range where the liquid is liquid, its specific heat must stay positive.
    for (double t : {-50.0, 0.0, 50.0, 100.0}) {
      const double c = cp.at(t);
      if (!(c > 0.0))
        fail(15, fmt::format("gives the heat-carrier liquid a specific heat of {:.4g} J/(kg K) at {} "
                             "degC: no liquid has one at or below 0, so the concentration is outside "
                             "what the liquid's correlations describe",
                             c, t));
    }
  }
}

}  // namespace pond::sim
