// A reader of TRNSYS input files (decks): as much of the language as our
// example deck uses, so that the tests can read the deck the way TRNSYS reads
// it and run its TYPE417 unit through our kernel.
//
// What it reads, keywords in any case, a comment from '!' to the end of the
// line, a line starting with '*' a comment:
//   CONSTANTS n     n lines NAME = expression
//   EQUATIONS n     n lines NAME = expression
//   UNIT u TYPE t   a unit, followed by
//     PARAMETERS n  n values (numbers or names), several to a line or one
//     INPUTS n      n connections ("u,o", "0,0" for none, or the name of a
//                   constant or an equation), then n initial values (numbers;
//                   for printers and plotters their labels)
//   any other statement (SIMULATION, TOLERANCES, LIMITS, NAN_CHECK, ...)
//                   kept as its keyword and the rest of its line
// Lines that follow a unit's data and start with no keyword (a printer's
// units line, a plotter's LABELS texts) are left to that unit and skipped.
//
// Expressions: numbers, names (case-insensitive; TIME is the simulation
// time), unit outputs [u,o], + - * / and ^ (right-associative, binding more
// tightly than a sign: -2^2 = -4), parentheses, and the functions MOD, GE, GT, LE, LT, EQL, NOT, AND, OR, MIN,
// MAX, ABS, INT, EXP, LN, SQRT, as TRNSYS defines them (comparisons give 1 or
// 0; MOD(a, b) = a - INT(a / b) b).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pond::deck {

// A deck that cannot be read: the line (from 1) and what is wrong there.
class DeckError : public std::runtime_error {
 public:
  DeckError(int line, const std::string& what);
  int line() const { return line_; }

 private:
  int line_;
};

// One input connection: to output `output` of unit `unit`, or to the constant
// or equation `name`; unit 0 and no name: unconnected.
struct Connection {
  int unit = 0;
  int output = 0;
  std::string name;
};

struct Unit {
  int line = 0;
  int number = 0;
  int type = 0;
  std::vector<std::string> parameters;      // as written: numbers or names
  std::vector<Connection> inputs;
  std::vector<std::string> initial_values;  // as written
};

// NAME = expression, from a CONSTANTS or EQUATIONS block.
struct Assignment {
  int line = 0;
  std::string name;        // upper case
  std::string expression;
};

struct Deck {
  std::vector<Assignment> constants;
  std::vector<Assignment> equations;
  std::vector<Unit> units;
  // Every other statement: its keyword (upper case) and the rest of its line.
  std::multimap<std::string, std::string> statements;

  // The first unit of `type`, or nullptr.
  const Unit* unit_of_type(int type) const;
  // The rest of the line of the first statement `keyword`, or nothing.
  std::optional<std::string> statement(std::string_view keyword) const;
  // The constant or equation `name` (any case), or nullptr.
  const Assignment* assignment(std::string_view name) const;
};

// Throws DeckError.
Deck read_deck(std::string_view text);

// What an expression refers to.
struct Lookup {
  std::function<double(const std::string& name)> name;        // upper case
  std::function<double(int unit, int output)> output;
};

// The value of `expression`. Throws std::invalid_argument naming what it
// cannot read or evaluate (unknown function, wrong argument count, ...);
// what the lookups throw passes through.
double evaluate(std::string_view expression, const Lookup& lookup);

// The values of the deck's constants, each evaluated in the order written
// (a constant may use those before it). Throws DeckError for a constant that
// refers to a unit output, TIME or an unknown name.
std::map<std::string, double> constant_values(const Deck& deck);

}  // namespace pond::deck
