/* Graphs drawn per pixel and polar curves, checked against the processor:
   implicit curves f(x, y) = 0 lie on the sign changes of f and cover them
   (never across a pole), inequality regions are filled where the relation
   holds, domain colouring's hue is arg w and turns one way around zeros
   and the other around poles, polar curves lie on r(angle). The engine
   computes f at every pixel centre of the offscreen picture.
   Set VANTREL_SCENE_DUMP=DIR to keep every picture as DIR/field_NAME.png. */
#include "graphlib/graph.h"
#include "test_luts.h"
#include "graphlib/texture.h"
#include "graphlib/graph_field.h"
#include "graphlib/graph_program.h"
#include "graphlib/mat4.h"
#include "graphlib/offscreen.h"
#include "graphlib/scene.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc.h"
#include "engine/lut.h"
#include "field_pixels.h"
#include "gl_harness.h"
#include "png_write.h"
#include "scene_fixture.h"

namespace {

const int kWidth = 240;
const int kHeight = 180;
const float kRed[3] = {1.0f, 0.0f, 0.0f};

class GraphField : public SceneFixture {
 protected:
  void SetUp() override {
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    ASSERT_EQ(graph_offscreen_begin(kWidth, kHeight, nullptr), 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    calc_lut_clear_all(test_luts());
    ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
    calc_stream_buffer_init(&err_);
    engine_ = calc_create(test_luts());
    ASSERT_NE(engine_, nullptr);
    ASSERT_TRUE(calc_run_text(nullptr, engine_, calc_standard_definitions, &err_)) << err_.text;
    scene_ = graph_scene_create();
    ASSERT_NE(scene_, nullptr);
    scene_->err = &err_;
    for (GraphParam &p : scene_->params) {
      p.in_use = 1;
      p.sampling = 0;
      p.samples = 201;
    }
    range(GRAPH_ANGLE, 0, 6.283);
  }

  void define(const std::string &definitions) {
    calc_stream_reset(&err_);
    ASSERT_TRUE(calc_run_text(nullptr, engine_, definitions.c_str(), &err_)) << definitions << ": " << err_.text;
  }

  FieldView view(double xlo, double xhi, double ylo, double yhi) {
    range(GRAPH_X, xlo, xhi);
    range(GRAPH_Y, ylo, yhi);
    return FieldView{xlo, xhi, ylo, yhi, kWidth, kHeight};
  }

  /* A graph as the document builds one of the new kinds: draw (and
     relation) before the function, then the colour; listed on success. */
  Graph *field_graph(int kind, const char *name, int relation = 0, const float colour[3] = kRed) {
    Graph *g = graph_create();
    graphs_.push_back(g);
    graph_reset(g);
    g->draw = graph_kinds[kind].draw;
    g->relation = relation;
    graph_set_args(g, graph_kinds[kind].nargs, graph_kinds[kind].args);
    int nargs = kind == GRAPH_KIND_DOMAIN ? 1 : graph_kinds[kind].nargs;
    bool ok = graph_add_function(name, g, engine_, 1, graph_kinds[kind].values, nargs, &err_) == 1;
    EXPECT_TRUE(ok) << name << ": " << err_.text;
    graph_set_constant(g, GRAPH_R, colour[0]);
    graph_set_constant(g, GRAPH_G, colour[1]);
    graph_set_constant(g, GRAPH_B, colour[2]);
    graph_set_constant(g, GRAPH_A, 1.0);
    if (ok) graph_scene_add_graph(scene_, g);
    return g;
  }

  FieldPicture draw(const std::string &name) {
    FieldPicture picture;
    EXPECT_EQ(graph_offscreen_begin(kWidth, kHeight, nullptr), 1);
    graph_scene_draw(scene_);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << name;
    GraphImage *image = graph_offscreen_read(nullptr);
    EXPECT_NE(image, nullptr) << name;
    if (!image) return picture;
    picture.width = image->width;
    picture.height = image->height;
    for (int row = 0; row < image->height; row++) {
      const unsigned char *p = image->pixels + (size_t)row * image->row_bytes;
      picture.rgba.insert(picture.rgba.end(), p, p + 4 * (size_t)image->width);
    }
    graph_image_free(image);
    const char *dir = getenv("VANTREL_SCENE_DUMP");
    if (dir && *dir) test_png_dump((std::string(dir) + "/field_" + name + ".png").c_str());
    return picture;
  }

  /* The picture with and without the scene's graphs (the sheet, grid, axes and labels alone). */
  void draw_pair(const std::string &name, FieldPicture *with, FieldPicture *without) {
    std::vector<Graph *> listed(scene_->graphs, scene_->graphs + scene_->ngraphs);
    *with = draw(name);
    graph_scene_clear_graphs(scene_);
    *without = draw(name + "_sheet");
    for (Graph *g : listed) graph_scene_add_graph(scene_, g);
  }
};

/* ======== Implicit curves ======== */

TEST_F(GraphField, ImplicitCurvesLieOnTheSignChangesAndCoverThem) {
  const struct {
    const char *title, *definition;
    double xlo, xhi, ylo, yhi;
  } rows[] = {
      {"circle", "f(x,y)=x^2+y^2-1\n", -2, 2, -1.5, 1.5},
      {"lemniscate, crossing itself", "f(x,y)=(x^2+y^2)^2-2*(x^2-y^2)\n", -2, 2, -1.5, 1.5},
      {"y^2 = x^3 - x, two branches", "f(x,y)=y^2-x^3+x\n", -2, 2.5, -2.5, 2.5},
      {"sin(x y) = 0.5", "f(x,y)=sin(x*y)-0.5\n", -3, 3, -2.25, 2.25},
      {"steep and flat: y = x^5 off centre", "f(x,y)=y-(x-0.3)^5\n", -1.5, 1.5, -1.2, 1.1},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    graph_scene_clear_graphs(scene_);
    define(r.definition);
    FieldView v = view(r.xlo, r.xhi, r.ylo, r.yhi);
    field_graph(GRAPH_KIND_IMPLICIT, "f");
    FieldPicture pic, sheet;
    draw_pair(std::string("implicit_") + std::to_string(&r - rows), &pic, &sheet);
    ASSERT_EQ(pic.width, kWidth);
    EXPECT_STREQ(err_.text ? err_.text : "", "");
    FieldFunction f(engine_, "f", FieldFunction::REAL_XY);
    ASSERT_TRUE(f.ok()) << f.error();
    std::vector<std::complex<double>> values = field_values(f, v);
    std::vector<int> crossings = field_crossings(f, v, values, 1e-6);

    int stray = 0, missing = 0, zeros = 0;
    for (int row = 0; row < kHeight; row++)
      for (int col = 0; col < kWidth; col++) {
        double cover = field_cover(pic.at(col, row), sheet.at(col, row), kRed);
        /* Every lit pixel lies within one pixel of a sign change (the
           picture's outermost pixels may see one just outside it). */
        bool border = col < 2 || row < 2 || col >= kWidth - 2 || row >= kHeight - 2;
        if (cover >= 0.4 && !border && !field_near(crossings, v, col, row, 1, FIELD_ZERO) && stray++ < 5)
          ADD_FAILURE() << "lit pixel (" << col << ", " << row << ") away from the curve, cover " << cover;
        if (crossings[(size_t)row * kWidth + col] != FIELD_ZERO) continue;
        zeros++;
        /* Every sign change has a lit pixel within two pixels (where the
           axes and labels, drawn over the curve, leave room to see). */
        bool seen = false, hidden = false;
        for (int r2 = std::max(row - 2, 0); r2 <= std::min(row + 2, kHeight - 1); r2++)
          for (int c2 = std::max(col - 2, 0); c2 <= std::min(col + 2, kWidth - 1); c2++) {
            double c = field_cover(pic.at(c2, r2), sheet.at(c2, r2), kRed);
            seen = seen || c >= 0.4;
            hidden = hidden || c < 0.0;
          }
        if (!seen && !hidden && missing++ < 5)
          ADD_FAILURE() << "no curve near the sign change at (" << col << ", " << row << ")";
      }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_GT(zeros, kWidth) << "the view holds the curve";
  }
}

/* A pole changes the sign too: 1/(x-y) has none of the curve on x = y,
   nor does a step; a function that is nowhere finite draws nothing. */
TEST_F(GraphField, PolesStepsAndValuesThatAreNotFiniteDrawNoCurve) {
  const struct {
    const char *title, *definition;
  } rows[] = {
      {"1/(x-y)", "f(x,y)=1/(x-y)\n"},
      {"1/(x y) - 1/1000, poles on both axes", "f(x,y)=1/(x*y)-0.001\n"},
      {"tan(2x): its zeros are drawn, its poles not", "f(x,y)=tan(2*x)/(1+y^2)\n"},
      {"a step", "f(x,y)=ge(x,0.3)-0.5\n"},
      {"not finite", "f(x,y)=sqrt(-1-x^2)\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    graph_scene_clear_graphs(scene_);
    define(r.definition);
    FieldView v = view(-2, 2, -1.5, 1.5);
    field_graph(GRAPH_KIND_IMPLICIT, "f");
    FieldPicture pic, sheet;
    draw_pair(std::string("nocurve_") + std::to_string(&r - rows), &pic, &sheet);
    ASSERT_EQ(pic.width, kWidth);
    EXPECT_STREQ(err_.text ? err_.text : "", "");
    FieldFunction f(engine_, "f", FieldFunction::REAL_XY);
    ASSERT_TRUE(f.ok()) << f.error();
    std::vector<int> crossings = field_crossings(f, v, field_values(f, v), 0.0);
    int lit = 0;
    for (int row = 0; row < kHeight; row++)
      for (int col = 0; col < kWidth; col++) {
        if (field_near(crossings, v, col, row, 1, FIELD_ZERO)) continue; /* a true zero beside a pole */
        double cover = field_cover(pic.at(col, row), sheet.at(col, row), kRed);
        if (cover >= 0.25 && lit++ < 5) ADD_FAILURE() << "curve pixel at (" << col << ", " << row << ")";
      }
    EXPECT_EQ(lit, 0);
  }
}

/* ======== Regions ======== */

TEST_F(GraphField, RegionsAreFilledWhereTheRelationHolds) {
  const struct {
    const char *title, *definition;
    int relation;
    bool (*holds)(double f);
  } rows[] = {
      {"x^2+y^2 < 1", "f(x,y)=x^2+y^2-1\n", GRAPH_RELATION_LT, [](double f) { return f < 0; }},
      {"x^2+y^2-1 >= 0", "f(x,y)=x^2+y^2-1\n", GRAPH_RELATION_GE, [](double f) { return f >= 0; }},
      {"y > sin(3x)", "f(x,y)=y-sin(3*x)\n", GRAPH_RELATION_GT, [](double f) { return f > 0; }},
      {"x y - 1/2 <= 0", "f(x,y)=x*y-0.5\n", GRAPH_RELATION_LE, [](double f) { return f <= 0; }},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    graph_scene_clear_graphs(scene_);
    define(r.definition);
    FieldView v = view(-2, 2, -1.5, 1.5);
    field_graph(GRAPH_KIND_REGION, "f", r.relation);
    FieldPicture pic, sheet;
    draw_pair(std::string("region_") + std::to_string(&r - rows), &pic, &sheet);
    ASSERT_EQ(pic.width, kWidth);
    EXPECT_STREQ(err_.text ? err_.text : "", "");
    FieldFunction f(engine_, "f", FieldFunction::REAL_XY);
    ASSERT_TRUE(f.ok()) << f.error();
    std::vector<std::complex<double>> values = field_values(f, v);
    std::vector<int> crossings = field_crossings(f, v, values, 0.0);
    int wrong = 0, inside = 0, outside = 0;
    for (int row = 0; row < kHeight; row++)
      for (int col = 0; col < kWidth; col++) {
        double value = values[(size_t)row * kWidth + col].real();
        /* The boundary line is drawn over the fill next to the sign change,
           which may lie just outside the picture. */
        bool border = col < 2 || row < 2 || col >= kWidth - 2 || row >= kHeight - 2;
        if (border || std::fabs(value) < 1e-5 || field_near(crossings, v, col, row, 2, FIELD_ZERO)) continue;
        double cover = field_cover(pic.at(col, row), sheet.at(col, row), kRed);
        if (cover < 0.0) continue; /* under an axis or a label */
        bool in = r.holds(value);
        (in ? inside : outside)++;
        double want = in ? 0.3 : 0.0;
        if (std::fabs(cover - want) > 0.06 && wrong++ < 5)
          ADD_FAILURE() << "pixel (" << col << ", " << row << ") f = " << value << " holds " << cover << " of the colour";
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
  }
}

/* ======== Domain colouring ======== */

/* The hue of every pixel is arg w as the processor computes it, away from
   zeros and poles (where every hue meets) and the bands' edges. */
TEST_F(GraphField, DomainColouringHueIsTheArgument) {
  const struct {
    const char *title, *definition;
  } rows[] = {
      {"z^2", "w(z)=z^2\n"},
      {"(z-1)/(z^2+1)", "w(z)=(z-1)/(z^2+1)\n"},
      {"exp(z)", "w(z)=e^real(z)*(cos(imag(z))+1i*sin(imag(z)))\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    graph_scene_clear_graphs(scene_);
    define(r.definition);
    FieldView v = view(-2, 2, -1.5, 1.5);
    field_graph(GRAPH_KIND_DOMAIN, "w");
    FieldPicture pic, sheet;
    draw_pair(std::string("domain_") + std::to_string(&r - rows), &pic, &sheet);
    ASSERT_EQ(pic.width, kWidth);
    EXPECT_STREQ(err_.text ? err_.text : "", "");
    FieldFunction w(engine_, "w", FieldFunction::COMPLEX_Z);
    ASSERT_TRUE(w.ok()) << w.error();
    std::vector<std::complex<double>> values = field_values(w, v);
    auto level = [&](int col, int row) { return std::log2(std::abs(values[(size_t)row * kWidth + col])); };
    int wrong = 0, checked = 0;
    for (int row = 1; row + 1 < kHeight; row++)
      for (int col = 1; col + 1 < kWidth; col++) {
        double l = level(col, row);
        if (!(std::fabs(l) < 2.5)) continue;
        bool edge = false, covered = false;
        for (int dr = -1; dr <= 1; dr++)
          for (int dc = -1; dc <= 1; dc++) {
            edge = edge || std::floor(level(col + dc, row + dr)) != std::floor(l);
            const unsigned char *s = sheet.at(col + dc, row + dr);
            covered = covered || s[0] < 200 || s[1] < 200; /* axes, labels and the legend are drawn over it */
          }
        if (edge || covered || (col > kWidth - 60 && row < 60)) continue;
        double chroma, hue = field_hue(pic.at(col, row), &chroma);
        std::complex<double> value = values[(size_t)row * kWidth + col];
        double turn = std::arg(value) / (2 * M_PI);
        checked++;
        if ((chroma < 0.3 || field_turn_distance(hue, turn) > 0.03) && wrong++ < 5)
          ADD_FAILURE() << "pixel (" << col << ", " << row << ") w = " << value << " has hue " << hue
                        << " (chroma " << chroma << "), arg w is " << turn << " turns";
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, kWidth * kHeight / 5);
  }
}

/* Going counter-clockwise around a zero the hue runs red, green, blue (arg
   w grows by one turn); around a simple pole it runs the other way. The
   hue is read from the picture on small circles around each point of
   (z-1)/(z^2+1): zero 1, poles i and -i. A w that is not finite is grey. */
TEST_F(GraphField, ZerosAndPolesTurnTheHueOppositeWaysAndNonFiniteIsGrey) {
  define("w(z)=(z-1)/(z^2+1)\nbad(z)=z/0\n");
  FieldView v = view(-2, 2, -1.5, 1.5);
  field_graph(GRAPH_KIND_DOMAIN, "w");
  FieldPicture pic = draw("domain_winding");
  ASSERT_EQ(pic.width, kWidth);
  const struct {
    double x, y;
    int winding;
  } points[] = {{1, 0.01, 1}, {0, 1, -1}, {0, -1, -1}};
  for (const auto &p : points) {
    SCOPED_TRACE("around (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    double total = 0, previous = -1;
    int seen = 0;
    for (int k = 0; k <= 36; k++) {
      double a = 2 * M_PI * (k % 36 + 0.5) / 36;
      int col, row;
      field_point_pixel(v, p.x + 0.3 * std::cos(a), p.y + 0.3 * std::sin(a), &col, &row);
      double chroma, hue = field_hue(pic.at(col, row), &chroma);
      if (chroma < 0.2) continue; /* an axis or a label */
      seen++;
      if (previous >= 0) {
        double step = hue - previous;
        step -= std::round(step); /* the short way round */
        total += step;
      }
      previous = hue;
    }
    EXPECT_GT(seen, 30);
    EXPECT_NEAR(total, p.winding, 0.05);
  }

  graph_scene_clear_graphs(scene_);
  field_graph(GRAPH_KIND_DOMAIN, "bad");
  FieldPicture grey, sheet;
  draw_pair("domain_not_finite", &grey, &sheet);
  int coloured = 0;
  for (int row = 0; row < kHeight; row++)
    for (int col = 0; col < kWidth; col++) {
      const unsigned char *p = grey.at(col, row), *s = sheet.at(col, row);
      if (col > kWidth - 60 && row < 60) continue; /* the legend */
      /* Axes and labels are drawn over it: only the sheet's white and its grid's two blues show it. */
      bool label = !(s[2] == 255 && s[0] == s[1] && (s[0] == 255 || s[0] == 230 || s[0] == 204));
      if (!label && (abs(p[0] - 128) > 2 || abs(p[1] - 128) > 2 || abs(p[2] - 128) > 2) && coloured++ < 3)
        ADD_FAILURE() << "pixel (" << col << ", " << row << ") is (" << (int)p[0] << ", " << (int)p[1] << ", "
                      << (int)p[2] << "), not the neutral grey";
    }
  EXPECT_EQ(coloured, 0);
}

/* The colour wheel legend shows in the top right corner with a domain
   colouring, and only then: its ring has the wheel's hue at each angle. */
TEST_F(GraphField, ColourWheelLegendShowsWithDomainColouringOnly) {
  define("w(z)=z\nf(x,y)=x-y\n");
  view(-2, 2, -1.5, 1.5);
  /* Ring centre 30 pixels in from the top and right edges, radii 11 to 22. */
  const double cx = kWidth - 30, cy = 30;
  auto ring_hues = [&](const FieldPicture &pic, int *matching) {
    *matching = 0;
    for (int k = 0; k < 12; k++) {
      double turn = k / 12.0, a = 2 * M_PI * turn;
      int col = (int)std::lround(cx + 16.5 * std::cos(a)), row = (int)std::lround(cy - 16.5 * std::sin(a));
      float rgb[3];
      graph_domain_wheel(turn, rgb);
      double chroma, hue = field_hue(pic.at(col, row), &chroma);
      if (chroma > 0.5 && field_turn_distance(hue, turn) < 0.05) ++*matching;
    }
  };
  field_graph(GRAPH_KIND_IMPLICIT, "f");
  int matching = 0;
  ring_hues(draw("legend_without"), &matching);
  EXPECT_EQ(matching, 0) << "a legend without domain colouring";
  field_graph(GRAPH_KIND_DOMAIN, "w");
  ring_hues(draw("legend_with"), &matching);
  EXPECT_EQ(matching, 12);
}

/* ======== Polar curves ======== */

TEST_F(GraphField, PolarCurvesLieOnTheirRadius) {
  const struct {
    const char *title, *definition;
  } rows[] = {
      {"cardioid 1 + cos(angle)", "r(angle)=1+cos(angle)\n"},
      {"circle r = 2", "r(angle)=2\n"},
      /* A hyperbola: r runs to +inf and back from -inf at each asymptote,
         so a segment joining across the pole would cross its centre. */
      {"hyperbola 1/(1 - 2 cos(angle))", "r(angle)=1/(1-2*cos(angle))\n"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.title);
    graph_scene_clear_graphs(scene_);
    define(r.definition);
    FieldView v = view(-3, 3, -2.25, 2.25);
    Graph *g = graph_create();
    graphs_.push_back(g);
    graph_reset(g);
    const GraphKind &kind = graph_kinds[GRAPH_KIND_POLAR];
    graph_set_args(g, kind.nargs, kind.args);
    ASSERT_EQ(graph_add_function("r", g, engine_, 1, kind.values, kind.nargs, &err_), 1) << err_.text;
    graph_set_constant(g, GRAPH_R, 1.0);
    graph_set_constant(g, GRAPH_G, 0.0);
    graph_set_constant(g, GRAPH_B, 0.0);
    graph_set_constant(g, GRAPH_A, 1.0);
    graph_scene_add_graph(scene_, g);
    FieldPicture pic, sheet;
    draw_pair(std::string("polar_") + std::to_string(&r - rows), &pic, &sheet);
    ASSERT_EQ(pic.width, kWidth);
    EXPECT_STREQ(err_.text ? err_.text : "", "");

    /* The curve as the processor computes it, densely, in pixels. */
    FieldFunction radius(engine_, "r", FieldFunction::REAL_T);
    ASSERT_TRUE(radius.ok()) << radius.error();
    std::vector<std::pair<double, double>> curve;
    for (int k = 0; k <= 4000; k++) {
      double t = 6.283 * k / 4000, rr = radius.at(t).real();
      curve.push_back({(rr * std::cos(t) - v.xlo) / (v.xhi - v.xlo) * kWidth,
                       kHeight - 1 - (rr * std::sin(t) - v.ylo) / (v.yhi - v.ylo) * kHeight});
    }
    auto distance = [&](double col, double row) {
      double best = 1e9;
      for (const auto &p : curve) best = std::min(best, std::hypot(p.first - col, p.second - row));
      return best;
    };
    int stray = 0, missing = 0;
    for (int row = 0; row < kHeight; row++)
      for (int col = 0; col < kWidth; col++) {
        double cover = field_cover(pic.at(col, row), sheet.at(col, row), kRed);
        if (cover >= 0.4 && distance(col, row) > 1.6 && stray++ < 5)
          ADD_FAILURE() << "lit pixel (" << col << ", " << row << ") off the curve by " << distance(col, row);
      }
    for (size_t k = 0; k < curve.size(); k += 40) {
      if (!(curve[k].first >= 1 && curve[k].first < kWidth - 1 && curve[k].second >= 1 &&
            curve[k].second < kHeight - 1))
        continue; /* off the picture */
      int col = (int)std::lround(curve[k].first), row = (int)std::lround(curve[k].second);
      bool seen = false, hidden = false;
      for (int r2 = row - 1; r2 <= row + 1; r2++)
        for (int c2 = col - 1; c2 <= col + 1; c2++) {
          double c = field_cover(pic.at(c2, r2), sheet.at(c2, r2), kRed);
          seen = seen || c >= 0.4;
          hidden = hidden || c < 0.0;
        }
      if (!seen && !hidden && missing++ < 5) ADD_FAILURE() << "no curve at sample " << k << " (" << col << ", " << row << ")";
    }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(missing, 0);
  }
}

/* ======== 3D and shaders ======== */

/* Per-pixel kinds draw nothing in 3D and say nothing; the polar curve lies
   in the plane z = 0 there. */
TEST_F(GraphField, PerPixelKindsDrawNothingIn3D) {
  define("f(x,y)=x^2+y^2-1\nw(z)=z^2\n");
  for (int id : {GRAPH_X, GRAPH_Y, GRAPH_Z}) range(id, -2, 2);
  scene_->mode = 1;
  scene_->naxes = 3;
  float identity[16];
  mat4_identity(identity);
  graph_scene_set_rotation(scene_, identity);
  FieldPicture empty = draw("3d_empty");
  field_graph(GRAPH_KIND_IMPLICIT, "f");
  field_graph(GRAPH_KIND_REGION, "f", GRAPH_RELATION_LT);
  field_graph(GRAPH_KIND_DOMAIN, "w");
  FieldPicture fields = draw("3d_fields");
  ASSERT_EQ(fields.width, kWidth);
  EXPECT_STREQ(err_.text ? err_.text : "", "");
  EXPECT_TRUE(fields.rgba == empty.rgba) << "per-pixel graphs drew in 3D";
}

/* The shaders of every new kind compile and link on the driver (and pass
   glslangValidator when it is installed), polar curves in 2D and 3D. */
TEST_F(GraphField, ShadersOfTheNewKindsCompileAndLink) {
  define("f(x,y)=x^2+y^2-1\nw(z)=(z-1)/(z^2+1)\nm(z)=abs(z)\nc(z)=2\nrgb(x,y)={1,x,y}\nr(angle)=1+cos(angle)\nk=2\nv(x,y)=x*k-y\n");
  view(-2, 2, -1.5, 1.5);
  const struct {
    const char *title;
    int kind, relation;
    const char *name;
    const char *colour = nullptr; /* an rgb function of x and y */
  } rows[] = {
      {"implicit", GRAPH_KIND_IMPLICIT, 0, "f"},
      {"implicit coloured by a function", GRAPH_KIND_IMPLICIT, 0, "f", "rgb"},
      {"region coloured by a function", GRAPH_KIND_REGION, GRAPH_RELATION_GT, "f", "rgb"},
      {"implicit reading a variable", GRAPH_KIND_IMPLICIT, 0, "v"},
      {"region <", GRAPH_KIND_REGION, GRAPH_RELATION_LT, "f"},
      {"region <=", GRAPH_KIND_REGION, GRAPH_RELATION_LE, "f"},
      {"region >", GRAPH_KIND_REGION, GRAPH_RELATION_GT, "f"},
      {"region >=", GRAPH_KIND_REGION, GRAPH_RELATION_GE, "f"},
      {"domain, complex w", GRAPH_KIND_DOMAIN, 0, "w"},
      {"domain, real w", GRAPH_KIND_DOMAIN, 0, "m"},
      {"domain, constant w", GRAPH_KIND_DOMAIN, 0, "c"},
      {"polar", GRAPH_KIND_POLAR, 0, "r"},
  };
  for (int mode : {0, 1}) {
    scene_->mode = mode;
    scene_->naxes = mode ? 3 : 2;
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(r.title) + (mode ? " in 3D" : " in 2D"));
      Graph *g = graph_create();
      graphs_.push_back(g);
      graph_reset(g);
      g->draw = graph_kinds[r.kind].draw;
      g->relation = r.relation;
      graph_set_args(g, graph_kinds[r.kind].nargs, graph_kinds[r.kind].args);
      int nargs = r.kind == GRAPH_KIND_DOMAIN ? 1 : graph_kinds[r.kind].nargs;
      ASSERT_EQ(graph_add_function(r.name, g, engine_, 1, graph_kinds[r.kind].values, nargs, &err_), 1) << err_.text;
      graph_set_constant(g, GRAPH_A, 1.0);
      if (r.colour) {
        const GraphColourKind &rgb = graph_colour_kinds[1];
        ASSERT_EQ(graph_add_function(r.colour, g, engine_, rgb.ncomp, rgb.comps, 2, &err_), 1) << err_.text;
      } else {
        graph_set_constant(g, GRAPH_R, 0.2);
      }
      calc_stream_reset(&err_);
      GraphSceneView scene = graph_scene_view(scene_);
      EXPECT_EQ(graph_build_program(g, &scene), 1) << (err_.text ? err_.text : "");
      if (!gltest_glslang_available()) continue;
      const char *sources[GRAPH_MAX_SOURCES];
      g->nsamplers = 0;
      std::string vertex, fragment, log;
      for (int i = 0, n = graph_build_vertex_shader(sources, &scene, g); i < n; i++) vertex += sources[i];
      for (int i = 0, n = graph_build_fragment_shader(g, sources); i < n; i++) fragment += sources[i];
      EXPECT_TRUE(gltest_glslang_validate(vertex, "vert", &log)) << log;
      EXPECT_TRUE(gltest_glslang_validate(fragment, "frag", &log)) << log;
    }
  }
}

/* A domain colouring's function takes one complex z; one that is not
   scalar is refused with the scalar message, as for every kind. */
TEST_F(GraphField, DomainFunctionsTakeAComplexArgument) {
  define("w(z)=z*1i\nrow(z)={z,z}\n");
  Graph *g = graph_create();
  graphs_.push_back(g);
  graph_reset(g);
  g->draw = GRAPH_DRAW_DOMAIN;
  graph_set_args(g, 2, graph_kinds[GRAPH_KIND_DOMAIN].args);
  const int z[1] = {GRAPH_Z};
  EXPECT_EQ(graph_add_function("w", g, engine_, 1, z, 1, &err_), 1) << err_.text;
  EXPECT_NE(strstr(g->functions[0].code.text, "complex_t w ( complex_t"), nullptr) << g->functions[0].code.text;
  calc_stream_reset(&err_);
  EXPECT_EQ(graph_add_function("row", g, engine_, 1, z, 1, &err_), 0);
  EXPECT_STREQ(err_.text, "graph function:  symbol \"row\" should return a scalar\n");
}

}  // namespace
