#include "simulator/csv_table.h"

#include <algorithm>
#include <cmath>

#include <csv.h>
#include <fmt/format.h>

#include "support/text.h"

namespace pond::sim {

namespace {

// The rows of an RFC 4180 text (fields separated by commas, a field that
// holds commas, quotes or line ends wrapped in double quotes, a quote inside
// one doubled), parsed by libcsv in its strict mode. Blank lines and lines
// starting with '#' between rows are skipped. The text is fed to the parser a
// line at a time, so that each row is known by the line it starts on; libcsv
// only collects the fields (its callbacks are C and must not throw), the rows
// are handed out after each line.
class CsvParser {
 public:
  explicit CsvParser(std::string name) : name_(std::move(name)) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0)
      throw InputError(fmt::format("{}: cannot start the CSV parser", name_));
  }
  ~CsvParser() { csv_free(&parser_); }
  CsvParser(const CsvParser&) = delete;
  CsvParser& operator=(const CsvParser&) = delete;

  // Calls on_row(fields, line) for every row of `text`, in order. Throws
  // InputError for text that is not valid CSV (and whatever on_row throws).
  template <class OnRow>
  void parse(std::string_view text, OnRow&& on_row) {
    // A UTF-8 byte order mark, as some spreadsheet programs write, is not text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      end = end == std::string_view::npos ? text.size() : end + 1;
      const std::string_view chunk = text.substr(pos, end - pos);
      pos = end;
      ++line;
      if (at_row_start()) {
        const std::string_view t = support::trim(without_line_end(chunk));
        if (t.empty() || t.front() == '#') continue;
        row_line_ = line;
      }
      rows_ended_ = 0;
      if (csv_parse(&parser_, chunk.data(), chunk.size(), on_field, on_row_end, this) != chunk.size())
        throw InputError(fmt::format(
            "{}:{}: not valid CSV: a double quote inside an unquoted field, or text after a "
            "closing quote (a field holding quotes is written in quotes, each quote inside doubled)",
            name_, line));
      const bool odd_quotes = std::count(chunk.begin(), chunk.end(), '"') % 2 == 1;
      in_quotes_ = rows_ended_ > 0 ? false : in_quotes_ != odd_quotes;
      hand_out(on_row);
    }
    if (csv_fini(&parser_, on_field, on_row_end, this) != 0)
      throw InputError(fmt::format("{}:{}: a quoted field is not closed before the end of the file",
                                   name_, row_line_));
    hand_out(on_row);
  }

 private:
  struct Row {
    std::vector<std::string> fields;
    int line = 0;
  };

  static std::string_view without_line_end(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  }
  bool at_row_start() const { return current_.fields.empty() && !in_quotes_; }

  static void on_field(void* text, std::size_t size, void* self) {
    auto& p = *static_cast<CsvParser*>(self);
    p.current_.fields.emplace_back(static_cast<const char*>(text), size);
  }
  static void on_row_end(int, void* self) {
    auto& p = *static_cast<CsvParser*>(self);
    p.current_.line = p.row_line_;
    p.done_.push_back(std::move(p.current_));
    p.current_ = Row{};
    ++p.rows_ended_;
  }

  template <class OnRow>
  void hand_out(OnRow& on_row) {
    for (const Row& r : done_) on_row(r.fields, r.line);
    done_.clear();
  }

  std::string name_;
  csv_parser parser_{};
  Row current_;
  std::vector<Row> done_;
  int row_line_ = 0;
  int rows_ended_ = 0;
  bool in_quotes_ = false;
};

}  // namespace

CsvTable CsvTable::read(const std::filesystem::path& file, const std::vector<ColumnRequest>& wanted) {
  const std::string name = file.string();
  std::string text;
  try {
    text = support::read_whole_file(file, "CSV file");
  } catch (const support::FileReadError& e) {
    throw InputError(e.what());
  }

  CsvTable table;
  table.file_ = file;
  table.columns_.resize(wanted.size());
  std::vector<std::size_t> index(wanted.size());
  std::size_t header_size = 0;
  bool have_header = false;

  CsvParser parser(name);
  parser.parse(text, [&](const std::vector<std::string>& fields, int line_number) {
    if (!have_header) {
      have_header = true;
      header_size = fields.size();
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto found = std::find(fields.begin(), fields.end(), wanted[i].name);
        if (found == fields.end()) {
          std::vector<std::string> names;
          for (const std::string& f : fields) names.push_back(support::shorten(f));
          throw InputError(fmt::format("{}:{}: no column \"{}\" (asked for by {}); the header has: {}",
                                       name, line_number, support::shorten(wanted[i].name),
                                       wanted[i].asked_by, fmt::join(names, ", ")));
        }
        index[i] = static_cast<std::size_t>(found - fields.begin());
      }
      return;
    }
    if (fields.size() != header_size)
      throw InputError(fmt::format("{}:{}: {} fields, but the header row has {} columns", name,
                                   line_number, fields.size(), header_size));
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const std::string_view field = support::trim(fields[index[i]]);
      double value = 0.0;
      if (field.empty())
        throw InputError(fmt::format("{}:{}: column \"{}\" is empty", name, line_number,
                                     wanted[i].name));
      if (!support::parse_number(field, value))
        throw InputError(fmt::format("{}:{}: column \"{}\" is not a number: \"{}\"", name,
                                     line_number, wanted[i].name, support::shorten(field)));
      if (!std::isfinite(value))
        throw InputError(fmt::format("{}:{}: column \"{}\" must be a finite number, but is \"{}\"",
                                     name, line_number, wanted[i].name, support::shorten(field)));
      table.columns_[i].push_back(value);
    }
    table.lines_.push_back(line_number);
  });
  if (!have_header) throw InputError(fmt::format("{}: the file has no header row", name));
  if (table.lines_.empty()) throw InputError(fmt::format("{}: the file has no data rows", name));
  return table;
}

void check_time_column(const CsvTable& table, std::size_t column, std::string_view name) {
  const std::vector<double>& t = table.column(column);
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (!(t[i] > t[i - 1]))
      throw InputError(fmt::format("{}:{}: time column \"{}\" must increase from row to row, but "
                                   "{} follows {}",
                                   table.file().string(), table.line_of_row(i), name, t[i],
                                   t[i - 1]));
  }
}

std::size_t StepRows::row_for(double t_h) {
  const std::vector<double>& t = *time_h_;
  // A time before the last one asked (the next year of a warm-up, or the
  // run's start after it): from the first row again.
  if (row_ > 0 && t[row_ - 1] >= t_h - TIME_MATCH_TOLERANCE_H) row_ = 0;
  while (row_ + 1 < t.size() && t[row_] < t_h - TIME_MATCH_TOLERANCE_H) ++row_;
  return row_;
}

bool StepRows::covers(double t_h) const {
  return !time_h_->empty() && time_h_->back() >= t_h - TIME_MATCH_TOLERANCE_H;
}

}  // namespace pond::sim
