// The exchange paths of the cold-climate model (mode 2; the coil's and the
// surface's serve mode 3 too), over the pure relations of exchange/. Each is evaluated
// at a temperature estimate of its surface (the water, or the top of the ice)
// and linearised there as a HEAT_TERM; the step solution iterates the
// estimates to a fixed point.
#include <cmath>

#include "exchange/coil.h"
#include "model/cold_climate.h"
#include "model/model.h"

namespace pond {


// Coil in a well-mixed bath: each circuit an exchanger with one stream at
// constant temperature, the pond water at T (exchange::BATH_EXCHANGER,
// exchange/coil.h: NTU = UA / (m c_p), epsilon = 1 - exp(-NTU)); heat into
// the pond per circuit m c_p epsilon (T_in - T), and the mean liquid
// temperature along the pipe T + (T_in - T) epsilon / NTU, at which the
// liquid's properties and the film outside are taken in the next pass.
// The liquid's properties: water, or aqueous propylene glycol at parameter
// 15 per cent by mass (COIL_LIQUID_PROPERTIES_MODE_2).
// UA of one circuit: inside 4.36 (laminar), Gnielinski (turbulent) and
// between them the transition (PIPE_INNER_NUSSELT_MODE_2), where mode 1 has
// Dittus-Boelter from Re = 2000 on; the wall and EXTRA_PIPE_RESISTANCE as in
// mode 1; outside, Churchill and Chu (1975) on
// the density difference between the water at the pipe's outer wall and the
// pond, at the film between the two (PIPE_OUTER_FILM_BY_DENSITY), where mode
// 1 takes beta (T_liquid - T) at the film between the liquid and the pond;
// all per m2 of inner surface.
// Reads s.COIL.LIQUID_MEAN_TEMPERATURE (the previous pass's), writes the
// coil's diagnostics, COIL_TERM, CIRCUIT_TERM, M2.NTU and M2.EFFECTIVENESS.
void COIL_TERMS_NTU(POND_STATE& s, double t_pond) {
  COIL_STATE& c = s.COIL;
  const double t_liquid = c.LIQUID_MEAN_TEMPERATURE;
  c.LIQUID_PROPERTIES = COIL_LIQUID_PROPERTIES_MODE_2(s.P, t_liquid);
  const FLUID_PROPERTIES& l = c.LIQUID_PROPERTIES;
  const double re = CIRCUIT_REYNOLDS_NUMBER(s.G.CIRCUIT_FLOW, s.G.INNER_RADIUS, l.VISCOSITY);
  c.PIPE_REYNOLDS_NUMBER = re;
  const double nu_i = PIPE_INNER_NUSSELT_MODE_2(re, l);
  c.INNER_NUSSELT = nu_i;
  c.INNER_FILM_RESISTANCE = (s.G.INNER_RADIUS * 2.0) / (nu_i * l.CONDUCTIVITY);
  COIL_WALL_RESISTANCE(s);

  // Outside: free convection on the density difference between the water
  // at the pipe's wall and the pond (PIPE_OUTER_FILM_BY_DENSITY), from the
  // previous pass's wall.
  const double inner_r = c.INNER_FILM_RESISTANCE + c.WALL_RESISTANCE + s.P.EXTRA_PIPE_RESISTANCE;
  const PIPE_OUTER_FILM film = PIPE_OUTER_FILM_BY_DENSITY(
      s.P.PIPE_OUTER_DIAMETER, s.G.INNER_RADIUS / s.G.OUTER_RADIUS, t_liquid, t_pond, inner_r, c.OUTER_WALL_SHARE);
  c.OUTER_WALL_SHARE = film.WALL_SHARE;
  c.COIL_FILM_TEMPERATURE = film.FILM_TEMPERATURE;
  c.FILM_WATER_PROPERTIES = film.FILM;
  c.RAYLEIGH_NUMBER = film.RAYLEIGH_NUMBER;
  c.OUTER_NUSSELT = film.NUSSELT;
  c.OUTER_FILM_RESISTANCE = film.RESISTANCE;
  c.TOTAL_PIPE_RESISTANCE =
      c.INNER_FILM_RESISTANCE + c.WALL_RESISTANCE + c.OUTER_FILM_RESISTANCE + s.P.EXTRA_PIPE_RESISTANCE;
  c.CIRCUIT_UA = (2.0 * PI * s.G.INNER_RADIUS * s.P.CIRCUIT_LENGTH) / c.TOTAL_PIPE_RESISTANCE;

  const double capacity_rate = s.G.CIRCUIT_FLOW * l.SPECIFIC_HEAT;  // W/K
  const exchange::BATH_EXCHANGE bath = exchange::BATH_EXCHANGER(c.CIRCUIT_UA, capacity_rate);
  const double effectiveness = bath.EFFECTIVENESS;
  s.M2.NTU = bath.NTU;
  s.M2.EFFECTIVENESS = effectiveness;
  const double g = capacity_rate * effectiveness;  // W/K between inlet and pond
  s.CIRCUIT_TERM.SLOPE = -g;
  s.CIRCUIT_TERM.OFFSET = g * s.IN.INLET_TEMPERATURE;
  s.COIL_TERM.SLOPE = s.CIRCUIT_TERM.SLOPE * s.P.CIRCUIT_COUNT;
  s.COIL_TERM.OFFSET = s.CIRCUIT_TERM.OFFSET * s.P.CIRCUIT_COUNT;
  c.LIQUID_MEAN_TEMPERATURE = t_pond + (s.IN.INLET_TEMPERATURE - t_pond) * bath.MEAN_SHARE;
}

// The sun on an ice cover h thick (W): ICE_ALBEDO of it is reflected; what
// enters is attenuated along its refracted path in the ice (Bouguer-Lambert,
// ICE_EXTINCTION_COEFFICIENT per m of path, the angle from Snell's law with
// the index of ice); what the ice absorbs heats its top (it enters the
// surface balance there), what passes heats the water and the bottom.
void ICE_SOLAR_SPLIT(const POND_STATE& s, double ice_m, double& absorbed_in_ice_w, double& to_water_w) {
  const double entering = (1.0 - s.P.ICE_ALBEDO) * s.IN.SOLAR_RADIATION * s.G.AREA;
  to_water_w = entering * std::exp(-s.P.ICE_EXTINCTION_COEFFICIENT * ice_m * s.M2.ICE_PATH_FACTOR);
  absorbed_in_ice_w = entering - to_water_w;
}

SURFACE_TERMS SURFACE_EXCHANGE(POND_STATE& s, HostServices& host, double t_surface, bool ice) {
  exchange::Surface surface;
  surface.area_m2 = s.G.AREA;
  surface.perimeter_m = s.G.PERIMETER;
  surface.emissivity = s.P.SURFACE_EMISSIVITY;
  surface.pressure_pa = s.M2.AIR_PRESSURE;
  surface.wind_m_s = s.M2.WIND_AT_SURFACE;
  surface.fetch_m = s.M2.FETCH;
  const exchange::Air air{s.IN.AIR_TEMPERATURE, s.IN.AIR_HUMIDITY_RATIO, s.IN.SKY_TEMPERATURE};
  const double pressure_ratio = s.M2.AIR_PRESSURE / STANDARD_ATMOSPHERE;
  const double w_sat = host.saturation_humidity_ratio_at(exchange::SATURATION_TEMPERATURE(t_surface, ice), pressure_ratio);
  return exchange::SURFACE_EXCHANGE(surface, air, t_surface, ice, w_sat);
}

// Ground and groundwater, acting on the water. Conduction to the soil layer
// at GROUNDWATER_TEMPERATURE across the distance between the pond bottom and
// the water table, taken by its size so that the heat flows from the warmer
// to the colder whichever lies above,
//   U = 0.999 k / |WATER_TABLE_DEPTH - POND_DEPTH| + 1.37 k PERIMETER / AREA,
// and the groundwater inflow as in mode 1.
void GROUND_TERMS_MODE_2(POND_STATE& s) {
  const POND_PARAMETERS& p = s.P;
  // The distance to the soil layer counts as a distance whichever side of
  // the bottom the water table lies.
  const double u = GROUND_CONDUCTANCE_PER_AREA(p.GROUND_CONDUCTIVITY, std::fabs(p.WATER_TABLE_DEPTH - p.POND_DEPTH),
                                               s.G.PERIMETER, s.G.AREA);
  const double ua = u * s.G.AREA;
  s.GROUND_TERM.SLOPE = -ua;
  s.GROUND_TERM.OFFSET = ua * p.GROUNDWATER_TEMPERATURE;
  if (p.WATER_TABLE_DEPTH < p.POND_DEPTH) {
    const double v = GROUNDWATER_INFLOW(p, s.G.PERIMETER, s.G.AREA);
    const double mcp = v * s.GROUNDWATER_DENSITY * s.GROUNDWATER_SPECIFIC_HEAT;
    s.GROUNDWATER_TERM.SLOPE = -mcp;
    s.GROUNDWATER_TERM.OFFSET = mcp * p.GROUNDWATER_TEMPERATURE;
  } else {
    s.GROUNDWATER_TERM = HEAT_TERM{};
  }
}

}  // namespace pond
