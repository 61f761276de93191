// The column's surface exchange (see surface.h).
#include "column/surface.h"

#include "properties/constants.h"
#include "properties/psychrometrics.h"

namespace pond::column {

SurfaceExchange::SurfaceExchange(const ColumnConfig& config, const StepForcing& forcing) {
  surface_.area_m2 = 1.0;  // per m2: the relations scale their W/K and W with the area
  surface_.perimeter_m = config.perimeter_m / config.area_m2;  // keeps area / perimeter
  surface_.emissivity = config.surface_emissivity;
  surface_.pressure_pa = config.site_pressure_pa;
  surface_.wind_m_s = forcing.wind_m_s;
  surface_.fetch_m = forcing.fetch_m;
  air_.temperature_c = forcing.air_c;
  air_.humidity_ratio = forcing.humidity_ratio;
  air_.sky_c = forcing.sky_c;
}

SurfaceGains SurfaceExchange::at(double t_surface_c, bool frozen) const {
  // The saturation humidity at the site's pressure, from the pure
  // psychrometric relations (the relation the stand-in kernel gives mode 2).
  const double pressure_atm = surface_.pressure_pa / STANDARD_ATMOSPHERE;
  const double w_sat = psychrometrics::saturation_humidity_ratio(
      exchange::SATURATION_TEMPERATURE(t_surface_c, frozen), pressure_atm * psychrometrics::STANDARD_ATMOSPHERE_PA);
  const exchange::SURFACE_TERMS t = exchange::SURFACE_EXCHANGE(surface_, air_, t_surface_c, frozen, w_sat);
  SurfaceGains g;
  g.sky = t.SKY.SLOPE * t_surface_c + t.SKY.OFFSET;
  g.convection = t.CONVECTION.SLOPE * t_surface_c + t.CONVECTION.OFFSET;
  g.evaporation = t.EVAPORATION;
  return g;
}

}  // namespace pond::column
