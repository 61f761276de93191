#include "fmi/fmu/model_description.h"

#include <array>
#include <charconv>
#include <set>
#include <string_view>

#include "component/parameter_rules.h"
#include "fmi/fmu/units.h"
#include "fmi/fmu/variables.h"

namespace pond::fmu {

namespace {

// The shortest text that reads back as the same double.
std::string number(double x) {
  std::array<char, 32> buffer{};
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), r.ptr);
}

// Text for an XML attribute value or element content.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string attribute(std::string_view name, std::string_view value) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of
  // operator+ that starts from a literal.
  std::string out(" ");
  out.append(name).append("=\"").append(escaped(value)).append("\"");
  return out;
}

// The inclusive bounds of a parameter's rule that FMI's min and max can say:
// ">= c" and "<= c" without a waiver, and the first and last modes of
// parameter 1 (which the FMU takes as a whole number only). Strict bounds
// and bounds on other parameters stay in the description text.
struct Bounds {
  std::optional<double> min, max;
};
Bounds inclusive_bounds(const type417::rules::Rule& rule) {
  using type417::rules::Relation;
  Bounds b;
  if (rule.is_mode) {
    b.min = static_cast<double>(rule.first_mode);
    b.max = static_cast<double>(rule.last_mode);
    return b;
  }
  for (int i = 0; i < rule.condition_count; ++i) {
    const auto& c = rule.conditions[static_cast<std::size_t>(i)];
    if (c.of_parameter != 0 || c.unless_parameter != 0) continue;
    if (c.relation == Relation::greater_or_equal) b.min = c.constant;
    if (c.relation == Relation::less_or_equal) b.max = c.constant;
  }
  return b;
}

std::string mode_note(const Variable& v) {
  if (v.first_mode <= type417::FIRST_MODE) return "";
  const std::string m = std::to_string(v.first_mode);
  if (v.causality == Causality::output) return "; from mode " + m + " on (0 in the modes below)";
  return "; from mode " + m + " on (unused in the modes below)";
}

}  // namespace

// What the description of a variable says: its number and name in the
// table, its meaning, its valid range and the modes that have it.
std::string variable_description(const Variable& v) {
  if (v.basin) return "parameter of the FMU (no TRNSYS parameter): " + std::string(v.meaning) + mode_note(v);
  std::string text = std::string(causality_name(v.causality)) + " " + std::to_string(v.number) + " (" +
                     std::string(v.table_name) + "): " + std::string(v.meaning);
  if (v.parameter != nullptr && v.parameter->rule.is_mode)
    text += "; valid a whole mode, " + modes_range();
  else if (v.parameter != nullptr)
    text += "; valid " + type417::rules::describe(v.parameter->rule);
  return text + mode_note(v);
}

std::string model_description_xml() {
  const std::vector<Variable>& vars = variables();
  std::string x;
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<fmiModelDescription";
  x += attribute("fmiVersion", "2.0");
  x += attribute("modelName", MODEL_IDENTIFIER);
  x += attribute("guid", guid());
  x += attribute("description",
                 "TYPE417, a rectangular pond with a coil of parallel pipe circuits in its water (the heat "
                 "source and sink of a heat-pump loop), as a co-simulation FMU; parameter 1 selects the mode, " +
                     modes_range() + " (its description names each)");
  x += attribute("version", model_version());
  x += attribute("generationTool", "pond417 model description generator " + std::string(model_version()));
  x += attribute("variableNamingConvention", "flat");
  x += attribute("numberOfEventIndicators", "0");
  x += ">\n";

  x += "  <CoSimulation";
  x += attribute("modelIdentifier", MODEL_IDENTIFIER);
  x += attribute("needsExecutionTool", "false");
  x += attribute("canHandleVariableCommunicationStepSize", "true");
  x += attribute("canInterpolateInputs", "false");
  x += attribute("maxOutputDerivativeOrder", "0");
  x += attribute("canRunAsynchronuously", "false");  // the standard's spelling
  x += attribute("canBeInstantiatedOnlyOncePerProcess", "false");
  x += attribute("canNotUseMemoryManagementFunctions", "true");
  x += attribute("canGetAndSetFMUstate", "true");
  x += attribute("canSerializeFMUstate", "true");
  x += attribute("providesDirectionalDerivative", "false");
  x += "/>\n";

  // The units in the order of first use.
  x += "  <UnitDefinitions>\n";
  std::set<std::string_view> defined;
  for (const Variable& v : vars) {
    if (!has_unit(v.unit) || !defined.insert(v.unit).second) continue;
    const SiUnit u = *si_unit(v.unit);
    x += "    <Unit" + attribute("name", u.name) + ">\n      <BaseUnit";
    if (u.kg != 0) x += attribute("kg", std::to_string(u.kg));
    if (u.m != 0) x += attribute("m", std::to_string(u.m));
    if (u.s != 0) x += attribute("s", std::to_string(u.s));
    if (u.K != 0) x += attribute("K", std::to_string(u.K));
    if (u.rad != 0) x += attribute("rad", std::to_string(u.rad));
    if (u.factor != 1.0) x += attribute("factor", number(u.factor));
    if (u.offset != 0.0) x += attribute("offset", number(u.offset));
    x += "/>\n    </Unit>\n";
  }
  x += "  </UnitDefinitions>\n";

  x += "  <LogCategories>\n";
  for (const LogCategory& c : LOG_CATEGORIES)
    x += "    <Category" + attribute("name", c.name) + attribute("description", c.description) + "/>\n";
  x += "  </LogCategories>\n";

  x += "  <DefaultExperiment" + attribute("startTime", "0") + attribute("stopTime", number(8760 * SECONDS_PER_HOUR)) +
       attribute("stepSize", number(SECONDS_PER_HOUR)) + "/>\n";

  x += "  <ModelVariables>\n";
  std::vector<std::size_t> outputs;  // 1-based indices of the outputs in the list
  for (std::size_t i = 0; i < vars.size(); ++i) {
    const Variable& v = vars[i];
    x += "    <!-- " + std::to_string(i + 1) + " -->\n";
    x += "    <ScalarVariable" + attribute("name", v.name) +
         attribute("valueReference", std::to_string(v.value_reference)) +
         attribute("description", variable_description(v)) + attribute("causality", causality_name(v.causality));
    switch (v.causality) {
      case Causality::parameter: x += attribute("variability", "fixed") + attribute("initial", "exact"); break;
      case Causality::input: x += attribute("variability", "continuous"); break;
      case Causality::output:
        x += attribute("variability", "continuous") + attribute("initial", "calculated");
        outputs.push_back(i + 1);
        break;
    }
    x += ">\n      <Real";
    if (has_unit(v.unit)) x += attribute("unit", v.unit);
    if (v.parameter != nullptr) {
      const Bounds b = inclusive_bounds(v.parameter->rule);
      if (b.min) x += attribute("min", number(*b.min));
      if (b.max) x += attribute("max", number(*b.max));
    }
    if (v.basin) {
      x += attribute("min", "0");
      if (v.number == 0) x += attribute("max", std::to_string(BASIN_MAX_POINTS));
    }
    if (v.start) x += attribute("start", number(*v.start));
    x += "/>\n    </ScalarVariable>\n";
  }
  x += "  </ModelVariables>\n";

  x += "  <ModelStructure>\n    <Outputs>\n";
  for (std::size_t index : outputs)
    x += "      <Unknown" + attribute("index", std::to_string(index)) + attribute("dependencies", "") + "/>\n";
  x += "    </Outputs>\n    <InitialUnknowns>\n";
  for (std::size_t index : outputs) x += "      <Unknown" + attribute("index", std::to_string(index)) + "/>\n";
  x += "    </InitialUnknowns>\n  </ModelStructure>\n";
  x += "</fmiModelDescription>\n";
  return x;
}

std::string documentation_html() {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<title>pond417: the pond heat exchanger TYPE417 as an FMU</title>\n";
  h += "<style>body{font-family:sans-serif;max-width:60em;margin:2em auto;padding:0 1em}"
       "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .5em;text-align:left;"
       "vertical-align:top}</style>\n</head>\n<body>\n";
  h += "<h1>pond417 " + escaped(model_version()) + "</h1>\n";
  h += "<p>TYPE417, a rectangular open pond with a coil of parallel pipe circuits in its water, the heat "
       "source and sink of a heat-pump loop, as an FMI 2.0 co-simulation FMU. GUID " + escaped(guid()) + ".</p>\n";
  h += "<ul>\n"
       "<li>Time is in seconds. Each <code>fmi2DoStep(t, h)</code> advances the pond by h (any h &gt; 0; "
       "h / 3600 hours) with the inputs set before it held over the step, exactly as one time step of the "
       "TRNSYS component with a given coil inlet, followed by its post-convergence update.</li>\n"
       "<li>Parameter 1 (<code>mode</code>) selects the mode, a whole number " + modes_range() + ": " +
       escaped(type417::PARAMETERS[type417::Param::MODE].meaning) + ". Parameters, inputs and outputs of a "
       "higher mode are unused (outputs 0) in a lower one.</li>\n"
       "<li>The parameters are checked at <code>fmi2ExitInitializationMode</code>: a value outside its "
       "valid range gives <code>fmi2Error</code> and a message naming the parameter, its value and its "
       "range.</li>\n"
       "<li>No output depends directly on an input: outputs change only in <code>fmi2DoStep</code>. A "
       "master that closes a loop through the coil within a step saves the state before the step "
       "(<code>fmi2GetFMUstate</code>), and restores it to repeat the step with a new inlet.</li>\n"
       "<li>Input 6 is the irradiance in W/m2 divided by 3.6; output 4 is in kJ/h, flows in kg/h, as in "
       "TRNSYS. The unit definitions give each in SI units.</li>\n"
       "</ul>\n";
  h += "<table>\n<tr><th>value reference</th><th>name</th><th>causality</th><th>unit</th><th>start</th>"
       "<th>description</th></tr>\n";
  for (const Variable& v : variables()) {
    h += "<tr><td>" + std::to_string(v.value_reference) + "</td><td><code>" + escaped(v.name) + "</code></td><td>" +
         std::string(causality_name(v.causality)) + "</td><td>" + (has_unit(v.unit) ? escaped(v.unit) : "") +
         "</td><td>" + (v.start ? number(*v.start) : "") + "</td><td>" + escaped(variable_description(v)) +
         "</td></tr>\n";
  }
  h += "</table>\n</body>\n</html>\n";
  return h;
}

}  // namespace pond::fmu
