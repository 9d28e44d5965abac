/* The symbols panel's list without its widget: one line per user
   definition (the same symbols a worksheet saves) and the label of the
   context menu that removes one. */
#ifndef VANTREL_DOC_SYMBOLS_LIST_H
#define VANTREL_DOC_SYMBOLS_LIST_H

#include <string>
#include <vector>

#include "engine/calc.h"

/* The list keeps names, not symbol pointers: a symbol may be removed or
   replaced elsewhere before the list is refilled. */
struct SymbolLine {
  std::string name;
  std::string text; /* the definition's source line */
};

/* The listed symbols, in the order the worksheet saves them. */
std::vector<SymbolLine> symbols_list_lines(const CalcEngine *engine);

/* Remove "f(x,y)" for a function, Remove "a" for a variable. */
std::string symbols_list_remove_label(const CalcSymbol *symbol);

#endif
