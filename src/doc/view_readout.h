/* The graph point under the cursor, as the status bar shows it. */
#ifndef VANTREL_DOC_VIEW_READOUT_H
#define VANTREL_DOC_VIEW_READOUT_H

#include <string>

#include "doc/view.h"

/* The point under window pixel (x, y), counted from the top left, of a
   width x height window, named by the axes' components: "x = 0.25   y = -1.5"
   in 2D, with as many decimals as tell neighbouring pixels apart; in 3D the
   point on the plane through the box centre facing the viewer, with its
   three components. Empty when there is nothing to read (no scene, an
   empty window, a point that is not finite). */
std::string graph_view_readout(const GraphView *view, int width, int height, int x, int y);

#endif
