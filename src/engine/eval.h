/* The evaluator and compiler back ends and compiled programs. */
#ifndef VANTREL_ENGINE_EVAL_H
#define VANTREL_ENGINE_EVAL_H

#include <cstddef>
#include <cstdint>

#include "engine/kernel.h"
#include "engine/symbol.h"
#include "engine/value.h"

struct CalcEvaluator;
struct CalcCompiler;

struct CalcInstr {
  CalcKernel kernel;  /* a variant's kernel, an element copy or a table sampler */
  uint32_t target;    /* element positions in the pool */
  uint32_t source1;
  uint32_t source2;
  uint32_t info[4];   /* result type, operand types (or table id), result count */
  uint32_t reserved;
  CalcLutRegistry *luts; /* table sampling: the registry sampled; else null */
};

struct CalcProgram {
  CalcName name;
  CalcInstr *instrs;      /* owned */
  int instr_count;
  CalcElem *pool;         /* owned: the pool image, constants computed */
  size_t pool_count;
  CalcElem *work;         /* owned: the working copy runs write into */
  int arg_count;
  CalcType *arg_types;    /* owned */
  size_t *arg_positions;  /* owned */
  size_t result_position;
  CalcType result_type;
  struct CalcBlockPlan *block; /* owned: how block runs go, made by the first one */
  int block_state;             /* 0: not planned yet; 1: block kernels; -1: sample by sample */
};

/* Caller data: value i has types[i] and lies at base + offsets[i]. */
struct CalcDataBlock {
  int count;
  const CalcType *types;
  const size_t *offsets;
  int precision; /* 1: 4-byte floats; anything else: 8-byte doubles */
};

enum { CALC_PRECISION_FLOAT = 1, CALC_PRECISION_DOUBLE = 2 };

int calc_eval_print(CalcStream *err, CalcEvaluator *evaluator, const CalcNode *tree, CalcStream *out);

int calc_compile(CalcCompiler *compiler, const CalcSymbol *symbol, int arg_count,
                 const CalcType *arg_types, CalcProgram **program, CalcStream *err);
int calc_program_run(void *base, CalcProgram *program, const CalcDataBlock *args,
                     const CalcDataBlock *results);
/* Runs the program on count samples: sample i's values lie at base + i *
   stride + the blocks' offsets, as one calc_program_run call would find
   them. The results are those of count calc_program_run calls in order,
   bit for bit (a NaN may differ in sign or payload); the argument checks
   are made once, before any sample.
   Programs on real scalars run each instruction over a block of samples
   at a time; other programs, and layouts where a sample's result lies on
   a later sample's argument, run sample by sample. */
int calc_program_run_block(void *base, CalcProgram *program, const CalcDataBlock *args,
                           const CalcDataBlock *results, size_t count, size_t stride);
/* 1 when block runs of the program use the block kernels, 0 when they go
   sample by sample. */
int calc_program_block_kernels(CalcProgram *program);
void calc_program_free(CalcProgram *program);

#endif
