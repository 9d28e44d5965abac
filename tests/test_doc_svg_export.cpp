/* 2D views as SVG pictures: curves computed on the processor, broken where
   the card breaks them, the frame and labels as elements. No GL. */
#include "doc/function_item.h"
#include "doc/runtime.h"
#include "doc/svg_export.h"
#include "doc/view.h"
#include "doc/worksheet.h"
#include "graphlib/scene.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// A point in graph units, decoded from the pixel coordinates of an SVG path.
struct Point {
  double x, y;
};

// Every test opens a run with a scene and starts from an empty function list, so only the items
// added through Add are drawn.
class SvgExport : public ::testing::Test {
 protected:
  static void WriteOld(const std::string &path) {
    std::ofstream f(path, std::ios::binary);
    f << "old";
  }
  void SetUp() override {
    calc_stream_buffer_init(&err_);
    RuntimeOptions options;
    // Out and err share one buffer, so every message of the run and the exporter can be read from
    // err_.text.
    options.out = options.err = &err_;
    options.scene = true;
    ASSERT_TRUE(runtime_open(&rt_, options));
    worksheet_init(&ws_);
    // Empties the list worksheet_init fills, so the picture holds only the test's own items.
    ws_.functions = WorksheetList<FuncItem>();
  }
  void TearDown() override {
    ws_ = Worksheet();
    runtime_close(&rt_);
    calc_stream_buffer_free(&err_);
  }

  /* A shown item of kind with value texts and a chip colour. */
  FuncItem *Add(int kind, const std::vector<std::string> &texts, FuncColour colour) {
    FuncItem *item = worksheet_add_function(&ws_, -1, kind);
    item->colour = colour;
    for (size_t e = 0; e < texts.size(); e++) func_item_text(item, (int)e) = texts[e];
    // Each of the FUNC_EQUATIONS slots is parsed against the run's engine and the panel's symbols,
    // with any message going to err_.
    for (int e = 0; e < FUNC_EQUATIONS; e++) func_item_update_equation(item, e, rt_.engine, &ws_.panel_symbols, &err_, &err_);
    return item;
  }

  std::string Export(int width = 400, int height = 400) {
    // The scene's axes are set for this picture size before export; the -1..1 default view assumed
    // by Runs comes from here.
    graph_view_apply(&ws_.view, rt_.scene, width, height);
    std::string svg;
    EXPECT_TRUE(svg_export(&svg, ws_, rt_.engine, rt_.scene, width, height, &err_)) << err_.text;
    return svg;
  }

  /* The runs (M ... L ...) of the path stroked in colour, in graph units
     of the default -1..1 view of a 400 x 400 picture. */
  static std::vector<std::vector<Point>> Runs(const std::string &svg, const std::string &colour) {
    std::vector<std::vector<Point>> runs;
    std::smatch m;
    std::regex element("<path d=\"([^\"]*)\" stroke=\"" + colour + "\"");
    // When no path is stroked in that colour the list is empty, so a count check fails rather than
    // reading a missing match.
    if (!std::regex_search(svg, m, element)) return runs;
    std::string d = m[1];
    std::regex step("([ML])([-0-9.]+) ([-0-9.]+)");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), step); it != std::sregex_iterator(); ++it) {
      // An M starts a new unbroken run and each L extends the current one.
      if ((*it)[1] == "M") runs.emplace_back();
      double px = std::stod((*it)[2]), py = std::stod((*it)[3]);
      // 400 pixels span two graph units, 200 pixels per unit, with y flipped: pixel (300, 100)
      // becomes (0.5, 0.5) and pixel (0, 400) becomes (-1, -1).
      runs.back().push_back({px / 200.0 - 1.0, 1.0 - py / 200.0});
    }
    return runs;
  }

  CalcStream err_;
  Runtime rt_;
  Worksheet ws_;
};

TEST_F(SvgExport, CurvesAreTheFunctionsValuesBrokenAtPolesAndNowhereElse) {
  struct Case {
    const char *what;
    int kind;
    std::vector<std::string> texts;
    size_t runs; /* unbroken pieces */
    double (*f)(double x, double y); /* zero on the curve */
  } cases[] = {
      {"a pole splits 1/x in two", 0, {"0.1/x"}, 2, [](double x, double y) { return y - 0.1 / x; }},
      {"a step splits the curve", 0, {"ge(x,0.3)/2"}, 2, [](double x, double y) { return y - (x >= 0.3 ? 0.5 : 0.0); }},
      {"steep but continuous x^9 stays whole", 0, {"x^9"}, 1, [](double x, double y) { return y - std::pow(x, 9); }},
      {"sqrt starts at 0, where it is finite", 0, {"sqrt(x)"}, 1, [](double x, double y) { return y - std::sqrt(x); }},
      {"a parametric circle", 1, {"cos(pi*t)*0.8", "sin(pi*t)*0.8"}, 1,
       [](double x, double y) { return std::hypot(x, y) - 0.8; }},
      {"a polar circle", GRAPH_KIND_POLAR, {"0.8"}, 1, [](double x, double y) { return std::hypot(x, y) - 0.8; }},
      /* r = 0.2/(1 - 2 cos theta): a hyperbola, broken at both poles of r. */
      {"a polar hyperbola", GRAPH_KIND_POLAR, {"0.2/(1-2*cos(theta))"}, 3,
       [](double x, double y) { return (0.2 + 2 * x) * (0.2 + 2 * x) - x * x - y * y; }},
  };
  // Each case clears the list, draws one item in #123456, then checks the number of unbroken
  // pieces and that every point lies on the curve.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ws_.functions = WorksheetList<FuncItem>();
    Add(c.kind, c.texts, FuncColour{0x12, 0x34, 0x56});
    std::string svg = Export();
    std::vector<std::vector<Point>> runs = Runs(svg, "#123456");
    EXPECT_EQ(runs.size(), c.runs);
    for (const auto &run : runs)
      for (const Point &p : run) {
        /* Only points inside the picture are checked: the path may leave it. */
        if (std::fabs(p.y) > 1.0) continue;
        // The tolerance is in the units of the case's own zero function, not in pixels.
        EXPECT_NEAR(c.f(p.x, p.y), 0.0, 0.01) << p.x << ", " << p.y;
      }
  }
}

/* Graphs coloured per pixel have no vector form: they are left out, with
   a message naming them, and the curves beside them are still drawn. */
TEST_F(SvgExport, GraphsColouredPerPixelAreLeftOutWithAMessage) {
  // The names are set after Add, so the left-out messages must name the items as renamed.
  Add(GRAPH_KIND_IMPLICIT, {"x^2+y^2-1"}, FuncColour{1, 2, 3})->name = "Circle";
  Add(GRAPH_KIND_DOMAIN, {"z^2"}, FuncColour{4, 5, 6})->name = "Square";
  Add(0, {"x"}, FuncColour{0x12, 0x34, 0x56});
  calc_stream_reset(&err_);
  std::string svg = Export();
  EXPECT_EQ(Runs(svg, "#123456").size(), 1u);
  // The implicit curve's colour must not appear anywhere, not even in a stray element.
  EXPECT_EQ(svg.find("#010203"), std::string::npos);
  const std::string said = err_.text ? err_.text : "";
  EXPECT_NE(said.find("Circle is left out of the SVG picture"), std::string::npos) << said;
  EXPECT_NE(said.find("Square is left out of the SVG picture"), std::string::npos) << said;
}

TEST_F(SvgExport, ColoursComputedAlongTheCurveColourEachSegment) {
  FuncItem *item = Add(0, {"x"}, FuncColour{0, 0, 255});
  item->setups[0].colour_mode = 1; /* rgb equations */
  item->setups[0].vector_colour = 0;
  func_item_text(item, 3) = "(x+1)/2";
  func_item_text(item, 4) = "0";
  func_item_text(item, 5) = "0";
  // Add parsed these slots while they were empty, so the colour texts must be parsed again to take
  // effect.
  for (int e = 3; e < 6; e++) func_item_update_equation(item, e, rt_.engine, &ws_.panel_symbols, &err_, &err_);
  std::string svg = Export();
  EXPECT_NE(svg.find("stroke=\"#000000\"/>"), std::string::npos) << "black at the left end";
  // The right end is expected as #fe0000, one step short of full red, not #ff0000.
  EXPECT_NE(svg.find("stroke=\"#fe0000\"/>"), std::string::npos) << "red at the right end";
}

TEST_F(SvgExport, TheFrameIsThereAndA3DViewIsRefused) {
  Add(0, {"x*x"}, FuncColour{1, 2, 3});
  std::string svg = Export(300, 200);
  // XML_PARSE_NONET keeps libxml2 from fetching anything while checking that the picture is
  // well-formed.
  xmlDocPtr doc = xmlReadMemory(svg.data(), (int)svg.size(), "picture.svg", nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr) << "well-formed XML";
  if (doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_STREQ(reinterpret_cast<const char *>(root->name), "svg");
    xmlFreeDoc(doc);
  }
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("width=\"300\" height=\"200\""), std::string::npos);
  EXPECT_NE(svg.find(">0.5</text>"), std::string::npos) << "tick labels";
  EXPECT_NE(svg.find(">x</text>"), std::string::npos) << "axis names";
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

  // Switching the view to 3D and reapplying it makes svg_export refuse; kept checks that nothing
  // partial is written into the output string.
  ws_.view.mode = 1;
  graph_view_apply(&ws_.view, rt_.scene, 300, 200);
  std::string kept = "unchanged";
  calc_stream_reset(&err_);
  EXPECT_FALSE(svg_export(&kept, ws_, rt_.engine, rt_.scene, 300, 200, &err_));
  EXPECT_EQ(kept, "unchanged");
  EXPECT_NE(std::string(err_.text).find("export a 3D view as PNG"), std::string::npos);
}

/* A picture over the size limit is refused with a word for PNG, whether
   kept in memory or streamed to a file: the file is then not touched and
   no partial picture is left beside it. */
TEST_F(SvgExport, APictureOverTheSizeLimitIsRefusedAndLeavesNoFile) {
  // Twenty sines of rising frequency make a picture over 20000 bytes, so a limit of 100 is crossed
  // before the first curve is written.
  for (int k = 0; k < 20; k++) Add(0, {"sin(x*" + std::to_string(k + 1) + ")"}, FuncColour{k, 0, 0});
  std::string whole = Export();
  ASSERT_GT(whole.size(), 20000u);

  // mkdtemp makes a fresh directory, so any file besides picture.svg found in it afterwards was
  // left behind by the export.
  char dir_pattern[] = "/tmp/vantrel_svg_XXXXXX";
  ASSERT_NE(mkdtemp(dir_pattern), nullptr);
  const std::string dir = dir_pattern, path = dir + "/picture.svg";
  struct Case {
    const char *what;
    size_t limit;
    bool written;
  } cases[] = {
      {"within the limit", whole.size(), true},
      {"one byte over it", whole.size() - 1, false},
      {"over it before the first curve", 100, false},
  };
  // The first two cases pin the limit as inclusive: a picture exactly the limit's size is written,
  // and one byte more is refused.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // "old" is written before every case, so a refused file export must leave those three bytes
    // untouched.
    WriteOld(path);
    calc_stream_reset(&err_);
    std::string kept = "unchanged", reason;
    EXPECT_EQ(svg_export(&kept, ws_, rt_.engine, rt_.scene, 400, 400, &err_, c.limit), c.written);
    EXPECT_EQ(kept, c.written ? whole : "unchanged");
    SvgExportResult r = svg_export_file(path, ws_, rt_.engine, rt_.scene, 400, 400, &err_, &reason, c.limit);
    EXPECT_EQ(r, c.written ? SvgExportResult::kWritten : SvgExportResult::kRefused) << reason;
    std::ifstream f(path, std::ios::binary);
    std::string on_disk((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, c.written ? whole : "old");
    if (!c.written) {
      EXPECT_NE(std::string(err_.text).find("export it as PNG"), std::string::npos) << err_.text;
    }
    // Every entry in the directory must be picture.svg itself.
    for (const auto &e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename(), "picture.svg") << "a temporary file is left";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
