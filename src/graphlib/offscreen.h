/* Offscreen rendering: an OpenGL context made without any display or
   window, and a framebuffer object to draw into, read back and save as PNG.

   Contract:
   - The context comes from EGL on Mesa's surfaceless platform
     (EGL_PLATFORM_SURFACELESS_MESA, desktop OpenGL, no config, no
     surfaces), so it works with no X or Wayland display; GLEW loads the
     entry points. The driver's on-disk shader cache stays as the
     environment sets it (on by default): a program drawn before, in this
     run or an earlier one, is loaded instead of generated again, which is
     most of the time of drawing many graphs. A source found in the cache
     is reported compiled without running the compiler (even when it was
     compiled for the other stage), so its errors surface at link time;
     the graph library checks both. Callers that test compile status
     alone switch it off first (MESA_SHADER_CACHE_DISABLE=true).
   - One offscreen target per process, used on one thread. Between
     graph_offscreen_begin and graph_offscreen_end its context is current
     and its framebuffer is bound with the viewport covering it: the caller
     draws (for example with graph_scene_draw), then reads or saves.
   - Failures print one line naming the cause on the err stream given (null:
     dropped) and return 0 (null for graph_offscreen_read); nothing is left
     half made.
   WARNING: EGL shares one display per platform within a process. A display
   that was initialised before graph_offscreen_begin (by another EGL user
   of the same platform) is left initialised by graph_offscreen_end; one
   initialised here is terminated there, and terminating it elsewhere first
   destroys this context. */
#ifndef VANTREL_GRAPHLIB_OFFSCREEN_H
#define VANTREL_GRAPHLIB_OFFSCREEN_H

#include "engine/stream.h"
#include "graphlib/image.h"

/* A surfaceless EGL context with desktop OpenGL and its entry points loaded. */
struct GraphGlContext;

/* Makes a new context (no config, no surfaces) and makes it current,
   remembering what was current before. Null with a message on err (null:
   dropped) when EGL, the surfaceless platform or the GL entry points cannot
   be had; nothing is left half made. The offscreen target below makes its
   own; tests make theirs the same way. */
GraphGlContext *graph_gl_context_create(CalcStream *err);
/* Makes context current again; 1, or 0 with a message on err. */
int graph_gl_context_make_current(GraphGlContext *context, CalcStream *err);
/* Destroys the context (terminating the display when it initialised it)
   and makes current again what was current at its creation. Null is fine. */
void graph_gl_context_free(GraphGlContext *context);

/* Sides above this are refused, as are sides the driver cannot render. */
enum { GRAPH_OFFSCREEN_MAX_SIDE = 16384 };
/* So are pictures of more pixels than this (8192 x 8192): each pixel takes
   about 12 bytes (colour, depth and the copy read back for the PNG), so
   the limit keeps a picture under 1 GB, where 16384 x 16384 would take more
   than 3 GB. */
static const long long GRAPH_OFFSCREEN_MAX_PIXELS = 8192LL * 8192;

/* Makes the context (on the first call after graph_offscreen_end, or the
   first ever) and current, then a width x height framebuffer with an RGBA8
   colour buffer and a 24-bit depth buffer, bound for drawing and reading,
   viewport (0, 0, width, height). Called again, it replaces the framebuffer
   by one of the new size and keeps the context. Returns 1, or 0 when the
   sides are not 1 to GRAPH_OFFSCREEN_MAX_SIDE, the picture has more than
   GRAPH_OFFSCREEN_MAX_PIXELS pixels, the sides are beyond the driver's limits,
   or EGL, the surfaceless platform, the GL entry points or the framebuffer
   cannot be had. */
int graph_offscreen_begin(int width, int height, CalcStream *err);

/* The framebuffer's pixels as a GRAPH_PIXEL_RGBA image, row 0 the top of
   the picture (GL's bottom row last). The caller owns it: graph_image_free.
   Null, with a message, outside begin/end or when out of memory. */
GraphImage *graph_offscreen_read(CalcStream *err);

/* Deletes the framebuffer, destroys the context and makes current again
   whatever EGL context was current at the first graph_offscreen_begin.
   Harmless when nothing was begun. */
void graph_offscreen_end();

#endif
