/* Values and types: type codes, value elements, name handles and the
   text forms of types and values. */
#ifndef VANTREL_ENGINE_VALUE_H
#define VANTREL_ENGINE_VALUE_H

#include <cstddef>
#include <cstdint>

#include "engine/stream.h"

typedef uint32_t CalcType;

enum : uint32_t {
  CALC_ROWS_MASK = 0x7fffu,
  CALC_COLS_SHIFT = 15,
  CALC_COMPLEX = 0x40000000u,
  CALC_NOT_VALUE = 0x80000000u,
  CALC_REAL_SCALAR = 0x8001u,
  CALC_COMPLEX_SCALAR = 0x40008001u,
  CALC_FUNCTION_TYPE = 0x80000000u,
  CALC_UNDEFINED_TYPE = 0xffffffffu
};

inline unsigned calc_type_rows(CalcType t) { return t & CALC_ROWS_MASK; }
inline unsigned calc_type_cols(CalcType t) { return (t >> CALC_COLS_SHIFT) & CALC_ROWS_MASK; }
inline bool calc_type_complex(CalcType t) { return (t & CALC_COMPLEX) != 0; }
inline size_t calc_type_count(CalcType t) { return (size_t)calc_type_rows(t) * calc_type_cols(t); }
inline CalcType calc_type_make(unsigned rows, unsigned cols, bool complex) {
  return (rows & CALC_ROWS_MASK) | ((cols & CALC_ROWS_MASK) << CALC_COLS_SHIFT) |
         (complex ? CALC_COMPLEX : 0u);
}
/* Shape class: 0 scalar, 1 row vector, 2 other (columns and matrices). */
inline unsigned calc_type_shape(CalcType t) {
  if (calc_type_rows(t) > 1) return 2;
  return calc_type_cols(t) > 1 ? 1 : 0;
}

/* One element of every value: real and imaginary part. */
struct CalcElem {
  double re;
  double im;
};

/* An interned, NUL-terminated text; equal texts share one handle. */
typedef const char *CalcName;

struct CalcStringPool;

CalcStringPool *calc_string_pool_create();
void calc_string_pool_destroy(CalcStringPool *pool);
/* Null when memory is gone. */
CalcName calc_intern(CalcStringPool *pool, const char *text, size_t length);

/* Long name for users ("real 1x3 row vector"), truncated to size bytes. */
char *calc_type_name(CalcType type, char *buffer, size_t size);
/* Short description for operation errors, into a 32-byte buffer. */
enum { CALC_TYPE_DESC_SIZE = 32 };
char *calc_type_desc(CalcType type, char *buffer);

/* A number as stored text (definitions, slider fields): "%g" when its six
   digits read back to the same double, so older worksheets re-save byte for
   byte; otherwise the fewest digits up to 17 that do. NaN and infinities as
   "%g" prints them. Returns buffer, which holds CALC_NUMBER_TEXT_SIZE bytes. */
enum { CALC_NUMBER_TEXT_SIZE = 32 };
char *calc_number_text(double value, char *buffer);

/* Prints the elements row by row, without a final line end. */
void calc_print_value(CalcStream *stream, const CalcElem *elements, CalcType type);

#endif
