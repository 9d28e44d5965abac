/* Numeric kernels: one per operation variant, on pool elements. */
#ifndef VANTREL_ENGINE_KERNEL_H
#define VANTREL_ENGINE_KERNEL_H

#include <cstddef>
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

/* {====== Block kernels: one real scalar operation over a block of samples.
   A block operand is an array of doubles, one per sample; a constant
   operand is one double. Kernels may compute up to CALC_BLOCK_LANES - 1
   samples past n, so block arrays have room for n rounded up to a multiple
   of it; each sample's result is bit for bit the scalar kernel's, except
   that a NaN may carry another sign or payload (vector code may take the
   NaN of the other operand). */

enum { CALC_BLOCK_LANES = 8 };

typedef void (*CalcBlockKernel)(double *target, const double *source1, const double *source2, size_t n);

/* Block forms of a real scalar kernel: both operands blocks (vv); operand
   2 constant (vc); operand 1 constant (cv). One-operand kernels have vv
   alone, with no source 2. */
struct CalcBlockForms {
  int arg_count; /* 1 or 2 */
  CalcBlockKernel vv, vc, cv;
};

/* The block forms of the kernel of a real scalar variant; 0 when the kernel
   has none (complex or array operands, copies, table samplers). */
int calc_kernel_block_forms(CalcKernel kernel, CalcBlockForms *forms);

/* }====== */

/* The macro library's INF: the value of a complex division by zero. */
#define CALC_DIV_INF 1e37

#endif
