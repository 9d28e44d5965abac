/* vantrel-worksheet: the command-line modes that read worksheets (--render,
   --resave, and --calc or --glsl with --worksheet), started by vantrel so
   that its other modes load neither the document nor the graphics libraries. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/animate_cli.h"
#include "app/cli_modes.h"
#include "doc/bytestream.h"
#include "doc/file_save.h"
#include "doc/function_item.h"
#include "doc/runtime.h"
#include "doc/svg_export.h"
#include "doc/view.h"
#include "doc/worksheet.h"
#include "graphlib/offscreen.h"

/* Loads a worksheet as the program opens one; 0, or 1 after a message.
   A damaged file is loaded as far as it is sound, and the note says what
   the mode does with it. */
static int load_worksheet(const char *path, Worksheet *ws, CalcEngine *engine, CalcStream *err,
                          const char *damaged_note = "using what was sound") {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "vantrel: cannot read %s: %s\n", path, strerror(errno));
    return 1;
  }
  FileSource source(f, true);
  WorksheetLoad loaded = worksheet_load(ws, engine, &source, err);
  if (loaded == WorksheetLoad::kNotWorksheet) {
    fprintf(stderr, "vantrel: %s is not a worksheet\n", path);
    return 1;
  }
  if (loaded == WorksheetLoad::kReadError) {
    fprintf(stderr, "vantrel: cannot read %s\n", path);
    return 1;
  }
  if (loaded == WorksheetLoad::kDamaged) fprintf(stderr, "vantrel: %s is damaged; %s\n", path, damaged_note);
  return 0;
}

/* Loads a worksheet's definitions and bitmaps into the engine (look-up
   tables can then be sampled and translated); 0, or 2 after a message. */
static int load_worksheet_definitions(const char *path, CalcEngine *engine, CalcStream *err) {
  Worksheet ws;
  worksheet_init(&ws);
  return load_worksheet(path, &ws, engine, err) ? 2 : 0;
}

static int run_resave(int argc, char **argv) {
  if (argc != 4) {
    fputs(cli_usage, stderr);
    return 2;
  }
  const char *in = argv[2], *out = argv[3];

  /* Saving needs the bitmaps' file bytes, not their pixels: each is checked as it loads and then dropped. */
  bitmap_items_set_pixels(BITMAP_PIXELS_NONE);
  Runtime rt;
  if (!runtime_open(&rt, RuntimeOptions())) return 2;
  int status = 0;
  {
    Worksheet ws;
    worksheet_init(&ws);
    if (load_worksheet(in, &ws, rt.engine, rt.err, "saving what was sound") != 0) {
      status = 1;
    } else {
      FILE *o = fopen(out, "wb");
      if (!o) {
        fprintf(stderr, "vantrel: cannot write %s: %s\n", out, strerror(errno));
        status = 2;
      } else {
        FileSink sink(o);
        bool written = worksheet_save(ws, rt.engine, &sink) && sink.Flush();
        if (fclose(o) != 0) written = false;
        if (!written) {
          fprintf(stderr, "vantrel: cannot write %s\n", out);
          status = 2;
        }
      }
    }
  }
  runtime_close(&rt);
  return status;
}

/* --render to an SVG file: the 2D view computed on the processor, no GL. */
static int render_svg(const char *in, const char *out, int width, int height) {
  RuntimeOptions options;
  options.scene = true;
  Runtime rt;
  if (!runtime_open(&rt, options)) return 2;
  int status = 0;
  {
    Worksheet ws;
    worksheet_init(&ws);
    if (load_worksheet(in, &ws, rt.engine, rt.err) != 0) {
      status = 1;
    } else {
      graph_view_apply(&ws.view, rt.scene, width, height);
      /* The shown items' equations as a build defines them; failures are reported. */
      for (auto &entry : ws.functions.entries)
        if (entry.item.shown)
          for (int e = 0; e < FUNC_EQUATIONS; e++) func_item_update_equation(&entry.item, e, rt.engine, rt.err, rt.err);
      std::string svg, reason;
      if (!svg_export(&svg, ws, rt.engine, rt.scene, width, height, rt.err)) {
        status = 2;
      } else if (!file_save_atomic(out, svg.data(), svg.size(), &reason)) {
        fprintf(stderr, "vantrel: cannot write %s: %s\n", out, reason.c_str());
        status = 2;
      }
    }
  }
  runtime_close(&rt);
  return status;
}

static bool ends_with(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcmp(text + n - m, suffix) == 0;
}

static int run_render(int argc, char **argv) {
  const char *in = nullptr, *out = nullptr;
  int width = 800, height = 600;
  RenderAnimation animation;
  for (int i = 2; i < argc; i++) {
    char extra;
    if (int taken = animate_cli_option(&animation, argc, argv, &i)) {
      if (taken < 0) return 2;
    } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d%c", &width, &height, &extra) != 2 || width < 1 || height < 1 ||
          width > GRAPH_OFFSCREEN_MAX_SIDE || height > GRAPH_OFFSCREEN_MAX_SIDE) {
        fprintf(stderr, "vantrel: --size takes WxH, each side 1 to %d\n", GRAPH_OFFSCREEN_MAX_SIDE);
        return 2;
      }
      if ((long long)width * height > GRAPH_OFFSCREEN_MAX_PIXELS) {
        fprintf(stderr, "vantrel: --size %dx%d is too large: at most %lld pixels\n", width, height,
                GRAPH_OFFSCREEN_MAX_PIXELS);
        return 2;
      }
    } else if (!in && argv[i][0] != '-') {
      in = argv[i];
    } else {
      fputs(cli_usage, stderr);
      return 2;
    }
  }
  if (!in || !out) {
    fputs(cli_usage, stderr);
    return 2;
  }
  if (animate_cli_check(&animation, out) != 0) return 2;
  if (ends_with(out, ".svg")) {
    if (!animation.animate) return render_svg(in, out, width, height);
    fprintf(stderr, "vantrel: --animate draws PNG frames, not SVG pictures\n");
    return 2;
  }

  /* No preview is shown: a bitmap's pixels live in its table's listeners only. */
  bitmap_items_set_pixels(BITMAP_PIXELS_TABLE_ONLY);
  RuntimeOptions options;
  options.textures = true;
  options.scene = true;
  Runtime rt;
  if (!runtime_open(&rt, options)) return 2;
  int status = 0;
  /* The context is current before the worksheet loads, so that bitmaps go
     straight into their textures instead of waiting in a copy. */
  bool drawing = graph_offscreen_begin(width, height) != 0;
  Worksheet ws;
  worksheet_init(&ws);
  if (load_worksheet(in, &ws, rt.engine, rt.err) != 0) {
    status = 1;
  } else if (!drawing) {
    status = 2;
  } else if (animation.animate) {
    status = animate_cli_render(animation, &rt, &ws, width, height);
  } else {
    graph_view_apply(&ws.view, rt.scene, width, height);
    std::vector<GraphPtr> graphs;
    runtime_build_graphs(&rt, &ws, &graphs); /* a graph that fails is reported and left out */
    if (!graph_scene_draw(rt.scene)) status = 2;
    if (!graph_offscreen_write_png(out)) status = 2;
  }
  /* The scene and the textures are released while their context is current. */
  runtime_close(&rt);
  if (drawing) graph_offscreen_end();
  return status;
}

static int run_calc(int argc, char **argv) { return cli_calc(argc, argv, load_worksheet_definitions); }
static int run_glsl(int argc, char **argv) { return cli_glsl(argc, argv, load_worksheet_definitions); }

/* The modes vantrel hands over, by their first argument. */
static const struct {
  const char *name;
  int (*run)(int argc, char **argv);
} modes[] = {
    {"--calc", run_calc},
    {"--glsl", run_glsl},
    {"--resave", run_resave},
    {"--render", run_render},
};

int main(int argc, char **argv) {
  if (argc >= 2)
    for (const auto &m : modes)
      if (strcmp(argv[1], m.name) == 0) return m.run(argc, argv);
  fprintf(stderr, "vantrel: unknown mode %s\n\n%s", argc >= 2 ? argv[1] : "(none)", cli_usage);
  return 2;
}
