#include "docs_checks.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "component/type417_interface.h"
#include "deck.h"
#include "fmi/fmu/variables.h"

namespace pond::docs {
namespace {

namespace fs = std::filesystem;

std::string where(const Page& page, int line) { return fmt::format("{}:{}", page.name, line); }

std::optional<double> number_in(std::string_view cell) {
  const std::string s = normalized(cell);
  double value = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<int> integer_in(std::string_view cell) {
  const std::string s = normalized(cell);
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// "keys: pond" gives "pond" for the prefix "keys:"; "" when the marker is another.
std::optional<std::string> marker_value(std::string_view marker, std::string_view prefix) {
  if (marker.substr(0, prefix.size()) != prefix) return std::nullopt;
  marker.remove_prefix(prefix.size());
  while (!marker.empty() && marker.front() == ' ') marker.remove_prefix(1);
  return std::string(marker);
}

bool inside(const fs::path& root, const fs::path& p) {
  const fs::path rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

// ------------------------------------------------------------------- links

Problems link_problems(const fs::path& root, const std::vector<Page>& pages,
                       const std::function<std::optional<Page>(const fs::path&)>& read_page) {
  static const std::regex kScheme(R"(^[A-Za-z][A-Za-z0-9+.-]*:)");
  Problems problems;
  for (const Page& page : pages) {
    const fs::path folder = (root / page.name).parent_path();
    for (const Link& link : page.links) {
      if (std::regex_search(link.target, kScheme)) continue;  // https:, mailto:
      const std::size_t hash = link.target.find('#');
      const std::string file = link.target.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
      const fs::path target = file.empty() ? root / page.name : (folder / file).lexically_normal();
      if (!inside(root, target) || !fs::exists(target)) {
        problems.push_back(fmt::format("{}: the link '{}' points to {}, which does not exist",
                                       where(page, link.line), link.target,
                                       target.lexically_relative(root).generic_string()));
        continue;
      }
      if (anchor.empty()) continue;
      std::optional<Page> linked;
      if (target.extension() == ".md") linked = read_page(target);
      if (!linked) {
        problems.push_back(fmt::format("{}: the link '{}' has an anchor, but {} is not a page",
                                       where(page, link.line), link.target,
                                       target.lexically_relative(root).generic_string()));
        continue;
      }
      if (std::find(linked->anchors.begin(), linked->anchors.end(), anchor) == linked->anchors.end())
        problems.push_back(fmt::format("{}: the link '{}': {} has no heading with the anchor '#{}'",
                                       where(page, link.line), link.target, linked->name, anchor));
    }
  }
  return problems;
}

// ------------------------------------------------------------- descriptions

Problems description_problems(const Page& page, std::string_view bundled_example_text,
                              const fs::path& scratch_folder) {
  Problems problems;
  for (const CodeBlock& block : page.blocks) {
    if (block.info.substr(0, 4) != "toml") continue;
    const std::string name = where(page, block.line);
    const std::optional<std::string> kind = marker_value(block.marker, "description:");
    if (!block.marker.empty() && !kind) {
      problems.push_back(fmt::format("{}: a TOML block with the marker '<!-- {} -->'; descriptions "
                                     "are marked '<!-- description: ... -->' (see docs/layout.md)",
                                     name, block.marker));
      continue;
    }
    const std::string what = kind.value_or("");
    std::string text = block.text;
    if (what.substr(0, 4) == "skip") continue;
    if (what == "bundled example") {
      if (text != bundled_example_text)
        problems.push_back(fmt::format("{}: the block marked as the bundled example differs from "
                                       "examples/pondsim/example.toml: copy the file into it",
                                       name));
      continue;
    }
    if (what == "fragment") {
      toml::table merged, fragment;
      try {
        fragment = toml::parse(text, name);
        merged = toml::parse(bundled_example_text, std::string_view("bundled example"));
      } catch (const toml::parse_error& e) {
        problems.push_back(fmt::format("{}: the fragment is not valid TOML (line {} of the block: "
                                       "{})",
                                       name, e.source().begin.line, e.description()));
        continue;
      }
      for (auto&& [key, node] : fragment) merged.insert_or_assign(key, node);
      std::ostringstream out;
      out << merged;
      text = out.str();
    } else if (!what.empty()) {
      problems.push_back(fmt::format("{}: unknown marker '<!-- description: {} -->'; use "
                                     "fragment, bundled example or skip (see docs/layout.md)",
                                     name, what));
      continue;
    }
    sim::Description d;
    try {
      d = sim::parse_description(text, name, scratch_folder, scratch_folder);
    } catch (const sim::DescriptionError& e) {
      problems.push_back(fmt::format(
          "{}: the {} does not read as a description: {}", name,
          what == "fragment" ? "fragment, in place of the bundled example's sections," : "block",
          e.what()));
      continue;
    }
    // The reader leaves the parameters' ranges to the unit's start-time
    // checks: apply the same rules here, for the parameters of the mode.
    const auto& par = d.pond.parameters;
    const int mode = static_cast<int>(par[0] + 0.1);
    for (const auto& p : type417::PARAMETERS) {
      if (p.number > static_cast<int>(par.size()) || p.first_mode > mode) continue;
      // The site's elevation (modes 2 and 3) and latitude (mode 3) left out:
      // the EPW file's header gives them when the description is loaded
      // (sim::fill_site_elevation), not here.
      if ((p.number == 22 || p.number == 31) && d.pond.site_elevation_from_weather &&
          std::isnan(par[p.number - 1]))
        continue;
      if (type417::rules::violates(p.rule, par[p.number - 1], par.data()))
        problems.push_back(fmt::format("{}: parameter {} ({}) = {} is out of range (valid: {}); the "
                                       "unit would refuse it at the start time",
                                       name, p.number, p.name, par[p.number - 1],
                                       type417::rules::describe(p.rule)));
    }
  }
  return problems;
}

// --------------------------------------------------------------------- keys

Problems key_problems(const Page& page, const std::vector<sim::DescriptionTable>& schema) {
  Problems problems;
  std::map<std::string, std::set<std::string>> documented;  // table name -> keys
  auto schema_of = [&](std::string_view name) -> const sim::DescriptionTable* {
    for (const auto& t : schema)
      if (t.name == name) return &t;
    return nullptr;
  };
  for (const Table& table : page.tables) {
    const std::optional<std::string> marked = marker_value(table.marker, "keys:");
    if (!marked) continue;
    const std::string name = *marked == "sections" ? "" : *marked;
    const sim::DescriptionTable* reader = schema_of(name);
    if (!reader) {
      problems.push_back(fmt::format("{}: the table is marked as the keys of [{}], but the reader "
                                     "has no such table",
                                     where(page, table.line), *marked));
      continue;
    }
    int key_column = table.column("key");
    if (key_column < 0) key_column = table.column("section");
    if (key_column < 0) key_column = 0;
    const int number_column = table.column("no");
    for (const Row& row : table.rows) {
      if (row.cells.size() <= static_cast<std::size_t>(key_column)) continue;
      std::string key = first_code_span(row.cells[key_column]);
      if (key.size() > 2 && key.front() == '[' && key.back() == ']') key = key.substr(1, key.size() - 2);
      const std::string label = name.empty() ? "the sections" : fmt::format("[{}]", name);
      if (std::find(reader->keys.begin(), reader->keys.end(), key) == reader->keys.end()) {
        problems.push_back(fmt::format("{}: '{}' is documented among {}, but the reader does not "
                                       "accept it there",
                                       where(page, row.line), key, label));
        continue;
      }
      documented[name].insert(key);
      if (name == "pond" && number_column >= 0 && number_column < static_cast<int>(row.cells.size())) {
        const std::optional<int> n = integer_in(row.cells[number_column]);
        for (const auto& p : type417::PARAMETERS) {
          if (p.key == key && n && *n != p.number)
            problems.push_back(fmt::format("{}: '{}' is documented as parameter {}, but it is "
                                           "parameter {} ({})",
                                           where(page, row.line), key, *n, p.number, p.name));
        }
      }
    }
  }
  for (const auto& t : schema) {
    const std::string marker = t.name.empty() ? "sections" : std::string(t.name);
    for (std::string_view key : t.keys) {
      if (!documented[std::string(t.name)].count(std::string(key)))
        problems.push_back(fmt::format(
            "{}: the reader accepts {} '{}'{}, but no row of a table marked '<!-- keys: {} -->' "
            "documents it",
            page.name, t.name.empty() ? "the section" : "the key", key,
            t.name.empty() ? "" : fmt::format(" in [{}]", t.name), marker));
    }
  }
  return problems;
}

// ---------------------------------------------------------------- component

CodeTables code_tables() {
  // Parameters with their rule in words; inputs and outputs have none.
  auto rows = [](const auto& quantities, auto valid) {
    std::vector<CodeRow> out;
    for (const auto& q : quantities)
      out.push_back({q.number, std::string(q.name), std::string(q.key), std::string(q.unit), valid(q)});
    return out;
  };
  const auto rule = [](const type417::Parameter& p) { return type417::rules::describe(p.rule); };
  const auto none = [](const type417::Quantity&) { return std::string(); };
  return {rows(type417::PARAMETERS, rule), rows(type417::INPUTS, none), rows(type417::OUTPUTS, none)};
}

namespace {

bool has_rule(const CodeRow& row) { return !row.valid.empty() && row.valid != "any"; }

// One kind of the component's table: every documented row agrees with the
// code's row of its number, and every code row is documented.
void check_quantities(const Page& page, std::string_view kind, const std::vector<CodeRow>& code,
                      const std::vector<std::optional<double>>& defaults, bool needs_default,
                      Problems& problems) {
  const std::string singular(kind.substr(0, kind.size() - 1));  // "parameter"
  std::set<int> documented;
  bool any_table = false;
  for (const Table& table : page.tables) {
    if (marker_value(table.marker, "table:") != std::string(kind)) continue;
    any_table = true;
    const int no = table.column("no"), name = table.column("name"), unit = table.column("unit"),
              valid = table.column("valid"), fallback = table.column("default");
    if (no < 0 || name < 0 || unit < 0) {
      problems.push_back(fmt::format("{}: the {} table needs the columns No., Name and Unit",
                                     where(page, table.line), singular));
      continue;
    }
    if (needs_default && fallback < 0)
      problems.push_back(fmt::format("{}: the {} table needs a Default column (a proforma needs "
                                     "a default for every {})",
                                     where(page, table.line), singular, singular));
    for (const Row& row : table.rows) {
      auto cell = [&](int c) { return c >= 0 && c < static_cast<int>(row.cells.size()) ? row.cells[c] : std::string(); };
      const std::optional<int> n = integer_in(cell(no));
      const std::string at = where(page, row.line);
      if (!n) {
        problems.push_back(fmt::format("{}: '{}' is not a {} number", at, cell(no), singular));
        continue;
      }
      const auto it = std::find_if(code.begin(), code.end(), [&](const CodeRow& r) { return r.number == *n; });
      if (it == code.end()) {
        problems.push_back(fmt::format("{}: {} {} is documented, but the code's table has no {} {}",
                                       at, singular, *n, singular, *n));
        continue;
      }
      documented.insert(*n);
      const CodeRow& c = *it;
      if (normalized(cell(name)) != c.name)
        problems.push_back(fmt::format("{}: {} {} is named '{}' here but {} in the code", at,
                                       singular, *n, normalized(cell(name)), c.name));
      if (normalized(cell(unit)) != normalized(c.unit))
        problems.push_back(fmt::format("{}: {} {} ({}) has the unit '{}' here but '{}' in the code",
                                       at, singular, *n, c.name, normalized(cell(unit)), c.unit));
      if (valid >= 0 && normalized(cell(valid)) != normalized(has_rule(c) ? c.valid : "any"))
        problems.push_back(fmt::format("{}: {} {} ({}) is valid '{}' here but '{}' in the code", at,
                                       singular, *n, c.name, normalized(cell(valid)),
                                       has_rule(c) ? c.valid : "any"));
      if (valid < 0 && has_rule(c))
        problems.push_back(fmt::format("{}: {} {} ({}) has the rule '{}' in the code; its table "
                                       "needs a Valid column",
                                       at, singular, *n, c.name, c.valid));
      if (needs_default && fallback >= 0) {
        const std::optional<double> value = number_in(cell(fallback));
        const std::optional<double> expected =
            *n - 1 < static_cast<int>(defaults.size()) ? defaults[*n - 1] : std::nullopt;
        if (!value)
          problems.push_back(fmt::format("{}: the default of {} {} ({}), '{}', is not a number", at,
                                         singular, *n, c.name, cell(fallback)));
        else if (expected && *value != *expected)
          problems.push_back(fmt::format("{}: the default of {} {} ({}) is {} here but {} in the "
                                         "example deck",
                                         at, singular, *n, c.name, *value, *expected));
      }
    }
  }
  if (!any_table) {
    problems.push_back(fmt::format("{}: no table is marked '<!-- table: {} -->'", page.name, kind));
    return;
  }
  for (const CodeRow& c : code) {
    if (!documented.count(c.number))
      problems.push_back(fmt::format(
          "{}: {} {} ({}, {}{}) is in the code's table but in no table marked "
          "'<!-- table: {} -->'",
          page.name, singular, c.number, c.name, c.unit,
          has_rule(c) ? fmt::format(", valid {}", c.valid) : "", kind));
  }
}

// Every code row of the three tables, with how messages name it.
struct NamedRow {
  std::string kind;  // "parameter", "input", "output"
  const CodeRow* row;
};
std::vector<NamedRow> all_rows(const CodeTables& code) {
  std::vector<NamedRow> rows;
  for (const CodeRow& c : code.parameters) rows.push_back({"parameter", &c});
  for (const CodeRow& c : code.inputs) rows.push_back({"input", &c});
  for (const CodeRow& c : code.outputs) rows.push_back({"output", &c});
  return rows;
}

// "outputs 8, 9, 13–17" (normalised): the kind and the numbers; nothing when
// the cell names no quantities that way.
std::optional<std::pair<std::string, std::vector<int>>> quantities_in(const std::string& cell) {
  static const std::regex kCell(R"(^(parameter|input|output)s?\s+(\d+(\s*-\s*\d+)?(\s*,\s*\d+(\s*-\s*\d+)?)*)$)");
  static const std::regex kItem(R"((\d+)(\s*-\s*(\d+))?)");
  std::smatch m;
  if (!std::regex_match(cell, m, kCell)) return std::nullopt;
  std::vector<int> numbers;
  const std::string list = m[2].str();
  for (std::sregex_iterator it(list.begin(), list.end(), kItem), end; it != end; ++it) {
    const int first = std::stoi((*it)[1].str());
    const int last = (*it)[3].matched ? std::stoi((*it)[3].str()) : first;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
  }
  return std::make_pair(m[1].str(), numbers);
}

// The table marked <!-- table: unit conversions -->: the quantities each row
// names have the row's unit in the code, and every quantity in a unit the
// table converts is named by a row.
void check_unit_conversions(const Page& page, const CodeTables& code, Problems& problems) {
  const std::vector<NamedRow> rows = all_rows(code);
  std::set<std::string> converted;                 // normalised units of the rows
  std::set<std::pair<std::string, int>> listed;    // (kind, number)
  bool any_table = false;
  for (const Table& table : page.tables) {
    if (marker_value(table.marker, "table:") != std::string("unit conversions")) continue;
    any_table = true;
    const int quantity = table.column("quantity"), unit = table.column("unit");
    if (quantity < 0 || unit < 0) {
      problems.push_back(fmt::format("{}: the unit conversions table needs the columns Quantity and Unit",
                                     where(page, table.line)));
      continue;
    }
    for (const Row& row : table.rows) {
      if (std::max(quantity, unit) >= static_cast<int>(row.cells.size())) continue;
      const std::string at = where(page, row.line), here = normalized(row.cells[unit]);
      converted.insert(here);
      const auto named = quantities_in(normalized(row.cells[quantity]));
      if (!named) {
        problems.push_back(fmt::format("{}: '{}' names no parameters, inputs or outputs by number", at,
                                       row.cells[quantity]));
        continue;
      }
      for (int n : named->second) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const NamedRow& r) {
          return r.kind == named->first && r.row->number == n;
        });
        if (it == rows.end()) {
          problems.push_back(fmt::format("{}: there is no {} {}", at, named->first, n));
          continue;
        }
        listed.insert({named->first, n});
        if (normalized(it->row->unit) != here)
          problems.push_back(fmt::format("{}: {} {} ({}) is in '{}' in the code, not '{}'", at, named->first, n,
                                         it->row->name, it->row->unit, here));
      }
    }
  }
  if (!any_table) {
    problems.push_back(fmt::format("{}: no table is marked '<!-- table: unit conversions -->'", page.name));
    return;
  }
  for (const NamedRow& r : rows)
    if (converted.count(normalized(r.row->unit)) && !listed.count({r.kind, r.row->number}))
      problems.push_back(fmt::format("{}: {} {} ({}) is in '{}', a unit the table marked "
                                     "'<!-- table: unit conversions -->' converts, but no row names it",
                                     page.name, r.kind, r.row->number, r.row->name, r.row->unit));
}

// The table marked <!-- table: proforma units -->: a row for every unit of
// the code's tables, and none for a unit that no quantity has.
void check_proforma_units(const Page& page, const CodeTables& code, Problems& problems) {
  std::map<std::string, int> documented;  // normalised unit -> line
  bool any_table = false;
  for (const Table& table : page.tables) {
    if (marker_value(table.marker, "table:") != std::string("proforma units")) continue;
    any_table = true;
    for (const Row& row : table.rows)
      if (!row.cells.empty()) documented.emplace(normalized(row.cells[0]), row.line);
  }
  if (!any_table) {
    problems.push_back(fmt::format("{}: no table is marked '<!-- table: proforma units -->'", page.name));
    return;
  }
  std::map<std::string, std::string> units;  // normalised unit -> its first user, for messages
  for (const NamedRow& r : all_rows(code))
    units.emplace(normalized(r.row->unit), fmt::format("{} {}", r.kind, r.row->number));
  for (const auto& [unit, user] : units)
    if (!documented.count(unit))
      problems.push_back(fmt::format("{}: the unit '{}' ({}) has no row in the table marked "
                                     "'<!-- table: proforma units -->'",
                                     page.name, unit, user));
  for (const auto& [unit, line] : documented)
    if (!units.count(unit))
      problems.push_back(fmt::format("{}: the proforma units table has a row for '{}', a unit no "
                                     "parameter, input or output has",
                                     where(page, line), unit));
}

}  // namespace

Problems component_problems(const Page& page, const CodeTables& code, const Defaults& defaults) {
  Problems problems;
  std::vector<std::optional<double>> inputs(defaults.inputs.begin(), defaults.inputs.end());
  check_quantities(page, "parameters", code.parameters, defaults.parameters, true, problems);
  check_quantities(page, "inputs", code.inputs, inputs, true, problems);
  check_quantities(page, "outputs", code.outputs, {}, false, problems);
  check_unit_conversions(page, code, problems);
  check_proforma_units(page, code, problems);

  // The bounds a proforma takes for each rule.
  std::map<std::string, int> bounds;  // normalised rule -> line
  for (const Table& table : page.tables) {
    if (marker_value(table.marker, "table:") != std::string("proforma bounds")) continue;
    for (const Row& row : table.rows)
      if (!row.cells.empty()) bounds.emplace(normalized(row.cells[0]), row.line);
  }
  std::map<std::string, std::string> rules;  // normalised rule -> its first user, for messages
  for (const CodeRow& c : code.parameters)
    rules.emplace(normalized(c.valid.empty() ? "any" : c.valid), fmt::format("parameter {}", c.number));
  for (const CodeRow& c : code.inputs)
    rules.emplace(normalized(c.valid.empty() ? "any" : c.valid), fmt::format("input {}", c.number));
  for (const auto& [rule, user] : rules)
    if (!bounds.count(rule))
      problems.push_back(fmt::format("{}: the rule '{}' ({}) has no row in the table marked "
                                     "'<!-- table: proforma bounds -->'",
                                     page.name, rule, user));
  for (const auto& [rule, line] : bounds)
    if (!rules.count(rule))
      problems.push_back(fmt::format("{}: the proforma bounds table has a row for '{}', a rule no "
                                     "parameter or input has",
                                     where(page, line), rule));
  return problems;
}

std::vector<FmuRow> fmu_rows() {
  std::vector<FmuRow> rows;
  for (const fmu::Variable& v : fmu::variables())
    rows.push_back({v.value_reference, std::string(v.name), std::string(fmu::causality_name(v.causality)),
                    std::string(v.unit), v.start});
  return rows;
}

Problems fmu_variable_problems(const Page& page, const std::vector<FmuRow>& code) {
  Problems problems;
  std::set<unsigned> documented;
  bool any_table = false;
  for (const Table& table : page.tables) {
    if (marker_value(table.marker, "table:") != std::string("fmu variables")) continue;
    any_table = true;
    const int vr = table.column("vr"), name = table.column("name"), causality = table.column("causality"),
              unit = table.column("unit"), start = table.column("start");
    if (vr < 0 || name < 0 || causality < 0 || unit < 0 || start < 0) {
      problems.push_back(fmt::format("{}: the FMU's variables table needs the columns VR, Name, Causality, Unit "
                                     "and Start",
                                     where(page, table.line)));
      continue;
    }
    for (const Row& row : table.rows) {
      auto cell = [&](int c) { return c < static_cast<int>(row.cells.size()) ? normalized(row.cells[c]) : std::string(); };
      const std::string at = where(page, row.line);
      const std::optional<int> n = integer_in(cell(vr));
      const auto it = std::find_if(code.begin(), code.end(), [&](const FmuRow& r) {
        return n && r.value_reference == static_cast<unsigned>(*n);
      });
      if (it == code.end()) {
        problems.push_back(fmt::format("{}: '{}' is the value reference of no variable of the FMU", at, cell(vr)));
        continue;
      }
      documented.insert(it->value_reference);
      const FmuRow& c = *it;
      if (cell(name) != c.name)
        problems.push_back(fmt::format("{}: value reference {} is named '{}' here but '{}' in the FMU", at,
                                       c.value_reference, cell(name), c.name));
      if (cell(causality) != c.causality)
        problems.push_back(fmt::format("{}: {} is a{} {} here but a{} {} in the FMU", at, c.name,
                                       cell(causality) == "input" || cell(causality) == "output" ? "n" : "",
                                       cell(causality), c.causality == "parameter" ? "" : "n", c.causality));
      if (cell(unit) != normalized(c.unit))
        problems.push_back(fmt::format("{}: {} has the unit '{}' here but '{}' in the FMU", at, c.name, cell(unit),
                                       c.unit));
      const std::optional<double> given = cell(start).empty() ? std::nullopt : number_in(cell(start));
      if (given != c.start)
        problems.push_back(fmt::format("{}: {} starts at '{}' here but at {} in the FMU", at, c.name, cell(start),
                                       c.start ? fmt::format("{}", *c.start) : std::string("nothing (an output)")));
    }
  }
  if (!any_table) {
    problems.push_back(fmt::format("{}: no table is marked '<!-- table: fmu variables -->'", page.name));
    return problems;
  }
  for (const FmuRow& c : code)
    if (!documented.count(c.value_reference))
      problems.push_back(fmt::format("{}: the FMU's {} {} (value reference {}) is in no table marked "
                                     "'<!-- table: fmu variables -->'",
                                     page.name, c.causality, c.name, c.value_reference));
  return problems;
}

Defaults deck_type417_values(std::string_view deck_text) {
  const deck::Deck d = deck::read_deck(deck_text);
  Defaults values;
  const deck::Unit* pond = d.unit_of_type(type417::TYPE_NUMBER);
  if (!pond) return values;
  const std::map<std::string, double> constants = deck::constant_values(d);
  for (const std::string& p : pond->parameters) {
    std::optional<double> v = number_in(p);
    std::string name = p;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!v && constants.count(name)) v = constants.at(name);
    values.parameters.push_back(v);
  }
  for (const std::string& v : pond->initial_values)
    if (const std::optional<double> x = number_in(v)) values.inputs.push_back(*x);
  return values;
}

}  // namespace pond::docs
