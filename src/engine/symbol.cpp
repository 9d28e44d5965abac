/* Symbol table and the engine instance: definitions, look-ups and
   calc_run_text, which drives the scanner and parser over a text. */
#include "engine/symbol.h"

#include <cstdlib>
#include <cstring>

#include "engine/eval.h"
#include "engine/grow.h"
#include "engine/lut.h"
#include "engine/parse.h"
#include "engine/translate.h"
#include "parser.h"
#define YYSTYPE CALC_YYSTYPE
#include "scanner.h"

const char calc_standard_definitions[] =
    "a=0\nb=0\npi=3.14159265358979323846\ne=2.71828182845904523536\n"
    "deriv(f,x)=(f(x+epsilon)-f(x-epsilon))/(2*epsilon)\nlerp(a,b,t)=a*(1-t)+b*t\n"
    "clamp(lo,hi,x)=min(hi,max(lo,x))\nmag2(x,y)=sqrt(x*x+y*y)\nstep(x,t)=ge(x,t)\n"
    "epsilon=0.001\n";

/* Position of the first entry whose handle is not below name. */
static int lower_bound(const CalcSymbolTable *t, CalcName name) {
  int lo = 0, hi = t->count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (t->entries[mid]->name < name)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

CalcSymbol *calc_symbol_find(const CalcSymbolTable *t, CalcName name) {
  int i = lower_bound(t, name);
  return i < t->count && t->entries[i]->name == name ? t->entries[i] : nullptr;
}

/* Frees what a record owns and releases its table binding. */
static void symbol_clear(CalcSymbol *s) {
  free(s->params);
  calc_tree_free(s->tree);
  if (s->lut >= 0) calc_lut_release(s->lut);
  s->params = nullptr;
  s->tree = nullptr;
}

CalcSymbol *calc_symbol_define(CalcSymbolTable *t, CalcName key, const char *text, size_t length,
                               CalcNode *tree) {
  const char *colon = strchr(key, ':');
  size_t name_length = colon ? (size_t)(colon - key) : strlen(key);
  CalcName name = calc_intern(t->pool, key, name_length);
  int i = lower_bound(t, name);
  CalcSymbol *s;
  if (i < t->count && t->entries[i]->name == name) {
    s = t->entries[i];
    symbol_clear(s);
  } else {
    s = static_cast<CalcSymbol *>(malloc(sizeof *s));
    calc_grow(t->entries, t->capacity, t->count + 1);
    memmove(t->entries + i + 1, t->entries + i, sizeof(CalcSymbol *) * (size_t)(t->count - i));
    t->entries[i] = s;
    t->count++;
  }
  memset(s, 0, sizeof *s);
  /* A replaced definition is an ordinary one: its table was released above. */
  s->lut = -1;
  s->name = name;
  if (colon) {
    const char *p = colon + 1;
    /* f()= gives the key f: and one parameter with the empty name. */
    s->param_count = 1;
    for (const char *q = p; *q; q++)
      if (*q == ',') s->param_count++;
    {
      s->params = static_cast<CalcName *>(malloc(sizeof(CalcName) * s->param_count));
      for (unsigned k = 0; k < s->param_count; k++) {
        const char *end = strchr(p, ',');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        s->params[k] = calc_intern(t->pool, p, n);
        p = end ? end + 1 : p + n;
      }
    }
  }
  s->tree = tree;
  s->text = length ? calc_intern(t->pool, text, length) : nullptr;
  return s;
}

void calc_symbol_remove(CalcSymbolTable *t, CalcSymbol *s) {
  int i = lower_bound(t, s->name);
  if (i >= t->count || t->entries[i] != s) return;
  memmove(t->entries + i, t->entries + i + 1, sizeof(CalcSymbol *) * (size_t)(t->count - i - 1));
  t->count--;
  symbol_clear(s);
  free(s);
}

CalcSymbol *calc_symbol_lookup(CalcEngine *engine, const char *name) {
  return calc_symbol_find(&engine->symbols, calc_intern(engine->pool, name, strlen(name)));
}

void calc_symbol_bind_lut(const char *name, CalcEngine *engine, int id) {
  if (!name || !*name) return;
  CalcName key = calc_intern(engine->pool, name, strlen(name));
  CalcSymbol *s = calc_symbol_find(&engine->symbols, key);
  if (!s) s = calc_symbol_define(&engine->symbols, key, nullptr, 0, nullptr);
  s->lut = id;
}

void calc_symbols_snapshot(CalcSymbolList *list, const CalcSymbolTable *t) {
  calc_grow(list->items, list->capacity, t->count);
  if (t->count) memcpy(list->items, t->entries, sizeof(CalcSymbol *) * (size_t)t->count);
  list->count = t->count;
}

void calc_symbol_list_free(CalcSymbolList *list) {
  free(list->items);
  memset(list, 0, sizeof *list);
}

CalcEngine *calc_create() {
  CalcEngine *e = static_cast<CalcEngine *>(calloc(1, sizeof(CalcEngine)));
  e->pool = calc_string_pool_create();
  e->symbols.pool = e->pool;
  calc_parse_buffer_init(&e->parse);
  e->evaluator = calc_evaluator_create(e);
  e->compiler = calc_compiler_create(e);
  e->translator = calc_translator_create(&e->symbols, e->pool);
  return e;
}

void calc_destroy(CalcEngine *e) {
  if (!e) return;
  calc_translator_destroy(e->translator);
  calc_compiler_destroy(e->compiler);
  calc_evaluator_destroy(e->evaluator);
  calc_parse_buffer_free(&e->parse);
  for (int i = 0; i < e->symbols.count; i++) {
    symbol_clear(e->symbols.entries[i]);
    free(e->symbols.entries[i]);
  }
  free(e->symbols.entries);
  calc_string_pool_destroy(e->pool);
  free(e);
}

int calc_parse_param(const CalcParseBuffer *b, CalcName name) {
  if (b->decl_count == 0) return -1;
  const char *p = strchr(b->decls[b->decl_count - 1], ':');
  if (!p) return -1;
  size_t n = strlen(name);
  for (int index = 0;; index++) {
    p++;
    const char *end = strchr(p, ',');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == n && memcmp(p, name, n) == 0) return index;
    if (!end) return -1;
    p = end;
  }
}

void calc_parse_statement(CalcParseContext *pc, int root) {
  CalcNode *tree = calc_copy_tree(&pc->engine->parse, root);
  pc->status = calc_eval_print(pc->err, pc->engine->evaluator, tree, pc->out);
  calc_tree_free(tree);
}

void calc_parse_definition(CalcParseContext *pc, CalcName key, int root) {
  CalcNode *tree = calc_copy_tree(&pc->engine->parse, root);
  size_t start = pc->decl_line_start < pc->length ? pc->decl_line_start : pc->length;
  const char *line = pc->text + start;
  const char *end = strchr(line, '\n');
  size_t length = end ? (size_t)(end - line) : strlen(line);
  calc_symbol_define(&pc->engine->symbols, key, line, length, tree);
}

bool calc_run_text(CalcStream *out, CalcEngine *engine, const char *text, CalcStream *err) {
  CalcParseContext pc;
  memset(&pc, 0, sizeof pc);
  pc.engine = engine;
  pc.text = text ? text : "";
  pc.length = strlen(pc.text);
  pc.out = out ? out : calc_null_stream();
  pc.err = err ? err : calc_null_stream();
  calc_parse_buffer_clear(&engine->parse);

  yyscan_t scanner;
  if (calc_yylex_init_extra(&pc, &scanner) != 0) {
    fputs("vantrel: cannot create the scanner\n", stderr);
    exit(2);
  }
  calc_yyparse(scanner, &pc);
  calc_yylex_destroy(scanner);
  calc_parse_buffer_clear(&engine->parse);
  return pc.status == 0;
}
