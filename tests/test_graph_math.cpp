/* Scene arithmetic: tick steps and positions, matrices, vectors and
   quaternions. Matrices are compared with what the GL's own fixed-function
   matrix stack makes (glFrustum, glOrtho, glRotatef...) on a headless
   context, not with formulas copied from the code. */
#include "graphlib/mat4.h"
#include "graphlib/ticks.h"

#include "gl_harness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Non-finite inputs for the degenerate table, where each of lo, hi, pixels and spacing is given
// NaN or an infinity in turn.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Only used to turn degrees and quarter turns into radians for quat_from_axis_angle.
const double kPi = 3.14159265358979323846;

/* {====== Ticks */

struct TickCase {
  // The table's "raw" values are spacing * (hi - lo) / pixels, the distance in units that spacing
  // pixels cover; for the first row that is 40 * 2 / 400 = 0.2.
  double lo, hi, pixels, spacing; /* arguments */
  // first is the tick at or below lo and count the ticks up to hi; for the first row: -1 + 8 *
  // 0.25 = 1, so 9 ticks.
  double first, step;             /* expected */
  int count;
  const char *why;
};

// Worked row "-11, 11, 100, 10": raw 10 * 22 / 100 = 2.2 goes up to 2.5, the largest multiple of
// 2.5 not above -11 is -12.5, and -12.5 + 9 * 2.5 = 10 is the last one not above 11, so 10 ticks.
// Together with the degenerate list, the "0, 9999" row and the "0, 10000" row fix the largest
// count at 10000.
const TickCase tick_cases[] = {
    /* The raw distance 0.2 is not below 0.2: the next step, 0.25. */
    {-1, 1, 400, 40, -1, 0.25, 9, "400 px, spacing 40"},
    {-1, 1, 600, 40, -1, 0.2, 11, "600 px, spacing 40"},
    {-1, 1, 100, 40, -1, 1, 3, "100 px, spacing 40"},
    {-1, 1, 400, 8, -1, 0.05, 41, "fine grid"},
    {0, 10, 500, 40, 0, 1, 11, "raw 0.8 gives a whole power of ten"},
    {0, 15, 400, 40, 0, 2, 8, "raw 1.5 gives 2"},
    {-11, 11, 100, 10, -12.5, 2.5, 10, "raw 2.2 gives 2.5; first tick below lo"},
    {100, 130, 400, 40, 100, 5, 7, "raw 3 gives 5; hi itself is a tick"},
    {-7.3, -2.1, 300, 40, -8, 1, 6, "all negative"},
    {0, 1e6, 800, 40, 0, 1e5, 11, "raw 5e4 equals 0.5m: the next step"},
    {0.305, 0.368, 400, 40, 0.3, 0.01, 7, "small range"},
    {1.1e-9, 3.1e-9, 200, 40, 1e-9, 5e-10, 5, "tiny range"},
    {0, 0.9, 333.3, 40, 0, 0.2, 5, "fractional pixel count"},
    {1e15, 1e15 + 4, 400, 40, 1e15, 0.5, 9, "narrow range far from zero"},
    {0, 9999, 9999, 1, 0, 1, 10000, "exactly the largest count"},
    {-3, 7, 50, 40, -10, 10, 2, "first tick below lo, one in range"},
    {0.5, 0.7, 10, 40, 0, 1, 1, "a single tick, below lo"},
};

// EXPECT_DOUBLE_EQ allows a few ulps, so rows such as the 1e15 one check that first and step come
// out as exact round values and not merely close ones.
TEST(GraphTicks, TableOfRanges) {
  for (const TickCase &c : tick_cases) {
    GraphTicks t = graph_ticks(c.lo, c.hi, c.pixels, c.spacing);
    // The loop runs every row in one test, so the trace is what names the failing row.
    SCOPED_TRACE(std::string(c.why) + ": graph_ticks(" + std::to_string(c.lo) + ", " +
                 std::to_string(c.hi) + ", " + std::to_string(c.pixels) + ", " +
                 std::to_string(c.spacing) + ")");
    EXPECT_DOUBLE_EQ(t.step, c.step);
    EXPECT_DOUBLE_EQ(t.first, c.first);
    EXPECT_EQ(t.count, c.count);
  }
}

struct DegenerateCase {
  double lo, hi, pixels, spacing;
  const char *why;
};

// Each row must give the all-zero result: an empty or reversed range, any non-finite argument, a
// width, step or pixels / spacing quotient that overflows or underflows, or more than 10000 ticks.
const DegenerateCase degenerate_cases[] = {
    {1, 1, 400, 40, "empty range"},
    {0, 0, 400, 40, "empty range at zero"},
    {2, 1, 400, 40, "reversed range"},
    {kNaN, 1, 400, 40, "NaN lo"},
    {0, kNaN, 400, 40, "NaN hi"},
    {kNaN, kNaN, 400, 40, "NaN range"},
    {0, kInf, 400, 40, "infinite hi"},
    {-kInf, 0, 400, 40, "infinite lo"},
    {-kInf, kInf, 400, 40, "infinite both"},
    {-1e308, 1e308, 400, 40, "width overflows"},
    {0, 1.7e308, 1, 1, "step overflows"},
    {0, 5e-324, 400, 40, "step underflows"},
    {-1, 1, 0, 40, "zero pixels"},
    {-1, 1, -400, 40, "negative pixels"},
    {-1, 1, kNaN, 40, "NaN pixels"},
    {-1, 1, kInf, 40, "infinite pixels"},
    {-1, 1, 400, 0, "zero spacing"},
    {-1, 1, 400, -40, "negative spacing"},
    {-1, 1, 400, kNaN, "NaN spacing"},
    {-1, 1, 400, kInf, "infinite spacing"},
    {0, 10000, 10000, 1, "one more than the largest count"},
    {0, 1, 1e12, 1, "a trillion ticks"},
    {0, 1, DBL_MAX, 1e-300, "pixels / spacing overflows"},
};

// count, first and step must all be exactly zero, so a caller that tests only count still never
// reads a stale step.
TEST(GraphTicks, NoTicksWithoutAFiniteBoundedCount) {
  for (const DegenerateCase &c : degenerate_cases) {
    GraphTicks t = graph_ticks(c.lo, c.hi, c.pixels, c.spacing);
    SCOPED_TRACE(c.why);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.first, 0.0);
    EXPECT_EQ(t.step, 0.0);
  }
}

/* The next smaller round step: ... 1, 2, 2.5, 5, 10 ... */
double smaller_round_step(double step) {
  // Worked: step 0.25 gives log10 -0.602, p = 0.1 and d = 2.5, so the result is 0.2. The 1e-9
  // nudge keeps an exact power such as 1000, whose log10 may come out just under 3, from being
  // floored a decade low.
  double p = pow(10.0, floor(log10(step) + 1e-9));
  double d = step / p;
  // The cut-offs sit between the round mantissas 1, 2, 2.5 and 5, so rounding error in d cannot
  // change the branch: 5 maps to 2.5, 2.5 to 2, 2 to 1, and 1 to 0.5 of the same decade.
  if (d > 4.9) return 2.5 * p;
  if (d > 2.4) return 2 * p;
  if (d > 1.9) return p;
  return 0.5 * p;
}

/* Deterministic pseudo-random numbers in [0, 1). */
struct Lcg {
  // Fixed seeds make every generated row the same on each run, so a failing row number can be
  // reproduced.
  uint64_t s;
  double next() {
    // The multiply and add wrap modulo 2^64 as unsigned arithmetic.
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits divided by 2^53 give a double in [0, 1) with no rounding.
    return (double)(s >> 11) / 9007199254740992.0;
  }
};

/* What the ticks promise, checked over many ranges: round steps, at least
   `spacing` pixels apart and no rounder step would do, the first tick at or
   below lo, the last one not above hi, and every multiple in between. */
TEST(GraphTicks, RoundStepsAtLeastSpacingApartCoveringTheRange) {
  Lcg rng = {12345};
  for (int i = 0; i < 20000; i++) {
    // floor(next * 24) - 12 picks a decade from 1e-12 up to 1e11.
    double scale = pow(10.0, floor(rng.next() * 24) - 12);
    // lo lies within plus or minus 100 scales of zero, so some ranges sit far from zero compared
    // with their width.
    double lo = (rng.next() * 2 - 1) * scale * (1 + floor(rng.next() * 100));
    // The width runs from 0.001 to about 50 scales, so hi is always above lo.
    double hi = lo + scale * (0.001 + rng.next() * 50);
    double pixels = 10 + floor(rng.next() * 3000);
    double spacing = 2 + floor(rng.next() * 60);
    GraphTicks t = graph_ticks(lo, hi, pixels, spacing);
    char what[160];
    snprintf(what, sizeof what, "row %d: graph_ticks(%.17g, %.17g, %g, %g)", i, lo, hi, pixels, spacing);
    SCOPED_TRACE(what);
    ASSERT_GT(t.count, 0);
    ASSERT_GT(t.step, 0.0);

    // Splits the step into decade p and mantissa d in the same way as smaller_round_step.
    double p = pow(10.0, floor(log10(t.step) + 1e-9));
    double d = t.step / p;
    ASSERT_TRUE(fabs(d - 1) < 1e-9 || fabs(d - 2) < 1e-9 || fabs(d - 2.5) < 1e-9 || fabs(d - 5) < 1e-9)
        << "step " << t.step;

    double px_per_unit = pixels / (hi - lo);
    // The relative slack lets a step that lands exactly on spacing pass despite rounding in
    // px_per_unit.
    ASSERT_GE(t.step * px_per_unit, spacing * (1 - 1e-9)) << "ticks closer than spacing";
    // Minimality: the next rounder step would put ticks closer than spacing, so the chosen step is
    // the smallest that fits.
    ASSERT_LT(smaller_round_step(t.step) * px_per_unit, spacing * (1 + 1e-9)) << "a rounder step fits";

    // Tolerances scale with the step, because the ranges span 23 decades.
    double tol = t.step * 1e-6;
    double k = t.first / t.step;
    ASSERT_NEAR(k, nearbyint(k), 1e-6) << "first is not a multiple of step";
    ASSERT_LE(t.first, lo + tol);
    // The next tick lies above lo, so first is the largest multiple of step not above lo and not
    // merely some tick below it.
    ASSERT_GT(t.first + t.step, lo - tol);
    double last = t.first + (t.count - 1) * t.step;
    ASSERT_LE(last, hi + tol);
    // Likewise one more step would pass hi, so count is as large as the range allows.
    ASSERT_GT(last + t.step, hi - tol);
  }
}

/* }====== */

/* {====== Matrices against the GL's fixed-function stack */

class GraphMat4Gl : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    // Each test needs a current GL context; the ASSERT stops SetUp, and so the test, when none can
    // be made.
    ASSERT_TRUE(gltest_context_create(&error)) << error;
    // Drains errors left by earlier GL work, so the check in TearDown sees only this test's calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    glMatrixMode(GL_MODELVIEW);
    // The push saves whatever model-view matrix was current before the test, and the pop in
    // TearDown restores it.
    glPushMatrix();
  }
  void TearDown() override {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Any GL error from the calls a test made, glFrustum or glOrtho arguments included, fails that
    // test here.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  }
  /* The model-view matrix after `build` ran on an identity matrix. */
  template <class F> void gl_matrix(float out[16], F build) {
    glMatrixMode(GL_MODELVIEW);
    // Starting from identity makes the read matrix exactly what build multiplied in.
    glLoadIdentity();
    build();
    // GL returns the matrix column-major, the same layout the mat4 functions are compared in.
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
  }
};

// The tolerance grows with the expected value: with tol 1e-6 an element of 100 may differ by
// 1.01e-4, and one of 0 by 1e-6.
void expect_matrix_near(const float *got, const float *want, float tol, const std::string &what) {
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(got[i], want[i], tol * (1 + fabsf(want[i]))) << what << ", element [" << i << "]";
}

struct BoxCase {
  double l, r, b, t, n, f;
};

// The last two boxes have right below left and far before near; mat4_frustum and mat4_ortho must
// accept them and match GL, and TearDown checks that GL raised no error for them.
const BoxCase box_cases[] = {
    {-1, 1, -1, 1, 0.5, 5},
    {-0.2, 0.2, -0.1538, 0.1538, 0.5, 5.0},
    {-3, 1, 2, 7, 0.1, 100},
    {10, -10, -4, 4, 1, 2}, /* mirrored */
    {-1, 1, -1, 1, 3, 1},   /* far before near */
};

// Each box is checked twice, as a frustum and as an ortho box, against the matrix GL builds from
// the same six numbers.
TEST_F(GraphMat4Gl, FrustumAndOrthoMatchGl) {
  for (const BoxCase &c : box_cases) {
    char what[128];
    snprintf(what, sizeof what, "box (%g, %g, %g, %g, %g, %g)", c.l, c.r, c.b, c.t, c.n, c.f);
    float mine[16], gl[16];
    ASSERT_EQ(mat4_frustum(mine, c.l, c.r, c.b, c.t, c.n, c.f), 1) << what;
    gl_matrix(gl, [&] { glFrustum(c.l, c.r, c.b, c.t, c.n, c.f); });
    expect_matrix_near(mine, gl, 1e-6f, std::string("frustum ") + what);
    ASSERT_EQ(mat4_ortho(mine, c.l, c.r, c.b, c.t, c.n, c.f), 1) << what;
    gl_matrix(gl, [&] { glOrtho(c.l, c.r, c.b, c.t, c.n, c.f); });
    expect_matrix_near(mine, gl, 1e-6f, std::string("ortho ") + what);
  }
}

TEST_F(GraphMat4Gl, TranslationScalingAndProductsMatchGl) {
  Lcg rng = {99};
  for (int i = 0; i < 50; i++) {
    float a[16], b[16];
    for (int k = 0; k < 16; k++) {
      // Random dense matrices with entries in [-4, 4), so the order of the factors matters in
      // every product.
      a[k] = (float)(rng.next() * 8 - 4);
      b[k] = (float)(rng.next() * 8 - 4);
    }
    float tx = (float)(rng.next() * 20 - 10), ty = (float)(rng.next() * 20 - 10), tz = (float)(rng.next() * 20 - 10);
    float mine[16], gl[16], t[16], s[16];

    /* A . T . S, as glMultMatrix, glTranslate and glScale build it. */
    mat4_translation(t, tx, ty, tz);
    // The scale factors are the translation's components rotated by one place, so a mix-up of axes
    // between the two calls changes the result.
    mat4_scaling(s, tz, tx, ty);
    mat4_multiply(mine, a, t);
    // mine is both the output and the first operand here, so this also checks that writing the
    // product does not corrupt an input still being read.
    mat4_multiply(mine, mine, s);
    gl_matrix(gl, [&] {
      glMultMatrixf(a);
      glTranslatef(tx, ty, tz);
      glScalef(tz, tx, ty);
    });
    expect_matrix_near(mine, gl, 1e-5f, "A.T.S row " + std::to_string(i));

    mat4_multiply(mine, a, b);
    gl_matrix(gl, [&] {
      glMultMatrixf(a);
      glMultMatrixf(b);
    });
    expect_matrix_near(mine, gl, 1e-5f, "A.B row " + std::to_string(i));

    /* out aliasing the second operand */
    float b2[16];
    mat4_copy(b2, b);
    // The second operand now aliases the output; the expected result is still the A.B that gl
    // holds from the step before.
    mat4_multiply(b2, a, b2);
    expect_matrix_near(b2, gl, 1e-5f, "A.B into B, row " + std::to_string(i));
  }
}

struct RotationCase {
  float axis[3];
  float degrees;
};

// The axes include non-unit lengths, an axis of length 0.001, a zero angle and angles past 180
// degrees.
const RotationCase rotation_cases[] = {
    {{0, 0, 1}, 90}, {{1, 0, 0}, 30}, {{0, 1, 0}, -45}, {{1, 1, 1}, 120},
    {{3, -4, 12}, 200}, {{0.001f, 0, 0}, 10}, {{-2, 5, 0.5f}, 359}, {{0, 1, 0}, 0},
};

/* The quaternion matrix is laid out so that it turns by the opposite angle
   (glRotatef with -degrees); the axis need not be unit length. */
TEST_F(GraphMat4Gl, QuaternionMatrixIsGlRotateByTheOppositeAngle) {
  for (const RotationCase &c : rotation_cases) {
    float q[4], mine[16], gl[16];
    // The angle is passed in radians, while glRotatef takes degrees.
    quat_from_axis_angle(q, c.axis, (float)(c.degrees * kPi / 180));
    mat4_from_quat(mine, q);
    gl_matrix(gl, [&] { glRotatef(-c.degrees, c.axis[0], c.axis[1], c.axis[2]); });
    char what[96];
    snprintf(what, sizeof what, "axis (%g, %g, %g), %g degrees", c.axis[0], c.axis[1], c.axis[2], c.degrees);
    expect_matrix_near(mine, gl, 2e-6f, what);
  }
}

/* }====== */

/* {====== Matrices without GL */

void expect_identity(const float m[16], float tol, const std::string &what) {
  float id[16];
  mat4_identity(id);
  expect_matrix_near(m, id, tol, what);
}

TEST(GraphMat4, IdentityTransposeAndTransform) {
  float id[16];
  mat4_identity(id);
  // Element 4 * col + row is row `row`, column `col` in column-major storage.
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) EXPECT_EQ(id[4 * col + row], row == col ? 1.0f : 0.0f);

  /* Column-major: the translation sits in elements 12 to 14 and moves
     points (w = 1) but not directions (w = 0). */
  struct {
    float v[4];
    float want[4];
  } cases[] = {
      {{4, 5, 6, 1}, {5, 7, 9, 1}},
      {{4, 5, 6, 0}, {4, 5, 6, 0}},
      {{0, 0, 0, 2}, {2, 4, 6, 2}},
  };
  float t[16];
  mat4_translation(t, 1, 2, 3);
  for (auto &c : cases) {
    float out[4];
    mat4_transform(out, t, c.v);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(out[k], c.want[k]) << "component " << k;
  }
  float v[4] = {1, 1, 1, 1};
  // Output and input are the same array; (1, 1, 1, 1) moved by (1, 2, 3) becomes (2, 3, 4, 1).
  mat4_transform(v, t, v); /* in place */
  EXPECT_FLOAT_EQ(v[0], 2);
  EXPECT_FLOAT_EQ(v[2], 4);

  float a[16], b[16], ab[16], abt[16], at[16], bt[16], btat[16];
  for (int k = 0; k < 16; k++) {
    // Small whole numbers keep every product and sum exact in float, so the checks below can use a
    // tolerance of 0.
    a[k] = (float)(k * 7 % 11) - 5;
    b[k] = (float)(k * 5 % 13) - 6;
  }
  mat4_multiply(ab, a, b);
  mat4_transpose(abt, ab);
  mat4_transpose(at, a);
  mat4_transpose(bt, b);
  mat4_multiply(btat, bt, at);
  expect_matrix_near(abt, btat, 0, "(AB)^T = B^T A^T");
  mat4_transpose(at, at);
  expect_matrix_near(at, a, 0, "transposed twice");
}

struct InvertCase {
  float m[16];
  const char *why;
};

TEST(GraphMat4, InverseRoundTrips) {
  float frustum[16], ortho[16];
  ASSERT_EQ(mat4_frustum(frustum, -0.3, 0.2, -0.1, 0.15, 0.5, 5), 1);
  ASSERT_EQ(mat4_ortho(ortho, -3, 1, 2, 7, -1, 10), 1);
  float rot[16], q[4], axis[3] = {1, 2, 3};
  quat_from_axis_angle(q, axis, 1.1f);
  mat4_from_quat(rot, q);
  InvertCase cases[] = {
      {{0}, "identity"},
      {{0}, "frustum"},
      {{0}, "ortho"},
      {{0}, "rotation"},
      {{2, 0, 0, 0, 0, 0, 3, 0, 0, -4, 0, 0, 1, 2, 3, 1}, "permuting scale with translation"},
      {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, "zero pivots: needs row swaps"},
      {{1e-3f, 0, 0, 0, 0, 1e3f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "wide range of scales"},
      {{4, 1, 2, 0.5f, 1, 5, 1, 2, 2, 1, 6, 1, 0.5f, 2, 1, 7}, "dense"},
  };
  // The first four rows start as zeros and get their matrices only here, because the matrices are
  // computed at run time.
  mat4_identity(cases[0].m);
  mat4_copy(cases[1].m, frustum);
  mat4_copy(cases[2].m, ortho);
  mat4_copy(cases[3].m, rot);
  for (InvertCase &c : cases) {
    float inv[16], p[16];
    // Each matrix is checked on both sides, inverse . M and M . inverse, and then inverted again.
    ASSERT_EQ(mat4_invert(inv, c.m), 1) << c.why;
    mat4_multiply(p, inv, c.m);
    expect_identity(p, 1e-5f, std::string(c.why) + ": inverse . M");
    mat4_multiply(p, c.m, inv);
    expect_identity(p, 1e-5f, std::string(c.why) + ": M . inverse");
    float again[16];
    ASSERT_EQ(mat4_invert(again, inv), 1) << c.why;
    // The looser tolerance allows for the rounding of two inversions in a row.
    expect_matrix_near(again, c.m, 1e-4f, std::string(c.why) + ": inverted twice");
  }
  /* in place */
  float m[16];
  mat4_copy(m, cases[7].m);
  // Output and input are the same array.
  ASSERT_EQ(mat4_invert(m, m), 1);
  float p[16];
  mat4_multiply(p, m, cases[7].m);
  expect_identity(p, 1e-5f, "inverted in place");
}

TEST(GraphMat4, SingularOrNonFiniteMatricesAreNotInvertedAndOutIsUntouched) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  InvertCase cases[] = {
      {{0}, "zero"},
      {{1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}, "two proportional columns"},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "scale by zero"},
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1}, "NaN translation"},
      {{inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "infinite scale"},
      {{1e-40f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "inverse beyond float range"},
  };
  for (InvertCase &c : cases) {
    float out[16];
    // 42 in every element shows whether a failed inversion wrote anything to out.
    for (int k = 0; k < 16; k++) out[k] = 42.0f;
    EXPECT_EQ(mat4_invert(out, c.m), 0) << c.why;
    for (int k = 0; k < 16; k++) EXPECT_EQ(out[k], 42.0f) << c.why << ", element " << k;
  }
}

/* The camera's inverse as the scene builds it by hand,
   IMV = T(c) . S(2w) . R^T . T(0, 0, -d), is the inverse of
   MV = T(0, 0, d) . R . S(0.5/w) . T(-c). */
TEST(GraphMat4, CameraInverseBuiltByHandMatchesTheInverse) {
  struct {
    float axis[3];
    float angle;
    float lo[3], hi[3];
    float d;
  } cases[] = {
      {{0, 0, 1}, 0, {-1, -1, -1}, {1, 1, 1}, -1},
      {{1, 2, -1}, 0.7f, {0, -5, 10}, {4, 5, 12}, -1},
      {{-3, 1, 2}, 2.5f, {-100, 0.1f, -0.5f}, {100, 0.3f, 0.5f}, -2.5f},
  };
  for (auto &c : cases) {
    float q[4], r[16], rt[16], tmp[16], mv[16], imv[16], inv[16];
    float cc[3], w[3];
    for (int i = 0; i < 3; i++) {
      // cc is the box's centre and w its width on each axis; the widths of the cases run up to
      // 200.
      cc[i] = (c.lo[i] + c.hi[i]) / 2;
      w[i] = c.hi[i] - c.lo[i];
    }
    quat_from_axis_angle(q, c.axis, c.angle);
    mat4_from_quat(r, q);
    mat4_translation(mv, 0, 0, c.d);
    // Each product is written back into mv, building MV from left to right.
    mat4_multiply(mv, mv, r);
    mat4_scaling(tmp, 0.5f / w[0], 0.5f / w[1], 0.5f / w[2]);
    mat4_multiply(mv, mv, tmp);
    mat4_translation(tmp, -cc[0], -cc[1], -cc[2]);
    mat4_multiply(mv, mv, tmp);

    mat4_translation(imv, cc[0], cc[1], cc[2]);
    // S(2w) undoes S(0.5/w), and the transpose of the rotation undoes the rotation.
    mat4_scaling(tmp, 2 * w[0], 2 * w[1], 2 * w[2]);
    mat4_multiply(imv, imv, tmp);
    mat4_transpose(rt, r);
    mat4_multiply(imv, imv, rt);
    mat4_translation(tmp, 0, 0, -c.d);
    mat4_multiply(imv, imv, tmp);

    ASSERT_EQ(mat4_invert(inv, mv), 1);
    // The relative tolerance in expect_matrix_near covers entries of about 400 that come from the
    // 200-wide box.
    expect_matrix_near(inv, imv, 1e-4f, "camera angle " + std::to_string(c.angle));
  }
}

TEST(GraphMat4, EmptyOrNonFiniteBoxesGiveNoProjection) {
  const BoxCase bad[] = {
      {1, 1, -1, 1, 0.5, 5},   {-1, 1, 2, 2, 0.5, 5},  {-1, 1, -1, 1, 5, 5},
      {-1, 1, -1, 1, kNaN, 5}, {-1, kInf, -1, 1, 0.5, 5},
  };
  // Near zero, a negative near and a negative far are refused for a frustum only.
  const BoxCase bad_frustum_only[] = {{-1, 1, -1, 1, 0, 5}, {-1, 1, -1, 1, -0.5, 5}, {-1, 1, -1, 1, 0.5, -5}};
  float out[16];
  // out is filled with 7 once and checked only at the end, so every call that returns 0 must leave
  // it alone.
  for (int k = 0; k < 16; k++) out[k] = 7.0f;
  for (const BoxCase &c : bad) {
    EXPECT_EQ(mat4_frustum(out, c.l, c.r, c.b, c.t, c.n, c.f), 0);
    EXPECT_EQ(mat4_ortho(out, c.l, c.r, c.b, c.t, c.n, c.f), 0);
  }
  for (const BoxCase &c : bad_frustum_only) {
    EXPECT_EQ(mat4_frustum(out, c.l, c.r, c.b, c.t, c.n, c.f), 0);
    EXPECT_EQ(mat4_ortho(out, c.l, c.r, c.b, c.t, c.n, c.f), 1); /* an ortho box may reach behind the eye */
    // The ortho call above succeeded and wrote into out, so out is refilled before the next case.
    for (int k = 0; k < 16; k++) out[k] = 7.0f;
  }
  for (int k = 0; k < 16; k++) EXPECT_EQ(out[k], 7.0f);
}

/* }====== */

/* {====== Vectors and quaternions */

TEST(GraphVec3, CrossDotAndNormalize) {
  struct {
    float a[3], b[3], cross[3];
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{2, 3, 4}, {5, 6, 7}, {-3, 6, -3}},
      {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
  };
  for (auto &c : cases) {
    float out[3];
    vec3_cross(out, c.a, c.b);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(out[k], c.cross[k]);
    // The cross product is perpendicular to both inputs; with the exact whole-number cases both
    // dots come out exactly 0.
    EXPECT_FLOAT_EQ(vec3_dot(out, c.a), 0.0f);
    EXPECT_FLOAT_EQ(vec3_dot(out, c.b), 0.0f);
    float a[3] = {c.a[0], c.a[1], c.a[2]};
    // The output aliases the first input.
    vec3_cross(a, a, c.b); /* in place */
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(a[k], c.cross[k]);
  }

  float v[3] = {3, 0, -4}, n[3];
  // The return value is the length before normalizing: (3, 0, -4) has length 5 and becomes (0.6,
  // 0, -0.8).
  EXPECT_FLOAT_EQ(vec3_normalize(n, v), 5.0f);
  EXPECT_FLOAT_EQ(n[0], 0.6f);
  EXPECT_FLOAT_EQ(n[1], 0.0f);
  EXPECT_FLOAT_EQ(n[2], -0.8f);
  EXPECT_FLOAT_EQ(vec3_normalize(v, v), 5.0f);
  EXPECT_FLOAT_EQ(v[2], -0.8f);

  float zero[3] = {0, 0, 0};
  // A zero vector returns length 0.
  EXPECT_EQ(vec3_normalize(n, zero), 0.0f);
  for (int k = 0; k < 3; k++) EXPECT_EQ(n[k], 0.0f) << "a zero vector stays zero, without NaN";
}

bool matrix_is_finite(const float m[16]) {
  for (int k = 0; k < 16; k++)
    if (!std::isfinite(m[k])) return false;
  return true;
}

TEST(GraphQuat, AxisWithoutLengthGivesTheIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float axis[3];
    float angle;
    const char *why;
  } cases[] = {
      {{0, 0, 0}, 0, "no drag"},
      {{0, 0, 0}, 1.5f, "zero axis, some angle"},
      {{nan, 0, 0}, 1, "NaN axis"},
      {{inf, 1, 0}, 1, "infinite axis"},
  };
  for (auto &c : cases) {
    float q[4], m[16];
    quat_from_axis_angle(q, c.axis, c.angle);
    // The identity quaternion has its scalar part last: (0, 0, 0, 1).
    EXPECT_EQ(q[0], 0.0f) << c.why;
    EXPECT_EQ(q[1], 0.0f) << c.why;
    EXPECT_EQ(q[2], 0.0f) << c.why;
    EXPECT_EQ(q[3], 1.0f) << c.why;
    mat4_from_quat(m, q);
    ASSERT_TRUE(matrix_is_finite(m)) << c.why;
    // Zero tolerance: the matrix from the identity quaternion must be exactly the identity.
    expect_identity(m, 0, c.why);
  }
}

/* Where quarter turns take the unit vectors, in the layout of mat4_from_quat
   (it turns by the opposite angle). */
TEST(GraphQuat, QuarterTurnsMoveTheUnitVectors) {
  struct {
    float axis[3];
    float v[4];
    float want[4];
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}},
      {{0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}},
      {{1, 0, 0}, {0, 1, 0, 1}, {0, 0, -1, 1}},
      {{0, 1, 0}, {0, 0, 1, 1}, {-1, 0, 0, 1}},
      {{0, 0, 5}, {0, 0, 1, 0}, {0, 0, 1, 0}},
  };
  // The last case is a direction (w = 0) along a non-unit axis; a turn about that axis leaves it
  // unchanged.
  for (auto &c : cases) {
    float q[4], m[16], out[4];
    quat_from_axis_angle(q, c.axis, (float)(kPi / 2));
    mat4_from_quat(m, q);
    mat4_transform(out, m, c.v);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(out[k], c.want[k], 1e-6f) << "component " << k;
  }
}

TEST(GraphQuat, RotationsComposeAndInvert) {
  struct {
    float axis_a[3], angle_a, axis_b[3], angle_b;
  } cases[] = {
      {{0, 0, 1}, 0.5f, {0, 0, 1}, 0.25f},
      {{1, 0, 0}, 1.0f, {0, 1, 0}, 2.0f},
      {{1, 2, 3}, -0.7f, {-2, 0.5f, 1}, 3.0f},
      {{0, 1, 1}, 3.14159f, {1, 1, 0}, 3.14159f},
  };
  for (auto &c : cases) {
    float qa[4], qb[4], qab[4], ma[16], mb[16], mab[16], prod[16];
    quat_from_axis_angle(qa, c.axis_a, c.angle_a);
    quat_from_axis_angle(qb, c.axis_b, c.angle_b);
    quat_multiply(qab, qa, qb);
    mat4_from_quat(ma, qa);
    mat4_from_quat(mb, qb);
    mat4_from_quat(mab, qab);
    // The matrix of the quaternion product a.b equals M(b).M(a), the factors in reverse order.
    mat4_multiply(prod, mb, ma);
    expect_matrix_near(mab, prod, 2e-6f, "M(a.b) = M(b).M(a)");

    /* A rotation and its conjugate cancel, both as quaternions and as matrices. */
    float qc[4], qi[4], mc[16];
    quat_conjugate(qc, qa);
    // A rotation times its conjugate is the identity quaternion (0, 0, 0, 1).
    quat_multiply(qi, qa, qc);
    EXPECT_NEAR(qi[0], 0, 1e-6f);
    EXPECT_NEAR(qi[1], 0, 1e-6f);
    EXPECT_NEAR(qi[2], 0, 1e-6f);
    EXPECT_NEAR(qi[3], 1, 1e-6f);
    mat4_from_quat(mc, qc);
    mat4_multiply(prod, mc, ma);
    expect_identity(prod, 2e-6f, "M(conj a).M(a)");
    float inv[16], mt[16];
    ASSERT_EQ(mat4_invert(inv, ma), 1);
    mat4_transpose(mt, ma);
    // A rotation matrix is orthogonal, so mat4_invert must agree with the transpose.
    expect_matrix_near(inv, mt, 2e-6f, "a rotation's inverse is its transpose");

    /* Turning by the angle about the axis, then by minus the angle, returns. */
    float qm[4], mm[16];
    quat_from_axis_angle(qm, c.axis_a, -c.angle_a);
    mat4_from_quat(mm, qm);
    mat4_multiply(prod, mm, ma);
    expect_identity(prod, 2e-6f, "a then -a");
  }

  /* Four quarter turns about any axis are the identity matrix. */
  float axis[3] = {1, -2, 0.5f}, q[4], acc[4] = {0, 0, 0, 1}, m[16];
  quat_from_axis_angle(q, axis, (float)(kPi / 2));
  // acc is both the output and the first operand of each multiply.
  for (int i = 0; i < 4; i++) quat_multiply(acc, acc, q);
  mat4_from_quat(m, acc);
  expect_identity(m, 2e-6f, "four quarter turns");
}

/* }====== */

} // namespace
