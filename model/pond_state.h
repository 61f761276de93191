// The working record of one pond unit and the services of the host that the
// model calls.
//
// The model is plain C++: it knows nothing of the host's calling convention.
// Every routine of the model works on one POND_STATE, which the component's
// instance of a unit owns (component/pond_instance.h), and reaches the host
// only through the HostServices interface below.
//
// Units: temperatures degC, lengths m, areas m2, volumes m3, heat flows W,
// conductances W/K, time h, mass flow kg/h as received (CIRCUIT_FLOW kg/s).
#pragma once

#include "exchange/terms.h"
#include "properties/constants.h"
#include "properties/fluid_properties.h"

namespace pond {

// Tolerance and pass limit of the inner loop of a time step.
inline constexpr double CONVERGENCE_TOLERANCE = 1e-05;  // K, on the step mean
inline constexpr int MAX_PASSES = 1000;

using exchange::HEAT_TERM;

// Derived from the parameters and input 9 at every normal call.
struct POND_GEOMETRY {
  double AREA = 0.0;          // m2, POND_LENGTH * POND_WIDTH
  double PERIMETER = 0.0;     // m
  double VOLUME = 0.0;        // m3
  double OUTER_RADIUS = 0.0;  // m, of the pipe
  double INNER_RADIUS = 0.0;  // m, of the pipe
  double CIRCUIT_FLOW = 0.0;  // kg/s in one circuit
};

// Parameters 2 to 31, copied from the host at every call (parameter 1 becomes
// MODE); those of a mode above the unit's stay as they were (all zero until a
// unit's parameters are copied in; their defaults are the interface table's).
struct POND_PARAMETERS {
  double INITIAL_POND_TEMPERATURE = 0.0;  //  2 degC
  double ORIENTATION_ANGLE = 0.0;         //  3 deg
  double POND_LENGTH = 0.0;               //  4 m
  double POND_WIDTH = 0.0;                //  5 m
  double POND_DEPTH = 0.0;                //  6 m
  double SURFACE_EMISSIVITY = 0.0;        //  7 -
  double EXTINCTION_COEFFICIENT = 0.0;    //  8 1/m
  double CIRCUIT_COUNT = 0.0;             //  9 -
  double CIRCUIT_LENGTH = 0.0;            // 10 m
  double PIPE_OUTER_DIAMETER = 0.0;       // 11 m
  double PIPE_WALL_CONDUCTIVITY = 0.0;    // 12 W/(m K)
  double PIPE_WALL_THICKNESS = 0.0;       // 13 m
  double FLUID_SELECTOR = 0.0;            // 14 -, exactly 1 = water
  double FLUID_CONCENTRATION = 0.0;       // 15 -
  double GROUND_CONDUCTIVITY = 0.0;       // 16 W/(m K)
  double EXTRA_PIPE_RESISTANCE = 0.0;     // 17 m2 K/W
  double GROUNDWATER_TEMPERATURE = 0.0;   // 18 degC
  double INFLOW_FACTOR_A = 0.0;           // 19
  double INFLOW_FACTOR_B = 0.0;           // 20
  double WATER_TABLE_DEPTH = 0.0;         // 21 m
  // Modes 2 and 3.
  double SITE_ELEVATION = 0.0;              // 22 m above sea level
  double WIND_MEASUREMENT_HEIGHT = 0.0;     // 23 m
  double ICE_ALBEDO = 0.0;                  // 24 -
  double ICE_EXTINCTION_COEFFICIENT = 0.0;  // 25 1/m
  // Mode 3.
  double COIL_HEIGHT = 0.0;                  // 26 m, of the coil's middle above the bottom
  double GROUND_HEAT_CAPACITY = 0.0;         // 27 J/(m3 K), volumetric
  double LAYER_COUNT = 0.0;                  // 28 -, water layers (rounded to a whole number)
  double SNOW_ALBEDO = 0.0;                  // 29 -
  double SNOW_EXTINCTION_COEFFICIENT = 0.0;  // 30 1/m
  double SITE_LATITUDE = 0.0;                // 31 deg north
  double SIDE_SLOPE = 0.0;                   // 32 m across per m down of the basin's sides
};

// Inputs 1 to 9 as the model keeps them (copied at every normal call).
struct POND_INPUTS {
  double AIR_TEMPERATURE = 0.0;     // 1 degC
  double AIR_HUMIDITY_RATIO = 0.0;  // 2 kg/kg
  double SKY_TEMPERATURE = 0.0;     // 3 degC
  double WIND_SPEED = 0.0;          // 4 m/s
  double WIND_DIRECTION = 0.0;      // 5 deg; folded in place by the convection step
  double SOLAR_RADIATION = 0.0;     // 6 input * 3.6: the irradiance in W/m2
  double INCIDENCE_ANGLE = 0.0;     // 7 rad: (pi * input) / 180
  double INLET_TEMPERATURE = 0.0;   // 8 degC
  double MASS_FLOW_RATE = 0.0;      // 9 kg/h
};

// The coil's working values (pipe-coil heat exchanger).
struct COIL_STATE {
  double LIQUID_MEAN_TEMPERATURE = 0.0;  // degC, (T_OUTLET + INLET_TEMPERATURE) / 2
  FLUID_PROPERTIES LIQUID_PROPERTIES;    // of the liquid at LIQUID_MEAN_TEMPERATURE
  double PIPE_REYNOLDS_NUMBER = 0.0;     // output 10
  double INNER_NUSSELT = 0.0;            // Nu_i of the latest pass
  double INNER_FILM_RESISTANCE = 0.0;    // m2 K/W, output 5
  double WALL_RESISTANCE = 0.0;          // m2 K/W, output 6
  double COIL_FILM_TEMPERATURE = 0.0;    // degC
  FLUID_PROPERTIES FILM_WATER_PROPERTIES;
  double RAYLEIGH_NUMBER = 0.0;          // Ra on the outer diameter, latest pass
  double OUTER_NUSSELT = 0.0;            // Nu_o of the latest pass
  double OUTER_FILM_RESISTANCE = 0.0;    // m2 K/W, output 7
  double OUTER_WALL_SHARE = 0.0;         // modes 2, 3: (T_wall - T) / (T_liquid - T), latest pass
  double TOTAL_PIPE_RESISTANCE = 0.0;    // m2 K/W
  double CIRCUIT_UA = 0.0;               // W/K
  double OUTLET_TARGET = 0.0;            // degC
  double T_OUTLET = 0.0;                 // degC, output 2
  double FLUID_HEAT_RATE = 0.0;          // kJ/h, output 4
};

// The air film's values of a pass that the evaporation step takes over from
// the convection step of the same pass.
struct AIR_FILM_STATE {
  double FILM_TEMPERATURE = 0.0;        // degC
  FLUID_PROPERTIES AIR_FILM_PROPERTIES;
  double THERMAL_DIFFUSIVITY = 0.0;     // m2/s
  double RAYLEIGH_NUMBER = 0.0;         // free convection on AREA / PERIMETER
  double FREE_COEFFICIENT = 0.0;        // W/(m2 K)
  double CHARACTERISTIC_LENGTH = 0.0;   // m
  double REYNOLDS_NUMBER = 0.0;         // on CHARACTERISTIC_LENGTH
  double CRITICAL_LENGTH = 0.0;         // m
  double FORCED_COEFFICIENT = 0.0;      // W/(m2 K)
  double CONVECTION_COEFFICIENT = 0.0;  // W/(m2 K)
  double SATURATION_HUMIDITY_RATIO = 0.0;  // kg/kg at T_MEAN
  double DIFFUSION_COEFFICIENT = 0.0;   // m2/s, water vapour in air
  double LEWIS_NUMBER = 0.0;
  double MASS_TRANSFER_CONDUCTANCE = 0.0;  // kg/(m2 s)
  double EVAPORATION_RATE = 0.0;        // kg/(m2 s), into the pond
};

// The surface optics and the sky coefficient of the latest evaluation.
struct SUN_SKY_STATE {
  double REFRACTION_ANGLE = 0.0;          // rad, below the surface
  double SURFACE_TRANSMITTANCE = 0.0;     // tau_r, mean of the two polarisations
  double ABSORPTION_TRANSMITTANCE = 0.0;  // tau_a over the slant path to the bottom
  double REFLECTED_FRACTION = 0.0;        // rho, share of G not taken in
  double RADIATION_COEFFICIENT = 0.0;     // h_r, W/(m2 K)
};

// The surface and the heat balance of a pond with an ice cover over one
// step (outputs 11 to 18 of modes 2 and 3), each mode keeping its own.
struct SURFACE_BALANCE {
  double ICE_THICKNESS = 0.0;         // m, output 11, at the end of the step
  double SURFACE_TEMPERATURE = 0.0;   // degC, output 12
  double LATENT_HEAT_FLOW = 0.0;      // W, output 13
  double SOLAR_HEAT_FLOW = 0.0;       // W, output 14
  double SKY_HEAT_FLOW = 0.0;         // W, output 15
  double CONVECTION_HEAT_FLOW = 0.0;  // W, output 16
  double GROUNDWATER_HEAT_FLOW = 0.0; // W, output 17
  double POND_ENTHALPY = 0.0;         // J, output 18, at the end of the step
};

// An open pond at rest at t0 (degC) with this enthalpy (J): no ice, no heat
// flows, the surface at t0 (the balance of a start-time call).
inline SURFACE_BALANCE BALANCE_AT_REST(double t0, double enthalpy) {
  SURFACE_BALANCE b;
  b.SURFACE_TEMPERATURE = t0;
  b.POND_ENTHALPY = enthalpy;
  return b;
}

// The working values of mode 2, kept in POND_STATE beside mode 1's.
struct MODE_2_STATE {
  // Working copy of the unit's four storage slots: the water temperature
  // (converged, latest), the ice thickness (converged, latest).
  double STORED[4] = {0.0, 0.0, 0.0, 0.0};

  // Invariants of a call.
  double AIR_PRESSURE = 0.0;        // Pa at the site
  double WIND_AT_SURFACE = 0.0;     // m/s at SURFACE_WIND_HEIGHT
  double FETCH = 0.0;               // m along the wind
  double FULL_WATER_MASS = 0.0;     // kg, the pond full of liquid
  double HEAT_CAPACITY = 0.0;       // J/(kg K), fixed (REFERENCE_TEMPERATURE)
  double MAXIMUM_ICE = 0.0;         // m, the whole pond frozen
  double WATER_SURFACE_TRANSMITTANCE = 0.0;  // of the sun into open water
  double ICE_PATH_FACTOR = 0.0;     // 1 / cos of the sun's angle in the ice

  // The coil (effectiveness-NTU).
  double NTU = 0.0;
  double EFFECTIVENESS = 0.0;

  // The state of the step: from storage slots 1 and 3, and at its end.
  double WATER_INITIAL = 0.0;       // degC
  double ICE_INITIAL = 0.0;         // m
  double WATER_FINAL = 0.0;         // degC
  double ICE_FINAL = 0.0;           // m
  double SURFACE_ESTIMATE = 0.0;    // degC, ice top of the latest pass
  int PARTS = 0;                    // parts of the latest step

  // The coil's mean heat flow and outputs 11 to 18, of the latest step.
  double COIL_HEAT_FLOW = 0.0;        // W (output 4 / 3.6)
  SURFACE_BALANCE BALANCE;
};

// The layered pond's sizes: up to 100 water layers over 10 ground cells; its
// state is the layers, the ice, the snow's water and density, the white ice
// and the cells.
inline constexpr int MODE_3_MAX_LAYERS = 100;
inline constexpr int MODE_3_GROUND_CELLS = 10;
inline constexpr int MODE_3_ICE_VALUES = 4;  // the ice, the snow's water and density, the white ice
inline constexpr int MODE_3_MAX_VALUES = MODE_3_MAX_LAYERS + MODE_3_GROUND_CELLS + MODE_3_ICE_VALUES;
inline constexpr int MODE_3_PROFILE_POINTS = 11;  // 0, 10, ..., 100 % of the liquid's depth

// The working values of mode 3 (component/modes/layered_pond.cpp), kept in POND_STATE
// beside those of modes 1 and 2.
struct MODE_3_STATE {
  double SNOWFALL = 0.0;  // input 10, mm/h of water
  // Working copy of the storage slots: each value of the column's state in a
  // pair (converged, latest): slot 2k+1 the converged value k, 2k+2 the latest.
  double STORED[2 * MODE_3_MAX_VALUES] = {};

  // Outputs 11 to 18 and 19 to 36 of the latest step.
  SURFACE_BALANCE BALANCE;
  double COIL_WATER_TEMPERATURE = 0.0;    // degC, output 19
  double TOP_WATER_TEMPERATURE = 0.0;     // degC, output 20
  double BOTTOM_WATER_TEMPERATURE = 0.0;  // degC, output 21
  double SNOW_DEPTH = 0.0;                // m, output 22
  double MIXED_LAYER_DEPTH = 0.0;         // m, output 23
  double SNOWFALL_HEAT_FLOW = 0.0;        // W, output 24
  double GROUND_ENTHALPY = 0.0;           // J, output 25
  double PROFILE[MODE_3_PROFILE_POINTS] = {};  // degC, outputs 26 to 36
  int PASSES = 0;                         // coil passes of the latest call
};

// The inputs, bit for bit, at which mode 1 last evaluated the sun through
// the surface (SOLAR_ABSORPTION: SUN and SOLAR_GAIN) and the wind's geometry
// (WIND_GEOMETRY: the folded input 5 and the fetch). Each is a pure function
// of these inputs and nothing else writes its results, so while a host
// iterates a step with the same weather the results in the state stand.
struct CALL_GEOMETRY_SEEN {
  // INCIDENCE_ANGLE, SOLAR_RADIATION, EXTINCTION_COEFFICIENT, POND_DEPTH, AREA
  double SUN[5] = {};
  // input 5 as given, ORIENTATION_ANGLE, POND_LENGTH, POND_WIDTH
  double WIND[4] = {};
  double FOLDED_WIND_DIRECTION = 0.0;  // deg, the fold of WIND[0]
  bool SUN_VALID = false;              // false until the first evaluation
  bool WIND_VALID = false;
};

// The whole persistent record of one unit. All zero when a unit is first met.
struct POND_STATE {
  int MODE = 0;
  POND_PARAMETERS P;
  POND_INPUTS IN;
  POND_GEOMETRY G;
  double STORED[2] = {0.0, 0.0};  // working copy of the unit's two storage slots

  // The time-step solution.
  double T_INITIAL = 0.0;
  double T_FINAL = 0.0;
  double T_MEAN = 0.0;
  double T_PREVIOUS = 0.0;
  int ITERATION = 0;
  double AA = 0.0;  // 1/h
  double BB = 0.0;  // K/h
  // Of the pond water at T_MEAN and of the groundwater: the two properties
  // the balance reads (the heat capacity of the pond, the inflow's M c_p).
  double POND_WATER_DENSITY = 0.0;          // kg/m3
  double POND_WATER_SPECIFIC_HEAT = 0.0;    // J/(kg K)
  double GROUNDWATER_DENSITY = 0.0;         // kg/m3
  double GROUNDWATER_SPECIFIC_HEAT = 0.0;   // J/(kg K)
  // The inputs of the call's sun and wind geometry at their last evaluation.
  CALL_GEOMETRY_SEEN SEEN;

  // The exchange paths.
  COIL_STATE COIL;
  HEAT_TERM COIL_TERM;
  HEAT_TERM CIRCUIT_TERM;
  SUN_SKY_STATE SUN;
  double SOLAR_GAIN = 0.0;  // W
  HEAT_TERM SKY_TERM;
  AIR_FILM_STATE AIR;
  HEAT_TERM CONVECTION_TERM;
  double EVAPORATION_HEAT_FLOW = 0.0;  // W, output 8
  HEAT_TERM GROUND_TERM;
  double GROUND_HEAT_FLOW = 0.0;  // W, output 9
  HEAT_TERM GROUNDWATER_TERM;

  // Mode 2 only (cold_climate.h); mode 1 neither reads nor writes it. Mode 3
  // reads the coil's working values (the coil's effectiveness-NTU is shared).
  MODE_2_STATE M2;
  // Mode 3 only.
  MODE_3_STATE M3;
};

// What the model needs from the host. The entry point implements it with the
// kernel's operations; tests implement it with fixtures.
class HostServices {
 public:
  virtual ~HostServices() = default;
  // Fills stored[0..n-1] with the values the unit stored last.
  virtual void get_storage(double* stored, int n) = 0;
  // Keeps stored[0..n-1] as the unit's storage slots 1..n. The model's
  // routines never store (the component's instance does, component/); a
  // fixture that serves the model alone may leave it as it is.
  virtual void set_storage(const double* stored, int n) {
    (void)stored;
    (void)n;
  }
  // Integrates dT/dt = aa T + bb (T in degC, t in h) over the current time
  // step from t_initial; gives the end value and the mean over the step.
  virtual void integrate(double aa, double bb, double t_initial, double& t_final, double& t_mean) = 0;
  // Humidity ratio (kg/kg) of saturated air at t_c (degC), as the host's
  // psychrometrics give it.
  virtual double saturation_humidity_ratio(double t_c) = 0;
  // The same at the total pressure pressure_atm (atm), over ice below 0 degC
  // as the host's psychrometrics give it. By default from the value at 1 atm:
  // its vapour pressure p_ws = p0 W / (0.621945 + W) (ASHRAE Fundamentals
  // 2017, ch. 1, eq. 20 solved for p_w) gives W = 0.621945 p_ws / (p - p_ws)
  // at the site; the entry point asks the host at the site's pressure.
  virtual double saturation_humidity_ratio_at(double t_c, double pressure_atm) {
    const double w1 = saturation_humidity_ratio(t_c);
    const double p_ws = w1 / (0.621945 + w1);  // atm
    return 0.621945 * p_ws / (pressure_atm - p_ws);
  }
};

}  // namespace pond
