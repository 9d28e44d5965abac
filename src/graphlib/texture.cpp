/* Textures: owns the look-up table texture listener, the built-in textures and sampler binding. */
#include "graphlib/texture.h"

#include <GL/glew.h>

#include "graphlib/graph_gl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>


/* Unpack state for tightly packed rows, restored afterwards (GL's default
   alignment of 4 does not fit rows of 3-byte pixels). */
struct UnpackState {
  GLint alignment, row_length, skip_rows, skip_pixels;
  GLint texture; /* GL_TEXTURE_2D binding of the active unit */
};

static UnpackState unpack_begin() {
  UnpackState s;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.row_length);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.skip_rows);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.skip_pixels);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  return s;
}

static void unpack_end(const UnpackState &s) {
  glBindTexture(GL_TEXTURE_2D, (GLuint)s.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, s.alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, s.row_length);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, s.skip_rows);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.skip_pixels);
}

/* {====== Table textures */

/* GL formats by channel count 1 to 4 of a table's channel format. */
struct TexFormat {
  GLint internal;
  GLenum format;
};

static const TexFormat byte_formats[4] = {
    {GL_RED, GL_RED}, {GL_RG, GL_RG}, {GL_RGB, GL_RGB}, {GL_RGBA, GL_RGBA}};
static const TexFormat float_formats[4] = {
    {GL_R32F, GL_RED}, {GL_RG32F, GL_RG}, {GL_RGB32F, GL_RGB}, {GL_RGBA32F, GL_RGBA}};

/* Sides beyond this are refused before the conversion buffer is allocated. */
static const int TEX_MAX_SIDE = 16384;

/* A table's pixels made ready for glTexImage2D: rows bottom-up, tightly packed. */
struct TexPixels {
  GLint internal;
  GLenum format;
  GLenum type;
  int width;
  int height;
  unsigned char *bytes; /* owned; null for none */
};

/* Per-table object of the listener. */
struct TexObject {
  GLuint name;       /* 0 until generated with a context current */
  TexPixels pending; /* pixels set while no context was current */
  TexObject *prev;
  TexObject *next;
};

/* One listener per process: it serves one run's registry at a time. */
struct TexListener {
  int index;             /* told by the registry; -1 while not registered */
  TexObject *objects;    /* every live object, so pending work can be found */
  CalcLutRegistry *luts; /* the registry served; null for none */
};

static TexListener listener = {-1, nullptr, nullptr};

/* Built-in texture state. */
struct Builtins {
  bool made;
  GLuint placeholder;  /* never deleted */
  GLuint checker;
  GLuint grid;
  int wireframe_table; /* look-up table id, -1 for none */
  TexObject *wireframe; /* this listener's object for that table */
};

static Builtins builtins = {false, 0, 0, 0, -1, nullptr};

/* Where a table's pixels come from and how each texel is laid out for GL. */
struct TexSource {
  const unsigned char *pixels; /* picture rows, top first */
  size_t row_stride;
  CalcImageDesc desc;
  int count;            /* channels of a texel */
  int given;            /* channels read from the pixels; the rest are 0 */
  size_t channel_bytes; /* of a texel: 1 or sizeof(float) */
  bool narrow;          /* float channels that are all k / 255, sent as the bytes k */
};

/* The byte k when f is exactly k / 255 as a float, else -1. */
static int byte_of(float f) {
  if (!(f >= 0.0f && f <= 1.0f)) return -1;
  int k = (int)(f * 255.0f + 0.5f);
  return k / 255.0f == f ? k : -1;
}

/* Set while the registry hands over the tables made before the listener
   registered: it gives their pixels as the sampler's floats, whatever they
   were loaded as. */
static bool catching_up = false;

/* True when every given float channel holds some k / 255: byte pixels the
   registry handed on as floats then take a quarter of the texture memory,
   losing nothing. */
static bool floats_are_bytes(const unsigned char *pixels, int width, int height, size_t row_stride,
                             const CalcImageDesc &desc, int given) {
  for (int j = 0; j < height; j++) {
    const unsigned char *row = pixels + (size_t)j * row_stride;
    for (int i = 0; i < width; i++)
      for (int c = 0; c < given; c++) {
        float f;
        memcpy(&f, row + (size_t)i * (size_t)desc.stride + desc.offsets[c], sizeof f);
        if (byte_of(f) < 0) return false;
      }
  }
  return true;
}

/* Fills out's formats and size and src's layout; false (nothing to upload)
   for formats and sizes that upload nothing. out->bytes stays null. */
static bool tex_layout(TexPixels *out, TexSource *src, int width, int height, size_t row_stride,
                       const CalcImageDesc *desc, const void *pixels) {
  memset(out, 0, sizeof *out);
  if (!desc || !pixels || width <= 0 || height <= 0 || width > TEX_MAX_SIDE || height > TEX_MAX_SIDE)
    return false;
  const TexFormat *formats;
  if (desc->format == CALC_CHANNEL_U8) {
    src->channel_bytes = 1;
    formats = byte_formats;
    out->type = GL_UNSIGNED_BYTE;
  } else if (desc->format == CALC_CHANNEL_F32) {
    src->channel_bytes = sizeof(float);
    formats = float_formats;
    out->type = GL_FLOAT;
  } else {
    return false;
  }
  src->count = desc->channels >= 1 && desc->channels <= 3 ? desc->channels : 4;
  src->given = desc->channels < 0 ? 0 : desc->channels > 4 ? 4 : desc->channels;
  if (desc->stride < 0) return false;
  for (int c = 0; c < src->given; c++)
    if (desc->offsets[c] < 0) return false;
  src->pixels = static_cast<const unsigned char *>(pixels);
  src->row_stride = row_stride;
  src->desc = *desc;
  src->narrow = catching_up && desc->format == CALC_CHANNEL_F32 &&
                floats_are_bytes(src->pixels, width, height, row_stride, *desc, src->given);
  if (src->narrow) {
    src->channel_bytes = 1;
    formats = byte_formats;
    out->type = GL_UNSIGNED_BYTE;
  }
  out->internal = formats[src->count - 1].internal;
  out->format = formats[src->count - 1].format;
  out->width = width;
  out->height = height;
  return true;
}

static size_t tex_row_bytes(const TexPixels &p, const TexSource &src) {
  return (size_t)p.width * (size_t)src.count * src.channel_bytes;
}

/* Converts texture rows first .. first + rows - 1 into dst, tightly packed. */
static void tex_convert(const TexPixels &p, const TexSource &src, int first, int rows, unsigned char *dst) {
  for (int j = first; j < first + rows; j++) {
    /* Picture row 0 becomes the last texture row: v = 0 is the bottom of the picture. */
    const unsigned char *row = src.pixels + (size_t)(p.height - 1 - j) * src.row_stride;
    for (int i = 0; i < p.width; i++) {
      const unsigned char *pixel = row + (size_t)i * (size_t)src.desc.stride;
      for (int c = 0; c < src.count; c++, dst += src.channel_bytes) {
        if (c >= src.given) {
          memset(dst, 0, src.channel_bytes);
        } else if (src.narrow) {
          float f;
          memcpy(&f, pixel + src.desc.offsets[c], sizeof f);
          *dst = (unsigned char)byte_of(f);
        } else {
          memcpy(dst, pixel + src.desc.offsets[c], src.channel_bytes);
        }
      }
    }
  }
}

/* Converts the table's pixels into one buffer (kept until a context is
   current); false (nothing made) for formats and sizes that upload nothing
   and when out of memory. */
static bool tex_pixels_make(TexPixels *out, int width, int height, size_t row_stride,
                            const CalcImageDesc *desc, const void *pixels) {
  TexSource src;
  if (!tex_layout(out, &src, width, height, row_stride, desc, pixels)) return false;
  out->bytes = static_cast<unsigned char *>(malloc(tex_row_bytes(*out, src) * (size_t)height));
  if (!out->bytes) return false;
  tex_convert(*out, src, 0, height, out->bytes);
  return true;
}

static void tex_pixels_free(TexPixels *p) {
  free(p->bytes);
  p->bytes = nullptr;
}

/* Level 0 of texture name := the pixels. Needs a context. */
static void tex_pixels_upload(GLuint name, const TexPixels *p) {
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  if (p->width > max_side || p->height > max_side) return;
  UnpackState saved = unpack_begin();
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, p->internal, p->width, p->height, 0, p->format, p->type, p->bytes);
  unpack_end(saved);
}

/* Rows converted at a time by a direct upload: a large table never needs a
   second whole copy of its pixels on the processor side. */
static const size_t TEX_BAND_BYTES = 4u << 20;

/* Level 0 of texture name := the table's pixels, converted and sent a band
   of rows at a time. Needs a context. */
static void tex_upload_banded(GLuint name, const TexPixels &p, const TexSource &src) {
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  if (p.width > max_side || p.height > max_side) return;
  size_t row_bytes = tex_row_bytes(p, src);
  int band = row_bytes >= TEX_BAND_BYTES ? 1 : (int)(TEX_BAND_BYTES / row_bytes);
  if (band > p.height) band = p.height;
  unsigned char *buffer = static_cast<unsigned char *>(malloc(row_bytes * (size_t)band));
  if (!buffer) return;
  UnpackState saved = unpack_begin();
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, p.internal, p.width, p.height, 0, p.format, p.type, nullptr);
  for (int first = 0; first < p.height; first += band) {
    int rows = p.height - first < band ? p.height - first : band;
    tex_convert(p, src, first, rows, buffer);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, p.width, rows, p.format, p.type, buffer);
  }
  unpack_end(saved);
  free(buffer);
}

/* Gives the object its name and uploads pending pixels. Needs a context. */
static void tex_ready(TexObject *t) {
  if (!t->name) glGenTextures(1, &t->name);
  if (t->pending.bytes) {
    tex_pixels_upload(t->name, &t->pending);
    tex_pixels_free(&t->pending);
  }
}

/* This listener's object for a table id, or null. The registry's answer is
   checked against the live objects: after calc_lut_clear_all the remembered
   index may name another listener, whose objects are not TexObjects. */
static TexObject *own_object(int id) {
  if (listener.index < 0) return nullptr;
  void *object = calc_lut_listener_object(listener.luts, listener.index, id);
  if (!object) return nullptr;
  for (TexObject *t = listener.objects; t; t = t->next)
    if (t == object) return t;
  return nullptr;
}

void *graph_texture_create(void *) {
  TexObject *t = static_cast<TexObject *>(calloc(1, sizeof(TexObject)));
  if (!t) return nullptr; /* the table simply has no texture */
  t->next = listener.objects;
  if (t->next) t->next->prev = t;
  listener.objects = t;
  if (graph_gl_current()) glGenTextures(1, &t->name);
  return t;
}

void graph_texture_delete(void *, void *object) {
  TexObject *t = static_cast<TexObject *>(object);
  if (!t) return;
  if (t->prev)
    t->prev->next = t->next;
  else
    listener.objects = t->next;
  if (t->next) t->next->prev = t->prev;
  if (t == builtins.wireframe) {
    builtins.wireframe = nullptr;
    builtins.wireframe_table = -1;
  }
  if (t->name && graph_gl_current()) glDeleteTextures(1, &t->name);
  tex_pixels_free(&t->pending);
  free(t);
}

void graph_texture_upload(void *, void *object, int width, int height, size_t row_stride,
                          const CalcImageDesc *desc, const void *pixels) {
  TexObject *t = static_cast<TexObject *>(object);
  if (!t) return;
  if (!graph_gl_current()) {
    TexPixels p;
    if (!tex_pixels_make(&p, width, height, row_stride, desc, pixels)) return;
    tex_pixels_free(&t->pending); /* superseded */
    t->pending = p;
    return;
  }
  TexPixels p;
  TexSource src;
  if (!tex_layout(&p, &src, width, height, row_stride, desc, pixels)) return;
  tex_pixels_free(&t->pending); /* superseded */
  tex_ready(t);
  tex_upload_banded(t->name, p, src);
}

static void listener_set_index(void *, int index) { listener.index = index; }
static int listener_get_index(void *) { return listener.index; }
static void listener_set_flags(void *, void *, unsigned) {}

const CalcLutListenerOps graph_texture_listener = {
    listener_set_index,   listener_get_index,   graph_texture_create, graph_texture_delete,
    graph_texture_upload, listener_set_flags,   nullptr};

void graph_textures_serve(CalcLutRegistry *luts) {
  if (luts == listener.luts) return;
  graph_release_textures();
  listener.luts = luts;
}

CalcLutRegistry *graph_textures_registry() { return listener.luts; }

/* Registers on the registry served, if not registered. */
static int listen_served() {
  if (listener.index >= 0) return listener.index;
  if (!listener.luts) return -1;
  calc_lut_listener_add(listener.luts, &graph_texture_listener); /* sets listener.index */
  /* Tables made before (a worksheet opened at start-up) get their textures too. */
  catching_up = true;
  calc_lut_listener_catch_up(listener.luts, listener.index);
  catching_up = false;
  return listener.index;
}

int graph_textures_listen(CalcLutRegistry *luts) {
  if (!luts) return -1;
  graph_textures_serve(luts);
  return listen_served();
}

unsigned graph_lut_texture(int id) {
  TexObject *t = own_object(id);
  if (!t) return 0;
  if (graph_gl_current()) tex_ready(t);
  return t->name;
}

/* }====== */

/* {====== Built-in textures */

/* Every mipmap level is made by the texture's rule at its own size n, not
   filtered from the level above, so one-texel lines survive at every level. */
struct BuiltinTexture {
  int size;           /* base level side */
  int texel_bytes;    /* 3 (RGB) or 2 (luminance, alpha) */
  GLenum format;      /* also the internal format */
  void (*texel)(unsigned char *out, int row, int col, int n);
};

/* Quadrants: grey 200 where row and column lie on the same side of n/2, else 208. */
static void checker_texel(unsigned char *out, int row, int col, int n) {
  int h = n / 2;
  out[0] = out[1] = out[2] = (row < h) == (col < h) ? 200 : 208;
}

/* A grid cell: a 224 border, 240 centre lines, 255 inside; opaque. */
static void grid_texel(unsigned char *out, int row, int col, int n) {
  int h = n / 2;
  if (row == 0 || col == 0 || row == n - 1 || col == n - 1)
    out[0] = 224;
  else if (row == h - 1 || row == h || col == h - 1 || col == h)
    out[0] = 240;
  else
    out[0] = 255;
  out[1] = 255;
}

/* A 128 line along row 0 and column 0, 255 elsewhere; opaque. */
static void wireframe_texel(unsigned char *out, int row, int col, int) {
  out[0] = row * col != 0 ? 255 : 128;
  out[1] = 255;
}

enum { BUILTIN_CHECKER, BUILTIN_GRID, BUILTIN_WIREFRAME, BUILTIN_COUNT };

static const BuiltinTexture builtin_textures[BUILTIN_COUNT] = {
    {32, 3, GL_RGB, checker_texel},               /* BUILTIN_CHECKER: 3 KB buffer */
    {64, 2, GL_LUMINANCE_ALPHA, grid_texel},      /* BUILTIN_GRID: 8 KB */
    {1024, 2, GL_LUMINANCE_ALPHA, wireframe_texel}, /* BUILTIN_WIREFRAME: 2 MB */
};

/* Fills every level of texture name from size down to 1x1, row 0 first. */
static void builtin_build(GLuint name, const BuiltinTexture *b) {
  unsigned char *buffer = static_cast<unsigned char *>(malloc((size_t)b->size * (size_t)b->size * (size_t)b->texel_bytes));
  if (!buffer) return;
  UnpackState saved = unpack_begin();
  glBindTexture(GL_TEXTURE_2D, name);
  for (int n = b->size, level = 0; n >= 1; n /= 2, level++) {
    unsigned char *p = buffer;
    for (int row = 0; row < n; row++)
      for (int col = 0; col < n; col++, p += b->texel_bytes) b->texel(p, row, col, n);
    glTexImage2D(GL_TEXTURE_2D, level, (GLint)b->format, n, n, 0, b->format, GL_UNSIGNED_BYTE, buffer);
  }
  unpack_end(saved);
  free(buffer);
}

int graph_textures_init() {
  if (!graph_gl_current()) return 0;
  if (listen_served() < 0) return 0;
  if (!builtins.made) {
    if (!builtins.placeholder) glGenTextures(1, &builtins.placeholder);
    glGenTextures(1, &builtins.checker);
    glGenTextures(1, &builtins.grid);
    builtin_build(builtins.checker, &builtin_textures[BUILTIN_CHECKER]);
    builtin_build(builtins.grid, &builtin_textures[BUILTIN_GRID]);
    int id = calc_lut_alloc(listener.luts); /* the registry asks this listener for the table's texture */
    TexObject *wire = own_object(id);
    if (wire) {
      tex_ready(wire);
      builtin_build(wire->name, &builtin_textures[BUILTIN_WIREFRAME]);
      builtins.wireframe = wire;
      builtins.wireframe_table = id;
      calc_lut_set_flags(listener.luts, id, CALC_LUT_REPEAT | CALC_LUT_LINEAR);
    } else {
      calc_lut_release(listener.luts, id); /* no texture for it: out of memory */
    }
    builtins.made = true;
  }
  for (TexObject *t = listener.objects; t; t = t->next) tex_ready(t);
  return 1;
}

void graph_release_textures() {
  bool gl = graph_gl_current();
  if (builtins.made) {
    if (gl && builtins.checker != builtins.placeholder) glDeleteTextures(1, &builtins.checker);
    if (gl && builtins.grid != builtins.placeholder) glDeleteTextures(1, &builtins.grid);
    builtins.checker = builtins.grid = builtins.placeholder;
  }
  int wireframe_table = builtins.wireframe_table; /* cleared when its object is deleted */
  if (listener.index >= 0) {
    int index = listener.index;
    listener.index = -1;
    calc_lut_listener_remove(listener.luts, index); /* deletes every table texture, the wireframe's included */
  }
  if (wireframe_table >= 0) calc_lut_release(listener.luts, wireframe_table);
  builtins.wireframe = nullptr;
  builtins.wireframe_table = -1;
  builtins.made = false;
}

unsigned graph_checker_texture() { return builtins.checker; }
unsigned graph_grid_texture() { return builtins.grid; }
int graph_wireframe_table() { return builtins.wireframe_table; }

/* }====== */

/* {====== Sampler binding */

int graph_bind_samplers_array(const GraphSampler *samplers, int count, unsigned program) {
  if (count <= 0) return 1;
  if (!samplers || !graph_gl_current() || !glActiveTexture) return 0;
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  int bound = count < units ? count : units;
  for (int i = 0; i < bound; i++) {
    const GraphSampler *s = &samplers[i];
    TexObject *t = own_object(s->sampler.id);
    if (t) tex_ready(t);
    GLuint name = t ? t->name : (GLuint)s->texture;
    const CalcLutRecord *record = calc_lut_record(listener.luts, s->sampler.id);
    unsigned flags = record ? record->flags : 0;
    bool smooth = (flags & CALC_LUT_LINEAR) != 0;
    GLenum wrap = flags & CALC_LUT_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    GLenum mag = smooth ? GL_LINEAR : GL_NEAREST;
    GLenum min = s->mip > 1 ? (smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    glActiveTexture(GL_TEXTURE0 + (GLenum)i);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)wrap);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)wrap);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLfloat)mag);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLfloat)min);
  }
  glActiveTexture(GL_TEXTURE0);
  if (program) graph_set_sampler_uniforms(samplers, bound, program);
  return bound == count;
}

/* A uniform name from a fixed-size field, or null when it has no terminator. */
static const char *field_text(const char *field, size_t size) {
  return memchr(field, 0, size) ? field : nullptr;
}

void graph_set_sampler_uniforms(const GraphSampler *samplers, int count, unsigned program) {
  if (!samplers || count <= 0 || !program || !graph_gl_current()) return;
  if (!glUseProgram || !glGetUniformLocation || !glUniform1i || !glUniform4f || !glIsProgram ||
      !glGetProgramiv)
    return;
  if (!glIsProgram(program)) return;
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return;
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glUseProgram(program);
  for (int i = 0; i < count; i++) {
    const CalcLutSampler *s = &samplers[i].sampler;
    const char *name = field_text(s->sampler, sizeof s->sampler);
    GLint location = name ? glGetUniformLocation(program, name) : -1;
    if (location != -1) glUniform1i(location, i);
    const char *scale = field_text(s->scale, sizeof s->scale);
    location = scale ? glGetUniformLocation(program, scale) : -1;
    if (location == -1) continue;
    float value[4];
    calc_lut_scale_uniform(listener.luts, s->id, value);
    glUniform4f(location, value[0], value[1], value[2], value[3]);
  }
  glUseProgram((GLuint)current);
}

/* }====== */
