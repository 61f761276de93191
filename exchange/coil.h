// A coil in a well-mixed bath as an exchanger: the effectiveness-NTU of an
// exchanger with one stream at constant temperature, as a function of plain
// values. Modes 2 and 3 (model/cold_climate_paths.cpp, COIL_TERMS_NTU).
#pragma once

namespace pond::exchange {

struct BATH_EXCHANGE {
  double NTU = 0.0;            // -, UA / (m c_p)
  double EFFECTIVENESS = 0.0;  // -, 1 - exp(-NTU)
  double MEAN_SHARE = 0.0;     // -, epsilon / NTU (1 as NTU tends to 0)
};

// The liquid enters at T_in and exchanges with the bath at T along the pipe,
// so that its temperature relaxes exponentially towards T (Incropera and
// DeWitt, Fundamentals of Heat and Mass Transfer, 6th ed., eq. 11.36 with
// C_r = 0): from the pipe's UA (W/K) and the liquid's capacity rate m c_p
// (W/K, > 0),
//   NTU = UA / (m c_p),  epsilon = 1 - exp(-NTU),
//   T_out = T + (T_in - T) exp(-NTU), always between T_in and T;
//   heat into the bath  m c_p epsilon (T_in - T),
//   the mean liquid temperature along the pipe  T + (T_in - T) epsilon / NTU
//   (the log-mean). epsilon / NTU is taken as 1 below NTU = 1e-12 (no
//   exchange: the liquid stays at the inlet temperature). Any NTU >= 0.
BATH_EXCHANGE BATH_EXCHANGER(double ua_w_k, double capacity_rate_w_k);

}  // namespace pond::exchange
