// The ground's conductance and the groundwater's inflow (exchange/ground.h).
#include "exchange/ground.h"

namespace pond::exchange {

// The two factors of the conductance. Its form, a bottom part A k / D across
// the soil down to a layer at a fixed temperature plus an edge part
// proportional to k P, is that of the semi-empirical ground-loss equation
// fitted to numerical steady-state solutions by Hull, Liu, Sha, Kamal and
// Nielsen (1984), "Dependence of ground heat loss upon solar pond size and
// perimeter insulation", Solar Energy 33, 25-33. The two numbers are the
// component's own, fixed constants of that form: we have not been able to
// check them against the paper's tables, so no published origin is claimed
// for them. What they mean: 0.999 makes the bottom part one-dimensional
// conduction across the soil layer (a factor of 1 would be exact); 1.37 is the
// edge conductance per m of perimeter in units of the ground conductivity, a
// two-dimensional shape factor of the order of those of a buried edge.
namespace {
constexpr double BOTTOM_FACTOR = 0.999;  // of the conduction across the soil below the bottom
constexpr double EDGE_FACTOR = 1.37;     // of the edge loss, per m of perimeter
}  // namespace

double GROUND_CONDUCTANCE_PER_AREA(double conductivity, double distance_m, double perimeter_m, double area_m2) {
  return (conductivity * BOTTOM_FACTOR) / distance_m + ((conductivity * EDGE_FACTOR) * perimeter_m) / area_m2;
}

double GROUNDWATER_INFLOW(double factor_a, double factor_b, double pond_depth_m, double water_table_depth_m,
                          double perimeter_m, double area_m2) {
  if (!(water_table_depth_m < pond_depth_m)) return 0.0;
  return (factor_a * factor_b) * (((pond_depth_m - water_table_depth_m) * perimeter_m) + area_m2);
}

}  // namespace pond::exchange
