// libFuzzer target: runs arbitrary bytes as a text of definitions and
// expression lines through one engine that holds the standard definitions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/calc.h"

static CalcEngine *engine;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The scanner echoes bytes it does not know to standard output.
  if (!freopen("/dev/null", "w", stdout)) return 0;
  engine = calc_create();
  calc_lut_sampler_register();
  calc_run_text(calc_null_stream(), engine, calc_standard_definitions, calc_null_stream());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  calc_run_text(calc_null_stream(), engine, text.data(), calc_null_stream());
  return 0;
}
