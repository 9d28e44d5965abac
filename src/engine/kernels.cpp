/* Numeric kernels: the element formulas of every operation and the kernel
   table, one entry per variant, built from the variant keys. The formulas
   match the shader macro library term for term, so the processor and the
   graphics card compute the same numbers. */
#include "engine/kernel.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

/* Operands: a real operand is a double (only .re is read), a complex one
   the whole element. */
template <bool C>
struct Operand {
  typedef double type;
  static double get(const CalcElem &e) { return e.re; }
};
template <>
struct Operand<true> {
  typedef CalcElem type;
  static CalcElem get(const CalcElem &e) { return e; }
};

/* Real results write only .re: the pool keeps imaginary parts at 0. */
inline void store(CalcElem *t, double v) { t->re = v; }
inline void store(CalcElem *t, const CalcElem &v) { *t = v; }

inline CalcElem cx(double re, double im) {
  CalcElem e;
  e.re = re;
  e.im = im;
  return e;
}

/* |z| as written, not hypot: the shader computes it the same way. */
inline double mag(const CalcElem &z) { return std::sqrt(z.re * z.re + z.im * z.im); }
inline double arg(const CalcElem &z) { return std::atan2(z.im, z.re); }

/* Sign of the infinity standing in for a complex division by zero. */
inline double div_inf(double x) { return x < 0 ? -CALC_DIV_INF : CALC_DIV_INF; }

inline double min_part(double a, double b) { return a < b ? a : b; }
inline double max_part(double a, double b) { return a > b ? a : b; }

/* ---- Element formulas: one struct per operation, one f per operand
   combination it accepts. A missing overload means no such variant. */

struct Real {
  static double f(double a) { return a; }
  static double f(const CalcElem &z) { return z.re; }
};
struct Imag {
  static double f(double) { return 0; }
  static double f(const CalcElem &z) { return z.im; }
};
struct Abs {
  static double f(double a) { return std::fabs(a); }
  static double f(const CalcElem &z) { return mag(z); }
};
struct Neg {
  static double f(double a) { return -a; }
  static CalcElem f(const CalcElem &z) { return cx(-z.re, -z.im); }
};

struct Add {
  static double f(double a, double b) { return a + b; }
  static CalcElem f(double a, const CalcElem &w) { return cx(a + w.re, w.im); }
  static CalcElem f(const CalcElem &z, double b) { return cx(z.re + b, z.im); }
  static CalcElem f(const CalcElem &z, const CalcElem &w) { return cx(z.re + w.re, z.im + w.im); }
};
struct Sub {
  static double f(double a, double b) { return a - b; }
  static CalcElem f(double a, const CalcElem &w) { return cx(a - w.re, -w.im); }
  static CalcElem f(const CalcElem &z, double b) { return cx(z.re - b, z.im); }
  static CalcElem f(const CalcElem &z, const CalcElem &w) { return cx(z.re - w.re, z.im - w.im); }
};
struct Mul {
  static double f(double a, double b) { return a * b; }
  static CalcElem f(double a, const CalcElem &w) { return cx(a * w.re, a * w.im); }
  static CalcElem f(const CalcElem &z, double b) { return cx(z.re * b, z.im * b); }
  static CalcElem f(const CalcElem &z, const CalcElem &w) {
    return cx(z.re * w.re - z.im * w.im, z.re * w.im + z.im * w.re);
  }
};
/* Division by a zero divisor gives signed 1e37 parts rather than IEEE
   infinities, as the shader's INF does. */
struct Div {
  static double f(double a, double b) { return a / b; }
  static CalcElem f(double a, const CalcElem &w) {
    if (w.re == 0 && w.im == 0) return cx(div_inf(a), CALC_DIV_INF);
    double d = w.re * w.re + w.im * w.im;
    return cx(a * w.re / d, -a * w.im / d);
  }
  static CalcElem f(const CalcElem &z, double b) {
    if (b == 0) return cx(div_inf(z.re), div_inf(z.im));
    return cx(z.re * b / (b * b), z.im * b / (b * b));
  }
  static CalcElem f(const CalcElem &z, const CalcElem &w) {
    if (w.re == 0 && w.im == 0) return cx(div_inf(z.re), div_inf(z.im));
    double d = w.re * w.re + w.im * w.im;
    return cx((z.re * w.re + z.im * w.im) / d, (z.im * w.re - z.re * w.im) / d);
  }
};

struct Sqrt {
  static double f(double a) { return std::sqrt(a); }
  static CalcElem f(const CalcElem &z) {
    double m = std::pow(z.re * z.re + z.im * z.im, 0.25);
    double h = 0.5 * arg(z);
    return cx(m * std::cos(h), m * std::sin(h));
  }
};
struct Log {
  static double f(double a) { return std::log(a); }
  static CalcElem f(const CalcElem &z) { return cx(std::log(mag(z)), arg(z)); }
};
/* Complex exponents are not supported: only real-real and complex-real. */
struct Pow {
  static double f(double a, double b) { return std::pow(a, b); }
  static CalcElem f(const CalcElem &z, double b) {
    double m = std::pow(mag(z), b);
    double t = b * arg(z);
    return cx(m * std::cos(t), m * std::sin(t));
  }
};

/* Real-only functions of the C library. */
#define CALC_REAL_FUNCTION(Name, fn)                  \
  struct Name {                                       \
    static double f(double a) { return std::fn(a); } \
  };
CALC_REAL_FUNCTION(Log10, log10)
CALC_REAL_FUNCTION(Sin, sin)
CALC_REAL_FUNCTION(Cos, cos)
CALC_REAL_FUNCTION(Tan, tan)
CALC_REAL_FUNCTION(Asin, asin)
CALC_REAL_FUNCTION(Acos, acos)
CALC_REAL_FUNCTION(Atan, atan)
CALC_REAL_FUNCTION(Sinh, sinh)
CALC_REAL_FUNCTION(Cosh, cosh)
CALC_REAL_FUNCTION(Tanh, tanh)
#undef CALC_REAL_FUNCTION

struct Atan2 {
  static double f(double a, double b) { return std::atan2(a, b); }
};

/* min and max take real and imaginary parts separately. */
struct Min {
  static double f(double a, double b) { return min_part(a, b); }
  static CalcElem f(double a, const CalcElem &w) { return cx(min_part(a, w.re), w.im); }
  static CalcElem f(const CalcElem &z, double b) { return cx(min_part(z.re, b), z.im); }
  static CalcElem f(const CalcElem &z, const CalcElem &w) {
    return cx(min_part(z.re, w.re), min_part(z.im, w.im));
  }
};
struct Max {
  static double f(double a, double b) { return max_part(a, b); }
  static CalcElem f(double a, const CalcElem &w) { return cx(max_part(a, w.re), w.im); }
  static CalcElem f(const CalcElem &z, double b) { return cx(max_part(z.re, b), z.im); }
  static CalcElem f(const CalcElem &z, const CalcElem &w) {
    return cx(max_part(z.re, w.re), max_part(z.im, w.im));
  }
};

/* Comparisons with a complex operand compare magnitudes, so a real
   operand counts with its absolute value. */
template <class Rel>
struct Compare {
  static double f(double a, double b) { return Rel::test(a, b) ? 1 : 0; }
  static double f(double a, const CalcElem &w) { return Rel::test(std::fabs(a), mag(w)) ? 1 : 0; }
  static double f(const CalcElem &z, double b) { return Rel::test(mag(z), std::fabs(b)) ? 1 : 0; }
  static double f(const CalcElem &z, const CalcElem &w) { return Rel::test(mag(z), mag(w)) ? 1 : 0; }
};
struct RelEq {
  static bool test(double a, double b) { return a == b; }
};
struct RelLt {
  static bool test(double a, double b) { return a < b; }
};
struct RelGe {
  static bool test(double a, double b) { return a >= b; }
};

/* Does F have a formula for these operand kinds? */
template <class F, class A, class = void>
struct Has1 : std::false_type {};
template <class F, class A>
struct Has1<F, A, decltype((void)F::f(std::declval<A>()))> : std::true_type {};
template <class F, class A, class B, class = void>
struct Has2 : std::false_type {};
template <class F, class A, class B>
struct Has2<F, A, B, decltype((void)F::f(std::declval<A>(), std::declval<B>()))>
    : std::true_type {};

/* ---- Kernel families */

/* Four elements per step, then the remainder. */
template <class Step>
inline void unrolled(size_t n, Step step) {
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    step(k);
    step(k + 1);
    step(k + 2);
    step(k + 3);
  }
  for (; k < n; k++) step(k);
}

template <class F, bool C>
void one_scalar(CalcElem *t, const CalcElem *s1, const CalcElem *, const uint32_t *) {
  store(t, F::f(Operand<C>::get(s1[0])));
}

template <class F, bool C>
void one_array(CalcElem *t, const CalcElem *s1, const CalcElem *, const uint32_t *info) {
  unrolled(info[3], [=](size_t k) { store(t + k, F::f(Operand<C>::get(s1[k]))); });
}

template <class F, bool C1, bool C2>
void scalar_scalar(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *) {
  store(t, F::f(Operand<C1>::get(s1[0]), Operand<C2>::get(s2[0])));
}

template <class F, bool C1, bool C2>
void scalar_array(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *info) {
  const typename Operand<C1>::type a = Operand<C1>::get(s1[0]);
  unrolled(info[3], [=](size_t k) { store(t + k, F::f(a, Operand<C2>::get(s2[k]))); });
}

template <class F, bool C1, bool C2>
void array_scalar(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *info) {
  const typename Operand<C2>::type b = Operand<C2>::get(s2[0]);
  unrolled(info[3], [=](size_t k) { store(t + k, F::f(Operand<C1>::get(s1[k]), b)); });
}

template <class F, bool C1, bool C2>
void array_array(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *info) {
  unrolled(info[3], [=](size_t k) {
    store(t + k, F::f(Operand<C1>::get(s1[k]), Operand<C2>::get(s2[k])));
  });
}

/* Sum over k of op1(i, k) * op2(k, j), term by term from 0, with the
   element formulas of mul and add. */
template <bool C1, bool C2>
void matrix_product(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *info) {
  typedef decltype(Mul::f(std::declval<typename Operand<C1>::type>(),
                          std::declval<typename Operand<C2>::type>())) Sum;
  size_t rows = calc_type_rows(info[1]), inner = calc_type_cols(info[1]);
  size_t depth = calc_type_rows(info[2]), cols = calc_type_cols(info[2]);
  for (size_t i = 0; i < rows; i++)
    for (size_t j = 0; j < cols; j++) {
      Sum sum = Sum();
      for (size_t k = 0; k < depth; k++)
        sum = Add::f(sum, Mul::f(Operand<C1>::get(s1[i * inner + k]),
                                 Operand<C2>::get(s2[k * cols + j])));
      store(t + i * cols + j, sum);
    }
}

/* Shape classes (2, 2) hold both matrices and equal column vectors; equal
   vectors multiply element by element. */
template <bool C1, bool C2>
void mul_other(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *info) {
  unsigned rows = calc_type_rows(info[1]), cols = calc_type_cols(info[1]);
  if (rows == calc_type_rows(info[2]) && cols == calc_type_cols(info[2]) &&
      (rows == 1 || cols == 1))
    array_array<Mul, C1, C2>(t, s1, s2, info);
  else
    matrix_product<C1, C2>(t, s1, s2, info);
}

/* No conjugation: trans only moves elements. */
template <bool C>
void trans_array(CalcElem *t, const CalcElem *s1, const CalcElem *, const uint32_t *info) {
  size_t rows = calc_type_rows(info[1]), cols = calc_type_cols(info[1]);
  for (size_t i = 0; i < cols; i++)
    for (size_t j = 0; j < rows; j++) store(t + i * rows + j, Operand<C>::get(s1[j * cols + i]));
}

/* Sums over operand 1's length; the dispatcher refuses unequal lengths. */
template <bool C1, bool C2>
void dot(CalcElem *t, const CalcElem *s1, const CalcElem *s2, const uint32_t *info) {
  typedef decltype(Mul::f(std::declval<typename Operand<C1>::type>(),
                          std::declval<typename Operand<C2>::type>())) Sum;
  size_t n = calc_type_count(info[1]);
  Sum sum = Sum();
  for (size_t k = 0; k < n; k++)
    sum = Add::f(sum, Mul::f(Operand<C1>::get(s1[k]), Operand<C2>::get(s2[k])));
  store(t, sum);
}

/* ---- Choosing a kernel from a key's fields; null for kinds the formula
   lacks (no key asks for them). */

template <class F, bool C>
CalcKernel family1(unsigned s1) {
  if constexpr (!Has1<F, typename Operand<C>::type>::value) {
    return nullptr;
  } else {
    return s1 == 0 ? one_scalar<F, C> : one_array<F, C>;
  }
}

template <class F, bool C1, bool C2>
CalcKernel family2(unsigned s1, unsigned s2) {
  if constexpr (!Has2<F, typename Operand<C1>::type, typename Operand<C2>::type>::value) {
    return nullptr;
  } else {
    if (s1 == 0) return s2 == 0 ? scalar_scalar<F, C1, C2> : scalar_array<F, C1, C2>;
    return s2 == 0 ? array_scalar<F, C1, C2> : array_array<F, C1, C2>;
  }
}

template <class F>
CalcKernel pick1(unsigned c1, unsigned, unsigned s1, unsigned) {
  return c1 ? family1<F, true>(s1) : family1<F, false>(s1);
}

template <class F>
CalcKernel pick2(unsigned c1, unsigned c2, unsigned s1, unsigned s2) {
  if (c1) return c2 ? family2<F, true, true>(s1, s2) : family2<F, true, false>(s1, s2);
  return c2 ? family2<F, false, true>(s1, s2) : family2<F, false, false>(s1, s2);
}

template <bool C1, bool C2>
CalcKernel mul_kernel(unsigned s1, unsigned s2) {
  if (s1 == 0 || s2 == 0 || (s1 == 1 && s2 == 1)) return family2<Mul, C1, C2>(s1, s2);
  if (s1 == 2 && s2 == 2) return mul_other<C1, C2>;
  return matrix_product<C1, C2>;
}

CalcKernel pick_mul(unsigned c1, unsigned c2, unsigned s1, unsigned s2) {
  if (c1) return c2 ? mul_kernel<true, true>(s1, s2) : mul_kernel<true, false>(s1, s2);
  return c2 ? mul_kernel<false, true>(s1, s2) : mul_kernel<false, false>(s1, s2);
}

/* trans of a scalar copies the element, whole when complex. */
struct Copy {
  static double f(double a) { return a; }
  static CalcElem f(const CalcElem &z) { return z; }
};

CalcKernel pick_trans(unsigned c1, unsigned, unsigned s1, unsigned) {
  if (s1 == 0) return c1 ? one_scalar<Copy, true> : one_scalar<Copy, false>;
  return c1 ? trans_array<true> : trans_array<false>;
}

CalcKernel pick_dot(unsigned c1, unsigned c2, unsigned, unsigned) {
  if (c1) return c2 ? dot<true, true> : dot<true, false>;
  return c2 ? dot<false, true> : dot<false, false>;
}

typedef CalcKernel (*Picker)(unsigned c1, unsigned c2, unsigned s1, unsigned s2);

/* ORDER CALC_OP */
const Picker pickers[CALC_OP_COUNT] = {
    pick1<Real>,               /* CALC_OP_REAL */
    pick1<Imag>,               /* CALC_OP_IMAG */
    pick1<Abs>,                /* CALC_OP_ABS */
    pick1<Neg>,                /* CALC_OP_NEG */
    pick2<Add>,                /* CALC_OP_ADD */
    pick2<Sub>,                /* CALC_OP_SUB */
    pick_mul,                  /* CALC_OP_MUL */
    pick2<Div>,                /* CALC_OP_DIV */
    pick1<Sqrt>,               /* CALC_OP_SQRT */
    pick1<Log10>,              /* CALC_OP_LOG10 */
    pick1<Log>,                /* CALC_OP_LOG */
    pick2<Pow>,                /* CALC_OP_POW */
    pick1<Sin>,                /* CALC_OP_SIN */
    pick1<Cos>,                /* CALC_OP_COS */
    pick1<Tan>,                /* CALC_OP_TAN */
    pick1<Asin>,               /* CALC_OP_ASIN */
    pick1<Acos>,               /* CALC_OP_ACOS */
    pick1<Atan>,               /* CALC_OP_ATAN */
    pick2<Atan2>,              /* CALC_OP_ATAN2 */
    pick1<Sinh>,               /* CALC_OP_SINH */
    pick1<Cosh>,               /* CALC_OP_COSH */
    pick1<Tanh>,               /* CALC_OP_TANH */
    pick_trans,                /* CALC_OP_TRANS */
    pick_dot,                  /* CALC_OP_DOT */
    pick2<Min>,                /* CALC_OP_MIN */
    pick2<Max>,                /* CALC_OP_MAX */
    pick2<Compare<RelEq>>,     /* CALC_OP_EQ */
    pick2<Compare<RelLt>>,     /* CALC_OP_LT */
    pick2<Compare<RelGe>>,     /* CALC_OP_GE */
};
static_assert(sizeof(pickers) / sizeof(pickers[0]) == CALC_OP_COUNT, "one picker per operation");

struct KernelTable {
  CalcKernelEntry entries[CALC_VARIANT_COUNT];
  KernelTable() {
    const CalcVariantKey *keys = calc_variant_keys();
    for (int i = 0; i < CALC_VARIANT_COUNT; i++) {
      CalcVariantKey k = keys[i];
      entries[i].key = k;
      entries[i].kernel = pickers[calc_key_op(k)](calc_key_complex1(k), calc_key_complex2(k),
                                                  calc_key_shape1(k), calc_key_shape2(k));
    }
  }
};

/* {====== Block kernels of the real scalar variants: the same formula
   structs, looped over the block in steps of CALC_BLOCK_LANES so that the
   compiler can vectorise the arithmetic. Each element is computed exactly
   as the scalar kernel computes it (no contraction, see CMakeLists.txt). */

/* Wider vectors where the processor has them; every width gives the same
   numbers (no fused multiply-add: contraction is off). */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CALC_BLOCK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CALC_BLOCK_CLONES
#endif

template <class F>
CALC_BLOCK_CLONES void block1(double *__restrict t, const double *__restrict a, const double *, size_t n) {
  for (size_t j = 0; j < n; j += CALC_BLOCK_LANES)
    for (size_t k = 0; k < CALC_BLOCK_LANES; k++) t[j + k] = F::f(a[j + k]);
}

template <class F>
CALC_BLOCK_CLONES void block_vv(double *__restrict t, const double *__restrict a, const double *__restrict b, size_t n) {
  for (size_t j = 0; j < n; j += CALC_BLOCK_LANES)
    for (size_t k = 0; k < CALC_BLOCK_LANES; k++) t[j + k] = F::f(a[j + k], b[j + k]);
}

template <class F>
CALC_BLOCK_CLONES void block_vc(double *__restrict t, const double *__restrict a, const double *__restrict b, size_t n) {
  const double c = b[0];
  for (size_t j = 0; j < n; j += CALC_BLOCK_LANES)
    for (size_t k = 0; k < CALC_BLOCK_LANES; k++) t[j + k] = F::f(a[j + k], c);
}

template <class F>
CALC_BLOCK_CLONES void block_cv(double *__restrict t, const double *__restrict a, const double *__restrict b, size_t n) {
  const double c = a[0];
  for (size_t j = 0; j < n; j += CALC_BLOCK_LANES)
    for (size_t k = 0; k < CALC_BLOCK_LANES; k++) t[j + k] = F::f(c, b[j + k]);
}

#ifdef __SSE2__
/* std::sqrt keeps a branch for errno, which stops the vectoriser; the
   vector square root rounds exactly as the scalar one does. */
template <>
CALC_BLOCK_CLONES void block1<Sqrt>(double *__restrict t, const double *__restrict a, const double *, size_t n) {
  for (size_t k = 0; k < n; k += 2) _mm_storeu_pd(t + k, _mm_sqrt_pd(_mm_loadu_pd(a + k)));
}
#endif

template <class F>
CalcBlockForms forms1() {
  return CalcBlockForms{1, block1<F>, nullptr, nullptr};
}

template <class F>
CalcBlockForms forms2() {
  return CalcBlockForms{2, block_vv<F>, block_vc<F>, block_cv<F>};
}

CalcBlockForms no_forms() { return CalcBlockForms{0, nullptr, nullptr, nullptr}; }

typedef CalcBlockForms (*BlockPicker)();

/* The block forms of each operation's real scalar variant. ORDER CALC_OP */
const BlockPicker block_pickers[CALC_OP_COUNT] = {
    forms1<Real>,              /* CALC_OP_REAL */
    forms1<Imag>,              /* CALC_OP_IMAG */
    forms1<Abs>,               /* CALC_OP_ABS */
    forms1<Neg>,               /* CALC_OP_NEG */
    forms2<Add>,               /* CALC_OP_ADD */
    forms2<Sub>,               /* CALC_OP_SUB */
    forms2<Mul>,               /* CALC_OP_MUL */
    forms2<Div>,               /* CALC_OP_DIV */
    forms1<Sqrt>,              /* CALC_OP_SQRT */
    forms1<Log10>,             /* CALC_OP_LOG10 */
    forms1<Log>,               /* CALC_OP_LOG */
    forms2<Pow>,               /* CALC_OP_POW */
    forms1<Sin>,               /* CALC_OP_SIN */
    forms1<Cos>,               /* CALC_OP_COS */
    forms1<Tan>,               /* CALC_OP_TAN */
    forms1<Asin>,              /* CALC_OP_ASIN */
    forms1<Acos>,              /* CALC_OP_ACOS */
    forms1<Atan>,              /* CALC_OP_ATAN */
    forms2<Atan2>,             /* CALC_OP_ATAN2 */
    forms1<Sinh>,              /* CALC_OP_SINH */
    forms1<Cosh>,              /* CALC_OP_COSH */
    forms1<Tanh>,              /* CALC_OP_TANH */
    forms1<Copy>,              /* CALC_OP_TRANS */
    no_forms,                  /* CALC_OP_DOT: no scalar variant */
    forms2<Min>,               /* CALC_OP_MIN */
    forms2<Max>,               /* CALC_OP_MAX */
    forms2<Compare<RelEq>>,    /* CALC_OP_EQ */
    forms2<Compare<RelLt>>,    /* CALC_OP_LT */
    forms2<Compare<RelGe>>,    /* CALC_OP_GE */
};
static_assert(sizeof(block_pickers) / sizeof(block_pickers[0]) == CALC_OP_COUNT, "one block picker per operation");

/* The scalar kernels of the real scalar variants beside their block forms. */
struct BlockTable {
  CalcKernel kernels[CALC_OP_COUNT];
  CalcBlockForms forms[CALC_OP_COUNT];
  int count = 0;
  BlockTable() {
    const CalcKernelEntry *table = calc_kernel_table();
    for (int i = 0; i < CALC_VARIANT_COUNT; i++) {
      CalcVariantKey k = table[i].key;
      if (calc_key_complex1(k) || calc_key_complex2(k) || calc_key_shape1(k) || calc_key_shape2(k)) continue;
      CalcBlockForms f = block_pickers[calc_key_op(k)]();
      if (!f.arg_count || count == CALC_OP_COUNT) continue;
      kernels[count] = table[i].kernel;
      forms[count++] = f;
    }
  }
};

/* }====== */

}  // namespace

const CalcKernelEntry *calc_kernel_table() {
  static const KernelTable table;
  return table.entries;
}

int calc_kernel_block_forms(CalcKernel kernel, CalcBlockForms *forms) {
  static const BlockTable table;
  for (int i = 0; i < table.count; i++)
    if (table.kernels[i] == kernel) {
      *forms = table.forms[i];
      return 1;
    }
  return 0;
}

void calc_kernel_copy_elem(CalcElem *target, const CalcElem *source1, const CalcElem *,
                           const uint32_t *info) {
  if (calc_type_complex(info[1]))
    *target = *source1;
  else
    target->re = source1->re;
}
