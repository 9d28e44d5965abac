/* The engine's internal records: the engine instance, the walker's state and
   the calls shared between engine files (and white-box tests). */
#ifndef VANTREL_ENGINE_ENGINE_INTERNAL_H
#define VANTREL_ENGINE_ENGINE_INTERNAL_H

#include <new>
#include <stdexcept>

#include "engine/check.h"
#include "engine/errors.h"
#include "engine/eval.h"
#include "engine/stream.h"
#include "engine/symbol.h"
#include "engine/translate.h"
#include "engine/tree.h"
#include "engine/value.h"

/* {====== Parse buffer */

/* Nodes of the line being parsed and the keys of the declarations being
   parsed; both emptied at every line end. */
struct CalcParseBuffer {
  CalcNode *nodes; /* owned */
  int count;
  int capacity;
  CalcName *decls; /* owned array of interned keys */
  int decl_count;
  int decl_capacity;
  int failed; /* the line is dropped at its end: CALC_PARSE_NO_MEMORY or
                 CALC_PARSE_REPORTED (its message is already printed) */
};

enum { CALC_PARSE_NO_MEMORY = 1, CALC_PARSE_REPORTED = 2 };

void calc_parse_buffer_init(CalcParseBuffer *buffer);
void calc_parse_buffer_free(CalcParseBuffer *buffer);
void calc_parse_buffer_clear(CalcParseBuffer *buffer);
/* Appends a zeroed node of the kind; returns its index, or -1 (and sets
   failed) when memory is gone. */
int calc_parse_node(CalcParseBuffer *buffer, int kind);
void calc_parse_push_decl(CalcParseBuffer *buffer, CalcName key);
void calc_parse_pop_decl(CalcParseBuffer *buffer);

/* }====== */

struct CalcEngine {
  CalcStringPool *pool;       /* owned: every CalcName of the engine */
  CalcSymbolTable symbols;    /* owned: every CalcSymbol */
  CalcParseBuffer parse;      /* owned: nodes and declarations of the line being parsed */
  CalcEvaluator *evaluator;   /* owned */
  CalcCompiler *compiler;     /* owned */
  CalcTranslator *translator; /* owned */
  CalcLutRegistry *luts;      /* the run's, given at creation; may be null (no tables) */
};

/* {====== Walker */

enum CalcEntryKind { CALC_ENTRY_NAME = 0, CALC_ENTRY_VALUE = 1, CALC_ENTRY_MARK = 2 };

struct CalcStackEntry {
  CalcName name; /* kind name: a function, table or built-in passed unapplied */
  int slot;      /* kind value: back-end slot; kind mark: previous mark index */
  CalcType type; /* kind value */
  int base;      /* kind mark: index of the frame's first argument */
  int kind;      /* CalcEntryKind */
};

/* Bounds that keep any input from exhausting the machine: far above what a
   person types. Nesting needs no bound here: the walker keeps its place in
   memory of its own, not on the C stack, and a definition can be entered
   only once at a time, so its depth is bounded by the text (the parser
   bounds the nesting of one line, CALC_MAX_NESTING). */
enum {
  CALC_MAX_WALK = 1 << 24,       /* nodes walked by one check */
  CALC_MAX_ELEMENTS = 1 << 22,   /* elements of one value */
  CALC_MAX_POOL = 1 << 25        /* elements of one evaluation */
};

/* The walker's own records (check.cpp). */
struct CalcWalkFrame;
struct CalcMatrixWalk;
struct CalcActiveTrees;

struct CalcChecker {
  CalcBackend *backend;
  const CalcSymbolTable *symbols;
  CalcStream *err;
  CalcStackEntry *stack; /* owned */
  int top;               /* number of entries */
  int capacity;
  int mark;              /* index of the current frame mark, -1 when none */
  CalcWalkFrame *frames;  /* owned: the nodes being walked, innermost last */
  int frame_count;
  int frame_capacity;
  CalcMatrixWalk *matrices; /* owned: the matrix literals among them */
  int matrix_count;
  int matrix_capacity;
  CalcActiveTrees *active; /* owned: definition trees being walked (cycle detection) */
  int arg_count;         /* entries pushed before the walk */
  long walked;           /* nodes walked since the reset */
};

void calc_checker_init(CalcChecker *c, CalcBackend *backend, const CalcSymbolTable *symbols);
void calc_checker_free(CalcChecker *c);
void calc_checker_reset(CalcChecker *c);

/* Applies a built-in to the top count entries of the value stack. */
int calc_builtin_apply(CalcChecker *c, int op, int count);

/* }====== */

/* The failures every part of the engine reports the same way. */
inline int calc_error_too_large(CalcStream *err) { return calc_error(err, CALC_ERR_INTERNAL, "value too large"); }
inline int calc_error_memory(CalcStream *err) { return calc_error(err, CALC_ERR_INTERNAL, "out of memory"); }

/* The one memory policy at the engine's interface: inside, the standard
   containers may throw std::bad_alloc (or std::length_error for a size
   they cannot have); each entry point runs its work through this, which
   turns either into the out-of-memory message and code. Nothing throws
   through the engine's C interface. */
template <typename Work>
int calc_catch_memory(CalcStream *err, Work &&work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  return calc_error_memory(err);
}

/* Whether name is a whole identifier as the scanner reads one: a letter
   or _ followed by letters, digits or _ (ASCII, whatever the locale). */
inline bool calc_is_identifier(const char *name) {
  auto letter = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!name || !letter(*name)) return false;
  for (const char *p = name + 1; *p; p++)
    if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}

/* Columns of the value a table call yields: the table's components, 1 to
   4; an image-less or unknown table still yields one. */
int calc_lut_result_dim(CalcLutRegistry *luts, int id);

/* Back ends, created and destroyed with the engine. */
CalcEvaluator *calc_evaluator_create(CalcEngine *engine);
void calc_evaluator_destroy(CalcEvaluator *evaluator);
CalcCompiler *calc_compiler_create(CalcEngine *engine);
void calc_compiler_destroy(CalcCompiler *compiler);

/* Evaluates a tree and hands back the value (valid until the next use). */
int calc_eval(CalcEvaluator *evaluator, const CalcNode *tree, const CalcElem **value, CalcType *type,
              CalcStream *err);

size_t calc_string_pool_count(const CalcStringPool *pool);

/* Memory callbacks of a string pool; the key copy allocates length + 1
   bytes. Tests set failing ones to reach the out-of-memory paths; null
   restores malloc, realloc and free. */
struct CalcPoolAllocator {
  void *(*allocate)(size_t size);
  void *(*reallocate)(void *block, size_t size);
  void (*release)(void *block);
};
void calc_string_pool_set_allocator(CalcStringPool *pool, const CalcPoolAllocator *alloc);

/* {====== Translator helpers and emitters */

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

/* }====== */

#endif
