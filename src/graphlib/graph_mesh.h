/* The sample mesh and drawing: each graph's unit-square grid of samples in
   a vertex and an index buffer, the per-frame update of every listed graph
   and the draw calls.

   Contract:
   - GL errors met while filling buffers go to the scene's err (gl_report_error).
   - Sample counts are applied with at least 1 and at most
     GRAPH_MAX_INTERVALS intervals per parameter, so no grid is empty and no
     setting allocates more than (GRAPH_MAX_INTERVALS + 1)^2 vertices.
   - A per-pixel graph's grid is one quad (2 x 2 points); such graphs are
     drawn only in 2D: domain colourings first, then mesh surfaces, then
     regions and implicit curves, then mesh curves.
   - Every function that makes GL calls needs the context current, except
     graph_release_gl, which checks. */
#ifndef VANTREL_GRAPHLIB_GRAPH_MESH_H
#define VANTREL_GRAPHLIB_GRAPH_MESH_H

#include "graphlib/graph.h"
#include "graphlib/graph_gl.h"
#include "graphlib/graph_program.h"

/* Interval count and step of every parameter for this frame; in 2D a
   variable horizontal or vertical axis gets one sample every
   pixels_per_sample pixels of the recorded viewport. */
void graph_scene_update_sampling(GraphSceneView *scene);

/* For every listed graph: rebuilds the program when its dirty bits ask for
   it (GRAPH_DIRTY_ARGS, _CONSTANT or _FUNCTION), creates and fills the
   buffers, sets the uniforms. Loads the GL entry points first (graph_gl_load):
   when that fails it returns 0 with the message on the scene's err and
   touches no graph; else 1. */
int graph_update_gl(const GraphSceneView *scene);

/* Sizes the graph's buffers for the grid of its arguments' parameters
   (growing only) and refills them when the grid changed. */
void graph_fill_buffers(Graph *graph, const GraphSceneView *scene);

/* Draws the listed graphs: surfaces (two arguments) first, then curves. */
void graph_draw_graphs(const GraphSceneView *scene);
void graph_draw_curve(Graph *graph);   /* one line strip */
void graph_draw_surface(Graph *graph); /* a grid of triangles */

/* Binds the graph's samplers to texture units (graph_bind_samplers_array
   with its sampler list and program). */
int graph_bind_samplers(Graph *graph);

/* Deletes the graph's program, shaders and buffers when a context is current
   and zeroes their names and the buffer bookkeeping (graph_free calls it);
   without a context the names are forgotten. */
void graph_release_gl(Graph *graph);

#endif
