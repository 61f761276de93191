#include "schema/toml_schema.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>
#include <utf8.h>

#include "support/text.h"

namespace pond::sim {

namespace {

// Edit distance (insertions, deletions, substitutions, each of cost 1).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

void check_utf8(std::string_view text, const std::string& name) {
  const auto bad = utf8::find_invalid(text.begin(), text.end());
  if (bad == text.end()) return;
  const auto at = static_cast<std::size_t>(bad - text.begin());
  const std::size_t newline = text.substr(0, at).rfind('\n');
  const std::size_t column = newline == std::string_view::npos ? at + 1 : at - newline;
  const auto line = 1 + std::count(text.begin(), bad, '\n');
  // The bytes from the bad one to the end of what could be its character.
  std::string bytes;
  for (std::size_t i = at; i < text.size() && i < at + 4 && (i == at || (text[i] & 0xC0) == 0x80); ++i)
    bytes += fmt::format("{}0x{:02X}", bytes.empty() ? "" : " ", static_cast<unsigned char>(text[i]));
  throw DescriptionError(fmt::format("{}:{}: not valid UTF-8 at byte {} of the line ({}): a description "
                                     "is UTF-8 throughout, comments included; save it as UTF-8",
                                     name, line, column, bytes));
}

std::string where(const SourceLocation& at) {
  if (at.line > 0) return fmt::format("{}:{}: ", at.file, at.line);
  return fmt::format("{}: ", at.file);
}

std::string nearest_key(std::string_view key, const std::vector<std::string_view>& candidates) {
  std::string best;
  std::size_t best_distance = std::string_view::npos;
  for (std::string_view c : candidates) {
    const std::size_t d = edit_distance(key, c);
    if (d < best_distance) {
      best_distance = d;
      best = std::string(c);
    }
  }
  // A typo changes a few characters: allow up to a third of the key, at least 2.
  const std::size_t allowed = std::max<std::size_t>(2, key.size() / 3);
  return best_distance <= allowed ? best : std::string();
}

const char* type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
  }
}

std::optional<double> exact_real(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* i = node.as_integer()) {
    const std::int64_t n = i->get();
    const double x = static_cast<double>(n);
    // 2^63 itself is beyond int64: only values below it convert back.
    if (x >= 9223372036854775808.0 || x < -9223372036854775808.0) return std::nullopt;
    if (static_cast<std::int64_t>(x) != n) return std::nullopt;
    return x;
  }
  return std::nullopt;
}

std::string inexact_integer_text(const toml::node& node) {
  const std::int64_t n = node.as_integer() ? node.as_integer()->get() : 0;
  return fmt::format("is the integer {}, which a 64-bit real number cannot hold exactly (the "
                     "nearest is {}); write the value that is meant with a decimal point",
                     n, static_cast<double>(n));
}

Section::Section(const toml::table& table, std::string name, const std::string& file,
                 std::vector<std::string_view> valid_keys)
    : table_(table), name_(std::move(name)), file_(file), valid_(std::move(valid_keys)) {
  for (auto&& [key, node] : table_) {
    if (std::find(valid_.begin(), valid_.end(), key.str()) == valid_.end()) {
      std::string message =
          name_.empty() ? fmt::format("{}unknown section [{}]", where(at_key(key)),
                                      support::shorten(key.str(), 80))
                        : fmt::format("{}unknown key '{}' in [{}]", where(at_key(key)),
                                      support::shorten(key.str(), 80),
                                      name_);
      const std::string suggestion = nearest_key(key.str(), valid_);
      if (!suggestion.empty()) message += fmt::format("; did you mean '{}'?", suggestion);
      else message += fmt::format("; valid {} are: {}", name_.empty() ? "sections" : "keys",
                                  fmt::join(valid_, ", "));
      throw DescriptionError(message);
    }
  }
}

std::string Section::key_name(std::string_view key) const { return fmt::format("{}.{}", name_, key); }

SourceLocation Section::at(std::string_view key) const {
  const toml::node* node = table_.get(key);
  return node ? location(node->source()) : at_table();
}

void Section::fail(std::string_view key, const std::string& what) const {
  throw DescriptionError(fmt::format("{}{} {}", where(at(key)), key_name(key), what));
}

void Section::missing(std::string_view key, std::string_view hint) const {
  throw DescriptionError(fmt::format("{}[{}] is missing the key '{}'{}", where(at_table()), name_,
                                     key, hint));
}

double Section::number(std::string_view key) const {
  const toml::node* node = table_.get(key);
  if (!node) missing(key);
  return number_of(*node, key);
}

double Section::number_of(const toml::node& node, std::string_view key) const {
  if (!node.is_number()) fail(key, fmt::format("must be a number, but is {}", type_name(node)));
  const std::optional<double> exact = exact_real(node);
  if (!exact) fail(key, inexact_integer_text(node));
  const double value = *exact;
  if (std::isnan(value)) fail(key, "must be a finite number, but is nan (not a number)");
  if (!std::isfinite(value)) fail(key, fmt::format("must be a finite number, but is {}", value));
  return value;
}

double Section::element_number(const toml::node& element, std::string_view key, std::size_t position) const {
  const std::string which = fmt::format("element {}", position);
  if (!element.is_number())
    fail(key, fmt::format("{} must be a number, but is {}", which, type_name(element)));
  const std::optional<double> exact = exact_real(element);
  if (!exact) fail(key, fmt::format("{} {}", which, inexact_integer_text(element)));
  if (std::isnan(*exact)) fail(key, fmt::format("{} must be a finite number, but is nan (not a number)", which));
  if (!std::isfinite(*exact)) fail(key, fmt::format("{} must be a finite number, but is {}", which, *exact));
  return *exact;
}

std::string Section::string(std::string_view key) const {
  const toml::node* node = table_.get(key);
  if (!node) missing(key);
  if (!node->is_string()) fail(key, fmt::format("must be a string, but is {}", type_name(*node)));
  return std::string(*node->value<std::string_view>());
}

long long Section::integer(std::string_view key) const {
  const toml::node* node = table_.get(key);
  if (!node) missing(key);
  if (!node->is_integer())
    fail(key, fmt::format("must be a whole number, but is {}", type_name(*node)));
  return node->as_integer()->get();
}

const toml::table* Section::table(std::string_view key) const {
  const toml::node* node = table_.get(key);
  if (!node) return nullptr;
  if (!node->is_table()) fail(key, fmt::format("must be a table, but is {}", type_name(*node)));
  return node->as_table();
}

std::filesystem::path read_output_file(const Section& s, std::string_view key, const std::filesystem::path& folder) {
  const std::string value = s.string(key);
  const std::filesystem::path p(value);
  if (value.empty() || !p.has_filename() || p.filename() == "." || p.filename() == "..")
    s.fail(key, fmt::format("must name a file, but is \"{}\"", support::shorten(value, 200)));
  if (p.is_absolute() || folder.empty()) return p;
  return folder / p;
}

}  // namespace pond::sim
