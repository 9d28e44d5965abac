/* A run's start-up and shut-down: what each mode's options give, what
   closing releases, and building a worksheet's graphs into the scene. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/runtime.h"
#include "doc/worksheet.h"
#include "engine_session.h"
#include "graphlib/graph.h"

namespace {

std::string Text(const CalcStream &s) { return s.text ? s.text : ""; }

/* Buffers for a run's out and err. */
class DocRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_stream_buffer_init(&out_);
    calc_stream_buffer_init(&err_);
  }
  void TearDown() override {
    runtime_close(&rt_);
    calc_stream_buffer_free(&out_);
    calc_stream_buffer_free(&err_);
  }

  RuntimeOptions Options(bool textures, bool scene) {
    RuntimeOptions options;
    options.textures = textures;
    options.scene = scene;
    options.out = &out_;
    options.err = &err_;
    return options;
  }

  /* A 3 x 2 table bound to img in the run's engine. */
  int BindImage() {
    int id = calc_lut_alloc();
    CalcImageDesc desc = RgbDesc();
    calc_lut_set(id, 3, 2, 9, &desc, kPixels);
    calc_symbol_bind_lut("img", rt_.engine, id);
    return id;
  }

  Runtime rt_;
  CalcStream out_;
  CalcStream err_;
};

struct ModeRow {
  const char *mode;
  bool textures;
  bool scene;
};

const ModeRow kModes[] = {
    {"calc, glsl, resave", false, false},
    {"render, application", true, true},
    {"scene without drawing", false, true},
};

TEST_F(DocRuntime, OpenGivesWhatTheModeAsksFor) {
  for (const ModeRow &row : kModes) {
    SCOPED_TRACE(row.mode);
    int stale = calc_lut_alloc(); /* left from an earlier run */
    ASSERT_TRUE(runtime_open(&rt_, Options(row.textures, row.scene)));
    EXPECT_EQ(calc_lut_record(stale), nullptr) << "the registry starts empty";
    ASSERT_NE(rt_.engine, nullptr);
    EXPECT_NE(calc_symbol_lookup(rt_.engine, "epsilon"), nullptr) << "the standard definitions ran";
    EXPECT_EQ(rt_.out, &out_);
    EXPECT_EQ(rt_.err, &err_);
    EXPECT_EQ(rt_.scene != nullptr, row.scene);
    if (rt_.scene) {
      EXPECT_EQ(rt_.scene->err, &err_);
      EXPECT_EQ(rt_.scene->params[GRAPH_X].minimum, -4.0) << "the scene has its parameter defaults";
      EXPECT_EQ(rt_.scene->params[GRAPH_ANGLE].maximum, 6.283);
    }

    /* The processor-side sampler listens: a bound table can be sampled. */
    BindImage();
    calc_stream_reset(&out_);
    EXPECT_TRUE(calc_run_text(rt_.out, rt_.engine, "img(0,0)\n", rt_.err)) << Text(err_);
    EXPECT_EQ(Text(out_), "0.2 0.4 0.6\n") << "the bottom-left texel";

    int table = BindImage();
    runtime_close(&rt_);
    EXPECT_EQ(rt_.engine, nullptr);
    EXPECT_EQ(rt_.scene, nullptr);
    EXPECT_EQ(calc_lut_record(table), nullptr) << "closing releases the tables";
    EXPECT_EQ(Text(err_), "");
  }
}

TEST_F(DocRuntime, StandardStreamsWhenNoneAreGiven) {
  ASSERT_TRUE(runtime_open(&rt_, RuntimeOptions()));
  EXPECT_EQ(rt_.out, &rt_.std_out);
  EXPECT_EQ(rt_.err, &rt_.std_err);
}

TEST_F(DocRuntime, CloseIsHarmlessTwiceAndUnopened) {
  runtime_close(&rt_);
  ASSERT_TRUE(runtime_open(&rt_, Options(true, true)));
  runtime_close(&rt_);
  runtime_close(&rt_);
  ASSERT_TRUE(runtime_open(&rt_, Options(false, false))) << "a run can start again after one stopped";
  EXPECT_NE(calc_symbol_lookup(rt_.engine, "pi"), nullptr);
}

struct BuildRow {
  const char *why;
  bool shown;
  const char *equation; /* y(x) of a 2D curve */
  bool listed;          /* the scene lists its graph */
};

TEST_F(DocRuntime, BuildGraphsOfTheShownFunctions) {
  const BuildRow rows[] = {
      {"a shown curve", true, "x*x", true},
      {"a hidden curve", false, "x", false},
      {"an equation that does not parse", true, "x+", false},
      {"a second shown curve", true, "sin(x)", true},
  };
  ASSERT_TRUE(runtime_open(&rt_, Options(false, true)));
  Worksheet ws;
  worksheet_init(&ws);
  ws.functions.entries.clear();
  for (const BuildRow &row : rows) {
    FuncItem *f = worksheet_add_function(&ws, -1, 0);
    f->shown = row.shown;
    func_item_text(f, 0) = row.equation;
  }
  Graph *stale = graph_create();
  graph_scene_add_graph(rt_.scene, stale);

  std::vector<GraphPtr> graphs;
  EXPECT_FALSE(runtime_build_graphs(&rt_, &ws, &graphs)) << "one equation fails";
  EXPECT_NE(Text(err_), "") << "its message goes to the run's err";

  std::vector<bool> listed;
  for (const GraphPtr &g : graphs) {
    bool in_scene = false;
    for (int i = 0; i < rt_.scene->ngraphs; i++) in_scene = in_scene || rt_.scene->graphs[i] == g.get();
    listed.push_back(in_scene);
  }
  std::vector<bool> expected;
  for (const BuildRow &row : rows)
    if (row.shown) expected.push_back(row.listed);
  EXPECT_EQ(listed, expected) << "one graph per shown item, listed when it built";
  for (int i = 0; i < rt_.scene->ngraphs; i++) EXPECT_NE(rt_.scene->graphs[i], stale) << "the old list is gone";
  graph_free(stale);
}

TEST_F(DocRuntime, BuildGraphsNeedsAScene) {
  ASSERT_TRUE(runtime_open(&rt_, Options(false, false)));
  Worksheet ws;
  worksheet_init(&ws);
  std::vector<GraphPtr> graphs;
  EXPECT_FALSE(runtime_build_graphs(&rt_, &ws, &graphs));
  EXPECT_TRUE(graphs.empty());
}

}  // namespace
