/* The type checker: resolves names, inlines variables and user functions,
   checks types and dimensions, and drives a back end. */
#include "engine/check.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <vector>

#include "engine/builtin.h"
#include "engine/errors.h"
#include "engine/engine_internal.h"
#include "engine/grow.h"
#include "engine/lut.h"

void calc_checker_init(CalcChecker *c, CalcBackend *backend, const CalcSymbolTable *symbols) {
  memset(c, 0, sizeof *c);
  c->backend = backend;
  c->symbols = symbols;
  c->err = calc_null_stream();
  c->mark = -1;
}

void calc_checker_free(CalcChecker *c) {
  free(c->stack);
  free(c->active);
  c->stack = nullptr;
  c->active = nullptr;
}

void calc_checker_reset(CalcChecker *c) {
  c->top = 0;
  c->mark = -1;
  c->active_count = 0;
  c->arg_count = 0;
  c->walked = 0;
}

static int push(CalcChecker *c, CalcStackEntry e) { /* by value: e may lie in the stack */
  if (!calc_grow(c->stack, c->capacity, c->top + 1)) return calc_error_memory(c->err);
  c->stack[c->top++] = e;
  return 0;
}

int calc_push_value(CalcChecker *c, int slot, CalcType type) {
  return push(c, CalcStackEntry{nullptr, slot, type, 0, CALC_ENTRY_VALUE});
}

static int push_name(CalcChecker *c, CalcName name) {
  return push(c, CalcStackEntry{name, 0, 0, 0, CALC_ENTRY_NAME});
}

static CalcStackEntry &top(CalcChecker *c) { return c->stack[c->top - 1]; }

static int too_large(CalcChecker *c) { return calc_error_too_large(c->err); }

/* A back-end slot for a new temporary, refusing values beyond the bounds. */
static int temp(CalcChecker *c, unsigned rows, unsigned cols, bool complex, int *slot) {
  if (rows == 0 || cols == 0 || rows > CALC_ROWS_MASK || cols > CALC_ROWS_MASK ||
      (size_t)rows * cols > CALC_MAX_ELEMENTS)
    return too_large(c);
  *slot = c->backend->alloc_temp(c->backend->state, calc_type_make(rows, cols, complex));
  return *slot < 0 ? too_large(c) : 0;
}

static int push_mark(CalcChecker *c, int base) {
  int r = push(c, CalcStackEntry{nullptr, c->mark, 0, base, CALC_ENTRY_MARK});
  if (!r) c->mark = c->top - 1;
  return r;
}

/* Cuts the stack back to the frame's base and leaves the result there
   (below the old top, so the push never grows the stack). */
static int pop_frame(CalcChecker *c) {
  CalcStackEntry result = top(c);
  CalcStackEntry mark = c->stack[c->mark];
  c->top = mark.base;
  c->mark = mark.slot;
  return push(c, result);
}

int calc_builtin_apply(CalcChecker *c, int op, int count) {
  const CalcBuiltin &b = calc_builtins[op];
  if (count != b.arg_count)
    return calc_error(c->err, CALC_ERR_ARG_COUNT, b.name, b.arg_count, count);
  CalcStackEntry *args = c->stack + c->top - count;
  for (int i = 0; i < count; i++)
    if (args[i].kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_UNRESOLVED, b.name, i + 1);
  CalcBackend *be = c->backend;
  int variant = 0, slot;
  CalcType result = 0;
  if (count == 1) {
    int r = calc_builtin_variant(op, args[0].type, nullptr, &variant, &result, c->err);
    if (r) return r;
    slot = be->op1(be->state, variant, args[0].slot, result);
  } else {
    if (b.check_rule & CALC_CHK_EXPAND) {
      unsigned rows = calc_type_rows(args[0].type), cols = calc_type_cols(args[0].type);
      if (calc_type_rows(args[1].type) > rows) rows = calc_type_rows(args[1].type);
      if (calc_type_cols(args[1].type) > cols) cols = calc_type_cols(args[1].type);
      bool complex = calc_type_complex(args[0].type) || calc_type_complex(args[1].type);
      for (int i = 0; i < 2; i++) {
        unsigned ar = calc_type_rows(args[i].type), ac = calc_type_cols(args[i].type);
        if (ar == rows && ac == cols) continue;
        int t, r = temp(c, rows, cols, complex, &t);
        if (r) return r;
        for (unsigned y = 0; y < rows; y++)
          for (unsigned x = 0; x < cols; x++)
            be->copy_elem(be->state, args[i].slot, (int)(y < ar - 1 ? y : ar - 1),
                          (int)(x < ac - 1 ? x : ac - 1), t, (int)y, (int)x);
        args[i].slot = t;
        args[i].type = calc_type_make(rows, cols, complex);
      }
    }
    int r = calc_builtin_variant(op, args[0].type, &args[1].type, &variant, &result, c->err);
    if (r) return r;
    if ((size_t)calc_type_rows(result) * calc_type_cols(result) > CALC_MAX_ELEMENTS) return too_large(c);
    slot = be->op2(be->state, variant, args[0].slot, args[1].slot, result);
  }
  if (slot < 0) return too_large(c);
  c->top -= count;
  return calc_push_value(c, slot, result);
}

static int walk_identifier(CalcChecker *c, const CalcNode *n) {
  CalcSymbol *s = calc_symbol_find(c->symbols, n->text);
  if (s) {
    if (s->param_count != 0 || s->lut != -1) return push_name(c, n->text);
    if (!s->tree) return calc_error(c->err, CALC_ERR_NOT_DEFINED, n->text);
    return calc_walk(c, s->tree); /* variables expand at every use */
  }
  if (calc_builtin_find(n->text) >= 0) return push_name(c, n->text);
  return calc_error(c->err, CALC_ERR_NOT_FOUND, n->text);
}

static int walk_lut_call(CalcChecker *c, CalcSymbol *s, int count) {
  if (count != 1 && count != 2) return calc_error(c->err, CALC_ERR_LUT_ARGS, s->name);
  CalcStackEntry *args = c->stack + c->top - count;
  for (int i = 0; i < count; i++)
    if (args[i].kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_UNRESOLVED, s->name, i + 1);
  if (count == 1) {
    unsigned cols = calc_type_cols(args[0].type);
    if (cols != 1 && !(cols == 2 && !calc_type_complex(args[0].type)))
      return calc_error(c->err, CALC_ERR_LUT_ARGS, s->name);
  } else {
    for (int i = 0; i < 2; i++)
      if (args[i].type != CALC_REAL_SCALAR) return calc_error(c->err, CALC_ERR_LUT_ARGS, s->name);
  }
  int dim = calc_lut_result_dim(s->lut);
  int slots[2] = {args[0].slot, count == 2 ? args[1].slot : 0};
  int slot = c->backend->lut(c->backend->state, s->lut, count, slots);
  if (slot < 0) return too_large(c);
  c->top -= count;
  return calc_push_value(c, slot, calc_type_make(1, (unsigned)dim, false));
}

static int walk_call(CalcChecker *c, const CalcNode *n) {
  int count = 0;
  for (const CalcNode *a = calc_node_link(n, n->first); a; a = calc_node_link(a, a->next)) {
    int r = calc_walk(c, a);
    if (r) return r;
    count++;
  }
  int r = calc_walk(c, calc_node_link(n, n->child));
  if (r) return r;
  if (top(c).kind != CALC_ENTRY_NAME) return calc_error(c->err, CALC_ERR_NOT_FUNCTION);
  CalcName name = top(c).name;
  c->top--;
  CalcSymbol *s = calc_symbol_find(c->symbols, name);
  if (s && s->lut == -1) {
    if ((int)s->param_count != count)
      return calc_error(c->err, CALC_ERR_ARG_COUNT, name, (int)s->param_count, count);
    if (!s->tree) return calc_error(c->err, CALC_ERR_NOT_DEFINED, name);
    r = push_mark(c, c->top - count);
    if (!r) r = calc_walk(c, s->tree);
    return r ? r : pop_frame(c);
  }
  if (s) return walk_lut_call(c, s, count);
  int op = calc_builtin_find(name);
  if (op >= 0) return calc_builtin_apply(c, op, count);
  return calc_error(c->err, CALC_ERR_NOT_FOUND, name);
}

/* Resolves one index list against a count into 0-based positions. */
static int resolve_list(CalcChecker *c, const CalcNode *e, unsigned count, int code, std::vector<int> *out) {
  for (; e; e = calc_node_link(e, e->next)) {
    if (e->number == -1) {
      for (unsigned i = 0; i < count; i++) out->push_back((int)i);
    } else {
      if (e->number < 1 || (unsigned)e->number > count) return calc_error(c->err, code, e->number, (int)count);
      out->push_back(e->number - 1);
    }
    if (out->size() > CALC_ROWS_MASK) return too_large(c);
  }
  return 0;
}

static int walk_index(CalcChecker *c, const CalcNode *n) {
  int r = calc_walk(c, calc_node_link(n, n->child));
  if (r) return r;
  if (top(c).kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_NOT_ARITHMETIC);
  CalcStackEntry target = top(c);
  const CalcNode *cols_list = calc_node_link(n, n->first);
  const CalcNode *rows_list = cols_list ? calc_node_link(cols_list, cols_list->down) : nullptr;
  std::vector<int> cols, rows;
  r = resolve_list(c, cols_list, calc_type_cols(target.type), CALC_ERR_COL_RANGE, &cols);
  if (!r) r = resolve_list(c, rows_list, calc_type_rows(target.type), CALC_ERR_ROW_RANGE, &rows);
  unsigned ncols = (unsigned)cols.size(), nrows = (unsigned)rows.size();
  int t = 0;
  if (!r) r = temp(c, nrows, ncols, calc_type_complex(target.type), &t);
  if (r) return r;
  CalcBackend *be = c->backend;
  for (unsigned y = 0; y < nrows; y++)
    for (unsigned x = 0; x < ncols; x++) be->copy_elem(be->state, target.slot, rows[y], cols[x], t, (int)y, (int)x);
  c->top--;
  return calc_push_value(c, t, calc_type_make(nrows, ncols, calc_type_complex(target.type)));
}

static int walk_matrix(CalcChecker *c, const CalcNode *n) {
  unsigned expected = 0, width = 0, rows = 0;
  bool complex = false;
  int base = c->top, count = 0;
  for (const CalcNode *row = calc_node_link(n, n->child); row; row = calc_node_link(row, row->down)) {
    for (const CalcNode *e = row; e; e = calc_node_link(e, e->next)) {
      int r = calc_walk(c, e);
      if (r) return r;
      if (top(c).kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_NOT_ARITHMETIC);
      CalcType t = top(c).type;
      count++;
      complex = complex || calc_type_complex(t);
      width += calc_type_cols(t);
      if (calc_type_rows(t) > 1) {
        if (rows == 0)
          expected = width;
        else if (expected != width)
          return calc_error(c->err, CALC_ERR_BAD_ELEMENT);
        rows++;
        width = calc_type_cols(t);
      }
      if (calc_type_rows(t) > 2) {
        if (expected != width) return calc_error(c->err, CALC_ERR_BAD_ELEMENT);
        rows += calc_type_rows(t) - 2;
      }
      if (rows > CALC_ROWS_MASK || width > CALC_ROWS_MASK) return too_large(c);
    }
    if (rows == 0)
      expected = width;
    else if (expected != width)
      return calc_error(c->err, CALC_ERR_BAD_ELEMENT);
    rows++;
    width = 0;
  }
  int t, r = temp(c, rows, expected, complex, &t);
  if (r) return r;
  /* Entries of every element, row by row, fill the literal row by row. */
  size_t k = 0, total = (size_t)rows * expected;
  CalcBackend *be = c->backend;
  for (int i = 0; i < count; i++) {
    const CalcStackEntry &e = c->stack[base + i];
    unsigned er = calc_type_rows(e.type), ec = calc_type_cols(e.type);
    for (unsigned y = 0; y < er; y++)
      for (unsigned x = 0; x < ec && k < total; x++, k++)
        be->copy_elem(be->state, e.slot, (int)y, (int)x, t, (int)(k / expected), (int)(k % expected));
  }
  c->top = base;
  return calc_push_value(c, t, calc_type_make(rows, expected, complex));
}

/* The attributes of a table name; a table without a record reads 0. */
struct Attribute {
  const char *name;
  int CalcLutRecord::*field;
};
static const Attribute attributes[] = {
    {"width", &CalcLutRecord::width},
    {"height", &CalcLutRecord::height},
    {"dim", &CalcLutRecord::dim},
};

static int walk_attribute(CalcChecker *c, const CalcNode *n) {
  int r = calc_walk(c, calc_node_link(n, n->child));
  if (r) return r;
  CalcSymbol *s = top(c).kind == CALC_ENTRY_NAME ? calc_symbol_find(c->symbols, top(c).name) : nullptr;
  if (!s || s->lut == -1) return calc_error(c->err, CALC_ERR_NO_ATTRIBUTES);
  c->top--;
  const Attribute *a = std::find_if(std::begin(attributes), std::end(attributes),
                                    [n](const Attribute &x) { return strcmp(n->text, x.name) == 0; });
  if (a == std::end(attributes)) return calc_error(c->err, CALC_ERR_UNKNOWN_ATTRIBUTE, n->text);
  const CalcLutRecord *rec = calc_lut_record(s->lut);
  int value = rec ? rec->*a->field : 0;
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  CalcName name = calc_intern(c->symbols->pool, text, strlen(text));
  int slot = c->backend->real_const(c->backend->state, name);
  if (slot < 0) return too_large(c);
  return calc_push_value(c, slot, CALC_REAL_SCALAR);
}

static int walk_node(CalcChecker *c, const CalcNode *n) {
  CalcBackend *be = c->backend;
  int slot;
  switch (n->kind) {
    case CALC_NODE_REAL:
      slot = be->real_const(be->state, n->text);
      return slot < 0 ? too_large(c) : calc_push_value(c, slot, CALC_REAL_SCALAR);
    case CALC_NODE_IMAG:
      slot = be->imag_const(be->state, n->text);
      return slot < 0 ? too_large(c) : calc_push_value(c, slot, CALC_COMPLEX_SCALAR);
    case CALC_NODE_MATRIX:
      return walk_matrix(c, n);
    case CALC_NODE_IDENT:
      return walk_identifier(c, n);
    case CALC_NODE_CALL:
      return walk_call(c, n);
    case CALC_NODE_OP: {
      /* Only a damaged tree gets here. */
      if (n->op >= CALC_OP_COUNT) return calc_error(c->err, CALC_ERR_UNKNOWN);
      int count = 0;
      for (const CalcNode *a = calc_node_link(n, n->first); a; a = calc_node_link(a, a->next)) {
        int r = calc_walk(c, a);
        if (r) return r;
        count++;
      }
      return calc_builtin_apply(c, n->op, count);
    }
    case CALC_NODE_INDEX:
      return walk_index(c, n);
    case CALC_NODE_PARAM: {
      /* A parameter outside any frame, or past its arguments: a damaged tree. */
      if (c->mark < 0) return calc_error(c->err, CALC_ERR_UNKNOWN);
      int at = c->stack[c->mark].base + n->param;
      if (n->param < 0 || at >= c->mark) return calc_error(c->err, CALC_ERR_UNKNOWN);
      return push(c, c->stack[at]);
    }
    case CALC_NODE_ATTRIBUTE:
      return walk_attribute(c, n);
    default: /* any other kind fails silently */
      return CALC_ERR_UNKNOWN;
  }
}

int calc_walk(CalcChecker *c, const CalcNode *n) {
  if (!n) return calc_error(c->err, CALC_ERR_UNKNOWN);
  for (int i = 0; i < c->active_count; i++)
    if (c->active[i] == n) return calc_error(c->err, CALC_ERR_CYCLE);
  /* Deep nesting and runaway expansion end in a message, not a crash or a hang. */
  if (c->active_count >= CALC_MAX_DEPTH)
    return calc_error(c->err, CALC_ERR_INTERNAL, "expression nested too deeply");
  if (++c->walked > CALC_MAX_WALK) return calc_error(c->err, CALC_ERR_INTERNAL, "expression too large");
  if (!calc_grow(c->active, c->active_capacity, c->active_count + 1)) return calc_error_memory(c->err);
  c->active[c->active_count++] = n;
  int r = walk_node(c, n);
  c->active_count--;
  return r;
}

int calc_check(CalcStream *err, CalcChecker *c, const CalcNode *tree, int *slot, CalcType *type) {
  c->err = err ? err : calc_null_stream();
  int r = push_mark(c, c->top - c->arg_count);
  if (!r) r = calc_walk(c, tree);
  if (!r) r = pop_frame(c);
  if (r) return r;
  if (top(c).kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_NO_ARGS);
  *slot = top(c).slot;
  *type = top(c).type;
  return 0;
}
