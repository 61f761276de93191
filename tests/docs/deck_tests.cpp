// The example TRNSYS deck, examples/trnsys/pond_heat_pump.dck, read as TRNSYS
// reads it, and its pond run through our kernel beside pondsim.
//
// TRNSYS itself cannot run here, nor its weather reader (Type 109), its
// psychrometrics (Type 33) or its sky temperature (Type 69). The check stands
// in for those three units with the weather inputs that pondsim computes from
// the bundled weather file, output by output as the Types number their
// outputs, and runs everything else of the deck as written: its constants and
// equations (the heat pump's schedule, the loop's return temperature, the
// conversion of the radiation), the connections of the pond's nine inputs,
// its 25 parameters, and TRNSYS's successive substitution within each step
// (the deck's TOLERANCES and LIMITS). pondsim runs the same pond with the
// same weather and the deck's loop (its flow and its heat pump's load). A
// connection to the wrong output, a wrong conversion or a wrong sign in the
// loop shows as results that differ from pondsim's, or as a connection the
// stand-ins do not have.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "deck.h"
#include "component/type417_interface.h"
#include "simulator/csv_table.h"
#include "simulator/description.h"
#include "simulator/simulation.h"

namespace pond::deck {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = POND_SOURCE_DIR;
const fs::path DECK_FILE = ROOT / "examples/trnsys/pond_heat_pump.dck";
// The weather of the check: the bundled Chicago O'Hare year (the deck itself
// reads a TMY2 file of the same station in TRNSYS).
const fs::path WEATHER_FILE = ROOT / "examples/weather/USA_IL_Chicago-OHare.Intl.AP.725300_TMY3.epw";

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double value_of(std::string_view expression, std::map<std::string, double> names = {},
                std::map<std::pair<int, int>, double> outputs = {}) {
  const Lookup lookup{[&](const std::string& n) { return names.at(n); },
                      [&](int u, int o) { return outputs.at({u, o}); }};
  return evaluate(expression, lookup);
}

// ------------------------------------------------------------ the reader

TEST(DeckExpressions, EvaluateAsTrnsysDoes) {
  struct Case {
    const char* expression;
    double value;
  };
  const Case cases[] = {
      {"1 + 2 * 3", 7.0},
      {"(1 + 2) * 3", 9.0},
      {"2^3^2", 512.0},               // right-associative
      {"-2^2", -4.0},                 // the sign binds less tightly
      {"2^-1", 0.5},
      {"10 / 4 / 5", 0.5},            // left-associative
      {"1.5E-1 * 2", 0.3},
      {"MOD(25, 24)", 1.0},
      {"MOD(-1, 24)", -1.0},          // the sign of the dividend, as Fortran's MOD
      {"GE(6, 6) * LT(6, 22)", 1.0},  // 06:00 is in the schedule
      {"GE(22, 6) * LT(22, 22)", 0.0},
      {"MAX(1, 2) + ABS(-3) + MIN(4, -4) + INT(-2.7)", -1.0},
      {"NOT(0) + AND(1, 0) + OR(0, 2) + EQL(3, 3)", 3.0},
      {"hour + Flow", 25.0},          // names in any case
      {"[3,2] - 21600 * 1 / (1800 * 3.8)", 2.0 - 21600.0 / (1800.0 * 3.8)},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(value_of(c.expression, {{"HOUR", 7.0}, {"FLOW", 18.0}}, {{{3, 2}, 2.0}}), c.value)
        << c.expression;
}

TEST(DeckExpressions, RefuseWhatTheyCannotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"FOO(1)", "unknown function FOO"},
      {"MOD(1)", "MOD takes 2 arguments, not 1"},
      {"1 +", "a value expected at the end"},
      {"(1 + 2", "')' expected"},
      {"1 2", "unexpected '2'"},
  };
  for (const auto& [expression, message] : cases) {
    try {
      value_of(expression);
      ADD_FAILURE() << expression << " was read";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << expression << ": " << e.what();
    }
  }
}

TEST(DeckReader, UnitsConstantsAndEquations) {
  const Deck d = read_deck(
      "* a comment line\n"
      "VERSION 16\n"
      "CONSTANTS 2\n"
      "A = 2      ! comment\n"
      "B = A * 3\n"
      "EQUATIONS 1\n"
      "G = [1,12] / 12.96\n"
      "NAN_CHECK 1\n"
      "UNIT 3 TYPE 417 Pond\n"
      "PARAMETERS 3\n"
      "1 B\n"
      "c\n"
      "INPUTS 3\n"
      "1,1 G\n"
      "0,0\n"
      "0.5 -10.0\n"
      "7\n"
      "UNIT 5 TYPE 25 Printer\n"
      "PARAMETERS 1\n"
      "1\n"
      "INPUTS 2\n"
      "3,1 3,2\n"
      "T_pond T_out\n"
      "C C\n"  // the printer's units line
      "END\n");
  ASSERT_EQ(d.units.size(), 2u);
  const Unit& pond = *d.unit_of_type(417);
  EXPECT_EQ(pond.number, 3);
  EXPECT_EQ(pond.line, 9);
  EXPECT_EQ(pond.parameters, (std::vector<std::string>{"1", "B", "c"}));
  ASSERT_EQ(pond.inputs.size(), 3u);
  EXPECT_EQ(pond.inputs[0].unit, 1);
  EXPECT_EQ(pond.inputs[0].output, 1);
  EXPECT_EQ(pond.inputs[1].name, "G");
  EXPECT_EQ(pond.inputs[2].unit, 0);
  EXPECT_EQ(pond.initial_values, (std::vector<std::string>{"0.5", "-10.0", "7"}));
  EXPECT_EQ(d.unit_of_type(25)->initial_values, (std::vector<std::string>{"T_pond", "T_out"}));
  EXPECT_EQ(d.statement("nan_check"), "1");
  EXPECT_EQ(constant_values(d), (std::map<std::string, double>{{"A", 2.0}, {"B", 6.0}}));
  ASSERT_NE(d.assignment("g"), nullptr);
  EXPECT_EQ(d.assignment("g")->line, 7);
}

TEST(DeckReader, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"CONSTANTS 2\nA = 1\n", "line 1: CONSTANTS 2 announced, 1 found"},
      {"EQUATIONS 1\nX 1\n", "line 2: 'X 1' is not NAME = expression"},
      {"UNIT 3 TYPE 417\nPARAMETERS 3\n1\n2\nINPUTS 1\n1,1\n0\n",
       "line 5: 3 parameters announced on line 2, 2 found before this statement"},
      {"UNIT 3 TYPE 417\nINPUTS 2\n1,1 2;1\n0 0\n", "line 3: '2;1' is neither a connection u,o nor a name"},
      {"UNIT 3 TYPE 417\nINPUTS 1\n1,1\n", "line 2: the initial values of the inputs are missing"},
      {"SIMULATION 0 1 1\nFOO 3\n", "line 2: 'FOO' starts no statement"},
      {"UNIT 3 TYP 417\n", "line 1: UNIT u TYPE t expected"},
  };
  for (const auto& [text, message] : cases) {
    try {
      read_deck(text);
      ADD_FAILURE() << text << " was read";
    } catch (const DeckError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  const Deck d = read_deck("CONSTANTS 2\nA = B\nB = 1\n");
  EXPECT_THROW(constant_values(d), DeckError);  // B is defined after A
}

// ----------------------------------------------------- the deck's own rules

TEST(ExampleDeck, IsAModeTwoDeckWithTheHeatCarrierLiquid) {
  const Deck d = read_deck(read_text(DECK_FILE));
  const Unit* pond = d.unit_of_type(type417::TYPE_NUMBER);
  ASSERT_NE(pond, nullptr);
  const std::map<std::string, double> constants = constant_values(d);
  auto parameter = [&](int n) {
    const std::string& v = pond->parameters.at(static_cast<std::size_t>(n - 1));
    return constants.count(v) ? constants.at(v) : std::stod(v);
  };
  EXPECT_EQ(pond->parameters.size(), static_cast<std::size_t>(type417::parameter_count(2)));
  EXPECT_EQ(type417::mode_of(parameter(1)), 2);
  EXPECT_NE(parameter(14), 1.0) << "the coil's liquid falls below 0 degC under the ice: not water";
  EXPECT_GT(parameter(15), 0.0);
  EXPECT_EQ(pond->inputs.size(), static_cast<std::size_t>(type417::input_count(2)));
  // A non-finite output stops TRNSYS at once instead of spreading.
  EXPECT_EQ(d.statement("NAN_CHECK"), "1");
  // An online plotter shows the run as it goes.
  EXPECT_NE(d.unit_of_type(65), nullptr);
}

// ------------------------------------------- the deck's pond beside pondsim

// The outputs of the units the check stands in for: the quantity, the column
// of pondsim's results (the pond's inputs as pondsim passes them) and the
// factor from the column's unit to the output's.
//
// Type 109's output numbers (TMY2 mode, one surface) are those of a published
// deck that connects them by number, the weather deck of the SPF-OST pytrnsys
// project (data/ddck/Weather_SPF/weather_data_base.ddck): 1 ambient
// temperature, 2 relative humidity, 3 wind velocity, 4 wind direction,
// 10 solar zenith angle, 11 solar azimuth angle, 12 total, 13 beam and 14 sky
// diffuse radiation on the horizontal in kJ/(h m2); it takes the dew point
// from Type 33's output 8 and connects Type 69's inputs to it. Type 33's
// output 1, the humidity ratio, and Type 69's output 1, the fictive sky
// temperature, are as their documentation lists them.
struct StandIn {
  const char* quantity;
  const char* column;
  double factor;
};
const std::map<int, std::map<int, StandIn>>& stand_ins() {
  static const std::map<int, std::map<int, StandIn>> s = {
      {109,
       {{1, {"dry-bulb temperature, degC", "air_temperature", 1.0}},
        {3, {"wind velocity, m/s", "wind_speed", 1.0}},
        {4, {"wind direction, deg", "wind_direction", 1.0}},
        {10, {"solar zenith angle, deg", "incidence_angle", 1.0}},
        // Input 6 is the irradiance in W/m2 / 3.6; the reader gives kJ/(h m2).
        {12, {"total radiation on the horizontal, kJ/(h m2)", "solar_radiation", 12.96}}}},
      {33, {{1, {"humidity ratio, kg/kg", "air_humidity_ratio", 1.0}}}},
      {69, {{1, {"fictive sky temperature, degC", "sky_temperature", 1.0}}}},
  };
  return s;
}

// pondsim's results: every column, one value per step.
using Columns = std::map<std::string, std::vector<double>>;

Columns read_results(const fs::path& file) {
  std::vector<sim::ColumnRequest> wanted;
  std::vector<std::string> names = {"time_h", "inlet_temperature", "mass_flow_rate", "load_w"};
  // The deck's pond is in mode 2: its inputs and outputs.
  for (int n = 1; n <= type417::input_count(2); ++n) names.emplace_back(type417::INPUTS[static_cast<std::size_t>(n - 1)].key);
  for (int n = 1; n <= type417::output_count(2); ++n) names.emplace_back(type417::OUTPUTS[static_cast<std::size_t>(n - 1)].key);
  const std::set<std::string> unique(names.begin(), names.end());
  names.assign(unique.begin(), unique.end());
  for (const std::string& n : names) wanted.push_back({n, "the check"});
  const sim::CsvTable table = sim::CsvTable::read(file, wanted);
  Columns columns;
  for (std::size_t i = 0; i < names.size(); ++i) columns[names[i]] = table.column(i);
  return columns;
}

// The deck's pond unit, driven as TRNSYS drives it, with the stand-ins for the
// weather units.
class DeckRun {
 public:
  DeckRun(const Deck& deck, const Columns& weather)
      : deck_(deck), weather_(weather), constants_(constant_values(deck)),
        pond_(*deck.unit_of_type(type417::TYPE_NUMBER)) {}

  // Parameter n of the pond unit, a number or a constant of the deck.
  double parameter(std::size_t n) const {
    const std::string& v = pond_.parameters.at(n - 1);
    const auto c = constants_.find(v);
    return c != constants_.end() ? c->second : std::stod(v);
  }
  std::vector<double> parameters() const {
    std::vector<double> p;
    for (std::size_t n = 1; n <= pond_.parameters.size(); ++n) p.push_back(parameter(n));
    return p;
  }
  // A constant or an equation at the time of `step_` (equations are evaluated
  // each time they are asked for, with the pond's current outputs).
  double name(const std::string& n) {
    if (n == "TIME") return time_h_;
    if (const auto c = constants_.find(n); c != constants_.end()) return c->second;
    const Assignment* a = deck_.assignment(n);
    if (!a) throw std::runtime_error(fmt::format("the deck has no constant or equation {}", n));
    if (!evaluating_.insert(n).second) throw std::runtime_error(fmt::format("equation {} refers to itself", n));
    const double v = evaluate(a->expression, lookup());
    evaluating_.erase(n);
    return v;
  }
  double output(int unit, int number) const {
    if (unit == pond_.number) return outputs_.at(static_cast<std::size_t>(number - 1));
    const Unit* u = nullptr;
    for (const Unit& candidate : deck_.units)
      if (candidate.number == unit) u = &candidate;
    if (!u) throw std::runtime_error(fmt::format("[{},{}]: the deck has no unit {}", unit, number, unit));
    const auto type = stand_ins().find(u->type);
    const auto out = type == stand_ins().end() ? nullptr : &type->second;
    if (!out || !out->count(number))
      throw std::runtime_error(fmt::format(
          "[{},{}] is output {} of unit {} (Type {}), which is none of the outputs the pond's inputs "
          "should come from",
          unit, number, number, unit, u->type));
    const StandIn& s = out->at(number);
    return weather_.at(s.column).at(static_cast<std::size_t>(step_ - 1)) * s.factor;
  }
  sim::UnitInputs inputs() {
    sim::UnitInputs in{};
    for (std::size_t i = 0; i < pond_.inputs.size() && i < in.size(); ++i) {
      const Connection& c = pond_.inputs.at(i);
      in[i] = !c.name.empty() ? name(c.name) : c.unit != 0 ? output(c.unit, c.output) : initial(i);
    }
    return in;
  }
  double initial(std::size_t i) const { return std::stod(pond_.initial_values.at(i)); }

  // The whole run: the start-time call with the initial values, then each
  // step's calls until the inputs settle within the deck's tolerance (second
  // value of TOLERANCES: relative when positive, absolute when negative), at
  // most the deck's first LIMITS value of them, then the post-convergence
  // call. Returns the pond's outputs and the inputs of each step's last call.
  struct Step {
    sim::UnitOutputs outputs;
    sim::UnitInputs inputs;
    int calls = 0;
    bool converged = false;
  };
  std::vector<Step> run(sim::UnitSession& unit, int steps) {
    std::istringstream tolerances(deck_.statement("TOLERANCES").value_or(""));
    double integration = 0.0, convergence = 0.0;
    tolerances >> integration >> convergence;
    std::istringstream limits(deck_.statement("LIMITS").value_or(""));
    int max_calls = 0;
    limits >> max_calls;
    if (!(convergence != 0.0) || max_calls < 1)
      throw std::runtime_error("the deck's TOLERANCES and LIMITS give no convergence rule");
    const double start_h = name("START"), step_h = name("STEP");

    sim::UnitInputs start_inputs{};
    for (std::size_t i = 0; i < pond_.initial_values.size() && i < start_inputs.size(); ++i) start_inputs[i] = initial(i);
    outputs_ = unit.start(start_inputs);

    std::vector<Step> result;
    for (step_ = 1; step_ <= steps; ++step_) {
      time_h_ = start_h + static_cast<double>(step_) * step_h;
      Step s;
      sim::UnitInputs in = inputs();
      for (int iteration = 0;; ++iteration) {
        outputs_ = unit.call(step_, iteration, in);
        s.calls = iteration + 1;
        for (std::size_t k = 0; k < static_cast<std::size_t>(type417::output_count(2)); ++k)
          if (!std::isfinite(outputs_[k]))
            throw std::runtime_error(fmt::format("step {}: output {} is {} (NAN_CHECK 1 stops here)", step_,
                                                 k + 1, outputs_[k]));
        const sim::UnitInputs next = inputs();
        bool settled = true;
        for (std::size_t k = 0; k < in.size(); ++k) {
          const double limit = convergence > 0.0 ? convergence * std::abs(next[k]) : -convergence;
          if (std::abs(next[k] - in[k]) > limit) settled = false;
        }
        if (settled || s.calls >= max_calls) {
          s.converged = settled;
          break;
        }
        in = next;
      }
      s.outputs = outputs_;
      s.inputs = in;
      result.push_back(s);
      unit.post_convergence(step_);
    }
    unit.finish();
    return result;
  }

 private:
  Lookup lookup() {
    return {[this](const std::string& n) { return name(n); }, [this](int u, int o) { return output(u, o); }};
  }

  const Deck& deck_;
  const Columns& weather_;
  std::map<std::string, double> constants_;
  const Unit& pond_;
  std::set<std::string> evaluating_;
  sim::UnitOutputs outputs_{};
  long step_ = 0;
  double time_h_ = 0.0;
};

class ExampleDeckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("pond_deck_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The pondsim description of the deck's pond and loop: its parameters, the
  // bundled weather, and its flow and load hour by hour from its equations
  // (the heat pump draws HP_LOAD kJ/h while HP_ON is 1; LOOP_FLOW flows).
  sim::Description description(DeckRun& run, const Deck& deck, int steps) const {
    std::ostringstream loop;
    loop << "time_h,flow_kg_h,load_w\n";
    const double start_h = run.name("START"), step_h = run.name("STEP");
    for (int k = 1; k <= steps; ++k) {
      const double t = start_h + k * step_h;
      std::function<double(const std::string&)> name_at;
      const Lookup at_t{[&](const std::string& n) { return name_at(n); },
                        [](int u, int o) -> double {
                          throw std::runtime_error(fmt::format("the loop's flow or load uses [{},{}]", u, o));
                        }};
      name_at = [&](const std::string& n) {
        if (n == "TIME") return t;
        const Assignment* a = deck.assignment(n);
        if (!a) throw std::runtime_error("the deck has no constant or equation " + n);
        return evaluate(a->expression, at_t);
      };
      loop << fmt::format("{},{},{}\n", t, evaluate("LOOP_FLOW", at_t), -evaluate("HP_LOAD * HP_ON", at_t) / 3.6);
    }
    std::ofstream(folder_ / "loop.csv") << loop.str();
    std::string parameters;
    for (double p : run.parameters()) parameters += fmt::format("{}{}", parameters.empty() ? "" : ", ", p);
    const std::string text = fmt::format(
        "[simulation]\nstart_h = {}\nstop_h = {}\nstep_h = {}\n"
        "[pond]\nparameters = [{}]\n"
        "[weather]\nfile = \"{}\"\n"
        "[loop]\nmass_flow_rate = {{ file = \"loop.csv\", column = \"flow_kg_h\" }}\n"
        "load_w = {{ file = \"loop.csv\", column = \"load_w\" }}\n"
        "[output]\nresults = \"results.csv\"\n",
        start_h, start_h + steps * step_h, step_h, parameters, WEATHER_FILE.generic_string());
    return sim::parse_description(text, "deck.toml", folder_, folder_);
  }

  fs::path folder_;
};

TEST_F(ExampleDeckRun, AgreesWithPondsimInModeTwo) {
  const Deck deck = read_deck(read_text(DECK_FILE));
  const Columns no_weather;
  DeckRun setup(deck, no_weather);
  const int steps = static_cast<int>((setup.name("STOP") - setup.name("START")) / setup.name("STEP"));
  ASSERT_EQ(steps, 8760);
  const sim::Description d = description(setup, deck, steps);
  {
    sim::RunOptions options;
    options.write_report = false;
    auto unit = sim::open_component(d, POND_TYPE417_PATH);
    sim::run_simulation(d, *unit, options);
  }
  const Columns pondsim = read_results(folder_ / "results.csv");
  ASSERT_EQ(pondsim.at("time_h").size(), static_cast<std::size_t>(steps));

  DeckRun run(deck, pondsim);
  auto unit = sim::open_component(d, POND_TYPE417_PATH);
  const std::vector<DeckRun::Step> result = run.run(*unit, steps);

  // The deck closes the loop with a specific heat that is a straight line in
  // the outlet temperature, CP_LIQUID, where pondsim takes the liquid's own
  // there (propylene glycol at 30 % by mass, mode 2's heat-carrier liquid:
  // the line lies within 0.05 % of it from -10 to 30 degC). Both close the
  // loop to about 0.001 K (pondsim absolutely, the deck relatively to 0.1 %
  // of the inlet, at most 0.03 K at 28 degC): the inlets may differ by
  // 0.043 K. The pond's 1500 m3 and its ice smooth what remains. (Measured:
  // pond 0.0003 K, outlet 0.021 K, inlet 0.041 K, ice 0.006 mm, heat
  // 0.022 %.)
  struct Worst {
    double value = 0.0;
    long step = 0;
    void see(double v, long s) {
      if (std::abs(v) > std::abs(value)) value = v, step = s;
    }
  };
  Worst pond_t, outlet_t, inlet_t, ice_m;
  double deck_heat_kj = 0.0, pondsim_heat_kj = 0.0;
  int unsettled = 0;
  for (long k = 0; k < steps; ++k) {
    const DeckRun::Step& s = result[static_cast<std::size_t>(k)];
    const auto at = static_cast<std::size_t>(k);
    pond_t.see(s.outputs[0] - pondsim.at("pond_temperature")[at], k + 1);
    outlet_t.see(s.outputs[1] - pondsim.at("outlet_temperature")[at], k + 1);
    inlet_t.see(s.inputs[7] - pondsim.at("inlet_temperature")[at], k + 1);
    ice_m.see(s.outputs[10] - pondsim.at("ice_thickness")[at], k + 1);
    EXPECT_EQ(s.inputs[8], pondsim.at("mass_flow_rate")[at]) << "step " << k + 1;
    deck_heat_kj += s.outputs[3];
    pondsim_heat_kj += pondsim.at("fluid_heat_rate")[at];
    if (!s.converged) ++unsettled;
  }
  EXPECT_LT(std::abs(pond_t.value), 0.011) << "pond temperature, step " << pond_t.step;
  EXPECT_LT(std::abs(outlet_t.value), 0.05) << "coil outlet, step " << outlet_t.step;
  EXPECT_LT(std::abs(inlet_t.value), 0.05) << "coil inlet, step " << inlet_t.step;
  EXPECT_LT(std::abs(ice_m.value), 0.0004) << "ice thickness, step " << ice_m.step;
  EXPECT_NEAR(deck_heat_kj / pondsim_heat_kj, 1.0, 0.004);
  EXPECT_EQ(unsettled, 0) << "steps whose inputs did not settle within the deck's LIMITS";
  // The run is the cold-climate pond of the ice-cover example: the pond freezes.
  double thickest = 0.0;
  for (const DeckRun::Step& s : result) thickest = std::max(thickest, s.outputs[10]);
  EXPECT_GT(thickest, 0.1);
  std::cout << fmt::format(
      "deck against pondsim over {} steps: pond {:+.2g} K (step {}), outlet {:+.2g} K (step {}), inlet "
      "{:+.2g} K (step {}), ice {:+.2g} m (step {}); heat from the liquid {:.6f} of pondsim's\n",
      steps, pond_t.value, pond_t.step, outlet_t.value, outlet_t.step, inlet_t.value, inlet_t.step, ice_m.value,
      ice_m.step, deck_heat_kj / pondsim_heat_kj);
}

// A connection to an output that is not the quantity the input wants is
// named, not run: here the solar azimuth angle in place of the radiation.
TEST_F(ExampleDeckRun, AConnectionToAnotherOutputIsNamed) {
  std::string text = read_text(DECK_FILE);
  const std::string from = "G_POND = [1,12] / 12.96";
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), "G_POND = [1,11] / 12.96");
  const Deck deck = read_deck(text);
  Columns weather;
  for (int n = 1; n <= type417::input_count(2); ++n)
    weather[std::string(type417::INPUTS[static_cast<std::size_t>(n - 1)].key)] = {1.0};
  DeckRun run(deck, weather);
  auto unit = sim::open_component(description(run, deck, 1), POND_TYPE417_PATH);
  try {
    run.run(*unit, 1);
    ADD_FAILURE() << "the deck ran";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("[1,11] is output 11 of unit 1 (Type 109)"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace pond::deck
