/* Growable arrays, the one way every layer makes room: capacity doubles from 1 until the request fits. */
#ifndef VANTREL_ENGINE_GROW_H
#define VANTREL_ENGINE_GROW_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

/* Makes room for at least needed items. False when memory is gone or the
   size cannot be had; the array and capacity are then left as they were
   and the caller reports the failure. Items are trivially copyable. */
template <typename T, typename N>
bool calc_grow(T *&array, N &capacity, N needed) {
  static_assert(std::is_trivially_copyable<T>::value, "items are moved with realloc");
  if (capacity >= needed) return true;
  if (needed <= 0) return false;
  N cap = capacity > 0 ? capacity : 1;
  while (cap < needed) {
    if (cap > std::numeric_limits<N>::max() / 2) { /* doubling would overflow */
      cap = needed;
      break;
    }
    cap *= 2;
  }
  if ((size_t)cap > SIZE_MAX / sizeof(T)) return false;
  T *grown = static_cast<T *>(realloc(static_cast<void *>(array), sizeof(T) * (size_t)cap));
  if (!grown) return false;
  array = grown;
  capacity = cap;
  return true;
}

#endif
