/* Linked shader programs shared by their text, bounded. */
#include "graphlib/program_cache.h"

#include <GL/glew.h>

#include <list>
#include <new>
#include <unordered_map>

#include "graphlib/graph_gl.h"

namespace {

struct Entry {
  GraphProgramObjects objects;
  int users = 0;
  std::list<const std::string *>::iterator unused; /* place in the unused list when users == 0 */
};

/* Texts to their programs, and the unused ones, least recently used first. */
std::unordered_map<std::string, Entry> entries;
std::list<const std::string *> unused;
size_t unused_bytes = 0;

void delete_objects(const GraphProgramObjects &o) {
  if (!graph_gl_current()) return;
  if (o.program && glIsProgram(o.program)) glDeleteProgram(o.program);
  if (o.vertex && glIsShader(o.vertex)) glDeleteShader(o.vertex);
  if (o.fragment && glIsShader(o.fragment)) glDeleteShader(o.fragment);
}

/* The unused programs beyond the bounds go, oldest first. */
void trim() {
  while (!unused.empty() && (unused.size() > GRAPH_PROGRAM_CACHE_UNUSED || unused_bytes > GRAPH_PROGRAM_CACHE_UNUSED_BYTES)) {
    auto it = entries.find(*unused.front());
    unused.pop_front();
    unused_bytes -= it->first.size();
    delete_objects(it->second.objects);
    entries.erase(it);
  }
}

}  // namespace

bool graph_program_cache_take(const std::string &text, GraphProgramObjects *objects) {
  auto it = entries.find(text);
  if (it == entries.end()) return false;
  Entry &e = it->second;
  if (e.users++ == 0) {
    unused.erase(e.unused);
    unused_bytes -= it->first.size();
  }
  *objects = e.objects;
  return true;
}

void graph_program_cache_put(const std::string &text, const GraphProgramObjects &objects) {
  try {
    auto inserted = entries.emplace(text, Entry());
    if (!inserted.second) return; /* a program of this text is kept already: this one stays the caller's */
    inserted.first->second.objects = objects;
    inserted.first->second.users = 1;
  } catch (const std::bad_alloc &) {
  }
}

void graph_program_cache_drop(const GraphProgramObjects &objects) {
  if (!objects.program) return;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    Entry &e = it->second;
    if (e.objects.program != objects.program || e.users == 0) continue;
    if (--e.users > 0) return;
    try {
      e.unused = unused.insert(unused.end(), &it->first);
      unused_bytes += it->first.size();
    } catch (const std::bad_alloc &) {
      delete_objects(e.objects);
      entries.erase(it);
      return;
    }
    trim();
    return;
  }
  delete_objects(objects);
}

void graph_release_programs() {
  for (auto &entry : entries) delete_objects(entry.second.objects);
  entries.clear();
  unused.clear();
  unused_bytes = 0;
}
