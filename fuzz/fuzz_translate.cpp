// libFuzzer target: runs arbitrary bytes as definitions, then translates
// every function symbol they defined to GLSL text, with one real scalar per
// parameter.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "engine/calc.h"
#include "engine/translate.h"

static CalcEngine *engine;
// Definition texts after the standard definitions: a symbol whose text is
// no longer the one recorded here was defined by the input.
static std::map<const CalcSymbol *, CalcName> standard;

static void snapshot(std::map<const CalcSymbol *, CalcName> *out) {
  out->clear();
  const CalcSymbolTable *table = calc_engine_symbols(engine);
  for (int i = 0; i < table->count; i++) {
    const CalcSymbol *s = table->entries[i];
    (*out)[s] = s->text;
  }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  CalcLutRegistry *luts = calc_lut_registry_create();
  calc_lut_sampler_register(luts);
  engine = calc_create(luts);
  calc_run_text(calc_null_stream(), engine, calc_standard_definitions, calc_null_stream());
  calc_translator_set_err(calc_engine_translator(engine), calc_null_stream());
  snapshot(&standard);
  return 0;
}

static void translate(const CalcSymbol *symbol) {
  std::vector<CalcType> args(symbol->param_count, CALC_REAL_SCALAR);
  std::vector<CalcLutSampler> samplers(2);
  CalcStream code;
  calc_stream_buffer_init(&code);
  CalcType result = 0;
  int count = 0;
  CalcTranslator *translator = calc_engine_translator(engine);
  int r = calc_translate(translator, symbol, (int)args.size(), args.data(), &result, samplers.data(),
                         (int)samplers.size(), &count, &code);
  if (r == 0 && count < 0) {
    samplers.resize((size_t)-count + 1);
    calc_stream_reset(&code);
    r = calc_translate(translator, symbol, (int)args.size(), args.data(), &result, samplers.data(),
                       (int)samplers.size(), &count, &code);
    if (r == 0 && count < 0) __builtin_trap(); // the bigger array must do
  }
  if (r == 0 && code.text) (void)strlen(code.text);
  calc_stream_buffer_free(&code);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  calc_run_text(calc_null_stream(), engine, text.data(), calc_null_stream());

  // Translation may define nothing, but collect the symbols first anyway.
  std::vector<const CalcSymbol *> defined;
  const CalcSymbolTable *table = calc_engine_symbols(engine);
  for (int i = 0; i < table->count; i++) {
    const CalcSymbol *s = table->entries[i];
    if (!s->tree || s->param_count == 0) continue;
    auto it = standard.find(s);
    if (it != standard.end() && it->second == s->text) continue;
    defined.push_back(s);
  }
  for (const CalcSymbol *s : defined) translate(s);
  return 0;
}
