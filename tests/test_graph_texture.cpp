/* Textures: the look-up table texture listener, the built-in textures and
   sampler binding, checked on a headless GL context (Mesa llvmpipe). */
#include "graphlib/texture.h"
#include "test_luts.h"

#include "gl_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixel or texel bytes; float data also travels in this type, four host-order bytes per value,
// through floats() and join_floats().
typedef std::vector<unsigned char> Bytes;

// Each test starts with the texture code serving the shared test registry and a current context
// whose error flags have been drained. TearDown checks that the test left no GL error, then drops
// every texture and every table so the next test starts empty.
class GraphTexture : public ::testing::Test {
protected:
  void SetUp() override {
    // Runs before the context exists, so the registry is chosen even for tests that later destroy
    // the context.
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    std::string error;
    ASSERT_TRUE(gltest_context_create(&error)) << error;
    // glGetError hands back one flag per call, so the loop runs until GL_NO_ERROR to clear every
    // flag left by context creation or an earlier test; TearDown's check then sees only this
    // test's errors.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    std::string error;
    // Some tests destroy the context; creating one here gives the error check and the release
    // below a context to run against. Its result is not checked.
    gltest_context_create(&error);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a GL error was left behind";
    graph_release_textures();
    calc_lut_clear_all(test_luts());
  }
};

/* ---- Helpers ---- */

CalcImageDesc describe(int channels, int format, int stride, std::vector<int> offsets) {
  CalcImageDesc d;
  memset(&d, 0, sizeof d);
  d.channels = channels;
  d.format = format;
  d.stride = stride;
  for (size_t i = 0; i < offsets.size() && i < 4; i++) d.offsets[i] = offsets[i];
  return d;
}

// Three U8 channels packed back to back, three bytes per pixel.
CalcImageDesc rgb_desc() { return describe(3, CALC_CHANNEL_U8, 3, {0, 1, 2}); }

/* A table with the given RGB picture (rows top first). */
int rgb_table(int width, int height, const Bytes &pixels) {
  int id = calc_lut_alloc(test_luts());
  CalcImageDesc d = rgb_desc();
  calc_lut_set(test_luts(), id, width, height, (size_t)width * 3, &d, pixels.data());
  return id;
}

// Names the uniforms "s<id>" and "s<id>_scl" (id 4 gives "s4" and "s4_scl"). The texture name is
// copied when the entry is made, so an entry built before its table has a texture keeps 0; the
// ordering tests depend on this. mip 1 is the default; the binding cases show that mip 2 selects
// mipmapped minification filters.
GraphSampler entry(int id, int mip = 1) {
  GraphSampler s;
  memset(&s, 0, sizeof s);
  snprintf(s.sampler.sampler, sizeof s.sampler.sampler, "s%d", id);
  snprintf(s.sampler.scale, sizeof s.sampler.scale, "s%d_scl", id);
  s.sampler.id = id;
  s.texture = (int)graph_lut_texture(id);
  s.mip = mip;
  return s;
}

// Width and height as GL reports them for one level; bytes holds width*height*texel_bytes.
struct Level {
  int width = 0;
  int height = 0;
  Bytes bytes;
};

/* Reads one level of a texture (row 0 first) and leaves unit 0 with no texture. */
Level read_level(GLuint texture, int level, GLenum format, GLenum type, int texel_bytes) {
  Level out;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &out.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &out.height);
  out.bytes.assign((size_t)out.width * out.height * texel_bytes, 0);
  // Pack alignment 1 makes odd-width rows come back unpadded (a 3x2 RGB level gives 9-byte rows),
  // which is the size bytes was allocated for; it is then set back to 4, GL's default.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!out.bytes.empty()) glGetTexImage(GL_TEXTURE_2D, level, format, type, out.bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

// Binds on whichever unit is active and unbinds afterwards. A missing level reports width 0, and
// the tests use that as the check for "no such level".
GLint level_parameter(GLuint texture, int level, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// Takes every stride-th byte starting at offset and prints it in decimal. For example
// {200,255,208,255} with stride 2 and offset 0 gives "200 208", which is the luminance of a
// luminance-alpha read-back.
std::string join(const Bytes &values, int stride, int offset) {
  std::ostringstream out;
  for (size_t i = (size_t)offset; i < values.size(); i += (size_t)stride)
    out << (i == (size_t)offset ? "" : " ") << (int)values[i];
  return out.str();
}

// Each group of four bytes is read as a host float, and a trailing partial group is dropped.
// Because the values are printed at the stream's default precision of six significant digits,
// comparing two results compares the floats to that precision.
std::string join_floats(const Bytes &bytes) {
  std::ostringstream out;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    float f;
    memcpy(&f, &bytes[i], 4);
    out << (i ? " " : "") << f;
  }
  return out.str();
}

// Copies the floats' bytes in host order, four per value, so float pictures and expected texels
// fit into Bytes.
Bytes floats(std::vector<float> values) {
  Bytes out(values.size() * 4);
  memcpy(out.data(), values.data(), out.size());
  return out;
}

/* ---- Built-in textures ---- */

struct BuiltinCase {
  const char *name;
  // Edge of level 0; each lower level halves it down to 1.
  int size;
  GLenum format;
  int texel_bytes;
  int (*grey)(int row, int col, int n); /* the level rule: grey or luminance at (row, col) */
};

// Any name other than "checker" or "grid" falls through to the wireframe, which is a table in the
// registry and is reached through its table id.
GLuint builtin_texture(const char *name) {
  if (!strcmp(name, "checker")) return graph_checker_texture();
  if (!strcmp(name, "grid")) return graph_grid_texture();
  return graph_lut_texture(graph_wireframe_table());
}

/* The rules, each at its own level size n. */
int checker_rule(int row, int col, int n) {
  // Four quadrants: top-left and bottom-right give 200, the others 208. At n=1, n/2 is 0, so both
  // tests are false and equal, giving 200; at n=2, (0,1) gives 208.
  bool top_half = row < n / 2, left_half = col < n / 2;
  return top_half == left_half ? 200 : 208;
}
int grid_rule(int row, int col, int n) {
  // A texel on an edge gives 224, one on the two centre lines gives 240, and all others give 255.
  // The edge test runs first, so where an edge meets a centre line the result stays 224. At n=2
  // every index is an edge, so all four texels are 224. At n=4 the middle indices 1 and 2 make the
  // whole interior 240.
  auto border = [n](int i) { return i == 0 || i == n - 1; };
  auto middle = [n](int i) { return i == n / 2 - 1 || i == n / 2; };
  if (border(row) || border(col)) return 224;
  if (middle(row) || middle(col)) return 240;
  return 255;
}
// Row 0 and column 0 hold the line (128) at every level, so even the 1x1 level is 128.
int wireframe_rule(int row, int col, int) { return row == 0 || col == 0 ? 128 : 255; }

// The checker is read back as RGB; the grid and the wireframe are read as luminance-alpha, with
// alpha expected to be 255. The sizes 32, 64 and 1024 give 6, 7 and 11 levels.
const BuiltinCase builtin_cases[] = {
    {"checker", 32, GL_RGB, 3, checker_rule},
    {"grid", 64, GL_LUMINANCE_ALPHA, 2, grid_rule},
    {"wireframe", 1024, GL_LUMINANCE_ALPHA, 2, wireframe_rule},
};

TEST_F(GraphTexture, BuiltinsHaveEveryLevelDownTo1x1EachMadeByItsRule) {
  ASSERT_EQ(graph_textures_init(), 1);
  for (const BuiltinCase &row : builtin_cases) {
    GLuint texture = builtin_texture(row.name);
    ASSERT_NE(texture, 0u) << row.name;
    int level = 0;
    // After the loop, level is one past the 1x1 level (6 for the 32-pixel checker), and the check
    // after the loop expects no level there.
    for (int n = row.size; n >= 1; n /= 2, level++) {
      SCOPED_TRACE(std::string(row.name) + " level " + std::to_string(level));
      Level got = read_level(texture, level, row.format, GL_UNSIGNED_BYTE, row.texel_bytes);
      ASSERT_EQ(got.width, n);
      ASSERT_EQ(got.height, n);
      for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
          // GL returns row 0 first, so r counts from the texture's row 0, not from the top of a
          // picture.
          const unsigned char *t = &got.bytes[((size_t)r * n + c) * row.texel_bytes];
          int want = row.grey(r, c, n);
          if (row.texel_bytes == 3)
            ASSERT_TRUE(t[0] == want && t[1] == want && t[2] == want) << "texel " << r << "," << c;
          else
            ASSERT_TRUE(t[0] == want && t[1] == 255) << "texel " << r << "," << c << ": " << (int)t[0] << ","
                                                     << (int)t[1] << " want " << want << ",255";
        }
    }
    EXPECT_EQ(level_parameter(texture, level, GL_TEXTURE_WIDTH), 0) << row.name << ": a level below 1x1";
  }
}

/* Small levels spelled out, row 0 first. */
struct LevelCase {
  const char *texture;
  int level;
  const char *grey;
};

// The smallest levels are written out texel by texel, because at these sizes a line is one or two
// texels wide. Level numbers count down from level 0: the wireframe's level 10 is 1024>>10 = 1x1,
// and the grid's level 3 is 64>>3 = 8x8.
const LevelCase small_levels[] = {
    {"wireframe", 10, "128"},
    {"wireframe", 9, "128 128 128 255"},
    {"wireframe", 8, "128 128 128 128 128 255 255 255 128 255 255 255 128 255 255 255"},
    {"grid", 6, "224"},
    {"grid", 5, "224 224 224 224"},
    {"grid", 4, "224 224 224 224 224 240 240 224 224 240 240 224 224 224 224 224"},
    {"grid", 3,
     "224 224 224 224 224 224 224 224 "
     "224 255 255 240 240 255 255 224 "
     "224 255 255 240 240 255 255 224 "
     "224 240 240 240 240 240 240 224 "
     "224 240 240 240 240 240 240 224 "
     "224 255 255 240 240 255 255 224 "
     "224 255 255 240 240 255 255 224 "
     "224 224 224 224 224 224 224 224"},
    {"checker", 5, "200"},
    {"checker", 4, "200 208 208 200"},
    {"checker", 3, "200 200 208 208 200 200 208 208 208 208 200 200 208 208 200 200"},
};

TEST_F(GraphTexture, SmallLevelsKeepTheirLines) {
  ASSERT_EQ(graph_textures_init(), 1);
  for (const LevelCase &row : small_levels) {
    SCOPED_TRACE(std::string(row.texture) + " level " + std::to_string(row.level));
    // Only the checker is RGB. For the others, join takes every second byte, the luminance, and
    // drops alpha.
    bool rgb = !strcmp(row.texture, "checker");
    Level got = read_level(builtin_texture(row.texture), row.level, rgb ? GL_RGB : GL_LUMINANCE_ALPHA,
                           GL_UNSIGNED_BYTE, rgb ? 3 : 2);
    EXPECT_EQ(join(got.bytes, rgb ? 3 : 2, 0), row.grey);
  }
}

TEST_F(GraphTexture, WireframeIsALookUpTableWithWrapAndSmoothFlags) {
  // Before init there is no wireframe table, and the id reads -1.
  EXPECT_EQ(graph_wireframe_table(), -1);
  ASSERT_EQ(graph_textures_init(), 1);
  int id = graph_wireframe_table();
  ASSERT_GE(id, 0);
  const CalcLutRecord *record = calc_lut_record(test_luts(), id);
  ASSERT_NE(record, nullptr);
  // Flags 3 set bit 0 and bit 1, which the binding cases map to GL_REPEAT and GL_LINEAR.
  EXPECT_EQ(record->flags, 3u);
  EXPECT_NE(graph_lut_texture(id), 0u);
  EXPECT_NE(graph_checker_texture(), graph_grid_texture());
}

TEST_F(GraphTexture, WireframeSamplesAsACompleteMipmappedTexture) {
  ASSERT_EQ(graph_textures_init(), 1);
  GraphSampler s;
  memset(&s, 0, sizeof s);
  strcpy(s.sampler.sampler, "wireframetex");
  strcpy(s.sampler.scale, "wireframescale");
  s.sampler.id = graph_wireframe_table();
  s.texture = (int)graph_lut_texture(s.sampler.id);
  s.mip = 2;
  /* Texel centres of the line (row 0, column 0) and of the inside, also one
     period on (wrap). Neighbouring outputs take unrelated inputs, so the
     level of detail is large: a bias of -30 reads level 0, +30 the 1x1 level.
     An incomplete mipmap chain would sample as black. */
  const float t = 1.0f / 1024;
  // t is one texel of the 1024-wide level 0, so an input at k+0.5 texels is a texel centre. The
  // last input equals the fourth shifted by (1, 2). The table has no 0x10 flag, so its scale is
  // (1, 1), as in the uniform cases, and these inputs are normalised coordinates.
  std::vector<std::array<float, 4>> in = {{{0.5f * t, 0.5f * t, 0, 0}},
                                          {{5.5f * t, 0.5f * t, 0, 0}},
                                          {{0.5f * t, 7.5f * t, 0, 0}},
                                          {{9.5f * t, 3.5f * t, 0, 0}},
                                          {{1.0f + 9.5f * t, 2.0f + 3.5f * t, 0, 0}}};
  // The line is 128/255, about 0.502. The tolerance of 0.004 is about one step of 1/255.
  const float line = 128.0f / 255, inside = 1.0f;
  const struct {
    const char *bias;
    float want[5];
  } rows[] = {{"-30.0", {line, line, line, inside, inside}}, {"30.0", {line, line, line, line, line}}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string("bias ") + row.bias);
    std::vector<std::array<float, 4>> out;
    std::string log;
    // The harness builds the program from the prelude and body and passes it to the callback. The
    // bind there attaches the texture and sets the two uniforms named in the prelude before the
    // inputs are evaluated.
    ASSERT_TRUE(gltest_eval("uniform sampler2D wireframetex;\nuniform vec4 wireframescale;\n",
                            std::string("texture2D(wireframetex, in0.xy * wireframescale.xy, ") + row.bias + ")",
                            in, &out, &log,
                            [&](GLuint program) { EXPECT_EQ(graph_bind_samplers_array(&s, 1, program), 1); }))
        << log;
    for (size_t i = 0; i < in.size(); i++) {
      EXPECT_NEAR(out[i][0], row.want[i], 0.004) << "input " << i;
      EXPECT_NEAR(out[i][3], 1.0f, 0.004) << "input " << i;
    }
  }
  // The bind leaves the wireframe texture bound on unit 0.
  glBindTexture(GL_TEXTURE_2D, 0);
}

/* ---- Table uploads ---- */

struct UploadCase {
  const char *name;
  int width, height;
  // Bytes from one picture row to the next. desc.stride is the step between pixels within a row.
  size_t row_stride;
  CalcImageDesc desc;
  Bytes pixels;      /* picture rows, top first */
  GLint internal;    /* GL_TEXTURE_INTERNAL_FORMAT of level 0 */
  GLenum read_format;
  GLenum read_type;
  int texel_bytes;   /* of the read-back */
  Bytes texture;     /* texture rows, row 0 first = the picture's bottom row */
};

std::vector<UploadCase> upload_cases() {
  std::vector<UploadCase> cases;
  // Row stride 9 is 3 pixels of 3 bytes. Texture row 0 is the picture's bottom row, {11..19}.
  cases.push_back({"RGB 3x2, rows of 9 bytes", 3, 2, 9, rgb_desc(),
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, /* top */ 11, 12, 13, 14, 15, 16, 17, 18, 19},
                   GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3,
                   {11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
  cases.push_back({"RGB 1x1", 1, 1, 3, rgb_desc(), {10, 20, 30}, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3,
                   {10, 20, 30}});
  // A column of three pixels reverses completely: the top pixel {1,2,3} ends up as texture row 2.
  cases.push_back({"RGB 1x3 column", 1, 3, 3, rgb_desc(), {1, 2, 3, 4, 5, 6, 7, 8, 9}, GL_RGB, GL_RGB,
                   GL_UNSIGNED_BYTE, 3, {7, 8, 9, 4, 5, 6, 1, 2, 3}});
  cases.push_back({"RGBA 2x2", 2, 2, 8, describe(4, CALC_CHANNEL_U8, 4, {0, 1, 2, 3}),
                   {1, 2, 3, 4, 5, 6, 7, 8, /* top */ 9, 10, 11, 12, 13, 14, 15, 16},
                   GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                   {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}});
  // Offsets {2,1,0} read channel 0 from byte 2, so the stored pixel {30,20,10} uploads as
  // 10,20,30.
  cases.push_back({"BGR bytes read at their offsets", 2, 1, 6, describe(3, CALC_CHANNEL_U8, 3, {2, 1, 0}),
                   {30, 20, 10, 60, 50, 40}, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3, {10, 20, 30, 40, 50, 60}});
  // Alpha is read from byte 0: the top pixel {255,1,2,3} becomes 1,2,3,255 and lands in row 1; the
  // bottom pixel {128,4,5,6} becomes row 0.
  cases.push_back({"ARGB bytes read at their offsets", 1, 2, 4, describe(4, CALC_CHANNEL_U8, 4, {1, 2, 3, 0}),
                   {255, 1, 2, 3, /* top */ 128, 4, 5, 6}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4,
                   {4, 5, 6, 128, 1, 2, 3, 255}});
  // A pixel stride of 4 with three channels skips each 99 byte, and a row stride of 12 skips the
  // four padding bytes after the eight bytes in use.
  cases.push_back({"RGB in 4-byte pixels, padded rows", 2, 2, 12, describe(3, CALC_CHANNEL_U8, 4, {0, 1, 2}),
                   {1, 2, 3, 99, 4, 5, 6, 99, 99, 99, 99, 99, /* top */
                    7, 8, 9, 99, 10, 11, 12, 99, 99, 99, 99, 99},
                   GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}});
  // One channel uploads as GL_RED and two as GL_RG; both expected picture sizes are exact, with no
  // padding.
  cases.push_back({"one byte channel", 3, 2, 3, describe(1, CALC_CHANNEL_U8, 1, {0}), {1, 2, 3, 4, 5, 6},
                   GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1, {4, 5, 6, 1, 2, 3}});
  cases.push_back({"two byte channels", 3, 1, 6, describe(2, CALC_CHANNEL_U8, 2, {0, 1}), {1, 2, 3, 4, 5, 6},
                   GL_RG, GL_RG, GL_UNSIGNED_BYTE, 2, {1, 2, 3, 4, 5, 6}});
  // The fifth byte is dropped: only four channels reach an RGBA texture.
  cases.push_back({"five channels upload the first four", 1, 1, 5,
                   describe(5, CALC_CHANNEL_U8, 5, {0, 1, 2, 3}), {1, 2, 3, 4, 5}, GL_RGBA, GL_RGBA,
                   GL_UNSIGNED_BYTE, 4, {1, 2, 3, 4}});
  // Float channels select the 32-bit float internal formats, GL_R32F through GL_RGBA32F. They are
  // read back as GL_FLOAT, four bytes per channel.
  cases.push_back({"one float channel", 2, 2, 8, describe(1, CALC_CHANNEL_F32, 4, {0}),
                   floats({-1.5f, 1e6f, /* top */ 0.25f, 3.0f}), GL_R32F, GL_RED, GL_FLOAT, 4,
                   floats({0.25f, 3.0f, -1.5f, 1e6f})});
  cases.push_back({"two float channels", 1, 2, 8, describe(2, CALC_CHANNEL_F32, 8, {0, 4}),
                   floats({1, 2, 3, 4}), GL_RG32F, GL_RG, GL_FLOAT, 8, floats({3, 4, 1, 2})});
  cases.push_back({"three float channels", 1, 1, 12, describe(3, CALC_CHANNEL_F32, 12, {0, 4, 8}),
                   floats({-7, 0.5f, 1e-3f}), GL_RGB32F, GL_RGB, GL_FLOAT, 12, floats({-7, 0.5f, 1e-3f})});
  // Offsets {12,8,4,0} read the stored floats back to front, so 4,3,2,1 uploads as 1,2,3,4.
  cases.push_back({"four float channels stored in reverse", 1, 1, 16,
                   describe(4, CALC_CHANNEL_F32, 16, {12, 8, 4, 0}), floats({4, 3, 2, 1}), GL_RGBA32F, GL_RGBA,
                   GL_FLOAT, 16, floats({1, 2, 3, 4})});
  return cases;
}

// Checks the internal format of level 0, that level 1 does not exist, the level-0 size, and every
// value. Floats are compared at six significant digits through join_floats; bytes are compared one
// by one.
void expect_uploaded(const UploadCase &row, GLuint texture) {
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(level_parameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), row.internal);
  EXPECT_EQ(level_parameter(texture, 1, GL_TEXTURE_WIDTH), 0) << "tables have no mipmaps";
  Level got = read_level(texture, 0, row.read_format, row.read_type, row.texel_bytes);
  EXPECT_EQ(got.width, row.width);
  EXPECT_EQ(got.height, row.height);
  if (row.read_type == GL_FLOAT) {
    EXPECT_EQ(join_floats(got.bytes), join_floats(row.texture));
  } else {
    EXPECT_EQ(join(got.bytes, 1, 0), join(row.texture, 1, 0));
  }
}

TEST_F(GraphTexture, TableUploadReversesRowsAndPicksFormatsByChannels) {
  ASSERT_EQ(graph_textures_init(), 1);
  for (const UploadCase &row : upload_cases()) {
    SCOPED_TRACE(row.name);
    /* The upload leaves the unpack alignment and the bound texture as it found them. */
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    // A foreign texture and a non-default alignment are set up first, so the checks right after
    // the upload can see that both are put back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    int id = calc_lut_alloc(test_luts());
    calc_lut_set(test_luts(), id, row.width, row.height, row.row_stride, &row.desc, row.pixels.data());
    GLint alignment = 0, bound = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(bound, (GLint)other);
    // Restores GL's default alignment and unbinds before deleting, so the read-back below works in
    // a known state.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);
    expect_uploaded(row, graph_lut_texture(id));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  }
}

// Each row is an input the upload refuses. The table still gets a texture name, but no level 0 is
// defined on it.
TEST_F(GraphTexture, DoubleChannelsAndEmptyPicturesUploadNothing) {
  ASSERT_EQ(graph_textures_init(), 1);
  const double values[4] = {0.5, 0.25, 1, 2};
  const unsigned char bytes[3] = {1, 2, 3};
  struct {
    const char *name;
    int width, height;
    CalcImageDesc desc;
    const void *pixels;
  } rows[] = {
      {"double channels", 2, 2, describe(1, CALC_CHANNEL_F64, 8, {0}), values},
      {"unknown channel format", 1, 1, describe(3, 7, 3, {0, 1, 2}), bytes},
      {"zero width", 0, 1, rgb_desc(), bytes},
      {"zero height", 1, 0, rgb_desc(), bytes},
      {"no pixels", 1, 1, rgb_desc(), nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    int id = calc_lut_alloc(test_luts());
    // Row stride 16 covers the widest row used here: two doubles of 8 bytes each.
    calc_lut_set(test_luts(), id, row.width, row.height, 16, &row.desc, row.pixels);
    GLuint texture = graph_lut_texture(id);
    EXPECT_NE(texture, 0u) << "the table still has its texture";
    EXPECT_EQ(level_parameter(texture, 0, GL_TEXTURE_WIDTH), 0);
  }
}

TEST_F(GraphTexture, SettingATableAgainReplacesItsPixels) {
  ASSERT_EQ(graph_textures_init(), 1);
  int id = rgb_table(2, 1, {1, 2, 3, 4, 5, 6});
  GLuint first = graph_lut_texture(id);
  CalcImageDesc d = rgb_desc();
  Bytes next = {9, 8, 7, /* top */ 6, 5, 4};
  // The table is resized from 2x1 to 1x2, and the new top pixel {6,5,4} becomes texture row 0.
  calc_lut_set(test_luts(), id, 1, 2, 3, &d, next.data());
  // The name is kept, so entries copied earlier still point at the right texture.
  EXPECT_EQ(graph_lut_texture(id), first) << "same table, same texture";
  Level got = read_level(first, 0, GL_RGB, GL_UNSIGNED_BYTE, 3);
  EXPECT_EQ(got.width, 1);
  EXPECT_EQ(got.height, 2);
  EXPECT_EQ(join(got.bytes, 1, 0), "6 5 4 9 8 7");
}

/* ---- When tables meet the listener ---- */

enum FirstGlUse { BY_INIT, BY_BIND, BY_LOOKUP };

struct OrderCase {
  const char *name;
  bool context_when_set; /* a context is current while the table is allocated and set */
  bool set_twice;        /* the pixels are set again before the first frame */
  FirstGlUse first;      /* what first runs with the context */
};

const OrderCase order_cases[] = {
    {"set without a context, then the first frame's init", false, false, BY_INIT},
    {"set twice without a context, the last pixels win", false, true, BY_INIT},
    {"set without a context, then bound before any init", false, false, BY_BIND},
    {"set without a context, then looked up with a context", false, false, BY_LOOKUP},
    {"set with a context current but before init", true, false, BY_INIT},
    {"set with a context current, bound before init", true, false, BY_BIND},
};

TEST_F(GraphTexture, TableSetBeforeTheFirstFrameHasItsPixelsAtTheFirstDraw) {
  Bytes early = {50, 51, 52, 53, 54, 55};
  Bytes picture = {1, 2, 3, 4, 5, 6, /* top */ 7, 8, 9, 10, 11, 12};
  // The fixture resets only once per test, so each case clears the textures and tables itself.
  for (const OrderCase &row : order_cases) {
    SCOPED_TRACE(row.name);
    std::string error;
    graph_release_textures();
    calc_lut_clear_all(test_luts());
    // The cases that set without a context drop the one left by SetUp or by the previous case.
    if (!row.context_when_set) gltest_context_destroy();
    /* Start-up: the listener registers before any worksheet makes a table. */
    ASSERT_GE(graph_textures_listen(test_luts()), 0);
    int id = calc_lut_alloc(test_luts());
    CalcImageDesc d = rgb_desc();
    // A 1x2 picture first, then the final 2x2 picture; only the last one may reach the texture.
    if (row.set_twice) calc_lut_set(test_luts(), id, 1, 2, 3, &d, early.data());
    calc_lut_set(test_luts(), id, 2, 2, 6, &d, picture.data());
    /* The graph map copies the name it finds now: none yet without a context. */
    GraphSampler s = entry(id);
    if (!row.context_when_set) {
      EXPECT_EQ(s.texture, 0);
    }
    ASSERT_TRUE(gltest_context_create(&error)) << error;
    GLint unit_texture = 0;
    switch (row.first) {
    case BY_INIT:
      ASSERT_EQ(graph_textures_init(), 1);
      break;
    case BY_BIND:
      // For the cases set without a context, s.texture is still 0 here. The check that the unit
      // holds the table's texture therefore means the bind finds the texture through the table id
      // rather than relying only on the copied name.
      ASSERT_EQ(graph_bind_samplers_array(&s, 1, 0), 1);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit_texture);
      break;
    case BY_LOOKUP:
      break;
    }
    GLuint texture = graph_lut_texture(id);
    ASSERT_NE(texture, 0u);
    if (row.first == BY_BIND) {
      EXPECT_EQ((GLuint)unit_texture, texture) << "bound the table's texture";
    }
    Level got = read_level(texture, 0, GL_RGB, GL_UNSIGNED_BYTE, 3);
    EXPECT_EQ(got.width, 2);
    EXPECT_EQ(got.height, 2);
    // The picture's top row, 7 to 12, comes back as texture row 0.
    EXPECT_EQ(join(got.bytes, 1, 0), "7 8 9 10 11 12 1 2 3 4 5 6");
    if (row.first != BY_INIT) {
      // A later init must adopt the texture already made for the table, not replace it.
      ASSERT_EQ(graph_textures_init(), 1);
      EXPECT_EQ(graph_lut_texture(id), texture) << "init keeps the texture it found";
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  }
}

// Once init has run, setting a table uploads it at once, so an entry made right after already
// copies a non-zero name.
TEST_F(GraphTexture, TableSetAfterInitIsUploadedAtOnce) {
  ASSERT_EQ(graph_textures_init(), 1);
  int id = rgb_table(1, 2, {1, 2, 3, /* top */ 4, 5, 6});
  GraphSampler s = entry(id);
  EXPECT_NE(s.texture, 0);
  EXPECT_EQ((GLuint)s.texture, graph_lut_texture(id));
  Level got = read_level((GLuint)s.texture, 0, GL_RGB, GL_UNSIGNED_BYTE, 3);
  EXPECT_EQ(join(got.bytes, 1, 0), "4 5 6 1 2 3");
}

/* A worksheet opened at start-up makes its tables before the first frame
   registers the texture listener: they get their pixels from the
   processor-side sampler, and without it they still get a texture name. */
TEST_F(GraphTexture, TableAllocatedBeforeTheListenerGetsItsPixelsWhenItRegisters) {
  graph_release_textures();
  calc_lut_clear_all(test_luts());
  // The processor-side sampler is registered before the table exists.
  ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
  // Made before any listener, so nothing turns it into a texture until init.
  int early = rgb_table(2, 2, {1, 2, 3, 4, 5, 6, /* top */ 7, 8, 9, 10, 11, 12});
  ASSERT_EQ(graph_textures_init(), 1);
  GLuint texture = graph_lut_texture(early);
  ASSERT_NE(texture, 0u);
  Level got = read_level(texture, 0, GL_RGB, GL_UNSIGNED_BYTE, 3);
  EXPECT_EQ(got.width, 2);
  EXPECT_EQ(got.height, 2);
  EXPECT_EQ(join(got.bytes, 1, 0), "7 8 9 10 11 12 1 2 3 4 5 6");
  // A table made after init gets its own texture, distinct from the early one.
  int later = rgb_table(1, 1, {1, 2, 3});
  EXPECT_NE(graph_lut_texture(later), 0u);
  EXPECT_NE(graph_lut_texture(later), texture);
}

TEST_F(GraphTexture, TableAllocatedBeforeTheListenerWithoutSamplerStillGetsATexture) {
  graph_release_textures();
  calc_lut_clear_all(test_luts());
  // With no sampler registered, only the texture name is checked; its contents are not.
  int early = rgb_table(1, 1, {1, 2, 3});
  ASSERT_EQ(graph_textures_init(), 1);
  EXPECT_NE(graph_lut_texture(early), 0u);
}

TEST_F(GraphTexture, WithoutAContextNothingTouchesGlAndNothingLeaks) {
  GLuint checker = graph_checker_texture(); /* 0, or the placeholder after an earlier release */
  // Every call from here on runs with no context. Look-ups and init report 0, the bind reports
  // failure, and the calls that return nothing are expected to leave no error, which TearDown
  // checks once it has a context again.
  gltest_context_destroy();
  ASSERT_GE(graph_textures_listen(test_luts()), 0);
  EXPECT_EQ(graph_textures_init(), 0);
  EXPECT_EQ(graph_checker_texture(), checker) << "no built-in texture made";
  EXPECT_EQ(graph_wireframe_table(), -1);
  int id = rgb_table(2, 1, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(graph_lut_texture(id), 0u);
  GraphSampler s = entry(id);
  EXPECT_EQ(graph_bind_samplers_array(&s, 1, 0), 0);
  graph_set_sampler_uniforms(&s, 1, 1);
  calc_lut_set_flags(test_luts(), id, 3);
  int released = rgb_table(1, 1, {7, 8, 9});
  calc_lut_release(test_luts(), released); /* pending pixels freed with the object */
  graph_release_textures();   /* frees the pending pixels of the remaining table */
  EXPECT_EQ(graph_lut_texture(id), 0u);
}

TEST_F(GraphTexture, ReleasingATableDeletesItsTexture) {
  ASSERT_EQ(graph_textures_init(), 1);
  int id = rgb_table(1, 1, {1, 2, 3});
  GLuint texture = graph_lut_texture(id);
  // After release the name no longer refers to a texture object.
  ASSERT_TRUE(glIsTexture(texture));
  calc_lut_release(test_luts(), id);
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(graph_lut_texture(id), 0u);
  /* The id comes back with a fresh texture, without the old pixels. */
  int again = calc_lut_alloc(test_luts());
  ASSERT_EQ(again, id);
  GLuint fresh = graph_lut_texture(again);
  EXPECT_NE(fresh, 0u);
  EXPECT_EQ(level_parameter(fresh, 0, GL_TEXTURE_WIDTH), 0);
}

TEST_F(GraphTexture, ReleaseDeletesEveryTextureAndRemovesTheListener) {
  ASSERT_EQ(graph_textures_init(), 1);
  int id = rgb_table(1, 1, {1, 2, 3});
  int wire_id = graph_wireframe_table();
  GLuint table = graph_lut_texture(id), wire = graph_lut_texture(wire_id);
  GLuint checker = graph_checker_texture(), grid = graph_grid_texture();
  for (GLuint t : {table, wire, checker, grid}) ASSERT_TRUE(glIsTexture(t)) << t;

  // After release, the checker and the grid both return one shared non-zero placeholder that
  // differs from the old names. The wireframe table leaves the registry while other tables stay,
  // and with the listener gone new tables get no texture until the next init.
  graph_release_textures();
  for (GLuint t : {table, wire, checker, grid}) EXPECT_FALSE(glIsTexture(t)) << t;
  GLuint placeholder = graph_checker_texture();
  EXPECT_NE(placeholder, 0u);
  EXPECT_EQ(graph_grid_texture(), placeholder);
  EXPECT_NE(placeholder, checker);
  EXPECT_NE(placeholder, grid);
  EXPECT_EQ(graph_wireframe_table(), -1);
  EXPECT_EQ(calc_lut_record(test_luts(), wire_id), nullptr) << "the wireframe table is released";
  EXPECT_NE(calc_lut_record(test_luts(), id), nullptr) << "other tables stay in the registry";
  EXPECT_EQ(graph_lut_texture(id), 0u);
  int later = rgb_table(1, 1, {4, 5, 6});
  EXPECT_EQ(graph_lut_texture(later), 0u) << "no listener any more";

  /* The next first frame makes everything again. */
  ASSERT_EQ(graph_textures_init(), 1);
  EXPECT_NE(graph_checker_texture(), placeholder);
  EXPECT_NE(graph_grid_texture(), placeholder);
  EXPECT_GE(graph_wireframe_table(), 0);
  EXPECT_NE(graph_lut_texture(graph_wireframe_table()), 0u);
  int newer = rgb_table(1, 1, {7, 8, 9});
  EXPECT_NE(graph_lut_texture(newer), 0u);
}

TEST_F(GraphTexture, AWireframeTableReleasedElsewhereIsNotReleasedTwice) {
  ASSERT_EQ(graph_textures_init(), 1);
  int wire_id = graph_wireframe_table();
  // Releasing the wireframe table through the registry makes graph_wireframe_table() report -1 at
  // once.
  calc_lut_release(test_luts(), wire_id);
  EXPECT_EQ(graph_wireframe_table(), -1);
  int reused = rgb_table(1, 1, {1, 2, 3});
  ASSERT_EQ(reused, wire_id);
  // The id now belongs to an ordinary table, so this release must leave it alone.
  graph_release_textures();
  EXPECT_NE(calc_lut_record(test_luts(), reused), nullptr) << "a table that reuses the id is not released";
}

/* The listener serves one registry at a time: moving it to another run's
   registry takes the textures (and the wireframe table) from the first,
   leaves its tables, and gives the new one's tables textures. */
TEST_F(GraphTexture, ListeningOnAnotherRegistryMovesTheTextures) {
  ASSERT_EQ(graph_textures_init(), 1);
  int first = rgb_table(1, 1, {1, 2, 3});
  int first_wire = graph_wireframe_table();
  GLuint first_texture = graph_lut_texture(first);
  ASSERT_NE(first_texture, 0u);

  CalcLutRegistry *other = calc_lut_registry_create();
  // Moving the listener deletes the first registry's textures and releases its wireframe table,
  // but leaves the registry's own tables in place.
  ASSERT_GE(graph_textures_listen(other), 0);
  EXPECT_EQ(graph_textures_registry(), other);
  EXPECT_FALSE(glIsTexture(first_texture)) << "the first registry's textures go";
  EXPECT_NE(calc_lut_record(test_luts(), first), nullptr) << "its tables stay";
  EXPECT_EQ(calc_lut_record(test_luts(), first_wire), nullptr) << "its wireframe table is released";
  int id = calc_lut_alloc(other);
  CalcImageDesc d = rgb_desc();
  const unsigned char pixel[] = {4, 5, 6};
  // The pixels are set before init, and the init below gives the table its texture with these
  // pixels.
  calc_lut_set(other, id, 1, 1, 3, &d, pixel);
  ASSERT_EQ(graph_textures_init(), 1);
  GLuint texture = graph_lut_texture(id);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(join(read_level(texture, 0, GL_RGB, GL_UNSIGNED_BYTE, 3).bytes, 1, 0), "4 5 6");
  int wire = graph_wireframe_table();
  EXPECT_NE(calc_lut_record(other, wire), nullptr) << "the wireframe table is made in the registry served";

  // Serving test_luts again releases the wireframe table from other and deletes other's textures.
  // other is destroyed only after this point.
  graph_textures_serve(test_luts());
  EXPECT_EQ(calc_lut_record(other, wire), nullptr) << "released from the registry it was made in";
  EXPECT_FALSE(glIsTexture(texture));
  calc_lut_registry_destroy(other);
  ASSERT_EQ(graph_textures_init(), 1);
  EXPECT_NE(graph_lut_texture(rgb_table(1, 1, {7, 8, 9})), 0u);
}

/* ---- Sampler binding ---- */

struct BindCase {
  // Flags and mip given to the table and the entry, and the wrap and filters expected on the bound
  // texture.
  unsigned flags;
  int mip;
  GLint wrap, mag, min;
};

// Bit 0 selects GL_REPEAT and bit 1 selects GL_LINEAR. The 0x10 and 0x20 bits leave wrap and
// filtering unchanged (0x13 binds like 3). mip 2 turns the minification filter into
// NEAREST_MIPMAP_NEAREST or LINEAR_MIPMAP_LINEAR.
const BindCase bind_cases[] = {
    {0, 1, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST},
    {1, 1, GL_REPEAT, GL_NEAREST, GL_NEAREST},
    {2, 1, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR},
    {3, 1, GL_REPEAT, GL_LINEAR, GL_LINEAR},
    {0x10, 1, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST},
    {0x13, 1, GL_REPEAT, GL_LINEAR, GL_LINEAR},
    {0x20, 1, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST},
    {0x23, 1, GL_REPEAT, GL_LINEAR, GL_LINEAR},
    {0, 2, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {1, 2, GL_REPEAT, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {2, 2, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    {3, 2, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

TEST_F(GraphTexture, EntryIGoesToUnitIWithWrapAndFilterFromFlagsAndMip) {
  ASSERT_EQ(graph_textures_init(), 1);
  std::vector<GraphSampler> samplers;
  for (const BindCase &row : bind_cases) {
    int id = rgb_table(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    calc_lut_set_flags(test_luts(), id, row.flags);
    samplers.push_back(entry(id, row.mip));
  }
  // Unit 3 is made active first, so the check below can show that the bind ends with unit 0
  // active.
  glActiveTexture(GL_TEXTURE3);
  ASSERT_EQ(graph_bind_samplers_array(samplers.data(), (int)samplers.size(), 0), 1);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0) << "unit 0 is active afterwards";
  for (size_t i = 0; i < samplers.size(); i++) {
    const BindCase &row = bind_cases[i];
    SCOPED_TRACE("unit " + std::to_string(i) + " flags " + std::to_string(row.flags) + " mip " +
                 std::to_string(row.mip));
    glActiveTexture(GL_TEXTURE0 + (GLenum)i);
    GLint bound = 0, wrap_s = 0, wrap_t = 0, mag = 0, min = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ((GLuint)bound, (GLuint)samplers[i].texture);
    EXPECT_EQ(wrap_s, row.wrap);
    EXPECT_EQ(wrap_t, row.wrap);
    EXPECT_EQ(mag, row.mag);
    EXPECT_EQ(min, row.min);
    // Unbinds each unit as it is checked, so no unit keeps a test texture.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(GraphTexture, ChangedFlagsApplyAtTheNextBind) {
  ASSERT_EQ(graph_textures_init(), 1);
  int id = rgb_table(1, 1, {1, 2, 3});
  GraphSampler s = entry(id);
  // The sequence switches each bit both ways (3 to 0 clears both, then 2, then 1), so the bind
  // must read the flags at every call rather than when the entry was made.
  const unsigned sequence[] = {3, 0, 2, 1};
  for (unsigned flags : sequence) {
    calc_lut_set_flags(test_luts(), id, flags);
    ASSERT_EQ(graph_bind_samplers_array(&s, 1, 0), 1);
    GLint wrap = 0, mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(wrap, flags & 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE) << "flags " << flags;
    EXPECT_EQ(mag, flags & 2 ? GL_LINEAR : GL_NEAREST) << "flags " << flags;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(GraphTexture, AnEntryForNoListenedTableBindsItsOwnTexture) {
  ASSERT_EQ(graph_textures_init(), 1);
  GLuint own = 0;
  glGenTextures(1, &own);
  GraphSampler s;
  memset(&s, 0, sizeof s);
  // With no table behind the id, the entry's own texture is bound as-is, with wrap and filters as
  // for flags 0.
  s.sampler.id = 999; /* no such table: flags 0 */
  s.texture = (int)own;
  s.mip = 1;
  ASSERT_EQ(graph_bind_samplers_array(&s, 1, 0), 1);
  GLint bound = 0, wrap = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ((GLuint)bound, own);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &own);
}

TEST_F(GraphTexture, MoreEntriesThanTextureUnitsIsAFailure) {
  ASSERT_EQ(graph_textures_init(), 1);
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  int id = rgb_table(1, 1, {1, 2, 3});
  // One entry more than GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS allows.
  std::vector<GraphSampler> samplers((size_t)units + 1, entry(id));
  EXPECT_EQ(graph_bind_samplers_array(samplers.data(), units + 1, 0), 0);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  // The failing call may have bound some units before it stopped, so every unit is cleared.
  for (GLint i = 0; i < units; i++) {
    glActiveTexture(GL_TEXTURE0 + (GLenum)i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(graph_bind_samplers_array(samplers.data(), 0, 0), 1) << "an empty list binds nothing";
}

/* ---- Sampler uniforms ---- */

const char kVertex[] = "#version 120\nvoid main(){ gl_Position = gl_Vertex; }\n";

struct ScaleCase {
  unsigned flags;
  int width, height;
  // Factors applied to the shader coordinate before sampling.
  float sx, sy;
  float sz, sw; /* the extent in coordinate units: negative clamps, positive repeats */
};

// Flags 0 on a 4x2 table give scale (1,1), so coordinates are normalised, with extent -1,-1. Flag
// 0x10 on the same size gives (1/4, 1/2), so pixel coordinates are divided by the size, with
// extent -4,-2. The sign of the extent follows bit 0: 0x13 on 8x1 gives +8,+1, while 0x12 on 1x5
// gives -1,-5. 0x20 scales like 0.
const ScaleCase scale_cases[] = {
    {0, 4, 2, 1, 1, -1, -1},          {3, 4, 2, 1, 1, 1, 1},        {0x10, 4, 2, 0.25f, 0.5f, -4, -2},
    {0x13, 8, 1, 0.125f, 1, 8, 1},    {0x20, 4, 2, 1, 1, -1, -1},   {0x12, 1, 5, 1, 0.2f, -1, -5},
};

TEST_F(GraphTexture, SamplerUniformIsItsUnitAndScaleFollowsPixelUnits) {
  ASSERT_EQ(graph_textures_init(), 1);
  std::vector<GraphSampler> samplers;
  std::string fragment = "#version 120\n";
  std::string sum = "vec4(0.0)";
  for (const ScaleCase &row : scale_cases) {
    int id = calc_lut_alloc(test_luts());
    Bytes pixels((size_t)row.width * row.height * 3, 7);
    CalcImageDesc d = rgb_desc();
    calc_lut_set(test_luts(), id, row.width, row.height, (size_t)row.width * 3, &d, pixels.data());
    calc_lut_set_flags(test_luts(), id, row.flags);
    samplers.push_back(entry(id));
    const GraphSampler &s = samplers.back();
    fragment += std::string("uniform sampler2D ") + s.sampler.sampler + ";\nuniform vec4 " + s.sampler.scale + ";\n";
    // Every sampler feeds the output, so the compiler keeps all of the sampler and scale uniforms
    // active and they can be queried below.
    sum += std::string(" + texture2D(") + s.sampler.sampler + ", vec2(0.5) * " + s.sampler.scale + ".xy)";
  }
  fragment += "void main(){ gl_FragColor = " + sum + "; }\n";
  std::string log;
  GLuint program = gltest_program_build(kVertex, fragment, &log);
  ASSERT_NE(program, 0u) << log;
  GLuint other = gltest_program_build(kVertex, "#version 120\nvoid main(){ gl_FragColor = vec4(1.0); }\n", &log);
  ASSERT_NE(other, 0u) << log;
  // A different program is current during the bind, to show that setting uniforms on program
  // leaves it current.
  glUseProgram(other);
  ASSERT_EQ(graph_bind_samplers_array(samplers.data(), (int)samplers.size(), program), 1);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ((GLuint)current, other) << "the current program is restored";
  glUseProgram(0);
  for (size_t i = 0; i < samplers.size(); i++) {
    const ScaleCase &row = scale_cases[i];
    SCOPED_TRACE("entry " + std::to_string(i) + " flags " + std::to_string(row.flags));
    GLint unit = -1;
    // Entry i's sampler uniform holds unit i, the unit the bind attached its texture to.
    glGetUniformiv(program, glGetUniformLocation(program, samplers[i].sampler.sampler), &unit);
    EXPECT_EQ(unit, (GLint)i);
    GLfloat scale[4] = {0, 0, 0, 0};
    glGetUniformfv(program, glGetUniformLocation(program, samplers[i].sampler.scale), scale);
    EXPECT_FLOAT_EQ(scale[0], row.sx);
    EXPECT_FLOAT_EQ(scale[1], row.sy);
    EXPECT_FLOAT_EQ(scale[2], row.sz);
    EXPECT_FLOAT_EQ(scale[3], row.sw);
  }
  for (size_t i = 0; i < samplers.size(); i++) {
    glActiveTexture(GL_TEXTURE0 + (GLenum)i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glDeleteProgram(program);
  glDeleteProgram(other);
}

TEST_F(GraphTexture, UniformsAProgramLacksOrCannotTakeAreSkipped) {
  ASSERT_EQ(graph_textures_init(), 1);
  int id = rgb_table(1, 1, {1, 2, 3});
  GraphSampler s = entry(id);
  std::string log;
  GLuint plain = gltest_program_build(kVertex, "#version 120\nvoid main(){ gl_FragColor = vec4(1.0); }\n", &log);
  ASSERT_NE(plain, 0u) << log;
  // Three programs that cannot take the uniforms: one without them, one never linked, and a name
  // that is not a program. None of them may raise a GL error.
  graph_set_sampler_uniforms(&s, 1, plain);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a program without the uniforms";
  GLuint unlinked = glCreateProgram();
  graph_set_sampler_uniforms(&s, 1, unlinked);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "a program never linked";
  graph_set_sampler_uniforms(&s, 1, 123456);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "no such program";
  /* A name field without its terminator is not read past its end. */
  memset(s.sampler.sampler, 'x', sizeof s.sampler.sampler);
  memset(s.sampler.scale, 'y', sizeof s.sampler.scale);
  graph_set_sampler_uniforms(&s, 1, plain);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  glDeleteProgram(plain);
  glDeleteProgram(unlinked);
}

/* ---- The card samples as the processor-side sampler does ---- */

struct AgreeCase {
  // Flags for the table, and (u, v) points handed both to the shader and to the processor-side
  // sampler.
  unsigned flags;
  std::vector<std::array<float, 2>> at; /* (u, v) */
};

TEST_F(GraphTexture, CardAndProcessorSamplersAgreeForEveryMode) {
  ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
  ASSERT_EQ(graph_textures_init(), 1);
  /* 4x3 RGBA, every texel different. */
  Bytes pixels;
  for (int i = 0; i < 4 * 3; i++)
    for (int c = 0; c < 4; c++) pixels.push_back((unsigned char)((i * 53 + c * 97 + 11) % 256));
  int id = calc_lut_alloc(test_luts());
  CalcImageDesc d = describe(4, CALC_CHANNEL_U8, 4, {0, 1, 2, 3});
  calc_lut_set(test_luts(), id, 4, 3, 16, &d, pixels.data());
  /* Away from texel edges (multiples of 1/4 and 1/3, or whole pixels), where rounding may differ. */
  const std::vector<std::array<float, 2>> normalized = {
      {{0.1f, 0.1f}},   {{0.3f, 0.5f}},   {{0.55f, 0.9f}}, {{0.8f, 0.2f}},   {{0.95f, 0.6f}},
      {{1.2f, 1.4f}},   {{-0.15f, -0.3f}}, {{2.37f, 0.1f}}, {{-1.6f, 2.2f}},  {{0.45f, 0.75f}}};
  // Used with the 0x10 flags, where coordinates are in pixels of the 4x3 table.
  const std::vector<std::array<float, 2>> pixel_units = {
      {{0.3f, 0.4f}}, {{1.5f, 2.6f}}, {{3.7f, 1.2f}}, {{5.2f, 0.4f}}, {{-0.8f, -1.3f}}, {{2.2f, 4.4f}}};
  const AgreeCase cases[] = {
      {0, normalized},           {1, normalized},           {2, normalized},           {3, normalized},
      {0x10, pixel_units},       {0x11, pixel_units},       {0x12, pixel_units},       {0x13, pixel_units},
  };
  for (const AgreeCase &row : cases) {
    SCOPED_TRACE("flags " + std::to_string(row.flags));
    calc_lut_set_flags(test_luts(), id, row.flags);
    GraphSampler s = entry(id);
    std::vector<std::array<float, 4>> in, out;
    for (const auto &uv : row.at) in.push_back({{uv[0], uv[1], 0, 0}});
    std::string log;
    std::string prelude = std::string("uniform sampler2D ") + s.sampler.sampler + ";\nuniform vec4 " +
                          s.sampler.scale + ";\n";
    /* The translator's form of a table look-up. */
    std::string body = std::string("texture2D(") + s.sampler.sampler + ",vec2(in0.x,in0.y)*" + s.sampler.scale + ".xy)";
    ASSERT_TRUE(gltest_eval(prelude, body, in, &out, &log, [&](GLuint program) {
      EXPECT_EQ(graph_bind_samplers_array(&s, 1, program), 1);
    })) << log;
    bool linear = (row.flags & 2) != 0;
    for (size_t i = 0; i < in.size(); i++) {
      float cpu[4];
      // The processor-side sampler takes the raw (u, v), while the shader multiplies by the scale
      // uniform first; agreement therefore also checks the scale.
      calc_lut_sample(test_luts(), id, in[i][0], in[i][1], cpu);
      for (int c = 0; c < 4; c++)
        EXPECT_NEAR(out[i][c], cpu[c], linear ? 0.006 : 1e-6)
            << "at (" << in[i][0] << ", " << in[i][1] << ") channel " << c;
    }
  }
  // The binds in the loop left the table's texture on unit 0.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace
