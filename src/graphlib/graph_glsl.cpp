/* The shader program builder and the sample mesh: GLSL text from a graph's
   function map, compiling and linking, the unit-square grid buffers, the
   per-frame update of the listed graphs and their draw calls. */
#include "graphlib/graph_glsl.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/macros.h"

static const char letters[] = "xyzw";
static const char macros_define[] = "#define CALC_MACROS_GLSL\n";
static const int colour_targets[4] = {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A};

/* glGetString answers only while a context is current. */
static bool gl_current() { return glGetString(GL_VERSION) != nullptr; }

/* The scene's record for a component id; a zero record for ids out of range. */
static const GraphParam *param_of(const GraphSceneView *scene, int id) {
  static const GraphParam none = {};
  if (!scene || !scene->params || id < 0 || id >= GRAPH_COMPONENT_COUNT) return &none;
  return &scene->params[id];
}

static int clamp_intervals(long long n) {
  return n < 1 ? 1 : n > GRAPH_MAX_INTERVALS ? GRAPH_MAX_INTERVALS : (int)n;
}

/* Grid points along a parameter: its interval count (kept in range) + 1. */
static int grid_points(const GraphParam *p) { return clamp_intervals(p->intervals) + 1; }

/* {====== Sampler lists */

static void sampler_reserve(Graph *g, int count) {
  if (count <= g->sampler_capacity) return;
  int cap = g->sampler_capacity ? g->sampler_capacity : 1;
  while (cap < count) cap *= 2;
  g->samplers = static_cast<GraphSampler *>(realloc(g->samplers, sizeof(GraphSampler) * (size_t)cap));
  if (!g->samplers) abort();
  g->sampler_capacity = cap;
}

void graph_merge_samplers(Graph *g, const GraphSampler *samplers, int count) {
  for (int i = 0; i < count; i++) {
    bool listed = false;
    for (int k = 0; k < g->nsamplers && !listed; k++) listed = g->samplers[k].sampler.id == samplers[i].sampler.id;
    if (listed) continue;
    sampler_reserve(g, g->nsamplers + 1);
    g->samplers[g->nsamplers++] = samplers[i];
  }
}

static void sampler_insert_front(Graph *g, const GraphSampler &entry) {
  sampler_reserve(g, g->nsamplers + 1);
  memmove(g->samplers + 1, g->samplers, sizeof(GraphSampler) * (size_t)g->nsamplers);
  g->samplers[0] = entry;
  g->nsamplers++;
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

/* {====== Shader text */

/* The shader strings being assembled. */
struct SourceList {
  const char **items;
  int count;
};

static void sources_start(SourceList *list) {
  list->items[1] = macros_define;
  list->items[2] = calc_macros_text;
  list->count = 3;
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
   assignment element k still goes to the axis showing component k). */
static void print_call(CalcStream *out, const Graph *g, const GraphFunction *f, const int *elements, int n) {
  const char *args = g->nargs == 1 ? "params.x" : "params.x,params.y";
  const char *name = f->symbol->name;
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

/* String 0 := the declarations, then the main text as the last string. */
static int sources_finish(SourceList *list, CalcStream *decls, CalcStream *body) {
  list->items[0] = decls->text;
  calc_debug_output(decls->text);
  sources_add(list, body->text);
  return list->count;
}

int graph_build_vertex_shader(const char **sources, const GraphSceneView *scene, Graph *g) {
  CalcStream *decls = &g->vert_decls;
  CalcStream *body = &g->vert_main;
  calc_stream_reset(decls);
  calc_stream_reset(body);
  SourceList list = {sources, 0};
  sources_start(&list);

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
  for (int k = 0; k < g->nfunctions; k++) {
    const GraphFunction *f = &g->functions[k];
    char mask[5];
    int elements[4];
    int n = function_mask(f, axes, naxes, covered, mask, elements);
    if (!n) continue;
    sources_add(&list, f->code.text);
    graph_merge_samplers(g, f->samplers, f->nsamplers);
    calc_print(body, "\tpin.%s = ", mask);
    print_call(body, g, f, elements, n);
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
  return sources_finish(&list, decls, body);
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
  calc_print(body, "\n");
  calc_print(body, "void main(void)\n{\n");

  bool covered[4] = {false, false, false, false};
  for (int k = 0; k < g->nfunctions; k++) {
    const GraphFunction *f = &g->functions[k];
    char mask[5];
    int elements[4];
    int n = function_mask(f, colour_targets, 4, covered, mask, elements);
    if (!n) continue;
    sources_add(&list, f->code.text);
    graph_merge_samplers(g, f->samplers, f->nsamplers);
    calc_print(body, "\tgl_FragColor.%s = ", mask);
    print_call(body, g, f, elements, n);
  }

  for (int j = 0; j < 4; j++) {
    if (covered[j]) continue;
    for (int c = 0; c < g->nconstants; c++)
      if (g->constants[c].component == colour_targets[j])
        calc_print(body, "\tgl_FragColor.%c = %f;\n", letters[j], g->constants[c].value);
  }

  if (g->wireframe) {
    sampler_insert_front(g, wireframe_sampler());
    calc_print(body, "\tvec4 gridcolour = texture2D(wireframetex,params.zw);\n");
    calc_print(body, "\tgl_FragColor.xyz *= gridcolour.xyz;\n");
    calc_print(body, "\tgl_FragColor.w = max((1.0-gridcolour.x),gl_FragColor.a);\n");
  }
  calc_print(body, "}\n");
  print_sampler_declarations(decls, g);
  return sources_finish(&list, decls, body);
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

/* The graph's sampler list := the one its current program was linked with. */
static void restore_linked_samplers(Graph *g) {
  sampler_reserve(g, g->nlinked_samplers);
  if (g->nlinked_samplers)
    memcpy(g->samplers, g->linked_samplers, sizeof(GraphSampler) * (size_t)g->nlinked_samplers);
  g->nsamplers = g->nlinked_samplers;
}

static void record_linked_samplers(Graph *g) {
  free(g->linked_samplers);
  g->linked_samplers = nullptr;
  g->nlinked_samplers = 0;
  if (!g->nsamplers) return;
  size_t bytes = sizeof(GraphSampler) * (size_t)g->nsamplers;
  g->linked_samplers = static_cast<GraphSampler *>(malloc(bytes));
  if (!g->linked_samplers) abort();
  memcpy(g->linked_samplers, g->samplers, bytes);
  g->nlinked_samplers = g->nsamplers;
}

int graph_build_program(Graph *g, const GraphSceneView *scene) {
  g->nsamplers = 0;
  const char *vertex_sources[GRAPH_MAX_SOURCES];
  const char *fragment_sources[GRAPH_MAX_SOURCES];
  int nvertex = graph_build_vertex_shader(vertex_sources, scene, g);
  int nfragment = graph_build_fragment_shader(g, fragment_sources);

  CalcStream *log = graph_err();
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
  if (!ok) {
    if (program) glDeleteProgram(program);
    if (fragment) glDeleteShader(fragment);
    if (vertex) glDeleteShader(vertex);
    restore_linked_samplers(g); /* they go with the program that stays */
    return 0;
  }
  record_linked_samplers(g);
  if (g->program) glDeleteProgram(g->program);
  if (g->vertex_shader) glDeleteShader(g->vertex_shader);
  if (g->fragment_shader) glDeleteShader(g->fragment_shader);
  g->program = program;
  g->vertex_shader = vertex;
  g->fragment_shader = fragment;
  return 1;
}

void graph_set_uniforms(const GraphSceneView *scene, Graph *g) {
  if (!g->program) return;
  glUseProgram(g->program);
  float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < g->nargs && i < 2; i++) {
    const GraphParam *p = param_of(scene, g->args[i]);
    offset[i] = (float)p->minimum;
    scale[i] = (float)(p->maximum - p->minimum);
  }
  if (g->wireframe) {
    scale[2] = (float)((unsigned)param_of(scene, g->args[0])->intervals * 0.25);
    scale[3] = (float)((unsigned)param_of(scene, g->args[1])->intervals * 0.25);
  }
  GLint location = glGetUniformLocation(g->program, "offset");
  if (location != -1) glUniform4fv(location, 1, offset);
  location = glGetUniformLocation(g->program, "scale");
  if (location != -1) glUniform4fv(location, 1, scale);
  graph_set_sampler_uniforms(g->samplers, g->nsamplers, g->program);
  glUseProgram(0);
}

/* }====== */

/* {====== Sampling and buffers */

void graph_scene_update_sampling(GraphSceneView *scene) {
  if (!scene || !scene->params) return;
  for (int i = 0; i < GRAPH_COMPONENT_COUNT; i++) {
    GraphParam *p = &scene->params[i];
    /* NOTE: one sample would give 0 intervals and a zero step division: at least 1. */
    p->intervals = clamp_intervals((long long)p->samples - 1);
    p->step = (p->maximum - p->minimum) / p->intervals;
  }
  if (scene->mode != 0 || !scene->axes || !scene->viewport) return;
  for (int a = 0; a < 2 && a < scene->naxes; a++) {
    int id = scene->axes[a];
    if (id < 0 || id >= GRAPH_COMPONENT_COUNT) continue;
    GraphParam *p = &scene->params[id];
    if (p->sampling != GRAPH_SAMPLING_VARIABLE) continue;
    unsigned pixels = (unsigned)p->pixels_per_sample;
    double size = scene->viewport[2 + a];
    if (pixels == 0 || !(size > 0.0)) continue; /* no window yet: the fixed count stands */
    p->step = (p->maximum - p->minimum) * pixels / size;
    p->intervals = clamp_intervals((long long)std::ceil(std::fmin(size / pixels, 1e9)));
  }
}

static const char vertex_map_place[] = "..\\..\\src\\graphlib\\graph_glsl(310): glMapBuffer";
static const char index_map_place[] = "..\\..\\src\\graphlib\\graph_glsl(331): glMapBuffer";

/* Binds buffer to target and makes it hold at least count elements of size
   bytes. Returns true when it was (re)allocated. */
static bool buffer_grow(GLenum target, GLuint buffer, int count, size_t size, int *capacity) {
  if (count <= *capacity) return false;
  glBindBuffer(target, buffer);
  glBufferData(target, (GLsizeiptr)((size_t)count * size), nullptr, GL_STATIC_DRAW);
  *capacity = count;
  return true;
}

/* Maps buffer for writing when it holds at least bytes; on failure reports
   the GL error at place, keeps the capacity GL really gave, returns null. */
static void *buffer_map(GLenum target, GLuint buffer, size_t bytes, size_t size, int *capacity, const char *place) {
  glBindBuffer(target, buffer);
  GLint held = 0; /* sizes stay below 2^31 bytes: intervals are capped */
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &held);
  if ((size_t)held < bytes) { /* the allocation failed */
    GLenum error = glGetError();
    gl_report_error(error ? error : GL_OUT_OF_MEMORY, place);
    *capacity = (int)((size_t)held / size);
    return nullptr;
  }
  void *data = glMapBuffer(target, GL_WRITE_ONLY);
  if (!data) gl_report_error(glGetError(), place);
  return data;
}

void graph_fill_buffers(Graph *g, const GraphSceneView *scene) {
  if (!g->vertex_buffer || !g->index_buffer) return; /* graph_update_gl makes them */
  const int w = grid_points(param_of(scene, g->args[0]));
  const int h = g->nargs == 2 ? grid_points(param_of(scene, g->args[1])) : 1;
  const bool curve = g->nargs == 1;

  const int vertices = w * h;
  g->vertex_count = vertices;
  bool grown = buffer_grow(GL_ARRAY_BUFFER, g->vertex_buffer, vertices, 8, &g->vertex_capacity);

  const int indices = curve ? w : 6 * (w - 1) * (h - 1);
  const int old_indices = g->index_count;
  const int old_draw = g->draw_count;
  g->index_count = indices;
  bool index_grown = buffer_grow(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer, indices, 4, &g->index_capacity);
  grown = grown || index_grown;
  g->draw_count = indices;

  /* The index layout also changes between a curve and a kind without
     arguments on the same grid; that shows in the index count. */
  if (!grown && w == g->grid_width && h == g->grid_height && indices == old_indices) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return;
  }
  g->grid_width = 0; /* until this fill completes */
  g->grid_height = 0;

  bool ok = false;
  float *v = static_cast<float *>(
      buffer_map(GL_ARRAY_BUFFER, g->vertex_buffer, (size_t)vertices * 8, 8, &g->vertex_capacity, vertex_map_place));
  if (v) {
    for (int j = 0; j < h; j++)
      for (int i = 0; i < w; i++) {
        *v++ = w > 1 ? (float)((double)i / (w - 1)) : 0.0f;
        *v++ = h > 1 ? (float)((double)j / (h - 1)) : 0.0f;
      }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    /* A kind without arguments has no indices, and its buffer may have no storage to map. */
    GLuint *e = indices == 0 ? nullptr
                             : static_cast<GLuint *>(buffer_map(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer,
                                                                (size_t)indices * 4, 4, &g->index_capacity,
                                                                index_map_place));
    if (indices == 0) {
      ok = true;
    } else if (e) {
      if (curve) {
        for (int i = 0; i < w; i++) *e++ = (GLuint)i;
      } else {
        for (int r = 0; r + 1 < h; r++)
          for (int c = 0; c + 1 < w; c++) {
            GLuint k = (GLuint)(r * w + c), W = (GLuint)w;
            *e++ = k;
            *e++ = k + 1;
            *e++ = k + W;
            *e++ = k + 1;
            *e++ = k + W + 1;
            *e++ = k + W;
          }
      }
      glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
      ok = true;
    }
  }
  if (ok) {
    g->grid_width = w;
    g->grid_height = h;
  } else {
    /* Old indices address at most the old vertices, which the vertex
       capacity still covers; fresh storage holds no valid indices. */
    g->draw_count = index_grown ? 0 : old_draw;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

/* }====== */

/* {====== Per-frame update and drawing */

static bool gl_loaded = false;

/* NOTE: glewInit answers GLEW_ERROR_NO_GLX_DISPLAY on a context made without
   GLX (EGL) after it has loaded every entry point. */
void graph_gl_load() {
  if (gl_loaded) return;
  glewExperimental = GL_TRUE;
  GLenum r = glewInit();
  if ((r != GLEW_OK && r != GLEW_ERROR_NO_GLX_DISPLAY) || !glCreateProgram || !glMapBuffer) {
    fprintf(stderr, "cannot load the OpenGL entry points: %s\n",
            r != GLEW_OK ? (const char *)glewGetErrorString(r) : "missing functions");
    exit(1);
  }
  gl_loaded = true;
}

void graph_update_gl(const GraphSceneView *scene) {
  graph_gl_load();
  if (!scene || !scene->graphs) return;
  for (int n = 0; n < scene->ngraphs; n++) {
    Graph *g = scene->graphs[n];
    if (!g) continue;
    /* The builder makes its own shaders and program and keeps the old ones
       when it fails, so nothing is created ahead of it. */
    if (g->dirty & (GRAPH_DIRTY_ARGS | GRAPH_DIRTY_CONSTANT | GRAPH_DIRTY_FUNCTION)) graph_build_program(g, scene);
    if (!g->vertex_buffer) glGenBuffers(1, &g->vertex_buffer);
    if (!g->index_buffer) glGenBuffers(1, &g->index_buffer);
    graph_fill_buffers(g, scene);
    graph_set_uniforms(scene, g);
  }
}

int graph_bind_samplers(Graph *g) { return graph_bind_samplers_array(g->samplers, g->nsamplers, g->program); }

/* A graph without a program (its first build failed) has nothing to draw. */
static void draw_elements(Graph *g, GLenum primitive) {
  if (!g->program || !g->vertex_buffer || !g->index_buffer || g->draw_count <= 0) return;
  graph_bind_samplers(g);
  glBindBuffer(GL_ARRAY_BUFFER, g->vertex_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer);
  glUseProgram(g->program);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glDrawElements(primitive, g->draw_count, GL_UNSIGNED_INT, nullptr);
  glDisableClientState(GL_VERTEX_ARRAY);
  glUseProgram(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void graph_draw_curve(Graph *g) { draw_elements(g, GL_LINE_STRIP); }

void graph_draw_surface(Graph *g) { draw_elements(g, GL_TRIANGLES); }

static void begin_smooth_lines() {
  glLineWidth(2.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

void graph_draw_graphs(const GraphSceneView *scene) {
  if (!scene || !scene->graphs) return;
  for (int n = 0; n < scene->ngraphs; n++) {
    Graph *g = scene->graphs[n];
    if (!g || g->nargs != 2) continue;
    begin_smooth_lines();
    graph_draw_surface(g);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
  }
  for (int n = 0; n < scene->ngraphs; n++) {
    Graph *g = scene->graphs[n];
    if (!g || g->nargs == 2) continue;
    begin_smooth_lines();
    graph_draw_curve(g);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
  }
}

/* }====== */

/* {====== Errors and release */

const char *gl_error_name(unsigned code) {
  switch (code) {
  case GL_NO_ERROR: return "No Error";
  case GL_INVALID_ENUM: return "Invalid Enum";
  case GL_INVALID_VALUE: return "Invalid Value";
  case GL_INVALID_OPERATION: return "Invalid Operation";
  case GL_STACK_OVERFLOW: return "Stack Overflow";
  case GL_STACK_UNDERFLOW: return "Stack Underflow";
  case GL_OUT_OF_MEMORY: return "Out Of Memory";
  case GL_TABLE_TOO_LARGE: return "Table Too Large";
  default: return "Unknown";
  }
}

void gl_report_error(unsigned code, const char *place) {
  static CalcStream *out = nullptr;
  static CalcStream stream;
  if (!out) {
    stream = calc_stream_file(stderr);
    out = &stream;
  }
  calc_print(out, "%s : error %#x \"%s\"\n", place, code, gl_error_name(code));
}

void graph_release_gl(Graph *g) {
  if (gl_current()) {
    if (g->program && glDeleteProgram) glDeleteProgram(g->program);
    if (g->vertex_shader && glDeleteShader) glDeleteShader(g->vertex_shader);
    if (g->fragment_shader && glDeleteShader) glDeleteShader(g->fragment_shader);
    if (g->vertex_buffer && glDeleteBuffers) glDeleteBuffers(1, &g->vertex_buffer);
    if (g->index_buffer && glDeleteBuffers) glDeleteBuffers(1, &g->index_buffer);
  }
  free(g->linked_samplers);
  g->linked_samplers = nullptr;
  g->nlinked_samplers = 0;
  g->program = g->vertex_shader = g->fragment_shader = 0;
  g->vertex_buffer = g->index_buffer = 0;
  g->vertex_count = g->vertex_capacity = 0;
  g->index_count = g->index_capacity = 0;
  g->grid_width = g->grid_height = 0;
  g->draw_count = 0;
}

/* }====== */
