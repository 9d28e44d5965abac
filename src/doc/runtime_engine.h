/* The engine's part of a run: the look-up table registry with its
   processor-side sampler, and an engine with the standard definitions.
   Nothing here reaches the graphics libraries, so the calculator's
   command-line modes start without loading them. */
#ifndef VANTREL_DOC_RUNTIME_ENGINE_H
#define VANTREL_DOC_RUNTIME_ENGINE_H

#include "engine/calc.h"

/* Empties the look-up table registry and registers the processor-side
   sampler; the listener's index, for runtime_registry_close. */
int runtime_registry_open();

/* Removes the sampler (a negative index: none) and empties the registry. */
void runtime_registry_close(int sampler_listener);

/* A new engine with the standard definitions run (values to out, messages
   to err); null when it could not be made. */
CalcEngine *runtime_engine_create(CalcStream *out, CalcStream *err);

#endif
