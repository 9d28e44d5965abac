/* The engine's error table and the one function that prints from it. */
#include "engine/errors.h"

#include <cstdarg>

/* ORDER CALC_ERR */
static const char *const messages[CALC_ERR_COUNT] = {
    "No error\n",                                                            /* 0 */
    "Unknown error\n",                                                       /* 1 */
    "Internal error: %s\n",                                                  /* 2 */
    "Function supplied with no arguments\n",                                 /* 3 */
    "%s\n",                                                                  /* 4 */
    "Symbol \"%s\" not found\n",                                             /* 5 */
    "Symbol \"%s\" is not defined\n",                                        /* 6 */
    "Type mismatch in vector or matrix\n",                                   /* 7 */
    "Bad element type in vector or matrix\n",                                /* 8 */
    "Inconsistant row length in a matrix. Expected %d, got %d\n",            /* 9 */
    "Index \"%d\" is not in range (1-%d)\n",                                 /* 10 */
    "Row index \"%d\" is not in range (1-%d)\n",                             /* 11 */
    "Column index \"%d\" is not in range (1-%d)\n",                          /* 12 */
    "Function supplied with %d arguments. Cannot find argument %d\n",        /* 13 */
    "%s: Type mismatch\n",                                                   /* 14 */
    "Too many dimensions (max = %d) in multi-dimensional vector\n",          /* 15 */
    "Not an arithmetic type\n",                                              /* 16 */
    "The imaginary part of a complex number must be a scalar\n",             /* 17 */
    "Incorrect number of args to function %s. Expected %d, got %d.\n",       /* 18 */
    "Cannot convert numeric type to function type.\n",                       /* 19 */
    "Indices can only be used on vectors and matrices\n",                    /* 20 */
    "Arg is not a function\n",                                               /* 21 */
    "Expression does not have attributes\n",                                 /* 22 */
    "Unknown attribute \"%s\"\n",                                            /* 23 */
    "%s: expected a square matrix or scalar arg\n",                          /* 24 */
    "%s: expected a row vector or scalar for arg %d\n",                      /* 25 */
    "%s: expected a scalar for arg %d\n",                                    /* 26 */
    "%s: expected a real number for arg %d\n",                               /* 27 */
    "%s: expected the number of rows in arg 1 to be the same as the number of columns in arg2\n", /* 28 */
    "%s: expected the same type for both args\n",                            /* 29 */
    "%s: unresolved symbol for arg %d\n",                                    /* 30 */
    "%s: expected a look-up table for arg %d\n",                             /* 31 */
    "%s: expected an index with %d components\n",                            /* 32 */
    "%s: expected one of: 1 real scalar, 2 real scalars, 1 complex scalar or a real 2 component row vector\n", /* 33 */
    "%s(%s): arg type not supported \n",                                     /* 34 */
    "%s(%s,%s): arg type or combination not supported \n",                   /* 35 */
    "Cyclical definition of \"%s\"\n",                                      /* 36 */
    "Operation not implemented\n",                                           /* 37 */
    "Compiling %s: incorrect number of args. Expected %d, got %d\n",         /* 38 */
    "Incorrect number of args. Expected %d, got %d\n",                       /* 39 */
    "Arg %d is the wrong type.\n",                                           /* 40 */
    "Incorrect return type: %s\n",                                           /* 41 */
    "Translating %s: incorrect number of args. Expected %d, got %d\n",       /* 42 */
    "Translating %s: function too large for a shader\n",                    /* 43 */
    "\"%s\" cannot be defined: a name is a letter or _ followed by letters, digits or _\n", /* 44 */
};
// The array's declared length and this check both use CALC_ERR_COUNT, so the bound test in
// error_format can index the table directly; an entry's position must equal its code's enum value.
static_assert(sizeof(messages) / sizeof(messages[0]) == CALC_ERR_COUNT, "one message per code");

/* "Unknown error\n" for codes outside the table. */
static const char *error_format(int code) {
  // Negative codes and codes at or past CALC_ERR_COUNT fall back to the unknown-error message. For
  // example, -3 or CALC_ERR_COUNT itself both print "Unknown error\n", which has no conversions.
  if (code < 0 || code >= CALC_ERR_COUNT) return messages[CALC_ERR_UNKNOWN];
  // The code is in range, so its value is the table position of its format.
  return messages[code];
}

// The caller's variadic arguments must match the conversions of that code's format in order and
// type. For example, CALC_ERR_ROW_LENGTH takes two ints, expected then got, and
// CALC_ERR_ARG_COMBINATION takes three strings. Returning the code lets a caller report and exit
// in one statement, as in return calc_error(err, ...).
int calc_error(CalcStream *stream, int code, ...) {
  va_list args;
  // va_start is anchored on code, the last named parameter. Any arguments after it are the values
  // for the format.
  va_start(args, code);
  // The stream receives the table's format with the caller's list. An out-of-range code gets the
  // conversion-free unknown message, so its extra arguments are never read.
  calc_vprint(stream, error_format(code), args);
  // The list is closed before returning, which pairs with the va_start above on every path.
  va_end(args);
  // The code is returned exactly as passed, even when error_format replaced its message with the
  // unknown one. A caller testing the result therefore still sees its own nonzero code, and 0
  // stays CALC_OK.
  return code;
}
