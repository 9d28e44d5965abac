/* Symbol table and the engine instance: definitions, look-ups and the
   processing of a text of definitions and expression lines. */
#ifndef VANTREL_ENGINE_SYMBOL_H
#define VANTREL_ENGINE_SYMBOL_H

#include <cstddef>

#include "engine/stream.h"
#include "engine/tree.h"
#include "engine/value.h"

struct CalcSymbol {
  CalcName name;         /* the key up to the first ':' */
  unsigned param_count;  /* 0 for a variable */
  CalcName *params;      /* owned array of param_count names */
  CalcNode *tree;        /* owned, root first; null when none */
  CalcName text;         /* the definition's source line, or null */
  int lut;               /* bound look-up table id, -1 when none */
  unsigned graph_function; /* 1 when owned by a function panel */
};

/* Sorted by the address of the name handle. */
struct CalcSymbolTable {
  CalcSymbol **entries; /* owned */
  int count;
  int capacity;
  CalcStringPool *pool; /* the engine's */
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

struct CalcEngine {
  CalcStringPool *pool;
  CalcSymbolTable symbols;
  CalcParseBuffer parse;
  CalcEvaluator *evaluator;
  CalcCompiler *compiler;
  CalcTranslator *translator;
};

CalcEngine *calc_create();
void calc_destroy(CalcEngine *engine);

/* Runs a NUL-terminated text of lines; true when the last status is 0. */
bool calc_run_text(CalcStream *out, CalcEngine *engine, const char *text, CalcStream *err);

CalcSymbol *calc_symbol_find(const CalcSymbolTable *table, CalcName name);
CalcSymbol *calc_symbol_define(CalcSymbolTable *table, CalcName key, const char *text,
                               size_t length, CalcNode *tree);
void calc_symbol_remove(CalcSymbolTable *table, CalcSymbol *symbol);
void calc_symbol_bind_lut(const char *name, CalcEngine *engine, int id);
void calc_symbols_snapshot(CalcSymbolList *list, const CalcSymbolTable *table);
void calc_symbol_list_free(CalcSymbolList *list);

/* Finds a symbol by its text (interning it). */
CalcSymbol *calc_symbol_lookup(CalcEngine *engine, const char *name);

/* The text run at start-up. */
extern const char calc_standard_definitions[];

#endif
