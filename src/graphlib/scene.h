/* The scene: the plot the graph window shows. Mode, parameter ranges, which
   parameter each screen axis shows, the 3D camera, the label fonts and the
   list of graphs; one frame per graph_scene_draw (the 2D sheet, grid, axes
   and labels here, the 3D frame in frame3d.h); window/graph mapping for the
   mouse tools.

   Contract:
   - Matrices are column-major float[16] (mat4.h). Window pixels count from
     the viewport's bottom-left corner.
   - An axis whose range is empty, infinite or NaN (minimum = maximum, a
     non-finite end or width) is drawn with a stand-in range of -1 to 1:
     it gets no grid lines, ticks, labels or name, and no graph is drawn
     while any shown axis is such; a viewport of 0 pixels draws nothing
     along that side. Such frames never divide by zero, hang or crash.
   - graph_scene_draw needs the GL context current; it loads the GL entry
     points (graph_gl_load) first. The other functions make no GL calls.
   - Messages of a frame (shader info logs, entry points that cannot be
     loaded) go to the scene's err.
   - The scene lists graphs but never owns them. */
#ifndef VANTREL_GRAPHLIB_SCENE_H
#define VANTREL_GRAPHLIB_SCENE_H

#include "engine/stream.h"
#include "graphlib/font.h"
#include "graphlib/graph.h"
#include "graphlib/graph_mesh.h"
#include "graphlib/param.h"
#include "graphlib/ticks.h"

struct GraphScene {
  int mode;                 /* 0 = 2D, 1 = 3D */
  float projection[16];     /* the 2D projection, rebuilt every 2D frame */
  float viewport[4];        /* x, y, width, height in pixels, read at the start of the last frame */
  GraphFont *small_font;    /* tick labels; owned, null when it could not be made */
  GraphFont *large_font;    /* axis names; owned, null when it could not be made */
  GraphParam params[GRAPH_COMPONENT_COUNT]; /* by component id */
  float near_plane;         /* 0.5 */
  float far_plane;          /* 5.0 */
  float half_angle;         /* atan(4/13) radians */
  float distance;           /* camera distance along z, -1.0 */
  float rotation[16];       /* R: set only through graph_scene_set_rotation */
  float modelview[16];      /* MV = T(0,0,d).R.S(0.5/w).T(-c) */
  float inverse[16];        /* IMV = T(c).S(2w).transpose(R).T(0,0,-d) */
  int camera_dirty;         /* 1: MV and IMV must be recomputed (whoever changes a range sets it) */
  int axes[3];              /* component id shown horizontally, vertically, in depth */
  int naxes;                /* 2 in 2D, 3 in 3D (set by the window) */
  Graph **graphs;           /* the graphs to draw; the array is owned, the graphs are not */
  int ngraphs;
  int graph_capacity;
  CalcStream *err;          /* shader logs and GL loading failures; not owned */
};

/* {====== Life cycle and graph list */

/* A 2D scene with every range 0 to 0, identity rotation, near 0.5, far 5,
   half view angle atan(4/13), camera distance -1, axes x, y, z, two axes,
   no graphs, the null message stream and both built-in fonts (null when one
   cannot be made: labels are then left out). Null when out of memory. */
GraphScene *graph_scene_create();
/* Frees the graph list, both fonts and the scene; the graphs stay. Null is fine. */
void graph_scene_free(GraphScene *scene);

/* Empties the graph list (the graphs stay). */
void graph_scene_clear_graphs(GraphScene *scene);
/* Appends graph unless it is already listed; returns 1, or 0 when out of memory. */
int graph_scene_add_graph(GraphScene *scene, Graph *graph);

/* }====== */

/* {====== Camera and mapping */

/* R := matrix with its translation and projective row cleared (elements
   3, 7, 11, 12, 13, 14 := 0, 15 := 1); the camera becomes dirty. */
void graph_scene_set_rotation(GraphScene *scene, const float matrix[16]);

/* The range of the parameter shown on axis a (0, 1, 2) as drawn: returns 1
   with its minimum and maximum, or 0 with the stand-in -1, 1 when the range
   is empty, not finite, or too narrow or wide for float matrices, or a is
   not an axis. */
int graph_scene_axis_range(const GraphScene *scene, int a, double *lo, double *hi);

/* Recomputes MV and IMV from R, the three axis ranges and the camera
   distance; the camera becomes clean. */
void graph_scene_update_camera(GraphScene *scene);

/* The 3D frustum's half extents at the near plane for a width x height
   viewport: near.tan(half angle) on the shorter side, widened by the aspect
   ratio on the longer one (a square when a side is not positive). */
void graph_scene_frustum(const GraphScene *scene, double width, double height, double *half_x,
                         double *half_y);

/* The graph point under window pixel (x, y) of a width x height viewport:
   in 2D on the sheet (z = 0); in 3D on the plane through the box centre
   facing the eye (the camera is brought up to date first); (0, 0, 0) in
   other modes. */
void graph_scene_window_to_graph(GraphScene *scene, double width, double height, double x, double y,
                                 float point[3]);
/* The window pixel of a graph point: in 3D through the camera (MV as it
   stands) and the frustum; in 2D the inverse of graph_scene_window_to_graph. */
void graph_scene_graph_to_window(const GraphScene *scene, double width, double height, const float point[3],
                                 double *x, double *y);
/* Unit vector in graph space from the box centre towards the eye (IMV as it stands). */
void graph_scene_view_direction(const GraphScene *scene, float out[3]);

/* }====== */

/* {====== Frames */

/* One frame into the current viewport: built-in textures, sampling, camera,
   every listed graph's GL objects (graph_update_gl, with the scene's message
   stream), then graph_draw_2d or graph_draw_3d; finally every listed graph's
   dirty bits are cleared and the fixed-function state is left neutral
   (program 0, no blending, texturing, culling, depth test or clip planes,
   model-view matrix current). Returns 1, or 0 (nothing drawn) when the GL
   entry points cannot be loaded; the message is on the scene's err. */
int graph_scene_draw(GraphScene *scene);

/* What the graph code reads from the scene: pointers into its records. */
GraphSceneView graph_scene_view(GraphScene *scene);

/* The 2D frame: white sheet, two-level grid, graphs, axes and labels. */
void graph_draw_2d(GraphScene *scene);
/* One grid line per tick at least spacing pixels apart along axis a, at z = 1. */
void graph_draw_grid_lines(GraphScene *scene, const float colour[3], double spacing, int a);
/* Axis a's line through the other axis's zero (or its nearer edge) with
   8-pixel tick marks 40 pixels apart. */
void graph_draw_axis_2d(GraphScene *scene, int a);
/* Axis a's tick labels (small font) and name (large font). */
void graph_draw_labels_2d(GraphScene *scene, int a);

/* The position of axis a's line on the other axis: 0 when the other range
   holds 0, else its nearer end. */
double graph_axis_position(const GraphScene *scene, int a);

/* "%g" of tick t rebuilt as a whole multiple of step (so residues such as
   5.55112e-17 print 0), cut to fit size bytes. */
void graph_tick_label(char *text, int size, double t, double step);

/* The name of the parameter shown on axis a ("x", "angle"...), "" for none. */
const char *graph_axis_name(const GraphScene *scene, int a);

/* }====== */

#endif
