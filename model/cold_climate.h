// The cold-climate model (mode 2, parameter 1 = 2): the pond with an ice
// cover, an energy-conserving phase change and exchange paths kept within
// physical bounds. Mode 1 (time_step.cpp and its paths) is untouched by it;
// the two modes share the pure property routines only.
//
//   SOLVE_TIME_STEP_MODE_2    cold_climate_step.cpp   a step in parts: open water, ice, frozen solid
//   POND_ENTHALPY_OF          cold_climate_step.cpp   the pond's enthalpy (output 18)
//   WATER_PATH                cold_climate_step.cpp   exact integration of the water, held at 0 degC
//   COIL_TERMS_NTU            cold_climate_paths.cpp  coil: effectiveness-NTU in a well-mixed bath (modes 2, 3)
//   FRESNEL_TRANSMITTANCE     cold_climate_paths.cpp  the sun through the air-water surface
//   ICE_SOLAR_SPLIT           cold_climate_paths.cpp  the sun absorbed in the ice / passed to the water
//   SURFACE_EXCHANGE          cold_climate_paths.cpp  sky, convection, evaporation or sublimation
//   WIND_FETCH                cold_climate_paths.cpp  mean run of the wind over the rectangle
//   SURFACE_WIND_SPEED        cold_climate_paths.cpp  log-profile reduction of the measured wind
//   GROUND_TERMS_MODE_2       cold_climate_paths.cpp  ground and groundwater, warm to cold
//
// State. The pond is one fully mixed body of liquid water at T (never below
// 0 degC) under an ice cover of thickness h (m of ice, 0 when open). Its
// enthalpy, relative to the pond full of liquid water at 0 degC, is
//   H = c m_w T - L_f m_i,   m_i = rho_i A h,   m_w = M - m_i,
// with M the water of the full pond, c a fixed specific heat (see
// REFERENCE_TEMPERATURE) and L_f the heat of fusion: ice counts at 0 degC with
// minus its latent heat. The ice itself holds no sensible heat: its
// temperature profile is linear between its top and 0 degC at its bottom and
// follows the surface at once (the quasi-steady ice of Stefan's problem; the
// sensible heat of 0.5 m of ice 5 K below freezing is 1.5 % of its latent heat).
//
// Between steps the state lives in the unit's storage: slots 1 and 2 the
// water temperature (converged, latest), slots 3 and 4 the ice thickness.
#pragma once

#include "exchange/surface.h"
#include "exchange/sun.h"
#include "exchange/water_ice.h"
#include "model/pond_state.h"
#include "properties/ice_properties.h"

namespace pond {

// The exchange relations of the surface, the sun and the water under the ice
// (exchange/), which modes 2 and 3 share.
using exchange::FRESNEL_TRANSMITTANCE;
using exchange::REFERENCE_TEMPERATURE;
using exchange::SURFACE_TERMS;
using exchange::SURFACE_WIND_HEIGHT;
using exchange::SURFACE_WIND_SPEED;
using exchange::WATER_ICE_COEFFICIENT;
using exchange::WATER_ICE_LAYER;
using exchange::WATER_REFRACTIVE_INDEX;
using exchange::WATER_ROUGHNESS_LENGTH;
using exchange::WIND_FETCH;

// The means over one part of a step (W, degC) and its end state.
struct STEP_PART {
  double SECONDS = 0.0;
  double WATER_MEAN = 0.0;        // degC
  double SURFACE_MEAN = 0.0;      // degC
  double COIL = 0.0;              // W into the pond
  double SOLAR = 0.0;
  double SKY = 0.0;
  double CONVECTION = 0.0;
  double EVAPORATION = 0.0;
  double GROUND = 0.0;
  double GROUNDWATER = 0.0;
  double FREEZING = 0.0;          // W released by ice forming (negative melting)
  double WATER_END = 0.0;         // degC
  double ICE_END = 0.0;           // m
};

// One normal call of mode 2 on the inputs in s.IN: reads storage slots 1 and
// 3, solves the step, leaves outputs 11 to 18 in s.M2.BALANCE (1 to 10 as
// mode 1 keeps them) and the end state in s.M2.WATER_FINAL and s.M2.ICE_FINAL
// for storage slots 2 and 4.
void SOLVE_TIME_STEP_MODE_2(POND_STATE& s, HostServices& host, double step_hours);

// The start-time state of mode 2: the initial pond (open water at parameter
// 2) at rest, with its enthalpy, as outputs 11 to 18 show it before a step.
void START_MODE_2(POND_STATE& s);

// The open pond at rest at t0 (degC, no ice, no heat flows) with this
// enthalpy (J).
void MODE_2_AT_REST(POND_STATE& s, double t0, double enthalpy);

// The derived values of modes 2 and 3 that depend on the parameters only
// (the geometry, the water's fixed heat capacity and mass, the site's air
// pressure).
void COLD_CLIMATE_INVARIANTS(POND_STATE& s);

// H (J) of the pond with water at t_c under ice h_m thick (see above).
double POND_ENTHALPY_OF(const POND_STATE& s, double t_c, double h_m);

// The water of the pond over `seconds`, heat capacity `capacity` J/K, with
// the heat flow into it a T + b (W, T in degC) and held at 0 degC once it
// reaches it (what it then loses freezes): the exact exponential solution.
struct WATER_PATH_RESULT {
  double END = 0.0;             // degC
  double INTEGRAL = 0.0;        // of T over the interval, K s
  double ZERO_TIME = 0.0;       // s at which 0 degC was reached; `seconds` if not
};
WATER_PATH_RESULT WATER_PATH(double a, double b, double capacity, double t0, double seconds);

// Paths of mode 2 (cold_climate_paths.cpp).
void COIL_TERMS_NTU(POND_STATE& s, double t_pond);
void ICE_SOLAR_SPLIT(const POND_STATE& s, double ice_m, double& absorbed_in_ice_w, double& to_water_w);
// The surface's exchange (exchange::SURFACE_EXCHANGE) for the whole pond at
// t_surface, with the saturation humidity from the host's psychrometrics.
SURFACE_TERMS SURFACE_EXCHANGE(POND_STATE& s, HostServices& host, double t_surface, bool ice);
void GROUND_TERMS_MODE_2(POND_STATE& s);

}  // namespace pond
