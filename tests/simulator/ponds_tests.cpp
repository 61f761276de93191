// Several ponds in one loop: the network that mixes or chains them, the
// [[pond]] entries of a description, and runs of the component with two
// ponds against runs with one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/pond_network.h"
#include "simulator/results.h"
#include "test_support.h"

namespace pond::sim::testing {
namespace {

using type417::Input;
using type417::Output;

// Stand-in ponds: pond i is a fully mixed pond at a fixed temperature with a
// coil of fixed effectiveness (as FakeCoilUnit), each its own unit.
class FakePonds : public UnitSession {
 public:
  explicit FakePonds(std::vector<double> pond_c, double effectiveness = 0.5)
      : pond_c_(std::move(pond_c)), effectiveness_(effectiveness), outputs_(pond_c_.size()) {}

  const UnitOutputs& start(const UnitInputs& in) override { return call_pond(0, 0, 0, in); }
  void start_ponds(const std::vector<UnitInputs>& inputs, std::vector<UnitOutputs>& outputs) override {
    outputs.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i) outputs.push_back(call_pond(i, 0, 0, inputs[i]));
  }
  const UnitOutputs& call(long step, int iteration, const UnitInputs& in) override {
    return call_pond(0, step, iteration, in);
  }
  const UnitOutputs& call_pond(std::size_t pond, long, int, const UnitInputs& in) override {
    UnitOutputs& o = outputs_.at(pond);
    const double t = pond_c_[pond];
    o[Output::POND_TEMPERATURE] = t;
    o[Output::OUTLET_TEMPERATURE] = t + (in[Input::INLET_TEMPERATURE] - t) * (1.0 - effectiveness_);
    o[Output::OUTLET_FLOW_RATE] = in[Input::MASS_FLOW_RATE];
    o[Output::FLUID_HEAT_RATE] = in[Input::MASS_FLOW_RATE] * 4.186 *
                                 (in[Input::INLET_TEMPERATURE] - o[Output::OUTLET_TEMPERATURE]);
    inlets.push_back(in[Input::INLET_TEMPERATURE]);
    return o;
  }
  void post_convergence(long) override {}
  void finish() override {}

  std::vector<double> inlets;  // of every call, in order

 private:
  std::vector<double> pond_c_;
  double effectiveness_;
  std::vector<UnitOutputs> outputs_;
};

// The three-day description (mode 1) with `ponds` in place of its [pond]
// table, each entry the same pond under its own name with the extra keys
// given, and `loop` in place of its [loop] (and [loop.building]).
std::string with_ponds(const std::string& text, const std::vector<std::string>& extra, const std::string& loop) {
  const std::size_t from = text.find("[pond]\n"), to = text.find("[weather]\n");
  const std::string body = text.substr(from + 7, to - from - 7);
  std::string ponds;
  for (const std::string& e : extra) ponds += "[[pond]]\n" + e + "\n" + body;
  std::string out = text.substr(0, from) + ponds + text.substr(to);
  return with_section(out, "[loop]", "[output]", loop);
}

class PondsTest : public ScratchFolder {
 protected:
  std::string two(const std::string& a_extra, const std::string& b_extra, const std::string& loop) const {
    return with_ponds(base_text(), {"name = \"a\"\n" + a_extra, "name = \"b\"\n" + b_extra}, loop);
  }
  // One call of the loop at an inlet of `inlet_c` and a flow of `flow_kg_h`.
  static UnitOutputs call(PondNetwork& network, double inlet_c, double flow_kg_h) {
    UnitInputs in{};
    in[Input::INLET_TEMPERATURE] = inlet_c;
    in[Input::MASS_FLOW_RATE] = flow_kg_h;
    return network.call(1, 0, in);
  }
};

TEST_F(PondsTest, ParallelPondsTakeTheirSharesAndMixByTheirHeat) {
  const Description d = parse(two("flow_share = 0.25", "flow_share = 0.75",
                                  "[loop]\nmass_flow_rate = 1000.0\nload_w = -2000.0\n"));
  FakePonds units({2.0, 8.0});
  PondNetwork network(d, units);
  const UnitOutputs loop = call(network, 0.0, 1000.0);
  const auto& p = network.ponds();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].inputs[Input::MASS_FLOW_RATE], 250.0);
  EXPECT_EQ(p[1].inputs[Input::MASS_FLOW_RATE], 750.0);
  EXPECT_EQ(p[0].inputs[Input::INLET_TEMPERATURE], 0.0);
  EXPECT_EQ(p[1].inputs[Input::INLET_TEMPERATURE], 0.0);
  // Outlets 1 and 4 degC: mixed by share x c_p at each outlet.
  const LiquidHeatCapacity cp(Liquid::water, 0.0, 1);
  const double w1 = 0.25 * cp.at(1.0), w2 = 0.75 * cp.at(4.0);
  EXPECT_NEAR(loop[Output::OUTLET_TEMPERATURE], (w1 * 1.0 + w2 * 4.0) / (w1 + w2), 1e-12);
  EXPECT_EQ(loop[Output::FLUID_HEAT_RATE], p[0].outputs[Output::FLUID_HEAT_RATE] + p[1].outputs[Output::FLUID_HEAT_RATE]);
  EXPECT_EQ(loop[Output::OUTLET_FLOW_RATE], 1000.0);
}

TEST_F(PondsTest, EqualOutletsMixToTheirOwnTemperatureExactly) {
  // Shares whose weighted mean of a common temperature rounds away from it.
  const Description d = parse(two("flow_share = 0.3", "flow_share = 0.7",
                                  "[loop]\nmass_flow_rate = 1000.0\nload_w = -2000.0\n"));
  for (double t : {0.1, 3.3, 7.7, 12.345678901234567}) {
    FakePonds units({t, t}, 1.0);  // the outlet is the pond's temperature
    PondNetwork network(d, units);
    EXPECT_EQ(call(network, 0.0, 1000.0)[Output::OUTLET_TEMPERATURE], t);
  }
}

TEST_F(PondsTest, SeriesPondsTakeTheWholeFlowEachAfterTheOther) {
  const Description d =
      parse(two("", "", "[loop]\nconnection = \"series\"\nmass_flow_rate = 1000.0\nload_w = -2000.0\n"));
  FakePonds units({2.0, 8.0});
  PondNetwork network(d, units);
  const UnitOutputs loop = call(network, 0.0, 1000.0);
  const auto& p = network.ponds();
  EXPECT_EQ(p[0].inputs[Input::MASS_FLOW_RATE], 1000.0);
  EXPECT_EQ(p[1].inputs[Input::MASS_FLOW_RATE], 1000.0);
  EXPECT_EQ(p[1].inputs[Input::INLET_TEMPERATURE], p[0].outputs[Output::OUTLET_TEMPERATURE]);
  EXPECT_EQ(p[0].outputs[Output::OUTLET_TEMPERATURE], 1.0);
  EXPECT_EQ(loop[Output::OUTLET_TEMPERATURE], p[1].outputs[Output::OUTLET_TEMPERATURE]);
  EXPECT_EQ(loop[Output::OUTLET_TEMPERATURE], 4.5);
}

TEST_F(PondsTest, EntriesReadWithTheirNamesSharesAndDefaults) {
  const Description shares = parse(two("flow_share = 0.25", "flow_share = 0.75",
                                       "[loop]\nmass_flow_rate = 1000.0\nload_w = -2000.0\n"));
  ASSERT_TRUE(shares.several_ponds());
  EXPECT_EQ(shares.ponds[0].name, "a");
  EXPECT_EQ(shares.ponds[1].flow_share, 0.75);
  EXPECT_EQ(shares.pond.parameters, shares.ponds[0].settings.parameters);
  const Description equal =
      parse(with_ponds(base_text(), {"", "", ""}, "[loop]\nmass_flow_rate = 900.0\nload_w = -2000.0\n"));
  ASSERT_EQ(equal.ponds.size(), 3u);
  EXPECT_EQ(equal.ponds[2].name, "pond3");
  EXPECT_EQ(equal.ponds[0].flow_share, 1.0 / 3.0);
  EXPECT_EQ(ResultColumns(equal).names()[1], "pond1.pond_temperature");
  EXPECT_FALSE(parse(base_text()).several_ponds());
}

struct BadPonds {
  const char* name;
  std::vector<std::string> entries;  // extra keys of each entry
  const char* loop;
  const char* message;
};
void PrintTo(const BadPonds& c, std::ostream* os) { *os << c.name; }

class PondsErrorTest : public ScratchFolder, public ::testing::WithParamInterface<BadPonds> {};

TEST_P(PondsErrorTest, NamesThePondAndWhatIsWrong) {
  const BadPonds& c = GetParam();
  const std::string loop = std::string("[loop]\nmass_flow_rate = 1000.0\nload_w = -2000.0\n") + c.loop;
  try {
    parse(with_ponds(base_text(), c.entries, loop));
    FAIL() << "no error for " << c.name;
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PondsErrorTest,
    ::testing::Values(
        BadPonds{"one_entry", {""}, "", "[[pond]] lists the ponds of one loop: give two or more entries"},
        BadPonds{"shares_not_one", {"flow_share = 0.5", "flow_share = 0.4"}, "",
                 "the flow shares of the ponds in parallel add up to 0.9, not 1"},
        BadPonds{"share_of_some", {"", "flow_share = 0.5"}, "",
                 "pond.flow_share is given for this pond but not for the first"},
        BadPonds{"share_missing", {"flow_share = 0.5", ""}, "", "is missing the key 'flow_share'"},
        BadPonds{"share_in_series", {"flow_share = 0.5", "flow_share = 0.5"}, "connection = \"series\"\n",
                 "pond.flow_share: the ponds are in series"},
        BadPonds{"same_name", {"name = \"x\"", "name = \"x\""}, "", "\"x\" names an earlier pond too"},
        BadPonds{"bad_name", {"name = \"a.b\"", ""}, "", "pond.name must be 1 to 40 letters, digits and underscores"},
        BadPonds{"other_mode", {"", "mode = 2\nsite_elevation = 200"}, "",
                 "pond \"pond2\" is in mode 2, but the first pond, \"pond1\", is in mode 1"},
        BadPonds{"other_connection", {"", ""}, "connection = \"ring\"\n",
                 "loop.connection must be \"parallel\""}),
    [](const ::testing::TestParamInfo<BadPonds>& c) { return std::string(c.param.name); });

TEST_F(PondsTest, ConnectionNeedsPondsAndSizeOnePond) {
  EXPECT_THROW(parse(edited(base_text(), "[loop]\n", "[loop]\nconnection = \"series\"\n")), DescriptionError);
  const std::string two_ponds = two("", "", "[loop]\nmass_flow_rate = 1000.0\nload_w = -2000.0\n");
  try {
    parse(two_ponds + "\n[size]\ncircuit_length = [50.0, 300.0]\neft_min_c = 0.0\neft_max_c = 30.0\n");
    FAIL() << "[size] with two ponds";
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("[size] sizes the coil of one pond"), std::string::npos) << e.what();
  }
}

// Ten January days of the bundled pond in each mode (mode 3, 2 and 1), at a
// constant flow and load, one pond of the description's design or several
// of it.
struct Mode {
  const char* name;
  const char* example;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class TwoEqualPondsTest : public ScratchFolder, public ::testing::WithParamInterface<Mode> {
 protected:
  // The example's description over ten days with `ponds` (its [pond] table,
  // or entries of it) and the loop given.
  Description ten_days(const std::vector<std::string>& entries, const std::string& loop) const {
    const std::string text = read_text(examples_folder() / "pondsim" / GetParam().example);
    const std::size_t from = text.find("[pond]\n"), to = text.find("[weather]\n");
    const std::string body = text.substr(from + 7, to - from - 7);
    std::string ponds = entries.empty() ? "[pond]\n" + body : "";
    for (const std::string& e : entries) ponds += "[[pond]]\n" + e + "\n" + body;
    const std::size_t weather_end = text.find("[loop]\n");
    std::string out = "[simulation]\nstop_h = 240\nstep_h = 1.0\n\n" + ponds +
                      text.substr(to, weather_end - to) + loop + "\n[output]\nresults = \"out/results.csv\"\n";
    Description d = parse_description(out, GetParam().example, examples_folder() / "pondsim", folder_);
    read_weather_header(d);
    return d;
  }

  std::vector<StepRecord> run(const Description& d, Summary& summary) const {
    std::vector<StepRecord> rows;
    RunOptions options;
    options.write_files = false;
    options.write_report = false;
    options.row = [&rows](const StepRecord& r) { rows.push_back(r); };
    // With an ice cover: the reference run without flow, of each pond.
    options.open_unit = [](const Description& reference) { return open_component(reference, POND_TYPE417_PATH); };
    const auto unit = open_component(d, POND_TYPE417_PATH);
    summary = run_simulation(d, *unit, options).summary;
    return rows;
  }
};

TEST_P(TwoEqualPondsTest, InParallelAtHalfTheFlowEachEqualOnePondAtHalfTheLoad) {
  Summary one_summary, two_summary;
  const std::vector<StepRecord> one =
      run(ten_days({}, "[loop]\nmass_flow_rate = 900.0\nload_w = -2500.0\n"), one_summary);
  const std::vector<StepRecord> two = run(
      ten_days({"name = \"a\"", "name = \"b\""}, "[loop]\nmass_flow_rate = 1800.0\nload_w = -5000.0\n"),
      two_summary);
  ASSERT_EQ(one.size(), 240u);
  ASSERT_EQ(two.size(), one.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    ASSERT_EQ(two[k].ponds.size(), 2u);
    for (const PondStep& pond : two[k].ponds) {
      ASSERT_EQ(pond.outputs, one[k].outputs) << "step " << k + 1;
      ASSERT_EQ(pond.inputs, one[k].inputs) << "step " << k + 1;
    }
    ASSERT_EQ(two[k].outputs[Output::OUTLET_TEMPERATURE], one[k].outputs[Output::OUTLET_TEMPERATURE]);
    ASSERT_EQ(two[k].load_w, 2.0 * one[k].load_w);
    ASSERT_EQ(two[k].loop.calls, one[k].loop.calls);
  }
  ASSERT_EQ(two_summary.ponds.size(), 2u);
  const nlohmann::ordered_json alone = PondSummary{"a", 0.5, one_summary}.to_json();
  EXPECT_EQ(two_summary.ponds[0].to_json(), alone);
  EXPECT_EQ(two_summary.ponds[1].to_json(), alone);
  EXPECT_EQ(two_summary.heat_extracted_kwh, 2.0 * one_summary.heat_extracted_kwh);
  EXPECT_GT(one_summary.heat_extracted_kwh, 0.0);
  EXPECT_EQ(two_summary.to_json()["ponds"]["b"]["flow_share"], 0.5);
  if (has_ice(one_summary.mode)) {
    EXPECT_TRUE(alone["ice"]["latent_heat_from_ice_by_coil_kwh"].is_number());
  }
}

TEST_P(TwoEqualPondsTest, InSeriesTheSecondPondTakesTheFirstOnesOutlet) {
  Summary s;
  const std::vector<StepRecord> rows =
      run(ten_days({"", ""}, "[loop]\nconnection = \"series\"\nmass_flow_rate = 900.0\nload_w = -5000.0\n"), s);
  ASSERT_EQ(rows.size(), 240u);
  for (const StepRecord& r : rows) {
    ASSERT_EQ(r.ponds[1].inputs[Input::INLET_TEMPERATURE], r.ponds[0].outputs[Output::OUTLET_TEMPERATURE]);
    ASSERT_EQ(r.ponds[0].inputs[Input::INLET_TEMPERATURE], r.inputs[Input::INLET_TEMPERATURE]);
    ASSERT_EQ(r.ponds[1].inputs[Input::MASS_FLOW_RATE], 900.0);
    ASSERT_EQ(r.outputs[Output::OUTLET_TEMPERATURE], r.ponds[1].outputs[Output::OUTLET_TEMPERATURE]);
  }
  // The first pond gives more heat: its liquid arrives the colder.
  EXPECT_GT(s.ponds[0].figures.heat_extracted_kwh, s.ponds[1].figures.heat_extracted_kwh);
  // The loop's net heat is the ponds' together (a step may have one pond
  // take heat while the other gives some).
  auto net = [](const Summary& x) { return x.heat_extracted_kwh - x.heat_rejected_kwh; };
  EXPECT_NEAR(net(s), net(s.ponds[0].figures) + net(s.ponds[1].figures), 1e-9 * s.heat_extracted_kwh);
}

TEST_P(TwoEqualPondsTest, TheReportAndTheTextShowEachPond) {
  const Description d = ten_days({"name = \"north\"\nflow_share = 0.6", "name = \"south\"\nflow_share = 0.4"},
                                 "[loop]\nmass_flow_rate = 1800.0\nload_w = -5000.0\n");
  RunOptions options;
  options.write_files = false;
  options.report_in_memory = true;
  const auto unit = open_component(d, POND_TYPE417_PATH);
  const RunOutcome outcome = run_simulation(d, *unit, options);
  const std::string& page = outcome.report_page;
  ASSERT_FALSE(page.empty());
  for (const char* part : {"\"ponds\":[\"north\",\"south\"]", "\"pond_temperature_c.south\":",
                           "south: Parameter 4: POND_LENGTH", "north: Flow share"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_EQ(page.find("\"pond_temperature_c\":["), std::string::npos) << "the one pond's line, in a loop of two";
  const std::string text = outcome.summary.to_text();
  EXPECT_NE(text.find("  pond \"south\" (flow share 0.4):\n    heat rejected into the pond"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n  pond temperature"), std::string::npos) << "the loop has no pond temperature of its own";
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoEqualPondsTest,
                         ::testing::Values(Mode{"layered_mode3", "example.toml"},
                                           Mode{"ice_mode2", "ice_cover_mode2.toml"},
                                           Mode{"open_mode1", "open_water_mode1.toml"}),
                         [](const ::testing::TestParamInfo<Mode>& m) { return std::string(m.param.name); });

}  // namespace
}  // namespace pond::sim::testing
