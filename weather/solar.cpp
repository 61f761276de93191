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
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <string>

namespace pond::weather {
namespace {

// Lowest unrefracted elevation at which refraction is applied, degrees: the
// sun's centre when its upper limb (0.26667 deg semidiameter) sits on the
// horizon raised by the standard 0.5667 deg of horizon refraction.
constexpr double REFRACTION_LIMIT_DEG = -0.8333;

// libnova keeps hidden state between calls: its nutation is cached from one
// call to the next and what it returns for a date depends, in the last
// digits, on the dates asked before (the first call in a process gives other
// bits than a later one for the same date). Two threads computing at once
// corrupt each other's values. So every call of it that reaches the
// nutation runs under one lock, and the tables are built once per process
// for each span of days and shared: every run of a year then sees the same
// sun, whichever runs came before it or beside it.
std::mutex& libnova_lock() {
  static std::mutex lock;
  return lock;
}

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

// From the geocentric position to the site's horizon: parallax, hour angle
// from the apparent sidereal time (hours, at Greenwich), horizontal
// coordinates, refraction. ln_get_parallax_ha with the hour angle in hours,
// apparent sidereal time x 15 + east longitude - right ascension, over 15, is
// ln_get_parallax to the last bit; taking the hour angle from the caller
// spares its second evaluation of the nutation.
SunPosition at_site(const ApparentSun& sun, double sidereal_h, const SolarSite& site, double pressure_pa,
                    double temperature_c) {
  ln_lnlat_posn observer{site.longitude_deg, site.latitude_deg};
  ln_equ_posn geocentric{sun.ra_deg, sun.dec_deg};
  const double hour_angle_h = (sidereal_h * 15.0 + observer.lng - geocentric.ra) / 15.0;
  ln_equ_posn shift{};
  ln_get_parallax_ha(&geocentric, sun.distance_au, &observer, site.elevation_m, hour_angle_h, &shift);
  ln_equ_posn topocentric{geocentric.ra + shift.ra, geocentric.dec + shift.dec};
  ln_hrz_posn horizon{};
  ln_get_hrz_from_equ_sidereal_time(&topocentric, &observer, sidereal_h, &horizon);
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
  const std::lock_guard<std::mutex> hold(libnova_lock());
  return at_site(apparent_sun(jd_ut), ln_get_apparent_sidereal_time(jd_ut), site, pressure_pa, temperature_c);
}

SunTable::SunTable(double first_day_jd_ut, int days) : first_jd_(first_day_jd_ut) {
  if (days < 2) throw std::invalid_argument("SunTable needs at least 2 days, got " + std::to_string(days));
  // Entries 0..n-1 with entry n-1 at or beyond the last day; at least four.
  const int n = std::max(4, static_cast<int>(std::ceil(days / TABLE_SPACING_DAYS)) + 1);
  const std::lock_guard<std::mutex> hold(libnova_lock());
  // The tables built so far in this process, by first day and size.
  static std::map<std::pair<double, int>, std::shared_ptr<const std::vector<Entry>>> built;
  auto& shared = built[{first_day_jd_ut, n}];
  if (!shared) {
    auto entries = std::make_shared<std::vector<Entry>>();
    entries->reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double jd = first_day_jd_ut + i * TABLE_SPACING_DAYS;
      const ApparentSun s = apparent_sun(jd);
      double ra = s.ra_deg;
      // Keep the right ascension continuous so that differences interpolate.
      if (!entries->empty()) {
        const double before = entries->back().ra_deg;
        while (ra < before - 180.0) ra += 360.0;
        while (ra > before + 180.0) ra -= 360.0;
      }
      entries->push_back({ra, s.dec_deg, s.distance_au,
                          ln_get_apparent_sidereal_time(jd) - ln_get_mean_sidereal_time(jd)});
    }
    shared = std::move(entries);
  }
  entries_ = shared;
}

SunPosition SunTable::at(double jd_ut, const SolarSite& site, double pressure_pa,
                         double temperature_c) const {
  if (!entries_ || entries_->size() < 4) return sun_position(jd_ut, site, pressure_pa, temperature_c);
  // x in table spacings from the first entry; the four entries j..j+3 around
  // it (shifted inwards at the two ends of the table), u = x - j.
  const double x = (jd_ut - first_jd_) / TABLE_SPACING_DAYS;
  const auto last_start = static_cast<long>(entries_->size()) - 4;
  const long j = std::clamp(static_cast<long>(std::floor(x)) - 1, 0L, last_start);
  const double u = x - static_cast<double>(j);
  // Lagrange weights of the cubic through u = 0, 1, 2, 3 (that of u = 0,
  // -(u - 1)(u - 2)(u - 3)/6, multiplies a zero difference below).
  const double w1 = u * (u - 2.0) * (u - 3.0) / 2.0;
  const double w2 = -u * (u - 1.0) * (u - 3.0) / 2.0;
  const double w3 = u * (u - 1.0) * (u - 2.0) / 6.0;
  const Entry* e = &(*entries_)[static_cast<std::size_t>(j)];
  // As differences from the first of the four (the weights sum to 1), so that
  // a right ascension of some hundred degrees keeps its small changes.
  const auto interpolate = [&](double Entry::*field) {
    const double y0 = e[0].*field;
    return y0 + w1 * (e[1].*field - y0) + w2 * (e[2].*field - y0) + w3 * (e[3].*field - y0);
  };
  const ApparentSun sun{interpolate(&Entry::ra_deg), interpolate(&Entry::dec_deg),
                        interpolate(&Entry::distance_au)};
  const double sidereal_h = ln_get_mean_sidereal_time(jd_ut) + interpolate(&Entry::equation_of_equinoxes_h);
  return at_site(sun, sidereal_h, site, pressure_pa, temperature_c);
}

}  // namespace pond::weather
