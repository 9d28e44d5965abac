/* The type checker: walks a syntax tree against the symbol table and
   drives a back end through eight operations. */
#ifndef VANTREL_ENGINE_CHECK_H
#define VANTREL_ENGINE_CHECK_H

#include "engine/symbol.h"
#include "engine/tree.h"
#include "engine/value.h"

/* ORDER CALC_BACKEND: the evaluator, the compiler and the translator fill
   the same slots. Operations that allocate return a slot number, or a
   negative number when the value cannot be had (too large). */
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
};

enum CalcEntryKind { CALC_ENTRY_NAME = 0, CALC_ENTRY_VALUE = 1, CALC_ENTRY_MARK = 2 };

struct CalcStackEntry {
  CalcName name; /* kind name: a function, table or built-in passed unapplied */
  int slot;      /* kind value: back-end slot; kind mark: previous mark index */
  CalcType type; /* kind value */
  int base;      /* kind mark: index of the frame's first argument */
  int kind;      /* CalcEntryKind */
};

/* Bounds that keep any input from exhausting the C stack or the machine:
   far above what a person types. */
enum {
  CALC_MAX_DEPTH = 4000,         /* nodes being walked at once */
  CALC_MAX_WALK = 1 << 24,       /* nodes walked by one check */
  CALC_MAX_ELEMENTS = 1 << 22,   /* elements of one value */
  CALC_MAX_POOL = 1 << 25        /* elements of one evaluation */
};

struct CalcChecker {
  CalcBackend *backend;
  const CalcSymbolTable *symbols;
  CalcStream *err;
  CalcStackEntry *stack; /* owned */
  int top;               /* number of entries */
  int capacity;
  int mark;              /* index of the current frame mark, -1 when none */
  const CalcNode **active; /* owned: nodes being walked (cycle detection) */
  int active_count;
  int active_capacity;
  int arg_count;         /* entries pushed before the walk */
  long walked;           /* nodes walked since the reset */
};

void calc_checker_init(CalcChecker *c, CalcBackend *backend, const CalcSymbolTable *symbols);
void calc_checker_free(CalcChecker *c);
void calc_checker_reset(CalcChecker *c);

void calc_push_value(CalcChecker *c, int slot, CalcType type);
int calc_check(CalcStream *err, CalcChecker *c, const CalcNode *tree, int *slot, CalcType *type);
int calc_walk(CalcChecker *c, const CalcNode *node);

/* Applies a built-in to the top count entries of the value stack. */
int calc_builtin_apply(CalcChecker *c, int op, int count);

#endif
