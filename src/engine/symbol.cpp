/* Symbol table and the engine instance: definitions, look-ups, bindings
   and the engine's creation and destruction. */
#include "engine/symbol.h"

#include <cstdlib>
#include <cstring>

#include "engine/engine_internal.h"
#include "engine/eval.h"
#include "engine/grow.h"
#include "engine/lut.h"
#include "engine/translate.h"

// One definition per line, run as a text when an engine starts.
const char calc_standard_definitions[] =
    "a=0\nb=0\npi=3.14159265358979323846\ne=2.71828182845904523536\n"
    "deriv(f,x)=(f(x+epsilon)-f(x-epsilon))/(2*epsilon)\nlerp(a,b,t)=a*(1-t)+b*t\n"
    "clamp(lo,hi,x)=min(hi,max(lo,x))\nmag2(x,y)=sqrt(x*x+y*y)\nstep(x,t)=ge(x,t)\n"
    "epsilon=0.001\n";

/* Position of the first entry whose handle is not below name. */
static int lower_bound(const CalcSymbolTable *t, CalcName name) {
  // Handles are interned, so equal names are equal pointers. The table is sorted by those pointer
  // values, which gives it no alphabetical order. A name that is absent yields the position where
  // it would be inserted.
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
static void symbol_clear(CalcLutRegistry *luts, CalcSymbol *s) {
  free(s->params);
  calc_tree_free(s->tree);
  // A lut of -1 means no table is bound, and nothing is released.
  if (s->lut >= 0) calc_lut_release(luts, s->lut);
  s->params = nullptr;
  s->tree = nullptr;
}

CalcSymbol *calc_symbol_define(CalcSymbolTable *t, CalcName key, const char *text, size_t length,
                               CalcNode *tree) {
  if (!key) return nullptr; /* a key the pool could not hold */
  const char *colon = strchr(key, ':');
  // A key such as "f:x,y" gives the name "f" and the parameter text "x,y".
  size_t name_length = colon ? (size_t)(colon - key) : strlen(key);
  CalcName name = calc_intern(t->pool, key, name_length);
  // A length of 0 leaves the symbol with no source text, as for a table binding.
  CalcName line = length ? calc_intern(t->pool, text, length) : nullptr;
  if (!name || (length && !line)) return nullptr;
  /* The parameters are made before the table changes, so that running out
     of memory leaves every definition as it was. */
  unsigned param_count = 0;
  CalcName *params = nullptr;
  if (colon) {
    const char *p = colon + 1;
    /* f()= gives the key f: and one parameter with the empty name. */
    param_count = 1;
    // The count is the commas plus one: "x,y" gives 2, and the empty text after "f:" gives 1
    // parameter with the empty name.
    for (const char *q = p; *q; q++)
      if (*q == ',') param_count++;
    params = static_cast<CalcName *>(malloc(sizeof(CalcName) * param_count));
    if (!params) return nullptr;
    for (unsigned k = 0; k < param_count; k++) {
      const char *end = strchr(p, ',');
      size_t n = end ? (size_t)(end - p) : strlen(p);
      params[k] = calc_intern(t->pool, p, n);
      if (!params[k]) {
        free(params);
        return nullptr;
      }
      // After the last parameter, p is moved to the terminating NUL.
      p = end ? end + 1 : p + n;
    }
  }
  int i = lower_bound(t, name);
  CalcSymbol *s;
  if (i < t->count && t->entries[i]->name == name) {
    s = t->entries[i];
    // An existing record is reused in place, so pointers already held to it see the new
    // definition.
    symbol_clear(t->luts, s);
  } else {
    s = static_cast<CalcSymbol *>(malloc(sizeof *s));
    // On failure the table is unchanged, and the tree is still the caller's to free.
    if (!s || !calc_grow(t->entries, t->capacity, t->count + 1)) {
      free(s);
      free(params);
      return nullptr;
    }
    // The tail moves up one slot so that the entries stay sorted.
    memmove(t->entries + i + 1, t->entries + i, sizeof(CalcSymbol *) * (size_t)(t->count - i));
    t->entries[i] = s;
    t->count++;
  }
  // The record is wiped so that no field from a previous definition survives.
  memset(s, 0, sizeof *s);
  /* A replaced definition is an ordinary one: its table was released above. */
  s->lut = -1;
  s->name = name;
  s->param_count = param_count;
  s->params = params;
  s->tree = tree;
  s->text = line;
  return s;
}

void calc_symbol_remove(CalcSymbolTable *t, CalcSymbol *s) {
  int i = lower_bound(t, s->name);
  // Only this exact record is removed; a pointer not in the table leaves the table as it was.
  if (i >= t->count || t->entries[i] != s) return;
  memmove(t->entries + i, t->entries + i + 1, sizeof(CalcSymbol *) * (size_t)(t->count - i - 1));
  t->count--;
  symbol_clear(t->luts, s);
  free(s);
}

CalcSymbol *calc_symbol_lookup(CalcEngine *engine, const char *name) {
  return calc_symbol_find(&engine->symbols, calc_intern(engine->pool, name, strlen(name)));
}

void calc_symbol_bind_lut(const char *name, CalcEngine *engine, int id) {
  if (!name || !*name) return;
  CalcName key = calc_intern(engine->pool, name, strlen(name));
  CalcSymbol *s = calc_symbol_find(&engine->symbols, key);
  // A name with no definition gets an empty record (no text, no tree) just to carry the table id.
  if (!s) s = calc_symbol_define(&engine->symbols, key, nullptr, 0, nullptr);
  if (s) s->lut = id;
}

bool calc_symbols_snapshot(CalcSymbolList *list, const CalcSymbolTable *t) {
  // On failure the list reports no items; on success it holds only pointers, and the records stay
  // owned by the table.
  if (!calc_grow(list->items, list->capacity, t->count)) {
    list->count = 0;
    return false;
  }
  if (t->count) memcpy(list->items, t->entries, sizeof(CalcSymbol *) * (size_t)t->count);
  list->count = t->count;
  return true;
}

void calc_symbol_list_free(CalcSymbolList *list) {
  free(list->items);
  memset(list, 0, sizeof *list);
}

CalcEngine *calc_create(CalcLutRegistry *luts) {
  // calloc zeroes every back end, so calc_destroy can tear down an engine that was only partly
  // made.
  CalcEngine *e = static_cast<CalcEngine *>(calloc(1, sizeof(CalcEngine)));
  if (!e) return nullptr;
  e->luts = luts;
  e->pool = calc_string_pool_create();
  e->symbols.pool = e->pool;
  e->symbols.luts = luts;
  calc_parse_buffer_init(&e->parse);
  if (e->pool) {
    e->evaluator = calc_evaluator_create(e);
    e->compiler = calc_compiler_create(e);
    e->translator = calc_translator_create(&e->symbols, e->pool);
  }
  // If any back end is missing, the whole engine is discarded; without a pool, none of them are
  // created.
  if (!e->evaluator || !e->compiler || !e->translator) {
    calc_destroy(e);
    return nullptr;
  }
  return e;
}

CalcSymbolTable *calc_engine_symbols(CalcEngine *engine) { return &engine->symbols; }
const CalcSymbolTable *calc_engine_symbols(const CalcEngine *engine) { return &engine->symbols; }
CalcCompiler *calc_engine_compiler(CalcEngine *engine) { return engine->compiler; }
CalcTranslator *calc_engine_translator(CalcEngine *engine) { return engine->translator; }
CalcLutRegistry *calc_engine_luts(const CalcEngine *engine) { return engine ? engine->luts : nullptr; }

void calc_destroy(CalcEngine *e) {
  if (!e) return;
  // The back ends go first, since the translator was built over this symbol table and pool.
  calc_translator_destroy(e->translator);
  calc_compiler_destroy(e->compiler);
  calc_evaluator_destroy(e->evaluator);
  calc_parse_buffer_free(&e->parse);
  for (int i = 0; i < e->symbols.count; i++) {
    // symbol_clear also releases each bound table in the engine's registry.
    symbol_clear(e->luts, e->symbols.entries[i]);
    free(e->symbols.entries[i]);
  }
  free(e->symbols.entries);
  calc_string_pool_destroy(e->pool);
  free(e);
}
