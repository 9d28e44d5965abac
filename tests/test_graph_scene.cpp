/* The scene and the 3D frame on an offscreen GL context (Mesa llvmpipe):
   the graph list, window/graph mapping in 2D and 3D, the camera's origin
   corner, tick labels, and pictures of 2D and 3D frames read back, with
   empty, infinite and NaN ranges and empty viewports drawn safely.
   Set VANTREL_SCENE_DUMP=DIR to keep every picture as DIR/NAME.png. */
#include "graphlib/frame3d.h"
#include "test_luts.h"
#include "graphlib/scene.h"

#include "graphlib/mat4.h"
#include "graphlib/offscreen.h"
#include "graphlib/program_cache.h"
#include "graphlib/texture.h"

#include <GL/glew.h>

#include "png_write.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/calc.h"
#include "engine/lut.h"

namespace {

// Tests the graph scene on an offscreen GL target. A fixture builds a 400 x 400 target, a calc
// engine and a scene with every parameter in use at 101 samples and every range at -1..1. Each
// test then changes ranges, mode or rotation, and either calls the mapping functions directly or
// draws a frame with draw() and inspects the read-back Picture with colour predicates such as
// dark, bluish and reddish. The 3D mapping tests check graph_to_window against a
// frustum-times-modelview product built here, and window_to_graph against graph_to_window. Picture
// tests follow the order SetUp, then optional line_graph, mode3d or tilted, then draw, which
// begins a fresh target of the asked size before each frame. kInf and kNaN feed the rows of ranges
// that cannot be drawn.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lets unique_ptr release a read-back image through graph_image_free, so each Picture frees its
// pixels when it goes out of scope.
struct ImageDeleter {
  void operator()(GraphImage *image) const { graph_image_free(image); }
};
typedef std::unique_ptr<GraphImage, ImageDeleter> ImagePtr;

// Signed ints, so the channel differences in near_rgb can go negative before abs.
struct Rgb {
  int r, g, b;
};

/* A read-back picture; x from the left, y from the top. */
struct Picture {
  ImagePtr image;
  // Reads four bytes per pixel and keeps the first three as red, green and blue. Rows are stepped
  // by row_bytes rather than 4 * width. There is no bounds check: callers keep x below width() and
  // y below height().
  Rgb at(int x, int y) const {
    const unsigned char *p = image->pixels + (size_t)y * image->row_bytes + 4 * x;
    return {p[0], p[1], p[2]};
  }
  int width() const { return image->width; }
  int height() const { return image->height; }
  /* Pixels in the rectangle [x0, x1) x [y0, y1) (clipped) for which test holds. */
  int count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)> &test) const {
    int n = 0;
    // Both ranges are clipped to the picture, so a rectangle that hangs over an edge only shrinks.
    // For example, count(-5, 0, 3, 2, f) visits x 0..2 and y 0..1, six pixels.
    for (int y = std::max(y0, 0); y < std::min(y1, height()); y++)
      for (int x = std::max(x0, 0); x < std::min(x1, width()); x++)
        if (test(at(x, y))) n++;
    return n;
  }
};

// All three channels must be below 110. Axis lines, tick marks and label text pass. The blue grid
// colours fail, because their blue channel is 255.
bool dark(Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; }
bool white(Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }
// Matches the grid colours, full blue with equal red and green strictly between 150 and 245, such
// as 204,204,255 and 230,230,255. Plain white and the grey walls fail.
bool bluish(Rgb c) { return c.b == 255 && c.r < 245 && c.r > 150 && c.r == c.g; }
// The red the test graphs are drawn in. The loose bounds also accept edge pixels blended with the
// background.
bool reddish(Rgb c) { return c.r > 200 && c.g < 90 && c.b < 90; }
// Per-channel tolerance, 2 by default. The checker tests pass 1 because their two shades differ by
// 8.
bool near_rgb(Rgb c, int r, int g, int b, int tolerance = 2) {
  return abs(c.r - r) <= tolerance && abs(c.g - g) <= tolerance && abs(c.b - b) <= tolerance;
}

// Formats a colour for failure messages.
std::string text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

/* ---- The fixture: an offscreen target, textures, an engine and a scene ---- */

class GraphSceneTest : public SceneFixture {
protected:
  // Sets up the fixture. Textures are served from the test tables before the offscreen target
  // exists, and the engine and scene are built after it. The scene reports errors into err_, which
  // line_graph and the tests reset before each run.
  void SetUp() override {
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    ASSERT_EQ(graph_offscreen_begin(400, 400, nullptr), 1);
    // Drains every pending GL error, so the GL_NO_ERROR check after each frame sees only errors
    // from that frame.
    while (glGetError() != GL_NO_ERROR) {
    }
    calc_lut_clear_all(test_luts());
    graph_textures_listen(test_luts());
    calc_stream_buffer_init(&err_);
    engine_ = calc_create(test_luts());
    calc_translator_set_err(calc_engine_translator(engine_), &err_);
    scene_ = graph_scene_create();
    scene_->err = &err_;
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(scene_->small_font, nullptr);
    ASSERT_NE(scene_->large_font, nullptr);
    // Marks every parameter in use with 101 samples, so graphs added by the tests are sampled
    // without further setup.
    for (GraphParam &p : scene_->params) {
      p.in_use = 1;
      p.samples = 101;
    }
    // With every axis at -1..1 on a 400-pixel target, one unit is 200 pixels. The pixel positions
    // in the 2D picture tests rely on this.
    range(GRAPH_X, -1, 1);
    range(GRAPH_Y, -1, 1);
    range(GRAPH_Z, -1, 1);
  }
  // Switches to 3D with three axes. camera_dirty makes the next use recompute the camera from the
  // current rotation and ranges.
  void mode3d() {
    scene_->mode = 1;
    scene_->naxes = 3;
    scene_->camera_dirty = 1;
  }

  /* The curve y = x, drawn red. */
  Graph *line_graph() {
    // Resets the error stream, so err_.text in a failure message holds only the text of this run.
    calc_stream_reset(&err_);
    EXPECT_TRUE(calc_run_text(nullptr, engine_, "line(x)=x\n", &err_)) << err_.text;
    Graph *g = new_graph(0);
    int y = GRAPH_Y;
    // Binds the function's value to the y axis. The 1 and &y give the number and list of axes the
    // function fills.
    EXPECT_EQ(graph_add_function("line", g, engine_, 1, &y, g->nargs, &err_), 1) << err_.text;
    graph_set_constant(g, GRAPH_R, 1.0);
    graph_set_constant(g, GRAPH_G, 0.0);
    graph_set_constant(g, GRAPH_B, 0.0);
    graph_set_constant(g, GRAPH_A, 1.0);
    // Adds the graph to the scene's list. Its colour constants are already set, so the frame draws
    // it opaque red.
    EXPECT_EQ(graph_scene_add_graph(scene_, g), 1);
    return g;
  }

  /* Draws one frame into a width x height target and reads it back. */
  Picture draw(const std::string &name, int width = 400, int height = 400) {
    Picture picture;
    // Restarting the target here sets the frame's size. A picture can therefore be wider or taller
    // than the 400 x 400 target made in SetUp.
    EXPECT_EQ(graph_offscreen_begin(width, height, nullptr), 1);
    graph_scene_draw(scene_);
    // The test name goes into the message, so a GL error points at the frame that raised it.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << name;
    picture.image.reset(graph_offscreen_read(nullptr));
    EXPECT_NE(picture.image, nullptr) << name;
    const char *dir = getenv("VANTREL_SCENE_DUMP");
    // Writes a picture only when the variable is set and non-empty. The file is DIR/NAME.png, with
    // name as the file name.
    if (dir && *dir) test_png_dump((std::string(dir) + "/" + name + ".png").c_str());
    return picture;
  }

};


/* A program of our own: the builder's uniforms, a position written by pin
   (params.x, params.y are the kind's two arguments), gl_ClipVertex set. */
GLuint clip_program(const std::string &pin) {
  // Uses the uniforms scale and offset, the same names the builder uses, so drawing the graph
  // still sets them. gl_ClipVertex is written in eye space, so the scene's clip planes act on this
  // program.
  const std::string vertex = "#version 120\n"
                             "uniform vec4 scale;\n"
                             "uniform vec4 offset;\n"
                             "void main(void)\n{\n"
                             "\tvec4 params = gl_Vertex * scale + offset;\n"
                             "\tvec4 pin = " + pin + ";\n"
                             "\tgl_ClipVertex = gl_ModelViewMatrix * pin;\n"
                             "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n}\n";
  // Solid red, which reddish() detects. Clipped and unclipped pixels are then easy to tell apart.
  const std::string fragment = "#version 120\nvoid main(void) { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
  GLuint program = glCreateProgram();
  const std::string *texts[2] = {&vertex, &fragment};
  const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  for (int i = 0; i < 2; i++) {
    GLuint shader = glCreateShader(kinds[i]);
    const char *source = texts[i]->c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // GL keeps a deleted shader alive while it stays attached, so deleting it right after
    // attaching leaves the program intact.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Only the link status is read; a shader that failed to compile shows up as a failed link. The
  // pin text is printed to identify the row.
  EXPECT_EQ(linked, GL_TRUE) << pin;
  return program;
}

/* R whose third row is d/|d|: the eye looks at the box from direction d
   (with equal ranges), a proper rotation built from exact unit vectors
   where d is an axis. */
void rotation_towards(float out[16], const float d[3]) {
  // Builds the rows r0, r1, r2 of an orthonormal basis. up is the helper vector for the cross
  // products.
  float r2[3], r0[3], r1[3], up[3] = {0, 1, 0};
  vec3_normalize(r2, d);
  // When d lies nearly along y, the cross product with y would vanish, so up switches to x. For d
  // = (0,-1,0) this gives r0 = (0,0,-1) and r1 = (1,0,0).
  if (fabs(r2[1]) > 0.99f) {
    up[0] = 1;
    up[1] = 0;
  }
  // r0 = up x r2 and r1 = r2 x r0 give right-handed rows. For d = (0,0,1) the result is exactly
  // the identity.
  vec3_cross(r0, up, r2);
  vec3_normalize(r0, r0);
  vec3_cross(r1, r2, r0);
  mat4_identity(out);
  // Column-major storage: element 4c + k is row k, column c, so r0, r1 and r2 become the rows of
  // the matrix.
  for (int c = 0; c < 3; c++) {
    out[4 * c + 0] = r0[c];
    out[4 * c + 1] = r1[c];
    out[4 * c + 2] = r2[c];
  }
}

/* ======== The graph list and the rotation ======== */

TEST_F(GraphSceneTest, GraphListAppendsEachGraphOnceAndClearsWithoutFreeing) {
  // Checks the scene's graph list against a table of steps: adding a graph that is already listed
  // still returns 1 but changes nothing, capacity doubles when full, and clearing keeps the array.
  Graph *a = graph_create(), *b = graph_create(), *c = graph_create();
  // Records the graphs in graphs_, the list the tests free with graph_free. The scene itself only
  // lists them.
  graphs_ = {a, b, c};
  struct Step {
    Graph *add;         /* null: clear */
    int count;          /* listed afterwards */
    int capacity;       /* array size afterwards */
  } steps[] = {
      {a, 1, 1}, {a, 1, 1}, {b, 2, 2}, {c, 3, 4}, {b, 3, 4}, {nullptr, 0, 4}, {c, 1, 4}, {a, 2, 4}, {c, 2, 4},
  };
  int row = 0;
  for (const Step &s : steps) {
    if (s.add)
      EXPECT_EQ(graph_scene_add_graph(scene_, s.add), 1) << "row " << row;
    else
      graph_scene_clear_graphs(scene_);
    EXPECT_EQ(scene_->ngraphs, s.count) << "row " << row;
    EXPECT_EQ(scene_->graph_capacity, s.capacity) << "row " << row;
    row++;
  }
  // After the clear only c and a are listed, in the order they were added again, and the repeated
  // c was not added a second time.
  EXPECT_EQ(scene_->graphs[0], c);
  EXPECT_EQ(scene_->graphs[1], a);
  /* graph_scene_free (TearDown) leaves the graphs to graph_free. */
}

TEST_F(GraphSceneTest, CreatedSceneHasTheDocumentedCameraAndAxes) {
  // A fresh scene, separate from the fixture's, so the tests see the defaults before SetUp's
  // changes.
  GraphScene *s = graph_scene_create();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->mode, 0);
  EXPECT_FLOAT_EQ(s->near_plane, 0.5f);
  EXPECT_FLOAT_EQ(s->far_plane, 5.0f);
  // The half angle is checked through its tangent, 4/13. The frustum test below builds its
  // expected half extents from the same figure.
  EXPECT_NEAR(tan((double)s->half_angle), 4.0 / 13.0, 1e-7);
  EXPECT_FLOAT_EQ(s->distance, -1.0f);
  EXPECT_EQ(s->camera_dirty, 1);
  EXPECT_EQ(s->axes[0], GRAPH_X);
  EXPECT_EQ(s->axes[1], GRAPH_Y);
  EXPECT_EQ(s->axes[2], GRAPH_Z);
  EXPECT_EQ(s->naxes, 2);
  EXPECT_EQ(s->ngraphs, 0);
  for (const GraphParam &p : s->params) {
    EXPECT_EQ(p.minimum, 0.0);
    EXPECT_EQ(p.maximum, 0.0);
  }
  ASSERT_NE(s->small_font, nullptr);
  ASSERT_NE(s->large_font, nullptr);
  EXPECT_EQ(s->small_font->desc.cell_width, 12);
  EXPECT_EQ(s->small_font->desc.cell_height, 14);
  EXPECT_EQ(s->large_font->desc.cell_width, 19);
  EXPECT_EQ(s->large_font->desc.cell_height, 19);
  graph_scene_free(s);
  // Freeing a null scene must be a no-op.
  graph_scene_free(nullptr);
}

TEST_F(GraphSceneTest, SetRotationDropsTranslationAndProjectiveParts) {
  float m[16];
  // Fills the matrix with 1..16, so every element that is kept can be told apart from one that is
  // replaced.
  for (int i = 0; i < 16; i++) m[i] = (float)(i + 1);
  scene_->camera_dirty = 0;
  graph_scene_set_rotation(scene_, m);
  for (int i = 0; i < 16; i++) {
    // In column-major order, elements 12 to 14 are the translation and 3, 7, 11 the projective
    // bottom row. These become 0, element 15 becomes 1, and the 3 x 3 rotation part is copied.
    float want = (i == 3 || i == 7 || i == 11 || i == 12 || i == 13 || i == 14) ? 0.0f : i == 15 ? 1.0f : m[i];
    EXPECT_EQ(scene_->rotation[i], want) << "element " << i;
  }
  EXPECT_EQ(scene_->camera_dirty, 1);
}

/* ======== Tick labels ======== */

TEST(GraphSceneLabels, TickValuesAreRebuiltFromWholeStepMultiples) {
  // Each row gives a value, a step, a buffer size and the label expected. The value is rounded to
  // the nearest whole multiple of the step before formatting. For example, -0.25 with step 0.5 is
  // half a step, which rounds away from zero to -1 x 0.5, giving "-0.5".
  struct Row {
    double t, step;
    int size;
    const char *want;
  } rows[] = {
      {-1.0 + 5 * 0.2, 0.2, 128, "0"},          /* 1.1e-16 left by the walk */
      {0.1 + 0.2, 0.1, 128, "0.3"},             /* 0.30000000000000004 */
      {-0.75, 0.25, 128, "-0.75"},
      {-0.25, 0.5, 128, "-0.5"},                /* halfway rounds away from zero */
      {0.25, 0.5, 128, "0.5"},
      {2.5e6, 5e5, 128, "2.5e+06"},
      {1e-7 * 3, 1e-7, 128, "3e-07"},
      {-0.75, 0.25, 4, "-0."},                  /* cut to the buffer */
      {1234.0, 0.0, 128, "1234"},               /* no step: the value itself */
  };
  for (const Row &r : rows) {
    char text[128];
    // Fills the buffer with 'x', so a label left unwritten or unterminated fails the comparison.
    memset(text, 'x', sizeof text);
    graph_tick_label(text, r.size, r.t, r.step);
    EXPECT_STREQ(text, r.want) << "t " << r.t << " step " << r.step;
  }
}

/* ======== Mapping in 2D ======== */

TEST_F(GraphSceneTest, WindowToGraphIn2DCountsRowsFromTheBottom) {
  // Window y counts from the bottom. Row {0,10,2,4,500,100,50,25} traces as x = 0 + 50/500 x 10 =
  // 1 and y = 2 + 25/100 x 2 = 2.5.
  struct Row {
    double lo0, hi0, lo1, hi1, W, H, x, y;
    float gx, gy;
  } rows[] = {
      {-1, 1, -1, 1, 400, 400, 0, 0, -1, -1},
      {-1, 1, -1, 1, 400, 400, 200, 200, 0, 0},
      {-1, 1, -1, 1, 400, 400, 400, 400, 1, 1},
      {0, 10, 2, 4, 500, 100, 50, 25, 1, 2.5f},
      {-3, -1, 5, 9, 300, 600, 300, 0, -1, 5},
  };
  for (const Row &r : rows) {
    range(GRAPH_X, r.lo0, r.hi0);
    range(GRAPH_Y, r.lo1, r.hi1);
    // Seeded with 9, so the test shows that every coordinate is written, including z, which 2D
    // sets to zero.
    float p[3] = {9, 9, 9};
    graph_scene_window_to_graph(scene_, r.W, r.H, r.x, r.y, p);
    EXPECT_FLOAT_EQ(p[0], r.gx) << "x " << r.x << " y " << r.y;
    EXPECT_FLOAT_EQ(p[1], r.gy) << "x " << r.x << " y " << r.y;
    EXPECT_EQ(p[2], 0.0f);
    double wx, wy;
    // The inverse mapping must bring each graph point back to its pixel within a thousandth of a
    // pixel.
    graph_scene_graph_to_window(scene_, r.W, r.H, p, &wx, &wy);
    EXPECT_NEAR(wx, r.x, 1e-3) << "round trip";
    EXPECT_NEAR(wy, r.y, 1e-3) << "round trip";
  }
}

TEST_F(GraphSceneTest, WindowToGraphOutsideTheTwoModesIsTheOrigin) {
  // Any mode other than 0 or 1 maps every pixel to the origin.
  scene_->mode = 2;
  float p[3] = {9, 9, 9};
  graph_scene_window_to_graph(scene_, 400, 400, 10, 20, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
}

/* ======== Camera and mapping in 3D ======== */

TEST_F(GraphSceneTest, FrustumKeepsTheShorterSideAndWidensTheLongerOne) {
  // Half extent at the near plane: near 0.5 times tan(half_angle) 4/13, about 0.1538. The shorter
  // window side keeps it and the longer side is scaled by the aspect, so 400 x 200 gives hx = 2e.
  // Zero or negative sizes fall back to e on both sides.
  const double e = 0.5 * 4.0 / 13.0;
  struct Row {
    double W, H, hx, hy;
  } rows[] = {
      {400, 400, e, e}, {400, 200, 2 * e, e}, {200, 400, e, 2 * e}, {0, 400, e, e}, {400, 0, e, e}, {-5, 10, e, e},
  };
  for (const Row &r : rows) {
    double hx, hy;
    graph_scene_frustum(scene_, r.W, r.H, &hx, &hy);
    EXPECT_NEAR(hx, r.hx, 1e-7) << r.W << " x " << r.H;
    EXPECT_NEAR(hy, r.hy, 1e-7) << r.W << " x " << r.H;
  }
}

// One 3D case: a rotation about axis by angle, the three axis ranges, and the window size.
struct View3D {
  const char *title;
  float axis[3];
  float angle;
  double lo[3], hi[3];
  double W, H;
};

// Covers square, wide and tall windows, uneven ranges (widths 10, 10 and 1), and a turn of 3
// radians that nearly flips the view.
const View3D kViews[] = {
    {"identity, square", {0, 0, 1}, 0.0f, {-1, -1, -1}, {1, 1, 1}, 400, 400},
    {"tilted, wide", {1, 1, 0}, 0.6f, {-1, -1, -1}, {1, 1, 1}, 640, 360},
    {"turned, tall, uneven ranges", {0.2f, 1, 0.3f}, 2.4f, {0, -5, 100}, {10, 5, 101}, 300, 700},
    {"upside down", {1, 0, 0}, 3.0f, {-2, 3, -1}, {2, 4, 0}, 500, 500},
};

TEST_F(GraphSceneTest, GraphToWindowAgreesWithTheGLTransform) {
  for (const View3D &v : kViews) {
    mode3d();
    for (int i = 0; i < 3; i++) range(i, v.lo[i], v.hi[i]);
    float q[4], r[16];
    quat_from_axis_angle(q, v.axis, v.angle);
    mat4_from_quat(r, q);
    graph_scene_set_rotation(scene_, r);
    graph_scene_update_camera(scene_);
    double hx, hy;
    graph_scene_frustum(scene_, v.W, v.H, &hx, &hy);
    float f[16], mvp[16];
    // Builds the GL transform independently, the frustum times the scene's modelview, to compare
    // against graph_to_window.
    ASSERT_EQ(mat4_frustum(f, -hx, hx, -hy, hy, scene_->near_plane, scene_->far_plane), 1);
    mat4_multiply(mvp, f, scene_->modelview);
    for (int k = 0; k < 9; k++) {
      float p[4];
      for (int i = 0; i < 3; i++)
        p[i] = k == 8 ? (float)((v.lo[i] + v.hi[i]) / 2) : (float)((k >> i) & 1 ? v.hi[i] : v.lo[i]);
      p[3] = 1;
      float clip[4];
      mat4_transform(clip, mvp, p);
      // Turns normalized device coordinates into window coordinates counted from the bottom, the
      // convention graph_to_window reports in.
      double gx = (clip[0] / clip[3] + 1) / 2 * v.W, gy = (clip[1] / clip[3] + 1) / 2 * v.H;
      double x, y;
      graph_scene_graph_to_window(scene_, v.W, v.H, p, &x, &y);
      // The tolerance is a thousandth of the window size, e.g. 0.64 pixels across a 640-pixel
      // width.
      EXPECT_NEAR(x, gx, 1e-3 * v.W) << v.title << " point " << k;
      EXPECT_NEAR(y, gy, 1e-3 * v.H) << v.title << " point " << k;
      if (k == 8) {
        EXPECT_NEAR(x, v.W / 2, 1e-3 * v.W) << v.title << ": the box centre is in the middle";
        EXPECT_NEAR(y, v.H / 2, 1e-3 * v.H) << v.title << ": the box centre is in the middle";
      }
    }
  }
}

TEST_F(GraphSceneTest, WindowToGraphAndBackIn3D) {
  for (const View3D &v : kViews) {
    mode3d();
    for (int i = 0; i < 3; i++) range(i, v.lo[i], v.hi[i]);
    float q[4], r[16];
    quat_from_axis_angle(q, v.axis, v.angle);
    mat4_from_quat(r, q);
    // The camera is left dirty on purpose. The check below shows that window_to_graph updates it
    // before mapping.
    graph_scene_set_rotation(scene_, r); /* dirty: window_to_graph brings the camera up to date */
    // Pixels at both corners, the centre, an off-centre point and one near the top edge, so the
    // round trip is tested across the window.
    const double pixels[][2] = {{0, 0}, {v.W, v.H}, {v.W / 2, v.H / 2}, {v.W / 4, 3 * v.H / 4}, {17, v.H - 3}};
    for (const auto &px : pixels) {
      float p[3];
      graph_scene_window_to_graph(scene_, v.W, v.H, px[0], px[1], p);
      EXPECT_EQ(scene_->camera_dirty, 0);
      double x, y;
      graph_scene_graph_to_window(scene_, v.W, v.H, p, &x, &y);
      EXPECT_NEAR(x, px[0], 2e-3 * v.W) << v.title << " pixel " << px[0] << ", " << px[1];
      EXPECT_NEAR(y, px[1], 2e-3 * v.H) << v.title << " pixel " << px[0] << ", " << px[1];
    }
    /* The window centre is the box centre. */
    float c[3];
    graph_scene_window_to_graph(scene_, v.W, v.H, v.W / 2, v.H / 2, c);
    // The tolerance scales with each axis's width, plus a small constant, so the narrow z range
    // 100..101 is held as tightly as the wider ones.
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(c[i], (v.lo[i] + v.hi[i]) / 2, 1e-4 * (v.hi[i] - v.lo[i]) + 1e-4) << v.title << " axis " << i;
  }
}

TEST_F(GraphSceneTest, ViewDirectionWithoutRotationIsExactlyPlusZ) {
  const double ranges[][6] = {{-1, -1, -1, 1, 1, 1}, {0, 3, -7, 10, 4, -6}};
  for (const auto &rg : ranges) {
    for (int i = 0; i < 3; i++) range(i, rg[i], rg[3 + i]);
    // With no rotation set, the view direction must be exactly +z for equal and uneven ranges
    // alike.
    graph_scene_update_camera(scene_);
    float v[3];
    graph_scene_view_direction(scene_, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 1.0f);
  }
}

TEST_F(GraphSceneTest, OriginCornerIsTheCornerFarthestFromTheEye) {
  struct Row {
    const char *title;
    float eye[3];  /* where the eye looks from */
    int corner;    /* bit i: hi on axis i */
  } rows[] = {
      {"front (ties keep corner 0)", {0, 0, 1}, 0},
      {"back", {0, 0, -1}, 4},
      {"right", {1, 0, 0}, 0},
      {"left", {-1, 0, 0}, 1},
      {"below", {0, -1, 0}, 2},
      {"+ + +", {1, 2, 3}, 0},
      {"- + +", {-1, 2, 3}, 1},
      {"+ - +", {1, -2, 3}, 2},
      {"- - +", {-3, -2, 1}, 3},
      {"+ + -", {2, 1, -3}, 4},
      {"- + -", {-1, 3, -2}, 5},
      {"+ - -", {3, -1, -1}, 6},
      {"- - -", {-1, -1, -1}, 7},
  };
  // The second pass repeats every row with uneven ranges, so the choice cannot depend on equal box
  // sides.
  const double uneven[2][3] = {{0, -1, 5}, {10, 1, 6}};
  for (int ranges = 0; ranges < 2; ranges++)
    for (const Row &r : rows) {
      mode3d();
      float lo[3], hi[3];
      for (int i = 0; i < 3; i++) {
        lo[i] = ranges ? (float)uneven[0][i] : -1.0f;
        hi[i] = ranges ? (float)uneven[1][i] : 1.0f;
        range(i, lo[i], hi[i]);
      }
      float m[16];
      rotation_towards(m, r.eye);
      graph_scene_set_rotation(scene_, m);
      graph_scene_update_camera(scene_);
      // Gives the box setup a 400 x 400 viewport, as a drawn frame would, since no frame is drawn
      // here.
      scene_->viewport[2] = scene_->viewport[3] = 400;
      GraphBox box = graph_box_setup(scene_, lo, hi, 32);
      EXPECT_EQ(box.origin_index, r.corner) << r.title << (ranges ? ", uneven ranges" : "");
      for (int i = 0; i < 3; i++) {
        float want = (r.corner >> i) & 1 ? hi[i] : lo[i];
        EXPECT_EQ(box.origin[i], want) << r.title << " axis " << i;
        for (int j = 0; j < 3; j++) {
          // The end of axis i has the opposite bound on axis i and the origin's bounds on the
          // others. For example, corner 5 (hi x, lo y, hi z) gives axis 0 the end (lo x, lo y, hi
          // z).
          float end = j == i ? ((r.corner >> j) & 1 ? lo[j] : hi[j]) : ((r.corner >> j) & 1 ? hi[j] : lo[j]);
          EXPECT_EQ(box.ends[i][j], end) << r.title << " end of axis " << i << " coordinate " << j;
        }
        EXPECT_GT(box.ticks[i].count, 0) << r.title << " axis " << i;
      }
    }
}

/* ======== Convex hull of the shadow ======== */

TEST(GraphSceneHull, GiftWrappingGivesTheOutlineCounterClockwise) {
  struct Row {
    const char *title;
    std::vector<std::array<double, 2>> points;
    // The hull starts at the leftmost point, the lowest one on a tie, and runs counter-clockwise.
    // Points on edges and repeated corners are left out, and any non-finite point gives an empty
    // hull.
    std::vector<int> hull; /* expected, from the leftmost point */
  } rows[] = {
      {"square with an inner point", {{1, 1}, {0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 2, 3, 4}},
      {"collinear points on the edges are dropped", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}}, {0, 2, 3, 4}},
      {"leftmost tie starts at the lowest", {{0, 5}, {0, 1}, {3, 3}}, {1, 2, 0}},
      {"coincident corners", {{0, 0}, {0, 0}, {4, 0}, {4, 0}, {0, 3}, {0, 3}}, {0, 2, 4}},
      {"all in one point", {{1, 1}, {1, 1}, {1, 1}}, {0}},
      {"on one line", {{0, 0}, {1, 1}, {2, 2}}, {0, 2}},
      {"a NaN point", {{0, 0}, {1, 0}, {NAN, 1}}, {}},
      {"an infinite point", {{0, 0}, {1, 0}, {0, INFINITY}}, {}},
  };
  for (const Row &r : rows) {
    // One slot more than the points, filled with -1, so writing past the last point shows up as a
    // wrong extra index.
    std::vector<int> hull(r.points.size() + 1, -1);
    int n = graph_convex_hull(reinterpret_cast<const double(*)[2]>(r.points.data()), (int)r.points.size(),
                              hull.data());
    // A negative count is taken as an empty hull, so the non-finite rows expect no indices whether
    // n is zero or below.
    hull.resize((size_t)std::max(n, 0));
    EXPECT_EQ(hull, r.hull) << r.title;
  }
}

/* ======== 2D pictures ======== */

TEST_F(GraphSceneTest, EmptySceneShowsSheetGridAndAxesThroughTheOrigin) {
  Picture pic = draw("empty2d");
  /* x = 0 falls on column 200, y = 0 on row 199 from the top (half-pixel shift). */
  const int row = 32; /* y = 0.835: between grid lines, clear of labels */
  for (int x = 0; x < 400; x++) {
    Rgb c = pic.at(x, row);
    if (x == 200)
      EXPECT_TRUE(dark(c)) << "vertical axis at column 200, row " << row << ": " << text(c);
    else if (x % 50 == 0)
      EXPECT_TRUE(near_rgb(c, 204, 204, 255)) << "coarse grid column " << x << ": " << text(c);
    else if (x % 10 == 0)
      EXPECT_TRUE(near_rgb(c, 230, 230, 255)) << "fine grid column " << x << ": " << text(c);
    else
      EXPECT_TRUE(white(c)) << "sheet at column " << x << ": " << text(c);
  }
  // Column 377 is x = 377/200 - 1 = 0.885. The rows scanned, 0 to 179, all lie above the
  // horizontal axis at row 199.
  const int column = 377; /* x = 0.885 */
  for (int y = 0; y < 180; y++) {
    Rgb c = pic.at(column, y);
    // Pixels above the horizontal axis at row 199. For example, row 149 gives 50, a coarse grid
    // line.
    int from_bottom = 399 - y - 200; /* 200 y */
    if (from_bottom % 50 == 0)
      EXPECT_TRUE(near_rgb(c, 204, 204, 255)) << "coarse grid row " << y << ": " << text(c);
    else if (from_bottom % 10 == 0)
      EXPECT_TRUE(near_rgb(c, 230, 230, 255)) << "fine grid row " << y << ": " << text(c);
    else
      EXPECT_TRUE(white(c)) << "sheet at row " << y << ": " << text(c);
  }
  // Every seventh pixel along each axis must be dark, so the axes span the whole window.
  for (int x = 0; x < 400; x += 7) EXPECT_TRUE(dark(pic.at(x, 199))) << "horizontal axis at column " << x;
  for (int y = 0; y < 400; y += 7) EXPECT_TRUE(dark(pic.at(200, y))) << "vertical axis at row " << y;
  /* Tick marks: 4 pixels each side of the axes, 50 pixels apart (step 0.25). */
  EXPECT_TRUE(dark(pic.at(250, 196)) && dark(pic.at(250, 202))) << "tick mark at x = 0.25";
  // x = 0.375 lies between two ticks, so rows 196 and 202 next to the axis stay free of tick
  // marks.
  EXPECT_FALSE(dark(pic.at(275, 196)) || dark(pic.at(275, 202))) << "no tick mark at x = 0.375";
  EXPECT_TRUE(dark(pic.at(197, 149)) && dark(pic.at(203, 149))) << "tick mark at y = 0.25";
}

TEST_F(GraphSceneTest, TickLabelsSitAtTheTicksOfGraphTicks) {
  // Checks that each tick label lies on a tick position of graph_ticks over the range and size,
  // with a 40-pixel spacing, and that the midpoints between ticks stay free of text.
  struct Row {
    double lo, hi;
    int size;
  } rows[] = {{-1, 1, 400}, {-1, 1, 600}, {-30, 170, 500}, {1000, 3000, 400}, {0.01, 0.03, 450}};
  for (const Row &r : rows) {
    range(GRAPH_X, r.lo, r.hi);
    range(GRAPH_Y, r.lo, r.hi);
    std::string name = "labels_" + std::to_string(r.size) + "_" + std::to_string((int)r.lo);
    Picture pic = draw(name, r.size, r.size);
    GraphTicks ticks = graph_ticks(r.lo, r.hi, r.size, 40);
    ASSERT_GT(ticks.count, 2);
    double scale = r.size / (r.hi - r.lo);
    // The vertical axis sits at x = 0 when zero is in range, otherwise at column 0. For -30..170
    // at 500 pixels the scale is 2.5, so the axis is at column 75.
    double axis_col = 0 >= r.lo && 0 <= r.hi ? -r.lo * scale : 0;            /* vertical axis */
    // The same position measured on the vertical scale, then turned into a row counted from the
    // top.
    double axis_row = r.size - 1 - (0 >= r.lo && 0 <= r.hi ? -r.lo * scale : 0); /* horizontal axis */
    for (int k = 0; k < ticks.count; k++) {
      double t = ticks.first + k * ticks.step;
      if (t < r.lo || t > r.hi) continue;
      int px = (int)((t - r.lo) * scale), py = r.size - 1 - (int)((t - r.lo) * scale);
      // Labels go 4 rows under the horizontal axis when 18 rows fit below it, otherwise 20 rows
      // above it. For 1000..3000 the axis is at row 399, so the labels occupy rows 379 to 394.
      int below = axis_row + 18 <= r.size ? (int)axis_row + 4 : (int)axis_row - 20; /* the label's rows */
      EXPECT_GT(pic.count(px - 8, below, px + 9, below + 16, dark), 0) << name << ": label of x tick " << t;
      // y labels go in a 32-pixel band starting 40 pixels left of the vertical axis, or 8 pixels
      // right of it when that band would leave the window.
      int left = axis_col - 40 >= 0 ? (int)axis_col - 40 : (int)axis_col + 8;
      EXPECT_GT(pic.count(left, py - 6, left + 32, py + 7, dark), 0) << name << ": label of y tick " << t;
      double mid = t + ticks.step / 2;
      /* The axis name sits in the middle of the longer side of zero. */
      double name = r.lo * r.hi > 0 ? (r.lo + r.hi) / 2 : r.hi > -r.lo ? r.hi / 2 : r.lo / 2;
      // Gaps beyond hi, or within half a step of the axis name, may hold text, so they are
      // skipped.
      if (mid > r.hi || fabs(mid - name) < ticks.step / 2) continue;
      int mx = (int)((mid - r.lo) * scale), my = r.size - 1 - (int)((mid - r.lo) * scale);
      /* A label at the window's edge is moved inside, over the space beside it. */
      bool at_edge = px < 30 || (t + ticks.step - r.lo) * scale > r.size - 30;
      // A label near the window's edge may overlap the gap beside it, so those gaps are not
      // checked.
      if (at_edge) continue;
      EXPECT_EQ(pic.count(mx - 2, below, mx + 3, below + 12, dark), 0) << name << ": between x ticks at " << mid;
      EXPECT_EQ(pic.count(left, my - 1, left + 32, my + 2, dark), 0) << name << ": between y ticks at " << mid;
    }
  }
}

TEST_F(GraphSceneTest, AxisOutsideTheOtherRangeRunsAlongTheNearerEdgeWithLabelsInside) {
  // Each row gives a range that excludes zero on one axis, the line where the moved axis should
  // run, and the box its labels must fill.
  struct Row {
    const char *title;
    double x0, x1, y0, y1;
    int line_x, line_y;          /* the moved axis: a column (x >= 0) or a row (y >= 0); -1, -1: see below */
    int lx0, ly0, lx1, ly1;      /* where its labels must be (x right-exclusive) */
  } rows[] = {
      {"y axis at the left edge", 1, 3, -1, 1, 0, -1, 8, 0, 40, 400},
      /* The half-pixel shift puts a line at the upper end of a range just past the last pixel. */
      {"y axis at the right edge", -3, -1, -1, 1, -1, -1, 360, 0, 392, 400},
      {"x axis at the bottom edge", -1, 1, 2, 5, -1, 399, 0, 375, 400, 396},
      {"x axis at the top edge", -1, 1, -5, -2, -1, -1, 0, 4, 400, 22},
  };
  for (const Row &r : rows) {
    range(GRAPH_X, r.x0, r.x1);
    range(GRAPH_Y, r.y0, r.y1);
    // &r - rows is the row's index, which keeps each picture name distinct.
    Picture pic = draw(std::string("edge_") + std::to_string(&r - rows));
    if (r.line_x >= 0) {
      for (int y = 0; y < 400; y += 9) EXPECT_TRUE(dark(pic.at(r.line_x, y))) << r.title << " row " << y;
    } else if (r.line_y >= 0) {
      for (int x = 0; x < 400; x += 9) EXPECT_TRUE(dark(pic.at(x, r.line_y))) << r.title << " column " << x;
    }
    // More than 100 dark pixels in the band show that the labels moved inside the window.
    EXPECT_GT(pic.count(r.lx0, r.ly0, r.lx1, r.ly1, dark), 100) << r.title << ": labels inside the window";
  }
}

TEST_F(GraphSceneTest, CurveYEqualsXCrossesTheCentreInItsColour) {
  Graph *g = line_graph();
  EXPECT_NE(g->dirty, 0u);
  Picture pic = draw("curve2d");
  // Drawing samples the graph and clears its dirty bits.
  EXPECT_EQ(g->dirty, 0u) << "the frame clears the dirty bits";
  EXPECT_GT(pic.count(197, 196, 204, 203, reddish), 0) << "the curve through the centre";
  const double xs[] = {-0.8, -0.4, 0.3, 0.7};
  for (double x : xs) {
    // Pixel of the curve point (x, x). For example, x = 0.3 gives column 260 and row 139. The
    // mirrored row 399 - 139 = 260 would be y = -x, where nothing red may appear.
    int px = (int)(200 * x + 200), py = 399 - (int)(200 * x + 200);
    EXPECT_GT(pic.count(px - 2, py - 2, px + 3, py + 3, reddish), 0) << "curve at x = " << x;
    EXPECT_EQ(pic.count(px - 2, 399 - py - 2, px + 3, 399 - py + 3, reddish), 0) << "nothing at y = -x, x = " << x;
  }
}

/* ======== 3D pictures ======== */

void tilted(GraphScene *scene) {
  // Sets the camera distance to -3 and rotates the view 0.6 radians about (1,1,0).
  scene->distance = -3.0f; /* far enough for a margin around the box */
  float q[4], r[16], axis[3] = {1, 1, 0};
  quat_from_axis_angle(q, axis, 0.6f);
  mat4_from_quat(r, q);
  graph_scene_set_rotation(scene, r);
}

TEST_F(GraphSceneTest, CheckerSurroundsTheBoxWith32PixelRepeats) {
  // Checks the checker pattern in the top corners outside the box, and the light walls at the
  // centre.
  mode3d();
  tilted(scene_);
  Picture pic = draw("checker3d");
  /* Texture rows count from the bottom: 16-pixel squares, 200 on the diagonal squares. */
  for (int y = 0; y < 64; y += 5)
    for (int x = 0; x < 64; x += 5) {
      // Texture rows count from the bottom, so y is flipped. Squares are 16 pixels wide and tall;
      // squares whose column and row parities match are 200, the others 208. For example, (20, 0)
      // gives parities 1 and 0, so 208.
      int bottom = 399 - y;
      for (int corner = 0; corner < 2; corner++) {
        int cx = corner ? 399 - x : x; /* the left and the right margin */
        bool same = ((cx / 16) % 2) == ((bottom / 16) % 2);
        Rgb c = pic.at(cx, y);
        int want = same ? 200 : 208;
        EXPECT_TRUE(near_rgb(c, want, want, want, 1)) << "checker at (" << cx << ", " << y << "): " << text(c);
      }
    }
  /* Inside the outline the far walls hide it: light walls. */
  Rgb centre = pic.at(200, 200);
  // The centre lies inside the box outline, where the far walls cover the checker with a lighter
  // shade.
  EXPECT_GT(centre.r, 215) << text(centre);
}

TEST_F(GraphSceneTest, FarWallsCarryTheGridAndTheShadowFramesTheBox) {
  mode3d();
  scene_->distance = -3.0f;
  // No rotation is set, so the back wall fills the middle of the window.
  Picture pic = draw("walls3d");
  /* Identity rotation: the back wall z = lo fills the middle, a cell per tick step. */
  int light = 0, lines = 0;
  for (int x = 170; x < 230; x++) {
    Rgb c = pic.at(x, 185); /* y = 0.25: across the vertical lines only */
    // Counts wall pixels, red 238 or more, and grid-line pixels, red strictly between 200 and 234,
    // along a row that crosses only vertical grid lines.
    if (c.r >= 238) light++;
    if (c.r < 234 && c.r > 200) lines++;
  }
  EXPECT_GT(light, 30) << "wall (0.95 x 255)";
  EXPECT_GT(lines, 0) << "grid lines on the wall";
  /* Below the box outline the shadow darkens the checker; it fades out. */
  double bx, by;
  float bottom[3] = {0, -1, 1};
  // Projects the midpoint of the box's lower front edge, (0,-1,1), to find the box's bottom in the
  // window.
  graph_scene_graph_to_window(scene_, 400, 400, bottom, &bx, &by);
  // Converts the projected y, counted from the bottom, into a picture row, then moves 6 rows
  // further down, just below the box's lower front edge.
  int row = 399 - (int)by + 6;
  Rgb inner = pic.at(200, row), outer = pic.at(200, row + 70);
  EXPECT_LT(inner.r, 200) << "shadow next to the box: " << text(inner);
  // Seventy pixels further out, the checker is back to its own shade, so the shadow has faded.
  EXPECT_GE(outer.r, 199) << "no shadow 70 pixels out: " << text(outer);
}

TEST_F(GraphSceneTest, AxesRunFromTheOriginCornerAndCarryLabels) {
  mode3d();
  tilted(scene_);
  Picture pic = draw("axes3d");
  float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  // Builds the box after the draw, with the same camera and ranges, to find the origin corner and
  // axis ends the frame used.
  GraphBox box = graph_box_setup(scene_, lo, hi, 32);
  for (int i = 0; i < 3; i++) {
    for (double f : {0.3, 0.6}) {
      float p[3];
      // A point 30% or 60% of the way from the origin corner to the end of axis i, which must lie
      // on the drawn axis line.
      for (int c = 0; c < 3; c++) p[c] = (float)(box.origin[c] + f * (box.ends[i][c] - box.origin[c]));
      double x, y;
      graph_scene_graph_to_window(scene_, 400, 400, p, &x, &y);
      int px = (int)x, py = 399 - (int)y;
      // A 3 x 3 neighbourhood is searched, so the test allows for the line's rounding. A red
      // channel below 150 separates the axis from walls and checker.
      EXPECT_GT(pic.count(px - 1, py - 1, px + 2, py + 2, [](Rgb c) { return c.r < 150; }), 0)
          << "axis " << i << " at " << f;
    }
  }
  /* Tick labels: dark text pixels off the three axes. */
  EXPECT_GT(pic.count(0, 0, 400, 400, dark), 150);
}

TEST_F(GraphSceneTest, GraphsStayInsideTheBoxInEveryDirection) {
  // Each row pins the flat graph to a surface that leaves the box through one pair of walls.
  // params.x and params.y are the graph's two arguments.
  struct Row {
    const char *title;
    const char *pin; /* params.x, params.y: x and z */
  } rows[] = {
      {"through the y walls", "vec4(params.x, 3.0 * params.x, params.y, 1.0)"},
      {"through the x walls", "vec4(2.0 * params.x, 0.5 * params.x, params.y, 1.0)"},
      {"through the z walls", "vec4(params.x, 0.5 * params.y, 2.0 * params.y, 1.0)"},
  };
  calc_stream_reset(&err_);
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "flat(x,z)=0\n", &err_)) << err_.text;
  for (const Row &r : rows) {
    // Frees the previous row's graph and empties the scene's list before building a new graph,
    // since the scene never frees graphs.
    for (Graph *g : graphs_) graph_free(g);
    graphs_.clear();
    graph_scene_clear_graphs(scene_);
    Graph *g = new_graph(3);
    int y = GRAPH_Y;
    ASSERT_EQ(graph_add_function("flat", g, engine_, 1, &y, g->nargs, &err_), 1) << err_.text;
    graph_set_constant(g, GRAPH_A, 1.0);
    graph_scene_add_graph(scene_, g);
    mode3d();
    tilted(scene_);
    // The first frame builds the graph's own program. That program is then dropped and replaced.
    draw("clip_build");
    /* The same graph with a program that sets gl_ClipVertex. */
    GraphProgramObjects built;
    built.program = g->program;
    built.vertex = g->vertex_shader;
    built.fragment = g->fragment_shader;
    // Hands the builder's program, vertex shader and fragment shader to graph_program_cache_drop
    // before the graph gets a program made here.
    graph_program_cache_drop(built);
    g->program = clip_program(r.pin);
    // The graph keeps only the new program's name. Its shaders were already deleted inside
    // clip_program.
    g->vertex_shader = g->fragment_shader = 0;
    // Records gl_ClipVertex in the graph's vertex main text, so the text matches the program
    // swapped in above.
    calc_print(&g->vert_main, "/* gl_ClipVertex */\n");
    Picture pic = draw(std::string("clip_") + std::to_string(&r - rows));
    double pts[8][2];
    for (int k = 0; k < 8; k++) {
      float c[3] = {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
      graph_scene_graph_to_window(scene_, 400, 400, c, &pts[k][0], &pts[k][1]);
    }
    int hull[8];
    // The outline of the eight projected box corners, counter-clockwise, which must have at least
    // four corners for any view of a box.
    int n = graph_convex_hull(pts, 8, hull);
    ASSERT_GE(n, 4);
    auto inside = [&](double x, double y, double margin) {
      for (int i = 0; i < n; i++) {
        const double *a = pts[hull[i]], *b = pts[hull[(i + 1) % n]];
        double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        // With a counter-clockwise hull, a point inside lies to the left of every edge, so each
        // cross product is at least zero. Dividing by the edge length makes the 2-pixel margin a
        // distance from the edge.
        if (cross < -margin * std::hypot(b[0] - a[0], b[1] - a[1])) return false;
      }
      return true;
    };
    int in = 0, out = 0;
    for (int py = 0; py < 400; py++)
      for (int px = 0; px < 400; px++)
        if (reddish(pic.at(px, py))) (inside(px + 0.5, 399 - py + 0.5, 2.0) ? in : out)++;
    EXPECT_GT(in, 500) << r.title << ": the graph inside the box";
    EXPECT_EQ(out, 0) << r.title << ": nothing outside the box";
  }
}

TEST_F(GraphSceneTest, GraphWithoutClipVertexIsStillDrawnIn3D) {
  calc_stream_reset(&err_);
  // steep(x,z) = 3x leaves the -1..1 box through the y walls, but the graph keeps the builder's
  // program.
  ASSERT_TRUE(calc_run_text(nullptr, engine_, "steep(x,z)=3*x\n", &err_)) << err_.text;
  Graph *g = new_graph(3);
  int y = GRAPH_Y;
  ASSERT_EQ(graph_add_function("steep", g, engine_, 1, &y, g->nargs, &err_), 1) << err_.text;
  graph_set_constant(g, GRAPH_R, 1.0);
  graph_set_constant(g, GRAPH_A, 1.0);
  graph_scene_add_graph(scene_, g);
  mode3d();
  tilted(scene_);
  Picture pic = draw("steep3d");
  // The graph still draws red: more than 500 red pixels.
  EXPECT_GT(pic.count(0, 0, 400, 400, reddish), 500);
}

TEST_F(GraphSceneTest, BuiltInTexturesAreMadeAgainAfterARelease) {
  mode3d();
  tilted(scene_);
  draw("before_release");
  // Releases the built-in textures between two frames. The next frame must build them again before
  // drawing.
  graph_release_textures();
  Picture pic = draw("after_release");
  Rgb c = pic.at(4, 4);
  // Pixel (4,4) lies in the checker margin, on either shade depending on its square.
  EXPECT_TRUE(near_rgb(c, 208, 208, 208, 1) || near_rgb(c, 200, 200, 200, 1)) << "checker again: " << text(c);
}

/* ======== Ranges and viewports that cannot be drawn ======== */

TEST_F(GraphSceneTest, EmptyInfiniteAndNaNRangesDrawWithoutTicksOrGraphs) {
  struct Row {
    const char *title;
    int mode;
    double x0, x1, y0, y1, z0, z1;
    // Flags only x and y. Rows that break z set neither, and only the 3D rows check ticks through
    // the box.
    int bad_x, bad_y; /* which of x, y has no ticks */
  } rows[] = {
      {"2D empty x", 0, 1, 1, -1, 1, -1, 1, 1, 0},
      {"2D zero y", 0, -1, 1, 0, 0, -1, 1, 0, 1},
      {"2D infinite x", 0, -kInf, kInf, -1, 1, -1, 1, 1, 0},
      {"2D NaN y", 0, -1, 1, kNaN, 1, -1, 1, 0, 1},
      {"2D width overflows", 0, -1e308, 1e308, -1, 1, -1, 1, 1, 0},
      {"2D float-sized only", 0, -1e39, 1e39, -1, 1, -1, 1, 1, 0},
      {"2D subnormal width", 0, 0, 1e-320, -1, 1, -1, 1, 1, 0},
      {"2D both empty", 0, 0, 0, 0, 0, 0, 0, 1, 1},
      {"3D empty z", 1, -1, 1, -1, 1, 2, 2, 0, 0},
      {"3D NaN x", 1, kNaN, kNaN, -1, 1, -1, 1, 1, 0},
      {"3D infinite y", 1, -1, 1, 0, kInf, -1, 1, 0, 1},
      {"3D all empty", 1, 0, 0, 0, 0, 0, 0, 1, 1},
  };
  for (const Row &r : rows) {
    // Each row starts from an empty list and adds a fresh red line. The graphs of earlier rows
    // stay in graphs_ to be freed later.
    graph_scene_clear_graphs(scene_);
    line_graph();
    scene_->mode = r.mode;
    scene_->naxes = r.mode ? 3 : 2;
    if (r.mode) tilted(scene_);
    range(GRAPH_X, r.x0, r.x1);
    range(GRAPH_Y, r.y0, r.y1);
    range(GRAPH_Z, r.z0, r.z1);
    // The frame must still draw, read back and leave no GL error, and no graph may appear.
    Picture pic = draw(std::string("degenerate_") + std::to_string(&r - rows));
    ASSERT_NE(pic.image, nullptr) << r.title;
    EXPECT_EQ(pic.count(0, 0, 400, 400, reddish), 0) << r.title << ": no graph";
    for (int i = 0; i < 16; i++) {
      EXPECT_TRUE(std::isfinite(scene_->modelview[i])) << r.title;
      EXPECT_TRUE(std::isfinite(scene_->inverse[i])) << r.title;
      if (r.mode == 0) {
        EXPECT_TRUE(std::isfinite(scene_->projection[i])) << r.title;
      }
    }
    float p[3];
    // Maps a pixel even for broken ranges; in 3D the result must be finite.
    graph_scene_window_to_graph(scene_, 400, 400, 100, 100, p);
    if (r.mode == 0) {
      /* No grid lines across the broken axis: a row or column of plain sheet. */
      EXPECT_EQ(pic.count(0, 32, 400, 33, bluish) > 0, !r.bad_x) << r.title << ": vertical grid lines";
      EXPECT_EQ(pic.count(377, 0, 378, 400, bluish) > 0, !r.bad_y) << r.title << ": horizontal grid lines";
    } else {
      for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(p[i])) << r.title;
      float lo[3], hi[3];
      for (int a = 0; a < 3; a++) {
        double l, h;
        // Reads the range the scene uses for axis a. The box is then built from exactly what the
        // frame used.
        graph_scene_axis_range(scene_, a, &l, &h);
        lo[a] = (float)l;
        hi[a] = (float)h;
      }
      GraphBox box = graph_box_setup(scene_, lo, hi, 32);
      EXPECT_EQ(box.ticks[0].count == 0, r.bad_x != 0) << r.title;
      EXPECT_EQ(box.ticks[1].count == 0, r.bad_y != 0) << r.title;
    }
  }
}

TEST_F(GraphSceneTest, EmptyViewportDrawsNothingAndMapsSafely) {
  line_graph();
  const int sizes[][2] = {{0, 400}, {400, 0}, {0, 0}};
  for (int mode = 0; mode < 2; mode++)
    for (const auto &s : sizes) {
      scene_->mode = mode;
      scene_->naxes = mode ? 3 : 2;
      scene_->camera_dirty = 1;
      ASSERT_EQ(graph_offscreen_begin(400, 400, nullptr), 1);
      // Shrinks the viewport after the target is begun, so the frame sees a zero width or height.
      // The check below shows that the scene takes its viewport from GL.
      glViewport(0, 0, s[0], s[1]);
      graph_scene_draw(scene_);
      EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "mode " << mode << " " << s[0] << " x " << s[1];
      EXPECT_EQ(scene_->viewport[2], (float)s[0]);
      // Even with a zero-sized side, the projection must stay finite.
      for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(scene_->projection[i]));
      float p[3];
      // Mapping with the zero sizes must give finite points in both modes.
      graph_scene_window_to_graph(scene_, s[0], s[1], 10, 10, p);
      for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(p[i])) << "mode " << mode;
    }
  /* The next frame with a real viewport samples and draws as usual. */
  scene_->mode = 0;
  // A normal 2D frame after the empty ones must still sample and draw the line through the centre.
  Picture pic = draw("after_empty_viewport");
  EXPECT_GT(pic.count(197, 196, 204, 203, reddish), 0);
}

} // namespace
