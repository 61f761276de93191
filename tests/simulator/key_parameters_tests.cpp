// The unit's parameters as a report lists them: all of the mode's, in order,
// with the unit's spellings, the site's values read from the weather file's
// header where the description leaves them to it, and the liquid by name.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "simulator/example.h"
#include "simulator/key_parameters.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using KeyParameters = ScratchFolder;

TEST_F(KeyParameters, EveryParameterOfTheModeInTheUnitsOrderWithTheSiteFromTheWeatherHeader) {
  struct Case {
    const char* file;
    std::size_t count;
    const char* liquid;
  } cases[] = {
      {"example.toml", 32, "propylene glycol, 20 % by mass"},
      {"ice_cover_mode2.toml", 25, "propylene glycol, 30 % by mass"},
      {"open_water_mode1.toml", 21, "water"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // As parsed, before anything reads the weather file's header.
    const std::string text = read_text(examples_folder() / "pondsim" / c.file);
    const Description d = parse_description(text, c.file, examples_folder() / "pondsim", folder_);
    const std::vector<KeyParameter> rows = key_parameters(d);
    ASSERT_EQ(rows.size(), c.count);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].label.rfind(fmt::format("Parameter {}: ", i + 1), 0), 0u) << rows[i].label;
      EXPECT_TRUE(std::isfinite(rows[i].value)) << rows[i].label;
    }
    EXPECT_EQ(rows[11].label, "Parameter 12: PIPE_WALL_CONDUCTIVITY");
    EXPECT_EQ(rows[11].unit, "W/(m K)");
    EXPECT_EQ(rows[14].label, "Parameter 15: FLUID_CONCENTRATION");
    EXPECT_EQ(rows[8].unit, "") << "a count has no unit";
    if (c.count >= 25) {
      EXPECT_EQ(rows[21].value, 201.0) << "the elevation of the EPW file's LOCATION line";
    }
    if (c.count >= 31) {
      EXPECT_EQ(rows[30].value, 41.98) << "the latitude of the EPW file's LOCATION line";
      EXPECT_EQ(rows[26].unit, "J/(m3 K)");
    }
    EXPECT_EQ(liquid_name(d), c.liquid);
  }
  const std::string mode1_liquid =
      edited(read_text(examples_folder() / "pondsim" / "open_water_mode1.toml"), "fluid = \"water\"",
             "fluid = \"heat_carrier\"\nconcentration = 25");
  EXPECT_EQ(liquid_name(parse_description(mode1_liquid, "m1.toml", examples_folder() / "pondsim", folder_)),
            "the heat-carrier liquid of mode 1, concentration 25");
}

}  // namespace
}  // namespace pond::sim::testing
