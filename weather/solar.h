// Position of the sun seen from a site on the ground.
//
// The astronomy comes from libnova (Debian libnova-dev): a long-maintained
// library whose solar coordinates rest on the VSOP87 planetary theory, with
// nutation (IAU 1980), aberration, precession, the apparent sidereal time,
// parallax and refraction. Its accuracy (well under 0.01 degrees) is far beyond
// what a pond needs, and taking it from a packaged library spares us our own
// series. Two gaps in libnova 0.16 are closed here: its solar longitude is
// referred to the mean equinox of J2000 rather than of the date (a shift of
// 50 arc seconds a year), and it leaves out aberration; both are applied with
// libnova's own precession and aberration routines.
#pragma once

#include <memory>

#include <vector>

namespace pond::weather {

struct SolarSite {
  double latitude_deg = 0.0;   // north positive
  double longitude_deg = 0.0;  // east positive
  double elevation_m = 0.0;    // above sea level
};

struct SunPosition {
  double zenith_deg;     // apparent: topocentric and refracted; above 90 with the sun down
  double azimuth_deg;    // clockwise from north (east 90)
  double elevation_deg;  // topocentric, without refraction
};

// Julian day (UT) of a date of the Gregorian calendar and a clock time in
// hours (may be outside 0..24) of the standard time zone time_zone_h hours
// east of Greenwich.
double julian_day_ut(int year, int month, int day, double local_hours, double time_zone_h);

// Where the sun stands at julian day jd_ut (UT). Terrestrial time for the
// solar coordinates is UT plus libnova's estimate of Delta T. Refraction
// (libnova's, for the given air pressure and temperature) is applied while the
// unrefracted sun is no lower than -0.8333 degrees, the elevation at which its
// upper limb touches the refracted horizon; below that the zenith angle is the
// geometric one.
//   pressure_pa   in: air pressure at the site, Pa
//   temperature_c in: air temperature at the site, degC
SunPosition sun_position(double jd_ut, const SolarSite& site, double pressure_pa,
                         double temperature_c);

// The slowly changing part of the sun's position tabulated every few days and
// interpolated in between: the apparent geocentric right ascension,
// declination and distance, and the equation of the equinoxes (apparent minus
// mean sidereal time, the nutation's share of the Earth's rotation angle).
// Evaluating the planetary theory and the nutation costs tens of
// microseconds; the interpolation, the mean sidereal time (a polynomial) and
// the turn to the site's horizon about one.
//
// Entries every TABLE_SPACING_DAYS days, interpolated by Lagrange's formula
// through the four nearest entries (a cubic; Abramowitz and Stegun 1964,
// Handbook of Mathematical Functions, 25.2.13). Through a year the zenith
// angle stays within 2e-4 degrees of the direct computation (1.6e-4 to
// 2.0e-4 at the three sites of the tests, which hold it to 0.001 degrees):
// what is left is the nutation's short terms (periods of 14 and 9 days),
// which a cubic over 5-day spacing follows to about 4e-5 degrees, and the
// curvature of the sun's path between entries. 75 entries cover a year, in
// place of one evaluation of the planetary theory per time step.
class SunTable {
 public:
  static constexpr double TABLE_SPACING_DAYS = 5.0;

  SunTable() = default;
  // Covers first_day_jd_ut to at least first_day_jd_ut + days (days >= 2).
  SunTable(double first_day_jd_ut, int days);

  // As sun_position(), for jd_ut within the table. Allocation free.
  SunPosition at(double jd_ut, const SolarSite& site, double pressure_pa,
                 double temperature_c) const;

 private:
  struct Entry {
    double ra_deg;  // unwrapped: continuous across 360
    double dec_deg;
    double distance_au;
    double equation_of_equinoxes_h;
  };
  double first_jd_ = 0.0;
  // Shared by every table of the same days in the process (see solar.cpp).
  std::shared_ptr<const std::vector<Entry>> entries_;
};

}  // namespace pond::weather
