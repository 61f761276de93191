// Values typed in the wrong unit. Where TYPE417 takes a quantity in another
// unit than TRNSYS's own Types (a conductivity in W/(m K), not kJ/(h m K)),
// a value copied from another Type's proforma or connected from another
// Type's output is off by a fixed factor, and the unit cannot tell. What it
// can tell: whether the value lies outside what the quantity is in practice
// while the value converted from TRNSYS's usual unit lies inside. Such a
// value is most likely typed in the other unit; it is named, not refused (a
// rock conducting 6 W/(m K) is rare, not impossible).
//
// The quantities judged, the plausible values in the unit's own unit, and
// the factor f from the unit's unit to TRNSYS's usual one (a value in the
// usual unit is f times the value in the unit's own):
//   parameter 12, the pipe wall's conductivity, W/(m K), f = 3.6
//     (kJ/(h m K)): plastics 0.1 to 0.7, metals 10 to 420 (PE 0.4, steel
//     about 50, copper about 390; VDI Heat Atlas, 2nd ed., part D6, the properties
//     of solids);
//   parameter 16, the ground's conductivity, W/(m K), f = 3.6: soils and
//     sediments 0.1 to 4.5 (dry sand about 0.3, saturated clay 1.5, moist
//     sand 2.5; VDI 4640 part 1, table 1);
//   parameter 17, the extra pipe resistance, m2 K/W, f = 1/3.6
//     (h m2 K/kJ): 0 (none) or fouling of 5e-5 to 0.05 (water-side fouling
//     0.0001 to 0.001, the fouling resistances of the TEMA Standards);
//   parameter 27 (mode 3), the ground's volumetric heat capacity, J/(m3 K),
//     f = 1/1000 (kJ/(m3 K)): 5e5 to 4.5e6 (dry soils about 1.3e6, water
//     4.18e6; VDI 4640 part 1, table 1);
//   input 6, the solar radiation, W/m2 / 3.6, f = 12.96 (kJ/(h m2)) or 3.6
//     (an irradiance in W/m2 connected unconverted): at most 1400 W/m2 at
//     the ground (the solar constant, 1361 W/m2, and some reflection from
//     clouds' edges), so at most 1400 / 3.6 in the unit's unit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace type417 {

// A value that fits TRNSYS's usual unit far better than the unit's own.
struct UnitMistake {
  bool is_input = false;         // an input, else a parameter
  int number = 0;                // numbered from 1
  double value = 0.0;            // as given
  double factor = 1.0;           // the value in the usual unit is `factor` times the value in the unit's
  std::string_view unit;         // the unit's own unit
  std::string_view usual_unit;   // TRNSYS's usual unit
  double meant = 0.0;            // the value in the unit's unit, had it been typed in the usual one

  // One sentence: "parameter 16 (GROUND_CONDUCTIVITY) = 5.4 W/(m K) looks
  // given in kJ/(h m K): a value in kJ/(h m K) is 3.6 times its value in
  // W/(m K), and 5.4 / 3.6 = 1.5 W/(m K) would be plausible".
  std::string message() const;
};

// The parameters of a unit in `mode` (parameter n at parameters[n - 1]; those
// beyond the span are not judged) that look typed in the usual unit.
std::vector<UnitMistake> parameter_unit_mistakes(std::span<const double> parameters, int mode);

// Input 6 when it looks like a radiation in kJ/(h m2) or an irradiance in
// W/m2 connected unconverted: above 1400 / 3.6 while the value divided by
// 12.96 (beyond 1400 W/m2) or by 3.6 (up to 1400 W/m2) is not. A single
// value judged: a host asks on the first steps of a run, in which the sun
// rises at least once (RADIATION_WATCH_HOURS).
std::optional<UnitMistake> radiation_unit_mistake(double input_6);

// How long input 6 is watched from the start of a run, h: two days, so that
// a run that starts at night or on an overcast day still sees a sun.
inline constexpr double RADIATION_WATCH_HOURS = 48.0;

// A unit's watch of input 6: tells of the first mistaken value within
// RADIATION_WATCH_HOURS of the start, once.
class RadiationWatch {
 public:
  std::optional<UnitMistake> see(double hours_since_start, double input_6) {
    if (told_ || hours_since_start > RADIATION_WATCH_HOURS) return std::nullopt;
    std::optional<UnitMistake> m = radiation_unit_mistake(input_6);
    if (m) told_ = true;
    return m;
  }

 private:
  bool told_ = false;
};

}  // namespace type417
