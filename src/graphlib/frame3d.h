/* The 3D frame: the data box seen from outside, with gridded far walls, a
   checkerboard around it, a soft shadow along its outline, axes with ticks
   and labels on the edges that meet in the corner farthest from the eye,
   and the graphs clipped to the box.

   Contract:
   - lo and hi are the three axis ranges as drawn (graph_scene_axis_range:
     the stand-in -1, 1 for an empty or non-finite range, which then gets no
     ticks); W and H the viewport size; v the scene's view direction.
   - Every drawing step needs the GL context current, keeps its state local
     and leaves the model-view matrix current.
   - Graphs are clipped to the box by user clip planes, which reach a
     vertex shader only through gl_ClipVertex: the planes are enabled only
     when every listed graph's vertex shader writes it; otherwise the
     graphs are drawn unclipped (left unwritten, clipping is undefined and
     Mesa discards every vertex). */
#ifndef VANTREL_GRAPHLIB_FRAME3D_H
#define VANTREL_GRAPHLIB_FRAME3D_H

#include "graphlib/scene.h"
#include "graphlib/ticks.h"

#include <vector>

/* Made per frame by graph_box_setup. */
struct GraphBox {
  GraphTicks ticks[3]; /* per axis; none for an axis with a stand-in range */
  float ends[3][4];    /* axis i runs from the origin corner to ends[i] (x, y, z, 1) */
  float origin[4];     /* the corner farthest from the eye along v */
  int origin_index;    /* that corner's k: bit i set = hi on axis i */
};

/* The frame of mode 1, called by graph_scene_draw. */
void graph_draw_3d(GraphScene *scene);

/* The origin corner (largest positive v.(eye - corner), corner 0 when none
   is positive, ties keep the lower k), the axis end points and ticks at
   least spacing pixels apart along each projected axis. The camera must be
   up to date and scene->viewport read. */
GraphBox graph_box_setup(const GraphScene *scene, const float lo[3], const float hi[3], double spacing);

/* The six faces with the grid texture, one cell per tick step; front faces
   are culled, so only the three far walls show. */
void graph_draw_box_walls(const GraphBox *box, const float lo[3], const float hi[3]);
/* The checkerboard over the whole viewport, 32-pixel repeats, behind the walls. */
void graph_draw_background(const GraphScene *scene);
/* A 60-pixel band fading from alpha 0.125 to 0 outside the box's outline. */
void graph_draw_box_shadow(const GraphScene *scene, const float lo[3], const float hi[3]);
/* The three axes from the origin corner with tick marks into the box. */
void graph_draw_axes_3d(const GraphScene *scene, const GraphBox *box);
/* Tick labels and axis names outside the box (graph_labels_3d_layout). */
void graph_draw_labels_3d(const GraphBox *box, const GraphScene *scene);

/* One label as drawn: (x, y) is its top-left pixel, y up from the
   viewport's bottom. */
struct GraphLabel3D {
  char text[64]; /* "%g" of the tick, cut to fit, or the axis name */
  int large;     /* 1: an axis name (large font); 0: a tick label (small font) */
  double x, y, w, h;
};

/* Where the labels go, for the camera and viewport as they stand (no GL):
   each tick label centred on its tick's outer end and pushed 0.6 of its
   size further out; each axis name at the middle of its axis, beyond the
   widest tick label of its axis and clear of every label placed before it.
   Tick labels first, then the names. Nothing without a viewport. */
std::vector<GraphLabel3D> graph_labels_3d_layout(const GraphBox *box, const GraphScene *scene);
/* Whether two labels' boxes share a pixel. */
bool graph_labels_overlap(const GraphLabel3D *a, const GraphLabel3D *b);

/* The convex hull of n points (x, y) by gift wrapping from the leftmost
   (then lowest) point, counter-clockwise with y up, no collinear points
   kept: writes point indices to hull (n entries of room) and returns how
   many; fewer than 3 for a degenerate set. Non-finite points give 0. */
int graph_convex_hull(const double (*points)[2], int n, int *hull);

#endif
