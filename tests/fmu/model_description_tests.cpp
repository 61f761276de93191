// The model description the build writes, read back as an importer reads it,
// against the interface table (component/type417_interface.h): every row a
// variable under its value reference, name, causality and unit; every unit
// defined so that an importer's conversion gives the physical value.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "component/type417_interface.h"
#include "fmi/fmu/model_description.h"
#include "fmi/fmu/variables.h"

namespace {

struct Declared {
  std::string name, causality;
  std::optional<std::string> unit, min, max;
};

std::optional<std::string> attribute(const std::string& element, const std::string& name) {
  std::smatch m;
  if (std::regex_search(element, m, std::regex(" " + name + "=\"([^\"]*)\""))) return m[1].str();
  return std::nullopt;
}

// The variables of the model description by value reference.
std::map<unsigned, Declared> declared_variables(const std::string& xml) {
  std::map<unsigned, Declared> vars;
  const std::regex variable("<ScalarVariable([^>]*)>\\s*<Real([^>]*)/>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), variable), end; it != end; ++it) {
    const std::string head = (*it)[1].str(), real = (*it)[2].str();
    const unsigned vr = static_cast<unsigned>(std::stoul(attribute(head, "valueReference").value()));
    vars[vr] = {attribute(head, "name").value(), attribute(head, "causality").value(), attribute(real, "unit"),
                attribute(real, "min"), attribute(real, "max")};
  }
  return vars;
}

struct UnitDefinition {
  std::map<std::string, int> exponents;
  double factor = 1.0, offset = 0.0;
};

std::map<std::string, UnitDefinition> declared_units(const std::string& xml) {
  std::map<std::string, UnitDefinition> units;
  const std::regex unit("<Unit name=\"([^\"]*)\">\\s*<BaseUnit([^>]*)/>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), unit), end; it != end; ++it) {
    const std::string base = (*it)[2].str();
    UnitDefinition d;
    for (const char* e : {"kg", "m", "s", "A", "K", "mol", "cd", "rad"})
      if (const auto x = attribute(base, e)) d.exponents[e] = std::stoi(*x);
    if (const auto f = attribute(base, "factor")) d.factor = std::stod(*f);
    if (const auto o = attribute(base, "offset")) d.offset = std::stod(*o);
    units[(*it)[1].str()] = d;
  }
  return units;
}

template <class Rows>
void expect_rows_declared(const std::map<unsigned, Declared>& vars, const Rows& rows, pond::fmu::Causality c) {
  for (const auto& row : rows) {
    const unsigned vr = pond::fmu::value_reference(c, row.number);
    const std::string what = std::string(pond::fmu::causality_name(c)) + " " + std::to_string(row.number) + " (" +
                             std::string(row.name) + ")";
    const auto it = vars.find(vr);
    ASSERT_NE(it, vars.end()) << what << " has no variable with value reference " << vr;
    EXPECT_EQ(it->second.name, row.key) << what;
    EXPECT_EQ(it->second.causality, pond::fmu::causality_name(c)) << what;
    if (row.unit == "-")
      EXPECT_FALSE(it->second.unit.has_value()) << what << " has no unit but is declared in " << *it->second.unit;
    else
      EXPECT_EQ(it->second.unit.value_or("(none)"), row.unit) << what;
  }
}

TEST(ModelDescription, EveryRowOfTheTableIsAVariableWithItsUnit) {
  const auto vars = declared_variables(pond::fmu::model_description_xml());
  EXPECT_EQ(vars.size(), type417::PARAMETERS.size() + type417::INPUTS.size() + type417::OUTPUTS.size() +
                            static_cast<std::size_t>(pond::fmu::BASIN_VALUE_COUNT));
  expect_rows_declared(vars, type417::PARAMETERS, pond::fmu::Causality::parameter);
  expect_rows_declared(vars, type417::INPUTS, pond::fmu::Causality::input);
  expect_rows_declared(vars, type417::OUTPUTS, pond::fmu::Causality::output);
  // The mode: a whole number from the first mode to the last.
  const Declared& mode = vars.at(pond::fmu::value_reference(pond::fmu::Causality::parameter, 1));
  EXPECT_EQ(mode.min.value_or("(none)"), std::to_string(type417::FIRST_MODE));
  EXPECT_EQ(mode.max.value_or("(none)"), std::to_string(type417::LAST_MODE));
  // The basin's table: its count of points from 0 to the most it takes, then
  // each point's depth (m) and area (m2), none below 0.
  const unsigned base = pond::fmu::BASIN_REFERENCE_BASE;
  const int most = pond::fmu::BASIN_MAX_POINTS;
  const Declared& points = vars.at(base);
  EXPECT_EQ(points.name, "basin_points");
  EXPECT_EQ(points.causality, "parameter");
  EXPECT_EQ(points.max.value_or("(none)"), std::to_string(most));
  for (int k = 1; k <= most; ++k) {
    const Declared& depth = vars.at(base + static_cast<unsigned>(k));
    const Declared& area = vars.at(base + static_cast<unsigned>(most + k));
    EXPECT_EQ(depth.name, "basin_depth_" + std::to_string(k));
    EXPECT_EQ(depth.unit.value_or("(none)"), "m");
    EXPECT_EQ(area.name, "basin_area_" + std::to_string(k));
    EXPECT_EQ(area.unit.value_or("(none)"), "m2");
    EXPECT_EQ(area.min.value_or("(none)"), "0");
  }
}

// What a quantity in each unit of the table is in SI units: its dimension
// and one value in the unit with that value in SI units (an importer
// computes SI = factor * value + offset).
struct PhysicalFact {
  const char* unit;
  std::map<std::string, int> exponents;
  double value, in_si;
};
const PhysicalFact FACTS[] = {
    {"degC", {{"K", 1}}, 0.0, 273.15},                           // water freezes at 273.15 K
    {"deg", {{"rad", 1}}, 180.0, 3.14159265358979323846},         // half a turn
    {"m", {{"m", 1}}, 2.5, 2.5},
    {"m2", {{"m", 2}}, 600.0, 600.0},
    {"1/m", {{"m", -1}}, 1.5, 1.5},
    {"m/s", {{"m", 1}, {"s", -1}}, 2.0, 2.0},
    {"kg/kg", {}, 0.004, 0.004},
    {"kg/h", {{"kg", 1}, {"s", -1}}, 3600.0, 1.0},               // 1 kg/s
    {"W", {{"kg", 1}, {"m", 2}, {"s", -3}}, 1000.0, 1000.0},
    {"kJ/h", {{"kg", 1}, {"m", 2}, {"s", -3}}, 3600.0, 1000.0},   // 3600 kJ in an hour is 1 kW
    {"J", {{"kg", 1}, {"m", 2}, {"s", -2}}, 1.0, 1.0},
    {"W/(m K)", {{"kg", 1}, {"m", 1}, {"s", -3}, {"K", -1}}, 0.4, 0.4},
    {"m2 K/W", {{"kg", -1}, {"s", 3}, {"K", 1}}, 0.01, 0.01},
    {"J/(m3 K)", {{"kg", 1}, {"m", -1}, {"s", -2}, {"K", -1}}, 2.2e6, 2.2e6},
    {"mm/h", {{"m", 1}, {"s", -1}}, 3.6, 1e-6},                  // 3.6 mm in an hour is 1 um/s
    {"W/m2 / 3.6", {{"kg", 1}, {"s", -3}}, 100.0, 360.0},         // input 6 is W/m2 divided by 3.6
};

TEST(ModelDescription, UnitsConvertToTheirPhysicalValues) {
  const auto units = declared_units(pond::fmu::model_description_xml());
  std::map<std::string, const PhysicalFact*> facts;
  for (const PhysicalFact& f : FACTS) facts[f.unit] = &f;
  auto check = [&](const auto& rows) {
    for (const auto& row : rows) {
      if (row.unit == "-") continue;
      const std::string unit(row.unit);
      ASSERT_TRUE(facts.count(unit)) << "unit '" << unit << "' of " << row.name << " has no physical fact here";
      ASSERT_TRUE(units.count(unit)) << "unit '" << unit << "' of " << row.name << " is not defined";
      const PhysicalFact& f = *facts.at(unit);
      const UnitDefinition& d = units.at(unit);
      EXPECT_EQ(d.exponents, f.exponents) << unit;
      const double si = d.factor * f.value + d.offset;
      EXPECT_NEAR(si, f.in_si, 1e-12 * std::abs(f.in_si)) << unit << ": " << f.value << " " << unit << " is "
                                                                 << si << " in SI units";
    }
  };
  check(type417::PARAMETERS);
  check(type417::INPUTS);
  check(type417::OUTPUTS);
}

}  // namespace
