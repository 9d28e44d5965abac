/* Bitmap fonts: owns font records, their atlas textures and text drawing in window pixels. */
#include "graphlib/font.h"

#include <GL/glew.h>

#include "graphlib/graph_gl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>


/* Makes texture unit 0 active. Without loaded entry points (GLEW not yet
   initialised) only unit 0 can have been in use anyway. */
static void select_unit0() {
  if (glActiveTexture) glActiveTexture(GL_TEXTURE0);
}

/* {====== Fonts */

GraphFont *graph_font_create(const GraphFontDescriptor *desc, const void *png, size_t size,
                             CalcStream *err) {
  // A null err becomes the null stream, so every later calc_print can be called without a check.
  if (!err) err = calc_null_stream();
  // Zero cell sizes are refused here, so the atlas size check below and the half-cell default
  // advance work with non-empty cells.
  if (!desc || desc->version != 1 || desc->columns != 16 || desc->rows != 8 || desc->cell_width == 0 ||
      desc->cell_height == 0) {
    calc_print(err, "Font: unsupported glyph table\n");
    return nullptr;
  }
  // A null png skips decoding and gets the same unreadable-image message as a failed decode.
  GraphImage *image = png ? graph_image_load_rgba(png, size) : nullptr;
  if (!image) {
    calc_print(err, "Font: the atlas is not a readable PNG image\n");
    return nullptr;
  }
  // Example: the small font's 12 x 14 cells need at least 192 x 112 pixels, so its 256 x 256 atlas
  // passes; an atlas may be larger than the grid.
  if (image->width < desc->columns * desc->cell_width || image->height < desc->rows * desc->cell_height) {
    calc_print(err, "Font: the %d x %d atlas is smaller than its %d x %d cells of %d x %d pixels\n",
               image->width, image->height, desc->columns, desc->rows, desc->cell_width, desc->cell_height);
    // The font does not own the image yet, so each failure after decoding frees it here.
    graph_image_free(image);
    return nullptr;
  }
  // calloc zeroes texture, begun and the saved state, so a new font starts not begun.
  GraphFont *font = static_cast<GraphFont *>(calloc(1, sizeof(GraphFont)));
  if (!font) {
    calc_print(err, "Font: out of memory\n");
    graph_image_free(image);
    return nullptr;
  }
  font->desc = *desc;
  font->image = image;
  font->scale_x = font->scale_y = 1.0;
  for (int i = 0; i < 4; i++) font->colour[i] = 1.0f;
  // The atlas size is kept apart from the image because upload frees the image while
  // graph_font_draw still needs the size for texture coordinates.
  font->atlas_width = (float)image->width;
  font->atlas_height = (float)image->height;
  font->linear = 0;
  font->pixel_snap = 1;
  // The texture is made by the first graph_font_begin, because creation makes no GL calls and may
  // run with no context current.
  font->uploaded = 0;
  return font;
}

GraphFont *graph_font_create_builtin(int which, CalcStream *err) {
  const GraphBuiltinFont *builtin = graph_builtin_font(which);
  if (!builtin) {
    calc_print(err ? err : calc_null_stream(), "Font: no built-in font %d\n", which);
    return nullptr;
  }
  return graph_font_create(builtin->descriptor, builtin->png, builtin->png_size, err);
}

void graph_font_free(GraphFont *font) {
  if (!font) return;
  // Ending first reloads the matrices and binding this font saved, while the font still holds
  // them.
  graph_font_end(font);
  // With no current context the texture cannot be deleted and its name is left; uploaded keeps a
  // never-made name from being deleted.
  if (font->uploaded && font->texture && graph_gl_current()) {
    GLuint name = font->texture;
    glDeleteTextures(1, &name);
  }
  graph_image_free(font->image);
  free(font);
}

/* Advance of a character code 0-127 in pixels before scaling. */
static int advance_of(const GraphFont *font, unsigned char code) {
  // Example: advance 0 with a 12-pixel cell width gives 6.
  int a = font->desc.glyphs[code].advance;
  return a != 0 ? a : font->desc.cell_width / 2;
}

void graph_font_text_size(const GraphFont *font, const char *text, double *width, double *height) {
  double w = 0.0, h = 0.0;
  if (font) {
    // Advances are signed char, so a negative advance shortens the sum.
    long sum = 0;
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; p++)
      if (*p < GRAPH_FONT_GLYPHS) sum += advance_of(font, *p);
    // Example: "ab" with advances 7 and 8 at scale 1 gives width 15 and the cell height as height.
    w = (double)sum * font->scale_x;
    h = font->desc.cell_height * font->scale_y;
  }
  if (width) *width = w;
  if (height) *height = h;
}

/* }====== */

/* {====== Drawing */

/* Makes the texture from the pending image: one RGBA level, rows as in
   the picture (texture row 0 = the picture's top row, so t grows downwards
   through the atlas like the cell rows). The unpack state is restored. */
static void upload(GraphFont *font) {
  // unpack_buffer starts at 0, so without loaded buffer entry points nothing is queried or
  // unbound.
  GLint alignment, row_length, skip_rows, skip_pixels, unpack_buffer = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip_pixels);
  if (glBindBuffer) glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
  // These settings make GL read image->pixels as tightly packed rows of width x 4 bytes; a bound
  // unpack buffer would turn the pointer into an offset, so it is unbound for the call.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (unpack_buffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // With level 0 as the only level the texture is complete even under the default mipmapping
  // minification filter, which begin replaces later.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, font->image->width, font->image->height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, font->image->pixels);

  if (unpack_buffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, (GLuint)unpack_buffer);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, skip_rows);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels);

  font->texture = name;
  font->uploaded = 1;
  // After this the texture can no longer be re-made from the image, which is why begin checks for
  // a missing texture and image.
  graph_image_free(font->image);
  font->image = nullptr;
}

int graph_font_begin(GraphFont *font) {
  if (!font || !graph_gl_current()) return 0;
  if (!font->uploaded && !font->image) return 0; /* texture lost and nothing to upload */
  // Beginning a begun font ends it first, so what begin saves is the state from before the first
  // begin.
  if (font->begun) graph_font_end(font);

  select_unit0();
  GLint texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  font->saved_texture = texture;
  // The matrices are saved in the font instead of pushed on the GL stacks, so begins and ends of
  // different fonts do not rely on stack depth.
  glGetFloatv(GL_MODELVIEW_MATRIX, font->saved_modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, font->saved_projection);

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A zero or negative viewport size becomes 1 so the divisions below stay finite.
  float w = viewport[2] > 0 ? (float)viewport[2] : 1.0f;
  float h = viewport[3] > 0 ? (float)viewport[3] : 1.0f;
  // Column-major: pixel (px, py) maps to (2px/W - 1, 2py/H - 1) and z passes through; with W =
  // 800, px 0, 400 and 800 give -1, 0 and 1.
  GLfloat pixels[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(pixels);

  // The binding was saved above, so the bind inside upload does not change what graph_font_end
  // restores.
  if (!font->uploaded) upload(font);
  glBindTexture(GL_TEXTURE_2D, font->texture);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Filtering is set at every begin, so a change to font->linear applies from the next begin.
  GLint filter = font->linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  font->begun = 1;
  return 1;
}

void graph_font_draw(GraphFont *font, const char *text, double x, double y, double z) {
  if (!font || !font->begun || !text) return;
  if (font->pixel_snap) {
    // Example: x = 10.4 and x = 11.9 both become 11; x = -0.5 becomes -1.
    x = 2.0 * floor(x / 2.0) + 1.0;
    y = 2.0 * floor(y / 2.0) + 1.0;
  }
  const double cw = font->desc.cell_width, ch = font->desc.cell_height;
  const double aw = font->atlas_width, ah = font->atlas_height;
  // y grows upwards in this mapping and y is the top edge, so the quad's bottom lies the scaled
  // cell height below it.
  const double bottom = y - ch * font->scale_y;
  const double t_span = ch / ah;
  glBegin(GL_QUADS);
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
    if (*p >= GRAPH_FONT_GLYPHS) continue;
    const GraphGlyph &g = font->desc.glyphs[*p];
    const double a = advance_of(font, *p);
    // Example: column 3, 12-pixel cells and a 256-pixel atlas give s0 = 36/256; t counts from the
    // atlas top, matching the row order of upload.
    const double s0 = g.column * cw / aw, t0 = g.row * ch / ah, s1 = s0 + a / aw;
    const double right = x + a * font->scale_x;
    glTexCoord2d(s0, t0);
    glVertex3d(x, y, z);
    glTexCoord2d(s0, t0 + t_span);
    glVertex3d(x, bottom, z);
    glTexCoord2d(s1, t0 + t_span);
    glVertex3d(right, bottom, z);
    glTexCoord2d(s1, t0);
    glVertex3d(right, y, z);
    // Each glyph starts at the right edge of the last, so the drawn width equals
    // graph_font_text_size's width.
    x = right;
  }
  glEnd();
}

void graph_font_measure(const GraphFont *font, const char *text, double *width, double *height) {
  graph_font_text_size(font && font->begun ? font : nullptr, text, width, height);
}

void graph_font_end(GraphFont *font) {
  if (!font || !font->begun) return;
  // begun is cleared even with no context current, but then no GL state is restored.
  font->begun = 0;
  if (!graph_gl_current()) return;
  // The caller may have changed the active unit since begin, so unit 0 is selected again before
  // its binding is restored.
  select_unit0();
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)font->saved_texture);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(font->saved_projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(font->saved_modelview);
}

int graph_font_begun(const GraphFont *font) { return font && font->begun ? 1 : 0; }

/* }====== */
