/* Item records of the function, bitmap and slider lists and the saved
   definitions: defaults, the equations a setup lays out, the definitions a
   graph build runs and their messages, bitmaps from PNG bytes (sound,
   corrupt, cut short), slider arithmetic and assignment, the symbols that
   are saved, and worksheet round trips, also of damaged records. */
#include "doc/bitmap_item.h"
#include "test_luts.h"
#include "doc/function_item.h"
#include "doc/slider_item.h"
#include "doc/symbols_section.h"
#include "doc/bytestream.h"
#include "doc/wsrecord.h"

#include <gtest/gtest.h>

#include "record_bytes.h"

#include "png_write.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_session.h"

namespace {


// A stream with nothing written has a null text, which is read here as "".
std::string text_of(const CalcStream &s) { return s.text ? s.text : ""; }

/* {====== PNG bytes made here */

/* An 8-bit RGB (channels 3) or RGBA (4) PNG; pixel (x, y) channel c is
   (x * 40 + y * 7 + c * 50) mod 256. */
Bytes make_png(int width, int height, int channels) {
  // There is one row per scan line, each width * channels bytes long.
  std::vector<Bytes> rows((size_t)height, Bytes((size_t)width * channels));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < channels; c++) rows[y][(size_t)x * channels + c] = (unsigned char)((x * 40 + y * 7 + c * 50) % 256);
  Bytes out;
  // Any channel count other than 4 is encoded as RGB.
  bool ok = test_png_encode(rows, width, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, &out);
  EXPECT_TRUE(ok) << "the test could not encode its PNG";
  return out;
}

/* }====== */

class DocItems : public EngineSession {
 protected:
  void SetUp() override {
    EngineSession::SetUp();
    // Buffer streams collect what is written to them, so tests read it back with text_of.
    calc_stream_buffer_init(&msg_);
    calc_stream_buffer_init(&log_);
  }
  void TearDown() override {
    // The streams are freed first, the reverse of SetUp, before the engine session is torn down.
    calc_stream_buffer_free(&msg_);
    calc_stream_buffer_free(&log_);
    EngineSession::TearDown();
  }
  // The streams are emptied before each row or step, so its checks see only its own messages.
  void clear_logs() {
    calc_stream_reset(&msg_);
    calc_stream_reset(&log_);
  }
  std::string definition(const std::string &name) {
    CalcSymbol *s = sym(name.c_str());
    return s && s->text ? s->text : "<none>";
  }

  /* What a rebuild does: the item's equations are defined, then its graph built. */
  bool Build(FuncItem *item, Graph *graph, GraphScene *scene) {
    // The definition result is kept and the graph is built anyway. Because the build call comes
    // first in the &&, it always runs, and the result is true only if both steps succeed.
    bool defined = func_item_define(item, engine_, &owned_, &msg_, &log_);
    return func_item_build_graph(item, graph, scene, engine_, &log_) && defined;
  }

  FuncSymbolSet owned_; /* the function items' symbols */
  CalcStream msg_; /* the message log */
  CalcStream log_; /* the error log */
  BitmapBudget budget_; /* the bitmaps' share of the test's document */
};

struct GraphFree {
  void operator()(Graph *g) const { graph_free(g); }
};
struct SceneFree {
  void operator()(GraphScene *s) const { graph_scene_free(s); }
};

/* {====== Defaults, palette and equation layout */

TEST(DocItemDefaults, KindSetupsFollowTheKindTable) {
  // Each row gives a kind's computed components (values) and its parameters (args); for example,
  // kind 2 gives x and y over s and t.
  struct Row {
    int kind;
    int values[3];
    int nvalues;
    int args[2];
    int nargs;
  } rows[] = {
      {0, {GRAPH_Y}, 1, {GRAPH_X}, 1},
      {1, {GRAPH_X, GRAPH_Y}, 2, {GRAPH_T}, 1},
      {2, {GRAPH_X, GRAPH_Y}, 2, {GRAPH_S, GRAPH_T}, 2},
      {3, {GRAPH_Y}, 1, {GRAPH_X, GRAPH_Z}, 2},
      {4, {GRAPH_X, GRAPH_Y, GRAPH_Z}, 3, {GRAPH_T}, 1},
      {5, {GRAPH_X, GRAPH_Y, GRAPH_Z}, 3, {GRAPH_S, GRAPH_T}, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE("kind " + std::to_string(r.kind));
    KindSetup s = func_kind_setup_default(r.kind);
    ASSERT_EQ(s.value_count, r.nvalues);
    ASSERT_EQ(s.arg_count, r.nargs);
    for (int i = 0; i < r.nvalues; i++) EXPECT_EQ(s.values[i], r.values[i]) << "value " << i;
    for (int i = 0; i < r.nargs; i++) EXPECT_EQ(s.args[i], r.args[i]) << "arg " << i;
    // Every kind starts with the same vector and colour choices.
    EXPECT_EQ(s.vector_position, 0);
    EXPECT_EQ(s.vector_colour, 1);
    EXPECT_EQ(s.colour_mode, 0);
  }
}

TEST(DocItemDefaults, PaletteRepeatsEveryTwelveItems) {
  struct Row {
    int number, r, g, b;
  } rows[] = {
      {0, 0, 0, 255},    {1, 255, 0, 0},    {2, 0, 255, 0},    {3, 0, 255, 255},  {4, 255, 0, 255},
      {5, 255, 255, 0},  {6, 0, 127, 255},  {7, 255, 0, 127},  {8, 127, 255, 0},  {9, 0, 255, 127},
      {10, 127, 0, 255}, {11, 255, 127, 0}, {12, 0, 0, 255},   {13, 255, 0, 0},   {-1, 255, 127, 0},
  };
  // There are twelve colours. Number 12 gives the colour of 0 and 13 that of 1, while -1 gives
  // that of 11, so negative numbers count back from the end.
  for (const Row &r : rows) {
    FuncColour c = func_palette(r.number);
    EXPECT_EQ(c.red, r.r) << "number " << r.number;
    EXPECT_EQ(c.green, r.g) << "number " << r.number;
    EXPECT_EQ(c.blue, r.b) << "number " << r.number;
  }
}

TEST(DocItemDefaults, NewItem) {
  FuncItem item;
  // Number 13 names the item and picks palette entry 13, which is the same as entry 1: red 255,
  // blue 0.
  func_item_init(&item, 13, 3);
  EXPECT_EQ(item.name, "Function 13");
  EXPECT_TRUE(item.shown);
  EXPECT_TRUE(item.wireframe);
  EXPECT_FALSE(item.grid_shown);
  EXPECT_EQ(item.kind, 3);
  EXPECT_EQ(item.colour.red, 255);
  EXPECT_EQ(item.colour.blue, 0);
  func_item_init(&item, 0, GRAPH_KIND_COUNT);
  EXPECT_EQ(item.kind, 0) << "a kind out of range starts as a 2D curve";
}

/* The shown equations as "display(args):symbol/n" joined by blanks. */
std::string layout(const FuncItem &item) {
  // func_item_equations fills each of the FUNC_EQUATIONS panels for the item's current kind and
  // setup: whether it is shown, its display name, args, symbol and component count.
  FuncEquation eq[FUNC_EQUATIONS];
  func_item_equations(item, eq);
  std::string out;
  for (int e = 0; e < FUNC_EQUATIONS; e++) {
    // Hidden panels are skipped, so panel numbers can jump, as in "0:... 3:...".
    if (!eq[e].shown) continue;
    if (!out.empty()) out += " ";
    // For example, "0:y(x):functionpanel_3_y/1" is panel 0, display y, argument x, symbol
    // functionpanel_3_y and one component.
    out += std::to_string(e) + ":" + eq[e].display + "(" + eq[e].args + "):" + eq[e].symbol + "/" +
           std::to_string(eq[e].components);
  }
  return out;
}

TEST(DocItemDefaults, EquationLayout) {
  // vector_position 1 puts the values into one vector equation (xyz, three components).
  // colour_mode 1 or 2 adds rgb or rgba at panel 3. vector_colour 0 splits the colour into one
  // panel per channel, starting at panel 3.
  struct Row {
    int kind;
    int vector_position, colour_mode, vector_colour;
    const char *expected;
  } rows[] = {
      {0, 0, 0, 1, "0:y(x):functionpanel_3_y/1"},
      {3, 0, 0, 1, "0:y(x,z):functionpanel_3_y/1"},
      {1, 0, 0, 1, "0:x(t):functionpanel_3_x/1 1:y(t):functionpanel_3_y/1"},
      {4, 1, 0, 1, "0:xyz(t):functionpanel_3_xyz/3"},
      {5, 1, 2, 0,
       "0:xyz(s,t):functionpanel_3_xyz/3 3:r(s,t):functionpanel_3_r/1 4:g(s,t):functionpanel_3_g/1 "
       "5:b(s,t):functionpanel_3_b/1 6:a(s,t):functionpanel_3_a/1"},
      {2, 0, 1, 1, "0:x(s,t):functionpanel_3_x/1 1:y(s,t):functionpanel_3_y/1 3:rgb(s,t):functionpanel_3_rgb/3"},
      {0, 0, 2, 1, "0:y(x):functionpanel_3_y/1 3:rgba(x):functionpanel_3_rgba/4"},
      {0, 0, 1, 0,
       "0:y(x):functionpanel_3_y/1 3:r(x):functionpanel_3_r/1 4:g(x):functionpanel_3_g/1 5:b(x):functionpanel_3_b/1"},
  };
  for (const Row &r : rows) {
    FuncItem item;
    func_item_init(&item, 3, r.kind);
    // Each kind has its own setup; only the setup for the item's kind is changed.
    KindSetup &s = item.setups[r.kind];
    s.vector_position = r.vector_position;
    s.colour_mode = r.colour_mode;
    s.vector_colour = r.vector_colour;
    EXPECT_EQ(layout(item), r.expected) << "kind " << r.kind;
  }
}

TEST(DocItemDefaults, ChosenComponentsNameTheEquations) {
  FuncItem item;
  func_item_init(&item, 0, 3);
  // Choosing z over s and t renames both the display and the symbol.
  item.setups[3].values[0] = GRAPH_Z;
  item.setups[3].args[0] = GRAPH_S;
  item.setups[3].args[1] = GRAPH_T;
  EXPECT_EQ(layout(item), "0:z(s,t):functionpanel_0_z/1");
}

TEST(DocItemDefaults, TextsArePerKind) {
  FuncItem item;
  func_item_init(&item, 0, 0);
  // Texts are kept per kind. Panel 0 of kind 3 is empty until it is set, and switching back to
  // kind 0 shows its text again.
  func_item_text(&item, 0) = "sin(x)";
  item.kind = 3;
  EXPECT_EQ(func_item_text(item, 0), "");
  func_item_text(&item, 3) = "x";
  item.kind = 0;
  EXPECT_EQ(func_item_text(item, 0), "sin(x)");
  // Panel 3 is the kind's first colour text.
  EXPECT_EQ(item.colour_texts[3][0], "x");
}

/* }====== */

/* {====== Definitions, type checks and graph building */

TEST_F(DocItems, BuildRunsTheDefinitionsOfTheSetup) {
  // Rows without colour equations have four constants, the chip colour's channels, as
  // ConstantColourComesFromTheChip checks.
  struct Row {
    const char *what;
    int kind, vector_position, colour_mode, vector_colour;
    std::vector<std::string> texts; /* per equation panel 0-6 */
    std::vector<std::string> definitions; /* the symbols' source lines afterwards */
    int functions;                        /* functions in the graph */
    int constants;                        /* constants in the graph */
  } rows[] = {
      {"2D curve", 0, 0, 0, 1, {"sin(x)"}, {"functionpanel_5_y(x)=sin(x)"}, 1, 4},
      {"3D surface", 3, 0, 0, 1, {"x*z"}, {"functionpanel_5_y(x,z)=x*z"}, 1, 4},
      {"parametric curve", 1, 0, 0, 1, {"cos(t)", "sin(t)"},
       {"functionpanel_5_x(t)=cos(t)", "functionpanel_5_y(t)=sin(t)"}, 2, 4},
      {"vector position", 4, 1, 0, 1, {"{t,t*t,1}"}, {"functionpanel_5_xyz(t)={t,t*t,1}"}, 1, 4},
      {"rgb colour vector", 0, 0, 1, 1, {"x", "", "", "{x,0,1}"},
       {"functionpanel_5_y(x)=x", "functionpanel_5_rgb(x)={x,0,1}"}, 2, 1},
      {"rgba colour one by one", 2, 0, 2, 0, {"s", "t", "", "s", "t", "0.5", "1"},
       {"functionpanel_5_x(s,t)=s", "functionpanel_5_y(s,t)=t", "functionpanel_5_r(s,t)=s",
        "functionpanel_5_g(s,t)=t", "functionpanel_5_b(s,t)=0.5", "functionpanel_5_a(s,t)=1"},
       6, 1},
  };
  // One scene serves every row and is cleared first, so ngraphs counts only this row's graph.
  std::unique_ptr<GraphScene, SceneFree> scene(graph_scene_create());
  ASSERT_TRUE(scene);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    FuncItem item;
    func_item_init(&item, 5, r.kind);
    KindSetup &s = item.setups[r.kind];
    s.vector_position = r.vector_position;
    s.colour_mode = r.colour_mode;
    s.vector_colour = r.vector_colour;
    for (size_t e = 0; e < r.texts.size(); e++) func_item_text(&item, (int)e) = r.texts[e];
    std::unique_ptr<Graph, GraphFree> graph(graph_create());
    graph_scene_clear_graphs(scene.get());
    clear_logs();
    ASSERT_TRUE(Build(&item, graph.get(), scene.get()))
        << text_of(msg_) << text_of(log_);
    EXPECT_EQ(text_of(msg_), "");
    EXPECT_EQ(text_of(log_), "");
    for (const std::string &d : r.definitions) {
      // The symbol's name is the text before "(", for example functionpanel_5_x.
      std::string name = d.substr(0, d.find('('));
      EXPECT_EQ(definition(name), d);
      ASSERT_TRUE(sym(name.c_str()));
      // Every symbol a build defines is recorded once in owned_, which later keeps it out of the
      // saved symbols.
      EXPECT_EQ(owned_.count(name), 1u) << name;
    }
    EXPECT_EQ(graph->nfunctions, r.functions);
    EXPECT_EQ(graph->nconstants, r.constants);
    // The graph takes as many arguments as the setup names.
    EXPECT_EQ(graph->nargs, s.arg_count);
    // A new item has wireframe set, and the graph follows it.
    EXPECT_EQ(graph->wireframe, 1);
    ASSERT_EQ(scene->ngraphs, 1);
    EXPECT_EQ(scene->graphs[0], graph.get());
    for (bool f : item.failed) EXPECT_FALSE(f);
  }
}

TEST_F(DocItems, BuildMapsComponentsInOrder) {
  FuncItem item;
  func_item_init(&item, 1, 2);
  item.setups[2].values[0] = GRAPH_Y; /* swapped on purpose */
  item.setups[2].values[1] = GRAPH_X;
  item.setups[2].colour_mode = 2;
  item.setups[2].vector_colour = 1;
  func_item_text(&item, 0) = "s";
  func_item_text(&item, 1) = "t";
  func_item_text(&item, 3) = "{s,t,0,1}";
  item.wireframe = false;
  std::unique_ptr<Graph, GraphFree> graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get(), nullptr)) << text_of(log_);
  ASSERT_EQ(graph->nfunctions, 3);
  // The graph follows the setup's order, so the first function gives Y and the second gives X.
  EXPECT_EQ(graph->functions[0].components[0], GRAPH_Y);
  EXPECT_EQ(graph->functions[1].components[0], GRAPH_X);
  ASSERT_EQ(graph->functions[2].ncomponents, 4);
  // This check relies on the ids of R, G, B and A being consecutive.
  for (int k = 0; k < 4; k++) EXPECT_EQ(graph->functions[2].components[k], GRAPH_R + k);
  ASSERT_EQ(graph->nconstants, 1);
  EXPECT_EQ(graph->constants[0].component, GRAPH_A);
  EXPECT_EQ(graph->constants[0].value, 1.0);
  // With wireframe cleared on the item, the graph's wireframe is 0.
  EXPECT_EQ(graph->wireframe, 0);
}

TEST_F(DocItems, ConstantColourComesFromTheChip) {
  FuncItem item;
  func_item_init(&item, 7, 0); /* palette 7: 255, 0, 127 */
  func_item_text(&item, 0) = "x";
  std::unique_ptr<Graph, GraphFree> graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get(), nullptr));
  // Chip channels become fractions of 255: 255 gives 1.0 and 127 gives 127/255; alpha is 1.
  double expected[4] = {1.0, 0.0, 127 / 255.0, 1.0};
  ASSERT_EQ(graph->nconstants, 4);
  for (int k = 0; k < 4; k++) {
    // This again relies on consecutive colour component ids.
    EXPECT_EQ(graph->constants[k].component, GRAPH_R + k);
    EXPECT_DOUBLE_EQ(graph->constants[k].value, expected[k]);
  }
}

// A null message pins no exact text; it only requires that the message mentions a complex result.
TEST_F(DocItems, ReturnTypeAndDefinitionFailures) {
  struct Row {
    const char *what;
    int kind, vector_position, colour_mode;
    std::vector<std::string> texts;
    std::vector<int> failing;  /* equation panels that must fail */
    const char *message;       /* expected message log, "" for none */
    bool error_logged;         /* something in the error log */
    const char *kept;          /* the start of what the failing equation keeps, "" for nothing */
  } rows[] = {
      {"row vector for a scalar", 0, 0, 0, {"{x,x}"}, {0}, "Incorrect return type: real 1x2 row vector\n", false,
       "Incorrect return type: real 1x2 row vector"},
      {"complex for a real", 0, 0, 0, {"x+2i"}, {0}, nullptr, false, "Incorrect return type: complex"},
      {"scalar for a 1x3 vector", 4, 1, 0, {"t"}, {0}, "Incorrect return type: real scalar\n", false,
       "Incorrect return type: real scalar"},
      /* Nothing to define is no error to report: the equation still fails. */
      {"empty equation", 0, 0, 0, {""}, {0}, "", false, ""},
      {"blank equation", 0, 0, 0, {"  \t "}, {0}, "", false, ""},
      {"syntax error", 0, 0, 0, {"sin(x"}, {0}, "", true, "syntax error, unexpected EOL"},
      {"unknown symbol", 0, 0, 0, {"nosuch(x)"}, {0}, "", true, "Symbol \"nosuch\" not found"},
      {"one of two fails", 1, 0, 0, {"t", "{t,t}"}, {1}, "Incorrect return type: real 1x2 row vector\n", false,
       "Incorrect return type: real 1x2 row vector"},
      {"colour fails, values fine", 0, 0, 1, {"x", "", "", "x"}, {3},
       "Incorrect return type: real scalar\n", false, "Incorrect return type: real scalar"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    FuncItem item;
    func_item_init(&item, 2, r.kind);
    item.setups[r.kind].vector_position = r.vector_position;
    item.setups[r.kind].colour_mode = r.colour_mode;
    for (size_t e = 0; e < r.texts.size(); e++) func_item_text(&item, (int)e) = r.texts[e];
    std::unique_ptr<GraphScene, SceneFree> scene(graph_scene_create());
    std::unique_ptr<Graph, GraphFree> graph(graph_create());
    clear_logs();
    // The build fails, and the scene receives no graph.
    EXPECT_FALSE(Build(&item, graph.get(), scene.get()));
    EXPECT_EQ(scene->ngraphs, 0) << "a failing item adds no graph";
    for (int e = 0; e < FUNC_EQUATIONS; e++) {
      bool should = false;
      // An equation should fail only if it is listed in failing.
      for (int f : r.failing) should = should || f == e;
      EXPECT_EQ(item.failed[e], should) << "equation " << e;
      if (!should) {
        // Every equation that does not fail keeps no message.
        EXPECT_EQ(item.errors[e], "") << "equation " << e;
      }
    }
    // For the complex row, only the mention of a complex result is checked.
    if (r.message)
      EXPECT_EQ(text_of(msg_), r.message);
    else
      EXPECT_NE(text_of(msg_).find("Incorrect return type: complex"), std::string::npos) << text_of(msg_);
    EXPECT_EQ(!text_of(log_).empty(), r.error_logged) << text_of(log_);
    const std::string &kept = item.errors[r.failing[0]];
    // compare(0, n, prefix) is 0 when kept starts with prefix. An empty prefix matches any string,
    // hence the emptiness check just below.
    EXPECT_EQ(kept.compare(0, strlen(r.kept), r.kept), 0) << kept;
    if (!*r.kept) {
      EXPECT_EQ(kept, "");
    }
    // Only the last character is examined. For an empty kept, size() - 1 wraps to the largest
    // size_t and find returns npos, so an empty message passes.
    EXPECT_EQ(kept.find("\n", kept.size() - 1), std::string::npos) << "no trailing line feed: " << kept;
  }
}

/* The message an equation keeps follows its text: it appears when the
   text fails, changes with the failure, and goes when the text works; an
   equation the setup does not show is left alone. */
TEST_F(DocItems, AnEquationKeepsTheMessageOfItsLastFailure) {
  FuncItem item;
  func_item_init(&item, 4, 0);
  const struct {
    const char *text;
    bool ok;
    const char *kept;
  } steps[] = {
      {"sin(", false, "syntax error, unexpected EOL"},
      {"sin(x", false, "syntax error, unexpected EOL, expecting"},
      {"sin(x)", true, ""},
      {"sin(x)+q", false, "Symbol \"q\" not found"},
      {"", false, ""},
      {"x", true, ""},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.text);
    func_item_text(&item, 0) = step.text;
    // func_item_update_equation defines panel 0 on its own and reports whether it succeeded.
    EXPECT_EQ(func_item_update_equation(&item, 0, engine_, &owned_, &msg_, &log_), step.ok);
    EXPECT_EQ(item.failed[0], !step.ok);
    // The kept message changes with the failure: "sin(" and "sin(x" fail at the same place, but
    // the second message goes on to say what was expected.
    EXPECT_EQ(item.errors[0].compare(0, strlen(step.kept), step.kept), 0) << item.errors[0];
    if (step.ok || !*step.kept) {
      EXPECT_EQ(item.errors[0], "");
    }
  }
  // Kind 0 shows only panel 0, so a hidden panel is refused but not marked as failed.
  EXPECT_FALSE(func_item_update_equation(&item, 1, engine_, &owned_, &msg_, &log_)) << "y(x) is the only equation shown";
  EXPECT_FALSE(item.failed[1]);
  // An index one past the last panel is refused.
  EXPECT_FALSE(func_item_update_equation(&item, FUNC_EQUATIONS, engine_, &owned_, &msg_, &log_));
}

TEST_F(DocItems, CheckReturnTypeOnItsOwn) {
  FuncItem item;
  func_item_init(&item, 4, 0);
  FuncEquation eq[FUNC_EQUATIONS];
  func_item_equations(item, eq);
  // The symbol is defined directly rather than through the item, so only the return-type check
  // runs on it.
  ASSERT_TRUE(run("functionpanel_4_y(x)={x;x}\n").ok);
  clear_logs();
  EXPECT_FALSE(func_equation_check_return_type(eq[0], sym("functionpanel_4_y"), engine_, &msg_, &log_));
  // A wrong type goes to the message stream, not the error log.
  EXPECT_EQ(text_of(msg_), "Incorrect return type: real 2x1 column vector\n");
  EXPECT_EQ(text_of(log_), "");
  // An equation with one component is expected to return a real scalar.
  EXPECT_EQ(func_expected_type(1), (CalcType)CALC_REAL_SCALAR);
}

TEST_F(DocItems, AFailingItemDoesNotStopTheOthers) {
  FuncItem items[3];
  const char *texts[3] = {"x", "{x,x}", "x*x"};
  std::unique_ptr<Graph, GraphFree> graphs[3];
  std::unique_ptr<GraphScene, SceneFree> scene(graph_scene_create());
  for (int n = 0; n < 3; n++) {
    func_item_init(&items[n], n, 0);
    func_item_text(&items[n], 0) = texts[n];
    graphs[n].reset(graph_create());
  }
  bool built[3];
  // Each build runs even after a failure, and the scene receives graphs in build order, so it
  // holds the graphs of items 0 and 2.
  for (int n = 0; n < 3; n++)
    built[n] = Build(&items[n], graphs[n].get(), scene.get());
  EXPECT_TRUE(built[0]);
  EXPECT_FALSE(built[1]);
  EXPECT_TRUE(built[2]);
  EXPECT_TRUE(items[1].failed[0]);
  ASSERT_EQ(scene->ngraphs, 2);
  EXPECT_EQ(scene->graphs[0], graphs[0].get());
  EXPECT_EQ(scene->graphs[1], graphs[2].get());
  EXPECT_NE(text_of(msg_).find("Incorrect return type"), std::string::npos);
}

TEST_F(DocItems, RebuildAfterAFixAndGraphMessagesGoToTheGivenStream) {
  FuncItem item;
  func_item_init(&item, 0, 0);
  func_item_text(&item, 0) = "{x,x}";
  std::unique_ptr<Graph, GraphFree> graph(graph_create());
  EXPECT_FALSE(Build(&item, graph.get(), nullptr));
  func_item_text(&item, 0) = "x/2";
  EXPECT_TRUE(Build(&item, graph.get(), nullptr));
  EXPECT_FALSE(item.failed[0]);
  // The same graph is reused. Having one function after the second build shows that a build starts
  // from an empty graph.
  EXPECT_EQ(graph->nfunctions, 1) << "the rebuild starts from an empty graph";
}

TEST_F(DocItems, FunctionSymbolsAreNotSaved) {
  FuncItem item;
  func_item_init(&item, 0, 0);
  func_item_text(&item, 0) = "x";
  std::unique_ptr<Graph, GraphFree> graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get(), nullptr));
  ASSERT_TRUE(run("v=3\nf(u)=u+v\n").ok);
  std::vector<std::string> names;
  for (const CalcSymbol *s : symbols_to_save(engine_, owned_)) names.push_back(s->name);
  // These are the EngineSession's own names plus v and f; functionpanel_0_y is in owned_ and so
  // left out.
  std::vector<std::string> expected = {"a", "b", "pi", "e", "deriv", "lerp", "clamp", "mag2", "step", "epsilon", "v", "f"};
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected) << "no functionpanel_0_y, no bare table name img";
  /* A table name that also holds a definition is saved. */
  ASSERT_TRUE(run("img=4\n").ok);
  bool found = false;
  for (const CalcSymbol *s : symbols_to_save(engine_, owned_)) found = found || std::string(s->name) == "img";
  EXPECT_TRUE(found);
}

/* }====== */

/* {====== Bitmaps */

TEST_F(DocItems, BitmapFromPngBytes) {
  // The type is stored as its first three characters, so "png-and-more" becomes "png" and "PNG"
  // keeps its case.
  struct Row {
    int width, height, channels;
    const char *type;
    const char *format;
  } rows[] = {
      {4, 3, 3, "png", "RGB"},
      {2, 5, 4, "png", "RGBA"},
      {1, 1, 4, "PNG", "RGBA"},
      {7, 1, 3, "png-and-more", "RGB"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + "x" + std::to_string(r.channels));
    BitmapItem item;
    bitmap_item_init(&item, 6);
    // The default name is "T" followed by the item's number.
    EXPECT_EQ(item.name, "T6");
    Bytes png = make_png(r.width, r.height, r.channels);
    clear_logs();
    ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, r.type, png.data(), png.size(), &log_)) << text_of(log_);
    EXPECT_EQ(text_of(log_), "");
    ASSERT_TRUE(item.image);
    EXPECT_EQ(item.image->width, r.width);
    EXPECT_EQ(item.image->height, r.height);
    EXPECT_STREQ(item.image->bytes_per_pixel == 3 ? "RGB" : "RGBA", r.format);
    EXPECT_EQ(item.type, std::string(r.type).substr(0, 3));
    // The original PNG bytes are kept unchanged for saving.
    EXPECT_EQ(item.bytes, png);
    const CalcLutRecord *rec = calc_lut_record(test_luts(), item.table);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->dim, r.channels);
    EXPECT_EQ(rec->width, r.width);
    EXPECT_EQ(rec->height, r.height);
    EXPECT_EQ(rec->flags, 32u);
    ASSERT_TRUE(sym("T6"));
    // The item's name is bound to its new table.
    EXPECT_EQ(sym("T6")->lut, item.table);
    /* The engine samples the table through the name: the top-left pixel. */
    Outcome o = run("T6(0,1)\n");
    EXPECT_TRUE(o.ok) << o.err;
  }
}

TEST_F(DocItems, BitmapNameIsUsableAndFlagsApply) {
  BitmapItem item;
  bitmap_item_init(&item, 0);
  Bytes png = make_png(3, 2, 3);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", png.data(), png.size(), &log_));
  // width, height and dim are read through the name: 3, 2 and 3 channels.
  Outcome o = run("T0.width\nT0.height\nT0.dim\n");
  EXPECT_EQ(o.out, "3\n2\n3\n") << o.err;
  item.uv_limits = BITMAP_WRAP;
  item.filter = BITMAP_SMOOTH;
  item.unit_size = BITMAP_PIXEL;
  // The choices set on the item are only stored until bitmap_item_apply_flags recomputes the flags
  // and passes them to the table.
  bitmap_item_apply_flags(item, engine_);
  EXPECT_EQ(bitmap_item_flags(item), 19u);
  EXPECT_EQ(calc_lut_record(test_luts(), item.table)->flags, 19u);
}

TEST_F(DocItems, CorruptOrCutBitmapsLeaveTheItemAlone) {
  Bytes png = make_png(4, 4, 3);
  Bytes bad_crc = png;
  bad_crc[40] ^= 0xff; /* inside the image data */
  // The first half of a sound PNG; a decoder runs out of data.
  Bytes cut(png.begin(), png.begin() + (long)png.size() / 2);
  // These bytes are not PNG at all.
  Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  struct Row {
    const char *what;
    const Bytes *bytes;
    const char *type;
  } rows[] = {
      {"damaged data", &bad_crc, "png"},
      {"cut in half", &cut, "png"},
      {"not an image", &garbage, "png"},
      {"empty", nullptr, "png"},
      {"unknown type", &png, "peg"},
      {"jpeg type for png bytes", &png, "jpg"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    BitmapItem item;
    bitmap_item_init(&item, 2);
    clear_logs();
    // The empty row passes a null pointer with size 0.
    const void *data = r.bytes ? r.bytes->data() : nullptr;
    size_t size = r.bytes ? r.bytes->size() : 0;
    EXPECT_FALSE(bitmap_item_set_data(&budget_, &item, engine_, r.type, data, size, &log_));
    EXPECT_FALSE(item.image);
    // A table of -1 means the item has no table.
    EXPECT_EQ(item.table, -1);
    EXPECT_TRUE(item.bytes.empty());
    EXPECT_EQ(sym("T2"), nullptr) << "nothing is bound";
    // Whatever the cause, the wrong type included, the log names the item and says its bytes do
    // not decode.
    EXPECT_NE(text_of(log_).find("Bitmap \"T2\""), std::string::npos) << text_of(log_);
    EXPECT_NE(text_of(log_).find("do not decode"), std::string::npos) << text_of(log_);
  }
  /* After a good load, a bad one keeps the good image and table. */
  BitmapItem item;
  bitmap_item_init(&item, 2);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", png.data(), png.size(), &log_));
  int table = item.table;
  // A failed load leaves the earlier bytes, table, image and binding as they were.
  EXPECT_FALSE(bitmap_item_set_data(&budget_, &item, engine_, "png", cut.data(), cut.size(), &log_));
  EXPECT_EQ(item.table, table);
  EXPECT_EQ(item.bytes, png);
  EXPECT_EQ(item.image->width, 4);
  EXPECT_EQ(sym("T2")->lut, table);
}

TEST_F(DocItems, ReloadGivesANewTableAndReleasesTheOld) {
  BitmapItem item;
  bitmap_item_init(&item, 1);
  Bytes a = make_png(2, 2, 3), b = make_png(5, 1, 4);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", a.data(), a.size(), &log_));
  int first = item.table;
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", b.data(), b.size(), &log_));
  // A reload gets a new id, and the old id's record is gone.
  EXPECT_NE(item.table, first);
  EXPECT_EQ(calc_lut_record(test_luts(), first), nullptr) << "the old table is released";
  EXPECT_EQ(sym("T1")->lut, item.table);
  EXPECT_EQ(calc_lut_record(test_luts(), item.table)->dim, 4);
}

TEST_F(DocItems, ReloadAfterTheNameWasRedefinedKeepsOtherTables) {
  BitmapItem item;
  bitmap_item_init(&item, 1);
  Bytes a = make_png(2, 2, 3);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", a.data(), a.size(), &log_));
  ASSERT_TRUE(run("T1=5\n").ok); /* releases the item's table */
  BitmapItem other;
  bitmap_item_init(&other, 9);
  // The other item is loaded while the first item's old id is free.
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &other, engine_, "png", a.data(), a.size(), &log_));
  /* The other item may now hold the id the first one had. */
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", a.data(), a.size(), &log_));
  // Reloading the first item must not release an id that another item now holds.
  EXPECT_NE(calc_lut_record(test_luts(), other.table), nullptr) << "another item's table survives";
  EXPECT_EQ(sym("T9")->lut, other.table);
  EXPECT_EQ(sym("T1")->lut, item.table);
}

TEST_F(DocItems, RenameMovesTheBinding) {
  BitmapItem item;
  bitmap_item_init(&item, 0);
  Bytes png = make_png(2, 2, 3);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", png.data(), png.size(), &log_));
  // Renaming step by step leaves no binding on any of the names passed through.
  for (const char *name : {"i", "im", "img2"}) bitmap_item_rename(&item, engine_, name);
  EXPECT_EQ(sym("T0"), nullptr);
  EXPECT_EQ(sym("i"), nullptr);
  EXPECT_EQ(sym("im"), nullptr);
  ASSERT_TRUE(sym("img2"));
  EXPECT_EQ(sym("img2")->lut, item.table);
  /* A name that holds a definition keeps it when the bitmap moves away. */
  ASSERT_TRUE(run("q=7\n").ok);
  // The table is bound alongside the existing definition.
  bitmap_item_rename(&item, engine_, "q");
  EXPECT_EQ(sym("q")->lut, item.table);
  // An empty name unbinds the table, setting lut to -1, while the definition q=7 still evaluates.
  bitmap_item_rename(&item, engine_, "");
  ASSERT_TRUE(sym("q"));
  EXPECT_EQ(sym("q")->lut, -1);
  EXPECT_EQ(run("q\n").out, "7\n");
}

/* }====== */

/* {====== Sliders */

/* The variable holds the value itself; the console still prints six digits. */
TEST_F(DocItems, SliderAssignsTheExactValue) {
  struct Row {
    double value;
    const char *shown;
  } rows[] = {{0.25, "0.25\n"}, {2, "2\n"}, {1.0 / 3, "0.333333\n"}, {-1e-7, "-1e-07\n"}, {123456789, "1.23457e+08\n"}};
  for (const Row &r : rows) {
    EXPECT_TRUE(slider_assign_value(engine_, "a", r.value));
    // The definition text is "a=" followed by slider_format, while the variable holds the double
    // exactly.
    EXPECT_EQ(definition("a"), "a=" + slider_format(r.value));
    EXPECT_EQ(slider_variable_value(engine_, "a"), r.value);
    EXPECT_EQ(run("a\n").out, r.shown);
  }
  EXPECT_FALSE(slider_assign_value(engine_, "", 1)) << "no name: an error, silently";
  EXPECT_NE(slider_bind(engine_, "a"), nullptr);
  // slider_bind gives a result for the variable a but none for lerp or for an unknown name.
  EXPECT_EQ(slider_bind(engine_, "lerp"), nullptr);
  EXPECT_EQ(slider_bind(engine_, "nosuch"), nullptr);
}

/* A range narrower than six digits tell apart: every position still gives
   its own value, and the variable holds exactly that value. */
TEST_F(DocItems, SliderOverANarrowRangeMovesTheVariable) {
  // Positions 0 to 100 split a range of 1 near a million into steps of 0.01, finer than six
  // printed digits can show.
  const double low = 1000000, high = 1000001;
  std::vector<double> seen;
  for (int position : {0, 1, 50, 100}) {
    SCOPED_TRACE(position);
    double v = slider_value_at(position, low, high);
    ASSERT_TRUE(slider_assign_value(engine_, "a", v));
    EXPECT_EQ(slider_variable_value(engine_, "a"), v);
    // The position is read back exactly from the variable's value.
    EXPECT_EQ(slider_position(slider_variable_value(engine_, "a"), low, high), position);
    for (double earlier : seen) EXPECT_NE(slider_variable_value(engine_, "a"), earlier);
    seen.push_back(v);
    double shown;
    // slider_format writes enough digits for slider_parse to read back the same double.
    ASSERT_TRUE(slider_parse(slider_format(v), &shown));
    EXPECT_EQ(shown, v) << "the value field reads back as the value";
  }
}

TEST(DocItemSlider, RangeArithmetic) {
  // A position is the value's place in the range out of 100, so 2 in 0..10 is 20. A reversed range
  // is measured from low, so 0.75 in 1..0 is 25.
  EXPECT_EQ(slider_position(0, 0, 1), 0);
  EXPECT_EQ(slider_position(2, 0, 2), 100);
  EXPECT_EQ(slider_position(2, 0, 10), 20);
  EXPECT_EQ(slider_position(0.5, 0, 1), 50);
  EXPECT_EQ(slider_position(0.75, 1, 0), 25);
  EXPECT_EQ(slider_position(3, 1, 1), 0) << "an empty range";
  EXPECT_DOUBLE_EQ(slider_value_at(25, 0, 2), 0.5);
  EXPECT_DOUBLE_EQ(slider_value_at(25, 1, 0), 0.75);
  struct Widen {
    double value, low, high;
    double new_low, new_high;
    // moved tells which end changed: 1 for low, 2 for high, 0 when the value already lies inside.
    // In a reversed range the end beyond the value moves; for example, 2 in 1..0 moves low to 2.
    int moved;
  } rows[] = {
      {2, 0, 1, 0, 2, 2},    {-1, 0, 1, -1, 1, 1}, {0.5, 0, 1, 0, 1, 0},
      {2, 1, 0, 2, 0, 1},    {-1, 1, 0, 1, -1, 2}, {0.5, 1, 0, 1, 0, 0},
  };
  for (const Widen &w : rows) {
    double low = w.low, high = w.high;
    EXPECT_EQ(slider_widen(w.value, &low, &high), w.moved) << w.value << " in " << w.low << ".." << w.high;
    EXPECT_EQ(low, w.new_low);
    EXPECT_EQ(high, w.new_high);
  }
  EXPECT_EQ(slider_clamp(5, 0, 2), 2);
  EXPECT_EQ(slider_clamp(-5, 0, 2), 0);
  // Clamping uses the smaller and the larger end, whichever way round the range is given.
  EXPECT_EQ(slider_clamp(5, 2, 0), 2);
  EXPECT_EQ(slider_clamp(-5, 2, 0), 0);
  double v = 0;
  EXPECT_TRUE(slider_parse("1.5", &v));
  EXPECT_EQ(v, 1.5);
  // Empty text, blank text and text with trailing characters are refused.
  for (const char *bad : {"", "1.5x", "x", " "}) EXPECT_FALSE(slider_parse(bad, &v)) << bad;
}

/* }====== */

/* {====== Worksheet records */

template <typename Write>
Bytes record_bytes(Write write) {
  // The writer writes into a memory sink, and the bytes returned are the records in the
  // worksheet's text form.
  MemorySink sink;
  WsWriter writer(&sink);
  write(&writer);
  return sink.bytes();
}

TEST_F(DocItems, FunctionRecordRoundTrip) {
  FuncItem item;
  func_item_init(&item, 4, 5);
  item.name = "spiral";
  item.shown = false;
  item.colour = FuncColour{1, 2, 3};
  item.wireframe = false;
  item.grid_shown = true;
  item.setups[5].vector_position = 1;
  item.setups[5].colour_mode = 2;
  item.setups[1].values[0] = GRAPH_S;
  // Each kind and slot gets its own text, so a text read into the wrong place is caught.
  for (int k = 0; k < GRAPH_KIND_COUNT; k++) {
    for (int i = 0; i < 3; i++) item.value_texts[k][i] = "v" + std::to_string(k * 10 + i);
    for (int j = 0; j < 4; j++) item.colour_texts[k][j] = "c" + std::to_string(k * 10 + j);
  }
  Bytes bytes = record_bytes([&](WsWriter *w) { EXPECT_TRUE(func_item_write(w, item)); });
  // A record is text: a four-letter tag, the value's length, the value and a line feed. Here the
  // value is the item's record name of 9 characters.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "strn 9 FuncPanel\n");
  FuncItem back;
  func_item_init(&back, 4, 0);
  MemorySource source(bytes.data(), bytes.size());
  WsReader reader(&source);
  ASSERT_TRUE(func_item_read(&reader, &back));
  EXPECT_EQ(back.name, "spiral");
  EXPECT_FALSE(back.shown);
  EXPECT_EQ(back.colour.blue, 3);
  EXPECT_FALSE(back.wireframe);
  EXPECT_TRUE(back.grid_shown);
  EXPECT_EQ(back.kind, 5);
  for (int k = 0; k < GRAPH_KIND_COUNT; k++) {
    // The setups are compared byte for byte.
    EXPECT_EQ(0, memcmp(&back.setups[k], &item.setups[k], sizeof(KindSetup))) << "kind " << k;
    for (int i = 0; i < 3; i++) EXPECT_EQ(back.value_texts[k][i], item.value_texts[k][i]);
    for (int j = 0; j < 4; j++) EXPECT_EQ(back.colour_texts[k][j], item.colour_texts[k][j]);
  }
}

TEST_F(DocItems, FunctionRecordKeepsWhatIsSound) {
  FuncItem item;
  func_item_init(&item, 0, 1);
  item.name = "good";
  Bytes bytes = record_bytes([&](WsWriter *w) { func_item_write(w, item); });
  struct Row {
    const char *what;
    std::string from, to;
    std::function<bool(const FuncItem &)> kept;
  } rows[] = {
      {"kind out of range", "intg 1 1\nsect 4 func", "intg 2 10\nsect 4 func",
       [](const FuncItem &f) { return f.kind == 0 && f.name == "good"; }},
      {"colour out of range", "intg 3 255\n", "intg 3 256\n",
       [](const FuncItem &f) { return f.colour.blue == 255 && f.colour.red == 0 && f.name == "good"; }},
      {"value count 4", "intg 1 1\nintg 1 1\ndata 1 1", "intg 1 4\nintg 1 1\ndata 1 1",
       [](const FuncItem &f) { return f.setups[0].value_count == 1 && f.setups[1].value_count == 2; }},
      {"more values than declared", "intg 1 1\nintg 1 1\ndata 1 1\nintg 1 1\n",
       "intg 1 1\nintg 1 1\ndata 1 2\nintg 1 1\nintg 1 2\n",
       [](const FuncItem &f) { return f.setups[0].value_count == 1 && f.setups[0].values[0] == GRAPH_Y; }},
      {"value id 7", "data 1 1\nintg 1 1\n", "data 1 1\nintg 1 7\n",
       [](const FuncItem &f) { return f.setups[0].values[0] == GRAPH_Y && f.value_texts[0][0].empty(); }},
  };
  // Each row makes one value invalid: kind 10, colour 256, a value count of 4, more value ids than
  // declared, or value id 7. The read reports failure, but the fields read soundly are kept and
  // defaults stand for the rest.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // patched swaps the text from for the text to in the record; each replacement carries a length
    // that matches its value, as in "intg 2 10".
    Bytes bad = patched(bytes, r.from, r.to);
    FuncItem back;
    // The target starts at kind 0 and palette 0, the defaults the kept checks compare with.
    func_item_init(&back, 0, 0);
    MemorySource source(bad.data(), bad.size());
    WsReader reader(&source);
    EXPECT_FALSE(func_item_read(&reader, &back));
    EXPECT_TRUE(r.kept(back));
  }
}

/* True when text cut at cut ends inside the element list of a "data"
   record: the reader's array read takes the next record as an element and
   skips it, so a cut there is not a record boundary for this test. */
bool inside_int_array(const Bytes &full, size_t cut) {
  std::string text(full.begin(), full.begin() + (long)cut);
  // This finds the last data record before the cut.
  size_t at = text.rfind("\ndata ");
  if (at == std::string::npos) return false;
  // at + 6 is just past "\ndata ", and the next blank ends the length field, so for "\ndata 1 3"
  // the count read is 3.
  size_t count_at = text.find(' ', at + 6) + 1;
  int declared = atoi(text.c_str() + count_at);
  int seen = 0;
  // Every "\nintg " after that data record is counted, not only those in its own list.
  for (size_t p = text.find("\nintg ", at); p != std::string::npos; p = text.find("\nintg ", p + 1)) seen++;
  /* The last "intg" counted may be the record after a complete list. */
  return seen < declared;
}

TEST_F(DocItems, RecordsCutShortKeepTheFollowingSection) {
  FuncItem f;
  func_item_init(&f, 0, 0);
  BitmapItem b;
  bitmap_item_init(&b, 0);
  Bytes png = make_png(2, 2, 3);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &b, engine_, "png", png.data(), png.size(), &log_));
  // The fields are name, low and high.
  SliderItem s{"a", -1, 3};
  Bytes records[] = {
      record_bytes([&](WsWriter *w) { func_item_write(w, f); }),
      record_bytes([&](WsWriter *w) { bitmap_item_write(w, b); }),
      record_bytes([&](WsWriter *w) { slider_item_write(w, s); }),
      record_bytes([&](WsWriter *w) { symbols_section_write(w, engine_, owned_); }),
  };
  // A label record stands for the start of the next section.
  Bytes label = record_bytes([](WsWriter *w) { w->WriteStructure(WsStructure::kLabel, "next"); });
  /* The image bytes inside the bitmap record. */
  std::string bitmap_text(records[1].begin(), records[1].end());
  // This skips "rawb ", the size's digits and one blank, landing on the first image byte.
  size_t raw_begin = bitmap_text.find("rawb ") + 5 + std::to_string(png.size()).size() + 1;
  size_t raw_end = raw_begin + png.size();
  for (int which = 0; which < 4; which++) {
    const Bytes &full = records[which];
    // The record is cut at every length from 0 bytes to one byte short of the whole.
    for (size_t cut = 0; cut < full.size(); cut++) {
      /* The record cut at every byte, with a new section's label after it. */
      Bytes data(full.begin(), full.begin() + (long)cut);
      // The line feed ends the cut line so the label starts on a line of its own.
      data.push_back('\n');
      data.insert(data.end(), label.begin(), label.end());
      MemorySource source(data.data(), data.size());
      WsReader reader(&source);
      FuncItem fi;
      func_item_init(&fi, 0, 0);
      BitmapItem bi;
      // Number 50 gives the name T50, distinct from b's name T0.
      bitmap_item_init(&bi, 50);
      SliderItem si;
      switch (which) {
      case 0: func_item_read(&reader, &fi); break;
      // calc_null_stream discards the messages that the cut records raise.
      case 1: bitmap_item_read(&budget_, &reader, &bi, engine_, calc_null_stream()); break;
      case 2: slider_item_read(&reader, &si); break;
      case 3: symbols_section_read(&reader, engine_, &owned_, calc_null_stream(), calc_null_stream()); break;
      }
      /* Cut where a record starts (after a line feed, outside the image
         bytes), the section label that follows must still be found. */
      bool boundary = cut == 0 || (full[cut - 1] == '\n' && (cut <= raw_begin || cut > raw_end));
      // Inside the image bytes a line feed can be part of the PNG, so a cut there is no record
      // start. The other records hold no raw bytes, so for them any line feed ends a record.
      if (which != 1 && cut > 0) boundary = full[cut - 1] == '\n';
      if (boundary && !inside_int_array(full, cut)) {
        // The failure message shows the last 40 bytes of the input.
        EXPECT_TRUE(reader.ok() && reader.FindLabel()) << "record " << which << " cut at " << cut << ": " << std::string(data.end() - 40, data.end());
      }
    }
  }
}

TEST_F(DocItems, BitmapRecordRoundTripRecreatesTheTable) {
  BitmapItem item;
  bitmap_item_init(&item, 3);
  Bytes png = make_png(3, 2, 4);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &item, engine_, "png", png.data(), png.size(), &log_));
  bitmap_item_rename(&item, engine_, "pic");
  item.uv_limits = BITMAP_WRAP;
  item.unit_size = BITMAP_PIXEL;
  bitmap_item_apply_flags(item, engine_);
  item.grid_shown = true;
  Bytes bytes = record_bytes([&](WsWriter *w) { EXPECT_TRUE(bitmap_item_write(w, item)); });

  Fresh(); /* a new engine: the table and the name are gone */
  ASSERT_EQ(sym("pic"), nullptr);
  BitmapItem back;
  bitmap_item_init(&back, 3);
  MemorySource source(bytes.data(), bytes.size());
  WsReader reader(&source);
  ASSERT_TRUE(bitmap_item_read(&budget_, &reader, &back, engine_, &log_)) << text_of(log_);
  EXPECT_EQ(back.name, "pic");
  EXPECT_EQ(back.uv_limits, BITMAP_WRAP);
  // The filter was never set, so it reads back as the default point filter.
  EXPECT_EQ(back.filter, BITMAP_POINT);
  EXPECT_EQ(back.unit_size, BITMAP_PIXEL);
  EXPECT_TRUE(back.grid_shown);
  EXPECT_EQ(back.bytes, png);
  EXPECT_EQ(back.type, "png");
  ASSERT_TRUE(sym("pic"));
  EXPECT_EQ(sym("pic")->lut, back.table);
  // Only the saved name is bound, not the default T3.
  EXPECT_EQ(sym("T3"), nullptr);
  ASSERT_TRUE(calc_lut_record(test_luts(), back.table));
  EXPECT_EQ(calc_lut_record(test_luts(), back.table)->flags, 17u);
  EXPECT_EQ(calc_lut_record(test_luts(), back.table)->dim, 4);
}

TEST_F(DocItems, BitmapRecordWithoutImageAndWithStrangeBlocks) {
  BitmapItem empty;
  bitmap_item_init(&empty, 8);
  Bytes bytes = record_bytes([&](WsWriter *w) { bitmap_item_write(w, empty); });
  // An item without an image writes no image block.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("bmap"), std::string::npos);
  /* A block of another name before the image is stepped over. */
  Bytes png = make_png(2, 2, 3);
  Bytes odd = record_bytes([&](WsWriter *w) {
    // The fields come in the order bitmap_record writes them: a leading 1, the name, then four
    // ints.
    w->WriteStructure(WsStructure::kSection, "lpnl");
    w->WriteInt(1);
    w->WriteString("odd");
    w->WriteInt(0);
    w->WriteInt(2);
    w->WriteInt(32);
    w->WriteInt(0);
    w->WriteStructure(WsStructure::kSection, "xtra");
    w->WriteInt(5);
    w->WriteStructure(WsStructure::kEnd, "xtra");
    w->WriteStructure(WsStructure::kSection, "bmap");
    w->WriteString("png");
    w->WriteRaw(png.data(), png.size());
    w->WriteStructure(WsStructure::kEnd, "bmap");
    w->WriteStructure(WsStructure::kEnd, "lpnl");
    w->WriteStructure(WsStructure::kLabel, "next");
  });
  BitmapItem back;
  bitmap_item_init(&back, 8);
  MemorySource source(odd.data(), odd.size());
  WsReader reader(&source);
  EXPECT_TRUE(bitmap_item_read(&budget_, &reader, &back, engine_, &log_)) << text_of(log_);
  EXPECT_EQ(back.name, "odd");
  EXPECT_EQ(back.filter, BITMAP_SMOOTH);
  ASSERT_TRUE(back.image);
  EXPECT_EQ(sym("odd")->lut, back.table);
  // The reader stops at the end of the record, so the label that follows is found.
  EXPECT_TRUE(reader.FindLabel());
  /* Corrupt image bytes in a record: the item has no image, a message says so. */
  Bytes broken = patched(odd, "IDAT", "IDAX");
  // Renaming the PNG's IDAT chunk type leaves the image with no data chunk, so decoding fails.
  BitmapItem none;
  bitmap_item_init(&none, 8);
  MemorySource source2(broken.data(), broken.size());
  WsReader reader2(&source2);
  clear_logs();
  EXPECT_FALSE(bitmap_item_read(&budget_, &reader2, &none, engine_, &log_));
  EXPECT_FALSE(none.image);
  EXPECT_EQ(none.table, -1);
  EXPECT_NE(text_of(log_).find("do not decode"), std::string::npos);
}

/* A PNG whose header claims width x height over the data of a 1x1
   picture, with the header's CRC made right again. */
Bytes png_claiming(uint32_t width, uint32_t height) {
  // The base image is a 1x1 RGB PNG.
  Bytes data = make_png(1, 1, 3);
  for (int i = 0; i < 4; i++) {
    // In a PNG, the 8-byte signature is followed by the IHDR chunk: its length at byte 8, its type
    // at 12, the width at 16 and the height at 20, all big-endian.
    data[16 + i] = (unsigned char)(width >> (24 - 8 * i));
    data[20 + i] = (unsigned char)(height >> (24 - 8 * i));
  }
  uint32_t crc = 0xffffffffu;
  // The chunk CRC covers the type and the 13 data bytes, bytes 12 to 28, using PNG's reflected
  // CRC-32.
  for (size_t i = 12; i < 12 + 4 + 13; i++) {
    crc ^= data[i];
    // For each bit the CRC shifts right, and the polynomial is xored in when the low bit was set;
    // 0u - (crc & 1u) gives an all-ones or zero mask.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  // The CRC follows the data, at byte 29, big-endian.
  for (int i = 0; i < 4; i++) data[29 + i] = (unsigned char)(crc >> (24 - 8 * i));
  return data;
}

/* The "lpnl" record a panel named pic with default choices writes for these image bytes. */
Bytes bitmap_record(const Bytes &png) {
  return record_bytes([&](WsWriter *w) {
    w->WriteStructure(WsStructure::kSection, "lpnl");
    w->WriteInt(1);
    w->WriteString("pic");
    w->WriteInt(BITMAP_CLAMP);
    w->WriteInt(BITMAP_POINT);
    w->WriteInt(BITMAP_WHOLE);
    w->WriteInt(0);
    w->WriteStructure(WsStructure::kSection, "bmap");
    w->WriteString("png");
    w->WriteRaw(png.data(), png.size());
    w->WriteStructure(WsStructure::kEnd, "bmap");
    w->WriteStructure(WsStructure::kEnd, "lpnl");
  });
}

TEST_F(DocItems, RefusedBitmapsSayWhyAndKeepTheirBytesForSaving) {
  struct Row {
    const char *why;
    Bytes png;
    bool loads;
    const char *message; /* part of the error, "" for none */
  } rows[] = {
      {"a small picture", make_png(3, 2, 4), true, ""},
      {"sides over the limit", png_claiming(20000, 20000), false, "too large"},
      {"more pixels than one image may have", png_claiming(16384, 4097), false, "too large"},
      {"damaged image data", patched(make_png(6, 6, 3), "IDAT", "IDAX"), false, "do not decode"},
  };
  int number = 40;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.why);
    BitmapItem item;
    bitmap_item_init(&item, ++number); /* a name of its own: the earlier rows' names stay bound */
    clear_logs();
    // The direct load must succeed only for the small picture.
    EXPECT_EQ(bitmap_item_set_data(&budget_, &item, engine_, "png", r.png.data(), r.png.size(), &log_), r.loads);
    std::string log = text_of(log_);
    if (r.loads) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(r.message), std::string::npos) << log;
      // "do not decode" appears only for damaged data; images that are too large are refused with
      // their own reason.
      EXPECT_EQ(log.find("do not decode") != std::string::npos, std::string(r.message) == "do not decode") << log;
      EXPECT_FALSE(item.image);
      EXPECT_EQ(item.table, -1);
      // A refused bitmap binds no name.
      EXPECT_EQ(sym(item.name.c_str()), nullptr);
    }

    /* From a worksheet record: whatever happens to the image, its bytes are written back unchanged. */
    Bytes record = bitmap_record(r.png);
    BitmapItem back;
    bitmap_item_init(&back, 4);
    MemorySource source(record.data(), record.size());
    WsReader reader(&source);
    clear_logs();
    // Read from a record, the image loads or is refused just as the direct load was.
    EXPECT_EQ(bitmap_item_read(&budget_, &reader, &back, engine_, &log_), r.loads) << text_of(log_);
    EXPECT_EQ((bool)back.image, r.loads);
    EXPECT_EQ(back.bytes, r.png);
    // Written out again, the record is byte for byte the one that was read, even when the image
    // was refused.
    EXPECT_EQ(record_bytes([&](WsWriter *w) { bitmap_item_write(w, back); }), record);
  }
}

TEST_F(DocItems, BitmapsShareAPixelBudget) {
  // The call returns the limit in force before, which is the default on a new budget. The new
  // limit allows 20 pixels more than are in use.
  EXPECT_EQ(bitmap_set_texel_budget(&budget_, bitmap_texels_in_use(&budget_, engine_) + 20), BITMAP_TEXEL_BUDGET);
  BitmapItem a, b;
  bitmap_item_init(&a, 0);
  bitmap_item_init(&b, 1);
  Bytes four_by_four = make_png(4, 4, 3), three_by_two = make_png(3, 2, 4);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &a, engine_, "png", four_by_four.data(), four_by_four.size(), &log_));
  clear_logs();
  // 16 pixels in use plus 3 x 2 = 6 is 22, over the limit of 20. The refusal says "too large", not
  // that the bytes do not decode.
  EXPECT_FALSE(bitmap_item_set_data(&budget_, &b, engine_, "png", three_by_two.data(), three_by_two.size(), &log_));
  EXPECT_NE(text_of(log_).find("too large"), std::string::npos) << text_of(log_);
  EXPECT_EQ(text_of(log_).find("do not decode"), std::string::npos) << text_of(log_);
  EXPECT_EQ(b.table, -1);
  EXPECT_EQ(sym("T1"), nullptr);

  /* A bitmap loaded again gives up its own pixels: they are not counted twice. */
  Bytes four_by_five = make_png(4, 5, 3);
  // 4 x 5 = 20 fits only because a's earlier 16 pixels no longer count.
  EXPECT_TRUE(bitmap_item_set_data(&budget_, &a, engine_, "png", four_by_five.data(), four_by_five.size(), &log_))
      << text_of(log_);

  /* Redefining the name releases the table, and its pixels no longer count. */
  ASSERT_TRUE(run("T0 = 1\n").ok);
  clear_logs();
  // After T0 is redefined, the released table's pixels no longer count, so the 6 pixels now fit.
  EXPECT_TRUE(bitmap_item_set_data(&budget_, &b, engine_, "png", three_by_two.data(), three_by_two.size(), &log_))
      << text_of(log_);
}

/* Two documents in one process: the limit, the pixels counted and where
   pixels are kept are each document's own. */
TEST_F(DocItems, EachDocumentHasItsOwnBudgetAndPixelMode) {
  BitmapBudget other;
  // The limit of 20 and the table-only mode apply to budget_ alone.
  bitmap_set_texel_budget(&budget_, 20);
  bitmap_items_set_pixels(&budget_, BITMAP_PIXELS_TABLE_ONLY);
  EXPECT_EQ(bitmap_texel_budget(&other), BITMAP_TEXEL_BUDGET) << "the other's limit is unchanged";

  BitmapItem a, b, c;
  bitmap_item_init(&a, 0);
  bitmap_item_init(&b, 1);
  bitmap_item_init(&c, 2);
  Bytes four_by_four = make_png(4, 4, 3), five_by_five = make_png(5, 5, 3), two_by_two = make_png(2, 2, 3);
  ASSERT_TRUE(bitmap_item_set_data(&budget_, &a, engine_, "png", four_by_four.data(), four_by_four.size(), &log_));
  EXPECT_EQ(a.image->pixels, nullptr) << "kept in the table only";
  // 4 x 4 = 16 pixels are counted for budget_ only.
  EXPECT_EQ(bitmap_texels_in_use(&budget_, engine_), 16);
  EXPECT_EQ(bitmap_texels_in_use(&other, engine_), 0);

  /* Beyond the first's limit, and its pixels are kept: the other's mode. */
  ASSERT_TRUE(bitmap_item_set_data(&other, &b, engine_, "png", five_by_five.data(), five_by_five.size(), &log_))
      << text_of(log_);
  // 5 x 5 = 25 is over budget_'s 20 but within other's default limit, and other keeps the pixels.
  EXPECT_NE(b.image->pixels, nullptr);
  EXPECT_EQ(bitmap_texels_in_use(&other, engine_), 25);
  EXPECT_EQ(bitmap_texels_in_use(&budget_, engine_), 16) << "the other's table is not counted here";

  /* The first still fills its own limit exactly, whatever the other holds. */
  EXPECT_TRUE(bitmap_item_set_data(&budget_, &c, engine_, "png", two_by_two.data(), two_by_two.size(), &log_))
      << text_of(log_);
  // The load just before adds 2 x 2 = 4 for 20 in all; reaching the limit exactly is accepted. A
  // further 4 would make 24, which is refused as too large.
  EXPECT_FALSE(bitmap_item_set_data(&budget_, &b, engine_, "png", two_by_two.data(), two_by_two.size(), &log_));
  EXPECT_NE(text_of(log_).find("too large"), std::string::npos) << text_of(log_);
}

TEST_F(DocItems, SliderRecordRoundTrip) {
  // A low above high is kept as given.
  SliderItem item{"speed", 2.5, -0.125};
  Bytes bytes = record_bytes([&](WsWriter *w) { EXPECT_TRUE(slider_item_write(w, item)); });
  SliderItem back;
  MemorySource source(bytes.data(), bytes.size());
  WsReader reader(&source);
  ASSERT_TRUE(slider_item_read(&reader, &back));
  EXPECT_EQ(back.name, "speed");
  EXPECT_EQ(back.low, 2.5);
  EXPECT_EQ(back.high, -0.125);
  /* A block of another name is not a slider. */
  Bytes other = record_bytes([](WsWriter *w) {
    w->WriteStructure(WsStructure::kSection, "lpnl");
    w->WriteStructure(WsStructure::kEnd, "lpnl");
  });
  MemorySource source2(other.data(), other.size());
  WsReader reader2(&source2);
  SliderItem untouched;
  EXPECT_FALSE(slider_item_read(&reader2, &untouched));
  // A refused read leaves the item at its defaults, including high 1.0.
  EXPECT_EQ(untouched.high, 1.0);
}

TEST_F(DocItems, SymbolsSectionRoundTrip) {
  ASSERT_TRUE(run("v=3\nf(u)=u*v\n").ok);
  FuncItem item;
  func_item_init(&item, 0, 0);
  func_item_text(&item, 0) = "f(x)";
  std::unique_ptr<Graph, GraphFree> graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get(), nullptr));
  Bytes bytes = record_bytes([&](WsWriter *w) { EXPECT_TRUE(symbols_section_write(w, engine_, owned_)); });
  std::string text(bytes.begin(), bytes.end());
  // Function item symbols and a bare table name are left out of the section.
  EXPECT_EQ(text.find("functionpanel"), std::string::npos);
  EXPECT_EQ(text.find("strn 3 img"), std::string::npos);
  // The int after each text marks whether the symbol belongs to a function item. It is 0 here; a 1
  // puts the symbol back into owned_, as the flagged section below shows.
  EXPECT_NE(text.find("strn 8 f(u)=u*v\nintg 1 0\n"), std::string::npos) << text;

  Fresh();
  ASSERT_EQ(sym("v"), nullptr);
  MemorySource source(bytes.data(), bytes.size());
  WsReader reader(&source);
  // The read returns 12, the same number of names that FunctionSymbolsAreNotSaved expects.
  EXPECT_EQ(symbols_section_read(&reader, engine_, &owned_, &msg_, &log_), 12);
  EXPECT_EQ(run("f(2)\n").out, "6\n");
  EXPECT_EQ(definition("f"), "f(u)=u*v");

  /* The saved graph function field is restored; a lying count stops at the end. */
  Bytes flagged = record_bytes([](WsWriter *w) {
    w->WriteStructure(WsStructure::kSection, "symb");
    w->WriteInt(1);
    // The section declares a count of 1000000 but holds only two symbols; reading stops at the
    // section's end.
    w->WriteInt(1000000);
    w->WriteString("h");
    w->WriteString("h(x)=x+1");
    w->WriteInt(1);
    w->WriteString("k");
    w->WriteString("k=1\nk=2");
    w->WriteInt(0);
    w->WriteStructure(WsStructure::kEnd, "symb");
    w->WriteStructure(WsStructure::kLabel, "look");
  });
  MemorySource source2(flagged.data(), flagged.size());
  WsReader reader2(&source2);
  // Only h is restored, because k's text of two lines is refused.
  EXPECT_EQ(symbols_section_read(&reader2, engine_, &owned_, &msg_, &log_), 1);
  ASSERT_TRUE(sym("h"));
  // h's int of 1 puts it into owned_.
  EXPECT_EQ(owned_.count("h"), 1u);
  EXPECT_EQ(sym("k"), nullptr) << "a text of several lines is refused";
  EXPECT_TRUE(reader2.FindLabel()) << "the next section's label is still there";
}

/* }====== */

} // namespace
