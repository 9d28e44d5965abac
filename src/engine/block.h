/* Block plans: a compiled program's real scalar instructions laid out to
   run over blocks of samples. */
#ifndef VANTREL_ENGINE_BLOCK_H
#define VANTREL_ENGINE_BLOCK_H

#include <cstddef>

#include "engine/eval.h"

struct CalcBlockPlan;

/* A plan for a program whose arguments, result and instructions are all
   real scalars (element copies included); null for any other program or
   when memory is gone, and the program then runs sample by sample. */
CalcBlockPlan *calc_block_plan_make(const CalcProgram *program);
void calc_block_plan_free(CalcBlockPlan *plan);

/* Runs count samples, sample i's record at base + i * stride; the caller
   has checked the data blocks against the program and that no record
   overlaps another. */
void calc_block_plan_run(CalcBlockPlan *plan, char *base, const CalcDataBlock *args,
                         const CalcDataBlock *results, size_t count, size_t stride);

#endif
