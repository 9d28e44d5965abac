/* Tick positions: owns graph_ticks. */
#include "graphlib/ticks.h"

#include <cmath>

// Every test is written in the negated form so that a NaN in any input or intermediate value fails
// it and gives no ticks.
GraphTicks graph_ticks(double lo, double hi, double pixels, double spacing) {
  const GraphTicks none = {0.0, 0.0, 0};
  /* Written so that NaN fails every test. */
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo < hi)) return none;
  if (!(std::isfinite(pixels) && pixels > 0.0 && std::isfinite(spacing) && spacing > 0.0)) return none;
  double width = hi - lo;
  double raw = width / (pixels / spacing);
  if (!(std::isfinite(width) && std::isfinite(raw) && raw > 0.0)) return none;

  // m is the smallest power of ten at or above raw, and step is the first of 0.2m, 0.25m, 0.5m and
  // m that is not below raw: raw 0.3 gives m 1 and step 0.5.
  double m = pow(10.0, ceil(log10(raw)));
  double step;
  if (raw < 0.2 * m)
    step = 0.2 * m;
  else if (raw < 0.25 * m)
    step = 0.25 * m;
  else if (raw < 0.5 * m)
    step = 0.5 * m;
  else
    step = m;
  if (!(std::isfinite(step) && step > 0.0)) return none;

  double first = floor(lo / step) * step;
  // Counts the multiples of step from first through the last one at or below hi, and the added 0.5
  // absorbs floating error: lo 0, hi 10 and step 1 give 11 ticks.
  double count = floor(((floor(hi / step) + 1.0) * step - first) / step + 0.5);
  if (!(std::isfinite(first) && count >= 0.0 && count <= (double)GRAPH_TICKS_MAX)) return none;
  GraphTicks ticks = {first, step, (int)count};
  return ticks;
}
