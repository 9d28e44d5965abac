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
#include "doc/slider_item.h"
#include "doc/symbols_section.h"
#include "doc/view.h"
#include "doc/wsblock.h"
#include "doc/worksheet.h"
#include "doc/wsrecord.h"
#include "graphlib/graph_glsl.h"
#include "graphlib/scene.h"

static GraphScene *scene;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  calc_lut_sampler_register();
  scene = graph_scene_create();
  return 0;
}

enum { kMaxSteps = 4096, kMaxItems = 64 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CalcEngine *engine = calc_create();
  CalcStream *null = calc_null_stream();
  calc_run_text(null, engine, calc_standard_definitions, null);

  MemorySource source(data, size);
  WsReader reader(&source);
  std::vector<std::unique_ptr<FuncItem>> funcs;
  std::vector<std::unique_ptr<BitmapItem>> bitmaps;
  std::vector<SliderItem> sliders;
  GraphViewSettings view;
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
    bool sound = bitmap_item_read(&reader, b.get(), engine, null);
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
    if (symbols_section_read(&reader, engine, null, null) >= 0 || source.Remaining() != before) continue;
    ws_read_view_settings(&reader, &view); // reads "grap" or skips any other block whole
    if (source.Remaining() == before) reader.SkipRecord();
  }

  // Every slider assigns its variable; the view goes to the scene.
  for (const SliderItem &s : sliders)
    if (slider_bind(engine, s.name)) slider_assign_value(engine, s.name, s.low);
  graph_view_apply(&view, scene, 640, 480);

  // Graphs and shader text of every function item.
  for (auto &f : funcs) {
    Graph *graph = graph_create();
    graph_scene_clear_graphs(scene);
    func_item_build_graph(f.get(), graph, scene, engine, null, null);
    GraphSceneView sv = graph_scene_view(scene);
    const char *sources[GRAPH_MAX_SOURCES];
    graph->nsamplers = 0;
    int n = graph_build_vertex_shader(sources, &sv, graph);
    for (int i = 0; i < n; i++) (void)strlen(sources[i]);
    n = graph_build_fragment_shader(graph, sources);
    for (int i = 0; i < n; i++) (void)strlen(sources[i]);
    graph_scene_clear_graphs(scene);
    graph_free(graph);
  }

  bitmaps.clear();
  calc_destroy(engine);
  calc_lut_clear_all();

  // The whole load procedure as the program opens a file, then every shown
  // function item's graph.
  engine = calc_create();
  calc_run_text(null, engine, calc_standard_definitions, null);
  Worksheet ws;
  worksheet_init(&ws);
  MemorySource whole(data, size);
  worksheet_load(&ws, engine, &whole, null);
  for (auto &entry : ws.functions.entries) {
    if (!entry.item.shown) continue;
    Graph *graph = graph_create();
    graph_scene_clear_graphs(scene);
    func_item_build_graph(&entry.item, graph, scene, engine, null, null);
    graph_scene_clear_graphs(scene);
    graph_free(graph);
  }
  calc_destroy(engine);
  calc_lut_clear_all();
  return 0;
}
