// libFuzzer target: runs arbitrary bytes as a text of definitions and
// expression lines through one engine that holds the standard definitions,
// and the same text, read a few bytes at a time, through a second engine
// that has run every text the first has: both must print the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc.h"

static CalcEngine *engine, *reading_engine;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The scanner echoes bytes it does not know to standard output.
  if (!freopen("/dev/null", "w", stdout)) return 0;
  // Both engines share one registry, as two engines of one run do.
  CalcLutRegistry *luts = calc_lut_registry_create();
  calc_lut_sampler_register(luts);
  engine = calc_create(luts);
  reading_engine = calc_create(luts);
  calc_run_text(calc_null_stream(), engine, calc_standard_definitions, calc_null_stream());
  calc_run_text(calc_null_stream(), reading_engine, calc_standard_definitions, calc_null_stream());
  return 0;
}

struct Pieces {
  const char *text;
  size_t length, pos, piece;
};

// Up to piece bytes, never past a line end.
static size_t read_piece(void *state, char *buffer, size_t size) {
  Pieces *p = static_cast<Pieces *>(state);
  size_t n = std::min({size, p->piece, p->length - p->pos});
  const char *nl = static_cast<const char *>(memchr(p->text + p->pos, '\n', n));
  if (nl) n = (size_t)(nl - (p->text + p->pos)) + 1;
  memcpy(buffer, p->text + p->pos, n);
  p->pos += n;
  return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  CalcStream out[2], err[2];
  for (int i = 0; i < 2; i++) {
    calc_stream_buffer_init(&out[i]);
    calc_stream_buffer_init(&err[i]);
  }
  bool whole = calc_run_text(&out[0], engine, text.data(), &err[0]);
  Pieces p{text.data(), strlen(text.data()), 0, size % 5 + 1};
  bool read = calc_run_reader(&out[1], reading_engine, read_piece, &p, &err[1]);
  auto same = [](const CalcStream &a, const CalcStream &b) {
    return std::string(a.text ? a.text : "") == std::string(b.text ? b.text : "");
  };
  if (whole != read || !same(out[0], out[1]) || !same(err[0], err[1])) abort();
  for (int i = 0; i < 2; i++) {
    calc_stream_buffer_free(&out[i]);
    calc_stream_buffer_free(&err[i]);
  }
  return 0;
}
