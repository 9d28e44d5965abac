/* Block plans: each instruction of a real scalar program runs over a block
   of samples in one kernel call, so the instruction dispatch is paid once
   per block and the arithmetic loops can be vectorised. */
#include "engine/block.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/engine_internal.h"
#include "engine/kernel.h"

namespace {

/* Samples per block: the few buffers a program needs stay in the
   first-level cache. A multiple of CALC_BLOCK_LANES. */
constexpr size_t BLOCK = 256;
static_assert(BLOCK % CALC_BLOCK_LANES == 0, "kernels run whole lanes");

/* What a pool position holds while planning: a value computed per sample
   (an argument or an instruction's result) or a constant. */
struct Ref {
  int value;       /* -1: the constant */
  double constant;
};

struct Op {
  CalcBlockKernel kernel;
  int arity;
  Ref a, b;
  int value; /* the value it computes */
};

struct Step {
  CalcBlockKernel kernel;
  double *target;
  const double *source1; /* a buffer, or one constant */
  const double *source2;
};

struct Load {
  int arg;    /* index in the arguments' data block */
  double *to; /* its buffer */
};

}  // namespace

struct CalcBlockPlan {
  std::vector<double> buffers;   /* BLOCK doubles per buffer */
  std::vector<double> constants; /* operands known while compiling */
  std::vector<Step> steps;
  std::vector<Load> loads;
  const double *result; /* a buffer, or one constant */
  bool result_constant;
};

static CalcBlockPlan *plan_make(const CalcProgram *p) {
  if (p->result_type != CALC_REAL_SCALAR) return nullptr;
  for (int i = 0; i < p->arg_count; i++)
    if (p->arg_types[i] != CALC_REAL_SCALAR) return nullptr;
  const size_t n = p->pool_count;

  /* Only the positions instructions and arguments touch are tracked: the
     pool may hold large constants. */
  struct Position {
    Ref ref;
    bool target;  /* some instruction writes it */
    bool written; /* written by now */
  };
  std::unordered_map<uint32_t, Position> positions;
  positions.reserve((size_t)p->instr_count * 2 + (size_t)p->arg_count);
  auto position = [&](size_t at) -> Position & {
    auto found = positions.find((uint32_t)at);
    if (found != positions.end()) return found->second;
    return positions.emplace((uint32_t)at, Position{Ref{-1, p->pool[at].re}, false, false}).first->second;
  };
  /* Every instruction a real element copy or a real scalar kernel; the
     types are checked too, as identical kernels may share one function. */
  for (int i = 0; i < p->instr_count; i++) {
    const CalcInstr &in = p->instrs[i];
    CalcBlockForms forms;
    if (in.kernel == calc_kernel_copy_elem) {
      if (calc_type_complex(in.info[1])) return nullptr;
    } else if (!calc_kernel_block_forms(in.kernel, &forms) || in.info[0] != CALC_REAL_SCALAR ||
               in.info[1] != CALC_REAL_SCALAR || (forms.arg_count == 2 && in.info[2] != CALC_REAL_SCALAR)) {
      return nullptr;
    }
    if (in.target >= n || in.source1 >= n || in.source2 >= n) return nullptr;
  }
  /* Each position is written at most once per run, by an argument or one
     instruction; a position read before the instruction that writes it
     would carry the previous sample's value, which blocks cannot give. */
  for (int i = 0; i < p->instr_count; i++) {
    Position &t = position(p->instrs[i].target);
    if (t.target) return nullptr;
    t.target = true;
  }
  for (int i = 0; i < p->arg_count; i++) {
    size_t at = p->arg_positions[i];
    if (at >= n) return nullptr;
    Position &a = position(at);
    if (a.target) return nullptr;
    a.ref = Ref{i, 0};
    a.written = true;
  }
  auto read = [&](uint32_t at, Ref *r) {
    const Position &from = position(at);
    if (from.target && !from.written) return false;
    *r = from.ref;
    return true;
  };
  auto write = [&](uint32_t at, const Ref &r) {
    Position &to = position(at);
    to.ref = r;
    to.written = true;
  };

  int values = p->arg_count;
  std::vector<Op> ops;
  for (int i = 0; i < p->instr_count; i++) {
    const CalcInstr &in = p->instrs[i];
    Ref a{-1, 0}, b{-1, 0};
    if (in.kernel == calc_kernel_copy_elem) {
      /* A real element copy moves no number: the target names the source's value. */
      if (!read(in.source1, &a)) return nullptr;
      write(in.target, a);
      continue;
    }
    CalcBlockForms forms;
    if (!calc_kernel_block_forms(in.kernel, &forms) || !read(in.source1, &a)) return nullptr;
    if (forms.arg_count == 2 && !read(in.source2, &b)) return nullptr;
    CalcBlockKernel kernel;
    if (forms.arg_count == 1)
      kernel = a.value < 0 ? nullptr : forms.vv;
    else if (a.value < 0)
      kernel = b.value < 0 ? nullptr : forms.cv;
    else
      kernel = b.value < 0 ? forms.vc : forms.vv;
    if (!kernel) return nullptr; /* constant operands only: the compiler folds those */
    ops.push_back(Op{kernel, forms.arg_count, a, b, values});
    write(in.target, Ref{values++, 0});
  }
  if (p->result_position >= n) return nullptr;
  const Ref result = position(p->result_position).ref;

  /* Only what the result needs runs; each value keeps its buffer up to its
     last use, and later values reuse it. */
  std::vector<char> needed((size_t)values, 0);
  if (result.value >= 0) needed[(size_t)result.value] = 1;
  for (size_t i = ops.size(); i-- > 0;)
    if (needed[(size_t)ops[i].value]) {
      if (ops[i].a.value >= 0) needed[(size_t)ops[i].a.value] = 1;
      if (ops[i].b.value >= 0) needed[(size_t)ops[i].b.value] = 1;
    }
  std::vector<size_t> last((size_t)values, 0);
  for (size_t i = 0; i < ops.size(); i++)
    if (needed[(size_t)ops[i].value]) {
      if (ops[i].a.value >= 0) last[(size_t)ops[i].a.value] = i;
      if (ops[i].b.value >= 0) last[(size_t)ops[i].b.value] = i;
    }
  if (result.value >= 0) last[(size_t)result.value] = SIZE_MAX;

  std::vector<int> home((size_t)values, -1), spare;
  int buffer_count = 0;
  auto take = [&](int value) {
    if (spare.empty()) {
      home[(size_t)value] = buffer_count++;
    } else {
      home[(size_t)value] = spare.back();
      spare.pop_back();
    }
  };
  auto release = [&](const Ref &r, size_t i) {
    if (r.value >= 0 && last[(size_t)r.value] == i) spare.push_back(home[(size_t)r.value]);
  };
  for (int i = 0; i < p->arg_count; i++)
    if (needed[(size_t)i]) take(i);
  for (size_t i = 0; i < ops.size(); i++) {
    const Op &op = ops[i];
    if (!needed[(size_t)op.value]) continue;
    /* Operands are released after the target is taken: the kernels take
       target and operands as distinct arrays. */
    take(op.value);
    release(op.a, i);
    if (op.b.value != op.a.value) release(op.b, i);
  }

  CalcBlockPlan *plan = new (std::nothrow) CalcBlockPlan;
  if (!plan) return nullptr;
  plan->buffers.assign((size_t)buffer_count * BLOCK, 0.0);
  size_t constant_count = result.value < 0 ? 1 : 0;
  for (const Op &op : ops) constant_count += (op.a.value < 0) + (op.arity == 2 && op.b.value < 0);
  plan->constants.reserve(constant_count); /* pointers into it stay valid */
  auto operand = [&](const Ref &r) -> double * {
    if (r.value >= 0) return plan->buffers.data() + (size_t)home[(size_t)r.value] * BLOCK;
    plan->constants.push_back(r.constant);
    return &plan->constants.back();
  };
  for (int i = 0; i < p->arg_count; i++)
    if (needed[(size_t)i]) plan->loads.push_back(Load{i, operand(Ref{i, 0})});
  for (const Op &op : ops) {
    if (!needed[(size_t)op.value]) continue;
    const double *s1 = operand(op.a);
    const double *s2 = op.arity == 2 ? operand(op.b) : nullptr;
    plan->steps.push_back(Step{op.kernel, operand(Ref{op.value, 0}), s1, s2});
  }
  plan->result_constant = result.value < 0;
  plan->result = operand(result);
  return plan;
}

CalcBlockPlan *calc_block_plan_make(const CalcProgram *p) {
  /* No memory for a plan: the program runs sample by sample instead. */
  CalcBlockPlan *plan = nullptr;
  calc_catch_memory(calc_null_stream(), [&] {
    plan = plan_make(p);
    return 0;
  });
  return plan;
}

void calc_block_plan_free(CalcBlockPlan *plan) { delete plan; }

/* Sample k's number at record + k * stride, as a double. */
static void load(const char *record, size_t stride, size_t count, bool single, double *to) {
  for (size_t k = 0; k < count; k++, record += stride) {
    if (single) {
      float f;
      memcpy(&f, record, sizeof f);
      to[k] = f;
    } else {
      memcpy(&to[k], record, sizeof(double));
    }
  }
}

static void store(char *record, size_t stride, size_t count, bool single, const double *from, bool constant) {
  for (size_t k = 0; k < count; k++, record += stride) {
    double d = from[constant ? 0 : k];
    if (single) {
      float f = (float)d;
      memcpy(record, &f, sizeof f);
    } else {
      memcpy(record, &d, sizeof d);
    }
  }
}

void calc_block_plan_run(CalcBlockPlan *plan, char *base, const CalcDataBlock *args, const CalcDataBlock *results,
                         size_t count, size_t stride) {
  const bool single_in = args->precision == CALC_PRECISION_FLOAT;
  const bool single_out = results->precision == CALC_PRECISION_FLOAT;
  for (size_t start = 0; start < count; start += BLOCK) {
    const size_t n = count - start < BLOCK ? count - start : BLOCK;
    char *first = base + start * stride;
    for (const Load &l : plan->loads) load(first + args->offsets[l.arg], stride, n, single_in, l.to);
    for (const Step &s : plan->steps) s.kernel(s.target, s.source1, s.source2, n);
    store(first + results->offsets[0], stride, n, single_out, plan->result, plan->result_constant);
  }
}
