/* The shader program builder: GLSL text from a graph's function map, compiling and linking, the program's uniforms. */
#include "graphlib/graph_program.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/macros.h"
#include "engine/translate.h"
#include "engine/variable.h"
#include "engine/grow.h"
#include "graphlib/graph_field.h"
#include "graphlib/program_cache.h"
#include "graphlib/texture.h"

static const char letters[] = "xyzw";
static const int colour_targets[4] = {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A};

const GraphParam *graph_scene_param(const GraphSceneView *scene, int id) {
  static const GraphParam none = {};
  if (!scene || !scene->params || id < 0 || id >= GRAPH_COMPONENT_COUNT) return &none;
  return &scene->params[id];
}

/* {====== Sampler lists */

int graph_merge_samplers(Graph *g, const GraphSampler *samplers, int count) {
  for (int i = 0; i < count; i++) {
    bool listed = false;
    for (int k = 0; k < g->nsamplers && !listed; k++) listed = g->samplers[k].sampler.id == samplers[i].sampler.id;
    if (listed) continue;
    if (!calc_grow(g->samplers, g->sampler_capacity, g->nsamplers + 1)) return 0;
    g->samplers[g->nsamplers++] = samplers[i];
  }
  return 1;
}

static int sampler_insert_front(Graph *g, const GraphSampler &entry) {
  if (!calc_grow(g->samplers, g->sampler_capacity, g->nsamplers + 1)) return 0;
  memmove(g->samplers + 1, g->samplers, sizeof(GraphSampler) * (size_t)g->nsamplers);
  g->samplers[0] = entry;
  g->nsamplers++;
  return 1;
}

static GraphSampler wireframe_sampler() {
  GraphSampler s;
  memset(&s, 0, sizeof s);
  snprintf(s.sampler.sampler, sizeof s.sampler.sampler, "wireframetex");
  snprintf(s.sampler.scale, sizeof s.sampler.scale, "wireframescale");
  s.sampler.id = graph_wireframe_table();
  s.texture = (int)graph_lut_texture(s.sampler.id);
  s.mip = 2;
  return s;
}

/* }====== */

/* {====== Variables read from uniforms */

/* Declares each of the function's variables that this shader has not
   declared yet (declared: the shader's list so far), and adds it to the
   graph's list, which graph_set_uniforms sets. 0 when out of memory. */
static int declare_variables(Graph *g, const GraphFunction *f, std::vector<CalcName> *declared, CalcStream *decls) {
  for (int i = 0; i < f->nvariables; i++) {
    const CalcUniformVariable &v = f->variables[i];
    if (std::find(declared->begin(), declared->end(), v.symbol) != declared->end()) continue;
    declared->push_back(v.symbol);
    calc_print(decls, "uniform %s %s;\n", v.type == CALC_COMPLEX_SCALAR ? "vec2" : "float", v.uniform);
    bool listed = false;
    for (int k = 0; k < g->nvariables && !listed; k++) listed = g->variables[k].symbol == v.symbol;
    if (listed) continue;
    if (!calc_grow(g->variables, g->variable_capacity, g->nvariables + 1)) return 0;
    g->variables[g->nvariables++] = v;
  }
  return 1;
}

/* The value of a variable as the uniform's floats (real, or real and
   imaginary), computed as the console computes it; zeros when it no
   longer has the type the program was built for (a rebuild follows). */
static void variable_value(CalcEngine *engine, const CalcUniformVariable &v, float value[2]) {
  value[0] = value[1] = 0.0f;
  CalcSymbol *symbol = engine ? calc_symbol_find(calc_engine_symbols(engine), v.symbol) : nullptr;
  if (!symbol || symbol->param_count) return;
  CalcType type;
  CalcElem e;
  /* Uniform variables are scalars: a larger value does not fit and reads as zeros. */
  if (calc_variable_get(engine, symbol, &type, &e, 1, calc_null_stream()) != 0 || type != v.type) return;
  /* NOTE: uniforms are GLSL floats: the double rounds here, once. */
  value[0] = (float)e.re;
  value[1] = (float)e.im;
}

static void set_variable_uniforms(const Graph *g) {
  for (int i = 0; i < g->nvariables; i++) {
    const CalcUniformVariable &v = g->variables[i];
    GLint location = glGetUniformLocation(g->program, v.uniform);
    if (location == -1) continue;
    float value[2];
    variable_value(g->engine, v, value);
    if (v.type == CALC_COMPLEX_SCALAR)
      glUniform2f(location, value[0], value[1]);
    else
      glUniform1f(location, value[0]);
  }
}

/* }====== */

/* {====== Shader text */

/* The shader strings being assembled. */
struct SourceList {
  const char **items;
  int count;
};

static void sources_start(SourceList *list) {
  list->items[1] = nullptr; /* the macro library's part, once the functions are known */
  list->count = 2;
}

/* Appends text as the next string, echoed to the debugger output, if there is room. */
static void sources_add(SourceList *list, const char *text) {
  if (list->count >= GRAPH_MAX_SOURCES) return;
  list->items[list->count++] = text;
  calc_debug_output(text);
}

/* Mask of a function against target component ids: for each target j, in
   order, letter j once per element of the function's result that delivers
   target j; elements[] gets those elements' indices. Returns the mask length. */
static int function_mask(const GraphFunction *f, const int *targets, int ntargets, bool *covered, char *mask,
                         int *elements) {
  int n = 0;
  for (int j = 0; j < ntargets; j++)
    for (int k = 0; k < f->ncomponents; k++)
      if (f->components[k] == targets[j] && n < 4) {
        mask[n] = letters[j];
        elements[n++] = k;
        covered[j] = true;
      }
  mask[n] = 0;
  return n;
}

/* The right-hand side for a mask: the call itself when its elements arrive in
   order; else the elements picked from the result (with a non-default axis
   assignment element k still goes to the axis showing component k). args
   null: the kind arguments, params.x (and params.y). */
static void print_call(CalcStream *out, const Graph *g, const GraphFunction *f, const int *elements, int n,
                       const char *args = nullptr) {
  if (!args) args = g->nargs == 1 ? "params.x" : "params.x,params.y";
  const std::string glsl_name = calc_glsl_function_name(f->symbol->name);
  const char *name = glsl_name.c_str();
  bool in_order = n == f->ncomponents;
  for (int i = 0; i < n && in_order; i++) in_order = elements[i] == i;
  if (in_order) {
    calc_print(out, "%s(%s);\n", name, args);
  } else if (f->ncomponents == 1) {
    calc_print(out, "vec%d(%s(%s));\n", n, name, args); /* one scalar on several axes */
  } else if (n == 1) {
    calc_print(out, "%s(%s)[%d];\n", name, args, elements[0]);
  } else if (f->ncomponents <= 4) {
    char swizzle[5];
    for (int i = 0; i < n; i++) swizzle[i] = letters[elements[i]];
    swizzle[n] = 0;
    calc_print(out, "%s(%s).%s;\n", name, args, swizzle);
  } else {
    calc_print(out, "%s(%s);\n", name, args); /* no swizzle on a long row: GL will say why */
  }
}

static void print_sampler_declarations(CalcStream *out, const Graph *g) {
  for (int i = 0; i < g->nsamplers; i++) {
    calc_print(out, "uniform sampler2D %s;\n", g->samplers[i].sampler.sampler);
    calc_print(out, "uniform vec4 %s;\n", g->samplers[i].sampler.scale);
  }
}

/* String 0 := the declarations; string 1 := the part of the macro library
   the functions (strings 2 on) use, or, with no function, nothing; then the
   main text. */
static int sources_finish(SourceList *list, CalcStream *decls, CalcStream *macros, CalcStream *body) {
  list->items[0] = decls->text;
  calc_debug_output(decls->text);
  calc_stream_reset(macros);
  if (list->count > 2) {
    /* Out of memory fails the build as a stream that could not grow does. */
    if (calc_macros_select(list->items + 2, list->count - 2, macros, calc_null_stream()) != 0 || !macros->text)
      return 0;
    list->items[1] = macros->text;
  } else {
    list->count = 1;
  }
  sources_add(list, body->text);
  return list->count;
}

/* {====== Functions of the graph */

/* The first function delivering component, with the element that does; null when none. */
static const GraphFunction *function_for(const Graph *g, int component, int *element) {
  for (int k = 0; k < g->nfunctions; k++)
    for (int e = 0; e < g->functions[k].ncomponents; e++)
      if (g->functions[k].components[e] == component) {
        *element = e;
        return &g->functions[k];
      }
  return nullptr;
}

/* Adds a function's text, samplers and variables to the shader being built; 0 when out of memory. */
static int use_function(Graph *g, const GraphFunction *f, SourceList *list, std::vector<CalcName> *declared,
                        CalcStream *decls) {
  sources_add(list, f->code.text);
  return graph_merge_samplers(g, f->samplers, f->nsamplers) && declare_variables(g, f, declared, decls);
}

/* }====== */

/* {====== Breaks at poles and steps */

/* A curve or surface is not drawn across a pole, a step or a sample that is
   not finite. The fragment shader decides, for the piece (segment, or
   triangle of a cell) that the fragment belongs to, from the functions
   themselves: every fragment of a piece comes to the same verdict, which a
   vertex shared by several pieces could not give. The piece is found from
   params; gridsize holds the intervals of the arguments, jumpscale the
   pixels per unit of the x, y and z values (w: how far beyond the ends a
   value between them must run to be a pole). */
static const char gap_common[] =
    "vec3 graph_value(vec2 a);\n"
    "uniform vec4 scale;\n"
    "uniform vec4 offset;\n"
    "uniform vec4 gridsize;\n"
    "uniform vec4 jumpscale;\n"
    "\n"
    "bool graph_bad(vec3 v)\n"
    "{\n"
    "\treturn !(abs(v.x) + abs(v.y) + abs(v.z) < 1.0e30);\n"
    "}\n"
    "\n"
    "float graph_pixels(vec3 d)\n"
    "{\n"
    "\treturn length(d * jumpscale.xyz);\n"
    "}\n"
    "\n"
    /* Halves the piece a..b levels times, each time keeping the half that
       holds more of the jump. A continuous piece's jump shrinks with its
       length; a step's stays whole, a pole's grows beyond the ends. Most
       pieces join at the first halving: a smooth piece's middle lies near
       the chord's (a step's lies at an end, half the jump away; a pole's
       beyond the ends), which spares the driver the other halvings.
       0: joins; 1: a pole or a value that is not finite; 2: the jump
       stays whole. */
    "int graph_split(vec2 a, vec2 b, vec3 pa, vec3 pb, int levels)\n"
    "{\n"
    "\tfloat whole = graph_pixels(pb - pa);\n"
    "\tif (whole < 3.0) return 0;\n"
    "\tvec3 k = jumpscale.xyz;\n"
    "\tvec3 lo = min(pa, pb) * k;\n"
    "\tvec3 hi = max(pa, pb) * k;\n"
    "\tvec3 qa = pa;\n"
    "\tvec3 qb = pb;\n"
    "\tfor (int i = 0; i < 16; i++) {\n"
    "\t\tif (i >= levels) break;\n"
    "\t\tvec2 m = 0.5 * (a + b);\n"
    "\t\tvec3 q = graph_value(m);\n"
    "\t\tif (graph_bad(q)) return 1;\n"
    "\t\tif (i == 0 && graph_pixels(q - 0.5 * (pa + pb)) < 0.25 * whole) return 0;\n"
    "\t\tvec3 beyond = max(lo - q * k, q * k - hi);\n"
    "\t\tif (max(beyond.x, max(beyond.y, beyond.z)) > jumpscale.w) return 1;\n"
    "\t\tif (graph_pixels(q - qa) >= graph_pixels(qb - q)) {\n"
    "\t\t\tb = m;\n"
    "\t\t\tqb = q;\n"
    "\t\t} else {\n"
    "\t\t\ta = m;\n"
    "\t\t\tqa = q;\n"
    "\t\t}\n"
    "\t}\n"
    "\treturn graph_pixels(qb - qa) >= 0.5 * whole ? 2 : 0;\n"
    "}\n"
    "\n";

/* A segment whose jump stays whole is a step only when it is far longer
   than the segments beside it: a wildly wiggling but continuous curve
   (sin(1/x) near 0) has neighbours as long as itself. */
static const char gap_curve[] =
    "bool graph_gap(void)\n"
    "{\n"
    "\tfloat n = gridsize.x;\n"
    "\tfloat g = (params.x - offset.x) / scale.x * n;\n"
    "\tif (!(abs(g) < 1.0e7)) return false;\n"
    "\tfloat i = clamp(floor(g), 0.0, n - 1.0);\n"
    "\tvec2 a = vec2(offset.x + scale.x * (i / n), 0.0);\n"
    "\tvec2 b = vec2(offset.x + scale.x * ((i + 1.0) / n), 0.0);\n"
    "\tvec3 pa = graph_value(a);\n"
    "\tvec3 pb = graph_value(b);\n"
    "\tif (graph_bad(pa) || graph_bad(pb)) return true;\n"
    "\tint verdict = graph_split(a, b, pa, pb, 12);\n"
    "\tif (verdict != 2) return verdict == 1;\n"
    "\tfloat beside = 0.0;\n"
    "\tif (i > 0.0) {\n"
    "\t\tvec3 p = graph_value(a - (b - a));\n"
    "\t\tif (!graph_bad(p)) beside = graph_pixels(pa - p);\n"
    "\t}\n"
    "\tif (i < n - 1.0) {\n"
    "\t\tvec3 p = graph_value(b + (b - a));\n"
    "\t\tif (!graph_bad(p)) beside = max(beside, graph_pixels(p - pb));\n"
    "\t}\n"
    "\treturn graph_pixels(pb - pa) > 4.0 * beside;\n"
    "}\n";

/* The triangle of the cell that holds the fragment, split as the index
   buffer splits it (the diagonal from corner (1,0) to (0,1)). */
static const char gap_surface[] =
    "bool graph_gap(void)\n"
    "{\n"
    "\tvec2 n = gridsize.xy;\n"
    "\tvec2 g = (params.xy - offset.xy) / scale.xy * n;\n"
    "\tif (!(abs(g.x) + abs(g.y) < 1.0e7)) return false;\n"
    "\tvec2 i = clamp(floor(g), vec2(0.0), n - 1.0);\n"
    "\tvec2 f = g - i;\n"
    "\tvec2 c0 = i;\n"
    "\tif (f.x + f.y > 1.0) c0 = i + 1.0;\n"
    "\tvec2 a0 = offset.xy + scale.xy * (c0 / n);\n"
    "\tvec2 a1 = offset.xy + scale.xy * ((i + vec2(1.0, 0.0)) / n);\n"
    "\tvec2 a2 = offset.xy + scale.xy * ((i + vec2(0.0, 1.0)) / n);\n"
    "\tvec3 p0 = graph_value(a0);\n"
    "\tvec3 p1 = graph_value(a1);\n"
    "\tvec3 p2 = graph_value(a2);\n"
    "\tif (graph_bad(p0) || graph_bad(p1) || graph_bad(p2)) return true;\n"
    "\treturn graph_split(a0, a1, p0, p1, 6) != 0 || graph_split(a1, a2, p1, p2, 6) != 0 ||\n"
    "\t       graph_split(a2, a0, p2, p0, 6) != 0;\n"
    "}\n";

static const int value_targets[3] = {GRAPH_X, GRAPH_Y, GRAPH_Z};

/* Adds to the fragment shader the functions that give the graph's x, y and
   z values (a polar curve's: its radius) and writes graph_value, the point
   of the values at argument a, and graph_gap. False when the graph has no arguments, or no function for
   a value that could jump, or when out of memory (*ok := false). */
static bool print_gap_test(CalcStream *out, Graph *g, SourceList *list, std::vector<CalcName> *declared,
                           CalcStream *decls, bool *ok) {
  if (g->nargs != 1 && g->nargs != 2) return false;
  /* A polar curve's points are (r cos angle, r sin angle). */
  int element = 0, unused;
  const GraphFunction *radius =
      g->nargs == 1 && g->args[0] == GRAPH_ANGLE ? function_for(g, GRAPH_RADIUS, &element) : nullptr;
  if (radius && (function_for(g, GRAPH_X, &unused) || function_for(g, GRAPH_Y, &unused))) radius = nullptr;
  /* Functions that are continuous everywhere cannot jump: their shader
     stays as small as the curve itself. */
  bool jumps = radius && !calc_macros_continuous(radius->code.text);
  for (int k = 0; k < g->nfunctions && !jumps && !radius; k++) {
    bool covered[3] = {false, false, false};
    char mask[5];
    int elements[4];
    const GraphFunction *f = &g->functions[k];
    jumps = function_mask(f, value_targets, 3, covered, mask, elements) > 0 && !calc_macros_continuous(f->code.text);
  }
  if (!jumps) return false;
  calc_print(out, "%s", gap_common);
  calc_print(out, "vec3 graph_value(vec2 a)\n{\n\tvec3 v = vec3(0.0);\n");
  if (radius) {
    if (!use_function(g, radius, list, declared, decls)) {
      *ok = false;
      return false;
    }
    calc_print(out, "\tfloat radius = ");
    print_call(out, g, radius, &element, 1, "a.x");
    calc_print(out, "\tv.xy = radius * vec2(cos(a.x), sin(a.x));\n");
  }
  bool covered[3] = {false, false, false};
  for (int k = 0; k < g->nfunctions && !radius; k++) {
    const GraphFunction *f = &g->functions[k];
    char mask[5];
    int elements[4];
    int n = function_mask(f, value_targets, 3, covered, mask, elements);
    if (!n) continue;
    sources_add(list, f->code.text);
    if (!graph_merge_samplers(g, f->samplers, f->nsamplers) || !declare_variables(g, f, declared, decls)) {
      *ok = false;
      return false;
    }
    calc_print(out, "\tv.%s = ", mask);
    print_call(out, g, f, elements, n, g->nargs == 1 ? "a.x" : "a.x,a.y");
  }
  calc_print(out, "\treturn v;\n}\n\n%s", g->nargs == 1 ? gap_curve : gap_surface);
  return true;
}

/* }====== */

/* {====== Per-pixel graphs and polar curves */

/* Writes graph_field(vec2 p), the value at the point p = (x, y), and the
   helpers of the graph's kind. *has_value := whether a function gives the
   value (without one nothing is drawn). 0 when out of memory. */
static int print_field_value(CalcStream *out, Graph *g, SourceList *list, std::vector<CalcName> *declared,
                             CalcStream *decls, bool *has_value) {
  int element = 0;
  const GraphFunction *f = function_for(g, GRAPH_Z, &element);
  *has_value = f != nullptr;
  if (f && !use_function(g, f, list, declared, decls)) return 0;
  if (g->draw == GRAPH_DRAW_DOMAIN) {
    /* The function's result is complex, or real for a real w: the overload picks. */
    if (f)
      calc_print(out, "vec2 graph_complex(complex_t w)\n{\n\treturn vec2(w.re,w.im);\n}\n\n");
    calc_print(out, "vec2 graph_complex(float w)\n{\n\treturn vec2(w,0.0);\n}\n\n");
    calc_print(out, "vec2 graph_field(vec2 p)\n{\n\treturn graph_complex(");
    if (f)
      calc_print(out, "%s(complex_t(p.x,p.y)));\n}\n\n", calc_glsl_function_name(f->symbol->name).c_str());
    else
      calc_print(out, "1.0);\n}\n\n");
  } else {
    calc_print(out, "float graph_field(vec2 p)\n{\n\treturn ");
    if (f)
      print_call(out, g, f, &element, 1, "p.x,p.y");
    else
      calc_print(out, "1.0;\n");
    calc_print(out, "}\n\n");
  }
  graph_field_print_helpers(out, g);
  calc_print(out, "\n");
  return 1;
}

/* A polar curve's axes: its argument is the angle, and neither the angle
   nor the radius is shown on an axis (then it is drawn as any curve). */
static bool polar_curve(const Graph *g, const int *axes, int naxes) {
  if (g->nargs != 1 || g->args[0] != GRAPH_ANGLE) return false;
  for (int j = 0; j < naxes; j++)
    if (axes[j] == GRAPH_ANGLE || axes[j] == GRAPH_RADIUS) return false;
  int element;
  return function_for(g, GRAPH_RADIUS, &element) != nullptr;
}

/* }====== */

int graph_build_vertex_shader(const char **sources, const GraphSceneView *scene, Graph *g) {
  CalcStream *decls = &g->vert_decls;
  CalcStream *body = &g->vert_main;
  calc_stream_reset(decls);
  calc_stream_reset(body);
  SourceList list = {sources, 0};
  sources_start(&list);
  if (graph_is_field(g)) { /* one quad over the view; the fragments compute */
    graph_field_print_vertex(decls, body);
    return sources_finish(&list, decls, &g->vert_macros, body);
  }

  calc_print(decls, "#version 120\n");
  calc_print(decls, "uniform vec4 scale;\n");
  calc_print(decls, "uniform vec4 offset;\n");
  calc_print(decls, "varying vec4 params;\n");

  calc_print(body, "void main(void)\n{\n");
  calc_print(body, "\tvec4 pout = vec4(0.0,0.0,0.0,1.0);\n");
  calc_print(body, "\tvec4 pin = vec4(0.0,0.0,0.0,1.0);\n");
  calc_print(body, "\tparams = gl_Vertex * scale + offset;\n");
  if (g->wireframe) calc_print(body, "\tparams.zw = gl_Vertex.xy * scale.zw;\n");

  int axes[3] = {0, 0, 0};
  int naxes = scene && scene->axes ? scene->naxes : 0;
  naxes = naxes < 0 ? 0 : naxes > 3 ? 3 : naxes;
  for (int j = 0; j < naxes; j++) axes[j] = scene->axes[j];

  for (int i = 0; i < g->nargs && i < 2; i++)
    for (int j = 0; j < naxes; j++)
      if (axes[j] == g->args[i]) calc_print(body, "\tpin.%c = params.%c;\n", letters[j], letters[i]);

  bool covered[4] = {false, false, false, false};
  std::vector<CalcName> declared;
  for (int k = 0; k < g->nfunctions; k++) {
    const GraphFunction *f = &g->functions[k];
    char mask[5];
    int elements[4];
    int n = function_mask(f, axes, naxes, covered, mask, elements);
    if (!n) continue;
    sources_add(&list, f->code.text);
    if (!graph_merge_samplers(g, f->samplers, f->nsamplers)) return 0;
    if (!declare_variables(g, f, &declared, decls)) return 0;
    calc_print(body, "\tpin.%s = ", mask);
    print_call(body, g, f, elements, n);
  }

  /* A polar curve lies at (r cos angle, r sin angle); in 3D in the plane z = 0. */
  if (polar_curve(g, axes, naxes)) {
    int element = 0;
    const GraphFunction *f = function_for(g, GRAPH_RADIUS, &element);
    if (!use_function(g, f, &list, &declared, decls)) return 0;
    calc_print(body, "\tfloat radius = ");
    print_call(body, g, f, &element, 1);
    for (int j = 0; j < naxes; j++)
      if (!covered[j] && (axes[j] == GRAPH_X || axes[j] == GRAPH_Y)) {
        calc_print(body, "\tpin.%c = radius * %s(params.x);\n", letters[j], axes[j] == GRAPH_X ? "cos" : "sin");
        covered[j] = true;
      }
  }

  for (int j = 0; j < naxes; j++) {
    if (covered[j]) continue;
    for (int c = 0; c < g->nconstants; c++)
      if (g->constants[c].component == axes[j]) calc_print(body, "\tpin.%c = %g;\n", letters[j], g->constants[c].value);
  }

  /* User clip planes (the 3D box) reach a vertex shader only through
     gl_ClipVertex; left unwritten, Mesa discards every vertex. 2D has no
     clip planes, and writing it there sends every vertex down the
     driver's clipping path. A change of mode rebuilds the program anyway,
     since the axes it maps to change. */
  if (scene && scene->mode != 0) calc_print(body, "\tgl_ClipVertex = gl_ModelViewMatrix * pin;\n");
  calc_print(body, "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n");
  calc_print(body, "}\n");
  print_sampler_declarations(decls, g);
  return sources_finish(&list, decls, &g->vert_macros, body);
}

int graph_build_fragment_shader(Graph *g, const char **sources) {
  CalcStream *decls = &g->frag_decls;
  CalcStream *body = &g->frag_main;
  calc_stream_reset(decls);
  calc_stream_reset(body);
  SourceList list = {sources, 0};
  sources_start(&list);

  calc_print(decls, "#version 120\n");
  calc_print(decls, "varying vec4 params;\n");
  std::vector<CalcName> declared;
  bool ok = true;
  const bool field = graph_is_field(g);
  bool has_value = false;
  /* Per-pixel graphs are no mesh of pieces: they get no break test. */
  if (field && !print_field_value(body, g, &list, &declared, decls, &has_value)) return 0;
  bool gaps = !field && print_gap_test(body, g, &list, &declared, decls, &ok);
  if (!ok) return 0;
  calc_print(body, "\n");
  calc_print(body, "void main(void)\n{\n");
  if (gaps) calc_print(body, "\tif (graph_gap()) discard;\n");
  if (field) calc_print(body, "\tgl_FragColor = vec4(0.0,0.0,0.0,1.0);\n");

  bool covered[4] = {false, false, false, false};
  for (int k = 0; k < g->nfunctions; k++) {
    const GraphFunction *f = &g->functions[k];
    char mask[5];
    int elements[4];
    int n = function_mask(f, colour_targets, 4, covered, mask, elements);
    if (!n) continue;
    if (g->draw == GRAPH_DRAW_DOMAIN) continue; /* the colour wheel colours it */
    bool added = false; /* a function giving values too is already in */
    for (int i = 2; i < list.count && !added; i++) added = list.items[i] == f->code.text;
    if (!added) sources_add(&list, f->code.text);
    if (!graph_merge_samplers(g, f->samplers, f->nsamplers)) return 0;
    if (!declare_variables(g, f, &declared, decls)) return 0;
    calc_print(body, "\tgl_FragColor.%s = ", mask);
    print_call(body, g, f, elements, n);
  }

  for (int j = 0; j < 4; j++) {
    if (covered[j]) continue;
    for (int c = 0; c < g->nconstants; c++)
      if (g->constants[c].component == colour_targets[j])
        calc_print(body, "\tgl_FragColor.%c = %f;\n", letters[j], g->constants[c].value);
  }

  if (field) calc_print(body, has_value ? "" : "\tdiscard;\n");
  if (field && has_value) graph_field_print_finish(body, g);
  if (g->wireframe && !field) {
    if (!sampler_insert_front(g, wireframe_sampler())) return 0;
    calc_print(body, "\tvec4 gridcolour = texture2D(wireframetex,params.zw);\n");
    calc_print(body, "\tgl_FragColor.xyz *= gridcolour.xyz;\n");
    calc_print(body, "\tgl_FragColor.w = max((1.0-gridcolour.x),gl_FragColor.a);\n");
  }
  calc_print(body, "}\n");
  print_sampler_declarations(decls, g);
  return sources_finish(&list, decls, &g->frag_macros, body);
}

/* }====== */

/* {====== Compiling and linking */

/* 1 when the shader or program's status is set; otherwise prints its info
   log. get_iv and get_log are the queries of the object's kind. */
static int check_status(GLuint object, GLenum status_name, PFNGLGETSHADERIVPROC get_iv,
                        PFNGLGETSHADERINFOLOGPROC get_log, CalcStream *log) {
  GLint status = GL_FALSE;
  get_iv(object, status_name, &status);
  if (status) return 1;
  GLint length = 0;
  get_iv(object, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    std::vector<char> text((size_t)length + 1, 0);
    get_log(object, length, nullptr, text.data());
    calc_print(log, "%s", text.data());
  }
  return 0;
}

int graph_compile_shader(unsigned shader, int count, const char *const *sources, CalcStream *log) {
  glShaderSource(shader, count, sources, nullptr);
  glCompileShader(shader);
  return check_status(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, log);
}

int graph_link_program(unsigned program, CalcStream *log) {
  glLinkProgram(program);
  return check_status(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, log);
}

/* The graph's sampler list := the one its current program was linked with.
   It held that many entries before, so it has the room. */
static void restore_linked_samplers(Graph *g) {
  int n = g->nlinked_samplers <= g->sampler_capacity ? g->nlinked_samplers : 0;
  if (n) memcpy(g->samplers, g->linked_samplers, sizeof(GraphSampler) * (size_t)n);
  g->nsamplers = n;
}

/* Keeps a copy of the sampler list the new program is linked with; 0 when
   out of memory (the old copy stays). */
static int record_linked_samplers(Graph *g) {
  if (!calc_grow(g->linked_samplers, g->linked_sampler_capacity, g->nsamplers)) return 0;
  if (g->nsamplers) memcpy(g->linked_samplers, g->samplers, sizeof(GraphSampler) * (size_t)g->nsamplers);
  g->nlinked_samplers = g->nsamplers;
  return 1;
}

/* NOTE: a shader holds the macro library and up to eleven translated
   functions, each at most CALC_GLSL_TEXT_LIMIT bytes; llvmpipe compiles
   about half a megabyte a second, and a paint that hangs in the driver
   cannot be stopped. Text beyond this is refused before the driver sees it. */
static const size_t SHADER_TEXT_LIMIT = 2 * (size_t)CALC_GLSL_TEXT_LIMIT;

static size_t sources_length(const char *const *sources, int count) {
  size_t length = 0;
  for (int i = 0; i < count; i++) length += strlen(sources[i]);
  return length;
}

/* Both shaders' strings as one text, a byte no shader holds between them. */
static std::string program_text(const char *const *vertex, int nvertex, const char *const *fragment, int nfragment) {
  std::string text;
  for (int i = 0; i < nvertex; i++) text += vertex[i];
  text += '\1';
  for (int i = 0; i < nfragment; i++) text += fragment[i];
  return text;
}

/* Keeps the text the current program was built from; dropped when out of
   memory, which only costs the next build a compile. */
static void record_linked_text(Graph *g, const std::string &text) {
  free(g->linked_text);
  g->linked_text = static_cast<char *>(malloc(text.size() + 1));
  if (!g->linked_text) return;
  memcpy(g->linked_text, text.c_str(), text.size() + 1);
}

static bool same_linked_text(const Graph *g, const std::string &text) {
  return g->program && g->linked_text && text == g->linked_text;
}

/* The graph draws with linked from now on; the program it had is given
   back to the cache. */
static void use_program(Graph *g, const GraphProgramObjects &linked, const std::string &text) {
  GraphProgramObjects old;
  old.program = g->program;
  old.vertex = g->vertex_shader;
  old.fragment = g->fragment_shader;
  graph_program_cache_drop(old);
  g->program = linked.program;
  g->vertex_shader = linked.vertex;
  g->fragment_shader = linked.fragment;
  record_linked_text(g, text);
}

int graph_build_program(Graph *g, const GraphSceneView *scene) {
  CalcStream *log = scene && scene->err ? scene->err : calc_null_stream();
  g->nsamplers = 0;
  g->nvariables = 0;
  const char *vertex_sources[GRAPH_MAX_SOURCES];
  const char *fragment_sources[GRAPH_MAX_SOURCES];
  int nvertex = graph_build_vertex_shader(vertex_sources, scene, g);
  int nfragment = nvertex ? graph_build_fragment_shader(g, fragment_sources) : 0;
  if (!nvertex || !nfragment) {
    calc_print(log, "out of memory building the shaders\n");
    restore_linked_samplers(g);
    return 0;
  }
  size_t longest = std::max(sources_length(vertex_sources, nvertex), sources_length(fragment_sources, nfragment));
  if (longest > SHADER_TEXT_LIMIT) {
    calc_print(log, "shader too large: %zu bytes of text, at most %zu\n", longest, SHADER_TEXT_LIMIT);
    restore_linked_samplers(g);
    return 0;
  }

  /* Text equal to the current program's (a variable took a new value, or
     nothing changed): the program stays, the uniforms carry the values. */
  std::string text = program_text(vertex_sources, nvertex, fragment_sources, nfragment);
  if (same_linked_text(g, text)) {
    if (!record_linked_samplers(g)) restore_linked_samplers(g);
    return 1;
  }

  /* Text another graph uses, or used a moment ago: its program serves. */
  GraphProgramObjects linked;
  if (graph_program_cache_take(text, &linked)) {
    if (!record_linked_samplers(g)) {
      graph_program_cache_drop(linked);
      calc_print(log, "out of memory building the shaders\n");
      restore_linked_samplers(g);
      return 0;
    }
    use_program(g, linked, text);
    return 1;
  }

  GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
  GLuint fragment = 0, program = 0;
  int ok = vertex && graph_compile_shader(vertex, nvertex, vertex_sources, log);
  if (ok) {
    fragment = glCreateShader(GL_FRAGMENT_SHADER);
    ok = fragment && graph_compile_shader(fragment, nfragment, fragment_sources, log);
  }
  if (ok) {
    program = glCreateProgram();
    ok = program != 0;
    if (ok) {
      glAttachShader(program, vertex);
      glAttachShader(program, fragment);
      ok = graph_link_program(program, log);
    }
  }
  if (ok && !record_linked_samplers(g)) {
    calc_print(log, "out of memory building the shaders\n");
    ok = 0;
  }
  if (!ok) {
    if (program) glDeleteProgram(program);
    if (fragment) glDeleteShader(fragment);
    if (vertex) glDeleteShader(vertex);
    restore_linked_samplers(g); /* they go with the program that stays */
    return 0;
  }
  linked.program = program;
  linked.vertex = vertex;
  linked.fragment = fragment;
  graph_program_cache_put(text, linked);
  use_program(g, linked, text);
  return 1;
}

/* The grid the fragment shader finds its piece in (as the mesh lays it
   out), and the pixels per unit of the x, y and z values: in 2D the window's
   size over the range, in 3D about half the narrower side over the range
   (the box's edge on screen). A value must run a window's size beyond a
   piece's ends to be taken for a pole. */
static void set_gap_uniforms(const GraphSceneView *scene, const Graph *g) {
  float grid[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < g->nargs && i < 2; i++) {
    int n = graph_scene_param(scene, g->args[i])->intervals;
    grid[i] = (float)(n < 1 ? 1 : n > GRAPH_MAX_INTERVALS ? GRAPH_MAX_INTERVALS : n);
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double w = viewport[2] > 1 ? viewport[2] : 1, h = viewport[3] > 1 ? viewport[3] : 1;
  float jump[4] = {0.0f, 0.0f, 0.0f, (float)std::max(w, h)};
  const int naxes = scene && scene->axes ? std::min(scene->naxes, 3) : 0;
  for (int j = 0; j < naxes; j++) {
    int id = scene->axes[j];
    if (id < GRAPH_X || id > GRAPH_Z) continue;
    const GraphParam *p = graph_scene_param(scene, id);
    double range = p->maximum - p->minimum;
    double pixels = scene->mode == 0 ? (j == 0 ? w : j == 1 ? h : 0.0) : 0.5 * std::min(w, h);
    if (range > 0.0 && range < 1e300) jump[id] = (float)(pixels / range);
  }
  GLint location = glGetUniformLocation(g->program, "gridsize");
  if (location != -1) glUniform4fv(location, 1, grid);
  location = glGetUniformLocation(g->program, "jumpscale");
  if (location != -1) glUniform4fv(location, 1, jump);
}

/* The arguments' ranges as the mesh's offset and scale, with the
   wireframe's cells per unit; the break test's grid. */
static void set_mesh_uniforms(const GraphSceneView *scene, const Graph *g) {
  float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < g->nargs && i < 2; i++) {
    const GraphParam *p = graph_scene_param(scene, g->args[i]);
    offset[i] = (float)p->minimum;
    scale[i] = (float)(p->maximum - p->minimum);
  }
  if (g->wireframe) {
    scale[2] = (float)((unsigned)graph_scene_param(scene, g->args[0])->intervals * 0.25);
    scale[3] = (float)((unsigned)graph_scene_param(scene, g->args[1])->intervals * 0.25);
  }
  GLint location = glGetUniformLocation(g->program, "offset");
  if (location != -1) glUniform4fv(location, 1, offset);
  location = glGetUniformLocation(g->program, "scale");
  if (location != -1) glUniform4fv(location, 1, scale);
  set_gap_uniforms(scene, g);
}

void graph_set_uniforms(const GraphSceneView *scene, Graph *g) {
  if (!g->program) return;
  glUseProgram(g->program);
  /* A field graph's quad has offset and scale of its own: set once, not twice. */
  if (graph_is_field(g))
    graph_field_set_uniforms(scene, g);
  else
    set_mesh_uniforms(scene, g);
  graph_set_sampler_uniforms(g->samplers, g->nsamplers, g->program);
  set_variable_uniforms(g);
  glUseProgram(0);
}

/* }====== */
