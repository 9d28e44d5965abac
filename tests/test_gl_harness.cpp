/* The headless GL harness: context without a display, program building and
   its logs, exact one-pixel-per-input evaluation on the card, GLSL 1.20
   features and glslangValidator checks. */
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include "gl_harness.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Vec4 = std::array<float, 4>;

// Copies the float's storage into an integer with memcpy, so comparisons see every bit: -0.0 and
// +0.0 differ, and two NaNs match only when their patterns are identical.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

/* Exact comparison of float results, bit for bit, with a readable message. */
::testing::AssertionResult same_floats(const std::vector<Vec4> &expected, const std::vector<Vec4> &actual) {
  // A size mismatch is reported first; the loops below index both vectors by the expected size and
  // would read past a shorter actual vector.
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "expected " << expected.size() << " results, got " << actual.size();
  // Walks results in order and returns at the first differing component, so the message names one
  // result index and one component, with both values and their hex bit patterns; the trailing
  // std::dec puts the stream back into decimal.
  for (size_t i = 0; i < expected.size(); ++i)
    for (size_t c = 0; c < 4; ++c)
      if (bits(expected[i][c]) != bits(actual[i][c]))
        return ::testing::AssertionFailure()
               << "result " << i << " component " << c << ": expected " << ::testing::PrintToString(expected[i][c])
               << " (bits 0x" << std::hex << bits(expected[i][c]) << "), got "
               << ::testing::PrintToString(actual[i][c]) << " (bits 0x" << bits(actual[i][c]) << ")" << std::dec;
  return ::testing::AssertionSuccess();
}

/* Names in 1..limit that are live shader or program objects. */
std::set<GLuint> live_shader_objects(GLuint limit) {
  // Snapshot of every shader or program name from 1 up to limit; 0 is never a valid object name.
  // Tests compare two snapshots, so any object created and not freed within the range shows up as
  // a difference. Names above limit are not seen.
  std::set<GLuint> names;
  for (GLuint n = 1; n <= limit; ++n)
    if (glIsShader(n) || glIsProgram(n))
      names.insert(n);
  return names;
}

// Minimal GLSL 1.20 vertex stage that passes gl_Vertex through; with kFragment it is the
// known-good build input, and each also serves as a wrong-stage source for the compile and glslang
// tests.
const char kVertex[] =
    "#version 120\n"
    "void main(){ gl_Position = gl_Vertex; }\n";

const char kFragment[] =
    "#version 120\n"
    "void main(){ gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n";

// Every TEST_F below starts with the context created; a fatal assertion in SetUp makes gtest skip
// the test body, so no test runs GL calls without a context.
class GlHarness : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gltest_context_create(&error)) << error;
  }
};

} // namespace

TEST(GlHarnessContext, ComesUpWithoutAnyDisplay) {
  // Destroys any context left by earlier tests so the create below really starts from nothing,
  // with both display variables removed from the environment.
  gltest_context_destroy();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_EQ(getenv("DISPLAY"), nullptr);

  // Seeded with text so the test can see that a successful create clears the error string instead
  // of leaving it untouched.
  std::string error = "stale";
  ASSERT_TRUE(gltest_context_create(&error)) << error;
  EXPECT_EQ(error, "");
  const EGLContext context = eglGetCurrentContext();
  ASSERT_NE(context, EGL_NO_CONTEXT);
  // A current context with no draw surface: rendering can only go to objects the harness makes
  // itself, not to a window.
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);

  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  const char *glsl = reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(glsl, nullptr);
  int major = 0, minor = 0;
  // Both numbers must parse; any vendor text after "major.minor" is ignored by the %d.%d pattern.
  ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2) << version;
  // Encodes the version as major*10+minor so one comparison checks "at least 2.1": "2.1" gives 21,
  // "3.0" gives 30, "2.0" gives 20 and fails.
  EXPECT_GE(major * 10 + minor, 21) << version;
  ASSERT_EQ(std::sscanf(glsl, "%d.%d", &major, &minor), 2) << glsl;
  // GLSL minor versions have two digits, hence *100: "1.20" gives 120, "1.10" gives 110 and fails,
  // "4.60" gives 460.
  EXPECT_GE(major * 100 + minor, 120) << glsl;
  /* GLEW loaded the entry points the harness and its users call. */
  EXPECT_NE(glCreateShader, nullptr);
  EXPECT_NE(glGenFramebuffers, nullptr);
  EXPECT_NE(glClampColor, nullptr);
  // No error may be pending after creation and the queries, so later tests that check glGetError
  // start from a clean state.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  /* A second create reuses the context. */
  error = "stale";
  ASSERT_TRUE(gltest_context_create(&error)) << error;
  EXPECT_EQ(error, "");
  // The same handle proves the second create made no new context.
  EXPECT_EQ(eglGetCurrentContext(), context);
}

TEST(GlHarnessContext, SecondCreateMakesTheContextCurrentAgain) {
  ASSERT_TRUE(gltest_context_create(nullptr));
  const EGLContext context = eglGetCurrentContext();
  ASSERT_NE(context, EGL_NO_CONTEXT);
  // Unbinds the context by hand, without destroying it; create must then find the existing context
  // and make it current again rather than build another.
  ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
  ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  ASSERT_TRUE(gltest_context_create(nullptr));
  EXPECT_EQ(eglGetCurrentContext(), context);
}

TEST(GlHarnessContext, DestroyThenCreateAgainWorks) {
  ASSERT_TRUE(gltest_context_create(nullptr));
  gltest_context_destroy();
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // Destroy must tolerate being called with no context; the create and evaluation that follow show
  // nothing from the torn-down context lingers.
  gltest_context_destroy(); /* harmless twice */

  std::string error;
  ASSERT_TRUE(gltest_context_create(&error)) << error;
  std::vector<Vec4> out;
  std::string log;
  // in0 names each input vec4 inside the expression; an empty prelude adds no declarations.
  ASSERT_TRUE(gltest_eval("", "in0 + vec4(1.0)", {{1.0f, 2.0f, 3.0f, 4.0f}}, &out, &log)) << log;
  EXPECT_TRUE(same_floats({{2.0f, 3.0f, 4.0f, 5.0f}}, out));
}

TEST(GlHarnessContext, DrawAndDestroyCyclesLeaveNothingBehind) {
  /* Ends with the context destroyed after drawing: in the sanitizer build
     the leak check at exit then sees whatever the driver kept. */
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::string error;
    ASSERT_TRUE(gltest_context_create(&error)) << "cycle " << cycle << ": " << error;
    std::vector<Vec4> out;
    std::string log;
    // Cycle values 0, 1, 2 give inputs like {2,-2,0.5,3} and results {4,4,0.25,9}; in cycle 0, -c
    // is -0.0 and its square is +0.0, which matches c*c bit for bit.
    const float c = static_cast<float>(cycle);
    ASSERT_TRUE(gltest_eval("", "in0 * in0", {{c, -c, 0.5f, 3.0f}}, &out, &log)) << log;
    EXPECT_TRUE(same_floats({{c * c, c * c, 0.25f, 9.0f}}, out)) << "cycle " << cycle;
    gltest_context_destroy();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  }
}

// With no context at all, the compile call must create one itself and leave it current.
TEST(GlHarnessContext, FunctionsCreateTheContextThemselves) {
  gltest_context_destroy();
  std::string log;
  EXPECT_TRUE(gltest_compile_fragment(kFragment, &log)) << log;
  EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(GlHarness, ProgramBuildsAndLinks) {
  // Seeded with "stale" to show a successful build replaces the log rather than appending to it.
  // The returned program belongs to the test, which deletes it.
  std::string log = "stale";
  const GLuint program = gltest_program_build(kVertex, kFragment, &log);
  ASSERT_NE(program, 0u) << log;
  EXPECT_TRUE(glIsProgram(program));
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  EXPECT_EQ(log.find("stale"), std::string::npos);
  glDeleteProgram(program);
}

TEST_F(GlHarness, FragmentSyntaxErrorFailsWithTheDriverLog) {
  std::string log;
  const std::string broken = "#version 120\nvoid main(){ gl_FragColor = vec4(1.0) +; }\n";
  EXPECT_EQ(gltest_program_build(kVertex, broken, &log), 0u);
  EXPECT_NE(log.find("fragment shader:"), std::string::npos) << log;
  /* The driver's own words follow the heading. */
  EXPECT_GT(log.size(), std::string("fragment shader:\n").size() + 5) << log;
  EXPECT_NE(log.find("error"), std::string::npos) << log;
}

TEST_F(GlHarness, VertexSyntaxErrorFailsWithTheDriverLog) {
  std::string log;
  const std::string broken = "#version 120\nvoid main(){ gl_Position = gl_Vertex }\n";
  EXPECT_EQ(gltest_program_build(broken, kFragment, &log), 0u);
  EXPECT_NE(log.find("vertex shader:"), std::string::npos) << log;
  // kFragment is valid, so only the failing vertex stage's heading may appear in the log.
  EXPECT_EQ(log.find("fragment shader:"), std::string::npos) << log;
  EXPECT_NE(log.find("error"), std::string::npos) << log;
}

TEST_F(GlHarness, LinkErrorFailsWithTheDriverLog) {
  /* Compiles, but the declared function is defined nowhere. */
  const std::string fragment =
      "#version 120\nvec4 nowhere(float x);\nvoid main(){ gl_FragColor = nowhere(1.0); }\n";
  std::string log;
  // The undeclared-body function is only a link-time problem, so compiling the fragment alone
  // succeeds; the build below then fails under the link heading and the log names the missing
  // function.
  ASSERT_TRUE(gltest_compile_fragment(fragment, &log)) << log;
  EXPECT_EQ(gltest_program_build(kVertex, fragment, &log), 0u);
  EXPECT_NE(log.find("program link:"), std::string::npos) << log;
  EXPECT_NE(log.find("nowhere"), std::string::npos) << log;
}

TEST_F(GlHarness, FailedBuildsLeaveNoShaderOrProgramObjects) {
  const std::string bad_fragment = "#version 120\nvoid main(){ gl_FragColor = oops; }\n";
  const std::string bad_vertex = "#version 120\nvoid main(){ gl_Position = oops; }\n";
  const std::string unlinked = "#version 120\nvec4 nowhere();\nvoid main(){ gl_FragColor = nowhere(); }\n";
  // The range of names scanned for leaks; objects with larger names would go unnoticed.
  const GLuint limit = 4096;
  const std::set<GLuint> before = live_shader_objects(limit);
  // Three rounds so a leak on any failure path adds objects every round; covers a bad fragment, a
  // bad vertex, both, a link failure, each compile-only call and an evaluation with a bad
  // expression.
  for (int round = 0; round < 3; ++round) {
    std::string log;
    EXPECT_EQ(gltest_program_build(kVertex, bad_fragment, &log), 0u);
    EXPECT_EQ(gltest_program_build(bad_vertex, kFragment, &log), 0u);
    EXPECT_EQ(gltest_program_build(bad_vertex, bad_fragment, &log), 0u);
    EXPECT_EQ(gltest_program_build(kVertex, unlinked, &log), 0u);
    EXPECT_FALSE(gltest_compile_fragment(bad_fragment, &log));
    EXPECT_FALSE(gltest_compile_vertex(bad_vertex, &log));
    std::vector<Vec4> out;
    EXPECT_FALSE(gltest_eval("", "oops", {{0, 0, 0, 0}}, &out, &log));
  }
  EXPECT_EQ(live_shader_objects(limit), before);
  /* A successful build leaves exactly its program. */
  std::string log;
  // After a successful build, exactly one new name, the program, is expected to stay live; no
  // shader object may remain.
  const GLuint program = gltest_program_build(kVertex, kFragment, &log);
  ASSERT_NE(program, 0u) << log;
  std::set<GLuint> expected = before;
  expected.insert(program);
  EXPECT_EQ(live_shader_objects(limit), expected);
  glDeleteProgram(program);
  // Deleting the program must bring the live set back to the baseline.
  EXPECT_EQ(live_shader_objects(limit), before);
}

TEST_F(GlHarness, CompileOnlyChecksOneStage) {
  std::string log = "stale";
  EXPECT_TRUE(gltest_compile_fragment(kFragment, &log)) << log;
  EXPECT_EQ(log.find("stale"), std::string::npos);
  EXPECT_TRUE(gltest_compile_vertex(kVertex, &log)) << log;

  /* Each stage's own built-ins: gl_Position is no fragment variable,
     gl_FragColor no vertex variable. */
  EXPECT_FALSE(gltest_compile_fragment(kVertex, &log));
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(gltest_compile_vertex(kFragment, &log));
  EXPECT_FALSE(log.empty());

  EXPECT_FALSE(gltest_compile_fragment("#version 120\nvoid main(){ float x = ; }\n", &log));
  EXPECT_NE(log.find("error"), std::string::npos) << log;
  // An empty source must be rejected too.
  EXPECT_FALSE(gltest_compile_fragment("", &log));
}

TEST_F(GlHarness, EvalComputesExactFloatResults) {
  const std::vector<Vec4> inputs = {
      {-1.0f, -2.5f, -1e30f, -0.1f},
      {1e-7f, -1e-7f, 1e30f, 0.0f},
      {1.5f, 2.0f, 255.75f, 65536.0f},
      {0.3f, 3.14159265f, 123456.789f, 16777215.0f},
      {-3.0e38f, 1.0e38f, 1.17549435e-38f, -0.5f},
  };
  std::vector<Vec4> expected;
  for (const Vec4 &in : inputs) {
    Vec4 e;
    for (size_t c = 0; c < 4; ++c)
      e[c] = in[c] * 2.0f + 1.0f; /* built with -ffp-contract=off */
    expected.push_back(e);
  }
  /* Check the expectation itself covers what it claims. */
  EXPECT_EQ(expected[0][0], -1.0f);
  EXPECT_EQ(expected[1][2], 2e30f);
  // -3e38*2 overflows to -infinity and adding 1 keeps it there, so the GPU must overflow the same
  // way.
  EXPECT_EQ(expected[4][0], -std::numeric_limits<float>::infinity()); /* overflow */
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "in0 * 2.0 + vec4(1.0)", inputs, &out, &log)) << log;
  EXPECT_TRUE(same_floats(expected, out));
}

TEST_F(GlHarness, EvalPassesInputsThroughBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  // memcpy builds a float from an exact bit pattern, which a float literal could not express.
  float nan_payload;
  const uint32_t payload_bits = 0x7fc12345u;
  std::memcpy(&nan_payload, &payload_bits, sizeof nan_payload);
  // An identity expression over extreme values: largest, lowest and smallest normal floats, the
  // float just below 1 (1 - epsilon/2), infinities, both zeros, subnormals and a NaN. Any
  // flushing, rounding or NaN canonicalising on the way to the card and back fails the bit
  // comparison.
  const std::vector<Vec4> inputs = {
      {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
       std::numeric_limits<float>::min(), -std::numeric_limits<float>::min()},
      {1.0f + std::numeric_limits<float>::epsilon(), 1.0f - std::numeric_limits<float>::epsilon() / 2, 0.1f,
       -0.7f},
      {inf, -inf, 0.0f, -0.0f},
      {16777215.0f, -8388607.5f, 2.0f / 3.0f, -1.0f / 3.0f},
      /* Subnormals and a NaN with a payload arrive untouched too. */
      {std::numeric_limits<float>::denorm_min(), -1e-40f, nan_payload, 1e-37f},
  };
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "in0", inputs, &out, &log)) << log;
  EXPECT_TRUE(same_floats(inputs, out));
}

TEST_F(GlHarness, EvalKeepsTheSignOfZero) {
  /* 1/x tells -0 from +0. */
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "vec4(1.0 / in0.x, 1.0 / in0.y, in0.x, in0.y)", {{-0.0f, 0.0f, 0.0f, 0.0f}}, &out,
                          &log))
      << log;
  const float inf = std::numeric_limits<float>::infinity();
  // 1/-0 gives -inf and 1/+0 gives +inf, and the passed-through zeros keep their signs.
  EXPECT_TRUE(same_floats({{-inf, inf, -0.0f, 0.0f}}, out));
}

TEST_F(GlHarness, EvalKeepsNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vec4> out;
  std::string log;
  // NaN bits produced by the card need not match any CPU pattern, so these components are checked
  // with isnan rather than same_floats; sqrt(-1) and 0/0 must both produce NaN.
  ASSERT_TRUE(gltest_eval("", "vec4(in0.x, sqrt(in0.y), in0.z / in0.w, 0.0)", {{nan, -1.0f, 0.0f, 0.0f}},
                          &out, &log))
      << log;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(std::isnan(out[0][0])) << out[0][0];
  EXPECT_TRUE(std::isnan(out[0][1])) << out[0][1];
  EXPECT_TRUE(std::isnan(out[0][2])) << out[0][2];
  EXPECT_EQ(out[0][3], 0.0f);
}

TEST_F(GlHarness, EvalThousandInputsLandOnTheirOwnPixels) {
  const size_t n = 1000;
  std::vector<Vec4> inputs(n), expected(n);
  for (size_t i = 0; i < n; ++i) {
    const float f = static_cast<float>(i);
    // Every component depends on i, so a result written to the wrong pixel or read back in the
    // wrong order changes the comparison. (f + 0.25) - f is exactly 0.25 for all f here; the last
    // component runs from 993 down to -6.
    inputs[i] = {f, -f, f + 0.25f, 1000.0f - f};
    expected[i] = {f * 3.0f, -f, (f + 0.25f) - f, 1000.0f - f - 7.0f};
  }
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "vec4(in0.x * 3.0, in0.y, in0.z - in0.x, in0.w - 7.0)", inputs, &out, &log))
      << log;
  EXPECT_TRUE(same_floats(expected, out));
}

TEST_F(GlHarness, EvalFillsRowsUpToTheLastPartialOne) {
  /* Inputs travel in rows of 256: counts around the row boundaries. */
  for (size_t n : {255u, 256u, 257u, 511u, 512u, 513u, 5000u}) {
    std::vector<Vec4> inputs(n), expected(n);
    for (size_t i = 0; i < n; ++i) {
      const float f = static_cast<float>(i);
      inputs[i] = {f, static_cast<float>(n - i), -f, 0.5f};
      // The second component counts down from n, so the first input expects n + 1.
      expected[i] = {f + 1.0f, static_cast<float>(n - i) + 1.0f, 1.0f - f, 1.5f};
    }
    std::vector<Vec4> out;
    std::string log;
    ASSERT_TRUE(gltest_eval("", "in0 + vec4(1.0)", inputs, &out, &log)) << n << " inputs: " << log;
    EXPECT_TRUE(same_floats(expected, out)) << n << " inputs";
  }
}

TEST_F(GlHarness, EvalOfOneInputAndOfNone) {
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "in0.wzyx", {{1.0f, 2.0f, 3.0f, 4.0f}}, &out, &log)) << log;
  EXPECT_TRUE(same_floats({{4.0f, 3.0f, 2.0f, 1.0f}}, out));

  // Prefilled with three entries: a successful run with no inputs must clear the output, not leave
  // it untouched.
  out.assign(3, Vec4{9, 9, 9, 9});
  ASSERT_TRUE(gltest_eval("", "in0", {}, &out, &log)) << log;
  EXPECT_TRUE(out.empty());
  /* No inputs still compiles the shader. */
  EXPECT_FALSE(gltest_eval("", "in0 +", {}, &out, &log));
  EXPECT_FALSE(log.empty());
}

TEST_F(GlHarness, EvalFailureReportsTheLogAndNoOutputs) {
  // Prefilled so the test sees that a failed evaluation empties the output.
  std::vector<Vec4> out(2, Vec4{1, 2, 3, 4});
  std::string log;
  // The expression yields a vec3 where a vec4 result is needed, so the fragment stage fails to
  // compile.
  EXPECT_FALSE(gltest_eval("", "vec3(in0.xyz)", {{1, 2, 3, 4}}, &out, &log));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(log.find("fragment shader:"), std::string::npos) << log;

  out.assign(1, Vec4{1, 2, 3, 4});
  // An unfinished declaration in the prelude fails the build just as a bad expression does.
  EXPECT_FALSE(gltest_eval("float broken(", "in0", {{1, 2, 3, 4}}, &out, &log));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(log.empty());
  /* The prelude starts on line 2 of the shader. */
  EXPECT_FALSE(gltest_eval("\n\nfloat x = ;\n", "in0", {{1, 2, 3, 4}}, &out, &log));
  EXPECT_NE(log.find(":4("), std::string::npos) << log;

  /* A failure does not spoil the next evaluation. */
  ASSERT_TRUE(gltest_eval("", "-in0", {{1, 2, 3, 4}}, &out, &log)) << log;
  EXPECT_TRUE(same_floats({{-1, -2, -3, -4}}, out));
}

TEST_F(GlHarness, EvalRunsTranslatedFunctionsFromThePrelude) {
  /* The shape the translator produces: type definitions, then a function
     of float arguments built from macro calls that the prelude defines. */
  const std::string prelude =
      "#define CALC_MACROS_GLSL\n"
      "#define ADDCRC(rr,ri,a,br,bi) rr = (a) + (br); ri = (bi);\n"
      "// ---- Type definitions ----\n"
      "#ifndef __type_decl_complex_t\n"
      "#define __type_decl_complex_t\n"
      "struct complex_t{ float re,im; };\n"
      "#endif /* __type_decl_complex_t */\n"
      "// ---- End type definitions ----\n"
      "\n"
      "complex_t f ( float arg0 )\n"
      "{\n"
      "const complex_t tmp1 = complex_t(0.0,2.000000);\n"
      "complex_t tmp2;\n"
      "ADDCRC(tmp2.re,tmp2.im,arg0,tmp1.re,tmp1.im);\n"
      "return tmp2;\n"
      "}\n";
  // f returns (arg0 + 0.0, 2.0), so each result is {x, 2, 0, 1}; 1e20 + 0.0 stays exactly 1e20.
  const std::vector<Vec4> inputs = {{0.0f, 0, 0, 0}, {-3.5f, 0, 0, 0}, {1e20f, 0, 0, 0}};
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval(prelude, "vec4(f(in0.x).re, f(in0.x).im, 0.0, 1.0)", inputs, &out, &log)) << log;
  EXPECT_TRUE(same_floats({{0.0f, 2.0f, 0, 1}, {-3.5f, 2.0f, 0, 1}, {1e20f, 2.0f, 0, 1}}, out));
}

TEST_F(GlHarness, Glsl120ArraysCompileAndRun) {
  /* Array types, arrays returned from functions and whole-array assignment
     are GLSL 1.20 features. */
  const std::string prelude =
      "#define real3x1_t float[3]\n"
      "real3x1_t triple(float x){ return float[3](x, 2.0 * x, 3.0 * x); }\n"
      "float[3] reversed(float[3] a){ float[3] r = float[3](a[2], a[1], a[0]); return r; }\n";
  std::string log;
  EXPECT_TRUE(gltest_compile_fragment("#version 120\n" + prelude +
                                          "void main(){ float[3] a; a = triple(1.0);"
                                          " gl_FragColor = vec4(a[0], a[1], a[2], 1.0); }\n",
                                      &log))
      << log;
  EXPECT_TRUE(gltest_compile_vertex("#version 120\n" + prelude +
                                        "void main(){ float[3] a = reversed(triple(1.0));"
                                        " gl_Position = vec4(a[0], a[1], a[2], 1.0); }\n",
                                    &log))
      << log;

  std::vector<Vec4> out;
  // For x = 1.5, triple gives (1.5, 3, 4.5), reversed puts 4.5 first, and in0.yz is (-1, 7); for x
  // = -0.25 the two picks are -0.75 and -0.5.
  ASSERT_TRUE(gltest_eval(prelude, "vec4(reversed(triple(in0.x))[0], triple(in0.x)[1], in0.yz)",
                          {{1.5f, -1.0f, 7.0f, 0.0f}, {-0.25f, 0.0f, 1e10f, 0.0f}}, &out, &log))
      << log;
  EXPECT_TRUE(same_floats({{4.5f, 3.0f, -1.0f, 7.0f}, {-0.75f, -0.5f, 0.0f, 1e10f}}, out));
}

TEST_F(GlHarness, EvalIgnoresStateLeftByEarlierDrawing) {
  /* State a graph drawing might leave behind must not change the results. */
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
  glPointSize(5.0f);
  glEnable(GL_CLIP_PLANE0);
  const GLdouble plane[4] = {0.0, 0.0, 0.0, -1.0}; /* clips everything */
  glClipPlane(GL_CLIP_PLANE0, plane);
  glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_TRUE);
  glClampColor(GL_CLAMP_READ_COLOR, GL_TRUE);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
  // Confirms every state call was accepted, so a wrong result below comes from the evaluation and
  // not from a rejected setup call.
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<Vec4> inputs;
  // Values such as 80 and -8 lie outside [0,1], so any clamping left on would show in the
  // comparison.
  for (int i = 0; i < 9; ++i)
    inputs.push_back({static_cast<float>(i) * 10.0f, -2.0f, 3.0f, static_cast<float>(-i)});
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "in0", inputs, &out, &log)) << log;
  EXPECT_TRUE(same_floats(inputs, out));
}

TEST_F(GlHarness, EvalLetsTheCallerSetUniformsAndTextures) {
  /* A look-up-table-like sampler on texture unit 1, its scale and a
     parameter, all set by the caller before drawing. */
  const float texels[] = {10.0f, 20.0f, 30.0f, 40.0f, -1.0f, -2.0f, -3.0f, -4.0f};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A 2x1 RGBA32F texture: texels[0..3] form the left pixel, texels[4..7] the right. Nearest
  // filtering returns stored values exactly, with no blending between pixels.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 1, 0, GL_RGBA, GL_FLOAT, texels);
  // Unit 0 is made active again so the only binding on unit 1 is the texture the sampler reads.
  glActiveTexture(GL_TEXTURE0);

  const std::string prelude =
      "uniform sampler2D s3;\n"
      "uniform vec4 s3_scl;\n"
      "uniform float k;\n";
  int calls = 0;
  GLuint seen_program = 0;
  // The callback runs with the program already current, so plain glUniform calls reach it; the
  // sampler is pointed at unit 1, where the texture was bound.
  auto setup = [&](GLuint program) {
    ++calls;
    seen_program = program;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program);
    glUniform1i(glGetUniformLocation(program, "s3"), 1);
    glUniform4f(glGetUniformLocation(program, "s3_scl"), 0.5f, 1.0f, 1.0f, 1.0f);
    glUniform1f(glGetUniformLocation(program, "k"), -3.0f);
  };
  /* Texel centres at 0.5 and 1.5 pixels: x times 1/width. */
  std::vector<Vec4> inputs = {{0.5f, 0.5f, 2.0f, 0.0f}, {1.5f, 0.5f, 4.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}};
  std::vector<Vec4> out;
  std::string log;
  ASSERT_TRUE(gltest_eval(prelude, "texture2D(s3, vec2(in0.x, in0.y) * s3_scl.xy) + vec4(in0.z * k)", inputs,
                          &out, &log, setup))
      << log;
  EXPECT_EQ(calls, 1);
  EXPECT_NE(seen_program, 0u);
  EXPECT_TRUE(same_floats({{4.0f, 14.0f, 24.0f, 34.0f}, {-13.0f, -14.0f, -15.0f, -16.0f}, {10, 20, 30, 40}}, out));

  /* A GL error raised by the caller's set-up fails the evaluation. */
  EXPECT_FALSE(gltest_eval(prelude, "vec4(k)", inputs, &out, &log,
                           [](GLuint) { glUniform1i(-2, 0); /* invalid location */ }));
  EXPECT_NE(log.find("GL error"), std::string::npos) << log;
  EXPECT_TRUE(out.empty());
  glDeleteTextures(1, &texture);
}

TEST_F(GlHarness, GlslangAcceptsValidAndRejectsBrokenShaders) {
  // Skipped rather than failed on machines without the validator.
  if (!gltest_glslang_available())
    GTEST_SKIP() << "glslangValidator not installed (package glslang-tools)";
  std::string log;
  EXPECT_TRUE(gltest_glslang_validate(kFragment, "frag", &log)) << log;
  EXPECT_TRUE(gltest_glslang_validate(kVertex, "vert", &log)) << log;

  // The validator's own messages use an upper-case ERROR tag, so the log must carry them.
  EXPECT_FALSE(gltest_glslang_validate("#version 120\nvoid main(){ gl_FragColor = vec4(1.0) +; }\n", "frag", &log));
  EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
  EXPECT_FALSE(gltest_glslang_validate("#version 120\nvoid main(){ gl_Position = undefined_name; }\n", "vert",
                                       &log));
  EXPECT_NE(log.find("undefined_name"), std::string::npos) << log;

  /* The extension selects the stage: each stage's source fails as the other. */
  EXPECT_FALSE(gltest_glslang_validate(kVertex, "frag", &log));
  EXPECT_FALSE(gltest_glslang_validate(kFragment, "vert", &log));
  /* GLSL 1.20 arrays pass. */
  EXPECT_TRUE(gltest_glslang_validate("#version 120\nfloat[3] t(float x){ return float[3](x, x, x); }\n"
                                      "void main(){ float[3] a = t(1.0); gl_FragColor = vec4(a[0]); }\n",
                                      "frag", &log))
      << log;
}

// No availability check: the stage argument must be rejected even where the validator is missing.
// A full stage name, a shell-like string, null and empty all fail, and the first log must mention
// the stage.
TEST_F(GlHarness, GlslangRejectsUnknownStages) {
  std::string log;
  EXPECT_FALSE(gltest_glslang_validate(kFragment, "fragment", &log));
  EXPECT_NE(log.find("stage"), std::string::npos) << log;
  EXPECT_FALSE(gltest_glslang_validate(kFragment, "frag; true", &log));
  EXPECT_FALSE(gltest_glslang_validate(kFragment, nullptr, &log));
  EXPECT_FALSE(gltest_glslang_validate(kFragment, "", &log));
}

TEST_F(GlHarness, GlslangRunsWithoutAShellAndRemovesItsFile) {
  if (!gltest_glslang_available())
    GTEST_SKIP() << "glslangValidator not installed (package glslang-tools)";
  // mkdtemp replaces the Xs in place, giving a fresh private directory.
  char dir_template[] = "/tmp/gltest_dir_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const char *old_tmpdir = getenv("TMPDIR");
  // Copied before setenv, which can invalidate the pointer getenv returned.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  // Redirects temporary files into the private directory so anything the validator's run leaves
  // behind can be counted afterwards.
  setenv("TMPDIR", dir.c_str(), 1);

  const std::string marker = dir + "/injected";
  // The comment line holds quote, $() and backtick commands that create the marker file if the
  // source ever passes through a shell; the marker would then show up among the leftovers.
  const std::string source = "#version 120\n// '; touch " + marker + "; ' $(touch " + marker + ") `touch " +
                             marker + "`\nvoid main(){ gl_FragColor = vec4(1.0); }\n";
  std::string log;
  EXPECT_TRUE(gltest_glslang_validate(source, "frag", &log)) << log;
  // A failing run must clean up its file as well.
  EXPECT_FALSE(gltest_glslang_validate("#version 120\nvoid main(){ x; }\n", "vert", &log));

  // Restores the environment before any check that could return early.
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::vector<std::string> left;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        left.push_back(e->d_name);
    closedir(d);
  }
  // Leftovers are deleted so the directory can always be removed, even when the test fails.
  for (const std::string &name : left)
    unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
  EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
}
