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

/* The engine instance: string pool, symbol table, parse buffer and the three
   back ends; its layout is the engine's own. */
struct CalcEngine;

/* Null when memory is gone. */
CalcEngine *calc_create();
void calc_destroy(CalcEngine *engine);

/* The parts other layers call into; owned by the engine, valid until calc_destroy. */
CalcSymbolTable *calc_engine_symbols(CalcEngine *engine);
const CalcSymbolTable *calc_engine_symbols(const CalcEngine *engine);
CalcCompiler *calc_engine_compiler(CalcEngine *engine);
CalcTranslator *calc_engine_translator(CalcEngine *engine);

/* Runs a NUL-terminated text of lines; true when the last status is 0. */
bool calc_run_text(CalcStream *out, CalcEngine *engine, const char *text, CalcStream *err);
/* The same for lines handed over by read (see CalcLineReader in parse.h),
   each run as soon as its line end is read: what it prints is out before
   read is called for the next line. Same results as calc_run_text of the
   whole text, also for no lines at all (a syntax error there too). */
bool calc_run_reader(CalcStream *out, CalcEngine *engine, size_t (*read)(void *state, char *buffer, size_t size),
                     void *state, CalcStream *err);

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
