// One surface, one sky and one air: mode 2's exchange for the whole pond
// (its state, its host's saturation humidity) is the column's per m2 times
// the area, water and ice alike, with and without wind. Both evaluate the
// relations of exchange/surface.h; a change to either user's inputs (the
// area, the perimeter, the pressure, the saturation's temperature over ice)
// shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

namespace {

// The analytic slopes of the column's surface gains against a central
// difference of the gains themselves, over open water and ice, calm and
// windy, the surface warmer and colder than the air (free convection's
// stable and unstable branches, and forced convection past its laminar
// range), at a high site's pressure.
TEST(SurfaceExchange, TheSlopesFollowACentralDifferenceOfTheGains) {
  struct Case {
    double surface_c, air_c, wind_m_s;
    bool frozen;
  } cases[] = {
      {15.0, 25.0, 0.0, false},  {25.0, 5.0, 0.0, false},   {25.0, 5.0, 0.3, false},  {4.0, -20.0, 1.0, false},
      {18.0, 22.0, 4.0, false},  {30.0, 35.0, 12.0, false}, {0.5, -30.0, 15.0, false}, {-8.0, -3.0, 0.0, true},
      {-15.0, -2.0, 6.0, true},  {-2.0, -25.0, 0.0, true},  {-30.0, 5.0, 2.0, true},
  };
  column::ColumnConfig config;
  config.site_pressure_pa = 90000.0;
  for (const Case& c : cases) {
    column::StepForcing f;
    f.air_c = c.air_c;
    f.humidity_ratio = 0.6 * psychrometrics::saturation_humidity_ratio(c.air_c, config.site_pressure_pa);
    f.sky_c = c.air_c - 18.0;
    f.wind_m_s = c.wind_m_s;
    f.fetch_m = 60.0;
    const column::SurfaceExchange surface(config, f);
    column::SurfaceGains slope;
    const column::SurfaceGains gains = surface.at(c.surface_c, c.frozen, slope);
    const column::SurfaceGains plain = surface.at(c.surface_c, c.frozen);
    EXPECT_EQ(gains.sum(), plain.sum()) << "the gains with the slopes are the plain ones";
    const double d = 1e-4;
    const column::SurfaceGains up = surface.at(c.surface_c + d, c.frozen);
    const column::SurfaceGains down = surface.at(c.surface_c - d, c.frozen);
    const double sky = (up.sky - down.sky) / (2.0 * d);
    const double convection = (up.convection - down.convection) / (2.0 * d);
    const double evaporation = (up.evaporation - down.evaporation) / (2.0 * d);
    const std::string where = std::to_string(c.surface_c) + " degC under air at " + std::to_string(c.air_c) +
                              ", wind " + std::to_string(c.wind_m_s) + (c.frozen ? ", ice" : ", water");
    EXPECT_NEAR(slope.sky, sky, 1e-6 * std::fabs(sky)) << where;
    // The air's properties held at the film temperature: the further the
    // air from the surface, the more they move within a kelvin.
    const double share = 0.01 + 0.003 * std::fabs(c.surface_c - c.air_c);
    EXPECT_NEAR(slope.convection, convection, share * std::fabs(convection)) << where;
    EXPECT_NEAR(slope.evaporation, evaporation, share * std::fabs(evaporation)) << where;
    EXPECT_LT(slope.sky + slope.convection + slope.evaporation, 0.0) << where;
  }
}

}  // namespace
