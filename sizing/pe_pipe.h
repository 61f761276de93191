// Standard polyethylene pipe for pond coils: PE100 pressure pipe of
// dimension ratio SDR 11 (outer diameter / wall thickness = 11, rated 16 bar
// in PE100), the series loop coils are laid from. Outer diameters and
// minimum wall thicknesses as the European and international standard
// tables of PE pressure pipe give them (ISO 4427-2, EN 12201-2, SDR 11
// column), in m.
#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace pond::sizing {

struct PePipe {
  double outer_diameter_m;   // parameter 11
  double wall_thickness_m;   // parameter 13
};

inline constexpr std::array<PePipe, 7> PE_PIPES_SDR11{{
    {0.020, 0.0020},
    {0.025, 0.0023},
    {0.032, 0.0029},
    {0.040, 0.0037},
    {0.050, 0.0046},
    {0.063, 0.0058},
    {0.075, 0.0068},
}};

// The SDR 11 pipe of an outer diameter in mm (20, 25, 32, 40, 50, 63, 75),
// or nullopt for a size not in the table.
inline std::optional<PePipe> pe_pipe_of_mm(double outer_diameter_mm) {
  for (const PePipe& p : PE_PIPES_SDR11)
    if (outer_diameter_mm > 0.0 && std::abs(p.outer_diameter_m * 1000.0 - outer_diameter_mm) < 1e-9)
      return p;
  return std::nullopt;
}

}  // namespace pond::sizing
