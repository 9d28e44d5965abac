/* PNG bytes made by tests with libpng, into memory: 8-bit rows as given. */
#ifndef VANTREL_TESTS_PNG_WRITE_H
#define VANTREL_TESTS_PNG_WRITE_H

#include <png.h>

#include <vector>

namespace png_write_detail {

inline void append(png_structp png, png_bytep data, size_t size) {
  auto *out = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

inline void no_flush(png_structp) {}

/* The encoder's state; no C++ objects live in the frame that setjmp guards. */
struct Job {
  png_structp png;
  png_infop info;
  std::vector<unsigned char> *out;
  int width, height, colour;
  png_bytep *rows;
};

inline int run(Job *j) {
  if (setjmp(png_jmpbuf(j->png))) return 0;
  png_set_write_fn(j->png, j->out, append, no_flush);
  png_set_IHDR(j->png, j->info, (png_uint_32)j->width, (png_uint_32)j->height, 8, j->colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(j->png, j->info);
  png_write_image(j->png, j->rows);
  png_write_end(j->png, j->info);
  return 1;
}

}  // namespace png_write_detail

/* Encodes height rows of 8-bit samples (colour: PNG_COLOR_TYPE_RGB or
   PNG_COLOR_TYPE_RGB_ALPHA); false when libpng refused. */
inline bool test_png_encode(std::vector<std::vector<unsigned char>> rows, int width, int colour,
                            std::vector<unsigned char> *out) {
  std::vector<png_bytep> pointers;
  for (auto &r : rows) pointers.push_back(r.data());
  png_write_detail::Job j{};
  j.out = out;
  j.width = width;
  j.height = (int)rows.size();
  j.colour = colour;
  j.rows = pointers.data();
  j.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  j.info = png_create_info_struct(j.png);
  int ok = png_write_detail::run(&j);
  png_destroy_write_struct(&j.png, &j.info);
  return ok != 0;
}

#endif
