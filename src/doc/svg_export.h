/* A 2D view as an SVG picture: the grid, the shown curves as vector paths
   computed on the processor with the graphs' own functions (broken where
   the card breaks them), the axes, tick labels and axis names, in the
   colours the window uses. */
#ifndef VANTREL_DOC_SVG_EXPORT_H
#define VANTREL_DOC_SVG_EXPORT_H

#include <string>

#include "doc/worksheet.h"
#include "engine/calc.h"
#include "graphlib/scene.h"

/* The largest SVG picture written: beyond it a PNG is the better file. */
#define SVG_EXPORT_MAX_BYTES ((size_t)64 << 20)

/* The SVG text of the worksheet's 2D view as a width x height picture;
   scene holds that view, applied at that size (graph_view_apply). Items
   drawn as areas (2D parametric surfaces) are left out with a message to
   err. False, with a message to err and svg untouched, for a 3D view, a
   size that is not positive or a picture of more than limit bytes. */
bool svg_export(std::string *svg, const Worksheet &ws, CalcEngine *engine, const GraphScene *scene, int width,
                int height, CalcStream *err, size_t limit = SVG_EXPORT_MAX_BYTES);

enum class SvgExportResult {
  kWritten,
  kRefused,     /* why went to err */
  kWriteFailed, /* the system's reason is in *reason */
};

/* The same picture streamed into path (memory stays bounded whatever its
   size) and replacing it atomically (file_save_begin); path is untouched
   unless it is written. */
SvgExportResult svg_export_file(const std::string &path, const Worksheet &ws, CalcEngine *engine,
                                const GraphScene *scene, int width, int height, CalcStream *err, std::string *reason,
                                size_t limit = SVG_EXPORT_MAX_BYTES);

#endif
