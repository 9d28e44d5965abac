/* Owning pointers for the engine's and the graph library's C records. */
#ifndef VANTREL_DOC_OWNED_H
#define VANTREL_DOC_OWNED_H

#include <memory>

#include "engine/calc.h"
#include "graphlib/graph.h"

struct GraphDeleter {
  void operator()(Graph *graph) const { graph_free(graph); }
};
using GraphPtr = std::unique_ptr<Graph, GraphDeleter>;

struct CalcProgramDeleter {
  void operator()(CalcProgram *program) const { calc_program_free(program); }
};
using CalcProgramPtr = std::unique_ptr<CalcProgram, CalcProgramDeleter>;

#endif
