/* The frames of a --render sweep: options, checks and the frame loop. */
#include "app/animate_cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc/console.h"
#include "graphlib/offscreen.h"

static int usage_error(const std::string &text) {
  fprintf(stderr, "vantrel: %s\n", text.c_str());
  return -1;
}

int animate_cli_option(RenderAnimation *a, int argc, char **argv, int *i) {
  bool animate = strcmp(argv[*i], "--animate") == 0, frames = strcmp(argv[*i], "--frames") == 0;
  if (!animate && !frames) return 0;
  if (*i + 1 >= argc) return usage_error(std::string(argv[*i]) + " needs a value");
  std::string value = argv[++*i], error;
  if (animate) {
    if (a->animate) return usage_error("--animate is given twice: a sweep moves one variable");
    int count = a->sweep.frames;
    if (!animation_parse_sweep(value, &a->sweep, &error)) return usage_error(error);
    a->sweep.frames = count;
    a->animate = true;
  } else if (!animation_parse_frames(value, &a->sweep.frames, &error)) {
    return usage_error(error);
  }
  return 1;
}

int animate_cli_check(RenderAnimation *a, const char *out) {
  if (!a->animate && a->sweep.frames == 0) return 0;
  std::string error;
  if (!a->animate) error = "--frames needs --animate NAME=FROM:TO";
  else if (a->sweep.frames == 0) error = "--animate needs --frames N, the number of frames to draw";
  else animation_parse_pattern(out, &a->pattern, &error);
  if (error.empty()) return 0;
  fprintf(stderr, "vantrel: %s\n", error.c_str());
  return 2;
}

/* The directory a file would go into exists (frames are written where the
   user says; no directory is made). */
static bool directory_exists(const std::string &file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : file.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int animate_cli_render(const RenderAnimation &a, Runtime *rt, Worksheet *ws, int width, int height) {
  const AnimationSweep &sweep = a.sweep;
  std::string error;
  if (!animation_check_variable(rt->engine, sweep.variable, &error)) {
    fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  std::string first = animation_frame_name(a.pattern, 0);
  if (!directory_exists(first)) {
    fprintf(stderr, "vantrel: cannot write %s: its directory does not exist\n", first.c_str());
    return 2;
  }
  /* Only a person watching wants a line per frame; a log would fill up. */
  bool progress = isatty(2);
  graph_view_apply(&ws->view, rt->scene, width, height);
  CalcStream *err = rt->err;
  int status = 0;
  for (int k = 0; k < sweep.frames && status == 0; k++) {
    char number[64];
    snprintf(number, sizeof number, "%.17g", animation_frame_value(sweep, k)); /* the value exactly */
    if (!console_run_line(rt->engine, sweep.variable + "=" + number, "--animate", calc_null_stream(), err)) {
      status = 2;
      break;
    }
    std::vector<GraphPtr> graphs;
    runtime_build_graphs(rt, ws, &graphs); /* a graph that fails is reported and left out */
    /* Its message was given with the first frame; the others would repeat it. */
    rt->err = calc_null_stream();
    std::string name = animation_frame_name(a.pattern, k);
    if (!graph_scene_draw(rt->scene) || !graph_offscreen_write_png(name.c_str())) status = 2;
    else if (progress) fprintf(stderr, "vantrel: frame %d of %d: %s\n", k + 1, sweep.frames, name.c_str());
  }
  rt->err = err;
  return status;
}
