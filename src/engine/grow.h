/* Growable arrays: capacity doubles from 1 until the request fits. */
#ifndef VANTREL_ENGINE_GROW_H
#define VANTREL_ENGINE_GROW_H

#include <cstdio>
#include <cstdlib>

/* Makes room for at least needed items; ends the process when memory is
   gone (the engine bounds every value far below that). */
template <typename T, typename N>
void calc_grow(T *&array, N &capacity, N needed) {
  if (capacity >= needed) return;
  N cap = capacity ? capacity : 1;
  while (cap < needed) cap *= 2;
  T *grown = static_cast<T *>(realloc(static_cast<void *>(array), sizeof(T) * (size_t)cap));
  if (!grown) {
    fputs("vantrel: out of memory\n", stderr);
    exit(2);
  }
  array = grown;
  capacity = cap;
}

#endif
