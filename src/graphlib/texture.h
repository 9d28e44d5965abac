/* Textures: one OpenGL texture per look-up table (the texture listener of
   the look-up table registry), the built-in checker, grid and wireframe
   textures, and binding a graph's samplers to texture units.

   Contract:
   - GL calls are made only while a GL context is current (glGetString
     answers); without one every operation still keeps its books and never
     crashes, and GL work waits for the next call made with a context.
   - Texture names are unsigned int (GLuint); this header needs no GL header.
   - The listener is one per process and serves one run's registry at a
     time (graph_textures_serve); its built-in textures are process-wide too.
     Every function below works on the registry served.
   - Lifecycle, in the application's order:
       graph_textures_listen(luts) at start-up, before any worksheet or bitmap
                                  allocates a look-up table (no context needed);
       graph_textures_init()      on the first draw, with the context current;
       graph_release_textures()   at exit, with the context current, before
                                  calc_lut_clear_all;
       graph_textures_serve(null) before the registry is destroyed.
   Tables allocated before graph_textures_listen get their textures when it
   registers, from the pixels the engine's processor-side sampler keeps
   (calc_lut_listener_catch_up). A table allocated and set afterwards, even
   with no context, has its pixels kept here and uploaded by
   graph_textures_init (or by the first graph_lut_texture or
   graph_bind_samplers_array with a context current).
   WARNING: calc_lut_clear_all drops this listener without telling it; call
   graph_release_textures first. */
#ifndef VANTREL_GRAPHLIB_TEXTURE_H
#define VANTREL_GRAPHLIB_TEXTURE_H

#include <cstddef>

#include "engine/lut.h"
#include "engine/translate.h"

/* One sampler uniform pair of a graph's shaders; entry i is bound to texture unit i. */
struct GraphSampler {
  CalcLutSampler sampler; /* sampler and scale uniform names, look-up table id */
  int texture;            /* GL texture name held by the texture listener for the table */
  int mip;                /* 1 = the texture has one level, 2 = it has mipmaps */
};

/* {====== Texture listener (its operations are called by the registry only) */

/* Slots in the registry's order: set index, get index, graph_texture_create,
   graph_texture_delete, graph_texture_upload, set flags (nothing: flags are
   applied by graph_bind_samplers_array). */
extern const CalcLutListenerOps graph_texture_listener;

/* Makes the per-table object; its texture name is generated at once when a
   context is current, else by graph_textures_init. */
void *graph_texture_create(void *state);
/* Deletes the texture (when a context is current) and frees the object. */
void graph_texture_delete(void *state, void *object);
/* Uploads level 0 from the table's pixels, picture row 0 becoming the last
   texture row (v = 0 is the bottom of the picture); channels are read at the
   description's byte offsets. Unsigned bytes give GL_RED, GL_RG, GL_RGB or
   GL_RGBA by channel count (other counts: GL_RGBA), floats GL_R32F to
   GL_RGBA32F; the double format uploads nothing. Without a context the
   converted pixels are kept until one is current. */
void graph_texture_upload(void *state, void *object, int width, int height, size_t row_stride,
                          const CalcImageDesc *desc, const void *pixels);

/* Serves luts from now on. When it is not the registry served now, the
   textures of that one are released first (graph_release_textures); null
   serves none. The registry must stay alive while it is served. */
void graph_textures_serve(CalcLutRegistry *luts);
/* The registry served, or null. */
CalcLutRegistry *graph_textures_registry();

/* Serves luts (graph_textures_serve) and registers the texture listener with
   it if it is not registered; returns its index, -1 on failure or for a null
   registry. No GL calls. */
int graph_textures_listen(CalcLutRegistry *luts);

/* }====== */

/* {====== Built-in textures */

/* With a context current: registers the listener with the registry served,
   makes the built-in textures once, and gives every table texture its name
   and pending pixels. Returns 1, or 0 without a context. Calling it again is
   harmless (only pending tables are brought up to date). 0 too when no
   registry is served. */
int graph_textures_init();

/* Deletes the checker and grid textures (they become the placeholder), removes
   the listener, which deletes every table texture it holds, and releases the
   wireframe table. Texture deletions need the context current; without one
   the names are abandoned but all memory is freed. The next
   graph_textures_init starts afresh on the same registry. */
void graph_release_textures();

/* 32x32 RGB, every level n: grey 200 where row and column are both below n/2
   or both at least n/2, else 208. 0 before graph_textures_init. */
unsigned graph_checker_texture();
/* 64x64 luminance-alpha, every level n: 224 on the first and last rows and
   columns, else 240 on rows and columns n/2 - 1 and n/2, else 255; alpha 255. */
unsigned graph_grid_texture();
/* The look-up table id of the wireframe texture (1024x1024 luminance-alpha,
   every level: 128 on row 0 and column 0, else 255; alpha 255; flags wrap and
   smooth), -1 before graph_textures_init. Sample it with mip 2. */
int graph_wireframe_table();

/* The texture name this listener holds for a table id, 0 for none (no such
   table, allocated before the listener registered, or no context yet). With a
   context current, a pending table is brought up to date first. */
unsigned graph_lut_texture(int id);

/* }====== */

/* {====== Sampler binding */

/* For each entry i: texture unit i gets the table's texture (the one the
   listener holds for the entry's table id now, else the entry's texture), with
   wrap from flag 1 (repeat, else clamp to edge), magnification from flag 2
   (linear, else nearest) and minification from flag 2 and the entry's mip
   (mip > 1: linear-mipmap-linear or nearest-mipmap-nearest). Unit 0 is active
   afterwards. When program is not 0, graph_set_sampler_uniforms follows.
   Returns 1, or 0 without a context or when count exceeds the texture units.
   NOTE: graph_bind_samplers(graph) forwards here with the graph's sampler list
   and program. */
int graph_bind_samplers_array(const GraphSampler *samplers, int count, unsigned program);

/* In program: each entry's sampler uniform := its unit i, its scale uniform :=
   (1/width, 1/height, 1, 1) of the table when its flags have the pixel-unit
   bit (0x10), else (1, 1, 1, 1). Uniforms the program lacks are skipped; the
   current program is restored. */
void graph_set_sampler_uniforms(const GraphSampler *samplers, int count, unsigned program);

/* }====== */

#endif
