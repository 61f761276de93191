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

}  // namespace
