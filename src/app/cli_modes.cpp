/* The calculator's command-line modes over the engine: --calc, --glsl,
   --help and --version, shared by vantrel and vantrel-worksheet. */
#include "app/cli_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc/runtime_engine.h"
#include "doc/version.h"
#include "engine/macros.h"
#include "engine/translate.h"

const char cli_usage[] =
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
    "                  at most 8192x8192 pixels); no display needed. OUT.svg\n"
    "                  draws a 2D view as an SVG picture instead: curves as\n"
    "                  vector paths computed on the processor (at most 64 MB).\n"
    "                  The suffix, .png or .svg in any case, picks the format;\n"
    "                  another suffix, or OUT naming the worksheet itself, is\n"
    "                  refused (exit 2)\n"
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

/* Lines of a file or pipe as they arrive, read with memory for the longest
   line only. Before it waits for input, standard output is flushed, so that
   whoever reads it sees each result before the next line is typed; when
   that reader has gone (the output fails), the input ends there. */
struct LineInput {
  int fd = -1;
  const char *name = "";
  char buffer[65536];
  size_t pos = 0, length = 0;
  bool end = false;
  int error = 0;        /* errno of a failed read */
  bool closed = false;  /* standard output failed */
  int number = 0;       /* lines fetched */
  std::string line;     /* the last line fetched, ending in '\n' */
  size_t handed = 0;    /* bytes of line given to the engine */
  bool pending = false; /* line is fetched and not yet run */
  bool at_nul = false;  /* the engine's run ended before a line holding a NUL */

  /* The next line into line, with a line end added to a last line without
     one; false at the end of the input. */
  bool fetch() {
    line.clear();
    handed = 0;
    pending = false;
    for (;;) {
      if (pos == length) {
        if (end) break;
        if (fflush(stdout) != 0 || ferror(stdout)) {
          closed = true;
          end = true;
          break;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) error = errno;
          end = true;
          break;
        }
        pos = 0;
        length = (size_t)n;
      }
      const char *from = buffer + pos;
      const char *nl = static_cast<const char *>(memchr(from, '\n', length - pos));
      size_t take = nl ? (size_t)(nl - from) + 1 : length - pos;
      line.append(from, take);
      pos += take;
      if (nl) break;
    }
    if (line.empty()) return false;
    if (line.back() != '\n') line += '\n';
    number++;
    pending = true;
    return true;
  }
  bool has_nul() const { return memchr(line.data(), 0, line.size()) != nullptr; }
};

/* The engine's reader: the pending line, then each next one until the end
   or a line holding a NUL, which ends the run and stays pending. */
static size_t read_lines(void *state, char *to, size_t size) {
  LineInput *in = static_cast<LineInput *>(state);
  if (in->handed == in->line.size()) {
    if (!in->fetch()) return 0;
    if (in->has_nul()) {
      in->at_nul = true;
      return 0;
    }
  }
  size_t n = in->line.size() - in->handed;
  if (n > size) n = size;
  memcpy(to, in->line.data() + in->handed, n);
  in->handed += n;
  if (in->handed == in->line.size()) in->pending = false;
  return n;
}

/* Runs the input line by line as it arrives. The engine reads a text up to
   its first NUL, so a line holding one would silently end the input: that
   line is reported by its number and not run, the lines around it run, and
   the run fails. Otherwise the engine's result for the lines, the same as
   for the whole text at once. */
static bool run_calc_input(CalcEngine *engine, LineInput *in, CalcStream *out, CalcStream *err) {
  bool ok = true, nul_seen = false;
  bool have = in->fetch();
  while (have) {
    if (in->has_nul()) {
      calc_print(err, "line %d: a NUL byte in the line; it is not run\n", in->number);
      nul_seen = true;
      have = in->fetch();
      continue;
    }
    in->at_nul = false;
    ok = calc_run_reader(out, engine, read_lines, in, err);
    /* A run the parser gave up (nesting too deep) drops the rest of its
       text: up to the next line holding a NUL. */
    have = in->at_nul;
    while (!have && in->fetch()) have = in->has_nul();
  }
  if (in->error) {
    fprintf(stderr, "vantrel: cannot read %s: %s\n", in->name, strerror(in->error));
    return false;
  }
  return ok && !nul_seen && !in->closed;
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

bool cli_names_worksheet(int argc, char **argv) {
  for (int i = 2; i < argc; i++)
    if (strcmp(argv[i], "--worksheet") == 0) return true;
  return false;
}

/* The engine of a calculator mode, started and stopped as runtime_open and
   runtime_close do for a run without a scene. */
struct CliEngine {
  CliEngine() {
    out = calc_stream_file(stdout);
    err = calc_stream_file(stderr);
    luts = runtime_registry_open();
    engine = luts ? runtime_engine_create(luts, &out, &err) : nullptr;
    if (!engine) calc_print(&err, "vantrel: out of memory at start-up\n");
  }
  ~CliEngine() {
    if (engine) calc_destroy(engine);
    runtime_registry_close(luts);
  }
  CliEngine(const CliEngine &) = delete;
  CliEngine &operator=(const CliEngine &) = delete;

  CalcStream out, err;
  CalcLutRegistry *luts = nullptr; /* owned, destroyed after the engine */
  CalcEngine *engine = nullptr;
};

/* Loads the worksheet's definitions when one is named: 0, or 2 after a
   message. */
static int load_definitions(CliWorksheetLoader load, const char *worksheet, CalcEngine *engine, CalcStream *err) {
  if (!worksheet) return 0;
  if (!load) {
    calc_print(err, "vantrel: --worksheet is not available here\n");
    return 2;
  }
  return load(worksheet, engine, err);
}

int cli_calc(int argc, char **argv, CliWorksheetLoader load) {
  const char *worksheet;
  if (!take_worksheet_option(&argc, argv, &worksheet)) {
    fputs(cli_usage, stderr);
    return 2;
  }
  const char *file = argc > 2 ? argv[2] : nullptr;
  if (argc > 3) {
    fputs(cli_usage, stderr);
    return 2;
  }
  bool from_stdin = !file || strcmp(file, "-") == 0;
  LineInput in;
  in.fd = from_stdin ? 0 : open(file, O_RDONLY);
  in.name = from_stdin ? "standard input" : file;
  if (in.fd < 0) {
    fprintf(stderr, "vantrel: cannot read %s: %s\n", file, strerror(errno));
    return 2;
  }

  CliEngine rt;
  if (!rt.engine) return 2;
  int status = load_definitions(load, worksheet, rt.engine, &rt.err);
  if (status != 0) {
    /* the message names the worksheet */
  } else if (from_stdin && isatty(0)) {
    status = interactive(rt.engine, &rt.out, &rt.err);
  } else {
    status = run_calc_input(rt.engine, &in, &rt.out, &rt.err) ? 0 : in.error ? 2 : 1;
  }
  if (!from_stdin) close(in.fd);
  fflush(stdout);
  return status;
}

int cli_glsl(int argc, char **argv, CliWorksheetLoader load) {
  const char *worksheet;
  if (!take_worksheet_option(&argc, argv, &worksheet) || argc < 3 || argc > 4) {
    fputs(cli_usage, stderr);
    return 2;
  }
  const char *name = argv[2];
  std::string text;
  if (!read_input(argc > 3 ? argv[3] : nullptr, &text)) return 2;

  CliEngine rt;
  if (!rt.engine) return 2;
  CalcEngine *engine = rt.engine;
  CalcStream &err = rt.err;
  int status = load_definitions(load, worksheet, engine, &err);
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
  return status;
}

int cli_help(int, char **) {
  fputs(cli_usage, stdout);
  return 0;
}

int cli_version(int, char **) {
  puts(VANTREL_VERSION);
  return 0;
}

