// libFuzzer target: the arguments of --render and --resave. The input is
// the words after the mode, separated by NUL bytes; what is accepted must
// hold the settings the drawing relies on, and nothing may crash.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc/render_args.h"
#include "graphlib/offscreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) words.emplace_back();
    else words.back() += (char)data[i];
  }
  RenderArgs a;
  std::string error;
  if (render_args_parse(words, &a, &error)) {
    if (!error.empty()) abort();
    if (a.width < 1 || a.height < 1 || a.width > GRAPH_OFFSCREEN_MAX_SIDE || a.height > GRAPH_OFFSCREEN_MAX_SIDE ||
        (long long)a.width * a.height > GRAPH_OFFSCREEN_MAX_PIXELS)
      abort();
    if (a.format == PictureFormat::kUnknown || picture_format_of(a.animate ? a.pattern.suffix : a.output) != a.format)
      abort();
    if (a.animate) {
      if (a.sweep.frames < 1 || a.sweep.frames > ANIMATION_MAX_FRAMES || a.format != PictureFormat::kPng) abort();
      for (int k : {0, 1, a.sweep.frames / 2, a.sweep.frames - 1}) {
        double v = animation_frame_value(a.sweep, k);
        if (!std::isfinite(v) || v < std::fmin(a.sweep.from, a.sweep.to) || v > std::fmax(a.sweep.from, a.sweep.to))
          abort();
        if (animation_frame_name(a.pattern, k).empty()) abort();
      }
    }
  }
  std::string in, out;
  resave_args_parse(words, &in, &out, &error);
  return 0;
}
