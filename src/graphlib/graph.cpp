/* Graph kinds and the graph function map: look functions up, translate
   them to GLSL, check their result types and keep them with constants. */
#include "graphlib/graph.h"

#include "graphlib/graph_mesh.h"
#include "engine/grow.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Holds the tables that name the component ids and describe each graph kind and colour kind, and
// the code that builds a Graph and fills its function map. graph_create zero-fills a Graph, sets
// up its streams and gives every function slot a four-entry sampler array; graph_free releases GL
// objects and every owned array. graph_add_function looks a symbol up, checks its parameter count,
// translates it to GLSL into the next free slot with its samplers and uniform variables, and
// advances nfunctions only on success. graph_reset only drops counts so buffers are reused, and
// the setters record changes as dirty bits.
const char *const graph_component_names[GRAPH_COMPONENT_COUNT] = {
    "x", "y", "z", "s", "t", "angle", "radius", "r", "g", "b", "a"};

// Each row is id, name, delivered components and their count, free parameters and their count, and
// draw method; for example "3D surface" delivers y from x and z as a mesh.
const GraphKind graph_kinds[GRAPH_KIND_COUNT] = {
    {0, "2D curve", {GRAPH_Y, 0, 0}, 1, {GRAPH_X, 0}, 1, GRAPH_DRAW_MESH},
    {1, "2D parametric curve", {GRAPH_X, GRAPH_Y, 0}, 2, {GRAPH_T, 0}, 1, GRAPH_DRAW_MESH},
    {2, "2D parametric surface", {GRAPH_X, GRAPH_Y, 0}, 2, {GRAPH_S, GRAPH_T}, 2, GRAPH_DRAW_MESH},
    {3, "3D surface", {GRAPH_Y, 0, 0}, 1, {GRAPH_X, GRAPH_Z}, 2, GRAPH_DRAW_MESH},
    {4, "3D parametric curve", {GRAPH_X, GRAPH_Y, GRAPH_Z}, 3, {GRAPH_T, 0}, 1, GRAPH_DRAW_MESH},
    {5, "3D parametric surface", {GRAPH_X, GRAPH_Y, GRAPH_Z}, 3, {GRAPH_S, GRAPH_T}, 2, GRAPH_DRAW_MESH},
    {6, "2D implicit curve", {GRAPH_Z, 0, 0}, 1, {GRAPH_X, GRAPH_Y}, 2, GRAPH_DRAW_IMPLICIT},
    {7, "2D inequality region", {GRAPH_Z, 0, 0}, 1, {GRAPH_X, GRAPH_Y}, 2, GRAPH_DRAW_REGION},
    {8, "2D domain colouring", {GRAPH_Z, 0, 0}, 1, {GRAPH_X, GRAPH_Y}, 2, GRAPH_DRAW_DOMAIN},
    {9, "2D polar curve", {GRAPH_RADIUS, 0, 0}, 1, {GRAPH_ANGLE, 0}, 1, GRAPH_DRAW_MESH},
};

// ncomp is how many components one colour function delivers: 0 for a constant colour, 3 or 4
// otherwise, with comps listing r, g, b, a in every row.
const GraphColourKind graph_colour_kinds[GRAPH_COLOUR_KIND_COUNT] = {
    {0, "constant", 0, {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A}},
    {1, "function (rgb)", 3, {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A}},
    {2, "function (rgba)", 4, {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A}},
};

void graph_init(Graph *g) {
  calc_stream_buffer_init(&g->frag_main);
  calc_stream_buffer_init(&g->frag_decls);
  calc_stream_buffer_init(&g->vert_main);
  calc_stream_buffer_init(&g->vert_decls);
  calc_stream_buffer_init(&g->frag_macros);
  calc_stream_buffer_init(&g->vert_macros);
  g->samplers = nullptr;
  g->nsamplers = 0;
  g->sampler_capacity = 0;
  g->linked_samplers = nullptr;
  g->nlinked_samplers = 0;
  g->linked_sampler_capacity = 0;
  g->engine = nullptr;
  g->variables = nullptr;
  g->nvariables = 0;
  g->variable_capacity = 0;
  g->linked_text = nullptr;
}

void graph_function_init(GraphFunction *f) {
  calc_stream_buffer_init(&f->code);
  f->sampler_capacity = 4;
  f->samplers = static_cast<GraphSampler *>(calloc((size_t)f->sampler_capacity, sizeof(GraphSampler)));
  if (!f->samplers) f->sampler_capacity = 0; /* the first add grows it, or fails */
  f->nsamplers = 0;
  f->variables = nullptr;
  f->nvariables = 0;
  f->variable_capacity = 0;
}

Graph *graph_create() {
  Graph *g = static_cast<Graph *>(calloc(1, sizeof(Graph)));
  if (!g) return nullptr;
  graph_init(g);
  // Every slot is set up, not just used ones, so graph_free can free each slot's arrays whatever
  // nfunctions is.
  for (GraphFunction &f : g->functions) graph_function_init(&f);
  return g;
}

void graph_free(Graph *g) {
  if (!g) return;
  graph_release_gl(g); /* GL objects too, when a context is current */
  // Walks all GRAPH_COMPONENT_COUNT slots, since graph_create initialised each one.
  for (GraphFunction &f : g->functions) {
    calc_stream_buffer_free(&f.code);
    free(f.samplers);
    f.samplers = nullptr;
    f.nsamplers = 0;
    free(f.variables);
  }
  free(g->variables);
  g->nconstants = 0;
  g->nfunctions = 0;
  free(g->samplers);
  calc_stream_buffer_free(&g->frag_main);
  calc_stream_buffer_free(&g->frag_decls);
  calc_stream_buffer_free(&g->vert_main);
  calc_stream_buffer_free(&g->vert_decls);
  calc_stream_buffer_free(&g->frag_macros);
  calc_stream_buffer_free(&g->vert_macros);
  free(g);
}

// Keeps every allocation and stream and sets no dirty bit; the next adds overwrite slots from
// index 0.
void graph_reset(Graph *g) {
  g->nfunctions = 0;
  g->nconstants = 0;
  g->nsamplers = 0;
  g->nvariables = 0;
}

void graph_set_args(Graph *g, int count, const int *ids) {
  // Clamps count into 0..2 (3 gives 2, -1 gives 0); ids is read only for i < nargs and the other
  // entries are zeroed.
  g->nargs = count < 0 ? 0 : count > 2 ? 2 : count;
  for (int i = 0; i < 2; i++) g->args[i] = i < g->nargs ? ids[i] : 0;
  g->dirty |= GRAPH_DIRTY_ARGS | GRAPH_DIRTY_ARG_IDS;
}

void graph_set_wireframe(Graph *g, int on) {
  g->wireframe = on ? 1 : 0;
  g->dirty |= GRAPH_DIRTY_ARGS;
}

void graph_set_constant(Graph *g, int component, double value) {
  // Updating a component already present sets no dirty bit; only adding a new component marks
  // GRAPH_DIRTY_CONSTANT.
  for (int i = 0; i < g->nconstants; i++)
    if (g->constants[i].component == component) {
      g->constants[i].value = value;
      return;
    }
  if (g->nconstants >= GRAPH_COMPONENT_COUNT) return; /* each id at most once between resets */
  g->constants[g->nconstants++] = GraphConstant{component, value};
  g->dirty |= GRAPH_DIRTY_CONSTANT;
}

/* 0 when the function's sampler array cannot grow. */
static int copy_samplers(GraphFunction *f, const CalcLutSampler *records, int count) {
  // The count is zeroed first so a failed grow leaves an empty list rather than stale entries.
  f->nsamplers = 0;
  if (!calc_grow(f->samplers, f->sampler_capacity, count)) return 0;
  for (int i = 0; i < count; i++) {
    GraphSampler &s = f->samplers[f->nsamplers++];
    memset(&s, 0, sizeof s);
    s.sampler = records[i];
    // Each sampler gets the texture graph_lut_texture returns for its record's id, with mip set to
    // 1.
    s.texture = (int)graph_lut_texture(records[i].id);
    s.mip = 1;
  }
  return 1;
}

/* 0 when the function's variable array cannot grow. */
static int copy_variables(GraphFunction *f, CalcTranslator *translator) {
  const CalcUniformVariable *list = nullptr;
  int count = calc_translator_variables(translator, &list);
  // Same pattern as copy_samplers: cleared first, filled only after the grow succeeds.
  f->nvariables = 0;
  if (!calc_grow(f->variables, f->variable_capacity, count)) return 0;
  if (count) memcpy(f->variables, list, sizeof(CalcUniformVariable) * (size_t)count);
  f->nvariables = count;
  return 1;
}

/* Variables are read from uniforms, so a new value gives the same text and
   the graph keeps its program. */
static int translate_function(GraphFunction *f, CalcEngine *engine, const CalcSymbol *symbol, CalcType expected,
                              CalcStream *err) {
  // Every parameter is passed to the translator as a real scalar.
  std::vector<CalcType> args(symbol->param_count, CALC_REAL_SCALAR);
  calc_stream_reset(&f->code);
  CalcLutSampler buffer[32];
  std::vector<CalcLutSampler> more;
  CalcLutSampler *records = buffer;
  CalcType result = 0;
  int count = 0;
  CalcTranslator *translator = calc_engine_translator(engine);
  calc_translator_set_err(translator, err);
  calc_translator_set_uniforms(translator, true);
  int r = calc_translate(translator, symbol, (int)args.size(), args.data(), &result, buffer, 32, &count,
                         &f->code);
  // Failure with a negative count means the 32-entry buffer was too small and -count records are
  // needed (count -40 gives a 40-entry vector); the code stream is reset so the retry does not
  // append a second copy of the text.
  if (!r && count < 0) {
    more.resize((size_t)-count);
    calc_stream_reset(&f->code);
    r = calc_translate(translator, symbol, (int)args.size(), args.data(), &result, more.data(),
                       (int)more.size(), &count, &f->code);
    records = more.data();
  }
  // Uniform mode is switched off before any return, so the engine's translator goes back to
  // inlining values for other callers.
  calc_translator_set_uniforms(translator, false);
  // A count still negative after the retry is treated as failure.
  if (r || count < 0) return 0;
  if (!copy_samplers(f, records, count) || !copy_variables(f, translator)) {
    calc_print(err, "graph function: symbol \"%s\": out of memory\n", symbol->name);
    return 0;
  }
  // The result must be a 1×ncomponents row type; with ncomponents 3 a scalar result prints the
  // three-element message.
  if (result == expected) return 1;
  size_t n = calc_type_count(expected);
  if (n == 1)
    calc_print(err, "graph function:  symbol \"%s\" should return a scalar\n", symbol->name);
  else
    calc_print(err, "graph function:  symbol \"%s\" should return a row vector with %d elements\n",
               symbol->name, (int)n);
  return 0;
}

int graph_add_function(const char *name, Graph *g, CalcEngine *engine, int ncomponents, const int *components,
                       int nargs, CalcStream *err) {
  // A null err is replaced by a sink so every later print can be unconditional.
  if (!err) err = calc_null_stream();
  if (g->nfunctions == GRAPH_COMPONENT_COUNT) {
    calc_print(err, "max functions already added to the map\n");
    return 0;
  }
  const CalcSymbol *s = calc_symbol_lookup(engine, name);
  if (!s) {
    calc_print(err, "graph function: symbol \"%s\" not found\n", name);
    return 0;
  }
  if ((int)s->param_count != nargs) {
    calc_print(err, "graph function: symbol \"%s\" requires %d args not %d\n", name, (int)s->param_count,
               nargs);
    return 0;
  }
  // An out-of-range ncomponents is rejected without a message.
  if (ncomponents < 1 || ncomponents > GRAPH_COMPONENT_COUNT) return 0;
  GraphFunction *f = &g->functions[g->nfunctions];
  // Translation writes straight into the next slot, so a failed add leaves nfunctions unchanged
  // although that slot's code and arrays may have been overwritten.
  if (!translate_function(f, engine, s, calc_type_make(1, (unsigned)ncomponents, false), err)) return 0;
  f->symbol = s;
  memcpy(f->components, components, sizeof(int) * (size_t)ncomponents);
  f->ncomponents = ncomponents;
  f->nargs = (int)s->param_count;
  g->engine = engine;
  g->nfunctions++;
  g->dirty |= GRAPH_DIRTY_FUNCTION;
  return 1;
}
