/* Look-up tables: a run's registry of tables, its listeners and the
   processor-side sampler used by the evaluator. */
#ifndef VANTREL_ENGINE_LUT_H
#define VANTREL_ENGINE_LUT_H

#include <cstddef>
#include <cstdint>

/* Sampling flags; other bits are ignored. */
enum {
  CALC_LUT_REPEAT = 0x01,
  CALC_LUT_LINEAR = 0x02,
  CALC_LUT_PIXELS = 0x10
};

/* Channel formats of CalcImageDesc. */
enum { CALC_CHANNEL_U8 = 0, CALC_CHANNEL_F32 = 1, CALC_CHANNEL_F64 = 2 };

struct CalcLutRecord {
  int dim;            /* components per sample, 1 to 4 */
  int width;          /* pixels */
  int height;         /* pixels */
  int dimensionality; /* 1 when width or height is 1, else 2 */
  unsigned flags;     /* CALC_LUT_ bits */
};

struct CalcImageDesc {
  int types[4];   /* per-channel types, not used by the engine */
  int offsets[4]; /* per-channel byte offsets within a pixel */
  int channels;   /* channel count */
  int format;     /* CALC_CHANNEL_ */
  int stride;     /* pixel stride in bytes */
};

/* A run's tables, listeners and processor-side sampler. Every calc_lut_
   function takes the registry first; a null registry holds no table
   (reads give null or zeros, alloc gives -1, the rest does nothing). */
struct CalcLutRegistry;

/* Null when memory is gone. */
CalcLutRegistry *calc_lut_registry_create(void);
/* Destroys every listener object and table; null is harmless. Engines made
   over the registry must be destroyed first. */
void calc_lut_registry_destroy(CalcLutRegistry *luts);

/* A client keeping its own object per table. state is passed to every call. */
struct CalcLutListenerOps {
  void (*set_index)(void *state, int index);
  int (*get_index)(void *state);
  void *(*create)(void *state);
  void (*destroy)(void *state, void *object);
  void (*set_data)(void *state, void *object, int width, int height, size_t row_stride,
                   const CalcImageDesc *desc, const void *pixels);
  void (*set_flags)(void *state, void *object, unsigned flags);
  void *state;
};

int calc_lut_listener_add(CalcLutRegistry *luts, const CalcLutListenerOps *ops);
void calc_lut_listener_remove(CalcLutRegistry *luts, int index);
/* The object a listener keeps for a table id, or null. */
void *calc_lut_listener_object(CalcLutRegistry *luts, int index, int id);

/* Gives a listener registered late an object for every live table, with the
   pixels the processor-side sampler holds and the table's flags. */
void calc_lut_listener_catch_up(CalcLutRegistry *luts, int index);

int calc_lut_alloc(CalcLutRegistry *luts);
void calc_lut_release(CalcLutRegistry *luts, int id);
void calc_lut_set(CalcLutRegistry *luts, int id, int width, int height, size_t row_stride, const CalcImageDesc *desc,
                  const void *pixels);
void calc_lut_set_flags(CalcLutRegistry *luts, int id, unsigned flags);
void calc_lut_clear_all(CalcLutRegistry *luts);
/* Read access; null for an id that names no table (never allocated,
   released, or out of range). */
const CalcLutRecord *calc_lut_record(CalcLutRegistry *luts, int id);
/* A number given to each allocation, never repeated in a run: a holder of
   an id keeps it to tell its table from a later one that reuses the id.
   Serials of different registries are unrelated.
   0 for an id that names no table. */
uint64_t calc_lut_serial(CalcLutRegistry *luts, int id);

/* The processor-side sampler: registers itself as a listener and returns
   its index (already registered: the same index). */
int calc_lut_sampler_register(CalcLutRegistry *luts);
/* Samples table id at (u, v) into four floats; zeros when the table has no
   sampler object or no pixels. */
void calc_lut_sample(CalcLutRegistry *luts, int id, double u, double v, float out[4]);

#endif
