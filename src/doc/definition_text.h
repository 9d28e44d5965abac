/* Definition texts that stand on their own: whether a line runs without a
   syntax error, and the part of a broken line that made a definition.

   The parser reduces a complete definition before it looks at the token
   after it, so "m=7 n=(" defines m as 7 with the whole line as its text
   and only then reports the syntax error. Such a text fails again every
   time it is run (a worksheet runs its definitions when it loads); the
   functions here find the part of it that defines m alone ("m=7"). */
#ifndef VANTREL_DOC_DEFINITION_TEXT_H
#define VANTREL_DOC_DEFINITION_TEXT_H

#include <string>

#include "engine/calc.h"

/* True when line (one line, without its line feed) runs without a syntax
   error. Otherwise false, with the parser's message in *message when given.
   The line is only parsed (calc_check_text), in an engine of its own:
   nothing is defined, evaluated or printed, so errors other than syntax
   errors (an unknown name in an expression line) do not count. */
bool definition_line_parses(const std::string &line, std::string *message = nullptr);

/* The text to keep for symbol: its text when that parses; else the part of
   it up to the end of the expression its definition used (calc_check_text),
   which run alone defines the same; empty when the symbol has no text or
   the text defines nothing. */
std::string definition_clean_text(const CalcSymbol *symbol);

/* After line was run and failed: every symbol whose text is that line, when
   it does not parse, gets its clean text (definition_clean_text), so that the
   symbols list and a saved worksheet hold what was defined and not the
   broken line. Returns how many symbols changed. */
int definitions_repair(CalcEngine *engine, const std::string &line);

#endif
