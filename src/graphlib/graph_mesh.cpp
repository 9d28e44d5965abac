/* The sample mesh and drawing: per-frame sampling, the grid buffers, the update and draw of the listed graphs. */
#include "graphlib/graph_mesh.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>

#include "graphlib/graph_field.h"
#include "graphlib/program_cache.h"
#include "graphlib/texture.h"

static int clamp_intervals(long long n) {
  return n < 1 ? 1 : n > GRAPH_MAX_INTERVALS ? GRAPH_MAX_INTERVALS : (int)n;
}

/* Grid points along a parameter: its interval count (kept in range) + 1. */
static int grid_points(const GraphParam *p) { return clamp_intervals(p->intervals) + 1; }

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

/* The places named when a buffer cannot be mapped are fixed texts that users
   and tests see on standard error; they name no current source line. */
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
static void *buffer_map(GLenum target, GLuint buffer, size_t bytes, size_t size, int *capacity, const char *place,
                        CalcStream *err) {
  glBindBuffer(target, buffer);
  GLint held = 0; /* sizes stay below 2^31 bytes: intervals are capped */
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &held);
  if ((size_t)held < bytes) { /* the allocation failed */
    GLenum error = glGetError();
    gl_report_error(error ? error : GL_OUT_OF_MEMORY, place, err);
    *capacity = (int)((size_t)held / size);
    return nullptr;
  }
  void *data = glMapBuffer(target, GL_WRITE_ONLY);
  if (!data) gl_report_error(glGetError(), place, err);
  return data;
}

void graph_fill_buffers(Graph *g, const GraphSceneView *scene) {
  if (!g->vertex_buffer || !g->index_buffer) return; /* graph_update_gl makes them */
  /* A per-pixel graph needs one quad, whatever the sample counts. */
  const bool field = graph_is_field(g);
  const int w = field ? 2 : grid_points(graph_scene_param(scene, g->args[0]));
  const int h = field ? 2 : g->nargs == 2 ? grid_points(graph_scene_param(scene, g->args[1])) : 1;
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
      buffer_map(GL_ARRAY_BUFFER, g->vertex_buffer, (size_t)vertices * 8, 8, &g->vertex_capacity, vertex_map_place,
                 scene->err));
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
                                                                index_map_place, scene->err));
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

int graph_update_gl(const GraphSceneView *scene) {
  if (!graph_gl_load(scene ? scene->err : nullptr)) return 0;
  if (!scene || !scene->graphs) return 1;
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
  return 1;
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

/* The per-pixel graphs of one kind that the view shows, blended over what is drawn. */
static void draw_fields(const GraphSceneView *scene, int draw) {
  for (int n = 0; n < scene->ngraphs; n++) {
    Graph *g = scene->graphs[n];
    if (!g || g->draw != draw || !graph_field_shown(scene, g)) continue;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    graph_draw_surface(g);
    glDisable(GL_BLEND);
  }
}

void graph_draw_graphs(const GraphSceneView *scene) {
  if (!scene || !scene->graphs) return;
  /* Domain colourings cover the view: under everything else. Regions and
     implicit curves go over surfaces, under mesh curves. */
  draw_fields(scene, GRAPH_DRAW_DOMAIN);
  for (int n = 0; n < scene->ngraphs; n++) {
    Graph *g = scene->graphs[n];
    if (!g || g->nargs != 2 || graph_is_field(g)) continue;
    begin_smooth_lines();
    graph_draw_surface(g);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
  }
  draw_fields(scene, GRAPH_DRAW_REGION);
  draw_fields(scene, GRAPH_DRAW_IMPLICIT);
  for (int n = 0; n < scene->ngraphs; n++) {
    Graph *g = scene->graphs[n];
    if (!g || g->nargs == 2 || graph_is_field(g)) continue;
    begin_smooth_lines();
    graph_draw_curve(g);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
  }
}

/* }====== */

/* {====== Release */

void graph_release_gl(Graph *g) {
  if (glDeleteProgram) {
    GraphProgramObjects linked;
    linked.program = g->program;
    linked.vertex = g->vertex_shader;
    linked.fragment = g->fragment_shader;
    graph_program_cache_drop(linked);
  }
  if (graph_gl_current()) {
    if (g->vertex_buffer && glDeleteBuffers) glDeleteBuffers(1, &g->vertex_buffer);
    if (g->index_buffer && glDeleteBuffers) glDeleteBuffers(1, &g->index_buffer);
  }
  free(g->linked_samplers);
  g->linked_samplers = nullptr;
  g->nlinked_samplers = 0;
  g->linked_sampler_capacity = 0;
  free(g->linked_text);
  g->linked_text = nullptr;
  g->program = g->vertex_shader = g->fragment_shader = 0;
  g->vertex_buffer = g->index_buffer = 0;
  g->vertex_count = g->vertex_capacity = 0;
  g->index_count = g->index_capacity = 0;
  g->grid_width = g->grid_height = 0;
  g->draw_count = 0;
}

/* }====== */
