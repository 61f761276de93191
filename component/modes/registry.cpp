#include "component/modes/registry.h"

#include <iterator>

namespace pond::component {

// Each mode's own file makes it.
std::unique_ptr<Mode> make_open_pond();
std::unique_ptr<Mode> make_ice_pond();
std::unique_ptr<Mode> make_layered_pond();

namespace {

using Maker = std::unique_ptr<Mode> (*)();

// One row per mode, in the order of their numbers from the first.
constexpr Maker MODES[] = {make_open_pond, make_ice_pond, make_layered_pond};
static_assert(std::size(MODES) == static_cast<std::size_t>(type417::LAST_MODE - type417::FIRST_MODE + 1),
              "one row for each mode of parameter 1's rule");

std::size_t row_of(int mode) {
  if (!type417::is_mode(mode)) mode = type417::FIRST_MODE;
  return static_cast<std::size_t>(mode - type417::FIRST_MODE);
}

struct Prototypes {
  std::unique_ptr<Mode> modes[std::size(MODES)];
  Prototypes() {
    for (std::size_t i = 0; i < std::size(MODES); ++i) modes[i] = MODES[i]();
  }
};

}  // namespace

std::unique_ptr<Mode> make_mode(int mode) { return MODES[row_of(mode)](); }

const Mode& mode_prototype(int mode) {
  static const Prototypes prototypes;
  return *prototypes.modes[row_of(mode)];
}

int running_mode_number(int selected_mode, int parameters_given) {
  return type417::running_mode(selected_mode, parameters_given);
}

}  // namespace pond::component
