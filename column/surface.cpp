// The column's surface exchange (see surface.h).
#include "column/surface.h"

#include "properties/constants.h"
#include "properties/psychrometrics.h"

namespace pond::column {

namespace {
// The gains per m2 at t from the exchange's terms.
SurfaceGains gains_of(const exchange::SURFACE_TERMS& t, double t_surface_c) {
  SurfaceGains g;
  g.sky = t.SKY.SLOPE * t_surface_c + t.SKY.OFFSET;
  g.convection = t.CONVECTION.SLOPE * t_surface_c + t.CONVECTION.OFFSET;
  g.evaporation = t.EVAPORATION;
  return g;
}
}  // namespace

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
  // The site's pressure in the psychrometrics' atmospheres.
  pressure_pa_ = config.site_pressure_pa / STANDARD_ATMOSPHERE * psychrometrics::STANDARD_ATMOSPHERE_PA;
}

SurfaceGains SurfaceExchange::at(double t_surface_c, bool frozen) const {
  ++evaluations_;
  // The saturation humidity at the site's pressure, from the pure
  // psychrometric relations (the relation the stand-in kernel gives mode 2).
  const double w_sat =
      psychrometrics::saturation_humidity_ratio(exchange::SATURATION_TEMPERATURE(t_surface_c, frozen), pressure_pa_);
  const exchange::SURFACE_TERMS t = exchange::SURFACE_EXCHANGE(surface_, air_, t_surface_c, frozen, w_sat);
  return gains_of(t, t_surface_c);
}

SurfaceGains SurfaceExchange::at(double t_surface_c, bool frozen, SurfaceGains& slope) const {
  ++evaluations_;
  const double t_saturation = exchange::SATURATION_TEMPERATURE(t_surface_c, frozen);
  const psychrometrics::SaturationSlope sat =
      psychrometrics::saturation_humidity_slope(t_saturation, pressure_pa_);
  const double w_sat_slope = (t_saturation == t_surface_c) ? sat.slope_per_k : 0.0;
  exchange::SURFACE_SLOPES slopes;
  const exchange::SURFACE_TERMS t =
      exchange::SURFACE_EXCHANGE(surface_, air_, t_surface_c, frozen, sat.humidity_ratio, w_sat_slope, slopes);
  const SurfaceGains g = gains_of(t, t_surface_c);
  slope.sky = slopes.SKY;
  slope.convection = slopes.CONVECTION;
  slope.evaporation = slopes.EVAPORATION;
  return g;
}

}  // namespace pond::column
