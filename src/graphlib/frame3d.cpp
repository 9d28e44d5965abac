/* The 3D frame: owns graph_draw_3d and its steps (box walls, checker
   background, shadow, axes, labels, clip planes). */
#include "graphlib/frame3d.h"

#include "graphlib/mat4.h"
#include "graphlib/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

/* {====== Box */

static void corner(int k, const float lo[3], const float hi[3], float out[4]) {
  for (int i = 0; i < 3; i++) out[i] = (k >> i) & 1 ? hi[i] : lo[i];
  out[3] = 1.0f;
}

static void to_window(const GraphScene *scene, const float p[4], double *x, double *y) {
  graph_scene_graph_to_window(scene, scene->viewport[2], scene->viewport[3], p, x, y);
}

GraphBox graph_box_setup(const GraphScene *scene, const float lo[3], const float hi[3], double spacing) {
  GraphBox box;
  float v[3];
  graph_scene_view_direction(scene, v);
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float eye[4];
  mat4_transform(eye, scene->inverse, origin);
  int best = 0;
  float best_dot = 0.0f;
  for (int k = 0; k < 8; k++) {
    float c[4];
    corner(k, lo, hi, c);
    float d[3] = {eye[0] - c[0], eye[1] - c[1], eye[2] - c[2]};
    float dot = vec3_dot(v, d);
    if (dot > best_dot) {
      best_dot = dot;
      best = k;
    }
  }
  box.origin_index = best;
  corner(best, lo, hi, box.origin);
  double ox, oy;
  to_window(scene, box.origin, &ox, &oy);
  for (int i = 0; i < 3; i++) {
    corner(best ^ (1 << i), lo, hi, box.ends[i]);
    double ex, ey, dlo, dhi;
    to_window(scene, box.ends[i], &ex, &ey);
    if (graph_scene_axis_range(scene, i, &dlo, &dhi))
      box.ticks[i] = graph_ticks(dlo, dhi, std::hypot(ex - ox, ey - oy), spacing);
    else
      box.ticks[i] = GraphTicks{0.0, 0.0, 0};
  }
  return box;
}

/* }====== */

/* {====== Walls, background, shadow */

/* Texture coordinate of c on axis i: one grid cell per tick step (one cell
   over the face when the axis has no ticks). */
static double wall_coordinate(const GraphBox *box, const float lo[3], const float hi[3], int i, float c) {
  double step = box->ticks[i].step;
  if (step > 0.0) return c / step;
  double w = (double)hi[i] - lo[i];
  return w != 0.0 ? (c - lo[i]) / w : 0.0;
}

/* Binds texture to unit 0, repeating and filtered by filter, modulating
   the vertex colour; returns the binding to restore. */
static GLint bind_repeating(GLuint texture, GLint filter) {
  glActiveTexture(GL_TEXTURE0);
  GLint saved = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  return saved;
}

void graph_draw_box_walls(const GraphBox *box, const float lo[3], const float hi[3]) {
  /* Per face: the fixed axis and its value, the colour, and the free pairs
     in x, y, z order, counter-clockwise seen from outside. */
  struct Face {
    int axis;
    int high;
    float grey;
    int pairs[4][2]; /* 0 = lo, 1 = hi of the two free axes */
  };
  static const Face faces[6] = {
      {2, 1, 0.95f, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {2, 0, 0.95f, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {0, 0, 0.9f, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {0, 1, 0.9f, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {1, 1, 1.0f, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {1, 0, 1.0f, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
  };
  GLint saved_texture = bind_repeating(graph_grid_texture(), GL_LINEAR);
  glCullFace(GL_FRONT);
  glBegin(GL_QUADS);
  for (const Face &f : faces) {
    int u = f.axis == 0 ? 1 : 0, w = f.axis == 2 ? 1 : 2; /* the free axes, in order */
    glColor3f(f.grey, f.grey, f.grey);
    for (int n = 0; n < 4; n++) {
      float p[3];
      p[f.axis] = f.high ? hi[f.axis] : lo[f.axis];
      p[u] = f.pairs[n][0] ? hi[u] : lo[u];
      p[w] = f.pairs[n][1] ? hi[w] : lo[w];
      glTexCoord2d(wall_coordinate(box, lo, hi, u, p[u]), wall_coordinate(box, lo, hi, w, p[w]));
      glVertex3f(p[0], p[1], p[2]);
    }
  }
  glEnd();
  glCullFace(GL_BACK);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)saved_texture);
}

static void push_identity() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

static void pop_identity() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void graph_draw_background(const GraphScene *scene) {
  double sx = scene->viewport[2] / 32.0, sy = scene->viewport[3] / 32.0;
  push_identity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLboolean culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  GLint saved_texture = bind_repeating(graph_checker_texture(), GL_NEAREST);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_QUADS);
  glTexCoord2d(0.0, 0.0);
  glVertex3f(-1.0f, -1.0f, 0.999f);
  glTexCoord2d(sx, 0.0);
  glVertex3f(1.0f, -1.0f, 0.999f);
  glTexCoord2d(sx, sy);
  glVertex3f(1.0f, 1.0f, 0.999f);
  glTexCoord2d(0.0, sy);
  glVertex3f(-1.0f, 1.0f, 0.999f);
  glEnd();
  if (culling) glEnable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)saved_texture);
  glDisable(GL_BLEND);
  pop_identity();
}

/* > 0 when r lies left of the line p -> q (counter-clockwise with y up). */
static double turn(const double *p, const double *q, const double *r) {
  return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
}

int graph_convex_hull(const double (*points)[2], int n, int *hull) {
  if (n <= 0) return 0;
  for (int i = 0; i < n; i++)
    if (!std::isfinite(points[i][0]) || !std::isfinite(points[i][1])) return 0;
  int start = 0;
  for (int i = 1; i < n; i++)
    if (points[i][0] < points[start][0] || (points[i][0] == points[start][0] && points[i][1] < points[start][1]))
      start = i;
  int count = 0, p = start;
  /* NOTE: each step takes the most clockwise point (the farthest when
     collinear), so the walk is counter-clockwise and can visit each point
     at most once: n steps bound it even for coincident points. */
  do {
    hull[count++] = p;
    int q = -1;
    for (int r = 0; r < n; r++) {
      if (points[r][0] == points[p][0] && points[r][1] == points[p][1]) continue;
      if (q < 0) {
        q = r;
        continue;
      }
      double t = turn(points[p], points[q], points[r]);
      double dq = std::hypot(points[q][0] - points[p][0], points[q][1] - points[p][1]);
      double dr = std::hypot(points[r][0] - points[p][0], points[r][1] - points[p][1]);
      if (t < 0.0 || (t == 0.0 && dr > dq)) q = r;
    }
    if (q < 0) break; /* every point coincides */
    p = q;
  } while (p != start && count < n);
  return count;
}

void graph_draw_box_shadow(const GraphScene *scene, const float lo[3], const float hi[3]) {
  double W = scene->viewport[2], H = scene->viewport[3];
  if (!(W > 0.0 && H > 0.0)) return;
  double points[8][2];
  for (int k = 0; k < 8; k++) {
    float c[4];
    corner(k, lo, hi, c);
    to_window(scene, c, &points[k][0], &points[k][1]);
  }
  int hull[8];
  int n = graph_convex_hull(points, 8, hull);
  if (n < 3) return;
  /* Outward normals: the hull is counter-clockwise, so the right-hand normal. */
  double normals[8][2];
  for (int i = 0; i < n; i++) {
    const double *a = points[hull[i]], *b = points[hull[(i + 1) % n]];
    double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
    normals[i][0] = len > 0.0 ? dy / len : 0.0;
    normals[i][1] = len > 0.0 ? -dx / len : 0.0;
  }
  const double band = 60.0, z = 0.9998;
  auto vertex = [&](const double *p, double nx, double ny, float alpha) {
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
    glVertex3d(2.0 * (p[0] + band * nx) / W - 1.0, 2.0 * (p[1] + band * ny) / H - 1.0, z);
  };
  push_identity();
  GLboolean depth = glIsEnabled(GL_DEPTH_TEST), culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < n; i++) {
    const double *a = points[hull[i]], *b = points[hull[(i + 1) % n]];
    double nx = normals[i][0], ny = normals[i][1];
    vertex(a, 0, 0, 0.125f);
    vertex(b, 0, 0, 0.125f);
    vertex(b, nx, ny, 0.0f);
    vertex(a, 0, 0, 0.125f);
    vertex(b, nx, ny, 0.0f);
    vertex(a, nx, ny, 0.0f);
    /* The corner at b, between this band and the next. */
    const double *m = normals[(i + 1) % n];
    vertex(b, 0, 0, 0.125f);
    vertex(b, nx, ny, 0.0f);
    vertex(b, m[0], m[1], 0.0f);
  }
  glEnd();
  if (depth) glEnable(GL_DEPTH_TEST);
  if (culling) glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  pop_identity();
}

/* }====== */

/* {====== Axes and labels */

/* The tick walk shared by axes and labels: for axis i, the other axis j
   whose edge faces the viewer least, and that edge's vector. */
static int tick_edge(const GraphBox *box, const float v[3], int i, float edge[3]) {
  int best = -1;
  float best_dot = 0.0f;
  for (int s = 1; s <= 2; s++) {
    int j = (i + s) % 3;
    float e[3] = {box->ends[j][0] - box->origin[0], box->ends[j][1] - box->origin[1],
                  box->ends[j][2] - box->origin[2]};
    float u[3];
    vec3_normalize(u, e);
    float dot = vec3_dot(u, v);
    if (best < 0 || dot < best_dot) {
      best = j;
      best_dot = dot;
      edge[0] = e[0];
      edge[1] = e[1];
      edge[2] = e[2];
    }
  }
  return best;
}

static void axis_point(const GraphBox *box, int i, double t, float p[4]) {
  for (int c = 0; c < 4; c++) p[c] = box->origin[c];
  p[i] = (float)t;
}

static void begin_smooth_lines() {
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glLineWidth(1.5f);
  glColor3f(0.0f, 0.0f, 0.0f);
}

static void end_smooth_lines() {
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glEnable(GL_DEPTH_TEST);
}

void graph_draw_axes_3d(const GraphScene *scene, const GraphBox *box) {
  double side = std::min(scene->viewport[2], scene->viewport[3]);
  float v[3];
  graph_scene_view_direction(scene, v);
  begin_smooth_lines();
  glBegin(GL_LINES);
  for (int i = 0; i < 3; i++) {
    glVertex3fv(box->origin);
    glVertex3fv(box->ends[i]);
    if (!(side > 0.0)) continue;
    float edge[3];
    tick_edge(box, v, i, edge);
    double f = 8.0 / side;
    const GraphTicks &ticks = box->ticks[i];
    for (int k = 1; k < ticks.count; k++) {
      float p[4];
      axis_point(box, i, ticks.first + k * ticks.step, p);
      glVertex3fv(p);
      glVertex3d(p[0] + f * edge[0], p[1] + f * edge[1], p[2] + f * edge[2]);
    }
  }
  glEnd();
  end_smooth_lines();
}

/* The direction from pixel a to pixel q scaled so that its larger
   component is 1 (0, 0 when there is none). */
static void outward(double ax, double ay, double qx, double qy, double *dx, double *dy) {
  *dx = qx - ax;
  *dy = qy - ay;
  double m = std::max(fabs(*dx), fabs(*dy));
  if (m > 0.0 && std::isfinite(m)) {
    *dx /= m;
    *dy /= m;
  } else {
    *dx = *dy = 0.0;
  }
}

static GraphLabel3D label_at(const char *text, int large, double w, double h, double cx, double cy) {
  GraphLabel3D l;
  snprintf(l.text, sizeof l.text, "%s", text);
  l.large = large;
  l.w = w;
  l.h = h;
  l.x = cx - w / 2.0;
  l.y = cy + h / 2.0;
  return l;
}

/* Whether two labels' boxes (top-left x, y with y up) share any pixel. */
static bool labels_overlap(const GraphLabel3D &a, const GraphLabel3D &b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y - a.h < b.y && b.y - b.h < a.y;
}

bool graph_labels_overlap(const GraphLabel3D *a, const GraphLabel3D *b) { return labels_overlap(*a, *b); }

std::vector<GraphLabel3D> graph_labels_3d_layout(const GraphBox *box, const GraphScene *scene) {
  std::vector<GraphLabel3D> labels;
  double H = scene->viewport[3];
  if (!(H > 0.0 && scene->viewport[2] > 0.0)) return labels;
  float v[3];
  graph_scene_view_direction(scene, v);
  double f = 8.0 / H;
  /* Tick labels: centred on the tick's outer end pushed 0.6 of their size
     further out. */
  double widest[3] = {0.0, 0.0, 0.0}, tallest[3] = {0.0, 0.0, 0.0};
  if (scene->small_font) {
    for (int i = 0; i < 3; i++) {
      float edge[3] = {0.0f, 0.0f, 0.0f};
      tick_edge(box, v, i, edge);
      const GraphTicks &ticks = box->ticks[i];
      for (int k = 1; k < ticks.count; k++) {
        double t = ticks.first + k * ticks.step;
        float p[4], q[4];
        axis_point(box, i, t, p);
        for (int c = 0; c < 3; c++) q[c] = (float)(p[c] - f * edge[c]);
        q[3] = 1.0f;
        double ax, ay, qx, qy, dx, dy, w, h;
        to_window(scene, p, &ax, &ay);
        to_window(scene, q, &qx, &qy);
        outward(ax, ay, qx, qy, &dx, &dy);
        char text[64];
        graph_tick_label(text, sizeof text, t, ticks.step);
        graph_font_text_size(scene->small_font, text, &w, &h);
        widest[i] = std::max(widest[i], w);
        tallest[i] = std::max(tallest[i], h);
        labels.push_back(label_at(text, 0, w, h, qx + 0.6 * w * dx, qy + 0.6 * h * dy));
      }
    }
  }
  /* Axis names: at the middle of the axis, beyond the widest tick label
     (which spans up to 1.1 of its size from the tick's end), then further
     out while they would still touch a label. */
  if (scene->large_font) {
    for (int i = 0; i < 3; i++) {
      double lo, hi;
      if (!graph_scene_axis_range(scene, i, &lo, &hi)) continue;
      float edge[3] = {0.0f, 0.0f, 0.0f};
      tick_edge(box, v, i, edge);
      float p[4], q[4];
      for (int c = 0; c < 4; c++) p[c] = (box->origin[c] + box->ends[i][c]) / 2.0f;
      for (int c = 0; c < 3; c++) q[c] = (float)(p[c] - f * edge[c]);
      q[3] = 1.0f;
      double ax, ay, qx, qy, dx, dy, w, h;
      to_window(scene, p, &ax, &ay);
      to_window(scene, q, &qx, &qy);
      outward(ax, ay, qx, qy, &dx, &dy);
      const char *name = graph_axis_name(scene, i);
      graph_font_text_size(scene->large_font, name, &w, &h);
      const double gap = 4.0;
      double cx = qx + dx * (1.1 * widest[i] + gap + 0.5 * w), cy = qy + dy * (1.1 * tallest[i] + gap + 0.5 * h);
      GraphLabel3D name_label = label_at(name, 1, w, h, cx, cy);
      for (int step = 0; step < 64; step++) {
        bool clear = true;
        for (size_t k = 0; k < labels.size() && clear; k++) clear = !labels_overlap(name_label, labels[k]);
        if (clear || (dx == 0.0 && dy == 0.0)) break;
        name_label.x += 4.0 * dx;
        name_label.y += 4.0 * dy;
      }
      labels.push_back(name_label);
    }
  }
  return labels;
}

void graph_draw_labels_3d(const GraphBox *box, const GraphScene *scene) {
  std::vector<GraphLabel3D> labels = graph_labels_3d_layout(box, scene);
  if (labels.empty()) return;
  begin_smooth_lines();
  for (int large = 0; large <= 1; large++) {
    GraphFont *font = large ? scene->large_font : scene->small_font;
    if (!graph_font_begin(font)) continue;
    glColor3f(0.0f, 0.0f, 0.0f);
    for (const GraphLabel3D &l : labels)
      if (l.large == large) graph_font_draw(font, l.text, l.x, l.y, 0.0);
    graph_font_end(font);
  }
  end_smooth_lines();
}

/* }====== */

/* {====== The frame */

/* WARNING: user clip planes act on a shader's vertices only through
   gl_ClipVertex; a vertex shader that leaves it unwritten has undefined
   clipping, and Mesa then discards every vertex. Such graphs are drawn
   unclipped rather than not at all. */
static bool graphs_clippable(const GraphScene *scene) {
  for (int i = 0; i < scene->ngraphs; i++) {
    const Graph *g = scene->graphs[i];
    if (g && g->program && !(g->vert_main.text && strstr(g->vert_main.text, "gl_ClipVertex"))) return false;
  }
  return true;
}

void graph_draw_3d(GraphScene *scene) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  for (int i = 0; i < 4; i++) scene->viewport[i] = (float)vp[i];
  if (scene->camera_dirty) graph_scene_update_camera(scene);
  float lo[3], hi[3];
  bool drawable = true;
  for (int a = 0; a < 3; a++) {
    double l, h;
    if (!graph_scene_axis_range(scene, a, &l, &h)) drawable = false;
    lo[a] = (float)l;
    hi[a] = (float)h;
  }
  GraphBox box = graph_box_setup(scene, lo, hi, 32.0);

  double hx, hy;
  graph_scene_frustum(scene, scene->viewport[2], scene->viewport[3], &hx, &hy);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(-hx, hx, -hy, hy, scene->near_plane, scene->far_plane);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(scene->modelview);

  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);

  graph_draw_box_walls(&box, lo, hi);
  graph_draw_background(scene);
  graph_draw_box_shadow(scene, lo, hi);
  graph_draw_axes_3d(scene, &box);
  graph_draw_labels_3d(&box, scene);

  bool clip = graphs_clippable(scene);
  const GLdouble planes[6][4] = {
      {1, 0, 0, -lo[0]}, {-1, 0, 0, hi[0]}, {0, 1, 0, -lo[1]},
      {0, -1, 0, hi[1]}, {0, 0, 1, -lo[2]}, {0, 0, -1, hi[2]},
  };
  for (int i = 0; i < 6; i++) {
    glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
    if (clip) glEnable(GL_CLIP_PLANE0 + i);
  }
  glDisable(GL_CULL_FACE);
  if (drawable) {
    GraphSceneView view = graph_scene_view(scene);
    graph_draw_graphs(&view);
  }
  glEnable(GL_CULL_FACE);
  for (int i = 0; i < 6; i++) glDisable(GL_CLIP_PLANE0 + i);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

/* }====== */
