// A pond that freezes to its bottom, modes 2 and 3, through the component and
// the simulator: the 0.5 m pond of the examples under the Minneapolis
// weather, its coil 0.1 m above the bottom, up to the hour at which the
// layered pond used to report water at -144 degC. Its water stays at 0 degC
// or above, the run ends normally, and the summary and its warning name the
// mode and the hours frozen through.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "simulator/example.h"
#include "simulator/simulation.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

#if defined(POND_TYPE417_PATH) && POND_WEATHER_AVAILABLE

struct Case {
  int mode;
  double stop_h;  // past the first hour frozen through
};

void PrintTo(const Case& c, std::ostream* os) { *os << "mode " << c.mode << " to hour " << c.stop_h; }

class FrozenThrough : public ScratchFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(FrozenThrough, KeepsItsWaterAt0DegCAndSaysSo) {
  const Case c = GetParam();
  std::string text = c.mode == 3 ? std::string(embedded_example_text()) : ice_cover_example_text();
  text = edited(text, "USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw", "USA_MN_Minneapolis-St.Paul.Intl.AP.726580_TMY3.epw");
  text = edited(text, "pond_depth = 2.5", "pond_depth = 0.5");
  text = edited(text, "stop_h = 8760", "stop_h = " + std::to_string(static_cast<int>(c.stop_h)));
  if (c.mode == 3) {
    text = edited(text, "coil_height = 0.3", "coil_height = 0.1");
    // The pond of the reproduction: its coil of four 150 m circuits of
    // 32 mm pipe, no warm-up year, and a liquid that stays liquid at its
    // coldest EFT.
    text = edited(text, "circuit_count = 1 ", "circuit_count = 4 ");
    text = edited(text, "circuit_length = 250.0", "circuit_length = 150.0");
    text = edited(text, "pipe_outer_diameter = 0.040", "pipe_outer_diameter = 0.032");
    text = edited(text, "pipe_wall_thickness = 0.0037", "pipe_wall_thickness = 0.0029");
    text = edited(text, "warmup_years = 1 ", "warmup_years = 0 ");
    text = edited(text, "concentration = 20", "concentration = 30");
  }
  const Description d = parse_description(text, "frozen.toml", examples_folder() / "pondsim", folder_);
  ASSERT_EQ(d.pond.layout.mode, c.mode);
  auto unit = open_component(d, POND_TYPE417_PATH);
  RunOptions options;
  options.write_report = false;
  const Summary s = run_simulation(d, *unit, options).summary;
  SCOPED_TRACE("mode " + std::to_string(c.mode));
  EXPECT_GE(s.pond_c.min, 0.0) << "the water at 0 degC at least";
  EXPECT_GT(s.ice.frozen_through_h, 10.0);
  EXPECT_GT(s.ice.frozen_through_first_h, 0.0);
  EXPECT_LT(s.ice.frozen_through_first_h, c.stop_h);
  EXPECT_GE(s.ice.max_thickness_m, s.ice.frozen_through_ice_m * (1.0 - 1e-9));
  EXPECT_GE(s.outlet_c.min, -10.0) << "the coil's outlet a plausible liquid";
  const std::string mode_text = "the pond froze to its bottom in mode " + std::to_string(c.mode) + " for ";
  bool warned = false;
  for (const std::string& w : s.warnings()) {
    if (w.rfind(mode_text, 0) == 0) warned = true;
    EXPECT_EQ(w.find("below 0 degC for"), std::string::npos) << w;
  }
  EXPECT_TRUE(warned) << "a warning starting \"" << mode_text << "\"";
}

INSTANTIATE_TEST_SUITE_P(MinneapolisHalfMetre, FrozenThrough,
                         ::testing::Values(Case{3, 777.0}, Case{2, 900.0}),
                         [](const ::testing::TestParamInfo<Case>& i) { return "mode_" + std::to_string(i.param.mode); });

#endif

}  // namespace
}  // namespace pond::sim::testing
