/* The macro library: the text that gives the translator's macros their meaning. */
#ifndef VANTREL_ENGINE_MACROS_H
#define VANTREL_ENGINE_MACROS_H

/* Preprocessor text for C and GLSL; the includer defines CALC_MACROS_C or
   CALC_MACROS_GLSL before it (neither: the fallback for other C-like
   compilers). The shader builder prints "#define CALC_MACROS_GLSL\n", this
   text, then the translated functions. Static: never freed. */
extern const char calc_macros_text[];

#endif
