// The driver with the recording test Type: the call order, the info slots, the
// kernel operations reached from a loaded Type, and the refusals.
#include "kernel/driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/kernel.h"
#include "tests/kernel/recorder_type.h"

namespace {

namespace slot = trnsys_info;
using trndll::Driver;
using trndll::SimulationError;
using trndll::SimulationTimes;
using trndll::UnitSpec;

// Parameters of the recorder (see recorder_type.cpp).
struct RecorderSetup {
  int inputs = 2;
  int outputs = 6;
  int derivatives = 0;
  int reserve = 2;
  int use = 2;
  int report = 0;
  double initial = 0.0;
};

// A Type described as TYPE417 is (names, units and rules for its messages,
// sizes per mode), as a caller of the driver passes it: two modes, the second
// with one more parameter and two more outputs.
trnsys::TypeDescription pond_description() {
  trnsys::TypeDescription d;
  d.type_number = 417;
  d.entry_point = "TYPE417";
  d.sizes = [](std::span<const double> p) {
    const bool second = !p.empty() && p[0] == 2.0;
    return trnsys::UnitSizes{9, second ? 22 : 21, second ? 12 : 10, 0};
  };
  d.parameter = [](int n, std::span<const double>) -> std::optional<trnsys::ParameterText> {
    if (n == 8) return trnsys::ParameterText{"EXTINCTION_COEFFICIENT", "1/m", "> 0"};
    return std::nullopt;
  };
  return d;
}

UnitSpec recorder_unit(int number, const RecorderSetup& r = {}, int type = 900) {
  UnitSpec u;
  u.unit_number = number;
  u.type_number = type;
  u.inputs = r.inputs;
  u.outputs = r.outputs;
  u.derivatives = r.derivatives;
  u.parameters = {double(r.inputs), double(r.outputs), double(r.derivatives), double(r.reserve),
                  double(r.use),    double(r.report),  r.initial};
  return u;
}

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    trndll::set_call_log(false);
    library_ = std::make_unique<trndll::ComponentLibrary>(RECORDER_TYPE_LIBRARY, "RECORDER_TYPE");
    handle_ = dlopen(RECORDER_TYPE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr) << dlerror();
    calls_ = reinterpret_cast<RecorderCallsFunction>(dlsym(handle_, "RECORDER_CALLS"));
    auto clear = reinterpret_cast<RecorderClearFunction>(dlsym(handle_, "RECORDER_CLEAR"));
    ASSERT_NE(calls_, nullptr);
    ASSERT_NE(clear, nullptr);
    clear();
  }
  void TearDown() override {
    trndll::set_call_log(false);
    if (handle_ != nullptr) dlclose(handle_);
  }

  std::vector<RecordedCall> recorded() const {
    int n = 0;
    const RecordedCall* c = calls_(&n);
    return {c, c + n};
  }

  std::unique_ptr<trndll::ComponentLibrary> library_;
  void* handle_ = nullptr;
  RecorderCallsFunction calls_ = nullptr;
};

// What identifies a call: unit, time, info slots 7, 8 and 13.
using CallKey = std::tuple<int, double, int, int, int>;
CallKey key(int unit, double time, int iteration, int calls, int post) {
  return {unit, time, iteration, calls, post};
}

TEST_F(DriverTest, MakesTheHostsCallsInOrderWithItsInfoSlots) {
  const SimulationTimes times{6.0, 7.0, 0.5};  // two steps, ending at 6.5 and 7
  RecorderSetup a;
  a.initial = 10.0;
  RecorderSetup b;
  b.initial = 100.0;
  Driver driver(library_->entry(), times, {recorder_unit(3, a), recorder_unit(8, b)});
  ASSERT_EQ(driver.step_count(), 2);

  driver.initialise();
  driver.start({{1.0, 4.0}, {5.0, 4.0}});
  EXPECT_EQ(driver.outputs(0)[0], 10.0);  // the start-time outputs
  EXPECT_EQ(driver.outputs(1)[3], 6.0);
  for (int k = 1; k <= driver.step_count(); ++k) {
    for (int it = 0; it < 2; ++it) {
      driver.call(0, k, it, {1.0, 4.0});
      driver.call(1, k, it, {5.0, 4.0});
    }
    driver.post_convergence(k);
  }
  driver.finish();

  std::vector<CallKey> expected = {
      key(3, 6.0, -2, 1, 0),  key(8, 6.0, -2, 1, 0),   // version signing, every unit first
      key(3, 6.0, -1, 2, 0),  key(8, 6.0, -1, 2, 0),   // initialisation
      key(3, 6.0, 0, 3, 0),   key(8, 6.0, 0, 3, 0),    // start time
      key(3, 6.5, 0, 4, 0),   key(8, 6.5, 0, 4, 0),    // step 1, iterations 0 and 1
      key(3, 6.5, 1, 5, 0),   key(8, 6.5, 1, 5, 0),
      key(3, 6.5, 1, 6, 1),   key(8, 6.5, 1, 6, 1),    // post-convergence of step 1
      key(3, 7.0, 0, 7, 0),   key(8, 7.0, 0, 7, 0),    // step 2
      key(3, 7.0, 1, 8, 0),   key(8, 7.0, 1, 8, 0),
      key(3, 7.0, 1, 9, 1),   key(8, 7.0, 1, 9, 1),
      key(3, 7.0, 1, -1, 0),  key(8, 7.0, 1, -1, 0),   // last call
  };
  std::vector<CallKey> seen;
  const auto calls = recorded();
  for (const auto& c : calls) {
    seen.push_back(key(c.unit, c.time, c.info[slot::at(slot::ITERATION)], c.info[slot::at(slot::CALLS)],
                       c.info[slot::at(slot::POST_CONVERGENCE)]));
  }
  EXPECT_EQ(seen, expected);

  for (const auto& c : calls) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " at " << c.time << " h, info 8 = "
                                    << c.info[slot::at(slot::CALLS)]);
    EXPECT_EQ(c.info[slot::at(slot::TYPE)], 900);
    EXPECT_EQ(c.info[slot::at(slot::INPUTS)], 2);
    EXPECT_EQ(c.info[slot::at(slot::PARAMETERS)], 7);
    EXPECT_EQ(c.info[slot::at(slot::DERIVATIVES)], 0);
    const bool version_signing = c.info[slot::at(slot::ITERATION)] == -2;
    const bool initialisation = c.info[slot::at(slot::ITERATION)] == -1;
    // Slots the Type writes are kept from the call that wrote them on.
    EXPECT_EQ(c.info[slot::at(slot::VERSION)], version_signing ? 0 : 16);
    EXPECT_EQ(c.info[slot::at(slot::OUTPUTS)], version_signing || initialisation ? 0 : 6);
    EXPECT_EQ(c.info[slot::at(slot::ITERATIVE_CALLS)], version_signing || initialisation ? 0 : 1);
  }

  // The storage rolled per unit: each step adds input 1 to slot 1 at the
  // post-convergence call, whatever the number of iterations.
  EXPECT_EQ(trndll::storage(3), (std::vector<double>{12.0, 12.0}));
  EXPECT_EQ(trndll::storage(8), (std::vector<double>{110.0, 110.0}));
  // The Type reached the integrator (aa = 0, bb = input 2, one step of 0.5 h)
  // and the psychrometrics (saturated air at 20 degC, 1 atm: 0.0146951 kg/kg).
  EXPECT_EQ(driver.outputs(0)[4], 2.0);
  EXPECT_NEAR(driver.outputs(1)[5], 0.0146951, 1e-7);
  EXPECT_EQ(driver.info(1)[slot::at(slot::CALLS)], -1);
}

TEST_F(DriverTest, KernelCallsOfTheTypeAreSeenInTheLog) {
  trndll::set_call_log(true);
  Driver driver(library_->entry(), {0.0, 1.0, 1.0}, {recorder_unit(4)});
  driver.initialise();
  driver.start({{0.0, 0.0}});
  using trndll::Operation;
  const std::vector<trndll::LoggedCall> expected{
      {Operation::typeck, 4},
      {Operation::set_storage_size, 4},
      {Operation::get_simulation_start_time, 0},
      {Operation::get_simulation_time_step, 0},
      {Operation::set_storage_vars, 4},
  };
  EXPECT_EQ(trndll::call_log(), expected);
  EXPECT_EQ(trndll::declared_sizes(4)->inputs, 2);
}

TEST_F(DriverTest, RefusesUnitsWhoseDeclaredSizesDiffer) {
  RecorderSetup wrong_inputs;
  wrong_inputs.inputs = 3;
  UnitSpec u1 = recorder_unit(3, wrong_inputs);
  u1.inputs = 2;  // the description says 2, the Type declares 3
  RecorderSetup wrong_outputs;
  wrong_outputs.outputs = 4;
  UnitSpec u2 = recorder_unit(5, wrong_outputs);
  u2.outputs = 6;
  RecorderSetup fine;
  Driver driver(library_->entry(), {0.0, 2.0, 1.0}, {u1, u2, recorder_unit(7, fine)});
  try {
    driver.initialise();
    FAIL() << "a unit with other sizes was accepted";
  } catch (const SimulationError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("2 units refused"), std::string::npos) << m;
    EXPECT_NE(m.find("unit 3 (type 900) declares 3 inputs, 7 parameters and 0 derivatives, but the "
                     "simulation description gives it 2, 7 and 0"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("unit 5 (type 900) declares 4 outputs (info slot 6), but the simulation "
                     "description gives it 6"),
              std::string::npos)
        << m;
    EXPECT_EQ(m.find("unit 7"), std::string::npos) << m;
  }
  // The run is over: no start, but the last calls may still end it.
  EXPECT_THROW(driver.start({{0, 0}, {0, 0}, {0, 0}}), std::logic_error);
  driver.finish();
  const auto calls = recorded();
  ASSERT_EQ(calls.size(), 9u);  // version signing, initialisation, last call
  EXPECT_EQ(calls.back().info[slot::at(slot::CALLS)], -1);
  EXPECT_EQ(calls.back().time, 0.0);
}

TEST_F(DriverTest, ParameterReportsStopTheSimulationWithTheirNames) {
  // The recorder posing as a TYPE417 unit (its sizes), reporting parameter 8.
  RecorderSetup r;
  r.inputs = 9;
  r.outputs = 10;
  r.report = 8;
  UnitSpec pond = recorder_unit(12, r, 417);
  pond.parameters.resize(21, 0.0);
  pond.parameters[7] = -2.5;  // parameter 8 as the description gives it
  RecorderSetup other;
  other.report = 6;
  other.initial = 1.5;
  Driver driver(library_->entry(), {24.0, 48.0, 1.0}, {pond, recorder_unit(2, other)}, {pond_description()});
  driver.initialise();
  try {
    driver.start({std::vector<double>(9, 0.0), {0.0, 0.0}});
    FAIL() << "parameter errors did not stop the simulation";
  } catch (const SimulationError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("at its start time (24 h): 2 parameter errors reported"), std::string::npos) << m;
    EXPECT_NE(m.find("unit 12 (type 417): parameter 8 (EXTINCTION_COEFFICIENT) = -2.5 1/m is out of range; valid: > 0"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("unit 2 (type 900): parameter 6 = 6 is out of range"), std::string::npos) << m;
  }
  // The start-time calls were all made before the stop.
  EXPECT_EQ(trndll::storage(2), (std::vector<double>{1.5, 1.5}));
}

TEST_F(DriverTest, StorageOverrunByTheTypeStopsTheSimulation) {
  RecorderSetup r;
  r.reserve = 2;
  r.use = 3;
  Driver driver(library_->entry(), {0.0, 1.0, 1.0}, {recorder_unit(9, r)});
  driver.initialise();
  try {
    driver.start({{0.0, 0.0}});
    FAIL() << "an overrun went unnoticed";
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "SETSTORAGEVARS, unit 9: asked for 3 storage slots but the unit reserved 2"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(trndll::storage(9), (std::vector<double>{0.0, 0.0}));
}

// A kernel error in a step names the step, as the driver counts it or as
// its caller names it (a warm-up before the counted hours, say).
TEST_F(DriverTest, AnErrorInAStepNamesTheStepAsTheCallerNamesIt) {
  const auto error_in_step_3 = [&](bool named) -> std::string {
    Driver driver(library_->entry(), {-10.0, 2.0, 1.0}, {recorder_unit(1)});
    if (named) driver.name_steps([](int k) { return "warm-up year 1, step " + std::to_string(k); });
    driver.initialise();
    driver.start({{0.0, 0.0}});
    driver.call(0, 2, 0, {1.0, 0.0});
    try {
      driver.call(0, 3, 1, {-1.0, 0.0});  // asks for a storage slot it did not reserve
    } catch (const SimulationError& e) {
      driver.finish();
      return e.what();
    }
    return "no error";
  };
  EXPECT_NE(error_in_step_3(false).find("in step 3 (time -7 h), iteration 1 of unit 1"), std::string::npos)
      << error_in_step_3(false);
  EXPECT_NE(error_in_step_3(true).find("in warm-up year 1, step 3, iteration 1 of unit 1"), std::string::npos)
      << error_in_step_3(true);
}

TEST_F(DriverTest, StepsAndTheirTimes) {
  Driver tenths(library_->entry(), {0.0, 1.0, 0.1}, {recorder_unit(1)});
  EXPECT_EQ(tenths.step_count(), 10);  // 1/0.1 rounds below 10 in binary
  EXPECT_DOUBLE_EQ(tenths.time_of_step(10), 1.0);
  Driver partial(library_->entry(), {0.0, 2.9, 1.0}, {recorder_unit(1)});
  EXPECT_EQ(partial.step_count(), 2);  // a step is not cut short
  Driver none(library_->entry(), {5.0, 5.0, 1.0}, {recorder_unit(1)});
  EXPECT_EQ(none.step_count(), 0);
}

TEST_F(DriverTest, CallsOutOfOrderOrRangeAreRefused) {
  Driver driver(library_->entry(), {0.0, 2.0, 1.0}, {recorder_unit(1)});
  EXPECT_THROW(driver.call(0, 1, 0, {0.0, 0.0}), std::logic_error);
  driver.initialise();
  EXPECT_THROW(driver.initialise(), std::logic_error);
  EXPECT_THROW(driver.start({}), std::invalid_argument);
  EXPECT_THROW(driver.start({{0.0}}), std::invalid_argument);
  driver.start({{0.0, 0.0}});
  EXPECT_THROW(driver.call(0, 0, 0, {0.0, 0.0}), std::out_of_range);
  EXPECT_THROW(driver.call(0, 3, 0, {0.0, 0.0}), std::out_of_range);
  EXPECT_THROW(driver.call(0, 1, -1, {0.0, 0.0}), std::out_of_range);
  EXPECT_THROW(driver.call(1, 1, 0, {0.0, 0.0}), std::out_of_range);
  EXPECT_THROW(driver.call(0, 1, 0, {0.0}), std::invalid_argument);
  EXPECT_NO_THROW(driver.call(0, 2, 0, {0.0, 0.0}));
  driver.finish();
  EXPECT_THROW(driver.finish(), std::logic_error);
  EXPECT_THROW(driver.post_convergence(1), std::logic_error);
}

TEST_F(DriverTest, RefusesDescriptionsThatCannotRun) {
  const auto entry = library_->entry();
  const auto message = [&](SimulationTimes t, std::vector<UnitSpec> units) -> std::string {
    try {
      Driver d(entry, t, std::move(units));
    } catch (const SimulationError& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(message({0, 1, 0}, {recorder_unit(1)}), "the time step must be > 0 h but was 0 h");
  EXPECT_EQ(message({2, 1, 1}, {recorder_unit(1)}), "the stop time 1 h lies before the start time 2 h");
  EXPECT_EQ(message({0, 1, 1}, {}), "the simulation has no units");
  EXPECT_EQ(message({0, 1, 1}, {recorder_unit(4), recorder_unit(4)}), "unit number 4 is given to two units");
  EXPECT_EQ(message({0, 1, 1}, {recorder_unit(0)}), "unit number 0 must be >= 1");
  // A unit of a described Type must have the sizes its description gives for
  // its parameters; one of another Type is not checked.
  UnitSpec pond;
  pond.unit_number = 2;
  pond.type_number = 417;
  pond.inputs = 8;
  pond.outputs = 10;
  pond.parameters.assign(20, 1.0);
  const auto described = [&](std::vector<UnitSpec> units) -> std::string {
    try {
      Driver d(entry, {0, 1, 1}, std::move(units), {pond_description()});
    } catch (const SimulationError& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(described({pond}),
            "unit 2 (type 417): the simulation description gives it 8 inputs (it takes 9), "
            "20 parameters (it takes 21)");
  EXPECT_EQ(message({0, 1, 1}, {pond}), "accepted");
  // The sizes follow the mode parameter 1 selects.
  pond.inputs = 9;
  pond.parameters.assign(22, 2.0);
  pond.outputs = 12;
  EXPECT_EQ(described({pond}), "accepted");
  pond.parameters[0] = 1.0;
  EXPECT_EQ(described({pond}),
            "unit 2 (type 417): the simulation description gives it 12 outputs (it gives 10), "
            "22 parameters (it takes 21)");
}

TEST(UnitOfType, TakesTheSizesOfTheDescription) {
  const UnitSpec u = trndll::unit_of_type(pond_description(), 7, std::vector<double>(22, 2.0));
  EXPECT_EQ(u.unit_number, 7);
  EXPECT_EQ(u.type_number, 417);
  EXPECT_EQ(u.inputs, 9);
  EXPECT_EQ(u.outputs, 12);
  EXPECT_EQ(u.derivatives, 0);
  EXPECT_EQ(u.parameters.size(), 22u);
  const UnitSpec bare = trndll::unit_of_type(trnsys::TypeDescription{900, "RECORDER_TYPE", {}, {}}, 1, {});
  EXPECT_EQ(bare.type_number, 900);
  EXPECT_EQ(bare.inputs, 0);
  EXPECT_EQ(bare.outputs, 0);
}

TEST(ComponentLibrary, ErrorsNameTheFileAndTheSymbol) {
  try {
    trndll::ComponentLibrary missing("no/such/libtype417.so", "TYPE417");
    FAIL();
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot load the component library no/such/libtype417.so: "),
              std::string::npos)
        << e.what();
  }
  try {
    trndll::ComponentLibrary wrong(RECORDER_TYPE_LIBRARY, "TYPE417");
    FAIL();
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find("has no entry point TYPE417"), std::string::npos) << e.what();
  }
}

TEST(ComponentLibrary, DefaultLocationHonoursTheEnvironment) {
  const char* variable = "POND_DRIVER_TEST_LIBRARY";
  setenv(variable, "some/where/libtype900.so", 1);
  EXPECT_EQ(trndll::find_component_library("libtype900.so", variable),
            std::filesystem::path("some/where/libtype900.so"));
  setenv(variable, "", 1);  // empty: as if not set
  EXPECT_EQ(trndll::find_component_library("libtype900.so", variable).filename(), "libtype900.so");
  unsetenv(variable);
  EXPECT_EQ(trndll::find_component_library("libtype900.so", variable).filename(), "libtype900.so");
}

}  // namespace
