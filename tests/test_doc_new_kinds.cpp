/* The graph kinds beyond the first six (implicit curve, inequality region,
   domain colouring, polar curve) in the document: their equations and
   labels, the Graph a build makes of them, the type checks of their
   equations, and their worksheet records beside files and items that never
   used them. */
#include "doc/bytestream.h"
#include "doc/function_item.h"
#include "doc/runtime.h"
#include "doc/runtime_engine.h"
#include "doc/worksheet.h"
#include "doc/wsrecord.h"

#include <gtest/gtest.h>

#include "record_bytes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {


// A deleter lets a Graph from graph_create be released by graph_free when the GraphPtr leaves
// scope. That includes a test cut short by a failed ASSERT.
struct GraphFree {
  void operator()(Graph *g) const { graph_free(g); }
};
typedef std::unique_ptr<Graph, GraphFree> GraphPtr;

// A stream whose text pointer is still null reads as an empty string, so comparisons and find
// calls never touch a null pointer.
std::string text_of(const CalcStream &s) { return s.text ? s.text : ""; }

// Writes one function item through a WsWriter into memory and returns the bytes. A failed
// func_item_write fails the current test but still returns what was written. The result serves
// both as a saved record and as the reference for byte-for-byte comparison.
Bytes record(const FuncItem &item) {
  MemorySink sink;
  WsWriter w(&sink);
  EXPECT_TRUE(func_item_write(&w, item));
  return Bytes(sink.data(), sink.data() + sink.size());
}

/* Reads bytes into a fresh item numbered 0; the read's result. */
bool read_record(const Bytes &bytes, FuncItem *item) {
  // Every read starts from the same freshly initialised item, so two reads differ only by the
  // bytes they are given.
  func_item_init(item, 0, 0);
  MemorySource source(bytes.data(), bytes.size());
  WsReader reader(&source);
  return func_item_read(&reader, item);
}

/* {====== Equations */

TEST(DocNewKindEquations, LabelsSymbolsAndArguments) {
  // One expected first equation per kind and relation: the label the user sees, the engine symbol,
  // the argument list and count, and whether the result is complex. Item number 4 gives the
  // "functionpanel_4_" prefix of every symbol.
  struct Row {
    int kind, relation;
    const char *label, *symbol, *args;
    int arg_count;
    bool complex;
  } rows[] = {
      {GRAPH_KIND_IMPLICIT, GRAPH_RELATION_LT, "0 = f(x,y)", "functionpanel_4_f", "x,y", 2, false},
      {GRAPH_KIND_REGION, GRAPH_RELATION_LT, "0 > f(x,y)", "functionpanel_4_f", "x,y", 2, false},
      {GRAPH_KIND_REGION, GRAPH_RELATION_LE, "0 >= f(x,y)", "functionpanel_4_f", "x,y", 2, false},
      {GRAPH_KIND_REGION, GRAPH_RELATION_GT, "0 < f(x,y)", "functionpanel_4_f", "x,y", 2, false},
      {GRAPH_KIND_REGION, GRAPH_RELATION_GE, "0 <= f(x,y)", "functionpanel_4_f", "x,y", 2, false},
      {GRAPH_KIND_DOMAIN, GRAPH_RELATION_LT, "w(z)", "functionpanel_4_w", "z", 1, true},
      {GRAPH_KIND_POLAR, GRAPH_RELATION_LT, "r(theta)", "functionpanel_4_radius", "theta", 1, false},
  };
  // A region's label puts 0 on the left, so GRAPH_RELATION_LT reads "0 > f(x,y)", that is f(x,y) <
  // 0. The implicit curve is given LT as well, yet its label stays "0 = f(x,y)".
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.label));
    FuncItem item;
    func_item_init(&item, 4, r.kind);
    // The relation is stored in the setup of the item's own kind before the equations are laid
    // out, so the label can reflect it.
    item.setups[r.kind].relation = r.relation;
    FuncEquation eq[FUNC_EQUATIONS];
    func_item_equations(item, eq);
    ASSERT_TRUE(eq[0].shown);
    EXPECT_EQ(eq[0].label, r.label);
    EXPECT_EQ(eq[0].symbol, r.symbol);
    EXPECT_EQ(eq[0].args, r.args);
    EXPECT_EQ(eq[0].arg_count, r.arg_count);
    // Every new kind lays out exactly one equation with one component. Every later slot, colour
    // slots included, must stay hidden.
    EXPECT_EQ(eq[0].components, 1);
    EXPECT_EQ(eq[0].complex, r.complex);
    for (int e = 1; e < FUNC_EQUATIONS; e++) EXPECT_FALSE(eq[e].shown) << "equation " << e;
  }
}

// colour_mode is forced to 1 for every kind, but only the polar row expects a colour equation. The
// other three kinds must ignore the flag rather than lay out an rgb equation.
TEST(DocNewKindEquations, ColourFunctionsOnlyWhereTheGridOffersThem) {
  struct Row {
    int kind;
    bool colour_equation; /* a vector rgb colour equation is laid out */
  } rows[] = {
      {GRAPH_KIND_IMPLICIT, false},
      {GRAPH_KIND_REGION, false},
      {GRAPH_KIND_DOMAIN, false},
      {GRAPH_KIND_POLAR, true},
  };
  for (const Row &r : rows) {
    FuncItem item;
    func_item_init(&item, 2, r.kind);
    item.setups[r.kind].colour_mode = 1; /* as a damaged or foreign item could hold */
    FuncEquation eq[FUNC_EQUATIONS];
    func_item_equations(item, eq);
    // Index FUNC_VALUE_EQUATIONS is the first slot after the value equations. It is where the
    // colour equation appears and where used_item writes the colour text.
    EXPECT_EQ(eq[FUNC_VALUE_EQUATIONS].shown, r.colour_equation) << "kind " << r.kind;
    if (r.colour_equation) {
      // The colour equation takes the polar argument theta as its single argument. Its symbol
      // carries item number 2's prefix.
      EXPECT_EQ(eq[FUNC_VALUE_EQUATIONS].label, "rgb(theta)");
      EXPECT_EQ(eq[FUNC_VALUE_EQUATIONS].symbol, "functionpanel_2_rgb");
      EXPECT_EQ(eq[FUNC_VALUE_EQUATIONS].arg_count, 1);
    }
  }
}

// Kind 5 with vector_position set still labels "xyz(s,t)". Setting item.kind straight to 0 and
// laying out again gives "y(x)", so the labels follow the current kind only.
TEST(DocNewKindEquations, TheFirstKindsKeepTheirLabels) {
  FuncItem item;
  func_item_init(&item, 0, 5);
  item.setups[5].vector_position = 1;
  FuncEquation eq[FUNC_EQUATIONS];
  func_item_equations(item, eq);
  EXPECT_EQ(eq[0].label, "xyz(s,t)");
  EXPECT_FALSE(eq[0].complex);
  item.kind = 0;
  func_item_equations(item, eq);
  EXPECT_EQ(eq[0].label, "y(x)");
}

/* }====== */

/* {====== Building and checking */

class DocNewKinds : public ::testing::Test {
 protected:
  // Each test opens its own runtime with default options, along with two buffered streams: msg_
  // for messages and err_ for errors. The ASSERT ends the test at once if the runtime does not
  // open.
  void SetUp() override {
    calc_stream_buffer_init(&msg_);
    calc_stream_buffer_init(&err_);
    ASSERT_TRUE(runtime_open(&rt_, RuntimeOptions()));
    engine_ = rt_.engine;
  }
  // Closes the runtime first, then frees the two streams SetUp created.
  void TearDown() override {
    runtime_close(&rt_);
    calc_stream_buffer_free(&msg_);
    calc_stream_buffer_free(&err_);
  }
  // Both logs joined into one string, streamed after a failed assertion to show why a build
  // failed.
  std::string Logs() const { return text_of(msg_) + text_of(err_); }

  /* What a rebuild does: the item's equations are defined, then its graph built. */
  bool Build(FuncItem *item, Graph *graph) {
    // The definition's result is held rather than tested, so the graph is built even when defining
    // fails. Build is true only if both steps succeed.
    bool defined = func_item_define(item, engine_, &owned_, &msg_, &err_);
    // func_item_build_graph is evaluated before defined, so the && never skips the build.
    return func_item_build_graph(item, graph, nullptr, engine_, &err_) && defined;
  }

  Runtime rt_;
  CalcEngine *engine_ = nullptr;
  // owned_ persists across every call within one test, so symbols defined by earlier items stay
  // counted.
  FuncSymbolSet owned_; /* the function items' symbols */
  CalcStream msg_, err_;
};

// Each row gives the expected draw mode, the graph's argument slots, the component the single
// function fills, and the function's argument count. Implicit and region kinds take x and y and
// fill z. Polar takes the angle, fills the radius and draws from the mesh.
TEST_F(DocNewKinds, BuildSetsHowTheGraphIsDrawn) {
  struct Row {
    int kind, relation;
    const char *text;
    int draw, nargs, args[2], component, function_args;
  } rows[] = {
      {GRAPH_KIND_IMPLICIT, GRAPH_RELATION_GT, "x^2+y^2-1", GRAPH_DRAW_IMPLICIT, 2, {GRAPH_X, GRAPH_Y}, GRAPH_Z, 2},
      {GRAPH_KIND_REGION, GRAPH_RELATION_GE, "y-x^2", GRAPH_DRAW_REGION, 2, {GRAPH_X, GRAPH_Y}, GRAPH_Z, 2},
      {GRAPH_KIND_POLAR, GRAPH_RELATION_GT, "cos(3*theta)", GRAPH_DRAW_MESH, 1, {GRAPH_ANGLE, 0}, GRAPH_RADIUS, 1},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    FuncItem item;
    func_item_init(&item, 7, r.kind); /* palette 7: 255, 0, 127 */
    item.setups[r.kind].relation = r.relation;
    func_item_text(&item, 0) = r.text;
    GraphPtr graph(graph_create());
    ASSERT_TRUE(Build(&item, graph.get())) << Logs();
    EXPECT_EQ(graph->draw, r.draw);
    /* Only a region has a relation; the others leave it at its reset value. */
    EXPECT_EQ(graph->relation, r.kind == GRAPH_KIND_REGION ? r.relation : GRAPH_RELATION_LT);
    ASSERT_EQ(graph->nargs, r.nargs);
    for (int i = 0; i < r.nargs; i++) EXPECT_EQ(graph->args[i], r.args[i]);
    ASSERT_EQ(graph->nfunctions, 1);
    EXPECT_EQ(graph->functions[0].ncomponents, 1);
    EXPECT_EQ(graph->functions[0].components[0], r.component);
    EXPECT_EQ(graph->functions[0].nargs, r.function_args);
    // Four constants carry the chip colour. constants[2] holds palette 7's third channel scaled to
    // the 0 to 1 range: 127/255, about 0.498.
    ASSERT_EQ(graph->nconstants, 4) << "the chip's colour";
    EXPECT_DOUBLE_EQ(graph->constants[2].value, 127 / 255.0);
    // The symbol name is func_item_base(7) followed by "_radius" for polar and "_f" otherwise, the
    // same suffixes the label table expects after "functionpanel_4".
    CalcSymbol *symbol = calc_symbol_lookup(engine_, func_item_base(7).append(r.kind == GRAPH_KIND_POLAR ? "_radius" : "_f").c_str());
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(owned_.count(symbol->name), 1u) << "kept out of the symbols list and the saved definitions";
  }
}

/* A panel's Graph is reused from build to build: a kind that draws from
   its mesh must not keep the per-pixel drawing of the kind before it. */
TEST_F(DocNewKinds, SwitchingBackToAMeshKindDrawsFromTheMeshAgain) {
  // First a region build sets per-pixel region drawing on this Graph. The same Graph is then
  // rebuilt after the kind changes to 0.
  FuncItem item;
  func_item_init(&item, 0, GRAPH_KIND_REGION);
  item.setups[GRAPH_KIND_REGION].relation = GRAPH_RELATION_GE;
  func_item_text(&item, 0) = "x*y";
  GraphPtr graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get())) << Logs();
  ASSERT_EQ(graph->draw, GRAPH_DRAW_REGION);
  // "Type" changes the item's kind through the property interface; the ASSERT requires the change
  // to be accepted.
  ASSERT_TRUE(func_item_set_property(&item, "Type", 0));
  func_item_text(&item, 0) = "sin(x)";
  ASSERT_TRUE(Build(&item, graph.get())) << Logs();
  // After the rebuild, both the draw mode and the relation must be back to mesh values. Otherwise
  // the kind-0 curve would be drawn as a region.
  EXPECT_EQ(graph->draw, GRAPH_DRAW_MESH);
  EXPECT_EQ(graph->relation, GRAPH_RELATION_LT);
}

TEST_F(DocNewKinds, PerPixelKindsHaveNoWireframe) {
  FuncItem item;
  func_item_init(&item, 0, GRAPH_KIND_IMPLICIT);
  // A new implicit item starts with its wireframe flag on. The built Graph must still come out
  // with wireframe 0.
  ASSERT_TRUE(item.wireframe);
  func_item_text(&item, 0) = "x-y";
  GraphPtr graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get())) << Logs();
  EXPECT_EQ(graph->wireframe, 0);
}

// The error column is a substring expected in errors[0]. For "x+z" and "t" it is the unknown name,
// since only z and theta are arguments there. Domain colouring wants a complex scalar, so the real
// abs(z) fails. The implicit curve wants a real scalar, so "x+1i*y" fails.
TEST_F(DocNewKinds, ReturnTypesAreChecked) {
  struct Row {
    int kind;
    const char *text;
    const char *error; /* in the equation's error; null: it works */
  } rows[] = {
      {GRAPH_KIND_IMPLICIT, "x^2+y^2-1", nullptr},
      {GRAPH_KIND_IMPLICIT, "{x,y}", "Incorrect return type: "},
      {GRAPH_KIND_IMPLICIT, "x+1i*y", "Incorrect return type: "},
      {GRAPH_KIND_REGION, "{x,y,1}", "Incorrect return type: "},
      {GRAPH_KIND_DOMAIN, "(z-1)/(z^2+1)", nullptr},
      {GRAPH_KIND_DOMAIN, "z", nullptr},
      {GRAPH_KIND_DOMAIN, "abs(z)", "Incorrect return type: "},
      {GRAPH_KIND_DOMAIN, "{z,1}", "Incorrect return type: "},
      {GRAPH_KIND_DOMAIN, "x+z", "x"},
      {GRAPH_KIND_POLAR, "1+cos(theta)", nullptr},
      {GRAPH_KIND_POLAR, "{theta,1}", "Incorrect return type: "},
      {GRAPH_KIND_POLAR, "t", "t"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    FuncItem item;
    func_item_init(&item, 1, r.kind);
    func_item_text(&item, 0) = r.text;
    // One equation is updated on its own; its return value, failed[0] and errors[0] must all
    // agree.
    bool ok = func_item_update_equation(&item, 0, engine_, &owned_, &msg_, &err_);
    EXPECT_EQ(ok, r.error == nullptr) << item.errors[0];
    EXPECT_EQ(item.failed[0], r.error != nullptr);
    if (r.error) {
      EXPECT_NE(item.errors[0].find(r.error), std::string::npos) << item.errors[0];
    }
  }
}

/* Needs the graph library's complex translation: until then
   graph_add_function refuses the complex function. */
TEST_F(DocNewKinds, DomainColouringAddsOneComplexFunctionAndNoColour) {
  FuncItem item;
  func_item_init(&item, 3, GRAPH_KIND_DOMAIN);
  func_item_text(&item, 0) = "(z-1)/(z^2+1)";
  GraphPtr graph(graph_create());
  ASSERT_TRUE(Build(&item, graph.get())) << Logs();
  // The graph samples the plane through x and y, while the function itself takes the single
  // argument z and fills z.
  EXPECT_EQ(graph->draw, GRAPH_DRAW_DOMAIN);
  ASSERT_EQ(graph->nargs, 2);
  EXPECT_EQ(graph->args[0], GRAPH_X);
  EXPECT_EQ(graph->args[1], GRAPH_Y);
  ASSERT_EQ(graph->nfunctions, 1);
  EXPECT_EQ(graph->functions[0].components[0], GRAPH_Z);
  EXPECT_EQ(graph->functions[0].nargs, 1);
  // func_kind_uses_chip is false for domain colouring, so no chip colour is expected for this
  // kind.
  EXPECT_FALSE(func_kind_uses_chip(GRAPH_KIND_DOMAIN));
}

/* }====== */

/* {====== Records */

/* One item of each new kind, with what a user would have set. */
FuncItem used_item(int kind) {
  // Item number 5 named "new kind". Region and implicit items get "x^2-y" and domain colouring
  // gets a complex quotient. A region gets relation GE. Polar replaces the text with
  // "cos(3*theta)", turns colour mode on and sets an rgb colour text.
  FuncItem item;
  func_item_init(&item, 5, kind);
  item.name = "new kind";
  func_item_text(&item, 0) = kind == GRAPH_KIND_DOMAIN ? "(z-1)/(z^2+1)" : "x^2-y";
  if (kind == GRAPH_KIND_REGION) item.setups[kind].relation = GRAPH_RELATION_GE;
  if (kind == GRAPH_KIND_POLAR) {
    func_item_text(&item, 0) = "cos(3*theta)";
    item.setups[kind].colour_mode = 1;
    func_item_text(&item, FUNC_VALUE_EQUATIONS) = "{1,theta/7,0}";
  }
  // value_texts[1][1] belongs to a kind other than the current one, so round trips must keep texts
  // of kinds not in use.
  item.value_texts[1][1] = "sin(t)"; /* a first-release kind's text beside it */
  return item;
}

// The loop covers the kinds from GRAPH_KIND_IMPLICIT up to GRAPH_KIND_COUNT. Within each round
// trip, the setups and texts of every kind are compared, not just the current kind's.
TEST(DocNewKindRecords, EachNewKindRoundTrips) {
  for (int kind = GRAPH_KIND_IMPLICIT; kind < GRAPH_KIND_COUNT; kind++) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    FuncItem item = used_item(kind);
    Bytes bytes = record(item);
    FuncItem back;
    ASSERT_TRUE(read_record(bytes, &back));
    EXPECT_EQ(back.kind, kind);
    EXPECT_EQ(back.name, "new kind");
    for (int k = 0; k < GRAPH_KIND_COUNT; k++) {
      // Setups are compared bytewise with memcmp over the whole KindSetup.
      EXPECT_EQ(0, memcmp(&back.setups[k], &item.setups[k], sizeof(KindSetup))) << "setup " << k;
      for (int i = 0; i < FUNC_VALUE_EQUATIONS; i++) EXPECT_EQ(back.value_texts[k][i], item.value_texts[k][i]);
      for (int j = 0; j < FUNC_COLOUR_EQUATIONS; j++) EXPECT_EQ(back.colour_texts[k][j], item.colour_texts[k][j]);
    }
    // Writing back the read item must reproduce the original bytes exactly.
    EXPECT_EQ(record(back), bytes) << "saved again byte for byte";
  }
}

/* The record of kind 1 with one text as the first release wrote it. */
const char kFirstReleaseItem[] =
    "strn 9 FuncPanel\nstrn 10 Function 2\nintg 1 1\nintg 1 0\nintg 3 255\nintg 1 0\nintg 1 1\nintg 1 0\n"
    "intg 1 1\n"
    "sect 4 func\nintg 1 1\nintg 1 1\nintg 1 1\ndata 1 1\nintg 1 1\ndata 1 1\nintg 1 0\nintg 1 0\nintg 1 1\n"
    "intg 1 0\nends 4 func\nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \n"
    "sect 4 func\nintg 1 1\nintg 1 2\nintg 1 1\ndata 1 2\nintg 1 0\nintg 1 1\ndata 1 1\nintg 1 4\nintg 1 0\n"
    "intg 1 1\nintg 1 0\nends 4 func\nstrn 6 cos(t)\nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \n"
    "sect 4 func\nintg 1 1\nintg 1 2\nintg 1 2\ndata 1 2\nintg 1 0\nintg 1 1\ndata 1 2\nintg 1 3\nintg 1 4\n"
    "intg 1 0\nintg 1 1\nintg 1 0\nends 4 func\nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \n"
    "sect 4 func\nintg 1 1\nintg 1 1\nintg 1 2\ndata 1 1\nintg 1 1\ndata 1 2\nintg 1 0\nintg 1 2\nintg 1 0\n"
    "intg 1 1\nintg 1 0\nends 4 func\nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \n"
    "sect 4 func\nintg 1 1\nintg 1 3\nintg 1 1\ndata 1 3\nintg 1 0\nintg 1 1\nintg 1 2\ndata 1 1\nintg 1 4\n"
    "intg 1 0\nintg 1 1\nintg 1 0\nends 4 func\nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \n"
    "sect 4 func\nintg 1 1\nintg 1 3\nintg 1 2\ndata 1 3\nintg 1 0\nintg 1 1\nintg 1 2\ndata 1 2\nintg 1 3\n"
    "intg 1 4\nintg 1 0\nintg 1 1\nintg 1 0\nends 4 func\nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \nstrn 0 \n"
    "strn 0 \n";

TEST(DocNewKindRecords, ItemsThatNeverUsedTheNewKindsSaveAsBefore) {
  // sizeof includes the literal's terminating NUL, which is not part of the record, hence the
  // minus one.
  Bytes old(kFirstReleaseItem, kFirstReleaseItem + sizeof kFirstReleaseItem - 1);
  FuncItem item;
  ASSERT_TRUE(read_record(old, &item));
  EXPECT_EQ(item.kind, 1);
  // Reading a first-release record and writing it again gives back the identical bytes.
  EXPECT_EQ(record(item), old);

  /* Looking at a new kind without changing it leaves nothing to save. */
  ASSERT_TRUE(func_item_set_property(&item, "Type", GRAPH_KIND_REGION));
  // After only visiting the region kind and coming back, the record still equals the first-release
  // bytes.
  ASSERT_TRUE(func_item_set_property(&item, "Type", 1));
  EXPECT_EQ(record(item), old);

  /* A changed relation is kept even after going back to the old kind. */
  ASSERT_TRUE(func_item_set_property(&item, "Type", GRAPH_KIND_REGION));
  ASSERT_TRUE(func_item_set_property(&item, "Relation", GRAPH_RELATION_GT));
  ASSERT_TRUE(func_item_set_property(&item, "Type", 1));
  // Once the region's relation differs, the record grows. Its first old.size() bytes are still the
  // first-release record, with the new material appended after them.
  Bytes extended = record(item);
  EXPECT_NE(extended, old);
  EXPECT_EQ(std::string(extended.begin(), extended.begin() + (long)old.size()), std::string(old.begin(), old.end()))
      << "the new kinds follow the six first ones";
  FuncItem back;
  ASSERT_TRUE(read_record(extended, &back));
  EXPECT_EQ(back.kind, 1);
  // The read-back item is kind 1 again yet holds the changed region relation.
  EXPECT_EQ(back.setups[GRAPH_KIND_REGION].relation, GRAPH_RELATION_GT);
}

// Each row patches one spot of a saved region record. The read must then fail, yet the kind stays
// REGION, the region setup equals func_kind_setup_default, and texts stored after the setup are
// still read.
TEST(DocNewKindRecords, DamagedNewKindRecordsKeepWhatIsSound) {
  Bytes bytes = record(used_item(GRAPH_KIND_REGION));
  struct Row {
    const char *what;
    std::string from, to;
  } rows[] = {
      {"relation out of range", "intg 1 3\nends 4 func", "intg 1 7\nends 4 func"},
      {"relation missing", "intg 1 3\nends 4 func", "ends 4 func"},
      {"value not the kind's", "data 1 1\nintg 1 2\ndata 1 2\nintg 1 0\nintg 1 1\nintg 1 0\nintg 1 1\nintg 1 0\nintg 1 3",
       "data 1 1\nintg 1 1\ndata 1 2\nintg 1 0\nintg 1 1\nintg 1 0\nintg 1 1\nintg 1 0\nintg 1 3"},
      {"colour functions where none are drawn", "intg 1 0\nintg 1 1\nintg 1 0\nintg 1 3\n",
       "intg 1 0\nintg 1 1\nintg 1 2\nintg 1 3\n"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    FuncItem back;
    EXPECT_FALSE(read_record(patched(bytes, r.from, r.to), &back));
    EXPECT_EQ(back.kind, GRAPH_KIND_REGION);
    KindSetup fresh = func_kind_setup_default(GRAPH_KIND_REGION);
    EXPECT_EQ(0, memcmp(&back.setups[GRAPH_KIND_REGION], &fresh, sizeof(KindSetup))) << "the setup keeps its value";
    EXPECT_EQ(back.value_texts[GRAPH_KIND_REGION][0], "x^2-y") << "the texts after the setup are read";
    EXPECT_EQ(back.value_texts[1][1], "sin(t)");
  }

  /* An item of a new kind whose new kinds' blocks are missing. */
  FuncItem old;
  func_item_init(&old, 0, 0);
  FuncItem back;
  // The integer before the first block is patched from 0 to 8 in a record with no new-kind blocks.
  // It reads back as GRAPH_KIND_DOMAIN while the read reports failure.
  EXPECT_FALSE(read_record(patched(record(old), "intg 1 0\nsect 4 func", "intg 1 8\nsect 4 func"), &back));
  EXPECT_EQ(back.kind, GRAPH_KIND_DOMAIN);
}

/* }====== */

/* {====== Worksheets */

std::string save(const Worksheet &ws, CalcEngine *engine) {
  // A failed save is only an EXPECT, so the test goes on with whatever bytes the sink holds.
  MemorySink sink;
  EXPECT_TRUE(worksheet_save(ws, engine, &sink));
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

// The worksheet is reinitialised before every load so each load starts fresh. err may be null, as
// the cut and example tests pass.
WorksheetLoad load(Worksheet *ws, CalcEngine *engine, const std::string &bytes, CalcStream *err) {
  worksheet_init(ws);
  MemorySource source(bytes.data(), bytes.size());
  return worksheet_load(ws, engine, &source, err);
}

TEST_F(DocNewKinds, WorksheetWithNewKindsLoadsAndResavesTheSame) {
  Worksheet ws;
  worksheet_init(&ws);
  FuncItem *made = worksheet_add_function(&ws, -1, 0);
  *made = used_item(GRAPH_KIND_REGION);
  // Assigning used_item's copy overwrote the number with 5. It is restored from the appended
  // entry, so loading defines "functionpanel_1_f".
  made->number = ws.functions.entries.back().number;
  FuncItem *last = worksheet_add_function(&ws, -1, 0);
  func_item_text(last, 0) = "x/2";
  std::string bytes = save(ws, engine_);

  Worksheet back;
  ASSERT_EQ(load(&back, engine_, bytes, &err_), WorksheetLoad::kLoaded) << Logs();
  // Three entries: the one a fresh worksheet already holds, the region item, and the "x/2" item
  // appended last.
  ASSERT_EQ(back.functions.entries.size(), 3u);
  const FuncItem &region = back.functions.entries[1].item;
  EXPECT_EQ(region.kind, GRAPH_KIND_REGION);
  EXPECT_EQ(region.setups[GRAPH_KIND_REGION].relation, GRAPH_RELATION_GE);
  EXPECT_EQ(back.functions.entries[2].item.value_texts[0][0], "x/2") << "the item after the new kind";
  CalcSymbol *f = calc_symbol_lookup(engine_, "functionpanel_1_f");
  ASSERT_NE(f, nullptr) << "loading defines the region's equation";
  EXPECT_EQ(save(back, engine_), bytes);

  /* Cut inside the region's last new-kind block (the polar curve's): the
     damage is reported, what came before is kept. */
  size_t cut = bytes.rfind("sect 4 func\nintg 1 2\n");
  ASSERT_NE(cut, std::string::npos);
  // The matched header is 21 characters ("sect 4 func\n" is 12, "intg 1 2\n" is 9), so adding 30
  // cuts 9 bytes inside the block.
  cut += 30;
  Worksheet cut_ws;
  calc_stream_reset(&err_);
  EXPECT_EQ(load(&cut_ws, engine_, bytes.substr(0, cut), &err_), WorksheetLoad::kDamaged);
  EXPECT_NE(text_of(err_).find("cut short"), std::string::npos) << Logs();
  ASSERT_GE(cut_ws.functions.entries.size(), 2u);
  EXPECT_EQ(cut_ws.functions.entries[1].item.kind, GRAPH_KIND_REGION);
  EXPECT_EQ(cut_ws.functions.entries[1].item.value_texts[GRAPH_KIND_REGION][0], "x^2-y");

  /* A relation no region has: said with the item's name, the rest loaded. */
  std::string bad = bytes;
  size_t relation = bad.find("intg 1 3\nends 4 func");
  ASSERT_NE(relation, std::string::npos);
  // The 8 characters "intg 1 3" become "intg 1 9". The load still succeeds, logs the item's name,
  // resets the relation to LT and keeps every text.
  bad.replace(relation, 8, "intg 1 9");
  Worksheet damaged;
  calc_stream_reset(&err_);
  EXPECT_EQ(load(&damaged, engine_, bad, &err_), WorksheetLoad::kLoaded);
  EXPECT_NE(text_of(err_).find("new kind: the saved 2D inequality region is damaged"), std::string::npos) << Logs();
  ASSERT_EQ(damaged.functions.entries.size(), 3u);
  EXPECT_EQ(damaged.functions.entries[1].item.setups[GRAPH_KIND_REGION].relation, GRAPH_RELATION_LT);
  EXPECT_EQ(damaged.functions.entries[1].item.value_texts[GRAPH_KIND_REGION][0], "x^2-y");
  EXPECT_EQ(damaged.functions.entries[2].item.value_texts[0][0], "x/2");
}

/* A file of every new kind cut at any byte loads what came before and
   never reads past its end (run under the sanitizers too). */
TEST_F(DocNewKinds, NewKindsCutAtEveryByte) {
  Worksheet ws;
  worksheet_init(&ws);
  // With the initial entry cleared, the worksheet holds only the four new-kind items, each keeping
  // the number worksheet_add_function gave it.
  ws.functions.entries.clear();
  for (int kind = GRAPH_KIND_IMPLICIT; kind < GRAPH_KIND_COUNT; kind++) {
    FuncItem *f = worksheet_add_function(&ws, -1, 0);
    int number = f->number;
    *f = used_item(kind);
    f->number = number;
  }
  std::string bytes = save(ws, engine_);
  size_t items = bytes.find("labl 4 func");
  ASSERT_NE(items, std::string::npos);
  // Cuts start at the function list's label, so every byte from there to the end of the file is
  // tried as an end point.
  for (size_t n = items; n < bytes.size(); n++) {
    // Copying exactly n bytes into a separate vector means any read past the cut leaves that
    // allocation.
    std::vector<char> cut(bytes.begin(), bytes.begin() + (long)n); /* its own buffer: overreads show */
    Worksheet back;
    worksheet_init(&back);
    MemorySource source(cut.data(), cut.size());
    WorksheetLoad result = worksheet_load(&back, engine_, &source, nullptr);
    // Every cut must load as damaged or loaded, never as not a worksheet or a read error.
    EXPECT_TRUE(result == WorksheetLoad::kDamaged || result == WorksheetLoad::kLoaded) << "cut at " << n;
  }
}

/* Every example worksheet, old and new, loads and saves to its own bytes. */
TEST(DocNewKindExamples, EveryExampleResavesByteForByte) {
  int seen = 0;
  // VANTREL_EXAMPLES names the examples directory. Only ".vtws" files are tried, each with its own
  // runtime, so definitions from one file never reach the next.
  for (const auto &entry : std::filesystem::directory_iterator(VANTREL_EXAMPLES)) {
    if (entry.path().extension() != ".vtws") continue;
    seen++;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Runtime rt;
    ASSERT_TRUE(runtime_open(&rt, RuntimeOptions()));
    Worksheet ws;
    EXPECT_EQ(load(&ws, rt.engine, bytes, nullptr), WorksheetLoad::kLoaded);
    EXPECT_TRUE(save(ws, rt.engine) == bytes) << "saved differently";
    runtime_close(&rt);
  }
  // Without this check, an empty or wrong directory would pass having tested nothing.
  EXPECT_GT(seen, 0) << "no examples in " << VANTREL_EXAMPLES;
}

/* }====== */

}  // namespace
