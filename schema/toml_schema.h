// The generic part of reading a TOML description: tables read key by key
// against a list of valid keys, with every error naming the file, the line and
// the key, and an unknown key answered with the nearest valid one. The
// description's own sections (description.cpp) are written on top of this.
#pragma once

#include <filesystem>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace pond::sim {

// Where a value was written: the description's name (its path, or
// "bundled example") and the line, 0 when unknown.
struct SourceLocation {
  std::string file;
  int line = 0;
};

// "file:line: " (or "file: " without a line), the prefix of every message
// about a value of the description.
std::string where(const SourceLocation& at);

// A description that cannot be run as written; the message names the file,
// the line, the key and what is wrong.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The valid key nearest to `key` among `candidates` by edit distance, or ""
// when none is close enough to be a likely typo.
std::string nearest_key(std::string_view key, const std::vector<std::string_view>& candidates);

// What a TOML value is, for messages: "a string", "an integer", "a table", ...
const char* type_name(const toml::node& node);

// A TOML number as a 64-bit real: a floating-point value as it is, an integer
// only when a double holds it exactly (every integer up to 2^53 in size, and
// larger ones that happen to be representable). Empty otherwise, and for
// anything that is not a number. Non-finite values (inf, nan) are returned.
std::optional<double> exact_real(const toml::node& node);

// The message for an integer that a 64-bit real cannot hold exactly.
std::string inexact_integer_text(const toml::node& node);

// Checks that the whole text of a description is UTF-8, comments included
// (TOML is UTF-8 throughout; a file saved in Latin-1 or cut inside a
// character is not one). Throws DescriptionError naming the file, the line,
// the column in bytes and the offending bytes.
void check_utf8(std::string_view text, const std::string& name);

// One table of the description, read key by key. The constructor rejects any
// key not in `valid_keys` (suggesting the nearest valid one), so that a typo
// never goes unnoticed. `name` is the section's dotted name ("pond",
// "loop.building"), "" for the top level, whose keys are sections.
// Every accessor throws DescriptionError naming the file, line and key.
class Section {
 public:
  Section(const toml::table& table, std::string name, const std::string& file,
          std::vector<std::string_view> valid_keys);

  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  // "section.key", as messages name a key.
  std::string key_name(std::string_view key) const;

  SourceLocation at_table() const { return location(table_.source()); }
  // Where the key's value is written, or the table when the key is absent.
  SourceLocation at(std::string_view key) const;

  bool has(std::string_view key) const { return table_.contains(key); }
  const toml::node* find(std::string_view key) const { return table_.get(key); }

  // "file:line: section.key <what>".
  [[noreturn]] void fail(std::string_view key, const std::string& what) const;
  // "file:line: [section] is missing the key 'key'<hint>".
  [[noreturn]] void missing(std::string_view key, std::string_view hint = {}) const;

  // A finite number (integer or floating point); missing() when absent.
  double number(std::string_view key) const;
  double number_or(std::string_view key, double fallback) const {
    return has(key) ? number(key) : fallback;
  }
  // `node` (the value of `key`) as a finite number.
  double number_of(const toml::node& node, std::string_view key) const;
  // `element`, the element at `position` (1 for the first) of the list
  // `key`, as a finite number: "section.key element 2 must be a finite
  // number, but is nan (not a number)".
  double element_number(const toml::node& element, std::string_view key, std::size_t position) const;

  std::string string(std::string_view key) const;
  std::string string_or(std::string_view key, std::string fallback) const {
    return has(key) ? string(key) : std::move(fallback);
  }

  // A TOML integer.
  long long integer(std::string_view key) const;

  // A sub-table (a [name.key] section or an inline table), nullptr when absent.
  const toml::table* table(std::string_view key) const;

  SourceLocation location(const toml::source_region& region) const {
    return SourceLocation{file_, static_cast<int>(region.begin.line)};
  }
  SourceLocation at_key(const toml::key& key) const { return location(key.source()); }

 private:
  const toml::table& table_;
  std::string name_;
  const std::string& file_;
  std::vector<std::string_view> valid_;
};

// The value of an output key (a file pondsim writes), resolved against
// `folder` as the description's other paths are (an absolute path as it is):
// it must name a file ("out/", "." or ".." would fail only after the run).
// Throws DescriptionError naming the key.
std::filesystem::path read_output_file(const Section& s, std::string_view key, const std::filesystem::path& folder);

}  // namespace pond::sim
