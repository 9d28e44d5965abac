/* The type checker: resolves names, inlines variables and user functions,
   checks types and dimensions, and drives a back end. */
#include "engine/check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine/builtin.h"
#include "engine/errors.h"
#include "engine/engine_internal.h"
#include "engine/grow.h"
#include "engine/lut.h"

/* {====== Walk frames
   The walker keeps the nodes it is inside on a stack of frames in memory of
   its own instead of recursing on the C stack: a sum of a million terms is a
   tree a million nodes deep, and a chain of 100 000 definitions each using
   the last nests 100 000 trees, both ordinary input. A frame costs a few
   dozen bytes, so memory stays in proportion to the text; a thread with a
   larger C stack would need a fixed bound on that depth instead. Each node
   kind's walk is a small state machine: a step either finishes the node,
   or starts one child and resumes when the child has left its result on
   the value stack. */

struct CalcWalkFrame {
  const CalcNode *node;
  const CalcNode *next; /* the operand, argument or element to walk next */
  int count;            /* operands, arguments or elements walked */
  int16_t step;         /* 0 = not started; then the kind's own steps */
  bool tree;            /* a definition's whole tree: in the active set */
};

/* A matrix literal being walked (one per matrix frame, innermost last):
   the row being walked, the expected row width, the running width, the
   rows so far, whether an element was complex, and the value stack index
   of its first element. Kept apart so that the frames of long chains stay
   small. */
struct CalcMatrixWalk {
  const CalcNode *row;
  unsigned expected, width, rows;
  int base;
  bool complex;
};

/* Definition trees being walked: entering one again is a cyclical
   definition. A tree can be reached again only through its root (a name
   or a call), so watching roots finds every cycle a walk of all nodes
   would, at the same moment, in constant time per entry. */
struct CalcActiveTrees {
  std::unordered_set<const CalcNode *> roots;
};

void calc_checker_init(CalcChecker *c, CalcBackend *backend, const CalcSymbolTable *symbols) {
  memset(c, 0, sizeof *c);
  c->backend = backend;
  c->symbols = symbols;
  c->err = calc_null_stream();
  c->mark = -1;
  c->active = new (std::nothrow) CalcActiveTrees; /* null: every walk reports no memory */
}

void calc_checker_free(CalcChecker *c) {
  free(c->stack);
  free(c->frames);
  free(c->matrices);
  delete c->active;
  c->stack = nullptr;
  c->frames = nullptr;
  c->matrices = nullptr;
  c->active = nullptr;
}

void calc_checker_reset(CalcChecker *c) {
  c->top = 0;
  c->mark = -1;
  c->frame_count = 0;
  c->matrix_count = 0;
  if (c->active && !c->active->roots.empty()) c->active->roots.clear();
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

/* A shape past the bounds, named with the bound it passes. */
static int too_large_shape(CalcChecker *c, size_t rows, size_t cols) {
  char message[128];
  if (rows > CALC_ROWS_MASK || cols > CALC_ROWS_MASK) {
    if (rows <= 1 || cols <= 1)
      snprintf(message, sizeof message, "value too large: a vector holds at most %u elements", (unsigned)CALC_ROWS_MASK);
    else
      snprintf(message, sizeof message, "value too large: a matrix holds at most %u rows and %u columns",
               (unsigned)CALC_ROWS_MASK, (unsigned)CALC_ROWS_MASK);
  } else if (rows * cols > CALC_MAX_ELEMENTS) {
    snprintf(message, sizeof message, "value too large: a matrix holds at most %u elements",
             (unsigned)CALC_MAX_ELEMENTS);
  } else {
    return too_large(c);
  }
  return calc_error(c->err, CALC_ERR_INTERNAL, message);
}

/* A back-end slot for a new temporary, refusing values beyond the bounds. */
static int temp(CalcChecker *c, unsigned rows, unsigned cols, bool complex, int *slot) {
  if (rows == 0 || cols == 0) return too_large(c);
  if (rows > CALC_ROWS_MASK || cols > CALC_ROWS_MASK || (size_t)rows * cols > CALC_MAX_ELEMENTS)
    return too_large_shape(c, rows, cols);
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
    if ((size_t)calc_type_rows(result) * calc_type_cols(result) > CALC_MAX_ELEMENTS)
      return too_large_shape(c, calc_type_rows(result), calc_type_cols(result));
    slot = be->op2(be->state, variant, args[0].slot, args[1].slot, result);
  }
  if (slot < 0) return too_large(c);
  c->top -= count;
  return calc_push_value(c, slot, result);
}

static CalcWalkFrame &frame(CalcChecker *c) { return c->frames[c->frame_count - 1]; }
static CalcMatrixWalk &matrix(CalcChecker *c) { return c->matrices[c->matrix_count - 1]; }

/* Starts the walk of a node: the next step of the loop in calc_walk runs it.
   A definition's tree comes with the symbol's name, which a cycle names. */
static int enter(CalcChecker *c, const CalcNode *n, bool tree, CalcName name = nullptr) {
  if (!n) return calc_error(c->err, CALC_ERR_UNKNOWN);
  if (!c->active) return calc_error_memory(c->err);
  if (tree && c->active->roots.count(n)) return calc_error(c->err, CALC_ERR_CYCLE, name ? name : "");
  /* Runaway expansion (a definition using the last one twice, many times
     over) ends in a message, not a hang. */
  if (++c->walked > CALC_MAX_WALK) return calc_error(c->err, CALC_ERR_INTERNAL, "expression too large");
  if (!calc_grow(c->frames, c->frame_capacity, c->frame_count + 1)) return calc_error_memory(c->err);
  if (tree) c->active->roots.insert(n);
  CalcWalkFrame f{};
  f.node = n;
  f.tree = tree;
  c->frames[c->frame_count++] = f;
  return 0;
}

/* The node is done: its result is on the value stack. */
static int leave(CalcChecker *c) {
  const CalcWalkFrame &f = frame(c);
  if (f.tree) c->active->roots.erase(f.node);
  if (f.node->kind == CALC_NODE_MATRIX && f.step != 0) c->matrix_count--;
  c->frame_count--;
  return 0;
}

/* The frame's next list member, walked as a child; false at the list's end. */
static bool next_child(CalcChecker *c, int *r) {
  CalcWalkFrame &f = frame(c);
  const CalcNode *a = f.next;
  if (!a) return false;
  f.next = calc_node_link(a, a->next);
  f.count++;
  *r = enter(c, a, false);
  return true;
}

/* }====== */

static int step_identifier(CalcChecker *c) {
  const CalcNode *n = frame(c).node;
  CalcSymbol *s = calc_symbol_find(c->symbols, n->text);
  if (frame(c).step == 1) { /* the variable's tree is done */
    if (c->backend->variable_done && top(c).kind == CALC_ENTRY_VALUE)
      c->backend->variable_done(c->backend->state, s, top(c).type);
    return leave(c);
  }
  int r;
  if (s) {
    if (s->param_count != 0 || s->lut != -1) {
      r = push_name(c, n->text);
    } else {
      if (!s->tree) return calc_error(c->err, CALC_ERR_NOT_DEFINED, n->text);
      CalcType type;
      int slot = c->backend->variable ? c->backend->variable(c->backend->state, s, &type) : -1;
      if (slot >= 0) {
        r = calc_push_value(c, slot, type);
        return r ? r : leave(c);
      }
      frame(c).step = 1;
      return enter(c, s->tree, true, s->name); /* variables expand at every use */
    }
  } else if (calc_builtin_find(n->text) >= 0) {
    r = push_name(c, n->text);
  } else {
    return calc_error(c->err, CALC_ERR_NOT_FOUND, n->text);
  }
  return r ? r : leave(c);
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
  int dim = calc_lut_result_dim(c->symbols->luts, s->lut);
  int slots[2] = {args[0].slot, count == 2 ? args[1].slot : 0};
  int slot = c->backend->lut(c->backend->state, s->lut, count, slots);
  if (slot < 0) return too_large(c);
  c->top -= count;
  return calc_push_value(c, slot, calc_type_make(1, (unsigned)dim, false));
}

/* Steps: 0 start, 1 arguments in order, 2 the callee has been walked,
   3 a user function's tree has been walked. */
static int step_call(CalcChecker *c) {
  CalcWalkFrame &f = frame(c);
  const CalcNode *n = f.node;
  int r = 0;
  switch (f.step) {
    case 0:
      f.next = calc_node_link(n, n->first);
      f.step = 1;
      /* fall through */
    case 1:
      if (next_child(c, &r)) return r;
      f.step = 2;
      return enter(c, calc_node_link(n, n->child), false);
    case 2: {
      int count = f.count;
      if (top(c).kind != CALC_ENTRY_NAME) return calc_error(c->err, CALC_ERR_NOT_FUNCTION);
      CalcName name = top(c).name;
      c->top--;
      CalcSymbol *s = calc_symbol_find(c->symbols, name);
      if (s && s->lut == -1) {
        if ((int)s->param_count != count)
          return calc_error(c->err, CALC_ERR_ARG_COUNT, name, (int)s->param_count, count);
        if (!s->tree) return calc_error(c->err, CALC_ERR_NOT_DEFINED, name);
        r = push_mark(c, c->top - count);
        if (r) return r;
        f.step = 3;
        return enter(c, s->tree, true, s->name);
      }
      if (s) {
        r = walk_lut_call(c, s, count);
      } else {
        int op = calc_builtin_find(name);
        r = op >= 0 ? calc_builtin_apply(c, op, count) : calc_error(c->err, CALC_ERR_NOT_FOUND, name);
      }
      return r ? r : leave(c);
    }
    default:
      r = pop_frame(c);
      return r ? r : leave(c);
  }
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
    if (out->size() > CALC_ROWS_MASK) return too_large_shape(c, out->size(), 1);
  }
  return 0;
}

/* After the target has been walked. */
static int finish_index(CalcChecker *c, const CalcNode *n) {
  if (top(c).kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_NOT_ARITHMETIC);
  CalcStackEntry target = top(c);
  const CalcNode *cols_list = calc_node_link(n, n->first);
  const CalcNode *rows_list = cols_list ? calc_node_link(cols_list, cols_list->down) : nullptr;
  std::vector<int> cols, rows;
  int r = resolve_list(c, cols_list, calc_type_cols(target.type), CALC_ERR_COL_RANGE, &cols);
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

/* Counts the element just walked into the literal's shape. */
static int matrix_element(CalcChecker *c, CalcMatrixWalk &m) {
  if (top(c).kind != CALC_ENTRY_VALUE) return calc_error(c->err, CALC_ERR_NOT_ARITHMETIC);
  CalcType t = top(c).type;
  m.complex = m.complex || calc_type_complex(t);
  m.width += calc_type_cols(t);
  if (calc_type_rows(t) > 1) {
    if (m.rows == 0)
      m.expected = m.width;
    else if (m.expected != m.width)
      return calc_error(c->err, CALC_ERR_BAD_ELEMENT);
    m.rows++;
    m.width = calc_type_cols(t);
  }
  if (calc_type_rows(t) > 2) {
    if (m.expected != m.width) return calc_error(c->err, CALC_ERR_BAD_ELEMENT);
    m.rows += calc_type_rows(t) - 2;
  }
  if (m.rows > CALC_ROWS_MASK || m.width > CALC_ROWS_MASK)
    return too_large_shape(c, m.rows ? m.rows : 1, m.width > m.expected ? m.width : m.expected);
  return 0;
}

/* At the end of a row. */
static int matrix_row_end(CalcChecker *c, CalcMatrixWalk &m) {
  if (m.rows == 0)
    m.expected = m.width;
  else if (m.expected != m.width)
    return calc_error(c->err, CALC_ERR_BAD_ELEMENT);
  m.rows++;
  m.width = 0;
  return 0;
}

/* Entries of every element, row by row, fill the literal row by row. */
static int matrix_build(CalcChecker *c, const CalcMatrixWalk &m, int count) {
  int t, r = temp(c, m.rows, m.expected, m.complex, &t);
  if (r) return r;
  size_t k = 0, total = (size_t)m.rows * m.expected;
  CalcBackend *be = c->backend;
  for (int i = 0; i < count; i++) {
    const CalcStackEntry &e = c->stack[m.base + i];
    unsigned er = calc_type_rows(e.type), ec = calc_type_cols(e.type);
    for (unsigned y = 0; y < er; y++)
      for (unsigned x = 0; x < ec && k < total; x++, k++)
        be->copy_elem(be->state, e.slot, (int)y, (int)x, t, (int)(k / m.expected), (int)(k % m.expected));
  }
  c->top = m.base;
  return calc_push_value(c, t, calc_type_make(m.rows, m.expected, m.complex));
}

/* Steps: 0 start, 1 the next element of the row (or the row's end),
   2 an element has been walked. */
static int step_matrix(CalcChecker *c) {
  CalcWalkFrame &f = frame(c);
  int r = 0;
  if (f.step == 0) {
    if (!calc_grow(c->matrices, c->matrix_capacity, c->matrix_count + 1)) return calc_error_memory(c->err);
    CalcMatrixWalk m{};
    m.row = f.next = calc_node_link(f.node, f.node->child);
    m.base = c->top;
    c->matrices[c->matrix_count++] = m;
    f.step = 1;
    return 0;
  }
  CalcMatrixWalk &m = matrix(c);
  if (f.step == 2) {
    f.step = 1;
    return matrix_element(c, m);
  }
  if (m.row && f.next) {
    f.step = 2;
    next_child(c, &r);
    return r;
  }
  if (!m.row) {
    r = matrix_build(c, m, f.count);
    return r ? r : leave(c);
  }
  r = matrix_row_end(c, m);
  m.row = f.next = calc_node_link(m.row, m.row->down);
  return r;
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

/* After the target has been walked. */
static int finish_attribute(CalcChecker *c, const CalcNode *n) {
  CalcSymbol *s = top(c).kind == CALC_ENTRY_NAME ? calc_symbol_find(c->symbols, top(c).name) : nullptr;
  if (!s || s->lut == -1) return calc_error(c->err, CALC_ERR_NO_ATTRIBUTES);
  c->top--;
  const Attribute *a = std::find_if(std::begin(attributes), std::end(attributes),
                                    [n](const Attribute &x) { return strcmp(n->text, x.name) == 0; });
  if (a == std::end(attributes)) return calc_error(c->err, CALC_ERR_UNKNOWN_ATTRIBUTE, n->text);
  const CalcLutRecord *rec = calc_lut_record(c->symbols->luts, s->lut);
  int value = rec ? rec->*a->field : 0;
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  CalcName name = calc_intern(c->symbols->pool, text, strlen(text));
  if (!name) return calc_error_memory(c->err);
  int slot = c->backend->real_const(c->backend->state, name);
  if (slot < 0) return too_large(c);
  return calc_push_value(c, slot, CALC_REAL_SCALAR);
}

/* One step of the innermost node's walk. */
static int step(CalcChecker *c) {
  CalcWalkFrame &f = frame(c);
  const CalcNode *n = f.node;
  CalcBackend *be = c->backend;
  int slot, r = 0;
  switch (n->kind) {
    case CALC_NODE_REAL:
      slot = be->real_const(be->state, n->text);
      r = slot < 0 ? too_large(c) : calc_push_value(c, slot, CALC_REAL_SCALAR);
      break;
    case CALC_NODE_IMAG:
      slot = be->imag_const(be->state, n->text);
      r = slot < 0 ? too_large(c) : calc_push_value(c, slot, CALC_COMPLEX_SCALAR);
      break;
    case CALC_NODE_MATRIX:
      return step_matrix(c);
    case CALC_NODE_IDENT:
      return step_identifier(c);
    case CALC_NODE_CALL:
      return step_call(c);
    case CALC_NODE_OP:
      if (f.step == 0) {
        /* Only a damaged tree gets here. */
        if (n->op >= CALC_OP_COUNT) return calc_error(c->err, CALC_ERR_UNKNOWN);
        f.next = calc_node_link(n, n->first);
        f.step = 1;
      }
      if (next_child(c, &r)) return r;
      r = calc_builtin_apply(c, n->op, f.count);
      break;
    case CALC_NODE_INDEX:
    case CALC_NODE_ATTRIBUTE:
      if (f.step == 0) {
        f.step = 1;
        return enter(c, calc_node_link(n, n->child), false);
      }
      r = n->kind == CALC_NODE_INDEX ? finish_index(c, n) : finish_attribute(c, n);
      break;
    case CALC_NODE_PARAM: {
      /* A parameter outside any frame, or past its arguments: a damaged tree. */
      if (c->mark < 0) return calc_error(c->err, CALC_ERR_UNKNOWN);
      int at = c->stack[c->mark].base + n->param;
      if (n->param < 0 || at >= c->mark) return calc_error(c->err, CALC_ERR_UNKNOWN);
      r = push(c, c->stack[at]);
      break;
    }
    default: /* any other kind fails silently */
      return CALC_ERR_UNKNOWN;
  }
  return r ? r : leave(c);
}

int calc_walk(CalcChecker *c, const CalcNode *tree) {
  int bottom = c->frame_count;
  int r = enter(c, tree, true);
  while (!r && c->frame_count > bottom) r = step(c);
  /* A failed walk stops where it was: its message is printed, the partial
     values go with the next reset. */
  while (c->frame_count > bottom) leave(c);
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
