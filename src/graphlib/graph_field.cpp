/* Per-pixel graphs: the GLSL that draws implicit curves, inequality regions and domain colouring, their uniforms and the colour wheel legend. */
#include "graphlib/graph_field.h"

#include <GL/glew.h>

#include <cmath>
#include <initializer_list>

bool graph_is_field(const Graph *g) { return g && g->draw != GRAPH_DRAW_MESH; }

bool graph_field_shown(const GraphSceneView *scene, const Graph *g) {
  if (!scene || scene->mode != 0 || !scene->axes || scene->naxes < 2 || !graph_is_field(g)) return false;
  int h = scene->axes[0], v = scene->axes[1];
  return (h == GRAPH_X && v == GRAPH_Y) || (h == GRAPH_Y && v == GRAPH_X);
}

/* {====== Shader text */

void graph_field_print_vertex(CalcStream *decls, CalcStream *body) {
  calc_print(decls, "#version 120\n");
  calc_print(decls, "uniform vec4 scale;\n");
  calc_print(decls, "uniform vec4 offset;\n");
  calc_print(decls, "uniform vec4 fieldaxes;\n");
  calc_print(decls, "varying vec4 params;\n");
  calc_print(body, "void main(void)\n{\n");
  calc_print(body, "\tparams = gl_Vertex * scale + offset;\n");
  calc_print(body, "\tvec4 pin = vec4(params.xy,0.0,1.0);\n");
  calc_print(body, "\tif (fieldaxes.x > 0.5) pin.xy = params.yx;\n");
  calc_print(body, "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n");
  calc_print(body, "}\n");
}

/* The line f = 0 at the pixel. The distance to the zero comes from the
   value and its gradient; the gradient is taken an eighth of a pixel away
   rather than across the pixel quad, which may straddle a pole. A pole
   also changes the sign (1/(x-y) on x = y), so the line is drawn only
   where a zero is confirmed: a point beyond the predicted zero, or the
   neighbouring pixel towards it, has the other sign and about the value
   the gradient predicts there (across a pole or a step it has not). */
static const char field_line[] =
    "bool graph_crossing(vec2 c, float f, vec2 g, vec2 step, vec2 dx, vec2 dy)\n"
    "{\n"
    "\tfloat q = graph_field(c + step.x * dx + step.y * dy);\n"
    "\tfloat predicted = f + dot(g, step);\n"
    "\treturn (q < 0.0) != (f < 0.0) && abs(q - predicted) <= 0.5 * length(g) * length(step);\n"
    "}\n"
    "\n"
    /* Coverage: 1 within 0.4 pixels of the zero, falling to 0 at 1.4 (a
       line about 1.8 pixels wide, anti-aliased). */
    "float graph_line(vec2 c, float f, vec2 dx, vec2 dy)\n"
    "{\n"
    "\tif (f == 0.0) return 1.0;\n"
    "\tif (!(abs(f) < 1.0e30)) return 0.0;\n"
    "\tvec2 g = vec2(graph_field(c + 0.125 * dx) - f, graph_field(c + 0.125 * dy) - f) * 8.0;\n"
    "\tfloat len = length(g);\n"
    "\tif (!(len > 0.0 && len < 1.0e30)) return 0.0;\n"
    "\tfloat d = abs(f) / len;\n"
    "\tfloat cover = clamp(1.4 - d, 0.0, 1.0);\n"
    "\tif (cover <= 0.0) return 0.0;\n"
    "\tvec2 towards = -sign(f) * g / len;\n"
    "\tif (graph_crossing(c, f, g, towards * max(2.0 * d, 1.0), dx, dy)) return cover;\n"
    "\tif (graph_crossing(c, f, g, vec2(-sign(f * g.x), 0.0), dx, dy)) return cover;\n"
    "\tif (graph_crossing(c, f, g, vec2(0.0, -sign(f * g.y)), dx, dy)) return cover;\n"
    "\treturn 0.0;\n"
    "}\n"
    "\n"
    /* Most pixels lie far from the curve by the pixel quad's own
       differences; only the others pay for the closer look. A value that
       is not finite in the quad passes on to graph_line, which decides. */
    "float graph_curve(vec2 c, float f)\n"
    "{\n"
    "\tvec2 dx = dFdx(c);\n"
    "\tvec2 dy = dFdy(c);\n"
    "\tfloat quad = abs(f) / length(vec2(dFdx(f), dFdy(f)));\n"
    "\tif (quad > 3.0) return 0.0;\n"
    "\treturn graph_line(c, f, dx, dy);\n"
    "}\n"
    "\n";

static const char field_implicit[] =
    "vec4 graph_implicit(vec4 colour)\n"
    "{\n"
    "\tvec2 c = params.xy;\n"
    "\tfloat cover = graph_curve(c, graph_field(c));\n"
    "\tif (cover <= 0.0) discard;\n"
    "\treturn vec4(colour.rgb, colour.a * cover);\n"
    "}\n";

/* The fill at reduced opacity; the boundary as the implicit curve, dashed
   along its direction when the relation is strict. */
static const char field_region[] =
    "vec4 graph_region(vec4 colour, int relation)\n"
    "{\n"
    "\tvec2 c = params.xy;\n"
    "\tfloat f = graph_field(c);\n"
    "\tvec2 along = vec2(dFdy(f), -dFdx(f));\n"
    "\tfloat cover = graph_curve(c, f);\n"
    "\tbool inside = relation == 0 ? f < 0.0 : relation == 1 ? f <= 0.0 : relation == 2 ? f > 0.0 : f >= 0.0;\n"
    "\tif (relation == 0 || relation == 2) {\n"
    "\t\tfloat s = abs(along.x) > abs(along.y) ? gl_FragCoord.x : gl_FragCoord.y;\n"
    "\t\tif (fract(s / 10.0) > 0.6) cover = 0.0;\n"
    "\t}\n"
    "\tfloat alpha = max(inside ? 0.3 : 0.0, cover);\n"
    "\tif (alpha <= 0.0) discard;\n"
    "\treturn vec4(colour.rgb, colour.a * alpha);\n"
    "}\n";

/* NOTE: |w| is taken through the larger part, so that a w near the float
   range does not overflow to a false pole. */
static const char field_domain[] =
    "vec3 graph_wheel(float turn)\n"
    "{\n"
    "\treturn clamp(abs(fract(turn + vec3(0.0,2.0/3.0,1.0/3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);\n"
    "}\n"
    "\n"
    "vec4 graph_domain(vec2 w, float alpha)\n"
    "{\n"
    "\tfloat big = max(abs(w.x), abs(w.y));\n"
    "\tif (!(big < 1.0e38)) return vec4(0.5, 0.5, 0.5, alpha);\n"
    "\tif (big == 0.0) return vec4(0.0, 0.0, 0.0, alpha);\n"
    "\tfloat level = log2(big) + log2(length(w / big));\n"
    "\tvec3 colour = graph_wheel(atan(w.y, w.x) * 0.15915494) * (0.72 + 0.28 * fract(level));\n"
    "\tcolour *= 1.0 - 0.8 * smoothstep(3.0, 12.0, -level);\n"
    "\tcolour = mix(colour, vec3(1.0), 0.8 * smoothstep(3.0, 12.0, level));\n"
    "\treturn vec4(colour, alpha);\n"
    "}\n";

void graph_field_print_helpers(CalcStream *body, const Graph *g) {
  if (g->draw == GRAPH_DRAW_DOMAIN) {
    calc_print(body, "%s", field_domain);
    return;
  }
  calc_print(body, "%s", field_line);
  calc_print(body, "%s", g->draw == GRAPH_DRAW_REGION ? field_region : field_implicit);
}

void graph_field_print_finish(CalcStream *body, const Graph *g) {
  if (g->draw == GRAPH_DRAW_DOMAIN)
    calc_print(body, "\tgl_FragColor = graph_domain(graph_field(params.xy), gl_FragColor.a);\n");
  else if (g->draw == GRAPH_DRAW_REGION)
    calc_print(body, "\tgl_FragColor = graph_region(gl_FragColor, %d);\n",
               g->relation >= 0 && g->relation < GRAPH_RELATION_COUNT ? g->relation : 0);
  else
    calc_print(body, "\tgl_FragColor = graph_implicit(gl_FragColor);\n");
}

/* }====== */

void graph_field_set_uniforms(const GraphSceneView *scene, const Graph *g) {
  float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 2; i++) {
    const GraphParam *p = graph_scene_param(scene, i == 0 ? GRAPH_X : GRAPH_Y);
    double w = p->maximum - p->minimum;
    offset[i] = (float)(p->minimum - 0.25 * w);
    scale[i] = (float)(1.5 * w);
  }
  float axes[4] = {scene && scene->axes && scene->axes[0] == GRAPH_Y ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
  GLint location = glGetUniformLocation(g->program, "offset");
  if (location != -1) glUniform4fv(location, 1, offset);
  location = glGetUniformLocation(g->program, "scale");
  if (location != -1) glUniform4fv(location, 1, scale);
  location = glGetUniformLocation(g->program, "fieldaxes");
  if (location != -1) glUniform4fv(location, 1, axes);
}

/* {====== Legend */

void graph_domain_wheel(double turn, float rgb[3]) {
  const double shift[3] = {0.0, 2.0 / 3.0, 1.0 / 3.0};
  for (int i = 0; i < 3; i++) {
    double t = turn + shift[i];
    t -= std::floor(t);
    double v = std::fabs(t * 6.0 - 3.0) - 1.0;
    rgb[i] = (float)(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
  }
}

void graph_field_draw_legend(double width, double height) {
  const double outer = 22.0, inner = 11.0, margin = 8.0;
  if (width < 2.0 * (outer + margin) || height < 2.0 * (outer + margin)) return; /* no room */
  const double cx = width - margin - outer, cy = height - margin - outer;
  const int segments = 72;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  /* A white middle, so the ring reads against any colouring. */
  glColor3f(1.0f, 1.0f, 1.0f);
  glBegin(GL_TRIANGLE_FAN);
  glVertex2d(cx, cy);
  for (int k = 0; k <= segments; k++) {
    double a = 2.0 * M_PI * k / segments;
    glVertex2d(cx + inner * std::cos(a), cy + inner * std::sin(a));
  }
  glEnd();
  glBegin(GL_QUAD_STRIP);
  for (int k = 0; k <= segments; k++) {
    double turn = (double)k / segments, a = 2.0 * M_PI * turn;
    float rgb[3];
    graph_domain_wheel(turn, rgb);
    glColor3f(rgb[0], rgb[1], rgb[2]);
    glVertex2d(cx + outer * std::cos(a), cy + outer * std::sin(a));
    glVertex2d(cx + inner * std::cos(a), cy + inner * std::sin(a));
  }
  glEnd();
  glColor3f(0.0f, 0.0f, 0.0f);
  glLineWidth(1.0f);
  for (double r : {outer, inner}) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < segments; k++) {
      double a = 2.0 * M_PI * k / segments;
      glVertex2d(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    glEnd();
  }
  /* A tick at arg 0, on the right. */
  glBegin(GL_LINES);
  glVertex2d(cx + outer, cy);
  glVertex2d(cx + outer + 5.0, cy);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

/* }====== */
