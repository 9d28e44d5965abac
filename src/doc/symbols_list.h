/* The symbols panel's list without its widget: one line per user
   definition (the same symbols a worksheet saves) and the label of the
   context menu that removes one. */
#ifndef VANTREL_DOC_SYMBOLS_LIST_H
#define VANTREL_DOC_SYMBOLS_LIST_H

#include <string>
#include <vector>

#include "doc/function_item.h"
#include "engine/calc.h"

/* The list keeps names, not symbol pointers: a symbol may be removed or
   replaced elsewhere before the list is refilled. */
struct SymbolLine {
  std::string name;
  std::string text; /* the definition's source line */
};

/* The listed symbols, in the order the worksheet saves them. */
std::vector<SymbolLine> symbols_list_lines(const CalcEngine *engine, const FuncSymbolSet &owned);

/* Runs a line applied in the symbols panel. A line with a syntax error
   runs not at all: its message goes to err and nothing of it is defined
   (the console, which runs lines as the engine does, would still define
   what came before the error). Otherwise as console_run_line; the engine's
   result, false for a line refused. */
bool symbols_define_line(CalcEngine *engine, const std::string &line, CalcStream *out, CalcStream *err);

/* Remove "f(x,y)" for a function, Remove "a" for a variable. */
std::string symbols_list_remove_label(const CalcSymbol *symbol);

#endif
