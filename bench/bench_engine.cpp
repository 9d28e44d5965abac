/* Engine benchmarks against muparser (a peer library, used here only).
   E1: a console text of 10,000 typed lines through calc_run_text, beside
       muparser parsing and evaluating the same lines one at a time with a
       reused parser.
   E2: a compiled program run once per sample, beside muparser's Eval per
       sample, for four expressions of x.
   E2b: the same programs run over all samples in one block call, beside
       muparser's Eval per sample.
   E2n: the block call beside the expression written in C++, one call of
       an out-of-line function per sample (the floor). */
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc/runtime.h"
#include "engine/calc.h"

namespace {

/* {====== E1: console text */

const int kLines = 10000;
const int kVariables = 40;

/* Deterministic lines as people type them: assignments of numbers and of
   expressions over earlier variables, and expression statements. Only the
   scalar functions and operators both sides know. */
std::vector<std::string> ConsoleLines() {
  std::vector<std::string> lines;
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto var = [&](unsigned k) { return "v" + std::to_string(k); };
  char number[32];
  for (int k = 0; k < kVariables; k++) {
    snprintf(number, sizeof number, "%.3g", 0.25 + 0.5 * k);
    lines.push_back(var(k) + "=" + number);
  }
  const char *functions[] = {"sin", "cos", "tan", "sqrt", "abs"};
  while ((int)lines.size() < kLines) {
    /* Definitions are kept by the engine, not their values: a derived
       variable (v20 up) is defined over input variables (below v20) only,
       which are only given numbers, so no definition is cyclic or deep. */
    const int kind = (int)next(6); /* 0: input := number, 1: derived := expr, else: expression */
    const unsigned span = kind == 1 ? kVariables / 2 : kVariables;
    unsigned a = next(span), b = next(span), c = next(span);
    snprintf(number, sizeof number, "%.3g", 0.1 * (1 + next(50)));
    std::string f = functions[next(5)], g = functions[next(5)];
    if (f == "sqrt") f = "abs";
    if (g == "sqrt") g = "sqrt(abs";
    std::string gclose = g == "sqrt(abs" ? "))" : ")";
    std::string expr;
    switch (next(5)) {
    case 0: expr = var(a) + "*" + number + "+" + var(b); break;
    case 1: expr = f + "(" + var(a) + ")*" + g + "(" + var(b) + gclose + "-" + var(c) + "/4"; break;
    case 2: expr = "(" + var(a) + "+" + var(b) + ")^2-" + number + "*" + var(c); break;
    case 3: expr = g + "(" + var(a) + "*" + var(b) + "+1" + gclose + "/(1+" + var(c) + "*" + var(c) + ")"; break;
    default: expr = f + "(" + number + "*" + var(a) + ")+" + var(b) + "^3/100"; break;
    }
    if (kind == 0)
      lines.push_back(var(next(kVariables / 2)) + "=" + number);
    else if (kind == 1)
      lines.push_back(var(kVariables / 2 + next(kVariables / 2)) + "=" + expr);
    else
      lines.push_back(expr);
  }
  return lines;
}

const std::vector<std::string> &Lines() {
  static const std::vector<std::string> lines = ConsoleLines();
  return lines;
}

std::string Text() {
  std::string text;
  for (const std::string &l : Lines()) text += l + "\n";
  return text;
}

CalcEngine *StandardEngine() {
  CalcStream err;
  calc_stream_buffer_init(&err);
  /* These benchmarks bind no tables: an engine without a registry. */
  CalcEngine *engine = runtime_engine_create(nullptr, nullptr, &err);
  bool failed = !engine || (err.text && err.text[0]);
  calc_stream_buffer_free(&err);
  if (failed) {
    fprintf(stderr, "the standard definitions failed\n");
    exit(1);
  }
  return engine;
}

void E1Ours(benchmark::State &state) {
  const std::string text = Text();
  CalcEngine *engine = StandardEngine();
  CalcStream out, err;
  calc_stream_buffer_init(&out);
  calc_stream_buffer_init(&err);
  /* Check once that every line is accepted and prints what it should. */
  if (!calc_run_text(&out, engine, text.c_str(), &err) || err.text[0]) {
    state.SkipWithError(("calc_run_text failed: " + std::string(err.text).substr(0, 200)).c_str());
  }
  for (auto _ : state) {
    calc_stream_reset(&out);
    bool ok = calc_run_text(&out, engine, text.c_str(), &err);
    benchmark::DoNotOptimize(ok);
  }
  state.SetLabel("10000 lines, output to a buffer");
  state.SetItemsProcessed(state.iterations() * kLines);
  calc_stream_buffer_free(&out);
  calc_stream_buffer_free(&err);
  calc_destroy(engine);
}

void E1Peer(benchmark::State &state) {
  const std::vector<std::string> &lines = Lines();
  mu::Parser parser;
  std::vector<double> vars(kVariables, 0.0);
  for (int k = 0; k < kVariables; k++) parser.DefineVar("v" + std::to_string(k), &vars[k]);
  std::string out;
  char number[32];
  auto run = [&]() {
    double sum = 0;
    for (const std::string &l : lines) {
      parser.SetExpr(l);
      double r = parser.Eval();
      /* An expression statement shows its value, as the console does. */
      if (l[0] != 'v' || l.find('=') == std::string::npos) {
        snprintf(number, sizeof number, "%g\n", r);
        out += number;
      }
      sum += r;
    }
    return sum;
  };
  try {
    run();
  } catch (mu::Parser::exception_type &e) {
    state.SkipWithError(("muparser: " + e.GetMsg() + " in " + e.GetExpr()).c_str());
  }
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(run());
  }
  state.SetLabel("10000 lines, reused parser, results printed");
  state.SetItemsProcessed(state.iterations() * kLines);
}

/* }====== */

/* {====== E2: compiled evaluation */

const int kSamples = 10000;

/* The four expressions in C++, out of line and opaque to the caller, as a
   program compiled ahead would call them; x^3 is pow as in the engine. */
__attribute__((noipa)) double Native0(double x) { return std::sin(x) * x + 1; }
__attribute__((noipa)) double Native1(double x) { return std::sqrt(x * x + 1) / (1 + x); }
__attribute__((noipa)) double Native2(double x) { return std::sin(x) * std::cos(x * 2) + std::pow(x, 3.0) - 2 * x; }
__attribute__((noipa)) double Native3(double x) { return (x - 1) * (x + 2) * (x - 3) / (x * x + 1); }

struct Expression {
  const char *name;
  const char *text;
  double (*native)(double);
};

const Expression kExpressions[] = {
    {"sin(x)*x+1", "sin(x)*x+1", Native0},
    {"sqrt(x*x+1)/(1+x)", "sqrt(x*x+1)/(1+x)", Native1},
    {"sin(x)*cos(x*2)+x^3-2*x", "sin(x)*cos(x*2)+x^3-2*x", Native2},
    {"(x-1)*(x+2)*(x-3)/(x*x+1)", "(x-1)*(x+2)*(x-3)/(x*x+1)", Native3},
};

std::vector<double> Samples() {
  std::vector<double> xs(kSamples);
  for (int i = 0; i < kSamples; i++) xs[i] = -4.0 + 8.0 * i / (kSamples - 1);
  return xs;
}

void E2Ours(benchmark::State &state, const char *text) {
  CalcEngine *engine = StandardEngine();
  CalcStream err;
  calc_stream_buffer_init(&err);
  std::string def = std::string("bench_f(x)=") + text + "\n";
  CalcProgram *program = nullptr;
  const CalcType R = CALC_REAL_SCALAR;
  if (!calc_run_text(nullptr, engine, def.c_str(), &err) ||
      calc_compile(calc_engine_compiler(engine), calc_symbol_lookup(engine, "bench_f"), 1, &R, &program, &err) != 0 ||
      !program) {
    state.SkipWithError(("compile failed: " + std::string(err.text)).c_str());
    calc_stream_buffer_free(&err);
    calc_destroy(engine);
    return;
  }
  const std::vector<double> xs = Samples();
  struct Record {
    double x, y;
  } rec{0, 0};
  const size_t ox = offsetof(Record, x), oy = offsetof(Record, y);
  CalcDataBlock args{1, &R, &ox, CALC_PRECISION_DOUBLE};
  CalcDataBlock results{1, &R, &oy, CALC_PRECISION_DOUBLE};
  for (auto _ : state) {
    double sum = 0;
    for (double x : xs) {
      rec.x = x;
      calc_program_run(&rec, program, &args, &results);
      sum += rec.y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetLabel("10000 samples");
  calc_program_free(program);
  calc_stream_buffer_free(&err);
  calc_destroy(engine);
}

/* The compiled program of one expression of x; null (and the benchmark
   skipped) when it does not compile. */
struct Compiled {
  CalcEngine *engine = nullptr;
  CalcProgram *program = nullptr;
  Compiled(benchmark::State &state, const char *text) {
    engine = StandardEngine();
    CalcStream err;
    calc_stream_buffer_init(&err);
    std::string def = std::string("bench_f(x)=") + text + "\n";
    const CalcType R = CALC_REAL_SCALAR;
    if (!calc_run_text(nullptr, engine, def.c_str(), &err) ||
        calc_compile(calc_engine_compiler(engine), calc_symbol_lookup(engine, "bench_f"), 1, &R, &program, &err) != 0)
      state.SkipWithError(("compile failed: " + std::string(err.text)).c_str());
    calc_stream_buffer_free(&err);
  }
  ~Compiled() {
    calc_program_free(program);
    calc_destroy(engine);
  }
};

void E2Block(benchmark::State &state, const char *text) {
  Compiled c(state, text);
  if (!c.program) return;
  if (!calc_program_block_kernels(c.program)) state.SkipWithError("the program runs sample by sample");
  const std::vector<double> xs = Samples();
  struct Record {
    double x, y;
  };
  std::vector<Record> recs(xs.size());
  for (size_t i = 0; i < xs.size(); i++) recs[i] = Record{xs[i], 0};
  benchmark::DoNotOptimize(recs.data());
  const CalcType R = CALC_REAL_SCALAR;
  const size_t ox = offsetof(Record, x), oy = offsetof(Record, y);
  CalcDataBlock args{1, &R, &ox, CALC_PRECISION_DOUBLE};
  CalcDataBlock results{1, &R, &oy, CALC_PRECISION_DOUBLE};
  for (auto _ : state) {
    calc_program_run_block(recs.data(), c.program, &args, &results, recs.size(), sizeof(Record));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetLabel("10000 samples, one block call");
}

void E2Native(benchmark::State &state, double (*f)(double)) {
  const std::vector<double> xs = Samples();
  std::vector<double> ys(xs.size());
  benchmark::DoNotOptimize(ys.data());
  for (auto _ : state) {
    for (size_t i = 0; i < xs.size(); i++) ys[i] = f(xs[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetLabel("10000 samples, one call each");
}

void E2Peer(benchmark::State &state, const char *text) {
  mu::Parser parser;
  double x = 0;
  parser.DefineVar("x", &x);
  parser.SetExpr(text);
  try {
    parser.Eval();
  } catch (mu::Parser::exception_type &e) {
    state.SkipWithError(("muparser: " + e.GetMsg()).c_str());
    return;
  }
  const std::vector<double> xs = Samples();
  for (auto _ : state) {
    double sum = 0;
    for (double v : xs) {
      x = v;
      sum += parser.Eval();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  state.SetLabel("10000 samples");
}

/* }====== */

/* The two sides of each pair are registered next to each other. */
int Register() {
  benchmark::RegisterBenchmark("E1/ours", E1Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("E1/peer", E1Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const Expression &e : kExpressions) {
    benchmark::RegisterBenchmark((std::string("E2/ours/") + e.name).c_str(), E2Ours, e.text)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("E2/peer/") + e.name).c_str(), E2Peer, e.text)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
  }
  for (const Expression &e : kExpressions) {
    benchmark::RegisterBenchmark((std::string("E2b/ours/") + e.name).c_str(), E2Block, e.text)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("E2b/peer/") + e.name).c_str(), E2Peer, e.text)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
  }
  for (const Expression &e : kExpressions) {
    benchmark::RegisterBenchmark((std::string("E2n/ours/") + e.name).c_str(), E2Block, e.text)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("E2n/peer/") + e.name).c_str(), E2Native, e.native)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
  }
  return 0;
}

const int registered = Register();

}  // namespace
