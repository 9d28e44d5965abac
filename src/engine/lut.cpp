/* Look-up tables: a run's table registry, its listener list and the processor-side sampler. */
#include "engine/lut.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <limits>

#include "engine/engine_internal.h"
#include "engine/grow.h"

/* {====== Registry */

struct LutSlot {
  CalcLutRecord record;
  bool live;       /* allocated and not released since */
  uint64_t serial; /* of the allocation that made it live */
};

struct LutListener {
  CalcLutListenerOps ops; /* copied at registration */
  void **objects;         /* per table id, null for none; the objects are freed by ops.destroy */
  int count;              /* ids covered by objects */
  int capacity;
  bool active;
};

/* WARNING: listener operations must not call back into the registry; the
   arrays below may move while a notification loop runs over them. */
struct CalcLutRegistry {
  LutSlot *slots; /* indexed by table id */
  int count;
  int capacity;
  int *released; /* ids free for reuse, the most recent last */
  int released_count;
  int released_capacity;
  LutListener *listeners; /* indexed by listener index; removed ones stay, inactive */
  int listener_count;
  int listener_capacity;
  uint64_t serials;  /* the last serial given; kept by calc_lut_clear_all */
  int sampler_index; /* the processor-side sampler's index as last told, or -1 */
};

CalcLutRegistry *calc_lut_registry_create(void) {
  CalcLutRegistry *luts = static_cast<CalcLutRegistry *>(calloc(1, sizeof(CalcLutRegistry)));
  if (luts) luts->sampler_index = -1;
  return luts;
}

/* Grows *items to hold need elements, doubling from 1; new elements are zeroed.
   False when out of memory (the array is left as it was). */
template <typename T>
static bool reserve(T **items, int *capacity, int need) {
  int old = *capacity;
  if (!calc_grow(*items, *capacity, need)) return false;
  if (*capacity > old) memset(static_cast<void *>(*items + old), 0, (size_t)(*capacity - old) * sizeof(T));
  return true;
}

static LutListener *listener_at(CalcLutRegistry *luts, int index) {
  if (!luts || index < 0 || index >= luts->listener_count) return nullptr;
  return &luts->listeners[index];
}

static bool id_live(const CalcLutRegistry *luts, int id) {
  return luts && id >= 0 && id < luts->count && luts->slots[id].live;
}

static void *object_of(const LutListener *l, int id) {
  return id >= 0 && id < l->count ? l->objects[id] : nullptr;
}

static void destroy_objects(const CalcLutListenerOps *ops, void **objects, int count) {
  for (int id = 0; id < count; id++)
    if (objects[id] && ops->destroy) ops->destroy(ops->state, objects[id]);
}

int calc_lut_listener_add(CalcLutRegistry *luts, const CalcLutListenerOps *ops) {
  if (!luts || !ops) return -1;
  if (!reserve(&luts->listeners, &luts->listener_capacity, luts->listener_count + 1))
    return -1;
  int index = luts->listener_count++;
  LutListener *l = &luts->listeners[index];
  memset(static_cast<void *>(l), 0, sizeof *l);
  l->ops = *ops;
  l->active = true;
  if (ops->set_index) ops->set_index(ops->state, index);
  return index;
}

void calc_lut_listener_remove(CalcLutRegistry *luts, int index) {
  LutListener *l = listener_at(luts, index);
  if (!l || !l->active) return;
  /* Detach first so that the listener is already gone while its objects are destroyed. */
  CalcLutListenerOps ops = l->ops;
  void **objects = l->objects;
  int count = l->count;
  l->objects = nullptr;
  l->count = l->capacity = 0;
  l->active = false;
  destroy_objects(&ops, objects, count);
  free(objects);
}

void *calc_lut_listener_object(CalcLutRegistry *luts, int index, int id) {
  LutListener *l = listener_at(luts, index);
  return l ? object_of(l, id) : nullptr;
}

int calc_lut_alloc(CalcLutRegistry *luts) {
  if (!luts) return -1;
  int id;
  if (luts->released_count > 0) {
    id = luts->released[--luts->released_count];
  } else {
    if (!reserve(&luts->slots, &luts->capacity, luts->count + 1)) return -1;
    id = luts->count++;
  }
  memset(static_cast<void *>(&luts->slots[id]), 0, sizeof luts->slots[id]);
  luts->slots[id].live = true;
  luts->slots[id].serial = ++luts->serials;
  for (int i = 0; i < luts->listener_count; i++) {
    LutListener *l = &luts->listeners[i];
    if (!l->active || !l->ops.create) continue;
    /* Out of memory: this listener simply has no object for the id. */
    if (!reserve(&l->objects, &l->capacity, id + 1)) continue;
    if (l->count <= id) l->count = id + 1;
    l->objects[id] = l->ops.create(l->ops.state);
  }
  return id;
}

void calc_lut_release(CalcLutRegistry *luts, int id) {
  /* Negative, never allocated or already released: a second push would hand the id out twice. */
  if (!id_live(luts, id)) return;
  luts->slots[id].live = false;
  /* Out of memory: the id is never reused, which is harmless. */
  if (reserve(&luts->released, &luts->released_capacity, luts->released_count + 1))
    luts->released[luts->released_count++] = id;
  for (int i = 0; i < luts->listener_count; i++) {
    LutListener *l = &luts->listeners[i];
    void *object = l->active ? object_of(l, id) : nullptr;
    if (!object) continue;
    l->objects[id] = nullptr;
    if (l->ops.destroy) l->ops.destroy(l->ops.state, object);
  }
}

void calc_lut_set(CalcLutRegistry *luts, int id, int width, int height, size_t row_stride,
                  const CalcImageDesc *desc, const void *pixels) {
  if (!id_live(luts, id) || !desc) return;
  CalcLutRecord *r = &luts->slots[id].record;
  /* Samples have four components; a larger count would send readers past them. */
  r->dim = desc->channels < 0 ? 0 : desc->channels > 4 ? 4 : desc->channels;
  r->width = width;
  r->height = height;
  r->dimensionality = width == 1 || height == 1 ? 1 : 2;
  r->flags = 0;
  for (int i = 0; i < luts->listener_count; i++) {
    LutListener *l = &luts->listeners[i];
    void *object = l->active ? object_of(l, id) : nullptr;
    if (object && l->ops.set_data)
      l->ops.set_data(l->ops.state, object, width, height, row_stride, desc, pixels);
  }
}

void calc_lut_set_flags(CalcLutRegistry *luts, int id, unsigned flags) {
  if (!id_live(luts, id)) return;
  luts->slots[id].record.flags = flags;
  for (int i = 0; i < luts->listener_count; i++) {
    LutListener *l = &luts->listeners[i];
    void *object = l->active ? object_of(l, id) : nullptr;
    if (object && l->ops.set_flags) l->ops.set_flags(l->ops.state, object, flags);
  }
}

void calc_lut_clear_all(CalcLutRegistry *luts) {
  if (!luts) return;
  /* Empty the registry before the destroy calls, so it is consistent while
     they run; serials go on, so an old one never matches a new table. */
  CalcLutRegistry old = *luts;
  memset(static_cast<void *>(luts), 0, sizeof *luts);
  luts->serials = old.serials;
  luts->sampler_index = -1;
  for (int i = 0; i < old.listener_count; i++) {
    LutListener *l = &old.listeners[i];
    destroy_objects(&l->ops, l->objects, l->count);
    free(l->objects);
  }
  free(old.listeners);
  free(old.released);
  free(old.slots);
}

void calc_lut_registry_destroy(CalcLutRegistry *luts) {
  calc_lut_clear_all(luts);
  free(luts);
}

/* A released id names no table any more, so it reads as null like an unknown one. */
const CalcLutRecord *calc_lut_record(CalcLutRegistry *luts, int id) {
  return id_live(luts, id) ? &luts->slots[id].record : nullptr;
}

uint64_t calc_lut_serial(CalcLutRegistry *luts, int id) { return id_live(luts, id) ? luts->slots[id].serial : 0; }

int calc_lut_result_dim(CalcLutRegistry *luts, int id) {
  const CalcLutRecord *rec = calc_lut_record(luts, id);
  int dim = rec ? rec->dim : 0;
  if (dim < 1 || dim > 4) dim = rec && dim > 4 ? 4 : 1;
  return dim;
}

/* }====== */

/* {====== Processor-side sampler */

struct LutSampler;
typedef void (*LutSampleFn)(const LutSampler *s, double x, double y, float out[4]);

struct LutSampler {
  int width;          /* texels */
  int height;         /* texels */
  float *texels;      /* width x height texels of four floats, row 0 = bottom image row; owned */
  LutSampleFn sample; /* chosen by the flags */
  double scale_x;     /* coordinate scale: width, or 1 for pixel coordinates */
  double scale_y;     /* height, or 1 */
};

/* Fixed point with 16 fractional bits. Kept in 64 bits so any int size fits,
   but coordinates handed to it stay near the ±32767-texel range of 16.16. */
static const int64_t FIX_ONE = 65536;
static const double FIX_RANGE = 32767.0;

static const float *texel(const LutSampler *s, int64_t i, int64_t j) {
  return s->texels + 4 * ((size_t)j * (size_t)s->width + (size_t)i);
}

static int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return a % b != 0 && a < 0 ? q - 1 : q;
}

static int64_t wrap(int64_t a, int64_t n) {
  int64_t r = a % n;
  return r < 0 ? r + n : r;
}

static int clamp_index(int64_t i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : (int)i; }

/* Converting an out-of-range double to an integer is undefined behaviour, so
   every coordinate is brought into a safe range first. NaN has no place on the
   table and reads as coordinate 0. Clamp modes: clamping to a little beyond
   the edges picks the same texels as the unbounded coordinate would. */
static double clamp_coordinate(double x, int n) {
  if (std::isnan(x)) return 0.0;
  if (x < -2.0) return -2.0;
  if (x > n + 2.0) return n + 2.0;
  return x;
}

/* Repeat modes: outside the 16.16 range the coordinate is reduced modulo the
   size in double (exact), which selects the same texel as unbounded wrapping;
   infinities have no position within a period and read as 0, like NaN. */
static double wrap_coordinate(double x, int n) {
  if (!std::isfinite(x)) return 0.0;
  if (x > FIX_RANGE || x < -FIX_RANGE) return std::fmod(x, (double)n);
  return x;
}

static int64_t to_fixed(double x) { return (int64_t)std::floor(x * (double)FIX_ONE); }

static void copy_texel(const float *t, float out[4]) { memcpy(out, t, 4 * sizeof(float)); }

static int nearest_clamp_index(double x, int n) {
  return clamp_index((int64_t)clamp_coordinate(x, n), n); /* the cast truncates toward zero */
}

/* floor(frac(x / n) * n) with x in 16.16: the remainder of x modulo n texels. */
static int nearest_repeat_index(double x, int n) {
  return (int)(wrap(to_fixed(wrap_coordinate(x, n)), (int64_t)n * FIX_ONE) / FIX_ONE);
}

/* One axis of a bilinear look-up: two texel indices and the weight of the second. */
struct LutAxis {
  int64_t i0;    /* 64 bits until clamped or wrapped: near INT_MAX, i0 + 1 leaves int */
  int64_t i1;
  double weight; /* a multiple of 1/65536 in [0, 1) */
};

/* x' = x - 0.5 in 16.16; i0 = floor(x'), the weight its fraction. */
static LutAxis linear_axis(double x) {
  int64_t fixed = to_fixed(x) - FIX_ONE / 2;
  LutAxis a;
  a.i0 = floor_div(fixed, FIX_ONE);
  a.i1 = a.i0 + 1;
  a.weight = (double)(fixed - a.i0 * FIX_ONE) / (double)FIX_ONE;
  return a;
}

static LutAxis linear_clamp_axis(double x, int n) {
  LutAxis a = linear_axis(clamp_coordinate(x, n));
  a.i0 = clamp_index(a.i0, n);
  a.i1 = clamp_index(a.i1, n);
  return a;
}

static LutAxis linear_repeat_axis(double x, int n) {
  LutAxis a = linear_axis(wrap_coordinate(x, n));
  a.i0 = wrap(a.i0, n);
  a.i1 = wrap(a.i1, n);
  return a;
}

/* Zero weights are skipped so that an infinite neighbour does not turn the sum into NaN. */
static void bilinear(const LutSampler *s, LutAxis ax, LutAxis ay, float out[4]) {
  const float *t[4] = {texel(s, ax.i0, ay.i0), texel(s, ax.i1, ay.i0), texel(s, ax.i0, ay.i1),
                       texel(s, ax.i1, ay.i1)};
  const double w[4] = {(1 - ax.weight) * (1 - ay.weight), ax.weight * (1 - ay.weight),
                       (1 - ax.weight) * ay.weight, ax.weight * ay.weight};
  for (int c = 0; c < 4; c++) {
    double sum = 0;
    for (int k = 0; k < 4; k++)
      if (w[k] != 0) sum += w[k] * t[k][c];
    out[c] = (float)sum;
  }
}

static void sample_nearest_clamp(const LutSampler *s, double x, double y, float out[4]) {
  copy_texel(texel(s, nearest_clamp_index(x, s->width), nearest_clamp_index(y, s->height)), out);
}

static void sample_nearest_repeat(const LutSampler *s, double x, double y, float out[4]) {
  copy_texel(texel(s, nearest_repeat_index(x, s->width), nearest_repeat_index(y, s->height)),
             out);
}

static void sample_linear_clamp(const LutSampler *s, double x, double y, float out[4]) {
  bilinear(s, linear_clamp_axis(x, s->width), linear_clamp_axis(y, s->height), out);
}

static void sample_linear_repeat(const LutSampler *s, double x, double y, float out[4]) {
  bilinear(s, linear_repeat_axis(x, s->width), linear_repeat_axis(y, s->height), out);
}

/* Indexed by the repeat and linear bits. */
static const LutSampleFn sample_fns[4] = {sample_nearest_clamp, sample_nearest_repeat,
                                          sample_linear_clamp, sample_linear_repeat};

static void apply_flags(LutSampler *s, unsigned flags) {
  s->sample = sample_fns[flags & (CALC_LUT_REPEAT | CALC_LUT_LINEAR)];
  bool pixels = (flags & CALC_LUT_PIXELS) != 0;
  s->scale_x = pixels ? 1.0 : (double)s->width;
  s->scale_y = pixels ? 1.0 : (double)s->height;
}

static float read_channel(const unsigned char *p, int format) {
  switch (format) {
  case CALC_CHANNEL_U8:
    return *p / 255.0f;
  case CALC_CHANNEL_F32: {
    float f; /* memcpy: channel offsets need not be aligned */
    memcpy(&f, p, sizeof f);
    return f;
  }
  case CALC_CHANNEL_F64: {
    double d;
    memcpy(&d, p, sizeof d);
    /* A finite double beyond float range has no float value; it saturates to infinity. */
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return (float)d;
  }
  default:
    return 0.0f;
  }
}

static void *sampler_create(void *) {
  LutSampler *s = static_cast<LutSampler *>(calloc(1, sizeof(LutSampler)));
  if (!s) return nullptr;
  /* A 1 x 4 image of 3 channels with no texels yet: it samples as zeros. */
  s->width = 4;
  s->height = 1;
  apply_flags(s, 0);
  return s;
}

static void sampler_destroy(void *, void *object) {
  LutSampler *s = static_cast<LutSampler *>(object);
  free(s->texels);
  free(s);
}

static void sampler_set_data(void *, void *object, int width, int height, size_t row_stride,
                             const CalcImageDesc *desc, const void *pixels) {
  LutSampler *s = static_cast<LutSampler *>(object);
  free(s->texels);
  s->texels = nullptr;
  s->width = width;
  s->height = height;
  apply_flags(s, 0); /* new data starts with the default mode, like the record */
  if (width <= 0 || height <= 0 || !desc || !pixels) return;
  /* Refuse sizes whose texel bytes do not fit size_t rather than overflow. */
  const size_t texel_bytes = 4 * sizeof(float);
  if ((size_t)width > SIZE_MAX / texel_bytes / (size_t)height) return;
  s->texels = static_cast<float *>(malloc((size_t)width * (size_t)height * texel_bytes));
  if (!s->texels) return;
  int channels = desc->channels < 0 ? 0 : desc->channels > 4 ? 4 : desc->channels;
  const unsigned char *bytes = static_cast<const unsigned char *>(pixels);
  for (int j = 0; j < height; j++) {
    /* Texel row 0 is the bottom image row, so that v = 0 is the bottom of the picture. */
    const unsigned char *row = bytes + (size_t)(height - 1 - j) * row_stride;
    for (int i = 0; i < width; i++) {
      const unsigned char *pixel = row + (ptrdiff_t)i * desc->stride;
      float *t = s->texels + 4 * ((size_t)j * (size_t)width + (size_t)i);
      for (int c = 0; c < 4; c++)
        t[c] = c < channels ? read_channel(pixel + desc->offsets[c], desc->format) : 0.0f;
    }
  }
}

static void sampler_set_flags(void *, void *object, unsigned flags) {
  apply_flags(static_cast<LutSampler *>(object), flags);
}

/* The sampler's state is its registry, which keeps the index. */
static void sampler_set_index(void *state, int index) { static_cast<CalcLutRegistry *>(state)->sampler_index = index; }
static int sampler_get_index(void *state) { return static_cast<CalcLutRegistry *>(state)->sampler_index; }

/* The sampler's index while it is registered, else -1. calc_lut_clear_all and
   calc_lut_listener_remove drop it, and the index may then belong to another listener. */
static int sampler_current(CalcLutRegistry *luts) {
  const LutListener *l = luts ? listener_at(luts, luts->sampler_index) : nullptr;
  return l && l->active && l->ops.create == sampler_create ? luts->sampler_index : -1;
}

/* While registered, every call returns the same index. Once the registry has
   dropped the sampler (calc_lut_clear_all, calc_lut_listener_remove), the next
   call registers it again and returns the new index; like any listener it then
   has objects only for tables allocated afterwards. */
int calc_lut_sampler_register(CalcLutRegistry *luts) {
  if (!luts) return -1;
  int index = sampler_current(luts);
  if (index >= 0) return index;
  const CalcLutListenerOps ops = {sampler_set_index, sampler_get_index, sampler_create, sampler_destroy,
                                  sampler_set_data,  sampler_set_flags, luts};
  return calc_lut_listener_add(luts, &ops);
}

/* A listener registered after tables were made (a worksheet opened before
   the first frame) gets an object for every live table, filled with the
   pixels the processor-side sampler keeps (four floats a texel, bottom row
   first), and the table's flags. */
void calc_lut_listener_catch_up(CalcLutRegistry *luts, int index) {
  LutListener *l = listener_at(luts, index);
  if (!l || !l->active || !l->ops.create) return;
  int sampler = sampler_current(luts);
  for (int id = 0; id < luts->count; id++) {
    if (!id_live(luts, id) || object_of(l, id)) continue;
    if (!reserve(&l->objects, &l->capacity, id + 1)) return;
    if (l->count < id + 1) l->count = id + 1;
    void *object = l->ops.create(l->ops.state);
    l = listener_at(luts, index); /* create must not touch the registry, but stay safe */
    l->objects[id] = object;
    if (!object) continue;
    const CalcLutRecord &rec = luts->slots[id].record;
    const LutSampler *ls = index == sampler ? nullptr
                                            : static_cast<const LutSampler *>(calc_lut_listener_object(luts, sampler, id));
    if (ls && ls->texels && l->ops.set_data && rec.dim >= 1) {
      CalcImageDesc desc{};
      desc.channels = rec.dim;
      desc.format = CALC_CHANNEL_F32;
      desc.stride = 4 * (int)sizeof(float);
      for (int c = 0; c < 4; c++) desc.offsets[c] = c * (int)sizeof(float);
      /* The texels are kept bottom row first; images come top row first. */
      size_t row = (size_t)ls->width * 4;
      /* No memory for the copy: the object stays without data, as one that found none. */
      float *top_first = static_cast<float *>(malloc(sizeof(float) * row * (size_t)ls->height));
      if (top_first) {
        for (int j = 0; j < ls->height; j++)
          memcpy(top_first + row * (size_t)j, ls->texels + row * (size_t)(ls->height - 1 - j), row * sizeof(float));
        l->ops.set_data(l->ops.state, object, ls->width, ls->height, row * sizeof(float), &desc, top_first);
        free(top_first);
      }
    }
    if (l->ops.set_flags && rec.flags) l->ops.set_flags(l->ops.state, object, rec.flags);
  }
}

void calc_lut_sample(CalcLutRegistry *luts, int id, double u, double v, float out[4]) {
  if (!out) return;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const LutSampler *s = static_cast<const LutSampler *>(calc_lut_listener_object(luts, sampler_current(luts), id));
  if (!s || !s->texels) return;
  s->sample(s, u * s->scale_x, v * s->scale_y, out);
}

/* }====== */
