// Quantities the weather reader derives from an EPW record: the component's
// humidity ratio and sky temperature, and the values that fill in fields a file
// leaves missing. Every function is pure and allocation free.
#pragma once

namespace pond::weather {

// Stefan-Boltzmann constant, W/(m2 K4): the value the pond component itself
// uses for its long-wave exchange with the sky, so that the sky temperature
// handed to it reproduces the file's infrared flux exactly (sigma T_sky^4 = IR).
inline constexpr double STEFAN_BOLTZMANN = 5.67e-08;

// 0 degC in K.
inline constexpr double KELVIN_OFFSET = 273.15;

// Saturation pressure of water vapour over LIQUID water, Pa, at any temperature
// (supercooled below 0 degC). Meteorological dew points are defined over
// liquid water at all temperatures, and EPW dew points follow that: the files'
// relative humidity matches p_ws,water(dew point) / p_ws,water(dry bulb) also
// in frost (checked on the bundled files), not the ratio over ice.
//   t_c in: temperature, degC
// At and above 0 degC: the kernel's saturation pressure (Hyland and Wexler
// 1983, ASHRAE Fundamentals ch. 1 eq. 6, valid 0 to 200 degC).
// Below 0 degC: the Magnus form over water recommended by the WMO, Guide to
// Meteorological Instruments and Methods of Observation (WMO-No. 8, 2018),
// Annex 4.B:  e_w = 611.2 exp(17.62 t / (243.12 + t)) Pa, valid -45 to 0 degC
// (used below -45 degC as it stands). The two meet at 0 degC within 0.01 Pa.
double saturation_pressure_over_water_pa(double t_c);

// Dew point (over liquid water) of a partial vapour pressure, degC: the inverse
// of saturation_pressure_over_water_pa: the kernel's dew point where p_w is at
// least the kernel's saturation pressure at 0 degC (611.21 Pa), the Magnus form
// solved in closed form below it:  t = 243.12 L / (17.62 - L),  L = ln(p_w / 611.2).
//   p_w_pa in: partial pressure of water vapour, Pa (> 0); NaN for p_w <= 0.
double dew_point_over_water_c(double p_w_pa);

// Humidity ratio of the air, kg water per kg dry air, from its dew point and
// the station pressure (not a standard atmosphere: at a high site such as
// 1829 m the station pressure is about 82 kPa and the ratio about 24 % larger):
//   p_w = saturation_pressure_over_water_pa(t_dp);  W = 0.621945 p_w / (p - p_w)
// (ASHRAE Fundamentals ch. 1 eq. 20, through the kernel's
// humidity_ratio_from_vapour_pressure).
//   dew_point_c in: degC;  pressure_pa in: station pressure, Pa
double humidity_ratio_from_dew_point(double dew_point_c, double pressure_pa);

// Relative humidity, %, from dry bulb and dew point (both over liquid water):
//   RH = 100 p_ws,water(t_dp) / p_ws,water(t_db).
double relative_humidity_pct(double dry_bulb_c, double dew_point_c);

// Pressure of the standard atmosphere at an elevation, Pa (ASHRAE Fundamentals
// ch. 1 eq. 3):  p = 101325 (1 - 2.25577e-5 Z)^5.2559,  Z in m, valid -5000 to
// 11000 m. Stands in for a missing station pressure.
double standard_atmosphere_pressure_pa(double elevation_m);

// Emissivity of the sky, no unit, for a missing horizontal infrared field:
// clear-sky emissivity from the dew point (Clark and Allen 1978, "The
// estimation of atmospheric radiation for clear and cloudy skies", Proc. 2nd
// National Passive Solar Conference, 675-678) times the cloud correction of
// Walton (1983, "Thermal Analysis Research Program reference manual", NBSIR
// 83-2655, National Bureau of Standards), the pair that building-energy weather
// processing uses for the same purpose:
//   eps = (0.787 + 0.764 ln(T_dp / 273.15)) (1 + 0.0224 N - 0.0035 N^2 + 0.00028 N^3)
//   dew_point_c       in: degC, T_dp = dew_point_c + 273.15 K (the published
//                         form writes 273 for the ice point; 273.15 is used
//                         throughout here, eps is 0.787 at a 0 degC dew point)
//   opaque_cover      in: opaque sky cover N, tenths, 0 (clear) to 10 (overcast)
// Fitted to dew points of about -20 to 30 degC. At an overcast sky with a dew
// point above about 28 degC the product slightly exceeds 1; it is not clipped.
double sky_emissivity(double dew_point_c, double opaque_cover_tenths);

// Horizontal infrared radiation from the sky, W/m2 (the EPW field's Wh/m2 over
// the hour), when the file has none:  IR = eps sigma (t_db + 273.15)^4.
double horizontal_ir_w_m2(double dry_bulb_c, double dew_point_c, double opaque_cover_tenths);

// Effective sky temperature, degC, from the horizontal infrared radiation:
//   T_sky = (IR / sigma)^(1/4) - 273.15,  IR in W/m2 (> 0).
double sky_temperature_c(double horizontal_ir_w_m2);

}  // namespace pond::weather
