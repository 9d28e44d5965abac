/* The macro library: the text that gives the translator's macros their meaning. */
#ifndef VANTREL_ENGINE_MACROS_H
#define VANTREL_ENGINE_MACROS_H

#include "engine/stream.h"

/* Preprocessor text for C and GLSL; the includer defines CALC_MACROS_C or
   CALC_MACROS_GLSL before it (neither: the fallback for other C-like
   compilers). A self-contained GLSL fragment is "#define CALC_MACROS_GLSL\n",
   this text, then the translated functions. Static: never freed. */
extern const char calc_macros_text[];

/* Prints what a shader holding the count translated functions texts[]
   needs of the library, GLSL flavour, to go before them: its own
   "#define CALC_MACROS_GLSL\n" and "#define CALC_MACROS_SELECT\n", a
   "#define CALC_USE_NAME\n" per group of helper functions the texts reach,
   then, in library order, only the macro definitions and helper groups the
   texts reach, directly or through other macros. A shader then compiles in
   a fraction of the time of one holding the whole library. 0, or the
   out-of-memory code and message on err (out then holds a part). */
int calc_macros_select(const char *const *texts, int count, CalcStream *out, CalcStream *err);

/* True when translated text can neither jump nor leave the finite numbers
   while its arguments and variables are finite (short of overflow): it
   calls only macros of continuous operations (sums, products, sin, cos,
   atan, abs, min, max...), divides only by nonzero constants and raises
   only to whole constant powers. Anything else (division, tan, roots,
   logarithms, comparisons, table look-ups, a name it does not know) makes
   it false. A graph whose functions are all continuous needs no test for
   breaks at poles and steps. */
bool calc_macros_continuous(const char *text);

#endif
