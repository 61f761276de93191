// The example TRNSYS decks of examples/trnsys/ (the pond in mode 2,
// pond_heat_pump.dck, and in mode 3, pond_layered.dck), read as TRNSYS reads
// them, checked against descriptions written independently of them, and
// their ponds run through our kernel beside pondsim.
//
// TRNSYS itself cannot run here, nor its weather reader (Type 109), its
// psychrometrics (Type 33) or its sky temperature (Type 69). So each deck is
// checked three ways:
//   - its pond's parameters against the pondsim description of the same pond
//     (examples/pondsim/ice_cover_mode2.toml, example.toml), value by value,
//     and through the unit's own start-time call on our kernel, whose
//     warnings (a value typed in TRNSYS's usual unit) are faults here;
//   - every connection of Types 33, 69 and 417, and the modes of Types 109,
//     33 and 69, against the quantities the Types document for their inputs
//     and outputs (the table below): a connection to another output of the
//     right unit is named, not run;
//   - its year: the check stands in for the three weather units with the
//     weather inputs that pondsim computes from the bundled weather file,
//     output by output as the Types number their outputs, and runs
//     everything else of the deck as written (its constants and equations:
//     the heat pump's schedule, the loop's return temperature, the
//     conversion of the radiation, the snowfall of the normals), with
//     TRNSYS's successive substitution within each step (the deck's
//     TOLERANCES and LIMITS). pondsim runs the description's pond with the
//     same weather, the deck's loop (its flow and its heat pump's load) and
//     the deck's snowfall; the years must agree.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "deck.h"
#include "component/type417_description.h"
#include "component/type417_interface.h"
#include "kernel/driver.h"
#include "kernel/kernel.h"
#include "simulator/csv_table.h"
#include "simulator/description.h"
#include "simulator/simulation.h"

namespace pond::deck {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = POND_SOURCE_DIR;
const fs::path DECKS = ROOT / "examples/trnsys";
const fs::path DESCRIPTIONS = ROOT / "examples/pondsim";

// Each example deck and the description of its pond written independently of
// it: the bundled example's pond in mode 2 and in mode 3.
struct ExampleDeck {
  const char* deck;
  const char* description;
  int mode;
};
constexpr ExampleDeck EXAMPLE_DECKS[] = {
    {"pond_heat_pump.dck", "ice_cover_mode2.toml", 2},
    {"pond_layered.dck", "example.toml", 3},
};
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

// ----------------------------------------------------- the decks' own rules

// The deck of `e`, read.
Deck example_deck(const ExampleDeck& e) { return read_deck(read_text(DECKS / e.deck)); }

// The description of `e`'s pond, with the weather file's header read (the
// site's elevation and latitude, parameters 22 and 31, come from it).
// The layered deck keeps the coil the bundled example had before its sizing
// chose one (four 150 m circuits of 32 mm at 30 %, whose specific heat the
// deck's CP_LIQUID line follows), and a deck starts cold: the description it
// is held to is the bundled example with that coil and no warm-up year.
std::string described_text(const ExampleDeck& e) {
  std::string text = read_text(DESCRIPTIONS / e.description);
  if (std::string_view(e.description) != "example.toml") return text;
  const std::pair<const char*, const char*> former[] = {
      {"\ncircuit_count = 1 ", "\ncircuit_count = 4 "},
      {"\ncircuit_length = 250.0 ", "\ncircuit_length = 150.0 "},
      {"\npipe_outer_diameter = 0.040 ", "\npipe_outer_diameter = 0.032 "},
      {"\npipe_wall_thickness = 0.0037 ", "\npipe_wall_thickness = 0.0029 "},
      {"\nconcentration = 20 ", "\nconcentration = 30 "},
      {"\nwarmup_years = 1 ", "\nwarmup_years = 0 "},
  };
  for (const auto& [now, then] : former) {
    const std::size_t at = text.find(now);
    if (at == std::string::npos) throw std::runtime_error(fmt::format("example.toml: no '{}'", now + 1));
    text.replace(at, std::string_view(now).size(), then);
  }
  return text;
}

sim::Description independent_description(const ExampleDeck& e) {
  sim::Description d = sim::parse_description(described_text(e), e.description, DESCRIPTIONS, DESCRIPTIONS);
  sim::read_weather_header(d);
  return d;
}

// Parameter n of the pond unit of `deck`: a number or a constant of the deck.
double pond_parameter(const Deck& deck, std::size_t n) {
  const std::map<std::string, double> constants = constant_values(deck);
  const std::string& v = deck.unit_of_type(type417::TYPE_NUMBER)->parameters.at(n - 1);
  const auto c = constants.find(v);
  return c != constants.end() ? c->second : std::stod(v);
}

TEST(ExampleDecks, AreUnitsOfTheirModeWithTheHeatCarrierLiquid) {
  for (const ExampleDeck& e : EXAMPLE_DECKS) {
    SCOPED_TRACE(e.deck);
    const Deck d = example_deck(e);
    const Unit* pond = d.unit_of_type(type417::TYPE_NUMBER);
    ASSERT_NE(pond, nullptr);
    EXPECT_EQ(pond->parameters.size(), static_cast<std::size_t>(type417::parameter_count(e.mode)));
    EXPECT_EQ(type417::mode_of(pond_parameter(d, 1)), e.mode);
    EXPECT_NE(pond_parameter(d, 14), 1.0) << "the coil's liquid falls below 0 degC under the ice: not water";
    EXPECT_GT(pond_parameter(d, 15), 0.0);
    EXPECT_EQ(pond->inputs.size(), static_cast<std::size_t>(type417::input_count(e.mode)));
    // A non-finite output stops TRNSYS at once instead of spreading.
    EXPECT_EQ(d.statement("NAN_CHECK"), "1");
    // An online plotter shows the run as it goes.
    EXPECT_NE(d.unit_of_type(65), nullptr);
  }
}

// TRNSYS on Windows keeps its decks with CRLF line ends, and the release
// folder ships them so; .gitattributes keeps git from converting them.
TEST(ExampleDecks, EveryLineEndsInCrLf) {
  for (const ExampleDeck& e : EXAMPLE_DECKS) {
    const std::string text = read_text(DECKS / e.deck);
    ASSERT_FALSE(text.empty()) << e.deck;
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') continue;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << e.deck << ":" << line << " ends in LF alone";
      ++line;
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << e.deck << ": the last line has no line end";
  }
}

// ------------------------------------------------ what the Types document

// The quantities the Types of the decks give at their outputs and take at
// their inputs, as their documentation numbers them.
//
// Type 109's outputs (TMY2 mode, one surface) are numbered as a published
// deck connects them, the weather deck of the SPF-OST pytrnsys project
// (data/ddck/Weather_SPF/weather_data_base.ddck): 1 ambient temperature,
// 2 relative humidity, 3 wind velocity, 4 wind direction, 10 solar zenith
// angle, 11 solar azimuth angle, 12 total, 13 beam and 14 sky diffuse
// radiation on the horizontal in kJ/(h m2); the same deck takes the dew point
// from Type 33's output 8 into Type 69. Type 33's output 1, the humidity
// ratio, and Type 69's output 1, the fictive sky temperature, are as their
// documentation lists them, and so are their inputs: Type 33 in its mode 2
// takes the dry-bulb temperature, the relative humidity and the pressure;
// Type 69 with parameter 1 = 0 (the cloudiness from the dew point) the
// ambient temperature, the dew point and the beam and diffuse radiation on
// the horizontal.
namespace quantity {
constexpr const char* AIR = "the ambient (dry-bulb) temperature";
constexpr const char* RH = "the relative humidity";
constexpr const char* WIND = "the wind velocity";
constexpr const char* WIND_DIRECTION = "the wind direction";
constexpr const char* ZENITH = "the solar zenith angle";
constexpr const char* AZIMUTH = "the solar azimuth angle";
constexpr const char* TOTAL = "the total radiation on the horizontal";
constexpr const char* BEAM = "the beam radiation on the horizontal";
constexpr const char* DIFFUSE = "the sky diffuse radiation on the horizontal";
constexpr const char* HUMIDITY_RATIO = "the humidity ratio";
constexpr const char* DEW_POINT = "the dew point temperature";
constexpr const char* SKY = "the fictive sky temperature";
constexpr const char* OUTLET = "the pond's coil outlet temperature";
constexpr const char* NONE = "no unit's output (constants and equations of the deck)";
}  // namespace quantity

const std::map<int, std::map<int, const char*>>& documented_outputs() {
  namespace q = quantity;
  static const std::map<int, std::map<int, const char*>> o = {
      {109, {{1, q::AIR}, {2, q::RH}, {3, q::WIND}, {4, q::WIND_DIRECTION}, {10, q::ZENITH}, {11, q::AZIMUTH},
             {12, q::TOTAL}, {13, q::BEAM}, {14, q::DIFFUSE}}},
      {33, {{1, q::HUMIDITY_RATIO}, {8, q::DEW_POINT}}},
      {69, {{1, q::SKY}}},
      {type417::TYPE_NUMBER, {{2, q::OUTLET}}},
  };
  return o;
}

// What each input of the Types the decks wire up must come from, by input,
// and the factor from that output's unit to the input's (0: an equation of
// the loop, not a conversion).
struct Wanted {
  const char* from;
  double factor = 1.0;
};
const std::map<int, std::vector<Wanted>>& wanted_inputs() {
  namespace q = quantity;
  static const std::map<int, std::vector<Wanted>> w = {
      {33, {{q::AIR}, {q::RH}, {q::NONE, 0.0}}},
      {69, {{q::AIR}, {q::DEW_POINT}, {q::BEAM}, {q::DIFFUSE}}},
      // The pond: 6 the total radiation in kJ/(h m2) / 12.96, 8 the loop's
      // return, which the coil's outlet and the heat pump make.
      {type417::TYPE_NUMBER,
       {{q::AIR}, {q::HUMIDITY_RATIO}, {q::SKY}, {q::WIND}, {q::WIND_DIRECTION}, {q::TOTAL, 1.0 / 12.96}, {q::ZENITH},
        {q::OUTLET, 0.0}, {q::NONE, 0.0}, {q::NONE, 0.0}}},
  };
  return w;
}

// The modes the decks' weather units must run in: parameter 1 of Type 109
// (2, a TMY2 file), of Type 33 (2, from the dry-bulb temperature and the
// relative humidity) and of Type 69 (0, the cloudiness from the dew point).
struct ModeRule {
  int type;
  double parameter_1;
  const char* meaning;
};
constexpr ModeRule MODE_RULES[] = {
    {109, 2.0, "data reader mode 2, the TMY2 file the deck assigns"},
    {33, 2.0, "psychrometrics mode 2, from the dry-bulb temperature and the relative humidity its inputs give"},
    {69, 0.0, "the cloudiness from the dew point its input 2 gives"},
};

// The unit outputs an input's connection refers to: [u,o] directly, or every
// [u,o] of the equation it names and of the equations that one names.
std::set<std::pair<int, int>> referred_outputs(const Deck& deck, const Connection& c) {
  std::set<std::pair<int, int>> found;
  if (c.name.empty()) {
    if (c.unit != 0) found.insert({c.unit, c.output});
    return found;
  }
  static const std::regex OUTPUT(R"(\[\s*(\d+)\s*,\s*(\d+)\s*\])"), NAME(R"([A-Za-z_][A-Za-z0-9_]*)");
  std::set<std::string> seen;
  std::vector<std::string> pending{c.name};
  while (!pending.empty()) {
    const std::string n = pending.back();
    pending.pop_back();
    const Assignment* a = deck.assignment(n);
    if (!a || !seen.insert(a->name).second) continue;
    const std::string& x = a->expression;
    for (std::sregex_iterator m(x.begin(), x.end(), OUTPUT), end; m != end; ++m)
      found.insert({std::stoi((*m)[1]), std::stoi((*m)[2])});
    const std::string without_outputs = std::regex_replace(x, OUTPUT, " ");
    for (std::sregex_iterator m(without_outputs.begin(), without_outputs.end(), NAME), end; m != end; ++m)
      pending.push_back(m->str());
  }
  return found;
}

// What a connection makes of outputs that are all 1: the factor of its
// conversion (1 for a direct connection).
double conversion(const Deck& deck, const Connection& c) {
  if (c.name.empty()) return 1.0;
  const std::map<std::string, double> constants = constant_values(deck);
  std::function<double(const std::string&)> name = [&](const std::string& n) -> double {
    if (n == "TIME") return 0.0;
    if (const auto k = constants.find(n); k != constants.end()) return k->second;
    const Assignment* a = deck.assignment(n);
    if (!a) throw std::runtime_error("the deck has no constant or equation " + n);
    return evaluate(a->expression, Lookup{name, [](int, int) { return 1.0; }});
  };
  return name(c.name);
}

std::string quantity_at(const Deck& deck, int unit, int output) {
  for (const Unit& u : deck.units) {
    if (u.number != unit) continue;
    const auto type = documented_outputs().find(u.type);
    if (type != documented_outputs().end())
      if (const auto q = type->second.find(output); q != type->second.end()) return q->second;
    return fmt::format("output {} of Type {}, which is none of the outputs documented here", output, u.type);
  }
  return fmt::format("unit {}, which the deck does not have", unit);
}

// The connections of Types 33, 69 and 417 and the modes of the weather
// units against what the Types document: one line for each fault.
std::vector<std::string> wiring_faults(const Deck& deck) {
  std::vector<std::string> faults;
  for (const Unit& u : deck.units) {
    const auto wanted = wanted_inputs().find(u.type);
    if (wanted == wanted_inputs().end()) continue;
    for (std::size_t i = 0; i < u.inputs.size() && i < wanted->second.size(); ++i) {
      const std::string want = wanted->second[i].from;
      const double factor = wanted->second[i].factor;
      const std::set<std::pair<int, int>> refs = referred_outputs(deck, u.inputs[i]);
      std::set<std::string> got;
      for (const auto& [unit, output] : refs) got.insert(quantity_at(deck, unit, output));
      const bool right = want == quantity::NONE ? got.empty() : got == std::set<std::string>{want};
      if (right) {
        const double by = factor != 0.0 ? conversion(deck, u.inputs[i]) : 0.0;
        if (factor != 0.0 && !(std::abs(by - factor) <= 1e-12 * factor))
          faults.push_back(fmt::format("line {}: unit {} (Type {}) input {} takes {} times {}, where the units "
                                       "differ by a factor of {}",
                                       u.line, u.number, u.type, i + 1, by, want, factor));
        continue;
      }
      std::string from;
      for (const auto& [unit, output] : refs)
        from += fmt::format("{}[{},{}], {}", from.empty() ? "" : "; ", unit, output, quantity_at(deck, unit, output));
      faults.push_back(fmt::format("line {}: unit {} (Type {}) input {} should come from {}, but comes from {}", u.line,
                                   u.number, u.type, i + 1, want, from.empty() ? quantity::NONE : from));
    }
  }
  const std::map<std::string, double> constants = constant_values(deck);
  for (const ModeRule& r : MODE_RULES) {
    const Unit* u = deck.unit_of_type(r.type);
    if (!u || u->parameters.empty()) {
      faults.push_back(fmt::format("the deck has no unit of Type {} with parameters", r.type));
      continue;
    }
    const std::string& v = u->parameters[0];
    const double value = constants.count(v) ? constants.at(v) : std::stod(v);
    if (value != r.parameter_1)
      faults.push_back(fmt::format("line {}: unit {} (Type {}) parameter 1 is {}, not {}: {}", u->line, u->number,
                                   r.type, value, r.parameter_1, r.meaning));
  }
  return faults;
}

// The pond's parameters against the description's, and the unit's own
// warnings at its start-time call through our kernel.
std::vector<std::string> parameter_faults(const Deck& deck, const sim::Description& described) {
  std::vector<std::string> faults;
  const Unit& pond = *deck.unit_of_type(type417::TYPE_NUMBER);
  const auto count = static_cast<std::size_t>(described.pond.layout.parameters);
  if (pond.parameters.size() != count)
    faults.push_back(fmt::format("the pond has {} parameters, its description {}", pond.parameters.size(), count));
  std::vector<double> given;
  for (std::size_t n = 1; n <= pond.parameters.size(); ++n) {
    const double v = pond_parameter(deck, n);
    given.push_back(v);
    if (n > count) continue;
    const double d = described.pond.parameters[n - 1];
    if (!(std::abs(v - d) <= 1e-12 * std::abs(d)))
      faults.push_back(fmt::format("line {}: parameter {} ({}) is {} in the deck, {} in the description", pond.line, n,
                                   type417::PARAMETERS[n - 1].name, v, d));
  }
  // The start-time call, as TRNSYS makes it, on a kernel of the check's own.
  trndll::Kernel kernel;
  const trndll::ComponentLibrary library(POND_TYPE417_PATH, type417::type_description().entry_point);
  trndll::Driver driver(library.entry(), {0.0, 1.0, 1.0},
                        {trndll::unit_of_type(type417::type_description(), pond.number, given)},
                        {type417::type_description()}, &kernel);
  std::vector<double> initial;
  for (const std::string& v : pond.initial_values) initial.push_back(std::stod(v));
  try {
    driver.initialise();
    driver.start({initial});
  } catch (const trndll::SimulationError& e) {
    faults.push_back(fmt::format("the unit refuses its parameters: {}", e.what()));
  }
  const trndll::KernelScope scope(kernel);
  for (const trndll::KernelError& e : trndll::kernel_errors())
    if (e.operation == trndll::Operation::messages) faults.push_back(trndll::describe(e));
  return faults;
}

std::vector<std::string> deck_faults(const Deck& deck, const sim::Description& described) {
  std::vector<std::string> faults = wiring_faults(deck);
  const std::vector<std::string> more = parameter_faults(deck, described);
  faults.insert(faults.end(), more.begin(), more.end());
  return faults;
}

TEST(ExampleDecks, GiveThePondsOfTheirDescriptionsWiredAsTheTypesDocument) {
  for (const ExampleDeck& e : EXAMPLE_DECKS) {
    const std::vector<std::string> faults = deck_faults(example_deck(e), independent_description(e));
    EXPECT_TRUE(faults.empty()) << e.deck << " against " << e.description << ":\n"
                                << fmt::format("{}", fmt::join(faults, "\n"));
  }
}

// One-line faults of a deck, each caught: rewired inputs of the weather
// units, a weather unit in another mode, a parameter typed in TRNSYS's usual
// unit or left at 0, a conversion left out.
TEST(ExampleDecks, EachOneLineFaultIsCaught) {
  struct Mutation {
    const char* what;
    std::size_t deck;  // in EXAMPLE_DECKS
    const char* from;
    const char* to;
    const char* caught;  // a part of the fault found
  };
  const Mutation mutations[] = {
      {"Type 69 takes the total radiation for the beam", 0, "1,13               ! beam", "1,12               ! beam",
       "unit 4 (Type 69) input 3 should come from the beam radiation on the horizontal, but comes from [1,12], the "
       "total radiation on the horizontal"},
      {"Type 69's beam and diffuse inputs swapped", 0,
       "1,13               ! beam radiation on the horizontal, kJ/(h m2)\r\n1,14",
       "1,14               ! beam radiation on the horizontal, kJ/(h m2)\r\n1,13",
       "unit 4 (Type 69) input 4 should come from the sky diffuse radiation on the horizontal, but comes from [1,13]"},
      {"Type 69 takes the relative humidity for the dew point", 0, "2,8                ! dew point",
       "1,2                ! dew point", "unit 4 (Type 69) input 2 should come from the dew point temperature"},
      {"Type 33 takes the wind for the relative humidity", 0, "1,2                ! relative humidity",
       "1,3                ! relative humidity",
       "unit 2 (Type 33) input 2 should come from the relative humidity, but comes from [1,3], the wind velocity"},
      {"Type 109 in another data reader mode", 0, "2                  ! 1 data reader mode",
       "1                  ! 1 data reader mode", "unit 1 (Type 109) parameter 1 is 1, not 2"},
      {"parameter 16 typed in kJ/(h m K)", 0, "1.5                ! 16 GROUND_CONDUCTIVITY",
       "5.4                ! 16 GROUND_CONDUCTIVITY",
       "parameter 16 (GROUND_CONDUCTIVITY) = 5.4 W/(m K) looks given in kJ/(h m K)"},
      {"parameter 22 left at 0", 0, "SITE_ELEVATION     ! 22", "0                  ! 22",
       "parameter 22 (SITE_ELEVATION) is 0 in the deck, 201 in the description"},
      {"parameter 27 typed in kJ/(m3 K)", 1, "2.2E6              ! 27", "2200               ! 27",
       "parameter 27 (GROUND_HEAT_CAPACITY) = 2200 J/(m3 K) looks given in kJ/(m3 K)"},
      {"the pond's sun from the solar azimuth", 1, "G_POND = [1,12] / 12.96", "G_POND = [1,11] / 12.96",
       "unit 3 (Type 417) input 6 should come from the total radiation on the horizontal, but comes from [1,11], the "
       "solar azimuth angle"},
      {"the pond's sun in kJ/(h m2), unconverted", 1, "G_POND             ! 6", "1,12               ! 6",
       "unit 3 (Type 417) input 6 takes 1 times the total radiation on the horizontal, where the units differ by a "
       "factor of 0.07716049382716049"},
      {"the snow from the pond's own outputs", 1, "SNOWFALL           ! 10", "3,22               ! 10",
       "unit 3 (Type 417) input 10 should come from no unit's output"},
  };
  for (const Mutation& m : mutations) {
    const ExampleDeck& e = EXAMPLE_DECKS[m.deck];
    std::string text = read_text(DECKS / e.deck);
    const std::size_t at = text.find(m.from);
    ASSERT_NE(at, std::string::npos) << m.what << ": " << e.deck << " has no '" << m.from << "'";
    text.replace(at, std::string_view(m.from).size(), m.to);
    std::vector<std::string> faults = deck_faults(read_deck(text), independent_description(e));
    const std::string all = fmt::format("{}", fmt::join(faults, "\n"));
    EXPECT_NE(all.find(m.caught), std::string::npos) << m.what << " in " << e.deck << ": found\n" << all;
  }
}

// ------------------------------------------- the decks' ponds beside pondsim

// The outputs of the units the check stands in for: the column of pondsim's
// results (the pond's inputs as pondsim passes them) and the factor from the
// column's unit to the output's. The other documented outputs (the relative
// humidity, the beam and diffuse radiation, the dew point) feed only the
// units stood in for, whose connections wiring_faults checks.
struct StandIn {
  const char* column;
  double factor;
};
const std::map<int, std::map<int, StandIn>>& stand_ins() {
  static const std::map<int, std::map<int, StandIn>> s = {
      {109,
       {{1, {"air_temperature", 1.0}},
        {3, {"wind_speed", 1.0}},
        {4, {"wind_direction", 1.0}},
        {10, {"incidence_angle", 1.0}},
        // Input 6 is the irradiance in W/m2 / 3.6; the reader gives kJ/(h m2).
        {12, {"solar_radiation", 12.96}}}},
      {33, {{1, {"air_humidity_ratio", 1.0}}}},
      {69, {{1, {"sky_temperature", 1.0}}}},
  };
  return s;
}

// pondsim's results: every column, one value per step.
using Columns = std::map<std::string, std::vector<double>>;

Columns read_results(const fs::path& file, int mode) {
  std::vector<sim::ColumnRequest> wanted;
  std::vector<std::string> names = {"time_h", "inlet_temperature", "mass_flow_rate", "load_w"};
  for (int n = 1; n <= type417::input_count(mode); ++n) names.emplace_back(type417::INPUTS[static_cast<std::size_t>(n - 1)].key);
  for (int n = 1; n <= type417::output_count(mode); ++n) names.emplace_back(type417::OUTPUTS[static_cast<std::size_t>(n - 1)].key);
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
        pond_(*deck.unit_of_type(type417::TYPE_NUMBER)), mode_(type417::mode_of(parameter(1))) {}

  // Parameter n of the pond unit, a number or a constant of the deck.
  double parameter(std::size_t n) const {
    const std::string& v = pond_.parameters.at(n - 1);
    const auto c = constants_.find(v);
    return c != constants_.end() ? c->second : std::stod(v);
  }
  int mode() const { return mode_; }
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
        for (std::size_t k = 0; k < static_cast<std::size_t>(type417::output_count(mode_)); ++k)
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
  int mode_;
  std::set<std::string> evaluating_;
  sim::UnitOutputs outputs_{};
  long step_ = 0;
  double time_h_ = 0.0;
};

// The deck's year beside pondsim's reference, step by step.
struct Comparison {
  struct Worst {
    double value = 0.0;
    long step = 0;
    void see(double v, long s) {
      if (std::abs(v) > std::abs(value)) value = v, step = s;
    }
  };
  Worst pond_t, outlet_t, inlet_t, ice_m, snow_m;
  double heat_ratio = 0.0;
  int unsettled = 0;
  int flow_differs = 0;
  double thickest_ice_m = 0.0, deepest_snow_m = 0.0;
  std::string text(int steps) const {
    return fmt::format(
        "deck against pondsim over {} steps: pond {:+.2g} K (step {}), outlet {:+.2g} K (step {}), inlet "
        "{:+.2g} K (step {}), ice {:+.2g} m (step {}), snow {:+.2g} m (step {}); heat from the liquid {:.6f} "
        "of pondsim's",
        steps, pond_t.value, pond_t.step, outlet_t.value, outlet_t.step, inlet_t.value, inlet_t.step,
        ice_m.value, ice_m.step, snow_m.value, snow_m.step, heat_ratio);
  }
};
class ExampleDeckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("pond_deck_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A name of the deck at time t (the end of a step), with no unit outputs:
  // the loop's flow and load and the snowfall are equations of TIME.
  static double at_time(const Deck& deck, const std::string& expression, double t) {
    std::function<double(const std::string&)> name_at;
    const std::map<std::string, double> constants = constant_values(deck);
    const Lookup at_t{[&](const std::string& n) { return name_at(n); },
                      [](int u, int o) -> double {
                        throw std::runtime_error(fmt::format("the loop's flow or load uses [{},{}]", u, o));
                      }};
    name_at = [&](const std::string& n) {
      if (n == "TIME") return t;
      if (const auto c = constants.find(n); c != constants.end()) return c->second;
      const Assignment* a = deck.assignment(n);
      if (!a) throw std::runtime_error("the deck has no constant or equation " + n);
      return evaluate(a->expression, at_t);
    };
    return evaluate(expression, at_t);
  }

  // The pondsim reference of a deck: the pond of its description (not the
  // deck's parameters), the bundled weather, and the deck's flow and load hour
  // by hour from its equations (the heat pump draws HP_LOAD kJ/h while HP_ON
  // is 1; LOOP_FLOW flows). In mode 3 the snowfall of the deck's equations
  // joins the weather: pondsim runs once on the EPW file for the weather
  // inputs, which become a CSV weather file with the deck's SNOWFALL column.
  // Returns pondsim's results.
  Columns reference(const Deck& deck, const sim::Description& described, int steps) const {
    const double start_h = at_time(deck, "START", 0.0), step_h = at_time(deck, "STEP", 0.0);
    std::string loop = "time_h,flow_kg_h,load_w\n";
    for (int k = 1; k <= steps; ++k) {
      const double t = start_h + k * step_h;
      loop += fmt::format("{},{},{}\n", t, at_time(deck, "LOOP_FLOW", t), -at_time(deck, "HP_LOAD * HP_ON", t) / 3.6);
    }
    std::ofstream(folder_ / "loop.csv") << loop;
    std::string parameters;
    for (int n = 1; n <= described.pond.layout.parameters; ++n)
      parameters += fmt::format("{}{}", n == 1 ? "" : ", ", described.pond.parameters[static_cast<std::size_t>(n - 1)]);
    auto run = [&](const std::string& weather, const std::string& results) {
      const std::string text = fmt::format(
          "[simulation]\nstart_h = {}\nstop_h = {}\nstep_h = {}\n"
          "[pond]\nparameters = [{}]\n"
          "{}"
          "[loop]\nmass_flow_rate = {{ file = \"loop.csv\", column = \"flow_kg_h\" }}\n"
          "load_w = {{ file = \"loop.csv\", column = \"load_w\" }}\n"
          "[output]\nresults = \"{}\"\n",
          start_h, start_h + steps * step_h, step_h, parameters, weather, results);
      const sim::Description d = sim::parse_description(text, "deck.toml", folder_, folder_);
      sim::RunOptions options;
      options.write_report = false;
      auto unit = sim::open_component(d, POND_TYPE417_PATH);
      sim::run_simulation(d, *unit, options);
      return read_results(folder_ / results, described.pond.layout.mode);
    };
    const Columns epw =
        run(fmt::format("[weather]\nfile = \"{}\"\n", described.weather.file.generic_string()), "epw_results.csv");
    if (described.pond.layout.mode < 3) return epw;
    std::string weather = "time_h";
    for (std::size_t i = 0; i < 7; ++i) weather += fmt::format(",{}", type417::INPUTS[i].key);
    weather += ",snowfall\n";
    for (int k = 1; k <= steps; ++k) {
      const auto at = static_cast<std::size_t>(k - 1);
      const double t = epw.at("time_h")[at];
      weather += fmt::format("{}", t);
      for (std::size_t i = 0; i < 7; ++i) weather += fmt::format(",{}", epw.at(std::string(type417::INPUTS[i].key))[at]);
      weather += fmt::format(",{}\n", at_time(deck, "SNOWFALL", t));
    }
    std::ofstream(folder_ / "weather.csv") << weather;
    return run("[weather]\nfile = \"weather.csv\"\n[weather.columns]\nsnowfall = \"snowfall\"\n", "results.csv");
  }

  Comparison compare(const ExampleDeck& e) const {
    const Deck deck = example_deck(e);
    const int steps = static_cast<int>((at_time(deck, "STOP", 0.0) - at_time(deck, "START", 0.0)) /
                                       at_time(deck, "STEP", 0.0));
    EXPECT_EQ(steps, 8760);
    const sim::Description described = independent_description(e);
    const Columns pondsim = reference(deck, described, steps);
    EXPECT_EQ(pondsim.at("time_h").size(), static_cast<std::size_t>(steps));

    // The deck's unit on a description of the deck's own parameters (the
    // unit is opened from it; its weather and loop are not used).
    DeckRun run(deck, pondsim);
    std::string parameters;
    for (std::size_t n = 1; n <= deck.unit_of_type(type417::TYPE_NUMBER)->parameters.size(); ++n)
      parameters += fmt::format("{}{}", n == 1 ? "" : ", ", run.parameter(n));
    const sim::Description own = sim::parse_description(
        fmt::format("[simulation]\nstart_h = 0\nstop_h = {}\nstep_h = 1\n[pond]\nparameters = [{}]\n"
                    "[weather]\nfile = \"{}\"\n[loop]\nmass_flow_rate = 0\ninlet_temperature = 4\n"
                    "[output]\nresults = \"unused.csv\"\n",
                    steps, parameters, described.weather.file.generic_string()),
        "own.toml", folder_, folder_);
    auto unit = sim::open_component(own, POND_TYPE417_PATH);
    const std::vector<DeckRun::Step> result = run.run(*unit, steps);

    Comparison c;
    double deck_heat_kj = 0.0, pondsim_heat_kj = 0.0;
    for (long k = 0; k < steps; ++k) {
      const DeckRun::Step& s = result[static_cast<std::size_t>(k)];
      const auto at = static_cast<std::size_t>(k);
      c.pond_t.see(s.outputs[0] - pondsim.at("pond_temperature")[at], k + 1);
      c.outlet_t.see(s.outputs[1] - pondsim.at("outlet_temperature")[at], k + 1);
      c.inlet_t.see(s.inputs[7] - pondsim.at("inlet_temperature")[at], k + 1);
      c.ice_m.see(s.outputs[10] - pondsim.at("ice_thickness")[at], k + 1);
      if (e.mode >= 3) c.snow_m.see(s.outputs[21] - pondsim.at("snow_depth")[at], k + 1);
      if (s.inputs[8] != pondsim.at("mass_flow_rate")[at]) ++c.flow_differs;
      deck_heat_kj += s.outputs[3];
      pondsim_heat_kj += pondsim.at("fluid_heat_rate")[at];
      if (!s.converged) ++c.unsettled;
      c.thickest_ice_m = std::max(c.thickest_ice_m, s.outputs[10]);
      if (e.mode >= 3) c.deepest_snow_m = std::max(c.deepest_snow_m, s.outputs[21]);
    }
    c.heat_ratio = deck_heat_kj / pondsim_heat_kj;
    std::cout << e.deck << ": " << c.text(steps) << "\n";
    return c;
  }

  fs::path folder_;
};

// The deck closes the loop with a specific heat that is a straight line in
// the outlet temperature, CP_LIQUID, where pondsim takes the liquid's own
// there (propylene glycol at 30 % by mass, the heat-carrier liquid of modes
// 2 and 3: the line lies within 0.05 % of it from -10 to 30 degC). Both close
// the loop to about 0.001 K (pondsim absolutely, the deck relatively to 0.1 %
// of the inlet, at most 0.03 K at 28 degC): the inlets may differ by 0.043 K.
// The pond's 1500 m3 and its ice smooth what remains. (Measured, mode 2:
// pond 0.0003 K, outlet 0.021 K, inlet 0.041 K, ice 0.006 mm, heat 0.022 %.)
void expect_agreement(const Comparison& c) {
  EXPECT_LT(std::abs(c.pond_t.value), 0.011) << "pond temperature, step " << c.pond_t.step;
  EXPECT_LT(std::abs(c.outlet_t.value), 0.05) << "coil outlet, step " << c.outlet_t.step;
  EXPECT_LT(std::abs(c.inlet_t.value), 0.05) << "coil inlet, step " << c.inlet_t.step;
  EXPECT_LT(std::abs(c.ice_m.value), 0.0004) << "ice thickness, step " << c.ice_m.step;
  EXPECT_LT(std::abs(c.snow_m.value), 0.0004) << "snow depth, step " << c.snow_m.step;
  EXPECT_NEAR(c.heat_ratio, 1.0, 0.004);
  EXPECT_EQ(c.unsettled, 0) << "steps whose inputs did not settle within the deck's LIMITS";
  EXPECT_EQ(c.flow_differs, 0) << "steps whose flow is not pondsim's";
  // The run is the cold-climate pond of the bundled example: the pond freezes.
  EXPECT_GT(c.thickest_ice_m, 0.1);
}

TEST_F(ExampleDeckRun, AgreesWithPondsimInModeTwo) { expect_agreement(compare(EXAMPLE_DECKS[0])); }

// The layered pond: the same loop, and snow from the deck's normals on its
// ice. (Measured: see the figures this test prints.)
TEST_F(ExampleDeckRun, AgreesWithPondsimInModeThree) {
  const Comparison c = compare(EXAMPLE_DECKS[1]);
  expect_agreement(c);
  EXPECT_GT(c.deepest_snow_m, 0.01) << "the normals' snow lies on the ice";
}

// A run whose pond takes an output no stand-in gives names it rather than
// running: here the solar azimuth angle in place of the radiation.
TEST_F(ExampleDeckRun, AConnectionToAnotherOutputIsNamed) {
  std::string text = read_text(DECKS / EXAMPLE_DECKS[0].deck);
  const std::string from = "G_POND = [1,12] / 12.96";
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), "G_POND = [1,11] / 12.96");
  const Deck deck = read_deck(text);
  Columns weather;
  for (int n = 1; n <= type417::input_count(2); ++n)
    weather[std::string(type417::INPUTS[static_cast<std::size_t>(n - 1)].key)] = {1.0};
  DeckRun run(deck, weather);
  auto unit = sim::open_component(independent_description(EXAMPLE_DECKS[0]), POND_TYPE417_PATH);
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
