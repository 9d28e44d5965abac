/* The arguments of the worksheet modes that write files (--render with
   its --animate sweep, and --resave), read without touching any file, so
   that every mistake is found before anything is loaded or written. */
#ifndef VANTREL_DOC_RENDER_ARGS_H
#define VANTREL_DOC_RENDER_ARGS_H

#include <string>
#include <vector>

#include "doc/animation.h"

/* The kind of picture an output name asks for, by its suffix in any case. */
enum class PictureFormat { kUnknown, kPng, kSvg };
PictureFormat picture_format_of(const std::string &path);

/* The accepted picture suffixes, as messages name them. */
extern const char picture_suffixes[];

struct RenderArgs {
  std::string input, output; /* output: the -o text (a frame pattern when animating) */
  int width = 800, height = 600;
  PictureFormat format = PictureFormat::kUnknown;
  bool animate = false; /* --animate given */
  AnimationSweep sweep; /* frames 0 unless --frames is given */
  FramePattern pattern; /* from output when animating */
};

/* Reads args, the words after "--render". True when they are sound; else
   false with the message in *error, empty when only the usage text fits. */
bool render_args_parse(const std::vector<std::string> &args, RenderArgs *parsed, std::string *error);

/* "--resave IN OUT": the words after "--resave". False (empty error: the
   usage) unless there are exactly two. */
bool resave_args_parse(const std::vector<std::string> &args, std::string *in, std::string *out, std::string *error);

#endif
