/* The macro library: the text that gives the translator's macros their meaning. */
#ifndef VANTREL_ENGINE_MACROS_H
#define VANTREL_ENGINE_MACROS_H

#include "engine/stream.h"

/* Preprocessor text for C and GLSL; the includer defines CALC_MACROS_C or
   CALC_MACROS_GLSL before it (neither: the fallback for other C-like
   compilers). A self-contained GLSL fragment is "#define CALC_MACROS_GLSL\n",
   this text, then the translated functions. Static: never freed. */
extern const char calc_macros_text[];

/* Prints the lines that go before calc_macros_text in a shader holding the
   count translated functions texts[]: "#define CALC_MACROS_GLSL\n",
   "#define CALC_MACROS_SELECT\n" and one "#define CALC_USE_NAME\n" per
   group of GLSL helper functions the texts reach, directly or through the
   macros they call. The other groups are left out of the shader, which
   then compiles in a fraction of the time. */
void calc_macros_select(const char *const *texts, int count, CalcStream *out);

#endif
