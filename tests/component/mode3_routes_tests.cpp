// Mode 3 on the two routes to the pond: the TYPE417 entry point of the built
// libtype417.so, called by our driver in the host's order with the stand-in
// kernel keeping the storage slots, and a PondInstance on its own services.
// Both must give the same bits, and the unit must declare mode 3's counts and
// storage at its initialisation call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "column/relations.h"
#include "component/modes/layered_pond.h"
#include "component/type417_description.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#include "mode3_run.h"

namespace {

using m3test::in;
using m3test::out;

const trnsys::TypeDescription& description() {
  static const trnsys::TypeDescription d = type417::type_description();
  return d;
}

TrnsysTypeFunction entry() {
  static const trndll::ComponentLibrary library(TYPE417_LIBRARY, description().entry_point);
  return library.entry();
}

// Doubles equal to the bit (so that -0 and 0, or two NaNs, are told apart).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Counts at the initialisation call: 32 parameters, 10 inputs, 36 outputs,
// no derivatives, and 2 (layers + 14) storage slots (layers, ice, snow's water
// and density, white ice, 10 ground cells, each converged and latest), for parameter 28
// as the unit rounds it.
TEST(Mode3Unit, InitialisationDeclaresTheCountsAndTheStorageOfItsLayers) {
  struct Case {
    double layer_parameter;
    std::size_t layers;
  } cases[] = {{20.0, 20}, {1.0, 1}, {7.6, 8}, {100.0, 100}};
  for (const Case& c : cases) {
    std::vector<double> p = m3test::bundled_pond_mode3();
    p[27] = c.layer_parameter;
    trndll::Driver d(entry(), {0.0, 2.0, 1.0}, {trndll::unit_of_type(description(), 7, p)}, {description()});
    d.initialise();
    EXPECT_EQ(d.info(0)[5], 36) << "info slot 6, layers " << c.layer_parameter;
    const auto sizes = trndll::declared_sizes(7);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(sizes->inputs, 10);
    EXPECT_EQ(sizes->parameters, 32);
    EXPECT_EQ(sizes->derivatives, 0);
    EXPECT_EQ(trndll::storage(7).size(), 2 * (c.layers + 14)) << "layers " << c.layer_parameter;
  }
}

struct Span {
  const char* name;
  double start_h, hours, step_h;
  double initial_c;  // parameter 2
};
// Named in the test list by its name.
std::ostream& operator<<(std::ostream& o, const Span& c) { return o << c.name; }

class Mode3Routes : public ::testing::TestWithParam<Span> {};

// The same inputs, the same bits: every output of every call, and the storage
// slots after it. Each step has two calls, the second with the inlet 0.5 K
// higher (a host iterating on its loop), both from the step's converged slots.
// Chicago in early January: the pond freezes over, snow falls on the ice, the
// heat pump's coil runs (ten days of hourly steps from 4 degC, two days of
// 6-minute steps from water near 0 degC).
TEST_P(Mode3Routes, EntryPointAndInstanceGiveTheSameBits) {
  const Span span = GetParam();
  std::vector<double> p = m3test::bundled_pond_mode3();
  p[1] = span.initial_c;
  const int steps = static_cast<int>(std::lround(span.hours / span.step_h));
  const m3test::Loop loop{};

  trndll::Driver host(entry(), {span.start_h, span.start_h + span.hours, span.step_h},
                      {trndll::unit_of_type(description(), 3, p)}, {description()});
  host.initialise();
  pond::component::PondInstance own;
  own.set_parameters(p.data(), static_cast<int>(p.size()));

  std::vector<double> inputs =
      m3test::inputs(m3test::chicago(), span.start_h + span.step_h, span.step_h, false, p[1], loop);
  host.start({inputs});
  std::vector<double> own_out(36, 0.0);
  own.start(inputs.data(), own_out.data());
  for (std::size_t i = 0; i < 36; ++i) ASSERT_TRUE(same_bits(host.outputs(0)[i], own_out[i])) << "start, output " << i + 1;

  const std::size_t slots = own.mode().storage(own.state());
  ASSERT_EQ(slots, 2u * (20 + 14));
  double max_ice = 0.0, max_snow = 0.0, coil = 0.0;
  for (int k = 1; k <= steps; ++k) {
    inputs = m3test::inputs(m3test::chicago(), host.time_of_step(k), span.step_h, false, own_out[out(1)], loop);
    for (int iteration = 0; iteration < 2; ++iteration) {
      if (iteration == 1) inputs[in(8)] += 0.5;
      const std::vector<double>& host_out = host.call(0, k, iteration, inputs);
      own.step(inputs.data(), own_out.data(), span.step_h, iteration);
      for (std::size_t i = 0; i < 36; ++i)
        ASSERT_TRUE(same_bits(host_out[i], own_out[i]))
            << "step " << k << ", call " << iteration << ", output " << i + 1 << ": " << host_out[i] << " against "
            << own_out[i];
      const std::vector<double> kernel_slots = trndll::storage(3);
      ASSERT_EQ(kernel_slots.size(), slots);
      for (std::size_t i = 0; i < slots; ++i)
        ASSERT_TRUE(same_bits(kernel_slots[i], own.own_services().slots()[i])) << "step " << k << ", slot " << i + 1;
    }
    host.post_convergence(k);
    own.converge();
    max_ice = std::max(max_ice, own_out[out(11)]);
    max_snow = std::max(max_snow, own_out[out(22)]);
    coil += std::fabs(own_out[out(4)]);
  }
  host.finish();
  // The span had what mode 3 adds to mode 2: ice with snow on it, and the coil.
  EXPECT_GT(max_ice, 0.0);
  EXPECT_GT(max_snow, 0.0);
  EXPECT_GT(coil, 0.0);
}

INSTANTIATE_TEST_SUITE_P(ChicagoJanuary, Mode3Routes,
                         ::testing::Values(Span{"Hourly", 0.0, 240.0, 1.0, 4.0},
                                           Span{"SixMinutes", 24.0, 48.0, 0.1, 0.2}),
                         [](const ::testing::TestParamInfo<Span>& i) { return std::string(i.param.name); });

// Output 25 is the ground's enthalpy of the cells in the storage slots (the
// ground's heat capacity, parameter 27, times the area and the cells'
// thickness-weighted temperatures), and output 18 with the unit at rest its
// water's: the area times the depth, the water's heat capacity at 4 degC and
// the temperature.
TEST(Mode3Unit, TheEnthalpyOutputsAreThoseOfTheStoredColumn) {
  const std::vector<double> p = m3test::bundled_pond_mode3();
  pond::component::PondInstance unit;
  unit.set_parameters(p.data(), static_cast<int>(p.size()));
  std::vector<double> inputs = m3test::inputs(m3test::chicago(), 1.0, 1.0, false, p[1], m3test::Loop{});
  std::vector<double> o(36, 0.0);
  unit.start(inputs.data(), o.data());
  const pond::column::ColumnConfig c = pond::component::MODE_3_COLUMN(unit.state());
  const std::vector<double> cells = pond::column::ground_cells(c.ground_depth_m, c.ground_cell_count);
  auto ground_of = [&](const std::vector<double>& values) {
    const std::vector<double> t(values.end() - c.ground_cell_count, values.end());
    return c.ground_heat_capacity_j_m3k * c.area_m2 * pond::column::ground_heat(cells, t);
  };
  EXPECT_DOUBLE_EQ(o[out(25)], ground_of(m3test::latest_values(unit)));
  EXPECT_GT(o[out(25)], 0.0);
  // 600 m2 x 2.5 m of water at 4 degC: some 4200 J/(kg K) and 1000 kg/m3.
  EXPECT_NEAR(o[out(18)], 600.0 * 2.5 * 4.0 * 4.2e6, 0.01 * 600.0 * 2.5 * 4.0 * 4.2e6);
  for (int k = 1; k <= 48; ++k) {
    inputs = m3test::inputs(m3test::chicago(), k, 1.0, false, o[out(1)], m3test::Loop{});
    unit.step(inputs.data(), o.data(), 1.0, 0);
    EXPECT_NEAR(o[out(25)], ground_of(m3test::latest_values(unit)), 1e-12 * o[out(25)]) << "step " << k;
    unit.converge();
  }
}

}  // namespace
