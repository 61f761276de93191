// A PondInstance's own life, in every mode: the mode derives what it keeps
// of the parameters when they change, whenever that is, and a copy is a pond
// of its own.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "component/pond_instance.h"
#include "component/type417_interface.h"
#include "model/model.h"

namespace {

using pond::component::PondInstance;
using type417::Param;

std::vector<double> defaults(int mode) {
  std::vector<double> par;
  for (int n = 1; n <= type417::parameter_count(mode); ++n) {
    par.push_back(type417::PARAMETERS[static_cast<std::size_t>(n - 1)].default_value);
  }
  par[Param::MODE] = mode;
  return par;
}

// A cold, windy night with the coil taking heat.
constexpr std::array<double, 10> INPUTS{-12.0, 0.001, -30.0, 4.0, 250.0, 0.0, 95.0, -2.0, 1800.0, 0.4};

using Outputs = std::array<double, type417::MAX_OUTPUT_COUNT>;

// Steps `unit` through `steps` hours, each converged; the last outputs.
Outputs run(PondInstance& unit, int steps) {
  Outputs out{};
  for (int k = 0; k < steps; ++k) {
    unit.step(INPUTS.data(), out.data(), 1.0, 0);
    unit.converge();
  }
  return out;
}

bool same_bits(const Outputs& a, const Outputs& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

// A unit made with other parameters and given these later runs as one made
// with these: the depth, the layers (mode 3's storage and column) and the
// site's elevation (the air's pressure), the ground's heat capacity and the
// latitude (the wind's mixing) each change the night, and the mode sees the
// change.
TEST(PondInstance, ParametersThatChangeAreTakenWhenTheyChange) {
  struct Case {
    int mode;
    int parameter;
    double value;
  } cases[] = {
      {1, Param::POND_DEPTH + 1, 1.5}, {2, Param::POND_DEPTH + 1, 1.5}, {2, Param::SITE_ELEVATION + 1, 2500.0},
      {3, Param::POND_DEPTH + 1, 1.5}, {3, Param::LAYER_COUNT + 1, 7.0}, {3, Param::GROUND_HEAT_CAPACITY + 1, 1.0e6}, {3, Param::SITE_LATITUDE + 1, 10.0},
  };
  for (const Case& c : cases) {
    const std::vector<double> before = defaults(c.mode);
    std::vector<double> after = before;
    after[static_cast<std::size_t>(c.parameter - 1)] = c.value;

    PondInstance made(after);
    PondInstance changed(before);
    changed.set_parameters(after.data(), static_cast<int>(after.size()));
    PondInstance unchanged(before);
    for (PondInstance* unit : {&made, &changed, &unchanged}) {
      Outputs start{};
      unit->start(INPUTS.data(), start.data());
    }
    const Outputs made_out = run(made, 6);
    ASSERT_TRUE(std::isfinite(made_out[type417::Output::POND_TEMPERATURE])) << "mode " << c.mode;
    EXPECT_TRUE(same_bits(run(changed, 6), made_out)) << "mode " << c.mode << ", parameter " << c.parameter;
    EXPECT_FALSE(same_bits(run(unchanged, 6), made_out)) << "mode " << c.mode << ", parameter " << c.parameter
                                                          << " changes nothing in this test";
    EXPECT_EQ(changed.mode().storage(changed.state()), made.mode().storage(made.state()));
  }
}

// Mode 1 keeps the sun through the surface and the wind's fetch while the
// host's calls repeat their inputs. A parameter they depend on, changed in
// the middle of a run of the same weather, is taken at the next call: the
// state then holds what a fresh evaluation of the new parameters gives, bit
// for bit, and not what it held before the change.
TEST(PondInstance, TheSunAndTheFetchFollowAParameterChangedInARunOfTheSameWeather) {
  std::array<double, 10> sunny = INPUTS;
  sunny[type417::Input::SOLAR_RADIATION] = 150.0;
  sunny[type417::Input::INCIDENCE_ANGLE] = 40.0;
  const struct Case {
    int parameter;
    double value;
  } cases[] = {{Param::EXTINCTION_COEFFICIENT + 1, 0.5}, {Param::POND_DEPTH + 1, 1.5}, {Param::ORIENTATION_ANGLE + 1, 60.0},
               {Param::POND_LENGTH + 1, 45.0}, {Param::POND_WIDTH + 1, 8.0}};
  for (const Case& c : cases) {
    std::vector<double> par = defaults(1);
    PondInstance unit(par);
    Outputs out{};
    unit.start(sunny.data(), out.data());
    for (int k = 0; k < 3; ++k) unit.step(sunny.data(), out.data(), 1.0, k);  // a step's iterations
    const pond::POND_STATE before = unit.state();
    par[static_cast<std::size_t>(c.parameter - 1)] = c.value;
    unit.set_parameters(par.data(), static_cast<int>(par.size()));
    unit.step(sunny.data(), out.data(), 1.0, 3);

    pond::POND_STATE fresh = unit.state();
    fresh.IN.WIND_DIRECTION = sunny[type417::Input::WIND_DIRECTION];
    pond::SOLAR_ABSORPTION(fresh);
    pond::WIND_GEOMETRY(fresh);
    const pond::POND_STATE& s = unit.state();
    EXPECT_EQ(std::memcmp(&s.SUN, &fresh.SUN, sizeof s.SUN), 0) << "parameter " << c.parameter;
    EXPECT_EQ(std::memcmp(&s.SOLAR_GAIN, &fresh.SOLAR_GAIN, sizeof s.SOLAR_GAIN), 0) << "parameter " << c.parameter;
    EXPECT_EQ(std::memcmp(&s.AIR.CHARACTERISTIC_LENGTH, &fresh.AIR.CHARACTERISTIC_LENGTH, sizeof(double)), 0)
        << "parameter " << c.parameter;
    EXPECT_TRUE(std::memcmp(&before.SUN, &s.SUN, sizeof s.SUN) != 0 || before.SOLAR_GAIN != s.SOLAR_GAIN ||
                before.AIR.CHARACTERISTIC_LENGTH != s.AIR.CHARACTERISTIC_LENGTH)
        << "parameter " << c.parameter << " changes neither the sun nor the fetch in this test";
  }
}

// A copy goes on as the original would, and neither moves the other.
TEST(PondInstance, ACopyIsAPondOfItsOwn) {
  for (int mode = type417::FIRST_MODE; mode <= type417::LAST_MODE; ++mode) {
    PondInstance original(defaults(mode));
    Outputs start{};
    original.start(INPUTS.data(), start.data());
    run(original, 3);
    PondInstance copy = original;
    PondInstance assigned;
    assigned = original;
    const Outputs from_copy = run(copy, 3);
    const Outputs from_original = run(original, 3);
    ASSERT_TRUE(std::isfinite(from_original[type417::Output::POND_TEMPERATURE])) << "mode " << mode;
    EXPECT_TRUE(same_bits(from_copy, from_original)) << "mode " << mode;
    EXPECT_TRUE(same_bits(run(assigned, 3), from_original)) << "mode " << mode;
    EXPECT_EQ(copy.mode().number(), mode);
    Outputs again{};
    copy.write_outputs(again.data());  // the latest step's, as the state holds them
    EXPECT_TRUE(same_bits(again, from_copy)) << "mode " << mode;
  }
}

// A basin's table given through the typed call, before the parameters or
// after, takes the place of parameter 32: a table of a side slope's areas runs
// as that slope does; beside a slope parameter 32 is reported; a table that
// is no basin is named point by point; modes without layers ignore it; reset
// clears it.
TEST(PondInstance, ABasinTableTakesThePlaceOfTheSideSlope) {
  std::vector<double> par = defaults(3);
  const double l = par[Param::POND_LENGTH], w = par[Param::POND_WIDTH], d = par[Param::POND_DEPTH];
  const std::vector<std::array<double, 2>> table = {
      {0.0, l * w}, {d / 2.0, (l - d) * (w - d)}, {d, (l - 2.0 * d) * (w - 2.0 * d)}};
  std::vector<double> sloped = par;
  sloped[Param::SIDE_SLOPE] = 1.0;
  PondInstance by_slope(sloped);
  PondInstance by_table;
  by_table.set_basin(table);
  by_table.set_parameters(par.data(), static_cast<int>(par.size()));
  EXPECT_TRUE(by_table.invalid_parameters().empty());
  EXPECT_TRUE(by_table.basin_problems().empty());
  Outputs start{};
  by_slope.start(INPUTS.data(), start.data());
  by_table.start(INPUTS.data(), start.data());
  const Outputs a = run(by_slope, 3), b = run(by_table, 3);
  const Outputs box = [&] {
    PondInstance unit(par);
    Outputs o{};
    unit.start(INPUTS.data(), o.data());
    return run(unit, 3);
  }();
  for (int k = 0; k < type417::output_count(3); ++k) {
    ASSERT_TRUE(std::isfinite(b[static_cast<std::size_t>(k)])) << "output " << k + 1;
    EXPECT_NEAR(b[static_cast<std::size_t>(k)], a[static_cast<std::size_t>(k)], 1e-9 * (1.0 + std::fabs(a[static_cast<std::size_t>(k)])))
        << "output " << k + 1;
  }
  EXPECT_GT(std::fabs(b[type417::Output::BOTTOM_WATER_TEMPERATURE] - box[type417::Output::BOTTOM_WATER_TEMPERATURE]) +
                std::fabs(b[type417::Output::GROUND_HEAT_FLOW] - box[type417::Output::GROUND_HEAT_FLOW]),
            1e-6)
      << "the table's basin runs as the box";

  by_table.set_parameters(sloped.data(), static_cast<int>(sloped.size()));
  EXPECT_EQ(by_table.invalid_parameters(), std::vector<int>{type417::number(Param::SIDE_SLOPE)});
  ASSERT_FALSE(by_table.basin_problems().empty());
  EXPECT_EQ(by_table.basin_problems().front().rfind("side_slope must be 0 with a basin table", 0), 0u);

  by_table.set_parameters(par.data(), static_cast<int>(par.size()));
  by_table.set_basin({{0.0, l * w}, {d, 0.0}});
  ASSERT_EQ(by_table.basin_problems().size(), 1u);
  EXPECT_EQ(by_table.basin_problems().front(), "basin point 2 area_m2 must be > 0 but was 0");

  const std::vector<double> open = defaults(1);
  by_table.set_parameters(open.data(), static_cast<int>(open.size()));
  EXPECT_TRUE(by_table.basin_problems().empty()) << "a box in mode 1";
  EXPECT_TRUE(by_table.invalid_parameters().empty());
  by_table.reset();
  EXPECT_TRUE(by_table.basin().empty());
}

}  // namespace
