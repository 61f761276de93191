// The exchange of the column's surface (open water, or the top of the ice or
// snow) with the sky and the air: the relations of exchange/surface.h
// (long-wave exchange with the sky, the larger of free and wind-forced
// convection, evaporation or sublimation by the Chilton-Colburn analogy, at
// the site's pressure), evaluated per m2 for the column's configuration and
// one step's forcing, with the saturation humidity of
// properties/psychrometrics.h (over ice below 0 degC).
#pragma once

#include "column/column.h"
#include "exchange/surface.h"

namespace pond::column {

// The surface's gains at one temperature, W per m2 of surface.
struct SurfaceGains {
  double sky = 0.0;
  double convection = 0.0;
  double evaporation = 0.0;
  double sum() const { return sky + convection + evaporation; }
};

// Evaluates the surface exchange of one step: the configuration and the
// forcing fixed, the surface temperature varying.
class SurfaceExchange {
 public:
  SurfaceExchange(const ColumnConfig& config, const StepForcing& forcing);

  // The gains of the surface at t_surface_c; `frozen`: ice or snow (the
  // saturation over ice, the heat of sublimation), else open water.
  SurfaceGains at(double t_surface_c, bool frozen) const;
  // The gains at t_surface_c as at() gives them, and into `slope` their
  // slopes with the surface temperature, W/(m2 K) (exchange::SURFACE_SLOPES
  // per m2; the saturation's slope 0 where it is held, an ice top at 0 degC).
  SurfaceGains at(double t_surface_c, bool frozen, SurfaceGains& slope) const;
  // The calls of at() so far (what a step costs, for the benchmarks).
  int evaluations() const { return evaluations_; }

 private:
  mutable int evaluations_ = 0;
  exchange::Surface surface_;
  exchange::Air air_;
  double pressure_pa_ = 0.0;  // the site's, for the saturation humidity
};

}  // namespace pond::column
