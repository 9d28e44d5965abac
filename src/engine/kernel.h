/* Numeric kernels: one per operation variant, on pool elements. */
#ifndef VANTREL_ENGINE_KERNEL_H
#define VANTREL_ENGINE_KERNEL_H

#include <cstdint>

#include "engine/builtin.h"
#include "engine/value.h"

/* info: result type, type of operand 1, type of operand 2 (for a look-up
   sample the table id), number of result elements. */
typedef void (*CalcKernel)(CalcElem *target, const CalcElem *source1, const CalcElem *source2,
                           const uint32_t *info);

struct CalcKernelEntry {
  CalcVariantKey key;
  CalcKernel kernel;
};

/* The kernel table in variant order, CALC_VARIANT_COUNT entries. */
const CalcKernelEntry *calc_kernel_table();

/* Element copies used by compiled programs: info[1] is the source type. */
void calc_kernel_copy_elem(CalcElem *target, const CalcElem *source1, const CalcElem *source2,
                           const uint32_t *info);

/* The macro library's INF: the value of a complex division by zero. */
#define CALC_DIV_INF 1e37

#endif
