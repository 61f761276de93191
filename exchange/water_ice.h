// The water under an ice cover and the bottom of the ice: the heat that
// crosses between them, as a function of plain values (the water's
// temperature, the liquid left under the ice). Modes 2 and 3 alike.
#pragma once

namespace pond::exchange {

// The water temperature at which the fixed heat capacity of the liquid is
// taken, degC: 4 degC, the density maximum, at which the water under an ice
// cover settles. Over 0 to 30 degC the real specific heat differs from it by
// less than 0.6 %, and a fixed value makes the enthalpy a function of state,
// so that every joule exchanged is accounted for.
inline constexpr double REFERENCE_TEMPERATURE = 4.0;

// The water under an ice cover gives its heat to the bottom of the ice (at
// 0 degC) through WATER_ICE_COEFFICIENT; WATER_ICE_LAYER is the thickness of
// the stably stratified layer beneath the ice while the water is at or below
// 4 degC.
inline constexpr double WATER_ICE_LAYER = 0.28;  // m

// Heat-transfer coefficient between the water at t_water (degC) and the
// bottom of the ice, W/(m2 K) of ice, on the difference t_water - 0 degC.
//  - Water at or below 4 degC (the density maximum) is stably stratified
//    under the ice, 0 degC at the ice and denser below: the heat crosses the
//    layer by conduction, water's conductivity at 0 degC over WATER_ICE_LAYER
//    (0.28 m: 2.0 W/(m2 K)), or over the water left under the ice where that
//    is thinner (at least 1 micrometre). Lakes show 1 to 10 W/m2 from water to
//    ice through winter (Kirillin et al. 2012, "Physics of seasonally
//    ice-covered lakes: a review", Aquat. Sci. 74, 659).
//  - Water above 4 degC is not: what the ice cools towards 4 degC becomes
//    denser and sinks, and the layer overturns. Then turbulent free
//    convection below a cooled plate facing down, Nu = 0.15 Ra^(1/3)
//    (Lloyd and Moran 1974; Incropera and DeWitt, 6th ed., eq. 9.31, the
//    plate's length cancelling), with the buoyancy from the density excess of
//    4 degC water over the bulk in place of beta dT (the density-difference
//    form used for water near its maximum, Gebhart et al. 1988, Buoyancy-
//    Induced Flows and Transport, ch. 9), water properties at t_water: some
//    65 W/(m2 K) at 5 degC, 100 at 6 degC, so the sun that passes the ice
//    warms the water little beyond 4 degC and melts the ice from below.
// The larger of the two applies.
double WATER_ICE_COEFFICIENT(double t_water, double water_left_m);

}  // namespace pond::exchange
