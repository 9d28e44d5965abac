/* The user's definitions as a worksheet saves them: which symbols are
   saved, and the "symb" block that holds them. */
#ifndef VANTREL_DOC_SYMBOLS_SECTION_H
#define VANTREL_DOC_SYMBOLS_SECTION_H

#include <vector>

#include "doc/function_item.h"
#include "doc/wsrecord.h"
#include "engine/calc.h"

/* By name, the symbols with a definition text that are not among owned
   (not a function item's equation, not a bare table name). */
std::vector<const CalcSymbol *> symbols_to_save(const CalcEngine *engine, const FuncSymbolSet &owned);

/* The "symb" block: version 1, the count, then name, text and graph
   function field (0: owned symbols are not saved) of each symbol to save. A text that would fail with a
   syntax error when loaded is written as the part of it that made the
   definition (definition_clean_text), and a symbol without such a part
   is left out. */
bool symbols_section_write(WsWriter *writer, const CalcEngine *engine, const FuncSymbolSet &owned);

/* Reads a "symb" block: each definition text is run with a line feed
   appended (out msg, err err), then the symbol of the saved name, if any,
   joins owned for a saved graph function field of 1 and leaves it for 0,
   except that a field of 1 does not hide a symbol that was already defined
   and listed (a message says so).
   Entries whose records are missing or unsound are left out, a text that
   is not one line is refused with a message naming the entry, and a text
   that defined its symbol before a syntax error is replaced by the part
   that made the definition (definitions_repair); existing
   definitions stay unless replaced.
   Returns the number of definitions that ran without error, -1 when no
   "symb" block was next. */
int symbols_section_read(WsReader *reader, CalcEngine *engine, FuncSymbolSet *owned, CalcStream *msg,
                         CalcStream *err);

#endif
