/* Linked shader programs shared by their text within the run's GL context:
   graphs whose shaders read the same are drawn with one program, and a text
   seen a moment ago (undo, typing back) is linked again from memory. */
#ifndef VANTREL_GRAPHLIB_PROGRAM_CACHE_H
#define VANTREL_GRAPHLIB_PROGRAM_CACHE_H

#include <string>

/* A linked program with the shaders it was linked from (GL names). */
struct GraphProgramObjects {
  unsigned program = 0, vertex = 0, fragment = 0;
};

enum {
  GRAPH_PROGRAM_CACHE_UNUSED = 32,              /* programs kept with no graph using them */
  GRAPH_PROGRAM_CACHE_UNUSED_BYTES = 16 << 20 /* and their texts, at most */
};

/* The objects linked from text, counted as used once more; false when no
   program of that text is kept. */
bool graph_program_cache_take(const std::string &text, GraphProgramObjects *objects);

/* Keeps newly linked objects under their text, used once (by the caller).
   When they cannot be kept (out of memory) they stay the caller's alone and
   graph_program_cache_drop deletes them. */
void graph_program_cache_put(const std::string &text, const GraphProgramObjects &objects);

/* The caller no longer uses the program. A kept program stays for a later
   take until the least recently used of the unused ones go beyond the
   bounds above; one that is not kept is deleted. Needs the context current
   for any deletion (without one, nothing is deleted). */
void graph_program_cache_drop(const GraphProgramObjects &objects);

/* Deletes every kept program and forgets them all: called while the
   context is still current, before it ends. Graphs still naming one of
   them draw nothing until built again. */
void graph_release_programs();

#endif
