/* Reading --render and --resave arguments into their settings. */
#include "doc/render_args.h"

#include <cctype>
#include <cstdio>

#include "graphlib/offscreen.h"

const char picture_suffixes[] = ".png or .svg (in any case)";

static bool ends_with_any_case(const std::string &text, const char *suffix) {
  size_t m = std::char_traits<char>::length(suffix);
  if (text.size() < m) return false;
  for (size_t i = 0; i < m; i++)
    if (tolower((unsigned char)text[text.size() - m + i]) != suffix[i]) return false;
  return true;
}

PictureFormat picture_format_of(const std::string &path) {
  if (ends_with_any_case(path, ".png")) return PictureFormat::kPng;
  if (ends_with_any_case(path, ".svg")) return PictureFormat::kSvg;
  return PictureFormat::kUnknown;
}

/* "WxH" within the offscreen renderer's limits. */
static bool parse_size(const std::string &text, int *width, int *height, std::string *error) {
  int w = 0, h = 0;
  char extra;
  // Exactly two conversions leave nothing after the height, and only a lowercase 'x' is accepted
  // between the numbers.
  if (sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > GRAPH_OFFSCREEN_MAX_SIDE ||
      h > GRAPH_OFFSCREEN_MAX_SIDE) {
    *error = "--size takes WxH, each side 1 to " + std::to_string((int)GRAPH_OFFSCREEN_MAX_SIDE);
    return false;
  }
  // The product is taken in long long so that it cannot wrap around in int before the comparison.
  if ((long long)w * h > GRAPH_OFFSCREEN_MAX_PIXELS) {
    *error = "--size " + std::to_string(w) + "x" + std::to_string(h) + " is too large: at most " +
             std::to_string((long long)GRAPH_OFFSCREEN_MAX_PIXELS) + " pixels";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool render_args_parse(const std::vector<std::string> &args, RenderArgs *parsed, std::string *error) {
  RenderArgs a;
  bool have_in = false, have_out = false;
  error->clear();
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &word = args[i];
    bool has_value = i + 1 < args.size();
    if (word == "--animate" || word == "--frames") {
      if (!has_value) {
        *error = word + " needs a value";
        return false;
      }
      const std::string &value = args[++i];
      if (word == "--frames") {
        // --frames only sets the count, so it may come before or after --animate, and a repeated
        // --frames keeps the last value.
        if (!animation_parse_frames(value, &a.sweep.frames, error)) return false;
        continue;
      }
      if (a.animate) {
        *error = "--animate is given twice: a sweep moves one variable";
        return false;
      }
      // The frame count is saved and put back around animation_parse_sweep, so that "--frames 30
      // --animate t=0:1" keeps 30 whatever the sweep parser writes into frames.
      int count = a.sweep.frames;
      if (!animation_parse_sweep(value, &a.sweep, error)) return false;
      a.sweep.frames = count;
      a.animate = true;
    } else if (word == "-o" && has_value) {
      a.output = args[++i];
      have_out = true;
    } else if (word == "--size" && has_value) {
      if (!parse_size(args[++i], &a.width, &a.height, error)) return false;
    } else if (!have_in && !word.empty() && word[0] != '-') {
      a.input = word;
      have_in = true;
    } else {
      // Unknown options, a second input and an option missing its value all return with an empty
      // error, which the caller turns into the usage text.
      return false; /* the usage */
    }
  }
  // Missing input or output is also a usage case with an empty error.
  if (!have_in || !have_out) return false;

  if (a.animate || a.sweep.frames != 0) {
    if (!a.animate) *error = "--frames needs --animate NAME=FROM:TO";
    else if (a.sweep.frames == 0) *error = "--animate needs --frames N, the number of frames to draw";
    else animation_parse_pattern(a.output, &a.pattern, error);
    // error was cleared at the start, so a message set by the checks above or by
    // animation_parse_pattern signals failure; the parser's return value is not used.
    if (!error->empty()) return false;
  }
  /* A frame's name ends as the pattern does. */
  a.format = picture_format_of(a.animate ? a.pattern.suffix : a.output);
  // When animating, the format comes from the pattern's suffix rather than the whole -o text,
  // which holds the frame placeholder.
  if (a.format == PictureFormat::kUnknown) {
    *error = "cannot tell the picture format of \"" + a.output + "\": give an output name ending in " +
             picture_suffixes;
    return false;
  }
  // SVG output is refused for a sweep, even with a valid pattern.
  if (a.animate && a.format != PictureFormat::kPng) {
    *error = "--animate draws PNG frames, not SVG pictures";
    return false;
  }
  *parsed = a;
  return true;
}

bool resave_args_parse(const std::vector<std::string> &args, std::string *in, std::string *out, std::string *error) {
  error->clear();
  // error is cleared before the count check, so a false return always means the usage text.
  if (args.size() != 2) return false;
  *in = args[0];
  *out = args[1];
  return true;
}
