/* The shader program builder and the sample mesh on a headless GL context
   (Mesa llvmpipe): the exact shader texts, linking, uniforms, the grid
   buffers and their refills, sampling, and pictures drawn into a
   framebuffer and read back. */
#include "graphlib/graph_mesh.h"
#include "test_luts.h"
#include "graphlib/texture.h"
#include "graphlib/program_cache.h"

#include "gl_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/macros.h"

namespace {

/* ---- Expected text pieces, written out once ---- */

const char kVertexDecls[] = "#version 120\n"
                            "uniform vec4 scale;\n"
                            "uniform vec4 offset;\n"
                            "varying vec4 params;\n";
// Every vertex starts at the origin with w = 1, so a position component that no function or
// constant sets stays 0. The grid buffers hold positions in 0..1, and scale and offset stretch
// them onto each parameter's range: x over -2..3 gets scale 5 and offset -2, so grid 0.5 becomes
// 0.5.
const char kVertexHead[] = "void main(void)\n"
                           "{\n"
                           "\tvec4 pout = vec4(0.0,0.0,0.0,1.0);\n"
                           "\tvec4 pin = vec4(0.0,0.0,0.0,1.0);\n"
                           "\tparams = gl_Vertex * scale + offset;\n";
// This overwrites params.zw with grid positions times scale.zw, which become the wireframe texture
// coordinates. The uniform tests set scale.zw to the interval count over 4, so 40 intervals give
// 10 and the texture repeats once every four intervals.
const char kVertexWire[] = "\tparams.zw = gl_Vertex.xy * scale.zw;\n";
/* 3D programs also feed the box's clip planes. */
const char kVertexTail2D[] = "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n"
                             "}\n";
// In 3D, gl_ClipVertex is the eye-space position, taken through the modelview matrix alone, while
// gl_Position also goes through the projection.
const char kVertexTail[] = "\tgl_ClipVertex = gl_ModelViewMatrix * pin;\n"
                           "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n"
                           "}\n";
const char kFragmentDecls[] = "#version 120\n"
                              "varying vec4 params;\n";
// The leading newline is part of the text that without_gap_test searches for to find where main
// begins.
const char kFragmentHead[] = "\n"
                             "void main(void)\n"
                             "{\n";
const char kWireDecls[] = "uniform sampler2D wireframetex;\n"
                          "uniform vec4 wireframescale;\n";
// The colour is multiplied by the grid texture. Alpha becomes the larger of 1 minus the texture's
// red and the colour's alpha, so grid lines stay opaque even over a transparent colour.
const char kFragmentWire[] = "\tvec4 gridcolour = texture2D(wireframetex,params.zw);\n"
                             "\tgl_FragColor.xyz *= gridcolour.xyz;\n"
                             "\tgl_FragColor.w = max((1.0-gridcolour.x),gl_FragColor.a);\n";

// A table id n gives the sampler uniform "sn" and its scale "sn_scl". For id 3 that is "s3" and
// "s3_scl".
std::string sampler_decls(int id) {
  std::string s = "s" + std::to_string(id);
  return "uniform sampler2D " + s + ";\nuniform vec4 " + s + "_scl;\n";
}

// Splitting "a\nb\n" gives "a", "b" and a final empty string. A trailing newline therefore counts
// as one more line, on both sides of a comparison alike. An empty text gives one empty line.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

/* Line by line, so that a failure names the first differing line. */
void expect_lines(const std::string &actual, const std::string &expected, const std::string &what) {
  // The loop runs to the longer of the two line lists, so extra or missing lines at the end also
  // fail. The side that has run out shows as "<missing>", and only the first difference is
  // reported.
  std::vector<std::string> a = split_lines(actual), e = split_lines(expected);
  for (size_t i = 0; i < a.size() || i < e.size(); i++) {
    std::string al = i < a.size() ? a[i] : "<missing>";
    std::string el = i < e.size() ? e[i] : "<missing>";
    if (al != el) {
      ADD_FAILURE() << what << ", line " << i + 1 << ":\n  actual:   \"" << al << "\"\n  expected: \"" << el
                    << "\"\nwhole text:\n"
                    << actual;
      return;
    }
  }
}

/* ---- GL helpers ---- */

/* Shader and program objects alive among the first names. */
int live_objects() {
  int n = 0;
  // Only names 1 to 2047 are probed, so the count is a before/after snapshot for tests that make
  // few objects, not a global total.
  for (GLuint name = 1; name < 2048; name++) n += (glIsShader(name) ? 1 : 0) + (glIsProgram(name) ? 1 : 0);
  return n;
}

// Reads count elements from the start of the buffer and leaves the target bound to 0. A count of 0
// skips the read and gives an empty vector, as for a graph without indices.
template <typename T> std::vector<T> buffer_contents(GLenum target, GLuint buffer, size_t count) {
  std::vector<T> out(count);
  glBindBuffer(target, buffer);
  if (count) glGetBufferSubData(target, 0, (GLsizeiptr)(count * sizeof(T)), out.data());
  glBindBuffer(target, 0);
  return out;
}

// Stays -1 if the query writes nothing.
GLint buffer_size(GLenum target, GLuint buffer) {
  GLint size = -1;
  glBindBuffer(target, buffer);
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  glBindBuffer(target, 0);
  return size;
}

// A uniform the linked program does not hold has location -1, and this then returns an empty
// vector. The -99 fill shows any element the query did not write.
std::vector<float> uniform4(GLuint program, const char *name) {
  std::vector<float> v(4, -99.0f);
  GLint location = glGetUniformLocation(program, name);
  if (location == -1) return {};
  glGetUniformfv(program, location, v.data());
  return v;
}

// -100 for a missing uniform is kept apart from -99, which means the query wrote nothing.
GLint uniform1i(GLuint program, const char *name) {
  GLint v = -99;
  GLint location = glGetUniformLocation(program, name);
  if (location == -1) return -100;
  glGetUniformiv(program, location, &v);
  return v;
}

/* An RGBA8 framebuffer of w x h pixels, cleared white, with an orthographic
   projection mapping [l, r] x [b, t] onto it. */
class Target {
public:
  // The framebuffer stays bound after construction, so later drawing and glReadPixels use it until
  // the destructor runs. Near and far are -1 and 1, so only depths in that range survive clipping.
  Target(int w, int h, double l, double r, double b, double t) : w_(w), h_(h) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    // Tests assert this before drawing, because reading pixels from an incomplete framebuffer
    // would tell nothing.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, w, h);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(l, r, b, t, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Puts back the default framebuffer and an identity projection, so the next Target or test
  // starts from the same state.
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &fbo_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  bool complete() const { return complete_; }
  /* Pixel (x, y) from the bottom-left corner, RGBA bytes. */
  std::vector<int> pixel(int x, int y) const {
    // Zero-filled so that a read that writes nothing shows as transparent black rather than
    // garbage.
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

private:
  int w_, h_;
  GLuint fbo_ = 0, colour_ = 0;
  bool complete_ = false;
};

// Formats a pixel such as white as "(255,255,255,255)" for failure messages.
std::string rgba(const std::vector<int> &p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

/* ---- The fixture: a context, textures, an engine, a scene's records ---- */

class GraphGlsl : public ::testing::Test {
protected:
  // The order matters: the table registry is served before the context exists, stale GL errors are
  // drained so that TearDown's error check sees only this test's errors, and the tables are
  // cleared before the textures are initialised. Every component then defaults to 101 samples over
  // -1..1, that is 100 intervals of step 0.02.
  void SetUp() override {
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    std::string error;
    ASSERT_TRUE(gltest_context_create(&error)) << error;
    while (glGetError() != GL_NO_ERROR) {
    }
    calc_lut_clear_all(test_luts());
    ASSERT_EQ(graph_textures_init(), 1);
    calc_stream_buffer_init(&err_);
    engine_ = calc_create(test_luts());
    calc_translator_set_err(calc_engine_translator(engine_), &err_);
    memset(params_, 0, sizeof params_);
    for (GraphParam &p : params_) {
      p.samples = 101;
      p.minimum = -1.0;
      p.maximum = 1.0;
    }
  }
  void TearDown() override {
    // Graphs are freed while the engine and the context still exist. The GL error check comes
    // before the textures are released.
    for (Graph *g : graphs_) graph_free(g);
    graphs_.clear();
    calc_destroy(engine_);
    calc_stream_buffer_free(&err_);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a GL error was left behind";
    graph_release_textures();
    calc_lut_clear_all(test_luts());
  }

  void define(const std::string &text) {
    // The stream is reset first, so on failure err_.text holds only this run's message.
    calc_stream_reset(&err_);
    ASSERT_TRUE(calc_run_text(nullptr, engine_, text.c_str(), &err_)) << text << ": " << err_.text;
  }

  /* A table of w x h pixels with channels bytes each, bound to name. */
  int table(const char *name, int w, int h, int channels, unsigned flags, std::vector<unsigned char> pixels = {}) {
    // Without pixels, every byte is 128: a 4 x 2 one-channel table gets 8 bytes.
    if (pixels.empty()) pixels.assign((size_t)(w * h * channels), 128);
    CalcImageDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.channels = channels;
    desc.format = CALC_CHANNEL_U8;
    desc.stride = channels;
    // The channels are interleaved U8 bytes: channel c of a pixel is byte c, each pixel takes
    // channels bytes, and each row takes w * channels.
    for (int c = 0; c < channels; c++) desc.offsets[c] = c;
    int id = calc_lut_alloc(test_luts());
    calc_lut_set(test_luts(), id, w, h, (size_t)(w * channels), &desc, pixels.data());
    calc_lut_set_flags(test_luts(), id, flags);
    // The name is bound to the returned id, which is also the number in the shader's sampler
    // uniform "s<id>".
    calc_symbol_bind_lut(name, engine_, id);
    return id;
  }

  /* A graph of a kind, reset and given the kind's arguments, as a panel starts. */
  Graph *graph(int kind) {
    Graph *g = graph_create();
    // Kept in graphs_ so that TearDown frees it even when an assertion ends the test early.
    graphs_.push_back(g);
    graph_reset(g);
    graph_set_args(g, graph_kinds[kind].nargs, graph_kinds[kind].args);
    return g;
  }

  void add(Graph *g, const char *name, std::vector<int> components) {
    calc_stream_reset(&err_);
    // The function gets as many arguments as the graph has (g->nargs). components lists the graph
    // components it fills, in order.
    ASSERT_EQ(graph_add_function(name, g, engine_, (int)components.size(), components.data(), g->nargs, &err_), 1)
        << name << ": " << err_.text;
  }

  void colour(Graph *g, double r, double gr, double b) {
    graph_set_constant(g, GRAPH_R, r);
    graph_set_constant(g, GRAPH_G, gr);
    graph_set_constant(g, GRAPH_B, b);
    // Alpha is set to 1 as well, so a graph coloured this way has all four colour components as
    // constants.
    graph_set_constant(g, GRAPH_A, 1.0);
  }

  GraphSceneView view(int mode = 0, std::vector<Graph *> list = {}) {
    // The view's graphs pointer points into list_, so the next call to view() replaces the list
    // that an older view reads.
    list_ = list;
    GraphSceneView v;
    v.mode = mode;
    v.viewport = viewport_;
    // params aliases params_, so the sampling update writes intervals and steps back into the
    // fixture, where the tests read them.
    v.params = params_;
    v.axes = axes_;
    // Mode 1 is 3D and shows three axes. Mode 0 shows two.
    v.naxes = mode ? 3 : 2;
    v.graphs = list_.data();
    v.ngraphs = (int)list_.size();
    v.err = &err_;
    return v;
  }

  std::string messages() const { return err_.text ? err_.text : ""; }

  // One stream is shared by the engine's translator, the graph functions and every view, so tests
  // reset it before the call whose messages they read.
  CalcStream err_;
  CalcEngine *engine_ = nullptr;
  GraphParam params_[GRAPH_COMPONENT_COUNT];
  int axes_[3] = {GRAPH_X, GRAPH_Y, GRAPH_Z};
  // Entries 2 and 3 are the width and height that variable sampling reads. 0 means no viewport has
  // been recorded yet.
  float viewport_[4] = {0, 0, 0, 0};
  std::vector<Graph *> graphs_;
  std::vector<Graph *> list_;
};

/* ======== Shader texts ======== */

struct ShaderText {
  // decls is the first source and main the last. functions holds indices into g->functions, whose
  // code strings lie between them after the macro library.
  std::string decls;
  std::vector<int> functions; /* map positions whose code strings follow the macro library */
  std::string main;
};

struct TextCase {
  const char *title;
  std::function<Graph *()> build;
  int mode;
  std::vector<int> axes;
  ShaderText vertex;
  ShaderText fragment;
  std::vector<std::string> samplers; /* the graph's list, by sampler uniform name */
};

// A function-less shader has two sources: declarations and main. Otherwise there are 3 + n:
// declarations, the macro library, n function strings, then main.
void expect_sources(const char *const *sources, int count, const ShaderText &e, const Graph *g,
                    const std::string &what) {
  expect_lines(sources[0], e.decls, what + " declarations");
  if (e.functions.empty()) { /* no function, no macro library */
    ASSERT_EQ(count, 2) << what;
    expect_lines(sources[1], e.main, what + " main");
    return;
  }
  ASSERT_EQ(count, 3 + (int)e.functions.size()) << what;
  // rfind with position 0 tests only for a prefix: the library must begin with these two defines.
  EXPECT_EQ(std::string(sources[1]).rfind("#define CALC_MACROS_GLSL\n#define CALC_MACROS_SELECT\n", 0), 0u)
      << what << ": " << sources[1];
  // The strings are compared by content, against the graph's own code text for that map position.
  for (size_t k = 0; k < e.functions.size(); k++)
    EXPECT_STREQ(sources[2 + k], g->functions[e.functions[k]].code.text) << what << " function string " << k;
  expect_lines(sources[count - 1], e.main, what + " main");
}

/* The fragment shader of a graph with arguments and value functions that
   could jump also carries those functions, ahead of the colour functions,
   and the test that breaks the graph at poles and steps ahead of main,
   which starts by asking it (the pictures of test_graph_render show what it
   does). Of this file's functions only table look-ups could jump: the
   others are sums and products. Takes them out of sources, so that the
   rest is compared as written; gapless keeps the main text. Returns the
   count left. */
int without_gap_test(const char **sources, int count, const Graph *g, std::string *gapless) {
  // When the test is expected and main is found, everything ahead of main in the last source is
  // dropped along with the call. The value functions are dropped from the middle. For the
  // two-lookup case, sources go from declarations, library, lx, ly, lc and main down to
  // declarations, library, lc and the gapless main, that is 4 = 3 + 1.
  const std::string main = sources[count - 1];
  const std::string call = "\tif (graph_gap()) discard;\n";
  size_t head = main.find("\nvoid main(void)\n{\n");
  bool jumps = false;
  for (int k = 0; k < g->nfunctions; k++)
    for (int i = 0; i < g->functions[k].ncomponents; i++)
      jumps = jumps || (g->functions[k].components[i] <= GRAPH_Z && g->functions[k].nsamplers > 0);
  // Graphs of any other argument count never get the test, whatever their functions.
  const bool expected = jumps && (g->nargs == 1 || g->nargs == 2);
  EXPECT_EQ(main.find(call) != std::string::npos, expected) << main;
  // With no test, or no main header found, the sources are left as they are.
  if (!expected || head == std::string::npos) return count;
  *gapless = main.substr(head);
  // The gapless text starts with "\nvoid main(void)\n{\n", which matches the expected main, since
  // kFragmentHead also starts with a newline.
  gapless->erase(gapless->find(call), call.size());
  int n = 2;
  for (int i = 2; i < count - 1; i++) {
    bool colour = false;
    for (int k = 0; k < g->nfunctions; k++)
      if (sources[i] == g->functions[k].code.text)
        for (int c = 0; c < g->functions[k].ncomponents; c++) colour = colour || g->functions[k].components[c] >= GRAPH_R;
    // Kept sources are moved down in place from index 2, keeping their order.
    if (colour) sources[n++] = sources[i];
  }
  // With no colour function left, the gapless main lands at index 1 and the count is 2, which is
  // the function-less branch of expect_sources.
  if (n == 2) n = 1; /* no colour function: no macro library either */
  sources[n++] = gapless->c_str();
  return n;
}

TEST_F(GraphGlsl, ShaderTextsFromTheMap) {
  // img is 4 x 2 and other 2 x 2, so the two sampler names differ and their order in a case's list
  // can be checked.
  const int img = table("img", 4, 2, 1, 0);
  const int other = table("other", 2, 2, 1, 0);
  define("f(x,z)=x*z+1\nsq(x)=x*x\np(s,t)={s,t}\nc(s,t)={s,t,0.5}\n"
         "px(t)=t\npy(t)=t*t\nfr(t)=t\nfg(t)=1-t\nfb(t)=0.5\nfa(t)=0.75\n"
         "lx(t)=img(t,0.25)\nly(t)=img(t,0.75)+t\nlc(t)={img(t,0.5),0,other(t,0.5)}\n"
         "lf(x,z)=img(x,z)\nlcol(x,z)={other(x,z),0,0}\n"
         "p3(t)={t,2*t,3*t}\np5(s,t)={s,t,s*t}\n");

  const std::vector<TextCase> cases = {
      {"3D surface, constant colour, wireframe",
       [&] {
         Graph *g = graph(3);
         add(g, "f", {GRAPH_Y});
         colour(g, 0.2, 0.4, 0.6);
         graph_set_wireframe(g, 1);
         return g;
       },
       1, {GRAPH_X, GRAPH_Y, GRAPH_Z},
       {kVertexDecls, {0},
        std::string(kVertexHead) + kVertexWire +
            "\tpin.x = params.x;\n"
            "\tpin.z = params.y;\n"
            "\tpin.y = f(params.x,params.y);\n" +
            kVertexTail},
       {std::string(kFragmentDecls) + kWireDecls, {},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = 0.200000;\n"
            "\tgl_FragColor.y = 0.400000;\n"
            "\tgl_FragColor.z = 0.600000;\n"
            "\tgl_FragColor.w = 1.000000;\n" +
            kFragmentWire + "}\n"},
       {"wireframetex"}},

      {"2D curve, default axes",
       [&] {
         Graph *g = graph(0);
         add(g, "sq", {GRAPH_Y});
         colour(g, 1.0, 0.5, 0.0);
         graph_set_wireframe(g, 0);
         return g;
       },
       0, {GRAPH_X, GRAPH_Y},
       {kVertexDecls, {0},
        std::string(kVertexHead) +
            "\tpin.x = params.x;\n"
            "\tpin.y = sq(params.x);\n" +
            kVertexTail2D},
       {kFragmentDecls, {},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = 1.000000;\n"
            "\tgl_FragColor.y = 0.500000;\n"
            "\tgl_FragColor.z = 0.000000;\n"
            "\tgl_FragColor.w = 1.000000;\n"
            "}\n"},
       {}},

      {"2D curve in 3D: the depth axis stays 0",
       [&] {
         Graph *g = graph(0);
         add(g, "sq", {GRAPH_Y});
         colour(g, 0, 0, 0);
         return g;
       },
       1, {GRAPH_X, GRAPH_Y, GRAPH_Z},
       {kVertexDecls, {0},
        std::string(kVertexHead) +
            "\tpin.x = params.x;\n"
            "\tpin.y = sq(params.x);\n" +
            kVertexTail},
       {kFragmentDecls, {},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = 0.000000;\n"
            "\tgl_FragColor.y = 0.000000;\n"
            "\tgl_FragColor.z = 0.000000;\n"
            "\tgl_FragColor.w = 1.000000;\n"
            "}\n"},
       {}},

      {"vector position and an rgb colour function",
       [&] {
         Graph *g = graph(2);
         add(g, "p", {GRAPH_X, GRAPH_Y});
         graph_set_constant(g, GRAPH_A, 1.0);
         add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
         return g;
       },
       0, {GRAPH_X, GRAPH_Y},
       {kVertexDecls, {0}, std::string(kVertexHead) + "\tpin.xy = p(params.x,params.y);\n" + kVertexTail2D},
       {kFragmentDecls, {1},
        std::string(kFragmentHead) +
            "\tgl_FragColor.xyz = c(params.x,params.y);\n"
            "\tgl_FragColor.w = 1.000000;\n"
            "}\n"},
       {}},

      {"one function per colour component covers the constant alpha",
       [&] {
         Graph *g = graph(1);
         add(g, "px", {GRAPH_X});
         add(g, "py", {GRAPH_Y});
         graph_set_constant(g, GRAPH_A, 1.0);
         add(g, "fr", {GRAPH_R});
         add(g, "fg", {GRAPH_G});
         add(g, "fb", {GRAPH_B});
         add(g, "fa", {GRAPH_A});
         return g;
       },
       0, {GRAPH_X, GRAPH_Y},
       {kVertexDecls, {0, 1},
        std::string(kVertexHead) +
            "\tpin.x = px(params.x);\n"
            "\tpin.y = py(params.x);\n" +
            kVertexTail2D},
       {kFragmentDecls, {2, 3, 4, 5},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = fr(params.x);\n"
            "\tgl_FragColor.y = fg(params.x);\n"
            "\tgl_FragColor.z = fb(params.x);\n"
            "\tgl_FragColor.w = fa(params.x);\n"
            "}\n"},
       {}},

      {"a table sampled by two functions is declared once",
       [&] {
         Graph *g = graph(1);
         add(g, "lx", {GRAPH_X});
         add(g, "ly", {GRAPH_Y});
         graph_set_constant(g, GRAPH_A, 1.0);
         add(g, "lc", {GRAPH_R, GRAPH_G, GRAPH_B});
         return g;
       },
       0, {GRAPH_X, GRAPH_Y},
       {std::string(kVertexDecls) + sampler_decls(img), {0, 1},
        std::string(kVertexHead) +
            "\tpin.x = lx(params.x);\n"
            "\tpin.y = ly(params.x);\n" +
            kVertexTail2D},
       {std::string(kFragmentDecls) + sampler_decls(img) + sampler_decls(other), {2},
        std::string(kFragmentHead) +
            "\tgl_FragColor.xyz = lc(params.x);\n"
            "\tgl_FragColor.w = 1.000000;\n"
            "}\n"},
       {"s" + std::to_string(img), "s" + std::to_string(other)}},

      {"the wireframe sampler comes first",
       [&] {
         Graph *g = graph(3);
         add(g, "lf", {GRAPH_Y});
         graph_set_constant(g, GRAPH_A, 1.0);
         add(g, "lcol", {GRAPH_R, GRAPH_G, GRAPH_B});
         graph_set_wireframe(g, 1);
         return g;
       },
       1, {GRAPH_X, GRAPH_Y, GRAPH_Z},
       {std::string(kVertexDecls) + sampler_decls(img), {0},
        std::string(kVertexHead) + kVertexWire +
            "\tpin.x = params.x;\n"
            "\tpin.z = params.y;\n"
            "\tpin.y = lf(params.x,params.y);\n" +
            kVertexTail},
       {std::string(kFragmentDecls) + kWireDecls + sampler_decls(img) + sampler_decls(other), {1},
        std::string(kFragmentHead) +
            "\tgl_FragColor.xyz = lcol(params.x,params.y);\n"
            "\tgl_FragColor.w = 1.000000;\n" +
            kFragmentWire + "}\n"},
       {"wireframetex", "s" + std::to_string(img), "s" + std::to_string(other)}},

      {"a curve with the wireframe gets the overlay",
       [&] {
         Graph *g = graph(0);
         add(g, "sq", {GRAPH_Y});
         colour(g, 0.25, 0.5, 0.75);
         graph_set_wireframe(g, 1);
         return g;
       },
       0, {GRAPH_X, GRAPH_Y},
       {kVertexDecls, {0},
        std::string(kVertexHead) + kVertexWire +
            "\tpin.x = params.x;\n"
            "\tpin.y = sq(params.x);\n" +
            kVertexTail2D},
       {std::string(kFragmentDecls) + kWireDecls, {},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = 0.250000;\n"
            "\tgl_FragColor.y = 0.500000;\n"
            "\tgl_FragColor.z = 0.750000;\n"
            "\tgl_FragColor.w = 1.000000;\n" +
            kFragmentWire + "}\n"},
       {"wireframetex"}},

      {"constants: %g on free axes, none on an axis a function covers, %f for colours",
       [&] {
         // X's constant is dropped because px covers X. Z's 1.0 is printed with %g as "1". The
         // colours are printed with %f: 0.123456789 becomes 0.123457 and 2.5 becomes 2.500000. G
         // and A are never set, so they get no line.
         Graph *g = graph(1);
         graph_set_constant(g, GRAPH_X, 0.5);
         add(g, "px", {GRAPH_X});
         add(g, "py", {GRAPH_Y});
         graph_set_constant(g, GRAPH_Z, 1.0);
         graph_set_constant(g, GRAPH_R, 0.123456789);
         graph_set_constant(g, GRAPH_B, 2.5);
         return g;
       },
       1, {GRAPH_X, GRAPH_Y, GRAPH_Z},
       {kVertexDecls, {0, 1},
        std::string(kVertexHead) +
            "\tpin.x = px(params.x);\n"
            "\tpin.y = py(params.x);\n"
            "\tpin.z = 1;\n" +
            kVertexTail},
       {kFragmentDecls, {},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = 0.123457;\n"
            "\tgl_FragColor.z = 2.500000;\n"
            "}\n"},
       {}},

      {"reordered axes pair each axis with its component",
       [&] {
         // With the axes Z, X, Y, screen x shows the function's Z element, so the swizzle reads
         // .zxy.
         Graph *g = graph(4);
         add(g, "p3", {GRAPH_X, GRAPH_Y, GRAPH_Z});
         colour(g, 0, 0, 1);
         return g;
       },
       1, {GRAPH_Z, GRAPH_X, GRAPH_Y},
       {kVertexDecls, {0}, std::string(kVertexHead) + "\tpin.xyz = p3(params.x).zxy;\n" + kVertexTail},
       {kFragmentDecls, {},
        std::string(kFragmentHead) +
            "\tgl_FragColor.x = 0.000000;\n"
            "\tgl_FragColor.y = 0.000000;\n"
            "\tgl_FragColor.z = 1.000000;\n"
            "\tgl_FragColor.w = 1.000000;\n"
            "}\n"},
       {}},

      {"a 3D curve seen in 2D keeps the shown components",
       [&] {
         Graph *g = graph(4);
         add(g, "p3", {GRAPH_X, GRAPH_Y, GRAPH_Z});
         graph_set_constant(g, GRAPH_A, 1.0);
         return g;
       },
       0, {GRAPH_X, GRAPH_Y},
       {kVertexDecls, {0}, std::string(kVertexHead) + "\tpin.xy = p3(params.x).xy;\n" + kVertexTail2D},
       {kFragmentDecls, {}, std::string(kFragmentHead) + "\tgl_FragColor.w = 1.000000;\n}\n"},
       {}},

      {"one element of a vector, a kind argument on the vertical axis",
       [&] {
         // The horizontal axis shows Z, which is element [2] of p3. The vertical axis shows T,
         // which here is the value of the graph's argument, params.x.
         Graph *g = graph(4);
         add(g, "p3", {GRAPH_X, GRAPH_Y, GRAPH_Z});
         graph_set_constant(g, GRAPH_A, 1.0);
         return g;
       },
       0, {GRAPH_Z, GRAPH_T},
       {kVertexDecls, {0},
        std::string(kVertexHead) +
            "\tpin.y = params.x;\n"
            "\tpin.x = p3(params.x)[2];\n" +
            kVertexTail2D},
       {kFragmentDecls, {}, std::string(kFragmentHead) + "\tgl_FragColor.w = 1.000000;\n}\n"},
       {}},

      {"two of three elements in a new order",
       [&] {
         // The axes Z, X pick two of p5's three elements, in that order: .zx.
         Graph *g = graph(5);
         add(g, "p5", {GRAPH_X, GRAPH_Y, GRAPH_Z});
         graph_set_constant(g, GRAPH_A, 1.0);
         return g;
       },
       0, {GRAPH_Z, GRAPH_X},
       {kVertexDecls, {0}, std::string(kVertexHead) + "\tpin.xy = p5(params.x,params.y).zx;\n" + kVertexTail2D},
       {kFragmentDecls, {}, std::string(kFragmentHead) + "\tgl_FragColor.w = 1.000000;\n}\n"},
       {}},
  };

  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.title);
    Graph *g = c.build();
    // ASSERTs inside add() only return from add(), so the case loop checks for them itself.
    if (HasFatalFailure()) return;
    // Only as many entries as the case lists are written. A two-axis case leaves the third entry
    // as it was.
    for (size_t j = 0; j < c.axes.size(); j++) axes_[j] = c.axes[j];
    GraphSceneView v = view(c.mode);
    // The case's axis count overrides the one view() derives from the mode.
    v.naxes = (int)c.axes.size();

    // The builders fill the sampler list while they make the texts, so starting it empty leaves
    // only what these two builds declare for the names check.
    g->nsamplers = 0;
    const char *vs[GRAPH_MAX_SOURCES], *fs[GRAPH_MAX_SOURCES];
    int nv = graph_build_vertex_shader(vs, &v, g);
    expect_sources(vs, nv, c.vertex, g, "vertex");
    int nf = graph_build_fragment_shader(g, fs);
    std::string gapless;
    int nkept = without_gap_test(fs, nf, g, &gapless);
    expect_sources(fs, nkept, c.fragment, g, "fragment");
    std::vector<std::string> names;
    for (int i = 0; i < g->nsamplers; i++) names.push_back(g->samplers[i].sampler.sampler);
    EXPECT_EQ(names, c.samplers);

    /* The same texts compile and link on the driver. */
    calc_stream_reset(&err_);
    // Builds again from scratch to get linked GL objects. The texts above came from the builders
    // alone, without GL.
    EXPECT_EQ(graph_build_program(g, &v), 1) << messages();
    EXPECT_EQ(messages(), "");
    ASSERT_NE(g->program, 0u);
    GLint linked = 0;
    glGetProgramiv(g->program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    /* What GL compiled is the sources, concatenated. */
    std::string joined;
    for (int i = 0; i < nv; i++) joined += vs[i];
    // 16 spare bytes leave room for the terminator that glGetShaderSource writes.
    std::vector<char> got(joined.size() + 16);
    GLsizei length = 0;
    glGetShaderSource(g->vertex_shader, (GLsizei)got.size(), &length, got.data());
    EXPECT_EQ(std::string(got.data(), (size_t)length), joined);
    // Writes 0, 1, 2 back into axes_ before the next case copies in its own.
    for (int i = 0; i < 3; i++) axes_[i] = i;
  }
}

TEST_F(GraphGlsl, SourcesAreEchoedToTheDebuggerInOrder) {
  // x*x cannot jump, so the fragment shader carries only c. Debug output must list each shader's
  // function strings, then its declarations, then main, vertex before fragment.
  define("f(x)=x*x\nc(x)={x,0,1}\n");
  Graph *g = graph(0);
  add(g, "f", {GRAPH_Y});
  graph_set_constant(g, GRAPH_A, 1.0);
  add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
  GraphSceneView v = view();
  calc_debug_enable(1);
  testing::internal::CaptureStderr();
  int built = graph_build_program(g, &v);
  std::string echoed = testing::internal::GetCapturedStderr();
  calc_debug_enable(0);
  ASSERT_EQ(built, 1) << messages();
  /* x*x cannot jump: the fragment shader carries only the colour function. */
  std::string expected = std::string(g->functions[0].code.text) + g->vert_decls.text + g->vert_main.text +
                         g->functions[1].code.text + g->frag_decls.text + g->frag_main.text;
  EXPECT_EQ(echoed, expected);
  // The macro library goes to the driver but is not echoed.
  EXPECT_EQ(echoed.find("#define CALC_MACROS_GLSL"), std::string::npos);
}

/* ======== Build failures ======== */

TEST_F(GraphGlsl, FailedBuildKeepsTheOldProgramAndDeletesWhatItMade) {
  const int img = table("img", 2, 2, 1, 0);
  // f samples img, so the first build has two samplers. g and c take one argument, while the
  // surface graph has two, so calls to them built for two arguments do not match.
  define("f(x,z)=img(x,z)\ng(x)=x\nc(x)={x,x,x}\nok(x,z)={x,z,1}\n");
  struct FailCase {
    const char *title;
    const char *position; /* a one-argument function on this two-argument graph: its call does not match */
    int position_args;
    const char *colour;
    const char *in_log;     /* the failing function, named by the driver's log */
    const char *not_in_log; /* a function of a shader that is never compiled */
  };
  const FailCase cases[] = {
      {"vertex shader fails, fragment not compiled", "g", 1, "c", "g(", "c("},
      {"fragment shader fails", "f", 2, "c", "c(", nullptr},
  };
  for (const FailCase &c : cases) {
    SCOPED_TRACE(c.title);
    // Each case starts from a graph that builds and links, with the wireframe table first and img
    // second among its samplers.
    Graph *g = graph(3);
    add(g, "f", {GRAPH_Y});
    graph_set_constant(g, GRAPH_A, 1.0);
    add(g, "ok", {GRAPH_R, GRAPH_G, GRAPH_B});
    graph_set_wireframe(g, 1);
    GraphSceneView v = view(1);
    ASSERT_EQ(graph_build_program(g, &v), 1) << messages();
    const GLuint program = g->program, vertex = g->vertex_shader, fragment = g->fragment_shader;
    std::vector<int> ids;
    for (int i = 0; i < g->nsamplers; i++) ids.push_back(g->samplers[i].sampler.id);
    ASSERT_EQ(ids, (std::vector<int>{graph_wireframe_table(), img}));

    /* Refill the map as a panel would, with functions that do not fit. */
    graph_reset(g);
    graph_set_args(g, 2, graph_kinds[3].args);
    int one = GRAPH_Y;
    calc_stream_reset(&err_);
    ASSERT_EQ(graph_add_function(c.position, g, engine_, 1, &one, c.position_args, &err_), 1) << messages();
    graph_set_constant(g, GRAPH_A, 1.0);
    int rgb[3] = {GRAPH_R, GRAPH_G, GRAPH_B};
    ASSERT_EQ(graph_add_function(c.colour, g, engine_, 3, rgb, 1, &err_), 1) << messages();
    // Turning the wireframe off would change the sampler list, so an overwritten list would show
    // up in the comparison below.
    graph_set_wireframe(g, 0);

    // The count is taken right before the failing build, so any shader or program it made and did
    // not delete raises it.
    int before = live_objects();
    calc_stream_reset(&err_);
    EXPECT_EQ(graph_build_program(g, &v), 0);
    std::string log = messages();
    EXPECT_NE(log.find(c.in_log), std::string::npos) << log;
    // Only the vertex case names a function that must stay out of the log, because there the
    // fragment shader is never compiled.
    if (c.not_in_log) {
      EXPECT_EQ(log.find(c.not_in_log), std::string::npos) << log;
    }
    EXPECT_EQ(live_objects(), before) << "half-made shaders or programs were left";
    EXPECT_EQ(g->program, program);
    EXPECT_EQ(g->vertex_shader, vertex);
    EXPECT_EQ(g->fragment_shader, fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    std::vector<int> kept;
    for (int i = 0; i < g->nsamplers; i++) kept.push_back(g->samplers[i].sampler.id);
    EXPECT_EQ(kept, ids) << "the old program's samplers stay with it";
  }
}

/* Each function fits the translator's limit, three together do not fit a
   shader: the driver never sees the text and nothing is made. */
TEST_F(GraphGlsl, ShaderTextOverTheLimitIsRefusedBeforeTheDriver) {
  std::string defs = "g0(x)=x\n";
  // Each g_k calls g_(k-1) twice, so the definitions grow with depth. h puts the two deepest
  // together and is used for Y, R, G and B.
  for (int k = 1; k <= 12; k++)
    defs += "g" + std::to_string(k) + "(x)=g" + std::to_string(k - 1) + "(x)*g" + std::to_string(k - 1) + "(x+1)\n";
  define(defs + "h(x,z)=g12(x)*g11(z)\n");
  Graph *g = graph(3);
  add(g, "h", {GRAPH_Y});
  add(g, "h", {GRAPH_R});
  add(g, "h", {GRAPH_G});
  add(g, "h", {GRAPH_B});
  graph_set_constant(g, GRAPH_A, 1.0);
  GraphSceneView v = view(1);
  int before = live_objects();
  calc_stream_reset(&err_);
  EXPECT_EQ(graph_build_program(g, &v), 0);
  EXPECT_NE(messages().find("shader too large"), std::string::npos) << messages();
  EXPECT_EQ(live_objects(), before);
  // No build has succeeded before, so the graph still has no program.
  EXPECT_EQ(g->program, 0u);
}

/* A rebuild with a new text gets a new program; the old one is kept for
   its text, so going back (undo, typing back) links nothing. */
TEST_F(GraphGlsl, SuccessfulRebuildKeepsTheOldProgramForItsText) {
  define("f(x)=x\n");
  Graph *g = graph(0);
  add(g, "f", {GRAPH_Y});
  colour(g, 1, 0, 0);
  GraphSceneView v = view();
  ASSERT_EQ(graph_build_program(g, &v), 1);
  const GLuint program = g->program, vertex = g->vertex_shader, fragment = g->fragment_shader;
  // The baseline holds the red program and its two shaders. Building the green one adds a program
  // and two shaders, and going back to red must add nothing.
  int before = live_objects();
  colour(g, 0, 1, 0);
  ASSERT_EQ(graph_build_program(g, &v), 1);
  EXPECT_NE(g->program, program);
  EXPECT_TRUE(glIsProgram(program));
  const GLuint green = g->program;
  colour(g, 1, 0, 0);
  ASSERT_EQ(graph_build_program(g, &v), 1);
  // The red text finds its old program, so even the shader names come back unchanged.
  EXPECT_EQ(g->program, program);
  EXPECT_EQ(g->vertex_shader, vertex);
  EXPECT_EQ(g->fragment_shader, fragment);
  EXPECT_EQ(live_objects(), before + 3) << "the green program and its shaders are kept, nothing else is made";
  // Releasing deletes every kept program, including the one g still names.
  graph_release_programs();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(glIsProgram(green));
}

/* Graphs whose shaders read the same share one program, which lives while
   any of them uses it; the unused ones are kept only up to the bound,
   least recently used going first. */
TEST_F(GraphGlsl, ProgramsAreSharedByTextAndTheUnusedOnesBounded) {
  define("f(x)=x\n");
  GraphSceneView v = view();
  Graph *a = graph(0), *b = graph(0);
  for (Graph *g : {a, b}) {
    add(g, "f", {GRAPH_Y});
    colour(g, 1, 0, 0);
    ASSERT_EQ(graph_build_program(g, &v), 1) << messages();
  }
  // Two graphs with the same text get the same program name.
  EXPECT_EQ(a->program, b->program);
  const GLuint shared = a->program;
  colour(a, 0, 0, 1);
  ASSERT_EQ(graph_build_program(a, &v), 1);
  EXPECT_NE(a->program, shared);
  // Rebuilding a leaves the shared program in use by b, so it stays alive.
  EXPECT_EQ(b->program, shared) << "the other graph keeps drawing with it";

  /* One graph through more texts than the bound keeps: the first go, the
     last stay, and the one another graph uses is never taken. */
  std::vector<GLuint> programs;
  // Each pass gives a a new blue and so a new text, and leaves the previous program unused. After
  // the bound plus 8 texts, the oldest unused ones have been deleted, while the most recent unused
  // program and b's shared one remain.
  for (int k = 0; k < GRAPH_PROGRAM_CACHE_UNUSED + 8; k++) {
    colour(a, 0, 0, (float)k / 64.0f);
    ASSERT_EQ(graph_build_program(a, &v), 1);
    programs.push_back(a->program);
  }
  EXPECT_FALSE(glIsProgram(programs.front()));
  EXPECT_TRUE(glIsProgram(programs[programs.size() - 2]));
  EXPECT_TRUE(glIsProgram(shared));
  GLint linked = 0;
  glGetProgramiv(shared, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
}

/* ======== Uniforms ======== */

TEST_F(GraphGlsl, OffsetAndScaleFollowTheRanges) {
  define("f(x,z)=x+z\ng(x)=x\n");
  struct UniformCase {
    const char *title;
    int kind;
    const char *function;
    int wireframe;
    std::vector<float> offset, scale;
  };
  /* x: -2..3 with 41 samples, z: 1..5 with 21, t: -4..4 with 9. */
  const UniformCase cases[] = {
      {"surface with wireframe", 3, "f", 1, {-2, 1, 0, 0}, {5, 4, 10, 5}},
      {"surface", 3, "f", 0, {-2, 1, 0, 0}, {5, 4, 1, 1}},
      {"curve", 0, "g", 0, {-2, 0, 0, 0}, {5, 1, 1, 1}},
      /* The second argument id of a one-argument kind is 0 (x): x's 40 intervals. */
      {"parametric curve with wireframe", 1, "g", 1, {-4, 0, 0, 0}, {8, 1, 2, 10}},
  };
  // Only the sample count and the last two fields, minimum and maximum, matter here.
  params_[GRAPH_X] = {1, 0, 0, 41, 0, 0, 0, -2, 3};
  params_[GRAPH_Z] = {1, 0, 0, 21, 0, 0, 0, 1, 5};
  params_[GRAPH_T] = {1, 0, 0, 9, 0, 0, 0, -4, 4};
  for (const UniformCase &c : cases) {
    SCOPED_TRACE(c.title);
    Graph *g = graph(c.kind);
    // The function fills the kind's first value component.
    add(g, c.function, {graph_kinds[c.kind].values[0]});
    colour(g, 0, 0, 0);
    graph_set_wireframe(g, c.wireframe);
    GraphSceneView v = view(1, {g});
    graph_scene_update_sampling(&v);
    graph_update_gl(&v);
    ASSERT_NE(g->program, 0u) << messages();
    EXPECT_EQ(uniform4(g->program, "offset"), c.offset);
    EXPECT_EQ(uniform4(g->program, "scale"), c.scale);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The update leaves no program current.
    EXPECT_EQ(current, 0);
  }
}

TEST_F(GraphGlsl, SamplerUnitsAndScalesWithTheWireframeAtUnitZero) {
  // img has the pixel flag and other does not, which gives the two kinds of _scl uniform checked
  // below.
  const int img = table("img", 4, 2, 1, CALC_LUT_PIXELS);
  const int other = table("other", 2, 2, 1, 0);
  define("f(x,z)=img(x,z)\nc(x,z)={other(x,z),img(z,x),0}\n");
  for (int wireframe = 0; wireframe < 2; wireframe++) {
    SCOPED_TRACE(wireframe ? "with wireframe" : "without wireframe");
    Graph *g = graph(3);
    add(g, "f", {GRAPH_Y});
    graph_set_constant(g, GRAPH_A, 1.0);
    add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
    graph_set_wireframe(g, wireframe);
    GraphSceneView v = view(1, {g});
    graph_scene_update_sampling(&v);
    graph_update_gl(&v);
    ASSERT_NE(g->program, 0u) << messages();
    std::string si = "s" + std::to_string(img), so = "s" + std::to_string(other);
    if (wireframe) {
      EXPECT_EQ(uniform1i(g->program, "wireframetex"), 0);
    }
    // The wireframe texture takes unit 0 when present, moving each table up one unit.
    EXPECT_EQ(uniform1i(g->program, si.c_str()), wireframe + 0);
    EXPECT_EQ(uniform1i(g->program, so.c_str()), wireframe + 1);
    /* z, w: the table's extent in coordinate units, negative for clamping. */
    EXPECT_EQ(uniform4(g->program, (si + "_scl").c_str()), (std::vector<float>{0.25f, 0.5f, -4, -2}));
    EXPECT_EQ(uniform4(g->program, (so + "_scl").c_str()), (std::vector<float>{1, 1, -1, -1}));
    ASSERT_EQ(g->nsamplers, 2 + wireframe);
    if (wireframe) {
      EXPECT_EQ(g->samplers[0].sampler.id, graph_wireframe_table());
      EXPECT_EQ(g->samplers[0].mip, 2);
      EXPECT_EQ((unsigned)g->samplers[0].texture, graph_lut_texture(graph_wireframe_table()));
      EXPECT_NE(g->samplers[0].texture, 0);
    }

    /* Binding puts each table's texture on its unit. */
    EXPECT_EQ(graph_bind_samplers(g), 1);
    const int ids[3] = {graph_wireframe_table(), img, other};
    for (int i = 0; i < g->nsamplers; i++) {
      glActiveTexture(GL_TEXTURE0 + (GLenum)i);
      GLint bound = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      // Without the wireframe, unit 0 holds ids[1], img. The index shifts by one with it.
      EXPECT_EQ((unsigned)bound, graph_lut_texture(ids[i + 1 - wireframe])) << "unit " << i;
      // Each unit is unbound after checking, and unit 0 is made active again at the end, so the
      // next pass and TearDown find no textures bound.
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  }
}

/* ======== Sampling ======== */

TEST_F(GraphGlsl, FixedSamplingGivesIntervalsAndSteps) {
  struct SamplingCase {
    int samples;
    double minimum, maximum;
    int intervals;
    double step;
  };
  // Intervals are samples minus 1, at least 1 and at most GRAPH_MAX_INTERVALS. Step is the range
  // over the interval count: 101 samples over -1..1 give 100 and 0.02. The rows with millions of
  // samples give step 1 over 0..4096, so the cap is 4096 intervals.
  const SamplingCase cases[] = {
      {101, -1, 1, 100, 0.02},
      {2, 0, 3, 1, 3},
      {1, 0, 3, 1, 3},  /* one sample would be no interval: at least one */
      {0, -2, 2, 1, 4}, /* no samples: one interval */
      {-5, -2, 2, 1, 4},
      {INT_MIN, -2, 2, 1, 4},
      {5000000, 0, 4096, GRAPH_MAX_INTERVALS, 1}, /* millions of samples are capped */
      {INT_MAX, 0, 4096, GRAPH_MAX_INTERVALS, 1},
      {11, 3, 3, 10, 0}, /* a zero-width range has step 0 */
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const SamplingCase &c = cases[i];
    // Every component gets the same row, so each one is checked against it.
    for (GraphParam &p : params_) p = {1, 0, 0, c.samples, 0, 0, 0, c.minimum, c.maximum};
    GraphSceneView v = view(1);
    graph_scene_update_sampling(&v);
    for (int k = 0; k < GRAPH_COMPONENT_COUNT; k++) {
      EXPECT_EQ(params_[k].intervals, c.intervals) << "row " << i << ", parameter " << k;
      EXPECT_DOUBLE_EQ(params_[k].step, c.step) << "row " << i << ", parameter " << k;
    }
  }
}

TEST_F(GraphGlsl, VariableSamplingFollowsTheRecordedViewport) {
  struct VariableCase {
    const char *title;
    int mode;
    int axis;      /* the axis showing the variable parameter */
    int pixels;    /* per sample */
    float width, height; /* recorded viewport */
    int intervals;
    double step;
  };
  /* The variable parameter has range -1..1 and 101 samples in fixed mode. */
  const VariableCase cases[] = {
      {"horizontal, 2 pixels", 0, 0, 2, 800, 600, 400, 0.005},
      {"vertical reads the height", 0, 1, 2, 800, 600, 300, 2.0 * 2 / 600},
      {"3 pixels round the count up", 0, 0, 3, 800, 600, 267, 2.0 * 3 / 800},
      {"3D ignores it", 1, 0, 2, 800, 600, 100, 0.02},
      {"no viewport recorded yet", 0, 0, 2, 0, 0, 100, 0.02},
      {"0 pixels per sample", 0, 0, 0, 800, 600, 100, 0.02},
      {"a huge window is capped", 0, 0, 1, 1e7f, 600, GRAPH_MAX_INTERVALS, 2.0 / 1e7},
  };
  for (const VariableCase &c : cases) {
    SCOPED_TRACE(c.title);
    for (GraphParam &p : params_) p = {1, 0, 0, 101, 0, 0, 0, -1, 1};
    int id = c.axis == 0 ? GRAPH_X : GRAPH_Y;
    params_[id].sampling = GRAPH_SAMPLING_VARIABLE;
    params_[id].pixels_per_sample = c.pixels;
    // Z is not on either 2D axis, so it keeps the fixed 100 intervals.
    params_[GRAPH_Z].sampling = GRAPH_SAMPLING_VARIABLE; /* not on a 2D axis: stays fixed */
    params_[GRAPH_Z].pixels_per_sample = 1;
    viewport_[2] = c.width;
    viewport_[3] = c.height;
    GraphSceneView v = view(c.mode);
    graph_scene_update_sampling(&v);
    EXPECT_EQ(params_[id].intervals, c.intervals);
    EXPECT_DOUBLE_EQ(params_[id].step, c.step);
    EXPECT_EQ(params_[GRAPH_Z].intervals, 100);
  }
}

/* ======== Buffers ======== */

TEST_F(GraphGlsl, BufferCountsForCurvesAndSurfaces) {
  struct BufferCase {
    const char *title;
    int kind; /* -1: a kind with no arguments */
    int samples0, samples1;
    int width, height, vertices, indices;
  };
  // Each vertex is two floats (8 bytes) and each index a GLuint (4 bytes). A curve has as many
  // indices as vertices. A surface has 6 per cell: 200 x 200 gives 6*199*199. Zero or one sample
  // still gives a width of 2, and millions are capped at 4097 vertices per side.
  const BufferCase cases[] = {
      {"curve of 200 samples", 0, 200, 0, 200, 1, 200, 200},
      {"surface of 200 x 200", 3, 200, 200, 200, 200, 40000, 6 * 199 * 199},
      {"parametric surface 3 x 2", 5, 3, 2, 3, 2, 6, 12},
      {"2D parametric surface 2 x 5", 2, 2, 5, 2, 5, 10, 24},
      {"curve without samples", 1, 0, 0, 2, 1, 2, 2},
      {"curve of one sample", 4, 1, 0, 2, 1, 2, 2},
      {"curve of millions", 0, 5000000, 0, 4097, 1, 4097, 4097},
      {"surface of 2 x millions", 3, 2, 3000000, 2, 4097, 2 * 4097, 6 * 4096},
      {"kind without arguments", -1, 10, 0, 10, 1, 10, 0},
  };
  for (const BufferCase &c : cases) {
    SCOPED_TRACE(c.title);
    Graph *g;
    if (c.kind < 0) {
      g = graph_create();
      graphs_.push_back(g);
      // A graph with no arguments still gets a 10-vertex grid but no indices.
      graph_set_args(g, 0, nullptr);
    } else {
      g = graph(c.kind);
    }
    for (GraphParam &p : params_) p = {1, 0, 0, 50, 0, 0, 0, 0, 1};
    // Sample counts are set on the components the graph's arguments name, so each case's grid
    // follows those alone.
    params_[g->args[0]].samples = c.samples0;
    if (g->nargs == 2) params_[g->args[1]].samples = c.samples1;
    GraphSceneView v = view(1, {g});
    graph_scene_update_sampling(&v);
    graph_update_gl(&v);
    EXPECT_EQ(g->grid_width, c.width);
    EXPECT_EQ(g->grid_height, c.height);
    EXPECT_EQ(g->vertex_count, c.vertices);
    EXPECT_EQ(g->index_count, c.indices);
    EXPECT_EQ(g->draw_count, c.indices);
    EXPECT_EQ(buffer_size(GL_ARRAY_BUFFER, g->vertex_buffer), c.vertices * 8);
    EXPECT_EQ(buffer_size(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer), c.indices * 4);
    /* Every index names a vertex of the grid. */
    std::vector<GLuint> idx = buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer, (size_t)c.indices);
    GLuint top = 0;
    for (GLuint k : idx) top = k > top ? k : top;
    if (c.indices) {
      EXPECT_LT(top, (GLuint)c.vertices);
    }
  }
}

TEST_F(GraphGlsl, BufferContentsOfSmallGrids) {
  // The surface is 3 x 2 and the curve has 5 samples. X is set after the surface is made, since
  // the counts are read only at the sampling update.
  for (GraphParam &p : params_) p = {1, 0, 0, 2, 0, 0, 0, 0, 1};
  params_[GRAPH_S].samples = 3;
  params_[GRAPH_T].samples = 2;
  Graph *surface = graph(5);
  params_[GRAPH_X].samples = 5;
  Graph *curve = graph(0);
  GraphSceneView v = view(1, {surface, curve});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);

  // Vertices run row by row over the first argument: u = 0, 0.5, 1 at v = 0, then at v = 1. Cell 0
  // is the triangles 0,1,3 and 1,4,3, where 3 is the vertex above 0.
  EXPECT_EQ(buffer_contents<float>(GL_ARRAY_BUFFER, surface->vertex_buffer, 12),
            (std::vector<float>{0, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1}));
  EXPECT_EQ(buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, surface->index_buffer, 12),
            (std::vector<GLuint>{0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4}));
  // A curve's second coordinate is always 0, and its indices simply count 0..4.
  EXPECT_EQ(buffer_contents<float>(GL_ARRAY_BUFFER, curve->vertex_buffer, 10),
            (std::vector<float>{0, 0, 0.25f, 0, 0.5f, 0, 0.75f, 0, 1, 0}));
  EXPECT_EQ(buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, curve->index_buffer, 5),
            (std::vector<GLuint>{0, 1, 2, 3, 4}));
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  // After the update, no array or element buffer is left bound.
  EXPECT_EQ(bound, 0);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(GraphGlsl, VariableAxisAfterAResizeAndBuffersNeverShrink) {
  /* A 2D curve whose x axis takes one sample every 2 pixels; the scene
     records the window size while it draws, after the sampling update. */
  Graph *g = graph(0);
  params_[GRAPH_X].sampling = GRAPH_SAMPLING_VARIABLE;
  params_[GRAPH_X].pixels_per_sample = 2;
  viewport_[2] = 800;
  viewport_[3] = 600;
  struct Frame {
    float window_width; /* recorded after the frame */
    int intervals;
  };
  const Frame frames[] = {{400, 400}, {400, 200}, {400, 200}, {1000, 200}, {1000, 500}};
  // The buffers grow to the largest count seen and never shrink: 401 vertices after the first
  // frame, still 401 while the count drops to 201, then 501.
  int capacity = 0;
  for (size_t i = 0; i < sizeof frames / sizeof frames[0]; i++) {
    GraphSceneView v = view(0, {g});
    graph_scene_update_sampling(&v);
    graph_update_gl(&v);
    EXPECT_EQ(params_[GRAPH_X].intervals, frames[i].intervals) << "frame " << i;
    EXPECT_EQ(g->vertex_count, frames[i].intervals + 1) << "frame " << i;
    EXPECT_EQ(g->draw_count, frames[i].intervals + 1) << "frame " << i;
    capacity = std::max(capacity, frames[i].intervals + 1);
    EXPECT_EQ(g->vertex_capacity, capacity) << "frame " << i;
    EXPECT_EQ(buffer_size(GL_ARRAY_BUFFER, g->vertex_buffer), capacity * 8) << "frame " << i;
    EXPECT_EQ(buffer_size(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer), capacity * 4) << "frame " << i;
    std::vector<float> vertices =
        buffer_contents<float>(GL_ARRAY_BUFFER, g->vertex_buffer, (size_t)(frames[i].intervals + 1) * 2);
    // The second vertex lies at 1/intervals and the last at 1, so the grid always spans 0..1
    // whatever the count.
    EXPECT_EQ(vertices[2], 1.0f / (float)frames[i].intervals) << "frame " << i;
    EXPECT_EQ(vertices[vertices.size() - 2], 1.0f) << "frame " << i;
    viewport_[2] = frames[i].window_width;
  }
}

TEST_F(GraphGlsl, UnchangedGridIsNotRefilled) {
  // A 4 x 4 surface has 16 vertices of two floats, 32 floats, and 6*3*3 = 54 indices.
  for (GraphParam &p : params_) p = {1, 0, 0, 4, 0, 0, 0, 0, 1};
  Graph *g = graph(3);
  GraphSceneView v = view(1, {g});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  const std::vector<float> filled = buffer_contents<float>(GL_ARRAY_BUFFER, g->vertex_buffer, 32);
  const std::vector<GLuint> indices = buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer, 54);

  /* Scribble over both buffers: a refill would overwrite the marks. */
  auto scribble = [&] {
    // -7 is no grid coordinate and all-zero is no valid index list, so a refill always shows.
    std::vector<float> marks(32, -7.0f);
    std::vector<GLuint> imarks(54, 0);
    glBindBuffer(GL_ARRAY_BUFFER, g->vertex_buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, 32 * 4, marks.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 54 * 4, imarks.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  };
  scribble();
  struct Step {
    const char *title;
    std::function<void()> change;
    bool refilled;
  };
  // Only a change in a grid argument's sample count refills the buffers. Ranges only move
  // uniforms, and Y is not one of this surface's arguments.
  const Step steps[] = {
      {"same frame again", [] {}, false},
      {"new ranges only move uniforms", [&] { params_[GRAPH_X].maximum = 9; params_[GRAPH_Z].minimum = -3; }, false},
      {"a program rebuild", [&] { g->dirty = GRAPH_DIRTY_ARGS; }, false},
      {"another parameter's count", [&] { params_[GRAPH_Y].samples = 77; }, false},
      {"the grid's count", [&] { params_[GRAPH_Z].samples = 5; }, true},
      {"back to the old grid", [&] { params_[GRAPH_Z].samples = 4; }, true},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.title);
    s.change();
    graph_scene_update_sampling(&v);
    graph_update_gl(&v);
    std::vector<float> now = buffer_contents<float>(GL_ARRAY_BUFFER, g->vertex_buffer, 32);
    if (s.refilled) {
      // Going back to 4 samples must rebuild the very same contents. With 5 samples it is enough
      // that the marks are gone.
      if (g->grid_height == 4) {
        EXPECT_EQ(now, filled);
        EXPECT_EQ(buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer, 54), indices);
      } else {
        EXPECT_NE(now, std::vector<float>(32, -7.0f));
      }
      scribble();
    } else {
      EXPECT_EQ(now, std::vector<float>(32, -7.0f));
    }
  }
}

TEST_F(GraphGlsl, SwitchingCurveAndSurfaceRefillsTheIndices) {
  /* Same x samples; the kind changes between one and two arguments, and
     between one argument and none (same grid, other index layout). */
  for (GraphParam &p : params_) p = {1, 0, 0, 3, 0, 0, 0, 0, 1};
  Graph *g = graph(0);
  GraphSceneView v = view(1, {g});
  struct Step {
    int nargs;
    std::vector<GLuint> indices;
  };
  // With X and Z at 3 samples, two arguments give a 3 x 3 grid of 6*2*2 = 24 indices. One argument
  // uses 3. None draws nothing.
  const Step steps[] = {
      {1, {0, 1, 2}},
      {2, {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4, 3, 4, 6, 4, 7, 6, 4, 5, 7, 5, 8, 7}},
      {1, {0, 1, 2}},
      {0, {}},
      {1, {0, 1, 2}},
  };
  const int ids[2] = {GRAPH_X, GRAPH_Z};
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    graph_set_args(g, steps[i].nargs, ids);
    graph_scene_update_sampling(&v);
    graph_update_gl(&v);
    EXPECT_EQ(g->draw_count, (int)steps[i].indices.size()) << "step " << i;
    EXPECT_EQ(buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer, steps[i].indices.size()),
              steps[i].indices)
        << "step " << i;
  }
}

TEST_F(GraphGlsl, UnmappableBufferIsReportedAndRefilledLater) {
  for (GraphParam &p : params_) p = {1, 0, 0, 100, 0, 0, 0, 0, 1};
  Graph *g = graph(0);
  GraphSceneView v = view(1, {g});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  ASSERT_EQ(g->grid_width, 100);

  /* Someone else holds the index buffer mapped: mapping it again fails. */
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer);
  // GL refuses to map a buffer that is already mapped, so the update's own mapping fails.
  ASSERT_NE(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  params_[GRAPH_X].samples = 50;
  graph_scene_update_sampling(&v);
  calc_stream_reset(&err_);
  graph_update_gl(&v);
  std::string report = err_.text;
  EXPECT_EQ(report, "..\\..\\src\\graphlib\\graph_glsl(331): glMapBuffer : error 0x502 \"Invalid Operation\"\n");
  // A width of 0 records that no fill has happened, so the next update retries it. The draw count
  // keeps the last good fill.
  EXPECT_EQ(g->grid_width, 0) << "the failed fill is not recorded as done";
  EXPECT_EQ(g->draw_count, 100) << "drawn with the old indices";

  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer);
  glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // No new sampling update: the grid width left at 0 alone makes this update fill the buffer
  // again.
  graph_update_gl(&v);
  EXPECT_EQ(g->grid_width, 50);
  EXPECT_EQ(g->draw_count, 50);
  std::vector<GLuint> idx = buffer_contents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, g->index_buffer, 50);
  // A curve's indices count up from 0, so index 49 is 49.
  EXPECT_EQ(idx[49], 49u);
}

TEST_F(GraphGlsl, ErrorReportsNameTheError) {
  struct ReportCase {
    unsigned code;
    const char *line;
  };
  // Code 0 prints as "0" and every other code as hexadecimal with 0x. Any code without a name
  // prints "Unknown".
  const ReportCase cases[] = {
      {0, "here : error 0 \"No Error\"\n"},
      {0x500, "here : error 0x500 \"Invalid Enum\"\n"},
      {0x501, "here : error 0x501 \"Invalid Value\"\n"},
      {0x502, "here : error 0x502 \"Invalid Operation\"\n"},
      {0x503, "here : error 0x503 \"Stack Overflow\"\n"},
      {0x504, "here : error 0x504 \"Stack Underflow\"\n"},
      {0x505, "here : error 0x505 \"Out Of Memory\"\n"},
      {0x8031, "here : error 0x8031 \"Table Too Large\"\n"},
      {0x506, "here : error 0x506 \"Unknown\"\n"},
      {0x1234, "here : error 0x1234 \"Unknown\"\n"},
  };
  for (const ReportCase &c : cases) {
    // Each case uses a stream of its own, so each report is checked alone.
    CalcStream err;
    calc_stream_buffer_init(&err);
    testing::internal::CaptureStderr();
    gl_report_error(c.code, "here", &err);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "only the given stream";
    EXPECT_EQ(std::string(err.text), c.line);
    calc_stream_buffer_free(&err);
  }
}

/* ======== Life cycle ======== */

TEST_F(GraphGlsl, FreeReleasesTheGlObjects) {
  define("f(x)=x\n");
  Graph *g = graph_create();
  graph_set_args(g, 1, graph_kinds[0].args);
  calc_stream_reset(&err_);
  int y = GRAPH_Y;
  ASSERT_EQ(graph_add_function("f", g, engine_, 1, &y, 1, &err_), 1);
  GraphSceneView v = view(0, {g});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  const GLuint program = g->program, vs = g->vertex_shader, fs = g->fragment_shader;
  const GLuint vb = g->vertex_buffer, ib = g->index_buffer;
  ASSERT_TRUE(program && vs && fs && vb && ib);
  // Freeing deletes the graph's buffers at once. The program and shaders stay in the cache for any
  // graph with the same text.
  graph_free(g);
  EXPECT_FALSE(glIsBuffer(vb));
  EXPECT_FALSE(glIsBuffer(ib));
  EXPECT_TRUE(glIsProgram(program)) << "kept for a graph of the same text";
  graph_release_programs();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(glIsShader(vs));
  EXPECT_FALSE(glIsShader(fs));
}

TEST_F(GraphGlsl, ProgramIsRebuiltOnlyWhenDirty) {
  define("f(x)=x\n");
  Graph *g = graph(0);
  add(g, "f", {GRAPH_Y});
  colour(g, 1, 0, 0);
  GraphSceneView v = view(0, {g});
  /* Each step's red component changes the text, except where noted. */
  struct Step {
    unsigned dirty;
    double red;
    bool rebuilt;
  };
  // Every step changes the red constant, so the text differs. Only the ARGS, CONSTANT and FUNCTION
  // flags lead to a rebuild. With no flag or ARG_IDS, the old program stays. The last step repeats
  // 0.375, so its text is unchanged and the cache gives back the same program.
  const Step steps[] = {{GRAPH_DIRTY_ARGS, 0.5, true},      {0, 0.25, false},
                        {GRAPH_DIRTY_ARG_IDS, 0.75, false}, {GRAPH_DIRTY_CONSTANT, 0.125, true},
                        {GRAPH_DIRTY_FUNCTION, 0.375, true}, {GRAPH_DIRTY_FUNCTION, 0.375, false}};
  // No program has been built before the loop, so the first step differs from 0.
  GLuint program = 0;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    graph_set_constant(g, GRAPH_R, steps[i].red);
    g->dirty = steps[i].dirty;
    graph_update_gl(&v);
    EXPECT_EQ(g->program != program, steps[i].rebuilt) << "step " << i;
    program = g->program;
  }
}

/* ======== Variables read from uniforms ======== */

/* The uniform's value in the program, one or two floats. */
std::vector<float> uniform_value(GLuint program, const char *name, int count) {
  // A float uniform fills only the first of the two slots. count decides how many are returned.
  GLint location = glGetUniformLocation(program, name);
  if (location == -1) return {};
  float value[2] = {0, 0};
  glGetUniformfv(program, location, value);
  return std::vector<float>(value, value + count);
}

/* The shaders declare the variables their own functions read, once each;
   the graph lists every one for the uniform setter. */
TEST_F(GraphGlsl, VariableUniformsAreDeclaredWhereTheyAreRead) {
  // a is read in p and c, so both shaders declare it. z is read only in c, so only the fragment
  // shader does. A real value becomes a float uniform and a complex one a vec2.
  define("a=0.5\nz=1+2i\np(s,t)={s,t*a}\nc(s,t)={a,real(z),imag(z)*a}\n");
  Graph *g = graph(2);
  add(g, "p", {GRAPH_X, GRAPH_Y});
  graph_set_constant(g, GRAPH_A, 1.0);
  add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
  GraphSceneView v = view(0, {g});
  const char *vertex[GRAPH_MAX_SOURCES], *fragment[GRAPH_MAX_SOURCES];
  ASSERT_GT(graph_build_vertex_shader(vertex, &v, g), 0);
  ASSERT_GT(graph_build_fragment_shader(g, fragment), 0);
  expect_lines(vertex[0], "#version 120\nuniform vec4 scale;\nuniform vec4 offset;\nvarying vec4 params;\nuniform float v_a;\n",
               "vertex declarations");
  expect_lines(fragment[0], "#version 120\nvarying vec4 params;\nuniform float v_a;\nuniform vec2 v_z;\n",
               "fragment declarations");
  std::vector<std::string> listed;
  for (int i = 0; i < g->nvariables; i++) listed.push_back(g->variables[i].uniform);
  // The graph lists each variable once, in order of first use.
  EXPECT_EQ(listed, (std::vector<std::string>{"v_a", "v_z"}));
}

/* Only a curve that could jump carries the break test (and so its value
   function) into the fragment shader: sums, products, sines, whole powers
   and division by a nonzero constant cannot, whatever a variable holds;
   division by anything else, tan, roots, logarithms, fractional powers and
   steps can, also inside a definition the curve calls. */
TEST_F(GraphGlsl, OnlyCurvesThatCouldJumpCarryTheBreakTest) {
  define("a=0.5\nrecip(u)=1/u\n");
  const struct {
    const char *body;
    bool test;
  } cases[] = {
      {"x*x+1", false},         {"sin(x)*cos(2*x)", false}, {"x^9-x", false},  {"x/2+3/10", false},
      {"abs(x)+max(x,1)", false}, {"a*x-atan(x)", false},    {"-x^0", false},   {"1/x", true},
      {"tan(x)", true},         {"sqrt(x)", true},          {"x^0.5", true},   {"x^-1", true},
      {"x/a", true},            {"log(x)", true},           {"x>=0", true},    {"recip(x)+x", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    // f is redefined for every row, while a and recip stay from above.
    define(std::string("f(x)=") + c.body + "\n");
    Graph *g = graph(0);
    add(g, "f", {GRAPH_Y});
    graph_set_constant(g, GRAPH_A, 1.0);
    const char *fragment[GRAPH_MAX_SOURCES];
    int n = graph_build_fragment_shader(g, fragment);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(fragment[n - 1]).find("graph_gap()") != std::string::npos, c.test) << fragment[n - 1];
    bool carried = false;
    // The value function counts as carried if its own string is among the fragment sources.
    for (int i = 0; i < n; i++) carried = carried || fragment[i] == g->functions[0].code.text;
    EXPECT_EQ(carried, c.test);
  }
}

/* A panel refills the graph after every change. A new value of a variable
   keeps the program and only sets its uniform; a new type of the variable,
   a new text of the function or of a definition it calls builds a new
   one. The uniforms hold the console's values as floats. */
TEST_F(GraphGlsl, ValueChangeKeepsTheProgramTypeOrTextChangeBuildsANewOne) {
  define("a=1\ng(y)=y\nf(x)=g(x)*real(a)+imag(a)\n");
  struct Step {
    const char *defs;
    bool rebuilt;
    std::vector<float> value; /* of v_a: real, or real and imaginary */
  };
  // Values keep the program, but a=1+2i turns a complex and builds a new one, as does going back
  // to a real 4. New text in f, or in the g that f calls, also builds one. b, which f does not
  // read, builds nothing.
  const Step steps[] = {
      {"a=2\n", false, {2.0f}},
      {"a=-0.1\n", false, {-0.1f}},
      {"a=2*3+1\n", false, {7.0f}},
      {"a=1+2i\n", true, {1.0f, 2.0f}},
      {"a=0.3-1i\n", false, {0.3f, -1.0f}},
      {"a=4\n", true, {4.0f}},
      {"f(x)=g(x)*real(a)-imag(a)\n", true, {4.0f}},
      {"g(y)=y*2\n", true, {4.0f}},
      {"b=5\n", false, {4.0f}},
  };
  Graph *g = graph(0);
  GraphSceneView v = view(0, {g});
  // Refilling the map as a panel does after every change, and updating, is what decides between a
  // new program and the old one.
  auto refill = [&] {
    graph_reset(g);
    graph_set_args(g, graph_kinds[0].nargs, graph_kinds[0].args);
    add(g, "f", {GRAPH_Y});
    colour(g, 1, 0, 0);
    graph_update_gl(&v);
  };
  refill();
  GLuint program = g->program;
  ASSERT_NE(program, 0u) << messages();
  for (const Step &step : steps) {
    SCOPED_TRACE(step.defs);
    define(step.defs);
    refill();
    ASSERT_NE(g->program, 0u) << messages();
    EXPECT_EQ(g->program != program, step.rebuilt);
    program = g->program;
    EXPECT_EQ(uniform_value(program, "v_a", (int)step.value.size()), step.value);
  }
}

/* The card draws the new values at once: a surface over y in -a..a
   coloured by the parts of z and a/2, drawn, the values changed, drawn
   again with the same program. */
TEST_F(GraphGlsl, NewVariableValuesAreDrawnWithoutANewProgram) {
  define("a=1\nz=0.25+0.5i\np(s,t)={s,t*a}\nc(s,t)={real(z),imag(z),a/2}\n");
  params_[GRAPH_S] = {1, 0, 0, 5, 0, 0, 0, -1, 1};
  params_[GRAPH_T] = {1, 0, 0, 5, 0, 0, 0, -1, 1};
  struct Picture {
    const char *defs;
    double a;
    std::vector<int> colour; /* 255 times the console's real(z), imag(z), a/2 */
  };
  // The colours are 255 times the parts, rounded and clamped: 0.25 gives 64, and for z = 1-1i the
  // imaginary -1 clamps to 0 and a/2 = 0.375 gives 96.
  const Picture pictures[] = {
      {"a=1\nz=0.25+0.5i\n", 1.0, {64, 128, 128}},
      {"a=0.5\nz=0.75+0.125i\n", 0.5, {191, 32, 64}},
      {"a=0.75\nz=1-1i\n", 0.75, {255, 0, 96}},
  };
  Graph *g = graph(2);
  GraphSceneView v = view(0, {g});
  graph_scene_update_sampling(&v);
  const int n = 32;
  GLuint program = 0;
  for (const Picture &p : pictures) {
    SCOPED_TRACE(p.defs);
    define(p.defs);
    graph_reset(g);
    graph_set_args(g, graph_kinds[2].nargs, graph_kinds[2].args);
    add(g, "p", {GRAPH_X, GRAPH_Y});
    graph_set_constant(g, GRAPH_A, 1.0);
    add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
    graph_update_gl(&v);
    if (program) {
      EXPECT_EQ(g->program, program) << "a new value needs no new program";
    }
    program = g->program;
    // A new target for each picture, so every picture starts from white.
    Target target(n, n, -1, 1, -1, 1);
    ASSERT_TRUE(target.complete());
    graph_draw_graphs(&v);
    for (int y = 0; y < n; y++) {
      // The row centre in -1..1: row 0 is at -1 + 2*0.5/32 = -0.96875.
      double at = -1 + 2 * (y + 0.5) / n;
      // Rows within 0.1 of the surface edge at ±a are skipped.
      if (std::fabs(std::fabs(at) - p.a) < 0.1) continue; /* the edge */
      std::vector<int> want = std::fabs(at) < p.a ? std::vector<int>{p.colour[0], p.colour[1], p.colour[2], 255}
                                                  : std::vector<int>{255, 255, 255, 255};
      std::vector<int> got = target.pixel(n / 2, y);
      for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], 1.5) << "row " << y << ": " << rgba(got);
      // Stops at the first failing row, so one wrong picture gives one message.
      if (HasFailure()) return;
    }
  }
}

/* ======== Pictures ======== */

TEST_F(GraphGlsl, CurveIsDrawnWhereItLies) {
  define("f(x)=x\n");
  Graph *g = graph(0);
  add(g, "f", {GRAPH_Y});
  colour(g, 1, 0, 0);
  GraphSceneView v = view(0, {g});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  // With y = x over -1..1, pixel (i,i) lies on the line. The checks 6 pixels away and on the
  // mirrored row must stay white, except near the centre, where the mirror comes within 6 pixels
  // of the line.
  const int n = 64;
  Target target(n, n, -1, 1, -1, 1);
  ASSERT_TRUE(target.complete());
  graph_draw_graphs(&v);
  for (int i = 2; i < n - 2; i++) {
    std::vector<int> on = target.pixel(i, i);
    EXPECT_TRUE(on[0] > 200 && on[1] < 80 && on[2] < 80) << "on the line at " << i << ": " << rgba(on);
    for (int j : {i - 6, i + 6, n - 1 - i}) {
      if (j < 0 || j >= n || std::abs(j - i) < 6) continue;
      std::vector<int> off = target.pixel(i, j);
      EXPECT_EQ(off, (std::vector<int>{255, 255, 255, 255})) << "off the line at " << i << "," << j;
    }
  }
  /* The state the drawing used is put back. */
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  GLint value = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE0);
}

TEST_F(GraphGlsl, SurfaceColourFunctionSeesParameterValues) {
  /* s in 2..4 and t in -1..1 drawn at x = s, y = t, coloured by where it is. */
  define("p(s,t)={s,t}\nc(s,t)={(s-2)/2,(t+1)/2,0.5}\n");
  params_[GRAPH_S] = {1, 0, 0, 9, 0, 0, 0, 2, 4};
  params_[GRAPH_T] = {1, 0, 0, 5, 0, 0, 0, -1, 1};
  Graph *g = graph(2);
  add(g, "p", {GRAPH_X, GRAPH_Y});
  graph_set_constant(g, GRAPH_A, 1.0);
  add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
  GraphSceneView v = view(0, {g});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  const int n = 32;
  // The projection covers exactly s in 2..4 and t in -1..1, so the surface fills the target. Pixel
  // x's centre u = (x+0.5)/n is then (s-2)/2, the red that c gives.
  Target target(n, n, 2, 4, -1, 1);
  ASSERT_TRUE(target.complete());
  graph_draw_graphs(&v);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      std::vector<int> p = target.pixel(x, y);
      double u = (x + 0.5) / n, w = (y + 0.5) / n;
      EXPECT_NEAR(p[0], u * 255, 2.5) << x << "," << y;
      EXPECT_NEAR(p[1], w * 255, 2.5) << x << "," << y;
      EXPECT_NEAR(p[2], 127.5, 1.5) << x << "," << y;
      if (HasFailure()) return;
    }
}

TEST_F(GraphGlsl, WireframeAndTableColoursUseTheirUnits) {
  /* A table of red on the left half and green on the right colours a
     surface over the unit square with the wireframe on: 9 samples give 8
     intervals, so the wireframe texture repeats twice and its lines fall on
     u, v = 0 and 0.5. */
  const int img = table("img", 2, 1, 3, 0, {255, 0, 0, 0, 255, 0});
  (void)img;
  // The colour function passes its first argument, s on this surface, as the table's x, so the
  // left half of the square is red and the right half green.
  define("c(x,z)=img(x,0.5)\np(s,t)={s,t}\n");
  params_[GRAPH_S] = {1, 0, 0, 9, 0, 0, 0, 0, 1};
  params_[GRAPH_T] = {1, 0, 0, 9, 0, 0, 0, 0, 1};
  Graph *g = graph(2);
  add(g, "p", {GRAPH_X, GRAPH_Y});
  graph_set_constant(g, GRAPH_A, 1.0);
  add(g, "c", {GRAPH_R, GRAPH_G, GRAPH_B});
  graph_set_wireframe(g, 1);
  GraphSceneView v = view(0, {g});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  const int n = 64;
  Target target(n, n, 0, 1, 0, 1);
  ASSERT_TRUE(target.complete());
  graph_draw_graphs(&v);
  // (16,16) and (48,48) lie a quarter way between the lines in both directions. (16,32) lies on
  // the line at v = 0.5 and (32,48) on the line at u = 0.5.
  std::vector<int> left = target.pixel(16, 16), right = target.pixel(48, 48);
  EXPECT_TRUE(left[0] > 240 && left[1] < 16 && left[2] < 16) << rgba(left);
  EXPECT_TRUE(right[0] < 16 && right[1] > 240 && right[2] < 16) << rgba(right);
  /* On a wireframe line the colour is darkened. */
  std::vector<int> line_left = target.pixel(16, 32), line_right = target.pixel(32, 48);
  EXPECT_LT(line_left[0], 200) << rgba(line_left);
  EXPECT_GT(line_left[0], 60) << rgba(line_left);
  EXPECT_LT(line_right[1], 200) << rgba(line_right);
  EXPECT_GT(line_right[1], 60) << rgba(line_right);
}

TEST_F(GraphGlsl, SurfacesAreDrawnBeforeCurves) {
  /* A blue surface filling the view, listed after a red curve: the curve
     still shows on top. */
  define("f(x)=x\np(s,t)={s,t}\n");
  params_[GRAPH_S] = {1, 0, 0, 3, 0, 0, 0, -1, 1};
  params_[GRAPH_T] = {1, 0, 0, 3, 0, 0, 0, -1, 1};
  Graph *curve = graph(0);
  add(curve, "f", {GRAPH_Y});
  colour(curve, 1, 0, 0);
  Graph *surface = graph(2);
  add(surface, "p", {GRAPH_X, GRAPH_Y});
  colour(surface, 0, 0, 1);
  GraphSceneView v = view(0, {curve, surface});
  graph_scene_update_sampling(&v);
  graph_update_gl(&v);
  const int n = 32;
  Target target(n, n, -1, 1, -1, 1);
  ASSERT_TRUE(target.complete());
  graph_draw_graphs(&v);
  // Pixel (10,10) lies on the y = x curve. (10,24) lies only on the surface.
  std::vector<int> on = target.pixel(10, 10), off = target.pixel(10, 24);
  /* A smooth line covers its centre pixels only in part: some red over the
     blue shows the curve came last (an opaque surface after it would leave
     pure blue). */
  EXPECT_TRUE(on[0] > 100 && on[1] == 0) << rgba(on);
  EXPECT_EQ(off, (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(GraphGlsl, GraphWithoutAProgramIsNotDrawn) {
  /* A one-argument function on a surface: the first build fails. */
  define("g(x)=x\n");
  Graph *g = graph(2);
  int both[2] = {GRAPH_X, GRAPH_Y};
  // The one-argument g on a two-argument surface makes the first build fail, so the graph never
  // gets a program.
  ASSERT_EQ(graph_add_function("g", g, engine_, 1, both, 1, &err_), 1);
  GraphSceneView v = view(0, {g});
  graph_scene_update_sampling(&v);
  calc_stream_reset(&err_);
  graph_update_gl(&v);
  EXPECT_EQ(g->program, 0u);
  EXPECT_NE(messages(), "");
  Target target(8, 8, -1, 1, -1, 1);
  // The target is already white, so any pixel the draw touched would show.
  graph_draw_graphs(&v);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(target.pixel(x, y), (std::vector<int>{255, 255, 255, 255}));
}

/* Without a context the GL entry points cannot be loaded: the update says
   so on the scene's stream, touches no graph and returns 0; ending the
   process is the caller's choice. Run in a fresh process, where no earlier
   test has loaded them. */
TEST(GraphGlLoad, MissingEntryPointsFailTheUpdateWithAMessage) {
  // The threadsafe style runs the child as a fresh process, where no GL entry points have been
  // loaded yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Graph *g = graph_create();
  GraphParam params[GRAPH_COMPONENT_COUNT] = {};
  int axes[3] = {0, 1, 2};
  Graph *list[1] = {g};
  CalcStream err = calc_stream_file(stderr);
  // A 2D view of the one graph with no viewport recorded, whose errors go straight to stderr,
  // where the death test looks for "OpenGL".
  GraphSceneView v = {0, nullptr, params, axes, 2, list, 1, &err};
  // The child exits with 0 only if the update returns 0 and leaves the graph without a program or
  // vertex buffer. Any other result exits with 3.
  EXPECT_EXIT(exit(graph_update_gl(&v) == 0 && g->program == 0 && g->vertex_buffer == 0 ? 0 : 3),
              ::testing::ExitedWithCode(0), "OpenGL");
  // Runs in the parent, which never called the update on this graph.
  graph_free(g);
}

} // namespace
