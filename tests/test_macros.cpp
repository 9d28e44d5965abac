/* Macro library: its text and flavours, the C flavour's numbers against the
   kernels, and the GLSL flavour compiled by glslangValidator and run by Mesa
   (through EGL, when a driver is present). The C flavour is the library file
   itself, included here as C++; the GLSL runs use calc_macros_text, which a
   test checks is that same file. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <float.h>
#include <math.h>

#include "engine/builtin.h"
#include "engine/kernel.h"
#include "engine/macros.h"
#include "engine/value.h"
#include "graphlib/offscreen.h"
#include "gl_harness.h"

/* ====== The C flavour, first without DBL_MAX: INF is the library's 1e+37,
   the kernels' value. Everything up to the second inclusion expands with it. */
#define CALC_MACROS_C
#pragma push_macro("DBL_MAX")
#undef DBL_MAX
#include "engine/macros.inc"
#pragma pop_macro("DBL_MAX")

namespace {

// The assertion ties REAL from the first inclusion to double. The C-flavour lambdas below then
// compute in the kernels' precision, and the bit-for-bit comparison with the kernels holds. A
// float REAL would stop the build instead of failing at run time.
static_assert(std::is_same<REAL, double>::value, "the C flavour computes in double");
// This captures INF while DBL_MAX is hidden, so the library falls back to its 1e+37 default. The
// value has to be frozen here because INF is undefined and defined again before the second
// inclusion.
const double INF_WITHOUT_LIMITS = INF;

/* Operand forms: U one operand, B two, C a comparison (real result); then
   the complexity of result or operands as the macro suffixes name them. */
enum Form { U_R, U_CR, U_CC, B_RR, B_RC, B_CR, B_CC, C_RC, C_CR, C_CC };

/* One element in, one element out; real operands use only .re. */
typedef CalcElem (*ElemFn)(CalcElem a, CalcElem b);

// Each FN_ wrapper turns one library macro into a capture-less lambda that converts to ElemFn. The
// result starts at {0, 0}, so a part the macro does not write stays zero, as in the kernels'
// output. This one-real-operand form reads only a.re and ignores b.
#define FN_U_R(M) [](CalcElem a, CalcElem) { CalcElem r = {0, 0}; M(r.re, a.re); return r; }
// A complex operand reduced to a real result: the macro gets a.re and a.im and writes only r.re.
#define FN_U_CR(M) [](CalcElem a, CalcElem) { CalcElem r = {0, 0}; M(r.re, a.re, a.im); return r; }
// Complex in and complex out: both result parts are written from a.re and a.im.
#define FN_U_CC(M) [](CalcElem a, CalcElem) { CalcElem r = {0, 0}; M(r.re, r.im, a.re, a.im); return r; }
// Two real operands, real result; the real comparisons EQR, LTR and GER use this form because
// their result is a real number too.
#define FN_B_RR(M) [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, a.re, b.re); return r; }
// A real first operand with a complex second, giving a complex result; arguments follow the
// parameter order (Rr,Ri,Ar,Br,Bi).
#define FN_B_RC(M) \
  [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, r.im, a.re, b.re, b.im); return r; }
// A complex first operand with a real second, giving a complex result, in the order
// (Rr,Ri,Ar,Ai,Br).
#define FN_B_CR(M) \
  [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, r.im, a.re, a.im, b.re); return r; }
// Both operands complex, complex result: all six parts are passed.
#define FN_B_CC(M) \
  [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, r.im, a.re, a.im, b.re, b.im); return r; }
// A comparison of a real against a complex value: only r.re is written, so r.im stays 0.
#define FN_C_RC(M) [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, a.re, b.re, b.im); return r; }
// A comparison of a complex against a real value, again writing only r.re.
#define FN_C_CR(M) [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, a.re, a.im, b.re); return r; }
// A comparison of two complex values; the result is real, so r.im stays at its zero start.
#define FN_C_CC(M) \
  [](CalcElem a, CalcElem b) { CalcElem r = {0, 0}; M(r.re, a.re, a.im, b.re, b.im); return r; }

// One row per scalar kernel variant, linking the variant's key parts to the macro's name and to
// its compiled C form.
struct MacroRow {
  const char *name;     /* the macro */
  // op is the operation code. c1 and c2 are 1 when the first or second operand is complex, 0 when
  // real, as passed to calc_variant_key.
  unsigned op, c1, c2;  /* the scalar variant it computes */
  // The form picks how the lambda passes operands and which result parts count as complex. It also
  // indexes the GLSL argument table and the complexity tables, so its enum order matters.
  Form form;
  ElemFn c_flavour;     /* the macro compiled as C */
};

// #M gives the row its printable name, and FN_##form selects the wrapper. A macro whose arity
// disagrees with the stated form makes the lambda fail to compile.
#define ROW(M, op, c1, c2, form) {#M, op, c1, c2, form, FN_##form(M)}

/* Every scalar variant with the macro its emitter prints. */
const MacroRow ROWS[] = {
    ROW(REALR, CALC_OP_REAL, 0, 0, U_R),      ROW(REALC, CALC_OP_REAL, 1, 0, U_CR),
    ROW(IMAGR, CALC_OP_IMAG, 0, 0, U_R),      ROW(IMAGC, CALC_OP_IMAG, 1, 0, U_CR),
    ROW(ABSR, CALC_OP_ABS, 0, 0, U_R),        ROW(ABSC, CALC_OP_ABS, 1, 0, U_CR),
    ROW(NEGR, CALC_OP_NEG, 0, 0, U_R),        ROW(NEGC, CALC_OP_NEG, 1, 0, U_CC),
    ROW(ADDR, CALC_OP_ADD, 0, 0, B_RR),       ROW(ADDCRC, CALC_OP_ADD, 0, 1, B_RC),
    ROW(ADDCCR, CALC_OP_ADD, 1, 0, B_CR),     ROW(ADDC, CALC_OP_ADD, 1, 1, B_CC),
    ROW(SUBR, CALC_OP_SUB, 0, 0, B_RR),       ROW(SUBCRC, CALC_OP_SUB, 0, 1, B_RC),
    ROW(SUBCCR, CALC_OP_SUB, 1, 0, B_CR),     ROW(SUBC, CALC_OP_SUB, 1, 1, B_CC),
    ROW(MULR, CALC_OP_MUL, 0, 0, B_RR),       ROW(MULCRC, CALC_OP_MUL, 0, 1, B_RC),
    ROW(MULCCR, CALC_OP_MUL, 1, 0, B_CR),     ROW(MULC, CALC_OP_MUL, 1, 1, B_CC),
    ROW(DIVR, CALC_OP_DIV, 0, 0, B_RR),       ROW(DIVCRC, CALC_OP_DIV, 0, 1, B_RC),
    ROW(DIVCCR, CALC_OP_DIV, 1, 0, B_CR),     ROW(DIVC, CALC_OP_DIV, 1, 1, B_CC),
    ROW(SQRTR, CALC_OP_SQRT, 0, 0, U_R),      ROW(SQRTC, CALC_OP_SQRT, 1, 0, U_CC),
    ROW(LOG10, CALC_OP_LOG10, 0, 0, U_R),     ROW(LNR, CALC_OP_LOG, 0, 0, U_R),
    ROW(LNC, CALC_OP_LOG, 1, 0, U_CC),        ROW(POW, CALC_OP_POW, 0, 0, B_RR),
    ROW(POWCCR, CALC_OP_POW, 1, 0, B_CR),     ROW(SIN, CALC_OP_SIN, 0, 0, U_R),
    ROW(COS, CALC_OP_COS, 0, 0, U_R),         ROW(TAN, CALC_OP_TAN, 0, 0, U_R),
    ROW(ASIN, CALC_OP_ASIN, 0, 0, U_R),       ROW(ACOS, CALC_OP_ACOS, 0, 0, U_R),
    ROW(ATAN, CALC_OP_ATAN, 0, 0, U_R),       ROW(ATAN2, CALC_OP_ATAN2, 0, 0, B_RR),
    ROW(SINH, CALC_OP_SINH, 0, 0, U_R),       ROW(COSH, CALC_OP_COSH, 0, 0, U_R),
    ROW(TANH, CALC_OP_TANH, 0, 0, U_R),       ROW(TRANSPOSER, CALC_OP_TRANS, 0, 0, U_R),
    ROW(TRANSPOSEC, CALC_OP_TRANS, 1, 0, U_CC),
    ROW(MINR, CALC_OP_MIN, 0, 0, B_RR),       ROW(MINCRC, CALC_OP_MIN, 0, 1, B_RC),
    ROW(MINCCR, CALC_OP_MIN, 1, 0, B_CR),     ROW(MINC, CALC_OP_MIN, 1, 1, B_CC),
    ROW(MAXR, CALC_OP_MAX, 0, 0, B_RR),       ROW(MAXCRC, CALC_OP_MAX, 0, 1, B_RC),
    ROW(MAXCCR, CALC_OP_MAX, 1, 0, B_CR),     ROW(MAXC, CALC_OP_MAX, 1, 1, B_CC),
    ROW(EQR, CALC_OP_EQ, 0, 0, B_RR),         ROW(EQCRC, CALC_OP_EQ, 0, 1, C_RC),
    ROW(EQCCR, CALC_OP_EQ, 1, 0, C_CR),       ROW(EQC, CALC_OP_EQ, 1, 1, C_CC),
    ROW(LTR, CALC_OP_LT, 0, 0, B_RR),         ROW(LTCRC, CALC_OP_LT, 0, 1, C_RC),
    ROW(LTCCR, CALC_OP_LT, 1, 0, C_CR),       ROW(LTC, CALC_OP_LT, 1, 1, C_CC),
    ROW(GER, CALC_OP_GE, 0, 0, B_RR),         ROW(GECRC, CALC_OP_GE, 0, 1, C_RC),
    ROW(GECCR, CALC_OP_GE, 1, 0, C_CR),       ROW(GEC, CALC_OP_GE, 1, 1, C_CC),
};

/* Multiply-adds over two equal-length lists, from a zero result. */
CalcElem madd_sum(unsigned c1, unsigned c2, const std::vector<CalcElem> &a,
                  const std::vector<CalcElem> &b) {
  // The sum starts from zero, like the product and dot kernels' results, so the two can be
  // compared bit for bit.
  CalcElem r = {0, 0};
  // Terms are added strictly in index order. Floating-point addition is not associative, so a
  // different order could change the last bits; the 1e16 test case depends on that.
  for (size_t k = 0; k < a.size(); k++) {
    // Exactly one of the four conditions holds for a given c1 and c2. A real operand's imaginary
    // part is never read: with c1 == 0, a[k].im is not passed.
    if (!c1 && !c2) MADDR(r.re, a[k].re, b[k].re);
    if (!c1 && c2) MADDCRC(r.re, r.im, a[k].re, b[k].re, b[k].im);
    if (c1 && !c2) MADDCCR(r.re, r.im, a[k].re, a[k].im, b[k].re);
    // With both operands complex, (1+i)(1+i) adds (0, 2); the last check of the multiply-add test
    // relies on this.
    if (c1 && c2) MADDC(r.re, r.im, a[k].re, a[k].im, b[k].re, b[k].im);
  }
  return r;
}

/* The divisions are single statements: an unbraced if/else around them
   only compiles if they are. */
CalcElem divide_by(bool complex_divisor, CalcElem a, CalcElem b) {
  // Zero start, so a macro that writes both parts leaves nothing from before.
  CalcElem r = {0, 0};
  // The if/else is deliberately unbraced. It compiles only if each division expands to one
  // statement that swallows the trailing semicolon, as BEGIN_EXPR "do{" and END_EXPR "}while(0)"
  // arrange. A bare braced block would leave a stray semicolon that detaches the else.
  if (complex_divisor)
    DIVC(r.re, r.im, a.re, a.im, b.re, b.im);
  else
    DIVCCR(r.re, r.im, a.re, a.im, b.re);
  return r;
}

}  // namespace

/* ====== The C flavour again, now with DBL_MAX defined: INF becomes DBL_MAX.
   The other definitions repeat themselves unchanged. */
#undef INF
#include "engine/macros.inc"

namespace {

// After the second inclusion, with DBL_MAX visible from float.h, the library's flavour block sets
// INF to DBL_MAX. The value is captured for the limits test.
const double INF_WITH_LIMITS = INF;

/* The three complex divisions with INF = DBL_MAX; a real operand uses .re. */
CalcElem divide_with_limits(const char *macro, CalcElem a, CalcElem b) {
  // Only the division whose name matches writes r. Any other name leaves {0, 0}, which the limits
  // test would report as a wrong value.
  CalcElem r = {0, 0};
  if (!strcmp(macro, "DIVC")) DIVC(r.re, r.im, a.re, a.im, b.re, b.im);
  // DIVCRC takes a real dividend, so only a.re is used and a.im is ignored.
  if (!strcmp(macro, "DIVCRC")) DIVCRC(r.re, r.im, a.re, b.re, b.im);
  if (!strcmp(macro, "DIVCCR")) DIVCCR(r.re, r.im, a.re, a.im, b.re);
  return r;
}

/* ====== Shared helpers. */

bool two_operands(Form f) { return f >= B_RR; }
// The comparisons C_RC, C_CR and C_CC give real results even with complex operands, and U_CR
// reduces to a real. Only these four forms fill a complex result.
bool complex_result(Form f) { return f == U_CC || f == B_RC || f == B_CR || f == B_CC; }

// A linear scan over the whole variant table. It returns nullptr when no entry carries the key,
// and the callers turn that into a test failure.
CalcKernel find_kernel(CalcVariantKey key) {
  const CalcKernelEntry *table = calc_kernel_table();
  for (int i = 0; i < CALC_VARIANT_COUNT; i++)
    if (table[i].key == key) return table[i].kernel;
  return nullptr;
}

/* The kernel of a row's scalar variant on one element pair. */
CalcElem kernel_scalar(const MacroRow &row, CalcElem a, CalcElem b) {
  // Shape arguments 0 and 0 select the scalar variant, the one the macros implement element by
  // element.
  CalcKernel kernel = find_kernel(calc_variant_key(row.op, row.c1, row.c2, 0, 0));
  CalcElem t = {0, 0};
  // A missing kernel records a non-fatal failure and returns zeros. The row's remaining
  // comparisons still run instead of calling a null pointer.
  if (!kernel) {
    ADD_FAILURE() << row.name << ": no kernel";
    return t;
  }
  // The info words give the result type, then the first operand's type, then the second's (0 when
  // there is none), and a trailing 1, as every kernel call in this file passes. Complexity comes
  // from the form for the result and from c1/c2 for the operands.
  uint32_t info[4] = {complex_result(row.form) ? CALC_COMPLEX_SCALAR : CALC_REAL_SCALAR,
                      row.c1 ? CALC_COMPLEX_SCALAR : CALC_REAL_SCALAR,
                      two_operands(row.form) ? (row.c2 ? CALC_COMPLEX_SCALAR : CALC_REAL_SCALAR) : 0u,
                      1};
  // Unary kernels get a null second operand pointer.
  kernel(&t, &a, two_operands(row.form) ? &b : nullptr, info);
  return t;
}

/* Equal bits, or both NaN: -0 and +0 differ, NaN payloads do not matter. */
bool same(double x, double y) {
  // NaN is checked first because NaN never compares equal, and its sign and payload bits may
  // differ between two computations of the same NaN.
  if (std::isnan(x) && std::isnan(y)) return true;
  // memcmp compares all eight bytes, so same(0.0, -0.0) is false because of the sign bit. A macro
  // that loses a signed zero therefore disagrees with the kernel.
  return memcmp(&x, &y, sizeof x) == 0;
}

std::string text_of(CalcElem e) {
  char buf[80];
  // %.17g prints enough digits to tell apart any two distinct doubles, so a one-bit difference
  // shows in the failure message.
  snprintf(buf, sizeof buf, "(%.17g, %.17g)", e.re, e.im);
  return buf;
}

// Named constants let the operand tables list NaN and infinity directly; HUGE_VAL is +infinity for
// double.
const double NaN = NAN;
const double Inf = HUGE_VAL;

/* Operands for the element comparisons: signed zeros, ties, magnitudes that
   tie across real and complex (1, 2, 4, 5), infinities and NaN. */
const double REAL_OPERANDS[] = {0.0, -0.0, 1.0, -1.0, 0.5, -3.0, 2.5, 4.0, -4.0, 5.0, 2.0,
                                1e-3, 100.0, -7.25, Inf, -Inf, NaN};
// The complex operands cover each signed-zero pairing and ties in magnitude. For example, {3,-4}
// and {-4,3} both have magnitude 5, matching the real 5.0, and {0,-2} ties with 2.0. They also
// include infinite parts and a NaN.
const CalcElem COMPLEX_OPERANDS[] = {
    {0, 0},  {-0.0, 0}, {0, -0.0}, {-0.0, -0.0}, {1, 0},     {0, 1},   {-1, 0},      {0, -2},
    {1, 1},  {3, -4},   {-4, 3},   {-2.5, 0.5},  {-4, 0},    {4, 0},   {0.5, -0.25}, {-8, 0},
    {2, -0.0}, {Inf, 1}, {1, -Inf}, {NaN, 0}};

// A real operand list puts each value in .re with .im zero; the complex list is used as it stands.
// The argument is c1 or c2, so any non-zero value selects complex.
std::vector<CalcElem> operands(unsigned complex) {
  std::vector<CalcElem> out;
  if (complex)
    out.assign(std::begin(COMPLEX_OPERANDS), std::end(COMPLEX_OPERANDS));
  else
    for (double x : REAL_OPERANDS) out.push_back({x, 0});
  return out;
}

std::string read_file(const std::string &path) {
  // Binary mode keeps bytes unchanged, so the comparison with calc_macros_text is exact. A missing
  // file reads as an empty string, which the caller asserts against.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// getline drops each '\n', and a final newline yields no empty last line; blank lines inside the
// text still appear as empty strings.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

/* ====== A reader of the library's own directives: which definitions one
   flavour sees. Conditions are "defined (X)", #ifdef, #ifndef and
   "__VERSION__ < N" (GLSL 1.20). */

struct Definition {
  // The parameter list keeps its parentheses, so the name followed by params reproduces the
  // macro's signature as written.
  std::string params;  /* "(Rr,Ar)", or empty for an object-like macro */
  std::string body;
  // The line of the definition most recently seen for this name, so a redefinition reports its own
  // line.
  int line;            /* 1-based */
};

struct Flavour {
  // Keyed by name: a later #define replaces the earlier entry, and #undef removes it.
  std::map<std::string, Definition> defs;
  // A name enters the order only on its first definition, so redefining it keeps its original
  // position; the ordering test depends on that.
  std::vector<std::string> order;  /* names in order of their first definition */
};

std::string trim(const std::string &s) {
  // Only spaces are stripped, not tabs. A line that is empty or all spaces gives "".
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// This follows the library's conditionals as a preprocessor would, given a starting set of defined
// symbols, and collects the definitions that stay visible. symbols is taken by value because
// #define and #undef edit it as lines are read. Later #ifdef and #ifndef tests therefore see
// earlier definitions, as with "#ifndef INF".
Flavour flavour_of(const std::string &text, std::set<std::string> symbols) {
  // outer: the enclosing group is active. taken: some branch of this #if has already been chosen.
  // on: the current branch is active, which requires outer and the branch's own condition.
  struct Cond { bool outer, taken, on; };
  std::vector<Cond> stack;
  Flavour f;
  // At top level, outside any #if, every line is active.
  auto on = [&] { return stack.empty() || stack.back().on; };
  /* expr := term {"||" term}; term := unary {"&&" unary};
     unary := "!" unary | "(" expr ")" | defined NAME | defined (NAME) | __VERSION__ < N */
  auto eval = [&](const std::string &expr, int line) {
    // p is the parser's cursor into expr, shared by all the nested lambdas. bad records any syntax
    // error without stopping the parse.
    size_t p = 0;
    bool bad = false;
    auto skip = [&] { while (p < expr.size() && expr[p] == ' ') p++; };
    // take advances p only when the word matches at the cursor after spaces. A failed take leaves
    // the position unchanged, so alternatives can be tried in turn.
    auto take = [&](const char *word) {
      skip();
      size_t n = strlen(word);
      if (expr.compare(p, n, word) != 0) return false;
      p += n;
      return true;
    };
    // This reads an identifier of letters, digits and underscores; it may be empty when none
    // follows.
    auto name = [&] {
      skip();
      size_t b = p;
      while (p < expr.size() && (isalnum((unsigned char)expr[p]) || expr[p] == '_')) p++;
      return expr.substr(b, p - b);
    };
    // disjunction is declared before unary because a parenthesised group recurses from unary back
    // into it. std::function allows the lambdas to refer to each other.
    std::function<bool()> disjunction;
    std::function<bool()> unary = [&]() -> bool {
      // '!' binds tighter than && and ||, so it applies only to the next unary term.
      if (take("!")) return !unary();
      if (take("(")) {
        bool v = disjunction();
        // A missing ')' marks the expression bad but still returns the inner value; the caller
        // then reports the whole condition.
        if (!take(")")) bad = true;
        return v;
      }
      if (take("defined")) {
        // Both "defined X" and "defined (X)" are accepted; a '(' must then be closed.
        bool paren = take("(");
        std::string n = name();
        if (paren && !take(")")) bad = true;
        return symbols.count(n) > 0;
      }
      // __VERSION__ is taken as 120, the GLSL version the shaders declare. For example,
      // "__VERSION__ < 130" evaluates 120 < 130 and is true, while "__VERSION__ < 110" is false. A
      // __VERSION__ without '<' falls through to the error below.
      if (take("__VERSION__") && take("<")) {
        skip();
        int v = atoi(expr.c_str() + p);
        // atoi does not move p, so name() then consumes the number's digits. Otherwise they would
        // be left over and flagged as trailing text.
        name();
        return 120 < v;
      }
      bad = true;
      return false;
    };
    auto conjunction = [&] {
      bool v = unary();
      while (take("&&")) v = unary() && v;
      return v;
    };
    disjunction = [&] {
      bool v = conjunction();
      while (take("||")) v = conjunction() || v;
      return v;
    };
    bool v = disjunction();
    skip();
    // An error or any text left after the expression reports the condition and counts it as false.
    if (bad || p != expr.size()) {
      ADD_FAILURE() << "line " << line << ": unexpected condition " << trim(expr);
      return false;
    }
    return v;
  };
  std::vector<std::string> lines = lines_of(text);
  for (size_t i = 0; i < lines.size(); i++) {
    std::string s = trim(lines[i]);
    // Only lines whose first non-space character is '#' are directives. Spaces after '#' are
    // trimmed next, so "#  define" reads as "define".
    if (s.empty() || s[0] != '#') continue;
    s = trim(s.substr(1));
    // The directive word ends at a space or '(', so "#if(" splits correctly. rest keeps everything
    // after the word, including a leading '('.
    size_t sp = s.find_first_of(" (");
    std::string word = s.substr(0, sp), rest = sp == std::string::npos ? "" : s.substr(sp);
    int line = (int)i + 1;
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      // #ifdef is true when the symbol is defined and #ifndef when it is not: membership is
      // compared with which of the two directives this is.
      bool c = word == "if" ? eval(rest, line)
                            : (symbols.count(trim(rest)) > 0) == (word == "ifdef");
      bool outer = on();
      // A branch is active only if its enclosing group is. A nested #if inside a skipped group is
      // pushed as inactive but still tracked, so its #endif pops the right entry.
      stack.push_back({outer, c, outer && c});
    } else if (word == "elif" || word == "else") {
      if (stack.empty()) {
        ADD_FAILURE() << "line " << line << ": #" << word << " without #if";
        continue;
      }
      Cond &c = stack.back();
      // An #elif or #else is chosen only if no earlier branch was. Thanks to the &&, an #elif's
      // condition is evaluated only when it could still be chosen.
      bool take = !c.taken && (word == "else" || eval(rest, line));
      // A branch inside an inactive group stays off even when it is the chosen branch.
      c.on = c.outer && take;
      // taken stays true once set, so after one branch is chosen, every later #elif and #else of
      // this #if is off.
      c.taken = c.taken || take;
    } else if (word == "endif") {
      if (stack.empty())
        ADD_FAILURE() << "line " << line << ": #endif without #if";
      else
        stack.pop_back();
    } else if (!on()) {
      // Non-conditional directives in an inactive group are ignored. The conditional directives
      // are handled above this check because nesting must be tracked even inside skipped groups.
      continue;
    } else if (word == "define") {
      std::string d = trim(rest);
      // As in C, '(' right after the name makes a function-like macro, while a space starts the
      // body of an object-like one.
      size_t end = d.find_first_of(" (");
      std::string name = d.substr(0, end);
      Definition def{"", "", line};
      if (end != std::string::npos && d[end] == '(') {
        // The parameter list runs to the first ')', which is enough because parameters are plain
        // names.
        size_t close = d.find(')', end);
        def.params = d.substr(end, close - end + 1);
        def.body = trim(d.substr(close + 1));
      } else if (end != std::string::npos) {
        def.body = trim(d.substr(end));
      }
      // Only a name not yet defined is appended to the order, so a redefinition keeps its first
      // position.
      if (!f.defs.count(name)) f.order.push_back(name);
      f.defs[name] = def;
      // The new name becomes a symbol, so a later "#ifndef INF" skips the default once a flavour
      // branch has defined INF. In C with DBL_MAX present, the branch defines INF as DBL_MAX.
      symbols.insert(name);
    } else if (word == "undef") {
      // #undef removes the definition and the symbol, so later #ifdef tests see the name as
      // undefined.
      f.defs.erase(trim(rest));
      symbols.erase(trim(rest));
    }
  }
  // An #if left open at the end of the text is reported as unbalanced.
  EXPECT_TRUE(stack.empty()) << "unbalanced conditionals";
  return f;
}

const std::string &library() {
  // The text is copied once into a function-local static, and every flavour reading shares it.
  static const std::string text = calc_macros_text;
  return text;
}
// The four readings of the library: C without and with DBL_MAX, GLSL, and the fallback with no
// flavour symbol defined.
Flavour c_flavour() { return flavour_of(library(), {"CALC_MACROS_C"}); }
Flavour c_flavour_with_limits() { return flavour_of(library(), {"CALC_MACROS_C", "DBL_MAX"}); }
Flavour glsl_flavour() { return flavour_of(library(), {"CALC_MACROS_GLSL"}); }
Flavour fallback_flavour() { return flavour_of(library(), {}); }

/* Every operation macro, in the order the library defines them. */
const char *const OPERATION_MACROS[] = {
    "REALR",  "REALC",  "IMAGR",  "IMAGC",   "ZEROR",  "ZEROC",  "NEGR",   "NEGC",  "ABSR",
    "ABSC",   "MADDR",  "MADDC",  "MADDCRC", "MADDCCR", "ADDR",  "ADDC",   "ADDCRC", "ADDCCR",
    "SUBR",   "SUBC",   "SUBCRC", "SUBCCR",  "MULR",   "MULC",   "MULCRC", "MULCCR", "DIVR",
    "DIVC",   "DIVCRC", "DIVCCR", "MINR",    "MINC",   "MINCRC", "MINCCR", "MAXR",   "MAXC",
    "MAXCRC", "MAXCCR", "EQR",    "EQC",     "EQCRC",  "EQCCR",  "LTR",    "LTC",    "LTCRC",
    "LTCCR",  "GER",    "GEC",    "GECRC",   "GECCR",  "SQRTR",  "SQRTC",  "LOG10",  "LNR",
    "LNC",    "POW",    "POWCCR", "SIN",     "COS",    "TAN",    "ASIN",   "ACOS",   "ATAN",
    "ATAN2",  "SINH",   "COSH",   "TANH"};

/* ====== Running GLSL: glslangValidator on a file, Mesa through EGL. */

struct TempDir {
  // path stays empty if mkdtemp fails; the destructor then removes nothing.
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array rather
    // than a string literal.
    char name[] = "/tmp/vantrel_macros_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TempDir() {
    if (!path.empty()) {
      // The directory and every shader and log in it are removed through the shell; the path is
      // single-quoted.
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
  }
};

// "command -v" exits 0 only when the validator is on the shell's path; all output is discarded.
bool have_glslang() { return system("command -v glslangValidator >/dev/null 2>&1") == 0; }

/* Validates a fragment shader; false with the validator's output on errors. */
bool glslang_accepts(const std::string &source, std::string *log) {
  // One directory per process, created on the first call and removed at exit. The counter gives
  // each shader, and its log, a new file name.
  static TempDir dir;
  static int count = 0;
  std::string file = dir.path + "/shader" + std::to_string(++count) + ".frag";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the validator reads it.
  std::ofstream(file) << source;
  // Standard output and errors both go to a log next to the shader, so the caller can report why a
  // shader was rejected.
  std::string cmd = "glslangValidator '" + file + "' > '" + file + ".log' 2>&1";
  int status = system(cmd.c_str());
  *log = read_file(file + ".log");
  // The validator's exit status decides acceptance: zero means the shader compiled.
  return status == 0;
}

// "#version 120" must come first in a shader. CALC_MACROS_GLSL is defined before the library text
// so that its flavour block picks the GLSL branch.
std::string glsl_header() { return "#version 120\n#define CALC_MACROS_GLSL\n" + library(); }

/* The renderer's surfaceless Mesa context; entry points are fetched by name so
   that no GL header meets the macro library's C flavour. */
typedef void *(*GetProc)(const char *);
/* GL's values under names of our own: no GL headers needed. */
enum : unsigned {
  // GL token values under names with a trailing underscore, so they cannot clash with any GL
  // header's macros.
  GL_FLOAT_ = 0x1406, GL_RGBA_ = 0x1908, GL_TEXTURE_2D_ = 0x0DE1, GL_NEAREST_ = 0x2600,
  GL_TEXTURE_MIN_FILTER_ = 0x2801, GL_TEXTURE_MAG_FILTER_ = 0x2800, GL_RGBA32F_ = 0x8814,
  GL_FRAGMENT_SHADER_ = 0x8B30, GL_COMPILE_STATUS_ = 0x8B81, GL_LINK_STATUS_ = 0x8B82,
  GL_FRAMEBUFFER_ = 0x8D40, GL_COLOR_ATTACHMENT0_ = 0x8CE0, GL_FRAMEBUFFER_COMPLETE_ = 0x8CD5,
  GL_DITHER_ = 0x0BD0
};

// The GL functions the runs need, loaded once. ok becomes true only if a context exists and every
// entry point was found; otherwise why holds the reason the GL tests print when they skip.
struct Gl {
  bool ok = false;
  std::string why;
  // The context is never destroyed; it is shared by every GL test in the process.
  GraphGlContext *context = nullptr; /* lives as long as the test program */
  unsigned (*CreateShader)(unsigned);
  void (*ShaderSource)(unsigned, int, const char *const *, const int *);
  void (*CompileShader)(unsigned);
  void (*GetShaderiv)(unsigned, unsigned, int *);
  void (*GetShaderInfoLog)(unsigned, int, int *, char *);
  unsigned (*CreateProgram)();
  void (*AttachShader)(unsigned, unsigned);
  void (*LinkProgram)(unsigned);
  void (*GetProgramiv)(unsigned, unsigned, int *);
  void (*GetProgramInfoLog)(unsigned, int, int *, char *);
  void (*UseProgram)(unsigned);
  int (*GetUniformLocation)(unsigned, const char *);
  void (*Uniform4fv)(int, int, const float *);
  void (*GenTextures)(int, unsigned *);
  void (*BindTexture)(unsigned, unsigned);
  void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void *);
  void (*TexParameteri)(unsigned, unsigned, int);
  void (*GenFramebuffers)(int, unsigned *);
  void (*BindFramebuffer)(unsigned, unsigned);
  void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int);
  unsigned (*CheckFramebufferStatus)(unsigned);
  void (*Viewport)(int, int, int, int);
  void (*Disable)(unsigned);
  void (*Rectf)(float, float, float, float);
  void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void *);
  void (*DeleteShader)(unsigned);
  void (*DeleteProgram)(unsigned);
  void (*DeleteTextures)(int, const unsigned *);
  void (*DeleteFramebuffers)(int, const unsigned *);
  unsigned (*GetError)();

  Gl() {
    // Called before the context is created.
    gltest_shader_cache_off();
    context = graph_gl_context_create(nullptr);
    if (!context) {
      why = "no surfaceless OpenGL context";
      return;
    }
    // RTLD_DEFAULT searches the libraries already loaded into the process. If none exports
    // eglGetProcAddress, the GL tests skip rather than fail.
    GetProc proc = (GetProc)dlsym(RTLD_DEFAULT, "eglGetProcAddress");
    if (!proc) {
      why = "no eglGetProcAddress";
      return;
    }
    bool all = true;
    // The generic lambda casts the untyped result of eglGetProcAddress to the exact pointer type
    // of the member it fills, deduced from the reference. A null result clears all, but loading
    // goes on so that every member is assigned.
    auto load = [&](auto &fn, const char *name) {
      fn = reinterpret_cast<typename std::remove_reference<decltype(fn)>::type>(proc(name));
      if (!fn) all = false;
    };
    load(CreateShader, "glCreateShader");
    load(ShaderSource, "glShaderSource");
    load(CompileShader, "glCompileShader");
    load(GetShaderiv, "glGetShaderiv");
    load(GetShaderInfoLog, "glGetShaderInfoLog");
    load(CreateProgram, "glCreateProgram");
    load(AttachShader, "glAttachShader");
    load(LinkProgram, "glLinkProgram");
    load(GetProgramiv, "glGetProgramiv");
    load(GetProgramInfoLog, "glGetProgramInfoLog");
    load(UseProgram, "glUseProgram");
    load(GetUniformLocation, "glGetUniformLocation");
    load(Uniform4fv, "glUniform4fv");
    load(GenTextures, "glGenTextures");
    load(BindTexture, "glBindTexture");
    load(TexImage2D, "glTexImage2D");
    load(TexParameteri, "glTexParameteri");
    load(GenFramebuffers, "glGenFramebuffers");
    load(BindFramebuffer, "glBindFramebuffer");
    load(FramebufferTexture2D, "glFramebufferTexture2D");
    load(CheckFramebufferStatus, "glCheckFramebufferStatus");
    load(Viewport, "glViewport");
    load(Disable, "glDisable");
    load(Rectf, "glRectf");
    load(ReadPixels, "glReadPixels");
    load(DeleteShader, "glDeleteShader");
    load(DeleteProgram, "glDeleteProgram");
    load(DeleteTextures, "glDeleteTextures");
    load(DeleteFramebuffers, "glDeleteFramebuffers");
    load(GetError, "glGetError");
    // One missing entry point is enough to skip the GL tests, so no test calls through a null
    // pointer.
    if (!all) {
      why = "GL entry points missing";
      return;
    }
    ok = true;
  }
};

// The function-local static is built on first use, so a run whose GL tests are all filtered out
// never creates a context; later calls reuse the same instance.
Gl &gl() {
  static Gl instance;
  return instance;
}

typedef std::array<float, 4> Vec4;
// Uniform4fv and ReadPixels treat a vector of Vec4 as one flat float array. This holds only if
// std::array adds no padding, which the assertion checks.
static_assert(sizeof(Vec4) == 4 * sizeof(float), "vec4 arrays pass to GL as floats");

/* Runs "#version 120", the GLSL flavour and a main() whose body reads
   vec4 u (the pixel's input) and writes vec4 o (its output, zero at the
   start), on one pixel per input. False with the driver's log when the
   shader does not build. */
bool gl_run(const std::string &body, const std::vector<Vec4> &inputs, std::vector<Vec4> *out,
            std::string *log) {
  // The steps: build and compile the shader, link it, draw into an n-by-1 float texture, read the
  // pixels back, then delete everything. The shared context's state is left unbound.
  Gl &g = gl();
  // Each input is one pixel, so n is both the uniform array's length and the framebuffer's width.
  const int n = (int)inputs.size();
  // Each fragment picks its input by int(gl_FragCoord.x). Pixel centres sit at x + 0.5, so pixel 2
  // has centre 2.5 and reads u_in[2]. o starts at zero, so parts the body does not write read back
  // as zero.
  std::string source = glsl_header() + "uniform vec4 u_in[" + std::to_string(n) +
                       "];\nvoid main() {\n  vec4 u = u_in[int(gl_FragCoord.x)];\n"
                       "  vec4 o = vec4(0.0);\n" + body + "\n  gl_FragColor = o;\n}\n";
  const char *text = source.c_str();
  unsigned shader = g.CreateShader(GL_FRAGMENT_SHADER_);
  g.ShaderSource(shader, 1, &text, nullptr);
  g.CompileShader(shader);
  int status = 0;
  // One buffer serves both the compile and the link log. Starting it empty gives an empty message
  // if the driver writes nothing.
  char buf[8192] = "";
  g.GetShaderiv(shader, GL_COMPILE_STATUS_, &status);
  // A compile failure deletes the shader and returns the driver's log, prefixed so it is clear
  // which stage failed.
  if (!status) {
    g.GetShaderInfoLog(shader, sizeof buf, nullptr, buf);
    *log = std::string("compile: ") + buf;
    g.DeleteShader(shader);
    return false;
  }
  unsigned program = g.CreateProgram();
  g.AttachShader(program, shader);
  g.LinkProgram(program);
  g.GetProgramiv(program, GL_LINK_STATUS_, &status);
  // A link failure deletes both the program and the shader before returning.
  if (!status) {
    g.GetProgramInfoLog(program, sizeof buf, nullptr, buf);
    *log = std::string("link: ") + buf;
    g.DeleteProgram(program);
    g.DeleteShader(shader);
    return false;
  }
  unsigned texture = 0, framebuffer = 0;
  g.GenTextures(1, &texture);
  g.BindTexture(GL_TEXTURE_2D_, texture);
  g.TexParameteri(GL_TEXTURE_2D_, GL_TEXTURE_MIN_FILTER_, GL_NEAREST_);
  g.TexParameteri(GL_TEXTURE_2D_, GL_TEXTURE_MAG_FILTER_, GL_NEAREST_);
  // A 32-bit float RGBA texture with no initial data. Results come back as floats, not clamped or
  // reduced to 8 bits, so outputs outside [0, 1] survive.
  g.TexImage2D(GL_TEXTURE_2D_, 0, GL_RGBA32F_, n, 1, 0, GL_RGBA_, GL_FLOAT_, nullptr);
  g.GenFramebuffers(1, &framebuffer);
  g.BindFramebuffer(GL_FRAMEBUFFER_, framebuffer);
  g.FramebufferTexture2D(GL_FRAMEBUFFER_, GL_COLOR_ATTACHMENT0_, GL_TEXTURE_2D_, texture, 0);
  // An incomplete framebuffer skips drawing but still goes through the cleanup below; the failure
  // is reported only afterwards.
  bool complete = g.CheckFramebufferStatus(GL_FRAMEBUFFER_) == GL_FRAMEBUFFER_COMPLETE_;
  if (complete) {
    // A viewport of n by 1 matches the texture, so every input gets exactly one pixel.
    g.Viewport(0, 0, n, 1);
    // Dithering is disabled so nothing may alter the shader's output values on their way to the
    // texture.
    g.Disable(GL_DITHER_);
    g.UseProgram(program);
    // All n vec4 inputs are uploaded in one call from the first element's storage, relying on the
    // contiguity asserted above.
    g.Uniform4fv(g.GetUniformLocation(program, "u_in"), n, inputs[0].data());
    // The rectangle covers all of clip space from -1 to 1, so the shader runs once for each of the
    // n pixels.
    g.Rectf(-1, -1, 1, 1);
    // out is sized before ReadPixels writes n RGBA floats into it.
    out->assign(n, Vec4{});
    g.ReadPixels(0, 0, n, 1, GL_RGBA_, GL_FLOAT_, out->data());
    g.UseProgram(0);
  }
  // Cleanup runs on both paths, drawn or not, so a failed run leaves no framebuffer bound for the
  // next test.
  g.BindFramebuffer(GL_FRAMEBUFFER_, 0);
  g.DeleteFramebuffers(1, &framebuffer);
  g.DeleteTextures(1, &texture);
  g.DeleteProgram(program);
  g.DeleteShader(shader);
  // GetError is checked only after cleanup, so any error raised by the calls up to this point
  // fails the run.
  unsigned error = g.GetError();
  if (!complete || error) {
    *log = "framebuffer incomplete or GL error " + std::to_string(error);
    return false;
  }
  return true;
}

/* The GLSL call of a row's macro on u (operands) and o (results). */
std::string glsl_call(const MacroRow &row) {
  // Indexed by Form, so the entries must keep the enum's order. u.x and u.y carry the first
  // operand, u.z and u.w the second, and o.x and o.y the result. For example, the B_RC entry
  // "o.x,o.y,u.x,u.z,u.w" passes a real first operand and a complex second.
  static const char *const args[] = {
      "o.x,u.x",           "o.x,u.x,u.y",           "o.x,o.y,u.x,u.y",
      "o.x,u.x,u.z",       "o.x,o.y,u.x,u.z,u.w",   "o.x,o.y,u.x,u.y,u.z",
      "o.x,o.y,u.x,u.y,u.z,u.w", "o.x,u.x,u.z,u.w", "o.x,u.x,u.y,u.z",
      "o.x,u.x,u.y,u.z,u.w"};
  // The call ends in ';', and the division macros expand to a single statement that takes it.
  return std::string(row.name) + "(" + args[row.form] + ");";
}

}  // namespace

/* ====== The text. */

TEST(MacroText, IsTheLibraryFileTheCFlavourTestsInclude) {
  // The library file is found relative to the test data directory.
  std::string file = read_file(std::string(VANTREL_TEST_DATA) + "/../../src/engine/macros.inc");
  ASSERT_FALSE(file.empty());
  // Comparing with == instead of EXPECT_EQ keeps gtest from printing both copies of the whole file
  // on a mismatch; only the message is shown.
  EXPECT_TRUE(file == library()) << "calc_macros_text is stale: rebuild from macros.inc";
}

/* GLSL 1.20 has no line continuations; the shader compilers get plain
   printable ASCII lines. */
TEST(MacroText, IsPlainLinesWithoutContinuations) {
  const std::string &t = library();
  ASSERT_FALSE(t.empty());
  // The text must end with a newline so that the last line is complete.
  EXPECT_EQ('\n', t.back());
  std::vector<std::string> lines = lines_of(t);
  for (size_t i = 0; i < lines.size(); i++)
    for (char c : lines[i])
      EXPECT_TRUE(c >= 0x20 && c < 0x7f && c != '\\')
          << "line " << i + 1 << " has character " << (int)(unsigned char)c << ": " << lines[i];
}

TEST(MacroText, OpensWithTheFlavourBlockAndItsDefaultInfinity) {
  std::vector<std::string> lines = lines_of(library());
  std::vector<std::string> directives;
  for (const std::string &l : lines)
    if (!l.empty() && l[0] == '#') directives.push_back(l);
  ASSERT_FALSE(directives.empty());
  // The very first directive must open the flavour block with the C branch.
  EXPECT_EQ("#if defined (CALC_MACROS_C)", directives[0]);
  /* The block's own lines, unindented, in this order; then the INF default. */
  const char *const expected[] = {"#if defined (CALC_MACROS_C)", "#elif defined (CALC_MACROS_GLSL)",
                                  "#else", "#endif", "#ifndef INF",
                                  "#  define INF 1e+37//3.40282347e+38F /* FLT_MAX */", "#endif"};
  // The cursor only moves forward, so each expected line must appear after the one before it. Once
  // a line is missing, at reaches the end and every later expectation fails as well.
  size_t at = 0;
  for (const char *e : expected) {
    while (at < lines.size() && lines[at] != e) at++;
    EXPECT_LT(at, lines.size()) << "missing or out of order: " << e;
  }
  // The INF default must appear exactly once, so no second definition can override it.
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(),
                          "#  define INF 1e+37//3.40282347e+38F /* FLT_MAX */"));
}

/* What each flavour branch defines before the INF default; nothing else. */
TEST(MacroText, FlavourBlockDefinesEachFlavoursWords) {
  // expected maps a name with its parameter list to the body the flavour block gives it.
  struct Case {
    const char *flavour;
    std::set<std::string> symbols;
    std::map<std::string, std::string> expected; /* name with params -> body */
  };
  // "C with REAL" defines REAL beforehand, and the block then leaves REAL out, so the block must
  // not redefine a REAL that is already set. The GLSL and fallback cases include DBL_MAX and still
  // expect no INF in the block, so only the C branch turns DBL_MAX into INF.
  const Case cases[] = {
      {"C", {"CALC_MACROS_C"},
       {{"ABS", "fabs"}, {"BEGIN_EXPR", "do{"}, {"END_EXPR", "}while(0)"}, {"REAL", "double"},
        {"T_LOG", "log"}, {"T_ATAN2", "atan2"}}},
      {"C with DBL_MAX", {"CALC_MACROS_C", "DBL_MAX"},
       {{"INF", "DBL_MAX"}, {"ABS", "fabs"}, {"BEGIN_EXPR", "do{"}, {"END_EXPR", "}while(0)"},
        {"REAL", "double"}, {"T_LOG", "log"}, {"T_ATAN2", "atan2"}}},
      {"C with REAL", {"CALC_MACROS_C", "REAL"},
       {{"ABS", "fabs"}, {"BEGIN_EXPR", "do{"}, {"END_EXPR", "}while(0)"}, {"T_LOG", "log"},
        {"T_ATAN2", "atan2"}}},
      {"GLSL", {"CALC_MACROS_GLSL", "DBL_MAX"},
       {{"ABS", "abs"}, {"BEGIN_EXPR", "do{"}, {"END_EXPR", "}while(false)"}, {"REAL", "float"},
        {"DOTR(Rr,Ar,Br)", "((Rr) = dot((Ar),(Br)))"}, {"T_LOG", "log"}, {"T_ATAN2", "atan"}}},
      {"fallback", {"DBL_MAX"},
       {{"ABS", "fabs"}, {"BEGIN_EXPR", "do{"}, {"END_EXPR", "}while(0)"}, {"REAL", "float"},
        {"T_LOG", "log"}, {"T_ATAN2", "atan2"}}},
  };
  /* The block ends at the first unindented #endif. */
  std::vector<std::string> lines = lines_of(library());
  std::string block;
  // This copies lines up to and including the first line that is exactly "#endif". An indented "#
  // endif" inside the block does not end it.
  for (const std::string &l : lines) {
    block += l + "\n";
    if (l == "#endif") break;
  }
  for (const Case &c : cases) {
    // Only the block is read, so the comparison covers its own definitions and nothing from the
    // rest of the library.
    Flavour f = flavour_of(block, c.symbols);
    std::map<std::string, std::string> got;
    // The key joins name and params, which also checks that object-like and function-like
    // definitions are of the right kind.
    for (const auto &d : f.defs) got[d.first + d.second.params] = d.second.body;
    EXPECT_EQ(c.expected, got) << c.flavour;
  }
}

TEST(MacroText, InfinityIsDblMaxOnlyInCWithLimitsElseTheDefault) {
  struct Case {
    const char *flavour;
    Flavour f;
    const char *inf;
  };
  // Only C with DBL_MAX sees INF as DBL_MAX. GLSL and the fallback get DBL_MAX too but keep the
  // default, including its trailing comment text, which the reader stores as part of the body.
  const Case cases[] = {
      {"C", c_flavour(), "1e+37//3.40282347e+38F /* FLT_MAX */"},
      {"C with DBL_MAX", c_flavour_with_limits(), "DBL_MAX"},
      {"GLSL", flavour_of(library(), {"CALC_MACROS_GLSL", "DBL_MAX"}),
       "1e+37//3.40282347e+38F /* FLT_MAX */"},
      {"fallback", flavour_of(library(), {"DBL_MAX"}), "1e+37//3.40282347e+38F /* FLT_MAX */"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.f.defs.count("INF")) << c.flavour;
    EXPECT_EQ(c.inf, c.f.defs.at("INF").body) << c.flavour;
  }
}

/* The definitions the library must carry word for word in C. */
TEST(MacroText, CFlavourHasTheExactDefinitions) {
  // Signatures with their exact parameter names and bodies, spaces included. Any change to a
  // listed C definition has to be made here as well.
  const char *const exact[][2] = {
      {"MAGR", "ABS"},
      {"MAGC(r,i)", "sqrt((r)*(r) + (i)*(i))"},
      {"REALR(Rr,Ar)", "( (Rr) = (Ar) )"},
      {"REALC(Rr,Ar,Ai)", "( (Rr) = (Ar) )"},
      {"IMAGR(Rr,Ar)", "( (void)Ar, (Rr) = 0.0f )"},
      {"IMAGC(Rr,Ar,Ai)", "( (Rr) = (Ai) )"},
      {"ZEROR(Rr)", "( (Rr) = 0.0f )"},
      {"ZEROC(Rr,Ri)", "( (Rr) = 0.0f, (Ri) = 0.0f )"},
      {"NEGR(Rr,Ar)", "( (Rr) = -(Ar) )"},
      {"NEGC(Rr,Ri,Ar,Ai)", "( (Rr) = -(Ar), (Ri) = -(Ai) )"},
      {"ABSR(Rr,Ar)", "( (Rr) = ABS((Ar)) )"},
      {"ABSC(Rr,Ar,Ai)", "( (Rr) = MAGC(Ar,Ai) )"},
      {"MADDR(Rr,Ar,Br)", "( (Rr) = (Rr) + (Ar) * (Br) )"},
      {"MADDCRC(Rr,Ri,Ar,Br,Bi)", "( (Rr) = (Rr) + ((Ar) * (Br)), (Ri) = (Ri) + ((Ar) * (Bi)) )"},
      {"MADDCCR(Rr,Ri,Ar,Ai,Br)", "( (Rr) = (Rr) + ((Ar) * (Br)), (Ri) = (Ri) + ((Ai) * (Br)) )"},
      {"ADDR(Rr,Ar,Br)", "( (Rr) = (Ar) + (Br) )"},
      {"ADDC(Rr,Ri,Ar,Ai,Br,Bi)", "( (Rr) = (Ar) + (Br), (Ri) = (Ai) + (Bi) )"},
      {"ADDCRC(Rr,Ri,Ar,Br,Bi)", "( (Rr) = (Ar) + (Br), (Ri) = (Bi) )"},
      {"ADDCCR(Rr,Ri,Ar,Ai,Br)", "( (Rr) = (Ar) + (Br), (Ri) = (Ai) )"},
      {"SUBR(Rr,Ar,Br)", "( (Rr) = (Ar) - (Br) )"},
      {"SUBC(Rr,Ri,Ar,Ai,Br,Bi)", "( (Rr) = (Ar) - (Br), (Ri) = (Ai) - (Bi) )"},
      {"SUBCRC(Rr,Ri,Ar,Br,Bi)", "( (Rr) = (Ar) - (Br), (Ri) = -(Bi) )"},
      {"SUBCCR(Rr,Ri,Ar,Ai,Br)", "( (Rr) = (Ar) - (Br), (Ri) = (Ai) )"},
      {"MULR(Rr,Ar,Br)", "( (Rr) = (Ar) * (Br) )"},
      {"MULC(Rr,Ri,Ar,Ai,Br,Bi)",
       "( (Rr) = (Ar) * (Br) - (Ai) * (Bi),  (Ri) = (Ar) * (Bi) + (Ai) * (Br) )"},
      {"MULCRC(Rr,Ri,Ar,Br,Bi)", "( (Rr) = (Ar) * (Br),  (Ri) = (Ar) * (Bi) )"},
      {"MULCCR(Rr,Ri,Ar,Ai,Br)", "( (Rr) = (Ar) * (Br),  (Ri) = (Ai) * (Br) )"},
      {"DIVR(Rr,Ar,Br)", "( (Rr) = (Ar) / (Br) )"},
      {"MINR(Rr,Ar,Br)", "( (Rr) = (Ar) < (Br) ? (Ar) : (Br) )"},
      {"MINC(Rr,Ri,Ar,Ai,Br,Bi)",
       "( (Rr) = (Ar) < (Br) ? (Ar) : (Br), (Ri) = (Ai) < (Bi) ? (Ai) : (Bi) )"},
      {"MINCRC(Rr,Ri,Ar,Br,Bi)", "( (Rr) = (Ar) < (Br) ? (Ar) : (Br), (Ri) = (Bi) )"},
      {"MINCCR(Rr,Ri,Ar,Ai,Br)", "( (Rr) = (Ar) < (Br) ? (Ar) : (Br), (Ri) = (Ai) )"},
      {"MAXR(Rr,Ar,Br)", "( (Rr) = (Ar) > (Br) ? (Ar) : (Br) )"},
      {"MAXC(Rr,Ri,Ar,Ai,Br,Bi)",
       "( (Rr) = (Ar) > (Br) ? (Ar) : (Br), (Ri) = (Ai) > (Bi) ? (Ai) : (Bi) )"},
      {"MAXCRC(Rr,Ri,Ar,Br,Bi)", "( (Rr) = (Ar) > (Br) ? (Ar) : (Br), (Ri) = (Bi) )"},
      {"MAXCCR(Rr,Ri,Ar,Ai,Br)", "( (Rr) = (Ar) > (Br) ? (Ar) : (Br), (Ri) = (Ai) )"},
      {"EQR(Rr,Ar,Br)", "( (Rr) = (Ar) == (Br) ? 1 : 0 )"},
      {"EQC(Rr,Ar,Ai,Br,Bi)", "( (Rr) = MAGC(Ar,Ai) == MAGC(Br,Bi) ? 1 : 0 )"},
      {"EQCRC(Rr,Ar,Br,Bi)", "( (Rr) = MAGR(Ar) == MAGC(Br,Bi) ? 1 : 0 )"},
      {"EQCCR(Rr,Ar,Ai,Br)", "( (Rr) = MAGC(Ar,Ai) == MAGR(Br) ? 1 : 0 )"},
      {"LTR(Rr,Ar,Br)", "( (Rr) = (Ar) < (Br) ? 1 : 0 )"},
      {"LTC(Rr,Ar,Ai,Br,Bi)", "( (Rr) = MAGC(Ar,Ai) < MAGC(Br,Bi) ? 1 : 0 )"},
      {"LTCRC(Rr,Ar,Br,Bi)", "( (Rr) = MAGR(Ar) < MAGC(Br,Bi) ? 1 : 0 )"},
      {"LTCCR(Rr,Ar,Ai,Br)", "( (Rr) = MAGC(Ar,Ai) < MAGR(Br) ? 1 : 0 )"},
      {"GER(Rr,Ar,Br)", "( (Rr) = (Ar) >= (Br) ? 1 : 0 )"},
      {"GEC(Rr,Ar,Ai,Br,Bi)", "( (Rr) = MAGC(Ar,Ai) >= MAGC(Br,Bi) ? 1 : 0 )"},
      {"GECRC(Rr,Ar,Br,Bi)", "( (Rr) = MAGR(Ar) >= MAGC(Br,Bi) ? 1 : 0 )"},
      {"GECCR(Rr,Ar,Ai,Br)", "( (Rr) = MAGC(Ar,Ai) >= MAGR(Br) ? 1 : 0 )"},
      {"SQRTR(Rr,Ar)", "( (Rr) = sqrt((Ar)) )"},
      {"LOG10(Rr,Ar)", "( (Rr) = log10((Ar)) )"},
      {"LNR(Rr,Ar)", "( (Rr) = T_LOG((Ar)) )"},
      {"POW(Rr,Ar,Br)", "( (Rr) = pow((Ar),(Br)) )"},
      {"SIN(Rr,Ar)", "( (Rr) = sin((Ar)) )"},
      {"COS(Rr,Ar)", "( (Rr) = cos((Ar)) )"},
      {"TAN(Rr,Ar)", "( (Rr) = tan((Ar)) )"},
      {"ASIN(Rr,Ar)", "( (Rr) = asin((Ar)) )"},
      {"ACOS(Rr,Ar)", "( (Rr) = acos((Ar)) )"},
      {"ATAN(Rr,Ar)", "( (Rr) = atan((Ar)) )"},
      {"ATAN2(Rr,Ar,Br)", "( (Rr) = T_ATAN2((Ar),(Br)) )"},
      {"SINH(Rr,Ar)", "( (Rr) = sinh((Ar)) )"},
      {"COSH(Rr,Ar)", "( (Rr) = cosh((Ar)) )"},
      {"TANH(Rr,Ar)", "( (Rr) = tanh((Ar)) )"},
  };
  Flavour f = c_flavour();
  for (const auto &e : exact) {
    // The name is the signature up to '('. For the object-like MAGR, find returns npos and substr
    // keeps the whole string.
    std::string sig = e[0], name = sig.substr(0, sig.find('('));
    ASSERT_TRUE(f.defs.count(name)) << name;
    const Definition &d = f.defs.at(name);
    // Comparing name plus params with the listed signature also checks the parameter names and
    // their order.
    EXPECT_EQ(sig, name + d.params) << "line " << d.line;
    EXPECT_EQ(e[1], d.body) << name << ", line " << d.line;
  }
}

/* Definitions given by their parts: each flavour's body holds the parts. */
TEST(MacroText, ComposedDefinitionsHoldTheirParts) {
  struct Case {
    const char *flavour;
    const char *name;
    std::vector<std::string> parts;
  };
  // Parts shared by several cases. In C, a divisor is treated as zero only when both of its parts
  // compare equal to 0.0. The infinity for each result part takes its sign from the matching
  // dividend part.
  const std::string zero_test_c = "if (0.0 != (Br) || 0.0 != (Bi))";
  const std::string inf_re = "(Rr) = ((Ar) < 0.0) ? -INF : INF;";
  const std::string inf_im = "(Ri) = ((Ai) < 0.0) ? -INF : INF;";
  const std::string q_re = "((Ar)*(Br) + (Ai)*(Bi))/((Br)*(Br) + (Bi)*(Bi))";
  const std::string q_im = "((Ai)*(Br) - (Ar)*(Bi))/((Br)*(Br) + (Bi)*(Bi))";
  // Each case needs only that its parts appear in the body, in any order. The C divisions carry
  // the zero-divisor branch; the GLSL ones divide without a guard.
  const Case cases[] = {
      {"C", "DIVC", {"BEGIN_EXPR ", zero_test_c, "REAL divisor = (Br)*(Br) + (Bi)*(Bi);",
                     "REAL real = (Ar)*(Br) + (Ai)*(Bi);", "REAL imaginary = (Ai)*(Br) - (Ar)*(Bi);",
                     "(Rr) = real / divisor;", "(Ri) = imaginary / divisor;", inf_re, inf_im,
                     " END_EXPR"}},
      {"C", "DIVCRC", {"BEGIN_EXPR ", zero_test_c, "(Rr) = ((Ar)*(Br))/((Br)*(Br) + (Bi)*(Bi));",
                       "(Ri) = -((Ar)*(Bi))/((Br)*(Br) + (Bi)*(Bi));", inf_re, "(Ri) = INF;",
                       " END_EXPR"}},
      {"C", "DIVCCR", {"BEGIN_EXPR ", "if (0.0 != (Br))", "(Rr) = ((Ar)*(Br))/((Br)*(Br));",
                       "(Ri) = ((Ai)*(Br))/((Br)*(Br));", inf_re, inf_im, " END_EXPR"}},
      {"GLSL", "DIVC", {"BEGIN_EXPR ", "(Rr) = " + q_re + ";", "(Ri) = " + q_im + ";", " END_EXPR"}},
      {"GLSL", "DIVCRC", {"BEGIN_EXPR ", "(Rr) = ((Ar)*(Br))/((Br)*(Br) + (Bi)*(Bi));",
                          "(Ri) = -((Ar)*(Bi))/((Br)*(Br) + (Bi)*(Bi));", " END_EXPR"}},
      {"GLSL", "DIVCCR", {"BEGIN_EXPR ", "(Rr) = ((Ar)*(Br))/((Br)*(Br));",
                          "(Ri) = ((Ai)*(Br))/((Br)*(Br));", " END_EXPR"}},
      {"C", "SQRTC", {"(Rr) = pow(((Ar)*(Ar)+(Ai)*(Ai)),0.25) * cos(T_ATAN2((Ai),(Ar))*(0.5))",
                      "(Ri) = pow(((Ar)*(Ar)+(Ai)*(Ai)),0.25) * sin(T_ATAN2((Ai),(Ar))*(0.5))"}},
      {"C", "LNC", {"(Rr) = log(sqrt((Ar)*(Ar)+(Ai)*(Ai)))", "(Ri) = T_ATAN2((Ai),(Ar))"}},
      {"C", "POWCCR", {"(Rr) = pow(sqrt((Ar)*(Ar)+(Ai)*(Ai)),Br) * cos(T_ATAN2((Ai),(Ar))*(Br))",
                       "(Ri) = pow(sqrt((Ar)*(Ar)+(Ai)*(Ai)),Br) * sin(T_ATAN2((Ai),(Ar))*(Br))"}},
  };
  Flavour c = c_flavour(), glsl = glsl_flavour(), fallback = fallback_flavour();
  for (const Case &k : cases) {
    // Every case not marked "C" is checked against the GLSL flavour.
    const Flavour &f = std::string(k.flavour) == "C" ? c : glsl;
    ASSERT_TRUE(f.defs.count(k.name)) << k.flavour << " " << k.name;
    const std::string &body = f.defs.at(k.name).body;
    for (const std::string &p : k.parts)
      EXPECT_NE(std::string::npos, body.find(p)) << k.flavour << " " << k.name << " lacks " << p;
    // Only the divisions are checked for BEGIN_EXPR at the very start and END_EXPR at the very
    // end; " END_EXPR" is 9 characters, hence size minus 9. The fallback must not define these
    // divisions at all.
    if (std::string(k.name).compare(0, 3, "DIV") == 0) {
      EXPECT_EQ(0u, body.find("BEGIN_EXPR ")) << k.flavour << " " << k.name;
      EXPECT_EQ(body.size() - 9, body.rfind(" END_EXPR")) << k.flavour << " " << k.name;
      EXPECT_FALSE(fallback.defs.count(k.name)) << "fallback defines " << k.name;
    }
  }
}

/* The GLSL flavour differs from C only where GLSL 1.20 needs it; the
   fallback only by REAL and the missing complex divisions. */
TEST(MacroText, FlavoursShareEveryOtherDefinition) {
  // Names whose GLSL body may differ from the C body. The parameter lists must still match for
  // every name.
  const std::set<std::string> glsl_own = {"IMAGR",  "ZEROR",  "ZEROC",  "ADDCRC", "ADDCCR",
                                          "SUBCRC", "SUBCCR", "DIVC",   "DIVCRC", "DIVCCR",
                                          "SQRTC",  "POW",    "POWCCR", "ATAN2",  "TRANSPOSER",
                                          "TRANSPOSEC"};
  Flavour c = c_flavour(), glsl = glsl_flavour(), fallback = fallback_flavour();
  // The transpose and magnitude macros are not in OPERATION_MACROS but must also exist in every
  // flavour.
  std::vector<std::string> names(std::begin(OPERATION_MACROS), std::end(OPERATION_MACROS));
  names.push_back("TRANSPOSER");
  names.push_back("TRANSPOSEC");
  names.push_back("MAGR");
  names.push_back("MAGC");
  for (const std::string &n : names) {
    ASSERT_TRUE(c.defs.count(n)) << "C lacks " << n;
    ASSERT_TRUE(glsl.defs.count(n)) << "GLSL lacks " << n;
    EXPECT_EQ(c.defs.at(n).params, glsl.defs.at(n).params) << n;
    if (!glsl_own.count(n)) {
      EXPECT_EQ(c.defs.at(n).body, glsl.defs.at(n).body) << n;
    }
    // The fallback lacks the complex divisions, so only DIVR among the divisions is compared with
    // it.
    if (n.compare(0, 3, "DIV") == 0 && n != "DIVR") continue;
    ASSERT_TRUE(fallback.defs.count(n)) << "fallback lacks " << n;
    // Outside the complex divisions, the fallback must match C in parameters and body together.
    EXPECT_EQ(c.defs.at(n).params + c.defs.at(n).body,
              fallback.defs.at(n).params + fallback.defs.at(n).body)
        << n;
  }
  // The lowercase function names must not be defined as macros in C or GLSL; the library's macros
  // call them as functions.
  for (const char *n : {"sinh", "cosh", "tanh", "log10"}) {
    EXPECT_FALSE(c.defs.count(n)) << n;
    EXPECT_FALSE(glsl.defs.count(n)) << n;
  }
}

/* The operation macros follow the library's order: unary, multiply-add,
   arithmetic, divisions, min/max, comparisons, functions. */
/* A shader gets the macros and helper groups its functions reach, directly
   or through the macros they call, and no others. */
TEST(MacroText, SelectionFollowsMacrosToTheHelpersTheyCall) {
  // The helper groups whose "#define" lines calc_macros_select may emit; each row says which of
  // them must appear.
  const std::vector<std::string> groups = {"CALC_USE_ZERO", "CALC_USE_POW", "CALC_USE_LUT", "CALC_USE_HYPERBOLIC"};
  // texts is the shader code to scan. groups lists the groups that must be defined. present and
  // absent are substrings the output must or must not contain.
  const struct {
    std::vector<const char *> texts;
    std::vector<const char *> groups; /* selected */
    std::vector<const char *> present, absent;
  } rows[] = {
      {{"ADDR(t1,a,b);MULR(t2,t1,a);"}, {}, {"#define ADDR(", "#define MULR("}, {"#define SINH(", "calc_zero", "calc_pow"}},
      {{"IMAGR(t,a);"}, {"CALC_USE_ZERO"}, {"#define IMAGR(", "calc_zero(T a)", "CALC_VECTOR_HELPERS(vec4)"}, {"#define ADDR("}},
      {{"SQRTC(r,i,a,b);"}, {"CALC_USE_POW"}, {"define T_ATAN2 atan", "float calc_pow(float x"}, {"calc_lut_coord"}},
      {{"ATAN2(r,a,b);"}, {"CALC_USE_POW"}, {"float calc_atan2(", "#define CALC_EACH4"}, {}},
      {{"SINH(r,a);", "LOG10(r,a);"}, {"CALC_USE_ZERO", "CALC_USE_HYPERBOLIC"}, {"#if __VERSION__ < 130"}, {"calc_pow"}},
      {{"x = texture2D(S,vec2(calc_lut_coord(a,K.z),calc_lut_coord(b,K.w))*K.xy);"}, {"CALC_USE_LUT"},
       {"float calc_lut_mod(", "#undef CALC_LUT_STEP"}, {}},
      {{"float sinhx;", "calc_powder(1.0);"}, {}, {}, {"calc_pow", "sinh"}}, /* names that only begin like a helper's */
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.texts[0]);
    CalcStream out;
    calc_stream_buffer_init(&out);
    // The texts are passed as an array with its count; the call must return 0.
    EXPECT_EQ(calc_macros_select(row.texts.data(), (int)row.texts.size(), &out, nullptr), 0);
    std::string got = out.text;
    calc_stream_buffer_free(&out);
    // rfind(prefix, 0) == 0 checks that the output starts with the two flavour lines.
    EXPECT_EQ(got.rfind("#define CALC_MACROS_GLSL\n#define CALC_MACROS_SELECT\n", 0), 0u) << got;
    for (const std::string &g : groups) {
      bool want = std::find(row.groups.begin(), row.groups.end(), g) != row.groups.end();
      // A group's define must appear exactly when the row lists it; a missing or an extra group
      // both fail.
      EXPECT_EQ(got.find("#define " + g + "\n") != std::string::npos, want) << g;
    }
    for (const char *p : row.present) EXPECT_NE(got.find(p), std::string::npos) << p;
    // The last row has names that only begin like helpers or functions ("sinhx", "calc_powder").
    // They must not select calc_pow or sinh, so selection has to match whole names.
    for (const char *a : row.absent) EXPECT_EQ(got.find(a), std::string::npos) << a;
    // The selection must be under half the library's length, so that a selection that returns the
    // whole library fails.
    EXPECT_LT(got.size(), strlen(calc_macros_text) / 2) << "the whole library, not a part";
  }
}

TEST(MacroText, OperationMacrosComeInOrderAfterTheArgumentForms) {
  Flavour c = c_flavour();
  std::vector<std::string> got;
  const std::set<std::string> ops(std::begin(OPERATION_MACROS), std::end(OPERATION_MACROS));
  // This keeps the C flavour's first-definition order but only the operation names, and it must
  // equal the listed order exactly.
  for (const std::string &n : c.order)
    if (ops.count(n)) got.push_back(n);
  EXPECT_EQ(std::vector<std::string>(std::begin(OPERATION_MACROS), std::end(OPERATION_MACROS)),
            got);
  /* The argument forms are listed in a comment between MAGC and REALR. */
  const std::string &t = library();
  // Both definitions must exist and MAGC must come first. Without MAGC, find returns npos and the
  // ASSERT_LT fails.
  size_t from = t.find("#define MAGC"), to = t.find("#define REALR");
  ASSERT_LT(from, to);
  std::string between = t.substr(from, to - from);
  ASSERT_NE(std::string::npos, between.find("/*"));
  // Each of the ten argument forms must be written in the comment between MAGC and REALR.
  for (const char *form : {"(Rr,Ar)", "(Rr,Ar,Ai)", "(Rr,Ri,Ar,Ai)", "(Rr,Ar,Br)",
                           "(Rr,Ar,Ai,Br,Bi)", "(Rr,Ri,Ar,Ai,Br,Bi)", "(Rr,Ri,Ar,Br,Bi)",
                           "(Rr,Ri,Ar,Ai,Br)", "(Rr,Ar,Br,Bi)", "(Rr,Ar,Ai,Br)"})
    EXPECT_NE(std::string::npos, between.find(form)) << form;
}

/* ====== The C flavour against the kernels. */

TEST(MacroCFlavour, EveryScalarVariantHasItsMacro) {
  std::set<CalcVariantKey> listed;
  // The set of keys for which a row exists, all with shapes 0 and 0.
  for (const MacroRow &row : ROWS) listed.insert(calc_variant_key(row.op, row.c1, row.c2, 0, 0));
  const CalcVariantKey *keys = calc_variant_keys();
  for (int i = 0; i < CALC_VARIANT_COUNT; i++)
    if (calc_key_shape1(keys[i]) == 0 && calc_key_shape2(keys[i]) == 0) {
      // std::hex prints the missing key in hexadecimal.
      EXPECT_TRUE(listed.count(keys[i])) << std::hex << "variant key 0x" << keys[i];
    }
}

/* Every macro on every operand pair gives the kernel's bits. */
TEST(MacroCFlavour, AgreesWithTheKernelsBitForBit) {
  for (const MacroRow &row : ROWS) {
    std::vector<CalcElem> as = operands(row.c1);
    // A unary row gets a single dummy second operand, so each first operand is tried once.
    std::vector<CalcElem> bs = two_operands(row.form) ? operands(row.c2)
                                                      : std::vector<CalcElem>{{0, 0}};
    for (CalcElem a : as)
      for (CalcElem b : bs) {
        // The kernel and the macro see the same double operands, so any difference in bits, the
        // sign of zero included, fails the comparison.
        CalcElem want = kernel_scalar(row, a, b), got = row.c_flavour(a, b);
        EXPECT_TRUE(same(want.re, got.re) && same(want.im, got.im))
            << row.name << " of " << text_of(a) << (two_operands(row.form) ? " and " + text_of(b) : "")
            << ": macro " << text_of(got) << ", kernel " << text_of(want);
      }
  }
}

const MacroRow &row_named(const char *name) {
  for (const MacroRow &row : ROWS)
    if (!strcmp(row.name, name)) return row;
  // An unknown name returns a static row with a null function, so the caller skips the case after
  // the failure is recorded.
  static const MacroRow none = {"none", 0, 0, 0, U_R, nullptr};
  ADD_FAILURE() << "no row " << name;
  return none;
}

/* Known results, independent of the kernels. */
TEST(MacroCFlavour, GivesTheKnownResults) {
  // BIG is the library's default INF, 1e+37, captured before DBL_MAX was visible.
  const double BIG = INF_WITHOUT_LIMITS;
  struct Case {
    const char *macro;
    CalcElem a, b, want;
  };
  // Zero-divisor cases follow the sign rule of the divisions. In DIVC with {-0.0, -2} over 0, -0.0
  // < 0.0 is false, so the real part is +BIG, while -2 gives -BIG. DIVCRC's imaginary part is
  // always +INF. (3+4i)/(1-2i) = (3+8 + (4+6)i)/5 = (-1, 2) after taking (Ar*Br + Ai*Bi) = 3-8 =
  // -5 and (Ai*Br - Ar*Bi) = 4+6 = 10, each over 5.
  const Case cases[] = {
      {"DIVC", {1, 1}, {0, 0}, {BIG, BIG}},
      {"DIVC", {-1, 1}, {-0.0, -0.0}, {-BIG, BIG}},
      {"DIVC", {-0.0, -2}, {0, 0}, {BIG, -BIG}},
      {"DIVC", {2, 0}, {1, 1}, {1, -1}},
      {"DIVC", {3, 4}, {1, -2}, {-1, 2}},
      {"DIVCRC", {1, 0}, {0, 1}, {0, -1}},
      {"DIVCRC", {2, 0}, {1, 1}, {1, -1}},
      {"DIVCRC", {-1, 0}, {0, 0}, {-BIG, BIG}},
      {"DIVCRC", {0, 0}, {0, 0}, {BIG, BIG}},
      {"DIVCCR", {1, 1}, {0, 0}, {BIG, BIG}},
      {"DIVCCR", {0, -2}, {0, 0}, {BIG, -BIG}},
      {"DIVCCR", {-3, 6}, {-3, 0}, {1, -2}},
      {"MINC", {1, 5}, {2, 3}, {1, 3}},
      {"MAXC", {1, 5}, {2, 3}, {2, 5}},
      {"MINR", {0.0, 0}, {-0.0, 0}, {-0.0, 0}},
      {"MINR", {-0.0, 0}, {0.0, 0}, {0.0, 0}},
      {"MAXR", {0.0, 0}, {-0.0, 0}, {-0.0, 0}},
      {"EQC", {1, 0}, {0, 1}, {1, 0}},
      {"EQC", {3, 4}, {-5, 0}, {1, 0}},
      {"LTC", {3, 0}, {0, 4}, {1, 0}},
      {"LTC", {0, 4}, {3, 0}, {0, 0}},
      {"EQCRC", {-3, 0}, {0, 3}, {1, 0}},
      {"LTCRC", {-3, 0}, {0, 2}, {0, 0}},
      {"GECCR", {0, -2}, {-2, 0}, {1, 0}},
      {"SQRTC", {-4, 0}, {0, 0}, {2 * cos(atan2(0.0, -4.0) * 0.5), 2}},
      {"SQRTC", {0, 2}, {0, 0}, {1, 1}},
      {"LNC", {-1, 0}, {0, 0}, {0, M_PI}},
      {"LNC", {0, -1}, {0, 0}, {0, -M_PI / 2}},
      {"POWCCR", {-8, 0}, {1.0 / 3, 0}, {pow(8.0, 1.0 / 3) * cos(M_PI / 3), pow(8.0, 1.0 / 3) * sin(M_PI / 3)}},
      {"POWCCR", {0, 1}, {2, 0}, {-1, sin(M_PI)}},
      {"ATAN2", {1, 0}, {-1, 0}, {3 * M_PI / 4, 0}},
      {"IMAGR", {7, 0}, {0, 0}, {0, 0}},
      {"SUBCRC", {1, 0}, {2, 3}, {-1, -3}},
      {"TRANSPOSEC", {2, -3}, {0, 0}, {2, -3}},
  };
  for (const Case &c : cases) {
    const MacroRow &row = row_named(c.macro);
    if (!row.c_flavour) continue;
    CalcElem got = row.c_flavour(c.a, c.b);
    // The tolerance is relative to the wanted value, so a wanted zero must be matched exactly.
    EXPECT_NEAR(c.want.re, got.re, 1e-12 * fabs(c.want.re)) << c.macro << " " << text_of(c.a) << " " << text_of(c.b);
    EXPECT_NEAR(c.want.im, got.im, 1e-12 * fabs(c.want.im)) << c.macro << " " << text_of(c.a) << " " << text_of(c.b);
    // The sign-bit check catches a result of -0.0 where +0.0 is wanted, which the tolerance check
    // cannot see.
    EXPECT_TRUE(signbit(c.want.re) == signbit(got.re) && signbit(c.want.im) == signbit(got.im))
        << c.macro << " " << text_of(c.a) << " " << text_of(c.b) << ": " << text_of(got);
  }
}

TEST(MacroCFlavour, InfinityIsTheDefaultWithoutLimitsAndDblMaxWithThem) {
  // Without limits, INF must be the library's 1e+37 and also the kernels' CALC_DIV_INF, so the
  // macros and the kernels agree on division by zero.
  EXPECT_EQ(1e37, INF_WITHOUT_LIMITS);
  EXPECT_EQ(CALC_DIV_INF, INF_WITHOUT_LIMITS);
  EXPECT_EQ(DBL_MAX, INF_WITH_LIMITS);
  struct Case {
    const char *macro;
    CalcElem a, b;
    // The expected sign of each result part; the expected value is this sign times DBL_MAX.
    int re_sign, im_sign; /* of the result, in units of INF */
  };
  // {-0.0, 0} and {0, -0.0} count as zero divisors, because 0.0 != -0.0 is false. In DIVC with
  // {-1, 2} over {-0.0, 0}, the real part gets -INF from -1 and the imaginary part +INF from 2.
  const Case cases[] = {
      {"DIVC", {1, 1}, {0, 0}, 1, 1},     {"DIVC", {-1, 2}, {-0.0, 0}, -1, 1},
      {"DIVC", {0, -2}, {0, -0.0}, 1, -1}, {"DIVC", {-0.0, -0.0}, {0, 0}, 1, 1},
      {"DIVCRC", {-1, 0}, {0, 0}, -1, 1}, {"DIVCRC", {3, 0}, {-0.0, -0.0}, 1, 1},
      {"DIVCCR", {-5, -5}, {0, 0}, -1, -1}, {"DIVCCR", {5, 0}, {-0.0, 0}, 1, 1},
  };
  for (const Case &c : cases) {
    CalcElem got = divide_with_limits(c.macro, c.a, c.b);
    EXPECT_EQ(c.re_sign * DBL_MAX, got.re) << c.macro << " " << text_of(c.a) << " " << text_of(c.b);
    EXPECT_EQ(c.im_sign * DBL_MAX, got.im) << c.macro << " " << text_of(c.a) << " " << text_of(c.b);
  }
}

TEST(MacroCFlavour, DivisionsAreSingleStatements) {
  // (2)/(1+i): real = 2*1 + 0*1 = 2, imaginary = 0*1 - 2*1 = -2, divisor = 2, giving (1, -1).
  CalcElem q = divide_by(true, {2, 0}, {1, 1});
  EXPECT_EQ(1, q.re);
  EXPECT_EQ(-1, q.im);
  // (2+4i)/2 through DIVCCR: ((2*2)/(2*2), (4*2)/(2*2)) = (1, 2).
  q = divide_by(false, {2, 4}, {2, 0});
  EXPECT_EQ(1, q.re);
  EXPECT_EQ(2, q.im);
}

/* Multiply-adds summed from zero are the product and dot kernels' sums:
   the same terms added in the same order. */
TEST(MacroCFlavour, MultiplyAddsAccumulateLikeProductsAndDots) {
  struct Case {
    std::vector<CalcElem> a, b;
  };
  // The cases cover a zero tail, cancellation at 1e16 where the order of addition decides the
  // result, mixed magnitudes, all signed zeros, and an infinite part.
  const Case cases[] = {
      {{{1, 1}, {0, 0}}, {{1, 1}, {0, 0}}},
      {{{1e16, 3}, {1, -1e16}, {-1e16, 7}}, {{1, 1}, {1, 1}, {1, 1}}},
      {{{0.1, 0.2}, {0.3, -0.7}, {1.5, 2.25}, {-4, 0.125}}, {{3, -1}, {0.5, 0.5}, {-2, 8}, {1e-8, 1e8}}},
      {{{-0.0, -0.0}, {-0.0, 0}}, {{0, -0.0}, {-0.0, -0.0}}},
      {{{Inf, 1}, {1, 0}}, {{0, 1}, {2, 0}}},
  };
  // All four complexity pairs run over each case, each matching one MADD macro.
  for (unsigned c1 = 0; c1 < 2; c1++)
    for (unsigned c2 = 0; c2 < 2; c2++)
      for (const Case &k : cases) {
        unsigned n = (unsigned)k.a.size();
        // The product multiplies a 1-by-n row by an n-by-1 column to give a scalar. The dot
        // product takes two 1-by-n rows, the second with the second operand's complexity.
        CalcType row = calc_type_make(1, n, c1), column = calc_type_make(n, 1, c2),
                 row2 = calc_type_make(1, n, c2);
        CalcType result = (c1 || c2) ? CALC_COMPLEX_SCALAR : CALC_REAL_SCALAR;
        CalcElem got = madd_sum(c1, c2, k.a, k.b);
        CalcKernel product = find_kernel(calc_variant_key(CALC_OP_MUL, c1, c2, 1, 2));
        CalcKernel dot = find_kernel(calc_variant_key(CALC_OP_DOT, c1, c2, 1, 1));
        ASSERT_TRUE(product && dot);
        std::vector<CalcElem> a = k.a, b = k.b;
        // A real operand's imaginary parts are cleared, so the kernels get the same values the
        // real-operand macros read.
        if (!c1)
          for (CalcElem &e : a) e.im = 0;
        if (!c2)
          for (CalcElem &e : b) e.im = 0;
        CalcElem p = {0, 0}, d = {0, 0};
        uint32_t pinfo[4] = {result, row, column, 1}, dinfo[4] = {result, row, row2, 1};
        product(&p, a.data(), b.data(), pinfo);
        dot(&d, a.data(), b.data(), dinfo);
        EXPECT_TRUE(same(p.re, got.re) && same(p.im, got.im))
            << "c" << c1 << c2 << " length " << n << ": macros " << text_of(got) << ", product " << text_of(p);
        EXPECT_TRUE(same(d.re, got.re) && same(d.im, got.im))
            << "c" << c1 << c2 << " length " << n << ": macros " << text_of(got) << ", dot " << text_of(d);
      }
  // (1+i)(1+i) = 1 - 1 + (1 + 1)i, so a single complex multiply-add from zero must give exactly
  // (0, 2).
  CalcElem two_i = madd_sum(1, 1, {{1, 1}}, {{1, 1}});
  EXPECT_EQ(0, two_i.re);
  EXPECT_EQ(2, two_i.im);
}

/* ====== The GLSL flavour under glslangValidator. */

/* Values as the translator declares them: native types, complex structs
   of them, arrays for the other shapes. */
const char GLSL_TYPES[] =
    "struct complex_t{ float re,im; };\n"
    "struct cvec2{ vec2 re,im; };\n"
    "struct cvec3{ vec3 re,im; };\n"
    "struct cvec4{ vec4 re,im; };\n"
    "struct cmat2{ mat2 re,im; };\n"
    "struct cmat3{ mat3 re,im; };\n"
    "struct cmat4{ mat4 re,im; };\n"
    "struct c2x3{ float[6] re,im; };\n";

// Operands of every kind the macros receive: scalars, vectors, square matrices, a float[6] array,
// and their complex structs. The names r, w, n and cr serve as results.
const char GLSL_VALUES[] =
    "  float a = 0.5, b = 2.0, r = 0.0;\n"
    "  vec2 v2 = vec2(0.5, 0.25), w2 = vec2(0.0);\n"
    "  vec3 v = vec3(0.5, 1.5, 2.5), v1 = vec3(2.0, 0.5, 1.0), w = vec3(0.0);\n"
    "  vec4 v4 = vec4(0.5), w4 = vec4(0.0);\n"
    "  mat2 m2 = mat2(0.5), n2 = mat2(0.0);\n"
    "  mat3 m = mat3(1.5), m1 = mat3(v, v1, v), n = mat3(0.0);\n"
    "  mat4 m4 = mat4(0.5), n4 = mat4(0.0);\n"
    "  float[6] e = float[6](1.0, 2.0, 3.0, 4.0, 5.0, 6.0), f = e;\n"
    "  complex_t ca = complex_t(0.5, 1.0), cb = complex_t(2.0, -1.0), cr = complex_t(0.0, 0.0);\n"
    "  cvec3 cv = cvec3(v, v1), cv1 = cvec3(v1, v), cw = cvec3(w, w);\n"
    "  cmat3 cm = cmat3(m, m1), cm1 = cmat3(m1, m), cn = cmat3(n, n);\n"
    "  cmat2 cm2 = cmat2(m2, m2), cn2 = cmat2(n2, n2);\n"
    "  cmat4 cm4 = cmat4(m4, m4), cn4 = cmat4(n4, n4);\n"
    "  c2x3 ce = c2x3(e, f), cf = c2x3(f, e);\n";

// Every result variable, including elements of the arrays and complex parts, feeds gl_FragColor,
// so each one a macro writes is read by the shader.
const char GLSL_USE[] =
    "  gl_FragColor = vec4(r + w.x + w2.x + w4.x + n[0][0] + n2[1][1] + n4[3][3] + e[0] + f[5],\n"
    "                      cr.re + cr.im + cw.re.x + cw.im.y + cn.re[1][2] + cn.im[2][1],\n"
    "                      cn2.re[0][1] + cn4.im[3][0] + cf.re[2] + cf.im[3], 1.0);\n";

TEST(MacroGlsl, EveryMacroCompilesUnderGlsl120) {
  if (!have_glslang()) GTEST_SKIP() << "glslangValidator not installed";
  struct Case {
    const char *family;
    const char *calls;
  };
  // One case per macro family, so a failure names the family. The calls mix scalar, vector, matrix
  // and array-element operands, and a scalar against a vector or matrix. The last DIV call puts
  // DIVC and DIVCCR in an unbraced if/else to check that the GLSL divisions are single statements
  // too.
  const Case cases[] = {
      {"REAL", "REALR(r,a); REALR(w,v); REALR(n,m); REALR(e[2],f[3]);"
               "REALC(r,ca.re,ca.im); REALC(w,cv.re,cv.im); REALC(n,cm.re,cm.im); REALC(e[1],ce.re[1],ce.im[1]);"},
      {"IMAG", "IMAGR(r,a); IMAGR(w,v); IMAGR(w2,v2); IMAGR(w4,v4); IMAGR(n,m); IMAGR(n2,m2); IMAGR(n4,m4); IMAGR(e[2],f[3]);"
               "IMAGC(r,ca.re,ca.im); IMAGC(w,cv.re,cv.im); IMAGC(n,cm.re,cm.im); IMAGC(e[1],ce.re[1],ce.im[1]);"},
      {"ZERO", "ZEROR(r); ZEROR(w); ZEROR(n); ZEROR(e[4]); ZEROC(cr.re,cr.im); ZEROC(cw.re,cw.im); ZEROC(cn.re,cn.im);"},
      {"NEG", "NEGR(r,a); NEGR(w,v); NEGR(n,m); NEGR(e[0],f[0]);"
              "NEGC(cr.re,cr.im,ca.re,ca.im); NEGC(cw.re,cw.im,cv.re,cv.im); NEGC(cn.re,cn.im,cm.re,cm.im);"
              "NEGC(cf.re[3],cf.im[3],ce.re[3],ce.im[3]);"},
      {"ABS", "ABSR(r,a); ABSR(w,v); ABSR(e[1],f[2]); ABSC(r,ca.re,ca.im); ABSC(w,cv.re,cv.im); ABSC(e[1],ce.re[0],ce.im[0]);"},
      {"MADD", "MADDR(r,a,b); MADDR(w,v,v1); MADDR(n,m,m1); MADDR(e[0],f[1],f[2]); MADDR(r,v[1],m[2][0]); MADDR(n[0][1],e[3],m1[1][2]);"
               "MADDC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); MADDC(cf.re[5],cf.im[5],ce.re[0],ce.im[0],cf.re[3],cf.im[3]);"
               "MADDC(cn.re[1][2],cn.im[1][2],cv.re[1],cv.im[1],cm.re[1][2],cm.im[1][2]);"
               "MADDCRC(cr.re,cr.im,a,cb.re,cb.im); MADDCRC(cf.re[1],cf.im[1],e[2],ce.re[3],ce.im[3]);"
               "MADDCCR(cr.re,cr.im,ca.re,ca.im,b); MADDCCR(cw.re[0],cw.im[0],cm.re[0][1],cm.im[0][1],v[2]);"},
      {"ADD", "ADDR(r,a,b); ADDR(w,v,v1); ADDR(w,a,v); ADDR(w,v,b); ADDR(n,m,m1); ADDR(n,a,m); ADDR(n,m,b); ADDR(e[1],e[2],b);"
              "ADDCRC(cr.re,cr.im,a,cb.re,cb.im); ADDCRC(cw.re,cw.im,v,cv1.re,cv1.im); ADDCRC(cw.re,cw.im,a,cv.re,cv.im);"
              "ADDCRC(cw.re,cw.im,v,ca.re,ca.im); ADDCRC(cn.re,cn.im,m,ca.re,ca.im); ADDCRC(cn.re,cn.im,a,cm.re,cm.im);"
              "ADDCRC(cn.re,cn.im,m,cm.re,cm.im); ADDCRC(cf.re[2],cf.im[2],e[2],ce.re[2],ce.im[2]);"
              "ADDCCR(cr.re,cr.im,ca.re,ca.im,b); ADDCCR(cw.re,cw.im,cv.re,cv.im,v1); ADDCCR(cw.re,cw.im,ca.re,ca.im,v);"
              "ADDCCR(cw.re,cw.im,cv.re,cv.im,b); ADDCCR(cn.re,cn.im,ca.re,ca.im,m); ADDCCR(cn.re,cn.im,cm.re,cm.im,b);"
              "ADDC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); ADDC(cw.re,cw.im,cv.re,cv.im,cv1.re,cv1.im);"
              "ADDC(cw.re,cw.im,ca.re,ca.im,cv.re,cv.im); ADDC(cw.re,cw.im,cv.re,cv.im,ca.re,ca.im);"
              "ADDC(cn.re,cn.im,cm.re,cm.im,cm1.re,cm1.im); ADDC(cn.re,cn.im,ca.re,ca.im,cm.re,cm.im);"},
      {"SUB", "SUBR(r,a,b); SUBR(w,v,v1); SUBR(w,a,v); SUBR(w,v,b); SUBR(n,m,m1); SUBR(n,a,m); SUBR(e[1],e[2],b);"
              "SUBCRC(cr.re,cr.im,a,cb.re,cb.im); SUBCRC(cw.re,cw.im,v,cv1.re,cv1.im); SUBCRC(cw.re,cw.im,v,ca.re,ca.im);"
              "SUBCRC(cw.re,cw.im,a,cv.re,cv.im); SUBCRC(cn.re,cn.im,m,ca.re,ca.im);"
              "SUBCCR(cr.re,cr.im,ca.re,ca.im,b); SUBCCR(cw.re,cw.im,ca.re,ca.im,v); SUBCCR(cw.re,cw.im,cv.re,cv.im,b);"
              "SUBCCR(cn.re,cn.im,ca.re,ca.im,m);"
              "SUBC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); SUBC(cw.re,cw.im,cv.re,cv.im,ca.re,ca.im); SUBC(cn.re,cn.im,cm.re,cm.im,cm1.re,cm1.im);"},
      {"MUL", "MULR(r,a,b); MULR(w,v,v1); MULR(w,a,v); MULR(w,v,b); MULR(n,m,m1); MULR(n,a,m); MULR(n2,m2,m2); MULR(n4,m4,m4); MULR(e[1],e[2],f[3]);"
              "MULCRC(cr.re,cr.im,a,cb.re,cb.im); MULCRC(cw.re,cw.im,v,cv1.re,cv1.im); MULCRC(cw.re,cw.im,v,ca.re,ca.im);"
              "MULCRC(cn.re,cn.im,m,cm.re,cm.im); MULCRC(cn.re,cn.im,a,cm.re,cm.im);"
              "MULCCR(cr.re,cr.im,ca.re,ca.im,b); MULCCR(cw.re,cw.im,ca.re,ca.im,v); MULCCR(cn.re,cn.im,cm.re,cm.im,m1);"
              "MULC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); MULC(cw.re,cw.im,cv.re,cv.im,cv1.re,cv1.im);"
              "MULC(cn.re,cn.im,cm.re,cm.im,cm1.re,cm1.im); MULC(cn2.re,cn2.im,cm2.re,cm2.im,cm2.re,cm2.im);"
              "MULC(cn4.re,cn4.im,cm4.re,cm4.im,cm4.re,cm4.im);"},
      {"DIV", "DIVR(r,a,b); DIVR(w,v,v1); DIVR(w,a,v); DIVR(w,v,b); DIVR(n,m,m1); DIVR(n,m,b); DIVR(e[1],e[2],f[3]);"
              "DIVC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); DIVC(cw.re,cw.im,cv.re,cv.im,cv1.re,cv1.im);"
              "DIVC(cw.re,cw.im,ca.re,ca.im,cv.re,cv.im); DIVC(cw.re,cw.im,cv.re,cv.im,ca.re,ca.im);"
              "DIVC(cn.re,cn.im,cm.re,cm.im,ca.re,ca.im); DIVC(cf.re[0],cf.im[0],ce.re[1],ce.im[1],cf.re[2],cf.im[2]);"
              "DIVCRC(cr.re,cr.im,a,cb.re,cb.im); DIVCRC(cw.re,cw.im,v,cv1.re,cv1.im); DIVCRC(cw.re,cw.im,a,cv.re,cv.im);"
              "DIVCRC(cw.re,cw.im,v,ca.re,ca.im); DIVCRC(cn.re,cn.im,m,ca.re,ca.im);"
              "DIVCCR(cr.re,cr.im,ca.re,ca.im,b); DIVCCR(cw.re,cw.im,cv.re,cv.im,v1); DIVCCR(cw.re,cw.im,ca.re,ca.im,v);"
              "DIVCCR(cw.re,cw.im,cv.re,cv.im,b); DIVCCR(cn.re,cn.im,cm.re,cm.im,b);"
              "if (a < b) DIVC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); else DIVCCR(cr.re,cr.im,ca.re,ca.im,b);"},
      {"MIN", "MINR(r,a,b); MINR(e[1],e[2],f[3]); MINR(w[0],v[1],m[2][1]);"
              "MINC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im); MINCRC(cr.re,cr.im,a,cb.re,cb.im); MINCCR(cr.re,cr.im,ca.re,ca.im,b);"
              "MINC(cf.re[1],cf.im[1],ce.re[1],ce.im[1],ca.re,ca.im);"},
      {"MAX", "MAXR(r,a,b); MAXR(e[1],e[2],f[3]); MAXC(cr.re,cr.im,ca.re,ca.im,cb.re,cb.im);"
              "MAXCRC(cr.re,cr.im,a,cb.re,cb.im); MAXCCR(cr.re,cr.im,ca.re,ca.im,b); MAXCCR(cw.re[2],cw.im[2],cv.re[2],cv.im[2],m[1][1]);"},
      {"EQ", "EQR(r,a,b); EQR(e[0],e[1],f[2]); EQC(r,ca.re,ca.im,cb.re,cb.im); EQCRC(r,a,cb.re,cb.im); EQCCR(r,ca.re,ca.im,b);"
             "EQC(w[1],cv.re[1],cv.im[1],cm.re[0][2],cm.im[0][2]);"},
      {"LT", "LTR(r,a,b); LTR(e[0],e[1],f[2]); LTC(r,ca.re,ca.im,cb.re,cb.im); LTCRC(r,a,cb.re,cb.im); LTCCR(r,ca.re,ca.im,b);"},
      {"GE", "GER(r,a,b); GER(e[0],e[1],f[2]); GEC(r,ca.re,ca.im,cb.re,cb.im); GECRC(r,a,cb.re,cb.im); GECCR(r,ca.re,ca.im,b);"},
      {"SQRT", "SQRTR(r,a); SQRTR(w,v); SQRTR(e[3],f[3]); SQRTC(cr.re,cr.im,ca.re,ca.im); SQRTC(cw.re,cw.im,cv.re,cv.im);"
               "SQRTC(cf.re[4],cf.im[4],ce.re[4],ce.im[4]);"},
      {"LOG10", "LOG10(r,a); LOG10(w,v); LOG10(w2,v2); LOG10(w4,v4); LOG10(n,m); LOG10(n2,m2); LOG10(n4,m4); LOG10(e[5],f[0]);"},
      {"LN", "LNR(r,a); LNR(w,v); LNR(e[5],f[0]); LNC(cr.re,cr.im,ca.re,ca.im); LNC(cw.re,cw.im,cv.re,cv.im); LNC(cf.re[0],cf.im[0],ce.re[1],ce.im[1]);"},
      {"POW", "POW(r,a,b); POW(w,v,v1); POW(w,v,b); POW(w,a,v); POW(w2,v2,a); POW(w4,b,v4); POW(e[0],e[1],f[2]);"
              "POWCCR(cr.re,cr.im,ca.re,ca.im,b); POWCCR(cw.re,cw.im,cv.re,cv.im,v1); POWCCR(cw.re,cw.im,cv.re,cv.im,b);"
              "POWCCR(cw.re,cw.im,ca.re,ca.im,v); POWCCR(cf.re[1],cf.im[1],ce.re[2],ce.im[2],f[3]);"},
      {"SIN COS TAN", "SIN(r,a); SIN(w,v); SIN(e[0],f[1]); COS(r,a); COS(w,v); COS(e[0],f[1]); TAN(r,a); TAN(w,v); TAN(e[0],f[1]);"},
      {"ASIN ACOS ATAN", "ASIN(r,a); ASIN(w,v); ACOS(r,a); ACOS(w,v); ATAN(r,a); ATAN(w,v); ATAN(e[0],f[1]);"},
      {"ATAN2", "ATAN2(r,a,b); ATAN2(w,v,v1); ATAN2(w,v,b); ATAN2(w,a,v); ATAN2(w4,v4,a); ATAN2(e[0],e[1],f[2]);"},
      {"SINH COSH TANH", "SINH(r,a); SINH(w,v); SINH(w2,v2); SINH(w4,v4); SINH(n,m); SINH(n2,m2); SINH(n4,m4); SINH(e[0],f[1]);"
                         "COSH(r,a); COSH(w,v); COSH(w2,v2); COSH(w4,v4); COSH(n,m); COSH(n2,m2); COSH(n4,m4);"
                         "TANH(r,a); TANH(w,v); TANH(w2,v2); TANH(w4,v4); TANH(n,m); TANH(n2,m2); TANH(n4,m4);"},
      {"DOTR", "DOTR(r,v,v1); DOTR(r,v2,w2); DOTR(r,v4,w4); DOTR(e[0],v,v1);"},
      {"TRANSPOSE", "TRANSPOSER(r,a); TRANSPOSER(n,m); TRANSPOSER(n2,m2); TRANSPOSER(n4,m4); TRANSPOSER(e[2],f[3]);"
                    "TRANSPOSEC(cr.re,cr.im,ca.re,ca.im); TRANSPOSEC(cn.re,cn.im,cm.re,cm.im);"
                    "TRANSPOSEC(cn2.re,cn2.im,cm2.re,cm2.im); TRANSPOSEC(cn4.re,cn4.im,cm4.re,cm4.im);"},
  };
  for (const Case &c : cases) {
    // Each family gets its own shader: the header, the types, the values, the calls, then the use
    // of every result.
    std::string source = glsl_header() + GLSL_TYPES + "void main() {\n" + GLSL_VALUES + "  " +
                         c.calls + "\n" + GLSL_USE + "}\n";
    std::string log;
    EXPECT_TRUE(glslang_accepts(source, &log)) << c.family << ":\n" << log;
  }
}

/* The checks above mean something only if the validator enforces 1.20. */
TEST(MacroGlsl, ValidatorRejectsWhatGlsl120Lacks) {
  if (!have_glslang()) GTEST_SKIP() << "glslangValidator not installed";
  // Three constructs the validator must refuse under 1.20: a (void) cast, assigning a float to a
  // vec3, and pow of a vec3 with a float exponent. The GLSL flavour avoids all three.
  const char *const bad[] = {
      "float x = 0.0; (void)x;",
      "vec3 x; x = 0.0;",
      "float x = pow(vec3(1.0), 2.0).x;",
  };
  for (const char *b : bad) {
    std::string log;
    EXPECT_FALSE(glslang_accepts(std::string("#version 120\nvoid main() {\n") + b +
                                     "\n gl_FragColor = vec4(0.0);\n}\n",
                                 &log))
        << b;
  }
  std::string log;
  // The C flavour compiled as GLSL must be refused: its IMAGR body, ( (void)Ar, (Rr) = 0.0f ), is
  // the kind of code GLSL 1.20 rejects.
  EXPECT_FALSE(glslang_accepts("#version 120\n#define CALC_MACROS_C\n" + library() +
                                   "void main() { float r = 1.0; IMAGR(r, r); gl_FragColor = vec4(r); }\n",
                               &log))
      << "the C flavour should not pass as GLSL";
}

/* ====== The GLSL flavour run by Mesa. */

/* Inputs on which GLSL defines a row's result: no division by zero (GLSL's
   divisions are unguarded), no atan(0, 0), no pow of a negative base or of
   zero to a non-positive power, and a finite kernel result. */
bool glsl_defined(const MacroRow &row, CalcElem a, CalcElem b, CalcElem want) {
  // A result of 1e30 or more in either part is dropped. A float can hold it, but such values
  // include overflows and the kernels' ±1e+37 for division by zero.
  if (!(fabs(want.re) < 1e30 && fabs(want.im) < 1e30)) return false; /* a float holds it */
  for (double x : {a.re, a.im, b.re, b.im})
    if (!std::isfinite(x)) return false;
  bool complex_arg = (row.op == CALC_OP_SQRT || row.op == CALC_OP_LOG || row.op == CALC_OP_POW) && row.c1;
  // Complex square roots, logarithms and powers of zero are skipped, since the angle would need
  // atan of (0, 0).
  if (complex_arg && a.re == 0 && a.im == 0) return false;
  // Division by zero is skipped: for a real divisor when its value is 0, for a complex one only
  // when both parts are 0. For example, DIVC by (0, 1) still runs.
  if (row.op == CALC_OP_DIV && b.re == 0 && (!row.c2 || b.im == 0)) return false;
  if (row.op == CALC_OP_ATAN2 && a.re == 0 && b.re == 0) return false;
  // A real power is skipped for a negative base, or for a zero base with an exponent of zero or
  // less.
  if (row.op == CALC_OP_POW && !row.c1 && (a.re < 0 || (a.re == 0 && b.re <= 0))) return false;
  return true;
}

/* Relative error allowed on the card: float rounding, and Mesa's inverse
   trigonometric functions, which are polynomial approximations (asin is off
   by 4e-4); a complex power multiplies the angle's error by the exponent. */
double glsl_tolerance(const MacroRow &row, float b) {
  // Each tolerance is relative and is scaled by the result's size at the call site.
  switch (row.op) {
    case CALC_OP_ASIN:
    case CALC_OP_ACOS:
      return 1e-3;
    case CALC_OP_ATAN:
    case CALC_OP_ATAN2:
      return 1e-5;
    case CALC_OP_SQRT:
    case CALC_OP_LOG:
      return row.c1 ? 1e-5 : 4e-6;
    case CALC_OP_POW:
      // The angle's error is multiplied by the exponent, so for example b = 3 allows 3e-5.
      // Exponents below 1 in size keep 1e-5.
      return row.c1 ? 1e-5 * std::max(1.0, (double)fabs(b)) : 4e-6;
    default:
      return 4e-6;
  }
}

/* Every scalar macro in GLSL against the kernel, in float precision. */
TEST(MacroGlslRun, ScalarMacrosAgreeWithTheKernels) {
  if (!gl().ok) GTEST_SKIP() << gl().why;
  for (const MacroRow &row : ROWS) {
    std::vector<Vec4> inputs;
    std::vector<CalcElem> wants;
    std::vector<CalcElem> as = operands(row.c1);
    std::vector<CalcElem> bs = two_operands(row.form) ? operands(row.c2)
                                                      : std::vector<CalcElem>{{0, 0}};
    for (CalcElem a : as)
      for (CalcElem b : bs) {
        /* The card sees floats: the kernel gets the same rounded operands. */
        CalcElem fa = {(float)a.re, (float)a.im}, fb = {(float)b.re, (float)b.im};
        CalcElem want = kernel_scalar(row, fa, fb);
        if (!glsl_defined(row, fa, fb, want)) continue;
        inputs.push_back({(float)a.re, (float)a.im, (float)b.re, (float)b.im});
        wants.push_back(want);
      }
    // Every row must keep at least one operand pair after the exclusions, or it would go untested.
    ASSERT_FALSE(inputs.empty()) << row.name;
    std::vector<Vec4> out;
    std::string log;
    // One draw per row, with one pixel for each kept operand pair.
    ASSERT_TRUE(gl_run("  " + glsl_call(row), inputs, &out, &log)) << row.name << ": " << log;
    for (size_t i = 0; i < inputs.size(); i++) {
      const CalcElem &w = wants[i];
      // The relative part scales with the sum of both magnitudes, and 2e-6 is added for results
      // near zero. For a wanted (1, 0) at the default rate, tol = 4e-6 + 2e-6 = 6e-6.
      double tol = glsl_tolerance(row, inputs[i][2]) * (fabs(w.re) + fabs(w.im)) + 2e-6;
      EXPECT_TRUE(fabs(out[i][0] - w.re) <= tol && fabs(out[i][1] - w.im) <= tol)
          << glsl_call(row) << " on u = (" << inputs[i][0] << ", " << inputs[i][1] << ", "
          << inputs[i][2] << ", " << inputs[i][3] << "): card (" << out[i][0] << ", " << out[i][1]
          << "), kernel " << text_of(w);
    }
  }
}

/* The functions GLSL 1.20 lacks, to float accuracy, also where a plain
   formula cancels (tiny arguments) or overflows (large ones). */
TEST(MacroGlslRun, AddedFunctionsKeepFloatAccuracy) {
  if (!gl().ok) GTEST_SKIP() << gl().why;
  struct Case {
    const char *macro;
    double (*fn)(double);
    std::vector<float> xs;
  };
  // The arguments cover tiny values, where a formula built from exp cancels, values near 0.5,
  // where sinh's method may switch, and large ones up to 88, where exp nears the float limit. tanh
  // also reaches 1e4 and -1e30, where it must settle at ±1.
  const Case cases[] = {
      {"SINH", sinh, {1e-30f, -1e-20f, 1e-6f, -1e-3f, 0.1f, 0.3f, -0.4999f, 0.5f, -0.5f, 0.51f, 0.7f, 1.0f, -3.0f, 10.0f, 40.0f, -80.0f, 88.0f}},
      {"COSH", cosh, {0.0f, 1e-20f, -1e-3f, 0.5f, 1.0f, -3.0f, 10.0f, 40.0f, -80.0f, 88.0f}},
      {"TANH", tanh, {1e-30f, -1e-20f, 1e-6f, -1e-3f, 0.1f, -0.5f, 0.5f, 1.0f, -3.0f, 8.0f, 9.5f, 10.0f, -12.0f, 50.0f, 1e4f, -1e30f}},
      {"LOG10", log10, {1e-30f, 1e-6f, 0.001f, 0.5f, 1.0f, 2.0f, 10.0f, 1000.0f, 12345.678f, 1e30f}},
  };
  for (const Case &c : cases) {
    std::vector<Vec4> inputs;
    for (float x : c.xs) inputs.push_back({x, 0, 0, 0});
    std::vector<Vec4> out;
    std::string log;
    ASSERT_TRUE(gl_run(std::string("  ") + c.macro + "(o.x,u.x);", inputs, &out, &log)) << c.macro << ": " << log;
    for (size_t i = 0; i < c.xs.size(); i++) {
      // The reference is computed in double from the same float argument the card received.
      double want = c.fn(c.xs[i]);
      /* A few float roundings; exp's error grows with its argument. */
      double tol = (5e-7 + 2.5e-8 * fabs(c.xs[i])) * fabs(want);
      EXPECT_LE(fabs(out[i][0] - want), tol)
          << c.macro << "(" << c.xs[i] << "): card " << out[i][0] << ", C library " << want;
    }
  }
}

/* A whole-value call on a native vector or matrix, as the emitters print it,
   equals the per-element calls: the macros take float, vec3 and mat3
   operands alike, a scalar operand spreading over the other's shape. */
TEST(MacroGlslRun, WholeValueCallsMatchElementCalls) {
  if (!gl().ok) GTEST_SKIP() << gl().why;
  struct Case {
    const char *macro;
    Form form;
    // One character per operand. For unary forms only the first is read.
    const char *shapes; /* operand shapes: f float, v vec3, m mat3; one per operand */
  };
  const Case cases[] = {
      {"REALR", U_R, "v"}, {"REALR", U_R, "m"}, {"IMAGR", U_R, "v"}, {"IMAGR", U_R, "m"},
      {"NEGR", U_R, "v"}, {"NEGR", U_R, "m"}, {"ABSR", U_R, "v"}, {"SQRTR", U_R, "v"},
      {"LOG10", U_R, "v"}, {"LOG10", U_R, "m"}, {"LNR", U_R, "v"}, {"SIN", U_R, "v"},
      {"COS", U_R, "v"}, {"TAN", U_R, "v"}, {"ASIN", U_R, "v"}, {"ACOS", U_R, "v"},
      {"ATAN", U_R, "v"}, {"SINH", U_R, "v"}, {"SINH", U_R, "m"}, {"COSH", U_R, "v"},
      {"COSH", U_R, "m"}, {"TANH", U_R, "v"}, {"TANH", U_R, "m"},
      {"REALC", U_CR, "v"}, {"REALC", U_CR, "m"}, {"IMAGC", U_CR, "v"}, {"IMAGC", U_CR, "m"},
      {"ABSC", U_CR, "v"}, {"NEGC", U_CC, "v"}, {"NEGC", U_CC, "m"}, {"SQRTC", U_CC, "v"},
      {"LNC", U_CC, "v"},
      {"ADDR", B_RR, "vv"}, {"ADDR", B_RR, "fv"}, {"ADDR", B_RR, "vf"}, {"ADDR", B_RR, "mm"},
      {"ADDR", B_RR, "fm"}, {"ADDR", B_RR, "mf"},
      {"ADDCRC", B_RC, "vv"}, {"ADDCRC", B_RC, "fv"}, {"ADDCRC", B_RC, "vf"}, {"ADDCRC", B_RC, "mm"},
      {"ADDCRC", B_RC, "fm"}, {"ADDCRC", B_RC, "mf"},
      {"ADDCCR", B_CR, "vv"}, {"ADDCCR", B_CR, "fv"}, {"ADDCCR", B_CR, "vf"}, {"ADDCCR", B_CR, "mm"},
      {"ADDCCR", B_CR, "fm"}, {"ADDCCR", B_CR, "mf"},
      {"ADDC", B_CC, "vv"}, {"ADDC", B_CC, "fv"}, {"ADDC", B_CC, "vf"}, {"ADDC", B_CC, "mm"},
      {"ADDC", B_CC, "fm"}, {"ADDC", B_CC, "mf"},
      {"SUBR", B_RR, "vv"}, {"SUBR", B_RR, "fm"}, {"SUBR", B_RR, "mf"},
      {"SUBCRC", B_RC, "vv"}, {"SUBCRC", B_RC, "fv"}, {"SUBCRC", B_RC, "vf"}, {"SUBCRC", B_RC, "mf"},
      {"SUBCCR", B_CR, "vv"}, {"SUBCCR", B_CR, "fv"}, {"SUBCCR", B_CR, "vf"}, {"SUBCCR", B_CR, "fm"},
      {"SUBC", B_CC, "vv"}, {"SUBC", B_CC, "fv"}, {"SUBC", B_CC, "vf"}, {"SUBC", B_CC, "mm"},
      {"MULR", B_RR, "vv"}, {"MULR", B_RR, "fv"}, {"MULR", B_RR, "vf"}, {"MULR", B_RR, "fm"},
      {"MULR", B_RR, "mf"},
      {"MULCRC", B_RC, "vv"}, {"MULCRC", B_RC, "fv"}, {"MULCRC", B_RC, "vf"}, {"MULCRC", B_RC, "fm"},
      {"MULCRC", B_RC, "mf"},
      {"MULCCR", B_CR, "vv"}, {"MULCCR", B_CR, "fv"}, {"MULCCR", B_CR, "vf"}, {"MULCCR", B_CR, "fm"},
      {"MULCCR", B_CR, "mf"},
      {"MULC", B_CC, "vv"}, {"MULC", B_CC, "fv"}, {"MULC", B_CC, "vf"}, {"MULC", B_CC, "fm"},
      {"MULC", B_CC, "mf"},
      {"DIVR", B_RR, "vv"}, {"DIVR", B_RR, "fv"}, {"DIVR", B_RR, "vf"}, {"DIVR", B_RR, "mm"},
      {"DIVR", B_RR, "fm"}, {"DIVR", B_RR, "mf"},
      {"DIVCRC", B_RC, "vv"}, {"DIVCRC", B_RC, "fv"}, {"DIVCRC", B_RC, "vf"}, {"DIVCRC", B_RC, "mf"},
      {"DIVCCR", B_CR, "vv"}, {"DIVCCR", B_CR, "fv"}, {"DIVCCR", B_CR, "vf"}, {"DIVCCR", B_CR, "mf"},
      {"DIVC", B_CC, "vv"}, {"DIVC", B_CC, "fv"}, {"DIVC", B_CC, "vf"}, {"DIVC", B_CC, "mf"},
      {"POW", B_RR, "vv"}, {"POW", B_RR, "fv"}, {"POW", B_RR, "vf"},
      {"POWCCR", B_CR, "vv"}, {"POWCCR", B_CR, "fv"}, {"POWCCR", B_CR, "vf"},
      {"ATAN2", B_RR, "vv"}, {"ATAN2", B_RR, "fv"}, {"ATAN2", B_RR, "vf"},
  };
  const char *const type[] = {"float", "vec3", "mat3"};
  // Shape codes: 0 float, 1 vec3, 2 mat3. A higher code is the larger shape, so the larger operand
  // sets the result's shape.
  auto shape_of = [](char s) { return s == 'f' ? 0 : s == 'v' ? 1 : 2; };
  /* Operand k (0 or 1) of shape s, part p (0 re, 1 im): values in (0.1, 1.9),
     different for each operand, part and element. */
  auto value = [&](int k, int s, int p) {
    // Each operand and part takes a different swizzle of u plus a different offset. For the first
    // operand's real part, "xyzw" from 0 gives u.xyz + 0.1. For the second operand's imaginary
    // part, "zwxy" from 1 gives u.wxy + 0.85. to_string prints six decimals.
    std::string base = "(u." + std::string(k ? "zwxy" : "xyzw").substr(p, 3) + " + " +
                       std::to_string(0.5 * k + 0.25 * p + 0.1) + ")";
    // A float operand takes the middle component, .y, of its vec3.
    if (s == 0) return base + ".y";
    if (s == 1) return base;
    // The matrix's columns are the vec3 and two rotated and scaled copies of it, so no two columns
    // are equal.
    return "mat3(" + base + ", " + base + ".yzx * 0.5, " + base + ".zxy * 1.5)";
  };
  auto element = [](int s, const std::string &name) {
    // Element i of a mat3 is column i / 3 and row i mod 3; for example i = 5 reads [1][2]. A float
    // is used as it stands for every i, so a scalar operand spreads over the result's elements.
    return s == 0 ? name : s == 1 ? name + "[i]" : name + "[i / 3][i - i / 3 * 3]";
  };
  // Indexed by Form, so the order must follow the enum. For example, B_RC has a real first operand
  // and a complex second.
  const bool a_complex[] = {false, true, true, false, false, true, true, false, true, true};
  const bool b_complex[] = {false, false, false, false, true, false, true, true, false, true};
  for (const Case &c : cases) {
    int sa = shape_of(c.shapes[0]), sb = two_operands(c.form) ? shape_of(c.shapes[1]) : 0;
    // The result takes the larger operand's shape: a float against a vec3 gives a vec3.
    int sr = std::max(sa, sb);
    bool rc = complex_result(c.form), ac = a_complex[c.form], bc = b_complex[c.form];
    std::string body;
    std::vector<std::string> whole, each;
    body += "  " + std::string(type[sa]) + " ar = " + value(0, sa, 0) + ", ai = " + value(0, sa, 1) + ";\n";
    if (two_operands(c.form))
      body += "  " + std::string(type[sb]) + " br = " + value(1, sb, 0) + ", bi = " + value(1, sb, 1) + ";\n";
    body += "  " + std::string(type[sr]) + " rr, ri;\n";
    auto args = [&](bool per_element) {
      std::string s;
      auto add = [&](const std::string &x) { s += (s.empty() ? "" : ",") + x; };
      auto el = [&](int shape, const char *name) { return per_element ? element(shape, name) : std::string(name); };
      // The whole-value call writes rr and ri. The element call writes the loop's scalars er and
      // ei instead.
      add(per_element ? "er" : "rr");
      if (rc) add(per_element ? "ei" : "ri");
      add(el(sa, "ar"));
      if (ac) add(el(sa, "ai"));
      if (two_operands(c.form)) {
        add(el(sb, "br"));
        if (bc) add(el(sb, "bi"));
      }
      return s;
    };
    // First the macro is applied once to the whole values, then once per element in the loop
    // below, and the two are compared.
    body += "  " + std::string(c.macro) + "(" + args(false) + ");\n";
    int count = sr == 0 ? 1 : sr == 1 ? 3 : 9;
    body += "  for (int i = 0; i < " + std::to_string(count) + "; i++) {\n";
    body += "    float er = 0.0, ei = 0.0;\n";
    body += "    " + std::string(c.macro) + "(" + args(true) + ");\n";
    // The test is written as !(difference <= tolerance), so a NaN on either side also counts as a
    // mismatch. Each mismatch adds 1 to o.x, or to o.y for the imaginary part.
    body += "    if (!(abs(" + element(sr, "rr") + " - er) <= 1e-6 * abs(er))) o.x += 1.0;\n";
    if (rc) body += "    if (!(abs(" + element(sr, "ri") + " - ei) <= 1e-6 * abs(ei))) o.y += 1.0;\n";
    body += "  }\n";
    // Three inputs in [0.05, 0.9], so after the offsets every operand part stays positive and away
    // from zero, which keeps the divisions, roots, logarithms and powers defined.
    std::vector<Vec4> inputs = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.8f, 0.05f, 0.6f, 0.35f}, {0.5f, 0.5f, 0.9f, 0.15f}};
    std::vector<Vec4> out;
    std::string log;
    std::string what = std::string(c.macro) + " on " + c.shapes;
    // A shader that fails to build is reported together with its body, and the next case still
    // runs.
    if (!gl_run(body, inputs, &out, &log)) {
      ADD_FAILURE() << what << ": " << log << "\n" << body;
      continue;
    }
    // Each pixel must count no mismatches in either part.
    for (size_t i = 0; i < out.size(); i++)
      EXPECT_TRUE(out[i][0] == 0 && out[i][1] == 0)
          << what << ", input " << i << ": " << out[i][0] << " real and " << out[i][1]
          << " imaginary parts differ\n" << body;
  }
}

/* trans of a native square matrix: element (r, c), stored at m[r][c], of
   the result is element (c, r) of the operand; a scalar is copied. */
TEST(MacroGlslRun, TransposeMovesElementsAcrossTheDiagonal) {
  if (!gl().ok) GTEST_SKIP() << gl().why;
  std::string body;
  // The checks for mat2, mat3 and mat4 go into one shader, each in its own block so the names can
  // repeat.
  for (int n = 2; n <= 4; n++) {
    std::string t = "mat" + std::to_string(n), N = std::to_string(n);
    // The entries are built from u.x and u.y with distinct weights for each position, so a
    // transpose that misplaces any element changes a compared value.
    body += "  { " + t + " a, ai, r, ri;\n"
            "    for (int i = 0; i < " + N + "; i++) for (int j = 0; j < " + N + "; j++) {\n"
            "      a[i][j] = u.x * float(10 * i + j); ai[i][j] = u.y * float(i - 7 * j); }\n"
            "    TRANSPOSER(r, a);\n"
            "    for (int i = 0; i < " + N + "; i++) for (int j = 0; j < " + N + "; j++)\n"
            "      if (r[i][j] != a[j][i]) o.x += 1.0;\n"
            "    TRANSPOSEC(r, ri, a, ai);\n"
            "    for (int i = 0; i < " + N + "; i++) for (int j = 0; j < " + N + "; j++)\n"
            "      if (r[i][j] != a[j][i] || ri[i][j] != ai[j][i]) o.y += 1.0;\n"
            "  }\n";
  }
  // On a scalar, both transposes must copy their operands unchanged; any difference is counted in
  // o.z.
  body += "  { float s, si; TRANSPOSER(s, u.z); if (s != u.z) o.z += 1.0;\n"
          "    TRANSPOSEC(s, si, u.z, u.w); if (s != u.z || si != u.w) o.z += 1.0; }\n";
  // The second input has u.z = 0, so a scalar copy of zero is checked too.
  std::vector<Vec4> inputs = {{1, 1, 3, -4}, {0.5f, -2, 0, 7}};
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gl_run(body, inputs, &out, &log)) << log;
  // Every pixel must show zero mismatches in all three counters.
  for (const Vec4 &o : out) EXPECT_TRUE(o[0] == 0 && o[1] == 0 && o[2] == 0) << o[0] << " " << o[1] << " " << o[2];
}

TEST(MacroGlslRun, DotOfRowVectorsSumsTheProducts) {
  if (!gl().ok) GTEST_SKIP() << gl().why;
  // b is u.wzy * 2, so the first input gives a = (1, 2, 3) and b = (8, 6, 4), and the dot product
  // is 8 + 12 + 12 = 32.
  std::string body =
      "  vec3 a = u.xyz, b = u.wzy * 2.0; float r, s = 0.0;\n"
      "  DOTR(r, a, b);\n"
      "  for (int i = 0; i < 3; i++) MADDR(s, a[i], b[i]);\n"
      "  o.x = r; o.y = s;\n";
  std::vector<Vec4> inputs = {{1, 2, 3, 4}, {0.5f, -1, 0.25f, 8}};
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gl_run(body, inputs, &out, &log)) << log;
  // The first pixel's dot product must be 32.
  EXPECT_NEAR(32, out[0][0], 1e-5);
  // DOTR's single call must equal the loop of three MADDR steps from zero, to float precision.
  EXPECT_FLOAT_EQ(out[0][1], out[0][0]);
  EXPECT_FLOAT_EQ(out[1][1], out[1][0]);
}
