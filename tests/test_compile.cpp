/* Compiled programs: constant folding, running on float and double data,
   run-time checks, program lifetime, tables sampled in programs, and
   reading and setting variables. */
#include "engine/calc.h"
#include "test_luts.h"
#include "engine/engine_internal.h"
#include "engine/translate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const CalcType R = CALC_REAL_SCALAR;
const CalcType C = CALC_COMPLEX_SCALAR;
CalcType Real(unsigned rows, unsigned cols) { return calc_type_make(rows, cols, false); }
CalcType Complex(unsigned rows, unsigned cols) { return calc_type_make(rows, cols, true); }
size_t Numbers(CalcType t) { return calc_type_count(t) * (calc_type_complex(t) ? 2 : 1); }

const double kPi = 3.14159265358979323846;

/* An engine with the standard definitions and captured out and err
   streams. The streams are members, never copied: a growable buffer's
   user data is the stream record itself. */
class Engine : public ::testing::Test {
 protected:
  // The streams are set up before the engine so the standard definitions can report into err_, and
  // out_ is emptied afterwards so each test starts with no console output. A fatal failure here
  // skips the test body.
  void SetUp() override {
    calc_stream_buffer_init(&out_);
    calc_stream_buffer_init(&err_);
    // The engine is built over the shared table store from test_luts(). LutProgram clears that
    // store and registers its sampler before calling this SetUp.
    engine_ = calc_create(test_luts());
    ASSERT_TRUE(calc_run_text(&out_, engine_, calc_standard_definitions, &err_)) << err_.text;
    ASSERT_STREQ(err_.text, "");
    calc_stream_reset(&out_);
  }
  void TearDown() override {
    // Only programs that Compile recorded are freed here, and they are freed before the engine is
    // destroyed.
    for (CalcProgram *p : programs_) calc_program_free(p);
    calc_destroy(engine_);
    calc_stream_buffer_free(&out_);
    calc_stream_buffer_free(&err_);
  }

  /* Runs definitions; they must all be accepted. */
  void Define(const std::string &text) {
    // Only err_ is reset, so the empty-text check sees just this text's messages. Whatever the
    // definitions print keeps collecting in out_.
    calc_stream_reset(&err_);
    ASSERT_TRUE(calc_run_text(&out_, engine_, text.c_str(), &err_)) << text;
    ASSERT_STREQ(err_.text, "") << text;
  }

  CalcSymbol *Symbol(const char *name) {
    // A missing name is recorded as a failure, but nullptr is still returned. Callers that
    // dereference the result directly, such as Evaluate and the Variables tests, rely on the name
    // existing.
    CalcSymbol *s = calc_symbol_lookup(engine_, name);
    EXPECT_NE(s, nullptr) << "no symbol " << name;
    return s;
  }

  /* Compiles; the program is freed by TearDown. */
  int Compile(const char *name, const std::vector<CalcType> &types, CalcProgram **program) {
    // Resetting err_ lets a test compare err_.text with exactly the message this compilation
    // wrote.
    calc_stream_reset(&err_);
    *program = reinterpret_cast<CalcProgram *>(0x1); /* must be overwritten */
    // -1 is this helper's own result for a missing symbol. It never reaches calc_compile.
    CalcSymbol *s = Symbol(name);
    if (!s) return -1;
    // An empty argument list is passed as a null pointer with a count of 0, rather than whatever
    // data() gives for an empty vector.
    int r = calc_compile(calc_engine_compiler(engine_), s, (int)types.size(), types.empty() ? nullptr : types.data(),
                         program, &err_);
    // Only a successful compile that produced a program is recorded for TearDown. The failure
    // tests expect *program to be nullptr, so calc_compile must replace the sentinel even when it
    // fails.
    if (r == 0 && *program) programs_.push_back(*program);
    return r;
  }

  // On failure the test is marked failed and nullptr comes back, which is why every caller follows
  // with ASSERT_NE before using the program.
  CalcProgram *MustCompile(const char *name, const std::vector<CalcType> &types) {
    CalcProgram *p = nullptr;
    int r = Compile(name, types, &p);
    EXPECT_EQ(r, 0) << name << ": " << err_.text;
    return r == 0 ? p : nullptr;
  }

  /* A variable's real value as calc_variable_get_real reads it; 0 when it
     has none (its message discarded, as the readers in other layers do). */
  double RealValue(const CalcSymbol *symbol) {
    double v = 0;
    // The null error stream means nothing is written to err_. A function, a failing definition or
    // a non-real value all read as 0 here, which the Variables rows depend on.
    return calc_variable_get_real(engine_, symbol, &v, nullptr) == 0 ? v : 0;
  }

  /* The evaluator's value of an expression, through a helper variable. */
  std::vector<CalcElem> Evaluate(const std::string &expression, CalcType *type) {
    // Each call redefines the same helper variable, so only the latest expression is held. The
    // helper's tree is then given straight to the evaluator rather than printed.
    Define("evaluated_value=" + expression + "\n");
    const CalcElem *value = nullptr;
    calc_stream_reset(&err_);
    int r = calc_eval(engine_->evaluator, Symbol("evaluated_value")->tree, &value, type, &err_);
    EXPECT_EQ(r, 0) << expression << ": " << err_.text;
    if (r) return {};
    // The count is elements, not numbers: each CalcElem carries both re and im. A 2x2 complex
    // value gives 4 entries here, but 8 numbers by Numbers().
    return std::vector<CalcElem>(value, value + calc_type_count(*type));
  }

  CalcEngine *engine_ = nullptr;
  CalcStream out_;
  CalcStream err_;
  std::vector<CalcProgram *> programs_;
};

/* ======== Constant folding: what becomes an instruction ======== */

struct FoldRow {
  const char *definitions;
  const char *name;
  std::vector<CalcType> args;
  // This is the expected instr_count once everything not depending on an argument has been folded
  // into the pool.
  int instructions;
};

class Folding : public Engine {};

// All rows run in one engine, so a row defining f replaces the f of an earlier row before it is
// compiled.
TEST_F(Folding, InstructionCounts) {
  const FoldRow rows[] = {
      {"f(x)=x*pi+1\n", "f", {R}, 2},            /* mul and add both depend on x */
      {"a=2*3\n", "a", {}, 0},                   /* everything folded */
      {"f(x)=x\n", "f", {R}, 0},                 /* the argument is the result */
      {"f(x)=(1+2)*(3+4)+x\n", "f", {R}, 1},
      {"f(x)=sin(pi/2)*x\n", "f", {R}, 1},
      {"g(x,y)=x*y+2\n", "g", {R, R}, 2},
      {"f(x)=2*3+4*5\n", "f", {R}, 0},           /* an unused argument */
      {"f(x)={1,2;3,x}\n", "f", {R}, 1},         /* constants copied at once, then x */
      {"f(x)={x,1;2,x}\n", "f", {R}, 4},         /* after x the target is no longer constant */
      {"f(v)=v[3,1]\n", "f", {Real(1, 3)}, 2},   /* two element copies */
      {"m=({1,2;3,4}*{1,2;3,4})[2;2]\n", "m", {}, 0},
      {"f(x)=deriv(sin,x)\n", "f", {R}, 6},      /* x+e, sin, x-e, sin, sub, div; 2*epsilon folded */
      {"f(z)=z*z+1i\n", "f", {C}, 2},
  };
  // sizeof rows / sizeof rows[0] is the row count, thirteen here. The same idiom sizes the later
  // tables.
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    const FoldRow &row = rows[i];
    Define(row.definitions);
    CalcProgram *p = MustCompile(row.name, row.args);
    ASSERT_NE(p, nullptr) << "row " << i << ": " << row.definitions;
    EXPECT_EQ(p->instr_count, row.instructions) << "row " << i << ": " << row.definitions;
  }
}

// Folding puts pi's value among the program's pool numbers. The pool also holds the argument and
// result slots, which arg_positions and result_position index.
TEST_F(Folding, PiIsComputedWhileCompilingAndLiesInThePoolImage) {
  Define("f(x)=x*pi+1\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->instr_count, 2);
  EXPECT_EQ(p->arg_count, 1);
  EXPECT_EQ(p->arg_types[0], R);
  EXPECT_EQ(p->result_type, R);
  EXPECT_STREQ(p->name, "f");
  bool found = false;
  for (size_t k = 0; k < p->pool_count; k++)
    if (p->pool[k].re == kPi && p->pool[k].im == 0) found = true;
  EXPECT_TRUE(found) << "pi's value is not in the pool image";
  EXPECT_LT(p->result_position, p->pool_count);
  EXPECT_LT(p->arg_positions[0], p->pool_count);
  // x*pi+1 computes a new value, so the result slot must differ from the argument slot, unlike the
  // identity function below.
  EXPECT_NE(p->result_position, p->arg_positions[0]);
}

// With no instructions, the result slot must already hold 6 in the pool image before any run.
TEST_F(Folding, ConstantVariableHasItsValueAtTheResultPosition) {
  Define("a=2*3\n");
  CalcProgram *p = MustCompile("a", {});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->instr_count, 0);
  EXPECT_EQ(p->arg_count, 0);
  ASSERT_LT(p->result_position, p->pool_count);
  EXPECT_EQ(p->pool[p->result_position].re, 6.0);
  EXPECT_EQ(p->pool[p->result_position].im, 0.0);
  EXPECT_EQ(p->result_type, R);
}

TEST_F(Folding, IdentityFunctionResultIsTheArgument) {
  Define("f(x)=x\n");
  CalcProgram *p = MustCompile("f", {Real(2, 2)});
  ASSERT_NE(p, nullptr);
  // No copy instruction is produced for f(x)=x. The result shares the argument's slot, here a
  // whole 2x2 matrix.
  EXPECT_EQ(p->result_position, p->arg_positions[0]);
  EXPECT_EQ(p->result_type, Real(2, 2));
}

// Each row shows how a type is derived. For example, trans of a 2x3 gives 3x2, x*1i turns a real
// argument complex, abs of a complex gives a real, and {x,x} builds a 1x2.
TEST_F(Folding, ResultTypeFollowsTheArgumentTypes) {
  struct Row {
    const char *definition;
    std::vector<CalcType> args;
    CalcType result;
  } rows[] = {
      {"f(x)=x*2\n", {R}, R},
      {"f(x)=x*2\n", {C}, C},
      {"f(x)=x*2\n", {Real(1, 3)}, Real(1, 3)},
      {"f(x)=x*2\n", {Complex(3, 1)}, Complex(3, 1)},
      {"f(x)=trans(x)\n", {Real(2, 3)}, Real(3, 2)},
      {"f(x)=x*1i\n", {R}, C},
      {"f(x)=abs(x)\n", {C}, R},
      {"f(x)={x,x}\n", {R}, Real(1, 2)},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    Define(rows[i].definition);
    CalcProgram *p = MustCompile("f", rows[i].args);
    ASSERT_NE(p, nullptr) << "row " << i;
    EXPECT_EQ(p->result_type, rows[i].result) << "row " << i << ": " << rows[i].definition;
    // The high bit picked out by this mask must be clear in every result type listed here.
    EXPECT_EQ(p->result_type & 0x80000000u, 0u) << "row " << i;
  }
}

/* ======== Running on caller data ======== */

struct RunRow {
  // This label is used only in failure messages and in the per-precision tag.
  const char *what;
  const char *definitions;
  const char *name;
  std::vector<CalcType> arg_types;
  std::vector<std::vector<double>> args; /* numbers as laid out in the block */
  CalcType result_type;
  std::vector<double> expected;          /* numbers as laid out in the block */
  // A value of 0 selects the default 1e-15 in RunInPrecision. The deriv row needs more slack, and
  // float runs always use 1e-6.
  double tolerance;                      /* relative, for double precision */
};

// The expected numbers are worked out by hand. For example, (1+2i)^2 = 1+4i-4 = -3+4i, {1,2;3,4}^2
// = {7,10;15,22}, and the first entry of the 2x3 by 3x2 product is 1*7+2*9+3*11 = 58. Matrices are
// laid out row by row.
std::vector<RunRow> RunRows() {
  const double e = 0.001;
  // The expected derivative is the same central difference with step 0.001, not cos(x), so the
  // compiled deriv is checked against that formula within 1e-12.
  auto deriv_sin = [e](double x) { return (std::sin(x + e) - std::sin(x - e)) / (2 * e); };
  return {
      {"x*pi+1", "f(x)=x*pi+1\n", "f", {R}, {{2}}, R, {2 * kPi + 1}, 0},
      {"constant variable", "a=2*3\n", "a", {}, {}, R, {6}, 0},
      {"complex square", "f(z)=z*z\n", "f", {C}, {{1, 2}}, C, {-3, 4}, 0},
      {"real argument, complex result", "f(x)=x*1i+1\n", "f", {R}, {{3}}, C, {1, 3}, 0},
      {"real elements are one number each", "f(v)=v*1i+v\n", "f", {Real(1, 2)}, {{3, 4}},
       Complex(1, 2), {3, 3, 4, 4}, 0},
      {"complex argument, real result", "f(z)=abs(z)\n", "f", {C}, {{3, -4}}, R, {5}, 0},
      {"real and imag", "f(z)={real(z), imag(z)}\n", "f", {C}, {{2.5, -7}}, Real(1, 2), {2.5, -7}, 0},
      {"row vector times 2", "f(v)=v*2\n", "f", {Real(1, 3)}, {{1, 2, 3}}, Real(1, 3), {2, 4, 6}, 0},
      {"matrix product", "f(m)=m*m\n", "f", {Real(2, 2)}, {{1, 2, 3, 4}}, Real(2, 2), {7, 10, 15, 22}, 0},
      {"2x3 times 3x2", "f(a,b)=a*b\n", "f", {Real(2, 3), Real(3, 2)},
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, Real(2, 2), {58, 64, 139, 154}, 0},
      {"column transposed", "f(v)=trans(v)\n", "f", {Real(3, 1)}, {{1, 2, 3}}, Real(1, 3), {1, 2, 3}, 0},
      {"complex row times i", "f(v)=v*1i\n", "f", {Complex(1, 2)}, {{1, 1, 2, 0}}, Complex(1, 2),
       {-1, 1, 0, 2}, 0},
      {"complex matrix plus 1", "f(m)=m+1\n", "f", {Complex(2, 2)}, {{1, 1, 2, 2, 3, 3, 4, 4}},
       Complex(2, 2), {2, 1, 3, 2, 4, 3, 5, 4}, 0},
      {"argument order", "f(x,y)=x-y\n", "f", {R, R}, {{5}, {3}}, R, {2}, 0},
      {"real times complex", "f(x,z)=x*z\n", "f", {R, C}, {{2}, {1, -1}}, C, {2, -2}, 0},
      {"matrix literal of constants and arguments", "f(x)={x,1;2,x}\n", "f", {R}, {{7}}, Real(2, 2),
       {7, 1, 2, 7}, 0},
      {"constants first, argument last", "f(x)={1,2;3,x}\n", "f", {R}, {{-5}}, Real(2, 2), {1, 2, 3, -5}, 0},
      {"literal with a column element", "f(v)={v;1}\n", "f", {Real(2, 1)}, {{8, 9}}, Real(3, 1), {8, 9, 1}, 0},
      {"literal with a row element", "f(v)={v;5,6}\n", "f", {Real(1, 2)}, {{3, 4}}, Real(2, 2), {3, 4, 5, 6}, 0},
      {"literal mixing real argument and complex constant", "f(x)={x,1i}\n", "f", {R}, {{5}},
       Complex(1, 2), {5, 0, 0, 1}, 0},
      {"literal of two arguments", "f(x,y)={x,y;y,x}\n", "f", {R, R}, {{1}, {2}}, Real(2, 2),
       {1, 2, 2, 1}, 0},
      {"index selection", "f(v)=v[3,1]\n", "f", {Real(1, 3)}, {{10, 20, 30}}, Real(1, 2), {30, 10}, 0},
      {"row selection", "f(m)=m[;2]\n", "f", {Real(2, 2)}, {{1, 2, 3, 4}}, Real(1, 2), {3, 4}, 0},
      {"dot product", "f(v,w)=dot(v,w)\n", "f", {Real(1, 3), Real(1, 3)}, {{1, 2, 3}, {4, 5, 6}}, R, {32}, 0},
      {"standard lerp", "f(x,y)=lerp(x,y,0.25)\n", "f", {R, R}, {{0}, {10}}, R, {2.5}, 0},
      {"standard deriv", "f(x)=deriv(sin,x)\n", "f", {R}, {{0.7}}, R, {deriv_sin(0.7)}, 1e-12},
      {"variable in a function", "k=10\nf(x)=x+k\n", "f", {R}, {{1}}, R, {11}, 0},
      {"function in a function", "h(x)=x*x\nf(x)=h(x)+h(2)\n", "f", {R}, {{3}}, R, {13}, 0},
      {"complex division", "f(z,w)=z/w\n", "f", {C, C}, {{2, 0}, {1, 1}}, C, {1, -1}, 0},
      {"sqrt of a negative real is NaN", "f(x)=sqrt(x)\n", "f", {R}, {{-1}}, R, {NAN}, 0},
      {"division by zero is infinite", "f(x)=1/x\n", "f", {R}, {{0}}, R, {INFINITY}, 0},
  };
}

// An expected NaN accepts any NaN, and an expected infinity needs the same signed infinity.
// Otherwise the bound is abs + rel*|want|; for want = 2*pi+1 ≈ 7.28 in double that is about
// 8.3e-15.
bool Near(double got, double want, double rel, double abs) {
  if (std::isnan(want)) return std::isnan(got);
  if (std::isinf(want)) return got == want;
  return std::fabs(got - want) <= abs + rel * std::fabs(want);
}

/* Lays the arguments one after another, then the result, then canaries,
   in the given precision, runs and checks. */
void RunInPrecision(const RunRow &row, CalcProgram *p, int precision) {
  const bool single = precision == CALC_PRECISION_FLOAT;
  const size_t width = single ? sizeof(float) : sizeof(double);
  const std::string tag = std::string(row.what) + (single ? " [float]" : " [double]");
  std::vector<size_t> offsets;
  // Starting one number in leaves a leading slot before the first argument. The memcmp below
  // checks that the run never writes it.
  size_t at = width; /* a first number the program must not touch */
  for (size_t i = 0; i < row.arg_types.size(); i++) {
    offsets.push_back(at);
    // Arguments are placed back to back. For the 2x3 and 3x2 row in double, the offsets are 8 and
    // 56 and the result lands at 104.
    at += Numbers(row.arg_types[i]) * width;
  }
  const size_t result_offset = at;
  const size_t result_numbers = Numbers(row.result_type);
  // Four extra numbers after the result act as canaries for writes past its end.
  const size_t total = at + (result_numbers + 4) * width;
  std::vector<unsigned char> block(total);
  // memcpy stores a float or double at a byte offset without reading the byte vector through a
  // typed pointer.
  auto put = [&](size_t offset, double v) {
    if (single) {
      float f = (float)v;
      memcpy(&block[offset], &f, sizeof f);
    } else {
      memcpy(&block[offset], &v, sizeof v);
    }
  };
  auto get = [&](size_t offset) {
    if (single) {
      float f;
      memcpy(&f, &block[offset], sizeof f);
      return (double)f;
    }
    double d;
    memcpy(&d, &block[offset], sizeof d);
    return d;
  };
  const double canary = -12345.25;
  // Every slot, the result included, starts as the canary. A result number the run never wrote
  // stays -12345.25 and fails Near.
  for (size_t k = 0; k < total / width; k++) put(k * width, canary);
  for (size_t i = 0; i < row.args.size(); i++)
    for (size_t k = 0; k < row.args[i].size(); k++) put(offsets[i] + k * width, row.args[i][k]);
  // The block is copied here so the bytes in front of the result can be compared after the run.
  const std::vector<unsigned char> before = block;

  // The arguments are described by count, types, offsets and precision. The results block lists
  // the whole result as one value of result_type.
  CalcDataBlock args{(int)row.arg_types.size(), row.arg_types.data(), offsets.data(), precision};
  CalcDataBlock results{1, &row.result_type, &result_offset, precision};
  ASSERT_EQ(calc_program_run(block.data(), p, &args, &results), 0) << tag;
  // The number count is checked after the run, so a table row with the wrong number of expected
  // values shows up as a table error rather than as a comparison at a wrong index.
  ASSERT_EQ(row.expected.size(), result_numbers) << tag << ": table row has the wrong number count";
  for (size_t k = 0; k < result_numbers; k++) {
    // In float mode the expected number is rounded through float first, so the 1e-6 bounds measure
    // only the program's float arithmetic.
    double want = single ? (double)(float)row.expected[k] : row.expected[k];
    double rel = single ? 1e-6 : (row.tolerance ? row.tolerance : 1e-15);
    double abs = single ? 1e-6 : 1e-15;
    EXPECT_TRUE(Near(get(result_offset + k * width), want, rel, abs))
        << tag << ": number " << k << " is " << get(result_offset + k * width) << ", expected " << want;
  }
  // Everything before result_offset, meaning the leading number and all arguments, must be byte
  // for byte what it was before the run.
  EXPECT_EQ(memcmp(block.data(), before.data(), result_offset), 0)
      << tag << ": the arguments or the leading number were written";
  // Each slot after the result's last number must still hold the canary.
  for (size_t k = result_offset + result_numbers * width; k < total; k += width)
    EXPECT_EQ(get(k), canary) << tag << ": written past the result at byte " << k;
}

class Run : public Engine {};

TEST_F(Run, DoubleAndFloatBlocks) {
  for (const RunRow &row : RunRows()) {
    Define(row.definitions);
    CalcProgram *p = MustCompile(row.name, row.arg_types);
    ASSERT_NE(p, nullptr) << row.what;
    // One compiled program serves both precisions. The precision is given only by the data blocks
    // at run time.
    RunInPrecision(row, p, CALC_PRECISION_DOUBLE);
    RunInPrecision(row, p, CALC_PRECISION_FLOAT);
  }
}

/* Any precision flag other than 1 means doubles. */
TEST_F(Run, AnyFlagOtherThanOneMeansDouble) {
  Define("f(x)=x*2+0.1\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  // All four flags must give the double result below.
  for (int flag : {0, 2, 7, -1}) {
    struct {
      double x;
      double r;
    } data{1.5, 0};
    // decltype names the unnamed struct so offsetof can give each field's byte offset.
    size_t ox = offsetof(decltype(data), x), orr = offsetof(decltype(data), r);
    CalcDataBlock args{1, &R, &ox, flag};
    CalcDataBlock results{1, &R, &orr, flag};
    ASSERT_EQ(calc_program_run(&data, p, &args, &results), 0) << "flag " << flag;
    // 1.5*2+0.1 rounds in double to exactly the double 3.1, while a float result widened to double
    // would be 3.0999999046..., so exact equality shows double arithmetic and storage.
    EXPECT_EQ(data.r, 3.1) << "flag " << flag;
  }
}

/* Values at arbitrary offsets of a caller's record, in any order. */
TEST_F(Run, OffsetsIntoAStruct) {
  Define("q(x,y)={x, y, x-y}\n");
  CalcProgram *p = MustCompile("q", {R, R});
  ASSERT_NE(p, nullptr);
  struct Record {
    char tag;
    float y;
    double unrelated;
    float x;
    float result[3];
    float after;
  } rec{};
  rec.tag = 'T';
  rec.y = 0.5f;
  rec.unrelated = 99;
  rec.x = 4.0f;
  rec.after = 77;
  const CalcType types[] = {R, R};
  // x is listed first although y comes first in the record. Parameters follow the order of the
  // offsets array, not memory order.
  const size_t offsets[] = {offsetof(Record, x), offsetof(Record, y)};
  const CalcType rtype = Real(1, 3);
  const size_t roffset = offsetof(Record, result);
  CalcDataBlock args{2, types, offsets, CALC_PRECISION_FLOAT};
  CalcDataBlock results{1, &rtype, &roffset, CALC_PRECISION_FLOAT};
  ASSERT_EQ(calc_program_run(&rec, p, &args, &results), 0);
  EXPECT_EQ(rec.result[0], 4.0f);
  EXPECT_EQ(rec.result[1], 0.5f);
  // 4 - 0.5 = 3.5 is exact in float, so plain equality holds.
  EXPECT_EQ(rec.result[2], 3.5f);
  EXPECT_EQ(rec.tag, 'T');
  EXPECT_EQ(rec.unrelated, 99);
  EXPECT_EQ(rec.after, 77);
}

TEST_F(Run, ComplexValuesInADoubleStruct) {
  Define("f(z,w)=z*w\n");
  CalcProgram *p = MustCompile("f", {C, C});
  ASSERT_NE(p, nullptr);
  struct Record {
    double w[2];
    int gap;
    double result[2];
    double z[2];
  } rec{{3, -1}, 5, {0, 0}, {1, 2}};
  const CalcType types[] = {C, C};
  // z lies last in memory but comes first in the offsets, matching the parameter order f(z,w).
  const size_t offsets[] = {offsetof(Record, z), offsetof(Record, w)};
  const size_t roffset = offsetof(Record, result);
  CalcDataBlock args{2, types, offsets, CALC_PRECISION_DOUBLE};
  CalcDataBlock results{1, &C, &roffset, CALC_PRECISION_DOUBLE};
  ASSERT_EQ(calc_program_run(&rec, p, &args, &results), 0);
  /* (1+2i)(3-i) = 3 - i + 6i + 2 = 5+5i */
  EXPECT_EQ(rec.result[0], 5);
  EXPECT_EQ(rec.result[1], 5);
  // The int between the fields must be left alone.
  EXPECT_EQ(rec.gap, 5);
}

/* Each block has its own precision. */
TEST_F(Run, ArgumentsInFloatResultsInDouble) {
  Define("f(x)=x/4\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  struct Record {
    float x;
    float pad;
    double r;
  } rec{0.5f, 0, 0};
  size_t ox = offsetof(Record, x), orr = offsetof(Record, r);
  CalcDataBlock args{1, &R, &ox, CALC_PRECISION_FLOAT};
  CalcDataBlock results{1, &R, &orr, CALC_PRECISION_DOUBLE};
  ASSERT_EQ(calc_program_run(&rec, p, &args, &results), 0);
  EXPECT_EQ(rec.r, 0.125);
  EXPECT_EQ(rec.pad, 0);

  // The second record reverses the precisions: a double argument with a float result followed by a
  // sentinel float.
  struct Out {
    double x;
    float r;
    float after;
  } o{2.0, 0, 55};
  size_t ox2 = offsetof(Out, x), or2 = offsetof(Out, r);
  CalcDataBlock args2{1, &R, &ox2, CALC_PRECISION_DOUBLE};
  CalcDataBlock results2{1, &R, &or2, CALC_PRECISION_FLOAT};
  ASSERT_EQ(calc_program_run(&o, p, &args2, &results2), 0);
  // 2/4 = 0.5 is exact in float.
  EXPECT_EQ(o.r, 0.5f);
  EXPECT_EQ(o.after, 55) << "a float result is one 4-byte number";
}

/* A results block may list one value per result element; the first lands
   at the first offset. */
TEST_F(Run, ResultBlockWithOneValuePerElementIsAccepted) {
  Define("f(x)={x, 2*x, 3*x}\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  double data[8] = {1.5, 0, 0, 0, 0, 0, 0, 0};
  size_t ox = 0;
  const CalcType rtypes[] = {R, R, R};
  // These byte offsets put the three values at data[2], data[4] and data[6]. Only the first is
  // checked, at the first offset.
  const size_t roffsets[] = {sizeof(double) * 2, sizeof(double) * 4, sizeof(double) * 6};
  CalcDataBlock args{1, &R, &ox, CALC_PRECISION_DOUBLE};
  CalcDataBlock results{3, rtypes, roffsets, CALC_PRECISION_DOUBLE};
  ASSERT_EQ(calc_program_run(data, p, &args, &results), 0);
  EXPECT_EQ(data[2], 1.5);
}

/* ======== Run-time checks ======== */

class RunErrors : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    // The three functions are defined for every RunErrors test: f takes one argument, g takes two,
    // and v returns a 1x3.
    Define("f(x)=x*pi+1\ng(x,y)=x+y\nv(x)={x,x,x}\n");
  }
  /* Runs with a double block and checks the result slot was not touched. */
  int RunDouble(CalcProgram *p, const std::vector<CalcType> &arg_types, const std::vector<CalcType> &result_types) {
    // Argument i sits at double index 8*i and result i at 32+8*i, in 64 doubles pre-filled with
    // 0.25. Indices from 32 on are what a refused run must leave untouched.
    std::vector<double> data(64, 0.25);
    std::vector<size_t> offsets, roffsets;
    for (size_t i = 0; i < arg_types.size(); i++) offsets.push_back(i * 8 * sizeof(double));
    for (size_t i = 0; i < result_types.size(); i++) roffsets.push_back((32 + i * 8) * sizeof(double));
    // With no result types, one offset is still supplied so the array pointer is valid while the
    // count stays 0.
    if (roffsets.empty()) roffsets.push_back(32 * sizeof(double));
    CalcDataBlock args{(int)arg_types.size(), arg_types.data(), offsets.data(), CALC_PRECISION_DOUBLE};
    CalcDataBlock results{(int)result_types.size(), result_types.data(), roffsets.data(), CALC_PRECISION_DOUBLE};
    int r = calc_program_run(data.data(), p, &args, &results);
    if (r != 0) {
      for (size_t k = 32; k < data.size(); k++) EXPECT_EQ(data[k], 0.25) << "a failed run wrote at " << k;
    }
    return r;
  }
};

// 38 is returned while compiling when the argument count disagrees with the definition's
// parameters. pi, a variable, expects 0.
TEST_F(RunErrors, WrongNumberOfArgumentsAtCompileIs38WithAMessage) {
  struct Row {
    const char *name;
    std::vector<CalcType> args;
    const char *message;
  } rows[] = {
      {"f", {R, R}, "Compiling f: incorrect number of args. Expected 1, got 2\n"},
      {"f", {}, "Compiling f: incorrect number of args. Expected 1, got 0\n"},
      {"g", {R}, "Compiling g: incorrect number of args. Expected 2, got 1\n"},
      {"pi", {R}, "Compiling pi: incorrect number of args. Expected 0, got 1\n"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    CalcProgram *p = nullptr;
    EXPECT_EQ(Compile(rows[i].name, rows[i].args, &p), 38) << "row " << i;
    EXPECT_EQ(p, nullptr) << "row " << i << ": a failed compile gives no program";
    EXPECT_STREQ(err_.text, rows[i].message) << "row " << i;
  }
}

TEST_F(RunErrors, CheckerErrorsAtCompileAreReportedOnErr) {
  // Define accepts all three definitions. The errors appear only when compiling. Compiled with a
  // real scalar, x is 1x1, so x[2] is out of range 1-1. cy refers to itself.
  Define("h(x)=x+q\nc(x)=x[2]\ncy=cy+1\n");
  struct Row {
    const char *name;
    std::vector<CalcType> args;
    int code;
    const char *message;
  } rows[] = {
      {"h", {R}, 5, "Symbol \"q\" not found\n"},
      {"c", {R}, 12, "Column index \"2\" is not in range (1-1)\n"},
      {"cy", {}, 36, "Cyclical definition of \"cy\"\n"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    CalcProgram *p = nullptr;
    // The codes come from checking the definition. Compile passes them back unchanged with their
    // messages on err_.
    EXPECT_EQ(Compile(rows[i].name, rows[i].args, &p), rows[i].code) << "row " << i;
    EXPECT_EQ(p, nullptr) << "row " << i;
    EXPECT_STREQ(err_.text, rows[i].message) << "row " << i;
  }
}

// 39 is given at run time when the arguments block has a different count from the one compiled,
// whether too few or too many.
TEST_F(RunErrors, WrongArgumentCountIs39) {
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RunDouble(p, {}, {R}), 39);
  EXPECT_EQ(RunDouble(p, {R, R}, {R}), 39);
  CalcProgram *q = MustCompile("g", {R, R});
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(RunDouble(q, {R}, {R}), 39);
}

// 40 is given for an argument whose type differs from the compiled one, whether in shape or in
// complexity. g here is compiled for (R, C), so only that exact pair runs.
TEST_F(RunErrors, WrongArgumentTypeIs40) {
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RunDouble(p, {Real(1, 3)}, {R}), 40) << "a 1x3 argument for a real scalar";
  EXPECT_EQ(RunDouble(p, {C}, {R}), 40) << "complex for real";
  EXPECT_EQ(RunDouble(p, {Real(3, 1)}, {R}), 40);
  CalcProgram *q = MustCompile("g", {R, C});
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(RunDouble(q, {R, R}, {C}), 40) << "second argument wrong";
  EXPECT_EQ(RunDouble(q, {C, C}, {C}), 40) << "first argument wrong";
  EXPECT_EQ(RunDouble(q, {R, C}, {C}), 0);
}

// 41 is given for a results block that is neither one value of the full result type nor one real
// scalar per element. Two scalars for one or three elements are both refused.
TEST_F(RunErrors, WrongResultBlockIs41) {
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RunDouble(p, {R}, {C}), 41) << "complex result slot for a real result";
  EXPECT_EQ(RunDouble(p, {R}, {Real(1, 3)}), 41);
  EXPECT_EQ(RunDouble(p, {R}, {R, R}), 41) << "two values for one element";
  EXPECT_EQ(RunDouble(p, {R}, {}), 41) << "no result value";
  EXPECT_EQ(RunDouble(p, {R}, {R}), 0);

  CalcProgram *v = MustCompile("v", {R});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(RunDouble(v, {R}, {R}), 41) << "one real scalar for a 1x3 result";
  EXPECT_EQ(RunDouble(v, {R}, {Real(3, 1)}), 41) << "the column for a row";
  EXPECT_EQ(RunDouble(v, {R}, {Complex(1, 3)}), 41);
  EXPECT_EQ(RunDouble(v, {R}, {R, R}), 41) << "two values for three elements";
  EXPECT_EQ(RunDouble(v, {R}, {Real(1, 3)}), 0);
  EXPECT_EQ(RunDouble(v, {R}, {R, R, R}), 0) << "one value per element";
}

// The count is checked before the types, and the types before the result: {C, C} is wrong in all
// three ways yet gives 39.
TEST_F(RunErrors, ChecksComeInOrder) {
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RunDouble(p, {C, C}, {C}), 39) << "count before type and result";
  EXPECT_EQ(RunDouble(p, {C}, {C}), 40) << "type before result";
}

/* ======== Program lifetime and reuse ======== */

class Lifetime : public Engine {};

// data[0] is the argument and data[1] the result. data[1] is returned even if the run failed,
// which EXPECT_EQ records.
double RunScalar(CalcProgram *p, double x) {
  double data[2] = {x, 0};
  size_t ox = 0, orr = sizeof(double);
  CalcDataBlock args{1, &R, &ox, CALC_PRECISION_DOUBLE};
  CalcDataBlock results{1, &R, &orr, CALC_PRECISION_DOUBLE};
  EXPECT_EQ(calc_program_run(data, p, &args, &results), 0);
  return data[1];
}

TEST_F(Lifetime, ProgramStaysValidAfterItsSymbolIsRedefined) {
  Define("k=100\nf(x)=x*2+k\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  // The program is compiled with k=100, so 5*2+100 = 110.
  EXPECT_EQ(RunScalar(p, 5), 110);
  Define("f(x)=x*3\nk=0\n");
  EXPECT_EQ(RunScalar(p, 5), 110) << "the program keeps the definitions it was compiled from";
  CalcProgram *fresh = MustCompile("f", {R});
  ASSERT_NE(fresh, nullptr);
  // The new program sees f(x)=x*3, so 5*3 = 15, while the old one still gives 110.
  EXPECT_EQ(RunScalar(fresh, 5), 15);
  EXPECT_EQ(RunScalar(p, 5), 110);
  EXPECT_STREQ(p->name, "f");
}

TEST_F(Lifetime, ProgramStaysValidAfterItsSymbolIsRemoved) {
  Define("f(x)={x,1;2,x}*{x,1;2,x}\ns(x)=f(x)[1;1]\n");
  CalcProgram *p = MustCompile("s", {R});
  ASSERT_NE(p, nullptr);
  calc_symbol_remove(calc_engine_symbols(engine_), Symbol("s"));
  calc_symbol_remove(calc_engine_symbols(engine_), Symbol("f"));
  // The program runs with both symbols gone. At x=3, ({3,1;2,3}^2)[1;1] = 3*3+1*2 = 11.
  EXPECT_EQ(RunScalar(p, 3), 11);
}

TEST_F(Lifetime, LaterCompilationsDoNotDisturbAProgram) {
  Define("f(x)=x*pi+1\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  /* A much larger compilation reuses (and grows) the compiler's arrays. */
  Define("big(m)=m*m*m+m*2-{1,2,3,4;5,6,7,8;9,10,11,12;13,14,15,16}*m\n");
  CalcProgram *b = MustCompile("big", {Real(4, 4)});
  ASSERT_NE(b, nullptr);
  CalcProgram *failed = nullptr;
  // Define accepts a name that does not exist yet. The failure comes only from Compile, and it
  // must not harm p's result.
  Define("bad(x)=x+nothing_here\n");
  EXPECT_NE(Compile("bad", {R}, &failed), 0);
  EXPECT_DOUBLE_EQ(RunScalar(p, 2), 2 * kPi + 1);
}

/* The working copy is reused from run to run: every run must give its own
   arguments' answer, whatever ran before. */
TEST_F(Lifetime, RunsWithDifferentArgumentsEachGiveTheirOwnAnswer) {
  // An index [c;r] selects column c of row r. For M={x,1;2,x}, M*M = {x*x+2, 2x; 4x, x*x+2}, so
  // [1;2] is row 2, column 1: 2x+2x = 4x.
  struct Row {
    const char *definition;
    double (*expected)(double);
  } rows[] = {
      {"f(x)=({x,1;2,x}*{x,1;2,x})[1;1]\n", [](double x) { return x * x + 2; }},
      {"f(x)=({x,1;2,x}*{x,1;2,x})[1;2]\n", [](double x) { return 4 * x; }},
      {"f(x)=({x,1;2,x}*{x,1;2,x})[2;1]\n", [](double x) { return 2 * x; }},
      {"f(x)=dot({x,1},{x,2})\n", [](double x) { return x * x + 2; }},
      {"f(x)=x*pi+1\n", [](double x) { return x * kPi + 1; }},
      {"f(x)={x,1;2,x}[2;2]+{1,x}[2]\n", [](double x) { return 2 * x; }},
      {"f(x)=abs(x*1i+1)\n", [](double x) { return std::sqrt(x * x + 1); }},
      {"f(x)=deriv(cos,x)\n",
       [](double x) { return (std::cos(x + 0.001) - std::cos(x - 0.001)) / 0.002; }},
  };
  // 1 and 3 come back after other values, so a working copy carrying anything from an earlier run
  // would give a different answer.
  const double xs[] = {1, 3, -2, 0, 1, 10.5, 3};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    Define(rows[i].definition);
    CalcProgram *p = MustCompile("f", {R});
    ASSERT_NE(p, nullptr) << "row " << i;
    for (double x : xs)
      EXPECT_NEAR(RunScalar(p, x), rows[i].expected(x), 1e-9) << "row " << i << ": " << rows[i].definition
                                                              << " at x=" << x;
  }
}

TEST_F(Lifetime, RepeatedRunsOfAMatrixProgram) {
  Define("f(x)={x,1;2,x}*{x,1;2,x}\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  const CalcType rtype = Real(2, 2);
  for (double x : {1.0, 3.0, 1.0, -4.0}) {
    double data[5] = {x, 0, 0, 0, 0};
    size_t ox = 0, orr = sizeof(double);
    CalcDataBlock args{1, &R, &ox, CALC_PRECISION_DOUBLE};
    CalcDataBlock results{1, &rtype, &orr, CALC_PRECISION_DOUBLE};
    ASSERT_EQ(calc_program_run(data, p, &args, &results), 0);
    // The result is read row by row: data[2] is row 1, column 2 (2x) and data[3] is row 2, column
    // 1 (4x).
    EXPECT_EQ(data[1], x * x + 2) << "x=" << x;
    EXPECT_EQ(data[2], 2 * x) << "x=" << x;
    EXPECT_EQ(data[3], 4 * x) << "x=" << x;
    EXPECT_EQ(data[4], x * x + 2) << "x=" << x;
  }
}

/* A complex argument run after run: imaginary parts of a previous run do
   not stay behind when a real element is copied into a complex value. */
TEST_F(Lifetime, RealElementsCopiedIntoComplexValuesHaveNoStaleImaginaryParts) {
  Define("f(x,z)={x,z}\n");
  CalcProgram *p = MustCompile("f", {R, C});
  ASSERT_NE(p, nullptr);
  const CalcType types[] = {R, C};
  const CalcType rtype = Complex(1, 2);
  for (double x : {2.0, 5.0}) {
    // The block holds x, then z as (7, -7), then four numbers for the 1x2 complex result. The loop
    // runs twice, so an imaginary part left from the first run would show at data[4] in the
    // second.
    double data[7] = {x, 7, -7, 0, 0, 0, 0};
    const size_t offsets[] = {0, sizeof(double)};
    size_t orr = 3 * sizeof(double);
    CalcDataBlock args{2, types, offsets, CALC_PRECISION_DOUBLE};
    CalcDataBlock results{1, &rtype, &orr, CALC_PRECISION_DOUBLE};
    ASSERT_EQ(calc_program_run(data, p, &args, &results), 0);
    EXPECT_EQ(data[3], x);
    EXPECT_EQ(data[4], 0) << "the real element has imaginary part 0";
    EXPECT_EQ(data[5], 7);
    EXPECT_EQ(data[6], -7);
  }
}

/* ======== Compiled programs agree with the evaluator ======== */

class AgreesWithEvaluator : public Engine {};

// The compiled result is compared exactly with the evaluator's. lerp(a, b, x) uses a and b from
// the standard definitions.
TEST_F(AgreesWithEvaluator, Expressions) {
  struct Row {
    const char *body; /* in terms of x */
    double x;
  } rows[] = {
      {"x*pi+1", 0.3},           {"sqrt(x)*log(x)", 2.5},         {"pow(x, 3)-x^2", 1.7},
      {"abs(sqrt(0i-x))", 4},    {"atan2(x, 1)+max(x, 0.5)", 0.2}, {"clamp(0, 1, x)", 1.7},
      {"mag2(x, 2*x)", 3},       {"step(x, 1)+lerp(a, b, x)", 1.2}, {"|x-5|", 2},
      {"(x<1)+(x>=1)*2", 0.5},   {"(x<1)+(x>=1)*2", 1.5},         {"tan(x)/cosh(x)", 0.4},
      {"dot({x,2,3},{1,x,3})", 2}, {"real(pow(x*1i+1, 2))", 0.6},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    char text[256];
    snprintf(text, sizeof text, "f(x)=%s\n", rows[i].body);
    Define(text);
    CalcProgram *p = MustCompile("f", {R});
    ASSERT_NE(p, nullptr) << "row " << i << ": " << rows[i].body;
    char value[64];
    // %.17g prints enough digits for the text to parse back to the same double the compiled
    // program gets.
    snprintf(value, sizeof value, "%.17g", rows[i].x);
    CalcType type;
    std::vector<CalcElem> ev = Evaluate(std::string("f(") + value + ")", &type);
    ASSERT_EQ(type, R) << "row " << i;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(RunScalar(p, rows[i].x), ev[0].re) << "row " << i << ": " << rows[i].body;
  }
}

/* ======== Look-up tables in compiled programs ======== */

class LutProgram : public Engine {
 protected:
  void SetUp() override {
    // The shared store is emptied and the sampler registered before Engine::SetUp creates the
    // engine, so the tables below are the only ones present.
    calc_lut_clear_all(test_luts());
    calc_lut_sampler_register(test_luts());
    Engine::SetUp();
    /* A 4 x 1 RGB ramp and a 2 x 2 RGB image. */
    ramp_ = calc_lut_alloc(test_luts());
    // The fifth argument equals width times three bytes here: 12 for the four-texel ramp and 6 for
    // the two-texel rows of the square.
    calc_lut_set(test_luts(), ramp_, 4, 1, 12, &rgb_, ramp_pixels_);
    calc_symbol_bind_lut("img", engine_, ramp_);
    square_ = calc_lut_alloc(test_luts());
    calc_lut_set(test_luts(), square_, 2, 2, 6, &rgb_, square_pixels_);
    calc_symbol_bind_lut("sq", engine_, square_);
  }
  void TearDown() override {
    Engine::TearDown();
    calc_lut_clear_all(test_luts());
  }
  // Both tables use this descriptor: three CALC_CHANNEL_U8 channels, with 3 as its last field.
  const CalcImageDesc rgb_{{0, 0, 0, 0}, {0, 1, 2, 0}, 3, CALC_CHANNEL_U8, 3};
  // Texel 1 is (51, 102, 153), which divided by 255 gives 0.2, 0.4 and 0.6, the values
  // OneArgumentMatchesTheEvaluator checks.
  const unsigned char ramp_pixels_[12] = {0, 10, 20, 51, 102, 153, 255, 0, 128, 1, 2, 3};
  /* top row first */
  const unsigned char square_pixels_[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  int ramp_ = -1;
  int square_ = -1;

  /* Runs a one-argument program in double precision into a 1x3 result. */
  std::vector<double> Run3(CalcProgram *p, CalcType arg_type, std::vector<double> arg) {
    // The argument numbers come first, then three result slots set to -1. The last three numbers
    // are returned.
    std::vector<double> data(arg.size() + 3, -1);
    std::copy(arg.begin(), arg.end(), data.begin());
    size_t ox = 0, orr = arg.size() * sizeof(double);
    const CalcType rtype = Real(1, 3);
    CalcDataBlock args{1, &arg_type, &ox, CALC_PRECISION_DOUBLE};
    CalcDataBlock results{1, &rtype, &orr, CALC_PRECISION_DOUBLE};
    EXPECT_EQ(calc_program_run(data.data(), p, &args, &results), 0);
    return std::vector<double>(data.end() - 3, data.end());
  }
};

TEST_F(LutProgram, SamplingIsAnInstructionEvenWithConstantArguments) {
  Define("k=img(0.6)\nj(x)=img(0.6)+x\n");
  CalcProgram *k = MustCompile("k", {});
  ASSERT_NE(k, nullptr);
  // Even with a constant coordinate, k needs one sampling instruction. j needs that plus the add
  // of x.
  EXPECT_EQ(k->instr_count, 1);
  EXPECT_EQ(k->result_type, Real(1, 3));
  CalcProgram *j = MustCompile("j", {R});
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->instr_count, 2);
}

/* A table call yields one column per component, 1 to 4, and one column for
   a table without an image or one already released; the evaluator, the
   compiler and the translator give the same type. */
TEST_F(LutProgram, AllBackEndsAgreeOnTheColumnsOfATableCall) {
  const unsigned char pixel[4] = {10, 20, 30, 40};
  struct {
    const char *what;
    int channels; /* 0: no image set */
    bool released;
    unsigned columns;
  } rows[] = {
      {"one channel", 1, false, 1}, {"two channels", 2, false, 2}, {"four channels", 4, false, 4},
      {"no image", 0, false, 1},    {"released", 3, true, 1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    int id = calc_lut_alloc(test_luts());
    if (row.channels) {
      const CalcImageDesc desc{{0, 0, 0, 0}, {0, 1, 2, 3}, row.channels, CALC_CHANNEL_U8, row.channels};
      // A 1x1 table has one texel, so its fifth argument is the channel count.
      calc_lut_set(test_luts(), id, 1, 1, (size_t)row.channels, &desc, pixel);
    }
    calc_symbol_bind_lut("t", engine_, id);
    // Releasing after binding leaves t bound to a table with no image, which must still give one
    // column.
    if (row.released) calc_lut_release(test_luts(), id);
    Define("f(u)=t(u)\n");
    const CalcType expected = Real(1, row.columns);
    CalcType type = 0;
    Evaluate("t(0.5)", &type);
    EXPECT_EQ(type, expected) << "evaluator";
    CalcProgram *p = MustCompile("f", {R});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->result_type, expected) << "compiler";
    CalcLutSampler samplers[4];
    int count = 0;
    CalcType translated = 0;
    // There are four sampler slots and output goes to the null stream. Only the type the
    // translator derives is compared.
    EXPECT_EQ(calc_translate(calc_engine_translator(engine_), Symbol("f"), 1, &R, &translated, samplers, 4, &count,
                             calc_null_stream()),
              0);
    EXPECT_EQ(translated, expected) << "translator";
    // t is removed at the end of each row so the next row can bind a fresh table under the same
    // name.
    calc_symbol_remove(calc_engine_symbols(engine_), Symbol("t"));
  }
}

TEST_F(LutProgram, OneArgumentMatchesTheEvaluator) {
  Define("f(u)=img(u)\n");
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->result_type, Real(1, 3));
  // The coordinates include values outside 0 to 1 and a repeat of 0.3. In every case the compiled
  // program must match the evaluator number for number.
  for (double u : {0.3, 0.0, 0.99, 0.55, 1.7, -0.2, 0.3}) {
    std::vector<double> got = Run3(p, R, {u});
    char expr[64];
    snprintf(expr, sizeof expr, "img(%.17g)", u);
    CalcType type;
    std::vector<CalcElem> ev = Evaluate(expr, &type);
    ASSERT_EQ(type, Real(1, 3)) << expr;
    for (int c = 0; c < 3; c++) EXPECT_EQ(got[c], ev[c].re) << expr << " component " << c;
  }
  /* u = 0.3 on a 4-wide table: x = 1.2, texel 1 = (51, 102, 153) / 255. */
  std::vector<double> t1 = Run3(p, R, {0.3});
  EXPECT_NEAR(t1[0], 0.2, 1e-7);
  EXPECT_NEAR(t1[1], 0.4, 1e-7);
  EXPECT_NEAR(t1[2], 0.6, 1e-7);
}

TEST_F(LutProgram, TwoArgumentsComplexAndPairArgumentsMatchTheEvaluator) {
  Define("g(u,v)=sq(u,v)\nh(z)=sq(z)\nw(p)=sq(p)\n");
  CalcProgram *g = MustCompile("g", {R, R});
  CalcProgram *h = MustCompile("h", {C});
  CalcProgram *w = MustCompile("w", {Real(1, 2)});
  ASSERT_TRUE(g && h && w);
  // Each point is sampled through three programs: two real arguments, one complex argument (re,
  // im), and one 1x2 pair. All must equal the evaluator's sq(u, v).
  const double points[][2] = {{0.75, 0.25}, {0.25, 0.75}, {0.1, 0.1}, {0.9, 0.9}};
  for (const auto &pt : points) {
    char expr[96];
    snprintf(expr, sizeof expr, "sq(%.17g, %.17g)", pt[0], pt[1]);
    CalcType type;
    std::vector<CalcElem> ev = Evaluate(expr, &type);
    ASSERT_EQ(type, Real(1, 3)) << expr;

    // The two coordinates come first, then three -1 slots for the 1x3 result.
    double data[5] = {pt[0], pt[1], -1, -1, -1};
    const CalcType types[] = {R, R};
    const size_t offsets[] = {0, sizeof(double)};
    const size_t orr = 2 * sizeof(double);
    const CalcType rtype = Real(1, 3);
    CalcDataBlock args{2, types, offsets, CALC_PRECISION_DOUBLE};
    CalcDataBlock results{1, &rtype, &orr, CALC_PRECISION_DOUBLE};
    ASSERT_EQ(calc_program_run(data, g, &args, &results), 0);
    std::vector<double> viaComplex = Run3(h, C, {pt[0], pt[1]});
    std::vector<double> viaPair = Run3(w, Real(1, 2), {pt[0], pt[1]});
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(data[2 + c], ev[c].re) << expr << " two arguments, component " << c;
      EXPECT_EQ(viaComplex[c], ev[c].re) << expr << " complex argument, component " << c;
      EXPECT_EQ(viaPair[c], ev[c].re) << expr << " pair argument, component " << c;
    }
  }
  /* (0.75, 0.25): column 1 of the bottom image row (texel row 0). */
  std::vector<double> t = Run3(h, C, {0.75, 0.25});
  EXPECT_NEAR(t[0], 100 / 255.0, 1e-6);
  EXPECT_NEAR(t[1], 110 / 255.0, 1e-6);
  EXPECT_NEAR(t[2], 120 / 255.0, 1e-6);
}

TEST_F(LutProgram, VariableValueSamplesTheTable) {
  // r is the first component of texel 1 (51/255 = 0.2), and g is the second times ten (102/255*10
  // = 4).
  Define("r=img(0.3)[1]\ng=img(0.3)[2]*10\n");
  // The comparison is done in float because the table holds 8-bit values, which only come close to
  // 0.2 and 4.
  EXPECT_NEAR((float)RealValue(Symbol("r")), 0.2f, 1e-6);
  EXPECT_NEAR((float)RealValue(Symbol("g")), 4.0f, 1e-5);
}

/* ======== Reading and setting variables ======== */

class Variables : public Engine {};

TEST_F(Variables, ValueOfAVariable) {
  struct Row {
    const char *definitions;
    const char *name;
    // The expected values are floats because each value read is cast to float before comparing.
    // This makes 1.0f/3.0f and (float)kPi exact.
    float expected;
  } rows[] = {
      {"a=1/3\n", "a", 1.0f / 3.0f},
      {"c=pi\n", "c", (float)kPi},
      {"c=-2.5\n", "c", -2.5f},
      {"c=b+1\n", "c", 1.0f}, /* b is 0 in the standard definitions */
      {"c=2^10\n", "c", 1024.0f},
      {"c=sqrt(2)\n", "c", (float)std::sqrt(2.0)},
      {"c={1,2;3,4}[2;2]\n", "c", 4.0f},
      {"c=1e30*1e30\n", "c", INFINITY},
      {"f(x)=x\n", "f", 0.0f},           /* a function: 0 */
      {"g(x,y)=5\n", "g", 0.0f},
      {"c=undefined_name\n", "c", 0.0f}, /* compiling fails: 0 */
      {"c=c+1\n", "c", 0.0f},            /* cyclical: 0 */
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    Define(rows[i].definitions);
    // err_ is reset so the empty-text check shows that reading a value writes nothing to it.
    calc_stream_reset(&err_);
    float v = (float)RealValue(Symbol(rows[i].name));
    EXPECT_EQ(v, rows[i].expected) << "row " << i << ": " << rows[i].definitions;
    EXPECT_STREQ(err_.text, "") << "row " << i;
  }
}

TEST_F(Variables, ValueFollowsTheLatestDefinition) {
  Define("a=1\nc=a*10\n");
  // c is worked out from the current a each time it is read: 10 first, then 40 after a is
  // redefined.
  EXPECT_EQ(RealValue(Symbol("c")), 10.0f);
  Define("a=4\n");
  EXPECT_EQ(RealValue(Symbol("c")), 40.0f);
}

// The stored definition text carries enough digits to give back the exact double, for example
// a=1.23456789. Printing a on the console still rounds to six significant digits.
TEST_F(Variables, SetWritesNameEqualsTheNumber) {
  struct Row {
    double value;
    const char *text;  /* the definition line */
    const char *printed;
  } rows[] = {
      {1.23456789, "a=1.23456789", "1.23457\n"},
      {0.5, "a=0.5", "0.5\n"},
      {-3, "a=-3", "-3\n"},
      {1e20, "a=1e+20", "1e+20\n"},
      {123456789, "a=123456789", "1.23457e+08\n"},
      {0.000012345678, "a=1.2345678e-05", "1.23457e-05\n"},
      {0, "a=0", "0\n"},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    // Each row assigns the same name again, replacing the previous value.
    ASSERT_EQ(calc_variable_assign_real(engine_, "a", rows[i].value, &err_), 0) << err_.text;
    CalcSymbol *a = Symbol("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->param_count, 0u) << "row " << i;
    ASSERT_NE(a->text, nullptr) << "row " << i;
    std::string text = a->text;
    // Only the first line of the stored text is compared with the expected definition.
    EXPECT_EQ(text.substr(0, text.find('\n')), rows[i].text) << "row " << i;
    EXPECT_EQ(RealValue(a), rows[i].value) << "row " << i;
    calc_stream_reset(&out_);
    calc_stream_reset(&err_);
    EXPECT_TRUE(calc_run_text(&out_, engine_, "a\n", &err_)) << "row " << i;
    EXPECT_STREQ(out_.text, rows[i].printed) << "row " << i << ": the console still prints six digits";
  }
}

/* Bit patterns: -0 and +0, and NaNs, compare by their bits. */
bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

/* Values assigned as numbers read back bit for bit, whatever their shape,
   and their text runs as the same value (signs of zero aside). */
TEST_F(Variables, AssignedValuesReadBackExactly) {
  // 1000000.0000000001 needs all 17 significant digits in the text to read back as the same
  // double.
  const double third = 1.0 / 3, big = 1000000.0000000001, tiny = 1e-300;
  struct Row {
    const char *what;
    CalcType type;
    std::vector<CalcElem> elements;
    const char *text;
  } rows[] = {
      {"real", R, {{big, 0}}, "v=1000000.0000000001"},
      {"negative zero", R, {{-0.0, 0}}, "v=-0"},
      {"complex", C, {{third, -2.5}}, "v=0.3333333333333333-2.5i"},
      {"complex with signed zeros", C, {{-0.0, -0.0}}, "v=-0-0i"},
      {"complex, zero real part", C, {{0.0, tiny}}, "v=0+1e-300i"},
      {"row vector", Real(1, 3), {{1, 0}, {-third, 0}, {big, 0}},
       "v={1, -0.3333333333333333, 1000000.0000000001}"},
      {"column vector", Real(2, 1), {{0.1, 0}, {0.2, 0}}, "v={0.1; 0.2}"},
      {"complex matrix", Complex(2, 2), {{1, 2}, {3, -4}, {-5, 0}, {third, -0.0}},
       "v={1+2i, 3-4i; -5+0i, 0.3333333333333333-0i}"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    calc_stream_reset(&err_);
    // Elements are given row by row. The complex matrix {1+2i, 3-4i; -5+0i, ...} lists row 1, then
    // row 2.
    ASSERT_EQ(calc_variable_assign(engine_, "v", r.type, r.elements.data(), &err_), 0) << err_.text;
    CalcSymbol *v = Symbol("v");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->text, r.text);
    CalcType type = 0;
    // There is one more slot than needed, which shows that a larger buffer is accepted.
    std::vector<CalcElem> got(r.elements.size() + 1);
    ASSERT_EQ(calc_variable_get(engine_, v, &type, got.data(), got.size(), &err_), 0) << err_.text;
    EXPECT_EQ(type, r.type);
    for (size_t k = 0; k < r.elements.size(); k++) {
      EXPECT_TRUE(SameBits(got[k].re, r.elements[k].re)) << "element " << k << " re " << got[k].re;
      EXPECT_TRUE(SameBits(got[k].im, r.elements[k].im)) << "element " << k << " im " << got[k].im;
    }
    /* The saved text runs as the same value, as a reloaded worksheet does. */
    Define(std::string(r.text) + "\n");
    ASSERT_EQ(calc_variable_get(engine_, Symbol("v"), &type, got.data(), got.size(), &err_), 0) << err_.text;
    EXPECT_EQ(type, r.type);
    for (size_t k = 0; k < r.elements.size(); k++) {
      // == treats -0 and +0 as equal, so after reloading only the value must match, not the sign
      // of a zero.
      EXPECT_EQ(got[k].re, r.elements[k].re) << "element " << k;
      EXPECT_EQ(got[k].im, r.elements[k].im) << "element " << k;
    }
  }
}

TEST_F(Variables, NonFiniteValuesKeepTheirBits) {
  const double inf = INFINITY, nan = NAN;
  // Infinities of both signs and NaNs of both signs must survive assigning and reading back bit
  // for bit.
  const CalcElem values[] = {{inf, -inf}, {nan, 1}, {-nan, -nan}};
  for (const CalcElem &e : values) {
    ASSERT_EQ(calc_variable_assign(engine_, "w", C, &e, &err_), 0) << err_.text;
    CalcType type;
    CalcElem got;
    ASSERT_EQ(calc_variable_get(engine_, Symbol("w"), &type, &got, 1, &err_), 0) << err_.text;
    EXPECT_TRUE(SameBits(got.re, e.re)) << got.re;
    EXPECT_TRUE(SameBits(got.im, e.im)) << got.im;
  }
  ASSERT_EQ(calc_variable_assign_real(engine_, "w", -inf, &err_), 0);
  // A real minus infinity is stored as the text w=-inf.
  EXPECT_STREQ(Symbol("w")->text, "w=-inf");
}

TEST_F(Variables, GetAndAssignRefuseWhatTheyCannotDo) {
  Define("f(x)=x\nm={1,2;3,4}\nz=2i\nbad=nosuch+1\n");
  CalcType type;
  // room has three elements, one fewer than the 2x2 m needs, which gives the "value too large"
  // row.
  CalcElem one{1, 0}, room[3];
  double real;
  struct Row {
    const char *what;
    std::function<int()> call;
    const char *message;
  } rows[] = {
      {"a function", [&] { return calc_variable_get(engine_, Symbol("f"), &type, room, 3, &err_); },
       "Incorrect return type: function\n"},
      {"no room", [&] { return calc_variable_get(engine_, Symbol("m"), &type, room, 3, &err_); },
       "Internal error: value too large\n"},
      {"not real", [&] { return calc_variable_get_real(engine_, Symbol("z"), &real, &err_); },
       "Incorrect return type: complex scalar\n"},
      {"failing definition", [&] { return calc_variable_get_real(engine_, Symbol("bad"), &real, &err_); },
       "Symbol \"nosuch\" not found\n"},
      {"empty name", [&] { return calc_variable_assign(engine_, "", R, &one, &err_); }, nullptr},
      {"two lines", [&] { return calc_variable_assign(engine_, "a\nevil", R, &one, &err_); }, nullptr},
      {"a function's key", [&] { return calc_variable_assign(engine_, "g:x", R, &one, &err_); }, nullptr},
      {"not a value type", [&] { return calc_variable_assign(engine_, "k", CALC_FUNCTION_TYPE, &one, &err_); },
       "Incorrect return type: function\n"},
      {"no elements", [&] { return calc_variable_assign(engine_, "k", Real(0, 3), &one, &err_); }, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    calc_stream_reset(&err_);
    // Every call must fail. Rows with a null message only need some text on err_.
    EXPECT_NE(r.call(), 0);
    if (r.message) {
      EXPECT_STREQ(err_.text, r.message);
    } else {
      EXPECT_STRNE(err_.text, "");
    }
  }
  // The failed assignments created no symbol: "a\nevil" did not define evil, and k was never made.
  EXPECT_EQ(calc_symbol_lookup(engine_, "evil"), nullptr);
  EXPECT_EQ(calc_symbol_lookup(engine_, "k"), nullptr);
  /* get with no room asks only the type. */
  ASSERT_EQ(calc_variable_get(engine_, Symbol("m"), &type, nullptr, 0, &err_), 0);
  EXPECT_EQ(type, Real(2, 2));
}

/* Memory running out inside the engine comes back as its out-of-memory
   code and message, never a throw or a crash; the engine goes on after. */
class OutOfMemory : public Engine {};

// Every allocation request gets nullptr. realloc and free are taken from the C library unchanged.
void *NoMemory(size_t) { return nullptr; }

TEST_F(OutOfMemory, NamesThePoolCannotHoldFailTheirLineOnly) {
  const CalcPoolAllocator failing = {NoMemory, realloc, free};
  // Only the engine's string pool gets the failing allocator. Each row below needs a new name or
  // text stored in it and must fail with exactly the out-of-memory message.
  calc_string_pool_set_allocator(engine_->pool, &failing);
  const std::string memory = "Internal error: out of memory\n";
  struct Row {
    const char *what;
    std::function<int()> call;
  } rows[] = {
      {"a new variable", [&] { return calc_run_text(&out_, engine_, "brand_new=1\n", &err_) ? 0 : 1; }},
      {"a new function", [&] { return calc_run_text(&out_, engine_, "g(brand_x)=brand_x\n", &err_) ? 0 : 1; }},
      {"a new name in an expression", [&] { return calc_run_text(&out_, engine_, "brand_y+1\n", &err_) ? 0 : 1; }},
      {"an assigned number", [&] { return calc_variable_assign_real(engine_, "a", 1.25, &err_); }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    calc_stream_reset(&err_);
    EXPECT_NE(r.call(), 0);
    EXPECT_EQ(std::string(err_.text), memory);
  }
  // After nullptr is set, the definitions below succeed, showing the engine goes on after the
  // failures.
  calc_string_pool_set_allocator(engine_->pool, nullptr);
  EXPECT_EQ(calc_symbol_lookup(engine_, "brand_new"), nullptr);
  // a is 0 in the standard definitions and 0 is also what RealValue gives for no value, so this
  // only shows that 1.25 was not stored.
  EXPECT_EQ(RealValue(Symbol("a")), 0) << "a keeps its value";
  calc_stream_reset(&out_);
  EXPECT_TRUE(calc_run_text(&out_, engine_, "brand_new=1.5\nbrand_new*2\n", &err_)) << err_.text;
  // brand_new=1.5 prints nothing, and brand_new*2 prints 3, the only text on out_.
  EXPECT_STREQ(out_.text, "3\n");
}

TEST_F(Variables, SetChangesWhatFunctionsSee) {
  Define("s=1\nf(x)=x*s\n");
  ASSERT_EQ(calc_variable_assign_real(engine_, "s", 2.5, &err_), 0);
  CalcProgram *p = MustCompile("f", {R});
  ASSERT_NE(p, nullptr);
  // The program is compiled after the assignment, so s is 2.5 and 4*2.5 = 10.
  EXPECT_EQ(RunScalar(p, 4), 10);
}

TEST_F(Variables, SetPrintsNothing) {
  Define("s=1\n");
  calc_stream_reset(&out_);
  calc_stream_reset(&err_);
  // Unlike running a definition through calc_run_text, the assignment writes nothing to either
  // stream.
  EXPECT_EQ(calc_variable_assign_real(engine_, "s", 7, &err_), 0);
  EXPECT_STREQ(out_.text, "");
  EXPECT_STREQ(err_.text, "");
  EXPECT_EQ(RealValue(Symbol("s")), 7.0f);
}

}  // namespace
