/* Bitmap fonts: the built-in glyph tables and atlases, text measuring, and
   text drawn into a framebuffer object on a headless GL context, compared
   pixel by pixel with a picture composed here from the decoded atlas. */
#include "graphlib/font.h"
#include "graphlib/image.h"

#include "gl_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets std::unique_ptr release a decoded atlas through graph_image_free, so an ASSERT that returns
// early from a test still frees it.
struct ImageDeleter {
  void operator()(GraphImage *image) const { graph_image_free(image); }
};

// Decodes a built-in font's embedded PNG atlas to RGBA; an unknown font index gives nullptr, and
// the caller owns the image.
GraphImage *decode_builtin(int which) {
  const GraphBuiltinFont *b = graph_builtin_font(which);
  return b ? graph_image_load_rgba(b->png, b->png_size) : nullptr;
}

// Quotes text for failure messages, writing bytes below 32 or from 127 up as \xHH, so "!\xC3\xA9!"
// prints readably; buf holds the four characters of "\xFF" plus the terminator.
std::string shown(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    char buf[8];
    if (c < 32 || c >= 127)
      snprintf(buf, sizeof buf, "\\x%02X", c);
    else
      snprintf(buf, sizeof buf, "%c", c);
    out += buf;
  }
  return "\"" + out + "\"";
}

/* {====== Glyph tables and atlases */

TEST(GraphFontBuiltin, SmallFontAdvancesBegin4_4_5_9_7_12) {
  // Advances of codes 32 to 37; they sum to 41, the width the measuring test expects for "
  // !\"#$%".
  const struct {
    char c;
    int advance;
  } cases[] = {{' ', 4}, {'!', 4}, {'"', 5}, {'#', 9}, {'$', 7}, {'%', 12}};
  const GraphBuiltinFont *small = graph_builtin_font(GRAPH_FONT_SMALL);
  ASSERT_NE(small, nullptr);
  // Glyphs are indexed by the character code itself, so the cast to int picks code 32 for ' ' and
  // so on.
  for (auto &c : cases) EXPECT_EQ(small->descriptor->glyphs[(int)c.c].advance, c.advance) << "'" << c.c << "'";
}

TEST(GraphFontBuiltin, DescriptorsHaveTheirCellsAndOneCellPerCode) {
  const struct {
    int which;
    const char *name;
    int cell_width, cell_height, atlas_side;
  } cases[] = {
      {GRAPH_FONT_SMALL, "small", 12, 14, 256},
      {GRAPH_FONT_LARGE, "large", 19, 19, 512},
  };
  // Each descriptor lays out 16 x 8 = 128 cells, and the cell grid must fit the atlas: small is
  // 16*12 = 192 by 8*14 = 112 in 256, large 16*19 = 304 by 8*19 = 152 in 512.
  for (auto &c : cases) {
    const GraphBuiltinFont *b = graph_builtin_font(c.which);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_STREQ(b->name, c.name);
    const GraphFontDescriptor *d = b->descriptor;
    EXPECT_EQ(d->version, 1);
    EXPECT_EQ(d->columns, 16);
    EXPECT_EQ(d->rows, 8);
    EXPECT_EQ(d->cell_width, c.cell_width) << c.name;
    EXPECT_EQ(d->cell_height, c.cell_height) << c.name;
    EXPECT_GT(d->baseline, 0);
    EXPECT_LT(d->baseline, d->cell_height);
    for (int code = 0; code < GRAPH_FONT_GLYPHS; code++) {
      const GraphGlyph &g = d->glyphs[code];
      EXPECT_EQ(g.column, code % 16) << c.name << " code " << code;
      EXPECT_EQ(g.row, code / 16) << c.name << " code " << code;
      EXPECT_GE(g.advance, 0) << c.name << " code " << code;
      EXPECT_LE(g.advance, c.cell_width) << c.name << " code " << code;
      // Only printable codes need a positive advance; control codes may have 0.
      if (code >= 32 && code < 127) {
        EXPECT_GT(g.advance, 0) << c.name << " code " << code;
      }
    }
  }
  // Indexes below 0 and at or above the count both give nullptr.
  EXPECT_EQ(graph_builtin_font(-1), nullptr);
  EXPECT_EQ(graph_builtin_font(GRAPH_FONT_BUILTIN_COUNT), nullptr);
}

/* The atlases decode to RGBA of their sizes; every printable character
   has ink, all of it within the columns its advance shows (the quads show
   nothing else), and cells of control codes and the rest of the atlas are
   clear. */
TEST(GraphFontBuiltin, AtlasesDecodeToRgbaWithInkOnlyWhereGlyphsAreShown) {
  const struct {
    int which;
    int side;
  } cases[] = {{GRAPH_FONT_SMALL, 256}, {GRAPH_FONT_LARGE, 512}};
  for (auto &c : cases) {
    std::unique_ptr<GraphImage, ImageDeleter> image(decode_builtin(c.which));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.side);
    EXPECT_EQ(image->height, c.side);
    EXPECT_EQ(image->format, GRAPH_PIXEL_RGBA);
    const GraphFontDescriptor *d = graph_builtin_font(c.which)->descriptor;
    const int cw = d->cell_width, ch = d->cell_height;
    for (int y = 0; y < image->height; y++)
      for (int x = 0; x < image->width; x++) {
        // Pixel address: rows are row_bytes apart, pixels 4 bytes each, with alpha at offset 3.
        const unsigned char *px = image->pixels + (size_t)y * image->row_bytes + 4 * x;
        int alpha = px[3];
        if (alpha == 0) continue;
        // The cell comes from integer division; in the small font, x = 30, y = 20 falls in column
        // 2, row 1, code 18, a control code, which must have no ink.
        int column = x / cw, row = y / ch;
        ASSERT_TRUE(column < 16 && row < 8) << "ink outside the cells at " << x << "," << y;
        int code = row * 16 + column;
        ASSERT_TRUE(code >= 32 && code < 127) << "ink in the cell of control code " << code;
        // Ink must sit in the columns left of the glyph's advance inside its cell, since the drawn
        // quad is only that wide.
        ASSERT_LT(x % cw, d->glyphs[code].advance) << "ink beyond the advance of code " << code;
        // Ink is white with coverage in alpha, so the drawing colour alone decides the text's
        // colour.
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 255);
        EXPECT_EQ(px[2], 255);
      }
    // Starts at 33 because space (32) has no ink.
    for (int code = 33; code < 127; code++) {
      int ink = 0;
      for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++)
          ink += image->pixels[(size_t)((code / 16) * ch + y) * image->row_bytes + 4 * ((code % 16) * cw + x) + 3];
      EXPECT_GT(ink, 0) << "no ink for code " << code;
    }
  }
}

TEST(GraphFontCreate, BuiltinFontsStartWithTheirDefaults) {
  const struct {
    int which;
    float side;
  } cases[] = {{GRAPH_FONT_SMALL, 256}, {GRAPH_FONT_LARGE, 512}};
  for (auto &c : cases) {
    GraphFont *font = graph_font_create_builtin(c.which, nullptr);
    ASSERT_NE(font, nullptr);
    // The font holds its own copy of the descriptor, equal byte for byte to the built-in table.
    EXPECT_EQ(memcmp(&font->desc, graph_builtin_font(c.which)->descriptor, sizeof font->desc), 0);
    ASSERT_NE(font->image, nullptr);
    EXPECT_EQ(font->image->format, GRAPH_PIXEL_RGBA);
    EXPECT_EQ(font->atlas_width, c.side);
    EXPECT_EQ(font->atlas_height, c.side);
    EXPECT_EQ(font->scale_x, 1.0);
    EXPECT_EQ(font->scale_y, 1.0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(font->colour[i], 1.0f);
    EXPECT_EQ(font->linear, 0);
    EXPECT_EQ(font->pixel_snap, 1);
    // Nothing is on the GPU yet; the texture is made at the first begin, as the last drawing test
    // shows.
    EXPECT_EQ(font->uploaded, 0);
    EXPECT_EQ(font->texture, 0u);
    graph_font_free(font);
  }
}

TEST(GraphFontCreate, BadTablesAndAtlasesGiveNoFontAndAMessage) {
  const GraphBuiltinFont *small = graph_builtin_font(GRAPH_FONT_SMALL);
  const GraphBuiltinFont *large = graph_builtin_font(GRAPH_FONT_LARGE);
  GraphFontDescriptor version2 = *small->descriptor;
  version2.version = 2;
  GraphFontDescriptor columns15 = *small->descriptor;
  columns15.columns = 15;
  GraphFontDescriptor no_cells = *small->descriptor;
  no_cells.cell_width = 0;
  // Half the PNG's bytes, so decoding must fail partway.
  std::vector<unsigned char> truncated(small->png, small->png + small->png_size / 2);
  const unsigned char not_png[] = "not a picture at all";
  const struct {
    const GraphFontDescriptor *desc;
    const void *png;
    size_t size;
    const char *why;
  } cases[] = {
      {nullptr, small->png, small->png_size, "no table"},
      {&version2, small->png, small->png_size, "version 2"},
      {&columns15, small->png, small->png_size, "15 columns"},
      {&no_cells, small->png, small->png_size, "cells of width 0"},
      {small->descriptor, nullptr, 0, "no atlas"},
      {small->descriptor, not_png, sizeof not_png, "not a PNG"},
      {small->descriptor, truncated.data(), truncated.size(), "truncated PNG"},
      {large->descriptor, small->png, small->png_size, "19 x 19 cells in a 256 x 256 atlas"},
  };
  for (auto &c : cases) {
    CalcStream err;
    calc_stream_buffer_init(&err);
    EXPECT_EQ(graph_font_create(c.desc, c.png, c.size, &err), nullptr) << c.why;
    EXPECT_GT(strlen(err.text), 0u) << c.why << ": no message";
    calc_stream_buffer_free(&err);
    // Without a stream the same input must still be refused, with no message written anywhere.
    EXPECT_EQ(graph_font_create(c.desc, c.png, c.size, nullptr), nullptr) << c.why << ", no stream";
  }
  // 7 is not a built-in font index.
  EXPECT_EQ(graph_font_create_builtin(7, nullptr), nullptr);
}

/* }====== */

/* {====== Measuring */

TEST(GraphFontMeasure, WidthIsTheSumOfAdvancesTimesScale) {
  // Width is the sum of advances times scale_x, an advance of 0 counting as cell_width / 2 in
  // integers; height is cell_height times scale_y. For "#$" at 2 x 0.5: (9 + 7) * 2 = 32 wide, 14
  // * 0.5 = 7 high; "\x01\x1f" at 1.5 gives (6 + 6) * 1.5 = 18.
  const struct {
    int which;
    const char *text;
    double scale_x, scale_y;
    double width, height;
    const char *why;
  } cases[] = {
      {GRAPH_FONT_SMALL, "", 1, 1, 0, 14, "empty text still has the cell height"},
      {GRAPH_FONT_SMALL, " !\"#$%", 1, 1, 41, 14, "the fixed advances"},
      {GRAPH_FONT_SMALL, "%%%", 1, 1, 36, 14, "repeated"},
      {GRAPH_FONT_SMALL, "#$", 2, 0.5, 32, 7, "scaled"},
      {GRAPH_FONT_SMALL, "\x01", 1, 1, 6, 14, "advance 0 is half the cell width"},
      {GRAPH_FONT_SMALL, "\x01\x1f", 1.5, 1, 18, 14, "two control codes, scaled"},
      {GRAPH_FONT_SMALL, "!\xC3\xA9!", 1, 1, 8, 14, "codes 128 and above are skipped"},
      {GRAPH_FONT_SMALL, "\x80\xff", 1, 1, 0, 14, "only codes above 127"},
      {GRAPH_FONT_LARGE, "", 1, 1, 0, 19, "large cell height"},
      {GRAPH_FONT_LARGE, "\x02", 1, 2, 9, 38, "large half cell (19 / 2 = 9)"},
  };
  for (auto &c : cases) {
    GraphFont *font = graph_font_create_builtin(c.which, nullptr);
    ASSERT_NE(font, nullptr);
    font->scale_x = c.scale_x;
    font->scale_y = c.scale_y;
    // Seeded with -1 so the test shows the call wrote both outputs.
    double w = -1, h = -1;
    graph_font_text_size(font, c.text, &w, &h);
    EXPECT_DOUBLE_EQ(w, c.width) << c.why << ": " << shown(c.text);
    EXPECT_DOUBLE_EQ(h, c.height) << c.why << ": " << shown(c.text);
    graph_font_free(font);
  }
}

// graph_font_measure needs a begun font, unlike graph_font_text_size above; an unbegun or null
// font measures zero.
TEST(GraphFontMeasure, WithoutABegunFontEverythingIsZero) {
  GraphFont *font = graph_font_create_builtin(GRAPH_FONT_SMALL, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(graph_font_begun(font), 0);
  for (GraphFont *f : {font, (GraphFont *)nullptr}) {
    double w = -1, h = -1;
    graph_font_measure(f, "abc", &w, &h);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(h, 0.0);
    graph_font_end(f); /* harmless */
  }
  double w = -1, h = -1;
  graph_font_text_size(nullptr, "abc", &w, &h);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  EXPECT_EQ(graph_font_begin(nullptr), 0);
  graph_font_free(font);
}

/* }====== */

/* {====== Drawing */

const int kWidth = 160, kHeight = 64;

// Each test draws into a white kWidth x kHeight RGBA8 renderbuffer through a framebuffer object,
// with fixed-function state and identity matrices.
class GraphFontDraw : public ::testing::Test {
protected:
  GLuint fbo = 0, colour = 0;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gltest_context_create(&error)) << error;
    // Drains errors left by context creation so TearDown's check sees only this test's.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    glViewport(0, 0, kWidth, kHeight);
    // Program 0 keeps the fixed-function path, so glColor4f and texturing apply to the glyph
    // quads.
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The framebuffer is unbound before it is deleted, and any GL error the test left fails it here.
  void TearDown() override {
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a GL error was left behind";
  }
  /* RGBA rows of the colour buffer, row 0 = window row 0 (the bottom). */
  std::vector<unsigned char> read() {
    std::vector<unsigned char> out((size_t)kWidth * kHeight * 4);
    // Alignment 1 keeps rows tightly packed, matching the indexing (row * kWidth + col) * 4 used
    // by the tests.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
};

// One drawing case; left and top are where the text's top-left corner is expected after any
// snapping.
struct DrawCase {
  int which;
  const char *text;
  double x, y;         /* as passed */
  double scale_x, scale_y;
  int snap;
  // With snap on, 10 and 40 land at 11 and 41, 13.7 and 44.9 at 13 and 45; with snap off the given
  // coordinates stand.
  int left, top;       /* where the text's top-left corner lands, in window pixels */
  const char *why;
};

// The string literal is split after \x01 and after \xA9 because a hex escape runs on through hex
// digits such as b and c.
const DrawCase draw_cases[] = {
    {GRAPH_FONT_SMALL, "12.5", 10, 40, 1, 1, 1, 11, 41, "snapped up to odd coordinates"},
    {GRAPH_FONT_SMALL, "-0.25", 13.7, 44.9, 1, 1, 1, 13, 45, "snapped down to odd coordinates"},
    {GRAPH_FONT_SMALL, "%#$!\"", 20, 30, 1, 1, 0, 20, 30, "no snap: the fixed-advance glyphs"},
    {GRAPH_FONT_SMALL, "a\x01" "b\xC3\xA9" "c", 4, 60, 1, 1, 0, 4, 60, "control code blank, high codes skipped"},
    {GRAPH_FONT_SMALL, "xy", 7, 50, 2, 3, 1, 7, 51, "scaled 2 x 3"},
    {GRAPH_FONT_LARGE, "Wg|", 30, 55, 1, 1, 1, 31, 55, "large font"},
    {GRAPH_FONT_LARGE, "radius", -5, 20, 1, 1, 0, -5, 20, "partly left of the window"},
};

/* The expected picture: white, with each glyph quad showing the atlas
   texel under every pixel centre as red over white by its alpha. */
std::vector<unsigned char> compose(const DrawCase &c, const GraphImage *atlas, const GraphFontDescriptor *d) {
  std::vector<unsigned char> out((size_t)kWidth * kHeight * 4, 255);
  double pen = c.left;
  const double top = c.top, cell_h = d->cell_height;
  for (const unsigned char *p = (const unsigned char *)c.text; *p; p++) {
    // Bytes from 128 up are skipped without moving the pen, as in measuring.
    if (*p >= 128) continue;
    int a = d->glyphs[*p].advance;
    // An advance of 0 gives a blank quad half a cell wide, since control-code cells hold no ink.
    if (a == 0) a = d->cell_width / 2;
    for (int py = 0; py < kHeight; py++)
      for (int px = 0; px < kWidth; px++) {
        double u = (px + 0.5 - pen) / c.scale_x, v = (top - (py + 0.5)) / c.scale_y;
        // Pixels outside the quad stay white.
        if (u < 0 || u >= a || v < 0 || v >= cell_h) continue;
        int tx = d->glyphs[*p].column * d->cell_width + (int)u;
        int ty = d->glyphs[*p].row * d->cell_height + (int)v;
        int alpha = atlas->pixels[(size_t)ty * atlas->row_bytes + 4 * tx + 3];
        unsigned char *o = &out[((size_t)py * kWidth + px) * 4];
        o[0] = 255;
        // Red over white with alpha a gives (255, 255 - a, 255 - a); assigning is enough because
        // successive quads never overlap.
        o[1] = o[2] = (unsigned char)(255 - alpha);
      }
    pen += a * c.scale_x;
  }
  return out;
}

TEST_F(GraphFontDraw, TextLandsWhereTheGlyphQuadsGoAndNowhereElse) {
  for (const DrawCase &c : draw_cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + shown(c.text));
    glClear(GL_COLOR_BUFFER_BIT);
    GraphFont *font = graph_font_create_builtin(c.which, nullptr);
    ASSERT_NE(font, nullptr);
    std::unique_ptr<GraphImage, ImageDeleter> atlas(decode_builtin(c.which));
    ASSERT_NE(atlas, nullptr);
    font->scale_x = c.scale_x;
    font->scale_y = c.scale_y;
    font->pixel_snap = c.snap;

    // Begin sets up the pixel matrices and atlas texture; blending lays the white atlas, tinted
    // red by glColor4f, over white by its alpha.
    ASSERT_EQ(graph_font_begin(font), 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 0, 0, 1);
    graph_font_draw(font, c.text, c.x, c.y, 0);
    glDisable(GL_BLEND);
    graph_font_end(font);

    std::vector<unsigned char> got = read();
    std::vector<unsigned char> want = compose(c, atlas.get(), &font->desc);
    int inked = 0, mismatches = 0;
    for (int py = 0; py < kHeight; py++)
      for (int px = 0; px < kWidth; px++) {
        const unsigned char *g = &got[((size_t)py * kWidth + px) * 4];
        const unsigned char *w = &want[((size_t)py * kWidth + px) * 4];
        // Counts pixels the expected picture marks as more than half covered, so a case whose text
        // would be invisible fails.
        if (w[1] < 128) inked++;
        bool same = true;
        // Allows 1 per channel for rounding in the blend.
        for (int k = 0; k < 3; k++) same = same && std::abs(g[k] - w[k]) <= 1;
        if (!same && mismatches++ < 5)
          ADD_FAILURE() << "pixel (" << px << ", " << py << "): got " << (int)g[0] << "," << (int)g[1] << ","
                        << (int)g[2] << " want " << (int)w[0] << "," << (int)w[1] << "," << (int)w[2];
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(inked, 10) << "the expected picture has no text";
    graph_font_free(font);
  }
}

TEST_F(GraphFontDraw, DrawingWithoutABegunFontLeavesTheBufferAlone) {
  GraphFont *font = graph_font_create_builtin(GRAPH_FONT_SMALL, nullptr);
  ASSERT_NE(font, nullptr);
  glColor4f(1, 0, 0, 1);
  // Neither an unbegun font nor a null one may touch the buffer, so every byte stays 255.
  graph_font_draw(font, "12345", 10, 40, 0);
  graph_font_draw(nullptr, "12345", 10, 40, 0);
  graph_font_free(font);
  std::vector<unsigned char> got = read();
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], 255) << "byte " << i;
}

TEST_F(GraphFontDraw, BeginAndEndKeepTheCallersMatricesAndTexture) {
  GraphFont *font = graph_font_create_builtin(GRAPH_FONT_SMALL, nullptr);
  ASSERT_NE(font, nullptr);
  GLuint other = 0;
  glGenTextures(1, &other);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, other);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 0.5, 5);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glRotatef(30, 0, 1, 0);
  GLfloat mv[16], proj[16];
  // The caller's matrices, recorded to compare after end.
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  glGetFloatv(GL_PROJECTION_MATRIX, proj);

  ASSERT_EQ(graph_font_begin(font), 1);
  EXPECT_EQ(graph_font_begun(font), 1);
  EXPECT_EQ(font->uploaded, 1);
  // Begin uploads the atlas and frees the decoded image.
  EXPECT_EQ(font->image, nullptr) << "the decoded atlas is freed once uploaded";
  GLint binding = 0, mode = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
  EXPECT_EQ((GLuint)binding, font->texture);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat pixel_mv[16], pixel_proj[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, pixel_mv);
  glGetFloatv(GL_PROJECTION_MATRIX, pixel_proj);
  // The model-view maps window pixels to clip space: x = 160 gives 2 * 160 / 160 - 1 = 1; the
  // projection is identity.
  EXPECT_FLOAT_EQ(pixel_mv[0], 2.0f / kWidth);
  EXPECT_FLOAT_EQ(pixel_mv[5], 2.0f / kHeight);
  EXPECT_FLOAT_EQ(pixel_mv[12], -1.0f);
  EXPECT_FLOAT_EQ(pixel_mv[13], -1.0f);
  for (int i = 0; i < 16; i++) EXPECT_EQ(pixel_proj[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  double w = 0, h = 0;
  // Once begun, measuring works: "%%" is 12 + 12 = 24 wide and 14 high.
  graph_font_measure(font, "%%", &w, &h);
  EXPECT_EQ(w, 24.0);
  EXPECT_EQ(h, 14.0);
  GLint mag = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  // With linear at 0 the atlas is sampled nearest.
  EXPECT_EQ(mag, GL_NEAREST);
  graph_font_end(font);

  EXPECT_EQ(graph_font_begun(font), 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
  EXPECT_EQ((GLuint)binding, other);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat mv2[16], proj2[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv2);
  glGetFloatv(GL_PROJECTION_MATRIX, proj2);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(mv2[i], mv[i]) << "model-view [" << i << "]";
    EXPECT_EQ(proj2[i], proj[i]) << "projection [" << i << "]";
  }

  /* The texture is made once; the linear flag is applied at each begin. */
  GLuint texture = font->texture;
  // The second begin keeps the texture but now sets linear filtering.
  font->linear = 1;
  ASSERT_EQ(graph_font_begin(font), 1);
  EXPECT_EQ(font->texture, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(mag, GL_LINEAR);
  /* Fonts are begun each on its own (no font is current for the whole
     process): one begun inside another gives back, at its end, what it
     found, and the outer one's end the caller's matrices. */
  GraphFont *large = graph_font_create_builtin(GRAPH_FONT_LARGE, nullptr);
  ASSERT_NE(large, nullptr);
  ASSERT_EQ(graph_font_begin(large), 1);
  EXPECT_EQ(graph_font_begun(large), 1);
  EXPECT_EQ(graph_font_begun(font), 1);
  graph_font_measure(large, "", &w, &h);
  EXPECT_EQ(h, 19.0);
  graph_font_measure(font, "", &w, &h);
  EXPECT_EQ(h, 14.0);
  /* Freeing a begun font ends it. */
  graph_font_free(large);
  glGetFloatv(GL_MODELVIEW_MATRIX, mv2);
  for (int i = 0; i < 16; i++) EXPECT_EQ(mv2[i], pixel_mv[i]) << "model-view [" << i << "]";
  graph_font_end(font);
  glGetFloatv(GL_MODELVIEW_MATRIX, mv2);
  for (int i = 0; i < 16; i++) EXPECT_EQ(mv2[i], mv[i]) << "model-view [" << i << "]";

  // The texture lives until the font is freed.
  EXPECT_TRUE(glIsTexture(texture));
  graph_font_free(font);
  EXPECT_FALSE(glIsTexture(texture)) << "freeing the font deletes its texture";
  glDeleteTextures(1, &other);
}

/* }====== */

} // namespace
