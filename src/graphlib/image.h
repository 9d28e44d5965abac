/* Images: decodes PNG and JPEG data held in memory into pixel buffers, and
   encodes pixel buffers as PNG.

   No GL calls and no process exit: corrupt, truncated or absurdly large data
   gives no image (for PNG any chunk with a bad CRC, ancillary ones included;
   for JPEG errors and the warnings that mean damaged entropy-coded data). Rows are tightly packed (row_bytes = width x bytes per
   pixel), the first row is the top of the picture. */
#ifndef VANTREL_GRAPHLIB_IMAGE_H
#define VANTREL_GRAPHLIB_IMAGE_H

#include <cstddef>

#include "engine/stream.h"

/* Rows of graph_pixel_formats. The loaders produce only RGB and RGBA. */
enum {
  GRAPH_PIXEL_RGB,
  GRAPH_PIXEL_BGR,
  GRAPH_PIXEL_RGBA,
  GRAPH_PIXEL_BGRA,
  GRAPH_PIXEL_ARGB,
  GRAPH_PIXEL_ABGR,
  GRAPH_PIXEL_FORMAT_COUNT
};

/* Where each channel sits within a pixel. */
struct GraphPixelFormat {
  const char *name;    /* "RGB", "BGRA", ... */
  int bytes_per_pixel; /* 3 or 4 */
  int r, g, b;         /* byte positions */
  int a;               /* byte position, -1 for none */
};

extern const GraphPixelFormat graph_pixel_formats[GRAPH_PIXEL_FORMAT_COUNT]; /* ORDER GRAPH_PIXEL */

/* A decoded image. The record and its pixels are malloc'ed and belong to
   the caller: graph_image_free, or free() on both. */
struct GraphImage {
  int width;           /* pixels per row */
  int height;          /* rows */
  int row_bytes;       /* width x bytes_per_pixel */
  int bytes_per_pixel; /* 3 or 4 */
  int format;          /* GRAPH_PIXEL_ row */
  unsigned char *pixels; /* height rows of row_bytes, first row = top of the picture */
};

/* Images larger than this are refused before any pixel buffer is allocated. */
enum { GRAPH_IMAGE_MAX_SIDE = 16384 };
static const long long GRAPH_IMAGE_MAX_PIXELS = 64LL * 1024 * 1024;

/* Why a decode gave no image. */
enum GraphImageStatus {
  GRAPH_IMAGE_OK,
  GRAPH_IMAGE_UNKNOWN_TYPE, /* the type text is neither png nor jpg */
  GRAPH_IMAGE_UNSUPPORTED,  /* a kind of pixels the loader does not take (grey, palette, 16-bit PNG) */
  GRAPH_IMAGE_CORRUPT,      /* damaged or truncated data, or not the type it claims */
  GRAPH_IMAGE_TOO_LARGE,    /* sides or pixel count beyond the limits above */
  GRAPH_IMAGE_NO_MEMORY     /* a buffer could not be allocated */
};

/* How much of the data graph_image_decode reads. */
enum GraphDecodeMode {
  GRAPH_DECODE_HEADER, /* the header only: size and format, pixels null */
  GRAPH_DECODE_CHECK,  /* every row, one row of memory at a time: pixels null */
  GRAPH_DECODE_PIXELS  /* the whole picture into pixels */
};

/* graph_image_load that says why it failed (status may be null) and can
   stop short of keeping the pixels: a caller that needs only the size and
   format, or only to know that the data decodes, then holds no picture
   in memory. The image record comes back in every mode (pixels null but
   for GRAPH_DECODE_PIXELS); null with *status set on failure. */
GraphImage *graph_image_decode(const char *type, const void *data, size_t size, GraphDecodeMode mode,
                               GraphImageStatus *status);

/* Decodes size bytes of data. type is compared by its first three
   characters, ignoring case: "png" or "jpg" (so a name's last three letters
   can be passed: "PNG" loads, "peg" of a .jpeg name does not). PNG must be
   8-bit RGB or RGBA and keeps its channels (GRAPH_PIXEL_RGB or _RGBA); grey,
   palette and 16-bit PNG give none. JPEG always gives GRAPH_PIXEL_RGB: grey
   files have R = G = B, CMYK and YCCK files (Adobe's inverted ink values
   when the file has an Adobe marker) are converted to RGB. Null for none. */
GraphImage *graph_image_load(const char *type, const void *data, size_t size);

/* Decodes PNG data into GRAPH_PIXEL_RGBA, whatever its colour type or bit
   depth: grey is copied to R, G and B, a palette is looked up, 16-bit
   channels are scaled to 8 bits, transparency becomes alpha, and opaque
   images get alpha 255. Null for none (not a PNG, corrupt, too large). */
GraphImage *graph_image_load_rgba(const void *data, size_t size);

/* Frees the pixels and the record; null is fine. */
void graph_image_free(GraphImage *image);

/* Where encoded bytes go: write returns 1, or 0 to stop the encoding. */
struct GraphByteSink {
  int (*write)(void *state, const unsigned char *data, size_t size);
  void *state;
};

/* Encodes an 8-bit GRAPH_PIXEL_RGB or GRAPH_PIXEL_RGBA image as PNG into
   sink, first row at the top. Returns 1, or 0 with a message on err (null:
   dropped) for another format, a sink that stops, or a libpng failure. */
int graph_image_write_png(const GraphImage *image, GraphByteSink *sink, CalcStream *err);

#endif
