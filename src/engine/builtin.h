/* Built-in operations: the operation table, variant keys and dispatch. */
#ifndef VANTREL_ENGINE_BUILTIN_H
#define VANTREL_ENGINE_BUILTIN_H

#include <cstdint>

#include "engine/stream.h"
#include "engine/value.h"

/* ORDER CALC_OP: indices are stored in syntax trees and select variants. */
enum CalcOp {
  CALC_OP_REAL, CALC_OP_IMAG, CALC_OP_ABS, CALC_OP_NEG,
  CALC_OP_ADD, CALC_OP_SUB, CALC_OP_MUL, CALC_OP_DIV,
  CALC_OP_SQRT, CALC_OP_LOG10, CALC_OP_LOG, CALC_OP_POW,
  CALC_OP_SIN, CALC_OP_COS, CALC_OP_TAN, CALC_OP_ASIN, CALC_OP_ACOS, CALC_OP_ATAN,
  CALC_OP_ATAN2, CALC_OP_SINH, CALC_OP_COSH, CALC_OP_TANH,
  CALC_OP_TRANS, CALC_OP_DOT, CALC_OP_MIN, CALC_OP_MAX,
  CALC_OP_EQ, CALC_OP_LT, CALC_OP_GE,
  CALC_OP_COUNT
};

enum { CALC_VARIANT_COUNT = 357 };

/* Result rule bits. */
enum {
  CALC_RES_SCALAR = 0x01,
  CALC_RES_REAL = 0x02,
  CALC_RES_ARG1 = 0x04,
  CALC_RES_TRANS = 0x08,
  CALC_RES_PRODUCT = 0x10,
  CALC_RES_LARGER = 0x20
};

/* Check rule bits. */
enum {
  CALC_CHK_SAME = 0x02,
  CALC_CHK_PRODUCT = 0x04,
  CALC_CHK_VECTORS = 0x08,
  CALC_CHK_EXPAND = 0x20
};

/* Accepted argument kinds, for building the variant keys. */
enum CalcAccept {
  CALC_ACC_ANY1,    /* R or C; S, V or M */
  CALC_ACC_REAL1,   /* R only; S, V or M */
  CALC_ACC_ELEM2,   /* four complexity pairs x SS SV SM VS VV MS MM */
  CALC_ACC_MUL2,    /* four complexity pairs x all nine shape pairs */
  CALC_ACC_POW2,    /* RR and CR x the seven element-wise shape pairs */
  CALC_ACC_REAL2,   /* RR x the seven element-wise shape pairs */
  CALC_ACC_DOT2     /* VV x four complexity pairs */
};

struct CalcBuiltin {
  const char *name;
  int arg_count;     /* 1 or 2 */
  int result_rule;   /* CALC_RES_ bits */
  int check_rule;    /* CALC_CHK_ bits */
  int first_variant;
  int variant_count;
  CalcAccept accept;
};

extern const CalcBuiltin calc_builtins[CALC_OP_COUNT];

/* Key: op << 16 | complex1 << 12 | complex2 << 8 | shape1 << 4 | shape2. */
typedef uint32_t CalcVariantKey;

inline CalcVariantKey calc_variant_key(unsigned op, unsigned c1, unsigned c2, unsigned s1,
                                       unsigned s2) {
  return (op << 16) | (c1 << 12) | (c2 << 8) | (s1 << 4) | s2;
}
inline unsigned calc_key_op(CalcVariantKey k) { return (k >> 16) & 0xff; }
inline unsigned calc_key_complex1(CalcVariantKey k) { return (k >> 12) & 1; }
inline unsigned calc_key_complex2(CalcVariantKey k) { return (k >> 8) & 1; }
inline unsigned calc_key_shape1(CalcVariantKey k) { return (k >> 4) & 3; }
inline unsigned calc_key_shape2(CalcVariantKey k) { return k & 3; }

/* The variant keys in variant order (ascending within each operation). */
const CalcVariantKey *calc_variant_keys();

/* Index of a built-in by exact name, or -1. */
int calc_builtin_find(const char *name);

/* Dispatch without expansion: on success returns 0 and writes the variant
   index and the result type; otherwise prints error 34 or 35 to err. */
int calc_builtin_variant(int op, CalcType t1, const CalcType *t2, int *variant,
                         CalcType *result, CalcStream *err);

#endif
