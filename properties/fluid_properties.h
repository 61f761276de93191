// Thermophysical properties of the fluids of the pond model.
//
// Every routine here is a pure function: closed-form correlations with fixed
// 64-bit coefficients, evaluated in a fixed order so that results agree to the
// last bit with any other faithful evaluation. No routine clamps its argument
// or reports anything: a temperature outside the fitted range goes into the
// same formulas, and a NaN argument gives NaN results.
#pragma once

namespace pond {

// The result of a property routine. Units:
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

// Liquid water at temperature t_c (degC). See water.cpp for the correlations.
FLUID_PROPERTIES WATER_PROPERTIES(double t_c);

// Latent heat of vaporisation of water at t_c (degC), in J/kg.
double HFG(double t_c);

// Dry air at temperature t_c (degC). See air.cpp.
FLUID_PROPERTIES AIR_PROPERTIES(double t_c);

// The alternative heat-carrier liquid at temperature t_c (degC) and
// concentration x (the unit of the correlations). EXPANSION is a quiet NaN.
// See heat_carrier.cpp.
FLUID_PROPERTIES GS4_PROPERTIES(double t_c, double x);

}  // namespace pond
