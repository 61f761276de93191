#include "simulator/example.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "support/executable_path.h"
#include "support/text.h"

namespace pond::sim {

std::vector<std::filesystem::path> example_folder_candidates() {
  std::vector<std::filesystem::path> places;
  if (const char* env = std::getenv("POND_EXAMPLES_DIR"); env && *env) places.emplace_back(env);
  const std::filesystem::path exe = support::executable_path();
  if (!exe.empty()) places.push_back(exe.parent_path().parent_path() / POND_INSTALL_EXAMPLES_SUBDIR);
  places.emplace_back(POND_SOURCE_EXAMPLES_DIR);
  return places;
}

std::filesystem::path examples_folder() {
  const std::vector<std::filesystem::path> places = example_folder_candidates();
  for (const auto& p : places) {
    std::error_code ec;
    if (std::filesystem::is_directory(p / "pondsim", ec)) return p;
  }
  std::vector<std::string> names;
  for (const auto& p : places) names.push_back(p.string());
  throw DescriptionError(fmt::format(
      "{}: the examples folder with the example's weather file is missing; looked in: {} (set "
      "POND_EXAMPLES_DIR to the examples folder of the pond417 sources or installation)",
      BUNDLED_EXAMPLE_NAME, fmt::join(names, ", ")));
}

std::string printable_example_text() {
  const std::string_view text = embedded_example_text();
  const toml::table root = toml::parse(text, std::string(BUNDLED_EXAMPLE_NAME));
  const toml::node* node = root.at_path("weather.file").node();
  const std::optional<std::string> relative = node ? node->value<std::string>() : std::nullopt;
  if (!relative) return std::string(text);
  const std::filesystem::path weather =
      std::filesystem::absolute(examples_folder() / "pondsim" / *relative).lexically_normal();
  // The value's own characters on its line (columns from 1, the end one past
  // the closing quote) give way to the path written as a TOML string.
  const toml::source_region& at = node->source();
  const auto offset = [text](const toml::source_position& p) {
    std::size_t line_start = 0;
    for (toml::source_index line = 1; line < p.line; ++line)
      line_start = text.find('\n', line_start) + 1;
    return line_start + p.column - 1;
  };
  const std::size_t begin = offset(at.begin);
  const std::size_t end = offset(at.end);
  std::ostringstream value;
  // A basic string, "..." as in the bundled file, with TOML's escapes.
  const toml::value<std::string> as_value(weather.string());
  value << toml::toml_formatter{as_value, toml::format_flags::allow_unicode_strings};
  std::string printed(text.substr(0, begin));
  printed += value.str();
  printed += text.substr(end);
  return printed;
}

Description bundled_example(const std::filesystem::path& output_folder) {
  Description d = parse_description(embedded_example_text(), std::string(BUNDLED_EXAMPLE_NAME),
                                    examples_folder() / "pondsim", output_folder);
  read_weather_header(d);
  return d;
}

Description example_description(std::string_view file_name,
                                const std::filesystem::path& output_folder) {
  const std::filesystem::path folder = examples_folder() / "pondsim";
  const std::filesystem::path file = folder / file_name;
  std::string text;
  try {
    text = support::read_whole_file(file, "example description");
  } catch (const support::FileReadError& e) {
    throw DescriptionError(e.what());
  }
  Description d = parse_description(text, file.string(), folder, output_folder);
  d.file = file;
  read_weather_header(d);
  return d;
}

}  // namespace pond::sim
