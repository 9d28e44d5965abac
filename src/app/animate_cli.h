/* The --animate sweep of --render: one variable drawn as numbered PNG frames. */
#ifndef VANTREL_APP_ANIMATE_CLI_H
#define VANTREL_APP_ANIMATE_CLI_H

#include "doc/render_args.h"
#include "doc/runtime.h"
#include "doc/worksheet.h"

/* Draws every frame of the sweep in a into its file with rt's scene (the
   offscreen context of a.width x a.height current, ws loaded into rt's
   engine, loaded: the messages its loading gave). A message is shown naming the first frame it appears in, and
   once only. 0, or 2 after a message (a variable that cannot be swept, a
   missing directory, a frame that could not be drawn or written). */
int animate_cli_render(const RenderArgs &a, Runtime *rt, Worksheet *ws, const std::string &loaded);

#endif
