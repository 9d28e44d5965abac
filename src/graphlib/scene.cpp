/* The scene: owns GraphScene, its camera and mapping, the per-frame
   driver graph_scene_draw and the 2D frame (grid, axes, labels). */
#include "graphlib/scene.h"

#include "graphlib/frame3d.h"
#include "graphlib/graph_field.h"
#include "engine/grow.h"
#include "graphlib/mat4.h"
#include "graphlib/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* {====== Life cycle and graph list */

GraphScene *graph_scene_create() {
  // calloc zeroes every field not set below, so the graph list starts empty with a null array,
  // every parameter range is 0 to 0, and the viewport is all zeros until a 2D frame reads it.
  GraphScene *s = (GraphScene *)calloc(1, sizeof(GraphScene));
  if (!s) return nullptr;
  s->mode = 0;
  mat4_identity(s->projection);
  s->small_font = graph_font_create_builtin(GRAPH_FONT_SMALL, calc_null_stream());
  s->large_font = graph_font_create_builtin(GRAPH_FONT_LARGE, calc_null_stream());
  s->near_plane = 0.5f;
  s->far_plane = 5.0f;
  // tan(half_angle) is 4/13, so with the near plane at 0.5 the shorter side of the frustum spans
  // ±0.5·4/13 ≈ ±0.154 (see graph_scene_frustum).
  s->half_angle = (float)atan(4.0 / 13.0);
  // The eye-space translation in graph_scene_update_camera puts the range centre here;
  // window_to_graph and view_direction use its size and sign.
  s->distance = -1.0f;
  mat4_identity(s->rotation);
  mat4_identity(s->modelview);
  mat4_identity(s->inverse);
  s->camera_dirty = 1;
  s->axes[0] = GRAPH_X;
  s->axes[1] = GRAPH_Y;
  s->axes[2] = GRAPH_Z;
  // Three axes are filled in although only two are shown, so a switch to three needs only naxes.
  s->naxes = 2;
  s->err = calc_null_stream();
  return s;
}

void graph_scene_free(GraphScene *scene) {
  if (!scene) return;
  // Only the list's array is freed: the graphs it points to are not freed here.
  free(scene->graphs);
  graph_font_free(scene->small_font);
  graph_font_free(scene->large_font);
  free(scene);
}

// The array and its capacity are kept for the next adds; the graphs themselves are untouched.
void graph_scene_clear_graphs(GraphScene *scene) { scene->ngraphs = 0; }

int graph_scene_add_graph(GraphScene *scene, Graph *graph) {
  // A graph already listed is not added twice and counts as success.
  for (int i = 0; i < scene->ngraphs; i++)
    if (scene->graphs[i] == graph) return 1;
  // When calc_grow fails, 0 is returned and the list is left as it was.
  if (!calc_grow(scene->graphs, scene->graph_capacity, scene->ngraphs + 1)) return 0;
  scene->graphs[scene->ngraphs++] = graph;
  return 1;
}

/* }====== */

/* {====== Camera and mapping */

void graph_scene_set_rotation(GraphScene *scene, const float matrix[16]) {
  mat4_copy(scene->rotation, matrix);
  // Clearing the bottom row and the translation column leaves only the 3x3 part; update_camera
  // then uses its transpose as its inverse, which holds for a rotation.
  scene->rotation[3] = scene->rotation[7] = scene->rotation[11] = 0.0f;
  scene->rotation[12] = scene->rotation[13] = scene->rotation[14] = 0.0f;
  scene->rotation[15] = 1.0f;
  scene->camera_dirty = 1;
}

/* NOTE: the checks are made on what the float matrices will hold: a range
   that is finite in double can still overflow or vanish in float. */
int graph_scene_axis_range(const GraphScene *scene, int a, double *lo, double *hi) {
  *lo = -1.0;
  *hi = 1.0;
  if (a < 0 || a > 2) return 0;
  int id = scene->axes[a];
  if (id < 0 || id >= GRAPH_COMPONENT_COUNT) return 0;
  double l = scene->params[id].minimum, h = scene->params[id].maximum;
  float lf = (float)l, hf = (float)h, wf = hf - lf;
  if (!(std::isfinite(lf) && std::isfinite(hf) && std::isfinite(wf) && wf != 0.0f)) return 0;
  // scale and widened are the factors update_camera puts into the modelview and its inverse. For
  // example, 0 to 1e-40 gives a tiny non-zero float width, but 0.5/wf overflows to infinity and
  // the range is refused.
  float scale = 0.5f / wf, widened = 2.0f * wf;
  double w = h - l;
  if (!(std::isfinite(scale) && scale != 0.0f && std::isfinite(widened) && std::isfinite(w) && w != 0.0)) return 0;
  // p0 and p12 are the 2D projection's entries P[0] and P[12] from graph_draw_2d, checked for the
  // same reason.
  float p0 = (float)(2.0 / w), p12 = (float)((l + h) / w);
  if (!(std::isfinite(p0) && p0 != 0.0f && std::isfinite(p12))) return 0;
  *lo = l;
  *hi = h;
  return 1;
}

void graph_scene_update_camera(GraphScene *scene) {
  float c[3], w[3];
  for (int a = 0; a < 3; a++) {
    double lo, hi;
    // A refused axis maps as -1 to 1, keeping both matrices finite.
    graph_scene_axis_range(scene, a, &lo, &hi);
    float l = (float)lo, h = (float)hi;
    // For example, the range 0 to 4 gives c = 2 and w = 4, so the scaling maps it to -0.25 to 0.25
    // before the rotation.
    c[a] = (l + h) / 2.0f;
    w[a] = h - l;
  }
  float d = scene->distance, m[16], t[16];
  /* MV := T(0, 0, d) . R . S(0.5/w) . T(-c) */
  mat4_translation(m, 0.0f, 0.0f, d);
  mat4_multiply(m, m, scene->rotation);
  mat4_scaling(t, 0.5f / w[0], 0.5f / w[1], 0.5f / w[2]);
  mat4_multiply(m, m, t);
  mat4_translation(t, -c[0], -c[1], -c[2]);
  mat4_multiply(scene->modelview, m, t);
  /* IMV := T(c) . S(2w) . transpose(R) . T(0, 0, -d) */
  mat4_translation(m, c[0], c[1], c[2]);
  mat4_scaling(t, 2.0f * w[0], 2.0f * w[1], 2.0f * w[2]);
  mat4_multiply(m, m, t);
  mat4_transpose(t, scene->rotation);
  mat4_multiply(m, m, t);
  mat4_translation(t, 0.0f, 0.0f, -d);
  mat4_multiply(scene->inverse, m, t);
  scene->camera_dirty = 0;
}

void graph_scene_frustum(const GraphScene *scene, double width, double height, double *half_x,
                         double *half_y) {
  // e is the half extent of the shorter side at the near plane; the longer side is widened by the
  // aspect ratio. At 800 x 400, half_x ≈ 0.308 and half_y ≈ 0.154.
  double e = scene->near_plane * tan((double)scene->half_angle);
  *half_x = *half_y = e;
  // A zero, negative or non-finite side leaves a square frustum.
  if (!(width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height))) return;
  if (height < width)
    *half_x = e * (width / height);
  else
    *half_y = e * (height / width);
}

/* x / size, the middle for an empty side. */
static double fraction(double x, double size) { return size > 0.0 ? x / size : 0.5; }

void graph_scene_window_to_graph(GraphScene *scene, double width, double height, double x, double y,
                                 float point[3]) {
  point[0] = point[1] = point[2] = 0.0f;
  // In 2D the window maps linearly onto the axis ranges, with y = 0 giving the lower end of the
  // range; for any mode other than 0 and 1 the point stays at the origin.
  if (scene->mode == 0) {
    double lo0, hi0, lo1, hi1;
    graph_scene_axis_range(scene, 0, &lo0, &hi0);
    graph_scene_axis_range(scene, 1, &lo1, &hi1);
    point[0] = (float)(lo0 + fraction(x, width) * (hi0 - lo0));
    point[1] = (float)(lo1 + fraction(y, height) * (hi1 - lo1));
  } else if (scene->mode == 1) {
    if (scene->camera_dirty) graph_scene_update_camera(scene);
    double hx, hy, n = scene->near_plane, d = fabs((double)scene->distance);
    graph_scene_frustum(scene, width, height, &hx, &hy);
    // X and Y are slopes through the near plane; multiplied by |distance| they give eye
    // coordinates on the plane at the scene centre's depth, which the inverse then takes back to
    // graph space.
    double X = (2.0 * fraction(x, width) - 1.0) * (hx / n), Y = (2.0 * fraction(y, height) - 1.0) * (hy / n);
    float eye[4] = {(float)(X * d), (float)(Y * d), (float)-d, 1.0f}, g[4];
    mat4_transform(g, scene->inverse, eye);
    point[0] = g[0];
    point[1] = g[1];
    point[2] = g[2];
  }
}

void graph_scene_graph_to_window(const GraphScene *scene, double width, double height, const float point[3],
                                 double *x, double *y) {
  if (scene->mode != 1) {
    double lo0, hi0, lo1, hi1;
    graph_scene_axis_range(scene, 0, &lo0, &hi0);
    graph_scene_axis_range(scene, 1, &lo1, &hi1);
    *x = (point[0] - lo0) / (hi0 - lo0) * width;
    *y = (point[1] - lo1) / (hi1 - lo1) * height;
    return;
  }
  float p[4] = {point[0], point[1], point[2], 1.0f}, e[4];
  // The modelview is used as it stands, with no update of a dirty camera, so callers update it
  // first or get the previous mapping.
  mat4_transform(e, scene->modelview, p);
  double hx, hy, n = scene->near_plane, z = fabs((double)e[2]);
  graph_scene_frustum(scene, width, height, &hx, &hy);
  *x = ((e[0] / z) / (hx / n) + 1.0) * width / 2.0;
  *y = ((e[1] / z) / (hy / n) + 1.0) * height / 2.0;
}

void graph_scene_view_direction(const GraphScene *scene, float out[3]) {
  // The eye at the origin and the scene centre at the given distance along z are both taken back
  // to graph space; a − b points from the centre toward the viewer.
  const float eye[4] = {0.0f, 0.0f, 0.0f, 1.0f}, centre[4] = {0.0f, 0.0f, scene->distance, 1.0f};
  float a[4], b[4];
  mat4_transform(a, scene->inverse, eye);
  mat4_transform(b, scene->inverse, centre);
  float v[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  vec3_normalize(out, v);
}

/* }====== */

/* {====== Frames */

GraphSceneView graph_scene_view(GraphScene *scene) {
  // The view shares the scene's arrays by pointer, so it is valid only while the scene lives and
  // its graph list is not regrown.
  GraphSceneView v;
  v.mode = scene->mode;
  v.viewport = scene->viewport;
  v.params = scene->params;
  v.axes = scene->axes;
  v.naxes = scene->naxes;
  v.graphs = scene->graphs;
  v.ngraphs = scene->ngraphs;
  v.err = scene->err;
  return v;
}

/* The state a frame starts from and leaves behind. */
static void neutral_state() {
  glUseProgram(0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  // Only the first six clip planes are reset.
  for (int i = 0; i < 6; i++) glDisable(GL_CLIP_PLANE0 + i);
  glMatrixMode(GL_MODELVIEW);
}

int graph_scene_draw(GraphScene *scene) {
  if (!scene) return 0;
  if (!graph_gl_load(scene->err)) return 0;
  /* Cheap once the textures exist, and it remakes them after
     graph_release_textures, whose flag this library keeps. */
  graph_textures_init();
  // The order matters: sampling is recomputed from the current ranges and the camera made current
  // before graph_update_gl and any drawing.
  neutral_state();
  GraphSceneView view = graph_scene_view(scene);
  graph_scene_update_sampling(&view);
  if (scene->camera_dirty) graph_scene_update_camera(scene);
  graph_update_gl(&view);
  // A mode other than 0 and 1 clears nothing and draws nothing, yet the call still returns 1.
  if (scene->mode == 0)
    graph_draw_2d(scene);
  else if (scene->mode == 1)
    graph_draw_3d(scene);
  // Dirty flags are cleared only after both the update and the drawing, so a graph marked dirty
  // stays marked for the whole frame.
  for (int i = 0; i < scene->ngraphs; i++)
    if (scene->graphs[i]) scene->graphs[i]->dirty = 0;
  neutral_state();
  return 1;
}

/* Window pixel (from the viewport's corner) of a point of the 2D sheet. */
static void sheet_to_pixel(const GraphScene *scene, double gx, double gy, double *px, double *py) {
  const float *P = scene->projection;
  // This matches the projection built by graph_draw_2d, so the scene must have been drawn in 2D
  // for the result to hold.
  double nx = P[0] * gx + P[12], ny = P[5] * gy + P[13];
  *px = (nx + 1.0) / 2.0 * scene->viewport[2];
  *py = (ny + 1.0) / 2.0 * scene->viewport[3];
}

static void read_viewport(GraphScene *scene) {
  GLint v[4] = {0, 0, 0, 0};
  // The frame fits whatever viewport the caller set, for example the full framebuffer set by
  // graph_offscreen_begin.
  glGetIntegerv(GL_VIEWPORT, v);
  for (int i = 0; i < 4; i++) scene->viewport[i] = (float)v[i];
}

/* Every listed graph can be drawn only when all shown axes have real ranges. */
static bool axes_drawable(const GraphScene *scene, int naxes) {
  double lo, hi;
  for (int a = 0; a < naxes; a++)
    if (!graph_scene_axis_range(scene, a, &lo, &hi)) return false;
  return true;
}

/* The colour wheel, once, when a domain colouring is on the sheet. */
static void draw_domain_legend(GraphScene *scene) {
  if (!axes_drawable(scene, 2)) return;
  GraphSceneView view = graph_scene_view(scene);
  for (int i = 0; i < scene->ngraphs; i++) {
    const Graph *g = scene->graphs[i];
    // Only the first shown domain colouring draws the wheel, so several such graphs share one
    // legend.
    if (g && g->draw == GRAPH_DRAW_DOMAIN && g->program && graph_field_shown(&view, g)) {
      graph_field_draw_legend(scene->viewport[2], scene->viewport[3]);
      return;
    }
  }
}

void graph_draw_2d(GraphScene *scene) {
  read_viewport(scene);
  double W = scene->viewport[2], H = scene->viewport[3];
  double lo0, hi0, lo1, hi1;
  graph_scene_axis_range(scene, 0, &lo0, &hi0);
  graph_scene_axis_range(scene, 1, &lo1, &hi1);
  double w0 = hi0 - lo0, w1 = hi1 - lo1;
  float *P = scene->projection;
  mat4_identity(P);
  // P maps each range onto -1 to 1. For x from 0 to 4, P[0] = 0.5 and the range term is -1, so x =
  // 0 goes to -1 and x = 4 to 1.
  P[0] = (float)(2.0 / w0);
  P[5] = (float)(2.0 / w1);
  // 1/W in clip units is half a pixel, so the sheet is shifted half a pixel right (and up, via
  // 1/H).
  P[12] = (float)((W > 0.0 ? 1.0 / W : 0.0) - (lo0 + hi0) / w0);
  P[13] = (float)((H > 0.0 ? 1.0 / H : 0.0) - (lo1 + hi1) / w1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  // The caller's projection is pushed here and restored at the end.
  glPushMatrix();
  glLoadMatrixf(P);

  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);

  // With depth testing off, the order of the calls is the stacking order: fine grid, coarse grid
  // over it, graphs, axes, labels and then the legend on top.
  const float fine[3] = {0.9f, 0.9f, 1.0f}, coarse[3] = {0.8f, 0.8f, 1.0f};
  graph_draw_grid_lines(scene, fine, 8.0, 0);
  graph_draw_grid_lines(scene, fine, 8.0, 1);
  graph_draw_grid_lines(scene, coarse, 40.0, 0);
  graph_draw_grid_lines(scene, coarse, 40.0, 1);

  glDisable(GL_CULL_FACE);
  // A refused range skips every graph; its grid, axis and labels are also skipped, because
  // axis_ticks yields no ticks and the axis calls return early.
  if (axes_drawable(scene, 2)) {
    GraphSceneView view = graph_scene_view(scene);
    graph_draw_graphs(&view);
  }

  graph_draw_axis_2d(scene, 0);
  graph_draw_axis_2d(scene, 1);
  graph_draw_labels_2d(scene, 0);
  graph_draw_labels_2d(scene, 1);
  draw_domain_legend(scene);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

/* Ticks of axis a at least spacing pixels apart; none for a stand-in range. */
static GraphTicks axis_ticks(const GraphScene *scene, int a, double spacing) {
  double lo, hi;
  // The tick count comes from the axis's length in pixels, viewport[2] for x and viewport[3] for
  // y.
  if (!graph_scene_axis_range(scene, a, &lo, &hi)) return GraphTicks{0.0, 0.0, 0};
  return graph_ticks(lo, hi, scene->viewport[2 + a], spacing);
}

void graph_draw_grid_lines(GraphScene *scene, const float colour[3], double spacing, int a) {
  GraphTicks ticks = axis_ticks(scene, a, spacing);
  if (ticks.count <= 0) return;
  double lo, hi;
  // Each line crosses the whole range of the other axis.
  graph_scene_axis_range(scene, 1 - a, &lo, &hi);
  glColor3f(colour[0], colour[1], colour[2]);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  for (int k = 0; k < ticks.count; k++) {
    double t = ticks.first + k * ticks.step;
    if (a == 0) {
      glVertex3d(t, lo, 1.0);
      glVertex3d(t, hi, 1.0);
    } else {
      glVertex3d(lo, t, 1.0);
      glVertex3d(hi, t, 1.0);
    }
  }
  glEnd();
}

double graph_axis_position(const GraphScene *scene, int a) {
  double lo, hi;
  graph_scene_axis_range(scene, 1 - a, &lo, &hi);
  // The axis sits at zero when the other range holds it, otherwise at that range's nearer end: 2
  // for the range 2 to 5, -2 for -5 to -2.
  if (lo <= 0.0 && 0.0 <= hi) return 0.0;
  return lo > 0.0 ? lo : hi;
}

void graph_draw_axis_2d(GraphScene *scene, int a) {
  double lo, hi;
  if (!graph_scene_axis_range(scene, a, &lo, &hi)) return;
  double olo, ohi;
  graph_scene_axis_range(scene, 1 - a, &olo, &ohi);
  double pos = graph_axis_position(scene, a);
  double size = scene->viewport[2 + (1 - a)];
  // u is sheet units per pixel across the axis, so the ticks reach 4 pixels each side. For a width
  // of 10 over 500 pixels, u = 0.02.
  double u = size > 0.0 ? (ohi - olo) / size : 0.0;
  GraphTicks ticks = axis_ticks(scene, a, 40.0);
  glColor3f(0.0f, 0.0f, 0.0f);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  if (a == 0) {
    glVertex2d(lo, pos);
    glVertex2d(hi, pos);
  } else {
    glVertex2d(pos, lo);
    glVertex2d(pos, hi);
  }
  for (int k = 0; k < ticks.count; k++) {
    double t = ticks.first + k * ticks.step;
    if (a == 0) {
      glVertex2d(t, pos - 4.0 * u);
      glVertex2d(t, pos + 4.0 * u);
    } else {
      glVertex2d(pos - 4.0 * u, t);
      glVertex2d(pos + 4.0 * u, t);
    }
  }
  glEnd();
}

void graph_tick_label(char *text, int size, double t, double step) {
  if (size <= 0) return;
  // Snapping to a whole number of steps removes the drift of first + k·step: a tick at 5.55e-17
  // with step 0.5 prints as "0", not "5.55112e-17".
  double n = step != 0.0 ? std::round(t / step) : t; /* round() goes half away from zero */
  double value = step != 0.0 ? n * step : t;
  snprintf(text, (size_t)size, "%g", value);
}

const char *graph_axis_name(const GraphScene *scene, int a) {
  if (a < 0 || a > 2) return "";
  int id = scene->axes[a];
  if (id < 0 || id >= GRAPH_COMPONENT_COUNT) return "";
  return graph_component_names[id];
}

/* A tick label at a window edge moves inside rather than being cut ("-1"
   would show as "1"): its top-left corner (x, y) is kept so that the whole
   w x h text lies in the viewport, one pixel in for the font's pixel snap. */
static void keep_inside(const GraphScene *scene, double w, double h, double *x, double *y) {
  double W = scene->viewport[2], H = scene->viewport[3];
  // A side is clamped only when the text fits with a pixel to spare; for W = 800 and w = 30, x
  // stays within 1 to 769.
  if (w + 2.0 <= W) *x = std::min(std::max(*x, 1.0), W - w - 1.0);
  if (h + 2.0 <= H) *y = std::min(std::max(*y, h + 1.0), H - 1.0);
}

void graph_draw_labels_2d(GraphScene *scene, int a) {
  double lo, hi;
  if (!graph_scene_axis_range(scene, a, &lo, &hi)) return;
  GraphTicks ticks = axis_ticks(scene, a, 40.0);
  double pos = graph_axis_position(scene, a);
  GraphFont *small = scene->small_font, *large = scene->large_font;
  if (!graph_font_begin(small)) return;
  double W0, H0;
  // The size of "000" stands for a typical tick label; it sets how far the axis name keeps clear
  // of the tick labels.
  graph_font_measure(small, "000", &W0, &H0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor3f(0.0f, 0.0f, 0.0f);
  for (int k = 0; k < ticks.count; k++) {
    double t = ticks.first + k * ticks.step;
    /* The first tick may lie below the range, off the window: moved
       inside, its label would sit on its neighbour's. */
    if (t < lo - 1e-9 * (hi - lo)) continue;
    char text[128];
    graph_tick_label(text, sizeof text, t, ticks.step);
    double w, h, px, py, x, y;
    graph_font_measure(small, text, &w, &h);
    if (a == 0) {
      sheet_to_pixel(scene, t, pos, &px, &py);
      x = px - w / 2.0;
      y = py - 4.0;
      // The labels go 4 pixels below the x axis, or above it when they would leave the bottom
      // edge.
      if (y - h < 0.0) y = py + 4.0 + h;
    } else {
      sheet_to_pixel(scene, pos, t, &px, &py);
      y = py + h / 2.0;
      x = px - w - 8.0;
      // The labels go 8 pixels left of the y axis, or right of it when they would leave the left
      // edge.
      if (x < 0.0) x = px + 8.0;
    }
    keep_inside(scene, w, h, &x, &y);
    graph_font_draw(small, text, x, y, 0.0);
  }
  graph_font_end(small);

  if (graph_font_begin(large)) {
    glColor3f(0.0f, 0.0f, 0.0f);
    const char *name = graph_axis_name(scene, a);
    // When the range spans zero, the name sits at the middle of the longer side so that it is
    // clear of the origin: -2 to 6 gives c = 3.
    double c = lo * hi > 0.0 ? (lo + hi) / 2.0 : hi > -lo ? hi / 2.0 : lo / 2.0;
    double wn, hn, px, py, x, y;
    graph_font_measure(large, name, &wn, &hn);
    if (a == 0) {
      sheet_to_pixel(scene, c, pos, &px, &py);
      x = px - wn / 2.0;
      double dy = -(H0 + 4.0);
      // The name goes below the tick labels, or above the axis when that would leave the bottom;
      // when the axis lies within 4 + hn pixels of the bottom, another H0 is added to move it
      // further up.
      if (py + dy - hn < 0.0) dy = hn + 4.0;
      if (py - 4.0 - hn < 0.0) dy += H0;
      y = py + dy;
    } else {
      sheet_to_pixel(scene, pos, c, &px, &py);
      y = py + hn / 2.0;
      double dx = -(W0 + 4.0 + wn);
      if (px + dx < 0.0) dx = 4.0;
      if (px - 4.0 - W0 < 0.0) dx += W0;
      x = px + dx;
    }
    graph_font_draw(large, name, x, y, 0.0);
    graph_font_end(large);
  }
  glDisable(GL_BLEND);
}

/* }====== */
