/* A run's start-up and shut-down, in one order for every mode. */
/* A run holds its own look-up table registry, the engine with the
   standard definitions over it and, when asked, the graph scene, with the
   streams their messages go to. Runs share no tables: two open at once in
   one process each see only their own. Every mode of the program, the
   desktop application and the tests start and stop through here.

   Start-up order: create the look-up table registry with the
   processor-side sampler; register the texture listener on it (when
   drawing); create the engine over it; run the standard definitions
   (values to standard output, messages to standard error); create the
   scene with its parameter defaults (when asked); hand the error stream to
   the scene. Shut-down runs the reverse: scene, engine, textures, and the
   registry last. */
#ifndef VANTREL_DOC_RUNTIME_H
#define VANTREL_DOC_RUNTIME_H

#include <vector>

#include "doc/owned.h"
#include "doc/runtime_engine.h" /* runtime_engine_create: a second engine over a run's registry */
#include "engine/calc.h"
#include "graphlib/scene.h"

struct Worksheet;

/* What a mode needs beyond the engine. */
struct RuntimeOptions {
  bool textures = false; /* the graph library's texture listener: for modes that draw */
  bool scene = false;    /* a scene with the view's parameter defaults */
  CalcStream *out = nullptr; /* results while running; null: standard output */
  CalcStream *err = nullptr; /* messages while running (engine, graph library, scene); null: standard error */
};

/* One run. It points into itself (out, err): it is neither copied nor moved. */
struct Runtime {
  Runtime() = default;
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

  CalcStream std_out;          /* file stream on standard output */
  CalcStream std_err;          /* file stream on standard error */
  CalcStream *out = nullptr;   /* the options' or &std_out */
  CalcStream *err = nullptr;   /* the options' or &std_err */
  CalcEngine *engine = nullptr; /* owned */
  GraphScene *scene = nullptr;  /* owned; null without RuntimeOptions::scene */
  CalcLutRegistry *luts = nullptr; /* owned: the run's tables; the engine's registry */
  bool textures = false;        /* the texture listener was registered on luts */
};

/* Starts a run as described above. False, after a message to err, when the
   registry, the engine or the scene could not be made; what was started is
   stopped again. The texture listener is one per process: a run that asks
   for it takes it over from another open run. */
bool runtime_open(Runtime *rt, const RuntimeOptions &options);

/* Stops the run in the reverse order of runtime_open; harmless on a run
   that is not open. The GL context the scene and textures were drawn with,
   if any, must still be current. */
void runtime_close(Runtime *rt);

/* Empties the run's scene's graph list, defines the equations of every
   shown function item of ws and builds its graph into the scene, as the
   graph window shows them; graphs
   receives them (the scene only lists them). Engine and graph messages go
   to the run's err. False when some item's graph could not be built (the
   others are still built). */
bool runtime_build_graphs(Runtime *rt, Worksheet *ws, std::vector<GraphPtr> *graphs);

#endif
