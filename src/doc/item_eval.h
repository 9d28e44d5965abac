/* A function item's equations compiled for the processor: the components
   of its graph at given arguments, as the card computes them, for fitting
   the view and for vector pictures. */
#ifndef VANTREL_DOC_ITEM_EVAL_H
#define VANTREL_DOC_ITEM_EVAL_H

#include <cstddef>

#include "doc/function_item.h"
#include "engine/calc.h"

/* The item's shown equations compiled for real arguments (owned programs;
   an equation that is empty, fails or returns the wrong type is left out
   and its components read NaN). Not copied. */
struct ItemEval {
  ItemEval() = default;
  ItemEval(const ItemEval &) = delete;
  ItemEval &operator=(const ItemEval &) = delete;
  ~ItemEval();

  KindSetup setup{};
  CalcProgram *programs[FUNC_EQUATIONS] = {};
  int components[FUNC_EQUATIONS] = {};          /* elements each returns */
  int writes[FUNC_EQUATIONS][4] = {};           /* the component id of each element */
  bool colour = false;                          /* some colour equation compiled */
  bool jumps = true; /* a value equation could jump: the card tests its pieces for breaks */
  bool polar = false; /* a polar curve: x and y are r cos angle and r sin angle */
};

/* Compiles the item's current equations (as defined in the engine by the
   item's last build); true when every value equation compiled, so the
   item has a graph to sample. */
bool item_eval_open(ItemEval *eval, const FuncItem &item, CalcEngine *engine);

/* The components at arguments u (and v for two-argument kinds): out holds
   GRAPH_COMPONENT_COUNT values; the arguments' components take u and v, the
   equations' components their values (and a polar curve's x and y its
   point), every other component NaN. */
void item_eval_point(const ItemEval &eval, double u, double v, double *out);

/* The same for n samples at once (arguments us[i] and vs[i]; vs null for
   one-argument kinds), each equation run over all of them as a block:
   out holds n x GRAPH_COMPONENT_COUNT values, sample after sample. */
void item_eval_points(const ItemEval &eval, const double *us, const double *vs, size_t n, double *out);

#endif
