/* Document benchmarks (no peer, goals in the labels).
   D1: one undo step of a worksheet with 20 function items and a
       1024x1024 bitmap (goal: within 100 ms): the state before the step
       is loaded back and every definition run again. Undoing a change of
       an equation keeps the bitmap's table; undoing the load of another
       picture decodes the old one into a new table. The redo that sets up
       the next undo is not timed.
   D2: recording one change of the same worksheet (the state captured as
       worksheet bytes, the bitmap's bytes compared with the last state's
       and shared): what every edit adds while the user types. */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/runtime.h"
#include "doc/worksheet.h"
#include "engine/calc.h"
#include "graphlib/image.h"

namespace {

const int kFunctions = 20;
const int kSide = 1024;

int append(void *state, const unsigned char *data, size_t size) {
  auto *out = static_cast<std::vector<unsigned char> *>(state);
  out->insert(out->end(), data, data + size);
  return 1;
}

/* A photograph-like RGB image: smooth shapes with some grain, so that it
   compresses as pictures do (a few megabytes as PNG). */
std::vector<unsigned char> Picture(int phase = 0) {
  std::vector<unsigned char> pixels((size_t)kSide * kSide * 3);
  unsigned grain = 12345;
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      grain = grain * 1103515245u + 12345u;
      unsigned char *p = &pixels[((size_t)y * kSide + x) * 3];
      double u = x / (double)kSide, v = y / (double)kSide;
      p[0] = (unsigned char)(127 + 100 * std::sin(6 * u + 3 * v + phase) + (grain >> 28));
      p[1] = (unsigned char)(127 + 100 * std::cos(5 * v - 2 * u) + ((grain >> 24) & 15));
      p[2] = (unsigned char)(255 * u * v);
    }
  GraphImage image = {kSide, kSide, kSide * 3, 3, GRAPH_PIXEL_RGB, pixels.data()};
  std::vector<unsigned char> png;
  GraphByteSink sink = {append, &png};
  if (!graph_image_write_png(&image, &sink, nullptr)) png.clear();
  return png;
}

/* The worksheet, its engine and a document with one step to undo. */
struct Sheet {
  CalcLutRegistry *luts = nullptr; /* the bitmap's table lives here */
  CalcEngine *engine = nullptr;
  Worksheet ws;
  Document doc;
  size_t png_size = 0;

  bool Make() {
    CalcStream quiet = calc_stream_null();
    luts = runtime_registry_open();
    if (!luts) return false;
    engine = runtime_engine_create(luts, &quiet, &quiet);
    if (!engine) return false;
    calc_run_text(&quiet, engine, "a=1.5\n", &quiet);
    worksheet_init(&ws);
    for (int i = 1; i < kFunctions; i++) worksheet_add_function(&ws, -1, i % 2 ? 0 : 3);
    Graph *graph = graph_create();
    int i = 0;
    for (auto &e : ws.functions.entries) {
      func_item_text(&e.item, 0) = e.item.kind == 0 ? "sin(x*" + std::to_string(++i) + ")*a" : "cos(x*z)+a";
      (func_item_define(&e.item, engine, nullptr, &quiet, &quiet) && func_item_build_graph(&e.item, graph, nullptr, engine, &quiet));
    }
    graph_free(graph);
    std::vector<unsigned char> png = Picture();
    png_size = png.size();
    BitmapItem &b = ws.bitmaps.entries[0].item;
    if (png.empty() || !bitmap_item_set_data(&ws.bitmap_budget, &b, engine, "png", png.data(), png.size(), &quiet)) return false;
    document_attach(&doc, &ws, engine);
    return true;
  }

  /* One change of an equation, defined as the panel defines it. */
  void Type(const char *text) {
    CalcStream quiet = calc_stream_null();
    FuncItem &f = ws.functions.entries[0].item;
    func_item_text(&f, 0) = text;
    Graph *graph = graph_create();
    (func_item_define(&f, engine, nullptr, &quiet, &quiet) && func_item_build_graph(&f, graph, nullptr, engine, &quiet));
    graph_free(graph);
  }

  ~Sheet() {
    ws = Worksheet();
    if (engine) calc_destroy(engine);
    runtime_registry_close(luts);
  }
};

void D1Undo(benchmark::State &state) {
  Sheet sheet;
  if (!sheet.Make()) return state.SkipWithError("the worksheet could not be made");
  if (state.range(0) == 0) {
    sheet.Type("sin(x*7)*a+1");
  } else {
    CalcStream quiet = calc_stream_null();
    std::vector<unsigned char> other = Picture(1);
    BitmapItem &b = sheet.ws.bitmaps.entries[0].item;
    if (!bitmap_item_set_data(&sheet.ws.bitmap_budget, &b, sheet.engine, "png", other.data(), other.size(), &quiet))
      return state.SkipWithError("the second picture did not load");
  }
  document_changed(&sheet.doc, state.range(0) == 0 ? "Typing" : "Load Bitmap", "");
  for (auto _ : state) {
    if (!document_undo(&sheet.doc)) return state.SkipWithError("nothing to undo");
    state.PauseTiming();
    document_redo(&sheet.doc);
    state.ResumeTiming();
  }
  char label[96];
  snprintf(label, sizeof label, "%d functions, %dx%d bitmap (%zu-byte PNG); goal 100 ms", kFunctions, kSide, kSide,
           sheet.png_size);
  state.SetLabel(label);
}

void D2Record(benchmark::State &state) {
  Sheet sheet;
  if (!sheet.Make()) return state.SkipWithError("the worksheet could not be made");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sheet.Type(n++ % 2 ? "sin(x*7)*a+1" : "sin(x*7)*a+2");
    state.ResumeTiming();
    document_changed(&sheet.doc, "Typing", "");
  }
  state.SetLabel("document_changed after one equation changed, same worksheet");
}

int Register() {
  benchmark::RegisterBenchmark("D1/info/undo typing", D1Undo)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("D1/info/undo bitmap load", D1Undo)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("D2/info/record a change", D2Record)->Unit(benchmark::kMillisecond)->UseRealTime();
  return 0;
}

const int registered = Register();

}  // namespace
