/* Start-up and shut-down of a run, and building a worksheet's graphs into its scene. */
#include "doc/runtime.h"

#include <cstdio>

#include "doc/view.h"
#include "doc/worksheet.h"
#include "graphlib/texture.h"

CalcEngine *runtime_engine_create(CalcStream *out, CalcStream *err) {
  CalcEngine *engine = calc_create();
  if (engine) calc_run_text(out, engine, calc_standard_definitions, err);
  return engine;
}

bool runtime_open(Runtime *rt, const RuntimeOptions &options) {
  rt->std_out = calc_stream_file(stdout);
  rt->std_err = calc_stream_file(stderr);
  rt->out = options.out ? options.out : &rt->std_out;
  rt->err = options.err ? options.err : &rt->std_err;

  calc_lut_clear_all();
  rt->sampler_listener = calc_lut_sampler_register();
  if (options.textures) {
    graph_textures_listen();
    rt->textures = true;
  }
  /* Errors of the standard definitions go to standard error, not to the log. */
  rt->engine = runtime_engine_create(&rt->std_out, &rt->std_err);
  if (rt->engine && options.scene) {
    rt->scene = graph_scene_create();
    if (rt->scene) graph_view_scene_defaults(rt->scene);
  }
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
  rt->scene = nullptr;
  if (rt->engine) calc_destroy(rt->engine);
  rt->engine = nullptr;
  if (rt->textures) graph_release_textures();
  rt->textures = false;
  if (rt->sampler_listener >= 0) calc_lut_listener_remove(rt->sampler_listener);
  rt->sampler_listener = -1;
  calc_lut_clear_all();
}

bool runtime_build_graphs(Runtime *rt, Worksheet *ws, std::vector<GraphPtr> *graphs) {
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
    ok = func_item_build_graph(&entry.item, graph.get(), rt->scene, rt->engine, rt->err, rt->err) && ok;
    graphs->push_back(std::move(graph));
  }
  return ok;
}
