/* Variables as numbers: reading a variable's value and assigning one
   exactly, without going through the text of a number. */
#ifndef VANTREL_ENGINE_VARIABLE_H
#define VANTREL_ENGINE_VARIABLE_H

#include <cstddef>

#include "engine/stream.h"
#include "engine/symbol.h"
#include "engine/value.h"

/* The variable's value as the console computes it, in double precision.
   *type is set whenever the value is computed; elements (row by row) are
   copied only when they are not null, and then the value must fit in
   capacity elements. Errors: the symbol is missing or a function, its
   definition fails (the evaluator's message), the value does not fit. */
int calc_variable_get(CalcEngine *engine, const CalcSymbol *symbol, CalcType *type, CalcElem *elements,
                      size_t capacity, CalcStream *err);

/* Defines name as the value itself: a tree of literals that read back as
   the exact doubles (a complex element as re - (-im)i, which keeps every
   sign), and the text "name=<number>", with {a, b; c, d} for vectors and
   matrices, as the symbols list shows and worksheets save it. name must be
   an identifier; type a value type of at most the engine's element bound.
   Replaces any earlier definition of name, as running the text would. */
int calc_variable_assign(CalcEngine *engine, const char *name, CalcType type, const CalcElem *elements,
                         CalcStream *err);

/* Real-scalar forms: get fails (CALC_ERR_RETURN_TYPE) for any other type. */
int calc_variable_get_real(CalcEngine *engine, const CalcSymbol *symbol, double *value, CalcStream *err);
int calc_variable_assign_real(CalcEngine *engine, const char *name, double value, CalcStream *err);

#endif
