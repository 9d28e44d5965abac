/* PNG bytes made by tests into memory, 8-bit rows as given, through the graph library's encoder. */
#ifndef VANTREL_TESTS_PNG_WRITE_H
#define VANTREL_TESTS_PNG_WRITE_H

#include <png.h>

#include <vector>

#include <cstdio>

#include "graphlib/image.h"
#include "graphlib/offscreen.h"

namespace png_write_detail {

inline int append(void *state, const unsigned char *data, size_t size) {
  auto *out = static_cast<std::vector<unsigned char> *>(state);
  out->insert(out->end(), data, data + size);
  return 1;
}

}  // namespace png_write_detail

/* Writes the offscreen framebuffer's pixels to path as PNG, for looking at
   a test's picture by hand; false when there is no framebuffer or the file
   cannot be written. */
inline bool test_png_dump(const char *path) {
  GraphImage *image = graph_offscreen_read(nullptr);
  if (!image) return false;
  std::vector<unsigned char> bytes;
  GraphByteSink sink = {png_write_detail::append, &bytes};
  bool ok = graph_image_write_png(image, &sink, nullptr) == 1;
  graph_image_free(image);
  FILE *f = ok ? fopen(path, "wb") : nullptr;
  ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = fclose(f) == 0 && ok;
  return ok;
}

/* Encodes height rows of 8-bit samples (colour: PNG_COLOR_TYPE_RGB or
   PNG_COLOR_TYPE_RGB_ALPHA); false when the encoder refused. */
inline bool test_png_encode(std::vector<std::vector<unsigned char>> rows, int width, int colour,
                            std::vector<unsigned char> *out) {
  const bool rgba = colour == PNG_COLOR_TYPE_RGB_ALPHA;
  if (!rgba && colour != PNG_COLOR_TYPE_RGB) return false;
  const int bytes_per_pixel = rgba ? 4 : 3;
  const size_t row_bytes = (size_t)width * (size_t)bytes_per_pixel;
  std::vector<unsigned char> pixels;
  for (auto &r : rows) {
    if (r.size() < row_bytes) return false;
    pixels.insert(pixels.end(), r.begin(), r.begin() + (long)row_bytes);
  }
  GraphImage image = {width, (int)rows.size(), (int)row_bytes, bytes_per_pixel,
                      rgba ? GRAPH_PIXEL_RGBA : GRAPH_PIXEL_RGB, pixels.data()};
  GraphByteSink sink = {png_write_detail::append, out};
  return graph_image_write_png(&image, &sink, nullptr) == 1;
}

#endif
