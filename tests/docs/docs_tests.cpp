// The documentation against the code: links, the descriptions in the pages,
// the simulator's keys and the component's tables. Every failure names the
// page, the line and what to change. The checks themselves are tried first on
// small made-up pages, each with the fault it must find.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include <stdlib.h>

#include "deck.h"
#include "component/type417_interface.h"
#include "component/type417_defaults.h"
#include "docs_checks.h"
#include "simulator/description.h"

namespace pond::docs {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = POND_SOURCE_DIR;

std::optional<std::string> read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<Page> read_page(const fs::path& p) {
  const std::optional<std::string> text = read_text(p);
  if (!text) return std::nullopt;
  return parse_page(p.lexically_relative(ROOT).generic_string(), *text);
}

// Every Markdown page of the sources (build folders and installed packages
// left out).
std::vector<Page> all_pages() {
  std::vector<Page> pages;
  for (auto it = fs::recursive_directory_iterator(ROOT); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.front() == '.' || name == "build" || name == "node_modules" ||
                               name == "pondsim_example")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".md") pages.push_back(*read_page(it->path()));
  }
  return pages;
}

Page page(const char* name) {
  const std::optional<Page> p = read_page(ROOT / name);
  EXPECT_TRUE(p) << "cannot read " << name;
  return p.value_or(Page{});
}

std::string listed(const Problems& problems) { return fmt::format("{}", fmt::join(problems, "\n")); }

std::string bundled_example_text() { return read_text(ROOT / "examples/pondsim/example.toml").value_or(""); }

const char* const DECK = "examples/trnsys/pond_heat_pump.dck";
const char* const LAYERED_DECK = "examples/trnsys/pond_layered.dck";

Defaults deck_defaults() {
  try {
    return deck_type417_values(read_text(ROOT / DECK).value_or(""));
  } catch (const deck::DeckError& e) {
    ADD_FAILURE() << DECK << ": " << e.what();
    return {};
  }
}

bool mentions(const Problems& problems, const std::string& text) {
  for (const auto& p : problems)
    if (p.find(text) != std::string::npos) return true;
  return false;
}

// ------------------------------------------------------ the checks themselves

TEST(DocsChecks, LinksFindMissingFilesAndAnchors) {
  std::string folder = testing::TempDir() + "docs_links_XXXXXX";  // a new one for each run
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  const fs::path root = folder;
  fs::create_directories(root / "docs");
  std::ofstream(root / "docs/a.md") << "# Title\n\n## Two words\n";
  std::ofstream(root / "README.md") << "# Top\n";
  const Page p = parse_page("README.md",
                            "# Top\n"
                            "[ok](docs/a.md) [ok](docs/a.md#two-words) [ok](#top) [web](https://x.org/y)\n"
                            "`[as code](nowhere.md)`\n"
                            "| a | [cell](docs/b.md) |\n|---|---|\n| [row](docs/a.md#title) | x |\n"
                            "[gone](docs/b.md) [no heading](docs/a.md#three) [out](../outside.md)\n"
                            "```\n[in a block](nowhere.md)\n```\n");
  const Problems problems = link_problems(root, {p}, [&](const fs::path& f) -> std::optional<Page> {
    std::ifstream in(f);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return parse_page(f.lexically_relative(root).generic_string(), s.str());
  });
  EXPECT_EQ(problems.size(), 4u) << listed(problems);
  EXPECT_TRUE(mentions(problems, "README.md:4: the link 'docs/b.md'")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "README.md:7: the link 'docs/b.md'")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "docs/a.md has no heading with the anchor '#three'")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "'../outside.md'")) << listed(problems);
  fs::remove_all(root);
}

TEST(DocsChecks, AnchorsAsTheRenderedPageGivesThem) {
  EXPECT_EQ(anchor_of("The results report (`report.html`)"), "the-results-report-reporthtml");
  EXPECT_EQ(anchor_of("`[pond]`: the unit's 21 parameters"), "pond-the-units-21-parameters");
  EXPECT_EQ(anchor_of("TYPE417 — a pond"), "type417--a-pond");
  const Page p = parse_page("x.md", "## Notes\n### Notes\n");
  EXPECT_EQ(p.anchors, (std::vector<std::string>{"notes", "notes-1"}));
}

TEST(DocsChecks, DescriptionsAreReadAsTheSimulatorReadsThem) {
  const std::string text =
      "```toml\n[simulation]\nstop_h = 1\n```\n"                                  // 1: incomplete
      "<!-- description: fragment -->\n```toml\n[pond]\npond_lenght = 3\n```\n"    // 6: a typo
      "<!-- description: fragment -->\n```toml\n[output]\nresults = \"r.csv\"\n```\n"
      "<!-- description: skip (an alternative) -->\n```toml\nfluid = 1\nfluid = 2\n```\n"
      "<!-- description: bundled example -->\n```toml\n# an old copy\n```\n"       // 21
      "<!-- description: fragmnet -->\n```toml\n[pond]\n```\n"                     // 25
      "<!-- description: fragment -->\n```toml\n[pond]\nparameters = [1, 4, 0, 30, -20, 2.5, 0.97, "
      "1.5, 4, 150, 0.032, 0.4, 0.0029, 1, 0, 1.5, 0, 10, 0, 0, 2.5]\n```\n";       // 29: two out of range
  // Relative input paths from the examples' folder, as the pages' blocks are read.
  const Problems problems = description_problems(parse_page("p.md", text), bundled_example_text(),
                                                 ROOT / "examples/pondsim");
  EXPECT_EQ(problems.size(), 6u) << listed(problems);
  EXPECT_TRUE(mentions(problems, "p.md:1: the block does not read")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "p.md:29: parameter 5 (POND_WIDTH) = -20 is out of range (valid: > 0)"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "p.md:29: parameter 21 (WATER_TABLE_DEPTH) = 2.5 is out of range"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "p.md:6: the fragment") && mentions(problems, "pond_lenght"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "p.md:21: the block marked as the bundled example differs"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "p.md:25: unknown marker")) << listed(problems);
}

TEST(DocsChecks, KeysMissingExtraAndMisnumbered) {
  const std::vector<sim::DescriptionTable> schema = {
      {"", {"pond", "loop"}},
      {"pond", {"pond_length", "pond_width", "fluid"}},
      {"loop", {"building"}},
  };
  const Page p = parse_page("m.md",
                            "<!-- keys: sections -->\n| section |\n|---|\n| `[pond]` |\n| `[loop]` |\n"
                            "<!-- keys: pond -->\n| no. | key |\n|---|---|\n"
                            "| 4 | `pond_length` |\n| 4 | `pond_width` (m) |\n| 9 | `pond_lenght` |\n"
                            "<!-- keys: output -->\n| key |\n|---|\n| `results` |\n");
  const Problems problems = key_problems(p, schema);
  EXPECT_EQ(problems.size(), 5u) << listed(problems);
  EXPECT_TRUE(mentions(problems, "m.md:10: 'pond_width' is documented as parameter 4, but it is parameter 5"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "m.md:11: 'pond_lenght' is documented among [pond]")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "has no such table")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "the key 'fluid' in [pond], but no row")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "the key 'building' in [loop], but no row")) << listed(problems);
}

TEST(DocsChecks, ComponentRowsAgainstTheCode) {
  CodeTables code;
  code.parameters = {{1, "MODE", "mode", "-", "1 (0.9 <= value < 1.9)"},
                     {4, "POND_LENGTH", "pond_length", "m", "> 0"},
                     {22, "SITE_ELEVATION", "site_elevation", "m", ">= -500 and <= 9000"}};
  code.inputs = {{1, "AIR_TEMPERATURE", "air_temperature", "degC", "any"}};
  code.outputs = {{1, "POND_TEMPERATURE", "pond_temperature", "degC", ""}};
  Defaults defaults;
  defaults.parameters = {1.0, std::nullopt, std::nullopt, 30.0};
  defaults.inputs = {5.0};
  const Page p = parse_page(
      "c.md",
      "<!-- table: parameters -->\n| No. | Name | Unit | Valid | Default |\n|---|---|---|---|---|\n"
      "| 1 | `MODE` | – | 1 (0.9 ≤ value < 1.9) | 1 |\n"
      "| 4 | `POND_LENGTH` | m² | ≥ 0 | 20 |\n"                       // 5: unit, rule, default
      "<!-- table: inputs -->\n| No. | Name | Unit | Default |\n|---|---|---|---|\n"
      "| 1 | `AIR_TEMPERATURE` | °C | 5 |\n| 2 | `WIND` | m/s | 0 |\n"  // 10: no input 2
      "<!-- table: outputs -->\n| No. | Name | Unit |\n|---|---|---|\n| 1 | `POND_TEMP` | °C |\n"
      "<!-- table: proforma bounds -->\n| Valid |\n|---|\n| > 0 |\n| any |\n| 1 (0.9 ≤ value < 1.9) |\n"
      "| finite |\n"                                                  // 21
      "<!-- table: unit conversions -->\n| Quantity | Unit here |\n|---|---|\n"
      "| parameter 4 | m |\n| input 1 | kg/h |\n| outputs 1–2 | °C |\n| the rest | W |\n"  // 25 to 28
      "<!-- table: proforma units -->\n| Unit | front end's unit |\n|---|---|\n"
      "| – | - |\n| m | m |\n| kg/h | kg/hr |\n");                     // 32 to 34
  const Problems problems = component_problems(p, code, defaults);
  EXPECT_TRUE(mentions(problems, "c.md:5: parameter 4 (POND_LENGTH) has the unit 'm2' here but 'm'"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "c.md:5: parameter 4 (POND_LENGTH) is valid '>= 0' here but '> 0'"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "c.md:5: the default of parameter 4 (POND_LENGTH) is 20 here but 30"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "c.md:10: input 2 is documented, but the code's table has no input 2"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "named 'POND_TEMP' here but POND_TEMPERATURE")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "parameter 22 (SITE_ELEVATION, m, valid >= -500 and <= 9000) is in "
                                 "the code's table but in no table"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "the rule '>= -500 and <= 9000' (parameter 22) has no row"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "a row for 'finite', a rule no parameter or input has")) << listed(problems);
  // The unit conversions: a quantity in another unit, one the code lacks, a
  // cell that names none, and one of a converted unit (m) that no row names.
  EXPECT_TRUE(mentions(problems, "c.md:26: input 1 (AIR_TEMPERATURE) is in 'degC' in the code, not 'kg/h'"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "c.md:27: there is no output 2")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "c.md:28: 'the rest' names no parameters, inputs or outputs")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "parameter 22 (SITE_ELEVATION) is in 'm', a unit the table marked "
                                 "'<!-- table: unit conversions -->' converts, but no row names it"))
      << listed(problems);
  // The front end's units: one missing, one no quantity has.
  EXPECT_TRUE(mentions(problems, "the unit 'degC' (input 1) has no row in the table marked "
                                 "'<!-- table: proforma units -->'"))
      << listed(problems);
  EXPECT_TRUE(mentions(problems, "c.md:34: the proforma units table has a row for 'kg/h', a unit no"))
      << listed(problems);
  EXPECT_EQ(problems.size(), 14u) << listed(problems);
}

TEST(DocsChecks, ValuesOfTheDeck) {
  const Defaults d = deck_type417_values(
      "CONSTANTS 1\nT0 = 4.0  ! degC\n"
      "UNIT 2 TYPE 33 x\nPARAMETERS 1\n7\nINPUTS 1\n1,1\n9\n"
      "UNIT 3 TYPE 417 Pond\nPARAMETERS 3\n1 ! MODE\nT0 ! 2\nT1\nINPUTS 2\n"
      "1,1   ! 1 AIR\nT_RETURN\n0.5 -10.0 ! initial values\n"
      "UNIT 4 TYPE 25\nPARAMETERS 1\n8\nINPUTS 1\n3,1\n2\n");
  ASSERT_EQ(d.parameters.size(), 3u);
  EXPECT_EQ(d.parameters[0], 1.0);
  EXPECT_EQ(d.parameters[1], 4.0);                // a name the deck sets
  EXPECT_FALSE(d.parameters[2].has_value());      // a name it does not
  EXPECT_EQ(d.inputs, (std::vector<double>{0.5, -10.0}));
  EXPECT_TRUE(deck_type417_values("UNIT 3 TYPE 33\nINPUTS 1\n1,1\n9\n").inputs.empty());
}

// ------------------------------------------------------------ the real pages

// The interface table's defaults are the example deck's values: the
// documentation's Default columns (checked against the deck below), a
// proforma's and the FMU's start values all say the same.
TEST(Docs, TheDeckGivesTheInterfaceTablesDefaults) {
  const Defaults deck = deck_defaults();
  ASSERT_EQ(deck.parameters.size(), static_cast<std::size_t>(type417::parameter_count(2)));
  for (std::size_t i = 0; i < deck.parameters.size(); ++i) {
    if (deck.parameters[i]) {
      EXPECT_EQ(*deck.parameters[i], type417::PARAMETERS[i].default_value) << "parameter " << i + 1;
    }
  }
  ASSERT_EQ(deck.inputs.size(), static_cast<std::size_t>(type417::input_count(2)));
  for (std::size_t i = 0; i < deck.inputs.size(); ++i)
    EXPECT_EQ(deck.inputs[i], type417::INPUTS[i].default_value) << "input " << i + 1;
  // The mode-3 deck gives the same values, and those of mode 3's parameters
  // and input 10, all but parameter 1, its mode.
  const Defaults layered = deck_type417_values(read_text(ROOT / LAYERED_DECK).value_or(""));
  ASSERT_EQ(layered.parameters.size(), static_cast<std::size_t>(type417::parameter_count(3)));
  for (std::size_t i = 1; i < layered.parameters.size(); ++i) {
    if (layered.parameters[i]) {
      EXPECT_EQ(*layered.parameters[i], type417::PARAMETERS[i].default_value) << LAYERED_DECK << ": parameter " << i + 1;
    }
  }
  ASSERT_EQ(layered.inputs.size(), static_cast<std::size_t>(type417::input_count(3)));
  for (std::size_t i = 0; i < layered.inputs.size(); ++i)
    EXPECT_EQ(layered.inputs[i], type417::INPUTS[i].default_value) << LAYERED_DECK << ": input " << i + 1;
}

TEST(Docs, EveryRelativeLinkResolves) {
  const Problems problems = link_problems(ROOT, all_pages(), read_page);
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// The bundled description is printed by `pondsim example` and saved anywhere:
// the pages it names are named from the top of the sources.
TEST(Docs, PagesNamedByTheBundledExampleExist) {
  const std::string text = bundled_example_text();
  static const std::regex kPage(R"(\bdocs/[A-Za-z0-9_.-]+\.md\b)");
  int named = 0;
  for (std::sregex_iterator m(text.begin(), text.end(), kPage), end; m != end; ++m, ++named)
    EXPECT_TRUE(fs::exists(ROOT / m->str())) << "examples/pondsim/example.toml names " << m->str();
  EXPECT_GT(named, 0) << "the bundled example should say where its keys are described";
}

TEST(Docs, EveryDescriptionInThePagesReads) {
  const std::string example = bundled_example_text();
  Problems problems;
  for (const Page& p : all_pages()) {
    const Problems found = description_problems(p, example, ROOT / "examples/pondsim");
    problems.insert(problems.end(), found.begin(), found.end());
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST(Docs, PondsimManualDocumentsEveryKeyTheReaderAccepts) {
  const Problems problems = key_problems(page("docs/pondsim.md"), sim::description_schema());
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST(Docs, ComponentTablesAgreeWithTheCode) {
  const Defaults defaults = deck_defaults();
  ASSERT_FALSE(defaults.parameters.empty() || defaults.inputs.empty())
      << "no parameters or initial input values of a TYPE417 unit in " << DECK;
  const Problems problems = component_problems(page("docs/component.md"), code_tables(), defaults);
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// The documented defaults in the code (component/type417_defaults.h), which
// the FMU takes as its start values, are those of the pages (and so of the
// example deck, which the test above holds the pages to).
TEST(Docs, ComponentDefaultTableAgreesWithThePages) {
  Defaults defaults;
  for (double v : type417::PARAMETER_DEFAULTS) defaults.parameters.push_back(v);
  defaults.inputs.assign(type417::INPUT_DEFAULTS.begin(), type417::INPUT_DEFAULTS.end());
  const Problems problems = component_problems(page("docs/component.md"), code_tables(), defaults);
  EXPECT_TRUE(problems.empty()) << "component/type417_defaults.h against docs/component.md (\"example deck\" "
                                   "below means that table):\n"
                                << listed(problems);
}

TEST(DocsChecks, FmuVariablesFindWrongAndMissingRows) {
  const std::vector<FmuRow> code = {{4, "pond_length", "parameter", "m", 30.0},
                                    {104, "wind_speed", "input", "m/s", 2.0},
                                    {201, "pond_temperature", "output", "degC", std::nullopt}};
  const Page p = parse_page(
      "f.md",
      "<!-- table: fmu variables -->\n| VR | Name | Causality | Unit | Start |\n|---|---|---|---|---|\n"
      "| 4 | `pond_length` | parameter | m | 20 |\n"               // line 4: start
      "| 104 | `wind` | output | km/h | 2 |\n"                    // line 5: name, causality, unit
      "| 999 | `x` | input | – | |\n");                           // line 6: no such variable
  const Problems problems = fmu_variable_problems(p, code);
  EXPECT_TRUE(mentions(problems, "f.md:4: pond_length starts at '20' here but at 30 in the FMU")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "f.md:5: value reference 104 is named 'wind' here but 'wind_speed'")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "f.md:5: wind_speed is an output here but an input in the FMU")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "f.md:5: wind_speed has the unit 'km/h' here but 'm/s'")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "f.md:6: '999' is the value reference of no variable")) << listed(problems);
  EXPECT_TRUE(mentions(problems, "the FMU's output pond_temperature (value reference 201) is in no table"))
      << listed(problems);
  EXPECT_EQ(problems.size(), 6u) << listed(problems);
}

TEST(Docs, FmuVariablesTableAgreesWithTheFmu) {
  const Problems problems = fmu_variable_problems(page("docs/fmu.md"), fmu_rows());
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

}  // namespace
}  // namespace pond::docs
