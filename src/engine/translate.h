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

/* GLSL type name ("float", "vec3", "mat2", "real3x1_t", "complex2_t"). */
const char *calc_type_glsl_name(CalcType type, char *buffer, size_t size);
/* Storage of one real component ("float", "vec3", "mat2", "float[6]"). */
const char *calc_type_glsl_storage(CalcType type, char *buffer, size_t size);
/* Subscript of element (row, col): "", "[c]", "[r][c]" or "[r*C+c]". */
const char *calc_glsl_subscript(CalcType type, int row, int col, char *buffer, size_t size);
/* True for the types GLSL has natively: float, vec2-4, mat2-4 (by shape). */
bool calc_type_glsl_native(CalcType type);

/* Emitters: one per operation variant, printing macro calls. */
typedef void (*CalcEmitFn)(CalcStream *out, const char *result, CalcType result_type, const char *a,
                           CalcType a_type, const char *b, CalcType b_type);

struct CalcEmitterEntry {
  uint32_t key;
  CalcEmitFn emit;
};

/* The emitter table in variant order, CALC_VARIANT_COUNT entries. */
const CalcEmitterEntry *calc_emitters();

#endif
