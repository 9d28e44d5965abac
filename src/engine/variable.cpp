/* Variables as numbers: values read with the evaluator and assigned as
   trees of exact literals, never through six-digit text. */
#include "engine/variable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/builtin.h"
#include "engine/engine_internal.h"
#include "engine/grow.h"

/* Evaluates the variable as the console evaluates its name; the value
   lies in the evaluator's pool until its next use. */
static int evaluate(CalcEngine *engine, const CalcSymbol *symbol, const CalcElem **value, CalcType *type,
                    CalcStream *err) {
  if (!engine || !symbol) return calc_error(err, CALC_ERR_INTERNAL, "no variable given");
  char name[64];
  if (symbol->param_count != 0)
    return calc_error(err, CALC_ERR_RETURN_TYPE, calc_type_name(CALC_FUNCTION_TYPE, name, sizeof name));
  CalcNode line;
  memset(&line, 0, sizeof line);
  line.kind = CALC_NODE_IDENT;
  line.text = symbol->name;
  return calc_eval(engine->evaluator, &line, value, type, err);
}

int calc_variable_get(CalcEngine *engine, const CalcSymbol *symbol, CalcType *type, CalcElem *elements,
                      size_t capacity, CalcStream *err) {
  err = err ? err : calc_null_stream();
  const CalcElem *value = nullptr;
  CalcType t;
  int r = evaluate(engine, symbol, &value, &t, err);
  if (r) return r;
  *type = t;
  if (!elements) return 0;
  size_t count = calc_type_count(t);
  if (count > capacity) return calc_error_too_large(err);
  memcpy(elements, value, sizeof(CalcElem) * count);
  return 0;
}

int calc_variable_get_real(CalcEngine *engine, const CalcSymbol *symbol, double *value, CalcStream *err) {
  err = err ? err : calc_null_stream();
  const CalcElem *v = nullptr;
  CalcType type;
  int r = evaluate(engine, symbol, &v, &type, err);
  if (r) return r;
  if (type != CALC_REAL_SCALAR) {
    char name[64];
    return calc_error(err, CALC_ERR_RETURN_TYPE, calc_type_name(type, name, sizeof name));
  }
  *value = v->re;
  return 0;
}

namespace {
/* A growing NUL-terminated text. */
struct Text {
  char *data = nullptr;
  size_t length = 0, capacity = 0;
  bool ok = true;

  ~Text() { free(data); }
  void add(const char *s) {
    size_t n = strlen(s);
    if (!ok || !(ok = calc_grow(data, capacity, length + n + 1))) return;
    memcpy(data + length, s, n + 1);
    length += n;
  }
};
}  // namespace

/* A literal node holding the number's exact text; false when the pool
   cannot hold the text. */
static bool literal(CalcEngine *engine, int kind, double value, CalcNode *n) {
  char text[CALC_NUMBER_TEXT_SIZE];
  calc_number_text(value, text);
  memset(n, 0, sizeof *n);
  n->kind = kind;
  n->text = calc_intern(engine->pool, text, strlen(text));
  return n->text != nullptr;
}

/* Writes the element's nodes from nodes[0] on. A complex element is
   re - (-im)i: the real-minus-complex kernel gives (re - 0, im) exactly,
   where re + im i would turn a -0 part into +0. */
static bool element_nodes(CalcEngine *engine, const CalcElem &e, bool complex, CalcNode *nodes) {
  if (!complex) return literal(engine, CALC_NODE_REAL, e.re, &nodes[0]);
  memset(&nodes[0], 0, sizeof nodes[0]);
  nodes[0].kind = CALC_NODE_OP;
  nodes[0].op = CALC_OP_SUB;
  nodes[0].first = 1;
  if (!literal(engine, CALC_NODE_REAL, e.re, &nodes[1]) || !literal(engine, CALC_NODE_IMAG, -e.im, &nodes[2]))
    return false;
  nodes[1].next = 1;
  return true;
}

static void element_text(Text *text, const CalcElem &e, bool complex) {
  char number[CALC_NUMBER_TEXT_SIZE];
  text->add(calc_number_text(e.re, number));
  if (!complex) return;
  text->add(std::signbit(e.im) ? "-" : "+");
  text->add(calc_number_text(std::fabs(e.im), number));
  text->add("i");
}

int calc_variable_assign(CalcEngine *engine, const char *name, CalcType type, const CalcElem *elements,
                         CalcStream *err) {
  err = err ? err : calc_null_stream();
  if (!engine || !calc_is_identifier(name))
    return calc_error(err, CALC_ERR_SYNTAX, "a variable's name is a letter or _ followed by letters, digits or _");
  size_t count = calc_type_count(type);
  if ((type & CALC_NOT_VALUE) || count == 0 || !elements) {
    char type_name[64];
    return calc_error(err, CALC_ERR_RETURN_TYPE, calc_type_name(type, type_name, sizeof type_name));
  }
  if (count > CALC_MAX_ELEMENTS) return calc_error_too_large(err);
  bool complex = calc_type_complex(type);
  unsigned rows = calc_type_rows(type), cols = calc_type_cols(type);

  /* Root first: the matrix node (when more than one element), then each
     element's nodes, row by row. */
  size_t per = complex ? 3 : 1, head = count > 1 ? 1 : 0;
  CalcNode *tree = static_cast<CalcNode *>(malloc(sizeof(CalcNode) * (head + count * per)));
  if (!tree) return calc_error_memory(err);
  Text text;
  text.add(name);
  text.add("=");
  if (head) {
    memset(&tree[0], 0, sizeof tree[0]);
    tree[0].kind = CALC_NODE_MATRIX;
    tree[0].child = 1;
    text.add("{");
  }
  for (unsigned r = 0; r < rows; r++) {
    for (unsigned c = 0; c < cols; c++) {
      size_t k = (size_t)r * cols + c, at = head + k * per;
      if (!element_nodes(engine, elements[k], complex, &tree[at])) text.ok = false;
      if (c + 1 < cols) tree[at].next = (int32_t)per;
      if (c == 0 && r + 1 < rows) tree[at].down = (int32_t)(per * cols);
      if (c) text.add(", ");
      element_text(&text, elements[k], complex);
    }
    if (head && r + 1 < rows) text.add("; ");
  }
  if (head) text.add("}");
  if (!text.ok) {
    calc_tree_free(tree);
    return calc_error_memory(err);
  }
  CalcName key = calc_intern(engine->pool, name, strlen(name));
  if (!calc_symbol_define(&engine->symbols, key, text.data, text.length, tree)) {
    calc_tree_free(tree);
    return calc_error_memory(err);
  }
  return 0;
}

int calc_variable_assign_real(CalcEngine *engine, const char *name, double value, CalcStream *err) {
  CalcElem e = {value, 0};
  return calc_variable_assign(engine, name, CALC_REAL_SCALAR, &e, err);
}
