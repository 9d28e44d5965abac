// libFuzzer target: loads arbitrary bytes as a worksheet the way the program
// opens one, builds every shown function item's graph into the scene and
// draws one frame offscreen (shaders compiled, buffers filled, textures
// bound), as the --render mode does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "doc/bytestream.h"
#include "doc/runtime.h"
#include "doc/view.h"
#include "doc/worksheet.h"
#include "graphlib/offscreen.h"
#include "graphlib/scene.h"

// Small enough that a frame costs little; large enough for variable sampling.
enum { kWidth = 96, kHeight = 64 };

static bool have_context = false;

// The driver keeps some allocations for the life of the process.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libEGL\nleak:libGLX\nleak:libGL.so\nleak:libglapi\nleak:_dri.so\nleak:libLLVM\nleak:libgallium\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  setenv("LP_NUM_THREADS", "0", 0); // llvmpipe draws on the fuzzer's thread
  have_context = graph_offscreen_begin(kWidth, kHeight, nullptr) != 0;
  if (!have_context) fprintf(stderr, "fuzz_render: no offscreen context; inputs are only loaded\n");
  return 0;
}

// A run with a scene and textures, every message discarded.
static RuntimeOptions quiet_options() {
  RuntimeOptions options;
  options.textures = true;
  options.scene = true;
  options.out = calc_null_stream();
  options.err = calc_null_stream();
  return options;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Runtime rt;
  if (!runtime_open(&rt, quiet_options())) return 0;
  {
    Worksheet ws;
    worksheet_init(&ws);
    MemorySource source(data, size);
    worksheet_load(&ws, rt.engine, &source, rt.err);
    if (have_context) {
      graph_view_apply(&ws.view, rt.scene, kWidth, kHeight);
      std::vector<GraphPtr> graphs;
      runtime_build_graphs(&rt, &ws, &graphs);
      graph_scene_draw(rt.scene);
      graph_scene_clear_graphs(rt.scene);
      // The graphs' GL objects go while the context is current.
    }
  }
  runtime_close(&rt);
  return 0;
}
