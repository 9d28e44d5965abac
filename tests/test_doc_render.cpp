/* vantrel --render end to end: worksheets made here are drawn into PNG
   files without a display; failing equations report and others still draw. */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc/runtime.h"
#include "doc/view.h"
#include "doc/worksheet.h"
#include "field_pixels.h"
#include "graphlib/image.h"
#include "graphlib/scene.h"
#include "png_write.h"
#include "program_run.h"

namespace {

struct Curve {
  const char *text; /* y(x) of a 2D curve */
  FuncColour colour;
};

class Render : public ProgramTest {
 protected:
  /* A worksheet saved from a fresh document that fill changed, with the
     engine the program starts with. */
  std::string SaveWorksheet(const std::string &name, const std::function<void(Worksheet *, CalcEngine *)> &fill) {
    Runtime rt;
    EXPECT_TRUE(runtime_open(&rt, RuntimeOptions()));
    CalcEngine *engine = rt.engine;
    Worksheet ws;
    worksheet_init(&ws);
    ws.functions.entries.clear();
    fill(&ws, engine);
    std::string path = Path(name);
    FILE *o = fopen(path.c_str(), "wb");
    EXPECT_NE(o, nullptr);
    FileSink sink(o);
    EXPECT_TRUE(worksheet_save(ws, engine, &sink) && sink.Flush());
    fclose(o);
    runtime_close(&rt);
    return path;
  }

  /* A worksheet with one shown 2D curve per entry. */
  std::string Worksheet2D(const std::string &name, const std::vector<Curve> &curves) {
    return SaveWorksheet(name, [&](Worksheet *ws, CalcEngine *) {
      for (const Curve &c : curves) {
        FuncItem *f = worksheet_add_function(ws, -1, 0);
        func_item_text(f, 0) = c.text;
        f->colour = c.colour;
      }
    });
  }

  GraphImage *ReadPng(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return graph_image_load_rgba(bytes.data(), bytes.size());
  }

  /* Pixels whose strongest channel is this colour's by far: curves are
     shaded and their edges blend with the sheet, so no exact match. */
  static int Count(const GraphImage *img, int channel) {
    int n = 0;
    for (int y = 0; y < img->height; y++)
      for (int x = 0; x < img->width; x++) {
        const unsigned char *p = img->pixels + (size_t)y * img->row_bytes + (size_t)x * img->bytes_per_pixel;
        int others = 0;
        for (int c = 0; c < 3; c++)
          if (c != channel && p[c] > others) others = p[c];
        if (p[channel] > others + 60) n++;
      }
    return n;
  }
};

const FuncColour kRed = {230, 20, 20};
const FuncColour kGreen = {20, 180, 20};

TEST_F(Render, DrawsTheShownCurvesAtTheAskedSize) {
  std::string ws = Worksheet2D("two.vtws", {{"x", kRed}, {"0.5-x", kGreen}});
  std::string png = Path("two.png");
  ProgramOutcome o = Run({"--render", ws, "-o", png, "--size", "320x240"});
  ASSERT_EQ(o.status, 0) << o.err;
  GraphImage *img = ReadPng(png);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 320);
  EXPECT_EQ(img->height, 240);
  EXPECT_GT(Count(img, 0), 100);
  EXPECT_GT(Count(img, 1), 100);
  graph_image_free(img);
}

TEST_F(Render, AFailingEquationReportsAndTheOthersStillDraw) {
  std::string ws = Worksheet2D("bad.vtws", {{"nosuch(x)", kGreen}, {"x", kRed}});
  std::string png = Path("bad.png");
  ProgramOutcome o = Run({"--render", ws, "-o", png});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("Symbol \"nosuch\" not found"), std::string::npos) << o.err;
  GraphImage *img = ReadPng(png);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 800);
  EXPECT_EQ(img->height, 600);
  EXPECT_GT(Count(img, 0), 100);
  EXPECT_EQ(Count(img, 1), 0);
  graph_image_free(img);
}

/* 3D surfaces in the default 3D view, one in its chip colour and one
   coloured by a bitmap item's table: the PNG travels in the worksheet and
   becomes a table again on load. */
TEST_F(Render, Draws3DSurfacesInTheirColours) {
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> green = {20, 200, 20, 20, 200, 20};
  ASSERT_TRUE(test_png_encode({green, green}, 2, PNG_COLOR_TYPE_RGB, &bytes));
  const struct {
    const char *name;
    bool bitmap_colour;
    int shown, absent; /* channels */
  } rows[] = {{"chip", false, 0, 1}, {"bitmap", true, 1, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    std::string ws = SaveWorksheet(std::string(r.name) + ".vtws", [&](Worksheet *ws, CalcEngine *engine) {
      ws->view.mode = 1;
      BitmapItem *b = worksheet_add_bitmap(ws);
      ASSERT_TRUE(bitmap_item_set_data(&ws->bitmap_budget, b, engine, "png", bytes.data(), bytes.size(), calc_null_stream()));
      FuncItem *f = worksheet_add_function(ws, -1, 3);
      func_item_text(f, 0) = "x*z/2";
      f->colour = kRed;
      if (r.bitmap_colour) {
        f->setups[3].colour_mode = 1;
        f->setups[3].vector_colour = 1;
        f->colour_texts[3][0] = b->name + "(x,z)";
      }
    });
    std::string png = Path(std::string(r.name) + ".png");
    ProgramOutcome o = Run({"--render", ws, "-o", png, "--size", "400x300"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    GraphImage *img = ReadPng(png);
    ASSERT_NE(img, nullptr);
    EXPECT_GT(Count(img, r.shown), 2000);
    EXPECT_EQ(Count(img, r.absent), 0);
    graph_image_free(img);
  }
}

/* A worksheet without a saved camera shows the whole box in the default
   3D view, whatever the window's shape: its walls in the middle, its axes
   and labels inside the picture (nothing dark touches the edges, where the
   checker shows), the surface drawn. */
TEST_F(Render, DefaultThreeDViewFitsTheBoxAndLabelsInWideTallAndSquareWindows) {
  std::string ws = SaveWorksheet("fit.vtws", [&](Worksheet *ws, CalcEngine *) {
    ws->view.mode = 1;
    for (GraphAxisParam &p : ws->view.params) p.half_width = p.default_half_width = 4;
    FuncItem *f = worksheet_add_function(ws, -1, 3);
    func_item_text(f, 0) = "4*sin(x)*cos(z)";
    f->colour = kRed;
  });
  const struct {
    const char *size;
    int w, h;
  } rows[] = {{"640x320", 640, 320}, {"320x640", 320, 640}, {"400x400", 400, 400}, {"800x600", 800, 600}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.size);
    std::string png = Path(std::string("fit_") + r.size + ".png");
    ProgramOutcome o = Run({"--render", ws, "-o", png, "--size", r.size});
    ASSERT_EQ(o.status, 0) << o.err;
    const char *dump = getenv("VANTREL_SCENE_DUMP");
    if (dump && *dump)
      std::ofstream(std::string(dump) + "/fit_" + r.size + ".png", std::ios::binary)
          << std::ifstream(png, std::ios::binary).rdbuf();
    GraphImage *img = ReadPng(png);
    ASSERT_NE(img, nullptr);
    auto at = [&](int x, int y) { return img->pixels + (size_t)y * img->row_bytes + (size_t)x * img->bytes_per_pixel; };
    auto dark = [&](int x, int y) {
      const unsigned char *p = at(x, y);
      return p[0] < 90 && p[1] < 90 && p[2] < 90;
    };
    auto wall = [&](int x, int y) {
      const unsigned char *p = at(x, y);
      return p[0] > 225 && p[1] > 225 && p[2] > 225;
    };
    /* A frame 6 pixels deep along the picture's edges: only the checker and the shadow. */
    int cut = 0, labels = 0, walls = 0;
    for (int y = 0; y < img->height; y++)
      for (int x = 0; x < img->width; x++) {
        bool edge = x < 6 || y < 6 || x >= img->width - 6 || y >= img->height - 6;
        if (dark(x, y)) (edge ? cut : labels)++;
        if (wall(x, y) && edge) walls++;
      }
    EXPECT_EQ(cut, 0) << "labels or axes cut at the picture's edge";
    EXPECT_EQ(walls, 0) << "the box reaches the picture's edge";
    EXPECT_GT(labels, 100) << "axes, tick labels and names are drawn";
    EXPECT_GT(Count(img, 0), img->width * img->height / 40) << "the surface is drawn";
    graph_image_free(img);
  }
}

/* The driver's on-disk shader cache is on for --render: a picture drawn
   from programs the cache hands back equals the one compiled afresh, and a
   failing equation still reports. */
TEST_F(Render, ProgramsFromTheShaderCacheDrawTheSamePicture) {
  std::string ws = Worksheet2D("cached.vtws", {{"nosuch(x)", kGreen}, {"x*x", kRed}, {"0.5-x", kGreen}, {"x", kRed}});
  std::string cache = Path("cache");
  setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
  const struct {
    const char *what;
    const char *disable;
  } runs[] = {{"compiled afresh", "true"}, {"filling the cache", "false"}, {"from the cache", "false"}};
  std::string first;
  for (const auto &run : runs) {
    SCOPED_TRACE(run.what);
    setenv("MESA_SHADER_CACHE_DISABLE", run.disable, 1);
    std::string png = Path("cached.png");
    ProgramOutcome o = Run({"--render", ws, "-o", png, "--size", "320x240"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("Symbol \"nosuch\" not found"), std::string::npos) << o.err;
    std::ifstream f(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first);
  }
  unsetenv("MESA_SHADER_CACHE_DISABLE");
  unsetenv("MESA_SHADER_CACHE_DIR");
}

struct Failure {
  const char *why;
  std::vector<std::string> args; /* "IN" and "OUT" stand for paths of the test */
  int status;
};

/* The kinds computed per pixel, drawn by the program: the picture agrees
   with the processor's values of the same function at every pixel. An
   implicit curve lights pixels only beside a sign change and every sign
   change is lit; a region is filled exactly where the relation holds;
   domain colouring's hue is arg w. The picture without the graph (its item
   hidden) gives what lies beneath. */
TEST_F(Render, PerPixelKindsAgreeWithTheProcessor) {
  const int W = 400, H = 300;
  const struct {
    const char *title;
    int kind;
    const char *text;       /* the equation as typed */
    const char *definition; /* the same function for the processor */
  } cases[] = {
      {"implicit lemniscate", GRAPH_KIND_IMPLICIT, "(x^2+y^2)^2-2*(x^2-y^2)", "f(x,y)=(x^2+y^2)^2-2*(x^2-y^2)\n"},
      {"region inside an ellipse", GRAPH_KIND_REGION, "x^2/4+y^2-1", "f(x,y)=x^2/4+y^2-1\n"},
      {"domain colouring", GRAPH_KIND_DOMAIN, "(z-1)/(z^2+1)", "f(z)=(z-1)/(z^2+1)\n"},
  };
  const float red[3] = {1.0f, 0.0f, 0.0f};
  /* The view the program draws at that size: the worksheet's default one. */
  FieldView v{0, 0, 0, 0, W, H};
  {
    Worksheet ws;
    worksheet_init(&ws);
    GraphScene *scene = graph_scene_create();
    ASSERT_NE(scene, nullptr);
    graph_view_apply(&ws.view, scene, W, H);
    ASSERT_TRUE(graph_scene_axis_range(scene, 0, &v.xlo, &v.xhi) && graph_scene_axis_range(scene, 1, &v.ylo, &v.yhi));
    graph_scene_free(scene);
  }
  Runtime rt;
  ASSERT_TRUE(runtime_open(&rt, RuntimeOptions()));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    FieldPicture pictures[2]; /* with the graph, without it */
    for (int shown = 1; shown >= 0; shown--) {
      std::string name = std::string("kind") + std::to_string(c.kind) + (shown ? "" : "_sheet");
      std::string sheet = SaveWorksheet(name + ".vtws", [&](Worksheet *ws, CalcEngine *) {
        FuncItem *f = worksheet_add_function(ws, -1, c.kind);
        func_item_text(f, 0) = c.text;
        f->colour = FuncColour{255, 0, 0};
        f->shown = shown;
      });
      std::string png = Path(name + ".png");
      ProgramOutcome o = Run({"--render", sheet, "-o", png, "--size", std::to_string(W) + "x" + std::to_string(H)});
      ASSERT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      GraphImage *img = ReadPng(png);
      ASSERT_NE(img, nullptr);
      ASSERT_EQ(img->width, W);
      FieldPicture &p = pictures[shown ? 0 : 1];
      p.width = img->width;
      p.height = img->height;
      for (int row = 0; row < img->height; row++)
        for (int col = 0; col < img->width; col++) {
          const unsigned char *px = img->pixels + (size_t)row * img->row_bytes + (size_t)col * img->bytes_per_pixel;
          p.rgba.insert(p.rgba.end(), {px[0], px[1], px[2], 255});
        }
      graph_image_free(img);
    }
    const FieldPicture &pic = pictures[0], &under = pictures[1];
    ASSERT_TRUE(calc_run_text(nullptr, rt.engine, c.definition, calc_null_stream()));
    const bool domain = c.kind == GRAPH_KIND_DOMAIN;
    FieldFunction f(rt.engine, "f", domain ? FieldFunction::COMPLEX_Z : FieldFunction::REAL_XY);
    ASSERT_TRUE(f.ok()) << f.error();
    std::vector<std::complex<double>> values = field_values(f, v);
    std::vector<int> crossings = domain ? std::vector<int>() : field_crossings(f, v, values, 1e-6);
    int wrong = 0, checked = 0;
    auto fail = [&](int col, int row, const std::string &why) {
      if (wrong++ < 5) ADD_FAILURE() << "pixel (" << col << ", " << row << "): " << why;
    };
    for (int row = 3; row < H - 3; row++)
      for (int col = 3; col < W - 3; col++) {
        const std::complex<double> value = values[(size_t)row * W + col];
        const double cover = field_cover(pic.at(col, row), under.at(col, row), red);
        const bool beside = !domain && field_near(crossings, v, col, row, 1, FIELD_ZERO);
        if (c.kind == GRAPH_KIND_IMPLICIT) {
          if (cover >= 0.4 && !beside) fail(col, row, "lit away from the curve");
          if (crossings[(size_t)row * W + col] == FIELD_ZERO) {
            bool seen = false, hidden = false;
            for (int r2 = row - 2; r2 <= row + 2; r2++)
              for (int c2 = col - 2; c2 <= col + 2; c2++) {
                double near = field_cover(pic.at(c2, r2), under.at(c2, r2), red);
                seen = seen || near >= 0.4;
                hidden = hidden || near < 0.0;
              }
            if (!seen && !hidden) fail(col, row, "a sign change with no curve near it");
            checked++;
          }
        } else if (c.kind == GRAPH_KIND_REGION) {
          const unsigned char *u = under.at(col, row);
          /* Not under labels and axes (drawn over the fill), nor beside the boundary line. */
          if (u[0] < 190 || u[1] < 190 || field_near(crossings, v, col, row, 3, FIELD_ZERO)) continue;
          bool inside = value.real() < 0.0;
          if (inside != (cover > 0.15)) fail(col, row, "f = " + std::to_string(value.real()) + " but cover " + std::to_string(cover));
          checked++;
        } else {
          const unsigned char *u = under.at(col, row);
          double level = std::log2(std::abs(value));
          /* Away from what is drawn over it (axes, labels, the wheel in the
             corner), the brightness bands' edges, zeros and poles. */
          if (u[0] < 200 || u[1] < 200 || (col > W - 60 && row < 60) || !(std::fabs(level) < 2.5)) continue;
          bool edge = false;
          for (int d = -1; d <= 1; d += 2)
            edge = edge || std::floor(std::log2(std::abs(values[(size_t)row * W + col + d]))) != std::floor(level) ||
                   std::floor(std::log2(std::abs(values[(size_t)(row + d) * W + col]))) != std::floor(level);
          if (edge) continue;
          double chroma, hue = field_hue(pic.at(col, row), &chroma);
          double turn = std::arg(value) / (2 * M_PI);
          if (chroma < 0.3 || field_turn_distance(hue, turn) > 0.03)
            fail(col, row, "hue " + std::to_string(hue) + " where arg w is " + std::to_string(turn) + " turns");
          checked++;
        }
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, W) << "the picture holds the graph";
  }
  runtime_close(&rt);
}

TEST_F(Render, RefusesWhatItCannotRender) {
  std::string good = Worksheet2D("good.vtws", {{"x", kRed}});
  std::string text = Input("text.vtws", "1+1\n");
  const Failure rows[] = {
      {"not a worksheet", {"--render", text, "-o", "OUT"}, 1},
      {"missing file", {"--render", Path("missing.vtws"), "-o", "OUT"}, 1},
      {"no output", {"--render", good}, 2},
      {"bad size", {"--render", good, "-o", "OUT", "--size", "0x10"}, 2},
      {"size not WxH", {"--render", good, "-o", "OUT", "--size", "800"}, 2},
      {"unwritable output", {"--render", good, "-o", Path("no/such/dir.png")}, 2},
  };
  for (const Failure &row : rows) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> args = row.args;
    for (std::string &a : args)
      if (a == "OUT") a = Path("out.png");
    ProgramOutcome o = Run(args);
    EXPECT_EQ(o.status, row.status) << o.err;
    EXPECT_FALSE(o.err.empty());
  }
}

/* --worksheet loads a worksheet's definitions before the text runs. */
TEST_F(Render, CalcAndGlslSeeTheWorksheetsDefinitions) {
  Runtime rt;
  ASSERT_TRUE(runtime_open(&rt, RuntimeOptions()));
  CalcEngine *engine = rt.engine;
  calc_run_text(nullptr, engine, "k=5\nsq(x)=x*x\n", nullptr);
  Worksheet ws;
  worksheet_init(&ws);
  std::string path = Path("defs.vtws");
  FILE *o = fopen(path.c_str(), "wb");
  ASSERT_NE(o, nullptr);
  FileSink sink(o);
  ASSERT_TRUE(worksheet_save(ws, engine, &sink) && sink.Flush());
  fclose(o);
  runtime_close(&rt);

  std::string text = Input("text.txt", "sq(k)+1\n");
  ProgramOutcome calc = Run({"--calc", "--worksheet", path, text});
  EXPECT_EQ(calc.status, 0) << calc.err;
  EXPECT_EQ(calc.out, "26\n");
  ProgramOutcome glsl = Run({"--glsl", "sq", "--worksheet", path}, Input("empty.txt", ""));
  EXPECT_EQ(glsl.status, 0) << glsl.err;
  EXPECT_NE(glsl.out.find("float sq ( float arg0 )"), std::string::npos);

  ProgramOutcome missing = Run({"--calc", "--worksheet", Path("missing.vtws"), text});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("missing.vtws"), std::string::npos);
  ProgramOutcome bare = Run({"--calc", text, "--worksheet"});
  EXPECT_EQ(bare.status, 2);
}

}  // namespace
