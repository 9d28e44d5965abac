/* The type checker: walks a syntax tree against the symbol table and
   drives a back end through eight operations. */
#ifndef VANTREL_ENGINE_CHECK_H
#define VANTREL_ENGINE_CHECK_H

#include "engine/stream.h"
#include "engine/tree.h"
#include "engine/value.h"

/* ORDER CALC_BACKEND: the evaluator, the compiler and the translator fill
   the same slots. Operations that allocate return a slot number, or a
   negative number when the value cannot be had (too large). */
struct CalcSymbol;

struct CalcBackend {
  int (*alloc_arg)(void *state, CalcType type);
  int (*real_const)(void *state, CalcName text);
  int (*imag_const)(void *state, CalcName text);
  int (*alloc_temp)(void *state, CalcType type);
  void (*copy_elem)(void *state, int source, int source_row, int source_col, int target,
                    int target_row, int target_col);
  int (*op1)(void *state, int variant, int source, CalcType result);
  int (*op2)(void *state, int variant, int source1, int source2, CalcType result);
  int (*lut)(void *state, int id, int count, const int *slots);
  void *state;
  /* Optional: a slot that stands for a variable's whole value (its type in
     *type), or -1 to walk the variable's tree in place as usual. */
  int (*variable)(void *state, const CalcSymbol *symbol, CalcType *type);
  /* Optional: a variable walked in place is done; its value has type. */
  void (*variable_done)(void *state, const CalcSymbol *symbol, CalcType type);
};

/* The walker's state; its layout is the engine's own. */
struct CalcChecker;

/* Pre-pushes an argument of the function about to be checked; 0 or an error code. */
int calc_push_value(CalcChecker *c, int slot, CalcType type);
int calc_check(CalcStream *err, CalcChecker *c, const CalcNode *tree, int *slot, CalcType *type);
/* Walks a tree and leaves its value on the stack; any depth takes heap
   memory in proportion to it, never C stack. */
int calc_walk(CalcChecker *c, const CalcNode *node);

#endif
