/* Images: PNG and JPEG decoding from memory, refusal of unsupported,
   corrupt, truncated and oversized data, and PNG encoding read back by the
   decoder. Test pictures are encoded here with libpng and libjpeg. */
#include "graphlib/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
/* A picture that cannot be held must come back as a null allocation, which the
   decoder reports as out of memory; the sanitizer's allocator would end the
   process instead. */
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

typedef std::vector<unsigned char> Bytes;

struct Rgba {
  int r, g, b, a;
};

/* ---- PNG encoding ---- */

/* A PNG to write: the intended picture and how the file stores it. */
struct PngPicture {
  int width;
  int height;
  int colour; /* PNG_COLOR_TYPE_ */
  int depth;
  bool interlaced;
  /* file samples per pixel in file order, before bit packing (16-bit as the full value) */
  std::vector<std::vector<unsigned>> samples; /* [y][x * channels + c] */
  std::vector<png_color> palette;
  std::vector<png_byte> trns;
  std::vector<Rgba> intended; /* [y * width + x] */
};

int png_channels(int colour) {
  switch (colour) {
  case PNG_COLOR_TYPE_GRAY:
  case PNG_COLOR_TYPE_PALETTE:
    return 1;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    return 2;
  case PNG_COLOR_TYPE_RGB:
    return 3;
  default:
    return 4;
  }
}

/* Distinct, irregular values so that a swapped channel, row or column shows. */
int wave(int x, int y, int k) { return (x * 37 + y * 91 + k * 53 + x * y * 7) % 256; }

PngPicture make_picture(int colour, int depth, int width, int height, bool interlaced = false) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colour = colour;
  p.depth = depth;
  p.interlaced = interlaced;
  int channels = png_channels(colour);
  unsigned top = (1u << depth) - 1;
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    int entries = 1 << (depth < 3 ? depth : 3);
    for (int i = 0; i < entries; i++)
      p.palette.push_back(png_color{(png_byte)(i * 30 + 5), (png_byte)(250 - i * 20), (png_byte)(i * 17 + 100)});
    p.trns = {255, 0, 128}; /* entries 0 to 2 carry alpha, the rest are opaque */
    if (p.trns.size() > p.palette.size()) p.trns.resize(p.palette.size());
  }
  p.samples.assign(height, std::vector<unsigned>((size_t)width * channels));
  p.intended.resize((size_t)width * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      unsigned v[4];
      for (int k = 0; k < 4; k++) v[k] = (unsigned)wave(x, y, k);
      Rgba &out = p.intended[(size_t)y * width + x];
      unsigned *s = &p.samples[y][(size_t)x * channels];
      switch (colour) {
      case PNG_COLOR_TYPE_PALETTE: {
        unsigned index = (unsigned)(x + 2 * y) % p.palette.size();
        s[0] = index;
        const png_color &c = p.palette[index];
        out = Rgba{c.red, c.green, c.blue, index < p.trns.size() ? p.trns[index] : 255};
        break;
      }
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA: {
        /* Low depths hold levels; 8 and 16 bits hold the value (16-bit as v x 257, which scales back to v). */
        unsigned level = depth < 8 ? v[0] % (top + 1) : v[0];
        int grey = depth < 8 ? (int)(level * 255 / top) : (int)v[0];
        s[0] = depth == 16 ? level * 257 : level;
        int alpha = 255;
        if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
          s[1] = depth == 16 ? v[3] * 257 : v[3];
          alpha = (int)v[3];
        }
        out = Rgba{grey, grey, grey, alpha};
        break;
      }
      default: {
        for (int c = 0; c < channels; c++) s[c] = depth == 16 ? v[c] * 257 : v[c];
        out = Rgba{(int)v[0], (int)v[1], (int)v[2], channels == 4 ? (int)v[3] : 255};
        break;
      }
      }
    }
  return p;
}

void png_append(png_structp png, png_bytep data, size_t size) {
  Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void png_no_flush(png_structp) {}

/* Packs one row of samples at the picture's depth, most significant bits first. */
Bytes pack_row(const PngPicture &p, int y) {
  const std::vector<unsigned> &s = p.samples[y];
  Bytes row;
  if (p.depth == 16) {
    for (unsigned v : s) {
      row.push_back((unsigned char)(v >> 8));
      row.push_back((unsigned char)(v & 0xff));
    }
  } else if (p.depth == 8) {
    for (unsigned v : s) row.push_back((unsigned char)v);
  } else {
    int per_byte = 8 / p.depth;
    row.assign((s.size() + per_byte - 1) / per_byte, 0);
    for (size_t i = 0; i < s.size(); i++)
      row[i / per_byte] |= (unsigned char)(s[i] << (8 - p.depth * (int)(i % per_byte + 1)));
  }
  return row;
}

/* The encoder's state; no C++ objects live in the frame that setjmp guards. */
struct PngWrite {
  png_structp png;
  png_infop info;
  Bytes *out;
  const PngPicture *picture;
  png_bytep *rows;
};

int png_write_rows(PngWrite *w) {
  if (setjmp(png_jmpbuf(w->png))) return 0;
  const PngPicture &p = *w->picture;
  png_set_write_fn(w->png, w->out, png_append, png_no_flush);
  png_set_IHDR(w->png, w->info, (png_uint_32)p.width, (png_uint_32)p.height, p.depth, p.colour,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) {
    png_set_PLTE(w->png, w->info, p.palette.data(), (int)p.palette.size());
    png_set_tRNS(w->png, w->info, p.trns.data(), (int)p.trns.size(), nullptr);
  }
  png_write_info(w->png, w->info);
  png_write_image(w->png, w->rows);
  png_write_end(w->png, w->info);
  return 1;
}

Bytes encode_png(const PngPicture &p) {
  Bytes out;
  std::vector<Bytes> packed;
  for (int y = 0; y < p.height; y++) packed.push_back(pack_row(p, y));
  std::vector<png_bytep> rows;
  for (Bytes &r : packed) rows.push_back(r.data());
  PngWrite w{};
  w.out = &out;
  w.picture = &p;
  w.rows = rows.data();
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  w.info = png_create_info_struct(w.png);
  int ok = png_write_rows(&w);
  png_destroy_write_struct(&w.png, &w.info);
  EXPECT_TRUE(ok) << "the test could not encode its PNG";
  return out;
}

/* A PNG with the given header size whose data is only one row of it: IHDR
   is rewritten and its CRC recomputed. */
Bytes png_with_size(uint32_t width, uint32_t height) {
  Bytes data = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 1, 1));
  /* signature 8, IHDR length 4, type 4, then width and height. */
  for (int i = 0; i < 4; i++) {
    data[16 + i] = (unsigned char)(width >> (24 - 8 * i));
    data[20 + i] = (unsigned char)(height >> (24 - 8 * i));
  }
  uLong crc = crc32(0L, &data[12], 4 + 13);
  for (int i = 0; i < 4; i++) data[29 + i] = (unsigned char)(crc >> (24 - 8 * i));
  return data;
}

/* ---- JPEG encoding ---- */

struct JpegPicture {
  int width;
  int height;
  int components;           /* 1, 3 or 4 */
  J_COLOR_SPACE input;      /* JCS_GRAYSCALE, JCS_RGB or JCS_CMYK */
  J_COLOR_SPACE stored;     /* the file's colour space */
  bool adobe;               /* write the Adobe marker */
  bool progressive;
  Bytes pixels;             /* rows of width x components */
};

Bytes encode_jpeg(const JpegPicture &p) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = (JDIMENSION)p.width;
  c.image_height = (JDIMENSION)p.height;
  c.input_components = p.components;
  c.in_color_space = p.input;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, p.stored);
  c.write_Adobe_marker = p.adobe ? TRUE : FALSE;
  jpeg_set_quality(&c, 100, TRUE);
  if (p.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&p.pixels[(size_t)c.next_scanline * p.width * p.components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

/* A smooth picture: JPEG keeps it within a few levels at quality 100. */
JpegPicture smooth_picture(int width, int height, int components, J_COLOR_SPACE space) {
  JpegPicture p{width, height, components, space, space, false, false, {}};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < components; c++)
        p.pixels.push_back((unsigned char)(40 + x * 150 / width + (c == 1 ? y * 50 / height : 0) + c * 10));
  return p;
}

JpegPicture uniform_picture(int components, J_COLOR_SPACE input, J_COLOR_SPACE stored, bool adobe,
                            const unsigned char *value) {
  JpegPicture p{16, 16, components, input, stored, adobe, false, {}};
  for (int i = 0; i < 16 * 16; i++) p.pixels.insert(p.pixels.end(), value, value + components);
  return p;
}

/* ---- Checks ---- */

/* Every channel of every pixel read through graph_pixel_formats, as the bitmaps panel reads them. */
Rgba pixel_at(const GraphImage *image, int x, int y) {
  const GraphPixelFormat &f = graph_pixel_formats[image->format];
  const unsigned char *p = image->pixels + (size_t)y * image->row_bytes + (size_t)x * f.bytes_per_pixel;
  return Rgba{p[f.r], p[f.g], p[f.b], f.a >= 0 ? p[f.a] : 255};
}

std::string rgba_text(Rgba c) {
  char text[64];
  snprintf(text, sizeof text, "(%d,%d,%d,%d)", c.r, c.g, c.b, c.a);
  return text;
}

/* Reads every byte of an image's buffer, so that the sanitizer sees a short buffer. */
unsigned touch(const GraphImage *image) {
  unsigned sum = 0;
  for (size_t i = 0; i < (size_t)image->row_bytes * (size_t)image->height; i++) sum += image->pixels[i];
  return sum;
}

void expect_layout(const GraphImage *image, int width, int height, int format) {
  EXPECT_EQ(image->width, width);
  EXPECT_EQ(image->height, height);
  EXPECT_EQ(image->format, format);
  EXPECT_EQ(image->bytes_per_pixel, format == GRAPH_PIXEL_RGB ? 3 : 4);
  EXPECT_EQ(image->row_bytes, width * image->bytes_per_pixel) << "rows are tightly packed";
}

/* ---- PNG loading ---- */

struct PngCase {
  const char *name;
  int colour;
  int depth;
  bool interlaced;
  int width, height;
  int load_format; /* graph_image_load's format, -1 for refused */
};

const PngCase png_cases[] = {
    {"RGB 8, odd row length", PNG_COLOR_TYPE_RGB, 8, false, 5, 3, GRAPH_PIXEL_RGB},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 4, 3, GRAPH_PIXEL_RGBA},
    {"RGB 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, 11, 9, GRAPH_PIXEL_RGB},
    {"RGBA 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 9, 10, GRAPH_PIXEL_RGBA},
    {"RGB 8, 1x1", PNG_COLOR_TYPE_RGB, 8, false, 1, 1, GRAPH_PIXEL_RGB},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, 3, 2, -1},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 3, 2, -1},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, 6, 4, -1},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, 6, 4, -1},
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, 13, 3, -1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, 7, 3, -1},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, 5, 3, -1},
    {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 4, 4, -1},
    {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 4, 4, -1},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, 6, 5, -1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, 9, 3, -1},
    {"palette 1 interlaced", PNG_COLOR_TYPE_PALETTE, 1, true, 10, 10, -1},
};

TEST(GraphImagePng, LoadKeepsEightBitRgbAndRgbaAndRefusesTheRest) {
  for (const PngCase &row : png_cases) {
    SCOPED_TRACE(row.name);
    PngPicture p = make_picture(row.colour, row.depth, row.width, row.height, row.interlaced);
    Bytes data = encode_png(p);
    GraphImage *image = graph_image_load("png", data.data(), data.size());
    if (row.load_format < 0) {
      EXPECT_EQ(image, nullptr);
      graph_image_free(image);
      continue;
    }
    ASSERT_NE(image, nullptr);
    expect_layout(image, row.width, row.height, row.load_format);
    /* The file's bytes in file order: first row = top. */
    for (int y = 0; y < row.height; y++) {
      Bytes file_row = pack_row(p, y);
      ASSERT_EQ(0, memcmp(image->pixels + (size_t)y * image->row_bytes, file_row.data(), file_row.size()))
          << "row " << y;
    }
    for (int y = 0; y < row.height; y++)
      for (int x = 0; x < row.width; x++) {
        Rgba want = p.intended[(size_t)y * row.width + x], got = pixel_at(image, x, y);
        ASSERT_EQ(rgba_text(got), rgba_text(want)) << "pixel " << x << "," << y;
      }
    graph_image_free(image);
  }
}

TEST(GraphImagePng, LoadRgbaConvertsEveryColourTypeAndDepth) {
  for (const PngCase &row : png_cases) {
    SCOPED_TRACE(row.name);
    PngPicture p = make_picture(row.colour, row.depth, row.width, row.height, row.interlaced);
    Bytes data = encode_png(p);
    GraphImage *image = graph_image_load_rgba(data.data(), data.size());
    ASSERT_NE(image, nullptr);
    expect_layout(image, row.width, row.height, GRAPH_PIXEL_RGBA);
    for (int y = 0; y < row.height; y++)
      for (int x = 0; x < row.width; x++) {
        Rgba want = p.intended[(size_t)y * row.width + x], got = pixel_at(image, x, y);
        ASSERT_EQ(rgba_text(got), rgba_text(want)) << "pixel " << x << "," << y;
      }
    graph_image_free(image);
  }
}

TEST(GraphImagePng, RgbThroughLoadRgbaHasAlpha255Everywhere) {
  Bytes data = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 7, 5));
  GraphImage *image = graph_image_load_rgba(data.data(), data.size());
  ASSERT_NE(image, nullptr);
  for (int i = 0; i < 7 * 5; i++) ASSERT_EQ(image->pixels[4 * i + 3], 255) << "pixel " << i;
  graph_image_free(image);
}

struct TypeCase {
  const char *type; /* null: no type text */
  bool png_loads;
  bool jpeg_loads;
};

const TypeCase type_cases[] = {
    {"png", true, false},  {"PNG", true, false},  {"pNg", true, false},
    {"pngx", true, false}, /* only the first three characters count */
    {"jpg", false, true},  {"JPG", false, true},  {"Jpg", false, true},
    {"peg", false, false}, /* the last three letters of photo.jpeg */
    {"jpe", false, false}, {"pn", false, false},  {"p", false, false},
    {"", false, false},    {"gif", false, false}, {"bmp", false, false},
    {nullptr, false, false},
};

TEST(GraphImageType, FirstThreeCharactersChooseTheDecoderIgnoringCase) {
  Bytes png = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 2, 2));
  Bytes jpeg = encode_jpeg(smooth_picture(8, 8, 3, JCS_RGB));
  for (const TypeCase &row : type_cases) {
    SCOPED_TRACE(row.type ? row.type : "(null)");
    GraphImage *a = graph_image_load(row.type, png.data(), png.size());
    GraphImage *b = graph_image_load(row.type, jpeg.data(), jpeg.size());
    EXPECT_EQ(a != nullptr, row.png_loads);
    EXPECT_EQ(b != nullptr, row.jpeg_loads);
    graph_image_free(a);
    graph_image_free(b);
  }
}

TEST(GraphImageType, EmptyOrMissingDataGivesNone) {
  Bytes png = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 2, 2));
  EXPECT_EQ(graph_image_load("png", nullptr, 0), nullptr);
  EXPECT_EQ(graph_image_load("png", nullptr, png.size()), nullptr);
  EXPECT_EQ(graph_image_load("png", png.data(), 0), nullptr);
  EXPECT_EQ(graph_image_load("jpg", nullptr, 100), nullptr);
  EXPECT_EQ(graph_image_load("jpg", png.data(), 0), nullptr);
  EXPECT_EQ(graph_image_load_rgba(nullptr, png.size()), nullptr);
  EXPECT_EQ(graph_image_load_rgba(png.data(), 7), nullptr) << "shorter than the signature";
}

/* Data in an exact-size heap block, so that the sanitizer catches any read past its end. */
struct Exact {
  unsigned char *data;
  explicit Exact(const unsigned char *from, size_t size) : data(static_cast<unsigned char *>(malloc(size ? size : 1))) {
    if (size) memcpy(data, from, size);
  }
  ~Exact() { free(data); }
};

struct Sample {
  const char *name;
  Bytes data;
};

std::vector<Sample> png_samples() {
  return {
      {"RGB", encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 6, 5))},
      {"RGBA interlaced", encode_png(make_picture(PNG_COLOR_TYPE_RGB_ALPHA, 8, 9, 7, true))},
      {"palette 4", encode_png(make_picture(PNG_COLOR_TYPE_PALETTE, 4, 5, 5))},
      {"grey 16", encode_png(make_picture(PNG_COLOR_TYPE_GRAY, 16, 4, 3))},
  };
}

TEST(GraphImagePng, TruncatedAtEveryLengthGivesNone) {
  for (const Sample &s : png_samples()) {
    SCOPED_TRACE(s.name);
    for (size_t cut = 0; cut < s.data.size(); cut++) {
      Exact copy(s.data.data(), cut);
      GraphImage *a = graph_image_load("png", copy.data, cut);
      GraphImage *b = graph_image_load_rgba(copy.data, cut);
      EXPECT_EQ(a, nullptr) << "cut at " << cut << " of " << s.data.size();
      EXPECT_EQ(b, nullptr) << "cut at " << cut << " of " << s.data.size();
      graph_image_free(a);
      graph_image_free(b);
    }
  }
}

/* Every byte of a PNG is covered by the signature or a chunk CRC (the samples
   have only critical chunks), so any corrupted byte must be refused. */
TEST(GraphImagePng, EveryCorruptedByteGivesNone) {
  const unsigned char masks[] = {0xff, 0x01, 0x80, 0x10};
  for (const Sample &s : png_samples()) {
    SCOPED_TRACE(s.name);
    for (unsigned char mask : masks)
      for (size_t at = 0; at < s.data.size(); at++) {
        Exact copy(s.data.data(), s.data.size());
        copy.data[at] ^= mask;
        GraphImage *a = graph_image_load("png", copy.data, s.data.size());
        GraphImage *b = graph_image_load_rgba(copy.data, s.data.size());
        EXPECT_EQ(a, nullptr) << "byte " << at << " xor " << (int)mask;
        EXPECT_EQ(b, nullptr) << "byte " << at << " xor " << (int)mask;
        graph_image_free(a);
        graph_image_free(b);
      }
  }
}

TEST(GraphImagePng, TrailingBytesAfterTheEndAreIgnored) {
  Bytes data = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 3, 3));
  data.insert(data.end(), {1, 2, 3, 4, 5});
  GraphImage *image = graph_image_load("png", data.data(), data.size());
  EXPECT_NE(image, nullptr);
  graph_image_free(image);
}

struct SizeCase {
  uint32_t width, height;
  const char *why;
};

const SizeCase absurd_png_sizes[] = {
    {16385, 1, "wider than 16384"},
    {1, 16385, "taller than 16384"},
    {100000, 100000, "both sides"},
    {16384, 4097, "more than 64M pixels"},
    {8000, 8000, "64M pixels claimed by a few bytes of data"},
    {3000, 1, "rows missing from the data"},
};

TEST(GraphImagePng, SizesTooLargeOrBeyondTheDataAreRefused) {
  for (const SizeCase &row : absurd_png_sizes) {
    SCOPED_TRACE(row.why);
    Bytes data = png_with_size(row.width, row.height);
    GraphImage *a = graph_image_load("png", data.data(), data.size());
    GraphImage *b = graph_image_load_rgba(data.data(), data.size());
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    graph_image_free(a);
    graph_image_free(b);
  }
}

TEST(GraphImagePng, TheLargestAllowedSideStillLoads) {
  PngPicture p = make_picture(PNG_COLOR_TYPE_RGB, 8, GRAPH_IMAGE_MAX_SIDE, 1);
  Bytes data = encode_png(p);
  GraphImage *image = graph_image_load("png", data.data(), data.size());
  ASSERT_NE(image, nullptr);
  expect_layout(image, GRAPH_IMAGE_MAX_SIDE, 1, GRAPH_PIXEL_RGB);
  Rgba last = pixel_at(image, GRAPH_IMAGE_MAX_SIDE - 1, 0);
  EXPECT_EQ(rgba_text(last), rgba_text(p.intended.back()));
  graph_image_free(image);
}

/* ---- JPEG loading ---- */

void expect_close(const GraphImage *image, const JpegPicture &source, int tolerance,
                  Rgba (*expected)(const unsigned char *pixel)) {
  expect_layout(image, source.width, source.height, GRAPH_PIXEL_RGB);
  int worst = 0;
  for (int y = 0; y < source.height; y++)
    for (int x = 0; x < source.width; x++) {
      Rgba want = expected(&source.pixels[((size_t)y * source.width + x) * source.components]);
      Rgba got = pixel_at(image, x, y);
      int d[3] = {abs(got.r - want.r), abs(got.g - want.g), abs(got.b - want.b)};
      for (int v : d) worst = v > worst ? v : worst;
      ASSERT_LE(worst, tolerance) << "pixel " << x << "," << y << " got " << rgba_text(got) << " want "
                                  << rgba_text(want);
    }
}

Rgba rgb_source(const unsigned char *p) { return Rgba{p[0], p[1], p[2], 255}; }
Rgba grey_source(const unsigned char *p) { return Rgba{p[0], p[0], p[0], 255}; }

TEST(GraphImageJpeg, RgbDecodesCloseToTheSource) {
  struct {
    const char *name;
    int width, height;
    bool progressive;
  } rows[] = {{"16x8 baseline", 16, 8, false}, {"odd 13x7 baseline", 13, 7, false},
              {"21x11 progressive", 21, 11, true}, {"1x1", 1, 1, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    JpegPicture p = smooth_picture(row.width, row.height, 3, JCS_RGB);
    p.progressive = row.progressive;
    Bytes data = encode_jpeg(p);
    GraphImage *image = graph_image_load("jpg", data.data(), data.size());
    ASSERT_NE(image, nullptr);
    expect_close(image, p, 6, rgb_source);
    graph_image_free(image);
  }
}

TEST(GraphImageJpeg, TopRowOfTheFileIsTheFirstRow) {
  JpegPicture p{16, 16, 3, JCS_RGB, JCS_YCbCr, false, false, {}};
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16 * 3; x++) p.pixels.push_back(y < 8 ? 0 : 255);
  Bytes data = encode_jpeg(p);
  GraphImage *image = graph_image_load("jpg", data.data(), data.size());
  ASSERT_NE(image, nullptr);
  expect_close(image, p, 4, rgb_source);
  graph_image_free(image);
}

TEST(GraphImageJpeg, GreyBecomesEqualRgb) {
  JpegPicture p = smooth_picture(9, 7, 1, JCS_GRAYSCALE);
  Bytes data = encode_jpeg(p);
  GraphImage *image = graph_image_load("jpg", data.data(), data.size());
  ASSERT_NE(image, nullptr);
  expect_close(image, p, 3, grey_source);
  for (int i = 0; i < 9 * 7; i++) {
    const unsigned char *px = image->pixels + 3 * i;
    ASSERT_TRUE(px[0] == px[1] && px[1] == px[2]) << "pixel " << i;
  }
  graph_image_free(image);
}

/* Ink amounts (0 = none, 255 = full) and the colour they print. */
struct InkCase {
  unsigned char c, m, y, k;
};

const InkCase inks[] = {
    {0, 0, 0, 0},       {255, 0, 0, 0},     {0, 255, 0, 0}, {0, 0, 255, 0},   {0, 0, 0, 255},
    {0, 0, 0, 128},     {64, 128, 192, 0},  {200, 30, 90, 60}, {255, 255, 255, 255}, {20, 220, 120, 200},
};

int printed(int ink, int black) { return (255 - ink) * (255 - black) / 255; }

/* How the test file stores the inks. */
struct CmykEncoding {
  const char *name;
  J_COLOR_SPACE stored;
  bool adobe;
  bool inverted; /* Adobe files store 255 - ink */
};

const CmykEncoding cmyk_encodings[] = {
    {"CMYK without Adobe marker, plain inks", JCS_CMYK, false, false},
    {"CMYK with Adobe marker, inverted inks", JCS_CMYK, true, true},
    {"YCCK (Adobe), inverted inks", JCS_YCCK, true, true},
};

TEST(GraphImageJpeg, CmykAndYcckBecomeRgb) {
  for (const CmykEncoding &enc : cmyk_encodings)
    for (const InkCase &ink : inks) {
      char name[128];
      snprintf(name, sizeof name, "%s: C%d M%d Y%d K%d", enc.name, ink.c, ink.m, ink.y, ink.k);
      SCOPED_TRACE(name);
      unsigned char stored[4] = {ink.c, ink.m, ink.y, ink.k};
      if (enc.inverted)
        for (unsigned char &v : stored) v = (unsigned char)(255 - v);
      JpegPicture p = uniform_picture(4, JCS_CMYK, enc.stored, enc.adobe, stored);
      Bytes data = encode_jpeg(p);
      GraphImage *image = graph_image_load("jpg", data.data(), data.size());
      ASSERT_NE(image, nullptr);
      expect_layout(image, 16, 16, GRAPH_PIXEL_RGB);
      Rgba want{printed(ink.c, ink.k), printed(ink.m, ink.k), printed(ink.y, ink.k), 255};
      for (int i = 0; i < 16 * 16; i++) {
        Rgba got = pixel_at(image, i % 16, i / 16);
        ASSERT_TRUE(abs(got.r - want.r) <= 3 && abs(got.g - want.g) <= 3 && abs(got.b - want.b) <= 3)
            << "pixel " << i << " got " << rgba_text(got) << " want " << rgba_text(want);
      }
      graph_image_free(image);
    }
}

std::vector<Sample> jpeg_samples() {
  JpegPicture progressive = smooth_picture(20, 12, 3, JCS_RGB);
  progressive.progressive = true;
  const unsigned char ink[4] = {10, 200, 60, 30};
  return {
      {"RGB baseline", encode_jpeg(smooth_picture(16, 16, 3, JCS_RGB))},
      {"grey", encode_jpeg(smooth_picture(9, 9, 1, JCS_GRAYSCALE))},
      {"RGB progressive", encode_jpeg(progressive)},
      {"Adobe CMYK", encode_jpeg(uniform_picture(4, JCS_CMYK, JCS_CMYK, true, ink))},
  };
}

TEST(GraphImageJpeg, TruncatedAtEveryLengthGivesNone) {
  for (const Sample &s : jpeg_samples()) {
    SCOPED_TRACE(s.name);
    for (size_t cut = 0; cut < s.data.size(); cut++) {
      Exact copy(s.data.data(), cut);
      GraphImage *image = graph_image_load("jpg", copy.data, cut);
      EXPECT_EQ(image, nullptr) << "cut at " << cut << " of " << s.data.size();
      graph_image_free(image);
    }
  }
}

/* A file cut inside its first scan's data with an end-of-image marker put
   back: libjpeg only warns ("premature end of data segment") and fills the
   rest with grey; the load treats that as damage. (A progressive file cut
   between two scans is a valid, coarser picture, so cuts stay inside the
   scan.) */
TEST(GraphImageJpeg, ScanDataEndingEarlyIsRefused) {
  for (const Sample &s : jpeg_samples()) {
    SCOPED_TRACE(s.name);
    size_t scan = 0, next_marker = 0;
    for (size_t i = 2; i + 1 < s.data.size(); i++)
      if (s.data[i] == 0xff && s.data[i + 1] == 0xda) {
        scan = i + 2 + ((size_t)s.data[i + 2] << 8) + s.data[i + 3];
        break;
      }
    ASSERT_NE(scan, 0u);
    /* The scan's data ends at the first 0xff not followed by a stuffed 0x00. */
    for (size_t i = scan; i + 1 < s.data.size() && !next_marker; i++)
      if (s.data[i] == 0xff && s.data[i + 1] != 0x00) next_marker = i;
    ASSERT_GT(next_marker, scan + 2);
    for (size_t cut = scan + 1; cut < next_marker - 1; cut++) {
      if (s.data[cut - 1] == 0xff) continue; /* would make 0xff 0xff 0xd9, a fill byte */
      Bytes data(s.data.begin(), s.data.begin() + (ptrdiff_t)cut);
      data.push_back(0xff);
      data.push_back(0xd9);
      Exact copy(data.data(), data.size());
      GraphImage *image = graph_image_load("jpg", copy.data, data.size());
      EXPECT_EQ(image, nullptr) << "cut at " << cut << ", scan data " << scan << " to " << next_marker;
      graph_image_free(image);
    }
  }
}

/* Where the segments that structure a JPEG start: start of frame and the
   first start of scan (each: the 0xff, the code and the two length bytes). */
std::vector<size_t> structure_bytes(const Bytes &data) {
  std::vector<size_t> at;
  for (size_t i = 2; i + 3 < data.size();) {
    if (data[i] != 0xff) return at;
    int code = data[i + 1];
    if ((code >= 0xc0 && code <= 0xc2) || code == 0xda)
      for (size_t k = i; k < i + 4; k++) at.push_back(k);
    if (code == 0xda) return at;
    i += 2 + ((size_t)data[i + 2] << 8) + data[i + 3];
  }
  return at;
}

/* A corrupted byte can still decode to a picture (JPEG carries no checksum:
   a changed quantisation value or an unused Huffman code is a valid file),
   so a result must only be a whole, consistent image, and the decoder must
   never read outside the data (the sanitizer build checks). Damage to the
   start-of-image marker, and the inverted bytes of the frame and scan
   headers, must be refused. */
TEST(GraphImageJpeg, CorruptedBytesNeverCrashAndStructureDamageIsRefused) {
  const unsigned char masks[] = {0xff, 0x01, 0x80};
  for (const Sample &s : jpeg_samples()) {
    SCOPED_TRACE(s.name);
    std::vector<size_t> structure = structure_bytes(s.data);
    ASSERT_EQ(structure.size(), 8u) << "frame and scan headers found";
    for (unsigned char mask : masks)
      for (size_t at = 0; at < s.data.size(); at++) {
        Exact copy(s.data.data(), s.data.size());
        copy.data[at] ^= mask;
        GraphImage *image = graph_image_load("jpg", copy.data, s.data.size());
        bool must_refuse =
            at < 2 || (mask == 0xff && std::find(structure.begin(), structure.end(), at) != structure.end());
        if (must_refuse) {
          EXPECT_EQ(image, nullptr) << "byte " << at << " xor " << (int)mask;
        }
        if (image) {
          EXPECT_EQ(image->format, GRAPH_PIXEL_RGB);
          EXPECT_EQ(image->row_bytes, image->width * 3);
          EXPECT_TRUE(image->width > 0 && image->width <= GRAPH_IMAGE_MAX_SIDE);
          EXPECT_TRUE(image->height > 0 && image->height <= GRAPH_IMAGE_MAX_SIDE);
          touch(image);
        }
        graph_image_free(image);
      }
  }
}

/* Finds the start-of-frame marker's size fields (height at +5, width at +7). */
size_t sof_at(const Bytes &data) {
  for (size_t i = 2; i + 8 < data.size(); i++)
    if (data[i] == 0xff && (data[i + 1] == 0xc0 || data[i + 1] == 0xc2)) return i;
  return 0;
}

TEST(GraphImageJpeg, AbsurdOrEmptySizesAreRefused) {
  const SizeCase sizes[] = {
      {16385, 16, "wider than 16384"}, {16, 16385, "taller than 16384"},
      {16384, 4100, "more than 64M pixels"}, {0, 16, "no columns"}, {16, 0, "no rows"},
      {65535, 65535, "largest the header can say"},
  };
  Bytes base = encode_jpeg(smooth_picture(16, 16, 3, JCS_RGB));
  size_t sof = sof_at(base);
  ASSERT_NE(sof, 0u);
  for (const SizeCase &row : sizes) {
    SCOPED_TRACE(row.why);
    Bytes data = base;
    data[sof + 5] = (unsigned char)(row.height >> 8);
    data[sof + 6] = (unsigned char)row.height;
    data[sof + 7] = (unsigned char)(row.width >> 8);
    data[sof + 8] = (unsigned char)row.width;
    GraphImage *image = graph_image_load("jpg", data.data(), data.size());
    EXPECT_EQ(image, nullptr);
    graph_image_free(image);
  }
}

TEST(GraphImageJpeg, PngDataAndNoiseAreRefused) {
  Bytes png = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 4, 4));
  GraphImage *a = graph_image_load("jpg", png.data(), png.size());
  EXPECT_EQ(a, nullptr);
  graph_image_free(a);
  Bytes noise;
  for (int i = 0; i < 4096; i++) noise.push_back((unsigned char)(i * 7919 % 251));
  GraphImage *b = graph_image_load("jpg", noise.data(), noise.size());
  EXPECT_EQ(b, nullptr);
  graph_image_free(b);
  /* Only the start-of-image marker. */
  const unsigned char soi[] = {0xff, 0xd8};
  Exact copy(soi, sizeof soi);
  GraphImage *c = graph_image_load("jpg", copy.data, sizeof soi);
  EXPECT_EQ(c, nullptr);
  graph_image_free(c);
}

TEST(GraphImagePixelFormats, EveryRowNamesEachByteOfItsPixelOnce) {
  const struct {
    const char *name;
    int bytes;
    const char *order; /* channel letter per byte */
  } rows[] = {{"RGB", 3, "RGB"}, {"BGR", 3, "BGR"}, {"RGBA", 4, "RGBA"},
              {"BGRA", 4, "BGRA"}, {"ARGB", 4, "ARGB"}, {"ABGR", 4, "ABGR"}};
  ASSERT_EQ(sizeof rows / sizeof rows[0], (size_t)GRAPH_PIXEL_FORMAT_COUNT);
  for (int i = 0; i < GRAPH_PIXEL_FORMAT_COUNT; i++) {
    const GraphPixelFormat &f = graph_pixel_formats[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(f.name, rows[i].name);
    EXPECT_EQ(f.bytes_per_pixel, rows[i].bytes);
    char order[5] = {0, 0, 0, 0, 0};
    order[f.r] = 'R';
    order[f.g] = 'G';
    order[f.b] = 'B';
    if (f.a >= 0) order[f.a] = 'A';
    EXPECT_STREQ(order, rows[i].order);
  }
}


/* ---- PNG encoding (graph_image_write_png) ---- */

struct SinkState {
  Bytes bytes;
  long budget; /* bytes the sink accepts before it stops; negative: no limit */
};

int sink_write(void *state, const unsigned char *data, size_t size) {
  SinkState *s = static_cast<SinkState *>(state);
  if (s->budget >= 0 && (long)(s->bytes.size() + size) > s->budget) return 0;
  s->bytes.insert(s->bytes.end(), data, data + size);
  return 1;
}

/* A width x height image whose every byte differs from its neighbours. */
GraphImage pattern_image(int width, int height, int format, Bytes *pixels) {
  int bpp = graph_pixel_formats[format].bytes_per_pixel;
  pixels->resize((size_t)width * height * bpp);
  for (size_t i = 0; i < pixels->size(); i++) (*pixels)[i] = (unsigned char)(i * 37 + 11);
  return GraphImage{width, height, width * bpp, bpp, format, pixels->data()};
}

std::string written_message(const GraphImage &image, long budget, int *ok) {
  SinkState state = {Bytes(), budget};
  GraphByteSink sink = {sink_write, &state};
  CalcStream err;
  calc_stream_buffer_init(&err);
  *ok = graph_image_write_png(&image, &sink, &err);
  std::string text = err.text;
  calc_stream_buffer_free(&err);
  return text;
}

TEST(GraphImagePngWrite, WrittenPicturesDecodeToTheSamePixels) {
  const struct {
    int width, height, format;
    const char *why;
  } cases[] = {
      {1, 1, GRAPH_PIXEL_RGB, "one pixel"},
      {3, 2, GRAPH_PIXEL_RGB, "rows of 9 bytes: not a multiple of 4"},
      {5, 7, GRAPH_PIXEL_RGBA, "alpha kept"},
      {64, 3, GRAPH_PIXEL_RGBA, "wide"},
      {2, 300, GRAPH_PIXEL_RGB, "tall: rows stay in order"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    Bytes pixels;
    GraphImage image = pattern_image(c.width, c.height, c.format, &pixels);
    SinkState state = {Bytes(), -1};
    GraphByteSink sink = {sink_write, &state};
    ASSERT_EQ(graph_image_write_png(&image, &sink, nullptr), 1);
    GraphImage *back = graph_image_load("png", state.bytes.data(), state.bytes.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, c.width);
    EXPECT_EQ(back->height, c.height);
    EXPECT_EQ(back->format, c.format);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back->pixels)) << "pixels differ";
    graph_image_free(back);
  }
}

TEST(GraphImagePngWrite, RefusalsAndStoppedSinksReturnZeroWithAMessage) {
  Bytes pixels;
  GraphImage rgb = pattern_image(4, 4, GRAPH_PIXEL_RGB, &pixels);
  GraphImage bgr = rgb;
  bgr.format = GRAPH_PIXEL_BGR;
  GraphImage empty = rgb;
  empty.height = 0;
  GraphImage no_pixels = rgb;
  no_pixels.pixels = nullptr;
  const struct {
    const GraphImage *image;
    long budget;
    const char *message; /* part of the message */
    const char *why;
  } cases[] = {
      {&bgr, -1, "RGB and RGBA", "a format PNG does not store as is"},
      {&empty, -1, "RGB and RGBA", "no rows"},
      {&no_pixels, -1, "RGB and RGBA", "no pixel buffer"},
      {&rgb, 0, "libpng", "a sink that takes nothing"},
      {&rgb, 40, "libpng", "a sink that stops after the header"},
  };
  for (const auto &c : cases) {
    int ok = -1;
    std::string message = written_message(*c.image, c.budget, &ok);
    EXPECT_EQ(ok, 0) << c.why;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
  }
}

/* ---- Decoding with a reason, and without keeping pixels ---- */

struct StatusCase {
  const char *why;
  const char *type;
  Bytes data;
  GraphImageStatus status; /* of a full decode */
  bool header_sound;       /* the header alone decodes: GRAPH_DECODE_HEADER gives OK */
  int width, height;       /* when it decodes */
};

Bytes jpeg_with_size(int width, int height) {
  Bytes data = encode_jpeg(smooth_picture(16, 16, 3, JCS_RGB));
  size_t sof = sof_at(data);
  EXPECT_NE(sof, 0u);
  data[sof + 5] = (unsigned char)(height >> 8);
  data[sof + 6] = (unsigned char)height;
  data[sof + 7] = (unsigned char)(width >> 8);
  data[sof + 8] = (unsigned char)width;
  return data;
}

/* A PNG whose compressed image data is zeroed: the header is sound, the rows are not. */
Bytes png_with_broken_rows() {
  Bytes data = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 7, 5));
  for (size_t i = 8 + 25 + 8; i + 12 < data.size(); i++) data[i] = 0;
  return data;
}

TEST(GraphImageDecode, EachModeSaysWhyAndKeepsPixelsOnlyWhenAsked) {
  const StatusCase cases[] = {
      {"RGB PNG", "png", encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 7, 5)), GRAPH_IMAGE_OK, true, 7, 5},
      {"interlaced RGBA PNG", "PNG", encode_png(make_picture(PNG_COLOR_TYPE_RGB_ALPHA, 8, 9, 6, true)),
       GRAPH_IMAGE_OK, true, 9, 6},
      {"JPEG", "jpg", encode_jpeg(smooth_picture(12, 4, 3, JCS_RGB)), GRAPH_IMAGE_OK, true, 12, 4},
      {"PNG wider than the side limit", "png", png_with_size(16385, 1), GRAPH_IMAGE_TOO_LARGE, false, 0, 0},
      {"PNG beyond libpng's own limits", "png", png_with_size(2000000, 2000000), GRAPH_IMAGE_TOO_LARGE, false, 0, 0},
      {"PNG of more pixels than the limit", "png", png_with_size(16384, 4097), GRAPH_IMAGE_TOO_LARGE, false, 0, 0},
      {"JPEG taller than the side limit", "jpg", jpeg_with_size(16, 16385), GRAPH_IMAGE_TOO_LARGE, false, 0, 0},
      {"PNG claiming more rows than its data holds", "png", png_with_size(8000, 8000), GRAPH_IMAGE_CORRUPT, false, 0,
       0},
      {"PNG whose rows are damaged", "png", png_with_broken_rows(), GRAPH_IMAGE_CORRUPT, true, 7, 5},
      {"PNG cut short", "png", [] {
         Bytes d = encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 30, 30));
         d.resize(d.size() - 20); /* the end chunk and the tail of the image data */
         return d;
       }(), GRAPH_IMAGE_CORRUPT, true, 30, 30},
      {"grey PNG", "png", encode_png(make_picture(PNG_COLOR_TYPE_GRAY, 8, 3, 3)), GRAPH_IMAGE_UNSUPPORTED, false, 0,
       0},
      {"16-bit PNG", "png", encode_png(make_picture(PNG_COLOR_TYPE_RGB, 16, 3, 3)), GRAPH_IMAGE_UNSUPPORTED, false,
       0, 0},
      {"noise as PNG", "png", Bytes(64, 'q'), GRAPH_IMAGE_CORRUPT, false, 0, 0},
      {"a type of neither kind", "bmp", encode_png(make_picture(PNG_COLOR_TYPE_RGB, 8, 2, 2)),
       GRAPH_IMAGE_UNKNOWN_TYPE, false, 0, 0},
  };
  const GraphDecodeMode modes[] = {GRAPH_DECODE_HEADER, GRAPH_DECODE_CHECK, GRAPH_DECODE_PIXELS};
  for (const StatusCase &c : cases) {
    for (GraphDecodeMode mode : modes) {
      SCOPED_TRACE(std::string(c.why) + ", mode " + std::to_string((int)mode));
      GraphImageStatus want = mode == GRAPH_DECODE_HEADER && c.header_sound ? GRAPH_IMAGE_OK : c.status;
      GraphImageStatus status = GRAPH_IMAGE_OK;
      GraphImage *image = graph_image_decode(c.type, c.data.data(), c.data.size(), mode, &status);
      EXPECT_EQ(status, want);
      ASSERT_EQ(image != nullptr, want == GRAPH_IMAGE_OK);
      if (!image) continue;
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.height);
      if (mode != GRAPH_DECODE_PIXELS) {
        EXPECT_EQ(image->pixels, nullptr);
      } else {
        /* The same picture as the plain loader's. */
        GraphImage *plain = graph_image_load(c.type, c.data.data(), c.data.size());
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(image->format, plain->format);
        EXPECT_EQ(memcmp(image->pixels, plain->pixels, (size_t)plain->row_bytes * plain->height), 0);
        graph_image_free(plain);
      }
      graph_image_free(image);
    }
  }
}

/* An 8-bit RGB PNG of zero pixels, compressed a row at a time: a large
   picture in few bytes, made without holding it. */
Bytes zero_png(uint32_t width, uint32_t height) {
  auto chunk = [](Bytes *out, const char *type, const Bytes &body) {
    uint32_t n = (uint32_t)body.size();
    for (int i = 0; i < 4; i++) out->push_back((unsigned char)(n >> (24 - 8 * i)));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), body.begin(), body.end());
    uLong crc = crc32(0L, &(*out)[start], (uInt)(out->size() - start));
    for (int i = 0; i < 4; i++) out->push_back((unsigned char)(crc >> (24 - 8 * i)));
  };
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  for (uint32_t v : {width, height})
    for (int i = 0; i < 4; i++) ihdr.push_back((unsigned char)(v >> (24 - 8 * i)));
  ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  chunk(&out, "IHDR", ihdr);
  Bytes row((size_t)width * 3 + 1, 0), idat(1 << 16);
  Bytes compressed;
  z_stream z{};
  deflateInit(&z, 9);
  for (uint32_t y = 0; y < height; y++) {
    z.next_in = row.data();
    z.avail_in = (uInt)row.size();
    int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = idat.data();
      z.avail_out = (uInt)idat.size();
      deflate(&z, flush);
      compressed.insert(compressed.end(), idat.data(), idat.data() + (idat.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk(&out, "IDAT", compressed);
  chunk(&out, "IEND", Bytes());
  return out;
}

/* Bytes of address space in use, from /proc/self/statm. */
long address_space_in_use() {
  FILE *f = fopen("/proc/self/statm", "r");
  long pages = 0;
  if (f) {
    if (fscanf(f, "%ld", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

/* In a child limited to a little more address space than it uses: a
   100 MB picture cannot be held, and says so; checking it needs one row. */
TEST(GraphImageDecode, APictureThatCannotBeHeldIsOutOfMemoryAndCanStillBeChecked) {
  Bytes data = zero_png(8192, 4096);
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)(address_space_in_use() + (48L << 20));
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    GraphImageStatus status = GRAPH_IMAGE_OK;
    GraphImage *image = graph_image_decode("png", data.data(), data.size(), GRAPH_DECODE_PIXELS, &status);
    if (image || status != GRAPH_IMAGE_NO_MEMORY) _exit(1);
    image = graph_image_decode("png", data.data(), data.size(), GRAPH_DECODE_CHECK, &status);
    if (!image || status != GRAPH_IMAGE_OK || image->width != 8192) _exit(2);
    graph_image_free(image);
    _exit(0);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "1: a full decode did not report out of memory; 2: the check failed; "
                                        "10: no limit could be set";
}

} // namespace
