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

/* A width x height RGB table (rows top first) in rt's registry, bound to name in its engine. */
int BindTable(Runtime *rt, const char *name, int width, int height, const unsigned char *pixels) {
  int id = calc_lut_alloc(rt->luts);
  CalcImageDesc desc = RgbDesc();
  calc_lut_set(rt->luts, id, width, height, (size_t)width * 3, &desc, pixels);
  calc_symbol_bind_lut(name, rt->engine, id);
  return id;
}

/* Counts the objects a registry destroys: a table's object goes when the table does. */
struct DestroyCounter {
  int destroyed = 0;
  static void *Create(void *) { return new int(0); }
  static void Destroy(void *state, void *object) {
    delete static_cast<int *>(object);
    static_cast<DestroyCounter *>(state)->destroyed++;
  }
  CalcLutListenerOps Ops() {
    CalcLutListenerOps ops{};
    ops.create = Create;
    ops.destroy = Destroy;
    ops.state = this;
    return ops;
  }
};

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
  int BindImage() { return BindTable(&rt_, "img", 3, 2, kPixels); }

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
    ASSERT_TRUE(runtime_open(&rt_, Options(row.textures, row.scene)));
    ASSERT_NE(rt_.luts, nullptr);
    /* The previous row's run had tables 0 and 1. */
    for (int id = 0; id < 4; id++) EXPECT_EQ(calc_lut_record(rt_.luts, id), nullptr) << "the registry starts empty";
    ASSERT_NE(rt_.engine, nullptr);
    EXPECT_EQ(calc_engine_luts(rt_.engine), rt_.luts) << "the engine is made over the run's registry";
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

    DestroyCounter counter;
    CalcLutListenerOps ops = counter.Ops();
    ASSERT_GE(calc_lut_listener_add(rt_.luts, &ops), 0);
    BindImage();
    runtime_close(&rt_);
    EXPECT_EQ(rt_.engine, nullptr);
    EXPECT_EQ(rt_.scene, nullptr);
    EXPECT_EQ(rt_.luts, nullptr);
    EXPECT_EQ(counter.destroyed, 1) << "closing releases the tables";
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

/* Two runs open at once in one process: each has its own tables, ids and
   sampler, and closing one leaves the other whole. */
TEST_F(DocRuntime, TwoOpenRunsShareNoTables) {
  CalcStream out2, err2;
  calc_stream_buffer_init(&out2);
  calc_stream_buffer_init(&err2);
  RuntimeOptions options2;
  options2.out = &out2;
  options2.err = &err2;
  Runtime other;
  ASSERT_TRUE(runtime_open(&rt_, Options(false, false)));
  ASSERT_TRUE(runtime_open(&other, options2));
  ASSERT_NE(rt_.luts, other.luts);

  /* What a run prints for line, and whether it succeeded. */
  auto run = [](Runtime *rt, const char *line) {
    calc_stream_reset(rt->out);
    calc_stream_reset(rt->err);
    bool ok = calc_run_text(rt->out, rt->engine, line, rt->err);
    return std::string(ok ? "ok: " : "failed: ") + Text(*rt->out) + Text(*rt->err);
  };

  const unsigned char blue[] = {0, 51, 255};
  int img = BindImage();
  int pic = BindTable(&rt_, "pic", 1, 1, blue);
  int other_img = BindTable(&other, "img", 1, 1, blue);
  EXPECT_EQ(other_img, img) << "ids are counted in each registry";
  EXPECT_EQ(run(&rt_, "img(0,0)\n"), "ok: 0.2 0.4 0.6\n");
  EXPECT_EQ(run(&other, "img(0,0)\n"), "ok: 0 0.2 1\n") << "the same id holds the other run's table";

  /* pic is bound in the first run only: the other samples it as any unknown name. */
  std::string unknown = run(&other, "pik(0,0)\n");
  ASSERT_EQ(unknown.rfind("failed: ", 0), 0u) << unknown;
  for (size_t at = unknown.find("pik"); at != std::string::npos; at = unknown.find("pik", at)) unknown.replace(at, 3, "pic");
  EXPECT_EQ(run(&other, "pic(0,0)\n"), unknown);
  EXPECT_EQ(calc_lut_record(other.luts, pic), nullptr);

  /* Releasing in one leaves the other's table of the same id. */
  uint64_t serial = calc_lut_serial(rt_.luts, img);
  EXPECT_EQ(run(&other, "img=2\n"), "ok: ") << "redefining the name releases the other's table";
  EXPECT_EQ(calc_lut_record(other.luts, other_img), nullptr);
  ASSERT_NE(calc_lut_record(rt_.luts, img), nullptr);
  EXPECT_EQ(calc_lut_serial(rt_.luts, img), serial);
  int again = calc_lut_alloc(other.luts);
  EXPECT_EQ(again, other_img) << "the other reuses its own released id";
  calc_lut_release(other.luts, again);
  EXPECT_EQ(run(&rt_, "img(0,0)\n"), "ok: 0.2 0.4 0.6\n");

  /* Closing the other leaves this run's tables sampling. */
  runtime_close(&other);
  EXPECT_EQ(run(&rt_, "img(0,0)\n"), "ok: 0.2 0.4 0.6\n");
  EXPECT_EQ(run(&rt_, "pic(0,0)\n"), "ok: 0 0.2 1\n");
  calc_stream_buffer_free(&out2);
  calc_stream_buffer_free(&err2);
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
