/* The vantrel program: command-line modes over the engine. */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc.h"
#include "engine/macros.h"
#include "engine/translate.h"

#include "doc/bytestream.h"
#include "doc/runtime.h"
#include "doc/version.h"
#include "doc/worksheet.h"
#include "graphlib/offscreen.h"

#include "app/animate_cli.h"
#include "app/desktop_exec.h"

static const char usage[] =
    "usage: vantrel [WORKSHEET]\n"
    "       vantrel MODE [ARGS]\n"
    "\n"
    "Without a mode the desktop application starts, opening WORKSHEET when\n"
    "given.\n"
    "\n"
    "modes:\n"
    "  --calc [--worksheet WS] [FILE]\n"
    "                  run FILE (standard input when absent or -) through the\n"
    "                  calculator after the standard definitions; results on\n"
    "                  standard output, messages on standard error; an\n"
    "                  interactive \"> \" prompt when standard input is a terminal\n"
    "  --glsl NAME [--worksheet WS] [FILE]\n"
    "                  run FILE (standard input when absent or -) after the\n"
    "                  standard definitions and print the function NAME as a\n"
    "                  self-contained GLSL fragment: the macro library and the\n"
    "                  translated function, one float per parameter\n"
    "  --render WORKSHEET -o OUT.png [--size WxH]\n"
    "                  draw one frame of the worksheet's shown graphs, as the\n"
    "                  graph window shows them, into a PNG (default 800x600,\n"
    "                  at most 8192x8192 pixels); no display needed\n"
    "  --render WORKSHEET -o OUT%04d.png --animate NAME=FROM:TO --frames N\n"
    "                  [--size WxH]\n"
    "                  draw N frames while the variable NAME runs from FROM to\n"
    "                  TO (both included; one frame is at FROM); frame k (from\n"
    "                  0) goes to OUT with k in place of %d or %0Nd (N 1 to 9),\n"
    "                  %% for a percent sign; its directory must exist\n"
    "  --resave IN OUT load the worksheet IN as the program opens it and write\n"
    "                  it to OUT as Save does; exit 1 when IN is not a\n"
    "                  readable worksheet\n"
    "  --help          show this text\n"
    "  --version       print the version\n"
    "\n"
    "--worksheet WS loads the worksheet's definitions and bitmaps first, so that\n"
    "its look-up tables can be sampled and translated.\n"
    "VANTREL_DEBUG=1 writes the debug log to standard error.\n";

static bool read_all(FILE *f, std::string *text) {
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
  return !ferror(f);
}

/* Each line runs like a line typed in the calculator console. */
static int interactive(CalcEngine *engine, CalcStream *out, CalcStream *err) {
  std::string line;
  bool ok = true;
  for (;;) {
    fputs("> ", stdout);
    fflush(stdout);
    int ch;
    line.clear();
    while ((ch = getchar()) != EOF && ch != '\n') line += (char)ch;
    if (ch == EOF && line.empty()) break;
    line += '\n';
    if (line.find('\0') != std::string::npos) {
      calc_print(err, "a NUL byte in the line; it is not run\n");
      ok = false;
    } else {
      ok = calc_run_text(out, engine, line.c_str(), err);
    }
    fflush(stdout);
    if (ch == EOF) break;
  }
  fputs("\n", stdout);
  return ok ? 0 : 1;
}

/* Runs a whole input text. The engine reads a text up to its first NUL, so
   a line holding one would silently end the input: that line is reported
   by its number and not run, the lines around it run, and the run fails.
   Otherwise the engine's result for the text. */
static bool run_calc_text(CalcEngine *engine, const std::string &text, CalcStream *out, CalcStream *err) {
  bool ok = true, nul_seen = false;
  size_t pending = 0; /* start of the lines not yet run */
  int number = 1;
  for (size_t start = 0; start < text.size(); number++) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (memchr(text.data() + start, 0, end - start)) {
      if (start > pending) ok = calc_run_text(out, engine, text.substr(pending, start - pending).c_str(), err);
      calc_print(err, "line %d: a NUL byte in the line; it is not run\n", number);
      nul_seen = true;
      pending = end;
    }
    start = end;
  }
  if (pending < text.size() || pending == 0) ok = calc_run_text(out, engine, text.c_str() + pending, err);
  return ok && !nul_seen;
}

/* Reads FILE, or standard input for null or "-"; false after a message. */
static bool read_input(const char *file, std::string *text) {
  bool from_stdin = !file || strcmp(file, "-") == 0;
  FILE *f = from_stdin ? stdin : fopen(file, "rb");
  if (!f || !read_all(f, text)) {
    fprintf(stderr, "vantrel: cannot read %s: %s\n", from_stdin ? "standard input" : file, strerror(errno));
    if (f && f != stdin) fclose(f);
    return false;
  }
  if (f != stdin) fclose(f);
  if (text->empty() || text->back() != '\n') *text += '\n';
  return true;
}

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

/* Takes "--worksheet WS" out of the arguments; false on a bare option. */
static bool take_worksheet_option(int *argc, char **argv, const char **worksheet) {
  *worksheet = nullptr;
  int kept = 2;
  for (int i = 2; i < *argc; i++) {
    if (strcmp(argv[i], "--worksheet") == 0) {
      if (i + 1 >= *argc) return false;
      *worksheet = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return true;
}

/* Loads a worksheet's definitions and bitmaps into the engine (look-up
   tables can then be sampled and translated); 0, or 2 after a message. */
static int load_worksheet_definitions(const char *path, CalcEngine *engine, CalcStream *err) {
  if (!path) return 0;
  Worksheet ws;
  worksheet_init(&ws);
  return load_worksheet(path, &ws, engine, err) ? 2 : 0;
}

static int run_calc(int argc, char **argv) {
  const char *worksheet;
  if (!take_worksheet_option(&argc, argv, &worksheet)) {
    fputs(usage, stderr);
    return 2;
  }
  const char *file = argc > 2 ? argv[2] : nullptr;
  if (argc > 3) {
    fputs(usage, stderr);
    return 2;
  }
  bool from_stdin = !file || strcmp(file, "-") == 0;
  std::string text;
  if ((!from_stdin || !isatty(0)) && !read_input(file, &text)) return 2;

  Runtime rt;
  if (!runtime_open(&rt, RuntimeOptions())) return 2;
  int status = load_worksheet_definitions(worksheet, rt.engine, rt.err);
  if (status != 0) {
    /* the message names the worksheet */
  } else if (from_stdin && isatty(0)) {
    status = interactive(rt.engine, rt.out, rt.err);
  } else {
    status = run_calc_text(rt.engine, text, rt.out, rt.err) ? 0 : 1;
  }
  fflush(stdout);
  runtime_close(&rt);
  return status;
}

static int run_glsl(int argc, char **argv) {
  const char *worksheet;
  if (!take_worksheet_option(&argc, argv, &worksheet) || argc < 3 || argc > 4) {
    fputs(usage, stderr);
    return 2;
  }
  const char *name = argv[2];
  std::string text;
  if (!read_input(argc > 3 ? argv[3] : nullptr, &text)) return 2;

  Runtime rt;
  if (!runtime_open(&rt, RuntimeOptions())) return 2;
  CalcEngine *engine = rt.engine;
  CalcStream &err = *rt.err;
  int status = load_worksheet_definitions(worksheet, engine, &err);
  /* Standard output carries the fragment alone: values of expression lines
     in FILE are not printed. */
  if (status == 0) calc_run_text(nullptr, engine, text.c_str(), &err);

  CalcSymbol *symbol = status == 0 ? calc_symbol_lookup(engine, name) : nullptr;
  if (status == 0) status = 1;
  if (status == 2) {
    /* the message names the worksheet */
  } else if (!symbol) {
    calc_error(&err, CALC_ERR_NOT_FOUND, name);
  } else {
    std::vector<CalcType> args(symbol->param_count, CALC_REAL_SCALAR);
    std::vector<CalcLutSampler> samplers(4);
    CalcStream code;
    calc_stream_buffer_init(&code);
    calc_translator_set_err(calc_engine_translator(engine), &err);
    CalcType result;
    int count = 0;
    int r = calc_translate(calc_engine_translator(engine), symbol, (int)args.size(), args.data(), &result, samplers.data(),
                           (int)samplers.size(), &count, &code);
    if (r == 0 && count < 0) {
      samplers.resize((size_t)-count);
      calc_stream_reset(&code);
      r = calc_translate(calc_engine_translator(engine), symbol, (int)args.size(), args.data(), &result, samplers.data(),
                         (int)samplers.size(), &count, &code);
    }
    if (r == 0) {
      fputs("#define CALC_MACROS_GLSL\n", stdout);
      fputs(calc_macros_text, stdout);
      fputs(code.text, stdout);
      status = 0;
    }
    calc_stream_buffer_free(&code);
  }
  fflush(stdout);
  runtime_close(&rt);
  return status;
}

static int run_resave(int argc, char **argv) {
  if (argc != 4) {
    fputs(usage, stderr);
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
      fputs(usage, stderr);
      return 2;
    }
  }
  if (!in || !out) {
    fputs(usage, stderr);
    return 2;
  }
  if (animate_cli_check(&animation, out) != 0) return 2;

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

static int run_help(int, char **) {
  fputs(usage, stdout);
  return 0;
}

static int run_version(int, char **) {
  puts(VANTREL_VERSION);
  return 0;
}

/* The command-line modes, by their first argument. */
static const struct {
  const char *name;
  int (*run)(int argc, char **argv);
} modes[] = {
    {"--help", run_help},     {"-h", run_help},         {"--version", run_version}, {"--calc", run_calc},
    {"--glsl", run_glsl},     {"--resave", run_resave}, {"--render", run_render},
};

int main(int argc, char **argv) {
  /* No mode: the desktop application, with the worksheet named, if any. */
  if (argc < 2 || (argc == 2 && argv[1][0] != '-')) return desktop_exec(argc, argv);
  const char *mode = argv[1];
  for (const auto &m : modes)
    if (strcmp(mode, m.name) == 0) return m.run(argc, argv);
  fprintf(stderr, "vantrel: unknown mode %s\n\n%s", mode, usage);
  return 2;
}
