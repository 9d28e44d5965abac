/* Offscreen rendering: a GL context made with no display, drawing into its
   framebuffer, reading the pixels back top row first, PNG output decoded
   again, refused sizes and failing writes, and sharing the process with the
   test harness's own EGL context. */
#include "graphlib/offscreen.h"
#include "test_luts.h"
#include "engine/lut.h"
#include "graphlib/texture.h"

#include "gl_harness.h"
#include "png_write.h"

#include <EGL/egl.h>
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

/* The messages a call printed to the stream it was given. */
struct Messages {
  Messages() { calc_stream_buffer_init(&stream); }
  ~Messages() { calc_stream_buffer_free(&stream); }
  Messages(const Messages &) = delete;
  Messages &operator=(const Messages &) = delete;
  std::string text() const { return stream.text ? stream.text : ""; }
  void clear() { calc_stream_reset(&stream); }
  CalcStream stream;
};

struct ImageDeleter {
  void operator()(GraphImage *image) const { graph_image_free(image); }
};
typedef std::unique_ptr<GraphImage, ImageDeleter> ImagePtr;

struct Rgba {
  int r, g, b, a;
};

const Rgba kClear = {51, 102, 153, 255}; /* glClearColor(0.2, 0.4, 0.6, 1) */
const Rgba kRed = {255, 0, 0, 255};
const Rgba kGreen = {0, 255, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};

Rgba pixel(const GraphImage *image, int x, int y) {
  const unsigned char *p = image->pixels + (size_t)y * image->row_bytes + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

bool near(const Rgba &a, const Rgba &b) {
  return abs(a.r - b.r) <= 1 && abs(a.g - b.g) <= 1 && abs(a.b - b.b) <= 1 && abs(a.a - b.a) <= 1;
}

std::string text(const Rgba &c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

/* Checks every pixel against want(x, y), x from the left, y from the top. */
template <class F> void expect_picture(const GraphImage *image, F want) {
  int bad = 0;
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) {
      Rgba got = pixel(image, x, y), w = want(x, y);
      if (!near(got, w) && bad++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") from the top-left: got " << text(got) << " want "
                      << text(w);
    }
  EXPECT_EQ(bad, 0);
}

void quad(float x0, float y0, float x1, float y1, float z) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z);
  glVertex3f(x1, y0, z);
  glVertex3f(x1, y1, z);
  glVertex3f(x0, y1, z);
  glEnd();
}

void reset_matrices() {
  glUseProgram(0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

class GraphOffscreen : public ::testing::Test {
protected:
  void SetUp() override {
    graph_textures_serve(test_luts()); /* the registry this file's tables live in */
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override { graph_offscreen_end(); }
};

TEST_F(GraphOffscreen, WithoutADisplayClearDrawReadAndPngRoundTrip) {
  ASSERT_EQ(graph_offscreen_begin(64, 48, nullptr), 1);
  ASSERT_NE(glGetString(GL_VERSION), nullptr);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 48);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_NE(bound, 0);

  reset_matrices();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor4f(1, 0, 0, 1);
  quad(-1, 0, 0, 1, 0); /* GL's upper left quarter */
  glColor4f(0, 1, 0, 1);
  quad(0, -1, 1, 0, 0); /* lower right quarter */
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  ImagePtr image(graph_offscreen_read(nullptr));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 48);
  EXPECT_EQ(image->format, GRAPH_PIXEL_RGBA);
  EXPECT_EQ(image->bytes_per_pixel, 4);
  EXPECT_EQ(image->row_bytes, 64 * 4);
  /* Row 0 is the top of the picture. */
  expect_picture(image.get(), [](int x, int y) {
    if (x < 32 && y < 24) return kRed;
    if (x >= 32 && y >= 24) return kGreen;
    return kClear;
  });

  std::vector<unsigned char> bytes;
  GraphByteSink sink = {png_write_detail::append, &bytes};
  ASSERT_EQ(graph_image_write_png(image.get(), &sink, nullptr), 1);
  ASSERT_GT(bytes.size(), 8u);
  ImagePtr decoded(graph_image_load_rgba(bytes.data(), bytes.size()));
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->width, 64);
  ASSERT_EQ(decoded->height, 48);
  EXPECT_EQ(memcmp(decoded->pixels, image->pixels, (size_t)64 * 48 * 4), 0) << "the PNG differs from the read pixels";
  /* An 8-bit RGBA file: the plain loader keeps it RGBA. */
  ImagePtr plain(graph_image_load("png", bytes.data(), bytes.size()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->format, GRAPH_PIXEL_RGBA);
}

TEST_F(GraphOffscreen, TheFramebufferHasADepthBuffer) {
  ASSERT_EQ(graph_offscreen_begin(40, 20, nullptr), 1);
  GLint depth_bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                        &depth_bits);
  EXPECT_GE(depth_bits, 24);
  reset_matrices();
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColor4f(1, 0, 0, 1);
  quad(-1, -1, 0, 1, -0.5f); /* near, left half */
  glColor4f(0, 0, 1, 1);
  quad(-1, -1, 1, 1, 0.5f); /* far, everywhere: hidden on the left */
  glDisable(GL_DEPTH_TEST);
  ImagePtr image(graph_offscreen_read(nullptr));
  ASSERT_NE(image, nullptr);
  expect_picture(image.get(), [](int x, int) { return x < 20 ? kRed : kBlue; });
}

TEST_F(GraphOffscreen, BeginAgainResizesAndEndThenBeginStartsAfresh) {
  const struct {
    int width, height;
    bool end_first;
  } steps[] = {{64, 48, false}, {7, 6, false}, {1, 2, false}, {3, 2, true}, {300, 2, true}, {2, 300, false}};
  /* Even heights: no pixel centre lies on the quad's edge. */
  for (auto &s : steps) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    if (s.end_first) graph_offscreen_end();
    ASSERT_EQ(graph_offscreen_begin(s.width, s.height, nullptr), 1);
    reset_matrices();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 1, 0, 1);
    quad(-1, 0, 1, 1, 0); /* the upper half */
    ImagePtr image(graph_offscreen_read(nullptr));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, s.width);
    ASSERT_EQ(image->height, s.height);
    int half = s.height / 2;
    expect_picture(image.get(), [&](int, int y) { return y < half ? kGreen : kBlue; });
  }
}

TEST_F(GraphOffscreen, SizesOutsideTheLimitsAreRefusedWithAMessage) {
  const struct {
    int width, height;
  } sizes[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -1}, {0, 0}, {16385, 1}, {1, 16385}, {1 << 30, 1 << 30},
               {16384, 16384}, {8193, 8192} /* more pixels than GRAPH_OFFSCREEN_MAX_PIXELS */};
  for (auto &s : sizes) {
    Messages err;
    int ok = graph_offscreen_begin(s.width, s.height, &err.stream);
    std::string message = err.text();
    EXPECT_EQ(ok, 0) << s.width << " x " << s.height;
    EXPECT_NE(message.find("vantrel offscreen"), std::string::npos) << s.width << " x " << s.height << ": " << message;
  }
  /* A refused size keeps a framebuffer made before. */
  ASSERT_EQ(graph_offscreen_begin(8, 4, nullptr), 1);
  EXPECT_EQ(graph_offscreen_begin(0, 4, nullptr), 0);
  ImagePtr image(graph_offscreen_read(nullptr));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 8);
}

/* A table's texture is filled a band of rows at a time (about 4 MB each);
   a 1500 x 1000 picture takes two bands, and every row must land in place,
   bottom row first, with its channels read from their offsets. */
TEST_F(GraphOffscreen, ATableLargerThanOneUploadBandKeepsEveryRowInPlace) {
  ASSERT_EQ(graph_offscreen_begin(4, 4, nullptr), 1);
  ASSERT_GE(graph_textures_listen(test_luts()), 0);
  const int width = 1500, height = 1000;
  /* BGRX pixels: the description names where R, G and B sit. */
  std::vector<unsigned char> pixels((size_t)width * height * 4);
  auto expected = [](int x, int y, int c) {
    return (unsigned char)(c == 0 ? x & 255 : c == 1 ? y & 255 : (x >> 8) * 16 + (y >> 8));
  };
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 3; c++) pixels[((size_t)y * width + x) * 4 + 2 - c] = expected(x, y, c);
  CalcImageDesc desc{};
  desc.offsets[0] = 2;
  desc.offsets[1] = 1;
  desc.offsets[2] = 0;
  desc.channels = 3;
  desc.format = CALC_CHANNEL_U8;
  desc.stride = 4;
  int id = calc_lut_alloc(test_luts());
  calc_lut_set(test_luts(), id, width, height, (size_t)width * 4, &desc, pixels.data());
  GLuint texture = graph_lut_texture(id);
  ASSERT_NE(texture, 0u);
  std::vector<unsigned char> texels((size_t)width * height * 3);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int wrong = 0;
  for (int j = 0; j < height && wrong < 5; j++)
    for (int i = 0; i < width && wrong < 5; i++)
      for (int c = 0; c < 3; c++) {
        unsigned char got = texels[((size_t)j * width + i) * 3 + c];
        unsigned char want = expected(i, height - 1 - j, c);
        if (got != want) {
          ADD_FAILURE() << "texel " << i << "," << j << " channel " << c << ": " << (int)got << " not " << (int)want;
          wrong++;
        }
      }
  calc_lut_release(test_luts(), id);
  graph_release_textures();
}

/* Tables made before the texture listener registers reach it as the
   sampler's floats. Byte pictures become byte textures again, exactly; a
   float table whose values are not bytes stays float. */
TEST_F(GraphOffscreen, TablesMadeBeforeTheListenerKeepTheirValuesInTheSmallestTexture) {
  ASSERT_EQ(graph_offscreen_begin(4, 4, nullptr), 1);
  graph_release_textures(); /* the listener is not registered */
  ASSERT_GE(calc_lut_sampler_register(test_luts()), 0);
  const unsigned char bytes[2 * 2 * 3] = {0, 1, 2, 127, 128, 129, 200, 254, 255, 7, 77, 177};
  const float floats[2 * 1 * 3] = {0.5f, 0.25f, 1.0f / 3.0f, 2.0f, -1.0f, 0.0f};
  CalcImageDesc byte_desc{}, float_desc{};
  for (int c = 0; c < 3; c++) {
    byte_desc.offsets[c] = c;
    float_desc.offsets[c] = c * (int)sizeof(float);
  }
  byte_desc.channels = float_desc.channels = 3;
  byte_desc.format = CALC_CHANNEL_U8;
  byte_desc.stride = 3;
  float_desc.format = CALC_CHANNEL_F32;
  float_desc.stride = 3 * sizeof(float);
  int byte_table = calc_lut_alloc(test_luts()), float_table = calc_lut_alloc(test_luts());
  calc_lut_set(test_luts(), byte_table, 2, 2, 6, &byte_desc, bytes);
  calc_lut_set(test_luts(), float_table, 2, 1, 6 * sizeof(float), &float_desc, floats);
  ASSERT_GE(graph_textures_listen(test_luts()), 0);

  GLint internal = 0;
  glBindTexture(GL_TEXTURE_2D, graph_lut_texture(byte_table));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  EXPECT_TRUE(internal == GL_RGB || internal == GL_RGB8) << std::hex << internal;
  unsigned char got[12];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got);
  /* The picture's top row is the texture's last. */
  const unsigned char want[12] = {200, 254, 255, 7, 77, 177, 0, 1, 2, 127, 128, 129};
  EXPECT_EQ(memcmp(got, want, sizeof want), 0);

  glBindTexture(GL_TEXTURE_2D, graph_lut_texture(float_table));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  EXPECT_EQ(internal, GL_RGB32F);
  float values[6];
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, values);
  EXPECT_EQ(memcmp(values, floats, sizeof floats), 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  calc_lut_release(test_luts(), byte_table);
  calc_lut_release(test_luts(), float_table);
  graph_release_textures();
}

TEST_F(GraphOffscreen, NothingToReadOutsideBeginAndEnd) {
  graph_offscreen_end();
  graph_offscreen_end(); /* harmless */
  Messages err;
  EXPECT_EQ(graph_offscreen_read(&err.stream), nullptr);
  std::string message = err.text();
  EXPECT_NE(message.find("no offscreen framebuffer"), std::string::npos) << message;
}

/* The harness's context and this one share the process (and EGL's one
   surfaceless display): ending the offscreen context gives the harness its
   current context back, still working. */
TEST_F(GraphOffscreen, SharesTheProcessWithAnotherEglContext) {
  std::string error;
  ASSERT_TRUE(gltest_context_create(&error)) << error;
  EGLContext harness = eglGetCurrentContext();
  ASSERT_NE(harness, EGL_NO_CONTEXT);

  ASSERT_EQ(graph_offscreen_begin(8, 8, nullptr), 1);
  EXPECT_NE(eglGetCurrentContext(), harness);
  reset_matrices();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImagePtr image(graph_offscreen_read(nullptr));
  ASSERT_NE(image, nullptr);
  expect_picture(image.get(), [](int, int) { return kRed; });
  graph_offscreen_end();

  EXPECT_EQ(eglGetCurrentContext(), harness);
  std::vector<std::array<float, 4>> out;
  std::string log;
  ASSERT_TRUE(gltest_eval("", "in0 * 2.0", {{1, 2, 3, 4}}, &out, &log)) << log;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][3], 8.0f);
  gltest_context_destroy();

  /* And a fresh offscreen context after the harness let go of the display. */
  ASSERT_EQ(graph_offscreen_begin(4, 4, nullptr), 1);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  image.reset(graph_offscreen_read(nullptr));
  ASSERT_NE(image, nullptr);
  expect_picture(image.get(), [](int, int) { return kGreen; });
}

} // namespace
