/* Start-up and shut-down of a run, and building a worksheet's graphs into its scene. */
#include "doc/runtime.h"

#include <cstdio>

#include "doc/runtime_engine.h"
#include "doc/view.h"
#include "doc/worksheet.h"
#include "graphlib/program_cache.h"
#include "graphlib/texture.h"

// The streams are set before anything can fail, so each failure message below has a stream to go
// to. The out and err members may point into rt itself.
bool runtime_open(Runtime *rt, const RuntimeOptions &options) {
  rt->std_out = calc_stream_file(stdout);
  rt->std_err = calc_stream_file(stderr);
  rt->out = options.out ? options.out : &rt->std_out;
  rt->err = options.err ? options.err : &rt->std_err;

  rt->luts = runtime_registry_open();
  if (!rt->luts) {
    calc_print(rt->err, "vantrel: out of memory at start-up\n");
    return false;
  }
  // A listener that cannot be registered leaves textures false but does not make the open fail.
  if (options.textures) rt->textures = graph_textures_listen(rt->luts) >= 0;
  /* Errors of the standard definitions go to standard error, not to the log. */
  rt->engine = runtime_engine_create(rt->luts, &rt->std_out, &rt->std_err);
  if (rt->engine && options.scene) {
    rt->scene = graph_scene_create();
    if (rt->scene) graph_view_scene_defaults(rt->scene);
  }
  // runtime_close tears down whatever was made so far and accepts a null engine or scene.
  if (!rt->engine || (options.scene && !rt->scene)) {
    calc_print(rt->err, "vantrel: out of memory at start-up\n");
    runtime_close(rt);
    return false;
  }
  if (rt->scene) rt->scene->err = rt->err;
  return true;
}

void runtime_close(Runtime *rt) {
  graph_scene_free(rt->scene);
  if (rt->scene) graph_release_programs();
  rt->scene = nullptr;
  if (rt->engine) calc_destroy(rt->engine);
  rt->engine = nullptr;
  /* The texture listener must not outlive the registry it serves. */
  if (rt->luts && graph_textures_registry() == rt->luts) graph_textures_serve(nullptr);
  rt->textures = false;
  runtime_registry_close(rt->luts);
  rt->luts = nullptr;
}

bool runtime_build_graphs(Runtime *rt, Worksheet *ws, std::vector<GraphPtr> *graphs) {
  // graphs is left untouched when the run has no scene.
  if (!rt->scene) return false;
  graph_scene_clear_graphs(rt->scene);
  bool ok = true;
  for (auto &entry : ws->functions.entries) {
    if (!entry.item.shown) continue;
    GraphPtr graph(graph_create());
    if (!graph) {
      ok = false;
      continue;
    }
    bool defined = func_item_define(&entry.item, rt->engine, &ws->panel_symbols, rt->err, rt->err);
    // The build is evaluated first, so it runs even when the definition failed. A failed
    // definition still makes the result false.
    ok = func_item_build_graph(&entry.item, graph.get(), rt->scene, rt->engine, rt->err) && defined && ok;
    // The graph is kept even when its build failed, so graphs owns every graph the scene may list.
    graphs->push_back(std::move(graph));
  }
  return ok;
}
