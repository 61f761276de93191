// The column's surface exchange through mode 2's relations (see surface.h).
#include "column/surface.h"

#include "model/cold_climate.h"
#include "properties/psychrometrics.h"

namespace pond::column {

namespace {

// The saturation humidity ratio as mode 2 asks for it, from the pure
// psychrometric relations; mode 2's relations ask the host for nothing else.
class Psychrometrics final : public HostServices {
 public:
  void get_storage(double*, int) override {}
  void integrate(double, double, double t_initial, double& t_final, double& t_mean) override {
    t_final = t_mean = t_initial;
  }
  double saturation_humidity_ratio(double t_c) override { return saturation_humidity_ratio_at(t_c, 1.0); }
  double saturation_humidity_ratio_at(double t_c, double pressure_atm) override {
    return psychrometrics::saturation_humidity_ratio(t_c, pressure_atm * psychrometrics::STANDARD_ATMOSPHERE_PA);
  }
};

}  // namespace

struct SurfaceExchange::Impl {
  // Mode 2's relations read: the area and perimeter, the emissivity, the
  // sky, the air's temperature and humidity, the site's pressure, the wind at
  // the surface and the fetch. They write nothing into the record.
  POND_STATE pond;
  Psychrometrics host;
};

SurfaceExchange::SurfaceExchange(const ColumnConfig& config, const StepForcing& forcing)
    : impl_(std::make_unique<Impl>()) {
  POND_STATE& s = impl_->pond;
  s.G.AREA = 1.0;  // per m2: the relations scale their W/K and W with AREA
  s.G.PERIMETER = config.perimeter_m / config.area_m2;  // keeps AREA / PERIMETER
  s.P.SURFACE_EMISSIVITY = config.surface_emissivity;
  s.M2.AIR_PRESSURE = config.site_pressure_pa;
  s.M2.WIND_AT_SURFACE = forcing.wind_m_s;
  s.M2.FETCH = forcing.fetch_m;
  s.IN.AIR_TEMPERATURE = forcing.air_c;
  s.IN.AIR_HUMIDITY_RATIO = forcing.humidity_ratio;
  s.IN.SKY_TEMPERATURE = forcing.sky_c;
}

SurfaceExchange::~SurfaceExchange() = default;

SurfaceGains SurfaceExchange::at(double t_surface_c, bool frozen) const {
  const SURFACE_TERMS t = SURFACE_EXCHANGE(impl_->pond, impl_->host, t_surface_c, frozen);
  SurfaceGains g;
  g.sky = t.SKY.SLOPE * t_surface_c + t.SKY.OFFSET;
  g.convection = t.CONVECTION.SLOPE * t_surface_c + t.CONVECTION.OFFSET;
  g.evaporation = t.EVAPORATION;
  return g;
}

}  // namespace pond::column
