// Mode 2 (the ice cover) through the component over whole years of the
// weather files of the examples folder, at hourly and six-minute steps, with
// the ice-cover example's pond, coil, antifreeze and building load
// (examples/pondsim/ice_cover_mode2.toml):
//   - the energy balance closes: the change of the pond's enthalpy (output 18,
//     latent heat of the ice included) equals the sum of every exchange
//     (outputs 4, 8, 9, 14, 15, 16, 17) over each step, and over the year, to
//     1e-6 of the heat that passed through the pond;
//   - the water never falls below 0 degC, and the coil outlet lies between
//     the inlet and the pond temperature;
//   - the pond freezes over in winter and is open water again in summer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <cstring>
#include <ostream>

#include <fmt/format.h>

#include "properties/fluid_properties.h"
#include "simulator/csv_table.h"
#include "simulator/example.h"
#include "simulator/simulation.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

#if defined(POND_TYPE417_PATH) && POND_WEATHER_AVAILABLE

constexpr const char* CHICAGO = "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw";
constexpr const char* MINNEAPOLIS = "USA_MN_Minneapolis-St.Paul.Intl.AP.726580_TMY3.epw";

// The component, with the outputs of its start-time call kept: output 18
// there is the enthalpy the first step starts from.
class StartRecorder final : public UnitSession {
 public:
  explicit StartRecorder(std::unique_ptr<UnitSession> unit) : unit_(std::move(unit)) {}
  const UnitOutputs& start(const UnitInputs& inputs) override {
    start_outputs = unit_->start(inputs);
    return start_outputs;
  }
  const UnitOutputs& call(long step, int iteration, const UnitInputs& inputs) override {
    return unit_->call(step, iteration, inputs);
  }
  void post_convergence(long step) override { unit_->post_convergence(step); }
  void finish() override { unit_->finish(); }

  UnitOutputs start_outputs{};

 private:
  std::unique_ptr<UnitSession> unit_;
};

// Every step of a run, read back from its results CSV (which holds each
// output's exact value).
struct Steps {
  std::vector<double> time_h, pond_c, outlet_c, fluid_heat_kj_h, evaporation_w, ground_w, ice_m,
      surface_c, solar_w, sky_w, convection_w, groundwater_w, enthalpy_j, inlet_c, flow_kg_h;
  double start_enthalpy_j = 0.0;
  double step_h = 1.0;
};

struct Climate {
  const char* weather;
  double step_h;
};

void PrintTo(const Climate& c, std::ostream* os) { *os << c.weather << " at " << c.step_h << " h"; }

std::string climate_name(const ::testing::TestParamInfo<Climate>& info) {
  const std::string city = std::string(info.param.weather) == CHICAGO ? "Chicago" : "Minneapolis";
  return city + (info.param.step_h == 1.0 ? "_hourly" : "_six_minutes");
}

class IceModeYear : public ScratchFolder, public ::testing::WithParamInterface<Climate> {
 protected:
  Summary summary;

  Steps run(const Climate& c) {
    std::string text(ice_cover_example_text());
    text = edited(text, CHICAGO, c.weather);
    text = edited(text, "step_h = 1.0", fmt::format("step_h = {}", c.step_h));
    text = edited(text, "interval_h = 1.0", fmt::format("interval_h = {}", c.step_h));
    const Description d =
        parse_description(text, "ice_cover_mode2.toml", examples_folder() / "pondsim", folder_);
    EXPECT_EQ(d.pond.layout.mode, 2);
    StartRecorder unit(open_component(d, POND_TYPE417_PATH));
    RunOptions options;
    options.write_report = false;
    // The hourly runs also make the reference run without flow in the coil.
    if (c.step_h == 1.0)
      options.open_unit = [](const Description& r) { return open_component(r, POND_TYPE417_PATH); };
    const RunOutcome outcome = run_simulation(d, unit, options);
    EXPECT_EQ(outcome.summary.steps_not_converged, 0);
    summary = outcome.summary;

    const char* names[] = {"time_h",           "pond_temperature",     "outlet_temperature",
                           "fluid_heat_rate",  "evaporation_heat_flow", "ground_heat_flow",
                           "ice_thickness",    "surface_temperature",   "solar_heat_flow",
                           "sky_heat_flow",    "convection_heat_flow",  "groundwater_heat_flow",
                           "pond_enthalpy",    "inlet_temperature",     "mass_flow_rate"};
    std::vector<ColumnRequest> wanted;
    for (const char* n : names) wanted.push_back({n, ""});
    const CsvTable t = CsvTable::read(outcome.results, wanted);
    Steps s;
    std::vector<double>* columns[] = {&s.time_h,   &s.pond_c,      &s.outlet_c,     &s.fluid_heat_kj_h,
                                      &s.evaporation_w, &s.ground_w, &s.ice_m,      &s.surface_c,
                                      &s.solar_w,  &s.sky_w,       &s.convection_w, &s.groundwater_w,
                                      &s.enthalpy_j, &s.inlet_c,   &s.flow_kg_h};
    for (std::size_t i = 0; i < std::size(columns); ++i) *columns[i] = t.column(i);
    s.start_enthalpy_j = unit.start_outputs[Output::POND_ENTHALPY];
    s.step_h = c.step_h;
    EXPECT_EQ(s.time_h.size(), static_cast<std::size_t>(std::lround(8760.0 / c.step_h)));
    return s;
  }
};

// Over each step, output 18 now - output 18 before = step x (output 4 / 3.6
// + outputs 8, 9, 14, 15, 16, 17), to 1e-6 of the heat that passed through
// the pond in that step (the sum of the exchanges' magnitudes), and so over
// the year to 1e-6 of the year's throughput. The residuals are printed.
void expect_energy_closes(const Steps& s) {
  const double step_s = s.step_h * 3600.0;
  double before_j = s.start_enthalpy_j;
  double exchanged_j = 0.0, throughput_j = 0.0, worst_step_ratio = 0.0;
  for (std::size_t k = 0; k < s.time_h.size(); ++k) {
    const double flows_w[] = {s.fluid_heat_kj_h[k] / 3.6, s.evaporation_w[k], s.ground_w[k],
                              s.solar_w[k], s.sky_w[k], s.convection_w[k], s.groundwater_w[k]};
    double sum_w = 0.0, magnitude_w = 0.0;
    for (double q : flows_w) {
      sum_w += q;
      magnitude_w += std::abs(q);
    }
    const double step_change_j = s.enthalpy_j[k] - before_j;
    const double step_exchange_j = step_s * sum_w;
    // Rounding of the enthalpy itself (about 1e10 J) bounds what can be seen.
    const double floor_j = 64.0 * std::numeric_limits<double>::epsilon() *
                           std::max(std::abs(s.enthalpy_j[k]), std::abs(before_j));
    const double allowed_j = 1e-6 * step_s * magnitude_w + floor_j;
    ASSERT_LE(std::abs(step_change_j - step_exchange_j), allowed_j)
        << "step ending at " << s.time_h[k] << " h: enthalpy change " << step_change_j
        << " J, exchanges " << step_exchange_j << " J";
    if (magnitude_w > 0.0)
      worst_step_ratio = std::max(worst_step_ratio,
                                  std::abs(step_change_j - step_exchange_j) / (step_s * magnitude_w));
    exchanged_j += step_exchange_j;
    throughput_j += step_s * magnitude_w;
    before_j = s.enthalpy_j[k];
  }
  const double year_residual_j = s.enthalpy_j.back() - s.start_enthalpy_j - exchanged_j;
  EXPECT_LE(std::abs(year_residual_j), 1e-6 * throughput_j);
  std::printf("  closure: year residual %.3g J of %.4g J throughput (%.3g); worst step %.3g\n",
              year_residual_j, throughput_j, std::abs(year_residual_j) / throughput_j,
              worst_step_ratio);
}

TEST_P(IceModeYear, WaterStaysLiquidTheCoilStaysBoundedAndTheEnergyCloses) {
  const Steps s = run(GetParam());
  const std::size_t n = s.time_h.size();
  double min_pond = std::numeric_limits<double>::infinity();
  double max_ice = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    min_pond = std::min(min_pond, s.pond_c[k]);
    ASSERT_GE(s.pond_c[k], 0.0) << "water below 0 degC at " << s.time_h[k] << " h";
    ASSERT_GE(s.ice_m[k], 0.0) << s.time_h[k] << " h";
    if (s.ice_m[k] > 0.0) {
      ASSERT_LE(s.surface_c[k], 0.0) << "the top of the ice above 0 degC at " << s.time_h[k] << " h";
    }
    max_ice = std::max(max_ice, s.ice_m[k]);
    if (s.flow_kg_h[k] > 0.0) {
      // The outlet between the inlet and the pond, within rounding: output 2
      // comes from the step's mean coil heat and output 1 is the step's mean
      // water, also in a step solved in parts (as when the ice goes within it).
      const double lo = std::min(s.inlet_c[k], s.pond_c[k]);
      const double hi = std::max(s.inlet_c[k], s.pond_c[k]);
      const double slack = 1e-9 * std::max(1.0, hi - lo);
      ASSERT_GE(s.outlet_c[k], lo - slack) << "outlet beyond the pond at " << s.time_h[k] << " h";
      ASSERT_LE(s.outlet_c[k], hi + slack) << "outlet beyond the inlet at " << s.time_h[k] << " h";
    }
  }
  // A cold-climate winter freezes the pond over; by midsummer it is open.
  EXPECT_GT(max_ice, 0.05);
  EXPECT_EQ(s.ice_m[n / 2], 0.0) << "ice at midsummer";
  std::printf("  water min %.4f degC, thickest ice %.4f m\n", min_pond, max_ice);
  expect_energy_closes(s);

  // The coil takes heat from the pond in winter: the ice it adds (against
  // the reference run without flow) is part of what it takes while there is ice.
  if (summary.ice_without_coil) {
    const double from_ice_kwh = latent_heat_from_ice_by_coil_kwh(summary.ice, *summary.ice_without_coil);
    EXPECT_GT(from_ice_kwh, 0.0);
    EXPECT_LT(from_ice_kwh, summary.ice.coil_extraction_with_ice_kwh);
    EXPECT_GE(summary.ice.max_thickness_m, summary.ice_without_coil->max_thickness_m);
    std::printf("  latent heat from the ice by the coil %.0f kWh of %.0f kWh extracted with ice; "
                "thickest ice %.3f m, %.3f m without the coil\n",
                from_ice_kwh, summary.ice.coil_extraction_with_ice_kwh, summary.ice.max_thickness_m,
                summary.ice_without_coil->max_thickness_m);
  }
}

INSTANTIATE_TEST_SUITE_P(Climates, IceModeYear,
                         ::testing::Values(Climate{CHICAGO, 1.0}, Climate{MINNEAPOLIS, 1.0},
                                           Climate{CHICAGO, 0.1}, Climate{MINNEAPOLIS, 0.1}),
                         climate_name);

// A loop whose liquid would freeze in the coil stops with an error that names
// the first hour, the temperature there, the coldest, and the concentration
// of the heat-carrier liquid that stays liquid, and writes nothing: the
// ice-cover example in January with the glycol at 5 % (freezing at -1.2 degC)
// and with water, whose inlet falls to about -5 degC under the ice. At 30 %
// (freezing at -12.8 degC) the same month runs.
class LiquidFreezing : public ScratchFolder {};

TEST_F(LiquidFreezing, ALoopWhoseLiquidWouldFreezeStopsWithTheHourTheTemperatureAndTheConcentrationNeeded) {
  struct Case {
    const char* liquid;
    const char* expected;  // in the message
  } cases[] = {{"fluid = \"heat_carrier\"\nconcentration = 5", "the heat-carrier liquid at concentration 5 "
                                                                "(propylene glycol, 5 % by mass), -1.21 degC"},
               {"fluid = \"water\"", "below the freezing point of water, 0.00 degC"},
               {"fluid = \"heat_carrier\"\nconcentration = 30", nullptr}};
  for (const Case& c : cases) {
    std::string text(ice_cover_example_text());
    text = edited(text, "stop_h = 8760", "stop_h = 744");
    text = text.substr(0, text.find("[size]"));
    text = edited(text, "fluid = \"heat_carrier\"\nconcentration = 30", c.liquid);
    const Description d = parse_description(text, "january.toml", examples_folder() / "pondsim", folder_);
    auto unit = open_component(d, POND_TYPE417_PATH);
    RunOptions options;
    options.write_report = false;
    if (!c.expected) {
      const RunOutcome outcome = run_simulation(d, *unit, options);
      EXPECT_GT(outcome.summary.freezing_margin_k(), 7.0) << "the liquid stays 7 K above its freezing point";
      continue;
    }
    try {
      run_simulation(d, *unit, options);
      ADD_FAILURE() << c.liquid << ": no error";
    } catch (const RunError& e) {
      const std::string m = e.what();
      for (const std::string& part :
           {std::string("january.toml: the liquid in the coil would freeze: at hour "), std::string(c.expected),
            std::string("it was coldest, -"), std::string("at a concentration of at least "),
            std::string("the run writes no results")})
        EXPECT_NE(m.find(part), std::string::npos) << m << "\nshould contain: " << part;
      // The concentration named keeps the coldest liquid liquid.
      const std::size_t at = m.find("at a concentration of at least ");
      const std::size_t coldest = m.find("it was coldest, ");
      ASSERT_NE(at, std::string::npos);
      ASSERT_NE(coldest, std::string::npos);
      const double needed = std::stod(m.substr(at + std::strlen("at a concentration of at least ")));
      const double lowest = std::stod(m.substr(coldest + std::strlen("it was coldest, ")));
      EXPECT_LT(PROPYLENE_GLYCOL_FREEZING_POINT(needed), lowest) << m;
      EXPECT_GT(PROPYLENE_GLYCOL_FREEZING_POINT(needed - 0.2), lowest) << m;
    }
    EXPECT_TRUE(files().empty()) << c.liquid;
  }
}

#endif

}  // namespace
}  // namespace pond::sim::testing
