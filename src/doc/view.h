/* View settings: what the graph properties panel edits and the worksheet
   saves (2D or 3D, grid ratios, which parameter each screen axis shows, the
   range, default range and sampling of the view parameters), how they
   become the scene's parameter ranges, and the arithmetic of the graph
   window's view tools (translate, rotate, free and locked zoom, wheel). The
   window only forwards its mouse events here.

   Contract:
   - Settings hold whatever they were given (a panel edit, a worksheet),
     also values that would make drawing run away. Only where they reach the
     scene are they brought into range: at most GRAPH_VIEW_MAX_SAMPLES and
     at least 2 samples per parameter; a grid ratio that is not a positive
     finite number counts as 1; a range that is not finite (and, where
     graph_view_apply brings it, one whose width is zero or denormal as a
     float) becomes the parameter's default range, or -1 to 1 when that is
     no better;
     a negative half width counts by its size; ids that are no component
     are skipped (records) or replaced by x, y, z (axes). Saving settings
     that came from a file therefore writes back exactly what was read.
   - Window pixels count from the top-left corner, y down, as the toolkit
     gives them; the conversion to the scene's bottom-left pixels is done
     here.
   - The component of a parameter record is its id; a lookup by a component
     that no record has finds the first record.
   - No GL calls (the scene is only written to, never drawn). */
#ifndef VANTREL_DOC_VIEW_H
#define VANTREL_DOC_VIEW_H

#include <string>

#include "doc/wsrecord.h"
#include "graphlib/scene.h"

enum {
  GRAPH_VIEW_PARAM_COUNT = 6,    /* x, y, z, s, t, then the polar curves' angle */
  GRAPH_VIEW_AXIS_PARAMS = 5,    /* the first records: what screen axes show, saved in the first block */
  GRAPH_VIEW_MODE_COUNT = 2,     /* 0 = the 2D view, 1 = the 3D view */
  GRAPH_VIEW_MAX_SAMPLES = 4096, /* per parameter, as applied to the scene */
};

/* Sampling of a view parameter. */
enum { GRAPH_VIEW_FIXED = 0, GRAPH_VIEW_VARIABLE = 1 };

/* The graph window's tools. ORDER GRAPH_TOOL */
enum {
  GRAPH_TOOL_TRANSLATE = 0,
  GRAPH_TOOL_ROTATE = 1,
  GRAPH_TOOL_ROTATE2 = 2, /* a second rotate button: the same tool */
  GRAPH_TOOL_ZOOM = 3,
  GRAPH_TOOL_LOCKED_ZOOM = 4,
  GRAPH_TOOL_COUNT
};

/* One view parameter. */
struct GraphAxisParam {
  int id;                    /* component id (GRAPH_X ... GRAPH_T, GRAPH_ANGLE for the last record) */
  double centre;             /* the current range is centre +- half width */
  double half_width;
  double default_centre;     /* the range "Default View" restores */
  double default_half_width;
  int sampling;              /* GRAPH_VIEW_FIXED or GRAPH_VIEW_VARIABLE */
  int samples;               /* number of samples */
  int pixels_per_sample;
};

/* Everything the view is made of. */
struct GraphViewSettings {
  int mode_3d[GRAPH_VIEW_MODE_COUNT];     /* 3D flag of each mode: 0, 1 */
  int axis_map[GRAPH_VIEW_MODE_COUNT][3]; /* per mode: component shown horizontally, vertically, in depth */
  GraphAxisParam params[GRAPH_VIEW_PARAM_COUNT];
  int window_width;                       /* client size in pixels, for the 2D aspect correction */
  int window_height;
  double grid_ratio;                      /* horizontal : vertical units */
  double default_grid_ratio;
  int mode;                               /* current mode index */
  float rotation[16];                     /* the 3D camera's turn (the scene's R) */
  double distance;                        /* the 3D camera's distance (the scene's, as a size); 0: fit the window */
};

/* The graph window's link to the plot. */
struct GraphView {
  GraphScene *scene;          /* not owned */
  GraphViewSettings *settings; /* not owned: the document's */
  int tool;                   /* GRAPH_TOOL_* */
};

/* {====== Settings */

/* Modes 2D and 3D, axes x, y, z in both, five records x ... t with range
   -1 to 1 (current and default), fixed sampling, 200 samples, 2 pixels per
   sample, then the angle record, 0 to 6.283 otherwise alike; window 0 x 0;
   grid ratios 1; mode 0 (2D); the default camera. */
void graph_view_defaults(GraphViewSettings *settings);

/* The default 3D camera's turn: the box seen from the front, 30 degrees to
   the right and 30 degrees above, so that all three axes show. */
void graph_view_default_rotation(float rotation[16]);
/* The camera distance at which the whole box, with room for its labels
   around it, fits a width x height window: the box's bounding sphere seen
   within the field of view of the narrower side. */
double graph_view_fit_distance(const GraphScene *scene, int width, int height);
/* True when the settings' camera is the default one (it is then not saved). */
bool graph_view_camera_is_default(const GraphViewSettings *settings);

/* The current mode index as used: mode, or 0 when it is no mode. */
int graph_view_mode(const GraphViewSettings *settings);
/* 1 when the current mode is 3D, else 0. */
int graph_view_is_3d(const GraphViewSettings *settings);
/* The record of component c (the first record if none has it). */
GraphAxisParam *graph_view_param(GraphViewSettings *settings, int c);
const GraphAxisParam *graph_view_param(const GraphViewSettings *settings, int c);

/* The half width the scene shows for component c: the record's, widened in
   2D on the horizontal or vertical axis so that the visible ranges keep the
   grid ratio's proportion whatever the window's shape. No widening in 3D,
   for parameters on no 2D axis, or while the window or the ranges have no
   size. */
double graph_view_half_width(const GraphViewSettings *settings, int c);

/* Records the client size (pixels) when the current mode is 2D, as the
   window does on a resize. */
void graph_view_resize(GraphViewSettings *settings, int width, int height);

/* }====== */

/* {====== Settings and scene */

/* The scene parameters at start-up: x, y -4 to 4 with variable sampling at
   2 pixels; z -4 to 4; s, t -1 to 1; angle 0 to 6.283; all six with 200
   samples and in use; r 0.8 to 1, g and b 0 to 0; the rest untouched.
   The camera becomes dirty. */
void graph_view_scene_defaults(GraphScene *scene);

/* Records the client size, then sets the scene's mode, number of axes, axis
   parameters (2 or 3 of the current mode's map) and, for each record, its
   parameter's range (centre -+ graph_view_half_width), sampling, pixels per
   sample and number of samples, marking it in use; the scene's camera takes
   the settings' rotation and distance (fitted to the window when 0); the
   camera becomes dirty. Values are brought into range on the way (see the
   contract). */
void graph_view_apply(GraphViewSettings *settings, GraphScene *scene, int width, int height);

/* The widest range an axis can be drawn over: the scene's matrices are
   float, and the camera's inverse doubles the width. */
#define GRAPH_VIEW_MAX_WIDTH 1.7e38

/* True when every axis the scene shows (two in 2D, three in 3D) has a range
   its float matrices can hold (graph_scene_axis_range); else false with a
   message naming the axis, its range and the limit. Pictures check this
   before drawing, so that PNG and SVG refuse alike. */
bool graph_view_check_ranges(const GraphScene *scene, std::string *error);

/* Record c := centre (a + b)/2, half width |b - a|/2; scene parameter c :=
   its centre -+ graph_view_half_width(c); the camera becomes dirty. */
void graph_view_set_range(GraphViewSettings *settings, GraphScene *scene, int c, double a, double b);

/* Each axis of the current mode gets its parameter's default range, the
   grid ratio its default and the camera the default turn at the distance
   that fits the window last applied; parameters on no axis keep their
   ranges. */
void graph_view_default_view(GraphViewSettings *settings, GraphScene *scene);

/* }====== */

/* {====== View tools */

/* Shifts the horizontal, vertical and (3D) depth ranges by from - to (graph
   points), so that the point that was under the cursor at from is under it
   at to. */
void graph_view_pan(GraphViewSettings *settings, GraphScene *scene, const float from[3], const float to[3]);

/* Scales the ranges of the three axes about anchor (a graph point), which
   therefore stays where it is on screen. Locked: the factor of fx and fy
   that is farther from 1 for all three axes. Free: fx horizontally, fy
   vertically, 1 in depth, and the grid ratio follows by fy/fx. In 3D the
   screen factors are spread over the graph axes by the rotation. Factors
   below GRAPH_VIEW_MIN_FACTOR count as it, so one event can never collapse
   a range; non-finite factors change nothing. */
#define GRAPH_VIEW_MIN_FACTOR 0.01
void graph_view_zoom(GraphViewSettings *settings, GraphScene *scene, const float anchor[3], double fx, double fy,
                     int locked);

/* Turns the scene's rotation by a drag from (x0, y0) to (x1, y1) on the
   virtual trackball of a width x height window, keeping it orthonormal.
   (The rotate tool of graph_view_drag also keeps the settings' rotation.) */
void graph_view_rotate(GraphScene *scene, int width, int height, int x0, int y0, int x1, int y1);

/* One mouse motion of a drag with the view's tool in a width x height
   window: press is where the button went down, last the previous and (x, y)
   the current position. Nothing when the position did not change. */
void graph_view_drag(GraphView *view, int width, int height, int press_x, int press_y, int last_x, int last_y,
                     int x, int y);

/* One wheel event at (x, y): each step of delta in rotation (positive away
   from the user) enlarges the ranges by 10 % about the point under the
   cursor; locked proportions with the locked-zoom tool. */
void graph_view_wheel(GraphView *view, int width, int height, int x, int y, int rotation, int delta);

/* }====== */

/* {====== Worksheet block "grap" */

/* The settings as the block: sect grap, version 1, mode, the five records
   x ... t, both axis maps, grid ratio, default grid ratio, then, only when
   the camera is not the default one, a "camr" record (rotation and
   distance), then, only when the angle record is not the default one, the
   block "angl" (sect angl, intg 1, the angle record as the others, ends
   angl), ends grap. The 3D flags and the window size are not written.
   False when the writer failed. */
bool ws_write_view_settings(WsWriter *writer, const GraphViewSettings *settings);

/* Reads the block into settings. Nothing is read when the next record is
   not a "sect"; another block than "grap" is skipped whole. Inside, records
   of an unexpected kind are skipped and leave their field as it was, and
   records after the known ones are skipped up to the block's end. The
   camera is the default one unless a sound "camr" record follows the grid
   ratios; a damaged one (wrong size, not numbers, not a rotation, a
   distance out of reach) is reported on err (may be null) and leaves the
   default camera. The angle record is the default one unless a whole
   "angl" block of the angle follows; a damaged one is reported on err too.
   True when a "grap" block was read up to its end. */
bool ws_read_view_settings(WsReader *reader, GraphViewSettings *settings, CalcStream *err = nullptr);

/* }====== */

#endif
