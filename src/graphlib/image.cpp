/* Images: owns the PNG (libpng) and JPEG (libjpeg) decoders over data held in memory and the PNG encoder. */
#include "graphlib/image.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio> /* jpeglib.h needs FILE and size_t first */
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

const GraphPixelFormat graph_pixel_formats[GRAPH_PIXEL_FORMAT_COUNT] = {
    {"RGB", 3, 0, 1, 2, -1},  /* GRAPH_PIXEL_RGB */
    {"BGR", 3, 2, 1, 0, -1},  /* GRAPH_PIXEL_BGR */
    {"RGBA", 4, 0, 1, 2, 3},  /* GRAPH_PIXEL_RGBA */
    {"BGRA", 4, 2, 1, 0, 3},  /* GRAPH_PIXEL_BGRA */
    {"ARGB", 4, 1, 2, 3, 0},  /* GRAPH_PIXEL_ARGB */
    {"ABGR", 4, 3, 2, 1, 0},  /* GRAPH_PIXEL_ABGR */
};

/* True when a width x height picture is within the size limits. */
static bool size_allowed(unsigned long width, unsigned long height) {
  return width > 0 && height > 0 && width <= GRAPH_IMAGE_MAX_SIDE && height <= GRAPH_IMAGE_MAX_SIDE &&
         (long long)width * (long long)height <= GRAPH_IMAGE_MAX_PIXELS;
}

/* An image record of the given size and format, with its pixel buffer when
   pixels is true; null when either cannot be allocated. */
static GraphImage *image_alloc(int width, int height, int format, bool pixels) {
  GraphImage *image = static_cast<GraphImage *>(calloc(1, sizeof(GraphImage)));
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  image->format = format;
  image->bytes_per_pixel = graph_pixel_formats[format].bytes_per_pixel;
  image->row_bytes = width * image->bytes_per_pixel;
  if (!pixels) return image;
  image->pixels = static_cast<unsigned char *>(malloc((size_t)image->row_bytes * (size_t)height));
  if (!image->pixels) {
    free(image);
    return nullptr;
  }
  return image;
}

void graph_image_free(GraphImage *image) {
  if (!image) return;
  free(image->pixels);
  free(image);
}

/* {====== PNG

   WARNING: libpng reports errors by longjmp back into png_decode. Everything
   that must survive the jump lives in a PngJob of the caller's frame, reached
   through a pointer that png_decode never changes, and no object with a
   destructor lives in the frames the jump leaves. */

static const size_t PNG_SIGNATURE_BYTES = 8;

/* Deflate turns one byte into at most 1032 (a 258-byte match in two bits).
   A header whose rows need more data than that is refused before the
   pixel buffer is allocated. */
static const uint64_t DEFLATE_MAX_RATIO = 1032;

struct PngJob {
  png_structp png;
  png_infop info;
  const unsigned char *data;
  size_t size;
  size_t pos;        /* next byte the read function hands out */
  bool rgba;         /* graph_image_load_rgba: convert any PNG to RGBA */
  GraphDecodeMode mode;
  GraphImageStatus status; /* why png_decode returned 0 */
  GraphImage *image; /* owned until the decode succeeds */
  png_bytep *rows;   /* row pointers into image->pixels, or the one row of a check; owned */
};

/* libpng names an allocation failure with "memory" in its message, and a
   header over the size limits with a warning that it "exceeds" them. */
static void png_fail(png_structp png, png_const_charp message) {
  PngJob *job = static_cast<PngJob *>(png_get_error_ptr(png));
  if (job && message && strstr(message, "memory")) job->status = GRAPH_IMAGE_NO_MEMORY;
  png_longjmp(png, 1);
}
static void png_warn(png_structp png, png_const_charp message) {
  PngJob *job = static_cast<PngJob *>(png_get_error_ptr(png));
  if (job && message && strstr(message, "exceeds")) job->status = GRAPH_IMAGE_TOO_LARGE;
}

/* Copies the requested bytes; running past the end of the data is an error. */
static void png_read_memory(png_structp png, png_bytep out, size_t count) {
  PngJob *job = static_cast<PngJob *>(png_get_io_ptr(png));
  if (count > job->size - job->pos) png_error(png, "read past the end of the data");
  memcpy(out, job->data + job->pos, count);
  job->pos += count;
}

/* Asks libpng for 8-bit RGBA whatever the file holds. */
static void png_want_rgba(png_structp png, png_infop info, int depth, int colour) {
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    alpha = true;
  }
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
}

/* 1 with job->image filled, 0 on any failure (the caller frees what the job holds). */
static int png_decode(PngJob *job) {
  job->status = GRAPH_IMAGE_CORRUPT; /* until a more precise reason is known */
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_set_read_fn(job->png, job, png_read_memory);
  png_set_sig_bytes(job->png, (int)PNG_SIGNATURE_BYTES);
  /* A damaged ancillary chunk (tRNS changes pixels) is corruption too, not a warning. */
  png_set_crc_action(job->png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  png_set_user_limits(job->png, GRAPH_IMAGE_MAX_SIDE, GRAPH_IMAGE_MAX_SIDE);
  png_read_info(job->png, job->info);

  png_uint_32 width, height;
  int depth, colour, interlace;
  png_get_IHDR(job->png, job->info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (!size_allowed(width, height)) {
    job->status = GRAPH_IMAGE_TOO_LARGE;
    return 0;
  }
  /* The smallest row data the file can hold: every filtered row of the picture once. */
  uint64_t file_row_bits = (uint64_t)width * png_get_channels(job->png, job->info) * (uint64_t)depth;
  uint64_t least_raw = (uint64_t)height * ((file_row_bits + 7) / 8 + 1);
  if (least_raw > (uint64_t)job->size * DEFLATE_MAX_RATIO) return 0;

  int format;
  job->status = GRAPH_IMAGE_UNSUPPORTED;
  if (job->rgba) {
    png_want_rgba(job->png, job->info, depth, colour);
    format = GRAPH_PIXEL_RGBA;
  } else {
    if (depth != 8) return 0;
    if (colour == PNG_COLOR_TYPE_RGB)
      format = GRAPH_PIXEL_RGB;
    else if (colour == PNG_COLOR_TYPE_RGB_ALPHA)
      format = GRAPH_PIXEL_RGBA;
    else
      return 0;
  }
  int passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);

  int bpp = graph_pixel_formats[format].bytes_per_pixel;
  if (png_get_bit_depth(job->png, job->info) != 8 || png_get_channels(job->png, job->info) != bpp ||
      png_get_rowbytes(job->png, job->info) != (size_t)width * (size_t)bpp)
    return 0;

  job->status = GRAPH_IMAGE_NO_MEMORY;
  job->image = image_alloc((int)width, (int)height, format, job->mode == GRAPH_DECODE_PIXELS);
  if (!job->image) return 0;
  if (job->mode == GRAPH_DECODE_HEADER) {
    job->status = GRAPH_IMAGE_OK;
    return 1;
  }
  job->status = GRAPH_IMAGE_CORRUPT;
  if (job->mode == GRAPH_DECODE_CHECK) {
    /* Every pass of every row goes through one row buffer and is dropped. */
    job->rows = static_cast<png_bytep *>(malloc((size_t)job->image->row_bytes));
    if (!job->rows) {
      job->status = GRAPH_IMAGE_NO_MEMORY;
      return 0;
    }
    png_bytep row = reinterpret_cast<png_bytep>(job->rows);
    for (int pass = 0; pass < passes; pass++)
      for (png_uint_32 y = 0; y < height; y++) png_read_row(job->png, row, nullptr);
  } else {
    job->rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * height));
    if (!job->rows) {
      job->status = GRAPH_IMAGE_NO_MEMORY;
      return 0;
    }
    for (png_uint_32 y = 0; y < height; y++) job->rows[y] = job->image->pixels + (size_t)y * job->image->row_bytes;
    png_read_image(job->png, job->rows);
  }
  png_read_end(job->png, nullptr); /* checks the rest of the file up to IEND */
  job->status = GRAPH_IMAGE_OK;
  return 1;
}

static GraphImage *png_load(const void *data, size_t size, bool rgba, GraphDecodeMode mode,
                            GraphImageStatus *status) {
  *status = GRAPH_IMAGE_CORRUPT;
  if (!data || size < PNG_SIGNATURE_BYTES) return nullptr;
  if (png_sig_cmp(static_cast<png_const_bytep>(data), 0, PNG_SIGNATURE_BYTES) != 0) return nullptr;
  PngJob job;
  memset(&job, 0, sizeof job);
  job.data = static_cast<const unsigned char *>(data);
  job.size = size;
  job.pos = PNG_SIGNATURE_BYTES;
  job.rgba = rgba;
  job.mode = mode;
  *status = GRAPH_IMAGE_NO_MEMORY;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_fail, png_warn);
  if (!job.png) return nullptr;
  job.info = png_create_info_struct(job.png);
  int ok = job.info ? png_decode(&job) : 0;
  if (job.info) *status = job.status;
  png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  free(job.rows);
  if (ok) return job.image;
  graph_image_free(job.image);
  return nullptr;
}

GraphImage *graph_image_load_rgba(const void *data, size_t size) {
  GraphImageStatus status;
  return png_load(data, size, true, GRAPH_DECODE_PIXELS, &status);
}

/* }====== */

/* {====== JPEG

   WARNING: as with PNG, decoder errors longjmp back into jpeg_decode; the
   state lives in a JpegJob of the caller's frame. */

struct JpegError {
  jpeg_error_mgr pub; /* first: libjpeg sees only this part */
  jmp_buf jump;
  GraphImageStatus status; /* why the decode ended */
};

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError error;
  jpeg_source_mgr source;
  const JOCTET *data;
  size_t size;
  GraphDecodeMode mode;
  GraphImage *image;  /* owned until the decode succeeds */
  unsigned char *row; /* one decoder scanline; owned */
};

static void jpeg_fail(j_common_ptr cinfo) {
  JpegError *error = reinterpret_cast<JpegError *>(cinfo->err);
  int code = cinfo->err->msg_code;
  if (code == JERR_OUT_OF_MEMORY)
    error->status = GRAPH_IMAGE_NO_MEMORY;
  else if (code == JERR_IMAGE_TOO_BIG || code == JERR_WIDTH_OVERFLOW)
    error->status = GRAPH_IMAGE_TOO_LARGE;
  else
    error->status = GRAPH_IMAGE_CORRUPT;
  longjmp(error->jump, 1);
}

/* Warnings that mean the pixels are wrong end the load like errors: the
   "Corrupt JPEG data" ones (bad entropy codes, a data segment ended early, a
   restart marker missing) and a few named ones. Extraneous bytes between
   markers and a bad ICC profile leave the pixels intact and are ignored, as
   are the other warnings (unknown JFIF revision, ...). Nothing is printed. */
static bool jpeg_warning_fatal(j_common_ptr cinfo) {
  int code = cinfo->err->msg_code;
  switch (code) {
  case JWRN_BOGUS_PROGRESSION:
  case JWRN_JPEG_EOF:
  case JWRN_NOT_SEQUENTIAL:
  case JWRN_TOO_MUCH_DATA:
    return true;
  case JWRN_EXTRANEOUS_DATA:
  case JWRN_BOGUS_ICC:
    return false;
  default:
    break;
  }
  /* Not every corrupt-data code is in the public header (the arithmetic
     decoder's depends on how the library was built), so match the text. */
  static const char corrupt[] = "Corrupt JPEG data";
  const jpeg_error_mgr *err = cinfo->err;
  const char *text = code >= 0 && code <= err->last_jpeg_message ? err->jpeg_message_table[code] : nullptr;
  return text && strncmp(text, corrupt, sizeof corrupt - 1) == 0;
}

static void jpeg_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return; /* trace messages */
  if (jpeg_warning_fatal(cinfo)) jpeg_fail(cinfo);
  cinfo->err->num_warnings++;
}

static void jpeg_quiet(j_common_ptr) {}

/* The memory source: the whole data is the buffer from the start, so asking
   for more means the data ended early, which is an error. */
static void source_init(j_decompress_ptr) {}
static boolean source_fill(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EMPTY);
  return FALSE;
}
static void source_skip(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr *src = cinfo->src;
  if (count <= 0) return;
  size_t n = (size_t)count < src->bytes_in_buffer ? (size_t)count : src->bytes_in_buffer;
  src->next_input_byte += n;
  src->bytes_in_buffer -= n; /* skipping past the end leaves nothing: the next read fails */
}
static void source_term(j_decompress_ptr) {}

/* Converts one decoder scanline of `components` channels to RGB. */
static void jpeg_row_to_rgb(const unsigned char *in, unsigned char *out, int width, J_COLOR_SPACE space,
                            bool adobe) {
  switch (space) {
  case JCS_GRAYSCALE:
    for (int i = 0; i < width; i++, in++, out += 3) out[0] = out[1] = out[2] = in[0];
    break;
  case JCS_CMYK:
    /* Adobe writes inverted inks (255 = no ink), so R = C' x K' / 255 on the
       stored values; other files store ink amounts, R = (255 - C)(255 - K) / 255. */
    for (int i = 0; i < width; i++, in += 4, out += 3) {
      unsigned k = adobe ? in[3] : 255u - in[3];
      for (int c = 0; c < 3; c++) {
        unsigned v = adobe ? in[c] : 255u - in[c];
        out[c] = (unsigned char)((v * k + 127) / 255);
      }
    }
    break;
  default:
    memcpy(out, in, (size_t)width * 3);
    break;
  }
}

/* 1 with job->image filled, 0 on any failure (the caller frees what the job holds). */
static int jpeg_decode(JpegJob *job) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = jpeg_fail;
  job->error.pub.emit_message = jpeg_message;
  job->error.pub.output_message = jpeg_quiet;
  job->error.status = GRAPH_IMAGE_CORRUPT;
  if (setjmp(job->error.jump)) return 0;
  jpeg_create_decompress(cinfo);
  job->source.init_source = source_init;
  job->source.fill_input_buffer = source_fill;
  job->source.skip_input_data = source_skip;
  job->source.resync_to_restart = jpeg_resync_to_restart;
  job->source.term_source = source_term;
  job->source.next_input_byte = job->data;
  job->source.bytes_in_buffer = job->size;
  cinfo->src = &job->source;
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return 0;
  if (!size_allowed(cinfo->image_width, cinfo->image_height)) {
    job->error.status = GRAPH_IMAGE_TOO_LARGE;
    return 0;
  }
  if (job->mode == GRAPH_DECODE_HEADER) {
    job->error.status = GRAPH_IMAGE_NO_MEMORY;
    job->image = image_alloc((int)cinfo->image_width, (int)cinfo->image_height, GRAPH_PIXEL_RGB, false);
    if (!job->image) return 0;
    job->error.status = GRAPH_IMAGE_OK;
    return 1;
  }
  switch (cinfo->jpeg_color_space) {
  case JCS_GRAYSCALE:
    cinfo->out_color_space = JCS_GRAYSCALE;
    break;
  case JCS_CMYK:
  case JCS_YCCK:
    cinfo->out_color_space = JCS_CMYK;
    break;
  default:
    break; /* YCbCr and RGB decode to RGB; anything else must have three components */
  }
  jpeg_start_decompress(cinfo);
  int width = (int)cinfo->output_width;
  int components = cinfo->output_components;
  J_COLOR_SPACE space = cinfo->out_color_space;
  bool known = (space == JCS_GRAYSCALE && components == 1) || (space == JCS_CMYK && components == 4) ||
               (space != JCS_GRAYSCALE && space != JCS_CMYK && components == 3);
  if (!known) {
    job->error.status = GRAPH_IMAGE_UNSUPPORTED;
    return 0;
  }
  if (!size_allowed(cinfo->output_width, cinfo->output_height)) {
    job->error.status = GRAPH_IMAGE_TOO_LARGE;
    return 0;
  }

  bool keep = job->mode == GRAPH_DECODE_PIXELS;
  job->error.status = GRAPH_IMAGE_NO_MEMORY;
  job->image = image_alloc(width, (int)cinfo->output_height, GRAPH_PIXEL_RGB, keep);
  if (!job->image) return 0;
  job->row = static_cast<unsigned char *>(malloc((size_t)width * (size_t)components));
  if (!job->row) return 0;
  job->error.status = GRAPH_IMAGE_CORRUPT;
  bool adobe = cinfo->saw_Adobe_marker != 0;
  while (cinfo->output_scanline < cinfo->output_height) {
    JDIMENSION y = cinfo->output_scanline;
    JSAMPROW row = job->row;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return 0;
    if (keep)
      jpeg_row_to_rgb(job->row, job->image->pixels + (size_t)y * job->image->row_bytes, width, space, adobe);
  }
  jpeg_finish_decompress(cinfo);
  job->error.status = GRAPH_IMAGE_OK;
  return 1;
}

static GraphImage *jpeg_load(const void *data, size_t size, GraphDecodeMode mode, GraphImageStatus *status) {
  *status = GRAPH_IMAGE_CORRUPT;
  if (!data || size == 0) return nullptr;
  JpegJob job;
  memset(&job, 0, sizeof job);
  job.data = static_cast<const JOCTET *>(data);
  job.size = size;
  job.mode = mode;
  int ok = jpeg_decode(&job);
  *status = job.error.status;
  jpeg_destroy_decompress(&job.cinfo); /* harmless on a decompressor never created */
  free(job.row);
  if (ok) return job.image;
  graph_image_free(job.image);
  return nullptr;
}

/* }====== */

static bool type_is(const char *type, const char *name) {
  for (int i = 0; i < 3; i++) {
    char c = type[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != name[i]) return false; /* a shorter text stops at its terminator here */
  }
  return true;
}

GraphImage *graph_image_decode(const char *type, const void *data, size_t size, GraphDecodeMode mode,
                               GraphImageStatus *status) {
  GraphImageStatus ignored;
  if (!status) status = &ignored;
  if (type && type_is(type, "png")) return png_load(data, size, false, mode, status);
  if (type && type_is(type, "jpg")) return jpeg_load(data, size, mode, status);
  *status = GRAPH_IMAGE_UNKNOWN_TYPE;
  return nullptr;
}

GraphImage *graph_image_load(const char *type, const void *data, size_t size) {
  return graph_image_decode(type, data, size, GRAPH_DECODE_PIXELS, nullptr);
}

/* {====== PNG encoding */

/* WARNING: libpng reports errors by longjmp back into png_encode; what it
   needs afterwards is set up before setjmp and never changed after. */
struct PngWriteJob {
  png_structp png;
  png_infop info;
  GraphByteSink *sink;
  const GraphImage *image;
  png_bytep *rows;
  CalcStream *err;
};

static void png_write_fail(png_structp png, png_const_charp message) {
  const PngWriteJob *job = static_cast<const PngWriteJob *>(png_get_error_ptr(png));
  calc_print(job->err, "libpng: %s\n", message);
  png_longjmp(png, 1);
}

static void png_write_sink(png_structp png, png_bytep data, size_t length) {
  GraphByteSink *sink = static_cast<GraphByteSink *>(png_get_io_ptr(png));
  if (!sink->write(sink->state, data, length)) png_error(png, "the bytes could not be written");
}

static void png_write_no_flush(png_structp) {}

static int png_encode(PngWriteJob *job) {
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_set_write_fn(job->png, job->sink, png_write_sink, png_write_no_flush);
  int colour = job->image->format == GRAPH_PIXEL_RGBA ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(job->png, job->info, (png_uint_32)job->image->width, (png_uint_32)job->image->height, 8, colour,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  png_write_image(job->png, job->rows);
  png_write_end(job->png, job->info);
  return 1;
}

int graph_image_write_png(const GraphImage *image, GraphByteSink *sink, CalcStream *err) {
  if (!err) err = calc_null_stream();
  if (!image || !image->pixels || image->width < 1 || image->height < 1 ||
      (image->format != GRAPH_PIXEL_RGB && image->format != GRAPH_PIXEL_RGBA)) {
    calc_print(err, "only 8-bit RGB and RGBA images are written as PNG\n");
    return 0;
  }
  PngWriteJob job = {nullptr, nullptr, sink, image, nullptr, err};
  job.rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * (size_t)image->height));
  if (!job.rows) {
    calc_print(err, "out of memory\n");
    return 0;
  }
  for (int y = 0; y < image->height; y++) job.rows[y] = image->pixels + (size_t)y * (size_t)image->row_bytes;
  int ok = 0;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_write_fail, png_warn);
  job.info = job.png ? png_create_info_struct(job.png) : nullptr;
  if (!job.png || !job.info)
    calc_print(err, "libpng could not start\n");
  else
    ok = png_encode(&job);
  if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
  free(job.rows);
  return ok;
}

/* }====== */
