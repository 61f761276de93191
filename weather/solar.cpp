#include "weather/solar.h"

#include <libnova/aberration.h>
#include <libnova/dynamical_time.h>
#include <libnova/earth.h>
#include <libnova/julian_day.h>
#include <libnova/parallax.h>
#include <libnova/precession.h>
#include <libnova/refraction.h>
#include <libnova/sidereal_time.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace pond::weather {
namespace {

// Lowest unrefracted elevation at which refraction is applied, degrees: the
// sun's centre when its upper limb (0.26667 deg semidiameter) sits on the
// horizon raised by the standard 0.5667 deg of horizon refraction.
constexpr double REFRACTION_LIMIT_DEG = -0.8333;

struct ApparentSun {
  double ra_deg, dec_deg, distance_au;
};

// Apparent geocentric right ascension and declination of the sun, on the true
// equinox of the date, and its distance in AU.
ApparentSun apparent_sun(double jd_ut) {
  const double jde = ln_get_jde(jd_ut);
  // libnova gives the VSOP87 position with nutation, but on the J2000 equinox
  // and without aberration: precess it to the date and add the aberration.
  ln_equ_posn j2000{};
  ln_get_solar_equ_coords(jde, &j2000);
  ln_equ_posn of_date{};
  ln_get_equ_prec(&j2000, jde, &of_date);
  ln_equ_posn apparent{};
  ln_get_equ_aber(&of_date, jde, &apparent);
  return {apparent.ra, apparent.dec, ln_get_earth_solar_dist(jde)};
}

// From the geocentric position to the site's horizon: parallax, apparent
// sidereal time, horizontal coordinates, refraction.
SunPosition at_site(const ApparentSun& sun, double jd_ut, const SolarSite& site, double pressure_pa,
                    double temperature_c) {
  ln_lnlat_posn observer{site.longitude_deg, site.latitude_deg};
  ln_equ_posn geocentric{sun.ra_deg, sun.dec_deg};
  ln_equ_posn shift{};
  ln_get_parallax(&geocentric, sun.distance_au, &observer, site.elevation_m, jd_ut, &shift);
  ln_equ_posn topocentric{geocentric.ra + shift.ra, geocentric.dec + shift.dec};
  ln_hrz_posn horizon{};
  ln_get_hrz_from_equ_sidereal_time(&topocentric, &observer, ln_get_apparent_sidereal_time(jd_ut),
                                    &horizon);
  const double elevation = horizon.alt;
  double apparent = elevation;
  if (elevation >= REFRACTION_LIMIT_DEG) {
    apparent += ln_get_refraction_adj(elevation, pressure_pa / 100.0, temperature_c);
  }
  // libnova counts azimuth from the south, westward.
  double azimuth = std::fmod(horizon.az + 180.0, 360.0);
  if (azimuth < 0.0) azimuth += 360.0;
  return {90.0 - apparent, azimuth, elevation};
}

}  // namespace

double julian_day_ut(int year, int month, int day, double local_hours, double time_zone_h) {
  ln_date midnight{year, month, day, 0, 0, 0.0};
  return ln_get_julian_day(&midnight) + (local_hours - time_zone_h) / 24.0;
}

SunPosition sun_position(double jd_ut, const SolarSite& site, double pressure_pa,
                         double temperature_c) {
  return at_site(apparent_sun(jd_ut), jd_ut, site, pressure_pa, temperature_c);
}

SunTable::SunTable(double first_day_jd_ut, int days) : first_jd_(first_day_jd_ut) {
  if (days < 2) throw std::invalid_argument("SunTable needs at least 2 days, got " + std::to_string(days));
  entries_.reserve(static_cast<std::size_t>(days) + 1);
  for (int i = 0; i <= days; ++i) {
    const ApparentSun s = apparent_sun(first_day_jd_ut + i);
    double ra = s.ra_deg;
    // Keep the right ascension continuous so that differences interpolate.
    if (!entries_.empty()) {
      const double before = entries_.back().ra_deg;
      while (ra < before - 180.0) ra += 360.0;
      while (ra > before + 180.0) ra -= 360.0;
    }
    entries_.push_back({ra, s.dec_deg, s.distance_au});
  }
}

SunPosition SunTable::at(double jd_ut, const SolarSite& site, double pressure_pa,
                         double temperature_c) const {
  // Nearest entry k with a neighbour on each side; n in days from it (|n| <= 0.5
  // inside the table, up to 1 at its two ends).
  if (entries_.size() < 3) return sun_position(jd_ut, site, pressure_pa, temperature_c);
  const double x = jd_ut - first_jd_;
  const auto last = static_cast<long>(entries_.size()) - 2;
  const long k = std::clamp(std::lround(x), 1L, last);
  const double n = x - static_cast<double>(k);
  const Entry& y1 = entries_[static_cast<std::size_t>(k - 1)];
  const Entry& y2 = entries_[static_cast<std::size_t>(k)];
  const Entry& y3 = entries_[static_cast<std::size_t>(k + 1)];
  // y = y2 + n/2 (a + b + n c), a = y2 - y1, b = y3 - y2, c = b - a.
  const auto interpolate = [n](double v1, double v2, double v3) {
    const double a = v2 - v1;
    const double b = v3 - v2;
    const double c = b - a;
    return v2 + n / 2.0 * (a + b + n * c);
  };
  const ApparentSun sun{interpolate(y1.ra_deg, y2.ra_deg, y3.ra_deg),
                        interpolate(y1.dec_deg, y2.dec_deg, y3.dec_deg),
                        interpolate(y1.distance_au, y2.distance_au, y3.distance_au)};
  return at_site(sun, jd_ut, site, pressure_pa, temperature_c);
}

}  // namespace pond::weather
