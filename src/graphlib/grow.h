/* Growable arrays of the graph library: the one way they make room. */
#ifndef VANTREL_GRAPHLIB_GROW_H
#define VANTREL_GRAPHLIB_GROW_H

#include <cstdlib>
#include <type_traits>

/* Makes *items (malloc'ed, or null) hold at least count entries, doubling
   *capacity (from 1 when 0). Returns 1, or 0 with the array and capacity
   unchanged when memory runs out: the caller reports it. */
template <typename T> int graph_grow(T **items, int *capacity, int count) {
  static_assert(std::is_trivially_copyable<T>::value, "entries are moved with realloc");
  if (count <= *capacity) return 1;
  long long cap = *capacity > 0 ? *capacity : 1;
  while (cap < count) cap *= 2;
  if (cap > 0x7fffffff) return 0;
  T *grown = static_cast<T *>(realloc(static_cast<void *>(*items), sizeof(T) * (size_t)cap));
  if (!grown) return 0;
  *items = grown;
  *capacity = (int)cap;
  return 1;
}

#endif
