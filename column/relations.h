// The relations the column's step is built of, each a pure function (no state,
// no host, any thread), with its source, units and range. The step (step.cpp)
// applies them in a documented order; the tests pin each one on its own.
//
//   reference_heat_capacity   water's volumetric heat capacity at 4 degC, fixed
//   wind_eddy_diffusivity     Henderson-Sellers (1985): the wind's turbulent diffusion, with stability
//   buoyancy_frequency_sq     N^2 between two layers from their densities
//   background_diffusivity    Hondzo and Stefan (1993): the wind-independent diffusion below the mixed layer
//   mixing_energy             the turbulent kinetic energy that wind and convection give the mixed layer
//   entrain_with_energy       the mixed layer deepened with that energy against the column's potential energy
//   thin_ice_wind_share       how much of the wind's stirring reaches the water through thin ice
//   convective_adjustment     mixes unstable neighbours to a stable column, energy conserving
//   snow_conductivity         Sturm et al. (1997): snow's conductivity from its density
//   add_snowfall, settle_snow the snow pack: new snow, and its settling
//   snow_turned_to_ice        Leppäranta (1983): snow ice from a flooded pack
//   snow_cover_fraction       how much of the snow's albedo a thin snow shows
//   aged_snow_albedo          Verseghy (1991): the snow's albedo falling with its age, further when it melts
//   bare_ice_albedo           clear and white ice, cold and melting: the bare ice's albedo
//   ice_transmittance         the sun through clear and white ice in two bands (visible, near infrared)
//   water_light_fractions     the sun absorbed per layer: Beer's law and the surface's share
//   ground_cells              the ground's cells, thickening downwards to its deep boundary
//   remap_layers              layers of any thickness onto equal ones, heat conserving
//   mixed_layer_depth         depth of the surface layer mixed to MIXED_LAYER_SPREAD
//   coil_weights              the share of the coil in each layer
//   profile_at                a temperature at a depth, between the layers' middles
//   basin_area_at, basin_volume_between, basin_layers
//                             a basin with sloping sides: areas, volumes, the ground under each layer
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace pond::column {

// ------------------------------------------------------------------ water

// Water's volumetric heat capacity, J/(m3 K), held at its value at 4 degC
// (WATER_DENSITY(4) WATER_SPECIFIC_HEAT(4) = 999.97 x 4204.9: mode 2's fixed
// heat capacity and density, exchange/water_ice.h REFERENCE_TEMPERATURE), so
// that the column's enthalpy is a function of its state. The real capacity
// differs from it by less than 0.6 % over 0 to 30 degC.
double reference_heat_capacity();
// The density of water at 4 degC that turns the liquid's mass into its
// thickness (kg/m3, 999.97), the same fixed value.
double reference_density();

// Von Karman's constant, the turbulent Prandtl number of the neutral layer
// and the constants of the wind's eddy diffusivity (see wind_eddy_diffusivity).
inline constexpr double VON_KARMAN = 0.4;
inline constexpr double NEUTRAL_PRANDTL = 1.0;
inline constexpr double SURFACE_FRICTION_FACTOR = 0.0012;  // w* / u2
inline constexpr double EKMAN_DECAY_FACTOR = 6.6;          // 1/m at u2 = 1 m/s, |sin lat| = 1
inline constexpr double EKMAN_WIND_EXPONENT = -1.84;
inline constexpr double STABILITY_FACTOR = 37.0;           // of Ri^2
inline constexpr double RICHARDSON_FACTOR = 40.0;
inline constexpr double RICHARDSON_DIVISOR = 20.0;

// Turbulent (eddy) diffusivity of heat driven by the wind on open water, m2/s,
// after Henderson-Sellers (1985), "New formulation of eddy diffusion
// thermocline models", Appl. Math. Modelling 9, 441, in the form of the lake
// model of Hostetler and Bartlein (1990), Water Resour. Res. 26, 2603:
//   K_e = kappa w* z exp(-k* z) / (P0 (1 + 37 Ri^2)),
//   w* = 0.0012 u2            the water's surface friction velocity, m/s,
//   k* = 6.6 sqrt(|sin lat|) u2^-1.84   the Ekman decay of the wind's reach, 1/m,
//   Ri = (-1 + sqrt(1 + 40 N^2 kappa^2 z^2 / (w*^2 exp(-2 k* z)))) / 20,
// kappa = 0.4, P0 = 1, u2 the wind 2 m above the water (m/s), z the depth (m)
// below the surface, N^2 the squared buoyancy frequency there (1/s2; taken as
// 0 where negative: an unstable column is mixed by convective_adjustment). The
// relation was fitted on lakes of some 10 to 100 m depth and a few km of
// fetch; on a pond of tens of metres it overstates the wind's reach (nothing
// here limits the fetch). 0 for u2 <= 0 or z <= 0, and where the wind's
// reach has decayed to nothing. Under an ice cover the step takes K_e = 0.
double wind_eddy_diffusivity(double depth_m, double wind_2m_m_s, double buoyancy_frequency_sq,
                             double latitude_deg);
// The same with the wind's terms evaluated once for a column's interfaces:
// WindMixing(u2, lat).at(z, N^2) == wind_eddy_diffusivity(z, u2, N^2, lat).
class WindMixing {
 public:
  WindMixing(double wind_2m_m_s, double latitude_deg);
  double at(double depth_m, double buoyancy_frequency_sq) const;
  // exp(-k* z), the wind's decay at depth z (m), for the next form.
  double decay(double depth_m) const;
  // at(z, N^2) with its decay(z) given, for a depth whose N^2 changes from
  // call to call: the same bits.
  double at(double depth_m, double buoyancy_frequency_sq, double decay) const;
  bool active() const { return w_star_ > 0.0; }  // some wind

 private:
  double w_star_ = 0.0;  // m/s, 0 without wind
  double k_star_ = 0.0;  // 1/m
};

// N^2 = (g / rho) (rho_below - rho_above) / distance, 1/s2: the squared
// buoyancy (Brunt-Vaisala) frequency between water at t_above_c over water at
// t_below_c, `distance_m` apart (their middles), densities by Kell (1975)
// (WATER_DENSITY, maximum 999.972 kg/m3 at 3.98 degC), rho their mean.
// Positive where the column is stable.
double buoyancy_frequency_sq(double t_above_c, double t_below_c, double distance_m);
// The same from the two densities (kg/m3, WATER_DENSITY of each), for a
// column whose layers' densities are taken once: the same bits.
double buoyancy_frequency_sq_of_densities(double above_kg_m3, double below_kg_m3, double distance_m);

// Background (wind-independent) eddy diffusivity of heat below the surface
// mixed layer, m2/s, the relation of Hondzo and Stefan (1993), "Lake water
// temperature simulation model", J. Hydraul. Eng. 119, 1251, fitted on the
// measured profiles of Minnesota lakes:
//   K_z = 8.17e-4 A_s^0.56 (N^2)^-0.43   cm2/s,
// A_s the lake's surface area in km2, N^2 the squared buoyancy frequency in
// 1/s2, taken as BACKGROUND_MIN_N2 at least (their lower bound, which also
// keeps K_z finite in a neutral column). The lakes of the fit are all far
// larger than a pond; at a pond's 0.001 km2 the relation gives diffusivities
// of the order of the molecular one (1.4e-7 m2/s), as for a sheltered
// hypolimnion. Returns 0 for an area <= 0.
inline constexpr double BACKGROUND_FACTOR = 8.17e-4;        // cm2/s at 1 km2 and N^2 = 1 /s2
inline constexpr double BACKGROUND_AREA_EXPONENT = 0.56;
inline constexpr double BACKGROUND_N2_EXPONENT = -0.43;
inline constexpr double BACKGROUND_MIN_N2 = 7.5e-5;         // 1/s2
double background_diffusivity(double area_m2, double buoyancy_frequency_sq);
// The same with the area's factor evaluated once for a column's interfaces:
// BackgroundMixing(A).at(N^2) == background_diffusivity(A, N^2).
class BackgroundMixing {
 public:
  explicit BackgroundMixing(double area_m2);
  double at(double buoyancy_frequency_sq) const;
  bool active() const { return factor_ > 0.0; }

 private:
  double factor_ = 0.0;       // cm2/s at N^2 = 1 /s2, 0 without an area
  double at_least_n2_ = 0.0;  // m2/s at BACKGROUND_MIN_N2
};

// The integral (energy) model of the surface mixed layer, in the form of the
// mixed-layer scheme of the 1-D reservoir model DYRESM (Imberger and
// Patterson 1981, "A dynamic reservoir simulation model - DYRESM: 5", in
// Transport Models for Inland and Coastal Waters, Academic Press, 310;
// Spigel, Imberger and Rayner 1986, "Modeling the diurnal mixed layer",
// Limnol. Oceanogr. 31, 533; coefficients of Yeates and Imberger 2003, Int.
// J. River Basin Manag. 1, 297): over a step the surface gives the mixed layer
// the turbulent kinetic energy, J per m2 of surface,
//   E = rho_0 (C_K / 2) (w_c^3 + C_N^3 u*^3) dt,
// from the wind's stirring, u* = SURFACE_FRICTION_FACTOR u2 the water's
// friction velocity (m/s, the same as the wind's eddy diffusivity's), and from
// convection, w_c^3 = B h the cube of the convective velocity scale, B =
// g alpha q / (rho_0 c) the buoyancy flux of the surface's net heat loss q
// (W/m2, > 0 cooling; no convection when the loss makes the surface lighter,
// alpha < 0 below 4 degC) and h the mixed layer's depth (m); rho_0 = 999.97
// kg/m3, c = reference_heat_capacity() / rho_0. The layer deepens while E
// pays for the potential energy that mixing the next layer into it costs
// (entrain_with_energy). The scheme was developed for lakes and reservoirs far
// larger than a pond; at the winds of a small pond it is convection that
// carries it (100 W/m2 lost at 20 degC over 1 m gives 0.011 J/m2 an hour, a
// 5 m/s wind 0.11).
inline constexpr double CONVECTIVE_EFFICIENCY = 0.125;  // C_K
inline constexpr double STIRRING_EFFICIENCY = 1.33;     // C_N
// alpha of water at t_c (1/K), -(1 / rho) d rho / dT from Kell's density by a
// central difference of 0.01 K: negative below 3.98 degC.
double water_expansion(double t_c);
double mixing_energy(double wind_2m_m_s, double surface_loss_w_m2, double surface_c, double mixed_depth_m,
                     double seconds);

// Deepens the surface mixed layer of a column with `energy_j_m2` (J per m2 of
// surface): layers top to bottom, t_c their temperatures, thickness_m their
// volumes per m2 of surface (m), middle_m the depths of their middles (m).
// The top layer is the mixed layer at first; the next layer joins it when the
// energy left pays for the rise of the column's potential energy,
//   dPE = g sum_i (rho_i' - rho_i) (D - z_i) thickness_i   (J/m2),
// of mixing the two to their heat-weighted mean (Kell's density, D the depth
// of the deepest middle, z_i a layer's middle); a layer the energy left pays
// only a share of is entrained in that share (its heat mixed by that share,
// heat conserved). Energy left when no layer is left, or a column that is
// already mixed, is lost (dissipated). Conserves sum(thickness T) to rounding
// and leaves the column untouched for energy <= 0. Returns the depth of the
// mixed layer reached (m, down to the bottom of the last layer taken whole).
double entrain_with_energy(std::vector<double>& t_c, const std::vector<double>& thickness_m,
                           const std::vector<double>& middle_m, double energy_j_m2);

// The share of the wind's stirring that reaches the water under ice h_ice
// thick (m): 1 on open water, falling linearly to 0 at THIN_ICE. Young ice a
// few centimetres thick is broken, rafted and stirred by the wind before a
// lasting cover forms (Leppäranta 2015, Freezing of Lakes and the Evolution
// of their Ice Cover, Springer: thin ice is mobile, and a stable cover forms
// on small lakes at a few cm). The threshold within that and the linear taper
// are ours, so that the mixing does not jump as the ice grows.
inline constexpr double THIN_ICE = 0.03;  // m
double thin_ice_wind_share(double ice_m);

// Convective mixing (the adjustment of the 1-D lake models): where a layer is
// denser than the one under it (Kell's density, so that water below 4 degC is
// lighter the colder it is), the two mix to their thickness-weighted mean
// temperature, and the mixed group mixes on with its neighbours until the
// density does not decrease anywhere downwards. Layers of equal thickness, top
// to bottom; conserves sum(T) up to rounding, and leaves a stable column
// untouched (to the bit). Returns the number of groups that were mixed.
int convective_adjustment(std::vector<double>& t_c);
// The same for layers of the given thicknesses (or volumes, > 0): groups mix
// to their thickness-weighted mean, conserving sum(thickness T).
int convective_adjustment(std::vector<double>& t_c, const std::vector<double>& thickness_m);
// A group of neighbouring layers that the mixing has joined: its first layer,
// its number of layers, its sum(thickness T) and sum(thickness) (of equal
// layers: sum(T) and the number of layers).
struct MixedGroup {
  std::size_t first = 0;
  std::size_t count = 0;
  double heat = 0.0;
  double mass = 0.0;
  double mean() const { return heat / mass; }
};
// The two above with the caller's array for the groups (its memory reused).
int convective_adjustment(std::vector<double>& t_c, std::vector<MixedGroup>& groups);
int convective_adjustment(std::vector<double>& t_c, const std::vector<double>& thickness_m,
                          std::vector<MixedGroup>& groups);

// The depth from the top down to which the layers stay within
// MIXED_LAYER_SPREAD of the top layer's temperature, m: the bottom of the last
// such layer of a contiguous run from the top (the whole column when all are).
inline constexpr double MIXED_LAYER_SPREAD = 0.2;  // K
double mixed_layer_depth(const std::vector<double>& t_c, double layer_thickness_m);

// ------------------------------------------------------------------ snow

// Effective thermal conductivity of snow on the ground, W/(m K), from its
// density rho (kg/m3), by the fits of Sturm, Holmgren, Koenig and Morris
// (1997), "The thermal conductivity of seasonal snow", J. Glaciol. 43, 26
// (their quadratic fit, and its linear form for light snow), rho in g/cm3:
//   rho < 0.156:          k = 0.023 + 0.234 rho
//   0.156 <= rho <= 0.6:  k = 0.138 - 1.01 rho + 3.233 rho^2
// (the two join within 2 %: 0.0595 and 0.0593 at 0.156). 488 measurements
// from 0.1 to 0.6 g/cm3; used up to 1 g/cm3 as written (denser snow is ice).
double snow_conductivity(double density_kg_m3);

// Density of new snow, kg/m3: the ten-to-one ratio of snow depth to its
// water that weather services take for fresh snow (observed from some 50 to
// 150 kg/m3, more in wind and warmth).
inline constexpr double FRESH_SNOW_DENSITY = 100.0;
// Settling: the pack's density relaxes towards MAXIMUM_SNOW_DENSITY with the
// time constant SNOW_SETTLING_TIME, after the exponential form of the snow of
// the Canadian Land Surface Scheme (Verseghy 1991, "CLASS - a Canadian land
// surface scheme for GCMs. I. Soil model", Int. J. Climatol. 11, 111). The
// numbers are ours within what that form is used with: one maximum for all
// snow on a pond, that of cold snow (wet snow settles denser, to some 450).
inline constexpr double MAXIMUM_SNOW_DENSITY = 300.0;  // kg/m3
inline constexpr double SNOW_SETTLING_TIME = 360000.0;  // s (100 h, a rate of 0.01 per hour)

// The snow pack after new snow of `new_water_m` (m of water equivalent) at
// FRESH_SNOW_DENSITY joins `water_m` of snow at `density_kg_m3`: the same
// mass over the sum of the two depths. Returns the new density (0 for no snow).
double add_snowfall(double water_m, double density_kg_m3, double new_water_m);
// The density after `seconds` of settling from density_kg_m3:
//   rho_max - (rho_max - rho) exp(-seconds / SNOW_SETTLING_TIME);
// a pack already at or above rho_max keeps its density.
double settle_snow(double density_kg_m3, double seconds);

// Snow ice: snow heavier than its ice can carry, snow_kg > (rho_w - rho_i)
// h_i, presses the ice top below the water line; water floods the snow below
// that line through cracks and freezes there into snow ice (white ice). The
// snow that becomes ice, kg/m2, is what leaves the pack just at the water
// line after it has turned to ice,
//   rho_i (snow_kg - (rho_w - rho_i) h_i) / rho_w   (0 when the snow floats),
// the form of Leppäranta (1983), "A growth model for black ice, snow ice and
// snow thickness in subarctic basins", Nordic Hydrology 14, 59, without the
// water of the pores. snow_kg and ice_kg in kg/m2, water_density in kg/m3;
// the ice at ICE_DENSITY.
double snow_turned_to_ice(double snow_kg, double ice_kg, double water_density);

// The share of the snow's albedo that snow `depth_m` deep shows over ice,
// 1 - exp(-depth / SNOW_OPTICAL_DEPTH): a thin snow lets the ice's albedo
// through, a few centimetres of snow are optically thick for the sun (as on
// sea ice: Perovich 1996, The optical properties of sea ice, CRREL Monograph
// 96-1); the form and its scale are ours (95 % of the snow's albedo at 3 cm).
inline constexpr double SNOW_OPTICAL_DEPTH = 0.01;  // m
double snow_cover_fraction(double depth_m);

// The snow's albedo as the pack ages, after the snow of the Canadian Land
// Surface Scheme (Verseghy 1991, Int. J. Climatol. 11, 111): from its fresh
// value it decays with the e-folding time of 100 h towards 0.70 for cold
// snow and towards 0.50 for melting snow. Here the pack's age is read from
// its density, which settles with the same time constant from
// FRESH_SNOW_DENSITY towards MAXIMUM_SNOW_DENSITY (settle_snow), so that
// fresh snow falling on an old pack lowers its density and brightens it
// again, as new snow does:
//   a = (rho_max - rho) / (rho_max - rho_fresh)   (1 fresh, 0 old; in [0, 1]),
//   albedo = albedo_old + (albedo_fresh - albedo_old) a,
// albedo_old the smaller of AGED_SNOW_ALBEDO (MELTING_SNOW_ALBEDO when
// `melting`) and albedo_fresh. Density in kg/m3; for densities 50 to 1000.
inline constexpr double AGED_SNOW_ALBEDO = 0.70;
inline constexpr double MELTING_SNOW_ALBEDO = 0.50;
double aged_snow_albedo(double fresh_albedo, double density_kg_m3, bool melting);

// ------------------------------------------------------------------ ice optics

// An ice cover is clear (congelation) ice grown at its bottom from the water,
// under white ice (snow ice, frozen from flooded snow: snow_turned_to_ice) at
// its top. White ice is full of bubbles and grain boundaries that scatter the
// light: it reflects more of the sun and lets less of it through than clear
// ice. A melting surface is wet, its bubbles open and drain, and it reflects
// far less than cold ice.
//
// Albedos of the bare ice (0 to 1), for the sun over the whole solar
// spectrum:
// - cold clear ice: the unit's ice albedo (parameter 24);
// - cold white ice: WHITE_ICE_ALBEDO, within the 0.5 to 0.7 of bare white
//   ice measured on sea ice (Grenfell and Maykut 1977, "The optical
//   properties of ice and snow in the Arctic Basin", J. Glaciol. 18, 445;
//   Perovich 1996, The optical properties of sea ice, CRREL Monograph 96-1),
//   and the visible albedo of a frozen lake's cold ice in the lake model of
//   Subin, Riley and Mironov (2012, J. Adv. Model. Earth Syst. 4, M02001:
//   0.60 in the visible, 0.40 in the near infrared);
// - melting clear ice: MELTING_CLEAR_ICE_ALBEDO, the 0.10 that the same lake
//   model relaxes the ice's albedo to as its surface reaches the melting
//   point, the albedo of clear lake ice measured on the Great Lakes (Bolsenga
//   1969, "Total albedo of Great Lakes ice", Water Resour. Res. 5, 1132);
// - melting white ice: MELTING_WHITE_ICE_ALBEDO, between melting snow
//   (MELTING_SNOW_ALBEDO) and melting clear ice, as melting white ice lies
//   between melting snow and melting blue ice on sea ice (Perovich 1996);
//   the value between them is ours.
// White ice thinner than a few centimetres shows the clear ice under it: its
// share of the albedo is 1 - exp(-h_white / WHITE_ICE_OPTICAL_DEPTH), as a
// thin snow's (snow_cover_fraction); the scale is ours (95 % at 6 cm).
inline constexpr double WHITE_ICE_ALBEDO = 0.60;
inline constexpr double MELTING_CLEAR_ICE_ALBEDO = 0.10;
inline constexpr double MELTING_WHITE_ICE_ALBEDO = 0.40;
inline constexpr double WHITE_ICE_OPTICAL_DEPTH = 0.02;  // m
// The albedo of bare ice whose top is `white_ice_m` (m, >= 0) of white ice
// over clear ice of `clear_albedo` (0 to 1, cold), cold or `melting` (the
// surface at 0 degC with net melting). A melting surface never reflects more
// than the cold one: each melting albedo is at most its cold value.
double bare_ice_albedo(double clear_albedo, double white_ice_m, bool melting);

// The sun through the ice in two bands, after Patterson and Hamblin (1988),
// "Thermal simulation of a lake with winter ice cover", Limnol. Oceanogr. 33,
// 323: a visible band of VISIBLE_SHARE of the light entering the ice and a
// near-infrared band of the rest, each by Beer's law,
//   tau = f exp(-(k_clear h_clear + k_white h_white) p)
//         + (1 - f) exp(-K_IR (h_clear + h_white) p),
// h in m, k in 1/m, p the path's length over the thickness (1 / cos of the
// refracted angle, >= 1). The visible band's extinction of clear ice is the
// unit's ice extinction coefficient (parameter 25; Patterson and Hamblin's
// 1.5 1/m); white ice's is WHITE_ICE_EXTINCTION, within the 2 to 6 1/m of
// snow ice measured on Finnish and Estonian lakes (Leppäranta, Reinart, Erm,
// Arst, Hussainov and Sipelgas 2003, "Investigation of ice and water
// properties and under-ice light fields in fresh and brackish water bodies",
// Nordic Hydrology 34, 245; Leppäranta 2015, Freezing of Lakes and the
// Evolution of their Ice Cover, Springer), against 0.5 to 1.5 1/m of clear
// ice there; the near infrared is absorbed within decimetres of either
// (INFRARED_ICE_EXTINCTION, Patterson and Hamblin's 20 1/m). Shares 0 to 1.
inline constexpr double VISIBLE_SHARE = 0.7;
inline constexpr double WHITE_ICE_EXTINCTION = 4.0;      // 1/m, visible
inline constexpr double INFRARED_ICE_EXTINCTION = 20.0;  // 1/m, clear and white ice
double ice_transmittance(double clear_m, double white_m, double clear_extinction_per_m, double path);

// ------------------------------------------------------------------ light

// The share of the sun entering open water absorbed within the top layer
// whatever its thickness: the near infrared, which water absorbs within
// centimetres (beta = 0.4, the surface absorption of the lake model of
// Hostetler and Bartlein 1990; Subin et al. 2012, J. Adv. Model. Earth Syst.
// 4, M02001). The rest, and all the light that passes an ice cover (the ice
// has taken its infrared), follows Beer's law.
inline constexpr double SURFACE_ABSORPTION = 0.4;

// Fractions of the light entering the top of the water absorbed in each of
// `count` layers of `thickness_m`: `surface_share` in the top layer, the rest
// by Beer's law exp(-eta z) with eta = extinction_per_m (1/m, along the path:
// the caller divides by the cosine of the refracted angle); what reaches the
// bottom heats the bottom layer (the sediment gives it to the water at once).
// They sum to 1 to rounding.
std::vector<double> water_light_fractions(int count, double thickness_m, double extinction_per_m,
                                          double surface_share);
// The same into `f` (its memory reused).
void water_light_fractions(int count, double thickness_m, double extinction_per_m, double surface_share,
                           std::vector<double>& f);
// The same in a basin whose horizontal section shrinks with depth: `section`
// the section at each layer's top (over the surface area, falling from
// section[0]). The light crossing the top of layer i over its section either
// crosses the next one's section or falls on the side between them, whose
// sediment gives it to layer i:
//   f_i = (1 - share) (section_i tau_i - section_(i+1) tau_(i+1)) / section_0,
// tau_i = exp(-eta i thickness); the top layer also takes `surface_share`,
// the bottom layer what reaches the bottom. With every section 1 these are
// the fractions above. They sum to 1 to rounding.
std::vector<double> water_light_fractions(int count, double thickness_m, double extinction_per_m,
                                          double surface_share, const std::vector<double>& section);
// The same into `f` (its memory reused).
void water_light_fractions(int count, double thickness_m, double extinction_per_m, double surface_share,
                           const std::vector<double>& section, std::vector<double>& f);

// ------------------------------------------------------------------ ground

// The thickness of the top ground cell, m: resolves the day's temperature
// wave in the sediment (its depth of penetration sqrt(alpha P / pi) is some
// 0.15 m for alpha = 7e-7 m2/s).
inline constexpr double FIRST_GROUND_CELL = 0.05;

// Thicknesses (m) of `count` ground cells from the pond bottom down to
// depth_m: a geometric series from FIRST_GROUND_CELL whose ratio makes them
// sum to depth_m, or equal cells where those are no thicker than
// FIRST_GROUND_CELL.
std::vector<double> ground_cells(double depth_m, int count);
// The same into `d` (its memory reused).
void ground_cells(double depth_m, int count, std::vector<double>& d);
// sum(thickness_j T_j) over the cells, m K (ground_enthalpy over area and capacity).
double ground_heat(const std::vector<double>& cells_m, const std::vector<double>& t_c);

// ------------------------------------------------------------------ layers

// Layers of any thicknesses (top to bottom, >= 0) onto `count` equal layers
// over the same total: each new layer takes the thickness-weighted mean of the
// old ones it overlaps, so that sum(thickness T) is kept to rounding.
std::vector<double> remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c,
                                 int count);
// The same into `out` (its memory reused; not one of the inputs).
void remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c, int count,
                  std::vector<double>& out);
// The same onto layers of the given thicknesses (`target_m`, top to bottom,
// summing to the old total but for rounding; the last takes what is left).
std::vector<double> remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c,
                                 const std::vector<double>& target_m);
// The same into `out` (its memory reused; not one of the inputs).
void remap_layers(const std::vector<double>& thickness_m, const std::vector<double>& t_c,
                  const std::vector<double>& target_m, std::vector<double>& out);

// The share of the coil in each of `count` equal layers over `liquid_m` of
// water (top to bottom): the coil stands for a band centred `height_m` above
// the bottom, `extent_m` thick but at least one layer thick (so that the
// share moves smoothly as the coil or the layers move), shifted to lie within
// the water. The shares sum to 1.
std::vector<double> coil_weights(int count, double liquid_m, double height_m, double extent_m);
// The same into `w` (its memory reused).
void coil_weights(int count, double liquid_m, double height_m, double extent_m, std::vector<double>& w);

// The temperature at `depth_m` below the top of a column of equal layers:
// linear between the middles of the layers, the top or bottom layer's value
// above the first middle and below the last.
double profile_at(const std::vector<double>& t_c, double layer_thickness_m, double depth_m);

// ------------------------------------------------------------------ basin

// A basin with sloping sides: a rectangle of area_m2 and perimeter_m at the
// surface (so sides L, W with L + W = P / 2, L W = A), its sides sloping
// inwards by `slope` m across per m down (0: vertical walls, a box) to the
// bottom at depth D. The horizontal section z below the surface is
// (L - 2 s z)(W - 2 s z):
//   A(z) = A - P s z + 4 s^2 z^2,          m2,
//   V(z1, z2) = A (z2 - z1) - P s (z2^2 - z1^2) / 2 + 4 s^2 (z2^3 - z1^3) / 3,   m3,
// valid while the shorter side stays positive, 2 s z < W (basin_is_valid).
double basin_area_at(double area_m2, double perimeter_m, double slope, double depth_m);
double basin_volume_between(double area_m2, double perimeter_m, double slope, double top_m, double bottom_m);
// Whether the bottom of a basin `depth_m` deep keeps sides of positive length
// (inline: the interface table's rules, header-only, use it too).
inline bool basin_is_valid(double area_m2, double perimeter_m, double slope, double depth_m) {
  const double half = perimeter_m / 4.0;      // (L + W) / 2
  const double disc = half * half - area_m2;  // ((L - W) / 2)^2
  if (!(disc >= 0.0)) return false;
  const double shorter = half - std::sqrt(disc);
  return slope >= 0.0 && 2.0 * slope * depth_m < shorter;
}
// The depth below the surface (m) at and below which a basin of `depth_m`
// holds `volume_m3` (0 to its volume): the level of a liquid of that volume
// resting on the bottom, by Newton's method on V(z, D) = volume (monotone).
double basin_level_for_volume(double area_m2, double perimeter_m, double slope, double depth_m,
                              double volume_m3);

// The layers of equal thickness between depths top_m and bottom_m of a
// basin: each one's volume, the area of its top and bottom sections, and the
// ground under its ring (the horizontal area of the sloping side it covers,
// A(top) - A(bottom), for all but the bottom layer, which covers the whole
// bottom section as well), m3 and m2. The volumes sum to V(top, bottom) and
// the ground areas to A(top) to rounding.
struct BasinLayers {
  std::vector<double> volume_m3;
  std::vector<double> top_area_m2;    // the section at each layer's top
  std::vector<double> ground_area_m2;  // the ground under each layer
};
BasinLayers basin_layers(double area_m2, double perimeter_m, double slope, double top_m, double bottom_m,
                         int count);

// A basin of any shape that narrows with depth, as sections of steady slope:
// between the depths of two points of a table of horizontal area against
// depth, each side of the surface's rectangle moves inwards at a steady rate,
// so that within a section the area follows basin_area_at of the rectangle at
// the section's top (its area, its perimeter P - 8 e, e how far the sides
// have moved in there) with the section's own slope. A basin of one slope is
// one section from the surface (basin_area_at and the rest to the bit); a
// table of that slope's areas gives its sections the same slope (to
// rounding); the area at each point of a table is the table's.
struct BasinSection {
  double top_m = 0.0;        // depth of the section's top below the surface
  double area_m2 = 0.0;      // the horizontal area there
  double perimeter_m = 0.0;  // the perimeter there
  double slope = 0.0;        // m across per m down, >= 0
};
// How far (m) each side of a rectangle of area_m2 and perimeter_m must move
// inwards to leave `section_m2` (0 < section_m2 <= area_m2):
//   e = (P - sqrt(P^2 - 16 (A - a))) / 8,   0 at a = A, half the shorter side at a = 0.
double basin_inset_for_area(double area_m2, double perimeter_m, double section_m2);
// The sections of a table of (depth m, area m2) points: the first at depth 0
// with the surface's area_m2, depths increasing, areas positive and not
// increasing (check_config checks a column's table); the last section ends at
// the last point's depth.
std::vector<BasinSection> basin_sections(double area_m2, double perimeter_m,
                                         std::span<const std::array<double, 2>> table);
// The horizontal area at depth_m (within the last section below its top), m2.
double basin_area_at(std::span<const BasinSection> basin, double depth_m);
// The volume between two depths (top_m <= bottom_m), m3.
double basin_volume_between(std::span<const BasinSection> basin, double top_m, double bottom_m);
// basin_level_for_volume and basin_layers over sections.
double basin_level_for_volume(std::span<const BasinSection> basin, double depth_m, double volume_m3);
BasinLayers basin_layers(std::span<const BasinSection> basin, double top_m, double bottom_m, int count);

}  // namespace pond::column
