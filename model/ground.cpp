// Conduction to the ground and groundwater inflow.
#include "model/model.h"

namespace pond {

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

double GROUNDWATER_INFLOW(const POND_PARAMETERS& p, double perimeter_m, double area_m2) {
  if (!(p.WATER_TABLE_DEPTH < p.POND_DEPTH)) return 0.0;
  return (p.INFLOW_FACTOR_A * p.INFLOW_FACTOR_B) * (((p.POND_DEPTH - p.WATER_TABLE_DEPTH) * perimeter_m) + area_m2);
}

// The two conductances towards the soil layer at GROUNDWATER_TEMPERATURE; they
// depend on the parameters and the geometry only.
//
// Ground: U = 0.999 k / (WATER_TABLE_DEPTH - POND_DEPTH) + 1.37 k PERIMETER / AREA
// (W/(m2 K) of pond area): conduction across the soil between the bottom and
// the water table plus an edge loss. The distance enters with its sign: with
// the water table above the bottom the first part is negative (and U may be).
//
// Groundwater: while the water table lies above the bottom (strictly), water
// at GROUNDWATER_TEMPERATURE seeps in through the wetted walls and bottom
// (GROUNDWATER_INFLOW, m3/s), and leaves at the pond temperature: conductance
// M c_p, M = V rho.
void GROUND_CONDUCTANCES(POND_STATE& s) {
  const POND_PARAMETERS& p = s.P;
  const double u = GROUND_CONDUCTANCE_PER_AREA(p.GROUND_CONDUCTIVITY, p.WATER_TABLE_DEPTH - p.POND_DEPTH,
                                               s.G.PERIMETER, s.G.AREA);
  const double ua = u * s.G.AREA;
  s.GROUND_TERM.SLOPE = ua * -1.0;
  s.GROUND_TERM.OFFSET = ua * p.GROUNDWATER_TEMPERATURE;

  if (p.WATER_TABLE_DEPTH < p.POND_DEPTH) {
    const double v = GROUNDWATER_INFLOW(p, s.G.PERIMETER, s.G.AREA);
    const double m = v * s.GROUNDWATER_PROPERTIES.DENSITY;
    const double mcp = m * s.GROUNDWATER_PROPERTIES.SPECIFIC_HEAT;
    s.GROUNDWATER_TERM.SLOPE = mcp * -1.0;
    s.GROUNDWATER_TERM.OFFSET = mcp * p.GROUNDWATER_TEMPERATURE;
  } else {
    s.GROUNDWATER_TERM = HEAT_TERM{};
  }
}

// The conduction heat flow at the pass's T_MEAN (output 9).
void GROUND_FLOW(POND_STATE& s) {
  s.GROUND_HEAT_FLOW = (s.GROUND_TERM.SLOPE * s.T_MEAN) + s.GROUND_TERM.OFFSET;
}

void GROUND_TERMS(POND_STATE& s) {
  GROUND_CONDUCTANCES(s);
  GROUND_FLOW(s);
}

}  // namespace pond
