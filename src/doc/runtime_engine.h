/* The engine's part of a run: the look-up table registry with its
   processor-side sampler, and an engine with the standard definitions.
   Nothing here reaches the graphics libraries, so the calculator's
   command-line modes start without loading them. */
#ifndef VANTREL_DOC_RUNTIME_ENGINE_H
#define VANTREL_DOC_RUNTIME_ENGINE_H

#include "engine/calc.h"

/* A new, empty look-up table registry with the processor-side sampler
   registered; null when memory is gone. */
CalcLutRegistry *runtime_registry_open();

/* Destroys the registry, its sampler and tables (null: nothing). Engines
   made over it must be destroyed first. */
void runtime_registry_close(CalcLutRegistry *luts);

/* A new engine over luts with the standard definitions run (values to out,
   messages to err); null when it could not be made. */
CalcEngine *runtime_engine_create(CalcLutRegistry *luts, CalcStream *out, CalcStream *err);

#endif
