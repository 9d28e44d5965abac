/* vantrel-worksheet: the command-line modes that read worksheets (--render,
   --resave, and --calc or --glsl with --worksheet), started by vantrel so
   that its other modes load neither the document nor the graphics libraries. */
#include <signal.h>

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
#include "doc/picture_export.h"
#include "doc/render_args.h"
#include "doc/render_report.h"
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

/* Words after the mode, as the argument readers take them. */
static std::vector<std::string> words_after_mode(int argc, char **argv) {
  return std::vector<std::string>(argv + 2, argv + (argc > 2 ? argc : 2));
}

/* 2 after the parser's message, or the usage when it has none. */
static int usage_error(const std::string &error) {
  if (error.empty()) fputs(cli_usage, stderr);
  else fprintf(stderr, "vantrel: %s\n", error.c_str());
  return 2;
}

static int run_resave(int argc, char **argv) {
  std::string in, out, error;
  if (!resave_args_parse(words_after_mode(argc, argv), &in, &out, &error)) return usage_error(error);

  Runtime rt;
  if (!runtime_open(&rt, RuntimeOptions())) return 2;
  int status = 0;
  {
    Worksheet ws;
    worksheet_init(&ws);
    /* Saving needs the bitmaps' file bytes, not their pixels: each is checked as it loads and then dropped. */
    bitmap_items_set_pixels(&ws.bitmap_budget, BITMAP_PIXELS_NONE);
    if (load_worksheet(in.c_str(), &ws, rt.engine, rt.err, "saving what was sound") != 0) {
      status = 1;
    } else {
      /* Written whole and then renamed: resaving a file over itself is safe. */
      MemorySink sink;
      std::string reason = "out of memory";
      if (!worksheet_save(ws, rt.engine, &sink) ||
          !file_save_atomic(out, sink.bytes().data(), sink.bytes().size(), &reason)) {
        fprintf(stderr, "vantrel: cannot write %s: %s\n", out.c_str(), reason.c_str());
        status = 2;
      }
    }
  }
  runtime_close(&rt);
  return status;
}

/* Shows the messages of building the shown items, each once and with its item. */
static void report_build(const Worksheet &ws, const std::string &captured) {
  for (const std::string &line : render_report_lines(ws, captured))
    fprintf(stderr, "vantrel: %s\n", line.c_str());
}

/* Applies the view; false after a message when an axis's range cannot be drawn. */
static bool ranges_drawable(GraphScene *scene, Worksheet *ws, int width, int height) {
  graph_view_apply(&ws->view, scene, width, height);
  std::string error;
  if (graph_view_check_ranges(scene, &error)) return true;
  fprintf(stderr, "vantrel: cannot draw the picture: %s\n", error.c_str());
  return false;
}

/* --render to an SVG file: the 2D view computed on the processor, no GL. */
static int render_svg(const RenderArgs &a) {
  RuntimeOptions options;
  options.scene = true;
  Runtime rt;
  if (!runtime_open(&rt, options)) return 2;
  int status = 0;
  {
    Worksheet ws;
    worksheet_init(&ws);
    /* Loading defines the equations too: their messages are told once, after the build. */
    int read = 0;
    bool drawable = false;
    {
      CapturedMessages captured(&rt);
      read = load_worksheet(a.input.c_str(), &ws, rt.engine, rt.err);
      drawable = read == 0 && ranges_drawable(rt.scene, &ws, a.width, a.height);
      /* The shown items' equations as a build defines them. */
      if (drawable)
        for (auto &entry : ws.functions.entries)
          if (entry.item.shown)
            func_item_define(&entry.item, rt.engine, &ws.panel_symbols, rt.err, rt.err);
      report_build(ws, captured.text());
    }
    if (read != 0) {
      status = 1;
    } else if (!drawable) {
      status = 2;
    } else {
      std::string reason;
      SvgExportResult written = svg_export_file(a.output, ws, rt.engine, rt.scene, a.width, a.height, rt.err, &reason);
      if (written == SvgExportResult::kWriteFailed)
        fprintf(stderr, "vantrel: cannot write %s: %s\n", a.output.c_str(), reason.c_str());
      if (written != SvgExportResult::kWritten) status = 2;
    }
  }
  runtime_close(&rt);
  return status;
}

/* 0 when no output would replace the input; else 2 after a message. */
static int check_outputs(const RenderArgs &a) {
  int count = a.animate ? a.sweep.frames : 1;
  for (int k = 0; k < count; k++) {
    std::string out = a.animate ? animation_frame_name(a.pattern, k) : a.output;
    if (file_same(a.input, out)) {
      fprintf(stderr, "vantrel: the output %s is the worksheet %s being drawn: give another output name\n",
              out.c_str(), a.input.c_str());
      return 2;
    }
  }
  return 0;
}

static int run_render(int argc, char **argv) {
  RenderArgs a;
  std::string error;
  if (!render_args_parse(words_after_mode(argc, argv), &a, &error)) return usage_error(error);
  if (check_outputs(a) != 0) return 2;
  if (a.format == PictureFormat::kSvg) return render_svg(a);

  RuntimeOptions options;
  options.textures = true;
  options.scene = true;
  Runtime rt;
  if (!runtime_open(&rt, options)) return 2;
  int status = 0;
  /* The context is current before the worksheet loads, so that bitmaps go
     straight into their textures instead of waiting in a copy. */
  bool drawing = graph_offscreen_begin(a.width, a.height, rt.err) != 0;
  Worksheet ws;
  worksheet_init(&ws);
  /* No preview is shown: a bitmap's pixels live in its table's listeners only. */
  bitmap_items_set_pixels(&ws.bitmap_budget, BITMAP_PIXELS_TABLE_ONLY);
  /* Loading defines the equations too: their messages are told once, after the build. */
  std::string loaded;
  int read = 0;
  {
    CapturedMessages captured(&rt);
    read = load_worksheet(a.input.c_str(), &ws, rt.engine, rt.err);
    loaded = captured.text();
  }
  if (read != 0 || !drawing) report_build(ws, loaded);
  if (read != 0) {
    status = 1;
  } else if (!drawing) {
    status = 2;
  } else if (a.animate) {
    status = animate_cli_render(a, &rt, &ws, loaded);
  } else if (!ranges_drawable(rt.scene, &ws, a.width, a.height)) {
    report_build(ws, loaded);
    status = 2;
  } else {
    graph_view_apply(&ws.view, rt.scene, a.width, a.height);
    std::vector<GraphPtr> graphs;
    {
      CapturedMessages captured(&rt);
      runtime_build_graphs(&rt, &ws, &graphs); /* a graph that fails is reported and left out */
      report_build(ws, loaded + captured.text());
    }
    std::string reason;
    if (!graph_scene_draw(rt.scene)) {
      status = 2;
    } else if (!picture_write_png(a.output, &reason)) {
      fprintf(stderr, "vantrel: cannot write %s: %s\n", a.output.c_str(), reason.c_str());
      status = 2;
    }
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
  /* A file size limit then fails the write with its reason instead of ending the program. */
  signal(SIGXFSZ, SIG_IGN);
  if (argc >= 2)
    for (const auto &m : modes)
      if (strcmp(argv[1], m.name) == 0) return m.run(argc, argv);
  fprintf(stderr, "vantrel: unknown mode %s\n\n%s", argc >= 2 ? argv[1] : "(none)", cli_usage);
  return 2;
}
