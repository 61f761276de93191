// The bracket of a fixed-point iteration x = g(x) with one root, g(x) - x
// falling through it: a trial at x whose g(x) lies above x puts the root
// above x (x becomes the bracket's low end), any other below it (its high
// end). The next trial is g(x) while the bracket is open on a side or g(x)
// lies strictly inside it, else the bracket's middle: plain iteration where
// it settles, bisection where it would leap from one side of the root to the
// other for ever (about a kink of g). A NaN g(x) makes x the high end; the
// caller ends the iteration on it (its tolerance tests fail for NaN).
// Header only, no state beyond the bracket.
#pragma once

#include <cmath>

namespace pond::numerics {

class FixedPointBracket {
 public:
  // After the trial at x gave g (= g(x)): the bracket narrowed, the next trial.
  double next(double x, double g) {
    if (g > x) {
      low_ = x;
    } else {
      high_ = x;
    }
    const bool closed = std::isfinite(low_) && std::isfinite(high_);
    return (!closed || (g > low_ && g < high_)) ? g : (low_ + high_) / 2.0;
  }
  double low() const { return low_; }    // -inf until a trial ended above its x
  double high() const { return high_; }  // +inf until one ended at or below it

 private:
  double low_ = -INFINITY;
  double high_ = INFINITY;
};

}  // namespace pond::numerics
