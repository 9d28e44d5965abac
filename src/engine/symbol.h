/* Symbol table and the engine instance: definitions, look-ups and the
   processing of a text of definitions and expression lines. */
#ifndef VANTREL_ENGINE_SYMBOL_H
#define VANTREL_ENGINE_SYMBOL_H

#include <cstddef>

#include "engine/stream.h"
#include "engine/tree.h"
#include "engine/value.h"

struct CalcLutRegistry; /* engine/lut.h */

struct CalcSymbol {
  CalcName name;         /* the key up to the first ':' */
  unsigned param_count;  /* 0 for a variable */
  CalcName *params;      /* owned array of param_count names */
  CalcNode *tree;        /* owned, root first; null when none */
  CalcName text;         /* the definition's source line, or null */
  int lut;               /* bound look-up table id, -1 when none */
};

/* Where a definition's expression lies in the text it was read from:
   bytes [begin, end). An expression is never empty, so begin == end
   means no definition was made. */
struct CalcSpan {
  size_t begin;
  size_t end;
};

/* Sorted by the address of the name handle. */
struct CalcSymbolTable {
  CalcSymbol **entries; /* owned */
  int count;
  int capacity;
  CalcStringPool *pool; /* the engine's */
  CalcLutRegistry *luts; /* the engine's: bound tables are released there */
};

/* A caller-owned growable list of symbol pointers. */
struct CalcSymbolList {
  CalcSymbol **items;
  int count;
  int capacity;
};

struct CalcEvaluator;
struct CalcCompiler;
struct CalcTranslator;

/* The engine instance: string pool, symbol table, parse buffer and the three
   back ends; its layout is the engine's own. */
struct CalcEngine;

/* An engine over a run's look-up table registry: tables bound to its
   symbols are released and sampled there. luts may be null for an engine
   that binds no tables. Null when memory is gone. */
CalcEngine *calc_create(CalcLutRegistry *luts);
void calc_destroy(CalcEngine *engine);

/* The parts other layers call into; owned by the engine, valid until calc_destroy. */
CalcSymbolTable *calc_engine_symbols(CalcEngine *engine);
const CalcSymbolTable *calc_engine_symbols(const CalcEngine *engine);
CalcCompiler *calc_engine_compiler(CalcEngine *engine);
CalcTranslator *calc_engine_translator(CalcEngine *engine);
/* The registry the engine was created over. */
CalcLutRegistry *calc_engine_luts(const CalcEngine *engine);

/* Runs a NUL-terminated text of lines; true when the last status is 0. */
bool calc_run_text(CalcStream *out, CalcEngine *engine, const char *text, CalcStream *err);
/* The same for lines handed over by read (see CalcLineReader in parse.h),
   each run as soon as its line end is read: what it prints is out before
   read is called for the next line. Same results as calc_run_text of the
   whole text, also for no lines at all (a syntax error there too). */
bool calc_run_reader(CalcStream *out, CalcEngine *engine, size_t (*read)(void *state, char *buffer, size_t size),
                     void *state, CalcStream *err);

/* Defines (or replaces) name from its parts: a variable when param_count
   is 0, else a function of the param_count names in params (f()= is one
   parameter with the empty name), with body, one line, as its expression.
   The symbol's text is the line that defines it: name, then the
   parameters in brackets joined by ",", then "=" and body. Returns 0, or
   the code of what failed with its message on err: CALC_ERR_BAD_NAME for a
   name or parameter that is no identifier, CALC_ERR_SYNTAX for a body that
   does not parse (or holds a line feed). As in a run of text, a body with
   trailing junk ("x )") still defines what came before the junk and
   reports the syntax error. *symbol (when given) receives the symbol
   defined, null when none was; *span (when given) the bytes of body its
   expression used, empty when nothing was defined. */
int calc_define(CalcEngine *engine, const char *name, unsigned param_count, const char *const *params,
                const char *body, CalcSymbol **symbol, CalcSpan *span, CalcStream *err);

/* Parses text as calc_run_text would, defining and evaluating nothing:
   0, or CALC_ERR_SYNTAX (message on err) when a line does not parse.
   *first (when given) receives the span in text of the expression of the
   first definition a run would make, empty when it makes none; a line
   that defines before its syntax error ("m=7 n=(") counts. */
int calc_check_text(CalcEngine *engine, const char *text, CalcSpan *first, CalcStream *err);

CalcSymbol *calc_symbol_find(const CalcSymbolTable *table, CalcName name);
/* Takes the tree; null when memory is gone (the tree then stays the caller's). */
CalcSymbol *calc_symbol_define(CalcSymbolTable *table, CalcName key, const char *text,
                               size_t length, CalcNode *tree);
void calc_symbol_remove(CalcSymbolTable *table, CalcSymbol *symbol);
void calc_symbol_bind_lut(const char *name, CalcEngine *engine, int id);
/* False (and an empty list) when the list cannot grow. */
bool calc_symbols_snapshot(CalcSymbolList *list, const CalcSymbolTable *table);
void calc_symbol_list_free(CalcSymbolList *list);

/* Finds a symbol by its text (interning it). */
CalcSymbol *calc_symbol_lookup(CalcEngine *engine, const char *name);

/* The text run at start-up. */
extern const char calc_standard_definitions[];

#endif
