#include "deck.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

namespace pond::deck {
namespace {

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::optional<double> number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool is_name(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s.front())) || s.front() == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Keywords that start a statement; a line that starts with none of them
// belongs to the unit above.
const std::set<std::string>& keywords() {
  static const std::set<std::string> k = {
      "VERSION", "SIMULATION", "TOLERANCES", "LIMITS", "DFQ", "WIDTH", "NOLIST", "LIST", "SOLVER",
      "NAN_CHECK", "OVERWRITE_CHECK", "TIME_REPORT", "EQSOLVER", "CONSTANTS", "EQUATIONS", "ASSIGN",
      "UNIT", "PARAMETERS", "INPUTS", "DERIVATIVES", "LABELS", "TRACE", "FORMAT", "END", "MAP",
      "NOCHECK", "DESIGNATE", "ACCELERATE", "LOOP", "CSUMMARIZE", "ESUMMARIZE"};
  return k;
}

// The deck's lines without comments; element i is line i + 1.
std::vector<std::string> content_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const std::size_t first = l.find_first_not_of(" \t");
    if (first != std::string::npos && l[first] == '*') l.clear();
    lines.push_back(l.substr(0, l.find('!')));
  }
  return lines;
}

// Reads `count` whitespace-separated tokens from line `i` on (the rest of line
// `i` after `skip` words first). Leaves `i` at the last line read.
std::vector<std::string> tokens(const std::vector<std::string>& lines, std::size_t& i, std::size_t skip,
                                std::size_t count, const char* what, int statement_line) {
  std::vector<std::string> out;
  std::vector<std::string> w = words(lines[i]);
  w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(std::min(skip, w.size())));
  for (;;) {
    for (const std::string& t : w) {
      if (out.size() == count)
        throw DeckError(static_cast<int>(i) + 1, fmt::format("more {} than the {} announced", what, count));
      out.push_back(t);
    }
    if (out.size() == count) return out;
    if (++i >= lines.size())
      throw DeckError(statement_line, fmt::format("{} {} announced, {} found before the end", count, what,
                                                  out.size()));
    w = words(lines[i]);
    if (!w.empty() && keywords().count(upper(w.front())))
      throw DeckError(static_cast<int>(i) + 1, fmt::format("{} {} announced on line {}, {} found before "
                                                           "this statement",
                                                           count, what, statement_line, out.size()));
  }
}

std::size_t count_of(const std::vector<std::string>& w, std::size_t at, int line) {
  if (w.size() <= at) throw DeckError(line, fmt::format("{} needs a count", w.front()));
  const std::optional<double> n = number(w[at]);
  if (!n || *n < 0 || *n != std::floor(*n)) throw DeckError(line, fmt::format("{}: '{}' is not a count", w.front(), w[at]));
  return static_cast<std::size_t>(*n);
}

Assignment assignment_at(const std::string& line, int number_of_line) {
  const std::size_t eq = line.find('=');
  const std::vector<std::string> left = eq == std::string::npos ? std::vector<std::string>{} : words(line.substr(0, eq));
  if (left.size() != 1 || !is_name(left.front()))
    throw DeckError(number_of_line, fmt::format("'{}' is not NAME = expression", line));
  return {number_of_line, upper(left.front()), line.substr(eq + 1)};
}

Connection connection_of(const std::string& token, int line) {
  Connection c;
  const std::size_t comma = token.find(',');
  if (comma != std::string::npos) {
    const std::optional<double> u = number(token.substr(0, comma)), o = number(token.substr(comma + 1));
    if (!u || !o) throw DeckError(line, fmt::format("'{}' is not a connection u,o", token));
    c.unit = static_cast<int>(*u);
    c.output = static_cast<int>(*o);
  } else if (is_name(token)) {
    c.name = upper(token);
  } else {
    throw DeckError(line, fmt::format("'{}' is neither a connection u,o nor a name", token));
  }
  return c;
}

// ------------------------------------------------------------- expressions

class Parser {
 public:
  Parser(std::string_view text, const Lookup& lookup) : s_(text), lookup_(lookup) {}

  double parse() {
    const double v = sum();
    skip_space();
    if (at_ < s_.size()) fail(fmt::format("unexpected '{}'", s_.substr(at_)));
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument(fmt::format("in '{}': {}", s_, what));
  }
  void skip_space() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  bool take(char c) {
    skip_space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(fmt::format("'{}' expected", c));
  }

  double sum() {
    double v = product();
    for (;;) {
      if (take('+')) v = v + product();
      else if (take('-')) v = v - product();
      else return v;
    }
  }
  double product() {
    double v = unary();
    for (;;) {
      if (take('*')) v = v * unary();
      else if (take('/')) v = v / unary();
      else return v;
    }
  }
  // A sign binds less tightly than a power, as in Fortran: -2^2 = -4.
  double unary() {
    if (take('-')) return -unary();
    if (take('+')) return unary();
    return power();
  }
  // Right-associative: 2^3^2 = 2^9; the exponent may carry a sign: 2^-1.
  double power() {
    const double base = primary();
    if (take('^')) return std::pow(base, unary());
    return base;
  }
  double primary() {
    skip_space();
    if (at_ >= s_.size()) fail("a value expected at the end");
    if (take('(')) {
      const double v = sum();
      expect(')');
      return v;
    }
    if (take('[')) {
      const double u = sum();
      expect(',');
      const double o = sum();
      expect(']');
      return lookup_.output(static_cast<int>(u), static_cast<int>(o));
    }
    const char c = s_[at_];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      std::size_t end = at_;
      while (end < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[end])) || s_[end] == '.')) ++end;
      if (end < s_.size() && (s_[end] == 'e' || s_[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
        if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
          end = e;
          while (end < s_.size() && std::isdigit(static_cast<unsigned char>(s_[end]))) ++end;
        }
      }
      const std::optional<double> v = number(s_.substr(at_, end - at_));
      if (!v) fail(fmt::format("'{}' is not a number", s_.substr(at_, end - at_)));
      at_ = end;
      return *v;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t end = at_;
      while (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_')) ++end;
      const std::string name = upper(s_.substr(at_, end - at_));
      at_ = end;
      if (take('(')) {
        std::vector<double> args;
        if (!take(')')) {
          do args.push_back(sum());
          while (take(','));
          expect(')');
        }
        return call(name, args);
      }
      return lookup_.name(name);
    }
    fail(fmt::format("unexpected '{}'", s_.substr(at_)));
  }

  double call(const std::string& f, const std::vector<double>& a) const {
    static const std::map<std::string, std::size_t> kArity = {
        {"MOD", 2}, {"GE", 2}, {"GT", 2}, {"LE", 2}, {"LT", 2}, {"EQL", 2}, {"AND", 2}, {"OR", 2},
        {"NOT", 1}, {"MIN", 2}, {"MAX", 2}, {"ABS", 1}, {"INT", 1}, {"EXP", 1}, {"LN", 1}, {"SQRT", 1}};
    const auto known = kArity.find(f);
    if (known == kArity.end()) fail(fmt::format("unknown function {}", f));
    if (a.size() != known->second)
      fail(fmt::format("{} takes {} argument{}, not {}", f, known->second, known->second == 1 ? "" : "s",
                       a.size()));
    const auto truth = [](bool b) { return b ? 1.0 : 0.0; };
    if (f == "MOD") return a[0] - std::trunc(a[0] / a[1]) * a[1];
    if (f == "GE") return truth(a[0] >= a[1]);
    if (f == "GT") return truth(a[0] > a[1]);
    if (f == "LE") return truth(a[0] <= a[1]);
    if (f == "LT") return truth(a[0] < a[1]);
    if (f == "EQL") return truth(a[0] == a[1]);
    if (f == "AND") return truth(a[0] != 0.0 && a[1] != 0.0);
    if (f == "OR") return truth(a[0] != 0.0 || a[1] != 0.0);
    if (f == "NOT") return truth(a[0] == 0.0);
    if (f == "MIN") return std::min(a[0], a[1]);
    if (f == "MAX") return std::max(a[0], a[1]);
    if (f == "ABS") return std::abs(a[0]);
    if (f == "INT") return std::trunc(a[0]);
    if (f == "EXP") return std::exp(a[0]);
    if (f == "LN") return std::log(a[0]);
    return std::sqrt(a[0]);  // SQRT
  }

  std::string_view s_;
  const Lookup& lookup_;
  std::size_t at_ = 0;
};

}  // namespace

DeckError::DeckError(int line, const std::string& what)
    : std::runtime_error(fmt::format("line {}: {}", line, what)), line_(line) {}

const Unit* Deck::unit_of_type(int type) const {
  for (const Unit& u : units)
    if (u.type == type) return &u;
  return nullptr;
}

std::optional<std::string> Deck::statement(std::string_view keyword) const {
  const auto it = statements.find(upper(keyword));
  if (it == statements.end()) return std::nullopt;
  return it->second;
}

const Assignment* Deck::assignment(std::string_view name) const {
  const std::string n = upper(name);
  for (const auto* list : {&constants, &equations})
    for (const Assignment& a : *list)
      if (a.name == n) return &a;
  return nullptr;
}

Deck read_deck(std::string_view text) {
  const std::vector<std::string> lines = content_lines(text);
  Deck deck;
  Unit* unit = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> w = words(lines[i]);
    if (w.empty()) continue;
    const int line = static_cast<int>(i) + 1;
    const std::string keyword = upper(w.front());
    if (!keywords().count(keyword)) {
      if (unit) continue;  // a unit's own trailing lines
      throw DeckError(line, fmt::format("'{}' starts no statement", w.front()));
    }
    if (keyword == "CONSTANTS" || keyword == "EQUATIONS") {
      unit = nullptr;
      const std::size_t n = count_of(w, 1, line);
      auto& list = keyword == "CONSTANTS" ? deck.constants : deck.equations;
      for (std::size_t k = 0; k < n; ++k) {
        do {
          if (++i >= lines.size())
            throw DeckError(line, fmt::format("{} {} announced, {} found", keyword, n, k));
        } while (words(lines[i]).empty());
        list.push_back(assignment_at(lines[i], static_cast<int>(i) + 1));
      }
    } else if (keyword == "UNIT") {
      if (w.size() < 4 || upper(w[2]) != "TYPE") throw DeckError(line, "UNIT u TYPE t expected");
      const std::optional<double> u = number(w[1]), t = number(w[3]);
      if (!u || !t) throw DeckError(line, "UNIT u TYPE t expected with numbers u and t");
      deck.units.push_back({line, static_cast<int>(*u), static_cast<int>(*t), {}, {}, {}});
      unit = &deck.units.back();
    } else if (keyword == "PARAMETERS" || keyword == "INPUTS") {
      if (!unit) throw DeckError(line, fmt::format("{} outside a unit", keyword));
      const std::size_t n = count_of(w, 1, line);
      if (keyword == "PARAMETERS") {
        if (n > 0) unit->parameters = tokens(lines, i, 2, n, "parameters", line);
      } else if (n > 0) {
        for (const std::string& t : tokens(lines, i, 2, n, "connections", line))
          unit->inputs.push_back(connection_of(t, static_cast<int>(i) + 1));
        ++i;
        if (i >= lines.size()) throw DeckError(line, "the initial values of the inputs are missing");
        unit->initial_values = tokens(lines, i, 0, n, "initial values", line);
      }
    } else {
      if (keyword != "ASSIGN" && keyword != "LABELS" && keyword != "DERIVATIVES") unit = nullptr;
      const std::size_t rest = lines[i].find(w.front()) + w.front().size();
      const std::size_t first = lines[i].find_first_not_of(" \t", rest);
      deck.statements.emplace(keyword, first == std::string::npos ? "" : lines[i].substr(first));
    }
  }
  return deck;
}

double evaluate(std::string_view expression, const Lookup& lookup) { return Parser(expression, lookup).parse(); }

std::map<std::string, double> constant_values(const Deck& deck) {
  std::map<std::string, double> values;
  for (const Assignment& c : deck.constants) {
    const Lookup lookup{
        [&](const std::string& name) {
          const auto it = values.find(name);
          if (it == values.end())
            throw DeckError(c.line, fmt::format("constant {} uses {}, which is no constant before it", c.name, name));
          return it->second;
        },
        [&](int u, int o) -> double {
          throw DeckError(c.line, fmt::format("constant {} uses the output [{},{}]", c.name, u, o));
        }};
    try {
      values[c.name] = evaluate(c.expression, lookup);
    } catch (const std::invalid_argument& e) {
      throw DeckError(c.line, e.what());
    }
  }
  return values;
}

}  // namespace pond::deck
