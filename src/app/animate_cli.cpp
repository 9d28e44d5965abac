/* The frames of a --render sweep: checks and the frame loop. */
#include "app/animate_cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "doc/console.h"
#include "doc/log_text.h"
#include "doc/picture_export.h"
#include "doc/render_report.h"
#include "graphlib/offscreen.h"

/* The directory a file would go into exists (frames are written where the
   user says; no directory is made). */
static bool directory_exists(const std::string &file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : file.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int animate_cli_render(const RenderArgs &a, Runtime *rt, Worksheet *ws, const std::string &loaded) {
  const AnimationSweep &sweep = a.sweep;
  std::string error;
  /* Before a refusal, what loading said. */
  auto tell_loaded = [&]() {
    for (const std::string &line : render_report_lines(*ws, loaded)) fprintf(stderr, "vantrel: %s\n", line.c_str());
  };
  if (!animation_check_variable(rt->engine, sweep.variable, &error)) {
    tell_loaded();
    fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  std::string first = animation_frame_name(a.pattern, 0);
  if (!directory_exists(first)) {
    tell_loaded();
    fprintf(stderr, "vantrel: cannot write %s: its directory does not exist\n", first.c_str());
    return 2;
  }
  /* Only a person watching wants a line per frame; a log would fill up. */
  bool progress = isatty(2);
  graph_view_apply(&ws->view, rt->scene, a.width, a.height);
  if (!graph_view_check_ranges(rt->scene, &error)) {
    tell_loaded();
    fprintf(stderr, "vantrel: cannot draw the picture: %s\n", error.c_str());
    return 2;
  }
  /* Each message shown, in order, and how many later frames repeated it. */
  std::vector<std::string> told;
  std::unordered_map<std::string, int> repeats;
  int status = 0;
  for (int k = 0; k < sweep.frames && status == 0; k++) {
    double value = animation_frame_value(sweep, k);
    char number[CALC_NUMBER_TEXT_SIZE];
    calc_number_text(value, number); /* reads back as the value exactly */
    std::string name = animation_frame_name(a.pattern, k);
    std::string frame = "frame " + std::to_string(k) + " (" + sweep.variable + "=" + number + ")";
    std::vector<GraphPtr> graphs;
    std::vector<std::string> lines;
    {
      CapturedMessages captured(rt);
      if (calc_variable_assign_real(rt->engine, sweep.variable.c_str(), value, rt->err) != 0) {
        fprintf(stderr, "vantrel: %s: %s\n", frame.c_str(), message_text(captured.text()).c_str());
        status = 2;
        break;
      }
      runtime_build_graphs(rt, ws, &graphs); /* a graph that fails is reported and left out */
      lines = render_report_lines(*ws, (k == 0 ? loaded : std::string()) + captured.text());
    }
    /* A message every frame gives would fill the screen: each is told once, with its first frame. */
    for (const std::string &line : lines) {
      auto seen = repeats.emplace(line, 0);
      if (!seen.second) {
        seen.first->second++;
        continue;
      }
      fprintf(stderr, "vantrel: %s: %s\n", frame.c_str(), line.c_str());
      told.push_back(line);
    }
    std::string reason;
    if (!graph_scene_draw(rt->scene)) {
      fprintf(stderr, "vantrel: %s: the graphs could not be drawn\n", frame.c_str());
      status = 2;
    } else if (!picture_write_png(name, &reason)) {
      fprintf(stderr, "vantrel: cannot write %s: %s\n", name.c_str(), reason.c_str());
      status = 2;
    } else if (progress) {
      fprintf(stderr, "vantrel: frame %d of %d: %s\n", k + 1, sweep.frames, name.c_str());
    }
  }
  for (const std::string &line : told)
    if (repeats[line] > 0) fprintf(stderr, "vantrel: %d later frames repeated: %s\n", repeats[line], line.c_str());
  return status;
}
