/* View settings, their application to the scene and the view tools' arithmetic. */
#include "doc/view.h"

#include "doc/wsblock.h"
#include "graphlib/mat4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

/* {====== Settings */

void graph_view_defaults(GraphViewSettings *s) {
  for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++) {
    s->mode_3d[m] = m;
    for (int a = 0; a < 3; a++) s->axis_map[m][a] = a;
  }
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    GraphAxisParam *p = &s->params[i];
    p->id = i;
    p->centre = 0.0;
    p->half_width = 1.0;
    p->default_centre = 0.0;
    p->default_half_width = 1.0;
    p->sampling = GRAPH_VIEW_FIXED;
    p->samples = 200;
    p->pixels_per_sample = 2;
  }
  GraphAxisParam *angle = &s->params[GRAPH_VIEW_AXIS_PARAMS];
  angle->id = GRAPH_ANGLE;
  angle->centre = angle->default_centre = 3.1415;
  angle->half_width = angle->default_half_width = 3.1415;
  s->window_width = 0;
  s->window_height = 0;
  s->grid_ratio = 1.0;
  s->default_grid_ratio = 1.0;
  s->mode = 0;
  graph_view_default_rotation(s->rotation);
  s->distance = 0.0;
}

void graph_view_default_rotation(float r[16]) {
  /* Turn the view direction (cos e sin a, sin e, cos e cos a) onto +z: first
     about the vertical axis by -a, then about the horizontal one by e. */
  const double a = 30.0 * M_PI / 180.0, e = 30.0 * M_PI / 180.0;
  const double ca = std::cos(a), sa = std::sin(a), ce = std::cos(e), se = std::sin(e);
  const double m[3][3] = {{ca, 0.0, -sa}, {-se * sa, ce, -se * ca}, {ce * sa, se, ce * ca}}; /* rows */
  mat4_identity(r);
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r[4 * col + row] = (float)m[row][col];
}

/* The box is a cube of edge 0.5 about the origin in eye units: its bounding
   sphere has this radius. Tick labels and axis names need about this many
   pixels beyond it. */
static const double kBoxRadius = 0.25 * 1.7320508075688772;
static const double kLabelRoom = 56.0;
/* Distances at which the whole box stays between the scene's near (0.5)
   and far (5) planes. */
static const double kMinDistance = 0.95, kMaxDistance = 4.5;

double graph_view_fit_distance(const GraphScene *scene, int width, int height) {
  double t = std::tan((double)scene->half_angle);
  int narrow = std::min(width, height);
  double room = narrow > 0 ? 1.0 - 2.0 * kLabelRoom / narrow : 0.0;
  room = std::min(1.0, std::max(room, 0.35)); /* a tiny window still shows the box */
  if (!(t > 0.0 && std::isfinite(t))) return 2.0;
  /* The sphere fills the angle whose tangent is t * room: r / sqrt(d^2 - r^2). */
  double d = kBoxRadius * std::sqrt(1.0 + 1.0 / (t * room * t * room));
  return std::min(kMaxDistance, std::max(kMinDistance, d));
}

bool graph_view_camera_is_default(const GraphViewSettings *s) {
  float r[16];
  graph_view_default_rotation(r);
  return s->distance == 0.0 && memcmp(r, s->rotation, sizeof r) == 0;
}

/* The scene's camera := the settings' one, its distance fitted to a width x
   height window when the settings leave it 0. */
static void write_camera(const GraphViewSettings *s, GraphScene *scene, int width, int height) {
  graph_scene_set_rotation(scene, s->rotation);
  double d = s->distance > 0.0 ? s->distance : graph_view_fit_distance(scene, width, height);
  scene->distance = -(float)d;
  scene->camera_dirty = 1;
}

int graph_view_mode(const GraphViewSettings *s) {
  return s->mode >= 0 && s->mode < GRAPH_VIEW_MODE_COUNT ? s->mode : 0;
}

int graph_view_is_3d(const GraphViewSettings *s) { return s->mode_3d[graph_view_mode(s)] != 0 ? 1 : 0; }

static int find_param(const GraphViewSettings *s, int c) {
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++)
    if (s->params[i].id == c) return i;
  return -1;
}

GraphAxisParam *graph_view_param(GraphViewSettings *s, int c) {
  int i = find_param(s, c);
  return &s->params[i < 0 ? 0 : i];
}

const GraphAxisParam *graph_view_param(const GraphViewSettings *s, int c) {
  int i = find_param(s, c);
  return &s->params[i < 0 ? 0 : i];
}

static bool is_component(int c) { return c >= 0 && c < GRAPH_COMPONENT_COUNT; }

/* The component screen axis a (0, 1, 2) shows in the current mode: the map's
   entry when it is a component some record holds, else x, y or z, so that
   a broken map never makes the tools move another parameter's record. */
static int axis_component(const GraphViewSettings *s, int a) {
  int c = s->axis_map[graph_view_mode(s)][a];
  int i = is_component(c) ? find_param(s, c) : -1;
  return i >= 0 && i < GRAPH_VIEW_AXIS_PARAMS ? c : a;
}

/* The grid ratio as used: a ratio that is not a positive finite number counts as 1. */
static double used_grid_ratio(const GraphViewSettings *s) {
  double r = s->grid_ratio;
  return std::isfinite(r) && r > 0.0 ? r : 1.0;
}

double graph_view_half_width(const GraphViewSettings *s, int c) {
  double hw = graph_view_param(s, c)->half_width;
  if (graph_view_is_3d(s)) return hw;
  int horizontal = axis_component(s, 0), vertical = axis_component(s, 1);
  if (c != horizontal && c != vertical) return hw;
  if (s->window_width <= 0 || s->window_height <= 0) return hw;
  double g = (double)s->window_width / s->window_height;
  double h = std::fabs(graph_view_param(s, horizontal)->half_width) * used_grid_ratio(s) /
             std::fabs(graph_view_param(s, vertical)->half_width);
  if (!(std::isfinite(h) && h > 0.0)) return hw; /* a range without size: nothing to keep in proportion */
  if (g > h && c == horizontal) return hw * g / h;
  if (g < h && c == vertical) return hw * h / g;
  return hw;
}

void graph_view_resize(GraphViewSettings *s, int width, int height) {
  if (graph_view_is_3d(s)) return;
  s->window_width = width;
  s->window_height = height;
}

/* }====== */

/* {====== Settings and scene */

static void set_param(GraphParam *p, double lo, double hi, int samples) {
  p->minimum = lo;
  p->maximum = hi;
  p->samples = samples;
  p->in_use = 1;
}

void graph_view_scene_defaults(GraphScene *scene) {
  GraphParam *p = scene->params;
  set_param(&p[GRAPH_X], -4.0, 4.0, 200);
  set_param(&p[GRAPH_Y], -4.0, 4.0, 200);
  set_param(&p[GRAPH_Z], -4.0, 4.0, 200);
  set_param(&p[GRAPH_S], -1.0, 1.0, 200);
  set_param(&p[GRAPH_T], -1.0, 1.0, 200);
  set_param(&p[GRAPH_ANGLE], 0.0, 6.283, 200);
  for (int c = GRAPH_X; c <= GRAPH_Y; c++) {
    p[c].sampling = GRAPH_SAMPLING_VARIABLE;
    p[c].pixels_per_sample = 2;
  }
  p[GRAPH_R].minimum = 0.8;
  p[GRAPH_R].maximum = 1.0;
  p[GRAPH_G].minimum = p[GRAPH_G].maximum = 0.0;
  p[GRAPH_B].minimum = p[GRAPH_B].maximum = 0.0;
  scene->camera_dirty = 1;
}

/* NOTE: the card samples offset + scale * u in float: a width that is zero
   or denormal there puts every sample on one point, a blank picture. */
static bool usable_range(double lo, double hi, bool sized) {
  if (!(std::isfinite(lo) && std::isfinite(hi) && std::isfinite(hi - lo))) return false;
  return !sized || std::isnormal((float)(hi - lo));
}

/* The range scene parameter c gets: centre -+ half width as shown, or the
   default range, or -1 to 1, whichever is the first that is finite and,
   when sized, has a width the card can sample. The tools show a range the
   user narrowed to nothing as it is; applying settings (a loaded file, a
   panel) asks for a size. */
static void scene_range(const GraphViewSettings *s, int c, double *lo, double *hi, bool sized = false) {
  const GraphAxisParam *p = graph_view_param(s, c);
  double hw = std::fabs(graph_view_half_width(s, c));
  *lo = p->centre - hw;
  *hi = p->centre + hw;
  if (usable_range(*lo, *hi, sized)) return;
  hw = std::fabs(p->default_half_width);
  *lo = p->default_centre - hw;
  *hi = p->default_centre + hw;
  if (usable_range(*lo, *hi, sized)) return;
  *lo = -1.0;
  *hi = 1.0;
}

static void write_scene_range(const GraphViewSettings *s, GraphScene *scene, int c) {
  if (!is_component(c)) return;
  scene_range(s, c, &scene->params[c].minimum, &scene->params[c].maximum);
  scene->camera_dirty = 1;
}

static int naxes(const GraphViewSettings *s) { return graph_view_is_3d(s) ? 3 : 2; }

/* The 2D aspect correction of every axis follows the others' half widths:
   after a tool changed several records, every axis is shown anew. */
static void write_axis_ranges(const GraphViewSettings *s, GraphScene *scene) {
  for (int a = 0; a < naxes(s); a++) write_scene_range(s, scene, axis_component(s, a));
}

static int clamp_samples(int samples) {
  unsigned n = (unsigned)samples; /* a negative count is a huge one */
  if (n < 2u) return 2;
  if (n > (unsigned)GRAPH_VIEW_MAX_SAMPLES) return GRAPH_VIEW_MAX_SAMPLES;
  return (int)n;
}

void graph_view_apply(GraphViewSettings *s, GraphScene *scene, int width, int height) {
  s->window_width = width;
  s->window_height = height;
  int n = naxes(s);
  scene->mode = graph_view_is_3d(s);
  scene->naxes = n;
  write_camera(s, scene, width, height);
  for (int a = 0; a < n; a++) scene->axes[a] = axis_component(s, a);
  for (int i = 0; i < GRAPH_VIEW_PARAM_COUNT; i++) {
    const GraphAxisParam *p = &s->params[i];
    if (!is_component(p->id)) continue;
    GraphParam *q = &scene->params[p->id];
    q->in_use = 1;
    scene_range(s, p->id, &q->minimum, &q->maximum, true);
    q->sampling = p->sampling;
    q->pixels_per_sample = p->pixels_per_sample;
    q->samples = clamp_samples(p->samples);
  }
}

void graph_view_set_range(GraphViewSettings *s, GraphScene *scene, int c, double a, double b) {
  GraphAxisParam *p = graph_view_param(s, c);
  p->centre = (a + b) / 2.0;
  p->half_width = std::fabs(b - a) / 2.0;
  write_scene_range(s, scene, c);
  scene->camera_dirty = 1;
}

void graph_view_default_view(GraphViewSettings *s, GraphScene *scene) {
  s->grid_ratio = s->default_grid_ratio;
  for (int a = 0; a < naxes(s); a++) {
    int c = axis_component(s, a);
    const GraphAxisParam *p = graph_view_param(s, c);
    double centre = p->default_centre, hw = p->default_half_width;
    graph_view_set_range(s, scene, c, centre - hw, centre + hw);
  }
  write_axis_ranges(s, scene);
  graph_view_default_rotation(s->rotation);
  s->distance = 0.0;
  write_camera(s, scene, s->window_width, s->window_height);
}

/* }====== */

/* {====== View tools */

static void scene_param_range(const GraphScene *scene, int c, double *lo, double *hi) {
  *lo = scene->params[c].minimum;
  *hi = scene->params[c].maximum;
}

void graph_view_pan(GraphViewSettings *s, GraphScene *scene, const float from[3], const float to[3]) {
  for (int a = 0; a < naxes(s); a++) {
    double d = (double)to[a] - (double)from[a];
    if (!std::isfinite(d)) return;
  }
  for (int a = 0; a < naxes(s); a++) {
    int c = axis_component(s, a);
    double lo, hi, d = (double)to[a] - (double)from[a];
    scene_param_range(scene, c, &lo, &hi);
    graph_view_set_range(s, scene, c, lo - d, hi - d);
  }
  write_axis_ranges(s, scene);
}

void graph_view_zoom(GraphViewSettings *s, GraphScene *scene, const float anchor[3], double fx, double fy,
                     int locked) {
  if (!std::isfinite(fx) || !std::isfinite(fy)) return;
  for (int j = 0; j < 3; j++)
    if (!std::isfinite(anchor[j])) return;
  fx = std::fmax(fx, GRAPH_VIEW_MIN_FACTOR);
  fy = std::fmax(fy, GRAPH_VIEW_MIN_FACTOR);
  double screen[3];
  if (locked) {
    double f = std::fabs(fx - 1.0) >= std::fabs(fy - 1.0) ? fx : fy;
    screen[0] = screen[1] = screen[2] = f;
  } else {
    screen[0] = fx;
    screen[1] = fy;
    screen[2] = 1.0;
    s->grid_ratio = s->grid_ratio * fy / fx;
  }
  double factor[3] = {screen[0], screen[1], screen[2]};
  if (graph_view_is_3d(s)) {
    for (int j = 0; j < 3; j++) {
      double f = 1.0;
      for (int i = 0; i < 3; i++) f += std::fabs((double)scene->rotation[4 * j + i]) * (screen[i] - 1.0);
      factor[j] = std::fmax(f, GRAPH_VIEW_MIN_FACTOR);
    }
  }
  for (int j = 0; j < 3; j++) {
    int c = axis_component(s, j);
    double lo, hi, a = anchor[j];
    scene_param_range(scene, c, &lo, &hi);
    graph_view_set_range(s, scene, c, a + factor[j] * (lo - a), a + factor[j] * (hi - a));
  }
  write_axis_ranges(s, scene);
}

/* A window position on the trackball: the unit vector towards
   (2x/W - 1, 1 - 2y/H, max(0, 1 - sqrt(px^2 + py^2))). */
static void trackball(float out[3], int width, int height, int x, int y) {
  double px = 2.0 * x / width - 1.0, py = 1.0 - 2.0 * y / height;
  double pz = std::fmax(0.0, 1.0 - std::sqrt(px * px + py * py));
  float p[3] = {(float)px, (float)py, (float)pz};
  vec3_normalize(out, p);
}

void graph_view_rotate(GraphScene *scene, int width, int height, int x0, int y0, int x1, int y1) {
  if (width <= 0 || height <= 0 || (x0 == x1 && y0 == y1)) return;
  float p0[3], p1[3], axis[3], d[3], q[4], m[16], r[16];
  trackball(p0, width, height, x0, y0);
  trackball(p1, width, height, x1, y1);
  /* NOTE: p1 x p0, not p0 x p1: mat4_from_quat turns the other way round. */
  vec3_cross(axis, p1, p0);
  for (int k = 0; k < 3; k++) d[k] = p1[k] - p0[k];
  double chord = std::sqrt((double)vec3_dot(d, d));
  quat_from_axis_angle(q, axis, (float)(2.0 * std::tan(chord / 2.0)));
  mat4_from_quat(m, q);
  mat4_multiply(r, m, scene->rotation);
  /* Rounding makes the product drift from a rotation: rebuild its columns. */
  float *c0 = r, *c1 = r + 4, *c2 = r + 8, t[3];
  vec3_cross(t, c0, c1);
  memcpy(c2, t, sizeof t);
  vec3_cross(t, c2, c0);
  memcpy(c1, t, sizeof t);
  vec3_cross(t, c1, c2);
  memcpy(c0, t, sizeof t);
  vec3_normalize(c0, c0);
  vec3_normalize(c2, c2);
  vec3_normalize(c1, c1);
  graph_scene_set_rotation(scene, r);
}

/* One motion of a drag in a width x height window, pixels from the top-left. */
struct DragMotion {
  int width, height;
  int press_x, press_y; /* where the button went down */
  int last_x, last_y;   /* the previous position */
  int x, y;             /* the current position */
};

static void drag_translate(GraphView *view, const DragMotion &m) {
  float from[3], to[3];
  graph_scene_window_to_graph(view->scene, m.width, m.height, m.last_x, m.height - m.last_y, from);
  graph_scene_window_to_graph(view->scene, m.width, m.height, m.x, m.height - m.y, to);
  graph_view_pan(view->settings, view->scene, from, to);
}

static void drag_rotate(GraphView *view, const DragMotion &m) {
  graph_view_rotate(view->scene, m.width, m.height, m.last_x, m.last_y, m.x, m.y);
  memcpy(view->settings->rotation, view->scene->rotation, sizeof view->settings->rotation);
}

static void drag_zoom(GraphView *view, const DragMotion &m) {
  float anchor[3];
  graph_scene_window_to_graph(view->scene, m.width, m.height, m.press_x, m.height - m.press_y, anchor);
  double fx = (double)(m.x - m.last_x) / m.width + 1.0, fy = (double)(m.last_y - m.y) / m.height + 1.0;
  graph_view_zoom(view->settings, view->scene, anchor, fx, fy, view->tool == GRAPH_TOOL_LOCKED_ZOOM);
}

typedef void (*DragTool)(GraphView *view, const DragMotion &motion);

static const DragTool drag_tools[] = {
    drag_translate, /* GRAPH_TOOL_TRANSLATE */
    drag_rotate,    /* GRAPH_TOOL_ROTATE */
    drag_rotate,    /* GRAPH_TOOL_ROTATE2 */
    drag_zoom,      /* GRAPH_TOOL_ZOOM */
    drag_zoom,      /* GRAPH_TOOL_LOCKED_ZOOM */
};
static_assert(sizeof drag_tools / sizeof drag_tools[0] == GRAPH_TOOL_COUNT, "one row per tool");

void graph_view_drag(GraphView *view, int width, int height, int press_x, int press_y, int last_x, int last_y,
                     int x, int y) {
  if (x == last_x && y == last_y) return;
  if (width <= 0 || height <= 0 || !view->scene || !view->settings) return;
  if (view->tool < 0 || view->tool >= GRAPH_TOOL_COUNT) return; /* no tool of its own */
  drag_tools[view->tool](view, DragMotion{width, height, press_x, press_y, last_x, last_y, x, y});
}

void graph_view_wheel(GraphView *view, int width, int height, int x, int y, int rotation, int delta) {
  if (delta == 0 || width <= 0 || height <= 0 || !view->scene || !view->settings) return;
  float anchor[3];
  graph_scene_window_to_graph(view->scene, width, height, x, height - y, anchor);
  double f = 0.1 * rotation / delta + 1.0;
  graph_view_zoom(view->settings, view->scene, anchor, f, f, view->tool == GRAPH_TOOL_LOCKED_ZOOM);
}

/* }====== */

/* {====== Worksheet block "grap" */

static void write_param(WsWriter *w, const GraphAxisParam &p) {
  w->WriteInt(p.id);
  w->WriteReal(p.centre);
  w->WriteReal(p.half_width);
  w->WriteReal(p.default_centre);
  w->WriteReal(p.default_half_width);
  w->WriteInt(p.sampling);
  w->WriteInt(p.samples);
  w->WriteInt(p.pixels_per_sample);
}

static bool read_param(WsReader *r, GraphAxisParam *p) {
  bool ok = ws_read_int(r, &p->id);
  ok = ws_read_real(r, &p->centre) && ok;
  ok = ws_read_real(r, &p->half_width) && ok;
  ok = ws_read_real(r, &p->default_centre) && ok;
  ok = ws_read_real(r, &p->default_half_width) && ok;
  ok = ws_read_int(r, &p->sampling) && ok;
  ok = ws_read_int(r, &p->samples) && ok;
  ok = ws_read_int(r, &p->pixels_per_sample) && ok;
  return ok;
}

static bool angle_is_default(const GraphAxisParam &p) {
  GraphViewSettings fresh;
  graph_view_defaults(&fresh);
  const GraphAxisParam &d = fresh.params[GRAPH_VIEW_AXIS_PARAMS];
  return p.id == d.id && p.centre == d.centre && p.half_width == d.half_width && p.default_centre == d.default_centre &&
         p.default_half_width == d.default_half_width && p.sampling == d.sampling && p.samples == d.samples &&
         p.pixels_per_sample == d.pixels_per_sample;
}

/* The angle block after the camera, when there is one; a block that is not
   whole and of the angle leaves the record as it was. */
static void read_angle(WsReader *r, GraphViewSettings *s, CalcStream *err) {
  if (!ws_open_block(r, "angl")) return;
  GraphAxisParam p = s->params[GRAPH_VIEW_AXIS_PARAMS];
  int version = 0;
  bool ok = ws_read_int(r, &version);
  ok = read_param(r, &p) && ok;
  ok = ws_close_block(r) && ok;
  if (ok && p.id == GRAPH_ANGLE) {
    s->params[GRAPH_VIEW_AXIS_PARAMS] = p;
  } else if (err) {
    calc_print(err, "the saved angle range is damaged: the default range is used\n");
  }
}

bool ws_write_view_settings(WsWriter *w, const GraphViewSettings *s) {
  w->WriteStructure(WsStructure::kSection, "grap");
  w->WriteInt(1);
  w->WriteInt(s->mode);
  for (int i = 0; i < GRAPH_VIEW_AXIS_PARAMS; i++) write_param(w, s->params[i]);
  for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++)
    for (int a = 0; a < 3; a++) w->WriteInt(s->axis_map[m][a]);
  w->WriteReal(s->grid_ratio);
  w->WriteReal(s->default_grid_ratio);
  /* Only a turned or moved camera: files with the default one stay as they were. */
  if (!graph_view_camera_is_default(s)) {
    double camera[WS_CAMERA_REALS];
    for (int col = 0; col < 3; col++)
      for (int row = 0; row < 3; row++) camera[3 * col + row] = s->rotation[4 * col + row];
    camera[9] = s->distance;
    w->WriteRealList("camr", camera, WS_CAMERA_REALS);
  }
  /* Only a changed angle range: files that never changed it stay as they were. */
  if (!angle_is_default(s->params[GRAPH_VIEW_AXIS_PARAMS])) {
    w->WriteStructure(WsStructure::kSection, "angl");
    w->WriteInt(1);
    write_param(w, s->params[GRAPH_VIEW_AXIS_PARAMS]);
    w->WriteStructure(WsStructure::kEnd, "angl");
  }
  return w->WriteStructure(WsStructure::kEnd, "grap");
}

/* A rotation (orthonormal columns, no mirror) and a distance the scene can
   show (0: fitted to the window). */
static bool sound_camera(const double c[WS_CAMERA_REALS]) {
  for (int i = 0; i < WS_CAMERA_REALS; i++)
    if (!std::isfinite(c[i])) return false;
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 3; k++) {
      double dot = 0.0;
      for (int i = 0; i < 3; i++) dot += c[3 * j + i] * c[3 * k + i];
      if (std::fabs(dot - (j == k ? 1.0 : 0.0)) > 1e-4) return false;
    }
  double det = c[0] * (c[4] * c[8] - c[5] * c[7]) - c[3] * (c[1] * c[8] - c[2] * c[7]) +
               c[6] * (c[1] * c[5] - c[2] * c[4]);
  return det > 0.0 && (c[9] == 0.0 || (c[9] >= kMinDistance && c[9] <= kMaxDistance));
}

/* The camera record after the grid ratios, when there is one. */
static void read_camera(WsReader *r, GraphViewSettings *s, CalcStream *err) {
  double camera[WS_CAMERA_REALS];
  WsRead read = r->ReadRealList("camr", camera, WS_CAMERA_REALS);
  if (read == WsRead::kOther || read == WsRead::kStopped) return;
  if (read == WsRead::kDamaged || !sound_camera(camera)) {
    if (err) calc_print(err, "the saved 3D camera is damaged: the default view is shown\n");
    return;
  }
  mat4_identity(s->rotation);
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++) s->rotation[4 * col + row] = (float)camera[3 * col + row];
  s->distance = camera[9];
}

bool ws_read_view_settings(WsReader *r, GraphViewSettings *s, CalcStream *err) {
  if (!ws_open_block(r, "grap")) return false;
  int version = 0;
  ws_read_int(r, &version);
  ws_read_int(r, &s->mode);
  for (int i = 0; i < GRAPH_VIEW_AXIS_PARAMS; i++) read_param(r, &s->params[i]);
  for (int m = 0; m < GRAPH_VIEW_MODE_COUNT; m++)
    for (int a = 0; a < 3; a++) ws_read_int(r, &s->axis_map[m][a]);
  ws_read_real(r, &s->grid_ratio);
  ws_read_real(r, &s->default_grid_ratio);
  graph_view_default_rotation(s->rotation);
  s->distance = 0.0;
  read_camera(r, s, err);
  /* A file without the angle block has the default angle range. */
  GraphViewSettings fresh;
  graph_view_defaults(&fresh);
  s->params[GRAPH_VIEW_AXIS_PARAMS] = fresh.params[GRAPH_VIEW_AXIS_PARAMS];
  read_angle(r, s, err);
  /* Records a newer file added after the known ones do not spoil the block. */
  return ws_skip_block(r) != WsBlockEnd::kCut;
}

/* }====== */

bool graph_view_check_ranges(const GraphScene *scene, std::string *error) {
  for (int a = 0; a < (scene->mode ? 3 : 2); a++) {
    double lo, hi;
    if (graph_scene_axis_range(scene, a, &lo, &hi)) continue;
    int id = scene->axes[a];
    if (id >= 0 && id < GRAPH_COMPONENT_COUNT) {
      lo = scene->params[id].minimum;
      hi = scene->params[id].maximum;
    }
    char text[256];
    const char *name = graph_axis_name(scene, a);
    if (!(std::fabs(hi - lo) <= GRAPH_VIEW_MAX_WIDTH))
      snprintf(text, sizeof text, "the %s range %g to %g is too wide to draw: at most %g across", name, lo, hi,
               GRAPH_VIEW_MAX_WIDTH);
    else
      snprintf(text, sizeof text,
               "the %s range %g to %g is too narrow to draw: its ends must differ as single-precision numbers", name,
               lo, hi);
    *error = text;
    return false;
  }
  return true;
}
