// The ground under a pond and the groundwater that seeps into it, as
// functions of plain values. Modes 1 to 3 alike.
#pragma once

namespace pond::exchange {

// The conductance towards a soil layer at a fixed temperature `distance_m`
// below the pond's bottom, W/(m2 K) of pond area: a bottom part, conduction
// across the soil, and an edge part proportional to the perimeter,
//   U = 0.999 k / distance + 1.37 k perimeter / area
// (conductivity k in W/(m K), lengths m, area m2; the factors in
// ground.cpp). The distance enters with its sign.
double GROUND_CONDUCTANCE_PER_AREA(double conductivity, double distance_m, double perimeter_m, double area_m2);

// The groundwater that seeps in through the wetted walls and the bottom
// while the water table lies above the bottom (water_table_depth_m <
// pond_depth_m, both measured down from the surface), m3/s:
//   A B ((depth - water table) perimeter + area),
// A and B the pond's inflow factors (A B in m/s); 0 otherwise.
double GROUNDWATER_INFLOW(double factor_a, double factor_b, double pond_depth_m, double water_table_depth_m,
                          double perimeter_m, double area_m2);

}  // namespace pond::exchange
