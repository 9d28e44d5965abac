/* End-to-end pictures: engine definitions built into graphs the way a
   function panel builds them (reset, kind arguments, value functions,
   colour, wireframe, then the scene's list), drawn by graph_scene_draw into
   an offscreen framebuffer (Mesa llvmpipe) and read back: a 2D curve, 3D
   surfaces clipped to the box, surfaces coloured by a look-up table, the
   wireframe overlay, failing equations, and a table made before the texture
   listener registered.
   Set VANTREL_SCENE_DUMP=DIR to keep every picture as DIR/render_NAME.png. */
#include "graphlib/frame3d.h"
#include "test_luts.h"
#include "graphlib/graph.h"
#include "graphlib/scene.h"

#include "graphlib/mat4.h"
#include "graphlib/offscreen.h"
#include "graphlib/texture.h"

#include <GL/glew.h>

#include "png_write.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/calc.h"
#include "engine/lut.h"

namespace {

/* Small pictures keep the frames fast. */
const int kWidth = 200;
const int kHeight = 150;

struct ImageDeleter {
  void operator()(GraphImage *image) const { graph_image_free(image); }
};
typedef std::unique_ptr<GraphImage, ImageDeleter> ImagePtr;

struct Rgb {
  int r, g, b;
};

std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

bool near_rgb(Rgb c, Rgb want, int tolerance) {
  return abs(c.r - want.r) <= tolerance && abs(c.g - want.g) <= tolerance && abs(c.b - want.b) <= tolerance;
}
bool dark(Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; }
bool white(Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }
bool grey(Rgb c) { return abs(c.r - c.g) <= 1 && abs(c.g - c.b) <= 1; }

/* The 2D grid's two blues: (0.9, 0.9, 1) and (0.8, 0.8, 1). */
const Rgb kFineGrid = {230, 230, 255};
const Rgb kCoarseGrid = {204, 204, 255};

/* A read-back picture; x from the left, y from the top. */
struct Picture {
  ImagePtr image;
  Rgb at(int x, int y) const {
    const unsigned char *p = image->pixels + (size_t)y * image->row_bytes + 4 * (size_t)x;
    return {p[0], p[1], p[2]};
  }
  int width() const { return image->width; }
  int height() const { return image->height; }
  /* Pixels in [x0, x1) x [y0, y1) (clipped to the picture) for which test holds. */
  int count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)> &test) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height()); y++)
      for (int x = std::max(x0, 0); x < std::min(x1, width()); x++)
        if (test(at(x, y))) n++;
    return n;
  }
};

/* What one function panel hands the graph library. */
struct Panel {
  int kind;                           /* row of graph_kinds */
  std::vector<const char *> values;   /* one name: vector mode over the kind's values; else one per value */
  int colour_mode;                    /* row of graph_colour_kinds */
  Rgb chip;                           /* colour mode 0: the colour chip, 0 to 255 */
  std::vector<const char *> colours;  /* colour modes 1 and 2: one name (vector) or one per component */
  int wireframe;
};

/* ---- The fixture: an offscreen target, the engine as the application starts it, a scene ---- */

class GraphRender : public SceneFixture {
protected:
  void SetUp() override {
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    ASSERT_EQ(graph_offscreen_begin(kWidth, kHeight, nullptr), 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    /* Start-up: a clean registry with the processor-side sampler first, the
       engine and its standard definitions. The texture listener comes later
       (listen(), or the first frame). */
    calc_lut_clear_all(test_luts());
    ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
    calc_stream_buffer_init(&err_);
    engine_ = calc_create(test_luts());
    ASSERT_NE(engine_, nullptr);
    ASSERT_TRUE(calc_run_text(nullptr, engine_, calc_standard_definitions, &err_)) << err_.text;
    scene_ = graph_scene_create();
    scene_->err = &err_;
    ASSERT_NE(scene_, nullptr);
    for (GraphParam &p : scene_->params) {
      p.in_use = 1;
      p.sampling = 0;
      p.samples = 41;
    }
    for (int id : {GRAPH_X, GRAPH_Y, GRAPH_Z, GRAPH_S, GRAPH_T}) range(id, -1, 1);
  }
  /* The window's 3D default view: three axes, identity rotation. */
  void mode3d() {
    scene_->mode = 1;
    scene_->naxes = 3;
    float identity[16];
    mat4_identity(identity);
    graph_scene_set_rotation(scene_, identity);
  }

  void define(const char *definitions) {
    calc_stream_reset(&err_);
    ASSERT_TRUE(calc_run_text(nullptr, engine_, definitions, &err_)) << definitions << ": " << err_.text;
  }

  /* A 2x2 RGBA table (rows top first) bound to name, as the bitmaps panel
     makes one; returns its id. */
  int rgba_table(const char *name, const Rgb colours[4], unsigned flags) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 4; i++) {
      pixels.push_back((unsigned char)colours[i].r);
      pixels.push_back((unsigned char)colours[i].g);
      pixels.push_back((unsigned char)colours[i].b);
      pixels.push_back(255);
    }
    CalcImageDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.channels = 4;
    desc.format = CALC_CHANNEL_U8;
    desc.stride = 4;
    for (int c = 0; c < 4; c++) desc.offsets[c] = c;
    int id = calc_lut_alloc(test_luts());
    EXPECT_GE(id, 0);
    calc_lut_set(test_luts(), id, 2, 2, 8, &desc, pixels.data());
    if (flags) calc_lut_set_flags(test_luts(), id, flags);
    calc_symbol_bind_lut(name, engine_, id);
    return id;
  }

  /* The panel's update: returns the graph, listed in the scene only when
     every step succeeded (a failed panel contributes no graph). */
  Graph *build(const Panel &p, bool *listed = nullptr) {
    const GraphKind &kind = graph_kinds[p.kind];
    Graph *g = new_graph(p.kind);
    bool ok = true;
    if (p.values.size() == 1) {
      ok = graph_add_function(p.values[0], g, engine_, kind.nvalues, kind.values, kind.nargs, &err_) == 1;
    } else {
      for (size_t i = 0; i < p.values.size() && i < (size_t)kind.nvalues; i++)
        ok = graph_add_function(p.values[i], g, engine_, 1, &kind.values[i], kind.nargs, &err_) == 1 && ok;
    }
    if (p.colour_mode == 0) {
      graph_set_constant(g, GRAPH_R, p.chip.r / 255.0);
      graph_set_constant(g, GRAPH_G, p.chip.g / 255.0);
      graph_set_constant(g, GRAPH_B, p.chip.b / 255.0);
      graph_set_constant(g, GRAPH_A, 1.0);
    } else {
      const GraphColourKind &colour = graph_colour_kinds[p.colour_mode];
      graph_set_constant(g, GRAPH_A, 1.0);
      if (p.colours.size() == 1) {
        ok = graph_add_function(p.colours[0], g, engine_, colour.ncomp, colour.comps, kind.nargs, &err_) == 1 && ok;
      } else {
        for (size_t i = 0; i < p.colours.size() && i < (size_t)colour.ncomp; i++)
          ok = graph_add_function(p.colours[i], g, engine_, 1, &colour.comps[i], kind.nargs, &err_) == 1 && ok;
      }
    }
    graph_set_wireframe(g, p.wireframe);
    if (ok) {
      EXPECT_EQ(graph_scene_add_graph(scene_, g), 1);
    }
    if (listed) *listed = ok;
    return g;
  }

  /* One frame into a kWidth x kHeight target, read back. */
  Picture draw(const std::string &name) {
    Picture picture;
    EXPECT_EQ(graph_offscreen_begin(kWidth, kHeight, nullptr), 1);
    graph_scene_draw(scene_);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << name;
    picture.image.reset(graph_offscreen_read(nullptr));
    EXPECT_NE(picture.image, nullptr) << name;
    const char *dir = getenv("VANTREL_SCENE_DUMP");
    if (dir && *dir) test_png_dump((std::string(dir) + "/render_" + name + ".png").c_str());
    return picture;
  }

public:
  /* Picture column and row (from the top) of a 2D graph point. */
  int column_of(double x) const {
    const GraphParam &p = scene_->params[GRAPH_X];
    return (int)std::floor((x - p.minimum) / (p.maximum - p.minimum) * kWidth);
  }
  int row_of(double y) const {
    const GraphParam &p = scene_->params[GRAPH_Y];
    return kHeight - 1 - (int)std::floor((y - p.minimum) / (p.maximum - p.minimum) * kHeight);
  }

protected:

};

/* The box outline on the screen (the convex hull of its projected corners),
   in picture coordinates; inside(x, y, margin) holds for points no more than
   margin pixels outside it. */
struct BoxOutline {
  double points[8][2];
  int hull[8];
  int n = 0;
  BoxOutline(const GraphScene *scene, const double lo[3], const double hi[3]) {
    for (int k = 0; k < 8; k++) {
      float c[3];
      for (int i = 0; i < 3; i++) c[i] = (float)((k >> i) & 1 ? hi[i] : lo[i]);
      double x, y;
      graph_scene_graph_to_window(scene, kWidth, kHeight, c, &x, &y);
      points[k][0] = x;
      points[k][1] = kHeight - y; /* picture rows count from the top */
    }
    n = graph_convex_hull(points, 8, hull);
  }
  bool inside(double x, double y, double margin) const {
    for (int i = 0; i < n; i++) {
      const double *a = points[hull[i]], *b = points[hull[(i + 1) % n]];
      double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
      if (cross < -margin * std::hypot(b[0] - a[0], b[1] - a[1])) return false;
    }
    return true;
  }
  double left() const {
    double m = 1e9;
    for (int i = 0; i < n; i++) m = std::min(m, points[hull[i]][0]);
    return m;
  }
  double right() const {
    double m = -1e9;
    for (int i = 0; i < n; i++) m = std::max(m, points[hull[i]][0]);
    return m;
  }
  double top() const {
    double m = 1e9;
    for (int i = 0; i < n; i++) m = std::min(m, points[hull[i]][1]);
    return m;
  }
};

/* ======== 1. A 2D curve ======== */

/* Tick labels at the window's edges are drawn whole, moved inside: with
   both ranges -1 to 1 the labels -1 and 1 of both axes sit at the edges.
   Ink of a cut label runs into the picture's outermost pixels; whole labels
   leave them clear (apart from the axis lines), and the minus sign of each
   "-1" is there. */
TEST_F(GraphRender, TickLabelsAtTheWindowsEdgesAreWhole) {
  const struct {
    const char *title;
    double xlo, xhi, ylo, yhi;
  } rows[] = {{"both axes through the middle", -1, 1, -1, 1},
              {"x axis along the bottom edge", -1, 1, 0.5, 2.5},
              {"y axis along the right edge", -3, -1, -1, 1}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    graph_scene_clear_graphs(scene_);
    range(GRAPH_X, r.xlo, r.xhi);
    range(GRAPH_Y, r.ylo, r.yhi);
    Picture pic = draw(std::string("edge_labels_") + std::to_string(&r - rows));
    ASSERT_NE(pic.image, nullptr);
    /* The axis lines and their tick marks run to the edges. */
    int ax = std::min(std::max(column_of(std::min(std::max(0.0, r.xlo), r.xhi)), 0), kWidth - 1);
    int ay = std::min(std::max(row_of(std::min(std::max(0.0, r.ylo), r.yhi)), 0), kHeight - 1);
    int touching = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        bool frame = x < 1 || y < 1 || x >= kWidth - 1 || y >= kHeight - 1;
        bool axis = abs(x - ax) <= 5 || abs(y - ay) <= 5;
        if (frame && !axis && dark(pic.at(x, y)) && touching++ < 3)
          ADD_FAILURE() << "label ink at the edge, (" << x << ", " << y << ")";
      }
    EXPECT_EQ(touching, 0);
    /* A minus sign (a short dark run in one row) at the left, bottom ends of the axes. */
    auto minus_near = [&](int x0, int y0, int x1, int y1) {
      for (int y = std::max(y0, 0); y < std::min(y1, kHeight); y++) {
        int run = 0;
        for (int x = std::max(x0, 0); x < std::min(x1, kWidth); x++) {
          run = dark(pic.at(x, y)) && abs(y - ay) > 1 ? run + 1 : 0;
          if (run >= 3) return true;
        }
      }
      return false;
    };
    if (r.xlo == -1) {
      EXPECT_TRUE(minus_near(0, ay - 22, 14, ay + 22)) << "the x axis's -1 at the left edge";
    }
    if (r.ylo == -1) {
      int side = ax < kWidth / 2 ? ax : ax - 40;
      EXPECT_TRUE(minus_near(side, kHeight - 16, side + 40, kHeight)) << "the y axis's -1 at the bottom edge";
    }
  }
}

/* A tick below the range (the first multiple of the step at or below the
   range's start) is off the window: its label is not pulled in on top of
   the first visible one. The ink under the left end of the x axis is that
   of "-1" alone, as when -1 is the range's start. */
TEST_F(GraphRender, LabelsOfTicksOffTheWindowAreNotPulledIn) {
  auto ink = [&](double xlo, const std::string &name) {
    range(GRAPH_X, xlo, 1);
    range(GRAPH_Y, -1, 1);
    Picture pic = draw(name);
    int ay = row_of(0);
    return pic.count(0, ay + 3, 30, ay + 20, dark);
  };
  int alone = ink(-1.0, "first_tick_at_start");
  int below = ink(-1.05, "first_tick_below_start"); /* ticks -1.5, -1, ...: -1.5 is off the window */
  EXPECT_GT(alone, 5);
  EXPECT_LE(below, alone + 6) << "a second label beside -1";
}

/* A curve is not drawn across a pole or a step: no curve pixel in the band
   where a joining line would run; continuous curves, steep or wiggling,
   have a curve pixel in every column whose values reach the window. */
TEST_F(GraphRender, CurvesBreakAtPolesAndStepsAndStayWholeElsewhere) {
  struct Band {
    double x0, x1, y0, y1; /* graph units: nothing of the curve in here */
  };
  struct Row {
    const char *title;
    int kind;                 /* 0: y(x); 1: (x(t), y(t)) with x(t) = t */
    const char *definition;   /* defines the y function named below (and px for kind 1) */
    const char *name;
    std::function<double(double)> f;
    double xlo, xhi, ylo, yhi;
    std::vector<Band> empty;
    std::vector<double> undefined; /* x where f is not defined: columns beside it are not checked */
  } rows[] = {
      {"1/x", 0, "b1(x)=1/x\n", "b1", [](double x) { return 1 / x; }, -4, 4, -4, 4, {{-0.4, 0.4, -2, 2}}, {0}},
      {"tan(x)", 0, "b2(x)=tan(x)\n", "b2", [](double x) { return tan(x); }, 0, 3.3, -4, 4,
       {{M_PI / 2 - 0.25, M_PI / 2 + 0.25, -2, 2}}, {M_PI / 2}},
      {"a staircase", 0, "b3(x)=ge(x,-1)+ge(x,0)+ge(x,1)+ge(x,2)-2\n", "b3",
       [](double x) { return (x >= -1) + (x >= 0) + (x >= 1) + (x >= 2) - 2.0; }, -2.3, 2.7, -4, 4,
       {{-1.3, -0.7, -1.8, -1.2}, {-0.3, 0.3, -0.8, -0.2}, {0.7, 1.3, 0.2, 0.8}, {1.7, 2.3, 1.2, 1.8}},
       {-2, -1, 0, 1, 2}},
      {"parametric (t, 1/t)", 1, "px(t)=t\nb4(t)=1/t\n", "b4", [](double x) { return 1 / x; }, -4, 4, -4, 4,
       {{-0.4, 0.4, -2, 2}}, {0}},
      {"x^9 steep at the range's edges", 0, "c1(x)=x^9\n", "c1", [](double x) { return pow(x, 9); }, -1.3, 1.3,
       -4, 4, {}, {}},
      {"sin(1/x) near 0", 0, "c2(x)=sin(1/x)\n", "c2", [](double x) { return sin(1 / x); }, -1, 1, -2, 2, {}, {0}},
      {"sqrt(x) from 0", 0, "c3(x)=sqrt(x)\n", "c3", [](double x) { return sqrt(x); }, -1, 3, -0.5, 2,
       {{-1, -0.06, -0.5, 2}}, {0}},
      {"x*x*x-x", 0, "c4(x)=x*x*x-x\n", "c4", [](double x) { return x * x * x - x; }, -2, 2, -2, 2, {}, {}},
  };
  const Rgb colour = {255, 0, 0};
  auto red = [](Rgb c) { return c.r - c.g > 100 && c.r - c.b > 100; };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.title);
    define(r.definition);
    graph_scene_clear_graphs(scene_);
    Panel panel = r.kind == 0 ? Panel{0, {r.name}, 0, colour, {}, 0} : Panel{1, {"px", r.name}, 0, colour, {}, 0};
    bool listed = false;
    build(panel, &listed);
    ASSERT_TRUE(listed) << err_.text;
    range(GRAPH_X, r.xlo, r.xhi);
    range(GRAPH_Y, r.ylo, r.yhi);
    range(GRAPH_T, r.xlo, r.xhi);
    scene_->params[GRAPH_X].samples = 101; /* one sample every 2 pixels, as the window samples */
    scene_->params[GRAPH_T].samples = 101;
    Picture pic = draw(std::string("break_") + r.name);
    ASSERT_NE(pic.image, nullptr);
    EXPECT_STREQ(err_.text, "");

    for (const Band &b : r.empty) {
      int x0 = column_of(b.x0), x1 = column_of(b.x1), y0 = row_of(b.y1), y1 = row_of(b.y0);
      EXPECT_EQ(pic.count(x0, y0, x1 + 1, y1 + 1, red), 0)
          << "curve pixels joining the branches in x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1;
    }
    const double dx = (r.xhi - r.xlo) / kWidth, sample = (r.xhi - r.xlo) / 100;
    int gaps = 0;
    for (int c = 2; c < kWidth - 2; c++) {
      double x0 = r.xlo + c * dx, x1 = x0 + dx;
      bool near = false;
      for (double u : r.undefined) near = near || (u > x0 - 2 * sample && u < x1 + 2 * sample);
      if (near) continue;
      /* The values the polyline through the samples takes in this column. */
      double lo = INFINITY, hi = -INFINITY;
      for (int k = 0; k <= 20; k++) {
        double x = x0 + k * dx / 20, i = std::floor((x - r.xlo) / sample), u = (x - r.xlo) / sample - i;
        double v = (1 - u) * r.f(r.xlo + i * sample) + u * r.f(r.xlo + (i + 1) * sample);
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      }
      if (!(hi > r.ylo + 0.05 && lo < r.yhi - 0.05)) continue; /* outside the window here */
      int top = row_of(std::min(hi, r.yhi)) - 3, bottom = row_of(std::max(lo, r.ylo)) + 3;
      /* Labels and axes are drawn over the curve. */
      if (pic.count(c, top, c + 1, bottom + 1, [&](Rgb p) { return red(p) || dark(p); }) == 0) {
        if (gaps++ < 5) ADD_FAILURE() << "no curve pixel in column " << c << " (x " << x0 << ")";
      }
    }
    EXPECT_EQ(gaps, 0);
  }
}


TEST_F(GraphRender, CurveYEqualsXOnTheSheetWithGridAxesAndLabels) {
  define("rline(x)=x\n");
  const Rgb colour = {204, 51, 153};
  Panel panel = {0, {"rline"}, 0, colour, {}, 0};
  bool listed = false;
  build(panel, &listed);
  ASSERT_TRUE(listed) << err_.text;
  Picture pic = draw("curve");
  ASSERT_NE(pic.image, nullptr);
  EXPECT_STREQ(err_.text, "") << "a clean build reports nothing";

  auto exact = [&](Rgb c) { return near_rgb(c, colour, 3); };
  auto tinted = [](Rgb c) { return c.r - c.g > 40 && c.b - c.g > 20; };
  const int cx = column_of(0), cy = row_of(0); /* 100, 74 */

  /* It crosses the centre in its colour, beside the axes drawn over it. */
  EXPECT_GT(pic.count(cx - 5, cy - 5, cx + 6, cy + 6, exact), 0) << "the curve through the origin";
  /* It follows y = x across the sheet, in its colour. */
  for (int x = 2; x < kWidth - 2; x += 5) {
    if (abs(x - cx) <= 12) continue; /* the axes and the 0 labels */
    double gx = (x + 0.5) / kWidth * 2 - 1;
    int y = row_of(gx);
    EXPECT_GT(pic.count(x - 1, y - 3, x + 2, y + 4, exact), 0) << "curve colour at column " << x << " row " << y;
    int mirror = row_of(-gx);
    if (abs(mirror - y) > 8) {
      EXPECT_EQ(pic.count(x - 1, mirror - 3, x + 2, mirror + 4, tinted), 0) << "nothing on y = -x, column " << x;
    }
  }
  /* Nothing of its colour away from the line. */
  int stray = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      double gx = (x + 0.5) / kWidth * 2 - 1;
      if (tinted(pic.at(x, y)) && abs(y - row_of(gx)) > 3) stray++;
    }
  EXPECT_EQ(stray, 0) << "curve-coloured pixels off y = x";

  /* Elsewhere the white sheet and the two blue grids: along a row near the top
     and a column near the right edge, clear of labels. */
  struct Line {
    const char *title;
    int x0, y0, dx, dy, n;
  } lines[] = {
      {"row at y = 0.7", 0, row_of(0.7), 1, 0, kWidth},
      {"column at x = -0.85", column_of(-0.85), 0, 0, 1, kHeight},
  };
  for (const Line &l : lines) {
    int sheet = 0, fine = 0, coarse = 0, other = 0;
    for (int i = 0; i < l.n; i++) {
      int x = l.x0 + i * l.dx, y = l.y0 + i * l.dy;
      double gx = (x + 0.5) / kWidth * 2 - 1;
      if (abs(y - row_of(gx)) <= 4) continue; /* the curve */
      if (abs(x - cx) <= 1 || abs(y - cy) <= 5) continue; /* the axes and their tick marks */
      Rgb c = pic.at(x, y);
      if (white(c))
        sheet++;
      else if (near_rgb(c, kFineGrid, 1))
        fine++;
      else if (near_rgb(c, kCoarseGrid, 1))
        coarse++;
      else {
        other++;
        ADD_FAILURE() << l.title << ": neither sheet nor grid at (" << x << ", " << y << "): " << text(c);
      }
    }
    EXPECT_GT(sheet, l.n / 2) << l.title << ": white sheet";
    EXPECT_GT(fine, 0) << l.title << ": fine grid";
    EXPECT_GT(coarse, 0) << l.title << ": coarse grid";
  }

  /* Black axes through the origin. */
  for (int x = 0; x < kWidth; x += 3) {
    if (abs(x - cx) > 6) {
      EXPECT_TRUE(dark(pic.at(x, cy))) << "x axis at column " << x << ": " << text(pic.at(x, cy));
    }
  }
  for (int y = 0; y < kHeight; y += 3) {
    if (abs(y - cy) > 6) {
      EXPECT_TRUE(dark(pic.at(cx, y))) << "y axis at row " << y << ": " << text(pic.at(cx, y));
    }
  }

  /* Tick labels: dark text below the x axis at x = -0.5 and left of the y
     axis at y = 1 (the top edge); none between the ticks at x = 0.25. */
  EXPECT_GT(pic.count(column_of(-0.5) - 12, cy + 3, column_of(-0.5) + 13, cy + 20, dark), 10) << "label -0.5";
  EXPECT_GT(pic.count(cx - 30, 0, cx - 4, 12, dark), 5) << "label 1";
  EXPECT_EQ(pic.count(column_of(0.25) - 5, cy + 3, column_of(0.25) + 6, cy + 20, dark), 0) << "no label at 0.25";
}

/* ======== 2. 3D surfaces in the box ======== */

/* all: whether every pixel within reach of (x, y) (kept in the picture)
   is marked in meets; else whether any is. */
bool meets_around(const std::vector<char> &meets, int x, int y, int reach, bool all) {
  for (int dy = -reach; dy <= reach; dy++)
    for (int dx = -reach; dx <= reach; dx++) {
      int u = std::min(std::max(x + dx, 0), kWidth - 1), v = std::min(std::max(y + dy, 0), kHeight - 1);
      bool m = meets[(size_t)v * kWidth + u] != 0;
      if (all && !m) return false;
      if (!all && m) return true;
    }
  return all;
}

/* Whether the ray through picture pixel (x, y) meets the height surface
   y = f(x, z) inside the box: the ray is cut to the box (slabs), then
   marched looking for a change of sign of y - f. */
bool ray_meets_surface(GraphScene *scene, const double lo[3], const double hi[3],
                       const std::function<double(double, double)> &f, double px, double py,
                       double max_jump = INFINITY) {
  float mid[3];
  graph_scene_window_to_graph(scene, kWidth, kHeight, px, kHeight - py, mid);
  float origin[4] = {0, 0, 0, 1}, eye[4];
  mat4_transform(eye, scene->inverse, origin);
  double e[3], d[3];
  for (int i = 0; i < 3; i++) {
    e[i] = eye[i] / eye[3];
    d[i] = mid[i] - e[i];
  }
  double t0 = 0, t1 = 1e9;
  for (int i = 0; i < 3; i++) {
    if (std::fabs(d[i]) < 1e-12) {
      if (e[i] < lo[i] || e[i] > hi[i]) return false;
      continue;
    }
    double a = (lo[i] - e[i]) / d[i], b = (hi[i] - e[i]) / d[i];
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
  }
  if (t0 >= t1) return false;
  const int steps = 600;
  double previous = 0, height = 0;
  for (int k = 0; k <= steps; k++) {
    double t = t0 + (t1 - t0) * k / steps;
    double h = f(e[0] + t * d[0], e[2] + t * d[2]);
    double g = e[1] + t * d[1] - h;
    /* A change of sign where the height jumps is a pole or a step, not the surface. */
    bool joined = k > 0 && std::fabs(h - height) <= max_jump;
    if (g == 0 || (k > 0 && (g > 0) != (previous > 0) && joined)) return true;
    previous = g;
    height = h;
  }
  return false;
}

/* R from a turn about an axis. */
void turn(GraphScene *scene, float x, float y, float z, float angle) {
  float q[4], r[16], axis[3] = {x, y, z};
  quat_from_axis_angle(q, axis, angle);
  mat4_from_quat(r, q);
  graph_scene_set_rotation(scene, r);
}

TEST_F(GraphRender, SurfaceIn3DIsDrawnWhereItIsInsideTheBoxOverCheckerAndGriddedWalls) {
  struct Row {
    const char *title;
    const char *definition; /* NAME(x,z)=... */
    std::function<double(double, double)> f;
    double lo[3], hi[3];
    int tilted; /* 0: the default view (identity, distance -1); 1: turned and moved back */
  } rows[] = {
      {"sin(x)*cos(z)", "h1(x,z)=sin(x)*cos(z)\n", [](double x, double z) { return sin(x) * cos(z); },
       {-1, -1, -1}, {1, 1, 1}, 0},
      {"steep plane through the y walls", "h2(x,z)=3*x+2*z\n", [](double x, double z) { return 3 * x + 2 * z; },
       {-1, -1, -1}, {1, 1, 1}, 0},
      {"paraboloid above the top, uneven ranges", "h3(x,z)=x*x+z*z-1\n",
       [](double x, double z) { return x * x + z * z - 1; }, {0, -1, -2}, {2, 1, 0}, 0},
      {"wave over the window's default ranges", "h4(x,z)=4*sin(x)*cos(z)\n",
       [](double x, double z) { return 4 * sin(x) * cos(z); }, {-4, -4, -4}, {4, 4, 4}, 0},
      {"sin(x)*cos(z), turned", "h1(x,z)=sin(x)*cos(z)\n", [](double x, double z) { return sin(x) * cos(z); },
       {-1, -1, -1}, {1, 1, 1}, 1},
      {"steep plane, turned", "h2(x,z)=3*x+2*z\n", [](double x, double z) { return 3 * x + 2 * z; },
       {-1, -1, -1}, {1, 1, 1}, 1},
      {"steep plane below the bottom, turned", "h5(x,z)=-3*x-2*z-1\n",
       [](double x, double z) { return -3 * x - 2 * z - 1; }, {-1, -1, -1}, {1, 1, 1}, 1},
  };
  const Rgb colour = {26, 179, 51};
  auto exact = [&](Rgb c) { return near_rgb(c, colour, 3); };
  auto greenish = [](Rgb c) { return c.g - c.r > 40 && c.g - c.b > 40; };
  int index = 0;
  for (const Row &r : rows) {
    std::string title = std::string("row ") + std::to_string(index) + " (" + r.title + ")";
    define(r.definition);
    graph_scene_clear_graphs(scene_);
    std::string name(r.definition, strchr(r.definition, '(') - r.definition);
    Panel panel = {3, {name.c_str()}, 0, colour, {}, 0};
    bool listed = false;
    build(panel, &listed);
    ASSERT_TRUE(listed) << title << ": " << err_.text;
    mode3d();
    scene_->distance = -1.0f;
    if (r.tilted) {
      scene_->distance = -2.0f;
      turn(scene_, 1, 1, 0, 0.6f);
    }
    for (int i = 0; i < 3; i++) range(i, r.lo[i], r.hi[i]);
    Picture pic = draw("surface3d_" + std::to_string(index));
    ASSERT_NE(pic.image, nullptr) << title;
    graph_scene_update_camera(scene_);
    BoxOutline box(scene_, r.lo, r.hi);
    ASSERT_GE(box.n, 4) << title;

    /* Against rays cast through the pixels: the surface colour exactly where
       a ray meets the surface inside the box (a pixel or two of slack at edges). */
    std::vector<char> meets((size_t)kWidth * kHeight);
    int covered = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        meets[(size_t)y * kWidth + x] = ray_meets_surface(scene_, r.lo, r.hi, r.f, x + 0.5, y + 0.5);
        covered += meets[(size_t)y * kWidth + x];
      }
    /* all: every pixel within 1 meets the surface; else: any within 2 does. */
    auto around = [&](int x, int y, bool all) { return meets_around(meets, x, y, all ? 1 : 2, all); };
    int missing = 0, stray = 0, outside = 0, in = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        Rgb c = pic.at(x, y);
        if (exact(c)) in++;
        if (around(x, y, true) && !exact(c)) {
          if (missing < 3) ADD_FAILURE() << title << ": no surface at (" << x << ", " << y << "): " << text(c);
          missing++;
        }
        if (greenish(c) && !around(x, y, false)) {
          if (stray < 3) ADD_FAILURE() << title << ": surface colour where no ray meets it at (" << x << ", " << y << ")";
          stray++;
        }
        if (greenish(c) && !box.inside(x + 0.5, y + 0.5, 1.5)) outside++;
      }
    EXPECT_GT(covered, 300) << title << ": the view shows the surface";
    EXPECT_GT(in, 300) << title << ": the surface drawn in its colour";
    EXPECT_EQ(missing, 0) << title << ": pixels where the surface is but was not drawn";
    EXPECT_EQ(stray, 0) << title << ": pixels drawn where no surface is inside the box";
    EXPECT_EQ(outside, 0) << title << ": surface colour outside the box outline";

    /* The checker around the box. In the default view the outline's sides
       are upright, so along a margin column the shadow is even and the grey
       changes level exactly at the 16-pixel square borders (counted from
       the bottom), except where an axis name placed beyond the tick labels
       reaches the margin. Turned, the corners of the window show the plain
       checker. */
    if (!r.tilted) {
      float flo[3], fhi[3];
      for (int i = 0; i < 3; i++) flo[i] = (float)r.lo[i], fhi[i] = (float)r.hi[i];
      GraphBox frame = graph_box_setup(scene_, flo, fhi, 32.0);
      std::vector<GraphLabel3D> labels = graph_labels_3d_layout(&frame, scene_);
      auto on_name = [&](int x, int row) {
        double y = kHeight - row; /* labels count rows from the bottom */
        for (const GraphLabel3D &l : labels)
          if (l.large && x >= l.x - 2 && x <= l.x + l.w + 2 && y >= l.y - l.h - 3 && y <= l.y + 3) return true;
        return false;
      };
      for (int x : {2, (int)box.left() - 3, (int)box.right() + 3, kWidth - 3}) {
        if (x < 0 || x >= kWidth || box.inside(x + 0.5, 0.5, 2) || box.inside(x + 0.5, kHeight - 0.5, 2)) {
          ADD_FAILURE() << title << ": no margin at column " << x;
          continue;
        }
        int changes = 0, wrong = 0;
        for (int y = kHeight - 1; y > 0; y--) {
          Rgb a = pic.at(x, y), b = pic.at(x, y - 1);
          if (on_name(x, y) || on_name(x, y - 1)) continue;
          if (!grey(a) || a.r < 150 || a.r > 210) wrong++;
          int from_bottom = kHeight - 1 - (y - 1);
          bool border = from_bottom % 16 == 0;
          bool changed = abs(a.r - b.r) >= 3;
          if (changed) changes++;
          if (changed != border) wrong++;
        }
        EXPECT_EQ(wrong, 0) << title << ": checker column " << x;
        EXPECT_GE(changes, kHeight / 16 - 1) << title << ": checker column " << x;
      }
    } else {
      for (int corner = 0; corner < 4; corner++) {
        int x = corner & 1 ? kWidth - 1 : 0, y = corner & 2 ? kHeight - 1 : 0;
        int from_bottom = kHeight - 1 - y;
        int want = (x / 16) % 2 == (from_bottom / 16) % 2 ? 200 : 208;
        EXPECT_TRUE(near_rgb(pic.at(x, y), {want, want, want}, 1))
            << title << ": checker in corner " << corner << ": " << text(pic.at(x, y));
      }
    }

    /* The far walls carry the grid: pixels inside the outline that show no
       surface are light wall greys and darker grid-line greys. */
    int wall = 0, line = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        Rgb c = pic.at(x, y);
        if (!box.inside(x + 0.5, y + 0.5, -3) || around(x, y, false) || !grey(c)) continue;
        if (c.r >= 238) wall++;
        if (c.r >= 190 && c.r <= 234) line++;
      }
    EXPECT_GT(wall, 100) << title << ": light far walls";
    EXPECT_GT(line, 20) << title << ": grid lines on the far walls";
    index++;
  }
}

/* A surface has no wall across a pole or a step: every surface pixel lies
   where a ray meets the surface itself (not the jump), and it stays whole
   where it is continuous, steep or not. */
TEST_F(GraphRender, SurfacesBreakAtPolesAndSteps) {
  struct Row {
    const char *title;
    const char *definition;
    std::function<double(double, double)> f;
  } rows[] = {
      {"pole 0.2/x", "w1(x,z)=0.2/x\n", [](double x, double) { return 0.2 / x; }},
      {"step at x = 0.1", "w2(x,z)=ge(x,0.1)-0.5+0.2*z\n", [](double x, double z) { return (x >= 0.1) - 0.5 + 0.2 * z; }},
      {"steep but continuous", "w3(x,z)=(1.2*x)^9\n", [](double x, double) { return pow(1.2 * x, 9); }},
  };
  const double lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  const Rgb colour = {26, 179, 51};
  auto greenish = [](Rgb c) { return c.g - c.r > 40 && c.g - c.b > 40; };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.title);
    define(r.definition);
    graph_scene_clear_graphs(scene_);
    std::string name(r.definition, strchr(r.definition, '(') - r.definition);
    Panel panel = {3, {name.c_str()}, 0, colour, {}, 0};
    bool listed = false;
    build(panel, &listed);
    ASSERT_TRUE(listed) << err_.text;
    mode3d();
    scene_->distance = -2.0f;
    turn(scene_, 1, 1, 0, 0.6f);
    for (int i = 0; i < 3; i++) range(i, lo[i], hi[i]);
    Picture pic = draw("surface_break_" + name);
    ASSERT_NE(pic.image, nullptr);
    EXPECT_STREQ(err_.text, "");
    graph_scene_update_camera(scene_);
    /* A sample step of the 41 x 41 grid moves the height by far less than this where it is continuous. */
    const double joined = 0.3;
    std::vector<char> meets((size_t)kWidth * kHeight);
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++)
        meets[(size_t)y * kWidth + x] = ray_meets_surface(scene_, lo, hi, r.f, x + 0.5, y + 0.5, joined);
    auto around = [&](int x, int y, int reach, bool all) { return meets_around(meets, x, y, reach, all); };
    int wall = 0, holes = 0, lit = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        bool surface = greenish(pic.at(x, y));
        lit += surface;
        if (surface && !around(x, y, 2, false) && wall++ < 3) ADD_FAILURE() << "wall pixel at (" << x << ", " << y << ")";
        if (!surface && around(x, y, 2, true) && holes++ < 3) ADD_FAILURE() << "hole at (" << x << ", " << y << ")";
      }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(wall, 0) << "surface drawn across the jump";
    EXPECT_EQ(holes, 0) << "surface missing where it is continuous";
  }
}

/* ======== 3. Surfaces coloured by a look-up table ======== */

/* The 2x2 bitmap, rows top first: four colours no channel swap or row flip
   can turn into one another. */
const Rgb kBitmap[4] = {{200, 30, 60}, {20, 180, 90}, {40, 60, 220}, {230, 200, 40}};

/* Probe points of the square 2D surface (s, t from -1 to 1 drawn at x = s,
   y = t), clear of the axes and their labels. */
const double kProbes[4] = {-0.75, -0.25, 0.25, 0.75};

/* The sheet-covering surface p(s,t)={s,t} coloured by the rgba colour
   function colour; every probe shows want(s, t) within tolerance. */
void expect_probes(GraphRender *test, const Picture &pic, const std::string &title,
                   const std::function<Rgb(double, double)> &want, int tolerance, int (GraphRender::*column)(double) const,
                   int (GraphRender::*row)(double) const) {
  for (double s : kProbes)
    for (double t : kProbes) {
      int x = (test->*column)(s), y = (test->*row)(t);
      Rgb c = pic.at(x, y), w = want(s, t);
      EXPECT_TRUE(near_rgb(c, w, tolerance)) << title << ": at s = " << s << ", t = " << t << " (pixel " << x << ", "
                                              << y << ") drawn " << text(c) << ", want " << text(w);
    }
}

/* The bitmap colour of picture pixel (i, j), j counted from the top. */
Rgb bitmap(int i, int j) { return kBitmap[2 * j + i]; }

/* The processor-side sampler's colour of table id at (u, v), as 0-255. */
Rgb sampled(int id, double u, double v) {
  float out[4];
  calc_lut_sample(test_luts(), id, u, v, out);
  return {(int)std::lround(out[0] * 255), (int)std::lround(out[1] * 255), (int)std::lround(out[2] * 255)};
}

TEST_F(GraphRender, SurfaceColouredByABitmapShowsItsTexels) {
  ASSERT_GE(graph_textures_listen(test_luts()), 0); /* start-up: before any table */
  struct Row {
    const char *title;
    unsigned flags;
    const char *definition; /* cN(s,t)=img(u,v) */
    std::function<double(double)> u; /* the coordinate the definition gives img for s (and t) */
    std::function<int(double)> texel; /* nearest texel along one side for that coordinate */
  } rows[] = {
      {"normalized, clamp", 0, "c1(s,t)=img((s+1)/2,(t+1)/2)\n", [](double s) { return (s + 1) / 2; },
       [](double u) { return std::min(std::max((int)std::floor(u * 2), 0), 1); }},
      {"pixel units", CALC_LUT_PIXELS, "c2(s,t)=img(s+1,t+1)\n", [](double s) { return s + 1; },
       [](double u) { return std::min(std::max((int)std::floor(u), 0), 1); }},
      {"normalized beyond 1, clamped", 0, "c3(s,t)=img(s+1,t+1)\n", [](double s) { return s + 1; },
       [](double u) { return std::min(std::max((int)std::floor(u * 2), 0), 1); }},
      {"normalized beyond 1, repeated", CALC_LUT_REPEAT, "c4(s,t)=img(s+1,t+1)\n", [](double s) { return s + 1; },
       [](double u) { return (int)std::floor((u - std::floor(u)) * 2); }},
  };
  define("p(s,t)={s,t}\n");
  int index = 0;
  for (const Row &r : rows) {
    std::string title = std::string("row ") + std::to_string(index) + " (" + r.title + ")";
    for (Graph *g : graphs_) graph_free(g);
    graphs_.clear();
    graph_scene_clear_graphs(scene_);
    int id = rgba_table("img", kBitmap, r.flags);
    define(r.definition);
    std::string name(r.definition, strchr(r.definition, '(') - r.definition);
    Panel panel = {2, {"p"}, 2, {0, 0, 0}, {name.c_str()}, 0};
    bool listed = false;
    build(panel, &listed);
    ASSERT_TRUE(listed) << title << ": " << err_.text;
    Picture pic = draw("bitmap_" + std::to_string(index));
    ASSERT_NE(pic.image, nullptr) << title;
    /* Texture row 0 is the picture's bottom row: t = -1 shows the bottom. */
    expect_probes(
        this, pic, title,
        [&](double s, double t) { return bitmap(r.texel(r.u(s)), 1 - r.texel(r.u(t))); }, 2, &GraphRender::column_of,
        &GraphRender::row_of);
    /* The card and the evaluator's sampler agree. */
    expect_probes(
        this, pic, title + " against the evaluator's sampler",
        [&](double s, double t) { return sampled(id, r.u(s), r.u(t)); }, 2, &GraphRender::column_of,
        &GraphRender::row_of);
    index++;
  }
}

TEST_F(GraphRender, LinearBitmapBlendsLikeTheEvaluatorsSampler) {
  ASSERT_GE(graph_textures_listen(test_luts()), 0);
  int id = rgba_table("img", kBitmap, CALC_LUT_LINEAR);
  define("p(s,t)={s,t}\ncol(s,t)=img((s+1)/2,(t+1)/2)\n");
  Panel panel = {2, {"p"}, 2, {0, 0, 0}, {"col"}, 0};
  bool listed = false;
  build(panel, &listed);
  ASSERT_TRUE(listed) << err_.text;
  Picture pic = draw("bitmap_linear");
  ASSERT_NE(pic.image, nullptr);
  /* Inner probes fall between texel centres: a blend, not a texel. */
  Rgb inner = pic.at(column_of(-0.25), row_of(0.25));
  EXPECT_FALSE(near_rgb(inner, kBitmap[0], 10)) << "linear filtering blends: " << text(inner);
  expect_probes(
      this, pic, "linear", [&](double s, double t) { return sampled(id, (s + 1) / 2, (t + 1) / 2); }, 3,
      &GraphRender::column_of, &GraphRender::row_of);
}

/* ======== 4. The wireframe overlay ======== */

TEST_F(GraphRender, WireframeDarkensTheSurfaceAlongGridLinesOnly) {
  define("p(s,t)={s,t}\n");
  const Rgb colour = {255, 204, 102};
  /* 21 samples: 20 intervals, a wireframe cell every 4 of them, so lines at
     s and t = -0.6, -0.2, 0.2, 0.6 (and the edges). */
  scene_->params[GRAPH_S].samples = 21;
  scene_->params[GRAPH_T].samples = 21;
  const double lines[] = {-0.6, -0.2, 0.2, 0.6};
  auto darker = [&](Rgb c) { return c.r < colour.r - 25 && c.g < colour.g - 20 && c.b < colour.b - 10; };
  for (int wireframe = 0; wireframe < 2; wireframe++) {
    std::string title = wireframe ? "wireframe on" : "wireframe off";
    for (Graph *g : graphs_) graph_free(g);
    graphs_.clear();
    graph_scene_clear_graphs(scene_);
    Panel panel = {2, {"p"}, 0, colour, {}, wireframe};
    bool listed = false;
    build(panel, &listed);
    ASSERT_TRUE(listed) << err_.text;
    Picture pic = draw(wireframe ? "wireframe_on" : "wireframe_off");
    ASSERT_NE(pic.image, nullptr);
    const int cx = column_of(0), cy = row_of(0);
    /* Across the row at t = 0.4 and down the column at s = 0.3. */
    struct Scan {
      const char *what;
      bool horizontal;
      double at;
    } scans[] = {{"row at t = 0.4", true, 0.4}, {"column at s = 0.3", false, 0.3}};
    for (const Scan &scan : scans) {
      int fixed = scan.horizontal ? row_of(scan.at) : column_of(scan.at);
      int n = scan.horizontal ? kWidth : kHeight;
      auto pixel = [&](int i) { return scan.horizontal ? pic.at(i, fixed) : pic.at(fixed, i); };
      auto place = [&](double v) { return scan.horizontal ? column_of(v) : row_of(v); };
      for (double l : lines) {
        int p = place(l);
        int found = 0;
        for (int i = p - 2; i <= p + 2; i++)
          if (i >= 0 && i < n && darker(pixel(i))) found++;
        if (wireframe) {
          EXPECT_GT(found, 0) << title << ", " << scan.what << ": a dark line at " << l;
        } else {
          EXPECT_EQ(found, 0) << title << ", " << scan.what << ": no line at " << l;
        }
      }
      /* Away from the lines, the axes and the labels: the plain surface colour. */
      for (int i = 0; i < n; i++) {
        bool near_line = false;
        for (double l : {-1.0, -0.6, -0.2, 0.2, 0.6, 1.0}) near_line = near_line || abs(i - place(l)) <= 5;
        int axis = scan.horizontal ? cx : cy;
        if (near_line || abs(i - axis) <= 1 || (!scan.horizontal && i > cy && i < cy + 20)) continue;
        EXPECT_TRUE(near_rgb(pixel(i), colour, 3)) << title << ", " << scan.what << ": surface at " << i << ": "
                                                   << text(pixel(i));
      }
    }
    /* Lines darken in a grid: every crossing of two lines is darker than the
       cell centres beside it. */
    if (wireframe) {
      int crossings = 0;
      for (double ls : lines)
        for (double lt : lines) {
          Rgb c = pic.at(column_of(ls), row_of(lt));
          if (darker(c)) crossings++;
        }
      EXPECT_GE(crossings, 12) << title << ": dark line crossings";
    }
  }
}

/* ======== 5. Failing equations ======== */

TEST_F(GraphRender, FailingEquationReportsOnTheGraphErrorStreamAndOthersStillDraw) {
  define("ok(x)=x\n"
         "unknownin(x)=x+nosuchthing\n"
         "pair(x)={x,x}\n"
         "twoargs(x,z)=x\n"
         "grey1(x)=x\n"
         "fp(t)={t,t*t,1}\n");
  struct Row {
    const char *title;
    Panel panel;
    const char *message; /* the whole text on the error stream */
  } rows[] = {
      {"unknown symbol in the equation", {0, {"unknownin"}, 0, {0, 0, 255}, {}, 0}, "Symbol \"nosuchthing\" not found\n"},
      {"no such function", {0, {"nosuchfunction"}, 0, {0, 0, 255}, {}, 0},
       "graph function: symbol \"nosuchfunction\" not found\n"},
      {"row vector for a scalar", {0, {"pair"}, 0, {0, 0, 255}, {}, 0},
       "graph function:  symbol \"pair\" should return a scalar\n"},
      {"wrong argument count", {0, {"twoargs"}, 0, {0, 0, 255}, {}, 0},
       "graph function: symbol \"twoargs\" requires 2 args not 1\n"},
      {"scalar for an rgb colour", {0, {"ok"}, 1, {0, 0, 0}, {"grey1"}, 0},
       "graph function:  symbol \"grey1\" should return a row vector with 3 elements\n"},
      {"3 values for a 2D parametric curve", {1, {"fp"}, 0, {0, 0, 255}, {}, 0},
       "graph function:  symbol \"fp\" should return a row vector with 2 elements\n"},
  };
  const Rgb good = {204, 51, 153};
  auto exact = [&](Rgb c) { return near_rgb(c, good, 3); };
  int index = 0;
  for (const Row &r : rows) {
    for (int order = 0; order < 2; order++) {
      std::string title = std::string("row ") + std::to_string(index) + " (" + r.title + ")" +
                          (order ? ", failing panel first" : "");
      for (Graph *g : graphs_) graph_free(g);
      graphs_.clear();
      graph_scene_clear_graphs(scene_);
      bool listed_bad = true, listed_good = false;
      calc_stream_reset(&err_);
      Panel ok = {0, {"ok"}, 0, good, {}, 0};
      if (order) build(r.panel, &listed_bad);
      build(ok, &listed_good);
      std::string before = err_.text;
      if (!order) build(r.panel, &listed_bad);
      std::string reported = err_.text;
      EXPECT_TRUE(listed_good) << title << ": " << reported;
      EXPECT_FALSE(listed_bad) << title;
      if (!order) {
        EXPECT_EQ(before, "") << title << ": the good panel reports nothing";
      }
      EXPECT_EQ(reported, r.message) << title;
      Picture pic = draw("failing_" + std::to_string(index) + "_" + std::to_string(order));
      ASSERT_NE(pic.image, nullptr) << title;
      EXPECT_EQ(reported, err_.text) << title << ": the frame adds no message";
      for (double x : {-0.8, -0.4, 0.4, 0.8}) {
        int px = column_of(x), py = row_of(x);
        EXPECT_GT(pic.count(px - 1, py - 3, px + 2, py + 4, exact), 0) << title << ": the good curve at x = " << x;
      }
      EXPECT_EQ(pic.count(0, 0, kWidth, kHeight, [](Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }), 0)
          << title << ": nothing of the failing panel";
    }
    index++;
  }
}

/* ======== 6. A table made before the texture listener ======== */

TEST_F(GraphRender, TableMadeBeforeTheTextureListenerIsDrawnAtTheFirstFrame) {
  /* A worksheet opened at start-up: its bitmap becomes a table (the
     processor-side sampler keeps its pixels) before the graph library has
     registered its listener; the first frame registers it. */
  struct Row {
    const char *title;
    bool listen_before_draw; /* graph_textures_listen between the table and the frame */
  } rows[] = {{"the first frame registers the listener", false}, {"the listener registers late", true}};
  int index = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.title);
    graph_release_textures(); /* no listener: as at start-up */
    for (Graph *g : graphs_) graph_free(g);
    graphs_.clear();
    graph_scene_clear_graphs(scene_);
    int id = rgba_table("img", kBitmap, 0);
    EXPECT_EQ(graph_lut_texture(id), 0u) << "no texture yet";
    define("p(s,t)={s,t}\ncol(s,t)=img((s+1)/2,(t+1)/2)\n");
    Panel panel = {2, {"p"}, 2, {0, 0, 0}, {"col"}, 0};
    bool listed = false;
    build(panel, &listed);
    ASSERT_TRUE(listed) << err_.text;
    if (r.listen_before_draw) {
      ASSERT_GE(graph_textures_listen(test_luts()), 0);
    }
    Picture pic = draw("early_table_" + std::to_string(index));
    ASSERT_NE(pic.image, nullptr);
    EXPECT_NE(graph_lut_texture(id), 0u) << "the table has its texture after the frame";
    expect_probes(
        this, pic, r.title,
        [&](double s, double t) { return bitmap(s < 0 ? 0 : 1, t < 0 ? 1 : 0); }, 2, &GraphRender::column_of,
        &GraphRender::row_of);
    index++;
  }
}

} // namespace
