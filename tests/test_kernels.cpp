/* Numeric kernels: element formulas, division by zero, products, trans,
   dot, broadcasting and the kernel table. Each case is dispatched like the
   evaluator does (calc_builtin_variant), then run through the kernel that
   calc_kernel_table() holds for the chosen key. */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/builtin.h"
#include "engine/kernel.h"
#include "engine/value.h"

namespace {

// Quiet NaN serves two roles: as an expected value, which same() matches with isnan, and as the
// poison that check_row writes into the imaginary parts of real operands.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
const double PI = 3.141592653589793;
// This is the per-part magnitude the division kernels are expected to give when a complex division
// meets a zero divisor. The Division rows keep it distinct from INF, which real-by-real 1/0 still
// gives.
const double BIG = CALC_DIV_INF;

/* An operand or an expected result; rows 0 means "no operand". */
struct Val {
  // rows 0 marks an absent second operand. dispatch and run_kernel test b.rows before passing a
  // type or a data pointer for it.
  unsigned rows = 0, cols = 0;
  bool complex = false;
  // Elements are row-major, and the count must equal rows*cols. check_row reads want.e[k] for
  // every result element.
  std::vector<CalcElem> e; /* row-major */
};

// Real scalar, with imaginary part 0.
Val R(double a) { return Val{1, 1, false, {{a, 0}}}; }
// xs is read in row-major order. The number of values is not checked against rows*cols.
Val R(unsigned rows, unsigned cols, std::initializer_list<double> xs) {
  Val v{rows, cols, false, {}};
  for (double x : xs) v.e.push_back({x, 0});
  return v;
}
Val C(double re, double im) { return Val{1, 1, true, {{re, im}}}; }
// Each CalcElem is {re, im}, listed row-major.
Val C(unsigned rows, unsigned cols, std::initializer_list<CalcElem> xs) {
  return Val{rows, cols, true, xs};
}
// A default Val with rows 0. It is used as operand 2 of unary operations.
const Val NONE;

// Packs the shape and the complexity into a CalcType through calc_type_make.
CalcType type_of(const Val &v) { return calc_type_make(v.rows, v.cols, v.complex); }

// Returns the name as a std::string, so the text is copied out of the stack buffer before it goes
// away. ASSERT_EQ on these strings shows readable types when they differ.
std::string type_text(CalcType t) {
  char buf[64];
  return calc_type_name(t, buf, sizeof buf);
}

// Linear search over all CALC_VARIANT_COUNT entries. It returns nullptr when no entry has the key,
// and callers assert against that.
CalcKernel find_kernel(CalcVariantKey key) {
  const CalcKernelEntry *table = calc_kernel_table();
  for (int i = 0; i < CALC_VARIANT_COUNT; i++)
    if (table[i].key == key) return table[i].kernel;
  return nullptr;
}

/* Guard elements around the target catch writes past either end. */
const int GUARD = 3;
// Fill value of the guard slots. After a kernel runs, a guard slot counts as untouched only if
// both parts still equal it.
const CalcElem SENTINEL = {-777.25, 555.5};

/* Runs a kernel on copies of the operands. Real operands get `poison` as
   imaginary part: kernels must read only their real parts. Returns false
   (with a failure recorded) when the guards or the untouched imaginary
   parts of a real result were disturbed. */
bool run_kernel(CalcKernel kernel, CalcType result, const Val &a, const Val &b, double poison,
                std::vector<CalcElem> *out) {
  // Works on copies so the poison never reaches the caller's Val. b.e is empty when b is NONE.
  std::vector<CalcElem> s1 = a.e, s2 = b.e;
  // The poison replaces the imaginary part of every real operand element. A kernel that reads it
  // then gives different output for different poisons, which EveryVariantBehaves detects.
  if (!a.complex)
    for (CalcElem &e : s1) e.im = poison;
  if (!b.complex)
    for (CalcElem &e : s2) e.im = poison;
  // n is the result's element count. The kernel also receives it in info[3].
  size_t n = calc_type_count(result);
  // GUARD sentinels sit on each side of the n target slots. For example, n = 4 gives 10 elements
  // with the target at indices 3 to 6.
  std::vector<CalcElem> pool(n + 2 * GUARD, SENTINEL);
  // The target starts as +0 in both parts. The check below requires a real result's imaginary part
  // to stay exactly +0.
  for (size_t k = 0; k < n; k++) pool[GUARD + k] = {0, 0};
  // info layout, as kernels receive it: result type, operand 1 type, operand 2 type or 0 when
  // absent, and element count.
  uint32_t info[4] = {result, type_of(a), b.rows ? type_of(b) : 0u, (uint32_t)n};
  // The kernel writes from the first target slot. The second data pointer is null for a unary
  // call.
  kernel(pool.data() + GUARD, s1.data(), b.rows ? s2.data() : nullptr, info);
  bool ok = true;
  // Every guard slot is checked in both parts. The reported offset is relative to the first target
  // slot, so a write before the target shows a negative offset.
  for (size_t k = 0; k < pool.size(); k++) {
    if (k >= (size_t)GUARD && k < GUARD + n) continue;
    if (pool[k].re != SENTINEL.re || pool[k].im != SENTINEL.im) {
      ADD_FAILURE() << "wrote outside the result, at offset " << (long)k - GUARD;
      ok = false;
    }
  }
  // For a real result, each imaginary part must still be +0. The `!= 0` test catches NaN and
  // nonzero values. signbit catches -0, which compares equal to 0.
  if (!calc_type_complex(result))
    for (size_t k = 0; k < n; k++)
      if (pool[GUARD + k].im != 0 || std::signbit(pool[GUARD + k].im)) {
        ADD_FAILURE() << "real result element " << k << " got imaginary part "
                      << pool[GUARD + k].im;
        ok = false;
      }
  // Only the n target elements are returned, even when the checks failed. The caller decides
  // whether to use them.
  out->assign(pool.begin() + GUARD, pool.begin() + GUARD + n);
  return ok;
}

/* Dispatches op on the operand types; records a failure if refused. */
bool dispatch(int op, const Val &a, const Val &b, int *variant, CalcType *result) {
  // t2 is computed even for NONE but is passed only when operand 2 exists.
  CalcType t1 = type_of(a), t2 = type_of(b);
  // A return of 0 means the operation was accepted and variant and result were filled in.
  // Diagnostics go to calc_null_stream, so only the ADD_FAILURE message below reports a refusal.
  if (calc_builtin_variant(op, t1, b.rows ? &t2 : nullptr, variant, result, calc_null_stream()) !=
      0) {
    ADD_FAILURE() << calc_builtins[op].name << " refused " << type_text(t1)
                  << (b.rows ? ", " + type_text(t2) : std::string());
    return false;
  }
  return true;
}

bool same(double got, double want, double tol) {
  // Any NaN matches an expected NaN, whatever its payload or sign.
  if (std::isnan(want)) return std::isnan(got);
  // A relative bound is useless here: it is zero around 0, and NaN or infinite around infinity.
  // These cases need exact equality, under which -0 still equals +0.
  if (tol == 0 || want == 0 || std::isinf(want)) return got == want;
  return std::fabs(got - want) <= tol * std::fabs(want);
}

/* One case: operation, operands, expected result; tol 0 is exact,
   otherwise relative. */
struct Row {
  // Shown in SCOPED_TRACE so a failing row can be identified.
  const char *name;
  // Index into calc_builtins and the CALC_OP_ values.
  int op;
  // b is NONE for unary operations.
  Val a, b;
  // Gives the expected result type as well as the elements.
  Val want;
  // 0 means exact comparison. Otherwise the value is a relative tolerance, applied to both parts.
  double tol;
};

// The order of steps is: dispatch as the evaluator does, map the variant to its key, look up the
// kernel, check the result type, run the kernel with NaN poison, then compare the elements.
void check_row(const Row &r) {
  SCOPED_TRACE(r.name);
  // -1 is never used: a refused dispatch returns before the variant is read.
  int variant = -1;
  CalcType result = 0;
  if (!dispatch(r.op, r.a, r.b, &variant, &result)) return;
  // variant indexes calc_variant_keys(). The key encodes the op, the operand shapes and the
  // complexity, which the calc_key_* accessors decode.
  CalcVariantKey key = calc_variant_keys()[variant];
  EXPECT_EQ(calc_key_op(key), (unsigned)r.op);
  CalcKernel kernel = find_kernel(key);
  // ASSERT returns from check_row only, so the remaining rows in the list still run.
  ASSERT_NE(kernel, nullptr) << "no kernel for key 0x" << std::hex << key;
  // Comparing names requires want's rows, cols and complexity to match the chosen type exactly.
  // For example, a row times a column must be written as R(32), a 1x1.
  ASSERT_EQ(type_text(result), type_text(type_of(r.want)));
  std::vector<CalcElem> got;
  // The boolean result is ignored. Guard and imaginary-part failures are already recorded by
  // run_kernel.
  run_kernel(kernel, result, r.a, r.b, NaN, &got);
  for (size_t k = 0; k < got.size(); k++) {
    // Safe to index because the type check above fixed the result count to want's rows*cols.
    const CalcElem &w = r.want.e[k];
    EXPECT_TRUE(same(got[k].re, w.re, r.tol) && same(got[k].im, w.im, r.tol))
        << "element " << k << ": got (" << got[k].re << ", " << got[k].im << "), want (" << w.re
        << ", " << w.im << ")";
  }
}

// Runs every row. A failing row records its failure and the next row still runs.
void check_rows(const std::vector<Row> &rows) {
  for (const Row &r : rows) check_row(r);
}

/* ---- Element formulas on scalars */

TEST(KernelFormulas, OneArgument) {
  // Relative tolerance for transcendental results.
  const double T = 1e-13;
  // Real operands stay on the real path, so sqrt, log and asin outside their real domains give a
  // real NaN rather than a complex value. Only complex inputs go through the polar formulas.
  check_rows({
      {"real(2.5)", CALC_OP_REAL, R(2.5), NONE, R(2.5), 0},
      {"real(3-4i)", CALC_OP_REAL, C(3, -4), NONE, R(3), 0},
      {"imag(2.5)", CALC_OP_IMAG, R(2.5), NONE, R(0), 0},
      {"imag(3-4i)", CALC_OP_IMAG, C(3, -4), NONE, R(-4), 0},
      {"abs(-2.5)", CALC_OP_ABS, R(-2.5), NONE, R(2.5), 0},
      {"abs(3-4i)", CALC_OP_ABS, C(3, -4), NONE, R(5), 0},
      /* |z| as written: the squares overflow and underflow, no rescaling */
      {"abs(1e200+1e200i)", CALC_OP_ABS, C(1e200, 1e200), NONE, R(INF), 0},
      {"abs(1e-200+1e-200i)", CALC_OP_ABS, C(1e-200, 1e-200), NONE, R(0), 0},
      {"neg(2.5)", CALC_OP_NEG, R(2.5), NONE, R(-2.5), 0},
      {"neg(3-4i)", CALC_OP_NEG, C(3, -4), NONE, C(-3, 4), 0},
      {"sqrt(16)", CALC_OP_SQRT, R(16), NONE, R(4), 0},
      {"sqrt(-1) is a real NaN", CALC_OP_SQRT, R(-1), NONE, R(NaN), 0},
      /* polar form: cos of the rounded pi/2 leaves a tiny real part */
      {"sqrt(0i-4)", CALC_OP_SQRT, C(-4, 0), NONE, C(1.2246467991473532e-16, 2), T},
      {"sqrt(-4-0i) below the cut", CALC_OP_SQRT, C(-4, -0.0), NONE,
       C(1.2246467991473532e-16, -2), T},
      {"sqrt(3+4i)", CALC_OP_SQRT, C(3, 4), NONE, C(2, 1), T},
      {"sqrt(0i)", CALC_OP_SQRT, C(0, 0), NONE, C(0, 0), 0},
      /* zr^2 + zi^2 unscaled, as the shader computes it: overflow gives an
         infinite modulus (and inf * sin 0 = NaN), underflow a zero one */
      {"sqrt(1e200+0i)", CALC_OP_SQRT, C(1e200, 0), NONE, C(INF, NaN), 0},
      {"sqrt(1e-200+0i)", CALC_OP_SQRT, C(1e-200, 0), NONE, C(0, 0), 0},
      {"log10(1000)", CALC_OP_LOG10, R(1000), NONE, R(3), 0},
      {"log(e)", CALC_OP_LOG, R(2.718281828459045), NONE, R(1), T},
      {"log(0)", CALC_OP_LOG, R(0), NONE, R(-INF), 0},
      {"log(-1) is a real NaN", CALC_OP_LOG, R(-1), NONE, R(NaN), 0},
      {"log(0i-1)", CALC_OP_LOG, C(-1, 0), NONE, C(0, PI), 0},
      {"log(3+4i)", CALC_OP_LOG, C(3, 4), NONE, C(1.6094379124341003, 0.9272952180016122), T},
      {"log(0i)", CALC_OP_LOG, C(0, 0), NONE, C(-INF, 0), 0},
      {"log(1e200+0i)", CALC_OP_LOG, C(1e200, 0), NONE, C(INF, 0), 0},
      {"sin(0.5)", CALC_OP_SIN, R(0.5), NONE, R(0.479425538604203), T},
      {"cos(0.5)", CALC_OP_COS, R(0.5), NONE, R(0.8775825618903728), T},
      {"tan(0.5)", CALC_OP_TAN, R(0.5), NONE, R(0.5463024898437905), T},
      {"asin(0.5)", CALC_OP_ASIN, R(0.5), NONE, R(PI / 6), T},
      {"asin(2) is NaN", CALC_OP_ASIN, R(2), NONE, R(NaN), 0},
      {"acos(0.5)", CALC_OP_ACOS, R(0.5), NONE, R(PI / 3), T},
      {"atan(1)", CALC_OP_ATAN, R(1), NONE, R(PI / 4), T},
      {"sinh(1)", CALC_OP_SINH, R(1), NONE, R(1.1752011936438014), T},
      {"cosh(1)", CALC_OP_COSH, R(1), NONE, R(1.5430806348152437), T},
      {"tanh(0.5)", CALC_OP_TANH, R(0.5), NONE, R(0.46211715726000974), T},
  });
}

TEST(KernelFormulas, Arithmetic) {
  // Mixing real and complex in either order gives a complex result. pow of a complex base with a
  // real exponent gives the principal value, for example (0i-8)^(1/3) = 1 + 1.732i. A real
  // negative base with a fractional exponent gives NaN instead.
  check_rows({
      {"1.5+2.25", CALC_OP_ADD, R(1.5), R(2.25), R(3.75), 0},
      {"1+(2+3i)", CALC_OP_ADD, R(1), C(2, 3), C(3, 3), 0},
      {"(2+3i)+1", CALC_OP_ADD, C(2, 3), R(1), C(3, 3), 0},
      {"(1+2i)+(3-5i)", CALC_OP_ADD, C(1, 2), C(3, -5), C(4, -3), 0},
      {"5-7", CALC_OP_SUB, R(5), R(7), R(-2), 0},
      {"1-(2+3i)", CALC_OP_SUB, R(1), C(2, 3), C(-1, -3), 0},
      {"(2+3i)-1", CALC_OP_SUB, C(2, 3), R(1), C(1, 3), 0},
      {"(1+2i)-(3-5i)", CALC_OP_SUB, C(1, 2), C(3, -5), C(-2, 7), 0},
      {"3*4", CALC_OP_MUL, R(3), R(4), R(12), 0},
      {"2*(3+4i)", CALC_OP_MUL, R(2), C(3, 4), C(6, 8), 0},
      {"(3+4i)*2", CALC_OP_MUL, C(3, 4), R(2), C(6, 8), 0},
      {"(1+2i)*(3+4i)", CALC_OP_MUL, C(1, 2), C(3, 4), C(-5, 10), 0},
      {"1i*1i", CALC_OP_MUL, C(0, 1), C(0, 1), C(-1, 0), 0},
      {"pow(2,10)", CALC_OP_POW, R(2), R(10), R(1024), 0},
      {"pow(2,0.5)", CALC_OP_POW, R(2), R(0.5), R(1.4142135623730951), 1e-15},
      {"pow(-8,1/3) is a real NaN", CALC_OP_POW, R(-8), R(1.0 / 3), R(NaN), 0},
      {"pow(0i-8,1/3) principal root", CALC_OP_POW, C(-8, 0), R(1.0 / 3),
       C(1, 1.7320508075688772), 1e-13},
      {"pow(1i,2)", CALC_OP_POW, C(0, 1), R(2), C(-1, 1.2246467991473532e-16), 1e-13},
      {"pow(2+0i,-1)", CALC_OP_POW, C(2, 0), R(-1), C(0.5, 0), 0},
      {"pow(0i,2)", CALC_OP_POW, C(0, 0), R(2), C(0, 0), 0},
      {"pow(1e200+0i,0.5)", CALC_OP_POW, C(1e200, 0), R(0.5), C(INF, NaN), 0},
      /* argument order: atan2(y, x) */
      {"atan2(1,0)", CALC_OP_ATAN2, R(1), R(0), R(PI / 2), 0},
      {"atan2(0,1)", CALC_OP_ATAN2, R(0), R(1), R(0), 0},
      {"atan2(1,-1)", CALC_OP_ATAN2, R(1), R(-1), R(3 * PI / 4), 1e-15},
      {"atan2(-0,-1)", CALC_OP_ATAN2, R(-0.0), R(-1), R(-PI), 0},
  });
}

TEST(KernelFormulas, Division) {
  // Real-by-real division follows IEEE. When either side is complex and the divisor is zero, each
  // part becomes BIG, negated only when the dividend's part is below zero, so -0 and NaN count as
  // non-negative. For example, (-3+0i)/0 gives (-BIG, BIG). The divisor's zero signs never matter.
  check_rows({
      {"1/4", CALC_OP_DIV, R(1), R(4), R(0.25), 0},
      {"1/0 is IEEE", CALC_OP_DIV, R(1), R(0), R(INF), 0},
      {"-1/0 is IEEE", CALC_OP_DIV, R(-1), R(0), R(-INF), 0},
      {"0/0 is NaN", CALC_OP_DIV, R(0), R(0), R(NaN), 0},
      {"1/(1i)", CALC_OP_DIV, R(1), C(0, 1), C(0, -1), 0},
      {"2/(1+1i)", CALC_OP_DIV, R(2), C(1, 1), C(1, -1), 0},
      {"-1/(0i)", CALC_OP_DIV, R(-1), C(0, 0), C(-BIG, BIG), 0},
      {"0/(0i)", CALC_OP_DIV, R(0), C(0, 0), C(BIG, BIG), 0},
      {"-0/(0i): -0 is not negative", CALC_OP_DIV, R(-0.0), C(0, 0), C(BIG, BIG), 0},
      {"3/(-0-0i) is a zero divisor", CALC_OP_DIV, R(3), C(-0.0, -0.0), C(BIG, BIG), 0},
      /* a*wr/d with d = |w|^2 overflowing */
      {"1/(1e200+0i)", CALC_OP_DIV, R(1), C(1e200, 0), C(0, 0), 0},
      {"(1+1i)/0", CALC_OP_DIV, C(1, 1), R(0), C(BIG, BIG), 0},
      {"(0-2i)/0", CALC_OP_DIV, C(0, -2), R(0), C(BIG, -BIG), 0},
      {"(-3+0i)/0", CALC_OP_DIV, C(-3, 0), R(0), C(-BIG, BIG), 0},
      {"(1+1i)/-0", CALC_OP_DIV, C(1, 1), R(-0.0), C(BIG, BIG), 0},
      {"(NaN-1i)/0: NaN is not negative", CALC_OP_DIV, C(NaN, -1), R(0), C(BIG, -BIG), 0},
      {"(6+4i)/2", CALC_OP_DIV, C(6, 4), R(2), C(3, 2), 0},
      /* zr*b/(b*b): b*b overflows */
      {"(1+1i)/1e200", CALC_OP_DIV, C(1, 1), R(1e200), C(0, 0), 0},
      {"(1+1i)/(0i)", CALC_OP_DIV, C(1, 1), C(0, 0), C(BIG, BIG), 0},
      {"(-1-1i)/(0i)", CALC_OP_DIV, C(-1, -1), C(0, 0), C(-BIG, -BIG), 0},
      {"(0+5i)/(-0+0i)", CALC_OP_DIV, C(0, 5), C(-0.0, 0), C(BIG, BIG), 0},
      {"(4+2i)/(1+1i)", CALC_OP_DIV, C(4, 2), C(1, 1), C(3, -1), 0},
      {"(1+2i)/(3+4i)", CALC_OP_DIV, C(1, 2), C(3, 4), C(0.44, 0.08), 1e-15},
      {"(1+1i)/(1e200+1e200i)", CALC_OP_DIV, C(1, 1), C(1e200, 1e200), C(0, 0), 0},
  });
}

TEST(KernelFormulas, MinMax) {
  // Real parts are chosen by a plain comparison, so NaN in first place yields the other operand
  // and NaN in second place is returned. Two complex operands are compared part by part:
  // min(1+5i,2+3i) = 1+3i. When only one operand is complex, its imaginary part is kept:
  // min(4+5i,3) = 3+5i.
  check_rows({
      {"min(1,2)", CALC_OP_MIN, R(1), R(2), R(1), 0},
      {"min(2,1)", CALC_OP_MIN, R(2), R(1), R(1), 0},
      /* a < b ? a : b, not fmin */
      {"min(NaN,1)", CALC_OP_MIN, R(NaN), R(1), R(1), 0},
      {"min(1,NaN)", CALC_OP_MIN, R(1), R(NaN), R(NaN), 0},
      {"min(1+5i,2+3i)", CALC_OP_MIN, C(1, 5), C(2, 3), C(1, 3), 0},
      {"min(4+5i,3)", CALC_OP_MIN, C(4, 5), R(3), C(3, 5), 0},
      {"min(3,4-5i)", CALC_OP_MIN, R(3), C(4, -5), C(3, -5), 0},
      {"min(3,1+5i)", CALC_OP_MIN, R(3), C(1, 5), C(1, 5), 0},
      {"max(1,2)", CALC_OP_MAX, R(1), R(2), R(2), 0},
      {"max(2,1)", CALC_OP_MAX, R(2), R(1), R(2), 0},
      {"max(NaN,1)", CALC_OP_MAX, R(NaN), R(1), R(1), 0},
      {"max(1,NaN)", CALC_OP_MAX, R(1), R(NaN), R(NaN), 0},
      {"max(1+5i,2+3i)", CALC_OP_MAX, C(1, 5), C(2, 3), C(2, 5), 0},
      {"max(2+5i,3)", CALC_OP_MAX, C(2, 5), R(3), C(3, 5), 0},
      {"max(3,4-5i)", CALC_OP_MAX, R(3), C(4, -5), C(4, -5), 0},
      {"max(3,1-5i)", CALC_OP_MAX, R(3), C(1, -5), C(3, -5), 0},
  });
}

TEST(KernelFormulas, Comparisons) {
  // Results are real 1 or 0. Two real operands compare signed values. Once either side is complex,
  // both sides compare magnitudes: lt(-3,2i) compares 3 < 2, giving 0, and eq(3+4i,-5) compares 5
  // = 5, giving 1.
  check_rows({
      {"eq(3,3)", CALC_OP_EQ, R(3), R(3), R(1), 0},
      {"eq(3,-3)", CALC_OP_EQ, R(3), R(-3), R(0), 0},
      {"eq(NaN,NaN)", CALC_OP_EQ, R(NaN), R(NaN), R(0), 0},
      {"eq(3,3+0i)", CALC_OP_EQ, R(3), C(3, 0), R(1), 0},
      {"eq(-3,3+0i) magnitudes", CALC_OP_EQ, R(-3), C(3, 0), R(1), 0},
      {"eq(3+0i,-3) magnitudes", CALC_OP_EQ, C(3, 0), R(-3), R(1), 0},
      {"eq(3+4i,5)", CALC_OP_EQ, C(3, 4), R(5), R(1), 0},
      {"eq(3+4i,-5)", CALC_OP_EQ, C(3, 4), R(-5), R(1), 0},
      {"eq(3+4i,4-3i)", CALC_OP_EQ, C(3, 4), C(4, -3), R(1), 0},
      {"eq(3+4i,4+4i)", CALC_OP_EQ, C(3, 4), C(4, 4), R(0), 0},
      {"lt(1,2)", CALC_OP_LT, R(1), R(2), R(1), 0},
      {"lt(2,1)", CALC_OP_LT, R(2), R(1), R(0), 0},
      {"lt(2,2)", CALC_OP_LT, R(2), R(2), R(0), 0},
      {"lt(-3,2)", CALC_OP_LT, R(-3), R(2), R(1), 0},
      {"lt(-3,2i) magnitudes", CALC_OP_LT, R(-3), C(0, 2), R(0), 0},
      {"lt(-1,2i)", CALC_OP_LT, R(-1), C(0, 2), R(1), 0},
      {"lt(2i,-3)", CALC_OP_LT, C(0, 2), R(-3), R(1), 0},
      {"lt(3+4i,6)", CALC_OP_LT, C(3, 4), R(6), R(1), 0},
      {"lt(3+4i,4-3i)", CALC_OP_LT, C(3, 4), C(4, -3), R(0), 0},
      {"lt(1i,-2i)", CALC_OP_LT, C(0, 1), C(0, -2), R(1), 0},
      {"ge(2,2)", CALC_OP_GE, R(2), R(2), R(1), 0},
      {"ge(1,2)", CALC_OP_GE, R(1), R(2), R(0), 0},
      {"ge(-3,1)", CALC_OP_GE, R(-3), R(1), R(0), 0},
      {"ge(-3,3i) magnitudes", CALC_OP_GE, R(-3), C(0, 3), R(1), 0},
      {"ge(2i,-3)", CALC_OP_GE, C(0, 2), R(-3), R(0), 0},
      {"ge(3+4i,5+0i)", CALC_OP_GE, C(3, 4), C(5, 0), R(1), 0},
      {"ge(3+4i,-6+0i)", CALC_OP_GE, C(3, 4), C(-6, 0), R(0), 0},
  });
}

/* ---- Scalars with arrays, arrays with scalars, equal arrays */

TEST(KernelFamilies, Broadcasting) {
  // Tolerance for the atan2 rows, whose expected values are rounded multiples of PI.
  const double T = 1e-15;
  // Covers a scalar with an array in either order, equal-shaped arrays element by element, and
  // unary operations over arrays. A real scalar against a complex array, or the reverse, is
  // widened per element.
  check_rows({
      {"10+{1,2,3}", CALC_OP_ADD, R(10), R(1, 3, {1, 2, 3}), R(1, 3, {11, 12, 13}), 0},
      {"10-{1,2,3}", CALC_OP_SUB, R(10), R(1, 3, {1, 2, 3}), R(1, 3, {9, 8, 7}), 0},
      {"{1,2,3}-10", CALC_OP_SUB, R(1, 3, {1, 2, 3}), R(10), R(1, 3, {-9, -8, -7}), 0},
      {"10-{1;2;3}", CALC_OP_SUB, R(10), R(3, 1, {1, 2, 3}), R(3, 1, {9, 8, 7}), 0},
      {"{1;2;3}-10", CALC_OP_SUB, R(3, 1, {1, 2, 3}), R(10), R(3, 1, {-9, -8, -7}), 0},
      {"12/{1,2,3,4}", CALC_OP_DIV, R(12), R(1, 4, {1, 2, 3, 4}), R(1, 4, {12, 6, 4, 3}), 0},
      {"{2,4;6,8}/2", CALC_OP_DIV, R(2, 2, {2, 4, 6, 8}), R(2), R(2, 2, {1, 2, 3, 4}), 0},
      {"2*{1,2;3,4}", CALC_OP_MUL, R(2), R(2, 2, {1, 2, 3, 4}), R(2, 2, {2, 4, 6, 8}), 0},
      {"{1,2;3,4}*2", CALC_OP_MUL, R(2, 2, {1, 2, 3, 4}), R(2), R(2, 2, {2, 4, 6, 8}), 0},
      {"pow(2,{1,2,3})", CALC_OP_POW, R(2), R(1, 3, {1, 2, 3}), R(1, 3, {2, 4, 8}), 0},
      {"pow({1,2,3},2)", CALC_OP_POW, R(1, 3, {1, 2, 3}), R(2), R(1, 3, {1, 4, 9}), 0},
      {"atan2(1,{0,1})", CALC_OP_ATAN2, R(1), R(1, 2, {0, 1}), R(1, 2, {PI / 2, PI / 4}), T},
      {"atan2({0,1},1)", CALC_OP_ATAN2, R(1, 2, {0, 1}), R(1), R(1, 2, {0, PI / 4}), T},
      {"lt(2,{1,2,3})", CALC_OP_LT, R(2), R(1, 3, {1, 2, 3}), R(1, 3, {0, 0, 1}), 0},
      {"lt({1,2,3},2)", CALC_OP_LT, R(1, 3, {1, 2, 3}), R(2), R(1, 3, {1, 0, 0}), 0},
      {"1i*{1,2,3}", CALC_OP_MUL, C(0, 1), R(1, 3, {1, 2, 3}),
       C(1, 3, {{0, 1}, {0, 2}, {0, 3}}), 0},
      {"{1,2,3}*1i", CALC_OP_MUL, R(1, 3, {1, 2, 3}), C(0, 1),
       C(1, 3, {{0, 1}, {0, 2}, {0, 3}}), 0},
      {"1i-{1,2}", CALC_OP_SUB, C(0, 1), R(1, 2, {1, 2}), C(1, 2, {{-1, 1}, {-2, 1}}), 0},
      {"{-1i,-2}/0", CALC_OP_DIV, C(1, 2, {{0, -1}, {-2, 0}}), R(0),
       C(1, 2, {{BIG, -BIG}, {-BIG, BIG}}), 0},
      {"1/{0i,1i}", CALC_OP_DIV, R(1), C(1, 2, {{0, 0}, {0, 1}}), C(1, 2, {{BIG, BIG}, {0, -1}}),
       0},
      {"{1+1i;2}/(1i)", CALC_OP_DIV, C(2, 1, {{1, 1}, {2, 0}}), C(0, 1),
       C(2, 1, {{1, -1}, {0, -2}}), 0},
      {"min(2,{1+5i,3-1i})", CALC_OP_MIN, R(2), C(1, 2, {{1, 5}, {3, -1}}),
       C(1, 2, {{1, 5}, {2, -1}}), 0},
      {"pow({0i-8,4i},0.5)", CALC_OP_POW, C(1, 2, {{-8, 0}, {0, 4}}), R(0.5),
       C(1, 2, {{1.7319121124709868e-16, 2.8284271247461903}, {1.4142135623730951, 1.4142135623730951}}),
       1e-13},
      {"{1,2;3,4}+{10,20;30,40}", CALC_OP_ADD, R(2, 2, {1, 2, 3, 4}), R(2, 2, {10, 20, 30, 40}),
       R(2, 2, {11, 22, 33, 44}), 0},
      {"{5,6}-{1,2}", CALC_OP_SUB, R(1, 2, {5, 6}), R(1, 2, {1, 2}), R(1, 2, {4, 4}), 0},
      {"eq({1,2},{1,3})", CALC_OP_EQ, R(1, 2, {1, 2}), R(1, 2, {1, 3}), R(1, 2, {1, 0}), 0},
      {"eq({3,4i},{-3,4}) magnitudes", CALC_OP_EQ, C(1, 2, {{3, 0}, {0, 4}}),
       R(1, 2, {-3, 4}), R(1, 2, {1, 1}), 0},
      {"abs({3-4i;0i})", CALC_OP_ABS, C(2, 1, {{3, -4}, {0, 0}}), NONE, R(2, 1, {5, 0}), 0},
      {"imag({1+2i,3-4i})", CALC_OP_IMAG, C(1, 2, {{1, 2}, {3, -4}}), NONE, R(1, 2, {2, -4}), 0},
      {"neg({1,2;3,4})", CALC_OP_NEG, R(2, 2, {1, 2, 3, 4}), NONE, R(2, 2, {-1, -2, -3, -4}), 0},
      {"log10({1,10,100})", CALC_OP_LOG10, R(1, 3, {1, 10, 100}), NONE, R(1, 3, {0, 1, 2}), 0},
      {"sqrt({0i-4;9})", CALC_OP_SQRT, C(2, 1, {{-4, 0}, {9, 0}}), NONE,
       C(2, 1, {{1.2246467991473532e-16, 2}, {3, 0}}), 1e-13},
      /* seven elements: one step of four, then three */
      {"{1..7}+{10..70}", CALC_OP_ADD, R(1, 7, {1, 2, 3, 4, 5, 6, 7}),
       R(1, 7, {10, 20, 30, 40, 50, 60, 70}), R(1, 7, {11, 22, 33, 44, 55, 66, 77}), 0},
      {"100-{1;..;7}", CALC_OP_SUB, R(100), R(7, 1, {1, 2, 3, 4, 5, 6, 7}),
       R(7, 1, {99, 98, 97, 96, 95, 94, 93}), 0},
      {"{1..7}/2", CALC_OP_DIV, R(1, 7, {1, 2, 3, 4, 5, 6, 7}), R(2),
       R(1, 7, {0.5, 1, 1.5, 2, 2.5, 3, 3.5}), 0},
      {"neg of seven complex", CALC_OP_NEG,
       C(1, 7, {{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}, {7, -7}}), NONE,
       C(1, 7, {{-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}, {-5, 5}, {-6, 6}, {-7, 7}}), 0},
      {"max of seven, array with scalar", CALC_OP_MAX, R(7, 1, {1, 5, 2, 6, 3, 7, 4}), R(4),
       R(7, 1, {4, 5, 4, 6, 4, 7, 4}), 0},
  });
}

/* Every residue of the four-element unroll, rows and columns. */
TEST(KernelFamilies, UnrollRemainders) {
  // The flags pick each operand's kind. A scalar operand is the 1x1 value 100, otherwise the
  // operand is an array of the length under test.
  struct Case {
    const char *name;
    int op;
    bool scalar1, scalar2, complex1; /* operand kinds; operand 2 absent when op is unary */
    // Maps x = k + 1 to the exact expected element k.
    std::function<CalcElem(double x)> want; /* x = k + 1 */
  };
  // The cases cover an array with an array, a scalar with an array, an array with a scalar, a
  // unary complex operation and a complex-by-real element-wise product. For the product, (x + xi)
  // * 10x = 10x^2 + 10x^2 i.
  const std::vector<Case> cases = {
      {"v+10v", CALC_OP_ADD, false, false, false, [](double x) { return CalcElem{11 * x, 0}; }},
      {"100-10v", CALC_OP_SUB, true, false, false,
       [](double x) { return CalcElem{100 - 10 * x, 0}; }},
      {"v-100", CALC_OP_SUB, false, true, false, [](double x) { return CalcElem{x - 100, 0}; }},
      {"neg(v+vi)", CALC_OP_NEG, false, false, true, [](double x) { return CalcElem{-x, -x}; }},
      {"(v+vi)*10v", CALC_OP_MUL, false, false, true,
       [](double x) { return CalcElem{10 * x * x, 10 * x * x}; }},
  };
  // Lengths 2 to 9 give each remainder modulo four twice, and each length runs as a 1xn row and as
  // an nx1 column.
  for (const Case &c : cases)
    for (unsigned n = 2; n <= 9; n++)
      for (int column = 0; column < 2; column++) {
        std::ostringstream name;
        name << c.name << " length " << n << (column ? " column" : " row");
        SCOPED_TRACE(name.str());
        unsigned rows = column ? n : 1, cols = column ? 1 : n;
        // A scalar operand stays 1x1 whatever the length.
        Val a{c.scalar1 ? 1 : rows, c.scalar1 ? 1 : cols, c.complex1, {}};
        Val b;
        // Unary is decided by the builtin's arg_count. b then keeps rows 0, so no second operand
        // is dispatched or passed.
        bool unary = calc_builtins[c.op].arg_count == 1;
        if (!unary) b = Val{c.scalar2 ? 1 : rows, c.scalar2 ? 1 : cols, false, {}};
        for (unsigned k = 0; k < calc_type_count(type_of(a)); k++)
          a.e.push_back(c.scalar1 ? CalcElem{100, 0} : CalcElem{k + 1.0, c.complex1 ? k + 1.0 : 0});
        for (unsigned k = 0; k < calc_type_count(type_of(b)); k++)
          b.e.push_back(c.scalar2 ? CalcElem{100, 0} : CalcElem{10 * (k + 1.0), 0});
        int variant;
        CalcType result;
        // On refusal, dispatch has already recorded the failure, and the loop moves to the next
        // shape.
        if (!dispatch(c.op, a, b, &variant, &result)) continue;
        // The result count must be n: the result is element-wise, never reduced.
        ASSERT_EQ(calc_type_count(result), n);
        std::vector<CalcElem> got;
        run_kernel(find_kernel(calc_variant_keys()[variant]), result, a, b, NaN, &got);
        for (unsigned k = 0; k < n; k++) {
          CalcElem w = c.want(k + 1.0);
          // Exact equality holds because every operand and result here is a small integer, exact
          // in double.
          EXPECT_TRUE(got[k].re == w.re && got[k].im == w.im)
              << "element " << k << ": got (" << got[k].re << ", " << got[k].im << "), want ("
              << w.re << ", " << w.im << ")";
        }
      }
}

/* ---- Special kernels */

TEST(KernelSpecial, Products) {
  // A worked element: for 2x3 * 3x2, element (0,0) is 1*7 + 2*9 + 3*11 = 58. A row times a column
  // gives a 1x1 inner product, a column times a row gives the outer product, and a row or column
  // against a matrix gives a true product.
  check_rows({
      {"{1,2;3,4}*{1,2;3,4}", CALC_OP_MUL, R(2, 2, {1, 2, 3, 4}), R(2, 2, {1, 2, 3, 4}),
       R(2, 2, {7, 10, 15, 22}), 0},
      {"2x3 * 3x2", CALC_OP_MUL, R(2, 3, {1, 2, 3, 4, 5, 6}), R(3, 2, {7, 8, 9, 10, 11, 12}),
       R(2, 2, {58, 64, 139, 154}), 0},
      {"3x2 * 2x3", CALC_OP_MUL, R(3, 2, {7, 8, 9, 10, 11, 12}), R(2, 3, {1, 2, 3, 4, 5, 6}),
       R(3, 3, {39, 54, 69, 49, 68, 87, 59, 82, 105}), 0},
      {"{1,2}*{1,2;3,4}", CALC_OP_MUL, R(1, 2, {1, 2}), R(2, 2, {1, 2, 3, 4}),
       R(1, 2, {7, 10}), 0},
      {"{1,2,3}*{1,0;0,1;1,1}", CALC_OP_MUL, R(1, 3, {1, 2, 3}), R(3, 2, {1, 0, 0, 1, 1, 1}),
       R(1, 2, {4, 5}), 0},
      {"{1,2;3,4}*{5;6}", CALC_OP_MUL, R(2, 2, {1, 2, 3, 4}), R(2, 1, {5, 6}),
       R(2, 1, {17, 39}), 0},
      {"{1;2;3}*{4,5} outer", CALC_OP_MUL, R(3, 1, {1, 2, 3}), R(1, 2, {4, 5}),
       R(3, 2, {4, 5, 8, 10, 12, 15}), 0},
      {"{1,2,3}*{4;5;6} inner", CALC_OP_MUL, R(1, 3, {1, 2, 3}), R(3, 1, {4, 5, 6}), R(32), 0},
      {"complex 2x2 product", CALC_OP_MUL, C(2, 2, {{0, 1}, {2, 0}, {3, 0}, {0, 4}}),
       C(2, 2, {{0, 1}, {1, 0}, {1, 0}, {0, 1}}), C(2, 2, {{1, 0}, {0, 3}, {0, 7}, {-1, 0}}), 0},
      {"real by complex 2x2", CALC_OP_MUL, R(2, 2, {1, 2, 3, 4}),
       C(2, 2, {{0, 1}, {1, 0}, {1, 0}, {0, 1}}), C(2, 2, {{2, 1}, {1, 2}, {4, 3}, {3, 4}}), 0},
      {"complex by real 2x2", CALC_OP_MUL, C(2, 2, {{0, 1}, {1, 0}, {1, 0}, {0, 1}}),
       R(2, 2, {1, 2, 3, 4}), C(2, 2, {{3, 1}, {4, 2}, {1, 3}, {2, 4}}), 0},
      {"{1i,2}*{1i;3}", CALC_OP_MUL, C(1, 2, {{0, 1}, {2, 0}}), C(2, 1, {{0, 1}, {3, 0}}),
       C(5, 0), 0},
      /* term by term in k order: 1 is lost against 1e16 before -1e16 */
      {"{1,1e16,-1e16}*{1;1;1}", CALC_OP_MUL, R(1, 3, {1, 1e16, -1e16}), R(3, 1, {1, 1, 1}),
       R(0), 0},
      {"{1,1e16,-1e16;1,1,1}*{1;1;1}", CALC_OP_MUL, R(2, 3, {1, 1e16, -1e16, 1, 1, 1}),
       R(3, 1, {1, 1, 1}), R(2, 1, {0, 3}), 0},
  });
}

TEST(KernelSpecial, EqualVectorsMultiplyElementwise) {
  // Equal-shaped vectors, rows or columns, multiply element by element, never as a product.
  // {1;2;3}*{4;5;6} gives the column {4;10;18}.
  check_rows({
      {"{1,2,3}*{4,5,6}", CALC_OP_MUL, R(1, 3, {1, 2, 3}), R(1, 3, {4, 5, 6}),
       R(1, 3, {4, 10, 18}), 0},
      {"{1;2;3}*{4;5;6}", CALC_OP_MUL, R(3, 1, {1, 2, 3}), R(3, 1, {4, 5, 6}),
       R(3, 1, {4, 10, 18}), 0},
      {"{1i;2}*{1i;3i}", CALC_OP_MUL, C(2, 1, {{0, 1}, {2, 0}}), C(2, 1, {{0, 1}, {0, 3}}),
       C(2, 1, {{-1, 0}, {0, 6}}), 0},
      {"{1;2}*{1i;1+1i}", CALC_OP_MUL, R(2, 1, {1, 2}), C(2, 1, {{0, 1}, {1, 1}}),
       C(2, 1, {{0, 1}, {2, 2}}), 0},
      {"{1i,2i}*{3,4}", CALC_OP_MUL, C(1, 2, {{0, 1}, {0, 2}}), R(1, 2, {3, 4}),
       C(1, 2, {{0, 3}, {0, 8}}), 0},
      {"seven-element columns", CALC_OP_MUL, R(7, 1, {1, 2, 3, 4, 5, 6, 7}),
       R(7, 1, {7, 6, 5, 4, 3, 2, 1}), R(7, 1, {7, 12, 15, 16, 15, 12, 7}), 0},
  });
}

/* Which kernel receives what: equal columns reach the (other, other)
   variant, so that kernel must tell vectors from matrices itself. */
TEST(KernelSpecial, MulShapeClassesSeenByKernels) {
  // shape1 and shape2 are the expected shape classes in the chosen key. In these cases a 1xn row
  // gives 1 and an nx1 column gives 2.
  struct Case {
    const char *name;
    Val a, b;
    unsigned shape1, shape2;
  };
  const std::vector<Case> cases = {
      {"equal columns", R(3, 1, {1, 2, 3}), R(3, 1, {1, 2, 3}), 2, 2},
      {"equal rows", R(1, 3, {1, 2, 3}), R(1, 3, {1, 2, 3}), 1, 1},
      {"column by row", R(3, 1, {1, 2, 3}), R(1, 2, {1, 2}), 2, 1},
      {"row by column", R(1, 3, {1, 2, 3}), R(3, 1, {1, 2, 3}), 1, 2},
  };
  // Only the dispatched key is checked here; no kernel runs.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int variant;
    CalcType result;
    if (!dispatch(CALC_OP_MUL, c.a, c.b, &variant, &result)) continue;
    CalcVariantKey key = calc_variant_keys()[variant];
    EXPECT_EQ(calc_key_shape1(key), c.shape1);
    EXPECT_EQ(calc_key_shape2(key), c.shape2);
  }
}

TEST(KernelSpecial, Trans) {
  // Element (i,j) moves to (j,i) in row-major order, so {1,2,3;4,5,6} becomes {1,4;2,5;3,6}.
  // Imaginary parts keep their sign.
  check_rows({
      {"trans(5)", CALC_OP_TRANS, R(5), NONE, R(5), 0},
      {"trans(3-4i) keeps the sign", CALC_OP_TRANS, C(3, -4), NONE, C(3, -4), 0},
      {"trans({1,2,3})", CALC_OP_TRANS, R(1, 3, {1, 2, 3}), NONE, R(3, 1, {1, 2, 3}), 0},
      {"trans({1;2;3})", CALC_OP_TRANS, R(3, 1, {1, 2, 3}), NONE, R(1, 3, {1, 2, 3}), 0},
      {"trans(2x3)", CALC_OP_TRANS, R(2, 3, {1, 2, 3, 4, 5, 6}), NONE,
       R(3, 2, {1, 4, 2, 5, 3, 6}), 0},
      {"trans(3x2)", CALC_OP_TRANS, R(3, 2, {1, 2, 3, 4, 5, 6}), NONE,
       R(2, 3, {1, 3, 5, 2, 4, 6}), 0},
      {"trans of complex 2x2, no conjugation", CALC_OP_TRANS,
       C(2, 2, {{0, 1}, {2, 0}, {3, 0}, {4, -1}}), NONE,
       C(2, 2, {{0, 1}, {3, 0}, {2, 0}, {4, -1}}), 0},
      {"trans of complex row", CALC_OP_TRANS, C(1, 2, {{1, -1}, {2, -2}}), NONE,
       C(2, 1, {{1, -1}, {2, -2}}), 0},
  });
}

TEST(KernelSpecial, Dot) {
  // The sum of a_k * b_k in index order, with neither operand conjugated. A real operand with a
  // complex one gives a complex result. For example, (1+1i)(1-1i) + 2*3 = 8.
  check_rows({
      {"dot({1,2,3},{4,5,6})", CALC_OP_DOT, R(1, 3, {1, 2, 3}), R(1, 3, {4, 5, 6}), R(32), 0},
      {"dot({1i,0},{1i,0})", CALC_OP_DOT, C(1, 2, {{0, 1}, {0, 0}}), C(1, 2, {{0, 1}, {0, 0}}),
       C(-1, 0), 0},
      {"dot({1i,1i},{1i,1i}) no conjugation", CALC_OP_DOT, C(1, 2, {{0, 1}, {0, 1}}),
       C(1, 2, {{0, 1}, {0, 1}}), C(-2, 0), 0},
      {"dot({1+1i,2},{1-1i,3})", CALC_OP_DOT, C(1, 2, {{1, 1}, {2, 0}}),
       C(1, 2, {{1, -1}, {3, 0}}), C(8, 0), 0},
      {"dot({1,2},{1i,1i})", CALC_OP_DOT, R(1, 2, {1, 2}), C(1, 2, {{0, 1}, {0, 1}}), C(0, 3), 0},
      {"dot({1i,2i},{1,2})", CALC_OP_DOT, C(1, 2, {{0, 1}, {0, 2}}), R(1, 2, {1, 2}), C(0, 5), 0},
      {"dot of seven", CALC_OP_DOT, R(1, 7, {1, 2, 3, 4, 5, 6, 7}),
       R(1, 7, {1, 2, 3, 4, 5, 6, 7}), R(140), 0},
      {"dot sums in order", CALC_OP_DOT, R(1, 3, {1, 1e16, -1e16}), R(1, 3, {1, 1, 1}), R(0), 0},
  });
}

// Calls calc_kernel_copy_elem directly with a count of 1. A real source type copies only the real
// part and leaves the target's imaginary part as it was. A complex source copies both parts.
TEST(KernelSpecial, CopyElem) {
  struct Case {
    const char *name;
    CalcType source_type;
    CalcElem source, want;
  };
  const std::vector<Case> cases = {
      {"real copies only the real part", CALC_REAL_SCALAR, {2.5, 7}, {2.5, -9}},
      {"real row vector element", calc_type_make(1, 3, false), {-1, 7}, {-1, -9}},
      {"complex copies both parts", CALC_COMPLEX_SCALAR, {2.5, 7}, {2.5, 7}},
      {"complex matrix element", calc_type_make(2, 2, true), {0, -3}, {0, -3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The middle slot starts at {4, -9}, so the -9 shows that a real copy left the imaginary part
    // alone. The sentinels on each side catch writes past the single element.
    CalcElem target[3] = {SENTINEL, {4, -9}, SENTINEL};
    // The result and operand 1 share the source type, there is no second operand, and the count is
    // 1.
    uint32_t info[4] = {c.source_type, c.source_type, 0, 1};
    calc_kernel_copy_elem(target + 1, &c.source, nullptr, info);
    EXPECT_EQ(target[1].re, c.want.re);
    EXPECT_EQ(target[1].im, c.want.im);
    EXPECT_EQ(target[0].re, SENTINEL.re);
    EXPECT_EQ(target[2].re, SENTINEL.re);
  }
}

/* ---- The table itself and properties every variant must have */

TEST(KernelTable, MatchesTheVariantKeys) {
  // Checks that the kernel table, the key list and the builtin table agree, so that a variant
  // index from dispatch selects the right kernel.
  const CalcKernelEntry *table = calc_kernel_table();
  const CalcVariantKey *keys = calc_variant_keys();
  // A second call must return the same pointer.
  ASSERT_EQ(table, calc_kernel_table()) << "built once";
  // Entry i must carry calc_variant_keys()[i] and a non-null kernel.
  for (int i = 0; i < CALC_VARIANT_COUNT; i++) {
    EXPECT_EQ(table[i].key, keys[i]) << "variant " << i;
    EXPECT_NE(table[i].kernel, nullptr) << "variant " << i;
  }
  int total = 0;
  // The builtins' variant ranges must follow each other in op order with no gaps. Within each
  // range, the keys must belong to that op and rise strictly, so no key appears twice.
  for (int op = 0; op < CALC_OP_COUNT; op++) {
    const CalcBuiltin &b = calc_builtins[op];
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.first_variant, total);
    total += b.variant_count;
    for (int i = b.first_variant; i < b.first_variant + b.variant_count; i++) {
      EXPECT_EQ(calc_key_op(table[i].key), (unsigned)op) << "variant " << i;
      if (i > b.first_variant) {
        EXPECT_LT(table[i - 1].key, table[i].key) << "variant " << i;
      }
    }
  }
  // The ranges together must cover every variant exactly once.
  EXPECT_EQ(total, CALC_VARIANT_COUNT);
}

/* Deterministic operand values within every function's domain. */
CalcElem sweep_value(int which, unsigned k) {
  // Two fixed sequences: operand 1 starts at 0.3-0.2i and operand 2 at 0.45+0.25i. At k = 6,
  // operand 1 is 0.96+0.22i and operand 2 is -0.33+0.55i.
  return which == 1 ? CalcElem{0.3 + 0.11 * k, -0.2 + 0.07 * k}
                    : CalcElem{0.45 - 0.13 * k, 0.25 + 0.05 * k};
}

// Shape class 1 gives a 1 x length row, 2 gives a length x 1 column, and any other value gives a
// 1x1 scalar.
Val sweep_operand(int which, unsigned shape, bool complex, unsigned length) {
  Val v;
  v.rows = shape == 2 ? length : 1;
  v.cols = shape == 1 ? length : 1;
  v.complex = complex;
  for (unsigned k = 0; k < v.rows * v.cols; k++) {
    CalcElem e = sweep_value(which, k);
    // A real operand's imaginary part is stored as 0. run_kernel then overwrites it with the
    // poison.
    if (!complex) e.im = 0;
    v.e.push_back(e);
  }
  return v;
}

// Exact equality of both parts, with NaN matching NaN and -0 matching +0.
bool identical(const CalcElem &x, const CalcElem &y) {
  return same(x.re, y.re, 0) && same(x.im, y.im, 0);
}

/* For every variant, with rows 1xn and others nx1 (n = 7 and 5): the
   kernel stays within its result, leaves real results' imaginary parts
   alone, ignores real operands' imaginary parts, and each element-wise
   kernel agrees element by element with its scalar variant. */
TEST(KernelTable, EveryVariantBehaves) {
  // For each table entry: build operands from the key's shapes and complexity, confirm that
  // dispatch returns that same variant, run the kernel with poisons 0 and 3.5 and compare the two
  // runs, then compare element-wise kernels with their scalar variant.
  const CalcKernelEntry *table = calc_kernel_table();
  // 7 leaves a remainder of 3 after steps of four, and 5 leaves a remainder of 1.
  for (unsigned length : {7u, 5u})
    for (int v = 0; v < CALC_VARIANT_COUNT; v++) {
      CalcVariantKey key = table[v].key;
      unsigned op = calc_key_op(key), s1 = calc_key_shape1(key), s2 = calc_key_shape2(key);
      bool c1 = calc_key_complex1(key), c2 = calc_key_complex2(key);
      bool unary = calc_builtins[op].arg_count == 1;
      std::ostringstream name;
      name << "variant " << v << " " << calc_builtins[op].name << " key 0x" << std::hex << key
           << std::dec << " length " << length;
      SCOPED_TRACE(name.str());
      Val a = sweep_operand(1, s1, c1, length);
      // A unary op gets an absent operand 2 (rows 0).
      Val b = unary ? Val() : sweep_operand(2, s2, c2, length);
      int variant;
      CalcType result;
      if (!dispatch((int)op, a, b, &variant, &result)) continue;
      // Operands rebuilt from the key must lead dispatch back to the same variant. An ASSERT
      // failure ends the whole test here.
      ASSERT_EQ(variant, v);

      std::vector<CalcElem> clean, poisoned;
      // If the first run wrote outside its result or disturbed a real result's imaginary parts,
      // the rest of this variant is skipped, since later comparisons would add only noise.
      if (!run_kernel(table[v].kernel, result, a, b, 0, &clean)) continue;
      // Any element that differs from the clean run depends on a poisoned imaginary part.
      run_kernel(table[v].kernel, result, a, b, 3.5, &poisoned);
      for (size_t k = 0; k < clean.size(); k++)
        EXPECT_TRUE(identical(clean[k], poisoned[k]))
            << "element " << k << " depends on a real operand's imaginary part";

      // A row times a column, or a column times a row, is an inner or outer product. Its elements
      // are not one-to-one with operand elements, so it gets no scalar comparison. Equal-shaped
      // vectors still do.
      bool product = op == CALC_OP_MUL && ((s1 == 1 && s2 == 2) || (s1 == 2 && s2 == 1));
      if (op == CALC_OP_TRANS || op == CALC_OP_DOT || product) continue;
      // The scalar key has the same op and complexity, with both shape classes 0.
      CalcKernel scalar = find_kernel(calc_variant_key(op, c1, c2, 0, 0));
      ASSERT_NE(scalar, nullptr);
      // The scalar result keeps the array result's complexity.
      CalcType scalar_result = calc_type_make(1, 1, calc_type_complex(result));
      for (size_t k = 0; k < clean.size(); k++) {
        // A scalar operand (shape 0) supplies its only element for every k.
        Val ak{1, 1, c1, {a.e[s1 ? k : 0]}};
        Val bk = unary ? Val() : Val{1, 1, c2, {b.e[s2 ? k : 0]}};
        std::vector<CalcElem> one;
        run_kernel(scalar, scalar_result, ak, bk, 0, &one);
        // The match must be bit-exact, so an array kernel must compute each element exactly as the
        // scalar variant does.
        EXPECT_TRUE(identical(clean[k], one[0]))
            << "element " << k << ": got (" << clean[k].re << ", " << clean[k].im
            << "), scalar variant gives (" << one[0].re << ", " << one[0].im << ")";
      }
    }
}

}  // namespace
