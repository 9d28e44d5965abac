/* Values and types: the interned string pool, type names and value printing. */
#include "engine/value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "engine/engine_internal.h"

// calc_string_pool_set_allocator restores this allocator when it is given null.
static const CalcPoolAllocator default_allocator = {malloc, realloc, free};

namespace {
struct PoolRecord {
  const char *text; /* owned NUL-terminated copy */
  size_t length;
};
/* Length first, then bytes: the order of a balanced tree of records. */
struct PoolOrder {
  // Only records of equal length reach memcmp, and zero-length ones skip it, so every empty text
  // is the same record.
  bool operator()(const PoolRecord &a, const PoolRecord &b) const {
    if (a.length != b.length) return a.length < b.length;
    return a.length && memcmp(a.text, b.text, a.length) < 0;
  }
};
}  // namespace

struct CalcStringPool {
  CalcPoolAllocator alloc;
  std::set<PoolRecord, PoolOrder> records; /* a red-black tree */
};

// Refuses SIZE_MAX, for which length + 1 would wrap to zero; the copy gets a terminating NUL so
// interned names are C strings.
static char *copy_key(const CalcPoolAllocator &alloc, const char *text, size_t length) {
  if (length == SIZE_MAX) return nullptr;
  char *copy = static_cast<char *>(alloc.allocate(length + 1));
  if (!copy) return nullptr;
  if (length) memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

CalcStringPool *calc_string_pool_create() {
  // The nothrow form yields null instead of throwing when memory is gone.
  CalcStringPool *pool = new (std::nothrow) CalcStringPool;
  if (!pool) return nullptr;
  pool->alloc = default_allocator;
  return pool;
}

void calc_string_pool_destroy(CalcStringPool *pool) {
  if (!pool) return;
  for (const PoolRecord &r : pool->records) pool->alloc.release(const_cast<char *>(r.text));
  delete pool;
}

// The lookup uses the caller's bytes directly and only a miss makes a copy, so equal texts always
// get the same pointer; a failed copy or insert returns null and leaves nothing allocated.
CalcName calc_intern(CalcStringPool *pool, const char *text, size_t length) {
  PoolRecord key{text, length};
  auto it = pool->records.find(key);
  if (it != pool->records.end()) return it->text;
  key.text = copy_key(pool->alloc, text, length);
  if (!key.text) return nullptr;
  try {
    pool->records.insert(key);
  } catch (const std::bad_alloc &) {
    pool->alloc.release(const_cast<char *>(key.text));
    return nullptr;
  }
  return key.text;
}

void calc_string_pool_set_allocator(CalcStringPool *pool, const CalcPoolAllocator *alloc) {
  pool->alloc = alloc ? *alloc : default_allocator;
}

size_t calc_string_pool_count(const CalcStringPool *pool) { return pool->records.size(); }

char *calc_type_name(CalcType type, char *buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  // CALC_NOT_VALUE alone names a function, and with CALC_COMPLEX an undefined value; otherwise the
  // shape decides, e.g. a real type with 1 row and 3 columns prints "real 1x3 row vector".
  if ((type & CALC_NOT_VALUE) && !(type & CALC_COMPLEX)) {
    snprintf(buffer, size, "function");
    return buffer;
  }
  if ((type & CALC_NOT_VALUE) && (type & CALC_COMPLEX)) {
    snprintf(buffer, size, "undefined");
    return buffer;
  }
  const char *kind = calc_type_complex(type) ? "complex" : "real";
  unsigned rows = calc_type_rows(type), cols = calc_type_cols(type);
  if (calc_type_count(type) == 1)
    snprintf(buffer, size, "%s scalar", kind);
  else if (rows == 1)
    snprintf(buffer, size, "%s 1x%d row vector", kind, (int)cols);
  else if (cols == 1)
    snprintf(buffer, size, "%s %dx1 column vector", kind, (int)rows);
  else
    snprintf(buffer, size, "%s %dx%d matrix", kind, (int)rows, (int)cols);
  return buffer;
}

// The buffer must hold CALC_TYPE_DESC_SIZE bytes; a complex type with 3 rows and 1 column gives
// "column complex vector (3)".
char *calc_type_desc(CalcType type, char *buffer) {
  const char *p = calc_type_complex(type) ? "complex " : "";
  unsigned rows = calc_type_rows(type), cols = calc_type_cols(type);
  char text[64];
  if (rows == 1 && cols == 1)
    snprintf(text, sizeof text, "%sscalar", p);
  else if (rows == 1 || cols == 1)
    snprintf(text, sizeof text, "%s%svector (%d)", rows == 1 ? "row " : "column ", p, (int)(rows * cols));
  else
    snprintf(text, sizeof text, "%smatrix (%dx%d)", p, (int)rows, (int)cols);
  /* cut to the buffer's 32 bytes */
  size_t n = strnlen(text, CALC_TYPE_DESC_SIZE - 1);
  memcpy(buffer, text, n);
  buffer[n] = 0;
  return buffer;
}

// Tries six significant digits, then 7 to 16, and returns the first text strtod reads back as the
// same double; 1234567 prints "1.23457e+06" at six, which reads back wrong, so seven digits give
// "1234567". Seventeen digits always read back.
char *calc_number_text(double value, char *buffer) {
  snprintf(buffer, CALC_NUMBER_TEXT_SIZE, "%g", value);
  if (value != value || strtod(buffer, nullptr) == value) return buffer; /* NaN, infinities, short numbers */
  /* Six digits that do not read back mean more are needed: fewer never do. */
  for (int digits = 7; digits < 17; digits++) {
    snprintf(buffer, CALC_NUMBER_TEXT_SIZE, "%.*g", digits, value);
    if (strtod(buffer, nullptr) == value) return buffer;
  }
  snprintf(buffer, CALC_NUMBER_TEXT_SIZE, "%.17g", value);
  return buffer;
}

void calc_print_value(CalcStream *stream, const CalcElem *elements, CalcType type) {
  unsigned rows = calc_type_rows(type), cols = calc_type_cols(type);
  bool complex = calc_type_complex(type);
  for (unsigned r = 0; r < rows; r++) {
    if (r) calc_print(stream, "\n");
    for (unsigned c = 0; c < cols; c++) {
      // Elements are row-major, with rows split by newlines and columns by spaces; a complex
      // element with a nonzero imaginary part prints like "1-2i", as %+g always writes the sign.
      const CalcElem &e = elements[(size_t)r * cols + c];
      if (c) calc_print(stream, " ");
      if (complex && e.im != 0)
        calc_print(stream, "%g%+gi", e.re, e.im);
      else
        calc_print(stream, "%g", e.re);
    }
  }
}
