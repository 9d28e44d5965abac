/* What the graph library asks of the GL context: whether one is current,
   its entry points (GLEW) and the names of its errors.

   Contract:
   - Nothing here ends the process: a failure prints one line on the stream
     the caller gave and returns 0; the caller decides what follows.
   - Entry points are loaded with glewExperimental on. On a context made
     without GLX (EGL), glewInit answers GLEW_ERROR_NO_GLX_DISPLAY after it
     has loaded every entry point: that counts as success. */
#ifndef VANTREL_GRAPHLIB_GRAPH_GL_H
#define VANTREL_GRAPHLIB_GRAPH_GL_H

#include "engine/stream.h"

/* 1 when a GL context is current on this thread (glGetString answers only then). */
int graph_gl_current();

/* Loads the GL 2.0 entry points for the current context now. Returns 1, or
   0 with a message on err when GLEW fails or shaders or buffer mapping are
   missing. */
int graph_gl_load_entry_points(CalcStream *err);
/* graph_gl_load_entry_points once per process: after the first success it
   returns 1 at once (the per-frame call). */
int graph_gl_load(CalcStream *err);

/* The name of a GL error code ("Invalid Enum"...), "Unknown" for others. */
const char *gl_error_name(unsigned code);
/* Prints "PLACE : error CODE \"NAME\"" with the GL error's name on err
   (null: dropped). */
void gl_report_error(unsigned code, const char *place, CalcStream *err);

#endif
