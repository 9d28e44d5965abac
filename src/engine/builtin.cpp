/* Built-in operations: the operation table, the variant keys derived from
   it, and the choice of a variant for given argument types. */
#include "engine/builtin.h"

#include <algorithm>
#include <cstring>

#include "engine/errors.h"

/* ORDER CALC_OP */
const CalcBuiltin calc_builtins[CALC_OP_COUNT] = {
    {"real", 1, 0x06, 0, 0, 6, CALC_ACC_ANY1},        /* CALC_OP_REAL */
    {"imag", 1, 0x06, 0, 6, 6, CALC_ACC_ANY1},        /* CALC_OP_IMAG */
    {"abs", 1, 0x06, 0, 12, 6, CALC_ACC_ANY1},        /* CALC_OP_ABS */
    {"neg", 1, 0x04, 0, 18, 6, CALC_ACC_ANY1},        /* CALC_OP_NEG */
    {"add", 2, 0x20, 0x02, 24, 28, CALC_ACC_ELEM2},   /* CALC_OP_ADD */
    {"sub", 2, 0x20, 0x02, 52, 28, CALC_ACC_ELEM2},   /* CALC_OP_SUB */
    {"mul", 2, 0x30, 0x0C, 80, 36, CALC_ACC_MUL2},    /* CALC_OP_MUL */
    {"div", 2, 0x20, 0x02, 116, 28, CALC_ACC_ELEM2},  /* CALC_OP_DIV */
    {"sqrt", 1, 0x04, 0, 144, 6, CALC_ACC_ANY1},      /* CALC_OP_SQRT */
    {"log10", 1, 0x04, 0, 150, 3, CALC_ACC_REAL1},    /* CALC_OP_LOG10 */
    {"log", 1, 0x04, 0, 153, 6, CALC_ACC_ANY1},       /* CALC_OP_LOG */
    {"pow", 2, 0x20, 0x22, 159, 14, CALC_ACC_POW2},   /* CALC_OP_POW */
    {"sin", 1, 0x04, 0, 173, 3, CALC_ACC_REAL1},      /* CALC_OP_SIN */
    {"cos", 1, 0x04, 0, 176, 3, CALC_ACC_REAL1},      /* CALC_OP_COS */
    {"tan", 1, 0x04, 0, 179, 3, CALC_ACC_REAL1},      /* CALC_OP_TAN */
    {"asin", 1, 0x04, 0, 182, 3, CALC_ACC_REAL1},     /* CALC_OP_ASIN */
    {"acos", 1, 0x04, 0, 185, 3, CALC_ACC_REAL1},     /* CALC_OP_ACOS */
    {"atan", 1, 0x04, 0, 188, 3, CALC_ACC_REAL1},     /* CALC_OP_ATAN */
    {"atan2", 2, 0x20, 0x22, 191, 7, CALC_ACC_REAL2}, /* CALC_OP_ATAN2 */
    {"sinh", 1, 0x04, 0, 198, 3, CALC_ACC_REAL1},     /* CALC_OP_SINH */
    {"cosh", 1, 0x04, 0, 201, 3, CALC_ACC_REAL1},     /* CALC_OP_COSH */
    {"tanh", 1, 0x04, 0, 204, 3, CALC_ACC_REAL1},     /* CALC_OP_TANH */
    {"trans", 1, 0x08, 0, 207, 6, CALC_ACC_ANY1},     /* CALC_OP_TRANS */
    {"dot", 2, 0x01, 0, 213, 4, CALC_ACC_DOT2},       /* CALC_OP_DOT */
    {"min", 2, 0x20, 0x22, 217, 28, CALC_ACC_ELEM2},  /* CALC_OP_MIN */
    {"max", 2, 0x20, 0x22, 245, 28, CALC_ACC_ELEM2},  /* CALC_OP_MAX */
    {"eq", 2, 0x22, 0x22, 273, 28, CALC_ACC_ELEM2},   /* CALC_OP_EQ */
    {"lt", 2, 0x22, 0x22, 301, 28, CALC_ACC_ELEM2},   /* CALC_OP_LT */
    {"ge", 2, 0x22, 0x22, 329, 28, CALC_ACC_ELEM2},   /* CALC_OP_GE */
};
// Each row's first_variant is the previous row's first_variant plus its variant_count (for
// example, add starts at 24 = 18 + 6), and the last row ends at 329 + 28 = 357, which is
// CALC_VARIANT_COUNT. Each variant_count also matches what build_keys produces for that row's
// accept kind.
static_assert(sizeof(calc_builtins) / sizeof(calc_builtins[0]) == CALC_OP_COUNT,
              "one row per operation");

/* Shape pairs of the element-wise operations: SS SV SM VS VV MS MM. */
static const unsigned elementwise_shapes[7][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0},
                                                  {1, 1}, {2, 0}, {2, 2}};

/* Appends the keys an operation accepts, in ascending order. */
static int build_keys(unsigned op, CalcAccept accept, CalcVariantKey *out) {
  // n counts the keys written, and out must have room for all of them; the largest case is
  // CALC_ACC_MUL2 with 4 × 9 = 36 keys.
  int n = 0;
  switch (accept) {
    case CALC_ACC_ANY1:
    case CALC_ACC_REAL1:
      // ANY1 takes real and complex, and REAL1 takes real only. Each runs over shapes 0, 1 and 2,
      // giving 6 or 3 keys.
      for (unsigned c = 0; c <= (accept == CALC_ACC_ANY1 ? 1u : 0u); c++)
        for (unsigned s = 0; s < 3; s++) out[n++] = calc_variant_key(op, c, 0, s, 0);
      break;
    case CALC_ACC_ELEM2:
    case CALC_ACC_POW2:
    case CALC_ACC_REAL2:
      for (unsigned c1 = 0; c1 < 2; c1++)
        for (unsigned c2 = 0; c2 < 2; c2++) {
          // The power's exponent must be real, so only RR and CR remain: 2 × 7 = 14 keys.
          if (accept == CALC_ACC_POW2 && c2) continue;
          if (accept == CALC_ACC_REAL2 && (c1 || c2)) continue;
          for (const auto &sp : elementwise_shapes)
            out[n++] = calc_variant_key(op, c1, c2, sp[0], sp[1]);
        }
      break;
    case CALC_ACC_MUL2:
      // Every complexity pair and every shape pair is allowed: 4 × 9 = 36 keys.
      for (unsigned c1 = 0; c1 < 2; c1++)
        for (unsigned c2 = 0; c2 < 2; c2++)
          for (unsigned s1 = 0; s1 < 3; s1++)
            for (unsigned s2 = 0; s2 < 3; s2++) out[n++] = calc_variant_key(op, c1, c2, s1, s2);
      break;
    case CALC_ACC_DOT2:
      // Shape 1 is fixed for both arguments, so only the four complexity pairs vary.
      for (unsigned c1 = 0; c1 < 2; c1++)
        for (unsigned c2 = 0; c2 < 2; c2++) out[n++] = calc_variant_key(op, c1, c2, 1, 1);
      break;
  }
  // The variant order within an operation is ascending key order, which is also the order
  // calc_builtin_variant scans.
  std::sort(out, out + n);
  return n;
}

namespace {
struct VariantKeys {
  CalcVariantKey keys[CALC_VARIANT_COUNT];
  VariantKeys() {
    int n = 0;
    for (unsigned op = 0; op < CALC_OP_COUNT; op++) {
      // This holds the largest count build_keys writes, which is 36.
      CalcVariantKey buf[64];
      int count = build_keys(op, calc_builtins[op].accept, buf);
      // Operations are appended in CalcOp order, so each operation's keys start at its
      // first_variant, given that the counts in the table match. The n bound stops writing at 357.
      for (int i = 0; i < count && n < CALC_VARIANT_COUNT; i++) keys[n++] = buf[i];
    }
  }
};
}  // namespace

const CalcVariantKey *calc_variant_keys() {
  // The table is built once, on the first call.
  static const VariantKeys table;
  return table.keys;
}

// This is a linear exact-match search over the table's names; an unknown name gives -1.
int calc_builtin_find(const char *name) {
  for (int i = 0; i < CALC_OP_COUNT; i++)
    if (strcmp(calc_builtins[i].name, name) == 0) return i;
  return -1;
}

// The rules are tried in a fixed order. For mul (PRODUCT|LARGER), 2x3 by 3x4 gives 2x4. A scalar
// times 3x4 fails the count > 1 test, so it falls to LARGER and gives 3x4. LARGER picks t2 when
// the counts are equal. REAL then clears the complex bit, so abs of a complex value is real.
static CalcType result_type(const CalcBuiltin &b, CalcType t1, const CalcType *t2) {
  bool complex = calc_type_complex(t1) || (t2 && calc_type_complex(*t2));
  CalcType r;
  int rule = b.result_rule;
  if (rule & CALC_RES_SCALAR) {
    r = calc_type_make(1, 1, complex);
  } else if (rule & CALC_RES_ARG1) {
    r = t1;
  } else if (rule & CALC_RES_TRANS) {
    r = calc_type_make(calc_type_cols(t1), calc_type_rows(t1), calc_type_complex(t1));
  } else if ((rule & CALC_RES_PRODUCT) && t2 && calc_type_count(t1) > 1 &&
             calc_type_count(*t2) > 1) {
    r = calc_type_make(calc_type_rows(t1), calc_type_cols(*t2), complex);
  } else if ((rule & CALC_RES_LARGER) && t2) {
    CalcType larger = calc_type_count(t1) > calc_type_count(*t2) ? t1 : *t2;
    r = calc_type_make(calc_type_rows(larger), calc_type_cols(larger), complex);
  } else {
    r = CALC_REAL_SCALAR;
  }
  if (rule & CALC_RES_REAL) r &= ~CALC_COMPLEX;
  return r;
}

// A scalar on either side always passes. For mul (PRODUCT|VECTORS), 2x3 by 3x4 passes. 1x3 by 1x3
// passes as two vectors of the same shape. 2x3 by 2x3 is refused.
static bool check_ok(const CalcBuiltin &b, CalcType t1, CalcType t2) {
  if (calc_type_count(t1) <= 1 || calc_type_count(t2) <= 1) return true;
  bool same = calc_type_rows(t1) == calc_type_rows(t2) && calc_type_cols(t1) == calc_type_cols(t2);
  if ((b.check_rule & CALC_CHK_SAME) && !same) return false;
  if (b.check_rule & CALC_CHK_PRODUCT) {
    bool vector1 = calc_type_rows(t1) == 1 || calc_type_cols(t1) == 1;
    bool excepted = (b.check_rule & CALC_CHK_VECTORS) && same && vector1;
    if (calc_type_cols(t1) != calc_type_rows(t2) && !excepted) return false;
  }
  return true;
}

int calc_builtin_variant(int op, CalcType t1, const CalcType *t2, int *variant, CalcType *result,
                         CalcStream *err) {
  const CalcBuiltin &b = calc_builtins[op];
  unsigned s1 = calc_type_shape(t1), s2 = t2 ? calc_type_shape(*t2) : 0;
  // For mul, two arguments of the same shape class with different dimensions are looked up as two
  // matrices. For example, 1x3 by 3x1 (both vectors) selects the MM variant, giving a 1x1 product.
  if (t2 && (b.check_rule & CALC_CHK_VECTORS) && s1 == s2 &&
      (calc_type_rows(t1) != calc_type_rows(*t2) || calc_type_cols(t1) != calc_type_cols(*t2)))
    s1 = s2 = 2;
  CalcVariantKey key = calc_variant_key((unsigned)op, calc_type_complex(t1), t2 && calc_type_complex(*t2),
                                        s1, s2);
  // Only this operation's slice of the key table is searched.
  const CalcVariantKey *keys = calc_variant_keys() + b.first_variant;
  int found = -1;
  for (int i = 0; i < b.variant_count; i++)
    if (keys[i] == key) {
      found = i;
      break;
    }
  char d1[CALC_TYPE_DESC_SIZE], d2[CALC_TYPE_DESC_SIZE];
  // An unlisted key or a failed dimension check gives error ARG_TYPE for one argument, or
  // ARG_COMBINATION for two, with the type descriptions.
  if (found < 0 || (t2 && !check_ok(b, t1, *t2))) {
    calc_type_desc(t1, d1);
    if (!t2) return calc_error(err, CALC_ERR_ARG_TYPE, b.name, d1);
    calc_type_desc(*t2, d2);
    return calc_error(err, CALC_ERR_ARG_COMBINATION, b.name, d1, d2);
  }
  /* dot sums over the length of argument 1: unequal lengths are refused
     rather than read past the shorter one. */
  if (op == CALC_OP_DOT && calc_type_count(t1) != calc_type_count(*t2)) {
    calc_type_desc(t1, d1);
    calc_type_desc(*t2, d2);
    return calc_error(err, CALC_ERR_ARG_COMBINATION, b.name, d1, d2);
  }
  *variant = b.first_variant + found;
  *result = result_type(b, t1, t2);
  return 0;
}
