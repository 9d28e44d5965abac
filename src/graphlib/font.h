/* Bitmap fonts for labels: glyph tables, the two built-in fonts, and
   drawing text as textured quads in window pixels.

   Contract:
   - A font is a 16 x 8 grid of equal cells in an RGBA atlas, one cell per
     character code 0 to 127; codes 128 to 255 are skipped when drawing and
     measuring. Texts are NUL-terminated 8-bit strings.
   - graph_font_create decodes the atlas (no GL calls); the texture is made
     by the first graph_font_begin, with a GL context current, and the
     decoded image is freed then.
   - Drawing is immediate mode with the fixed-function matrix stacks:
     graph_font_begin ... graph_font_draw ... graph_font_end, in window
     pixels from the viewport's bottom-left corner. The text colour is the
     current GL colour (the texture modulates it); blending is the caller's.
   - One font is current at a time, process-wide, on the GUI thread. */
#ifndef VANTREL_GRAPHLIB_FONT_H
#define VANTREL_GRAPHLIB_FONT_H

#include <cstddef>

#include "engine/stream.h"
#include "graphlib/image.h"

enum { GRAPH_FONT_GLYPHS = 128 };

/* One character's cell and width. */
struct GraphGlyph {
  signed char column;  /* atlas cell column, 0-15 */
  signed char row;     /* atlas cell row from the top, 0-7 */
  signed char advance; /* pixels; 0 = half the cell width */
};

/* The font's fixed layout, 390 bytes. */
struct GraphFontDescriptor {
  unsigned char version;     /* 1 */
  unsigned char columns;     /* 16 */
  unsigned char rows;        /* 8 */
  unsigned char cell_height; /* pixels */
  unsigned char cell_width;  /* pixels */
  unsigned char baseline;    /* rows from a cell's top to the baseline; not used for drawing */
  GraphGlyph glyphs[GRAPH_FONT_GLYPHS]; /* by character code */
};
static_assert(sizeof(GraphFontDescriptor) == 6 + 3 * GRAPH_FONT_GLYPHS, "descriptor is packed bytes");

struct GraphFont {
  GraphFontDescriptor desc; /* copied at creation */
  GraphImage *image;        /* decoded RGBA atlas until uploaded, then null; owned */
  unsigned texture;         /* GL texture name once uploaded */
  double scale_x, scale_y;  /* 1.0: pixels per atlas pixel */
  float colour[4];          /* 1.0 each; kept for callers, drawing uses the GL colour */
  float atlas_width;        /* pixels, from the image */
  float atlas_height;
  int linear;               /* 0: nearest filtering, 1: linear */
  int pixel_snap;           /* 1: texts start on odd pixel coordinates (see graph_font_draw) */
  int uploaded;             /* 1 once the texture is made */
  /* Between graph_font_begin and graph_font_end: what begin saved, so that
     fonts of different scenes or contexts never share a current font. */
  int begun;                    /* 1 between begin and end */
  float saved_modelview[16];
  float saved_projection[16];
  int saved_texture;            /* unit 0's 2D binding */
};

/* {====== Built-in fonts (font_data.cpp, made by scripts/make_fonts) */

enum {
  GRAPH_FONT_SMALL, /* tick labels: 12 x 14 cells, 256 x 256 atlas */
  GRAPH_FONT_LARGE, /* axis names: 19 x 19 cells, 512 x 512 atlas */
  GRAPH_FONT_BUILTIN_COUNT
};

struct GraphBuiltinFont {
  const char *name;                       /* "small", "large" */
  const GraphFontDescriptor *descriptor;  /* static */
  const unsigned char *png;               /* static PNG bytes of the atlas */
  size_t png_size;
};

/* The built-in font `which` (GRAPH_FONT_SMALL or _LARGE), null for others. */
const GraphBuiltinFont *graph_builtin_font(int which);

/* }====== */

/* {====== Fonts */

/* A font from a descriptor and PNG atlas data (any PNG; decoded to RGBA by
   graph_image_load_rgba): scale 1, colour white, atlas size from the image,
   nearest filtering, pixel snap on, not uploaded. Returns null, with a
   message on err (null: no message), when the descriptor is not version 1
   with 16 x 8 non-empty cells, the atlas does not decode, or it is smaller
   than the 16 x 8 cells. The caller owns the font: graph_font_free. */
GraphFont *graph_font_create(const GraphFontDescriptor *desc, const void *png, size_t size,
                             CalcStream *err);
/* graph_font_create for a built-in font. */
GraphFont *graph_font_create_builtin(int which, CalcStream *err);
/* Frees the pending image and the font; deletes the texture when a GL
   context is current (otherwise the name is abandoned). Ends the font first
   if it is current. Null is fine. */
void graph_font_free(GraphFont *font);

/* Text width (sum of the advances of codes 0-127, half the cell width for
   advance 0, times scale x) and height (cell height times scale y) in pixels.
   No GL calls. */
void graph_font_text_size(const GraphFont *font, const char *text, double *width, double *height);

/* }====== */

/* {====== Drawing */

/* Begins drawing with font: saves in the font the model-view and projection
   matrices, loads identity into the projection and a pixel mapping into the
   model-view matrix ([0] = 2/W, [5] = 2/H, [12] = [13] = -1 for the viewport
   size W x H), which stays the current matrix mode; uploads the atlas if
   not yet done; binds the texture on unit 0 (made active) with 2D
   texturing on, clamp-to-edge wrapping, nearest filtering (linear when the
   font's flag is set) and modulate. The font begun already is ended first;
   another font begun stays begun (its end restores what it saved).
   Returns 1, or 0 with nothing changed for a null font or no GL context.
   WARNING: fixed-function texturing: no program may be in use. */
int graph_font_begin(GraphFont *font);

/* Draws text with the begun font, (x, y) the top-left corner of the text
   in pixels, at depth z; nothing for a font not begun. With pixel snap,
   x := 2 floor(x/2) + 1 and y := 2 floor(y/2) + 1 first. One quad per
   character of codes 0-127, advance x scale x wide, cell height x scale y
   high, showing the advance's columns of the glyph's cell. */
void graph_font_draw(GraphFont *font, const char *text, double x, double y, double z);

/* graph_font_text_size with the begun font; 0 x 0 for a font not begun. */
void graph_font_measure(const GraphFont *font, const char *text, double *width, double *height);

/* Ends font use: 2D texturing off, the texture binding of unit 0 as before
   graph_font_begin, the font no longer begun, the saved projection and
   model-view matrices reloaded; the model-view matrix is the current mode.
   Harmless for a null font or one not begun. */
void graph_font_end(GraphFont *font);

/* 1 between graph_font_begin and graph_font_end of font, else 0. */
int graph_font_begun(const GraphFont *font);

/* }====== */

#endif
