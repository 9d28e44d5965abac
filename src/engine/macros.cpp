/* The macro library text, calc_macros_text. */
#include "engine/macros.h"

/* The text lives once, in macros.inc, as plain preprocessor text that tests
   include as C; the build wraps it in a raw string literal as
   generated/macros_string.inc. */
#if !__has_include("macros_string.inc")
#error "macros_string.inc is missing: the build makes it from src/engine/macros.inc"
#endif

const char calc_macros_text[] =
#include "macros_string.inc"
    ;
