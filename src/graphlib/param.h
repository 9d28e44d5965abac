/* One parameter of the scene: its visible range and how many samples a
   graph takes along it. The scene holds one per component id (x, y, z, s, t,
   angle, radius, r, g, b, a); the sample mesh reads and updates them. */
#ifndef VANTREL_GRAPHLIB_PARAM_H
#define VANTREL_GRAPHLIB_PARAM_H

/* Sampling modes. */
enum { GRAPH_SAMPLING_VARIABLE = 1 }; /* any other value: a fixed number of samples */

struct GraphParam {
  int in_use;            /* 1 once the window has applied view settings to it */
  int sampling;          /* GRAPH_SAMPLING_VARIABLE: one sample every few pixels (2D only) */
  int pixels_per_sample; /* read as unsigned */
  int samples;           /* number of samples in fixed mode */
  int intervals;         /* recomputed every frame (graph_scene_update_sampling) */
  double step;           /* recomputed every frame */
  double spare;
  double minimum;        /* the visible range */
  double maximum;
};

#endif
