// Test helpers for mode 3 in the component: the bundled example's pond as a
// mode-3 (and a mode-2) unit, the bundled weather files as the unit's inputs,
// a heat pump's loop on the coil, and runs of a PondInstance on its own
// services that keep every step's outputs.
#pragma once

#include <cstddef>
#include <vector>

#include "column/column.h"
#include "component/pond_instance.h"
#include "weather/epw.h"

namespace m3test {

// Outputs and inputs by their TRNSYS number (1-based), as the tables give them.
inline constexpr std::size_t out(int number) { return static_cast<std::size_t>(number - 1); }
inline constexpr std::size_t in(int number) { return static_cast<std::size_t>(number - 1); }

// The bundled example's pond (30 m x 20 m x 2.5 m, 4 circuits of 150 m of
// 32 mm PE pipe, the heat-carrier liquid at concentration 30, Chicago's site
// 201 m up) as the 32 parameters of a mode-3 unit with the interface table's
// defaults of 26 to 32 (coil 0.3 m above the bottom, 2.2e6 J/(m3 K), 20
// layers, snow albedo 0.8 and extinction 20 1/m, latitude 41.98, vertical walls).
std::vector<double> bundled_pond_mode3();
// The same pond as the 25 parameters of a mode-2 unit.
std::vector<double> bundled_pond_mode2();

// The bundled weather files, read once for the process.
const pond::weather::EpwWeather& chicago();
const pond::weather::EpwWeather& minneapolis();

// A snowfall for files that carry none (the bundled TMY3 files have neither
// precipitation nor snow): 0.5 mm/h of water in every hour of the file with
// the air at or below 0 degC, a relative humidity of 85 % or more and an
// opaque sky cover of 9 tenths or more. Chicago's file has 210 such hours,
// 105 mm of water in the year, near the some 90 mm that its annual snowfall
// of about 0.9 m makes at ten to one.
double snowfall_mm_h(const pond::weather::EpwWeather& weather, int hour_index);

// The heat pump's side of the loop: a constant flow while it heats (the
// hour's air below heating_below_c) with the liquid entering the coil
// inlet_below_k under the pond's temperature of the step before (output 1);
// no flow otherwise.
struct Loop {
  double flow_kg_h = 1800.0;
  double inlet_below_k = 3.0;
  double heating_below_c = 15.0;
  bool snow = true;  // input 10 from snowfall_mm_h, else 0
};

// The unit's ten inputs for the step that ends at t_end_h and lasts step_h:
// inputs 1 to 7 from the weather file (held: those of the hourly step of the
// hour the step lies in, else the weather library's own values for the step),
// 8 and 9 from the loop, 10 the hour's snowfall.
std::vector<double> inputs(const pond::weather::EpwWeather& weather, double t_end_h, double step_h, bool held,
                           double pond_c, const Loop& loop);

// A run: the outputs of the start-time call and of each step, and the
// column's values (the latest storage slots, value k at 2k + 1) after each.
struct Run {
  double start_h = 0.0;
  double step_h = 1.0;
  std::vector<double> start_outputs;
  std::vector<std::vector<double>> outputs;  // one per step
  std::vector<std::vector<double>> values;   // one per step, when asked for
  std::vector<std::vector<double>> inputs;   // the ten inputs of each step
  pond::column::ColumnConfig column;         // the unit's column (mode 3)
};

struct RunSetup {
  std::vector<double> parameters = bundled_pond_mode3();
  const pond::weather::EpwWeather* weather = nullptr;  // chicago() when null
  double start_h = 0.0;
  double hours = 8760.0;
  int steps_per_hour = 1;
  bool held = true;  // the hour's inputs held over the steps within it
  // The file's wind (input 4) times this: a pond sheltered by trees or
  // buildings around it sees a share of the wind of an open station.
  double wind_factor = 1.0;
  Loop loop{};
  bool keep_values = false;
  // The inputs of each step as another run took them (its Run::inputs), in
  // place of the weather and the loop: two units on the same inputs.
  const std::vector<std::vector<double>>* given_inputs = nullptr;
};

// A PondInstance on its own services through the host's call order: the
// start-time call at start_h, then each step's one normal call (the loop's
// inlet follows the pond of the step before, so it needs no iteration) and
// its post-convergence call.
Run run(const RunSetup& setup);

// The column's values (component/modes/layered_pond.h) from a unit's latest slots.
std::vector<double> latest_values(const pond::component::PondInstance& unit);

}  // namespace m3test
