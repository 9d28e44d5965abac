/* The engine's part of a run, without the graphics libraries. */
#include "doc/runtime_engine.h"

int runtime_registry_open() {
  calc_lut_clear_all();
  return calc_lut_sampler_register();
}

void runtime_registry_close(int sampler_listener) {
  if (sampler_listener >= 0) calc_lut_listener_remove(sampler_listener);
  calc_lut_clear_all();
}

CalcEngine *runtime_engine_create(CalcStream *out, CalcStream *err) {
  CalcEngine *engine = calc_create();
  if (engine) calc_run_text(out, engine, calc_standard_definitions, err);
  return engine;
}
