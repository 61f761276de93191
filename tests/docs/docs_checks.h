// The checks that keep the documentation and the code from drifting apart.
// Each returns the problems it found, one sentence each naming the page, the
// line and what to change, so that a test can print them all at once (and
// the checks themselves can be tested on small made-up pages).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown.h"
#include "simulator/description.h"

namespace pond::docs {

using Problems = std::vector<std::string>;

// Every relative link of every page resolves: the file or folder exists
// inside the source tree, and an `#anchor` names a heading of the page it
// points to. `read_page` gives the page of a Markdown file, or nothing when it
// cannot be read.
Problems link_problems(
    const std::filesystem::path& root, const std::vector<Page>& pages,
    const std::function<std::optional<Page>(const std::filesystem::path&)>& read_page);

// Every TOML block of a page is a description the simulator reads, with
// every parameter of its mode within its rule, unless its marker says
// otherwise:
//   (none)                             a complete description: parsed as it is
//   <!-- description: fragment -->     its sections replace those of the
//                                      bundled example, and the result is parsed
//   <!-- description: bundled example --> the text of examples/pondsim/example.toml
//   <!-- description: skip (why) -->   not checked: deliberately partial or wrong
Problems description_problems(const Page& page, std::string_view bundled_example_text,
                              const std::filesystem::path& scratch_folder);

// The tables marked <!-- keys: NAME --> document, together, exactly the keys
// the description reader accepts in each of its tables (`sections` for the
// top level); a "no." column agrees with the parameter numbers.
Problems key_problems(const Page& page, const std::vector<sim::DescriptionTable>& schema);

// One numbered quantity of the code's table.
struct CodeRow {
  int number = 0;
  std::string name;
  std::string key;
  std::string unit;
  std::string valid;   // the rule checked at the start time; "" or "any" for none
};

struct CodeTables {
  std::vector<CodeRow> parameters, inputs, outputs;
};

// The component's own tables (component/type417_interface.h).
CodeTables code_tables();

// What the Default columns must hold: the example deck's parameter values
// and initial input values (index number - 1; a parameter the deck does not
// give as a number, nothing).
struct Defaults {
  std::vector<std::optional<double>> parameters;  // index number - 1
  std::vector<double> inputs;                     // index number - 1
};

// The tables marked <!-- table: parameters / inputs / outputs --> agree with
// the code's tables row by row (number, name, unit, valid range), every row
// of the code is documented, every parameter and input has a default that
// agrees with `defaults`, every rule has its row in the table marked
// <!-- table: proforma bounds --> and every unit its row in the one marked
// <!-- table: proforma units -->, and the table marked
// <!-- table: unit conversions --> names every quantity of each unit it
// converts ("parameters 12, 16", "outputs 13–17"), each in its code unit.
Problems component_problems(const Page& page, const CodeTables& code, const Defaults& defaults);

// One variable of the FMU as the code declares it (fmi/fmu/variables.h).
struct FmuRow {
  unsigned value_reference = 0;
  std::string name;       // e.g. "pond_length"
  std::string causality;  // parameter, input, output
  std::string unit;       // "-" for none
  std::optional<double> start;
};

// The FMU's variables (fmi/fmu/variables.h).
std::vector<FmuRow> fmu_rows();

// The tables marked <!-- table: fmu variables --> (columns VR, Name,
// Causality, Unit, Start) agree with the FMU's variables row by row, and
// every variable is documented.
Problems fmu_variable_problems(const Page& page, const std::vector<FmuRow>& code);

// The parameter values and initial input values of the TYPE417 unit of a
// TRNSYS deck (read by deck.h): each parameter a number or a constant of the
// deck (nothing for another name), the initial values of its inputs. Empty
// when the deck has no such unit. Throws deck::DeckError for a deck that does
// not read.
Defaults deck_type417_values(std::string_view deck_text);

}  // namespace pond::docs
