// libFuzzer target: reads arbitrary bytes as worksheet records, handing
// every block it meets to the reader of that block (function, bitmap and
// slider items, view settings, user definitions), then builds each function
// item's graph and both shaders' source text (no GL).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/bitmap_item.h"
#include "doc/function_item.h"
#include "doc/runtime.h"
#include "doc/slider_item.h"
#include "doc/symbols_section.h"
#include "doc/view.h"
#include "doc/wsblock.h"
#include "doc/worksheet.h"
#include "doc/wsrecord.h"
#include "graphlib/graph_program.h"
#include "graphlib/scene.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

// A run with a scene and every message discarded.
static RuntimeOptions quiet_options() {
  RuntimeOptions options;
  options.scene = true;
  options.out = calc_null_stream();
  options.err = calc_null_stream();
  return options;
}

enum { kMaxSteps = 4096, kMaxItems = 64 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Runtime rt;
  if (!runtime_open(&rt, quiet_options())) return 0;
  CalcEngine *engine = rt.engine;
  GraphScene *scene = rt.scene;
  CalcStream *null = rt.err;

  MemorySource source(data, size);
  WsReader reader(&source);
  std::vector<std::unique_ptr<FuncItem>> funcs;
  std::vector<std::unique_ptr<BitmapItem>> bitmaps;
  BitmapBudget budget;
  std::vector<SliderItem> sliders;
  GraphViewSettings view;
  FuncSymbolSet panel_symbols; // the function items' symbols
  graph_view_defaults(&view);

  for (int step = 0; step < kMaxSteps && reader.ok(); step++) {
    WsHeader header;
    if (!reader.PeekHeader(&header)) break;
    long long before = source.Remaining();
    if (strcmp(header.tag, "strn") == 0 && (int)funcs.size() < kMaxItems) {
      // A function item's records start with its "FuncPanel" string.
      auto f = std::make_unique<FuncItem>();
      func_item_init(f.get(), (int)funcs.size() + 1, (int)(size % GRAPH_KIND_COUNT));
      func_item_read(&reader, f.get());
      funcs.push_back(std::move(f));
      if (source.Remaining() == before) reader.SkipRecord();
      continue;
    }
    if (strcmp(header.tag, "sect") != 0) {
      // Labels, version and stray records between blocks.
      reader.SkipRecord();
      continue;
    }
    // Each block reader leaves a block that is not its own unread.
    auto b = std::make_unique<BitmapItem>();
    bitmap_item_init(b.get(), (int)bitmaps.size() + 1);
    bool sound = bitmap_item_read(&budget, &reader, b.get(), engine, null);
    if (sound || source.Remaining() != before) {
      bitmaps.push_back(std::move(b));
      continue;
    }
    SliderItem slider;
    sound = slider_item_read(&reader, &slider);
    if (sound || source.Remaining() != before) {
      sliders.push_back(slider);
      continue;
    }
    if (symbols_section_read(&reader, engine, &panel_symbols, null, null) >= 0 || source.Remaining() != before) continue;
    ws_read_view_settings(&reader, &view); // reads "grap" or skips any other block whole
    if (source.Remaining() == before) reader.SkipRecord();
  }

  // Every slider assigns its variable; the view goes to the scene.
  for (const SliderItem &s : sliders)
    if (slider_bind(engine, s.name)) slider_assign_value(engine, s.name, s.low);
  graph_view_apply(&view, scene, 640, 480);

  // Graphs and shader text of every function item.
  for (auto &f : funcs) {
    GraphPtr owned(graph_create());
    Graph *graph = owned.get();
    graph_scene_clear_graphs(scene);
    func_item_define(f.get(), engine, &panel_symbols, null, null);
    func_item_build_graph(f.get(), graph, scene, engine, null);
    GraphSceneView sv = graph_scene_view(scene);
    const char *sources[GRAPH_MAX_SOURCES];
    graph->nsamplers = 0;
    int n = graph_build_vertex_shader(sources, &sv, graph);
    for (int i = 0; i < n; i++) (void)strlen(sources[i]);
    n = graph_build_fragment_shader(graph, sources);
    for (int i = 0; i < n; i++) (void)strlen(sources[i]);
    graph_scene_clear_graphs(scene);
  }

  bitmaps.clear();
  runtime_close(&rt);

  // The whole load procedure as the program opens a file, then every shown
  // function item's graph.
  if (!runtime_open(&rt, quiet_options())) return 0;
  Worksheet ws;
  worksheet_init(&ws);
  MemorySource whole(data, size);
  worksheet_load(&ws, rt.engine, &whole, rt.err);
  std::vector<GraphPtr> graphs;
  runtime_build_graphs(&rt, &ws, &graphs);
  graph_scene_clear_graphs(rt.scene);
  graphs.clear();
  runtime_close(&rt);
  return 0;
}
