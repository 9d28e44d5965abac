/* Graph kinds and the graph function map: which components a graph
   computes, and the translated functions and constants that deliver them. */
#ifndef VANTREL_GRAPHLIB_GRAPH_H
#define VANTREL_GRAPHLIB_GRAPH_H

#include "engine/calc.h"
#include "engine/translate.h"
#include "graphlib/texture.h"

/* Component ids: x, y, z, s, t, angle, radius, r, g, b, a. */
enum {
  GRAPH_X, GRAPH_Y, GRAPH_Z, GRAPH_S, GRAPH_T, GRAPH_ANGLE, GRAPH_RADIUS,
  GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A,
  GRAPH_COMPONENT_COUNT
};

extern const char *const graph_component_names[GRAPH_COMPONENT_COUNT];

struct GraphKind {
  int id;
  const char *name;
  int values[3]; /* components the graph's functions deliver, in order */
  int nvalues;
  int args[2];   /* the kind's free parameters */
  int nargs;
  int draw; /* GRAPH_DRAW_* */
};

enum { GRAPH_KIND_COUNT = 10, GRAPH_COLOUR_KIND_COUNT = 3 };
/* Kinds beyond the six mesh kinds of the first release. */
enum { GRAPH_KIND_IMPLICIT = 6, GRAPH_KIND_REGION = 7, GRAPH_KIND_DOMAIN = 8, GRAPH_KIND_POLAR = 9 };
/* How a graph is drawn: from its sample mesh, or per pixel over the whole 2D view. */
enum { GRAPH_DRAW_MESH = 0, GRAPH_DRAW_IMPLICIT = 1, GRAPH_DRAW_REGION = 2, GRAPH_DRAW_DOMAIN = 3 };
/* An inequality region's relation of f to zero. */
enum { GRAPH_RELATION_LT = 0, GRAPH_RELATION_LE = 1, GRAPH_RELATION_GT = 2, GRAPH_RELATION_GE = 3, GRAPH_RELATION_COUNT = 4 };
extern const GraphKind graph_kinds[GRAPH_KIND_COUNT];

struct GraphColourKind {
  int id;
  const char *name;
  int ncomp;    /* components one colour function delivers */
  int comps[4]; /* r, g, b, a */
};

extern const GraphColourKind graph_colour_kinds[GRAPH_COLOUR_KIND_COUNT];

struct GraphFunction {
  const CalcSymbol *symbol;
  int components[GRAPH_COMPONENT_COUNT]; /* element k of the result is components[k] */
  int ncomponents;
  int nargs;
  CalcStream code;        /* growable buffer: the translated GLSL; heap-held, see below */
  GraphSampler *samplers; /* owned */
  int nsamplers;
  int sampler_capacity;
  CalcUniformVariable *variables; /* owned: the variables the code reads from uniforms */
  int nvariables;
  int variable_capacity;
};

struct GraphConstant {
  int component;
  double value;
};

/* Dirty bits: the program is rebuilt on 1, 4 or 8. */
enum {
  GRAPH_DIRTY_ARGS = 1,
  GRAPH_DIRTY_ARG_IDS = 2,
  GRAPH_DIRTY_CONSTANT = 4,
  GRAPH_DIRTY_FUNCTION = 8
};

/* NOTE: a growable buffer stream points at itself, so a Graph must not be
   copied or moved after graph_init; allocate it with graph_create. */
struct Graph {
  GraphFunction functions[GRAPH_COMPONENT_COUNT];
  GraphConstant constants[GRAPH_COMPONENT_COUNT];
  int nfunctions;
  int nconstants;
  int nargs;
  int args[2];
  int wireframe;
  int draw; /* GRAPH_DRAW_*: set before functions are added */
  int relation; /* GRAPH_RELATION_*: a region's relation */
  CalcStream frag_main;
  CalcStream frag_decls;
  CalcStream vert_main;
  CalcStream vert_decls;
  CalcStream frag_macros; /* the macro library's selection lines for each shader */
  CalcStream vert_macros;
  unsigned vertex_shader;
  unsigned fragment_shader;
  unsigned program;
  unsigned vertex_buffer;
  unsigned index_buffer;
  int vertex_count;
  int vertex_capacity;
  int index_count;
  int index_capacity;
  int grid_width;
  int grid_height;
  int draw_count;
  GraphSampler *samplers; /* owned: merged from the functions */
  int nsamplers;
  int sampler_capacity;
  unsigned dirty;
  GraphSampler *linked_samplers; /* owned: the list the current program was linked with */
  int nlinked_samplers;
  int linked_sampler_capacity;
  CalcEngine *engine;             /* borrowed: gives the variables' values */
  CalcUniformVariable *variables; /* owned: merged from the functions */
  int nvariables;
  int variable_capacity;
  char *linked_text; /* owned: both shader texts of the current program, to keep it while they stay */
};

/* A zero-filled graph with graph_init and every graph_function_init done. */
Graph *graph_create();
void graph_init(Graph *graph);
void graph_function_init(GraphFunction *function);
/* Frees the streams, sampler arrays and the graph; its GL objects are deleted
   when a context is current (graph_release_gl), else abandoned. */
void graph_free(Graph *graph);
void graph_reset(Graph *graph);
void graph_set_args(Graph *graph, int count, const int *ids);
void graph_set_wireframe(Graph *graph, int on);
void graph_set_constant(Graph *graph, int component, double value);
/* Translates the named function into the next slot of the map; 1, or 0
   with a message on err (null: dropped), the map unchanged. */
int graph_add_function(const char *name, Graph *graph, CalcEngine *engine, int ncomponents,
                       const int *components, int nargs, CalcStream *err);

#endif
