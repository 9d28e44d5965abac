/* The S1 floor: the engine alone running standard input as `vantrel --calc`
   does (standard definitions first, results on standard output). */
#include <cstdio>
#include <string>

#include "engine/calc.h"

int main() {
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, stdin)) > 0) text.append(chunk, n);
  CalcStream out = calc_stream_file(stdout), err = calc_stream_file(stderr);
  CalcLutRegistry *luts = calc_lut_registry_create();
  calc_lut_sampler_register(luts);
  CalcEngine *engine = calc_create(luts);
  calc_run_text(nullptr, engine, calc_standard_definitions, &err);
  int ok = calc_run_text(&out, engine, text.c_str(), &err);
  calc_destroy(engine);
  calc_lut_registry_destroy(luts);
  return ok ? 0 : 1;
}
