// The coil's effectiveness-NTU (exchange/coil.h).
#include "exchange/coil.h"

#include <cmath>

namespace pond::exchange {

BATH_EXCHANGE BATH_EXCHANGER(double ua_w_k, double capacity_rate_w_k) {
  BATH_EXCHANGE e;
  e.NTU = ua_w_k / capacity_rate_w_k;
  e.EFFECTIVENESS = -std::expm1(-e.NTU);
  e.MEAN_SHARE = (e.NTU > 1e-12) ? e.EFFECTIVENESS / e.NTU : 1.0;
  return e;
}

}  // namespace pond::exchange
