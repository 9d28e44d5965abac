// Long but valid expressions (chains of a million terms, long lists, long
// chains of definitions) give their value on every path: the console, the
// compiled program, the shader translator and vantrel --calc; only nesting
// deeper than the parser holds ends in one clear message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/translate.h"
#include "engine_session.h"
#include "program_run.h"

namespace {

// Builds n copies of unit back to back, e.g. Repeat(3, "+1") gives "+1+1+1"; with n of zero the
// result is an empty string.
std::string Repeat(size_t n, const std::string &unit) {
  std::string s;
  s.reserve(n * unit.size());
  for (size_t i = 0; i < n; i++) s += unit;
  return s;
}

// The separator goes only between items, never before the first, so Join(3, i -> "p"+i, ",") gives
// "p0,p1,p2"; item receives each index from 0 to n-1.
std::string Join(size_t n, const std::function<std::string(size_t)> &item, const char *separator) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    if (i) s += separator;
    s += item(i);
  }
  return s;
}

/* Definitions ending in a function f of one parameter x, and f's value at x. */
struct Chain {
  // Shown by SCOPED_TRACE when a check for this chain fails.
  const char *label;
  std::string definitions;
  double x;
  // Compared exactly against the console's %g text, and within a relative 1e-9 against the
  // compiled program.
  double value;
  // When false, translation is expected to fail with CALC_ERR_SHADER_TOO_LARGE and its exact
  // message instead of giving GLSL text.
  bool fits_shader; /* its GLSL text stays under the translator's limit */
};

const size_t kMillion = 1000000;

std::vector<Chain> Chains() {
  std::vector<Chain> c;
  // x plus 999 999 ones, so f(1) is 1e6, which %g prints as "1e+06".
  c.push_back({"a sum of a million terms", "f(x)=x" + Repeat(kMillion - 1, "+1") + "\n", 1, 1e6, false});
  c.push_back({"a difference of 200 000 terms", "f(x)=x" + Repeat(199999, "-1") + "\n", 0, -199999, false});
  // Each unit multiplies by 2, divides by 4 and multiplies by 2, so evaluated left to right it
  // leaves the value unchanged and f(3) stays 3.
  c.push_back({"products and quotients, left to right", "f(x)=x" + Repeat(100000, "*2/4*2") + "\n", 3, 3, false});
  // Since * binds tighter than +, each "+2*3" adds 6: 1 + 6*100000 = 600001.
  c.push_back({"products inside a sum", "f(x)=x" + Repeat(100000, "+2*3") + "\n", 1, 600001, false});
  // At x=2 each "+x^2" adds 4: 2 + 4*50000 = 200002.
  c.push_back({"a sum of powers", "f(x)=x" + Repeat(50000, "+x^2") + "\n", 2, 200002, false});
  c.push_back({"a chain of ^, which nests to the right", "f(x)=x" + Repeat(4000, "^1") + "\n", 2, 2, true});
  // Right association gives 2^(3^2) = 2^9 = 512, where (2^3)^2 would give 64.
  c.push_back({"powers of powers associate to the right", "f(x)=x^3^2\n", 2, 512, true});
  // 4000 is even, so the minus signs cancel and f(5) is 5.
  c.push_back({"unary minus nested 4000 times", "f(x)=" + Repeat(4000, "-") + "x\n", 5, 5, true});
  c.push_back({"brackets nested 9000 deep", "f(x)=" + Repeat(9000, "(") + "x" + Repeat(9000, ")") + "+1\n", 1, 2,
               true});
  // g sums its 2000 parameters and f passes x to each one, so f(1.5) = 2000 * 1.5 = 3000.
  c.push_back({"a function of 2000 parameters",
               "g(" + Join(2000, [](size_t i) { return "p" + std::to_string(i); }, ",") + ")=" +
                   Join(2000, [](size_t i) { return "p" + std::to_string(i); }, "+") + "\n" + "f(x)=g(" +
                   Join(2000, [](size_t) { return std::string("x"); }, ",") + ")\n",
               1.5, 3000, true});
  // The elements hold 1 to 30000, and an expected f(1) of 30000 means [29999] picks the element
  // 29999, so indexing starts at 1.
  c.push_back({"a row of 30 000 elements",
               "f(x)={" + Join(30000, [](size_t i) { return std::to_string(i + 1); }, ",") + "}[29999]+x\n", 1,
               30000, false});
  // Rows separated by ";" form a column; [;20000] picks its last row, 20000, so f(2) = 40000.
  c.push_back({"a column of 20 000 rows",
               "f(x)=(" + Join(20000, [](size_t i) { return std::to_string(i + 1); }, ";") + ")[;20000]*x\n", 2,
               40000, false});
  {
    std::string d = "k0=0\n";
    for (int i = 1; i <= 8000; i++) d += "k" + std::to_string(i) + "=k" + std::to_string(i - 1) + "+1\n";
    // k8000 is 8000, so f(1) = 8001; of the long chains of definitions, only this one is marked as
    // fitting a shader.
    c.push_back({"8000 variables, each using the last", d + "f(x)=k8000+x\n", 1, 8001, true});
  }
  {
    std::string d = "v0=0\n";
    for (int i = 1; i <= 100000; i++) d += "v" + std::to_string(i) + "=v" + std::to_string(i - 1) + "+1\n";
    c.push_back({"100 000 variables, each using the last", d + "f(x)=v100000+x\n", 1, 100001, false});
  }
  {
    std::string d = "h0(x)=x\n";
    for (int i = 1; i <= 100000; i++)
      d += "h" + std::to_string(i) + "(x)=h" + std::to_string(i - 1) + "(x)+1\n";
    c.push_back({"100 000 functions, each calling the last", d + "f(x)=h100000(x)\n", 1, 100001, false});
  }
  {
    std::string d = "s0(x)=x\n";
    for (int i = 1; i <= 100000; i++)
      d += "s" + std::to_string(i) + "(x)=sin(s" + std::to_string(i - 1) + "(x))\n";
    // The expected value applies std::sin 100000 times to 1 in double, as many times as f applies
    // sin through s1 to s100000.
    double v = 1;
    for (int i = 0; i < 100000; i++) v = std::sin(v);
    c.push_back({"sin nested 100 000 deep through definitions", d + "f(x)=s100000(x)\n", 1, v, false});
  }
  return c;
}

// Mirrors the console's "%g" output with its newline, so 1e6 becomes "1e+06\n" and 600001 becomes
// "600001\n".
std::string Printed(double v) {
  char text[64];
  snprintf(text, sizeof text, "%g\n", v);
  return text;
}

class LongChains : public EngineSession {
 protected:
  // The GLSL stream is set up after the session and freed before it, so it lives inside the
  // session's lifetime.
  void SetUp() override {
    EngineSession::SetUp();
    calc_stream_buffer_init(&glsl_);
  }
  void TearDown() override {
    calc_stream_buffer_free(&glsl_);
    EngineSession::TearDown();
  }

  /* f compiled for one real scalar and run at x in double precision. */
  ::testing::AssertionResult CompiledValue(double x, double *value) {
    // err_ is reset so that a failure message carries only this compile's error text.
    calc_stream_reset(&err_);
    CalcType r = CALC_REAL_SCALAR;
    CalcProgram *p = nullptr;
    // f is compiled for one CALC_REAL_SCALAR argument; the program returned in p has to be freed
    // with calc_program_free.
    int code = calc_compile(calc_engine_compiler(engine_), sym("f"), 1, &r, &p, &err_);
    if (code) return ::testing::AssertionFailure() << "compile: " << code << " " << (err_.text ? err_.text : "");
    // Argument and result share one buffer: the argument sits at byte offset 0 and the result at
    // sizeof(double), which is why data[1] is read after the run.
    double data[2] = {x, 0};
    size_t offsets[2] = {0, sizeof(double)};
    CalcDataBlock args{1, &r, &offsets[0], CALC_PRECISION_DOUBLE};
    CalcDataBlock results{1, &r, &offsets[1], CALC_PRECISION_DOUBLE};
    code = calc_program_run(data, p, &args, &results);
    // The program is freed before the run's code is checked, so it is released on failure too.
    calc_program_free(p);
    if (code) return ::testing::AssertionFailure() << "run: " << code;
    *value = data[1];
    return ::testing::AssertionSuccess();
  }

  // Resets both streams, sends the translator's errors to err_, and translates f for one real
  // scalar with room for four table samplers. It returns the translator's code and hands back the
  // GLSL text, or an empty string when none was written.
  int Translate(std::string *text) {
    calc_stream_reset(&glsl_);
    calc_stream_reset(&err_);
    CalcType r = CALC_REAL_SCALAR, result = 0;
    CalcLutSampler samplers[4];
    int count = 0;
    calc_translator_set_err(calc_engine_translator(engine_), &err_);
    int code = calc_translate(calc_engine_translator(engine_), sym("f"), 1, &r, &result, samplers, 4, &count, &glsl_);
    *text = glsl_.text ? glsl_.text : "";
    return code;
  }

  CalcStream glsl_{};
};

TEST_F(LongChains, GiveTheirValueInTheConsoleCompiledAndTranslated) {
  for (const Chain &c : Chains()) {
    SCOPED_TRACE(c.label);
    // Each chain starts from a fresh engine, so definitions left by the previous chain cannot
    // change its value.
    Fresh();
    Outcome defined = run(c.definitions);
    ASSERT_TRUE(defined.ok) << defined.err;
    ASSERT_EQ(defined.err, "");

    char call[64];
    // %.17g gives enough digits for a double to round-trip, so the console gets the same argument
    // as the compiled path.
    snprintf(call, sizeof call, "f(%.17g)\n", c.x);
    Outcome console = run(call);
    EXPECT_EQ(console.err, "");
    EXPECT_EQ(console.out, Printed(c.value));

    double compiled = NAN;
    EXPECT_TRUE(CompiledValue(c.x, &compiled));
    // The tolerance scales with the expected value: for 600001 it is about 6e-4.
    EXPECT_NEAR(compiled, c.value, 1e-9 * std::fabs(c.value));

    std::string glsl;
    int code = Translate(&glsl);
    if (c.fits_shader) {
      EXPECT_EQ(code, 0) << (err_.text ? err_.text : "");
      EXPECT_NE(glsl.find("float f ( float arg0 )\n{\n"), std::string::npos);
      // The size test keeps substr off texts shorter than two characters.
      EXPECT_EQ(glsl.size() > 2 ? glsl.substr(glsl.size() - 2) : glsl, "}\n");
    } else {
      EXPECT_EQ(code, CALC_ERR_SHADER_TOO_LARGE);
      EXPECT_STREQ(err_.text, "Translating f: function too large for a shader\n");
    }
  }
}

TEST_F(LongChains, AMillionTermSumAsAStatement) {
  // Two statements in one run: a million ones added to 0 print "1e+06", and 2 multiplied by a
  // million ones prints "2".
  Outcome r = run("0" + Repeat(kMillion, "+1") + "\n" + "2" + Repeat(kMillion, "*1") + "\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "1e+06\n2\n");
}

/* Cycles are still found at any depth of the chain that closes them. */
TEST_F(LongChains, CyclesThroughLongChainsAreFound) {
  // w0 uses w3000, which leads back through w2999 to w0, closing a cycle 3001 definitions long.
  std::string d = "w0=w3000+1\n";
  for (int i = 1; i <= 3000; i++) d += "w" + std::to_string(i) + "=w" + std::to_string(i - 1) + "+1\n";
  Outcome r = run(d + "w3000\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cyclical definition of \"w3000\"\n");
  /* A definition used twice side by side, or at two depths, is no cycle. */
  r = run("u=2\nq=u+u\nq*u+q+(q*(u+q))\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "36\n");
}

/* A parameter's position is stored in 16 bits: a function may have more
   parameters, but one used past position 32767 drops its line with a
   message instead of failing with "Unknown error" at every use. */
/* With uniforms on, a variable at the end of a long chain of definitions
   is read from its uniform when its value is a real or complex scalar, and
   written in place otherwise; either way the translation finishes soon
   (each definition is probed once per translation, not once per use). */
TEST_F(LongChains, UniformVariablesAtTheEndOfLongChains) {
  struct Row {
    const char *label;
    std::string definitions; /* ending in f(x) */
    const char *uniform;     /* the one variable read from a uniform, or null */
    int code;
  };
  // g0 is set to first, and each g_i is g_(i-1) followed by step; with "+0" every one of the 20000
  // links keeps g0's value.
  auto chain = [](const char *first, const char *step) {
    std::string d = std::string("g0=") + first + "\n";
    for (int i = 1; i <= 20000; i++) d += "g" + std::to_string(i) + "=g" + std::to_string(i - 1) + step + "\n";
    return d;
  };
  // Each a_i is a_(i-1)+a_(i-1), so writing a60 out in full would use a0 2^60 times; it takes a
  // test of this shape to show that each definition is probed only once.
  std::string doubling = "a0=1\n";
  for (int i = 1; i <= 60; i++)
    doubling += "a" + std::to_string(i) + "=a" + std::to_string(i - 1) + "+a" + std::to_string(i - 1) + "\n";
  const std::vector<Row> rows = {
      {"20 000 real scalars", chain("1", "+0") + "f(x)=x*g20000\n", "g20000", 0},
      {"20 000 complex scalars", chain("1i", "+0") + "f(x)=x*g20000\n", "g20000", 0},
      {"20 000 row vectors", chain("{1,2}", "+0") + "f(x)=x*g20000\n", nullptr, CALC_ERR_SHADER_TOO_LARGE},
      {"a chain ending in a table sample", chain("img(0.5,0.5)[1]", "+0") + "f(x)=x*g20000\n", nullptr,
       CALC_ERR_SHADER_TOO_LARGE},
      {"each using the last twice, 60 deep", doubling + "f(x)=x*a60\n", "a60", 0},
  };
  for (const Row &row : rows) {
    Fresh();
    // Fetched after Fresh(), so it is the translator of the engine that this row defines into.
    CalcTranslator *tr = calc_engine_translator(engine_); /* the fresh engine's */
    Outcome defined = run(row.definitions);
    ASSERT_TRUE(defined.ok) << row.label << ": " << defined.err;
    calc_translator_set_uniforms(tr, true);
    std::string text;
    int code = Translate(&text);
    calc_translator_set_uniforms(tr, false);
    EXPECT_EQ(code, row.code) << row.label << ": " << (err_.text ? err_.text : "");
    const CalcUniformVariable *list = nullptr;
    // Lists the variables that the last translation reads from uniforms. For a row that names one,
    // there must be exactly one, and its name with the prefix "v_" must appear in the GLSL.
    int n = calc_translator_variables(tr, &list);
    if (row.uniform) {
      ASSERT_EQ(n, 1) << row.label;
      EXPECT_STREQ(list[0].symbol, row.uniform) << row.label;
      EXPECT_NE(text.find(std::string("v_") + row.uniform), std::string::npos) << row.label << text;
    }
  }
}

TEST_F(LongChains, ParametersPastSixteenBitsAreRefusedClearly) {
  // Declares p0 to p39999 and passes each parameter its own index, so p_i equals i and p0+p32767
  // is 32767.
  const std::string params = Join(40000, [](size_t i) { return "p" + std::to_string(i); }, ",");
  const std::string args = Join(40000, [](size_t i) { return std::to_string(i); }, ",");
  struct Case {
    const char *label;
    std::string body;
    std::string out, err;
  } cases[] = {
      {"the first and the 32768th", "p0+p32767", "32767\n", ""},
      {"the 32769th", "p32768+p0", "", "too many parameters: a function can use at most 32767\n"},
      {"the last, twice", "p39999*p39999", "", "too many parameters: a function can use at most 32767\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    Outcome r = run("g(" + params + ")=" + c.body + "\n");
    // The definition's message is checked first; a body using a parameter past 32767 makes the
    // definition fail, so g never exists.
    EXPECT_EQ(r.err, c.err);
    r = run("g(" + args + ")\n");
    EXPECT_EQ(r.out, c.out);
    // An empty expected output marks the refused cases, whose call must report g as unknown.
    if (c.out.empty()) {
      EXPECT_EQ(r.err, "Symbol \"g\" not found\n");
    }
  }
}

/* ---- Nesting deeper than the parser holds ---- */

const std::string kTooDeep =
    "expression nested too deeply: at most " + std::to_string(CALC_MAX_NESTING) +
    " brackets, operators and operands open at once\n";

struct Deep {
  const char *label;
  std::string text;
};

// Each text nests 100000 deep, far past CALC_MAX_NESTING, except the last, which opens exactly
// CALC_MAX_NESTING brackets and must be refused as well.
std::vector<Deep> DeepTexts() {
  const size_t n = 100000;
  return {
      {"brackets", Repeat(n, "(") + "1" + Repeat(n, ")") + "\n"},
      {"calls", Repeat(n, "sin(") + "1" + Repeat(n, ")") + "\n"},
      {"unary minus", Repeat(n, "-") + "1\n"},
      {"a chain of ^", "2" + Repeat(n, "^1") + "\n"},
      {"a definition", "deep_nest=" + Repeat(n, "(") + "1" + Repeat(n, ")") + "\n"},
      {"absolute values", Repeat(n, "|") + "1" + Repeat(n, "|") + "\n"},
      {"brackets just past the limit", Repeat(CALC_MAX_NESTING, "(") + "1" + Repeat(CALC_MAX_NESTING, ")") + "\n"},
  };
}

TEST_F(LongChains, DeepNestingEndsInOneClearMessage) {
  for (const Deep &d : DeepTexts()) {
    SCOPED_TRACE(d.label);
    // The texts run one after another in the same engine without Fresh(), so the "1+1" check shows
    // the engine recovers after each refusal.
    Outcome r = run(d.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTooDeep);
    /* The engine stays usable. */
    r = run("1+1\n");
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(r.err, "");
  }
  // The refused definition leaves no symbol behind.
  EXPECT_EQ(sym("deep_nest"), nullptr);
}

/* ---- vantrel --calc ---- */

class LongChainsCli : public ProgramTest {};

TEST_F(LongChainsCli, CalcPrintsValuesOfLongChains) {
  for (const Chain &c : Chains()) {
    SCOPED_TRACE(c.label);
    char call[64];
    snprintf(call, sizeof call, "f(%.17g)\n", c.x);
    // Definitions and call travel in one input file, and the printed value must match the
    // console's, with exit status 0.
    ProgramOutcome o = Run({"--calc", Input("chain.txt", c.definitions + call)});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, Printed(c.value));
    EXPECT_EQ(o.status, 0);
  }
}

TEST_F(LongChainsCli, CalcReportsDeepNestingAndFails) {
  for (const Deep &d : DeepTexts()) {
    SCOPED_TRACE(d.label);
    // "3*3" comes first, so "9" shows that lines before the deep one are still evaluated and
    // printed; the deep line then makes --calc exit with status 1.
    ProgramOutcome o = Run({"--calc", Input("deep.txt", "3*3\n" + d.text)});
    EXPECT_EQ(o.out, "9\n");
    EXPECT_EQ(o.err, kTooDeep);
    EXPECT_EQ(o.status, 1);
  }
}

}  // namespace
