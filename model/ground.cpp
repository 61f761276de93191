// Conduction to the ground and groundwater inflow.
#include "exchange/ground.h"
#include "model/model.h"

namespace pond {


double GROUND_CONDUCTANCE_PER_AREA(double conductivity, double distance_m, double perimeter_m, double area_m2) {
  return exchange::GROUND_CONDUCTANCE_PER_AREA(conductivity, distance_m, perimeter_m, area_m2);
}

double GROUNDWATER_INFLOW(const POND_PARAMETERS& p, double perimeter_m, double area_m2) {
  return exchange::GROUNDWATER_INFLOW(p.INFLOW_FACTOR_A, p.INFLOW_FACTOR_B, p.POND_DEPTH, p.WATER_TABLE_DEPTH,
                                      perimeter_m, area_m2);
}

// The groundwater's density and specific heat at GROUNDWATER_TEMPERATURE,
// the two properties its inflow's M c_p takes (the same evaluations as the
// full property set's, so the same bits).
void GROUNDWATER_PROPERTIES(POND_STATE& s) {
  s.GROUNDWATER_DENSITY = WATER_DENSITY(s.P.GROUNDWATER_TEMPERATURE);
  s.GROUNDWATER_SPECIFIC_HEAT = WATER_SPECIFIC_HEAT(s.P.GROUNDWATER_TEMPERATURE);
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
    const double m = v * s.GROUNDWATER_DENSITY;
    const double mcp = m * s.GROUNDWATER_SPECIFIC_HEAT;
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
