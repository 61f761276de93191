// One surface, one sky and one air: mode 2's exchange for the whole pond
// (its state, its host's saturation humidity) is the column's per m2 times
// the area, water and ice alike, with and without wind. Both evaluate the
// relations of exchange/surface.h; a change to either user's inputs (the
// area, the perimeter, the pressure, the saturation's temperature over ice)
// shows here.
#include <gtest/gtest.h>

#include <cmath>

#include "column/column.h"
#include "column/surface.h"
#include "model/cold_climate.h"
#include "properties/psychrometrics.h"

namespace {

using namespace pond;

class Psychrometrics final : public HostServices {
 public:
  void get_storage(double*, int) override {}
  void integrate(double, double, double, double&, double&) override {}
  double saturation_humidity_ratio(double t_c) override { return saturation_humidity_ratio_at(t_c, 1.0); }
  double saturation_humidity_ratio_at(double t_c, double pressure_atm) override {
    return psychrometrics::saturation_humidity_ratio(t_c, pressure_atm * psychrometrics::STANDARD_ATMOSPHERE_PA);
  }
};

TEST(SurfaceExchange, TheColumnPerSquareMetreIsModeTwoOverTheArea) {
  struct Case {
    double surface_c;
    bool frozen;
    double wind_m_s;
  } cases[] = {{12.0, false, 0.0}, {12.0, false, 6.0}, {0.5, false, 3.0},  {0.0, true, 3.0},
               {-8.0, true, 0.0},  {-8.0, true, 9.0},  {-0.001, true, 1.0}};
  column::ColumnConfig config;  // 30 m x 20 m
  config.area_m2 = 600.0;
  config.perimeter_m = 100.0;
  config.surface_emissivity = 0.97;
  config.site_pressure_pa = 98000.0;
  for (const Case& c : cases) {
    column::StepForcing f;
    f.air_c = -3.0;
    f.humidity_ratio = 0.0025;
    f.sky_c = -25.0;
    f.wind_m_s = c.wind_m_s;
    f.fetch_m = 24.0;
    const column::SurfaceGains per_m2 = column::SurfaceExchange(config, f).at(c.surface_c, c.frozen);

    POND_STATE s;
    s.G.AREA = config.area_m2;
    s.G.PERIMETER = config.perimeter_m;
    s.P.SURFACE_EMISSIVITY = config.surface_emissivity;
    s.M2.AIR_PRESSURE = config.site_pressure_pa;
    s.M2.WIND_AT_SURFACE = f.wind_m_s;
    s.M2.FETCH = f.fetch_m;
    s.IN.AIR_TEMPERATURE = f.air_c;
    s.IN.AIR_HUMIDITY_RATIO = f.humidity_ratio;
    s.IN.SKY_TEMPERATURE = f.sky_c;
    Psychrometrics host;
    const SURFACE_TERMS whole = SURFACE_EXCHANGE(s, host, c.surface_c, c.frozen);
    const double sky = whole.SKY.SLOPE * c.surface_c + whole.SKY.OFFSET;
    const double convection = whole.CONVECTION.SLOPE * c.surface_c + whole.CONVECTION.OFFSET;

    const double a = config.area_m2;
    EXPECT_NEAR(per_m2.sky * a, sky, 1e-10 * std::fabs(sky)) << c.surface_c << " degC, wind " << c.wind_m_s;
    EXPECT_NEAR(per_m2.convection * a, convection, 1e-10 * std::fabs(convection) + 1e-12)
        << c.surface_c << " degC, wind " << c.wind_m_s;
    EXPECT_NEAR(per_m2.evaporation * a, whole.EVAPORATION, 1e-10 * std::fabs(whole.EVAPORATION))
        << c.surface_c << " degC, wind " << c.wind_m_s << (c.frozen ? ", ice" : ", water");
    EXPECT_NE(whole.EVAPORATION, 0.0);
  }
}

}  // namespace
