/* A function item's equations compiled for the processor. */
#include "doc/item_eval.h"

#include <cmath>
#include <vector>

#include "engine/eval.h"
#include "engine/macros.h"
#include "engine/translate.h"
#include "graphlib/graph.h"

ItemEval::~ItemEval() {
  for (CalcProgram *p : programs)
    if (p) calc_program_free(p);
}

/* The program of one equation for arg_count real arguments; null when it
   does not compile or returns another type than its panel expects. */
static CalcProgram *compile_equation(const FuncEquation &eq, CalcEngine *engine) {
  CalcSymbol *symbol = calc_symbol_lookup(engine, eq.symbol.c_str());
  if (!symbol) return nullptr;
  const CalcType types[2] = {CALC_REAL_SCALAR, CALC_REAL_SCALAR};
  CalcProgram *program = nullptr;
  if (calc_compile(calc_engine_compiler(engine), symbol, eq.arg_count, types, &program, calc_null_stream()) != 0 ||
      !program)
    return nullptr;
  if ((program->result_type & ~CALC_NOT_VALUE) != func_expected_type(eq.components)) {
    calc_program_free(program);
    return nullptr;
  }
  return program;
}

/* Whether the card tests the equation's pieces for breaks: its GLSL text
   as the graph gets it is not continuous everywhere. */
static bool equation_jumps(const FuncEquation &eq, CalcEngine *engine) {
  CalcSymbol *symbol = calc_symbol_lookup(engine, eq.symbol.c_str());
  if (!symbol) return true;
  const CalcType types[2] = {CALC_REAL_SCALAR, CALC_REAL_SCALAR};
  CalcTranslator *translator = calc_engine_translator(engine);
  CalcStream text;
  calc_stream_buffer_init(&text);
  CalcLutSampler samplers[4];
  int count = 0;
  CalcType result;
  calc_translator_set_err(translator, calc_null_stream());
  calc_translator_set_uniforms(translator, true);
  int r = calc_translate(translator, symbol, eq.arg_count, types, &result, samplers, 4, &count, &text);
  calc_translator_set_uniforms(translator, false);
  bool jumps = r != 0 || count != 0 || !text.text || !calc_macros_continuous(text.text); /* tables: look-ups may jump */
  calc_stream_buffer_free(&text);
  return jumps;
}

bool item_eval_open(ItemEval *eval, const FuncItem &item, CalcEngine *engine) {
  eval->setup = item.setups[item.kind];
  eval->polar = item.kind == GRAPH_KIND_POLAR;
  const KindSetup &s = eval->setup;
  FuncEquation eqs[FUNC_EQUATIONS];
  func_item_equations(item, eqs);
  bool values = true, jumps = false;
  for (int e = 0; e < FUNC_EQUATIONS; e++) {
    if (!eqs[e].shown) continue;
    eval->programs[e] = compile_equation(eqs[e], engine);
    eval->components[e] = eqs[e].components < 4 ? eqs[e].components : 4;
    for (int k = 0; k < eval->components[e]; k++) {
      if (e < FUNC_VALUE_EQUATIONS) {
        /* A vector equation writes every value; otherwise equation e writes value e. */
        int index = s.vector_position ? k : e;
        eval->writes[e][k] = index < 3 ? s.values[index] : -1;
      } else {
        /* A colour vector writes r, g, b (, a); otherwise one each. */
        int index = eqs[e].components > 1 ? k : e - FUNC_VALUE_EQUATIONS;
        eval->writes[e][k] = GRAPH_R + index;
      }
    }
    if (e < FUNC_VALUE_EQUATIONS && !eval->programs[e]) values = false;
    if (e < FUNC_VALUE_EQUATIONS && eval->programs[e] && !jumps) jumps = equation_jumps(eqs[e], engine);
    if (e >= FUNC_VALUE_EQUATIONS && eval->programs[e]) eval->colour = true;
  }
  eval->jumps = jumps;
  return values;
}

void item_eval_points(const ItemEval &eval, const double *us, const double *vs, size_t n, double *out) {
  const int N = GRAPH_COMPONENT_COUNT;
  for (size_t i = 0; i < n * N; i++) out[i] = NAN;
  const KindSetup &s = eval.setup;
  for (size_t i = 0; i < n; i++) {
    if (s.arg_count >= 1 && s.args[0] >= 0 && s.args[0] < N) out[i * N + s.args[0]] = us[i];
    if (s.arg_count >= 2 && s.args[1] >= 0 && s.args[1] < N) out[i * N + s.args[1]] = vs ? vs[i] : 0.0;
  }
  /* One record per sample: the arguments, then the returned elements; all
     samples of an equation run as one block. */
  const size_t R = 2 + 4;
  std::vector<double> records(n * R);
  const CalcType types[2] = {CALC_REAL_SCALAR, CALC_REAL_SCALAR};
  const size_t arg_offsets[2] = {0, sizeof(double)}, result_offset = 2 * sizeof(double);
  for (int e = 0; e < FUNC_EQUATIONS; e++) {
    CalcProgram *program = eval.programs[e];
    if (!program) continue;
    for (size_t i = 0; i < n; i++) {
      records[i * R] = us[i];
      records[i * R + 1] = vs ? vs[i] : 0.0;
    }
    CalcType result = func_expected_type(eval.components[e]);
    CalcDataBlock args{s.arg_count, types, arg_offsets, CALC_PRECISION_DOUBLE};
    CalcDataBlock results{1, &result, &result_offset, CALC_PRECISION_DOUBLE};
    calc_program_run_block(records.data(), program, &args, &results, n, R * sizeof(double));
    for (size_t i = 0; i < n; i++)
      for (int k = 0; k < eval.components[e]; k++) {
        int c = eval.writes[e][k];
        if (c >= 0 && c < N) out[i * N + c] = records[i * R + 2 + k];
      }
  }
  if (eval.polar)
    for (size_t i = 0; i < n; i++) {
      double *at = &out[i * N];
      at[GRAPH_X] = at[GRAPH_RADIUS] * std::cos(at[GRAPH_ANGLE]);
      at[GRAPH_Y] = at[GRAPH_RADIUS] * std::sin(at[GRAPH_ANGLE]);
    }
}

void item_eval_point(const ItemEval &eval, double u, double v, double *out) {
  item_eval_points(eval, &u, &v, 1, out);
}
