/* Per-pixel graphs: implicit curves f(x, y) = 0, inequality regions
   f(x, y) REL 0 and complex domain colouring w = f(x + iy), each drawn by a
   fragment shader over one quad that covers the 2D view, and the colour
   wheel legend of domain colouring.

   Contract:
   - A field graph (draw != GRAPH_DRAW_MESH) has the arguments x and y and
     one value function delivering GRAPH_Z; its mesh is a single quad
     (a 2 x 2 grid) whatever the sample counts.
   - It is drawn only in 2D and only while the horizontal and vertical axes
     show x and y (in either order); otherwise it draws nothing, without a
     message.
   - The shader texts read the value through graph_field(vec2 p), which the
     shader builder writes (graph_program.cpp) before these texts.
   - The colour wheel: arg w = 0 red, 2pi/3 green, 4pi/3 blue (hue turning
     with the argument); brightness rises through each band between
     successive powers of two of |w|; |w| far below 1 darkens towards black
     and far above 1 lightens towards white; a w that is not finite is
     neutral grey.
   - Functions making GL calls need the context current. */
#ifndef VANTREL_GRAPHLIB_GRAPH_FIELD_H
#define VANTREL_GRAPHLIB_GRAPH_FIELD_H

#include "engine/stream.h"
#include "graphlib/graph.h"
#include "graphlib/graph_program.h"

/* True for graphs drawn per pixel. */
bool graph_is_field(const Graph *graph);

/* True when the scene's view can show the field graph: 2D, axes 0 and 1
   showing x and y. */
bool graph_field_shown(const GraphSceneView *scene, const Graph *graph);

/* The vertex shader's declarations and main text of a field graph. */
void graph_field_print_vertex(CalcStream *decls, CalcStream *body);

/* The fragment helpers that follow graph_field() for the graph's kind
   (the line, region or colour wheel code). */
void graph_field_print_helpers(CalcStream *body, const Graph *graph);
/* The last line of the fragment main: gl_FragColor, holding the graph's
   colour constants, becomes the pixel's colour (discarding empty pixels). */
void graph_field_print_finish(CalcStream *body, const Graph *graph);

/* Sets offset and scale (the quad reaches a quarter of the view beyond
   each side, so that every pixel of the view is covered) and fieldaxes
   (x: 1 when x is shown vertically). The program is current. */
void graph_field_set_uniforms(const GraphSceneView *scene, const Graph *graph);

/* The wheel's colour for arg w = turn * 2pi (any real turn), full brightness. */
void graph_domain_wheel(double turn, float rgb[3]);

/* Draws the colour wheel legend (a ring, arg 0 on the right, growing
   counter-clockwise) in the top right corner of a viewport of that size;
   the matrices are restored afterwards. */
void graph_field_draw_legend(double width, double height);

#endif
