/* The shader source translator: the third back end of the checker, which
   writes one user function as the text of one GLSL function. */
#ifndef VANTREL_ENGINE_TRANSLATE_H
#define VANTREL_ENGINE_TRANSLATE_H

#include <cstddef>
#include <cstdint>

#include "engine/stream.h"
#include "engine/symbol.h"
#include "engine/value.h"

/* One table's sampler and scale uniform names; id -1 ends a short list. */
struct CalcLutSampler {
  char sampler[28]; /* "s%d" */
  char scale[32];   /* "s%d_scl" */
  int32_t id;
};

struct CalcTranslator;

CalcTranslator *calc_translator_create(CalcSymbolTable *symbols, CalcStringPool *pool);
void calc_translator_destroy(CalcTranslator *translator);
/* Where walker and argument-count errors go; the null sink by default. */
void calc_translator_set_err(CalcTranslator *translator, CalcStream *err);

int calc_translate(CalcTranslator *translator, const CalcSymbol *symbol, int argc,
                   const CalcType *argtypes, CalcType *result_type, CalcLutSampler *samplers,
                   int max_samplers, int *sampler_count, CalcStream *out);

#endif
