/* The graph function map: looking functions up, checking arity and result
   types, translating them (with their look-up table samplers), constants,
   dirty bits and slot reuse. */
#include "graphlib/graph.h"
#include "test_luts.h"
#include "graphlib/texture.h"

#include "gl_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises the graph function map through a fixture that gives each test a fresh engine, graph
// and error stream over the shared look-up table registry, and frees them again afterwards. A test
// first runs definitions through the engine, then adds those symbols to the graph and reads the
// graph's counts, entries, generated code, samplers and dirty bits directly. Tests zero the dirty
// field by hand before a step, so that only the bits set by that step are checked. Tests call
// table before the definitions that use a table's name.
class GraphMap : public ::testing::Test {
protected:
  void SetUp() override {
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    // Tables are cleared both here and in TearDown, so each test allocates into an empty registry.
    calc_lut_clear_all(test_luts());
    calc_stream_buffer_init(&err_);
    engine_ = calc_create(test_luts());
    graph_ = graph_create();
  }
  void TearDown() override {
    // The graph is freed before the engine because its entries hold pointers to the engine's
    // symbols.
    graph_free(graph_);
    calc_destroy(engine_);
    calc_stream_buffer_free(&err_);
    graph_release_textures();
    calc_lut_clear_all(test_luts());
  }

  void define(const std::string &text) {
    // The stream is reset before the run and again after it, so messages() then shows only what
    // the following add writes. A failed ASSERT_TRUE here returns from define only, not from the
    // calling test.
    calc_stream_reset(&err_);
    ASSERT_TRUE(calc_run_text(nullptr, engine_, text.c_str(), &err_)) << text << ": " << err_.text;
    calc_stream_reset(&err_);
  }

  int add(const char *name, std::vector<int> components, int nargs) {
    // The vector's size is the component count, and its data stays valid for the call. The result
    // is 1 when the function is added and 0 when it is refused.
    return graph_add_function(name, graph_, engine_, (int)components.size(), components.data(), nargs, &err_);
  }

  // A null text reads as an empty string.
  std::string messages() const { return err_.text ? err_.text : ""; }

  /* A 2x2 one-channel table bound to name. */
  int table(const char *name) {
    static const unsigned char pixels[4] = {10, 20, 30, 40};
    CalcImageDesc desc;
    // Zeroing the descriptor leaves every field not set below at zero. The fields that are set
    // give one unsigned-byte channel with one byte per pixel.
    memset(&desc, 0, sizeof desc);
    desc.channels = 1;
    desc.format = CALC_CHANNEL_U8;
    desc.stride = 1;
    // Each call allocates a new id, so every name gets its own table.
    int id = calc_lut_alloc(test_luts());
    calc_lut_set(test_luts(), id, 2, 2, 2, &desc, pixels);
    // Binding the name lets definitions call it like a function, and the returned id is what the
    // sampler checks compare against.
    calc_symbol_bind_lut(name, engine_, id);
    return id;
  }

  // Receives the messages of define and of add. Tests reset it explicitly between steps.
  CalcStream err_;
  CalcEngine *engine_ = nullptr;
  Graph *graph_ = nullptr;
};

/* One add on a fresh graph: its result, its message and what the map holds. */
struct AddCase {
  const char *definitions; /* run first */
  const char *name;
  // Component ids in order. A scalar result fills one component, and an n-component entry needs a
  // row vector with n elements.
  std::vector<int> components;
  int nargs;   /* the kind's argument count */
  // Also the expected nfunctions afterwards and whether the function dirty bit is set.
  int result;  /* 1 success, 0 failure */
  const char *message; /* exactly, or null: any non-empty text (the translator's) */
};

// Rows check lookup, arity and shape failures. The exact texts differ in spacing: shape messages
// have two spaces after the colon. For example, f(x,z) asked for with 1 argument gives "requires 2
// args not 1". The last row defines u with an unknown callee, which define accepts; its add fails
// in translation.
const AddCase add_cases[] = {
    {"f(x)=x*x\n", "f", {GRAPH_Y}, 1, 1, ""},
    {"f(x,z)=x*z\n", "f", {GRAPH_Y}, 2, 1, ""},
    {"p(t)={t,t*t}\n", "p", {GRAPH_X, GRAPH_Y}, 1, 1, ""},
    {"c(s,t)={s,t,0,1}\n", "c", {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A}, 2, 1, ""},
    {"f(x)=x\n", "nosuch", {GRAPH_Y}, 1, 0, "graph function: symbol \"nosuch\" not found\n"},
    {"f(x,z)=x*z\n", "f", {GRAPH_Y}, 1, 0, "graph function: symbol \"f\" requires 2 args not 1\n"},
    {"f(x)=x\n", "f", {GRAPH_Y}, 2, 0, "graph function: symbol \"f\" requires 1 args not 2\n"},
    {"a=3\n", "a", {GRAPH_Y}, 1, 0, "graph function: symbol \"a\" requires 0 args not 1\n"},
    {"h(x)={x,x}\n", "h", {GRAPH_Y}, 1, 0, "graph function:  symbol \"h\" should return a scalar\n"},
    {"f(x)=x\n", "f", {GRAPH_X, GRAPH_Y, GRAPH_Z}, 1, 0,
     "graph function:  symbol \"f\" should return a row vector with 3 elements\n"},
    {"v(t)={t;t}\n", "v", {GRAPH_X, GRAPH_Y}, 1, 0,
     "graph function:  symbol \"v\" should return a row vector with 2 elements\n"},
    {"p(t)={t,t,t}\n", "p", {GRAPH_X, GRAPH_Y}, 1, 0,
     "graph function:  symbol \"p\" should return a row vector with 2 elements\n"},
    {"m(t)={t,t;t,t}\n", "m", {GRAPH_R, GRAPH_G, GRAPH_B, GRAPH_A}, 1, 0,
     "graph function:  symbol \"m\" should return a row vector with 4 elements\n"},
    {"u(x)=nosuch(x)\n", "u", {GRAPH_Y}, 1, 0, nullptr},
};

TEST_F(GraphMap, AddFunctionResultsAndMessages) {
  // The engine is not recreated between rows, so later rows redefine names such as f and p.
  for (size_t i = 0; i < sizeof add_cases / sizeof add_cases[0]; i++) {
    const AddCase &c = add_cases[i];
    graph_free(graph_);
    // A fresh graph per row means each add starts on an empty map.
    graph_ = graph_create();
    define(c.definitions);
    int r = add(c.name, c.components, c.nargs);
    std::string row = "row " + std::to_string(i) + " (" + c.name + ")";
    EXPECT_EQ(r, c.result) << row;
    if (c.message)
      EXPECT_EQ(messages(), c.message) << row;
    else
      EXPECT_NE(messages(), "") << row;
    // One add on an empty map leaves exactly one entry on success and none on failure.
    EXPECT_EQ(graph_->nfunctions, c.result) << row;
    EXPECT_EQ((graph_->dirty & GRAPH_DIRTY_FUNCTION) != 0, c.result == 1) << row;
    if (c.result) {
      const GraphFunction &f = graph_->functions[0];
      EXPECT_STREQ(f.symbol->name, c.name) << row;
      EXPECT_EQ(f.ncomponents, (int)c.components.size()) << row;
      EXPECT_EQ(std::vector<int>(f.components, f.components + f.ncomponents), c.components) << row;
      EXPECT_EQ(f.nargs, c.nargs) << row;
      /* The GLSL function carries the symbol's name and one float per argument. */
      EXPECT_NE(std::string(f.code.text).find(std::string(" ") + c.name + " ( float arg0"), std::string::npos)
          << row << ":\n" << f.code.text;
    }
  }
}

/* Messages of one add reach only the stream that add was given (a null
   stream drops them), whichever stream the add before it used. */
TEST_F(GraphMap, EachAddReportsOnlyToTheStreamItIsGiven) {
  // The three names cover three failure paths: nosuch fails lookup, f with 2 args fails arity and
  // u fails in translation.
  define("f(x)=x\nu(x)=nosuch(x)\n");
  CalcStream other;
  calc_stream_buffer_init(&other);
  const int y = GRAPH_Y;
  const struct {
    const char *name;
    int nargs;
    int stream; /* 0: err_, 1: other, 2: none */
  } rows[] = {
      {"nosuch", 1, 1}, {"f", 2, 0}, {"u", 1, 1}, {"u", 1, 0}, {"u", 1, 2}, {"nosuch", 1, 2}, {"f", 2, 1},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    // Both streams are cleared each row, so text left by the previous row cannot be mistaken for
    // this row's output.
    calc_stream_reset(&err_);
    calc_stream_reset(&other);
    CalcStream *given = rows[i].stream == 0 ? &err_ : rows[i].stream == 1 ? &other : nullptr;
    std::string row = "row " + std::to_string(i) + " (" + rows[i].name + ")";
    // Every row fails, each with the single Y component.
    EXPECT_EQ(graph_add_function(rows[i].name, graph_, engine_, 1, &y, rows[i].nargs, given), 0) << row;
    // A stream is empty exactly when it was not the one given. With a null stream, both stay
    // empty.
    EXPECT_EQ(std::string(err_.text).empty(), rows[i].stream != 0) << row << ": " << err_.text;
    EXPECT_EQ(std::string(other.text).empty(), rows[i].stream != 1) << row << ": " << other.text;
  }
  calc_stream_buffer_free(&other);
}

// Adding a symbol already in the map appends a second entry. The two entries share the symbol and
// the code and differ only in their components.
TEST_F(GraphMap, SameFunctionTwiceGivesTwoEntries) {
  define("f(x)=x*x\n");
  ASSERT_EQ(add("f", {GRAPH_Y}, 1), 1);
  ASSERT_EQ(add("f", {GRAPH_R}, 1), 1);
  EXPECT_EQ(graph_->nfunctions, 2);
  EXPECT_EQ(graph_->functions[0].symbol, graph_->functions[1].symbol);
  EXPECT_EQ(graph_->functions[1].components[0], GRAPH_R);
  EXPECT_STREQ(graph_->functions[0].code.text, graph_->functions[1].code.text);
}

TEST_F(GraphMap, TwelfthFunctionIsRefused) {
  define("f(x)=x\n");
  // Component ids 0 to GRAPH_COMPONENT_COUNT-1, one per add, fill the map with no component
  // reused.
  for (int i = 0; i < GRAPH_COMPONENT_COUNT; i++) ASSERT_EQ(add("f", {i}, 1), 1) << "function " << i;
  EXPECT_EQ(messages(), "");
  // Cleared so the refused add can be shown to set no dirty bit.
  graph_->dirty = 0;
  EXPECT_EQ(add("f", {GRAPH_Y}, 1), 0);
  EXPECT_EQ(messages(), "max functions already added to the map\n");
  EXPECT_EQ(graph_->nfunctions, GRAPH_COMPONENT_COUNT);
  EXPECT_EQ(graph_->dirty, 0u);
  /* Even a name that does not exist gets the capacity message first. */
  calc_stream_reset(&err_);
  // The capacity check comes before the symbol lookup.
  EXPECT_EQ(add("nosuch", {GRAPH_Y}, 1), 0);
  EXPECT_EQ(messages(), "max functions already added to the map\n");
}

TEST_F(GraphMap, FailedAddLeavesTheMapForTheNextAdd) {
  // h fails its shape check, and g then shows that the failure left neither a slot nor text
  // behind.
  define("f(x)=x*x\nh(x)={x,x}\ng(x)=x+1\n");
  ASSERT_EQ(add("f", {GRAPH_Y}, 1), 1);
  graph_->dirty = 0;
  EXPECT_EQ(add("h", {GRAPH_X}, 1), 0);
  EXPECT_EQ(graph_->nfunctions, 1);
  EXPECT_EQ(graph_->dirty, 0u);
  ASSERT_EQ(add("g", {GRAPH_X}, 1), 1);
  EXPECT_EQ(graph_->nfunctions, 2);
  EXPECT_STREQ(graph_->functions[1].symbol->name, "g");
  EXPECT_NE(std::string(graph_->functions[1].code.text).find("float g ( float arg0 )"), std::string::npos);
  // No trace of h's translation reaches the entry that took the next slot.
  EXPECT_EQ(std::string(graph_->functions[1].code.text).find(" h ("), std::string::npos);
}

TEST_F(GraphMap, ConstantsAddThenReplaceWithoutDirtying) {
  // A first set for a component appends an entry and sets the constant bit. A later set for the
  // same component replaces the value in place, keeping its order and setting no bit.
  graph_set_constant(graph_, GRAPH_R, 0.5);
  graph_set_constant(graph_, GRAPH_A, 1.0);
  EXPECT_EQ(graph_->nconstants, 2);
  EXPECT_EQ(graph_->dirty, (unsigned)GRAPH_DIRTY_CONSTANT);
  graph_->dirty = 0;
  graph_set_constant(graph_, GRAPH_R, 0.25);
  EXPECT_EQ(graph_->dirty, 0u);
  EXPECT_EQ(graph_->nconstants, 2);
  EXPECT_EQ(graph_->constants[0].component, GRAPH_R);
  EXPECT_EQ(graph_->constants[0].value, 0.25);
  EXPECT_EQ(graph_->constants[1].component, GRAPH_A);
  EXPECT_EQ(graph_->constants[1].value, 1.0);
  // A new component is appended at index 2 and sets the bit again.
  graph_set_constant(graph_, GRAPH_G, 0.75);
  EXPECT_EQ(graph_->dirty, (unsigned)GRAPH_DIRTY_CONSTANT);
  EXPECT_EQ(graph_->nconstants, 3);
}

TEST_F(GraphMap, ArgumentsAndWireframeSetTheirDirtyBits) {
  const int ids[2] = {GRAPH_X, GRAPH_Z};
  // The ids are stored in the given order, and setting them marks both ARGS and ARG_IDS. Wireframe
  // marks only ARGS.
  graph_set_args(graph_, 2, ids);
  EXPECT_EQ(graph_->nargs, 2);
  EXPECT_EQ(graph_->args[0], GRAPH_X);
  EXPECT_EQ(graph_->args[1], GRAPH_Z);
  EXPECT_EQ(graph_->dirty, (unsigned)(GRAPH_DIRTY_ARGS | GRAPH_DIRTY_ARG_IDS));
  graph_->dirty = 0;
  graph_set_wireframe(graph_, 1);
  EXPECT_EQ(graph_->wireframe, 1);
  EXPECT_EQ(graph_->dirty, (unsigned)GRAPH_DIRTY_ARGS);
}

TEST_F(GraphMap, ResetReusesSlotZero) {
  int id = table("img");
  define("f(x)=img(x,0)\ng(x)=x+2\n");
  ASSERT_EQ(add("f", {GRAPH_Y}, 1), 1) << messages();
  graph_set_constant(graph_, GRAPH_R, 1.0);
  // The reference is taken before reset and used after it; the test relies on functions[0] keeping
  // its address.
  GraphFunction &slot = graph_->functions[0];
  ASSERT_EQ(slot.nsamplers, 1);
  EXPECT_EQ(slot.samplers[0].sampler.id, id);
  // The array pointer is saved so it can be compared after the slot is refilled.
  GraphSampler *samplers = slot.samplers;

  graph_reset(graph_);
  EXPECT_EQ(graph_->nfunctions, 0);
  EXPECT_EQ(graph_->nconstants, 0);
  // The graph-wide sampler count is cleared too, not only the per-slot counts.
  EXPECT_EQ(graph_->nsamplers, 0);

  ASSERT_EQ(add("g", {GRAPH_Y}, 1), 1) << messages();
  EXPECT_EQ(graph_->nfunctions, 1);
  EXPECT_EQ(slot.samplers, samplers) << "the slot's sampler array is reused, not reallocated";
  EXPECT_EQ(slot.nsamplers, 0) << "no stale sampler of the previous function";
  EXPECT_STREQ(slot.symbol->name, "g");
  std::string code = slot.code.text;
  EXPECT_NE(code.find("float g ( float arg0 )"), std::string::npos) << code;
  EXPECT_EQ(code.find(" f ("), std::string::npos) << "the old text is gone:\n" << code;
}

TEST_F(GraphMap, SamplersRecordTheTablesAndTheirTextures) {
  std::string error;
  // A GL context and texture init are needed because each sampler records a GL texture for its
  // table.
  ASSERT_TRUE(gltest_context_create(&error)) << error;
  ASSERT_EQ(graph_textures_init(), 1);
  int a = table("ta");
  int b = table("tb");
  // ta is used twice but yields one sampler. The samplers follow first use, so a comes first and
  // then b.
  define("f(x,z)=ta(x,z)+tb(z,x)+ta(z,z)\n");
  ASSERT_EQ(add("f", {GRAPH_Y}, 2), 1) << messages();
  const GraphFunction &f = graph_->functions[0];
  ASSERT_EQ(f.nsamplers, 2);
  const int ids[2] = {a, b};
  for (int i = 0; i < 2; i++) {
    const GraphSampler &s = f.samplers[i];
    EXPECT_EQ(s.sampler.id, ids[i]) << "sampler " << i;
    // Names derive from the table id: id 3 would give "s3" and "s3_scl".
    EXPECT_EQ(std::string(s.sampler.sampler), "s" + std::to_string(ids[i])) << "sampler " << i;
    EXPECT_EQ(std::string(s.sampler.scale), "s" + std::to_string(ids[i]) + "_scl") << "sampler " << i;
    EXPECT_EQ(s.mip, 1) << "sampler " << i;
    EXPECT_NE(s.texture, 0) << "sampler " << i;
    // The stored texture is the one graph_lut_texture reports for the same table.
    EXPECT_EQ((unsigned)s.texture, graph_lut_texture(ids[i])) << "sampler " << i;
  }
}

TEST_F(GraphMap, MoreThanThirtyTwoTablesAreTranslatedTwice) {
  // Forty distinct tables make the sampler array grow during translation. The checks show all
  // forty kept in order and a single definition of f in the code.
  const int count = 40;
  std::vector<int> ids;
  std::string body;
  for (int i = 0; i < count; i++) {
    std::string name = "t" + std::to_string(i);
    ids.push_back(table(name.c_str()));
    // Builds "t0(x,0.5)+t1(x,0.5)+…+t39(x,0.5)".
    body += (i ? "+" : "") + name + "(x,0.5)";
  }
  define("f(x)=" + body + "\n");
  ASSERT_EQ(add("f", {GRAPH_Y}, 1), 1) << messages();
  EXPECT_EQ(messages(), "");
  const GraphFunction &f = graph_->functions[0];
  ASSERT_EQ(f.nsamplers, count);
  for (int i = 0; i < count; i++) EXPECT_EQ(f.samplers[i].sampler.id, ids[i]) << "sampler " << i;
  EXPECT_GE(f.sampler_capacity, count);
  std::string code = f.code.text;
  /* The text is the second translation alone, not two appended. */
  size_t first = code.find("float f ( float arg0 )");
  ASSERT_NE(first, std::string::npos) << code;
  // Searching again from just past the first match must fail, so the text holds one definition,
  // not two appended.
  EXPECT_EQ(code.find("float f ( float arg0 )", first + 1), std::string::npos) << code;
  for (int i = 0; i < count; i++) {
    // Each table must be sampled through its own sampler name.
    std::string use = "texture2D(s" + std::to_string(ids[i]) + ",";
    EXPECT_NE(code.find(use), std::string::npos) << use;
  }
}

} // namespace
