/* Graph benchmarks in one 800x600 offscreen context.
   G1: a changed 3D surface equation to a linked program (define, compile
       check, translate, build, compile and link), beside the driver
       compiling and linking a minimal hand-written shader pair computing the
       same changed function; the driver on the graph's own two texts is
       reported beside them.
   G2: the steady-state cost of the graphs in a frame (graph_update_gl and
       graph_draw_graphs, grid unchanged) for a 200x200 3D surface with
       wireframe, for a 2D curve and for ten 2D curves, beside a minimal
       hand-written GL program per function drawing the same grid with a
       hand-written shader of the same function. glFinish closes every iteration on both sides. The whole
       graph_scene_draw frame is reported beside it, without a peer.
   G3: one slider step (the variable set, the graphs built again, a frame)
       in a 3D scene of 1, 5 and 10 graphs using it, alternately a surface
       and a parametric curve, beside a frame of the same scene that only
       draws.
   P1: a graph drawn per pixel over the whole 800x600 window (the slower of
       an implicit curve and a domain colouring, both reported) beside the
       200x200 3D surface of G2, each the graphs' part of a frame. */
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"
#include "doc/function_item.h"
#include "doc/view.h"
#include "engine/calc.h"
#include "graphlib/graph.h"
#include "graphlib/graph_mesh.h"
#include "graphlib/offscreen.h"
#include "graphlib/scene.h"
#include "graphlib/texture.h"

namespace {

const int kWidth = 800, kHeight = 600;

bool context_ready = false;
CalcStream err_stream;
CalcLutRegistry *luts = nullptr; /* the engine's and the texture listener's */
CalcEngine *engine = nullptr;

/* A scene of one graph of one function item (or of count, the k-th
   function raised by k/10), drawn once so that every buffer, program and
   recorded viewport is in place. */
struct Setup {
  GraphScene *scene = nullptr;
  Graph *graph = nullptr; /* the first */
  FuncItem item;
  std::vector<Graph *> more_graphs;
  std::vector<FuncItem> more_items;
  GraphSceneView view;
};

/* The k-th of count functions of a setup. */
std::string NthText(const char *text, int k) { return k ? std::string(text) + "+" + std::to_string(k) + "/10" : text; }

bool MakeSetup(Setup *s, int mode_3d, int kind, const char *text, int count = 1) {
  s->scene = graph_scene_create();
  s->scene->err = &err_stream;
  graph_view_scene_defaults(s->scene);
  GraphViewSettings settings;
  graph_view_defaults(&settings);
  settings.mode = mode_3d ? 1 : 0;
  graph_view_apply(&settings, s->scene, kWidth, kHeight);
  s->graph = graph_create();
  func_item_init(&s->item, 1, kind);
  s->item.wireframe = mode_3d != 0;
  func_item_text(&s->item, 0) = text;
  if (!(func_item_define(&s->item, engine, nullptr, &err_stream, &err_stream) && func_item_build_graph(&s->item, s->graph, s->scene, engine, &err_stream))) return false;
  s->more_items.resize(count - 1);
  for (int k = 1; k < count; k++) {
    FuncItem &item = s->more_items[k - 1];
    func_item_init(&item, k + 1, kind);
    item.wireframe = mode_3d != 0;
    func_item_text(&item, 0) = NthText(text, k);
    s->more_graphs.push_back(graph_create());
    if (!(func_item_define(&item, engine, nullptr, &err_stream, &err_stream) && func_item_build_graph(&item, s->more_graphs.back(), s->scene, engine, &err_stream))) return false;
  }
  graph_scene_draw(s->scene);
  glFinish();
  s->view = graph_scene_view(s->scene);
  return s->graph->program != 0;
}

void FreeSetup(Setup *s) {
  for (Graph *g : s->more_graphs) graph_free(g);
  s->more_graphs.clear();
  if (s->graph) graph_free(s->graph);
  if (s->scene) graph_scene_free(s->scene);
  s->graph = nullptr;
  s->scene = nullptr;
}

/* The same fixed-function matrices for both sides of a G2 case: graph
   units onto the viewport (2D), or a tilted view of the -1..1 box (3D). */
void SetMatrices(const Setup &s, int mode_3d) {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (mode_3d) {
    glMatrixMode(GL_PROJECTION);
    glOrtho(-2.0, 2.0, -1.5, 1.5, -3.0, 3.0);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-35.0f, 0.0f, 1.0f, 0.0f);
  } else {
    const GraphParam &x = s.scene->params[GRAPH_X], &y = s.scene->params[GRAPH_Y];
    glMatrixMode(GL_PROJECTION);
    glOrtho(x.minimum, x.maximum, y.minimum, y.maximum, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
  }
  glDisable(GL_DEPTH_TEST);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

/* Pixels of the framebuffer that are not the white it was cleared to. */
int DrawnPixels() {
  std::vector<unsigned char> p((size_t)kWidth * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int n = 0;
  for (size_t i = 0; i < p.size(); i += 4) n += p[i] != 255 || p[i + 1] != 255 || p[i + 2] != 255;
  return n;
}

/* {====== Hand-written peer */

GLuint CompileLink(const std::string &vertex, const std::string &fragment, std::string *log) {
  GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
  const char *v = vertex.c_str(), *f = fragment.c_str();
  glShaderSource(vs, 1, &v, nullptr);
  glCompileShader(vs);
  glShaderSource(fs, 1, &f, nullptr);
  glCompileShader(fs);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok && log) {
    char text[4096] = "";
    glGetShaderInfoLog(vs, sizeof text, nullptr, text);
    *log += text;
    glGetShaderInfoLog(fs, sizeof text, nullptr, text);
    *log += text;
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    *log += text;
  }
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

const char kPeerVertex3D[] =
    "#version 120\n"
    "uniform vec4 scale;\nuniform vec4 offset;\nvarying vec4 params;\n"
    "void main(void)\n{\n"
    "\tparams = gl_Vertex * scale + offset;\n"
    "\tparams.zw = gl_Vertex.xy * scale.zw;\n"
    "\tvec4 pin = vec4(params.x, sin(params.x)*cos(params.y), params.y, 1.0);\n"
    "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n}\n";
const char kPeerFragment3D[] =
    "#version 120\nvarying vec4 params;\n"
    "void main(void)\n{\n"
    "\tvec2 d = abs(fract(params.zw) - 0.5);\n"
    "\tfloat line = step(0.45, max(d.x, d.y));\n"
    "\tgl_FragColor = vec4(vec3(0.9, 0.1, 0.1) * (1.0 - line), 1.0);\n}\n";
const char kPeerVertex2D[] =
    "#version 120\n"
    "uniform vec4 scale;\nuniform vec4 offset;\nvarying vec4 params;\n"
    "void main(void)\n{\n"
    "\tparams = gl_Vertex * scale + offset;\n"
    "\tvec4 pin = vec4(params.x, sin(params.x)*cos(params.x*2.0), 0.0, 1.0);\n"
    "\tgl_Position = gl_ModelViewProjectionMatrix * pin;\n}\n";
const char kPeerFragment2D[] =
    "#version 120\nvarying vec4 params;\n"
    "void main(void)\n{\n\tgl_FragColor = vec4(0.9, 0.1, 0.1, 1.0);\n}\n";

/* The same grid as the graph's: w x h points on the unit square, indexed
   as triangles (surface) or one strip (curve). */
struct PeerMesh {
  std::vector<GLuint> programs; /* one per function */
  GLuint vertices = 0, indices = 0;
  int count = 0;
};

/* The hand-written shader of the k-th function: the call raised by k/10. */
std::string PeerVertex(int mode_3d, int k) {
  std::string vertex = mode_3d ? kPeerVertex3D : kPeerVertex2D;
  const std::string call = mode_3d ? "sin(params.x)*cos(params.y)" : "sin(params.x)*cos(params.x*2.0)";
  if (k) vertex.insert(vertex.find(call) + call.size(), "+" + std::to_string(k) + ".0/10.0");
  return vertex;
}

bool MakePeer(PeerMesh *m, const Setup &s, int mode_3d, std::string *log, int functions = 1) {
  const int w = s.graph->grid_width, h = s.graph->grid_height;
  for (int k = 0; k < functions; k++) {
    m->programs.push_back(CompileLink(PeerVertex(mode_3d, k), mode_3d ? kPeerFragment3D : kPeerFragment2D, log));
    if (!m->programs.back()) return false;
  }
  std::vector<float> v;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      v.push_back(w > 1 ? (float)i / (w - 1) : 0.0f);
      v.push_back(h > 1 ? (float)j / (h - 1) : 0.0f);
    }
  std::vector<GLuint> e;
  if (!mode_3d) {
    for (int i = 0; i < w; i++) e.push_back(i);
  } else {
    for (int r = 0; r + 1 < h; r++)
      for (int c = 0; c + 1 < w; c++) {
        GLuint k = r * w + c, W = w;
        GLuint quad[6] = {k, k + 1, k + W, k + 1, k + W + 1, k + W};
        e.insert(e.end(), quad, quad + 6);
      }
  }
  m->count = (int)e.size();
  glGenBuffers(1, &m->vertices);
  glBindBuffer(GL_ARRAY_BUFFER, m->vertices);
  glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &m->indices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, e.size() * sizeof(GLuint), e.data(), GL_STATIC_DRAW);
  /* Uniforms once: the grid spans the two arguments' ranges. */
  const GraphParam &a = s.scene->params[s.graph->args[0]];
  const GraphParam &b = s.scene->params[mode_3d ? s.graph->args[1] : s.graph->args[0]];
  for (GLuint program : m->programs) {
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "scale"), (float)(a.maximum - a.minimum), (float)(b.maximum - b.minimum),
                20.0f, 20.0f);
    glUniform4f(glGetUniformLocation(program, "offset"), (float)a.minimum, (float)b.minimum, 0.0f, 0.0f);
  }
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, m->vertices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->indices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  return true;
}

void FreePeer(PeerMesh *m) {
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  for (GLuint program : m->programs)
    if (program) glDeleteProgram(program);
  if (m->vertices) glDeleteBuffers(1, &m->vertices);
  if (m->indices) glDeleteBuffers(1, &m->indices);
}

void DrawPeer(const PeerMesh &m, int mode_3d) {
  glLineWidth(2.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  if (!mode_3d) {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  }
  for (GLuint program : m.programs) {
    glUseProgram(program);
    glDrawElements(mode_3d ? GL_TRIANGLES : GL_LINE_STRIP, m.count, GL_UNSIGNED_INT, nullptr);
  }
}

/* }====== */

const char kSurface[] = "sin(x)*cos(z)";
const char kCurve[] = "sin(x)*cos(x*2)";
const char kJumpingSurface[] = "sin(x)/(z+1.5)";

/* {====== G1: rebuild */

void G1Ours(benchmark::State &state, const char *surface) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  Setup s;
  if (!MakeSetup(&s, 1, 3, surface)) {
    FreeSetup(&s);
    return state.SkipWithError("the surface did not build");
  }
  long k = 0;
  for (auto _ : state) {
    /* A changed equation, as typed: the constant differs every time. */
    func_item_text(&s.item, 0) = std::string(surface) + "+" + std::to_string(++k) + "/1e6";
    bool ok = (func_item_define(&s.item, engine, nullptr, &err_stream, &err_stream) && func_item_build_graph(&s.item, s.graph, s.scene, engine, &err_stream));
    ok = graph_build_program(s.graph, &s.view) && ok;
    glFinish();
    if (!ok) {
      state.SkipWithError("a rebuild failed");
      break;
    }
  }
  state.SetLabel("3D surface, func_item_define + func_item_build_graph + graph_build_program");
  FreeSetup(&s);
}

/* The graph's two shader texts, each as one string. */
void ShaderTexts(Setup *s, std::string *vertex, std::string *fragment) {
  const char *sources[GRAPH_MAX_SOURCES];
  s->graph->nsamplers = 0; /* as graph_build_program does first */
  int n = graph_build_vertex_shader(sources, &s->view, s->graph);
  for (int i = 0; i < n; i++) *vertex += sources[i];
  n = graph_build_fragment_shader(s->graph, sources);
  for (int i = 0; i < n; i++) *fragment += sources[i];
}

/* The driver alone compiling and linking the graph's own two texts. */
void G1Texts(benchmark::State &state) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  Setup s;
  if (!MakeSetup(&s, 1, 3, kSurface)) {
    FreeSetup(&s);
    return state.SkipWithError("the surface did not build");
  }
  std::string vertex, fragment;
  ShaderTexts(&s, &vertex, &fragment);
  FreeSetup(&s);
  long k = 0;
  std::string log;
  for (auto _ : state) {
    /* Different text each time, so that no cache can answer. */
    std::string tag = "// " + std::to_string(++k) + "\n";
    GLuint program = CompileLink(vertex + tag, fragment + tag, &log);
    glFinish();
    if (!program) {
      state.SkipWithError(("the driver refused the texts: " + log.substr(0, 300)).c_str());
      break;
    }
    glDeleteProgram(program);
  }
  state.SetLabel("the graph's two shader texts, compile + link");
}

/* The floor: a minimal hand-written pair computing the same changed
   function, compiled and linked. */
void G1Peer(benchmark::State &state) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  std::string vertex = kPeerVertex3D, log;
  const std::string call = "sin(params.x)*cos(params.y)";
  size_t at = vertex.find(call) + call.size();
  long k = 0;
  for (auto _ : state) {
    std::string changed = vertex;
    changed.insert(at, "+" + std::to_string(++k) + ".0/1e6");
    GLuint program = CompileLink(changed, kPeerFragment3D, &log);
    glFinish();
    if (!program) {
      state.SkipWithError(("the driver refused the texts: " + log.substr(0, 300)).c_str());
      break;
    }
    glDeleteProgram(program);
  }
  state.SetLabel("minimal hand-written pair, compile + link");
}

/* }====== */

/* {====== G2: graphs per frame */

/* Times the graphs' part of a frame (update and draw) after one warm-up
   frame, in which the driver makes its state variants; the pixels that
   frame drew. */
int TimeGraphFrames(benchmark::State &state, Setup *s, int mode_3d) {
  SetMatrices(*s, mode_3d);
  graph_update_gl(&s->view);
  graph_draw_graphs(&s->view);
  glFinish();
  int drawn = DrawnPixels();
  for (auto _ : state) {
    graph_update_gl(&s->view);
    graph_draw_graphs(&s->view);
    glFinish();
  }
  return drawn;
}

void G2Ours(benchmark::State &state, int mode_3d, int count) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  Setup s;
  if (!MakeSetup(&s, mode_3d, mode_3d ? 3 : 0, mode_3d ? kSurface : kCurve, count)) {
    FreeSetup(&s);
    return state.SkipWithError("the graph did not build");
  }
  /* The frame cleared the dirty bits: the update only refills nothing and sets uniforms. */
  int drawn = TimeGraphFrames(state, &s, mode_3d);
  char label[96];
  snprintf(label, sizeof label, "%dx%d grid, %d pixels drawn", s.graph->grid_width, s.graph->grid_height, drawn);
  state.SetLabel(label);
  FreeSetup(&s);
}

void G2Peer(benchmark::State &state, int mode_3d, int count) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  Setup s;
  if (!MakeSetup(&s, mode_3d, mode_3d ? 3 : 0, mode_3d ? kSurface : kCurve, count)) {
    FreeSetup(&s);
    return state.SkipWithError("the graph did not build");
  }
  PeerMesh m;
  std::string log;
  if (!MakePeer(&m, s, mode_3d, &log, count)) {
    FreeSetup(&s);
    return state.SkipWithError(("peer program failed: " + log.substr(0, 300)).c_str());
  }
  SetMatrices(s, mode_3d);
  DrawPeer(m, mode_3d); /* warm-up */
  glFinish();
  int drawn = DrawnPixels();
  for (auto _ : state) {
    DrawPeer(m, mode_3d);
    glFinish();
  }
  char label[96];
  snprintf(label, sizeof label, "%dx%d grid, %d pixels drawn", s.graph->grid_width, s.graph->grid_height, drawn);
  state.SetLabel(label);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  FreePeer(&m);
  FreeSetup(&s);
}

void G2Frame(benchmark::State &state, int mode_3d, int count) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  Setup s;
  if (!MakeSetup(&s, mode_3d, mode_3d ? 3 : 0, mode_3d ? kSurface : kCurve, count)) {
    FreeSetup(&s);
    return state.SkipWithError("the graph did not build");
  }
  for (auto _ : state) {
    graph_scene_draw(s.scene);
    glFinish();
  }
  state.SetLabel("whole graph_scene_draw frame (no goal)");
  FreeSetup(&s);
}

/* }====== */

/* {====== G3: slider step */

/* A 3D scene of n graphs, alternately a surface and a parametric curve,
   all using the variable a, drawn once. */
struct SliderScene {
  GraphScene *scene = nullptr;
  std::vector<Graph *> graphs;
  std::vector<FuncItem> items;
  const CalcSymbol *a = nullptr;
};

bool MakeSliderScene(SliderScene *s, int n) {
  calc_run_text(nullptr, engine, "a=1\n", &err_stream);
  s->a = calc_symbol_lookup(engine, "a");
  s->scene = graph_scene_create();
  s->scene->err = &err_stream;
  graph_view_scene_defaults(s->scene);
  GraphViewSettings settings;
  graph_view_defaults(&settings);
  settings.mode = 1;
  graph_view_apply(&settings, s->scene, kWidth, kHeight);
  s->items.resize(n);
  for (int i = 0; i < n; i++) {
    FuncItem &item = s->items[i];
    bool surface = i % 2 == 0;
    func_item_init(&item, i + 1, surface ? 3 : 4);
    if (surface) {
      func_item_text(&item, 0) = "sin(x*a)*cos(z)+" + std::to_string(i) + "/10";
    } else {
      func_item_text(&item, 0) = "cos(t*a)";
      func_item_text(&item, 1) = "sin(t)*a+" + std::to_string(i) + "/10";
      func_item_text(&item, 2) = "t/4";
    }
    s->graphs.push_back(graph_create());
    if (!(func_item_define(&item, engine, nullptr, &err_stream, &err_stream) && func_item_build_graph(&item, s->graphs.back(), s->scene, engine, &err_stream))) return false;
  }
  graph_scene_draw(s->scene);
  glFinish();
  return s->a != nullptr;
}

void FreeSliderScene(SliderScene *s) {
  for (Graph *g : s->graphs) graph_free(g);
  if (s->scene) graph_scene_free(s->scene);
  s->graphs.clear();
  s->scene = nullptr;
}

/* One slider step as the desktop program takes it: the variable changes,
   every shown function is built again, the frame is drawn. */
void G3Ours(benchmark::State &state, int n) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  SliderScene s;
  if (!MakeSliderScene(&s, n)) {
    FreeSliderScene(&s);
    return state.SkipWithError("the scene did not build");
  }
  long k = 0;
  for (auto _ : state) {
    calc_variable_assign_real(engine, s.a->name, 1.0 + (double)(++k % 100) / 100.0, &err_stream);
    graph_scene_clear_graphs(s.scene);
    for (size_t i = 0; i < s.items.size(); i++)
      (func_item_define(&s.items[i], engine, nullptr, &err_stream, &err_stream) && func_item_build_graph(&s.items[i], s.graphs[i], s.scene, engine, &err_stream));
    graph_scene_draw(s.scene);
    glFinish();
  }
  state.SetLabel("variable set, graphs rebuilt, frame drawn");
  FreeSliderScene(&s);
}

/* The floor: the same scene's frame, drawn with nothing changed. */
void G3Peer(benchmark::State &state, int n) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  SliderScene s;
  if (!MakeSliderScene(&s, n)) {
    FreeSliderScene(&s);
    return state.SkipWithError("the scene did not build");
  }
  for (auto _ : state) {
    graph_scene_draw(s.scene);
    glFinish();
  }
  state.SetLabel("the same frame, nothing changed");
  FreeSliderScene(&s);
}

/* }====== */

/* {====== P1: per-pixel graphs */

const char kImplicit[] = "pf(x,y)=(x^2+y^2)^2-8*(x^2-y^2)+sin(3*x*y)\n";
const char kDomain[] = "pw(z)=(z-1)/(z^2+1)+z^3/20\n";

/* A 2D scene of one per-pixel graph over the default view, drawn once. */
bool MakeFieldSetup(Setup *s, int draw) {
  calc_run_text(nullptr, engine, draw == GRAPH_DRAW_DOMAIN ? kDomain : kImplicit, &err_stream);
  s->scene = graph_scene_create();
  s->scene->err = &err_stream;
  graph_view_scene_defaults(s->scene);
  GraphViewSettings settings;
  graph_view_defaults(&settings);
  graph_view_apply(&settings, s->scene, kWidth, kHeight);
  s->graph = graph_create();
  Graph *g = s->graph;
  graph_reset(g);
  g->draw = draw;
  const GraphKind &kind = graph_kinds[draw == GRAPH_DRAW_DOMAIN ? GRAPH_KIND_DOMAIN : GRAPH_KIND_IMPLICIT];
  graph_set_args(g, kind.nargs, kind.args);
  const char *name = draw == GRAPH_DRAW_DOMAIN ? "pw" : "pf";
  if (!graph_add_function(name, g, engine, 1, kind.values, draw == GRAPH_DRAW_DOMAIN ? 1 : 2, &err_stream)) return false;
  graph_set_constant(g, GRAPH_R, 0.9);
  graph_set_constant(g, GRAPH_G, 0.1);
  graph_set_constant(g, GRAPH_B, 0.1);
  graph_set_constant(g, GRAPH_A, 1.0);
  graph_scene_add_graph(s->scene, g);
  graph_scene_draw(s->scene);
  glFinish();
  s->view = graph_scene_view(s->scene);
  return g->program != 0;
}

/* Seconds per frame of the graph's part, over a few frames. */
double FieldFrameTime(Setup *s) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; i++) {
    graph_update_gl(&s->view);
    graph_draw_graphs(&s->view);
    glFinish();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 10;
}

/* draw 0: whichever of the two is slower, measured first. */
void P1Field(benchmark::State &state, int draw) {
  if (!context_ready) return state.SkipWithError("no offscreen context");
  Setup both[2];
  const int kinds[2] = {GRAPH_DRAW_IMPLICIT, GRAPH_DRAW_DOMAIN};
  int pick = draw == GRAPH_DRAW_DOMAIN ? 1 : 0;
  for (int k = 0; k < 2; k++) {
    if ((draw && kinds[k] != draw) || MakeFieldSetup(&both[k], kinds[k])) continue;
    for (Setup &s : both) FreeSetup(&s);
    return state.SkipWithError("a per-pixel graph did not build");
  }
  if (!draw) {
    SetMatrices(both[0], 0);
    FieldFrameTime(&both[0]); /* warm-up: the driver makes its state variants */
    FieldFrameTime(&both[1]);
    pick = FieldFrameTime(&both[1]) > FieldFrameTime(&both[0]) ? 1 : 0;
  }
  int drawn = TimeGraphFrames(state, &both[pick], 0);
  char label[96];
  snprintf(label, sizeof label, "%s, %dx%d, %d pixels drawn", pick ? "domain colouring" : "implicit curve", kWidth,
           kHeight, drawn);
  state.SetLabel(label);
  for (Setup &e : both) FreeSetup(&e);
}

/* }====== */

int Register() {
  benchmark::RegisterBenchmark("G1/ours", G1Ours, kSurface)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("G1/peer", G1Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("G1/info/driver on our texts", G1Texts)->Unit(benchmark::kMillisecond)->UseRealTime();
  /* A surface that could jump also carries its function and the break test in the fragment shader. */
  benchmark::RegisterBenchmark("G1/info/a surface that could jump", G1Ours, kJumpingSurface)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  const struct {
    const char *name;
    int mode_3d, count;
  } g2[] = {{"3D surface 200x200 wireframe", 1, 1}, {"2D curve", 0, 1}, {"10 2D curves", 0, 10}};
  for (const auto &c : g2) {
    benchmark::RegisterBenchmark((std::string("G2/ours/") + c.name).c_str(), G2Ours, c.mode_3d, c.count)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("G2/peer/") + c.name).c_str(), G2Peer, c.mode_3d, c.count)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("G2/info/") + c.name).c_str(), G2Frame, c.mode_3d, c.count)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RegisterBenchmark("P1/ours", P1Field, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("P1/peer", G2Ours, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("P1/info/implicit curve", P1Field, (int)GRAPH_DRAW_IMPLICIT)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("P1/info/domain colouring", P1Field, (int)GRAPH_DRAW_DOMAIN)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int n : {1, 5, 10}) {
    std::string graphs = std::to_string(n) + (n == 1 ? " graph" : " graphs");
    benchmark::RegisterBenchmark(("G3/ours/" + graphs).c_str(), G3Ours, n)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("G3/peer/" + graphs).c_str(), G3Peer, n)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  return 0;
}

const int registered = Register();

}  // namespace

int bench_graph_setup() {
  err_stream = calc_stream_file(stderr);
  luts = calc_lut_registry_create();
  calc_lut_sampler_register(luts);
  graph_textures_listen(luts);
  engine = calc_create(luts);
  calc_run_text(nullptr, engine, calc_standard_definitions, &err_stream);
  /* Both sides compile every time: the driver's on-disk cache would answer
     repeated texts from an earlier run. */
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  if (!graph_offscreen_begin(kWidth, kHeight, nullptr)) return 0;
  if (!graph_gl_load(&err_stream)) return 0;
  context_ready = true;
  return 1;
}

void bench_graph_teardown() {
  if (context_ready) {
    graph_release_textures();
    graph_offscreen_end();
  }
  graph_textures_serve(nullptr);
  if (engine) calc_destroy(engine);
  engine = nullptr;
  calc_lut_registry_destroy(luts);
  luts = nullptr;
}
