/* The evaluator back end computes each operation at once; the compiler
   back end records instructions, folding whatever depends on constants
   only; compiled programs run on caller data in float or double, one
   sample or many. */
#include "engine/eval.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/block.h"
#include "engine/engine_internal.h"
#include "engine/errors.h"
#include "engine/grow.h"
#include "engine/lut.h"

namespace {
struct Slot {
  size_t position; /* first element in the pool */
  CalcType type;
  int constant;    /* compiler only */
};

/* Values of one evaluation: elements and slots, both doubling from 1. */
struct ValuePool {
  CalcElem *elems = nullptr;
  size_t count = 0, capacity = 0;
  Slot *slots = nullptr;
  size_t slot_count = 0, slot_capacity = 0;

  void clear() {
    count = 0;
    slot_count = 0;
  }
  void release() {
    free(elems);
    free(slots);
  }
  /* A new zeroed value; -1 when it would pass the pool's bound or memory is gone. */
  int alloc(CalcType type, int constant) {
    size_t n = calc_type_count(type);
    if (n > CALC_MAX_ELEMENTS || count + n > CALC_MAX_POOL) return -1;
    if (!calc_grow(elems, capacity, count + n) || !calc_grow(slots, slot_capacity, slot_count + 1)) return -1;
    memset(elems + count, 0, sizeof(CalcElem) * n);
    slots[slot_count] = Slot{count, type, constant};
    count += n;
    return (int)slot_count++;
  }
  size_t at(int slot, int row, int col) const {
    const Slot &s = slots[slot];
    return s.position + (size_t)row * calc_type_cols(s.type) + (size_t)col;
  }
};

/* The compiler's instruction list; failed stays set once an append found
   no memory, and the compilation then reports it. */
struct Instructions {
  CalcInstr *items = nullptr;
  int count = 0, capacity = 0;
  bool failed = false;
  void append(const CalcInstr &i) {
    if (!calc_grow(items, capacity, count + 1)) {
      failed = true;
      return;
    }
    items[count++] = i;
  }
};
}  // namespace

struct CalcEvaluator {
  CalcEngine *engine;
  ValuePool pool;
  CalcBackend backend;
  CalcChecker checker;
};

struct CalcCompiler {
  CalcEngine *engine;
  ValuePool pool;
  Instructions instrs;
  CalcBackend backend;
  CalcChecker checker;
};

static void info_words(uint32_t *info, CalcType result, CalcType t1, uint32_t third) {
  info[0] = result;
  info[1] = t1;
  info[2] = third;
  info[3] = (uint32_t)calc_type_count(result);
}

/* Table sampling: (u, v) from one argument (a scalar's real and imaginary
   part, or a real pair) or from two real scalars. Kernels see only the
   instruction's info words; the registry sampled is the instruction's
   luts, found from them. */
static void sample(const uint32_t *info, double u, double v, CalcElem *target) {
  const CalcInstr *in = reinterpret_cast<const CalcInstr *>(reinterpret_cast<const char *>(info) -
                                                            offsetof(CalcInstr, info));
  float texel[4];
  calc_lut_sample(in->luts, (int)info[2], u, v, texel);
  for (uint32_t k = 0; k < info[3] && k < 4; k++) target[k].re = texel[k];
}

static void lut_kernel1(CalcElem *t, const CalcElem *a, const CalcElem *, const uint32_t *info) {
  double v = calc_type_cols(info[1]) == 2 ? a[1].re : a[0].im;
  sample(info, a[0].re, v, t);
}

static void lut_kernel2(CalcElem *t, const CalcElem *a, const CalcElem *b, const uint32_t *info) {
  sample(info, a[0].re, b[0].re, t);
}

/* {====== Operations shared by the evaluator and the compiler */

/* Both back ends keep their values in a member named pool. */
template <typename B>
static ValuePool &pool_of(void *s) {
  return static_cast<B *>(s)->pool;
}

template <typename B>
static int alloc_arg(void *s, CalcType type) {
  return pool_of<B>(s).alloc(type, 0);
}

/* A literal: a constant scalar with the text's decimal value as one part. */
static int literal(ValuePool &p, CalcType type, CalcName text) {
  int slot = p.alloc(type, 1);
  if (slot < 0) return slot;
  CalcElem &e = p.elems[p.slots[slot].position];
  (type == CALC_REAL_SCALAR ? e.re : e.im) = atof(text);
  return slot;
}

template <typename B>
static int real_const(void *s, CalcName text) {
  return literal(pool_of<B>(s), CALC_REAL_SCALAR, text);
}

template <typename B>
static int imag_const(void *s, CalcName text) {
  return literal(pool_of<B>(s), CALC_COMPLEX_SCALAR, text);
}

/* The one place an operation happens: at once when there is no instruction
   list (the evaluator) or when it folds (every operand constant, and the
   kernel may run while compiling); otherwise recorded. b < 0: one operand.
   third is info word 2: operand 2's type, or a table id. */
static int apply(ValuePool &p, Instructions *record, CalcKernel kernel, bool foldable, CalcType result, int a,
                 int b, uint32_t third, CalcLutRegistry *luts = nullptr) {
  int constant = foldable && p.slots[a].constant && (b < 0 || p.slots[b].constant);
  int slot = p.alloc(result, constant);
  if (slot < 0) return slot;
  CalcInstr in{};
  in.kernel = kernel;
  in.target = (uint32_t)p.slots[slot].position;
  in.source1 = (uint32_t)p.slots[a].position;
  in.source2 = b < 0 ? 0 : (uint32_t)p.slots[b].position;
  info_words(in.info, result, p.slots[a].type, third);
  in.luts = luts;
  if (!record || constant)
    in.kernel(p.elems + in.target, p.elems + in.source1, b < 0 ? nullptr : p.elems + in.source2, in.info);
  else
    record->append(in);
  return slot;
}

static int apply_op(ValuePool &p, Instructions *record, int variant, int a, int b, CalcType result) {
  return apply(p, record, calc_kernel_table()[variant].kernel, true, result, a, b,
               b < 0 ? 0 : p.slots[b].type);
}

/* Sampling is never done while compiling. */
static int apply_lut(CalcLutRegistry *luts, ValuePool &p, Instructions *record, int id, int count, const int *args) {
  CalcType result = calc_type_make(1, (unsigned)calc_lut_result_dim(luts, id), false);
  return apply(p, record, count == 2 ? lut_kernel2 : lut_kernel1, false, result, args[0],
               count == 2 ? args[1] : -1, (uint32_t)id, luts);
}

/* }====== */

/* ---- evaluator back end ---- */

static void ev_copy(void *s, int src, int sr, int sc, int dst, int dr, int dc) {
  ValuePool &p = static_cast<CalcEvaluator *>(s)->pool;
  p.elems[p.at(dst, dr, dc)] = p.elems[p.at(src, sr, sc)];
}

static int ev_op1(void *s, int variant, int src, CalcType result) {
  return apply_op(static_cast<CalcEvaluator *>(s)->pool, nullptr, variant, src, -1, result);
}

static int ev_op2(void *s, int variant, int a, int b, CalcType result) {
  return apply_op(static_cast<CalcEvaluator *>(s)->pool, nullptr, variant, a, b, result);
}

static int ev_lut(void *s, int id, int count, const int *args) {
  CalcEvaluator *e = static_cast<CalcEvaluator *>(s);
  return apply_lut(e->engine->luts, e->pool, nullptr, id, count, args);
}

CalcEvaluator *calc_evaluator_create(CalcEngine *engine) {
  CalcEvaluator *e = new (std::nothrow) CalcEvaluator;
  if (!e) return nullptr;
  e->engine = engine;
  e->backend = CalcBackend{alloc_arg<CalcEvaluator>, real_const<CalcEvaluator>, imag_const<CalcEvaluator>,
                           alloc_arg<CalcEvaluator>, ev_copy, ev_op1, ev_op2, ev_lut, e, nullptr, nullptr};
  calc_checker_init(&e->checker, &e->backend, &engine->symbols);
  return e;
}

void calc_evaluator_destroy(CalcEvaluator *e) {
  if (!e) return;
  calc_checker_free(&e->checker);
  e->pool.release();
  delete e;
}

int calc_eval(CalcEvaluator *e, const CalcNode *tree, const CalcElem **value, CalcType *type, CalcStream *err) {
  err = err ? err : calc_null_stream();
  e->pool.clear();
  calc_checker_reset(&e->checker);
  if (!tree) return calc_error(err, CALC_ERR_UNKNOWN);
  int slot;
  int r = calc_catch_memory(err, [&] { return calc_check(err, &e->checker, tree, &slot, type); });
  if (r) return r;
  *value = e->pool.elems + e->pool.slots[slot].position;
  return 0;
}

int calc_eval_print(CalcStream *err, CalcEvaluator *e, const CalcNode *tree, CalcStream *out) {
  const CalcElem *value = nullptr;
  CalcType type;
  int r = calc_eval(e, tree, &value, &type, err);
  if (r) return r;
  out = out ? out : calc_null_stream();
  calc_print_value(out, value, type);
  calc_print(out, "\n");
  return 0;
}

/* ---- compiler back end ---- */

static int co_temp(void *s, CalcType type) { return static_cast<CalcCompiler *>(s)->pool.alloc(type, 1); }

static void co_copy(void *s, int src, int sr, int sc, int dst, int dr, int dc) {
  CalcCompiler *c = static_cast<CalcCompiler *>(s);
  ValuePool &p = c->pool;
  Slot &target = p.slots[dst];
  target.constant = target.constant && p.slots[src].constant;
  size_t from = p.at(src, sr, sc), to = p.at(dst, dr, dc);
  if (target.constant) {
    p.elems[to] = p.elems[from];
    return;
  }
  CalcInstr in{};
  in.kernel = calc_kernel_copy_elem;
  in.target = (uint32_t)to;
  in.source1 = (uint32_t)from;
  info_words(in.info, target.type, p.slots[src].type, 0);
  in.info[3] = 1;
  c->instrs.append(in);
}

static int co_op1(void *s, int variant, int src, CalcType result) {
  CalcCompiler *c = static_cast<CalcCompiler *>(s);
  return apply_op(c->pool, &c->instrs, variant, src, -1, result);
}

static int co_op2(void *s, int variant, int a, int b, CalcType result) {
  CalcCompiler *c = static_cast<CalcCompiler *>(s);
  return apply_op(c->pool, &c->instrs, variant, a, b, result);
}

static int co_lut(void *s, int id, int count, const int *args) {
  CalcCompiler *c = static_cast<CalcCompiler *>(s);
  return apply_lut(c->engine->luts, c->pool, &c->instrs, id, count, args);
}

CalcCompiler *calc_compiler_create(CalcEngine *engine) {
  CalcCompiler *c = new (std::nothrow) CalcCompiler;
  if (!c) return nullptr;
  c->engine = engine;
  c->backend = CalcBackend{alloc_arg<CalcCompiler>, real_const<CalcCompiler>, imag_const<CalcCompiler>, co_temp,
                           co_copy, co_op1, co_op2, co_lut, c, nullptr, nullptr};
  calc_checker_init(&c->checker, &c->backend, &engine->symbols);
  return c;
}

void calc_compiler_destroy(CalcCompiler *c) {
  if (!c) return;
  calc_checker_free(&c->checker);
  c->pool.release();
  free(c->instrs.items);
  delete c;
}

/* A malloc'd copy of n items (at least one byte, so that null means failure). */
template <typename T>
static T *copy_array(const T *from, size_t n) {
  T *to = static_cast<T *>(malloc(sizeof(T) * (n ? n : 1)));
  if (to && n) memcpy(to, from, sizeof(T) * n);
  return to;
}

namespace {
struct ProgramFree {
  void operator()(CalcProgram *p) const { calc_program_free(p); }
};
}  // namespace

static int compile(CalcCompiler *c, const CalcSymbol *symbol, int arg_count, const CalcType *arg_types,
                   CalcProgram **program, CalcStream *err) {
  if (arg_count != (int)symbol->param_count)
    return calc_error(err, CALC_ERR_COMPILE_ARGS, symbol->name, (int)symbol->param_count, arg_count);
  c->pool.clear();
  c->instrs.count = 0;
  c->instrs.failed = false;
  calc_checker_reset(&c->checker);
  if (!symbol->tree) return calc_error(err, CALC_ERR_NOT_DEFINED, symbol->name);
  std::vector<size_t> positions((size_t)arg_count);
  for (int i = 0; i < arg_count; i++) {
    int slot = c->pool.alloc(arg_types[i], 0);
    if (slot < 0) return calc_error_too_large(err);
    int r = calc_push_value(&c->checker, slot, arg_types[i]);
    if (r) return r;
    c->checker.arg_count++;
    positions[(size_t)i] = c->pool.slots[slot].position;
  }
  int slot;
  CalcType type;
  int r = calc_check(err, &c->checker, symbol->tree, &slot, &type);
  if (r) return r;
  if (c->instrs.failed) return calc_error_memory(err);
  std::unique_ptr<CalcProgram, ProgramFree> p(static_cast<CalcProgram *>(calloc(1, sizeof(CalcProgram))));
  if (!p) return calc_error_memory(err);
  p->name = symbol->name;
  p->instr_count = c->instrs.count;
  p->pool_count = c->pool.count;
  p->arg_count = arg_count;
  p->result_position = c->pool.slots[slot].position;
  p->result_type = type & ~CALC_NOT_VALUE;
  p->instrs = copy_array(c->instrs.items, (size_t)c->instrs.count);
  p->pool = copy_array(c->pool.elems, c->pool.count);
  p->work = copy_array(c->pool.elems, c->pool.count);
  p->arg_types = copy_array(arg_types, (size_t)arg_count);
  p->arg_positions = copy_array(positions.data(), (size_t)arg_count);
  if (!p->instrs || !p->pool || !p->work || !p->arg_types || !p->arg_positions) return calc_error_memory(err);
  *program = p.release();
  return 0;
}

int calc_compile(CalcCompiler *c, const CalcSymbol *symbol, int arg_count, const CalcType *arg_types,
                 CalcProgram **program, CalcStream *err) {
  err = err ? err : calc_null_stream();
  *program = nullptr;
  return calc_catch_memory(err, [&] { return compile(c, symbol, arg_count, arg_types, program, err); });
}

/* The checks of a run, made once however many samples follow. */
static int check_run(const CalcProgram *p, const CalcDataBlock *args, const CalcDataBlock *results) {
  CalcStream *null = calc_null_stream();
  if (args->count != p->arg_count) return calc_error(null, CALC_ERR_RUN_ARGS, p->arg_count, args->count);
  for (int i = 0; i < args->count; i++)
    if (args->types[i] != p->arg_types[i]) return calc_error(null, CALC_ERR_RUN_ARG_TYPE, i + 1);
  bool result_ok = results->count == 1 ? results->types[0] == p->result_type
                                       : results->count == (int)calc_type_count(p->result_type);
  if (!result_ok || results->count < 1) {
    char name[64];
    return calc_error(null, CALC_ERR_RETURN_TYPE, calc_type_name(p->result_type, name, sizeof name));
  }
  return 0;
}

/* One sample, its arguments and results already checked. */
static void run_checked(void *base, CalcProgram *p, const CalcDataBlock *args, const CalcDataBlock *results) {
  /* Run-time writes never touch a constant position, so the working copy
     stays valid from one run to the next without being copied again. */
  CalcElem *pool = p->work;
  char *bytes = static_cast<char *>(base);
  bool single = args->precision == CALC_PRECISION_FLOAT;
  for (int i = 0; i < args->count; i++) {
    CalcType t = args->types[i];
    size_t n = calc_type_count(t);
    bool complex = calc_type_complex(t);
    CalcElem *to = pool + p->arg_positions[i];
    const char *from = bytes + args->offsets[i];
    for (size_t k = 0, j = 0; k < n; k++) {
      double re, im = 0;
      if (single) {
        float f[2] = {0, 0};
        memcpy(f, from + sizeof(float) * j, sizeof(float) * (complex ? 2 : 1));
        re = f[0];
        im = f[1];
      } else {
        double d[2] = {0, 0};
        memcpy(d, from + sizeof(double) * j, sizeof(double) * (complex ? 2 : 1));
        re = d[0];
        im = d[1];
      }
      j += complex ? 2 : 1;
      to[k] = CalcElem{re, complex ? im : 0};
    }
  }
  for (int i = 0; i < p->instr_count; i++) {
    const CalcInstr &in = p->instrs[i];
    in.kernel(pool + in.target, pool + in.source1, pool + in.source2, in.info);
  }
  /* One result value takes the whole result; otherwise one value per
     element, each at its own offset. */
  const CalcElem *from = pool + p->result_position;
  bool rsingle = results->precision == CALC_PRECISION_FLOAT;
  size_t total = calc_type_count(p->result_type);
  for (size_t k = 0, j = 0; k < total; k++) {
    int value = results->count == 1 ? 0 : (int)k;
    bool complex = calc_type_complex(results->types[value]);
    char *to = bytes + results->offsets[value];
    if (results->count != 1) j = 0;
    if (rsingle) {
      float f[2] = {(float)from[k].re, (float)from[k].im};
      memcpy(to + sizeof(float) * j, f, sizeof(float) * (complex ? 2 : 1));
    } else {
      double d[2] = {from[k].re, from[k].im};
      memcpy(to + sizeof(double) * j, d, sizeof(double) * (complex ? 2 : 1));
    }
    j += complex ? 2 : 1;
  }
}

int calc_program_run(void *base, CalcProgram *p, const CalcDataBlock *args, const CalcDataBlock *results) {
  int r = check_run(p, args, results);
  if (r) return r;
  run_checked(base, p, args, results);
  return 0;
}

/* Bytes of value i of a data block. */
static long long value_bytes(const CalcDataBlock *b, int i) {
  size_t width = b->precision == CALC_PRECISION_FLOAT ? sizeof(float) : sizeof(double);
  return (long long)(calc_type_count(b->types[i]) * (calc_type_complex(b->types[i]) ? 2 : 1) * width);
}

/* Does a sample's result lie on a later sample's argument? Single runs
   then read what the earlier sample wrote, while a block reads all its
   arguments before it writes. */
static bool results_feed_later_samples(const CalcDataBlock *args, const CalcDataBlock *results, size_t count,
                                       size_t stride) {
  if (count < 2) return false;
  const long long step = (long long)stride, last = (long long)count - 1;
  for (int r = 0; r < results->count; r++)
    for (int a = 0; a < args->count; a++) {
      /* Sample i's result meets sample i + d's argument when d * stride
         lies strictly between low and high. */
      long long low = (long long)results->offsets[r] - (long long)args->offsets[a] - value_bytes(args, a);
      long long high = (long long)results->offsets[r] + value_bytes(results, r) - (long long)args->offsets[a];
      if (step == 0) {
        if (low < 0 && high > 0) return true;
        continue;
      }
      long long d = low < 0 ? 1 : low / step + 1; /* the first d past low */
      if (d <= last && d * step < high) return true;
    }
  return false;
}

int calc_program_block_kernels(CalcProgram *p) {
  if (p->block_state == 0) {
    p->block = calc_block_plan_make(p);
    p->block_state = p->block ? 1 : -1;
  }
  return p->block_state == 1;
}

int calc_program_run_block(void *base, CalcProgram *p, const CalcDataBlock *args, const CalcDataBlock *results,
                           size_t count, size_t stride) {
  int r = check_run(p, args, results);
  if (r || count == 0) return r;
  char *bytes = static_cast<char *>(base);
  if (calc_program_block_kernels(p) && !results_feed_later_samples(args, results, count, stride)) {
    calc_block_plan_run(p->block, bytes, args, results, count, stride);
    return 0;
  }
  for (size_t i = 0; i < count; i++) run_checked(bytes + i * stride, p, args, results);
  return 0;
}

void calc_program_free(CalcProgram *p) {
  if (!p) return;
  calc_block_plan_free(p->block);
  free(p->instrs);
  free(p->pool);
  free(p->work);
  free(p->arg_types);
  free(p->arg_positions);
  free(p);
}
