// libFuzzer target: decodes arbitrary bytes as PNG, as JPEG and as PNG
// converted to RGBA, and checks the shape of what comes back.
#include <cstdint>
#include <cstdio>

#include "graphlib/image.h"

static void check(GraphImage *image, int want_format) {
  if (!image) return;
  if (want_format >= 0 && image->format != want_format) __builtin_trap();
  if (image->format < 0 || image->format >= GRAPH_PIXEL_FORMAT_COUNT ||
      image->bytes_per_pixel != graph_pixel_formats[image->format].bytes_per_pixel)
    __builtin_trap();
  if (image->width <= 0 || image->height <= 0 || image->width > GRAPH_IMAGE_MAX_SIDE ||
      image->height > GRAPH_IMAGE_MAX_SIDE)
    __builtin_trap();
  if (image->row_bytes != image->width * image->bytes_per_pixel) __builtin_trap();
  // Touch the first and last byte so that a short buffer shows.
  const unsigned char *p = image->pixels;
  volatile unsigned char sink = p[0];
  sink = p[(size_t)image->row_bytes * image->height - 1];
  (void)sink;
  graph_image_free(image);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GraphImage *png = graph_image_load("png", data, size);
  if (png && png->format != GRAPH_PIXEL_RGB && png->format != GRAPH_PIXEL_RGBA) __builtin_trap();
  check(png, -1);
  check(graph_image_load("jpg", data, size), GRAPH_PIXEL_RGB);
  check(graph_image_load_rgba(data, size), GRAPH_PIXEL_RGBA);
  return 0;
}
