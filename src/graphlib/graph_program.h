/* The shader program builder: each graph's vertex and fragment shaders
   written as GLSL text from its function map, compiled and linked, and the
   uniforms of the linked program.

   Contract:
   - Shaders are GLSL 1.20: string 0 of both shaders begins with
     "#version 120\n", then the declarations. Each shader is handed to GL as
     up to GRAPH_MAX_SOURCES strings: declarations, the part of the macro
     library its functions use (calc_macros_select), the translated
     functions that contribute to it (map order), the main text. A shader
     with no function has just the declarations and the main text.
   - Generated identifiers: varying vec4 params (x, y: kind arguments in
     parameter units; z, w: wireframe texture coordinates), uniform vec4
     scale and offset, uniform sampler2D wireframetex with uniform vec4
     wireframescale, and one sampler2D/vec4 pair per look-up table;
     uniform vec4 gridsize (the arguments' interval counts) and jumpscale
     (pixels per unit of x, y, z; w: a pole's reach), read by the break
     test graph_gap(), for which the fragment shader also carries the
     value functions; uniform float/vec2 v_NAME per variable read.
   - Per-pixel graphs (graph_field.h) get a vertex shader placing one quad
     over the view and a fragment shader computing graph_field() at each
     pixel; they get no break test. A polar curve (argument angle, a
     function giving radius, neither shown on an axis) is placed at
     (r cos angle, r sin angle), in 3D in the plane z = 0.
   - Linked programs are shared by their text (program_cache.h).
   - Sampler i of a graph's list is bound to texture unit i; with the
     wireframe on, the wireframe sampler is entry 0.
   - Every source string except the two fixed ones is echoed to the debugger
     output (calc_debug_output) as it is added.
   - Messages (info logs, running out of memory) go to the scene's err.
   - Every function that makes GL calls needs the context current. */
#ifndef VANTREL_GRAPHLIB_GRAPH_PROGRAM_H
#define VANTREL_GRAPHLIB_GRAPH_PROGRAM_H

#include "graphlib/graph.h"
#include "graphlib/param.h"

enum {
  GRAPH_MAX_SOURCES = 32,    /* strings per shader */
  GRAPH_MAX_INTERVALS = 4096 /* sample intervals per parameter */
};

/* What the graph code reads from the scene (and, for sampling, writes back):
   pointers into the scene's own records, filled by the scene before it calls
   the builder and the mesh code. Nothing here is owned. */
struct GraphSceneView {
  int mode;               /* 0 = 2D, 1 = 3D */
  const float *viewport;  /* x, y, width, height in pixels as recorded by the last 2D frame; null: none */
  GraphParam *params;     /* GRAPH_COMPONENT_COUNT records, indexed by component id */
  const int *axes;        /* component id shown by axis 0 (horizontal), 1 (vertical), 2 (depth) */
  int naxes;              /* 2 in 2D, 3 in 3D */
  Graph *const *graphs;   /* the graphs to draw, in list order */
  int ngraphs;
  CalcStream *err;        /* the scene's message stream; null: messages are dropped */
};

/* The scene's record for a component id; a zero record for ids out of range
   or a scene without records. */
const GraphParam *graph_scene_param(const GraphSceneView *scene, int id);

/* Builds both shaders from the graph's map, compiles and links them into new
   GL objects and, on success, replaces the graph's program and shaders with
   them (deleting the old ones) and returns 1. On failure prints the info log
   on the scene's err, deletes what it made, keeps the old program and its
   sampler list, and returns 0. Empties and refills the graph's sampler list. */
int graph_build_program(Graph *graph, const GraphSceneView *scene);

/* Fill sources (GRAPH_MAX_SOURCES entries) and return how many are used, or
   0 when the graph's sampler list cannot grow. The strings point into the
   graph's streams, its functions' code streams and the macro library: they
   stay valid until the graph is built or changed. Both add the samplers of
   their functions to the graph's sampler list.
   WARNING: order matters. graph_build_program empties the list, builds the
   vertex shader (which declares its own functions' samplers), then the
   fragment shader (which declares every sampler of the graph, the wireframe
   one first). */
int graph_build_vertex_shader(const char **sources, const GraphSceneView *scene, Graph *graph);
int graph_build_fragment_shader(Graph *graph, const char **sources);

/* Sets the sources of shader (zero-terminated strings), compiles it and
   returns the compile status; on failure prints the info log on log. */
int graph_compile_shader(unsigned shader, int count, const char *const *sources, CalcStream *log);
/* Links program and returns the link status; on failure prints the info log. */
int graph_link_program(unsigned program, CalcStream *log);

/* Appends each sampler whose look-up table id is not yet in the graph's
   list. Returns 1, or 0 when the list cannot grow (it keeps what fitted). */
int graph_merge_samplers(Graph *graph, const GraphSampler *samplers, int count);

/* Sets offset and scale from the scene's ranges (and the wireframe repeat
   counts), and the sampler uniforms: entry i gets unit i. Nothing when the
   graph has no program. Leaves program 0 current. */
void graph_set_uniforms(const GraphSceneView *scene, Graph *graph);

#endif
