/* Tick positions along an axis: round steps at least a given number of
   pixels apart. Used by the grid, the 2D and 3D axes and their labels.
   No GL calls. */
#ifndef VANTREL_GRAPHLIB_TICKS_H
#define VANTREL_GRAPHLIB_TICKS_H

/* The ticks first, first + step, ..., first + (count - 1).step. */
struct GraphTicks {
  double first; /* the multiple of step at or below lo */
  double step;  /* 1, 2, 2.5 or 5 times a power of ten */
  int count;    /* up to the last multiple not above hi; 0 for none */
};

/* Never more ticks than this: a request that would give more gives none. */
enum { GRAPH_TICKS_MAX = 10000 };

/* Ticks for the range lo..hi shown over `pixels` pixels, at least `spacing`
   pixels apart:
     raw   = (hi - lo) / (pixels / spacing)
     m     = 10^ceil(log10(raw))
     step  = 0.2m if raw < 0.2m, else 0.25m if raw < 0.25m,
             else 0.5m if raw < 0.5m, else m
     first = floor(lo/step).step
     count = floor(((floor(hi/step) + 1).step - first)/step + 0.5)
   No ticks (all fields 0) when no finite, bounded count exists: lo >= hi, a
   non-finite lo, hi or width hi - lo, pixels or spacing not positive and
   finite, a step that underflows to 0, or a count above GRAPH_TICKS_MAX. */
GraphTicks graph_ticks(double lo, double hi, double pixels, double spacing);

#endif
