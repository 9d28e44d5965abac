/* The shader source translator: the third back end of the checker, which
   writes one user function as the text of one GLSL function. */
#ifndef VANTREL_ENGINE_TRANSLATE_H
#define VANTREL_ENGINE_TRANSLATE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/stream.h"
#include "engine/symbol.h"
#include "engine/value.h"

/* One table's sampler and scale uniform names; id -1 ends a short list. */
struct CalcLutSampler {
  char sampler[28]; /* "s%d" */
  char scale[32];   /* "s%d_scl" */
  int32_t id;
};

/* The most GLSL text one translated function may take, in bytes. Ordinary
   functions take a few kilobytes; definitions that call each other twice
   double at every level (21 levels write 155 MB), and llvmpipe compiles
   about half a megabyte a second, so a paint would hang. Translation stops with
   CALC_ERR_SHADER_TOO_LARGE at this size, and the graph library refuses a
   shader whose whole text is larger (see graph_program.cpp). */
enum : size_t { CALC_GLSL_TEXT_LIMIT = 1u << 20 };

/* A variable that translated text reads from a uniform instead of a
   constant: its name, its type (real or complex scalar) and the uniform,
   a float for a real value and a vec2 (real, imaginary) for a complex one. */
struct CalcUniformVariable {
  CalcName symbol;
  CalcType type;
  char uniform[64];
};

struct CalcTranslator;

CalcTranslator *calc_translator_create(CalcSymbolTable *symbols, CalcStringPool *pool);
void calc_translator_destroy(CalcTranslator *translator);
/* Where walker and argument-count errors go; the null sink by default. */
void calc_translator_set_err(CalcTranslator *translator, CalcStream *err);

/* Off by default: every variable's value is written into the text, which
   then stands alone. On: a variable whose value is a real or complex scalar
   (and samples no table) is read from a uniform named "v_" and its name
   ("v1_", "v2_", ... when a symbol of that name exists), so the text does
   not change with the value; calc_translator_variables lists them. */
void calc_translator_set_uniforms(CalcTranslator *translator, bool on);
/* The variables the last calc_translate read from uniforms, in order of
   first use; valid until the next call. */
int calc_translator_variables(const CalcTranslator *translator, const CalcUniformVariable **list);

/* The name the translated text gives a user function, which callers of it
   use too: its own, or, when GLSL or the text around it already means
   something by it (main, float, texture2D, gl_..., names holding "__", the
   macro library's names), "fn_" and the name with each "_" written "x_"
   (every name starting "fn_" is written so too). */
std::string calc_glsl_function_name(const char *name);

int calc_translate(CalcTranslator *translator, const CalcSymbol *symbol, int argc,
                   const CalcType *argtypes, CalcType *result_type, CalcLutSampler *samplers,
                   int max_samplers, int *sampler_count, CalcStream *out);

/* The scale uniform ("s%d_scl") the generated look-ups of table id expect:
   x, y scale the coordinates to the normalised texture (1, or 1/width and
   1/height for pixel coordinates); z, w tell calc_lut_coord the table's
   extent in coordinate units (1, or width and height), positive when the
   table repeats and negative when it clamps. */
void calc_lut_scale_uniform(CalcLutRegistry *luts, int id, float scale[4]);

#endif
