// Thermophysical properties of the fluids of the pond model.
//
// Every routine here is a pure function: closed-form correlations with fixed
// 64-bit coefficients, evaluated in a fixed order so that results agree to the
// last bit with any other faithful evaluation (the build forbids fused
// multiply-add contraction for that reason). No routine clamps its argument
// or reports anything: a temperature outside the fitted range goes into the
// same formulas, and a NaN argument gives NaN results. Nothing is kept between
// calls, so the routines may be called from any thread.
//
// Callers in the pond model:
//   WATER_PROPERTIES  pond water at the step-mean temperature, groundwater at
//                     parameter 18 (GROUNDWATER_TEMPERATURE), the coil liquid
//                     when parameter 14 (FLUID_SELECTOR) is 1, and the water
//                     film outside the pipe
//   HFG               evaporation from the pond surface
//   AIR_PROPERTIES    the air film above the pond surface
//   GS4_PROPERTIES    the coil liquid in mode 1 when parameter 14 is not 1, at
//                     the concentration of parameter 15 (FLUID_CONCENTRATION)
//   PROPYLENE_GLYCOL_PROPERTIES  the coil liquid in modes 2 and 3 when
//                     parameter 14 is not 1, parameter 15 its mass percentage
#pragma once

namespace pond {

// The result of a property routine, fields in this order. Units:
//   DENSITY        kg/m3
//   SPECIFIC_HEAT  J/(kg K)
//   CONDUCTIVITY   W/(m K)
//   VISCOSITY      Pa s (dynamic)
//   EXPANSION      1/K (volumetric thermal expansion coefficient)
struct FLUID_PROPERTIES {
  double DENSITY = 0.0;
  double SPECIFIC_HEAT = 0.0;
  double CONDUCTIVITY = 0.0;
  double VISCOSITY = 0.0;
  double EXPANSION = 0.0;
};

// Properties of liquid water at atmospheric pressure.
//
//   in   t_c   temperature, degC
//   out  DENSITY        kg/m3     Kell (1975), J. Chem. Eng. Data 20, 97:
//                                 quintic numerator over (1 + 0.01687985 t),
//                                 Kell's own coefficients. Fitted 0..150 degC;
//                                 999.972 at 4 degC, 998.204 at 20 degC.
//        SPECIFIC_HEAT  J/(kg K)  quartic in t (fitted in kJ/(kg K), x 1000).
//                                 4215.34 at 0 degC, 4181.95 at 20 degC.
//        CONDUCTIVITY   W/(m K)   quartic in t. 0.560101 at 0 degC,
//                                 0.5984 at 20 degC.
//        VISCOSITY      Pa s      three ranges, the outer tests strict:
//                                 t < 20: Hardy and Cottington (1949),
//                                   J. Res. NBS 42, 573, in poise, fitted
//                                   0..20 degC;
//                                 20 <= t <= 100: ratio to 1.002 mPa s at
//                                   20 degC (Swindells, NBS), both as
//                                   tabulated in the CRC Handbook of Chemistry
//                                   and Physics;
//                                 t > 100: a cubic in t, in mPa s.
//                                 The ranges do not join exactly: crossing
//                                 upwards, the value steps by about +5.8e-8 Pa s
//                                 at 20 degC and -1.5e-6 Pa s at 100 degC.
//                                 1.78690e-3 at 0 degC, 1.002e-3 at 20 degC.
//        EXPANSION      1/K       a straight line, 3.956e-5 + 1.060228571e-5 t.
//                                 A coarse fit: it ignores the density maximum
//                                 near 4 degC (it is positive above -3.73 degC,
//                                 where real water contracts on warming up to
//                                 4 degC) and lies some 20 % above the measured
//                                 coefficient at 20 degC.
//
// Outside the fitted ranges (about 0..100 degC for the liquid) every formula
// is applied unchanged: below 0 degC the results are those of supercooled
// liquid extrapolated, and above 100 degC the viscosity cubic is used however
// high t is. NaN in gives NaN in every field.
FLUID_PROPERTIES WATER_PROPERTIES(double t_c);
// Its DENSITY, SPECIFIC_HEAT and CONDUCTIVITY alone, for callers that need
// one field (the same evaluation, so the same bits).
double WATER_DENSITY(double t_c);
double WATER_SPECIFIC_HEAT(double t_c);
double WATER_CONDUCTIVITY(double t_c);

// Latent heat of vaporisation of water, liquid to saturated vapour.
//
//   in   t_c   temperature, degC
//   out  latent heat, J/kg
//
// With tau = 1 - T/Tc (T in K, Tc = 647.3 K the critical temperature), the
// latent heat is 2500.9 kJ/kg times a sum of critical-scaling powers of tau
// (exponents 5/6, 1/3 and 7/8) and a quintic in tau with no constant term,
// the form that makes the latent heat vanish at the critical point. 2501408.36
// at 0 degC and 2256118.20 at 100 degC, within about 0.02 % of the IAPWS-95
// saturation tables (2500.9 and 2256.4 kJ/kg).
//
// Two guards, and only these: below 0 degC the value at 0 degC is returned
// (the latent heat of the liquid, not the heat of sublimation over ice), and
// above 374.15 degC (tau < 0) the result is 0. At exactly 374.15 degC tau is
// exactly 0 and so is the result. NaN passes both guards and gives NaN.
double HFG(double t_c);

// Properties of dry air at atmospheric pressure.
//
//   in   t_c   temperature, degC (TK = 273.15 + t_c, K)
//   out  DENSITY        kg/m3     1.33342 - 0.0049714 t, a straight line in
//                                 degC. It runs 3 % above the ideal-gas density
//                                 at 101.325 kPa at 0 degC and 2.5 % above at
//                                 20 degC, reaches 0 near 268.2 degC and is
//                                 negative above; returned as computed.
//        SPECIFIC_HEAT  J/(kg K)  quartic in TK (fitted in kJ/(kg K), x 1000).
//                                 1006.02 at 20 degC.
//        CONDUCTIVITY   W/(m K)   quintic in TK. 0.0255622 at 20 degC.
//        VISCOSITY      Pa s      quartic in TK (fitted in micro-Pa s), two
//                                 coefficient sets: one for TK < 600, the other
//                                 from TK = 600 (t = 326.85 degC) on. The sets
//                                 differ by about 7e-9 Pa s at the switch.
//                                 1.82062e-5 at 20 degC.
//        EXPANSION      1/K       1 / TK, the ideal-gas coefficient.
//
// The polynomial fits carry no recorded range. Between 250 K and 350 K
// (-23 to 77 degC), where the pond uses them, they agree with Table A.4 of
// Incropera, DeWitt, Bergman and Lavine, Fundamentals of Heat and Mass
// Transfer, 6th ed. (2007): SPECIFIC_HEAT within 0.2 %, VISCOSITY within
// 0.7 %, CONDUCTIVITY within 1.2 %; DENSITY lies 3 to 4.5 % off (tested in
// tests/properties). Any temperature goes into the same formulas. NaN in gives
// NaN in every field.
FLUID_PROPERTIES AIR_PROPERTIES(double t_c);

// Properties of the alternative heat-carrier liquid of the coil.
//
//   in   t_c   temperature, degC
//   in   x     concentration, the value of parameter 15 (FLUID_CONCENTRATION)
//              used unscaled (the values quoted below are at x = 30)
//   out  DENSITY        kg/m3     linear in x and t (fitted in kg/L, x 1000).
//                                 1077.4708 at 20 degC, x = 30.
//        SPECIFIC_HEAT  J/(kg K)  linear in t and x (fitted in kcal/(kg K),
//                                 x 4186.8 J/kcal). 3810.12 at 20 degC, x = 30.
//        CONDUCTIVITY   W/(m K)   (900/253) / x + linear terms, x 1.73.
//                                 0.437379 at 20 degC, x = 30; it grows without
//                                 bound as x falls to 0 and is +inf at x = 0
//                                 (IEEE division; the start-time parameter
//                                 check reports that case to the host).
//        VISCOSITY      Pa s      exp of a quadratic in TK = t + 273.0 (note:
//                                 273.0, not 273.15) with a TK x term, fitted
//                                 in mPa s. 0.00171579 at 20 degC, x = 30; not
//                                 monotonic in t (lowest near 1 degC at x = 30).
//        EXPANSION      a quiet NaN: the correlations give none and no caller
//                       needs one, so any accidental use shows at once.
//
// No range is checked and nothing is clamped. NaN in either argument gives NaN
// in every field.
FLUID_PROPERTIES GS4_PROPERTIES(double t_c, double x);
// Its SPECIFIC_HEAT alone (the same evaluation, so the same bits).
double GS4_SPECIFIC_HEAT(double t_c, double x);

// Properties of aqueous propylene glycol (1,2-propanediol in water), the
// heat-carrier liquid of modes 2 and 3.
//
//   in   t_c           temperature, degC
//   in   mass_percent  propylene glycol, % by mass (parameter 15 in modes 2
//                      and 3); 30 % freezes at -12.8 degC
//   out  DENSITY        kg/m3
//        SPECIFIC_HEAT  J/(kg K)
//        CONDUCTIVITY   W/(m K)
//        VISCOSITY      Pa s (dynamic)
//        EXPANSION      a quiet NaN, as for GS4_PROPERTIES
//
// Source: the polynomial fits of Melinder (2010), Properties of Secondary
// Working Fluids for Indirect Systems, IIR Paris (the fits of his 2007 KTH
// thesis, "Thermophysical properties of aqueous solutions used as secondary
// working fluids"), in (x - 30.7031 %) and (t - 32.7083 degC), the viscosity
// as its logarithm. Melinder fitted them to tabulated data from 0 to 60 %
// and from the freezing point up; at 30 %: 1031.6 kg/m3, 3803 J/(kg K),
// 0.4285 W/(m K) and 7.12 mPa s at 0 degC, 12.3 mPa s at -10 degC (the
// viscosity grows steeply towards the freezing point, which is why an
// antifreeze loop's inner film turns laminar under ice). Against the
// propylene glycol tables of a chiller maker's design data (Airedale,
// DeltaChill manual, "Glycol design data": 20 to 40 % by mass, 0 to 45 degC;
// its freezing points are those commonly quoted from ASHRAE Handbook -
// Fundamentals) the specific heat lies within 0.5 %, the density within 0.6 %
// and the freezing point within 0.6 K (tests/properties). No range is checked
// and nothing is clamped: outside 0 to 60 % or below the freezing point the
// polynomials are evaluated as they stand. NaN in gives NaN out.
FLUID_PROPERTIES PROPYLENE_GLYCOL_PROPERTIES(double t_c, double mass_percent);
// Its SPECIFIC_HEAT alone (the same evaluation, so the same bits).
double PROPYLENE_GLYCOL_SPECIFIC_HEAT(double t_c, double mass_percent);

// The highest mass percentage Melinder's fits describe.
inline constexpr double PROPYLENE_GLYCOL_MAX_PERCENT = 60.0;

// The freezing point of aqueous propylene glycol at mass_percent (% by mass),
// degC: where the first ice crystals form on cooling (the liquid then turns
// to slush, and below it the loop stops). Melinder's fit of the freezing
// point, at his mean temperature (its terms in t are of the fit, not of the
// physics, and move the result by less than 0.002 K): -0.04 degC at 0 %,
// -7.17 at 20 %, -12.79 at 30 %, -20.57 at 40 %, -32.2 at 50 %.
double PROPYLENE_GLYCOL_FREEZING_POINT(double mass_percent);
// Its inverse: the least mass percentage (to 1e-9 %) whose freezing point is
// at or below t_c (degC); 0 for t_c at or above the freezing point at 0 %;
// NaN below the freezing point at PROPYLENE_GLYCOL_MAX_PERCENT (no
// concentration of the table freezes that low) or for NaN.
double PROPYLENE_GLYCOL_PERCENT_FREEZING_AT(double t_c);

// Which correlations describe the heat-carrier liquid (parameter 14 not 1):
// mode 1 keeps GS4_PROPERTIES, of the unit as first released; modes 2 and 3
// take aqueous propylene glycol, parameter 15 its mass percentage, whose
// properties below 0 degC and freezing point are published (at 20 degC and
// 30 the two agree in specific heat within 1.3 % and in conductivity within
// 2 %; they part below 0 degC, where GS4's viscosity stays flat).
enum class HEAT_CARRIER { GS4, PROPYLENE_GLYCOL };
constexpr HEAT_CARRIER HEAT_CARRIER_OF_MODE(int mode) {
  return mode >= 2 ? HEAT_CARRIER::PROPYLENE_GLYCOL : HEAT_CARRIER::GS4;
}
FLUID_PROPERTIES HEAT_CARRIER_PROPERTIES(HEAT_CARRIER liquid, double t_c, double x);
double HEAT_CARRIER_SPECIFIC_HEAT(HEAT_CARRIER liquid, double t_c, double x);

}  // namespace pond
