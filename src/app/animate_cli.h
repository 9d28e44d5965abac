/* The --animate and --frames options of --render: a sweep of one variable
   drawn as numbered PNG frames. */
#ifndef VANTREL_APP_ANIMATE_CLI_H
#define VANTREL_APP_ANIMATE_CLI_H

#include "doc/animation.h"
#include "doc/runtime.h"
#include "doc/worksheet.h"

struct RenderAnimation {
  bool animate = false;      /* --animate given */
  AnimationSweep sweep;      /* frames 0 until --frames is given */
  FramePattern pattern;      /* from the -o text, once checked */
};

/* Takes --animate NAME=FROM:TO or --frames N at argv[*i], moving *i past
   its value: 1 when taken, 0 when argv[*i] is no option of these, -1 after
   a message (a usage error). */
int animate_cli_option(RenderAnimation *a, int argc, char **argv, int *i);

/* After all options, with the -o text: 0 when no sweep was asked for or
   the options fit together and out is a sound frame name pattern; else 2
   after a message. */
int animate_cli_check(RenderAnimation *a, const char *out);

/* Draws every frame of the sweep into its file with rt's scene (the
   offscreen context of width x height current, ws loaded into rt's
   engine). 0, or 2 after a message (a variable that cannot be swept, a
   missing directory, a frame that could not be drawn or written). */
int animate_cli_render(const RenderAnimation &a, Runtime *rt, Worksheet *ws, int width, int height);

#endif
