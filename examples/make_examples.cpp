/* Writes the example worksheets through the document layer's own save, so
   that they are exactly what the program writes. Run once by hand:
     cmake --build build --target make_examples
     build/make_examples examples/ examples/source/palette.png
   the output is committed; the build never runs it. */
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "doc/bytestream.h"
#include "doc/runtime.h"
#include "doc/worksheet.h"

namespace {

// Output directory from the first argument; write joins it with "/" and each file name.
std::string out_dir;
// Whole contents of the PNG named by the second argument, kept at namespace scope so the
// capture-free lambda for bitmap_surface can read it.
std::vector<unsigned char> palette_png;

// Sets the current centre and half width and their defaults to the same numbers, so a saved file
// shows the same range in both; set_range(ws, GRAPH_X, 0, 4) stores centre 0 and half width 4
// twice.
void set_range(Worksheet *ws, int id, double centre, double half_width) {
  GraphAxisParam &p = ws->view.params[id];
  p.centre = p.default_centre = centre;
  p.half_width = p.default_half_width = half_width;
}

void set_samples(Worksheet *ws, int id, int samples) { ws->view.params[id].samples = samples; }

// Appends a function item of the given kind and fills its text slots in order, so {"cos(3*t)",
// "sin(2*t)"} sets slots 0 and 1. The item is returned so callers can set its colour or other
// fields.
FuncItem *add(Worksheet *ws, const char *name, int kind, std::vector<const char *> texts) {
  FuncItem *f = worksheet_add_function(ws, -1, kind);
  f->name = name;
  for (size_t i = 0; i < texts.size(); i++) func_item_text(f, (int)i) = texts[i];
  return f;
}

/* One worksheet from a fresh document that fill changed; engine lines
   (definitions) run before fill. */
bool write(const char *name, const char *definitions, const std::function<void(Worksheet *, CalcEngine *)> &fill) {
  // Each worksheet gets a fresh runtime, so definitions made for one file, such as bump, never
  // reach the engine that saves another.
  Runtime rt;
  if (!runtime_open(&rt, RuntimeOptions())) return false;
  // Definitions must run before fill and before the save, so that texts like "sin(3*x)*bump(x)"
  // refer to a name the engine already knows. Their result is not checked.
  if (definitions) calc_run_text(rt.out, rt.engine, definitions, rt.err);
  Worksheet ws;
  worksheet_init(&ws);
  // Drops the entries worksheet_init put in place, so each file holds only the items that fill
  // adds.
  ws.functions.entries.clear();
  ws.sliders.entries.clear();
  ws.bitmaps.entries.clear();
  // fill receives the engine because bitmap data is set through it.
  fill(&ws, rt.engine);
  std::string path = out_dir + "/" + name;
  FILE *o = fopen(path.c_str(), "wb");
  bool ok = false;
  if (o) {
    FileSink sink(o);
    // ok is true only if both the save and the flush succeed.
    ok = worksheet_save(ws, rt.engine, &sink) && sink.Flush();
    // fclose is evaluated first, so the file is closed even when the save failed.
    ok = fclose(o) == 0 && ok;
  }
  // Reached on every path once runtime_open succeeded; when it fails, write returns false without
  // printing a message.
  runtime_close(&rt);
  if (!ok) fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  // Exit code 2 means bad usage or an unreadable palette, and 1 means a worksheet could not be
  // written.
  if (argc != 3) {
    fprintf(stderr, "usage: make_examples OUT_DIR PALETTE.png\n");
    return 2;
  }
  out_dir = argv[1];
  std::ifstream png(argv[2], std::ios::binary);
  // A missing file also leaves the vector empty, so the single check below covers both a missing
  // and an empty file.
  palette_png.assign(std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>());
  if (palette_png.empty()) {
    fprintf(stderr, "make_examples: cannot read %s\n", argv[2]);
    return 2;
  }

  // The &= keeps going after a failure, so every file is still attempted and the result is false
  // if any one failed.
  bool ok = true;
  ok &= write("curve_2d.vtws", "bump(x)=1/(1+x*x)\n", [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 4);
    set_range(ws, GRAPH_Y, 0, 1.5);
    add(ws, "Wave", 0, {"sin(3*x)*bump(x)"})->colour = {200, 40, 40};
    add(ws, "Envelope", 0, {"bump(x)"})->colour = {40, 90, 200};
  });
  ok &= write("parametric_curve_2d.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 1.2);
    set_range(ws, GRAPH_Y, 0, 1.2);
    set_range(ws, GRAPH_T, 0, 3.14159265358979);
    set_samples(ws, GRAPH_T, 400);
    add(ws, "Lissajous", 1, {"cos(3*t)", "sin(2*t)"})->colour = {40, 150, 60};
  });
  ok &= write("parametric_surface_2d.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 1.2);
    set_range(ws, GRAPH_Y, 0, 1.2);
    // S runs from centre 0.5 with half width 0.5.
    set_range(ws, GRAPH_S, 0.5, 0.5);
    set_range(ws, GRAPH_T, 0, 3.14159265358979);
    set_samples(ws, GRAPH_S, 40);
    set_samples(ws, GRAPH_T, 80);
    FuncItem *f = add(ws, "Disc", 2, {"s*cos(t)", "s*sin(t)"});
    // setups is indexed by the same kind passed to add (2), so this setting belongs to that kind.
    // Slot 3 gets a three-part expression in s and t.
    f->setups[2].colour_mode = 1;
    f->wireframe = false;
    func_item_text(f, 3) = "{s, 0.5+0.5*cos(t), 1-s}";
  });
  ok &= write("surface_3d.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    ws->view.mode = 1;
    set_samples(ws, GRAPH_X, 60);
    set_samples(ws, GRAPH_Z, 60);
    add(ws, "Ripple", 3, {"0.5*sin(4*x)*cos(4*z)"})->colour = {220, 170, 40};
  });
  ok &= write("parametric_curve_3d.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    ws->view.mode = 1;
    set_range(ws, GRAPH_T, 0, 3.14159265358979);
    set_samples(ws, GRAPH_T, 400);
    add(ws, "Helix", 4, {"0.8*cos(4*t)", "t/3.2", "0.8*sin(4*t)"})->colour = {200, 40, 160};
  });
  ok &= write("parametric_surface_3d.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    ws->view.mode = 1;
    set_range(ws, GRAPH_S, 0, 3.14159265358979);
    set_range(ws, GRAPH_T, 0, 3.14159265358979);
    set_samples(ws, GRAPH_S, 48);
    set_samples(ws, GRAPH_T, 24);
    FuncItem *f = add(ws, "Torus", 5,
                      {"(0.7+0.25*cos(t))*cos(s)", "0.25*sin(t)", "(0.7+0.25*cos(t))*sin(s)"});
    f->setups[5].colour_mode = 1;
    func_item_text(f, 3) = "{0.5+0.5*cos(s), 0.5+0.5*sin(t), 0.8}";
  });
  ok &= write("bitmap_surface.vtws", nullptr, [](Worksheet *ws, CalcEngine *engine) {
    ws->view.mode = 1;
    set_samples(ws, GRAPH_X, 80);
    set_samples(ws, GRAPH_Z, 80);
    BitmapItem *b = worksheet_add_bitmap(ws);
    b->name = "palette";
    b->filter = BITMAP_SMOOTH;
    // Uses the bitmap's engine-side name "palette", which the text in slot 3 below calls, so the
    // two must agree.
    bitmap_item_set_data(b, engine, "png", palette_png.data(), palette_png.size(), nullptr);
    FuncItem *f = add(ws, "Coloured by a bitmap", 3, {"0.3*cos(3*x)*cos(3*z)"});
    f->setups[3].colour_mode = 1;
    f->wireframe = false;
    func_item_text(f, 3) = "palette(0.5+0.5*x, 0.5+0.5*z)";
  });
  // k and phase are defined before the sliders of the same names are added, so the text
  // sin(k*x+phase) already resolves when the file is saved.
  ok &= write("slider_wave.vtws", "k=2\nphase=0\n", [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 3.2);
    set_range(ws, GRAPH_Y, 0, 1.5);
    SliderItem *k = worksheet_add_slider(ws);
    k->name = "k";
    k->low = 1;
    k->high = 8;
    SliderItem *p = worksheet_add_slider(ws);
    p->name = "phase";
    p->low = 0;
    p->high = 6.28318530717959;
    add(ws, "Wave", 0, {"sin(k*x+phase)"})->colour = {40, 90, 200};
  });
  ok &= write("implicit.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 2);
    set_range(ws, GRAPH_Y, 0, 2);
    add(ws, "Circle", GRAPH_KIND_IMPLICIT, {"x^2+y^2-1"})->colour = {40, 90, 200};
    add(ws, "Lemniscate", GRAPH_KIND_IMPLICIT, {"(x^2+y^2)^2-2*(x^2-y^2)"})->colour = {200, 40, 40};
    add(ws, "Elliptic curve", GRAPH_KIND_IMPLICIT, {"y^2-x^3+x"})->colour = {40, 150, 60};
  });
  ok &= write("region.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 2);
    set_range(ws, GRAPH_Y, 0, 2);
    FuncItem *inside = add(ws, "Inside", GRAPH_KIND_REGION, {"x^2/3+y^2-1-0.3*sin(3*x)"});
    inside->colour = {150, 190, 255};
    // Indexed by GRAPH_KIND_REGION, the kind this item was added with.
    inside->setups[GRAPH_KIND_REGION].relation = GRAPH_RELATION_LE;
    // Same expression as Inside, so the curve traces that region's edge.
    add(ws, "Boundary", GRAPH_KIND_IMPLICIT, {"x^2/3+y^2-1-0.3*sin(3*x)"})->colour = {20, 60, 160};
  });
  ok &= write("domain.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0, 2);
    set_range(ws, GRAPH_Y, 0, 2);
    add(ws, "Poles and a zero", GRAPH_KIND_DOMAIN, {"(z-1)/(z^2+1)"});
  });
  ok &= write("polar.vtws", nullptr, [](Worksheet *ws, CalcEngine *) {
    set_range(ws, GRAPH_X, 0.5, 1.6);
    set_range(ws, GRAPH_Y, 0, 1.6);
    add(ws, "Rose", GRAPH_KIND_POLAR, {"cos(3*theta)"})->colour = {200, 40, 160};
    add(ws, "Cardioid", GRAPH_KIND_POLAR, {"1+cos(theta)"})->colour = {40, 90, 200};
  });
  // Nonzero if any worksheet failed to write.
  return ok ? 0 : 1;
}
