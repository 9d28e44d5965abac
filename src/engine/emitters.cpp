/* Operation emitters: the GLSL macro calls of every operation variant,
   on whole values or element by element, and unrolled matrix products. */
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/builtin.h"
#include "engine/engine_internal.h"
#include "engine/translate.h"

namespace {
enum Kind { ONE, ELEMENTWISE, PRODUCT, DOT, TRANS };
enum Suffix { SUFFIX_RC, SUFFIX_NONE, SUFFIX_POW };

/* Whole-value calls on native vectors and matrices only where GLSL
   accepts the macro's operators and functions for them and computes the
   element-wise result (on two matrices * is the matrix product). */
struct Family {
  const char *name;
  Kind kind;
  Suffix suffix;
  bool vec_real, mat_real;       /* whole value allowed, real variants */
  bool vec_complex, mat_complex; /* whole value allowed, complex variants */
  bool mat_complex_by_scalar;    /* complex matrices whole when the second operand is a scalar */
};

/* ORDER CALC_OP */
const Family families[CALC_OP_COUNT] = {
    {"REAL", ONE, SUFFIX_RC, true, true, true, true, false},             /* CALC_OP_REAL */
    {"IMAG", ONE, SUFFIX_RC, true, true, true, true, false},             /* CALC_OP_IMAG */
    {"ABS", ONE, SUFFIX_RC, true, false, true, false, false},            /* CALC_OP_ABS */
    {"NEG", ONE, SUFFIX_RC, true, true, true, true, false},              /* CALC_OP_NEG */
    {"ADD", ELEMENTWISE, SUFFIX_RC, true, true, true, true, false},      /* CALC_OP_ADD */
    {"SUB", ELEMENTWISE, SUFFIX_RC, true, true, true, true, false},      /* CALC_OP_SUB */
    {"MUL", PRODUCT, SUFFIX_RC, true, true, true, true, false},          /* CALC_OP_MUL */
    {"DIV", ELEMENTWISE, SUFFIX_RC, true, true, true, false, true},      /* CALC_OP_DIV */
    {"SQRT", ONE, SUFFIX_RC, true, false, true, false, false},           /* CALC_OP_SQRT */
    {"LOG10", ONE, SUFFIX_NONE, true, false, false, false, false},       /* CALC_OP_LOG10 */
    {"LN", ONE, SUFFIX_RC, true, false, true, false, false},             /* CALC_OP_LOG */
    {"POW", ELEMENTWISE, SUFFIX_POW, true, false, true, false, false},   /* CALC_OP_POW */
    {"SIN", ONE, SUFFIX_NONE, true, false, false, false, false},         /* CALC_OP_SIN */
    {"COS", ONE, SUFFIX_NONE, true, false, false, false, false},         /* CALC_OP_COS */
    {"TAN", ONE, SUFFIX_NONE, true, false, false, false, false},         /* CALC_OP_TAN */
    {"ASIN", ONE, SUFFIX_NONE, true, false, false, false, false},        /* CALC_OP_ASIN */
    {"ACOS", ONE, SUFFIX_NONE, true, false, false, false, false},        /* CALC_OP_ACOS */
    {"ATAN", ONE, SUFFIX_NONE, true, false, false, false, false},        /* CALC_OP_ATAN */
    {"ATAN2", ELEMENTWISE, SUFFIX_NONE, true, false, false, false, false}, /* CALC_OP_ATAN2 */
    {"SINH", ONE, SUFFIX_NONE, true, false, false, false, false},        /* CALC_OP_SINH */
    {"COSH", ONE, SUFFIX_NONE, true, false, false, false, false},        /* CALC_OP_COSH */
    {"TANH", ONE, SUFFIX_NONE, true, false, false, false, false},        /* CALC_OP_TANH */
    {"TRANSPOSE", TRANS, SUFFIX_RC, false, false, false, false, false},  /* CALC_OP_TRANS */
    {"DOT", DOT, SUFFIX_RC, false, false, false, false, false},          /* CALC_OP_DOT */
    {"MIN", ELEMENTWISE, SUFFIX_RC, false, false, false, false, false},  /* CALC_OP_MIN */
    {"MAX", ELEMENTWISE, SUFFIX_RC, false, false, false, false, false},  /* CALC_OP_MAX */
    {"EQ", ELEMENTWISE, SUFFIX_RC, false, false, false, false, false},   /* CALC_OP_EQ */
    {"LT", ELEMENTWISE, SUFFIX_RC, false, false, false, false, false},   /* CALC_OP_LT */
    {"GE", ELEMENTWISE, SUFFIX_RC, false, false, false, false, false},   /* CALC_OP_GE */
};
static_assert(sizeof(families) / sizeof(families[0]) == CALC_OP_COUNT, "one family per operation");

/* A value as a macro argument: x, or x.re,x.im, each with its subscript. */
struct Operand {
  const char *name;
  CalcType type;
  bool complex;
};

std::string part(const Operand &o, const std::string &sub) {
  if (o.complex) return std::string(o.name) + ".re" + sub + "," + o.name + ".im" + sub;
  return std::string(o.name) + sub;
}

std::string subscript(CalcType type, unsigned k) {
  char b[64];
  unsigned cols = calc_type_cols(type);
  calc_glsl_subscript(type, (int)(k / cols), (int)(k % cols), b, sizeof b);
  return b;
}

std::string subscript_rc(CalcType type, unsigned r, unsigned c) {
  char b[64];
  calc_glsl_subscript(type, (int)r, (int)c, b, sizeof b);
  return b;
}

std::string macro_name(const Family &f, bool c1, bool c2, bool two) {
  std::string n = f.name;
  if (f.suffix == SUFFIX_NONE) return n;
  if (f.suffix == SUFFIX_POW) return c1 ? "POWCCR" : "POW";
  if (!two) return n + (c1 ? "C" : "R");
  if (c1 && c2) return n + "C";
  if (c1) return n + "CCR";
  if (c2) return n + "CRC";
  return n + "R";
}

bool is_scalar(CalcType t) { return calc_type_rows(t) == 1 && calc_type_cols(t) == 1; }

bool whole_allowed(const Family &f, CalcType decider, bool any_complex, bool scalar_b) {
  if (is_scalar(decider)) return true;
  if (!calc_type_glsl_native(decider)) return false;
  bool matrix = calc_type_rows(decider) > 1;
  if (any_complex) return matrix ? f.mat_complex || (f.mat_complex_by_scalar && scalar_b) : f.vec_complex;
  return matrix ? f.mat_real : f.vec_real;
}

/* False when the stream refuses the text (the translator's size limit):
   the loops over elements stop there. */
bool call(CalcStream *out, const std::string &macro, const std::string &args) {
  return calc_print(out, "%s(%s);\n", macro.c_str(), args.c_str()) >= 0;
}

/* One call on whole values, or one per element of the non-scalar shape. */
void emit_elementwise(CalcStream *out, const Family &f, const Operand &r, const Operand &a, const Operand *b) {
  bool any_complex = a.complex || (b && b->complex);
  std::string macro = macro_name(f, a.complex, b && b->complex, b != nullptr);
  CalcType decider = a.type;
  if (b && is_scalar(a.type)) decider = b->type;
  /* ADD and SUB copy the imaginary part of a lone complex operand: from a
     complex scalar that cannot fill a vector or matrix whole. */
  bool lone_scalar_imag = b && (&f == &families[CALC_OP_ADD] || &f == &families[CALC_OP_SUB]) && a.complex != b->complex &&
                          is_scalar(a.complex ? a.type : b->type) && !is_scalar(decider);
  if (!lone_scalar_imag && whole_allowed(f, decider, any_complex, b && is_scalar(b->type))) {
    std::string args = part(r, "") + "," + part(a, "");
    if (b) args += "," + part(*b, "");
    call(out, macro, args);
    return;
  }
  unsigned n = calc_type_rows(decider) * calc_type_cols(decider);
  for (unsigned k = 0; k < n; k++) {
    std::string args = part(r, subscript(r.type, k)) + "," + part(a, is_scalar(a.type) ? "" : subscript(a.type, k));
    if (b) args += "," + part(*b, is_scalar(b->type) ? "" : subscript(b->type, k));
    if (!call(out, macro, args)) return;
  }
}

void emit_product(CalcStream *out, const Family &f, const Operand &r, const Operand &a, const Operand &b) {
  unsigned ar = calc_type_rows(a.type), ac = calc_type_cols(a.type);
  unsigned br = calc_type_rows(b.type), bc = calc_type_cols(b.type);
  bool same = ar == br && ac == bc;
  if (is_scalar(a.type) || is_scalar(b.type) || (same && (ar == 1 || ac == 1))) {
    emit_elementwise(out, f, r, a, &b);
    return;
  }
  if (same && ar == ac && calc_type_glsl_native(a.type)) {
    /* Element (r, c) lies at [r][c], so GLSL holds the transposes: the
       column-major product of the swapped operands is the transposed result. */
    call(out, macro_name(f, b.complex, a.complex, true), part(r, "") + "," + part(b, "") + "," + part(a, ""));
    return;
  }
  std::string madd = macro_name(Family{"MADD", PRODUCT, SUFFIX_RC, false, false, false, false, false}, a.complex,
                                b.complex, true);
  unsigned rr = calc_type_rows(r.type), rc = calc_type_cols(r.type);
  for (unsigned i = 0; i < rr; i++)
    for (unsigned j = 0; j < rc; j++) {
      std::string d = subscript_rc(r.type, i, j);
      if (r.complex) {
        calc_print(out, "%s.re%s = 0.0;\n", r.name, d.c_str());
        calc_print(out, "%s.im%s = 0.0;\n", r.name, d.c_str());
      } else {
        calc_print(out, "%s%s = 0.0;\n", r.name, d.c_str());
      }
      for (unsigned k = 0; k < ac; k++)
        if (!call(out, madd, part(r, d) + "," + part(a, subscript_rc(a.type, i, k)) + "," +
                                 part(b, subscript_rc(b.type, k, j))))
          return;
    }
}

void emit_dot(CalcStream *out, const Operand &r, const Operand &a, const Operand &b) {
  unsigned n = calc_type_cols(a.type);
  if (!a.complex && !b.complex && calc_type_glsl_native(a.type)) {
    call(out, "DOTR", part(r, "") + "," + part(a, "") + "," + part(b, ""));
    return;
  }
  if (r.complex) {
    calc_print(out, "%s.re = 0.0;\n", r.name);
    calc_print(out, "%s.im = 0.0;\n", r.name);
  } else {
    calc_print(out, "%s = 0.0;\n", r.name); /* real arrays: no dot() on them */
  }
  std::string madd = macro_name(Family{"MADD", PRODUCT, SUFFIX_RC, false, false, false, false, false}, a.complex,
                                b.complex, true);
  for (unsigned k = 0; k < n; k++) {
    std::string s = "[" + std::to_string(k) + "]";
    if (!call(out, madd, part(r, "") + "," + part(a, s) + "," + part(b, s))) return;
  }
}

void emit_trans(CalcStream *out, const Operand &r, const Operand &a) {
  std::string macro = a.complex ? "TRANSPOSEC" : "TRANSPOSER";
  unsigned ar = calc_type_rows(a.type), ac = calc_type_cols(a.type);
  if (is_scalar(a.type) || (ar == ac && calc_type_glsl_native(a.type))) {
    call(out, macro, part(r, "") + "," + part(a, ""));
    return;
  }
  /* Other shapes share one GLSL type with their transpose (float[6] holds
     2x3 and 3x2): move the elements one by one. */
  for (unsigned i = 0; i < ac; i++)
    for (unsigned j = 0; j < ar; j++)
      if (!call(out, macro, part(r, subscript_rc(r.type, i, j)) + "," + part(a, subscript_rc(a.type, j, i)))) return;
}

void emit(unsigned op, CalcStream *out, const char *result, CalcType result_type, const char *a, CalcType a_type,
          const char *b, CalcType b_type) {
  const Family &f = families[op];
  Operand r{result, result_type, calc_type_complex(result_type)};
  Operand x{a, a_type, calc_type_complex(a_type)};
  Operand y{b, b_type, b && calc_type_complex(b_type)};
  switch (f.kind) {
    case ONE:
      emit_elementwise(out, f, r, x, nullptr);
      break;
    case ELEMENTWISE:
      emit_elementwise(out, f, r, x, &y);
      break;
    case PRODUCT:
      emit_product(out, f, r, x, y);
      break;
    case DOT:
      emit_dot(out, r, x, y);
      break;
    case TRANS:
      emit_trans(out, r, x);
      break;
  }
}

template <unsigned OP>
void emit_op(CalcStream *out, const char *result, CalcType result_type, const char *a, CalcType a_type, const char *b,
             CalcType b_type) {
  emit(OP, out, result, result_type, a, a_type, b, b_type);
}
template <size_t... I>
constexpr std::array<CalcEmitFn, sizeof...(I)> emit_functions(std::index_sequence<I...>) {
  return {{&emit_op<(unsigned)I>...}};
}
const std::array<CalcEmitFn, CALC_OP_COUNT> by_op = emit_functions(std::make_index_sequence<CALC_OP_COUNT>());

struct EmitterTable {
  CalcEmitterEntry rows[CALC_VARIANT_COUNT];
  EmitterTable() {
    const CalcVariantKey *keys = calc_variant_keys();
    for (int i = 0; i < CALC_VARIANT_COUNT; i++) rows[i] = CalcEmitterEntry{keys[i], by_op[calc_key_op(keys[i])]};
  }
};
}  // namespace

const CalcEmitterEntry *calc_emitters() {
  static const EmitterTable table;
  return table.rows;
}
