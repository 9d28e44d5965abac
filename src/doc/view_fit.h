/* View → Fit to Graphs: ranges that hold every shown graph's samples. */
#ifndef VANTREL_DOC_VIEW_FIT_H
#define VANTREL_DOC_VIEW_FIT_H

#include "doc/view.h"
#include "doc/worksheet.h"
#include "engine/calc.h"

/* Evaluates every shown function item's value equations on the processor
   over its arguments' ranges as the settings hold them (the number of samples of each, at
   most 1000 along one argument and 100 x 100 over two) and sets the range
   of each axis of the current mode that some equation writes, so that
   every finite sample fits with a margin of 5 % on each side. Axes that no
   equation writes (the argument of y(x)) keep their ranges. In 2D the grid
   ratio follows, so both axes show exactly their new ranges. A value that
   is the same everywhere gets a range of 10 % of its size about it (1
   about 0). False, with nothing changed, when no axis gets a finite
   sample; an item with a value equation that does not compile is left
   out silently (its panel shows why). */
bool graph_view_fit(GraphViewSettings *settings, GraphScene *scene, const Worksheet &ws, CalcEngine *engine);

#endif
