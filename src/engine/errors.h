/* The engine's error table: codes and their messages. */
#ifndef VANTREL_ENGINE_ERRORS_H
#define VANTREL_ENGINE_ERRORS_H

#include "engine/stream.h"

/* ORDER CALC_ERR: codes are part of the engine's interface. */
enum CalcError {
  CALC_OK = 0,
  CALC_ERR_UNKNOWN = 1,
  CALC_ERR_INTERNAL = 2,
  CALC_ERR_NO_ARGS = 3,
  CALC_ERR_SYNTAX = 4,
  CALC_ERR_NOT_FOUND = 5,
  CALC_ERR_NOT_DEFINED = 6,
  CALC_ERR_MATRIX_TYPE = 7,
  CALC_ERR_BAD_ELEMENT = 8,
  CALC_ERR_ROW_LENGTH = 9,
  CALC_ERR_INDEX_RANGE = 10,
  CALC_ERR_ROW_RANGE = 11,
  CALC_ERR_COL_RANGE = 12,
  CALC_ERR_MISSING_ARG = 13,
  CALC_ERR_TYPE_MISMATCH = 14,
  CALC_ERR_DIMENSIONS = 15,
  CALC_ERR_NOT_ARITHMETIC = 16,
  CALC_ERR_IMAG_PART = 17,
  CALC_ERR_ARG_COUNT = 18,
  CALC_ERR_TO_FUNCTION = 19,
  CALC_ERR_INDEX_TYPE = 20,
  CALC_ERR_NOT_FUNCTION = 21,
  CALC_ERR_NO_ATTRIBUTES = 22,
  CALC_ERR_UNKNOWN_ATTRIBUTE = 23,
  CALC_ERR_SQUARE = 24,
  CALC_ERR_ROW_OR_SCALAR = 25,
  CALC_ERR_SCALAR = 26,
  CALC_ERR_REAL = 27,
  CALC_ERR_ROWS_COLS = 28,
  CALC_ERR_SAME_TYPE = 29,
  CALC_ERR_UNRESOLVED = 30,
  CALC_ERR_LUT_EXPECTED = 31,
  CALC_ERR_INDEX_COMPONENTS = 32,
  CALC_ERR_LUT_ARGS = 33,
  CALC_ERR_ARG_TYPE = 34,
  CALC_ERR_ARG_COMBINATION = 35,
  CALC_ERR_CYCLE = 36,
  CALC_ERR_NOT_IMPLEMENTED = 37,
  CALC_ERR_COMPILE_ARGS = 38,
  CALC_ERR_RUN_ARGS = 39,
  CALC_ERR_RUN_ARG_TYPE = 40,
  CALC_ERR_RETURN_TYPE = 41,
  CALC_ERR_TRANSLATE_ARGS = 42,
  CALC_ERR_COUNT
};

/* The message format of a code; "Unknown error\n" for codes outside the table. */
const char *calc_error_format(int code);

/* Prints the message of code with its arguments and returns the code. The
   format always comes from the table, never from the caller. */
int calc_error(CalcStream *stream, int code, ...);

#endif
