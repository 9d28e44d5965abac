/* The engine's part of a run, without the graphics libraries. */
#include "doc/runtime_engine.h"

CalcLutRegistry *runtime_registry_open() {
  CalcLutRegistry *luts = calc_lut_registry_create();
  // When the sampler cannot be registered the registry is destroyed, so a caller never receives a
  // registry without its sampler.
  if (luts && calc_lut_sampler_register(luts) < 0) {
    calc_lut_registry_destroy(luts);
    return nullptr;
  }
  return luts;
}

void runtime_registry_close(CalcLutRegistry *luts) { calc_lut_registry_destroy(luts); }

CalcEngine *runtime_engine_create(CalcLutRegistry *luts, CalcStream *out, CalcStream *err) {
  CalcEngine *engine = calc_create(luts);
  // The outcome of the standard definitions is not checked: the engine is returned even if they
  // printed errors to err.
  if (engine) calc_run_text(out, engine, calc_standard_definitions, err);
  return engine;
}
